#pragma once

// The switchbot: the client's copy of the server's table (per slot the active and finished flags,
// the item id and two alternatives of seven wanted attributes) and the server's two attribute maps
// (per attribute set of an item kind, the attribute types that may be wished with their maximum
// values: normal and rare attributes). The game connection writes both (IAbstractSwitchbot); the
// switchbot module reads them, edits the alternatives and starts and stops the bot. Game thread
// only.

#include <windows.h>

#include <cstdint>
#include <map>
#include <vector>

#include "AbstractSwitchbot.h"
#include "Singleton.h"

class CPythonSwitchbot : public CSingleton<CPythonSwitchbot>, public IAbstractSwitchbot {
 public:
  enum {
    SLOT_COUNT = SWITCHBOT_SLOT_MAX_NUM,
    ALTERNATIVE_COUNT = SWITCHBOT_ALTERNATIVE_COUNT,
    ATTRIBUTE_COUNT = ITEM_ATTRIBUTE_SLOT_MAX_NUM,
  };
  enum { SWITCHBOT_MAP_ITEM_ATTR, SWITCHBOT_MAP_ITEM_RARE, SWITCHBOT_MAP_MAX_NUM };

  typedef ::TSwitchbotTable TSwitchbotTable;
  typedef ::TSwitchbotAttributeAlternativeTable TSwitchbotAttributeAlternativeTable;
  typedef ::TSwitchbottAttributeTable TSwitchbottAttributeTable;
  // Attribute set -> attribute type -> maximum value.
  typedef std::map<BYTE, std::map<BYTE, int64_t>> TAttributeMap;

  CPythonSwitchbot();
  ~CPythonSwitchbot() override;

  // Copies the table's flags, alternatives and item ids, then its id.
  void Update(const TSwitchbotTable& table) override;
  void ClearAttributeMap() override;
  // map[map index][set][low byte of the type] = the maximum value (the later one wins); an entry of
  // map index 2 or more is ignored.
  void AddAttributeToMap(const TSwitchbottAttributeTable& entry) override;

  // Appends the slot's two alternatives (alternative 0 first); nothing for a slot above 4.
  void GetAlternatives(BYTE slot, std::vector<TSwitchbotAttributeAlternativeTable>* out) const;
  // The attribute set of the item in the player's switchbot window at cell = slot: weapons 0 (but
  // arrows), armour and costume sub-types 0 to 6 their set; -1 for anything else, an empty cell, an
  // unknown item or a slot above 4.
  int GetAttibuteSet(BYTE slot) const;
  // Appends (type, maximum value cut to 16 bits) for every type of the set in that map, ascending by
  // type; nothing for set -1, a missing set or a map index of 2 or more.
  void GetAttributesBySet(int set, std::vector<TPlayerItemAttribute>* out, BYTE mapIndex) const;
  // The maximum value of the set's type in that map, whole; 0 when there is none.
  int64_t GetAttributeMaxValue(int set, BYTE type, BYTE mapIndex) const;

  // The slot's flags (0 for a slot above 4).
  BYTE IsActive(BYTE slot) const { return slot < SLOT_COUNT ? m_abActive[slot] : 0; }
  BYTE IsFinished(BYTE slot) const { return slot < SLOT_COUNT ? m_abFinished[slot] : 0; }
  // An attribute of an alternative; null outside slot 0-4, alternative 0-1, index 0-6.
  const TPlayerItemAttribute* GetAttribute(BYTE slot, BYTE alternative, BYTE index) const;
  // Sets it (the value cut to 16 bits); ignored outside the same bounds.
  void SetAttribute(BYTE slot, BYTE alternative, BYTE index, BYTE type, int value);
  // The slot's active flag, item id and alternatives zeroed (its finished flag stays); ignored
  // for a slot above 4.
  void ClearSlot(BYTE slot);
  DWORD GetItemId(BYTE slot) const { return slot < SLOT_COUNT ? m_adwItemIds[slot] : 0; }

 private:
  void Reset();

  DWORD m_dwId = 0;
  BYTE m_abActive[SLOT_COUNT] = {};
  BYTE m_abFinished[SLOT_COUNT] = {};
  DWORD m_adwItemIds[SLOT_COUNT] = {};
  TSwitchbotAttributeAlternativeTable m_aAlternatives[SLOT_COUNT][ALTERNATIVE_COUNT] = {};
  TAttributeMap m_aAttributeMaps[SWITCHBOT_MAP_MAX_NUM];
};
