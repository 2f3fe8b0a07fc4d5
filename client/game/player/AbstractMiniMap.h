#pragma once

// What the local player asks of the minimap of communication and HUD (not built yet): the guild area
// under a point. Until a minimap exists the player stands in none; the tests bring a double.

#include <windows.h>

#include "Singleton.h"

class IAbstractMiniMap : public TAbstractSingleton<IAbstractMiniMap> {
 public:
  IAbstractMiniMap() = default;
  ~IAbstractMiniMap() override = default;

  // The guild id whose area holds the point (the server's axes), -1 outside any.
  virtual int GetGuildAreaID(DWORD x, DWORD y) = 0;
};
