// Arbitrary bytes as a multi-text key file read through the pack manager.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzScratch.h"
#include "MultiTextData.h"
#include "VornPackManager.h"

namespace {

bool SetUp() {
  if (chdir(nerim::fuzz::ScratchDirectory("multi-text-fuzz").c_str()) != 0) std::abort();
  static CVornPackManager manager;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  if (size > (1u << 16)) return 0;
  FILE* file = std::fopen("settings.txt", "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  CTokenVectorMap map;
  LoadMultipleTextData("settings.txt", map);
  size_t values = 0;
  for (const auto& [key, tokens] : map) {
    for (char c : key)
      if (c >= 'A' && c <= 'Z') __builtin_trap();
    for (const std::string& token : tokens) values += token.size();
  }
  // Values are pieces of the input: together never longer than it.
  if (values > size) __builtin_trap();
  return 0;
}
