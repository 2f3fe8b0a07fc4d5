// The graphics core's code-page services the text input relies on: finding and reading the
// "@NNNN" tokens, and the GDI character set of a code page.
#include <gtest/gtest.h>

#include <string>

#include "CodePageToken.h"
#include "FontCharset.h"

namespace {

TEST(CodePageTokenTest, FindTokenNeedsFourDigitsAndOneByteAfter) {
  struct Case {
    const char* name;
    std::string text;
    long at;  // -1: none (end)
  };
  const Case kCases[] = {
      {"token in the middle", "ab@1252xy", 2},
      {"token at the start", "@0949x", 0},
      {"token ending the text is none", "abc@1252", -1},
      {"three digits", "a@125x", -1},
      {"a letter among the digits", "a@12a2xx", -1},
      {"the first good one wins", "@12@1251z@9999z", 3},
      {"no at sign", "abcdefgh", -1},
      {"empty", "", -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const char* begin = c.text.data();
    const char* end = begin + c.text.size();
    const char* found = FindToken(begin, end);
    EXPECT_EQ(found == end ? -1 : found - begin, c.at);
  }
  // Only the given range counts: a token cut by the end of the range is not one.
  const char text[] = "ab@1252xy";
  EXPECT_EQ(FindToken(text, text + 7), text + 7);
  EXPECT_EQ(FindToken(text, text + 8), text + 2);
}

TEST(CodePageTokenTest, ReadTokenGivesTheCodePage) {
  EXPECT_EQ(ReadToken("@1252"), 1252);
  EXPECT_EQ(ReadToken("@0949"), 949);
  EXPECT_EQ(ReadToken("@9999"), 65001) << "9999 stands for UTF-8";
  EXPECT_EQ(ReadToken("@0000"), 0);
}

TEST(FontCharsetTest, CharsetOfEachCodePage) {
  const std::pair<unsigned, unsigned> kCases[] = {
      {874, 222},  {932, 128},  {936, 134},  {949, 129},  {950, 136},  {1250, 238}, {1251, 204},
      {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178}, {1257, 186}, {1258, 163}, {1252, 1},
      {0, 1},      {65001, 1},  {437, 1},
  };
  for (auto [codePage, charset] : kCases) {
    SCOPED_TRACE(codePage);
    EXPECT_EQ(GetCharsetFromCodePage(codePage), charset);
  }
}

}  // namespace
