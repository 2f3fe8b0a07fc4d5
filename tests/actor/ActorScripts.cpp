// The room's one script world: the interpreter starts once per test process, with the actor layer's
// modules and their test-only probes (ActorEventMgrModuleTest.cpp).
#include "ScriptWorld.h"

namespace nerim::test {

void InitEventMgrScriptModules();

namespace actor_scripts {

void Modules() {
  InitEventMgrScriptModules();
}

[[maybe_unused]] const bool kInstalled = ScriptWorld::Install({.prepare = nullptr, .modules = Modules});

}  // namespace actor_scripts
}  // namespace nerim::test
