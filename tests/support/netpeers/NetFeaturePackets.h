// The game server's records of shops, trade, quests, guilds, party, messenger, item shop, calendar
// and the feature windows, built byte by byte from their layouts like the others of NetPackets.h.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "NetPackets.h"

namespace nerim::test::net {

// One item of the item shop (94 bytes on the wire); the fields in the record's order.
struct ItemShopItem {
  uint32_t a = 0, b = 0;
  int64_t c = 0;
  uint32_t d = 0;
  uint8_t e = 0;
  uint32_t f = 0, g = 0;
  int64_t h = 0;
  uint32_t i = 0;
  int32_t sockets[6] = {0, 0, 0, 0, 0, 0};
  uint8_t attributeTypes[7] = {0, 0, 0, 0, 0, 0, 0};
  int16_t attributeValues[7] = {0, 0, 0, 0, 0, 0, 0};
};
constexpr size_t kItemShopItemSize = 94;

struct ItemShopSubCategory {
  uint8_t id = 0;
  std::vector<ItemShopItem> items;
};
struct ItemShopCategory {
  uint8_t id = 0;
  std::vector<ItemShopSubCategory> subCategories;
};

// One entry of the item shop's purchase log (90 bytes).
struct ItemShopLog {
  std::string text1, text2, text3;  // fields of 25, 21 and 20 bytes
  uint32_t j = 0, k = 0, l = 0;
  int64_t m = 0;
};

// One event of a calendar day (81 bytes).
struct CalendarEvent {
  uint16_t id = 0;
  uint8_t kind = 0;
  uint32_t start = 0, end = 0;
  uint8_t value1 = 0, value2 = 0;
  uint32_t values[4] = {0, 0, 0, 0};
  uint8_t value3 = 0;
  std::string name, text;  // 24 characters each are read
};
struct CalendarDay {
  uint8_t day = 0;
  std::vector<CalendarEvent> events;
};

namespace packet {

// ---- shops, trade, quests ----
Bytes ShopItem(uint32_t vnum, int64_t price);  // 68 bytes
// 38: the sub-header, then the body.
Bytes Shop(uint8_t subheader, const Bytes& body = {});
// 38/0: the owner, then items shop items (40 make a whole shop).
Bytes ShopStart(uint32_t owner, size_t items = 40);
// 38/10: the owner, the declared tab count, then tabs whole tabs of 2753 bytes.
Bytes ShopStartTabs(uint32_t owner, uint8_t declaredTabs, size_t tabs);
Bytes ShopSign(uint32_t vid, const std::string& sign);  // 39, 38 bytes
// The safebox's and the mall's: 88 (safebox) or 122 (mall) with the rows, 86 or 129 with the slot
// deleted, 84 with the safebox's money. Their item sets are ItemSet2 with header 85 or 128.
Bytes SafeboxSize(uint8_t header, uint8_t rows);
Bytes SafeboxDel(uint8_t header, uint8_t slot);
Bytes SafeboxMoney(uint32_t money);
// 42, 66 bytes: the trade slot in argument 2, the inventory cell in argument 3.
Bytes Exchange(uint8_t subheader, uint8_t isMe, uint64_t arg1, uint16_t slot = 0, uint16_t inventoryCell = 0);
// 81: the quest index, the flags, then the fields the flags announce.
Bytes QuestInfo(uint16_t index, uint8_t flags, const Bytes& fields = {});
// 45: the skin, two bytes, the script text (no NUL).
Bytes Script(uint8_t skin, const std::string& text);
Bytes QuestConfirm(const std::string& question, uint32_t timeout, uint32_t pid);  // 46, 74 bytes

// ---- guild ----
// 75: the sub-header, then the payload.
Bytes Guild(uint8_t subheader, const Bytes& payload = {});
// A member element of the member list: with a name field when name is not empty.
Bytes GuildMember(uint32_t pid, uint8_t grade, const std::string& name);

// ---- messenger ----
// 74: the sub-header, then the payload.
Bytes Messenger(uint8_t subheader, const Bytes& payload = {});
// {u8 length; name}: the length of the name itself.
Bytes FriendName(const std::string& name);

// ---- item shop and calendar ----
Bytes ItemShopItemRecord(const ItemShopItem& item);
Bytes ItemShopLogRecord(const ItemShopLog& log);
// 93: the 5-byte head, the sub-header, the payload.
Bytes ItemShop(uint8_t subheader, const Bytes& payload = {});
// 93/0 with its categories (a count of 9999 or a count that differs: use ItemShop directly).
Bytes ItemShopList(int64_t coins, uint32_t clearValue, const std::vector<ItemShopCategory>& categories);
Bytes CalendarEventRecord(const CalendarEvent& event);
// 146: the 5-byte head, the sub-header, the payload.
Bytes EventManager(uint8_t subheader, const Bytes& payload = {});
Bytes Calendar(uint32_t now, const std::vector<CalendarDay>& days);

// ---- feature windows ----
// 171: the 32-bit total (the real one unless given), the sub-header, a byte, the payload.
Bytes Switchbot(uint8_t subheader, const Bytes& payload, int64_t total = -1);
// 171's payloads: the switchbot's table (244 bytes) and one entry of an attribute map (10 bytes).
struct SwitchbotTable {
  uint32_t id = 0;
  uint8_t active[5] = {}, finished[5] = {};
  uint32_t items[5] = {};
  // [slot][alternative][attribute]: (type, value)
  std::pair<uint8_t, int16_t> alternatives[5][2][7] = {};
};
Bytes SwitchbotTableRecord(const SwitchbotTable& table);
Bytes SwitchbotAttribute(uint8_t mapIndex, uint8_t set, uint32_t type, int32_t maxValue);
// 215, 27 bytes: the sub-header, the window byte, the price, the material slot and its place
// (window type, cell), the result's three values.
Bytes Acce(uint8_t subheader, uint8_t window, int64_t price, uint8_t slot, uint8_t windowType = 1,
           uint16_t cell = 0, uint32_t result = 0, uint32_t value1 = 0, uint32_t value2 = 0);
// One crafting recipe as the server sends it (169 bytes).
struct CubeRecipe {
  uint32_t reserved[2] = {0, 0};
  uint32_t value1 = 0;
  int32_t value2 = 0;
  uint8_t value3 = 0;
  std::pair<uint32_t, int32_t> pairs[5] = {};
  int64_t price = 0;
  int32_t value15 = 0;
  std::string text;  // 100 bytes: a text of 100 has no NUL
};
Bytes CubeRecipeRecord(const CubeRecipe& recipe);
// 173, 171 bytes: the sub-header and a recipe.
Bytes CubeRenewal(uint8_t subheader, const CubeRecipe& recipe = {});
// 219: the chest, then {value 1, value 2, item, value 3} entries.
Bytes ChestDrop(uint32_t chest, const std::vector<std::vector<uint32_t>>& entries);
// 182: the head with the data length and total as given (their true values when -1) and the
// speaker's distance, then data.
Bytes Voice(uint8_t type, uint8_t encoded, const std::string& name, uint32_t vid, const Bytes& data,
            int dataLength = -1, int total = -1, uint16_t distance = 300);

}  // namespace packet

// The feature windows' requests, read back field by field (valid: the length and header are right).
struct AcceRequest {  // 211, 27 bytes
  bool valid = false;
  uint8_t subheader = 0, window = 0, slot = 0, windowType = 0;
  int64_t price = 0;
  uint16_t cell = 0;
  uint32_t values[3] = {0, 0, 0};
};
AcceRequest ReadAcceRequest(const Bytes& bytes);

struct CubeRequest {  // 172, 14 bytes
  bool valid = false;
  uint8_t subheader = 0;
  int32_t values[3] = {0, 0, 0};
};
CubeRequest ReadCubeRequest(const Bytes& bytes);

// 150 and 152: the name (25 bytes); 151 and 154: the value (and 154's sub-header); 153: the id.
struct LeagueRequest {
  bool valid = false;
  uint8_t header = 0, subheader = 0;
  std::string name;
  bool nameTerminated = false;  // the 25th byte is NUL
  uint32_t value = 0;
  int64_t id = 0;
};
LeagueRequest ReadLeagueRequest(const Bytes& bytes);
// The size of the league request of that header (0 for another header).
size_t LeagueRequestSize(uint8_t header);

struct SwitchbotRequest {  // 171: 7 bytes, and the start's alternatives
  bool valid = false;
  uint32_t size = 0;
  uint8_t subheader = 0, slot = 0;
  std::vector<std::pair<uint8_t, int16_t>> attributes;  // alternative 0's seven, then alternative 1's
};
SwitchbotRequest ReadSwitchbotRequest(const Bytes& bytes);

}  // namespace nerim::test::net
