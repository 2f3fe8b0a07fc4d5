# The demo servers' reader of the client's requests over arbitrary bytes, each request taken played
# into the servers' scripted world (the smoke run is 4000 inputs).
nerim_fuzz(demo_requests_fuzz SOURCES demo_requests_fuzz.cpp
  DEPS nerim::demo_servers_world SEEDS seeds/demo_requests.cpp SEED_DEPS nerim::test_net_peers
  RUNS 4000)
