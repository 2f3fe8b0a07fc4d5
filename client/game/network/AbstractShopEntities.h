#pragma once

// The shop entities that players set up in the world: what the game connection announces and
// removes, what the player's input asks for, and their names, which the name tags' pass draws first
// (the shop add-on implements it).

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

  // A shop (or, with skin 999, an auction) at a global world position; name ends at its NUL.
  virtual void InsertEntity(DWORD vid, int skin, const char* name, int x, int y) = 0;
  virtual void RemoveEntity(DWORD vid) = 0;
  // Every entity goes (leaving the game).
  virtual void DeleteEntities() = 0;
  // The entities' names over them, in the name tags' font (NerimNamesFont).
  virtual void RenderShopNames() = 0;
};
