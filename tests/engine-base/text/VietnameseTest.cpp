/*
 * Checks the conversion between wide text and Windows-1258 bytes, where a toned Vietnamese letter
 * is one wide character on one side and a base byte followed by a tone byte on the other. The
 * table tests go through the local VietnameseDecode and Encode, which supply buffers large enough
 * for their input. The round trip and the byte table also use the Win32 conversions as a
 * reference. The remaining tests call the engine functions directly to pin down lengths,
 * capacities and the routing by code page.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "Util.h"

namespace {

std::wstring VietnameseDecode(const std::string& bytes) {
  // One wide character per byte is enough, as a tone byte merges with its base, stands alone or is
  // dropped.
  std::vector<wchar_t> out(bytes.size() + 1, L'#');
  const int n = EL_String_Decode_Vietnamese(bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                            static_cast<int>(out.size()));
  // Built from the returned count, not from a terminator, so a wrong count changes the result.
  return std::wstring(out.data(), static_cast<size_t>(n));
}

std::string Encode(const std::wstring& text) {
  // A composed letter needs two bytes, its base and its tone, so twice the length covers the worst
  // case.
  std::vector<char> out(text.size() * 2 + 1, '#');
  const int n = EL_String_Encode_Vietnamese(text.data(), static_cast<int>(text.size()), out.data(),
                                            static_cast<int>(out.size()));
  return std::string(out.data(), static_cast<size_t>(n));
}

// Makes bytes outside ASCII readable in failure messages: "a\xD2" becomes "61 D2 ".
std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  // The unsigned type matters: a negative char would be sign-extended and print as FFFFFFD2
  // instead of D2.
  for (unsigned char b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  return out;
}

TEST(VietnameseCodecTest, DecodeComposesToneMarks) {
  struct Case {
    const char* name;
    std::string bytes;
    std::wstring text;
  };
  // A tone combines only with the letter directly before it, and only if that letter has no tone
  // yet: 'a' and 0xD2 give 0x1EA3. With nothing before it, the tone stays as a combining mark;
  // elsewhere it is dropped. Some literals are split because a following 'b', '2' or 'a' would be
  // read as part of the hex escape.
  const Case kCases[] = {
      {"a, hook above, b", "a\xD2" "b", {0x1EA3, L'b'}},
      {"A acute", "A\xEC", {0x00C1}},
      {"u horn, dot below", "\xFD\xF2", {0x1EF1}},
      {"A breve, tilde", "\xC3\xDE", {0x1EB4}},
      {"e circumflex, grave", "\xEA\xCC", {0x1EC1}},
      {"y, tilde", "y\xDE", {0x1EF9}},
      {"a tone after a digit is dropped", "1\xEC" "2", {L'1', L'2'}},
      {"a tone at the very start stays", "\xEC" "a", {0x0301, L'a'}},
      {"a second tone is dropped", "a\xEC\xCC", {0x00E1}},
      {"a tone after a composed letter is dropped", "\xC1\xEC", {0x00C1}},
      {"two tones at the start: the second is dropped", "\xEC\xCC", {0x0301}},
      {"undefined bytes keep their value", "\x80\x81\x8D\x9E", {0x20AC, 0x0081, 0x008D, 0x009E}},
      {"dong and d with stroke", "\xD0\xF0\xFE", {0x0110, 0x0111, 0x20AB}},
      {"ascii", "Xin chao", L"Xin chao"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(VietnameseDecode(c.bytes), c.text);
  }
}

TEST(VietnameseCodecTest, EncodeSplitsComposedLetters) {
  struct Case {
    const char* name;
    std::wstring text;
    std::string bytes;
  };
  // Encoding is not an exact inverse of decoding. Byte 0x80 decodes to 0x20AC, which encodes to
  // nothing, and both 0x0110 and 0x00D0 encode to 0xD0, which decodes to 0x0110.
  const Case kCases[] = {
      {"a with hook above", {0x1EA3}, "a\xD2"},
      {"A with grave (a Latin-1 letter, still split)", {0x00C0}, "A\xCC"},
      {"o horn with dot below", {0x1EE3}, "\xF5\xF2"},
      {"A circumflex with acute", {0x1EA4}, "\xC2\xEC"},
      {"letters without tone", {0x0102, 0x0103, 0x01A0, 0x01A1, 0x01AF, 0x01B0}, "\xC3\xE3\xD5\xF5\xDD\xFD"},
      {"d with stroke and dong", {0x0110, 0x0111, 0x20AB}, "\xD0\xF0\xFE"},
      {"curly double quotes", {0x201C, L'x', 0x201D}, "\"x\""},
      {"euro sign has no byte", {0x20AC}, ""},
      {"left single quote has no byte", {0x2018}, ""},
      {"other characters below 256 keep their value", {L'a', 0x00D0, 0x00FF}, "a\xD0\xFF"},
      {"others are dropped", {0x4E00, L'b', static_cast<wchar_t>(-1)}, "b"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Hex(Encode(c.text)), Hex(c.bytes));
  }
}

TEST(VietnameseCodecTest, EveryComposedLetterRoundTrips) {
  // Twelve vowels, each in upper and lower case.
  const wchar_t kBases[] = {0x0041, 0x0061, 0x0102, 0x0103, 0x00C2, 0x00E2, 0x0045, 0x0065,
                            0x00CA, 0x00EA, 0x0049, 0x0069, 0x004F, 0x006F, 0x00D4, 0x00F4,
                            0x01A0, 0x01A1, 0x0055, 0x0075, 0x01AF, 0x01B0, 0x0059, 0x0079};
  // Runs parallel to kTones: the same index must name the same tone in both arrays. kTones only
  // labels failures.
  const char kToneBytes[] = {'\xEC', '\xCC', '\xD2', '\xDE', '\xF2'};
  const int kTones[] = {0x0301, 0x0300, 0x0309, 0x0303, 0x0323};
  int composed = 0;
  for (wchar_t base : kBases) {
    // The base's own byte, through the platform's Windows-1258 table.
    char baseByte = 0;
    ASSERT_EQ(WideCharToMultiByte(1258, 0, &base, 1, &baseByte, 1, nullptr, nullptr), 1);
    for (int t = 0; t < 5; ++t) {
      SCOPED_TRACE(std::to_string(base) + " tone " + std::to_string(kTones[t]));
      const std::string bytes = std::string(1, baseByte) + kToneBytes[t];
      const std::wstring letter = VietnameseDecode(bytes);
      // Length 1 alone would also fit a dropped tone, so the next check requires the letter to
      // differ from its base.
      ASSERT_EQ(letter.size(), 1u);
      EXPECT_NE(letter[0], base);
      EXPECT_EQ(Encode(letter), bytes);
      ++composed;
    }
  }
  // 24 bases times 5 tones; update this number when either list changes.
  EXPECT_EQ(composed, 120);
}

TEST(VietnameseCodecTest, ByteTableAgreesWithThePlatformCodePage) {
  for (int b = 1; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    wchar_t ours = 0, platform = 0;
    // Each byte is converted alone, so the tone bytes have no letter to join and come out as
    // combining marks, like the platform's.
    ASSERT_EQ(EL_String_Decode_Vietnamese(&byte, 1, &ours, 1), 1);
    ASSERT_EQ(MultiByteToWideChar(1258, 0, &byte, 1, &platform, 1), 1);
    EXPECT_EQ(ours, platform) << "byte " << b;
  }
}

TEST(VietnameseCodecTest, LengthAndCapacityConventions) {
  // The '#' fill shows which elements a call has written.
  wchar_t wide[8];
  std::fill(std::begin(wide), std::end(wide), L'#');
  // Negative length: the terminator is converted too.
  EXPECT_EQ(EL_String_Decode_Vietnamese("a\xD2", -1, wide, 8), 2);
  // The count of 2 is the composed letter plus the converted terminator.
  EXPECT_EQ(wide[0], 0x1EA3);
  EXPECT_EQ(wide[1], L'\0');
  EXPECT_EQ(EL_String_Decode_Vietnamese("abc", 0, wide, 8), 0);
  // Null input gives 0 even with a negative length, which would otherwise ask for a search for the
  // terminator.
  EXPECT_EQ(EL_String_Decode_Vietnamese(nullptr, -1, wide, 8), 0);
  // Output past the capacity is dropped.
  std::fill(std::begin(wide), std::end(wide), L'#');
  // A full output is no error here: the call returns the 2 characters that fit and adds no
  // terminator.
  EXPECT_EQ(EL_String_Decode_Vietnamese("abcd", 4, wide, 2), 2);
  EXPECT_EQ(wide[1], L'b');
  EXPECT_EQ(wide[2], L'#');
  // A null output returns 0 and not the size needed, so these functions cannot be used to measure
  // a buffer first.
  EXPECT_EQ(EL_String_Decode_Vietnamese("abcd", 4, nullptr, 4), 0);

  char bytes[8];
  std::fill(std::begin(bytes), std::end(bytes), '#');
  EXPECT_EQ(EL_String_Encode_Vietnamese(L"\x1EA3", -1, bytes, 8), 3);
  // The explicit length keeps the final zero in the comparison; a plain literal would end before
  // it.
  EXPECT_EQ(std::string(bytes, 3), std::string("a\xD2\0", 3));
  EXPECT_EQ(EL_String_Encode_Vietnamese(L"ab", 0, bytes, 8), 0);
  // A composed letter at the edge writes its base only.
  std::fill(std::begin(bytes), std::end(bytes), '#');
  // x takes the first byte and the base a the second, so the tone 0xD2 has no room and is lost
  // without an error.
  EXPECT_EQ(EL_String_Encode_Vietnamese(L"x\x1EA3", 2, bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 3), "xa#");
  EXPECT_EQ(EL_String_Encode_Vietnamese(L"ab", 2, nullptr, 2), 0);
}

TEST(VietnameseCodecTest, EngineConversionsRouteOnlyCodePage1258) {
  wchar_t wide[4] = {};
  EXPECT_EQ(Tolv_MultiByteToWideChar(1258, 0, "a\xD2", 2, wide, 4), 1);
  EXPECT_EQ(wide[0], 0x1EA3);
  // Code page 1254 through the platform: 0xFD is dotless i, and the combining byte is no tone there.
  EXPECT_EQ(Tolv_MultiByteToWideChar(1254, 0, "\xFD\xD2", 2, wide, 4), 2);
  EXPECT_EQ(wide[0], 0x0131);
  EXPECT_EQ(wide[1], 0x00D2);
  // The Win32 contract of the platform call: too small an output is an error there.
  SetLastError(0);
  // Unlike the 1258 decoder, which returns the part that fits, this route returns 0. Callers that
  // handle both must not read 0 as empty input.
  EXPECT_EQ(Tolv_MultiByteToWideChar(1254, 0, "abc", 3, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char bytes[4] = {};
  BOOL usedDefault = FALSE;
  const wchar_t composed[] = {0x1EA3};
  // The array has no terminator, so its length has to be passed; -1 would read past its end.
  EXPECT_EQ(Tolv_WideCharToMultiByte(1258, 0, composed, 1, bytes, 4, nullptr, &usedDefault), 2);
  EXPECT_EQ(std::string(bytes, 2), "a\xD2");
  const wchar_t han[] = {0x4E00};
  // The platform replaces an unmappable character with '?' and reports it, while the 1258 encoder
  // drops the same 0x4E00 without a substitute.
  EXPECT_EQ(Tolv_WideCharToMultiByte(1254, 0, han, 1, bytes, 4, nullptr, &usedDefault), 1);
  EXPECT_EQ(bytes[0], '?');
  EXPECT_TRUE(usedDefault);
}

}  // namespace
