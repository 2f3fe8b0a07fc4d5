// Line tables over arbitrary bytes: every line, then both splitters of each line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Stl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  CMemoryTextFileLoader loader;
  loader.Bind(static_cast<int>(size), data);

  // The first byte picks the delimiter set so that quotes and delimiters mix in many ways.
  static const char* const kDelimiters[] = {" \t", " ", "\t", ";", ",\"", ""};
  const char* delimiters = kDelimiters[size ? data[0] % 6 : 0];

  std::vector<std::string> tokens;
  std::vector<std::string> fields;
  size_t total = 0;
  for (uint32_t i = 0; i < loader.GetLineCount(); ++i) {
    const std::string& line = loader.GetLineString(i);
    total += line.size();
    if (line.find_first_of("\r\n") != std::string::npos) __builtin_trap();

    loader.SplitLine(i, &tokens, delimiters);
    for (const std::string& t : tokens)
      if (t.size() > line.size()) __builtin_trap();

    const bool any = loader.SplitLineByTab(i, &fields);
    if (any == line.empty()) __builtin_trap();
    size_t joined = 0;
    for (const std::string& f : fields) joined += f.size() + 1;
    // Fields plus their tabs rebuild the line (a trailing tab adds no field).
    if (any && joined != line.size() + 1 && joined != line.size()) __builtin_trap();
  }
  if (total > size) __builtin_trap();

  split_string(std::string(reinterpret_cast<const char*>(data), size), delimiters[0] ? delimiters : ":",
               tokens, size % 2 == 0);
  return 0;
}
