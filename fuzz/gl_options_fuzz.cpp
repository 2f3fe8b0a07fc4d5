// The GPU option file "nerim-gl.cfg" over arbitrary bytes: values stay in their ranges and the
// summary stays bounded, whatever the lines hold (long lines, no line ends, NULs, filters).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "NerimHost.h"
#include "zd3d_egl.h"

namespace {

void DropLog(bool, const char*, const char*) {}

const char* OptionPath() {
  static const std::string path = [] {
    nerim::host::SetSystemLogSink(DropLog);
    return nerim::fuzz::ScratchDirectory("nerim-gl-fuzz") + "/nerim-gl.cfg";
  }();
  return path.c_str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = OptionPath();
  if (!path) return 0;
  FILE* file = std::fopen(path, "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  zd3d::GlCaps caps;
  const std::string summary = zd3d::Egl_ReadGlConfig(path, "Qualcomm", "Adreno (TM) 640 apple", &caps);
  if (summary.size() > 199) std::abort();
  if (caps.stream < 0 || caps.stream > 2) std::abort();
  if (caps.ring_mb < 1 || caps.ring_mb > 64) std::abort();
  return 0;
}
