#include "GraphicTextInstance.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "CodePageToken.h"
#include "ImageQuad.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "StateManager.h"
#include "TextTag.h"
#include "Util.h"

CDynamicPool<CGraphicTextInstance> CGraphicTextInstance::ms_kPool;

namespace {

constexpr UINT kArabicCodePage = 1256;
constexpr size_t kEmojiNameMax = 1023;  // bytes of an emoji name, extension included
constexpr size_t kColorTagLength = 10;  // "|c" and eight digits

// The hyperlink hover state: the mouse in screen pixels and the hidden text of the link under it.
int gs_mx = 0;
int gs_my = 0;
std::wstring gs_hyperlinkText;

// Where an emoji's image is looked for, in this order, and the extensions tried for a bare name.
const char* const pathList[] = {"icon/", "icon/emoji/", ""};
const char* const extList[] = {".png", ".tga"};

int (*s_inputCursor)() = nullptr;

// Work buffers of the layout, on the heap and kept from text to text: a segment's wide characters,
// their Arabic shapes, the digits of the last colour tag, and the glyph and colour rows being laid
// out (the instance's rows receive them at the end, so they never grow and shrink text by text).
std::vector<wchar_t> s_wideBuffer;
std::vector<SCharacterInfomation*> s_glyphRow;
std::vector<DWORD> s_colorRow;
std::vector<wchar_t> s_shapeBuffer;
std::wstring s_tagText;
// The open link's hidden text and the open emoji's name of the layout under way, kept from text to
// text with their storage.
std::wstring s_linkText;
std::wstring s_emojiName;

// Four lanes of 32 bits: a quad's corners (x0, y0, x1, y1), its texture rectangle (u0, v0, u1,
// v1), four characters.
typedef float TFloat4 __attribute__((vector_size(16)));
typedef uint32_t TLanes4 __attribute__((vector_size(16)));
// A record's span and measure as eight 16-bit lanes, of which the last four count: a cell's width
// and height, its going-back mark or page negated, and its page.
typedef int16_t TMeasure8 __attribute__((vector_size(16)));

int16_t Clamp16(int value) {
  return int16_t(std::clamp(value, int(INT16_MIN), int(INT16_MAX)));
}

// A character of a segment: a wide one, or a byte of an ASCII segment read as it is.
inline wchar_t Wide(wchar_t character) {
  return character;
}
inline wchar_t Wide(char character) {
  return wchar_t(static_cast<unsigned char>(character));
}

// Each character's value as a hexadecimal digit, for the first 256; 16 for those that are none.
constexpr std::array<uint8_t, 256> kHexValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(16);
  for (int c = '0'; c <= '9'; ++c) values[size_t(c)] = uint8_t(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) values[size_t(c)] = values[size_t(c - 'a' + 'A')] = uint8_t(c - 'a' + 10);
  return values;
}();

// A colour tag's "AARRGGBB" (eight characters at digits); any character that is not a hexadecimal
// digit gives opaque white. A table and no branch per character: digits and letters mix in
// colours, so a branch would often go the wrong way.
template <class TChar>
[[gnu::always_inline]] inline DWORD HexColor(const TChar* digits) {
  uint32_t value = 0, bad = 0;
#pragma GCC unroll 8
  for (int k = 0; k < 8; ++k) {
    const uint32_t c = uint32_t(Wide(digits[k]));
    const uint32_t digit = c < kHexValues.size() ? kHexValues[c] : 16;
    bad |= digit;
    value = value << 4 | digit;  // a bad digit spoils the value, which is not used then
  }
  return bad & 16 ? 0xFFFFFFFF : value;
}

// The same for ASCII bytes, eight at a time.
template <>
[[gnu::always_inline]] inline DWORD HexColor(const char* digits) {
  typedef uint8_t TBytes8 __attribute__((vector_size(8)));
  TBytes8 x;
  std::memcpy(&x, digits, sizeof x);
  const TBytes8 digit = x - '0';
  const TBytes8 letter = (x | 0x20) - 'a';  // 'A'..'F' as 'a'..'f'
  const TBytes8 isDigit = digit < 10, isLetter = letter < 6;
  const TBytes8 either = isDigit | isLetter;
  uint64_t valid;
  std::memcpy(&valid, &either, sizeof valid);
  if (valid != ~uint64_t(0)) return 0xFFFFFFFF;
  const TBytes8 nibble = (digit & isDigit) | ((letter + 10) & ~isDigit);
  uint64_t n;
  std::memcpy(&n, &nibble, sizeof n);
  // The first digit is the lowest byte and the most significant nibble.
  const uint64_t pairs = (n << 4 | n >> 8) & 0x00FF00FF00FF00FFu;
  const uint64_t quads = (pairs << 8 | pairs >> 16) & 0x0000FFFF0000FFFFu;
  return DWORD(quads << 16 | quads >> 32);
}

bool EndsWith(const std::wstring& text, const wchar_t* tail) {
  const size_t n = std::wcslen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Emoji names arrive in text that other players send and become resource paths: only letters,
// digits, '_' and '-', with an optional ".png" or ".tga", so no name can leave the icon folders.
bool IsPlainEmojiName(const std::wstring& name) {
  if (name.empty() || name.size() > kEmojiNameMax) return false;
  size_t stem = name.size();
  if (EndsWith(name, L".png") || EndsWith(name, L".tga")) stem -= 4;
  if (stem == 0) return false;
  for (size_t i = 0; i < stem; ++i) {
    const wchar_t c = name[i];
    const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                       c == L'_' || c == L'-';
    if (!plain) return false;
  }
  return true;
}

// std::floor by a conversion to int for the values a screen position takes; the sign is put back so
// that -0 stays -0. Large, infinite and NaN values take the library's way.
float FloorOf(float x) {
  if (!(std::fabs(x) < 8388608.0f)) return std::floor(x);  // from 2^23 on every float is whole
  const float truncated = float(int32_t(x));
  return std::copysign(truncated > x ? truncated - 1.0f : truncated, x);
}

// Code pages in which a byte below 0x80 is the ASCII character: the single-byte ones, the East
// Asian double-byte ones (whose characters all start with a byte above 0x80) and UTF-8.
bool IsAsciiCompatible(UINT codePage) {
  switch (codePage) {
    case 874:
    case 932:
    case 936:
    case 949:
    case 950:
    case 65001:
      return true;
    default:
      return codePage >= 1250 && codePage <= 1258;
  }
}

// True when no byte is above 0x7F; read a word at a time.
bool IsAscii(const char* bytes, size_t length) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    high |= word;
  }
  for (; i < length; ++i) high |= static_cast<unsigned char>(bytes[i]);
  return !(high & 0x8080808080808080u);
}

// What one read of a whole text tells: whether a byte is above 0x7F and whether an "@" (which may
// start a code-page token) is there; read in blocks of sixteen or eight bytes.
struct STextScan {
  bool ascii;
  bool at;
};
STextScan ScanText(const char* bytes, size_t length) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  uint64_t high = 0, at = 0;
  if (length >= 16) {
    // Sixteen bytes at a time, the last sixteen read again where they overlap.
    typedef uint8_t TBytes16 __attribute__((vector_size(16)));
    TBytes16 highs = {}, ats = {};
    auto read = [&](size_t i) {
      TBytes16 b;
      std::memcpy(&b, bytes + i, sizeof b);
      highs |= b;
      ats |= TBytes16(b == '@');
    };
    for (size_t i = 0; i + 16 < length; i += 16) read(i);
    read(length - 16);
    uint64_t words[4];
    std::memcpy(words, &highs, sizeof highs);
    std::memcpy(words + 2, &ats, sizeof ats);
    high = words[0] | words[1];
    at = words[2] | words[3];
  } else {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      high |= word;
      // A byte equal to "@" is a zero byte here, which the borrow below marks in its top bit.
      const uint64_t x = word ^ (kOnes * '@');
      at |= (x - kOnes) & ~x;
    }
    for (; i < length; ++i) {
      high |= static_cast<unsigned char>(bytes[i]);
      at |= bytes[i] == '@' ? 0x80 : 0;
    }
  }
  return {!(high & kHighs), (at & kHighs) != 0};
}

// Widens ASCII bytes into out, 16 at a time.
void WidenAscii(const char* bytes, size_t length, wchar_t* out) {
  typedef uint8_t TBytes16 __attribute__((vector_size(16)));
  typedef uint16_t THalves8 __attribute__((vector_size(16)));
  static_assert(sizeof(wchar_t) == sizeof(uint32_t));
  size_t i = 0;
  for (; i + 16 <= length; i += 16) {
    TBytes16 b;
    std::memcpy(&b, bytes + i, sizeof b);
    // Bytes interleaved with zeros twice: each becomes the low byte of a 32-bit lane.
    const TBytes16 zero = {};
    const THalves8 low =
        THalves8(__builtin_shufflevector(b, zero, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    const THalves8 high = THalves8(
        __builtin_shufflevector(b, zero, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    const THalves8 none = {};
    const THalves8 lanes[4] = {__builtin_shufflevector(low, none, 0, 8, 1, 9, 2, 10, 3, 11),
                               __builtin_shufflevector(low, none, 4, 12, 5, 13, 6, 14, 7, 15),
                               __builtin_shufflevector(high, none, 0, 8, 1, 9, 2, 10, 3, 11),
                               __builtin_shufflevector(high, none, 4, 12, 5, 13, 6, 14, 7, 15)};
    std::memcpy(out + i, lanes, sizeof lanes);
  }
  for (; i < length; ++i) out[i] = wchar_t(static_cast<unsigned char>(bytes[i]));
}

// A segment's bytes as wide characters, as Tolv_MultiByteToWideChar gives them; a text of ASCII
// only, the common case, is widened without the conversion.
int Widen(WORD codePage, const char* bytes, int length, wchar_t* out, int outCount) {
  if (IsAsciiCompatible(codePage) && length <= outCount && IsAscii(bytes, size_t(length))) {
    WidenAscii(bytes, size_t(length), out);
    return length;
  }
  return Tolv_MultiByteToWideChar(codePage, 0, bytes, length, out, outCount);
}

// The glyphs of a run laid out so far: where the next record and colour go and the sums the
// layout needs of them.
struct SGlyphRun {
  SCharacterInfomation** out;
  DWORD* colors;
  int64_t advances;
  // In lanes 4 to 7, the widest cell's width, the tallest cell's height, INT16_MAX when an
  // advance went back (a negative one, or -0, after which the width is worked out again glyph by
  // glyph) and else the lowest page negated, and the highest page, kept together: one maximum a
  // glyph. Lanes 0 to 3 take the span's maximum, which is not used.
  TMeasure8 cell;
};
// An open run's cell lanes before its first glyph.
TMeasure8 EmptyCell(int16_t height) {
  return TMeasure8{0, 0, 0, 0, 0, height, INT16_MIN, INT16_MIN};
}

// The glyph's advance and cell in the run's sums.
[[gnu::always_inline]] inline void AddMeasures(SGlyphRun& run, const SCharacterInfomation* info) {
  run.advances += info->span;
  typedef TMeasure8 TMeasureField __attribute__((may_alias, aligned(16)));
  static_assert(offsetof(SCharacterInfomation, span) % 16 == 0 &&
                offsetof(SCharacterInfomation, measure) == offsetof(SCharacterInfomation, span) + 8);
  const TMeasure8 measure = *reinterpret_cast<const TMeasureField*>(&info->span);
  run.cell = run.cell > measure ? run.cell : measure;
}

[[gnu::always_inline]] inline void AddGlyph(SGlyphRun& run, SCharacterInfomation* info, DWORD color) {
  *run.out++ = info;
  *run.colors++ = color;
  AddMeasures(run, info);
}

// Adds the glyphs of characters whose records are at hand and reads the colour tags between them
// ("|c" and eight digits, "|r" back to textColor); stops at the end, at the first character whose
// record is not (which may need rendering) and at any other bar. The number of characters read.
// Kept out of line: a loop without calls holds the run in registers.
template <bool kOwnCodePage, class TChar>
[[gnu::noinline]] size_t AddKnownGlyphs(const CGraphicFontTexture& font, WORD codePage, DWORD& color,
                                        DWORD textColor, const TChar* characters, size_t count,
                                        SGlyphRun& glyphs) {
  SCharacterInfomation** out = glyphs.out;
  DWORD* colors = glyphs.colors;
  SGlyphRun sums{nullptr, nullptr, glyphs.advances, glyphs.cell};
  DWORD current = color;
  // The glyphs of the characters from `from` on, four characters a turn, which share the count
  // and its test; the number of characters that gave one.
  auto glyphsFrom = [&](size_t from) {
    const TChar* const p = characters + from;
    SCharacterInfomation** const o = out;
    DWORD* const c = colors;
    const size_t n = count - from;
    // The glyph of character i, added; false when its record is not at hand.
    auto add = [&](size_t i) {
      const wchar_t character = Wide(p[i]);
      // The font's own code page has no record at hand for the bar.
      if (!kOwnCodePage && character == L'|') return false;
      SCharacterInfomation* const info = font.PeekCharacterInfomation(codePage, character, kOwnCodePage);
      if (!info) return false;
      o[i] = info;
      c[i] = current;
      AddMeasures(sums, info);
      return true;
    };
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
#pragma GCC unroll 4
      for (size_t k = 0; k < 4; ++k)
        if (!add(i + k)) return i + k;
    }
    for (; i < n; ++i)
      if (!add(i)) return i;
    return n;
  };
  size_t read = 0;
  for (;;) {
    const size_t added = glyphsFrom(read);
    out += added;
    colors += added;
    read += added;
    if (read == count || characters[read] != L'|') break;
    const size_t rest = count - read;
    if (rest >= kColorTagLength && characters[read + 1] == L'c') {
      current = HexColor(characters + read + 2);
      read += kColorTagLength;
    } else if (rest >= 2 && characters[read + 1] == L'r') {
      current = textColor;
      read += 2;
    } else {
      break;
    }
  }
  glyphs.out = out;
  glyphs.colors = colors;
  glyphs.advances = sums.advances;
  glyphs.cell = sums.cell;
  color = current;
  return read;
}

}  // namespace

// The state of one Update: the current colour and code page, the pen and the open link and emoji.
// The pen runs over the whole text, so link and emoji positions count from its start whatever the
// code-page tokens between them; the tag state starts afresh in every segment.
struct STextLayout {
  struct SRightToLeftLink {
    size_t index;  // in the instance's links
    int width;     // of the visible part
    int pen;       // the pen when the link was recorded
  };

  static std::vector<SRightToLeftLink> s_rightToLeftLinks;

  CGraphicTextInstance& instance;
  CGraphicFontTexture* fontTexture;
  WORD codePage = 0;
  DWORD color = 0;
  int pen = 0;
  bool rightToLeft = false;
  // 0: none, 1: gathering the hidden text, 2: in the visible part, 3: in a visible part whose
  // hidden text comes after it (right to left only)
  int linkStep = 0;
  int linkStart = 0;
  int labelEnd = 0;
  bool labelBeforeText = false;
  static constexpr std::wstring& linkText = s_linkText;
  bool inEmoji = false;
  static constexpr std::wstring& emojiName = s_emojiName;
  static constexpr std::wstring& tagText = s_tagText;
  static constexpr std::vector<SRightToLeftLink>& rightToLeftLinks = s_rightToLeftLinks;

  STextLayout(CGraphicTextInstance& owner, CGraphicFontTexture* texture)
      : instance(owner), fontTexture(texture) {
    rightToLeftLinks.clear();
  }

  void BeginSegment(WORD segmentCodePage) {
    codePage = segmentCodePage;
    linkStep = 0;
    labelBeforeText = false;
    linkText.clear();
    inEmoji = false;
    emojiName.clear();
  }

  // Glyphs are added to an open run, whose sums move the pen and the text's measures when it
  // closes: at the end of a segment, and before a tag that reads the pen.
  size_t used = 0;  // glyphs in closed runs
  // Of the closed runs: the advances added up, whether one had a sign bit, the widest cell, and
  // unless one had, the lowest page negated and the highest.
  int64_t advances = 0;
  bool negative = false;
  int widest = 0;
  int16_t lowPageNegated = INT16_MIN;
  int16_t highPage = INT16_MIN;
  SGlyphRun run{};
  SCharacterInfomation** runStart = nullptr;

  // Opens a run with room for n glyphs.
  void OpenRun(size_t n) {
    if (used + n > s_glyphRow.size()) Grow(n);
    runStart = s_glyphRow.data() + used;
    run = SGlyphRun{runStart, s_colorRow.data() + used, 0, EmptyCell(int16_t(instance.m_textHeight))};
  }
  void Grow(size_t n);
  void CloseRun();

  // Adds the glyph of a character to the open run in the current colour; a character without a
  // glyph is dropped and moves nothing.
  void AddCharacter(wchar_t character) {
    if (SCharacterInfomation* info = fontTexture->GetCharacterInfomation(codePage, character))
      AddGlyph(run, info, color);
  }
  // The glyphs of the characters and the colour tags before the next other tag; the number of
  // characters read.
  template <class TChar>
  size_t AddPlainRun(const TChar* characters, size_t count) {
    const bool own = fontTexture->IsOwnCodePage(codePage);
    const DWORD textColor = instance.m_dwTextColor;
    size_t read = 0;
    for (;;) {
      read += own ? AddKnownGlyphs<true>(*fontTexture, codePage, color, textColor, characters + read,
                                         count - read, run)
                  : AddKnownGlyphs<false>(*fontTexture, codePage, color, textColor, characters + read,
                                          count - read, run);
      if (read == count || characters[read] == L'|') return read;
      AddCharacter(Wide(characters[read++]));  // met for the first time: rendered now
    }
  }
  // A character drawn in a run of its own, which moves the pen at once.
  void __DrawCharacter(wchar_t character) {
    OpenRun(1);
    AddCharacter(character);
    CloseRun();
  }

  void Secret(int length) {
    OpenRun(size_t(length));
    for (int i = 0; i < length; ++i) AddCharacter(L'*');
    CloseRun();
  }

  // Inside the open run of LeftToRight.
  void Plain(wchar_t character) {
    if (linkStep == 1)
      linkText += character;
    else if (inEmoji)
      emojiName += character;
    else
      AddCharacter(character);
  }

  // A segment of wide characters, or of ASCII bytes read as they are.
  template <class TChar>
  void LeftToRight(const TChar* text, int length) {
    OpenRun(size_t(length));
    for (int i = 0; i < length;) {
      if (linkStep != 1 && !inEmoji) {
        i += int(AddPlainRun(text + i, size_t(length - i)));
        if (i == length) break;
      } else if (text[i] != L'|') {  // no tag starts before the next bar
        const int start = i;
        while (++i < length && text[i] != L'|') {
        }
        // ASCII bytes widen as they are.
        (linkStep == 1 ? linkText : emojiName).append(text + start, text + i);
        continue;
      }
      const size_t rest = size_t(length - i);
      // The colour tags, "|c" with its eight digits and "|r", as the glyph loop reads them; here
      // within a link's hidden text or an emoji's name.
      if (rest >= kColorTagLength && text[i + 1] == L'c') {
        color = HexColor(text + i + 2);
        i += kColorTagLength;
        continue;
      }
      if (rest >= 2 && text[i + 1] == L'r') {
        color = instance.m_dwTextColor;
        i += 2;
        continue;
      }
      int tagLength = 1;
      const int tag = ReadTag(text + i, length - i, tagLength);
      switch (tag) {
        case TEXT_TAG_PLAIN:
          Plain(Wide(text[i]));
          break;
        case TEXT_TAG_TAG:
          Plain(L'|');
          break;
        case TEXT_TAG_COLOR:  // read above
        case TEXT_TAG_RESTORE_COLOR:
          break;
        case TEXT_TAG_HYPERLINK_START:
          // After a label opened by a lone "|h" (the order right-to-left lines are rewritten
          // in), the hidden text that follows belongs to that label.
          labelBeforeText = linkStep == 3;
          if (labelBeforeText) {
            CloseRun();
            labelEnd = pen;
            OpenRun(rest);
          }
          linkStep = 1;
          linkText.clear();
          break;
        case TEXT_TAG_HYPERLINK_END:
          CloseRun();
          if (linkStep == 1 && labelBeforeText) {
            AddLink(linkStart, labelEnd);
            linkStep = 0;
          } else if (linkStep == 1) {
            linkStep = 2;
            linkStart = pen;
          } else if (linkStep == 2) {
            AddLink(linkStart, pen);
            linkStep = 0;
          } else if (rightToLeft) {
            linkStep = 3;
            linkStart = pen;
          }
          // Otherwise a closing "|h" without an opened link records nothing.
          OpenRun(rest);
          break;
        case TEXT_TAG_EMOJI_START:
          inEmoji = true;
          emojiName.clear();
          break;
        case TEXT_TAG_EMOJI_END:
          CloseRun();
          if (inEmoji) Emoji();
          inEmoji = false;
          emojiName.clear();
          OpenRun(rest);
          break;
      }
      i += std::max(tagLength, 1);
    }
    CloseRun();
  }

  // The visible part drawn from pen start to pen end.
  void AddLink(int start, int end) {
    CGraphicTextInstance::SHyperlink link;
    link.text = linkText;
    if (rightToLeft) {
      // Measured from the right end of the line once every glyph after it is known.
      rightToLeftLinks.push_back({instance.m_hyperlinkVector.size(), end - start, end});
    } else {
      link.sx = Clamp16(start);
      link.ex = Clamp16(end);
    }
    instance.m_hyperlinkVector.push_back(std::move(link));
  }

  void Emoji() {
    CResourceManager* resources = CResourceManager::ms_singleton;
    if (!resources || !IsPlainEmojiName(emojiName)) return;
    const std::string name(emojiName.begin(), emojiName.end());  // plain ASCII
    const bool hasExtension = EndsWith(emojiName, L".png") || EndsWith(emojiName, L".tga");

    std::string found;
    for (const char* folder : pathList) {
      if (hasExtension) {
        const std::string candidate = folder + name;
        if (resources->IsFileExist(candidate.c_str())) found = candidate;
      } else {
        for (const char* extension : extList) {
          const std::string candidate = folder + name + extension;
          if (resources->IsFileExist(candidate.c_str())) found = candidate;
        }
      }
      if (!found.empty()) break;
    }
    if (found.empty()) return;
    CResource* resource = resources->GetResourcePointer(found.c_str());
    if (!resource || !resource->IsType(CGraphicImage::Type())) return;

    CGraphicImageInstance* image = CGraphicImageInstance::New();
    image->SetImagePointer(static_cast<CGraphicImage*>(resource));
    instance.m_emojiVector.push_back({Clamp16(pen), image});

    // Room for the picture, made of spaces.
    const SCharacterInfomation* space = fontTexture->GetCharacterInfomation(WORD(GetDefaultCodePage()), L' ');
    const int spaceWidth = space ? space->width : 0;
    if (spaceWidth < 2) return;
    const int width = image->GetWidth();
    const int count = width / (spaceWidth - 1) + (width % (spaceWidth - 1) >= 2 ? 1 : 0);
    for (int i = 0; i < count; ++i) __DrawCharacter(L' ');
  }

  // Shaped Arabic read from its last character to its first: Arabic letters and punctuation are
  // drawn as they come (brackets mirrored); runs of anything else keep their own order.
  void RightToLeft(const wchar_t* text, int length) {
    s_shapeBuffer.resize(size_t(length) + 1);
    const size_t shaped = Arabic_MakeShape(text, size_t(length), s_shapeBuffer.data(), size_t(length));
    const std::wstring line = Arabic_MakeReverseHyperlink(s_shapeBuffer.data(), int(shaped));
    const int n = int(line.size());
    if (n == 0) return;
    const wchar_t* s = line.data();

    auto isArabic = [](wchar_t c) { return Arabic_IsInPresentation(c) || Arabic_IsInSymbol(c); };
    bool inRun = !Arabic_IsInSymbol(s[n - 1]);
    int runLast = n - 1;
    int i = n - 1;
    for (; i >= 0; --i) {
      const wchar_t c = s[i];
      if (!inRun) {
        if (isArabic(c)) {
          __DrawCharacter(Arabic_ConvSymbol(c));
        } else {
          inRun = true;
          runLast = i;
        }
        continue;
      }
      if (!isArabic(c)) continue;
      if (Arabic_IsInSymbol(c)) {
        if (i == 0) break;  // stays in the run, which ends the text
        const wchar_t next = i + 1 < n ? s[i + 1] : L'\0';
        const bool staysInRun = c == L'|' || (!Arabic_HasPresentation(s, i - 1) &&
                                              !Arabic_IsInPresentation(next) && next != L'|');
        if (staysInRun) continue;
      }
      LeftToRight(s + i + 1, runLast - i);
      __DrawCharacter(Arabic_ConvSymbol(c));
      inRun = false;
    }
    if (inRun) LeftToRight(s, runLast + 1);
  }

  // The kinds of tag other than the colour tags.
  int ReadTag(const wchar_t* text, int length, int& tagLength) {
    return GetTextTag(text, length, tagLength, tagText);
  }
  int ReadTag(const char* text, int length, int& tagLength) {
    // Two characters tell them all (with fewer than ten left, "|c" is a plain bar, as with two).
    const wchar_t pair[2] = {Wide(text[0]), length > 1 ? Wide(text[1]) : L'\0'};
    return GetTextTag(pair, std::min(length, 2), tagLength, tagText);
  }

  // ascii: no byte of the segment is above 0x7F. Inlined into Update, its one caller.
  [[gnu::always_inline]] void Segment(const char* bytes, int length, bool ascii) {
    if (length <= 0) return;
    // Left-to-right ASCII, the common case, is read from the bytes themselves.
    if (ascii && !instance.m_isSecret && !rightToLeft && IsAsciiCompatible(codePage)) {
      LeftToRight(bytes, length);
      return;
    }
    s_wideBuffer.resize(size_t(length) * 2 + 1);
    const int n = Widen(codePage, bytes, length, s_wideBuffer.data(), int(s_wideBuffer.size()));
    if (n <= 0) return;
    if (instance.m_isSecret)
      Secret(n);
    else if (rightToLeft)
      RightToLeft(s_wideBuffer.data(), n);
    else
      LeftToRight(s_wideBuffer.data(), n);
  }

  void Finish() {
    // No glyph's cell reaches beyond the sum of all advances and the widest cell, on a line that
    // does not wrap, when no advance goes back.
    instance.m_lineExtent = negative ? -1 : advances + widest;
    instance.m_onePage = !negative && used != 0 && -lowPageNegated == highPage;
    instance.m_pCharInfoVector.assign(s_glyphRow.data(), s_glyphRow.data() + used);
    instance.m_dwColorInfoVector.assign(s_colorRow.data(), s_colorRow.data() + used);
    for (const SRightToLeftLink& link : rightToLeftLinks) {
      CGraphicTextInstance::SHyperlink& out = instance.m_hyperlinkVector[link.index];
      const int after = pen - link.pen;
      out.sx = Clamp16(after);
      out.ex = Clamp16(after + link.width);
    }
  }
};

std::vector<STextLayout::SRightToLeftLink> STextLayout::s_rightToLeftLinks;

// ---- pool and life ---------------------------------------------------------------------------

CGraphicTextInstance* CGraphicTextInstance::New() {
  return ms_kPool.Alloc();
}

void CGraphicTextInstance::Delete(CGraphicTextInstance* instance) {
  if (!instance) return;
  instance->Destroy();
  ms_kPool.Free(instance);
}

void CGraphicTextInstance::DestroySystem() {
  ms_kPool.Destroy();
}

void CGraphicTextInstance::Hyperlink_UpdateMousePos(int x, int y) {
  gs_mx = x;
  gs_my = y;
  gs_hyperlinkText.clear();
}

int CGraphicTextInstance::Hyperlink_GetText(char* buffer, int size) {
  if (gs_hyperlinkText.empty() || !buffer || size <= 0) return 0;
  const int written = Tolv_WideCharToMultiByte(GetDefaultCodePage(), 0, gs_hyperlinkText.data(),
                                               int(gs_hyperlinkText.size()), buffer, size, nullptr, nullptr);
  if (written > 0 && written < size) buffer[written] = '\0';
  return std::max(written, 0);
}

void CGraphicTextInstance::SetInputCursorSource(int (*source)()) {
  s_inputCursor = source;
}

CGraphicTextInstance::CGraphicTextInstance() = default;

CGraphicTextInstance::~CGraphicTextInstance() {
  Destroy();
}

void CGraphicTextInstance::ClearLayout() {
  m_lineExtent = -1;
  m_onePage = false;
  m_pCharInfoVector.clear();
  m_dwColorInfoVector.clear();
  m_hyperlinkVector.clear();
  for (SEmoji& emoji : m_emojiVector) CGraphicImageInstance::Delete(emoji.pInstance);
  m_emojiVector.clear();
}

void CGraphicTextInstance::Destroy() {
  m_stText.clear();
  ClearLayout();
  m_roText.Clear();
  m_dwOutLineColor = 0xFF000000;
  m_textWidth = 0;
  m_textHeight = 0;
  m_hAlign = HORIZONTAL_ALIGN_LEFT;
  m_vAlign = VERTICAL_ALIGN_TOP;
  m_startPos = 0;
  m_endPos = 0;
  m_renderBox = RECT{0, 0, 0, 0};
  m_iMax = 0;
  m_fLimitWidth = 1600.0f;
  m_isCursor = false;
  m_isSecret = false;
  m_isMultiLine = false;
  m_isOutline = false;
  m_fFontFeather = 0.5f;
  m_v3Position = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_isUpdate = false;
  m_isUseRenderingRect = false;
  m_RenderingRect = RECT{0, 0, 0, 0};
}

// ---- setters ---------------------------------------------------------------------------------

void CGraphicTextInstance::SetValue(const char* text, size_t) {
  const char* value = text ? text : "";
  const size_t length = std::strlen(value);
  if (m_stText.size() == length) {
    // Texts set every frame mostly keep their length (counters, timers): copied over in place.
    // A same-length text inside this one can only be this one, which compares equal.
    if (std::memcmp(m_stText.data(), value, length) == 0) return;
    std::memcpy(m_stText.data(), value, length);
  } else {
    m_stText.assign(value, length);
  }
  m_isUpdate = false;
}

void CGraphicTextInstance::SetValueString(const std::string& value) {
  SetValue(value.c_str());
}

void CGraphicTextInstance::SetTextPointer(CGraphicText* text) {
  if (text == m_roText.GetPointer()) return;
  m_roText.SetPointer(text);
  m_isUpdate = false;
}

void CGraphicTextInstance::SetColor(DWORD color) {
  if (color == m_dwTextColor) return;
  for (DWORD& glyphColor : m_dwColorInfoVector)
    if (glyphColor == m_dwTextColor) glyphColor = color;
  m_dwTextColor = color;
}

void CGraphicTextInstance::SetColor(float r, float g, float b, float a) {
  SetColor(nerim::image::PackDiffuse(D3DXCOLOR(r, g, b, a)));
}

void CGraphicTextInstance::SetOutLineColor(float r, float g, float b, float a) {
  m_dwOutLineColor = nerim::image::PackDiffuse(D3DXCOLOR(r, g, b, a));
}

void CGraphicTextInstance::SetPosition(float x, float y, float z) {
  m_v3Position = D3DXVECTOR3(x, y, z);
}

void CGraphicTextInstance::iSetRenderingRect(int left, int top, int right, int bottom) {
  if (m_textWidth == 0 || m_textHeight == 0) return;
  m_RenderingRect = RECT{left, top, right, bottom};
  m_isUseRenderingRect = true;
}

// ---- layout ----------------------------------------------------------------------------------

void STextLayout::Grow(size_t n) {
  const size_t size = std::max(used + n, s_glyphRow.size() * 2);
  s_glyphRow.resize(size);
  s_colorRow.resize(size);
}

void STextLayout::CloseRun() {
  const size_t kept = size_t(run.out - runStart);
  used += kept;
  instance.m_textHeight = WORD(run.cell[5]);
  advances += run.advances;
  const bool back = run.cell[6] == INT16_MAX;
  negative |= back;
  widest = std::max(widest, int(run.cell[4]));
  lowPageNegated = std::max(lowPageNegated, run.cell[6]);
  highPage = std::max(highPage, run.cell[7]);
  if (!back) {
    // Advances that only add saturate once at the end as they would glyph by glyph.
    instance.m_textWidth = WORD(std::min<int64_t>(instance.m_textWidth + run.advances, 0xFFFF));
    pen = int(std::min<int64_t>(pen + run.advances, INT_MAX));
    return;
  }
  int width = instance.m_textWidth;
  int64_t x = pen;
  for (size_t i = 0; i < kept; ++i) {
    const SCharacterInfomation* info = runStart[i];
    const int advance = int(info->advance);
    width = info->advance >= 0.0f ? width + advance : int(std::trunc(float(width) + info->advance));
    width = std::clamp(width, 0, 0xFFFF);
    x = std::clamp<int64_t>(x + advance, INT_MIN, INT_MAX);
  }
  instance.m_textWidth = WORD(width);
  pen = int(x);
}

void CGraphicTextInstance::Update() {
  if (m_isUpdate) return;
  CGraphicText* text = m_roText.GetPointer();
  if (!text) {
    Tracef("CGraphicTextInstance::Update - Font has not been set\n");
    return;
  }
  CGraphicFontTexture* fontTexture = text->GetFontTexturePointer();
  if (!fontTexture->HasFont()) return;  // the text's IsEmpty, without its two virtual calls
  const WORD defaultCodePage = WORD(GetDefaultCodePage());
  const SCharacterInfomation* space = fontTexture->GetCharacterInfomation(defaultCodePage, L' ');
  if (!space) return;

  ClearLayout();
  m_textWidth = 0;
  m_textHeight = WORD(std::max<int16_t>(space->height, 0));

  STextLayout layout(*this, fontTexture);
  layout.color = m_dwTextColor;
  layout.rightToLeft = defaultCodePage == kArabicCodePage;
  WORD codePage = defaultCodePage;
  const char* p = m_stText.data();
  const char* end = p + m_stText.size();
  // Most texts have no "@" and so a single segment: one read of the bytes tells that and whether
  // they are ASCII.
  const STextScan scan = ScanText(p, m_stText.size());
  for (;;) {
    const char* token = scan.at ? FindToken(p, end) : end;
    const int length = int(std::min<ptrdiff_t>(token - p, INT_MAX / 2));
    layout.BeginSegment(codePage);
    layout.Segment(p, length, scan.ascii || IsAscii(p, size_t(length)));
    if (token == end) break;
    codePage = WORD(ReadToken(token));
    p = token + 5;  // "@" and four digits
  }
  layout.Finish();

  fontTexture->UpdateTexture();
  m_isUpdate = true;
}

// ---- queries ---------------------------------------------------------------------------------

void CGraphicTextInstance::GetTextSize(int* width, int* height) const {
  if (width) *width = m_textWidth;
  if (height) *height = m_textHeight;
}

int CGraphicTextInstance::GetTextLineCount() const {
  int lines = 1;
  float running = 0.0f;
  for (const SCharacterInfomation* info : m_pCharInfoVector) {
    if (running + float(info->width) > m_fLimitWidth) {
      ++lines;
      running = info->advance;
    } else {
      running += info->advance;
    }
  }
  return lines;
}

int CGraphicTextInstance::PixelPositionToCharacterPosition(int x) const {
  int sum = 0;
  for (size_t i = 0; i < m_pCharInfoVector.size(); ++i) {
    sum += m_pCharInfoVector[i]->width;
    if (x < sum) return int(i);
  }
  return -1;
}

// ---- drawing ---------------------------------------------------------------------------------

namespace {

// Stage 0 samples the atlas linearly while a text draws; the caller's filters come back on every
// way out.
class NerimLinearText {
 public:
  NerimLinearText() : m_state(CStateManager::ms_singleton) {
    if (!m_state) return;
    m_state->SaveSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    m_state->SaveSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  }
  ~NerimLinearText() {
    if (!m_state) return;
    m_state->RestoreSamplerState(0, D3DSAMP_MAGFILTER);
    m_state->RestoreSamplerState(0, D3DSAMP_MINFILTER);
  }
  NerimLinearText(const NerimLinearText&) = delete;
  NerimLinearText& operator=(const NerimLinearText&) = delete;

 private:
  CStateManager* m_state;
};

// The position-colour-texture vertex of the glyph batch (FVF 0x142).
struct SVertex {
  float x, y, z;
  DWORD color;
  float u, v;
};
static_assert(sizeof(SVertex) == 24);

// One batch for every text: glyph quads of one atlas page, drawn when the page changes. It keeps
// its storage from text to text.
struct SBatch {
  std::unique_ptr<SVertex[]> vertices;
  size_t count = 0;
  size_t capacity = 0;
  IDirect3DBaseTexture9* texture = nullptr;
  // The page the last quad came from, so a run of one page asks for its texture once.
  const CGraphicFontTexture* font = nullptr;
  int16_t page = -1;

  // Room for n more vertices after the count; where they go.
  SVertex* Reserve(size_t n) {
    if (count + n > capacity) {
      const size_t grown = std::max<size_t>(capacity * 2, std::max<size_t>(count + n, 1536));
      std::unique_ptr<SVertex[]> larger(new SVertex[grown]);
      std::copy(vertices.get(), vertices.get() + count, larger.get());
      vertices = std::move(larger);
      capacity = grown;
    }
    return vertices.get() + count;
  }
  SVertex* Append(size_t n) {
    SVertex* out = Reserve(n);
    count += n;
    return out;
  }
};
SBatch s_batch;

void FlushBatch() {
  if (s_batch.count != 0 && s_batch.texture) {
    CStateManager& state = CStateManager::Instance();
    state.SetTexture(0, s_batch.texture);
    state.DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(s_batch.count / 3), s_batch.vertices.get(),
                          sizeof(SVertex));
  }
  s_batch.count = 0;
}

void ResetBatch() {
  s_batch.count = 0;
  s_batch.texture = nullptr;
  s_batch.font = nullptr;
  s_batch.page = -1;
}

struct SQuad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
};

// Cuts a glyph quad to the clip rectangle, moving each cut edge's texture coordinate in proportion
// (ratios against the uncut quad); false when nothing of it is inside.
bool ClipGlyph(const RECT* clip, SQuad& q) {
  if (!clip) return true;
  const float left = float(clip->left), top = float(clip->top), right = float(clip->right),
              bottom = float(clip->bottom);
  if (q.x1 <= left || q.y1 <= top || q.x0 >= right || q.y0 >= bottom) return false;
  const SQuad whole = q;
  const float w = whole.x1 - whole.x0, h = whole.y1 - whole.y0;
  const float du = whole.u1 - whole.u0, dv = whole.v1 - whole.v0;
  if (whole.x0 < left) {
    q.u0 = whole.u0 + (left - whole.x0) / w * du;
    q.x0 = left;
  }
  if (whole.x1 > right) {
    q.u1 = whole.u1 - (whole.x1 - right) / w * du;
    q.x1 = right;
  }
  if (whole.y0 < top) {
    q.v0 = whole.v0 + (top - whole.y0) / h * dv;
    q.y0 = top;
  }
  if (whole.y1 > bottom) {
    q.v1 = whole.v1 - (whole.y1 - bottom) / h * dv;
    q.y1 = bottom;
  }
  return true;
}

// The batch's texture becomes the glyph's page, drawing what the batch holds when that changes
// the texture.
void SelectPage(CGraphicFontTexture* fontTexture, const SCharacterInfomation* info) {
  fontTexture->SelectTexture(DWORD(std::max<int16_t>(info->index, 0)));
  IDirect3DBaseTexture9* texture = fontTexture->GetD3DTexture();
  if (texture != s_batch.texture) {
    FlushBatch();
    s_batch.texture = texture;
  }
  s_batch.font = fontTexture;
  s_batch.page = info->index;
}

// A glyph quad as two triangles: top-left, bottom-left, top-right, then top-right, bottom-left,
// bottom-right. A vertex is its position's x and y (8 bytes) and then z, colour, u and v (16
// bytes): the six positions are stored from the corners and their crosswise copy, the four
// distinct tails are put together from (0, colour) and the texture rectangle and its crosswise
// copy, 12 stores in all.
[[gnu::always_inline]] inline void WriteQuad(SVertex* v, TFloat4 corners, TFloat4 uv, DWORD color) {
  static_assert(sizeof(SVertex) == 24 && offsetof(SVertex, z) == 8 && offsetof(SVertex, v) == 20);
  const TLanes4 p = TLanes4(corners), t = TLanes4(uv), z = {0, color, 0, 0};
  const TLanes4 pc = __builtin_shufflevector(p, p, 0, 3, 2, 1);  // x0 y1 x1 y0
  const TLanes4 tc = __builtin_shufflevector(t, t, 0, 3, 2, 1);  // u0 v1 u1 v0
  typedef uint32_t TLanes2 __attribute__((vector_size(8)));
  char* out = reinterpret_cast<char*>(v);
  auto vertex = [&out](TLanes2 position, TLanes4 tail) {
    std::memcpy(out, &position, sizeof position);
    std::memcpy(out + sizeof position, &tail, sizeof tail);
    out += sizeof(SVertex);
  };
  vertex(__builtin_shufflevector(p, p, 0, 1), __builtin_shufflevector(z, t, 0, 1, 4, 5));     // x0 y0, u0 v0
  vertex(__builtin_shufflevector(pc, pc, 0, 1), __builtin_shufflevector(z, tc, 0, 1, 4, 5));  // x0 y1, u0 v1
  vertex(__builtin_shufflevector(pc, pc, 2, 3), __builtin_shufflevector(z, tc, 0, 1, 6, 7));  // x1 y0, u1 v0
  vertex(__builtin_shufflevector(pc, pc, 2, 3), __builtin_shufflevector(z, tc, 0, 1, 6, 7));  // x1 y0, u1 v0
  vertex(__builtin_shufflevector(pc, pc, 0, 1), __builtin_shufflevector(z, tc, 0, 1, 4, 5));  // x0 y1, u0 v1
  vertex(__builtin_shufflevector(p, p, 2, 3), __builtin_shufflevector(z, t, 0, 1, 6, 7));     // x1 y1, u1 v1
}

// The record's quad with its top-left corner at (x0, y0), given as (x0, y0, 0, 0), in the colour:
// the quad's 16-byte rows run x y z c, u v x y, z c u v three times over, so the corner is added
// to the first two kinds of row and the colour ORed into the first and the last.
[[gnu::always_inline]] inline void PlaceQuad(SVertex* v, const SCharacterInfomation* info, TFloat4 corner,
                                             DWORD color) {
  static_assert(sizeof(SCharacterInfomation::quad) == 9 * sizeof(TFloat4) && sizeof(SVertex) * 6 == 9 * 16);
  const float* quad = info->quad;
  const TFloat4 cornerFirst = corner, cornerSecond = __builtin_shufflevector(corner, corner, 2, 3, 0, 1);
  const TLanes4 colors = {color, color, color, color};
  const TLanes4 colorFirst = colors & TLanes4{0, 0, 0, ~0u}, colorThird = colors & TLanes4{0, ~0u, 0, 0};
  char* out = reinterpret_cast<char*>(v);
  auto rows = [&](int k) {  // written out three times: a loop would go through the stack
    TFloat4 row[3];
    std::memcpy(&row[0], quad + 4 * k, sizeof row[0]);
    std::memcpy(&row[1], quad + 4 * (k + 1), sizeof row[1]);
    std::memcpy(&row[2], quad + 4 * (k + 2), sizeof row[2]);
    const TLanes4 first = TLanes4(row[0] + cornerFirst) | colorFirst;
    const TLanes4 second = TLanes4(row[1] + cornerSecond);
    const TLanes4 third = TLanes4(row[2]) | colorThird;
    std::memcpy(out + 16 * k, &first, 16);
    std::memcpy(out + 16 * (k + 1), &second, 16);
    std::memcpy(out + 16 * (k + 2), &third, 16);
  };
  rows(0);
  rows(3);
  rows(6);
}

// The 16-byte way keeps the corner of the next quad, (x0, y0, 0, 0).
struct SNarrowRows {
  TFloat4 corner;
  void Start(float x, float y) { corner = TFloat4{x, y, 0.0f, 0.0f}; }
  [[gnu::always_inline]] void Place(SVertex* v, const SCharacterInfomation* info, DWORD color) const {
    PlaceQuad(v, info, corner, color);
  }
  void Advance(const SCharacterInfomation* info) { corner += TFloat4{info->step, 0.0f, 0.0f, 0.0f}; }
};

// The wide ways' members are built for their processors only and inlined into loops built the
// same way. The positions of the rows that take no pen get 0 added, which leaves them as they are
// (no texture coordinate is -0), and the colour replaces the zeros of the colour lanes.
#if defined(__x86_64__)

// PlaceQuad 32 bytes at a time: the rows pair up as (x y z c, u v x y), (z c u v, x y z c),
// (u v x y, z c u v), the first pair again, and a last z c u v. The pen is kept as what the first
// kind of pair takes, (x y 0 0, 0 0 x y), stepped in both x lanes by the record's step lanes; the
// other pairs take its 8-byte lanes moved about.
struct SWideRows {
  __m256 first;
  // 32 bytes of the record's quad with the pen added and the colour in the given lanes.
  template <int kColorLanes>
  [[gnu::target("avx2")]] static void Pair(char* to, const float* quad, __m256 add, __m256i colors) {
    const __m256 rows = _mm256_add_ps(_mm256_loadu_ps(quad), add);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_blend_epi32(_mm256_castps_si256(rows), colors, kColorLanes));
  }
  [[gnu::target("avx2")]] void Start(float x, float y) {
    const __m256d pen = _mm256_castps_pd(_mm256_zextps128_ps256(_mm_setr_ps(x, y, 0.0f, 0.0f)));
    first = _mm256_castpd_ps(_mm256_permute4x64_pd(pen, 0x14));  // xy 00 00 xy
  }
  [[gnu::target("avx2")]] void Place(SVertex* v, const SCharacterInfomation* info, DWORD color) const {
    const float* quad = info->quad;
    const __m256d pen = _mm256_castps_pd(first);
    const __m256 second = _mm256_castpd_ps(_mm256_permute4x64_pd(pen, 0x45));  // 00 00 xy 00
    const __m256 third = _mm256_castpd_ps(_mm256_permute4x64_pd(pen, 0x51));   // 00 xy 00 00
    const __m256i colors = _mm256_set1_epi32(int(color));
    char* to = reinterpret_cast<char*>(v);
    Pair<0x08>(to, quad, first, colors);
    Pair<0x82>(to + 32, quad + 8, second, colors);
    Pair<0x20>(to + 64, quad + 16, third, colors);
    Pair<0x08>(to + 96, quad + 24, first, colors);
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quad + 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 128),
                     _mm_blend_epi32(last, _mm256_castsi256_si128(colors), 0x02));
  }
  [[gnu::target("avx2")]] void Advance(const SCharacterInfomation* info) {
    first = _mm256_add_ps(first, _mm256_loadu_ps(info->stepLanes));
  }
};

// PlaceQuad 64 bytes at a time: two rows whose lanes run through the 12-lane pattern
// x y z c u v x y z c u v from its start and from its u, and a last z c u v. The pen is kept as
// what each of the two takes.
struct SWidestRows {
  __m512 first, second;
  static constexpr __mmask16 kFirstX = 0x1041, kFirstY = 0x2082, kFirstColor = 0x8208;
  static constexpr __mmask16 kSecondX = 0x4104, kSecondY = 0x8208, kSecondColor = 0x0820;
  [[gnu::target("avx512f,avx512vl")]] void Start(float x, float y) {
    const __m512 xs = _mm512_set1_ps(x), ys = _mm512_set1_ps(y);
    first = _mm512_mask_mov_ps(_mm512_maskz_mov_ps(kFirstX, xs), kFirstY, ys);
    second = _mm512_mask_mov_ps(_mm512_maskz_mov_ps(kSecondX, xs), kSecondY, ys);
  }
  [[gnu::target("avx512f,avx512vl")]] void Place(SVertex* v, const SCharacterInfomation* info,
                                                 DWORD color) const {
    const float* quad = info->quad;
    const __m512i colors = _mm512_set1_epi32(int(color));
    char* to = reinterpret_cast<char*>(v);
    const __m512 head = _mm512_add_ps(_mm512_loadu_ps(quad), first);
    _mm512_storeu_si512(to, _mm512_mask_mov_epi32(_mm512_castps_si512(head), kFirstColor, colors));
    const __m512 middle = _mm512_add_ps(_mm512_loadu_ps(quad + 16), second);
    _mm512_storeu_si512(to + 64, _mm512_mask_mov_epi32(_mm512_castps_si512(middle), kSecondColor, colors));
    const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(quad + 32));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 128),
                     _mm_blend_epi32(last, _mm_set1_epi32(int(color)), 0x02));
  }
  [[gnu::target("avx512f,avx512vl")]] void Advance(const SCharacterInfomation* info) {
    const __m512 step = _mm512_set1_ps(info->step);
    first = _mm512_mask_add_ps(first, kFirstX, first, step);
    second = _mm512_mask_add_ps(second, kSecondX, second, step);
  }
};
#endif

// Inlined: it runs once a glyph (five times with the outline).
[[gnu::always_inline]] inline void AddQuad(CGraphicFontTexture* fontTexture, const SCharacterInfomation* info,
                                           const SQuad& q, DWORD color) {
  if (fontTexture != s_batch.font || info->index != s_batch.page) SelectPage(fontTexture, info);
  WriteQuad(s_batch.Append(6), TFloat4{q.x0, q.y0, q.x1, q.y1}, TFloat4{q.u0, q.v0, q.u1, q.v1}, color);
}

SQuad GlyphQuad(const SCharacterInfomation* info, float penX, float penY) {
  const float x0 = penX - 0.5f, y0 = penY - 0.5f;
  return {x0,          y0,          x0 + float(info->width), y0 + float(info->height), info->left, info->top,
          info->right, info->bottom};
}

// What the plain glyph pass reads of a text: its glyphs and colours, the font, whether it is one
// line, its limit width, and the top-left corner of its first quad (the pen origin less half a
// pixel, the pen's steps and line heights being whole pixels).
struct SGlyphPlacement {
  SCharacterInfomation* const* glyphs;
  const DWORD* colors;
  CGraphicFontTexture* font;
  bool single;
  float limit;
  float left;
  float top;
};

// The quads of glyphs first to end into the batch, with everything the loop reads held in locals
// and room for every quad reserved first: the loop writes through a pointer of its own and hands
// it back to the batch only around a page change. The limit ends a single line and wraps a
// multi-line text; without kWrap the line is known not to reach it, and with kOnePage every glyph
// is known to be on the first one's page.
template <bool kWrap, bool kOnePage, class TRows>
[[gnu::always_inline]] inline void PlaceGlyphQuads(const SGlyphPlacement& p, size_t first, size_t end) {
  // Glyphs and colours indexed back from their ends, so the index reaching 0 ends the loop.
  SCharacterInfomation* const* const glyphs = p.glyphs + end;
  const DWORD* const colors = p.colors + end;
  CGraphicFontTexture* const font = p.font;
  const bool single = p.single;
  const float limit = p.limit, left = p.left;
  SVertex* out = s_batch.Reserve((end - first) * 6);
  int16_t page = s_batch.page;
  bool pageKnown = s_batch.font == font;
  float y0 = p.top, localX = 0.0f;
  TRows rows;  // where the next quad goes
  rows.Start(left, y0);
  ptrdiff_t i = ptrdiff_t(first) - ptrdiff_t(end);
  while (i < 0) {
    const SCharacterInfomation* info = glyphs[i];
    if (kWrap && localX + info->cell[2] > limit) {
      if (single) break;
      y0 += info->cell[3];
      rows.Start(left, y0);
      localX = 0.0f;
    }
    if (!pageKnown || info->index != page) {
      s_batch.count = size_t(out - s_batch.vertices.get());
      SelectPage(font, info);
      page = info->index;
      pageKnown = true;
      out = s_batch.vertices.get() + s_batch.count;
    }
    // A run of glyphs on one line and page: this loop calls nothing, so what the wide ways keep
    // stays in registers.
    for (;;) {
      rows.Place(out, info, colors[i]);
      out += 6;
      rows.Advance(info);
      if (kWrap) localX += info->step;
      if (++i == 0) break;
      info = glyphs[i];
      if ((!kOnePage && info->index != page) || (kWrap && localX + info->cell[2] > limit)) break;
    }
  }
  s_batch.count = size_t(out - s_batch.vertices.get());
}

template <bool kWrap, bool kOnePage>
[[gnu::noinline]] void PlaceGlyphsBase(const SGlyphPlacement& p, size_t first, size_t end) {
  PlaceGlyphQuads<kWrap, kOnePage, SNarrowRows>(p, first, end);
}

#if defined(__x86_64__)
// The same loop where the processor has AVX2: a quad in five stores instead of nine.
template <bool kWrap, bool kOnePage>
[[gnu::noinline, gnu::target("avx2")]] void PlaceGlyphsAvx2(const SGlyphPlacement& p, size_t first,
                                                            size_t end) {
  PlaceGlyphQuads<kWrap, kOnePage, SWideRows>(p, first, end);
}

// And where it has AVX-512: three stores.
template <bool kWrap, bool kOnePage>
[[gnu::noinline, gnu::target("avx512f,avx512vl")]] void PlaceGlyphsAvx512(const SGlyphPlacement& p,
                                                                          size_t first, size_t end) {
  PlaceGlyphQuads<kWrap, kOnePage, SWidestRows>(p, first, end);
}

// The widest store the processor takes, in bytes.
int ProcessorQuadStore() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) return 64;
  return __builtin_cpu_supports("avx2") ? 32 : 16;
}
const int s_processorQuadStore = ProcessorQuadStore();
// The widest store drawing uses: the processor's unless a test narrowed it (and 16 bytes for a
// text drawn before this file's statics are made).
int s_quadStore = s_processorQuadStore;
#endif

}  // namespace

struct STextRender {
  CGraphicTextInstance& text;
  CGraphicFontTexture* fontTexture;
  const RECT* clip;
  float originX;  // the pen origin, floor of the anchor
  float originY;

  // The outline copies of glyphs first to end; a single-line text that reaches its limit ends
  // the visible range there.
  void OutlinePass(size_t first, size_t& end) {
    const std::vector<SCharacterInfomation*>& glyphs = text.m_pCharInfoVector;
    const RECT& rr = text.m_RenderingRect;
    float penX = originX, penY = originY, localX = 0.0f;
    for (size_t i = first; i < end; ++i) {
      const SCharacterInfomation* info = glyphs[i];
      const float w = float(info->width), h = float(info->height);
      const bool skipped =
          text.m_isUseRenderingRect &&
          (localX + w <= float(rr.left) || (localX >= float(rr.right) && localX + w > float(rr.right)));
      if (!skipped) {
        if (localX + w > text.m_fLimitWidth) {
          if (!text.m_isMultiLine) {
            end = i;
            break;
          }
          penX = originX;
          penY += h;
          localX = 0.0f;
        }
        static const float kOffsets[4][2] = {{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {0.0f, 1.0f}};
        for (const auto& offset : kOffsets) {
          SQuad q = GlyphQuad(info, penX + offset[0], penY + offset[1]);
          if (ClipGlyph(clip, q)) AddQuad(fontTexture, info, q, text.m_dwOutLineColor);
        }
      }
      penX += info->step;
      localX += info->step;
    }
  }

  void GlyphPass(size_t first, size_t end) {
    const RECT& box = text.m_renderBox;
    const bool single = !text.m_isMultiLine;
    const bool boxed = single && (box.left != 0 || box.top != 0 || box.right != 0 || box.bottom != 0);
    if (!text.m_isUseRenderingRect && !boxed)
      PlainGlyphPass(first, end);
    else
      CutGlyphPass(first, end);
  }

  // Glyphs first to end on their lines: the limit width ends a single line and wraps a multi-line
  // text. place(index, record, pen x, pen y) puts each glyph down.
  template <class TPlace>
  [[gnu::always_inline]] void WalkLines(size_t first, size_t end, TPlace&& place) {
    SCharacterInfomation* const* glyphs = text.m_pCharInfoVector.data();
    const bool single = !text.m_isMultiLine;
    const float limit = text.m_fLimitWidth;
    float penX = originX, penY = originY, localX = 0.0f;
    for (size_t i = first; i < end; ++i) {
      const SCharacterInfomation* info = glyphs[i];
      if (localX + float(info->width) > limit) {
        if (single) break;
        penX = originX;
        penY += float(info->height);
        localX = 0.0f;
      }
      place(i, info, penX, penY);
      const float advance = info->step;
      penX += advance;
      localX += advance;
    }
  }

  // Nothing hides or cuts glyphs but the limit width and the clip rectangle.
  void PlainGlyphPass(size_t first, size_t end) {
    const DWORD* colors = text.m_dwColorInfoVector.data();
    if (clip) {
      WalkLines(first, end, [&](size_t i, const SCharacterInfomation* info, float penX, float penY) {
        SQuad q = GlyphQuad(info, penX, penY);
        if (ClipGlyph(clip, q)) AddQuad(fontTexture, info, q, colors[i]);
      });
      return;
    }
    // An edit line scrolled past a glyph wider than its limit has nothing to show.
    if (first >= end) return;
    // From the start of a line whose cells all end within the limit, no glyph wraps or stops
    // it. The pen's sums are whole numbers below 2^24 then, exact in floats, so the test drawing
    // makes glyph by glyph would never hold. Most such lines are on one page, which then need not
    // be asked glyph by glyph either.
    const int64_t extent = text.m_lineExtent;
    if (first == 0 && extent >= 0 && extent <= (int64_t(1) << 24) && float(extent) <= text.m_fLimitWidth) {
      if (text.m_onePage)
        PlaceGlyphs<false, true>(first, end);
      else
        PlaceGlyphs<false, false>(first, end);
    } else {
      PlaceGlyphs<true, false>(first, end);
    }
  }

  template <bool kWrap, bool kOnePage>
  void PlaceGlyphs(size_t first, size_t end) {
    const SGlyphPlacement placement{text.m_pCharInfoVector.data(),
                                    text.m_dwColorInfoVector.data(),
                                    fontTexture,
                                    !text.m_isMultiLine,
                                    text.m_fLimitWidth,
                                    originX - 0.5f,
                                    originY - 0.5f};
#if defined(__x86_64__)
    if (s_quadStore == 64) return PlaceGlyphsAvx512<kWrap, kOnePage>(placement, first, end);
    if (s_quadStore == 32) return PlaceGlyphsAvx2<kWrap, kOnePage>(placement, first, end);
#endif
    PlaceGlyphsBase<kWrap, kOnePage>(placement, first, end);
  }

  void CutGlyphPass(size_t first, size_t end) {
    const std::vector<SCharacterInfomation*>& glyphs = text.m_pCharInfoVector;
    const std::vector<DWORD>& colors = text.m_dwColorInfoVector;
    const RECT& rr = text.m_RenderingRect;
    const RECT& box = text.m_renderBox;
    const bool single = !text.m_isMultiLine;
    float penX = originX, penY = originY, localX = 0.0f;
    for (size_t i = first; i < end; ++i) {
      const SCharacterInfomation* info = glyphs[i];
      const float w = float(info->width), h = float(info->height);
      const float advance = info->step;
      float cutLeft = 0.0f, cutRight = 0.0f, cutTop = 0.0f, keep = 1.0f;
      bool skipped = false;
      if (text.m_isUseRenderingRect && w > 0.0f && h > 0.0f) {
        if (single) {
          if (localX + w <= float(rr.left) || localX >= float(rr.right)) skipped = true;
          if (localX < float(rr.left)) cutLeft = (float(rr.left) - localX) / w;
          if (localX + w > float(rr.right)) cutRight = (localX + w - float(rr.right)) / w;
        }
        if (rr.top > 0) cutTop = float(rr.top) / h;
        if (float(rr.bottom) < h) keep = float(rr.bottom) / h;
        if (cutLeft + cutRight >= 1.0f || cutTop >= keep) skipped = true;
      }
      if (!skipped && single) {
        skipped = localX + w < float(box.left) || h < float(box.top) ||
                  localX > float(text.m_textWidth) - float(box.right) ||
                  float(box.bottom) > float(text.m_textHeight);
      }
      if (!skipped) {
        if (localX + w > text.m_fLimitWidth) {
          if (single) break;
          penX = originX;
          penY += h;
          localX = 0.0f;
        }
        const SQuad whole = GlyphQuad(info, penX, penY);
        const float du = whole.u1 - whole.u0, dv = whole.v1 - whole.v0;
        SQuad q = whole;
        q.x0 += cutLeft * w;
        q.u0 += cutLeft * du;
        q.x1 -= cutRight * w;
        q.u1 -= cutRight * du;
        q.y0 = whole.y0 + cutTop * h;
        q.v0 = whole.v0 + cutTop * dv;
        q.y1 = whole.y0 + keep * h;
        q.v1 = whole.v0 + keep * dv;
        if (ClipGlyph(clip, q)) AddQuad(fontTexture, info, q, colors[i]);
      }
      penX += advance;
      localX += advance;
    }
  }
};

void CGraphicTextInstance::AllowWideQuads(int widestStore) {
#if defined(__x86_64__)
  s_quadStore = std::min(widestStore, s_processorQuadStore);
#else
  (void)widestStore;
#endif
}

void CGraphicTextInstance::Render(const RECT* clip) {
  NerimLinearText linear;
  if (!m_isUpdate) return;
  CGraphicText* text = m_roText.GetPointer();
  if (!text || !CStateManager::ms_singleton) return;
  CGraphicFontTexture* fontTexture = text->GetFontTexturePointer();
  if (!fontTexture->HasFont()) return;  // the text's IsEmpty, without its two virtual calls
  CStateManager& state = CStateManager::Instance();

  const bool rightToLeft = GetDefaultCodePage() == kArabicCodePage;
  float ax = m_v3Position.x;
  float ay = m_v3Position.y + 1.0f;
  const int halfWidth = m_textWidth / 2;
  switch (m_hAlign) {
    case HORIZONTAL_ALIGN_CENTER:
      ax -= float(halfWidth);
      break;
    case HORIZONTAL_ALIGN_RIGHT:
      if (!rightToLeft) ax -= float(m_textWidth);
      break;
    default:
      if (rightToLeft) ax -= float(m_textWidth);
      break;
  }
  int verticalOffset = 0;
  if (m_vAlign == VERTICAL_ALIGN_CENTER)
    verticalOffset = m_textHeight / 2;
  else if (m_vAlign == VERTICAL_ALIGN_BOTTOM)
    verticalOffset = m_textHeight;
  ay -= float(verticalOffset);

  STextRender render{*this, fontTexture, clip, FloorOf(ax), FloorOf(ay)};

  ResetBatch();
  state.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  state.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  const DWORD fog = state.GetRenderState(D3DRS_FOGENABLE);
  const DWORD lighting = state.GetRenderState(D3DRS_LIGHTING);
  state.SetRenderState(D3DRS_FOGENABLE, FALSE);
  state.SetRenderState(D3DRS_LIGHTING, FALSE);
  state.SetFVF(CGraphicBase::PDT_FVF);
  state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);

  const size_t count = m_pCharInfoVector.size();
  size_t first = m_startPos;
  size_t end = std::min<size_t>(m_endPos, count);
  const bool editLine = !m_isMultiLine && m_isCursor && m_isOutline;
  if (!(editLine && first < end)) {
    first = 0;
    end = count;
  }
  if (m_isOutline) {
    if (editLine) {
      const int cursor = s_inputCursor ? s_inputCursor() : int(count);
      const size_t c = size_t(std::clamp<int64_t>(cursor, 0, int64_t(count)));
      if (c < first) {
        first = c;
      } else if (c > end) {
        end = c;
        const size_t k = std::min(count - 1, c);
        if (float(m_pCharInfoVector[k]->width) > m_fLimitWidth) {
          first = k + 1;
        } else {
          first = 0;
          float sum = m_pCharInfoVector[k]->step;
          for (size_t j = k; j-- > 0;) {
            if (float(m_pCharInfoVector[j]->width) + sum > m_fLimitWidth) {
              first = j + 1;
              break;
            }
            sum += m_pCharInfoVector[j]->step;
          }
        }
      }
    }
    render.OutlinePass(first, end);
  }
  render.GlyphPass(first, end);
  FlushBatch();
  if (editLine) {
    m_startPos = WORD(std::min<size_t>(first, 0xFFFF));
    m_endPos = WORD(std::min<size_t>(end, 0xFFFF));
  }

  if (m_isCursor) {
    const int cursor = s_inputCursor ? s_inputCursor() : int(count);
    const size_t c = size_t(std::clamp<int64_t>(cursor, 0, int64_t(count)));
    float localX = 0.0f, lineOffset = 0.0f, tallest = 0.0f;
    for (size_t i = first; i < c; ++i) {
      const SCharacterInfomation* info = m_pCharInfoVector[i];
      tallest = std::max(tallest, float(info->height));
      if (localX + float(info->width) > m_fLimitWidth) {
        localX = 0.0f;
        lineOffset += tallest;
      }
      localX += info->step;
    }
    float left = localX + m_v3Position.x;
    if (rightToLeft) left -= float(m_textWidth);
    // The vertical alignment moves the whole bar, so it stays one line high.
    const float top = lineOffset + m_v3Position.y - float(verticalOffset);
    nerim::image::DrawRect(left, top, left + 2.0f, top + float(m_textHeight), 0.0f, 0.0f, 0.0f, 0.0f,
                           0xFFFFFFFF, nullptr);
  }

  state.RestoreRenderState(D3DRS_SRCBLEND);
  state.RestoreRenderState(D3DRS_DESTBLEND);
  state.SetRenderState(D3DRS_FOGENABLE, fog);
  state.SetRenderState(D3DRS_LIGHTING, lighting);

  if (!m_hyperlinkVector.empty()) {
    const float scale = g_fNerimUIS != 0.0f ? g_fNerimUIS : 1.0f;
    int lx = nerim::image::TruncToInt(float(nerim::image::TruncToInt((float(gs_mx) - g_fNerimUIX) / scale)) -
                                      m_v3Position.x);
    int ly = nerim::image::TruncToInt(float(nerim::image::TruncToInt((float(gs_my) - g_fNerimUIY) / scale)) -
                                      m_v3Position.y);
    if (rightToLeft) {
      lx = -lx;
      ly = int(m_textHeight) - ly;
    }
    if (lx >= 0 && lx < int(m_textWidth) && ly >= 0 && ly < int(m_textHeight)) {
      for (const SHyperlink& link : m_hyperlinkVector) {
        if (link.sx <= lx && lx < link.ex) {
          gs_hyperlinkText = link.text;
          break;
        }
      }
    }
  }

  for (const SEmoji& emoji : m_emojiVector) {
    if (!emoji.pInstance) continue;
    emoji.pInstance->SetPosition(render.originX + float(emoji.x),
                                 render.originY + 7.0f - float(emoji.pInstance->GetHeight() / 2));
    emoji.pInstance->Render();
  }
}
