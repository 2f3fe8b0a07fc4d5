#pragma once

// The terrain as an actor asks it: blocked cells and attribute bits. The characters' actor background
// implements it. It may be missing (tests, tools, the login screens): the actor looks for it through
// CActorInstance::FindBackground and then counts nothing as blocked and no attribute as set.

#include <windows.h>

#include "Singleton.h"

class IBackground : public CSingleton<IBackground> {
 public:
  IBackground() = default;
  ~IBackground() override = default;

  // True where the terrain forbids standing; server axes.
  virtual bool IsBlock(int x, int y) = 0;
  // True when the terrain cell under (x, y) carries the attribute bit.
  virtual bool IsAttrOn(float x, float y, BYTE attribute) = 0;
};
