#pragma once

// The terrain as every actor asks it, answered by the map manager: blocked cells and attribute bits.
// One object of it (gs_kActorInstBG) is the actors' background from start-up to the end; without a
// map it answers nothing blocked and no attribute set.

#include "BackgroundInterface.h"

class CPythonBackground;

class CActorInstanceBackground : public IBackground {
 public:
  CActorInstanceBackground() = default;
  ~CActorInstanceBackground() override = default;

  // The cell at the server position (x, y) carries attribute bit 1.
  bool IsBlock(int x, int y) override;
  bool IsAttrOn(float x, float y, BYTE attribute) override;
};

// The background the characters ask about the ground and the map, or null.
CPythonBackground* GetCharacterBackground();
