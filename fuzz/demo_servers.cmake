# The demo servers' reader of the client's requests over arbitrary bytes, each request taken played
# into the servers' scripted world.
nerim_fuzz(demo_requests_fuzz SOURCES demo_requests_fuzz.cpp ${CMAKE_SOURCE_DIR}/apps/demo-servers/DemoWorld.cpp
  ${CMAKE_SOURCE_DIR}/apps/demo-servers/DemoChat.cpp
  DEPS nerim::test_net_peers SEEDS seeds/demo_requests.cpp SEED_DEPS nerim::test_net_peers)
if(TARGET demo_requests_fuzz)
  target_include_directories(demo_requests_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/apps/demo-servers)
endif()
