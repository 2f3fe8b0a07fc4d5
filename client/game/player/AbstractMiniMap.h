#pragma once

// What the local player asks of the minimap of communication and HUD (not built yet): the guild area
// under a point, and the automatic hunt's range and display. Until a minimap exists the player stands
// in none and the hunt's stored range is 0; the tests bring a double.

#include <windows.h>

#include "Singleton.h"

class IAbstractMiniMap : public TAbstractSingleton<IAbstractMiniMap> {
 public:
  IAbstractMiniMap() = default;
  ~IAbstractMiniMap() override = default;

  // The guild id whose area holds the point (the server's axes), -1 outside any.
  virtual int GetGuildAreaID(DWORD x, DWORD y) = 0;
  // The automatic hunt's range as the minimap stores it (the scripts' range plus 100).
  virtual float GetAutoHuntRange() = 0;
  // Whether the minimap shows that the automatic hunt runs.
  virtual void SetAutoHuntDisplay(bool on) = 0;
};
