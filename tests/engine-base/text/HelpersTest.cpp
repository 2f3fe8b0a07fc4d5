/*
 * Exercises two text helpers by their visible results: a decoder that undoes a byte scramble
 * wrapped in Base64, and a formatted writer that indents its output. The Base64 tests build their
 * input in two steps, ScrambleAndEncode and then Base64, and read it back through Decode, checking
 * both the returned count and the terminated string. The PrintfTabs tests write to a real file
 * through PrintToFile and compare its whole content.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "Util.h"

namespace {

// The producer's side: scramble each byte with its index, then standard Base64 with padding.
std::string ScrambleAndEncode(const std::string& plain) {
  std::string raw = plain;
  // The mask makes the key repeat every 256 bytes. With the offset 7 used by the cases below,
  // index 0 is XORed with 7 and index 249 with 0, because (249 + 7) & 0xFF is 0.
  for (size_t i = 0; i < raw.size(); ++i)
    raw[i] = static_cast<char>(static_cast<unsigned char>(raw[i]) ^ ((i + kBase64ScrambleOffset) & 0xFF));
  // Only the scrambled bytes are returned; callers pass them through Base64 themselves.
  return raw;
}

std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Written as i + 2 < size, since size - 2 would wrap around for inputs shorter than two bytes.
  // The loop leaves 0, 1 or 2 bytes for the padded tail.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (bytes.size() - i == 1) {
    // One leftover byte fills 8 of 12 bits. "A" scrambles to 0x46, which gives indices 17 and 32
    // and so "Rg==".
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (bytes.size() - i == 2) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string Decode(const std::string& text, int* result = nullptr) {
  // The extra 4 bytes leave room for the terminator even when the text is empty.
  std::vector<char> out(text.size() * 3 / 4 + 4, '#');
  const int n = base64_decode(text.c_str(), out.data());
  if (result) *result = n;
  // Reads up to the first zero byte, so a missing terminator shows up as trailing '#' characters.
  return std::string(out.data());
}

TEST(Base64Test, DecodesAndDescramblesWhatTheProducerWrote) {
  std::string long_text;
  for (int i = 0; i < 300; ++i) long_text += static_cast<char>('a' + i % 26);  // indices past 255 wrap
  const std::string kPlains[] = {"x", "ab", "abc", "import game; game.Start()", long_text};
  for (const std::string& plain : kPlains) {
    SCOPED_TRACE(plain);
    const std::string scrambled = ScrambleAndEncode(plain);
    ASSERT_EQ(scrambled.find('\0'), std::string::npos);  // the decoder would skip such a byte
    int result = -1;
    EXPECT_EQ(Decode(Base64(scrambled), &result), plain);
    EXPECT_EQ(result, static_cast<int>(plain.size()));
  }
}

TEST(Base64Test, GroupsPaddingAndZeroBytes) {
  const std::string A = ScrambleAndEncode("A");  // one byte that decodes to "A"
  struct Case {
    const char* name;
    std::string text;
    std::string plain;
  };
  const Case kCases[] = {
      {"characters outside the alphabet are skipped", " " + Base64(A).insert(2, "\n*") + "\t", "A"},
      {"padding ends the data", Base64(A) + Base64(ScrambleAndEncode("BC")), "A"},
      {"an incomplete last group gives nothing", Base64(ScrambleAndEncode("ABC")) + "QU", "ABC"},
      {"decoded zero bytes are not stored", "AAAA", ""},
      // 00 41 41: the zeros are skipped before descrambling, so the two bytes are indices 0 and 1.
      {"zero bytes shift what follows", "AEFB", std::string{static_cast<char>(0x41 ^ 7), static_cast<char>(0x41 ^ 8)}},
      // 41 ^ 7 = 46, then 08 ^ 8 = 0: the string ends there.
      {"a byte that descrambles to zero ends the string", Base64(std::string("\x41\x08", 2)), "F"},
      {"empty", "", ""},
      {"only padding", "====", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int result = -1;
    EXPECT_EQ(Decode(c.text, &result), c.plain);
    EXPECT_EQ(result, static_cast<int>(c.plain.size()));
  }
  // Null input must still leave a terminated empty string, not just return 0.
  char out[4] = "###";
  EXPECT_EQ(base64_decode(nullptr, out), 0);
  EXPECT_STREQ(out, "");
}

std::string PrintToFile(const std::function<void(FILE*)>& write) {
  nerim::test::TempDir dir;
  const std::string path = dir.file("settings.txt");
  FILE* file = std::fopen(path.c_str(), "w");
  EXPECT_NE(file, nullptr);
  if (!file) return "";
  write(file);
  // Closing flushes the buffered output, so it has to happen before the file is read back.
  std::fclose(file);
  return nerim::test::ReadFile(path);
}

TEST(PrintfTabsTest, IndentsAndWritesTheTextAsItIs) {
  // Each tab is written as four spaces, so 2 tabs give eight.
  EXPECT_EQ(PrintToFile([](FILE* f) { PrintfTabs(f, 2, "%d%% %s\n", 50, "done"); }), "        50% done\n");
  // Percent signs in an argument survive, which fails if the formatted text is ever used as a
  // format again.
  EXPECT_EQ(PrintToFile([](FILE* f) { PrintfTabs(f, 0, "%s", "100%s %d"); }), "100%s %d");
  EXPECT_EQ(PrintToFile([](FILE* f) {
              PrintfTabs(f, 1, "a\n");
              PrintfTabs(f, -1, "b\n");
            }),
            "    a\nb\n");
  // The formatted text is cut to the 1024-byte buffer.
  const std::string big(2000, 'z');
  // The indent does not count against the buffer: 4 spaces come on top of 1023 characters, and the
  // last byte holds the terminator.
  EXPECT_EQ(PrintToFile([&](FILE* f) { PrintfTabs(f, 1, "%s", big.c_str()); }), "    " + std::string(1023, 'z'));
}

}  // namespace
