// Arbitrary bytes as the device identifier file: the login request takes 17 bytes as they are and
// anything else as "UNKNOWN-MAC".
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AccountConnector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A file in memory, reached by its path as the login request reaches the real one.
  static const int fd = memfd_create("nerim-device-id", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string id = NerimReadDeviceId(path.c_str());
  const bool expected =
      size == 17 ? id == std::string(reinterpret_cast<const char*>(data), size) : id == "UNKNOWN-MAC";
  if (!expected) std::abort();
  return 0;
}
