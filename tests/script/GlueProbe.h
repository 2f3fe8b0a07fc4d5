// The test-only module glueprobe: each argument reader and the format fixing, seen from scripts,
// and the exception sender as a game's error printer reaches it.
#pragma once

namespace nerim::test {

void initglueprobe();

}  // namespace nerim::test
