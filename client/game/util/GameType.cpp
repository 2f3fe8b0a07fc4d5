#include "GameType.h"

#include "Utils.h"

std::string g_strGuildSymbolPathName = "mark/10/";
std::string g_strImagePath = "d:/tolv work/ui/";

// 0 reserved, 1 inventory, 5 dragon soul inventory, 11 switchbot, 16 offline shop.
const uint8_t c_aSlotTypeToInvenType[kSlotTypeCount] = {
    0,   // NONE
    1,   // INVENTORY
    0,   // SKILL
    0,   // EMOTION
    0,   // SHOP
    0,   // EXCHANGE_OWNER
    0,   // EXCHANGE_TARGET
    0,   // QUICK_SLOT
    0,   // SAFEBOX
    0,   // PRIVATE_SHOP
    0,   // MALL
    5,   // DRAGON_SOUL_INVENTORY
    1,   // SKILL_BOOK_INVENTORY
    1,   // UPGRADE_ITEMS_INVENTORY
    1,   // STONE_INVENTORY
    1,   // GIFT_BOX_INVENTORY
    11,  // SWITCHBOT
    16,  // OFFLINESHOP
    0,   // BUFF_EQUIPMENT
};

void SetGuildSymbolPath(const char* name) {
  g_strGuildSymbolPathName = std::string("mark/") + (name ? name : "") + "/";
}

const char* GetGuildSymbolFileName(unsigned int guildID) {
  return _getf("%s%03u.jpg", g_strGuildSymbolPathName.c_str(), guildID);
}

uint8_t SlotTypeToInvenType(uint8_t slotType) {
  return slotType < kSlotTypeCount ? c_aSlotTypeToInvenType[slotType] : 0;
}
