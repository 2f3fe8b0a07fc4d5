// The channel-status service of a game server, faked: it takes the one-byte request (206) and
// answers 210 with a count and a port and state for each channel, whole or in parts sent between
// the client's polls. Stepped from the test's thread; every wait is bounded.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "FakePeer.h"

namespace nerim::test::net {

struct ChannelState {
  uint16_t port;
  uint8_t state;
};

// The answer as the service sends it; count is written as given (it may differ from the records).
Bytes ChannelStatusAnswer(int32_t count, const std::vector<ChannelState>& states);
Bytes ChannelStatusAnswer(const std::vector<ChannelState>& states);

class FakeChannelServer {
 public:
  int port() const { return peer_.port(); }
  FakePeer& peer() { return peer_; }

  // Polls the client (poll) until the request arrived, then sends answer in parts cut at the
  // offsets of splits, polling the client a few times after each part. False when the request
  // never came (or was not 206) or a send failed.
  bool Serve(const std::function<void()>& poll, const Bytes& answer, const std::vector<size_t>& splits = {});
  // The request bytes received so far.
  Bytes received() const { return peer_.received(); }

 private:
  FakePeer peer_;
};

}  // namespace nerim::test::net
