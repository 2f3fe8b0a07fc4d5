// Arbitrary bytes as "npclist.txt" and as "race_height.txt": rows without blanks in their names, no
// more rows than lines, never a read past the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "LoadingLineTables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t lines = 1;
  for (size_t i = 0; i < size; ++i) lines += (data[i] == '\n' || data[i] == '\r') ? 1 : 0;

  SNPCList list;
  ParseNPCList(data, size, &list);
  if (list.names.size() + list.srcNames.size() > lines) abort();
  for (const SRaceNameRow& row : list.names) {
    if (row.race == 0 || row.name.find(' ') != std::string::npos) abort();
  }
  for (const SRaceSrcNameRow& row : list.srcNames) {
    if (row.name.find(' ') != std::string::npos || row.srcName.find(' ') != std::string::npos) abort();
  }

  std::vector<SRaceHeightRow> heights;
  ParseRaceHeight(data, size, &heights);
  if (heights.size() > lines) abort();
  return 0;
}
