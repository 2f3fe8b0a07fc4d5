// Build indexes and build manifests as the patch server sends them, with the entries the updater
// must refuse.
#include "FuzzSeeds.h"

NERIM_FUZZ_SEEDS(updater_manifest_fuzz) {
  seeds.Add("build index", R"({"AvailableBuilds":["1.0","1.1",3,1.5]})");
  seeds.Add("manifest",
            R"({"Entries":[{"RelativePath":"pack\\a.dat","Size":10,"Hash":"h1"},)"
            R"({"RelativePath":"b.dat","Size":"20","Hash":"h2","SourceHash":"s"},)"
            R"({"RelativePath":"../escape.dat","Size":1,"Hash":"h3"},{"RelativePath":"c.dat","Size":-1}]})");
  seeds.Add("entry", R"({"RelativePath":"mobile/pack/ui.nmp","Size":4096,"Hash":"0a1b2c"})");
  seeds.Add("no object", "[1,2]");
}
