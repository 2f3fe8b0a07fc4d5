// Server command lines: every built-in command with right and wrong argument counts, quotes, runs of
// spaces and numbers that are not numbers.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(server_command_fuzz) {
  const char* const kLines[] = {
      "quit now",
      "gift",
      "BettingMoney 5",
      "cube open 3",
      "cube info 1 2 3",
      "cube success 4",
      "cube r_list 7 x abc",
      "cube m_info 1 2 \"a b\"",
      "ObserverMode 1",
      "RefineFailedType -1",
      "StoneDetect 5 1 90",
      "StoneDetect 1 300 -1e40",
      "StartStaminaConsume 5",
      "StopStaminaConsume x",
      "messenger_auth \"Ana Maria\"",
      "combo",
      "setblockmode 99999999999",
      "french_kiss 1 5",
      "clap 5",
      "dance3 1",
      "Dance3 1",
      "say \"unclosed",
      "   a    b   ",
      "ConsoleEnable",
  };
  int i = 0;
  for (const char* line : kLines) seeds.Add("line " + std::to_string(i++), line);
}
