// Arbitrary text through the empire conversion with a table loaded (and with none): the walk stays
// inside the text and its NUL, whatever its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "NetDoubles.h"
#include "Timer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CTimer* timer = new CTimer;
  static nerim::test::net::FedGameStream* stream = [] {
    auto* s = new nerim::test::net::FedGameStream;
    // Every entry non-zero, so a converted text keeps its length.
    std::vector<BYTE> table(CPythonNetworkStream::kEmpireConvertTableSize);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<BYTE>(0x80 | (i * 7));
    for (DWORD empire = 1; empire <= 2; ++empire)
      s->SetEmpireConvertTable(empire, table.data(), table.size());
    return s;
  }();
  (void)timer;
  if (size < 1) return 0;
  // The first byte picks the empire (0 to 4; empire 3 has no table).
  const DWORD empire = data[0] % 5;
  // An exact-size heap copy: a read past its NUL is seen by the address checker.
  char* text = static_cast<char*>(std::malloc(size));
  std::memcpy(text, data + 1, size - 1);
  text[size - 1] = '\0';
  const size_t before = std::strlen(text);
  stream->__ConvertEmpireText(empire, text);
  if (std::strlen(text) != before) std::abort();
  std::free(text);
  return 0;
}
