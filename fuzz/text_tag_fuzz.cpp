// Arbitrary chat text through the text-tag functions as the text instance and the input buffer call
// them, under the ordinary and the Arabic code page: visible text and length agree, every mapped position
// and every cursor jump stays inside the text. The same text goes through Arabic shaping (into a
// destination of exactly the given capacity) and the right-to-left hyperlink reordering.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TextTag.h"
#include "Util.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: the code page and the Arabic capacity; then one element per byte, with 0x80..0xFF
  // standing for Arabic letters and marks so that shaping sees words.
  const UINT codePage = (data[0] & 1) ? 1256 : 1254;
  if (GetDefaultCodePage() != codePage) SetDefaultCodePage(codePage);
  std::wstring text;
  for (size_t i = 1; i < size; ++i)
    text.push_back(data[i] < 0x80 ? static_cast<wchar_t>(data[i]) : static_cast<wchar_t>(0x0600 + (data[i] - 0x60)));
  const int length = static_cast<int>(text.size());
  const wchar_t* t = text.c_str();

  int tagLength = 0;
  std::wstring colour;
  for (int i = 0; i < length; i += tagLength) {
    GetTextTag(t + i, length - i, tagLength, colour);
    Check(tagLength >= 1 && tagLength <= length - i);
  }

  const std::wstring visible = GetTextTagOutputString(t, length);
  const int visibleLength = GetTextTagOutputLen(t, length);
  Check(static_cast<int>(visible.size()) == visibleLength);
  for (int pos = 0; pos <= visibleLength; ++pos) {
    const int internal = GetTextTagInternalPosFromRenderPos(t, length, pos);
    Check(internal >= 0 && (internal < length || length == 0));
  }

  for (int cursor = 0; cursor <= length; ++cursor) {
    if (cursor > 0) {
      const int back = FindColorTagStartPosition(t + cursor - 1, cursor);
      Check(back >= 0 && back <= cursor);
    }
    if (cursor < length) {
      const int ahead = FindColorTagEndPosition(t + cursor, length - cursor);
      Check(ahead >= 0 && ahead < length - cursor);
    }
  }

  const size_t capacity = data[0] >> 1;
  std::vector<wchar_t> shaped(capacity);
  const size_t written = Arabic_MakeShape(t, text.size(), shaped.data(), capacity);
  Check(written <= capacity && written <= text.size());

  const std::wstring reversed = Arabic_MakeReverseHyperlink(t, length);
  Check(reversed.size() <= text.size() + text.size() / 4 + 1);
  return 0;
}
