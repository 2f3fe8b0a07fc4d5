#pragma once

// What the game connection asks of the character manager (the characters and player subsystem
// implements it): the live character of a VID. Until a manager exists no character is found.

#include <windows.h>

#include "Singleton.h"

class CInstanceBase;

class IAbstractCharacterManager : public TAbstractSingleton<IAbstractCharacterManager> {
 public:
  IAbstractCharacterManager() = default;
  ~IAbstractCharacterManager() override = default;

  // The live character with that VID, or null; the network layer never follows the pointer.
  virtual CInstanceBase* GetInstancePtr(DWORD vid) = 0;
};
