#pragma once

// The items lying on the ground as the characters and the player ask for them (the game features
// subsystem implements it). Until a ground-item manager exists there are none.

#include "Singleton.h"

class IAbstractGroundItems : public TAbstractSingleton<IAbstractGroundItems> {
 public:
  IAbstractGroundItems() = default;
  ~IAbstractGroundItems() override = default;

  // Every ground item goes (the main character was announced anew, the world around it with it).
  virtual void DeleteAllItems() = 0;
};
