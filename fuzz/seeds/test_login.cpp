// Development login files: with and without a character slot, with Windows line ends, unusable.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(test_login_fuzz) {
  seeds.Add("slot", "tester\nsecret\n2\n");
  seeds.Add("no slot", "tester\nsecret");
  seeds.Add("carriage returns", "tester\r\nsecret\r\n  -1 and more\r\n");
  seeds.Add("empty account", "\nsecret\n0\n");
  seeds.Add("huge slot", "a\nb\n99999999999999999999\n");
}
