// Map records as the target reads them: a picking byte, a length and the bytes after the header.
#include "FuzzSeeds.h"
#include "NetLoadingPackets.h"

namespace {

using nerim::test::net::Bytes;
using nerim::test::net::LandArea;
using nerim::test::net::MainCharacterRecord;
namespace packet = nerim::test::net::packet;

// One record of the input: the header's index in the target's table, then the packet after its header.
void Record(Bytes& out, uint8_t pick, const Bytes& packet) {
  out.push_back(pick);
  out.push_back(static_cast<uint8_t>(std::min<size_t>(packet.size() - 1, 255)));
  out.insert(out.end(), packet.begin() + 1, packet.begin() + 1 + std::min<size_t>(packet.size() - 1, 255));
}

}  // namespace

NERIM_FUZZ_SEEDS(map_records_fuzz) {
  LandArea area;
  area.id = 1;
  area.guildId = 7;
  MainCharacterRecord main;
  main.name = "hero";
  main.music = "bgm/a.mp3";
  Bytes records;
  Record(records, 6, packet::Land({area, area}, 3));
  Record(records, 7, packet::NpcMarks(2, 2));
  Record(records, 7, packet::NpcMarks(5, 1));
  Record(records, 8, packet::BossMarks(3, 3));
  Record(records, 9, packet::TargetCreate(1, "[ENTER]name", 2, 0));
  Record(records, 9, packet::TargetCreate(1, "mark", 0, 1));
  Record(records, 3, packet::MainCharacter(138, main));
  seeds.Add("map records", records);
  Bytes warp;
  Record(warp, 6, packet::Land({}));
  Record(warp, 5, packet::Warp(5, 6, 0x0100007f, 1));
  Record(warp, 9, packet::TargetCreate(1, "after", 2, 0));
  seeds.Add("a warp ends the records", warp);
}
