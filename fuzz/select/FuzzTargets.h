// The fuzz targets of one room's program: each target's entry points, renamed at compile time to
// nerim_fuzz_<name>_TestOneInput and nerim_fuzz_<name>_Initialize (fuzz/CMakeLists.txt), listed in a
// table the build writes for the room.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nerim::fuzz {

struct FuzzTarget {
  const char* name;
  int (*testOneInput)(const uint8_t* data, size_t size);
  // Null for a target without an LLVMFuzzerInitialize.
  int (*initialize)(int* argc, char*** argv);
};

extern const char kFuzzRoom[];
extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;

}  // namespace nerim::fuzz
