#pragma once

// Game-type defaults the layers share: the folder of the guild symbol images, the folder prefix
// of interface images, and the slot-type to window-type table. Game thread only.

#include <cstdint>
#include <string>

// "mark/10/" at the start.
extern std::string g_strGuildSymbolPathName;
// "d:/tolv work/ui/": the skill tables put it before their icon names.
extern std::string g_strImagePath;

// The window type each slot type (the player module's SLOT_TYPE_ values 0..18) maps to.
constexpr int kSlotTypeCount = 19;
extern const uint8_t c_aSlotTypeToInvenType[kSlotTypeCount];

// The guild symbol path becomes "mark/" + name + "/".
void SetGuildSymbolPath(const char* name);
// "<path><id, at least three digits>.jpg", in the engine's shared formatting buffer (valid until
// the next formatting call).
const char* GetGuildSymbolFileName(unsigned int guildID);
// The window type of a slot type; 0 (the reserved window) for 19 and above.
uint8_t SlotTypeToInvenType(uint8_t slotType);
