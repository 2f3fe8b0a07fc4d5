#pragma once

// What the monster table's loader hands to the encyclopedia (the game features implement it and
// register themselves by being constructed): every record of the table in file order, then the word
// that the last one came, so the encyclopedia can sort its lists. Without it the table loads alone.

#include "PythonNonPlayer.h"
#include "Singleton.h"

class IAbstractWiki : public TAbstractSingleton<IAbstractWiki> {
 public:
  IAbstractWiki() = default;
  ~IAbstractWiki() override = default;

  virtual void LoadMonster(const CPythonNonPlayer::SMobTable_r255& record) = 0;
  virtual void ListReverse() = 0;
};
