// Arbitrary bytes as what the game server sends in the Game phase, in pieces (the second byte sets
// their size), with the real player attached (the first byte picks its main VID); then every item
// check and the chat link on every cell that holds an item, with each stone, scroll and key of a
// small item table. Nothing may read outside a record, a cell or a field, the affects' index
// answers as the list searched in order, and the party and the server-placed effects (found by
// their id) stay within their bounds.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ItemManager.h"
#include "NetPacketWalk.h"
#include "PlayerItemCheck.h"
#include "PythonPlayer.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "ZibarPlatformIOS.h"
#include "lzo.h"
#include "writers/GameTableWriters.h"

namespace {

// The item numbers the seeds use: (vnum, type, sub type, wear flags, flags, sale price).
struct PlayerFuzzItem {
  uint32_t vnum;
  uint8_t type, subType;
  uint32_t wear, flags, price;
};
constexpr PlayerFuzzItem kPlayerFuzzItems[] = {
    {11, 1, 0, 1, 1, 5000},   {19, 1, 0, 1, 0, 5001},   {27400, 13, 0, 1, 0, 0}, {25040, 3, 2, 0, 0, 0},
    {25100, 3, 14, 0, 0, 0},  {39046, 3, 14, 0, 0, 0},  {28030, 10, 0, 1, 0, 0}, {28031, 10, 1, 1, 0, 0},
    {50001, 21, 0, 0, 0, 0},  {50002, 20, 0, 0, 0, 0},  {8001, 1, 6, 0, 8, 0},   {85001, 28, 3, 0, 0, 0},
    {41001, 28, 0, 0, 0, 0},  {70001, 36, 0, 0, 0, 0},
};

struct PlayerFuzzWorld {
  nerim::test::TempDir dir;
  nerim::test::ScopedCwd cwd{dir.path()};
  CVornPackManager packs;
  CLZO lzo;
  CItemManager items;
  CTimer timer;
  nerim::test::net::FedGameStream stream;
  CPythonPlayer player;

  PlayerFuzzWorld() {
    packs.SetSearchMode(false);
    TableKeys_Reset();
    std::vector<nerim::test::ItemTableRecord> records;
    for (const PlayerFuzzItem& item : kPlayerFuzzItems) {
      nerim::test::ItemTableRecord record;
      record.vnum = item.vnum;
      record.name = "item" + std::to_string(item.vnum % 10);
      record.localeName = record.name;
      record.type = item.type;
      record.subType = item.subType;
      record.wearFlags = item.wear;
      record.flags = item.flags;
      record.sellPrice = item.price;
      records.push_back(record);
    }
    const std::vector<uint8_t> bytes = nerim::test::WriteItemTable(records, TableKeys_GetItemProtoKey());
    dir.write("item_proto", std::string(bytes.begin(), bytes.end()));
    if (!items.LoadItemTable("item_proto")) std::abort();
  }
};

void CheckEveryCell(CPythonPlayer& player, BYTE window, WORD cells) {
  namespace check = player_item_check;
  for (WORD cell = 0; cell < cells; ++cell) {
    const SItemPos pos(window, cell);
    if (player.GetItemIndex(pos) == 0) continue;
    for (const PlayerFuzzItem& tool : kPlayerFuzzItems) {
      check::CanRefine(player, tool.vnum, pos);
      check::CanAttachRavok(player, tool.vnum, pos);
      check::CanDetach(player, tool.vnum, pos);
      check::CanUnlock(player, tool.vnum, pos);
    }
    check::IsValuableItem(player, pos);
    check::GetItemGrade(player, pos);
    check::GetISellItemPrice(player, pos);
    if (check::GetItemLink(player, pos).size() >= 1024) std::abort();
    for (int slot = 0; slot < 3; ++slot) {
      check::CanAttachToCombMediumSlot(player, slot, pos);
      check::CanAttachToCombItemSlot(player, slot, pos);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PlayerFuzzWorld* world = new PlayerFuzzWorld;
  if (size < 2) return 0;
  ZibarPlatform_Reset();
  auto& stream = world->stream;
  CPythonPlayer& player = world->player;
  stream.Disconnect();
  player.Clear();
  player.ClearCalendar();
  player.SetMainCharacterIndex(data[0]);
  const size_t piece = 1 + data[1] % 200;
  const std::vector<uint8_t> tamed = nerim::fuzz::TameWarps(data + 2, size - 2, stream.GetRecvBufferCapacity());
  nerim::fuzz::FeedInPieces(stream, tamed, piece, [&] {
    if (stream.GetPhase() != "Game") stream.SetGamePhase();
    stream.GamePhase();
  });
  player.Update();
  CheckEveryCell(player, INVENTORY, CPythonPlayer::INVENTORY_SLOT_COUNT);
  CheckEveryCell(player, DRAGON_SOUL_INVENTORY, CPythonPlayer::DRAGON_SOUL_INVENTORY_SLOT_COUNT);
  CheckEveryCell(player, SWITCHBOT, CPythonPlayer::SWITCHBOT_SLOT_COUNT);
  CheckEveryCell(player, BUFF_EQUIPMENT, CPythonPlayer::BUFF_EQUIPMENT_SLOT_COUNT);
  // Every calendar text stays within its field.
  for (const auto& [day, events] : player.GetCalendar())
    for (const event_struct_& event : events)
      if (event.name[sizeof(event.name) - 1] != '\0' || event.text[sizeof(event.text) - 1] != '\0') std::abort();
  // The affects' index answers as the list searched in order, within the bound.
  const std::vector<SPacketAffectElement>& affects = player.GetAffects();
  if (affects.size() > CPythonPlayer::kMaxAffects) std::abort();
  // (The records are packed: their fields are read by value.)
  for (const SPacketAffectElement& held : affects) {
    const DWORD type = held.type;
    const BYTE heldPoint = held.pointIndex;
    for (const BYTE point : {BYTE{0}, heldPoint}) {
      DWORD first = 0xFFFFFFFF;
      for (size_t i = 0; i < affects.size() && first == 0xFFFFFFFF; ++i) {
        const DWORD otherType = affects[i].type;
        const BYTE otherPoint = affects[i].pointIndex;
        if (otherType == type && (point == 0 || otherPoint == point)) first = static_cast<DWORD>(i);
      }
      if (player.GetAffectDataIndex(type, point) != first) std::abort();
    }
  }
  // The party and the server-placed effects within their bounds, each effect found by its id.
  if (player.GetPartyMemberCount() > CPythonPlayer::kMaxPartyMembers) std::abort();
  const std::list<SZididoroEffect>& placed = player.GetZididoroEffects();
  if (placed.size() > CPythonPlayer::kMaxZididoroEffects) std::abort();
  for (const SZididoroEffect& record : placed)
    if (player.GetZididoroEffect(record.dwID) != &record) std::abort();
  return 0;
}
