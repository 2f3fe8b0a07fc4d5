#pragma once

// The shop entities that players set up in the world, as the player's input asks for them (the
// shop add-on implements it). Until the add-on exists the pointer is never on a shop.

#include <windows.h>

#include "Singleton.h"

class IAbstractShopEntities : public TAbstractSingleton<IAbstractShopEntities> {
 public:
  IAbstractShopEntities() = default;
  ~IAbstractShopEntities() override = default;

  // The shop entity under the pointer (its VID).
  virtual bool CheckPickedShopEntity(DWORD* vid) = 0;
  // Asks the server to open the shop of the clicked entity.
  virtual void SendOnClickShopEntity(DWORD vid) = 0;
};
