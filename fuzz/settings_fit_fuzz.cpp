// The resolution fit over arbitrary settings and wished-height files. Input layout: two bytes of
// screen width, two of screen height, one byte L, then L bytes of "nerim-ui-height" (L = 255:
// no such file) and the rest as "ravok2.cfg".
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzScratch.h"
#include "NerimHost.h"
#include "NerimMainIOS.h"

namespace {

std::string g_dir;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) abort();
  close(fd);
}

std::string ReadFile(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}

size_t CountLines(const std::string& bytes) {
  size_t lines = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    ++lines;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = nerim::fuzz::ScratchDirectory("nerim-fit-fuzz");
  nerim::host::SetSystemLogSink([](bool, const char*, const char*) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const int width = data[0] | data[1] << 8;
  const int height = data[2] | data[3] << 8;
  const size_t wishLength = data[4];
  data += 5;
  size -= 5;

  const std::string settingsPath = g_dir + "/ravok2.cfg";
  const std::string wishPath = g_dir + "/nerim-ui-height";
  unlink(wishPath.c_str());
  if (wishLength != 255) {
    const size_t n = wishLength < size ? wishLength : size;
    WriteFile(wishPath, data, n);
    data += n;
    size -= n;
  }
  WriteFile(settingsPath, data, size);
  const std::string before(reinterpret_cast<const char*>(data), size);

  NerimIOS_FitResolution(g_dir.c_str(), width, height);

  // Whatever the input, the fit keeps every line and leaves nothing behind.
  const std::string after = ReadFile(settingsPath);
  if (after != before) {
    if (CountLines(after) != CountLines(before)) abort();
    if (after.size() < 2 || after.compare(after.size() - 2, 2, "\r\n") != 0) abort();
  }
  if (access((settingsPath + ".tmp").c_str(), F_OK) == 0) abort();
  return 0;
}
