// Engine paths against the target's fixed tree: other letter case, backslashes, drive prefixes,
// dot segments, links and non-ASCII names.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(resolve_path_fuzz) {
  seeds.Add("mixed case", "DATA\\item.txt");
  seeds.Add("deep", "pack/VORN/sub/../Monster.gr2");
  seeds.Add("dot segments", "./a//b/./C.TXT");
  seeds.Add("links", "link/ITEM.txt");
  seeds.Add("non-ascii", "\xC3\x87OK.TXT");
  seeds.Add("absolute", "/tmp/../TOP");
}
