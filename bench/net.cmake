# The network client: Select-phase framing and dispatch against a length-table loop, loopback
# streaming into the stream's poll against a plain recv loop, requests of the game phase against
# plain packing, and a burst of actor packets through the Game phase against a plain decoding loop.
nerim_bench(net_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_bench.cpp
  DEPS nerim::game nerim::test_net_peers nerim::test_net_doubles nerim::test_upcalls)
target_include_directories(net_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
# The net module from a script against the same requests through PyArg_ParseTuple.
nerim_bench(net_module_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_module_bench.cpp
  DEPS nerim::game nerim::test_net_doubles nerim::test_upcalls)
target_include_directories(net_module_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
# The item shop's list of 500 items through RecvItemShop against Py_BuildValue and direct calls.
nerim_bench(net_itemshop_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_itemshop_bench.cpp
  DEPS nerim::game nerim::test_net_peers nerim::test_net_doubles nerim::test_upcalls)
target_include_directories(net_itemshop_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support)
