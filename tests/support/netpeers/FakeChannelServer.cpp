/*
 * Builds channel-status answers and plays one exchange with a client: accept it, read a single
 * request byte, then send the answer in slices, polling the client after each.
 */
#include "FakeChannelServer.h"

#include "NetPackets.h"

namespace nerim::test::net {

Bytes ChannelStatusAnswer(int32_t count, const std::vector<ChannelState>& states) {
  Writer writer;
  writer.U8(210).U32(static_cast<uint32_t>(count));
  for (const ChannelState& state : states) writer.U16(state.port).U8(state.state);
  return writer.bytes;
}

Bytes ChannelStatusAnswer(const std::vector<ChannelState>& states) {
  return ChannelStatusAnswer(static_cast<int32_t>(states.size()), states);
}

bool FakeChannelServer::Serve(const std::function<void()>& poll, const Bytes& answer,
                              const std::vector<size_t>& splits) {
  if (!Pump(poll, [&] { return peer_.TryAccept(); })) return false;
  if (!Pump(poll, [&] {
        peer_.Poll();
        return peer_.Available() >= 1;
      })) {
    return false;
  }
  Bytes request;
  if (!peer_.Take(1, &request) || request[0] != 206) return false;
  size_t from = 0;
  // The answer's own size is the last cut, so the remainder always goes out: splits {1, 5} on 11
  // bytes give parts 0-1, 1-5 and 5-11.
  std::vector<size_t> cuts = splits;
  cuts.push_back(answer.size());
  for (size_t cut : cuts) {
    // Offsets must not descend or pass the end; parts before a bad offset have already been sent.
    if (cut < from || cut > answer.size()) return false;
    if (!peer_.Send(Bytes(answer.begin() + static_cast<long>(from), answer.begin() + static_cast<long>(cut))))
      return false;
    from = cut;
    // A few polls, so the part is read before the next is sent.
    for (int i = 0; i < 4; ++i) poll();
  }
  return true;
}

}  // namespace nerim::test::net
