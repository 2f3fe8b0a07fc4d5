// Loading-phase streams: the four main-character forms with music names (one refused), points, the
// records Loading hands on, an actor that runs the Game dispatcher, a warp, pings and a phase packet.
// The first byte sets the pieces.
#include "FuzzSeeds.h"
#include "NetGamePackets.h"
#include "NetLoadingPackets.h"

namespace {

using nerim::test::net::ActorRecord;
using nerim::test::net::Bytes;
using nerim::test::net::DottedAddress;
using nerim::test::net::MainCharacterRecord;
namespace packet = nerim::test::net::packet;
using nerim::fuzz::Join;

}  // namespace

NERIM_FUZZ_SEEDS(loading_phase_fuzz) {
  MainCharacterRecord main;
  main.vid = 50;
  main.race = 2;
  main.name = "hero";
  main.music = "bgm/field.mp3";
  main.volume = 0.5f;
  main.x = 1000;
  main.y = 2000;
  main.empire = 1;
  MainCharacterRecord hostile = main;
  hostile.music = "../../etc/passwd";
  ActorRecord actor;
  actor.vid = 9;
  seeds.Add("main characters and points", {199},
            Join({packet::MainCharacter(15, main), packet::MainCharacter(113, main),
                  packet::MainCharacter(137, main), packet::MainCharacter(138, hostile),
                  packet::PlayerPoints({{1, 57}, {12, 300}}), packet::Ping()}));
  seeds.Add("records Loading hands on", {37},
            Join({packet::Fixed(17, Bytes(24, 0)), packet::CharacterUpdate(actor),
                  packet::Fixed(28, {1, 2, 3}), packet::CharacterAdd(actor), packet::Fixed(121, {2}),
                  packet::MainCharacter(113, main), packet::Phase(5), packet::Ping()}));
  seeds.Add("a warp", {10},
            Join({packet::MainCharacter(15, main), packet::Warp(1, 2, DottedAddress(127, 0, 0, 1), 1)}));
}
