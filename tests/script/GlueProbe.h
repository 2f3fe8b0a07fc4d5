// The test-only module glueprobe: each argument reader and the format fixing, seen from scripts,
// the marking of a read that runs script code, the snapshots of containers, and the exception
// sender as a game's error printer reaches it.
#pragma once

namespace nerim::test {

void initglueprobe();

}  // namespace nerim::test
