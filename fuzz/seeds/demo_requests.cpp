// A client's requests to the demo servers: the login, the choice and the entry, walks, the victims'
// positions, blows on the monsters until one dies, its drop picked up, chat, and a header the servers do
// not know.
#include "FuzzSeeds.h"
#include "NetPackets.h"

using nerim::fuzz::Join;
using nerim::test::net::Writer;

NERIM_FUZZ_SEEDS(demo_requests_fuzz) {
  const auto move = [](uint8_t func, int32_t x, int32_t y) {
    return Writer()
        .U8(7)
        .U8(func)
        .U8(0)
        .U8(11)
        .U32(static_cast<uint32_t>(x))
        .U32(static_cast<uint32_t>(y))
        .U32(2000)
        .bytes;
  };
  const auto blow = [](uint32_t vid) { return Writer().U8(2).U8(0).U32(vid).U16(0).bytes; };
  const std::vector<uint8_t> login =
      Join({Writer().U8(255).U32(1).U32(2).U32(0).bytes,
            Writer().U8(111).Text("demo", 31).Text("demo", 17).Fill(16, 0).Text("v1", 33).Text("", 19).bytes,
            Writer().U8(109).Text("demo", 31).U32(7).Fill(16, 0).bytes,
            Writer().U8(6).U8(0).Text("TR", 3).bytes, Writer().U8(241).Text("client", 33).Text("0", 33).bytes,
            Writer().U8(158).Text("PC-0", 65).U8(10).bytes});
  seeds.Add("the login and a walk", {7, 3}, Join({login, move(1, 25600, 25600), move(0, 25300, 25400)}));
  seeds.Add("blows until a monster dies", {40, 2},
            Join({Writer().U8(61).U32(2002).bytes, blow(2002), blow(2002), blow(2002), blow(2002), blow(1),
                  Writer().U8(8).U16(3 + 12).U32(2002).U32(25700).U32(25700).bytes}));
  seeds.Add("chat and an unknown header", {1, 5},
            Join({Writer().U8(3).U16(4 + 3).U8(0).Text("hi", 3).bytes, Writer().U8(254).bytes,
                  Writer().U8(200).U8(1).bytes, blow(2001)}));
  seeds.Add("a total shorter than its head", {63, 0}, Join({Writer().U8(8).U16(1).bytes, blow(2001)}));
  // The drop's first ground id (DemoItems.cpp): picked up twice, and an id never dropped.
  const auto pickUp = [](uint32_t id) { return Writer().U8(15).U32(id).bytes; };
  seeds.Add("a drop picked up", {20, 1},
            Join({blow(2001), blow(2001), blow(2001), pickUp(7001), pickUp(7001), pickUp(7002)}));
  // The whole game's story: whispers to Elif and to no one, the keeper's click and its three answers,
  // a buy and the leaving, then the click on Elif's shop that ends the story (the trade and the voice
  // follow on the ticks).
  const auto whisper = [](const char* to) {
    return Writer().U8(19).U16(28 + 7).Text(to, 25).Text("Hello!", 7).bytes;
  };
  seeds.Add("the whole game's story", {30, 1},
            Join({whisper("Elif"), whisper(""), Writer().U8(26).U32(3001).bytes, Writer().U8(29).U8(0).bytes,
                  Writer().U8(29).U8(2).bytes, Writer().U8(29).U8(1).bytes,
                  Writer().U8(50).U8(1).U8(0).U8(0).bytes, Writer().U8(50).U8(0).bytes,
                  Writer().U8(84).U16(9).U8(30).U32(5001).U8(0).bytes, Writer().U8(29).U8(1).bytes}));
}
