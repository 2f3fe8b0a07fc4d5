#pragma once

// What the game connection hands to the crafting window's recipe list (the items layer implements
// it and registers itself by being constructed): the list emptied, one recipe appended, and the
// word that the list is complete.

#include "Packet.h"
#include "Singleton.h"

class IAbstractCubeRenewal : public TAbstractSingleton<IAbstractCubeRenewal> {
 public:
  IAbstractCubeRenewal() = default;
  ~IAbstractCubeRenewal() override = default;

  virtual void ClearList() = 0;
  virtual void ReceiveList(const dates_cube_renewal& recipe) = 0;
  virtual void LoadingList() = 0;
};
