// The check of a freshly read file: everything reachable from the root that the runtime or the
// model layer reads lies inside the file, so that later code can follow the pointers blindly.
#pragma once

#include <cstdint>
#include <vector>

#include "GrannyFile.h"
#include "GrannyRuntime.h"

namespace ZibarGranny {

// The texture search reads materials up to this many maps below the material whose maps it starts
// from. The model layer starts the search of a "Blend" material from its maps' materials, one level
// down, so the walk checks maps one level deeper than this.
constexpr int kMaxMapSearchDepth = 16;

// Where the pointer fixups wrote, one list of section offsets per section (in any order).
struct SFixedPointers {
  std::vector<uint32_t, SAllocator<uint32_t>> positions[kMaxSections];
};

// True when every pointer that is read is null or was written by a fixup and leaves room for what
// it counts inside one loaded section; counts are not negative; definitions nest at most 16 deep;
// material maps are checked to kMaxMapSearchDepth + 1 levels;
// what is read after loading lies in sections 0 or 3; arrays of floats, indices and pointers are
// aligned to their element. Bone indices of skinned vertices beyond the mesh's bone bindings are
// set to 0 (one logged error per mesh). Anything else is logged as damage and answers false.
bool WalkFile(SFile& file, SFixedPointers& fixed);

}  // namespace ZibarGranny
