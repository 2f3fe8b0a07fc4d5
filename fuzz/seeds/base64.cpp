// Base64 values of the command line: whole, padded, with foreign bytes.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(base64_fuzz) {
  seeds.Add("plain", "bmVyaW0gY2xpZW50");
  seeds.Add("padded", "YQ==");
  seeds.Add("one pad", "YWI=");
  seeds.Add("foreign bytes", "YW\nJj*ZA=x=");
}
