// The minimap's records as minimap_packets_fuzz reads them: a picking byte, a length and the bytes
// after the header; observers, targets of both kinds, land, NPC and boss lists.
#include "FuzzSeeds.h"
#include "NetLoadingPackets.h"

namespace {

using nerim::test::net::Bytes;
namespace packet = nerim::test::net::packet;

// One record of the input: the header's index in the target's table, then the packet after its header.
void MiniMapRecord(Bytes& out, uint8_t pick, const Bytes& packet) {
  out.push_back(pick);
  out.push_back(static_cast<uint8_t>(std::min<size_t>(packet.size() - 1, 255)));
  out.insert(out.end(), packet.begin() + 1, packet.begin() + 1 + std::min<size_t>(packet.size() - 1, 255));
}

}  // namespace

NERIM_FUZZ_SEEDS(minimap_packets_fuzz) {
  Bytes observers;
  MiniMapRecord(observers, 0, packet::ObserverAdd(7, 390, 380));
  MiniMapRecord(observers, 2, packet::ObserverMove(7, 400, 390));
  MiniMapRecord(observers, 2, packet::ObserverMove(8, 1, 1));
  MiniMapRecord(observers, 1, packet::ObserverRemove(7));
  MiniMapRecord(observers, 0, packet::ObserverAdd(9, 65535, 0));
  observers.insert(observers.end(), {0, 0, 0, 0, 10, 0, 10, 0});
  seeds.Add("observers", observers);

  Bytes targets;
  MiniMapRecord(targets, 5, packet::TargetCreate(1, "Gate", 0, 1));
  MiniMapRecord(targets, 5, packet::TargetCreate(2, "Hero", 1, 0));
  MiniMapRecord(targets, 5, packet::TargetCreate(3, std::string(40, 'n'), 0, 1));
  MiniMapRecord(targets, 3, packet::TargetUpdate(1, 256000 + 1000, 512000 + 2000));
  MiniMapRecord(targets, 3, packet::TargetUpdate(1, -2147483647 - 1, 2147483647));
  MiniMapRecord(targets, 3, packet::TargetUpdate(2, 256000, 512000));
  MiniMapRecord(targets, 4, packet::TargetDelete(1));
  seeds.Add("targets", targets);

  Bytes lists;
  nerim::test::net::LandArea area;
  area.id = 1;
  area.x = 1000;
  area.y = 2000;
  area.width = 500;
  area.height = 300;
  area.guildId = 41;
  nerim::test::net::LandArea huge = area;
  huge.x = huge.y = -2147483647 - 1;
  huge.width = huge.height = 2147483647;
  MiniMapRecord(lists, 6, packet::Land({area, huge}, 5));
  MiniMapRecord(lists, 7,
                packet::NpcMarks({{1, "Smith", 30000, 40000},
                                  {3, "Gate of the East", 60000, 8000},
                                  {1, std::string(25, 'K'), -5, -5}}));
  MiniMapRecord(lists, 7, packet::NpcMarks(9, 1));
  MiniMapRecord(lists, 8, packet::BossMarks({{0, 103, 7500, 8000, 77}, {0, 424242, 1, 1, 6}}));
  MiniMapRecord(lists, 8, packet::BossMarks(3, 1));
  lists.insert(lists.end(), {20, 0, 20, 0, 100, 0, 100, 0});
  seeds.Add("land and lists", lists);
}
