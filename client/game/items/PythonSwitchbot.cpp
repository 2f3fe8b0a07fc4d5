/*
 * Keeps a local copy of the switchbot's per-slot state and works out which attributes can be
 * wished for the item in a slot, and how high. Update overwrites the whole slot state at once,
 * while AddAttributeToMap fills the attribute maps entry by entry and ClearAttributeMap empties
 * them. GetAttibuteSet turns the item in a slot into a set number, which is the key that
 * GetAttributesBySet and GetAttributeMaxValue look up. SetAttribute and ClearSlot change only this
 * copy, so the next Update replaces what they wrote.
 */
#include "PythonSwitchbot.h"

#include <cstring>

#include "AbstractPlayer.h"
#include "ItemData.h"
#include "ItemManager.h"

namespace python_switchbot {

constexpr BYTE kWeaponArrow = CItemData::WEAPON_ARROW;
constexpr BYTE kLastArmorSubType = 6;
// The attribute set of armour and costume sub-types 0 to 6 (body, head, shield, wrist, feet, neck,
// ear for armour).
constexpr int kArmorSets[kLastArmorSubType + 1] = {1, 5, 6, 2, 3, 4, 7};

}  // namespace python_switchbot

CPythonSwitchbot::CPythonSwitchbot() {
  Reset();
}

CPythonSwitchbot::~CPythonSwitchbot() {
  Reset();
}

void CPythonSwitchbot::Reset() {
  m_dwId = 0;
  std::memset(m_abActive, 0, sizeof m_abActive);
  std::memset(m_abFinished, 0, sizeof m_abFinished);
  std::memset(m_adwItemIds, 0, sizeof m_adwItemIds);
  std::memset(m_aAlternatives, 0, sizeof m_aAlternatives);
  ClearAttributeMap();
}

// The byte counts are those of the members, so the table's arrays must have the same layout and at
// least the same size. The attribute maps are not part of the table and stay as they are.
void CPythonSwitchbot::Update(const TSwitchbotTable& table) {
  std::memcpy(m_abActive, table.active, sizeof m_abActive);
  std::memcpy(m_abFinished, table.finished, sizeof m_abFinished);
  std::memcpy(m_aAlternatives, table.alternatives, sizeof m_aAlternatives);
  std::memcpy(m_adwItemIds, table.items, sizeof m_adwItemIds);
  m_dwId = table.player_id;
}

void CPythonSwitchbot::ClearAttributeMap() {
  for (TAttributeMap& map : m_aAttributeMaps) map.clear();
}

void CPythonSwitchbot::AddAttributeToMap(const TSwitchbottAttributeTable& entry) {
  if (entry.attribute_index >= SWITCHBOT_MAP_MAX_NUM) return;
  // Only the low byte is the key: an apply_num of 261 (0x105) is stored under type 5, in the same
  // place as 5 itself.
  const BYTE type = static_cast<BYTE>(entry.apply_num & 0xFF);
  m_aAttributeMaps[entry.attribute_index][entry.attribute_set][type] = entry.max_value;
}

void CPythonSwitchbot::GetAlternatives(BYTE slot,
                                       std::vector<TSwitchbotAttributeAlternativeTable>* out) const {
  if (slot >= SLOT_COUNT) return;
  for (const TSwitchbotAttributeAlternativeTable& alternative : m_aAlternatives[slot])
    out->push_back(alternative);
}

int CPythonSwitchbot::GetAttibuteSet(BYTE slot) const {
  if (slot >= SLOT_COUNT) return -1;
  IAbstractPlayer* player = IAbstractPlayer::ms_singleton;
  CItemManager* items = CItemManager::ms_singleton;
  if (!player || !items) return -1;
  const DWORD vnum = player->GetItemIndex(SItemPos(SWITCHBOT, slot));
  CItemData* item = nullptr;
  if (!items->GetItemDataPointer(vnum, &item) || !item) return -1;
  const BYTE type = item->GetType();
  const BYTE subType = item->GetSubType();
  if (type == 0 && subType == 0) return -1;
  switch (type) {
    case CItemData::ITEM_TYPE_WEAPON:
      return subType == python_switchbot::kWeaponArrow ? -1 : 0;
    case CItemData::ITEM_TYPE_ARMOR:
    case CItemData::ITEM_TYPE_COSTUME:
      // The bound keeps the index inside the seven entries: sub-type 2 gives set 6, sub-type 7
      // gives -1.
      return subType <= python_switchbot::kLastArmorSubType ? python_switchbot::kArmorSets[subType] : -1;
    default:
      return -1;
  }
}

void CPythonSwitchbot::GetAttributesBySet(int set, std::vector<TPlayerItemAttribute>* out,
                                          BYTE mapIndex) const {
  // The range is tested before the cast to BYTE, which would turn -1 into key 255. A failed
  // GetAttibuteSet can therefore be passed straight in.
  if (set < 0 || set > 0xFF || mapIndex >= SWITCHBOT_MAP_MAX_NUM) return;
  const TAttributeMap& map = m_aAttributeMaps[mapIndex];
  const auto found = map.find(static_cast<BYTE>(set));
  if (found == map.end()) return;
  for (const auto& [type, maxValue] : found->second) {
    TPlayerItemAttribute attribute;
    attribute.bType = type;
    // A maximum of 40000 comes out as -25536 here; GetAttributeMaxValue returns it whole.
    attribute.sValue = static_cast<int16_t>(maxValue);
    out->push_back(attribute);
  }
}

int64_t CPythonSwitchbot::GetAttributeMaxValue(int set, BYTE type, BYTE mapIndex) const {
  if (set < 0 || set > 0xFF || mapIndex >= SWITCHBOT_MAP_MAX_NUM) return 0;
  const TAttributeMap& map = m_aAttributeMaps[mapIndex];
  const auto found = map.find(static_cast<BYTE>(set));
  if (found == map.end()) return 0;
  const auto value = found->second.find(type);
  return value == found->second.end() ? 0 : value->second;
}

const TPlayerItemAttribute* CPythonSwitchbot::GetAttribute(BYTE slot, BYTE alternative, BYTE index) const {
  if (slot >= SLOT_COUNT || alternative >= ALTERNATIVE_COUNT || index >= ATTRIBUTE_COUNT) return nullptr;
  // Points into the live table, so a later Update, SetAttribute or ClearSlot changes what the
  // caller sees through it.
  return &m_aAlternatives[slot][alternative].attributes[index];
}

void CPythonSwitchbot::SetAttribute(BYTE slot, BYTE alternative, BYTE index, BYTE type, int value) {
  if (slot >= SLOT_COUNT || alternative >= ALTERNATIVE_COUNT || index >= ATTRIBUTE_COUNT) return;
  TPlayerItemAttribute& attribute = m_aAlternatives[slot][alternative].attributes[index];
  attribute.bType = type;
  attribute.sValue = static_cast<int16_t>(value);
}

void CPythonSwitchbot::ClearSlot(BYTE slot) {
  if (slot >= SLOT_COUNT) return;
  m_abActive[slot] = 0;
  m_adwItemIds[slot] = 0;
  std::memset(m_aAlternatives[slot], 0, sizeof m_aAlternatives[slot]);
}
