// The room's one script world: the interpreter starts once per test process, so the module tests
// of this room hand their files and test-only modules to one installer (EffectScripts.cpp).
#pragma once

#include "TempDir.h"
#include "VornPackManager.h"

namespace nerim::test {

// snd: the short tones its script plays, and the modules snd and sndprobe.
void PrepareSndScripts(TempDir& data, CVornPackManager& packs);
void InitSndScriptModules();
// fly: the modules fly and flyprobe.
void InitFlyScriptModules();

}  // namespace nerim::test
