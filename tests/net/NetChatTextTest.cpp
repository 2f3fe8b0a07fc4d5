// The chat texts the connection keeps: the emoticon strings and the empire conversion of another
// empire's chat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetChecks.h"
#include "NetDoubles.h"
#include "Timer.h"

namespace nerim::test::net {
namespace {

// The strings with indices 0 to 127 fill the list. After that neither a repeated string nor a new
// one lengthens it, and the first and last entries stay where they were.
TEST(NetChatTextTest, EmoticonStringsStopAt128) {
  CTimer timer;
  FedGameStream stream;
  EXPECT_TRUE(stream.GetEmoticonStrings().empty());
  for (int i = 0; i < 128; ++i) stream.RegisterEmoticonString(("(emoticon " + std::to_string(i) + ")").c_str());
  stream.RegisterEmoticonString("(emoticon 0)");
  // The capture starts after the repeated string, so the message found must come from the new one.
  testing::internal::CaptureStderr();
  stream.RegisterEmoticonString("one too many");
  EXPECT_TRUE(Contains(testing::internal::GetCapturedStderr(),
                       "Can't register emoticon string... vector is full (size:128)"));
  ASSERT_EQ(stream.GetEmoticonStrings().size(), 128u);
  EXPECT_EQ(stream.GetEmoticonStrings()[0], "(emoticon 0)");
  EXPECT_EQ(stream.GetEmoticonStrings()[127], "(emoticon 127)");
}

// A table of our own: letters swap case; two-byte character k becomes 0xC9 and (k mod 128) + 1.
std::vector<BYTE> SwapTable() {
  std::vector<BYTE> table(CPythonNetworkStream::kEmpireConvertTableSize);
  // The first 26 bytes replace 'A' to 'Z', the next 26 'a' to 'z'; the pairs for two-byte
  // characters start at 52.
  for (int i = 0; i < 26; ++i) {
    table[i] = static_cast<BYTE>('a' + i);
    table[26 + i] = static_cast<BYTE>('A' + i);
  }
  // The second byte runs from 1 to 128 and is never 0, which would end the converted text early.
  for (int k = 0; k < 5000; ++k) {
    table[52 + 2 * k] = 0xC9;
    table[52 + 2 * k + 1] = static_cast<BYTE>((k & 0x7F) + 1);
  }
  return table;
}

TEST(NetChatTextTest, EmpireConversion) {
  CTimer timer;
  FedGameStream stream;
  const std::vector<BYTE> table = SwapTable();
  // Empires 0 and 4 are out of range, and a table one byte short is refused.
  EXPECT_FALSE(stream.SetEmpireConvertTable(0, table.data(), table.size()));
  EXPECT_FALSE(stream.SetEmpireConvertTable(4, table.data(), table.size()));
  EXPECT_FALSE(stream.SetEmpireConvertTable(2, table.data(), table.size() - 1));

  struct Case {
    const char* name;
    DWORD empire;
    std::string text;
    std::string converted;
  };
  // The last syllable, C8 FE, has k = (0xC8 - 0xB0) * 94 + (0xFE - 0xA1) = 2349; its low seven
  // bits are 45, so the byte is 46.
  const std::string last(1, static_cast<char>((2349 & 0x7F) + 1));
  const Case kCases[] = {
      {"no table loaded: nothing changes", 2, "Hello", "Hello"},
      {"empire 0", 0, "Hello", "Hello"},
      {"empire 4", 4, "Hello", "Hello"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The conversion writes in place, so it works on a copy.
    std::string text = c.text;
    stream.__ConvertEmpireText(c.empire, text.data());
    EXPECT_EQ(text, c.converted);
  }

  ASSERT_TRUE(stream.SetEmpireConvertTable(2, table.data(), table.size()));
  // In the fifth text B0 takes the following 'z' as its second byte, so that letter is not swapped
  // although the one before it is.
  const Case kLoaded[] = {
      {"letters", 2, "Hello, World 42!", "hELLO, wORLD 42!"},
      {"another empire without a table", 1, "Hello", "Hello"},
      {"the first syllable of the block", 2, "\xB0\xA1x", std::string("\xC9\x01", 2) + "X"},
      {"the last syllable of the block", 2, "\xC8\xFE", "\xC9" + last},
      {"a two-byte character outside the block is skipped whole", 2, "\xA1\xA1z\xB0z", "\xA1\xA1Z\xB0z"},
      {"a lead byte before the end stops the walk", 2, "ab\xB0", "AB\xB0"},
  };
  for (const Case& c : kLoaded) {
    SCOPED_TRACE(c.name);
    std::string text = c.text;
    stream.__ConvertEmpireText(c.empire, text.data());
    EXPECT_EQ(text, c.converted);
  }
}

}  // namespace
}  // namespace nerim::test::net
