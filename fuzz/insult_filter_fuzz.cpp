// The insult filter over a word list file, a text and a length from the input: the list as the game
// connection reads it (one word a line), the text in a buffer of exactly its size. Nothing past the
// length is read (AddressSanitizer), masking turns only bytes inside the length into '*', and a text
// in which nothing is found is left as it was.
//
// Input: u16 list size, the list's bytes, u16 length, the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "InsultChecker.h"
#include "Stl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t listSize = size_t(data[0]) | size_t(data[1]) << 8;
  if (listSize > size - 4) listSize = size - 4;
  CMemoryTextFileLoader lines;
  lines.Bind(static_cast<int>(listSize), data + 2);
  CInsultChecker checker;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) checker.AppendInsult(lines.GetLineString(i));

  const uint8_t* rest = data + 2 + listSize;
  unsigned length = unsigned(rest[0]) | unsigned(rest[1]) << 8;
  // The text alone in a buffer of its own size: a read past it is a report.
  std::vector<char> text(rest + 2, data + size);
  if (length > text.size()) length = static_cast<unsigned>(text.size());
  const bool found = checker.IsInsultIn(text.data(), length);

  std::vector<char> masked = text;
  checker.FilterInsult(masked.data(), length);
  bool changed = false;
  for (size_t i = 0; i < masked.size(); ++i) {
    if (masked[i] == text[i]) continue;
    if (i >= length || masked[i] != '*') std::abort();
    changed = true;
  }
  if (changed && !found) std::abort();
  return 0;
}
