#pragma once

// The terrain as every actor asks it, answered by the map manager: blocked cells and attribute bits.
// One object of it (gs_kActorInstBG) is the actors' background from start-up to the end; without a
// map it answers nothing blocked and no attribute set.

#include "BackgroundInterface.h"

class CMapManager;

class CActorInstanceBackground : public IBackground {
 public:
  CActorInstanceBackground() = default;
  ~CActorInstanceBackground() override = default;

  // The cell at the server position (x, y) carries attribute bit 1.
  bool IsBlock(int x, int y) override;
  bool IsAttrOn(float x, float y, BYTE attribute) override;
};

// The map manager the characters ask about the ground (the physics world's), or null.
CMapManager* GetCharacterMapManager();
