#pragma once

// Where the character the scripts selected stands, as the effect module asks for it (the character
// manager implements it): effect.CreateEffect starts an effect there. Without a manager, or without
// a selected character, effects start at the origin.

#include "Singleton.h"
#include "d3dx9.h"

class IAbstractSelectedCharacter : public TAbstractSingleton<IAbstractSelectedCharacter> {
 public:
  IAbstractSelectedCharacter() = default;
  ~IAbstractSelectedCharacter() override = default;

  // The selected character's position (map-local, the server's orientation of y); false when no
  // character is selected.
  virtual bool GetSelectedCharacterPixelPosition(D3DXVECTOR3* position) = 0;
};
