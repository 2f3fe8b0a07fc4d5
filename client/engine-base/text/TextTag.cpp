#include "TextTag.h"

#include "Util.h"

namespace {

constexpr int kColorTagLength = 10;  // '|', 'c', AARRGGBB
constexpr int kColorDigits = 8;

// One pass over the tagged text. visit(index, runStart) is called for each visible character with its
// index and, when it lies in a colour run, the index of the run's "|c" (-1 otherwise); a false result
// stops the walk.
template <typename Visit>
void ScanVisible(const wchar_t* text, int length, Visit&& visit) {
  if (!text) return;
  bool hidden = false;
  int runStart = -1;
  std::wstring colour;
  for (int i = 0; i < length;) {
    int tagLength = 1;
    switch (GetTextTag(text + i, length - i, tagLength, colour)) {
      case TEXT_TAG_PLAIN:
      case TEXT_TAG_TAG:
        if (!hidden && !visit(i, runStart)) return;
        break;
      case TEXT_TAG_COLOR:
        runStart = i;
        break;
      case TEXT_TAG_RESTORE_COLOR:
        runStart = -1;
        break;
      case TEXT_TAG_HYPERLINK_START:
      case TEXT_TAG_EMOJI_START:
        hidden = true;
        break;
      case TEXT_TAG_HYPERLINK_END:
      case TEXT_TAG_EMOJI_END:
        hidden = false;
        break;
    }
    i += tagLength;
  }
}

// The letters that open and close a colour run for the cursor: Arabic text marks runs with "|h".
void RunLetters(wchar_t& start, wchar_t& end) {
  if (GetDefaultCodePage() == 1256) {
    start = L'h';
    end = L'h';
  } else {
    start = L'c';
    end = L'r';
  }
}

}  // namespace

int GetTextTag(const wchar_t* text, int length, int& tagLength, std::wstring& colour) {
  tagLength = 1;
  if (!text || length <= 1 || text[0] != L'|') return TEXT_TAG_PLAIN;
  switch (text[1]) {
    case L'|':
      tagLength = 2;
      return TEXT_TAG_TAG;
    case L'c':
      if (length < kColorTagLength) return TEXT_TAG_PLAIN;
      tagLength = kColorTagLength;
      colour.assign(text + 2, kColorDigits);
      return TEXT_TAG_COLOR;
    case L'H':
      tagLength = 2;
      return TEXT_TAG_HYPERLINK_START;
    case L'h':
      tagLength = 2;
      return TEXT_TAG_HYPERLINK_END;
    case L'r':
      tagLength = 2;
      return TEXT_TAG_RESTORE_COLOR;
    case L'E':
      tagLength = 2;
      return TEXT_TAG_EMOJI_START;
    case L'e':
      tagLength = 2;
      return TEXT_TAG_EMOJI_END;
    default:
      return TEXT_TAG_PLAIN;
  }
}

std::wstring GetTextTagOutputString(const wchar_t* text, int length) {
  std::wstring out;
  ScanVisible(text, length, [&](int i, int) {
    out.push_back(text[i]);  // "||" is visited at its first bar
    return true;
  });
  return out;
}

int GetTextTagOutputLen(const wchar_t* text, int length) {
  int count = 0;
  ScanVisible(text, length, [&](int, int) {
    ++count;
    return true;
  });
  return count;
}

int GetTextTagInternalPosFromRenderPos(const wchar_t* text, int length, int renderPos) {
  if (renderPos < 0) renderPos = 0;
  int visible = 0;
  int position = 0;
  ScanVisible(text, length, [&](int i, int runStart) {
    position = runStart >= 0 ? runStart : i;
    return visible++ < renderPos;
  });
  return position;
}

int FindColorTagStartPosition(const wchar_t* text, int n) {
  if (!text || n <= 1) return 0;
  wchar_t start, end;
  RunLetters(start, end);
  if (text[0] != end) return text[0] == L'|' && text[-1] == L'|' ? 1 : 0;
  if (text[-1] != L'|') return 0;
  if (n > 2 && text[-2] == L'|') return 1;  // an escaped bar followed by the letter
  if (n <= 3) return n;
  // text[-(n - 1)] is the first element of the text.
  for (int back = 3; back <= n - 1; ++back)
    if (text[-back] == L'|' && text[-back + 1] == start) return back;
  return n;
}

int FindColorTagEndPosition(const wchar_t* text, int n) {
  if (!text) return 0;
  if (n <= 3) {
    if (n < 2 || text[0] != L'|') return 0;
    return text[1] == L'|' ? 1 : 0;
  }
  if (text[0] != L'|') return 0;
  wchar_t start, end;
  RunLetters(start, end);
  if (text[1] != start) return text[1] == L'|' ? 1 : 0;
  for (int i = 3; i < n; ++i)
    if (text[i] == end && text[i - 1] == L'|') return i;
  return 0;
}
