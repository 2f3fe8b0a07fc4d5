#pragma once

// A line table made from a file of the packs, for the scripts' text-file handles (app.OpenTextFile):
// a file that is not found gives an empty table. The lines are copies, so the file is released at
// once.

#include "Stl.h"

class CTextLineLoader : public CMemoryTextFileLoader {
 public:
  explicit CTextLineLoader(const char* fileName);
};
