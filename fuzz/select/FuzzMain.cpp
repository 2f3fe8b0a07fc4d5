// libFuzzer's driver calls these two entry points of a room's program; they hand over to the one
// target chosen when the program starts: the one named like the program (the links beside it,
// fuzz/<name>), otherwise the one NERIM_FUZZ_TARGET names. A process runs one target only, so the
// targets' harness state never meets.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FuzzTargets.h"

namespace {

using nerim::fuzz::FuzzTarget;

const FuzzTarget* g_target = nullptr;

const FuzzTarget* Find(const char* name) {
  if (!name) return nullptr;
  for (size_t i = 0; i < nerim::fuzz::kFuzzTargetCount; ++i) {
    if (std::strcmp(nerim::fuzz::kFuzzTargets[i].name, name) == 0) return &nerim::fuzz::kFuzzTargets[i];
  }
  return nullptr;
}

const char* BaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

[[noreturn]] void Refuse(const char* program, const char* wanted) {
  if (wanted && *wanted) {
    std::fprintf(stderr, "%s: the room \"%s\" has no fuzz target \"%s\".\n", program, nerim::fuzz::kFuzzRoom,
                 wanted);
  } else {
    std::fprintf(stderr, "%s: no fuzz target chosen: set NERIM_FUZZ_TARGET, or run the link named after the "
                 "target.\n", program);
  }
  std::fprintf(stderr, "The fuzz targets of the room \"%s\":\n", nerim::fuzz::kFuzzRoom);
  for (size_t i = 0; i < nerim::fuzz::kFuzzTargetCount; ++i) {
    std::fprintf(stderr, "  %s\n", nerim::fuzz::kFuzzTargets[i].name);
  }
  std::exit(2);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* program = argv && *argv && (*argv)[0] ? BaseName((*argv)[0]) : "fuzz";
  const char* wanted = std::getenv("NERIM_FUZZ_TARGET");
  g_target = Find(program);
  if (!g_target) g_target = Find(wanted);
  if (!g_target) Refuse(program, wanted);
  return g_target->initialize ? g_target->initialize(argc, argv) : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return g_target->testOneInput(data, size);
}
