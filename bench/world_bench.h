// The world benchmarks' one scene, shared by their sources: the device, the pack manager (archives
// first) and the resource owner with the graphics, model, effect and world kinds, made once.
#pragma once

#include "TempDir.h"

namespace nerim::bench {

// The scene's data directory, where a benchmark writes and registers its archives; null (with why
// on stderr) when the scene could not be made.
test::TempDir* OpenWorldScene();

}  // namespace nerim::bench
