// The automatic hunt's command lines (after "auto_hunt "): starts with items, skills and victim kinds,
// too few tokens, empty lists, slots outside a byte, runs of "?", ends, and several lines in one input.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(auto_hunt_command_fuzz) {
  const char* const kLines[] = {
      "start 1?0?1 3?4 x 1 0",
      "start empty empty x 1 1",
      "start 1?1?1?1?1 1?2?3?4?5?6?7 x 0 1",
      "start 1 300?-1?99999999999?255 x 1 0",
      "start 1 4294967303?99999999999999999999?-4294967289 x 1 0",
      "start ??? ?? x 1 1",
      "start 1?0?1",
      "end",
      "",
      "start 1?0?1 3?4 x 1 0\nend\nstart 0?0?1 empty x 1 1",
      "start  1?1   2  x 1 0 extra tokens here",
  };
  int i = 0;
  for (const char* line : kLines) seeds.Add("line " + std::to_string(i++), line);
}
