# Skills: both files of the locale load with 400 skills into the registry against a plain reader of
# the same lines into plain structs; a skill's cool time, SP and first affect line against the same
# formulas parsed and evaluated with their variables set directly.
nerim_bench(skill_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/skill_bench.cpp
  DEPS nerim::game nerim::test_net_doubles nerim::test_writers nerim::test_support nerim::test_upcalls)
target_include_directories(skill_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
