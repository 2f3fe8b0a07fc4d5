// Requests of the game's feature windows (item combination, soul roulette, crafting cube, champions
// league, fishing, giving items, private shop, refining, item choice, loot filter, switchbot,
// dragon-soul refining, accessory combination, chest drops, captcha, buff NPC) and the client's
// version report.
#include <cstring>
#include <string>

#include "FileNameHelper.h"
#include "NerimTrace.h"
#include "PythonNetworkStream.h"
#include "Utils.h"

#ifndef NERIM_CLIENT_VERSION_CODE
#error "NERIM_CLIENT_VERSION_CODE (ten decimal digits) comes from the build's cache setting"
#endif

namespace {

constexpr char kClientVersionCode[] = NERIM_CLIENT_VERSION_CODE;
// sizeof counts the terminating zero, hence the + 1. A code of another length stops the build
// here.
static_assert(sizeof(kClientVersionCode) == CLIENT_VERSION_CODE_LEN + 1, "the version code has ten digits");

}  // namespace

// The three values are cut to 16 bits each, so callers must keep them between 0 and 65535: 70000
// would arrive as 4464.
bool CPythonNetworkStream::SendItemCombinationPacket(int first, int second, int third) {
  TPacketCGItemCombination packet;
  packet.header = HEADER_CG_ITEM_COMBINATION;
  packet.values[0] = static_cast<WORD>(first);
  packet.values[1] = static_cast<WORD>(second);
  packet.values[2] = static_cast<WORD>(third);
  if (!__SendRecord(packet)) {
    Tracef("SendItemCombinationPacket Error\n");
    return false;
  }
  return SendSequence();
}

// The header alone is the whole request. As in most requests here, the sequence follows only once
// the packet has been queued.
bool CPythonNetworkStream::SendItemCombinationPacketCancel() {
  TPacketCGHeaderOnly packet;
  packet.header = HEADER_CG_ITEM_COMBINATION_CANCEL;
  if (!__SendRecord(packet)) {
    Tracef("SendItemCombinationPacketCancel Error\n");
    return false;
  }
  return SendSequence();
}

// When the main character cannot act, the request is dropped and true returned, so callers cannot
// read true as proof that something was sent.
bool CPythonNetworkStream::SoulRoulette(BYTE option) {
  if (!__CanActMainInstance()) return true;
  TPacketCGSoulRoulette packet;
  packet.header = HEADER_CG_SOUL_ROULETTE;
  packet.option = option;
  if (!__SendRecord(packet)) {
    TraceError("Error SoulRoulette");
    return false;
  }
  return SendSequence();
}

// Making an item and closing the window share one packet; the subheader tells them apart. This
// form fills all three numbers.
bool CPythonNetworkStream::CubeRenewalMakeItem(int index, int count, int improveIndex) {
  if (!__CanActMainInstance()) return true;
  TPacketCGCubeRenewal packet;
  packet.header = HEADER_CG_CUBE_RENEWAL;
  packet.subheader = CUBE_RENEWAL_SUB_HEADER_MAKE_ITEM;
  packet.index_item = index;
  packet.count_item = count;
  packet.index_item_improve = improveIndex;
  if (!__SendRecord(packet)) {
    Tracef("CPythonNetworkStream::CubeRenewalMakeItem Error\n");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::CubeRenewalClose() {
  if (!__CanActMainInstance()) return true;
  TPacketCGCubeRenewal packet;
  packet.header = HEADER_CG_CUBE_RENEWAL;
  packet.subheader = CUBE_RENEWAL_SUB_HEADER_CLOSE;
  // Closing needs none of the numbers, but the struct goes out whole, so they are set to 0 instead
  // of carrying stack leftovers.
  packet.index_item = packet.count_item = packet.index_item_improve = 0;
  if (!__SendRecord(packet)) {
    Tracef("CPythonNetworkStream::CubeRenewalClose Error\n");
    return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendChampionLeagueSearch(const char* name) {
  TPacketCGChampionsLeagueName packet;
  packet.header = HEADER_CG_CHAMPIONS_LEAGUE_SEARCH;
  NetCopyText(packet.name, sizeof(packet.name), name, CHARACTER_NAME_MAX_LEN);
  // The order matters: && sends the sequence only after the record was queued, so a failed record
  // is not followed by a stray sequence.
  return __SendRecord(packet) && SendSequence();
}

bool CPythonNetworkStream::GetTopClassification() {
  TPacketCGChampionsLeagueTop packet;
  packet.header = HEADER_CG_CHAMPIONS_LEAGUE_TOP;
  // The number of entries is fixed here; callers cannot choose it.
  packet.count = 20;
  return __SendRecord(packet) && SendSequence();
}

// The same name packet as in SendChampionLeagueSearch; only the header makes it a history request.
bool CPythonNetworkStream::LoadHistory(const char* name) {
  TPacketCGChampionsLeagueName packet;
  packet.header = HEADER_CG_CHAMPIONS_LEAGUE_HISTORY;
  NetCopyText(packet.name, sizeof(packet.name), name, CHARACTER_NAME_MAX_LEN);
  return __SendRecord(packet) && SendSequence();
}

bool CPythonNetworkStream::GetHistoryDetailsInfo(int64_t id) {
  TPacketCGChampionsLeagueHistoryDetails packet;
  packet.header = HEADER_CG_CHAMPIONS_LEAGUE_HISTORY_DETAILS;
  packet.id = id;
  return __SendRecord(packet) && SendSequence();
}

// Joining, leaving and answering use one queue packet with different subheaders. Only the answer
// has a use for the value; the other two set it to 0.
bool CPythonNetworkStream::StartQueue() {
  TPacketCGChampionsLeagueQueue packet;
  packet.header = HEADER_CG_CHAMPIONS_LEAGUE_QUEUE;
  packet.subheader = CHAMPIONS_LEAGUE_QUEUE_JOIN;
  packet.value = 0;
  return __SendRecord(packet) && SendSequence();
}

bool CPythonNetworkStream::StopQueue() {
  TPacketCGChampionsLeagueQueue packet;
  packet.header = HEADER_CG_CHAMPIONS_LEAGUE_QUEUE;
  packet.subheader = CHAMPIONS_LEAGUE_QUEUE_LEAVE;
  packet.value = 0;
  return __SendRecord(packet) && SendSequence();
}

// The answer is passed on as it is, without a check of its range.
bool CPythonNetworkStream::AcceptBattle(int answer) {
  TPacketCGChampionsLeagueQueue packet;
  packet.header = HEADER_CG_CHAMPIONS_LEAGUE_QUEUE;
  packet.subheader = CHAMPIONS_LEAGUE_QUEUE_ANSWER;
  packet.value = answer;
  return __SendRecord(packet) && SendSequence();
}

bool CPythonNetworkStream::SendFishingPacket(int rotation) {
  // One record: the header and the direction never go out apart.
  TPacketCGFishing packet;
  packet.header = HEADER_CG_FISHING;
  // Whole steps of 5 degrees, cut by the integer division: 90 gives 18 and 359 gives 71. A
  // rotation from 0 to 359 fits the byte.
  packet.dir = static_cast<BYTE>(rotation / 5);
  return __SendRecord(packet) && SendSequence();
}

bool CPythonNetworkStream::SendGiveItemPacket(DWORD targetVID, SItemPos pos, int count) {
  TPacketCGGiveItem packet;
  packet.byHeader = HEADER_CG_GIVE_ITEM;
  packet.dwTargetVID = targetVID;
  packet.ItemPos = pos;
  // The count has one byte on the wire, so only 0 to 255 arrive unchanged.
  packet.byItemCount = static_cast<BYTE>(count);
  return __SendRecord(packet) && SendSequence();
}

// Opens a private shop with one record: a head holding the sign and the number of items, then the
// item entries in the order given, then a single sequence. Too many items or too little room in
// the send buffer refuse the whole request before anything is queued.
bool CPythonNetworkStream::SendBuildPrivateShopPacket(const char* sign,
                                                      const std::vector<SShopItemTable>& items) {
  // The count has one byte on the wire: more entries than it can say are refused, not wrapped.
  if (items.size() > 0xFF) {
    TraceError("SendBuildPrivateShopPacket: %u items do not fit the request",
               static_cast<unsigned>(items.size()));
    return false;
  }
  TPacketCGMyShop head;
  head.bHeader = HEADER_CG_MYSHOP;
  NetCopyText(head.szSign, sizeof(head.szSign), sign, SHOP_SIGN_MAX_LEN);
  // The check above keeps the size within 255, so this cast loses nothing.
  head.bCount = static_cast<BYTE>(items.size());
  // Room for the whole record first, so that the head never goes out without its entries.
  const int total = static_cast<int>(sizeof(head) + items.size() * sizeof(SShopItemTable));
  // total covers the head and the entries but not the sequence, which is queued on its own at the
  // end.
  if (!__HasRoomToSend(total)) return false;
  if (!__SendRecord(head)) return false;
  // The entries have no header of their own; they must follow the head directly and match bCount,
  // so nothing else may be queued in between.
  for (const SShopItemTable& item : items) {
    if (!__SendRecord(item)) return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendRefinePacket(BYTE cell, BYTE type) {
  TPacketCGRefine packet;
  packet.header = HEADER_CG_REFINE;
  packet.pos = cell;
  packet.type = type;
  return __SendRecord(packet) && SendSequence();
}

bool CPythonNetworkStream::SendSelectItemPacket(DWORD item) {
  TPacketCGSelectItem packet;
  packet.header = HEADER_CG_SELECT_ITEM;
  packet.item = item;
  return __SendRecord(packet) && SendSequence();
}

// Taking the settings as a reference to an array fixes their size at compile time: a buffer of
// another length does not compile, and the copy below needs no length check.
bool CPythonNetworkStream::SendLootFilterPacket(const BYTE (&settings)[LOOT_FILTER_SETTINGS_SIZE]) {
  TPacketCGLootFilter packet;
  packet.header = HEADER_CG_LOOT_FILTER;
  std::memcpy(packet.settings, settings, sizeof(packet.settings));
  return __SendRecord(packet) && SendSequence();
}

// Sends a head and a variable number of alternatives as one record. The head's size field tells
// where the record ends, so it must count the head and the alternatives together.
bool CPythonNetworkStream::SendSwitchbotStartPacket(
    BYTE slot, const std::vector<TSwitchbotAttributeAlternativeTable>& alternatives) {
  TPacketCGSwitchbot head;
  head.header = HEADER_CG_SWITCHBOT;
  head.subheader = SWITCHBOT_SUBHEADER_CG_START;
  head.slot = slot;
  const size_t total = sizeof(head) + alternatives.size() * sizeof(TSwitchbotAttributeAlternativeTable);
  // The number of alternatives is compared with the buffer's size first. Each one takes at least a
  // byte, so a larger number could not fit anyway, and the test keeps an enormous total from
  // reaching the cast to int, where it could turn into a small or negative number.
  if (alternatives.size() > static_cast<size_t>(m_sendBufSize) || !__HasRoomToSend(static_cast<int>(total))) {
    return false;
  }
  // With two alternatives this is sizeof(head) plus twice the size of one alternative.
  head.size = static_cast<DWORD>(total);
  if (!__SendRecord(head)) return false;
  for (const TSwitchbotAttributeAlternativeTable& alternative : alternatives) {
    if (!__SendRecord(alternative)) return false;
  }
  return SendSequence();
}

bool CPythonNetworkStream::SendSwitchbotStopPacket(BYTE slot) {
  TPacketCGSwitchbot packet;
  packet.header = HEADER_CG_SWITCHBOT;
  // Stopping sends the head without alternatives, so the size is that of the head alone.
  packet.size = sizeof(packet);
  packet.subheader = SWITCHBOT_SUBHEADER_CG_STOP;
  packet.slot = slot;
  return __SendRecord(packet) && SendSequence();
}

// The full grid goes out in every case, so the caller must also fill the cells that hold no item.
// No sequence follows this request.
bool CPythonNetworkStream::SendDragonSoulRefinePacket(BYTE subType,
                                                      const SItemPos (&grid)[DRAGON_SOUL_REFINE_GRID_SIZE]) {
  TPacketCGDragonSoulRefine packet;
  packet.header = HEADER_CG_DRAGON_SOUL_REFINE;
  packet.bSubType = subType;
  std::memcpy(packet.ItemGrid, grid, sizeof(packet.ItemGrid));
  return __SendRecord(packet);
}

// The shared body of the four requests below. It drops the request with true when the main
// character cannot act; the callers choose the subheader and fill in what it needs.
bool CPythonNetworkStream::__SendAcce(BYTE subheader, BYTE slot, SItemPos pos) {
  if (!__CanActMainInstance()) return true;
  TPacketCGAcce packet;
  // Zeroed first, so that no byte of the struct goes out unset.
  std::memset(&packet, 0, sizeof(packet));
  packet.header = HEADER_CG_ACCE;
  packet.subheader = subheader;
  packet.slot = slot;
  packet.pos = pos;
  return __SendRecord(packet) && SendSequence();
}

bool CPythonNetworkStream::SendAcceClosePacket() {
  // Closing concerns no slot or item; slot 0 and the first inventory position merely fill the
  // fields.
  return __SendAcce(ACCE_SUBHEADER_CG_CLOSE, 0, SItemPos(INVENTORY, 0));
}

bool CPythonNetworkStream::SendAcceAddPacket(SItemPos pos, BYTE slot) {
  // The arguments change places: this method takes the position first, __SendAcce the slot.
  return __SendAcce(ACCE_SUBHEADER_CG_ADD, slot, pos);
}

bool CPythonNetworkStream::SendAcceRemovePacket(BYTE slot) {
  // The slot alone says what to remove; the position is a filler.
  return __SendAcce(ACCE_SUBHEADER_CG_REMOVE, slot, SItemPos(INVENTORY, 0));
}

bool CPythonNetworkStream::SendAcceRefinePacket() {
  // Names no slot or item: the request carries nothing but its subheader, so what is refined must
  // have been added before.
  return __SendAcce(ACCE_SUBHEADER_CG_REFINE, 0, SItemPos(INVENTORY, 0));
}

bool CPythonNetworkStream::SendChestDropInfo(WORD cell) {
  TPacketCGChestDropInfo packet;
  packet.header = HEADER_CG_CHEST_DROP_INFO;
  packet.wInventoryCell = cell;
  return __SendRecord(packet) && SendSequence();
}

// Unlike most requests here, the answer goes out without a sequence after it.
bool CPythonNetworkStream::SendCaptchaPacket(int16_t answer) {
  TPacketCGCaptcha packet;
  packet.header = HEADER_CG_CAPTCHA;
  packet.answer = answer;
  return __SendRecord(packet);
}

bool CPythonNetworkStream::SendBuffNPCCreate(BYTE first, const char* name, BYTE second) {
  if (!__CanActMainInstance()) return true;
  TPacketCGBuffNPCCreate packet;
  packet.header = HEADER_CG_BUFF_NPC_CREATE;
  packet.first = first;
  NetCopyText(packet.name, sizeof(packet.name), name, CHARACTER_NAME_MAX_LEN);
  packet.second = second;
  return __SendRecord(packet) && SendSequence();
}

// One packet serves all the actions. The four values are sent in the order given, whatever the
// action, so a caller has to give a value even for those its action does not use.
bool CPythonNetworkStream::SendBuffNPCAction(BYTE action, DWORD first, DWORD second, DWORD third,
                                             DWORD fourth) {
  if (!__CanActMainInstance()) return true;
  TPacketCGBuffNPCAction packet;
  packet.header = HEADER_CG_BUFF_NPC_ACTION;
  packet.action = action;
  packet.values[0] = first;
  packet.values[1] = second;
  packet.values[2] = third;
  packet.values[3] = fourth;
  return __SendRecord(packet) && SendSequence();
}

// Reports the running program's file name, without its path, and the version code fixed at build
// time.
bool CPythonNetworkStream::SendClientVersionPacket() {
  std::string path;
  GetExcutedFileName(path);
  std::string name = CFileNameHelper::NoPath(path);
  // A slash still left in the name is turned into a backslash, so the report uses one separator
  // only.
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  TPacketCGClientVersion packet;
  packet.header = HEADER_CG_CLIENT_VERSION;
  NetCopyText(packet.filename, sizeof(packet.filename), name.c_str(), CLIENT_VERSION_MAX_LEN);
  // The field called timestamp carries the ten-digit version code, not a time read from the clock.
  NetCopyText(packet.timestamp, sizeof(packet.timestamp), kClientVersionCode, CLIENT_VERSION_MAX_LEN);
  if (!__SendRecord(packet)) TraceError("SendClientReportPacket Error");
  return SendSequence();
}
