// Arbitrary bytes as the device identifier file: the login request takes 17 bytes as they are and
// anything else as "UNKNOWN-MAC".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "AccountConnector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    char pattern[] = "/tmp/nerim-device-id-fuzz-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    return std::string(pattern);
  }();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  const std::string id = NerimReadDeviceId(path.c_str());
  const bool expected =
      size == 17 ? id == std::string(reinterpret_cast<const char*>(data), size) : id == "UNKNOWN-MAC";
  if (!expected) std::abort();
  return 0;
}
