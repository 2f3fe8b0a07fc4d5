// Device identifier files: the platform's 17 bytes, with a line end, shorter, longer, empty.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(device_id_fuzz) {
  seeds.Add("identifier", "MB-0A-1B-2C-3D-4E");
  seeds.Add("line end", "MB-0A-1B-2C-3D-4E\n");
  seeds.Add("short", "MB");
  seeds.Add("long", std::string(40, 'F'));
  seeds.Add("empty", "");
}
