#pragma once

// What the background asks of the HUD's minimap: the new map's atlas, once a warp has entered a map
// other than the last one. Without a minimap there is no atlas to load.

#include "Singleton.h"

class IAbstractWorldMiniMap : public TAbstractSingleton<IAbstractWorldMiniMap> {
 public:
  IAbstractWorldMiniMap() = default;
  ~IAbstractWorldMiniMap() override = default;

  // The current map's atlas picture and marks; false when the map is not an outdoor map.
  virtual bool LoadAtlas() = 0;
};
