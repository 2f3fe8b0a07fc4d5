#pragma once

// What the game connection asks of the quest dialogue engine (the game features' CPythonEventManager
// implements it and registers it by being constructed): a server's quest script registered as a
// dialogue's event set, and the number of lines its dialogue shows. While no engine is registered
// a script opens no dialogue.

#include <string>

#include "Singleton.h"

class IAbstractEventManager : public TAbstractSingleton<IAbstractEventManager> {
 public:
  IAbstractEventManager() = default;
  ~IAbstractEventManager() override = default;

  // The set's slot, or -1 when the text does not parse (no set is left behind).
  virtual int RegisterEventSetFromString(const std::string& text) = 0;
  virtual void SetVisibleLineCount(int index, int count) = 0;
};
