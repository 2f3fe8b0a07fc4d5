# The updater's build indexes and build manifests, as the patch server sends them.
nerim_fuzz(updater_manifest_fuzz SOURCES updater_manifest_fuzz.cpp
  DEPS nerim::ios nerim::test_upcalls PkgConfig::RAPIDJSON
  SEEDS seeds/updater_manifest.cpp)
