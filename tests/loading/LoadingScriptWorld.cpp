// The room's one interpreter, started before the first test: the loading module the loader's own
// tests call, the net module a login screen's scripts use while the loading thread runs, and the
// character modules whose registrations and creations wait for it.
#include "PythonCharacterManagerModule.h"
#include "PythonCharacterModule.h"
#include "PythonLoadingModule.h"
#include "PythonNetworkStreamModule.h"
#include "ScriptWorld.h"

namespace {

void LoadingScriptModules() {
  initLoading();
  initnet();
  initchr();
  initchrmgr();
}

[[maybe_unused]] const bool kInstalled =
    nerim::test::ScriptWorld::Install({.prepare = {}, .modules = LoadingScriptModules});

}  // namespace
