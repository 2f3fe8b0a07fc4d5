// The room's script world: the one interpreter of the process with the loading module, for the module's
// script and the guild building lists (which the thread tests load while the loading thread runs).
#include "PythonLoadingModule.h"
#include "ScriptWorld.h"

namespace {

void Modules() {
  initLoading();
}

[[maybe_unused]] const bool kInstalled =
    nerim::test::ScriptWorld::Install({.prepare = {}, .modules = Modules});

}  // namespace
