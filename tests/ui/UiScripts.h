// The UI room's part of the script world: the archive "pack/ui_tests.ipk" (the files the pack
// module's tests read), a loose override under "mobile" and loose files; the modules pack, dbg,
// profiler and the test-only wndprobe, which registers windows from scene scripts (while a test has
// a window manager).
#pragma once

#include <string>

namespace nerim::test {

// The text of a script of tests/ui/scripts.
std::string UiScript(const char* name);

// The test-only module wndprobe: windows registered and driven from scene scripts.
void initwndprobe();

}  // namespace nerim::test
