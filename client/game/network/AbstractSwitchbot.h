#pragma once

// What the game connection hands to the switchbot's model (the items layer implements it and
// registers itself by being constructed): the server's whole table, and the attribute maps emptied
// and refilled entry by entry.

#include "Packet.h"
#include "Singleton.h"

class IAbstractSwitchbot : public TAbstractSingleton<IAbstractSwitchbot> {
 public:
  IAbstractSwitchbot() = default;
  ~IAbstractSwitchbot() override = default;

  virtual void Update(const TSwitchbotTable& table) = 0;
  virtual void ClearAttributeMap() = 0;
  virtual void AddAttributeToMap(const TSwitchbottAttributeTable& entry) = 0;
};
