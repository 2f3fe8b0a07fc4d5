// The insult filter: words tried in list order at character starts (a byte with its top bit set leads
// a two-byte character), ASCII letters only compared without case, a masked word passed over whole,
// and a word found only when it ends within the given length; the word list file read through the
// game connection from the override folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChatScripts.h"
#include "InsultChecker.h"
#include "PythonNetworkStream.h"
#include "Timer.h"
#include "writers/ChatWriters.h"

namespace nerim::test::chat {
namespace {

TEST(InsultCheckerTest, WordsAreFoundAndMaskedAtCharacterStartsWithinTheLength) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string text;  // the buffer: it may hold more than length bytes
    unsigned length;
    std::string masked;
    bool found;
  };
  const Case kCases[] = {
      {"a word", {"bad"}, "so bad", 6, "so ***", true},
      {"letters without case", {"bad"}, "so BaD!", 7, "so ***!", true},
      {"the short word listed first wins over the long one", {"ab", "abcdefg"}, "xABCDEFG", 8, "x**CDEFG", true},
      {"the long word listed first", {"abcdefg", "ab"}, "xABCDEFG", 8, "x*******", true},
      {"a masked word is passed over whole", {"abab", "bab"}, "ababab", 6, "****ab", true},
      {"the rest after a mask is too short", {"aa"}, "aaa", 3, "**a", true},
      {"an EUC-KR word", {kEucKrWordA}, "hi " + kEucKrWordA + "!", 8, "hi ****!", true},
      {"an EUC-KR word in capitals is the same bytes", {kEucKrWordB}, kEucKrWordB, 4, "****", true},
      {"not on the trail byte of a two-byte character", {"\xE5\xBC"}, kEucKrWordA, 4, kEucKrWordA, false},
      {"an ASCII letter as a trail byte", {"a"}, "\xB0" "a", 2, "\xB0" "a", false},
      {"a text ending inside a word", {"abc"}, "xab", 3, "xab", false},
      {"a length shorter than the buffer", {"bad"}, "so bad", 4, "so bad", false},
      {"the word ending at the length", {"bad"}, "so bad!!", 6, "so ***!!", true},
      {"length 0", {"bad"}, "bad", 0, "bad", false},
      {"a NUL inside the length ends the comparison", {"ab"}, std::string("a\0b", 3), 3, std::string("a\0b", 3), false},
      {"no words", {}, "anything", 8, "anything", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CInsultChecker checker;
    for (const std::string& word : c.words) checker.AppendInsult(word);
    std::string text = c.text;
    EXPECT_EQ(checker.IsInsultIn(text.data(), c.length), c.found);
    checker.FilterInsult(text.data(), c.length);
    EXPECT_EQ(text, c.masked);
  }
}

TEST(InsultCheckerTest, EmptyWordsAreNotKeptDuplicatesAreAndClearForgetsAll) {
  CInsultChecker checker;
  checker.AppendInsult("");
  checker.AppendInsult("bad");
  checker.AppendInsult("bad");
  EXPECT_EQ(checker.GetInsultCount(), 2u);
  checker.Clear();
  std::string text = "bad";
  EXPECT_FALSE(checker.IsInsultIn(text.data(), 3));
  checker.FilterInsult(text.data(), 3);
  EXPECT_EQ(text, "bad");
  EXPECT_FALSE(checker.IsInsultIn(nullptr, 3));
  checker.FilterInsult(nullptr, 3);
}

// The connection's list, seen through its filter.
std::string Masked(CPythonNetworkStream& stream, std::string text) {
  stream.__FilterInsult(text.data(), static_cast<unsigned>(text.size()));
  return text;
}

TEST(InsultListTest, TheFileGivesOneWordALineWithItsBlanksAndWithoutEmptyLines) {
  CTimer timer;
  CPythonNetworkStream stream;
  struct Case {
    const char* path;
    std::string text;
    std::string masked;
  };
  const Case kCases[] = {
      {"locale/lf/insult.txt", "one two three four", "*** *** ***** four"},
      {"locale/cr/insult.txt", "one two three four", "*** *** ***** four"},
      {"locale/crlf/insult.txt", "one two three four", "*** *** ***** four"},
      // "one " keeps its blank: the last "one" has none after it.
      {"locale/blank/insult.txt", kEucKrWordB + " one two one", "**** ******* one"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(stream.LoadInsultList(c.path));
    EXPECT_EQ(Masked(stream, c.text), c.masked);
  }
  ASSERT_TRUE(stream.LoadInsultList("locale/other/insult.txt"));
  EXPECT_EQ(Masked(stream, "one other"), "one *****") << "a new list replaces the old";
  EXPECT_FALSE(stream.LoadInsultList("locale/missing/insult.txt"));
  EXPECT_EQ(Masked(stream, "one other"), "one *****") << "a missing file keeps the list";

  EXPECT_TRUE(stream.IsInsultIn("the other"));
  EXPECT_TRUE(stream.IsChatInsultIn("the other"));
  stream.EnableChatInsultFilter(true);
  EXPECT_FALSE(stream.IsChatInsultIn("the other")) << "incoming chat is masked instead";
  EXPECT_TRUE(stream.IsInsultIn("the other"));
  EXPECT_FALSE(stream.IsInsultIn("no such word"));
}

}  // namespace
}  // namespace nerim::test::chat
