// INI parsing of GetPrivateProfileStringA: each input becomes the file, then a few lookups run
// with buffers of several sizes. Seeds: seeds/ini.cpp (the files of tests/win32/data/ini).
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzScratch.h"
#include "windows.h"

namespace {

std::string g_dir;
std::string g_file;

const std::string& IniFile() {
  if (g_file.empty()) {
    g_dir = nerim::fuzz::ScratchDirectory("ini-fuzz");
    g_file = g_dir + "/Fuzz.ini";
  }
  return g_file;
}

// A name taken from the input, so lookups also hit sections and keys the input made.
std::string NameFrom(const uint8_t* data, size_t size, size_t offset, size_t length) {
  std::string name;
  for (size_t i = offset; i < size && name.size() < length; ++i) {
    if (data[i] == '\0' || data[i] == '\n') break;
    name.push_back(static_cast<char>(data[i]));
  }
  return name;
}

// One lookup into a buffer of the given size (at most 300): the answer must be terminated
// inside it and nothing past it may change.
void Check(const char* section, const char* key, const char* file, DWORD size) {
  char buffer[300];
  std::memset(buffer, 0x5A, sizeof(buffer));
  const DWORD n = GetPrivateProfileStringA(section, key, "fallback", buffer, size, file);
  if (n >= size) abort();
  if (buffer[n] != '\0' || buffer[size - 1] != '\0') abort();
  if (size < sizeof(buffer) && buffer[size] != 0x5A) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = IniFile();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);

  // The name is given in another case than the file has, so the resolver's search runs too.
  const std::string asked = g_dir + "/FUZZ.INI";
  const std::string section = NameFrom(data, size, size > 1 ? 1 : 0, 12);
  const std::string key = NameFrom(data, size, size / 2, 8);
  Check("", "version", asked.c_str(), 300);
  Check("net", "port", asked.c_str(), 4);
  Check("Video", "Width", asked.c_str(), 1);
  Check(section.c_str(), key.c_str(), asked.c_str(), 300);
  Check(section.c_str(), section.c_str(), path.c_str(), 7);
  return 0;
}
