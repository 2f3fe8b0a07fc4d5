// Multi-text key files: keys with values, start/end blocks, letter case and line ends.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(multi_text_fuzz) {
  seeds.Add("keys and a block", "Scale 1 2\nstart Objects\nTree 1 \"two words\"\n\tROCK\t3\nend\nafter 1\n");
  seeds.Add("windows lines", "\r\nSTART Area\r\n\r\nx 1\r\nEnd\r\nafter\r\n");
  seeds.Add("first definition wins", "k 1\nK 2\nstart k\n3\nend\n");
  seeds.Add("open block", "start\nx 1\nend\nstart open\na b\nc\n");
}
