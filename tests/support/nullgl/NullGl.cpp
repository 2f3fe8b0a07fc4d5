/*
 * Reports what the driver counted and whether a system GL library is mapped into the process.
 * Count raises the figures in g_calls; kNames is expanded from the same lists in the same order as
 * the Entry enum, so one index serves the name and its counter.
 */
#include "NullGl.h"

#include <cstring>
#include <fstream>

#include "NullGlEntries.h"

namespace nerim::nullgl {
namespace {

constexpr const char* kNames[kEntryCount] = {
#define NERIM_NULL_ENTRY_NAME(name) #name,
    NERIM_NULL_GLES_ENTRIES(NERIM_NULL_ENTRY_NAME) NERIM_NULL_EGL_ENTRIES(NERIM_NULL_ENTRY_NAME)
#undef NERIM_NULL_ENTRY_NAME
};

// The system's GL dispatch libraries and Mesa's drivers, by file name.
bool IsSystemGl(const std::string& path) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is taken as the
  // file name.
  const std::string file = path.substr(path.rfind('/') + 1);
  for (const char* prefix : {"libEGL", "libGLES", "libGLX", "libGLdispatch", "libGL.so", "libgallium"}) {
    if (file.compare(0, std::strlen(prefix), prefix) == 0) return true;
  }
  return file.find("_dri.so") != std::string::npos;
}

}  // namespace

uint64_t TotalCalls() {
  uint64_t total = 0;
  // Each counter is loaded on its own, so the sum is not one instant's figure while other threads
  // are calling.
  for (const std::atomic<uint64_t>& calls : g_calls) total += calls.load(std::memory_order_relaxed);
  return total;
}

uint64_t CallsWithoutContext() {
  return g_callsWithoutContext.load(std::memory_order_relaxed);
}

uint64_t Calls(const char* entryPoint) {
  for (int i = 0; i < kEntryCount; ++i) {
    if (std::strcmp(kNames[i], entryPoint) == 0) return g_calls[i].load(std::memory_order_relaxed);
  }
  return 0;
}

std::string SystemGlLibrary() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // In a maps line the first slash starts the mapped file's path; anonymous mappings have none
    // and are passed over.
    const size_t slash = line.find('/');
    if (slash != std::string::npos && IsSystemGl(line.substr(slash))) return line.substr(slash);
  }
  return std::string();
}

}  // namespace nerim::nullgl
