#pragma once

// What the world asks of the characters: where a character stands (for the target markers that
// follow one) and the shadows of the main character or of all of them (the character-shadow pass).
// The character manager implements it; until one exists no character is found and no shadow drawn.

#include <cstdint>

#include "Singleton.h"
#include "d3dx9.h"

class IAbstractWorldCharacters : public TAbstractSingleton<IAbstractWorldCharacters> {
 public:
  IAbstractWorldCharacters() = default;
  ~IAbstractWorldCharacters() override = default;

  // The position of the live character with the virtual id (server orientation, y positive);
  // false when there is none.
  virtual bool GetCharacterPosition(uint32_t vid, D3DXVECTOR3* pixelPosition) = 0;
  // Draws the main character's shadow into the shadow target.
  virtual void RenderShadowMainInstance() = 0;
  // Draws every character's shadow into the shadow target.
  virtual void RenderShadowAllInstances() = 0;
};
