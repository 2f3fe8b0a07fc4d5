/*
 * Builds the files and modules the scripted UI tests run against. Static initialisation hands
 * Prepare and Modules to ScriptWorld; Prepare fills the temporary directory and registers the
 * archive, and Modules initialises the script modules.
 */
#include "UiScripts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "PythonDbgModule.h"
#include "PythonPackModule.h"
#include "PythonProfilerModule.h"
#include "ScriptWorld.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/OverridePackWriter.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::test {

std::string UiScript(const char* name) {
  return ReadFile(std::string(NERIM_UI_TEST_SCRIPTS) + "/" + name);
}

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

void Prepare(TempDir& data, CVornPackManager& packs) {
  // The length is given because the text holds NUL bytes; without it the string would stop after
  // the first 4 of its 12 bytes.
  const std::string compiled("\x03\xf3\x0d\x0a\0\0\0\0c\0\0\0", 12);  // a ".pyc" starts like this
  std::filesystem::create_directories(data.file("pack"));
  PlovArchiveWriter()
      .Add("system.py", Bytes("started = 1\n"))
      .Add("pack_test/compiled.pyc", Bytes(compiled))
      .Add("pack_test/upper.PY", Bytes("x = 1\n"))
      .Add("pack_test/script.py.bak", Bytes("backup\n"))
      .Add("pack_test/noextension", Bytes("plain\n"))
      .Add("pack_test/mixed.txt", Bytes("from the archive\n"))
      .WriteTo(data.file("pack/ui_tests.ipk"));
  // Archive entries are never empty; 0-byte files come from an override pack.
  data.write("mobile/pack/ui_tests.nmp", WriteOverridePack({OverridePackEntry("empty_override.txt", "")}));
  data.write("mobile/override_only.txt", "override\n");
  data.write("loose.txt", "loose\n");
  // The archive has to be on disk before it is registered.
  ASSERT_TRUE(packs.RegisterPack("pack/ui_tests.ipk", ""));
}

void Modules() {
  initpack();
  initdbg();
  initProfiler();
  initwndprobe();
}

// Initialising this constant is what installs the two callbacks; nothing here reads its value.
[[maybe_unused]] const bool kInstalled = ScriptWorld::Install({.prepare = Prepare, .modules = Modules});

}  // namespace

}  // namespace nerim::test
