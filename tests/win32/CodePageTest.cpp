// Conversions between code pages and wide characters: the ten single-byte tables (checked
// against the host's iconv as an independent reference), the default code page, code pages
// without a table, UTF-8 in both directions with its malformed input, and the buffer rules.
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "windows.h"

namespace {

// Drives MultiByteToWideChar and WideCharToMultiByte, mostly out and back, and compares elements,
// bytes, returned counts and the used-default flag. ToWide and ToBytes wrap the two calls for
// whole strings, while TableOf reads the conversion tables directly so results can be compared
// with the data behind them. One wide element stands for one whole code point, so wchar_t must be
// wider than 16 bits here. The list below must have the order of g_zibarCodePages, because the
// iconv test pairs the two by index.
const UINT kTablePages[kZibarCodePageCount] = {874, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258};

// Eight spare elements are enough, since no byte yields more than one element in either a
// single-byte page or UTF-8. The explicit length makes NUL bytes ordinary input. A failed call
// returns 0 and so gives an empty string, which callers notice through the size.
std::wstring ToWide(const std::string& bytes, UINT codePage) {
  std::wstring out(bytes.size() + 8, L'\0');
  const int n = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                    static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Four bytes per element is the longest UTF-8 form, so the buffer fits whichever page is asked
// for. The two optional arguments stand in the opposite order to the API's own, where the default
// character comes before the flag.
std::string ToBytes(const std::wstring& text, UINT codePage, BOOL* usedDefault = nullptr,
                    const char* defaultChar = nullptr) {
  std::string out(text.size() * 4 + 8, '\0');
  const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                    static_cast<int>(out.size()), defaultChar, usedDefault);
  out.resize(static_cast<size_t>(n));
  return out;
}

// Each code point becomes one element, without surrogate pairs: 0x1F600 stays a single value. Zero
// is kept like any other element, which lets a test spell out a terminator.
std::wstring Wide(std::initializer_list<uint32_t> codePoints) {
  std::wstring out;
  for (uint32_t c : codePoints) out.push_back(static_cast<wchar_t>(c));
  return out;
}

// Returns a pointer into the global table, or null for a page that has none. Entry 0 belongs to
// byte 0x80, so callers index with the byte minus 0x80.
const uint16_t* TableOf(UINT codePage) {
  for (const SZibarCodePage& page : g_zibarCodePages) {
    if (page.codePage == codePage) return page.upperHalf;
  }
  return nullptr;
}

// ---- The single-byte tables ----

// The generated tables hold exactly what the host's iconv says about each byte; a byte it
// rejects is undefined in that code page and keeps the code point of its own number.
TEST(CodePageTables, AgreeWithTheHostsIconv) {
  for (int i = 0; i < kZibarCodePageCount; ++i) {
    SCOPED_TRACE(kTablePages[i]);
    ASSERT_EQ(kTablePages[i], g_zibarCodePages[i].codePage) << "tables keep their order";
    const std::string name = "CP" + std::to_string(kTablePages[i]);
    // Naming the byte order keeps iconv from writing a byte order mark, so one character comes out
    // as exactly four bytes.
    iconv_t cd = iconv_open("UTF-32LE", name.c_str());
    ASSERT_NE(reinterpret_cast<iconv_t>(-1), cd) << name;
    for (int b = 0x80; b <= 0xFF; ++b) {
      // Returns the descriptor to its initial state, so a byte that was rejected or held back in
      // the previous round cannot affect this one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char in = static_cast<char>(b);
      char* inPtr = &in;
      size_t inLeft = 1;
      unsigned char out[16] = {};
      char* outPtr = reinterpret_cast<char*>(out);
      size_t outLeft = sizeof(out);
      size_t converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
      // Code pages that compose with a following mark hold the character back until a flush.
      if (converted != static_cast<size_t>(-1)) converted = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
      uint32_t expected = static_cast<uint32_t>(b);
      // Only a successful conversion that wrote exactly one code point replaces the fallback. If
      // the flush above fails, converted holds that failure and the byte's own number stays
      // expected.
      if (converted != static_cast<size_t>(-1) && sizeof(out) - outLeft == 4) {
        // Puts the little-endian bytes together: 31 01 00 00 gives 0x0131. The top byte is widened
        // to unsigned first, because shifting it by 24 as an int could run into the sign bit.
        expected = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
      }
      ASSERT_EQ(expected, g_zibarCodePages[i].upperHalf[b - 0x80]) << "byte " << std::hex << b;
    }
    iconv_close(cd);
  }
}

// Takes each upper byte alone through both calls with one-element buffers. The way out is checked
// against the table, the way back against the lowest byte that has the same code unit.
TEST(CodePageTables, EveryUpperByteRoundTripsBothWays) {
  for (UINT codePage : kTablePages) {
    SCOPED_TRACE(codePage);
    const uint16_t* table = TableOf(codePage);
    ASSERT_NE(nullptr, table);
    for (int b = 0x80; b <= 0xFF; ++b) {
      SCOPED_TRACE(b);
      const char byte = static_cast<char>(b);
      wchar_t wide = 0;
      ASSERT_EQ(1, MultiByteToWideChar(codePage, 0, &byte, 1, &wide, 1));
      ASSERT_EQ(static_cast<wchar_t>(table[b - 0x80]), wide);

      // The first byte holding that code unit comes back (a later duplicate maps to it too).
      int first = b - 0x80;
      for (int k = 0; k < 128; ++k) {
        if (table[k] == table[b - 0x80]) {
          first = k;
          break;
        }
      }
      char back = 0;
      // Starts as TRUE so that the FALSE expected below proves the call wrote the flag.
      BOOL usedDefault = TRUE;
      ASSERT_EQ(1, WideCharToMultiByte(codePage, 0, &wide, 1, &back, 1, nullptr, &usedDefault));
      ASSERT_EQ(static_cast<char>(0x80 + first), back);
      ASSERT_EQ(FALSE, usedDefault);
    }
  }
}

TEST(CodePageTables, WholeUpperHalfAndAsciiConvertInOneCall) {
  std::string bytes;
  // Byte 0 is included, so the conversion must go by the given length and not stop at a NUL.
  for (int b = 0; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
  for (UINT codePage : kTablePages) {
    SCOPED_TRACE(codePage);
    const std::wstring wide = ToWide(bytes, codePage);
    ASSERT_EQ(256u, wide.size());
    for (int b = 0; b < 0x80; ++b) ASSERT_EQ(static_cast<wchar_t>(b), wide[b]);
    BOOL usedDefault = TRUE;
    const std::string back = ToBytes(wide, codePage, &usedDefault);
    EXPECT_EQ(FALSE, usedDefault);
    ASSERT_EQ(256u, back.size());
    // Compares what the returned byte means, not the byte itself: where two bytes share a code
    // unit, the way back may give the other one.
    for (int b = 0; b <= 0xFF; ++b) ASSERT_EQ(wide[b], ToWide(back.substr(b, 1), codePage)[0]) << b;
  }
}

// ---- Code-page choice ----

TEST(CodePageChoice, DefaultPagesAreTurkishAndOthersHaveNoTable) {
  struct Case {
    const char* name;
    UINT codePage;
    unsigned char byte;
    wchar_t wide;
  };
  // The bytes are picked to tell pages apart. 0xFD is U+0131 in 1254 but U+00FD where a page has
  // no table and the byte keeps its own number. 949 and 932 therefore convert byte by byte here,
  // with no double-byte characters.
  const Case kCases[] = {
      {"CP_ACP", CP_ACP, 0xFD, 0x0131},
      {"CP_OEMCP", CP_OEMCP, 0xFD, 0x0131},
      {"CP_THREAD_ACP", CP_THREAD_ACP, 0xD0, 0x011E},
      {"1254 itself", 1254, 0xDE, 0x015E},
      {"CP_MACCP has no table", CP_MACCP, 0xFD, 0x00FD},
      {"949 has no table", 949, 0xFD, 0x00FD},
      {"932 has no table", 932, 0x80, 0x0080},
      {"1252", 1252, 0x80, 0x20AC},
      {"1251", 1251, 0xE0, 0x0430},
      {"874", 874, 0xA1, 0x0E01},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const char byte = static_cast<char>(c.byte);
    wchar_t wide = 0;
    ASSERT_EQ(1, MultiByteToWideChar(c.codePage, 0, &byte, 1, &wide, 1));
    EXPECT_EQ(c.wide, wide);
    char back = 0;
    BOOL usedDefault = TRUE;
    // The same page must also encode the character back to its byte, so both directions have to
    // resolve the CP_ constants alike.
    ASSERT_EQ(1, WideCharToMultiByte(c.codePage, 0, &wide, 1, &back, 1, nullptr, &usedDefault));
    EXPECT_EQ(static_cast<char>(c.byte), back);
    EXPECT_EQ(FALSE, usedDefault);
  }
}

TEST(CodePageChoice, UnmappableCharactersTakeTheReplacementByte) {
  struct Case {
    const char* name;
    UINT codePage;
    uint32_t element;
    const char* defaultChar;
    char byte;
    BOOL usedDefault;
  };
  // A single char with no NUL after it: the default character is passed as the address of one
  // byte, not as a string.
  static const char kStar = '*';
  // The flag, not the byte, tells a real question mark from a replacement. The twin 0x120AC has
  // 0x20AC in its low 16 bits, so a lookup that cut the element to 16 bits would wrongly return
  // 0x80. Likewise 0xFFFFFF80 cut to its low byte would pass for Latin-1.
  const Case kCases[] = {
      {"euro in 1254", 1254, 0x20AC, nullptr, static_cast<char>(0x80), FALSE},
      {"ideograph in 1254", 1254, 0x4E00, nullptr, '?', TRUE},
      {"own default byte", 1254, 0x4E00, &kStar, '*', TRUE},
      {"ascii is never a default", 1254, '?', nullptr, '?', FALSE},
      {"undefined 1252 position", 1252, 0x0081, nullptr, static_cast<char>(0x81), FALSE},
      // Only the whole element may match a 16-bit table entry.
      {"plane-1 twin of the euro", 1254, 0x120AC, nullptr, '?', TRUE},
      {"negative element", 1254, 0xFFFFFFFFu, nullptr, '?', TRUE},
      {"latin-1 without a table", 949, 0x00E7, nullptr, static_cast<char>(0xE7), FALSE},
      {"beyond latin-1 without a table", 949, 0x0131, nullptr, '?', TRUE},
      {"negative element without a table", 949, 0xFFFFFF80u, nullptr, '?', TRUE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const wchar_t wide = static_cast<wchar_t>(c.element);
    char out = 0;
    // 7 is neither TRUE nor FALSE, so each expected result requires the call to store the flag.
    BOOL usedDefault = 7;
    ASSERT_EQ(1, WideCharToMultiByte(c.codePage, 0, &wide, 1, &out, 1, c.defaultChar, &usedDefault));
    EXPECT_EQ(c.byte, out);
    EXPECT_EQ(c.usedDefault, usedDefault);
  }
}

// ---- Buffer and length rules of the single-byte pages ----

TEST(SingleByteBuffers, SizeQueriesShortBuffersAndTerminators) {
  // The literal's own NUL makes this four bytes, matching the four elements of wide. Length 3
  // leaves the terminator out and length -1 takes it in.
  const char bytes[] = "ab\xFD";
  const wchar_t wide[] = {L'a', L'b', 0x0131, 0};

  // Size queries write nothing.
  wchar_t wout[8];
  std::wmemset(wout, L'x', 8);
  // Either a zero output size or a null output pointer makes the call a size query, even if the
  // other argument looks usable.
  EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, bytes, 3, wout, 0));
  EXPECT_EQ(3, MultiByteToWideChar(CP_ACP, 0, bytes, 3, nullptr, 8));
  EXPECT_EQ(4, MultiByteToWideChar(CP_ACP, 0, bytes, -1, nullptr, 0));
  EXPECT_EQ(L'x', wout[0]);
  char out[8];
  std::memset(out, 'x', 8);
  EXPECT_EQ(3, WideCharToMultiByte(CP_ACP, 0, wide, 3, out, 0, nullptr, nullptr));
  EXPECT_EQ(4, WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr));
  EXPECT_EQ('x', out[0]);

  // One element short: 0 with ERROR_INSUFFICIENT_BUFFER, nothing written.
  SetLastError(0);
  EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, bytes, 3, wout, 2));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ(L'x', wout[0]);
  SetLastError(0);
  EXPECT_EQ(0, WideCharToMultiByte(1254, 0, wide, 3, out, 2, nullptr, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  EXPECT_EQ('x', out[0]);
  SetLastError(0);
  // A negative output size counts as too small a buffer, not as a size query.
  EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, bytes, 3, wout, -1));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());

  // Length -1 converts the terminator too.
  ASSERT_EQ(4, MultiByteToWideChar(CP_ACP, 0, bytes, -1, wout, 8));
  EXPECT_EQ(std::wstring(wide, 4), std::wstring(wout, 4));
  ASSERT_EQ(4, WideCharToMultiByte(CP_ACP, 0, wide, -1, out, 8, nullptr, nullptr));
  EXPECT_EQ(std::string(bytes, 4), std::string(out, 4));

  // A null source gives 0 in both directions, even with length -1, where the length would have to
  // come from the text itself.
  EXPECT_EQ(0, MultiByteToWideChar(CP_ACP, 0, nullptr, -1, wout, 8));
  BOOL usedDefault = 7;
  EXPECT_EQ(0, WideCharToMultiByte(CP_ACP, 0, nullptr, -1, out, 8, nullptr, &usedDefault));
}

// ---- UTF-8 ----

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::wstring wide;
};

const std::vector<Utf8Case>& Utf8DecodeCases() {
  // Built once on the first call and then shared by reference. An 'A' after an escape is written
  // \x41, since a plain A would be read as another hex digit of that escape. The ill-formed cases
  // sit just past the valid limits: C0 AF would decode to a slash, ED A0 80 to the surrogate
  // U+D800 and F4 90 80 80 to 0x110000. Each of their bytes counts separately, so the last one
  // gives four U+FFFD.
  static const std::vector<Utf8Case> kCases = {
      {"ascii", "Az", L"Az"},
      {"two bytes", "\xC3\xA7", Wide({0xE7})},
      {"three bytes", "\xE2\x82\xAC", Wide({0x20AC})},
      {"four bytes", "\xF0\x9F\x98\x80", Wide({0x1F600})},
      {"smallest two-byte", "\xC2\x80", Wide({0x80})},
      {"largest two-byte", "\xDF\xBF", Wide({0x7FF})},
      {"smallest three-byte", "\xE0\xA0\x80", Wide({0x800})},
      {"last before surrogates", "\xED\x9F\xBF", Wide({0xD7FF})},
      {"first after surrogates", "\xEE\x80\x80", Wide({0xE000})},
      {"largest three-byte", "\xEF\xBF\xBF", Wide({0xFFFF})},
      {"smallest four-byte", "\xF0\x90\x80\x80", Wide({0x10000})},
      {"largest code point", "\xF4\x8F\xBF\xBF", Wide({0x10FFFF})},
      {"mixed text", "I\xC4\xB1k\xE2\x82\xAC", Wide({'I', 0x131, 'k', 0x20AC})},
      // Ill-formed input: each broken byte becomes U+FFFD on its own and decoding goes on.
      {"cut at the end", "\xE2\x82", Wide({0xFFFD, 0xFFFD})},
      {"cut by ascii", "\xE2\x82\x41", Wide({0xFFFD, 0xFFFD, 'A'})},
      {"two-byte cut by ascii", "\xC3\x41", Wide({0xFFFD, 'A'})},
      {"lone continuation", "\x80", Wide({0xFFFD})},
      {"continuation then ascii", "\xBF\x41", Wide({0xFFFD, 'A'})},
      {"bad middle byte", "\xE2\x28\xA1", Wide({0xFFFD, '(', 0xFFFD})},
      {"bad third of four", "\xF0\x9F\x41\x80", Wide({0xFFFD, 0xFFFD, 'A', 0xFFFD})},
      {"overlong slash C0", "\xC0\xAF", Wide({0xFFFD, 0xFFFD})},
      {"overlong C1", "\xC1\xBF", Wide({0xFFFD, 0xFFFD})},
      {"overlong three-byte", "\xE0\x80\xAF", Wide({0xFFFD, 0xFFFD, 0xFFFD})},
      {"overlong four-byte", "\xF0\x80\x80\xAF", Wide({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
      {"high surrogate", "\xED\xA0\x80", Wide({0xFFFD, 0xFFFD, 0xFFFD})},
      {"low surrogate", "\xED\xBF\xBF", Wide({0xFFFD, 0xFFFD, 0xFFFD})},
      {"above U+10FFFF", "\xF4\x90\x80\x80", Wide({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
      {"lead F5", "\xF5\x80\x80\x80", Wide({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
      {"five-byte form", "\xF8\x88\x80\x80\x80", Wide({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
      {"FE FF", "\xFE\xFF", Wide({0xFFFD, 0xFFFD})},
      {"valid after invalid", "\x80\xE2\x82\xAC", Wide({0xFFFD, 0x20AC})},
  };
  return kCases;
}

TEST(Utf8Decode, ValidAndMalformedSequences) {
  for (const Utf8Case& c : Utf8DecodeCases()) {
    SCOPED_TRACE(c.name);
    const int length = static_cast<int>(c.bytes.size());
    EXPECT_EQ(static_cast<int>(c.wide.size()),
              MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), length, nullptr, 0));
    // Two elements more than the call is told about: the first of them is the guard checked below.
    std::wstring out(c.wide.size() + 2, L'x');
    ASSERT_EQ(
        static_cast<int>(c.wide.size()),
        MultiByteToWideChar(CP_UTF8, 0, c.bytes.data(), length, out.data(), static_cast<int>(c.wide.size())));
    EXPECT_EQ(c.wide, out.substr(0, c.wide.size()));
    EXPECT_EQ(L'x', out[c.wide.size()]) << "wrote past the output";
    // With length -1 the terminator is converted and counted too.
    EXPECT_EQ(static_cast<int>(c.wide.size()) + 1,
              MultiByteToWideChar(CP_UTF8, 0, c.bytes.c_str(), -1, nullptr, 0));
  }
}

TEST(Utf8Decode, TerminatorLengthZeroAndShortOutput) {
  wchar_t out[4] = {L'x', L'x', L'x', L'x'};
  ASSERT_EQ(3, MultiByteToWideChar(CP_UTF8, 0, "a\xC3\xA7", -1, out, 4));
  EXPECT_EQ(Wide({'a', 0xE7, 0}), std::wstring(out, 3));

  // Length 0 is not a way to ask for the terminator; it converts nothing and returns 0.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", 0, out, 4));

  // Three code points into two elements: 0, and nothing beyond the two.
  std::wmemset(out, L'x', 4);
  // Only the element past the stated size is checked. Unlike the single-byte pages, where a short
  // buffer stays untouched, the first two elements may have been written here.
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "a\xC3\xA7z", 4, out, 2));
  EXPECT_EQ(L'x', out[2]);
  // A negative output size never lets the call write.
  std::wmemset(out, L'x', 4);
  EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", 3, out, -1));
  EXPECT_EQ(L'x', out[0]);
}

TEST(Utf8Encode, CodePointsAndInvalidElements) {
  struct Case {
    const char* name;
    uint32_t element;
    std::string bytes;
  };
  // The valid rows stand on both sides of each change in length: 0x7F takes one byte and 0x80 two,
  // 0xFFFF takes three and 0x10000 four. Surrogates and values outside the Unicode range are
  // encoded as U+FFFD, the bytes EF BF BD.
  const Case kCases[] = {
      {"ascii", 'A', "A"},
      {"last one-byte", 0x7F, "\x7F"},
      {"first two-byte", 0x80, "\xC2\x80"},
      {"c cedilla", 0xE7, "\xC3\xA7"},
      {"last two-byte", 0x7FF, "\xDF\xBF"},
      {"first three-byte", 0x800, "\xE0\xA0\x80"},
      {"euro", 0x20AC, "\xE2\x82\xAC"},
      {"last three-byte", 0xFFFF, "\xEF\xBF\xBF"},
      {"first four-byte", 0x10000, "\xF0\x90\x80\x80"},
      {"emoji", 0x1F600, "\xF0\x9F\x98\x80"},
      {"largest", 0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {"high surrogate", 0xD800, "\xEF\xBF\xBD"},
      {"low surrogate", 0xDFFF, "\xEF\xBF\xBD"},
      {"above U+10FFFF", 0x110000, "\xEF\xBF\xBD"},
      {"negative", 0xFFFFFFFFu, "\xEF\xBF\xBD"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const wchar_t wide = static_cast<wchar_t>(c.element);
    EXPECT_EQ(static_cast<int>(c.bytes.size()),
              WideCharToMultiByte(CP_UTF8, 0, &wide, 1, nullptr, 0, nullptr, nullptr));
    BOOL usedDefault = TRUE;
    EXPECT_EQ(c.bytes, ToBytes(std::wstring(1, wide), CP_UTF8, &usedDefault));
    // In UTF-8 the flag is FALSE even when U+FFFD was substituted, so it cannot be used to detect
    // a replaced element.
    EXPECT_EQ(FALSE, usedDefault);
  }
}

TEST(Utf8Encode, ShortOutputAndTerminator) {
  const wchar_t euro[] = {0x20AC, 0};
  char out[8];
  std::memset(out, 'x', sizeof(out));
  // The euro needs three bytes and only two are offered, so the call fails without writing a part
  // of the character.
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, euro, 1, out, 2, nullptr, nullptr));
  EXPECT_EQ(std::string(8, 'x'), std::string(out, 8))
      << "a character that does not fit leaves no bytes behind";
  // Exactly three bytes are enough, because an explicit length neither adds a terminator nor needs
  // room for one.
  ASSERT_EQ(3, WideCharToMultiByte(CP_UTF8, 0, euro, 1, out, 3, nullptr, nullptr));
  ASSERT_EQ(4, WideCharToMultiByte(CP_UTF8, 0, euro, -1, out, 8, nullptr, nullptr));
  EXPECT_EQ(std::string("\xE2\x82\xAC", 4), std::string(out, 4));
  EXPECT_EQ(0, WideCharToMultiByte(CP_UTF8, 0, euro, 0, out, 8, nullptr, nullptr));
}

// Every scalar value survives the trip out and back; the tables above pin the byte forms.
TEST(Utf8RoundTrip, EveryScalarValue) {
  std::wstring all;
  // Starts at 1, so the text has no NUL, and leaves out the surrogates, which would come back as
  // U+FFFD.
  for (uint32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c < 0xD800 || c > 0xDFFF) all.push_back(static_cast<wchar_t>(c));
  }
  const std::string bytes = ToBytes(all, CP_UTF8);
  // Counts bytes by encoded length: 127 code points of one byte, 1920 of two, 61440 of three and
  // 1048576 of four, 4382591 bytes in all. The second 0x800 taken from the three-byte range is the
  // surrogate block skipped above.
  ASSERT_EQ(0x7Fu + 0x780u * 2 + (0x10000u - 0x800u - 0x800u) * 3 + 0x100000u * 4, bytes.size());
  std::wstring back(all.size(), L'\0');
  ASSERT_EQ(static_cast<int>(all.size()),
            MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), back.data(),
                                static_cast<int>(back.size())));
  // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of more than a million
  // elements.
  EXPECT_TRUE(all == back);
}

}  // namespace
