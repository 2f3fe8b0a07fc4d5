// A demo servers' world entered now, driven as the servers' loop drives it: its ticks over a span of
// the game's time and its answers to requests, each as one stream.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "DemoWorld.h"
#include "NetDemoPackets.h"
#include "NetPackets.h"

namespace nerim::test {

class EnteredDemoWorld {
 public:
  using Bytes = net::Bytes;

  // With the story's clock off unless storyClock.
  explicit EnteredDemoWorld(bool storyClock = false) : world_(demo_servers::kDemoCharacters[0], 1) {
    if (!storyClock) world_.SetStoryClock(0);
    entered_ = demo_servers::NowMs();
    world_.EnterGamePackets();
    world_.FeaturePackets();
    // No tick comes before the world was entered: its clock counts from there, unsigned.
    earliest_ = demo_servers::NowMs();
  }

  // What entering took: the world's clock runs at most this far behind the ticks' times.
  uint32_t EnteringMs() const { return earliest_ - entered_; }

  // What its ticks send from fromMs to toMs (every 50 ms) after the moment just before it was
  // entered, never stamped before its entry.
  Bytes Ticks(uint32_t fromMs, uint32_t toMs) {
    Bytes all;
    for (uint32_t ms = fromMs; ms <= toMs; ms += 50) {
      std::vector<Bytes> out;
      world_.Tick(std::max(entered_ + ms, earliest_), &out);
      for (const Bytes& b : out) all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  }

  // What a tick stamped ms before the moment it was entered sends.
  Bytes TickBefore(uint32_t ms) {
    std::vector<Bytes> out;
    world_.Tick(entered_ - ms, &out);
    Bytes all;
    for (const Bytes& b : out) all.insert(all.end(), b.begin(), b.end());
    return all;
  }

  // Its answer to a request the client would send.
  std::vector<Bytes> Answer(Bytes bytes) {
    net::ClientRequest request;
    EXPECT_TRUE(net::TakeClientRequest(&bytes, &request));
    EXPECT_TRUE(request.known) << request.text;
    std::vector<Bytes> out;
    world_.OnRequest(request, &out);
    return out;
  }

 private:
  demo_servers::DemoWorld world_;
  uint32_t entered_ = 0, earliest_ = 0;
};

}  // namespace nerim::test
