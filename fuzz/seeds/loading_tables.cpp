// Line tables as the data holds them: NPC names with aliases, race heights, comments, blank lines,
// CR LF breaks and the lines the parsers trace.
#include <string>

#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(loading_tables_fuzz) {
  seeds.Add("npclist", "#vnum\tname\n101\tstone golem\n102\tguard\n0\tmy guard\tnpc folder\n");
  seeds.Add("race_height", "101\t150.5\n102\t1.5e2\n#103\t9\n");
  seeds.Add("traced", "101\n0\talias\nabc\tname\n101\tnan\n99999999999999999999\tx\n101\t1e99\n");
  seeds.Add("crlf", "101\ta\r\n\r\n -7\tb c\r\n");
}
