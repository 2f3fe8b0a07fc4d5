// Arbitrary text as a formula: analysed, its variables set, evaluated in every random mode; then
// a second formula on the same object, as the skill data reuses one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Poly.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t split = text.find('\n');
  CPoly poly;
  for (const std::string& formula :
       {text.substr(0, split), split == std::string::npos ? std::string() : text.substr(split + 1)}) {
    poly.SetStr(formula);
    if (!poly.Analyze()) continue;
    for (int i = 0; i < poly.GetVarCount(); ++i) poly.SetVar(poly.GetVarName(i), 3.5 * (i + 1));
    for (int mode : {0, 1, 2}) {
      poly.SetRandom(mode);
      volatile float value = poly.Eval();
      (void)value;
    }
  }
  return 0;
}
