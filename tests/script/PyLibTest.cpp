// The script library "lib" as scripts/make-pylib.sh makes it from Debian's Python 2.7 library: every
// listed module imports from it loose (sources or ".pyc" files), with nothing outside it. The UI
// room imports it from an archive through the pack module.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "PyLibCheck.h"
#include "ScriptWorld.h"

namespace {

namespace fs = std::filesystem;
using nerim::test::ImportAllScript;
using nerim::test::InChildDataDir;
using nerim::test::ScriptWorld;

TEST(PyLibTest, TheToolMakesExactlyTheListedFiles) {
  const std::vector<std::string> listed = nerim::test::ListedPyLibFiles(NERIM_PYLIB_LIST);
  ASSERT_GE(listed.size(), 40u);
  for (const auto& [dir, suffix] : {std::pair<std::string, std::string>{NERIM_TEST_PYLIB_SOURCES, ""},
                                    std::pair<std::string, std::string>{NERIM_TEST_PYLIB_COMPILED, "c"}}) {
    SCOPED_TRACE(dir);
    std::set<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file()) made.insert(fs::relative(entry.path(), dir).generic_string());
    }
    std::set<std::string> expected;
    for (const std::string& file : listed) expected.insert(file + suffix);
    EXPECT_EQ(made, expected);
  }
}

TEST(PyLibTest, EveryListedModuleImportsFromALooseLib) {
  ScriptWorld::Get();
  for (const char* lib : {NERIM_TEST_PYLIB_SOURCES, NERIM_TEST_PYLIB_COMPILED}) {
    SCOPED_TRACE(lib);
    InChildDataDir([&](const std::string& dir) {
      fs::create_directory_symlink(lib, dir + "/lib");
      ASSERT_TRUE(ScriptWorld::Get().Run(ImportAllScript(NERIM_PYLIB_LIST), "imports.py"));
      const bool compiled = std::string(lib) == NERIM_TEST_PYLIB_COMPILED;
      EXPECT_EQ(ScriptWorld::Get().Eval("ORIGINS"), compiled ? "['pyc']" : "['py']");
    });
  }
}

}  // namespace
