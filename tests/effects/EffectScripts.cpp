/*
 * Hands the snd files and the snd and fly modules to the script world during static
 * initialisation.
 */
#include "EffectScripts.h"

#include "ScriptWorld.h"

namespace nerim::test {
namespace {

void Prepare(TempDir& data, CVornPackManager& packs) {
  PrepareSndScripts(data, packs);
}

void Modules() {
  InitSndScriptModules();
  InitFlyScriptModules();
}

// Defined for its initialiser's call; nothing reads the value.
[[maybe_unused]] const bool kInstalled = ScriptWorld::Install({.prepare = Prepare, .modules = Modules});

}  // namespace
}  // namespace nerim::test
