# The demo servers' reader of the client's requests over arbitrary bytes, each request taken played
# into the servers' scripted world.
nerim_fuzz(demo_requests_fuzz SOURCES demo_requests_fuzz.cpp
  DEPS nerim::demo_servers_world SEEDS seeds/demo_requests.cpp SEED_DEPS nerim::test_net_peers)
