# The network client: Select-phase framing and dispatch against a length-table loop, and loopback
# streaming into the stream's poll against a plain recv loop.
nerim_bench(net_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_bench.cpp
  DEPS nerim::game nerim::test_net_peers nerim::test_upcalls)
target_include_directories(net_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
