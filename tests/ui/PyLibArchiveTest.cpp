// The script library "lib" inside an archive, as a game's start-up script serves it: an importer of
// the scripts' own reads the compiled modules through the pack module.
#include <gtest/gtest.h>

#include <string>

#include "PyLibCheck.h"
#include "ScriptWorld.h"
#include "UiScripts.h"
#include "VornPackManager.h"

namespace {

using nerim::test::ScriptWorld;

TEST(PyLibArchiveTest, EveryListedModuleImportsFromTheLibArchive) {
  ScriptWorld::Get();
  nerim::test::InChildDataDir([](const std::string&) {
    // No "lib" directory here.
    ASSERT_TRUE(CVornPackManager::Instance().RegisterPack(NERIM_TEST_PYLIB_ARCHIVE, ""));
    ASSERT_TRUE(ScriptWorld::Get().Run(nerim::test::UiScript("packimporter.py"), "packimporter.py"));
    ASSERT_TRUE(ScriptWorld::Get().Run(nerim::test::ImportAllScript(NERIM_PYLIB_LIST), "imports.py"));
    EXPECT_EQ(ScriptWorld::Get().Eval("ORIGINS"), "['pyc']");
  });
}

}  // namespace
