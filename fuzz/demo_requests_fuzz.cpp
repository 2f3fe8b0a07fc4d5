// Arbitrary bytes as what a client sends the demo servers: they arrive in pieces (the first byte sets
// their size), the reader takes every whole request off the front, and each is played into the
// scripted world (the second byte sets its monsters), which ticks on after each piece. A request never
// reaches past what arrived, its text stays one line, and nothing is lost or taken twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "DemoWorld.h"
#include "NetDemoPackets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t piece = 1 + data[0] % 64;
  nerim::demo_servers::DemoWorld world(nerim::demo_servers::kDemoCharacters[data[1] % 4], 1 + data[1] % 8);
  std::vector<nerim::test::net::Bytes> out;
  for (const auto& bytes : world.EnterGamePackets()) out.push_back(bytes);
  nerim::test::net::Bytes stream;
  size_t arrived = 0, taken = 0;
  // The world stamps its entry with the servers' clock: the ticks run on from there (a clock behind
  // it made every feature's time since entry wrap to four billion milliseconds).
  uint32_t now = nerim::demo_servers::NowMs();
  for (size_t at = 2; at < size; at += piece) {
    const size_t end = at + piece < size ? at + piece : size;
    stream.insert(stream.end(), data + at, data + end);
    arrived += end - at;
    nerim::test::net::ClientRequest request;
    while (nerim::test::net::TakeClientRequest(&stream, &request)) {
      if (request.bytes.empty() || request.text.find('\n') != std::string::npos) std::abort();
      taken += request.bytes.size();
      world.OnRequest(request, &out);
    }
    if (taken + stream.size() != arrived) std::abort();
    now += 700;
    world.Tick(now, &out);
    out.clear();
  }
  return 0;
}
