// Command lines the desktop launcher and the developers pass.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(startup_switches_fuzz) {
  seeds.Add("empty", "");
  seeds.Add("locale", "--force-set-locale tr locale/tr --locale");
  seeds.Add("missing", "--locale --force-set-locale tr");
  seeds.Add("quoted", "\"--perforce-revision\" /timestamp \"a b\" \"unclosed");
  seeds.Add("encoded", "-cs 127.0.0.1 bGVvbmFyZG8gc2VjcmV0");
  seeds.Add("plain", "-ncs 127.0.0.1 13000 account");
}
