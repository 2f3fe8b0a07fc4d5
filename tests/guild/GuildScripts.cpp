/*
 * Registers two built-in modules, then imports them so test expressions can name them.
 */
#include "GuildScripts.h"

#include <gtest/gtest.h>

#include "PythonGuildModule.h"
#include "PythonNetworkStreamModule.h"
#include "ScriptWorld.h"

namespace nerim::test::guild {

void InstallGuildScripts() {
  static bool installed = false;
  if (installed) return;
  initguild();
  initnet();
  ASSERT_TRUE(ScriptWorld::Get().Run("import guild\nimport net\n"));
  // A failed ASSERT_TRUE returns before this, so the next call tries again.
  installed = true;
}

}  // namespace nerim::test::guild
