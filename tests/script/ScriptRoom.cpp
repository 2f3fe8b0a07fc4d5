// The script host room's part of the script world: the archive "pack/script_tests.ipk" (the call
// glue's table "system.py" and the handlers, an LZ4 entry), a loose override and an empty one under
// "mobile", a small "lib"; the test-only module glueprobe (GlueProbe.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "GlueProbe.h"
#include "ScriptWorld.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/OverridePackWriter.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::test {

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::string ScriptFile(const char* name) {
  return ReadFile(std::string(NERIM_SCRIPT_TEST_SCRIPTS) + "/" + name);
}

void Prepare(TempDir& data, CVornPackManager& packs) {
  std::filesystem::create_directories(data.file("pack"));
  PlovArchiveWriter()
      .Add("system.py", Bytes(ScriptFile("system.py")))
      .Add("handlers.py", Bytes(ScriptFile("handlers.py")), PlovStorage::kLz4)
      .WriteTo(data.file("pack/script_tests.ipk"));
  // Archive entries are never empty; 0-byte files come from an override pack.
  data.write("mobile/pack/script_tests.nmp", WriteOverridePack({OverridePackEntry("empty_override.py", "")}));
  data.write("mobile/override.py", ScriptFile("override.py"));
  data.write("lib/builtinsprobe.py", "def Truth():\n    return (TRUE, FALSE)\n");
  ASSERT_TRUE(packs.RegisterPack("pack/script_tests.ipk", ""));
}

[[maybe_unused]] const bool kInstalled = ScriptWorld::Install({.prepare = Prepare, .modules = initglueprobe});

}  // namespace

}  // namespace nerim::test
