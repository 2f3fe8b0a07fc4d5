// The locale texts: loading the three string tables through the pack manager, rewriting the tokens
// of server texts (with doubles of the skill, monster and item tables), and splitting lines.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PythonLocale.h"
#include "TempDir.h"
#include "VornPackManager.h"

namespace {

using nerim::test::ScopedCwd;
using nerim::test::TempDir;

// Doubles of the name tables of later floors: a number is known when the map has it.
CPythonLocale::TNameFinder NameTable(std::map<unsigned long, std::string> names) {
  // The closure owns the map, so the finder stays valid after NameTable returns. On a miss it
  // returns false and leaves *name as it was.
  return [names = std::move(names)](unsigned long vnum, std::string* name) {
    const auto found = names.find(vnum);
    if (found == names.end()) return false;
    *name = found->second;
    return true;
  };
}

class PythonLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A row is a key, a tab and a message. The odd rows feed particular cases: "100" ends in CRLF,
    // "three" has an empty middle piece and so is not stored, "dup" appears twice and the later
    // row wins, and "self" and "nested" hold tokens of their own.
    data_.write("locale/xx/locale_string.txt",
                "# comment line\n"
                "\n"
                "100\t%s has %s points\r\n"
                "hello\thello %s\n"
                "1\touter(%s)\n"
                "2\tinner\n"
                "two\t%s and %s\n"
                "pos\t%2%-%1%\n"
                "self\tagain [LS;self]\n"
                "nested\t[LS;2] twice\n"
                "three\t\tpieces are ignored\n"
                "dup\tfirst\n"
                "dup\tsecond\n"
                "c\tThis message is long\n");
    data_.write("locale/xx/locale_quest.txt", "q\tquest %s\n");
    // Quiz rows need three pieces, and the second is the key: [LOX;k] finds the first row, while
    // "k2" is not found because its row has only two.
    data_.write("locale/xx/locale_quiz.txt", "1\tk\tquiz answer\nk2\tonly two pieces\n");
    // The loaders are given relative paths, so the working directory must be the temporary one
    // before any table is loaded.
    cwd_ = std::make_unique<ScopedCwd>(data_.path());
    packs_ = std::make_unique<CVornPackManager>();
    locale_ = std::make_unique<CPythonLocale>();
  }

  // A failing ASSERT in here leaves only this helper; the calling test is marked failed but runs
  // on.
  void LoadAll() {
    ASSERT_TRUE(locale_->LoadLocaleString("locale/xx/locale_string.txt"));
    ASSERT_TRUE(locale_->LoadQuestLocaleString("locale/xx/locale_quest.txt"));
    ASSERT_TRUE(locale_->LoadOXQuizLocaleString("locale/xx/locale_quiz.txt"));
    // Skill 5 and item 666 carry their own token in their name. They feed the test of
    // self-expanding tokens, so other tests should keep away from those numbers.
    locale_->SetNameFinder(CPythonLocale::NAME_SKILL,
                           NameTable({{1, "Sword Strike"}, {12, "Twelve"}, {5, "[SN;5]"}}));
    locale_->SetNameFinder(CPythonLocale::NAME_MOB, NameTable({{101, "Wolf"}}));
    locale_->SetNameFinder(
        CPythonLocale::NAME_ITEM,
        NameTable({{27001, "Red Potion"}, {27002, "Blue Potion"}, {666, "Cursed [IN;666]"}}));
  }

  // The text after FormatString, with what it logged.
  std::string Format(std::string text, std::string* log) {
    // gtest allows one stderr capture at a time, so a caller must not have its own open when it
    // calls this.
    testing::internal::CaptureStderr();
    locale_->FormatString(text);
    *log = testing::internal::GetCapturedStderr();
    return text;
  }

  // Members are destroyed in reverse order: the locale goes before the pack manager it loads
  // through, and the directory goes last.
  TempDir data_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CVornPackManager> packs_;
  std::unique_ptr<CPythonLocale> locale_;
};

TEST_F(PythonLocaleTest, TokensAreReplacedByTheirNamesAndMessages) {
  LoadAll();
  struct Case {
    const char* text;
    const char* result;
    const char* logged;  // a piece of the error line, or "" for none
  };
  // A token that can't be resolved stays as written. An unknown item number also ends the item
  // pass, so the good [IN;27002] after [IN;1] stays too, whereas the LS pass goes on past
  // [LS;missing]. Numbers are read from their leading digits, "12x" being 12. Empty arguments are
  // dropped, so [LS;hello;;Bob] gives "hello Bob", and quotes protect a semicolon. With no
  // arguments the message comes out raw, "%s" included; with the wrong count the token stays and
  // an error is logged.
  const Case kCases[] = {
      {"no tokens here", "no tokens here", ""},
      {"[IN", "[IN", ""},
      {"[IN;27001] and [IN;27002]", "Red Potion and Blue Potion", ""},
      {"[IN;1] and [IN;27002]", "[IN;1] and [IN;27002]", "ReplaceItemName: can't find item vnum: 1"},
      {"[IN;27001] and [IN;1]", "Red Potion and [IN;1]", "can't find item vnum: 1"},
      {"[SN;abc]", "[SN;abc]", "CPythonLocale::ReplaceSkillName: Error: no number in \"abc\""},
      {"[SN;12x]", "Twelve", ""},
      {"[SN; 12]", "Twelve", ""},
      {"[SN;99999999999999999999999]", "[SN;99999999999999999999999]",
       "ReplaceSkillName: Error: number out of range"},
      {"[MN;101] meets [SN;1] with [IN;27001]", "Wolf meets Sword Strike with Red Potion", ""},
      {"[MN;7]", "[MN;7]", "ReplaceMobName: can't find mob vnum: 7"},
      {"[IN;27001", "[IN;27001", ""},
      {"[LS;100]", "%s has %s points", ""},
      {"[LS;100;Bob;3]", "Bob has 3 points", ""},
      {"[LS;hello;;Bob]", "hello Bob", ""},
      {"[LS;hello;\"x;y\"]", "hello x;y", ""},
      {"[LS;pos;a;b]", "b-a", ""},
      {"[LS;dup]", "second", ""},
      {"[LS;1;[LS;2]]", "outer(inner)", ""},
      {"[LS;hello;[x]", "hello [x]", ""},
      {"[LS;hello;[LS;2", "[LS;hello;[LS;2", ""},
      {"[LS;missing] then [LS;2]", "[LS;missing] then inner", "ReplaceLocaleString wrong LS vnum : missing"},
      {"[LS;two;x]", "[LS;two;x]", "CPythonLocale::ReplaceLocaleString: Error: "},
      {"[LS;hello;a;b]", "[LS;hello;a;b]", "CPythonLocale::ReplaceLocaleString: Error: "},
      {"[LS;three]", "[LS;three]", "wrong LS vnum : three"},
      {"[LS;]", "[LS;]", ""},
      {"[LS;nested]", "inner twice", ""},  // a token that a message brings in is replaced too
      {"[LS;hello;[IN;27001]]", "hello Red Potion", ""},
      {"[LC;q;x] [LOX;k]", "quest x quiz answer", ""},
      {"[LOX;k2]", "[LOX;k2]", "ReplaceOXQuizLocaleString wrong LOX level-key : k2"},
      {"[LC;nope]", "[LC;nope]", "ReplaceQuestLocaleString wrong LC vnum : nope"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string log;
    EXPECT_EQ(Format(c.text, &log), c.result);
    if (*c.logged) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    } else {
      // An empty logged field demands silence, so an unclosed token such as "[IN;27001" must be
      // left alone without an error.
      EXPECT_EQ(log, "");
    }
  }
}

// A name or a message that holds a token of its own kind would be expanded forever: the pass stops,
// logged, with the text grown by a bounded amount.
TEST_F(PythonLocaleTest, ASelfExpandingTokenStops) {
  LoadAll();
  struct Case {
    const char* text;
    // Only the start is fixed, so the number of rounds before the stop may change without breaking
    // the test.
    const char* start;  // what the text starts with afterwards
    const char* logged;
  };
  // Each round turns [IN;666] into "Cursed [IN;666]", adding one more "Cursed ". Skill 5 is named
  // exactly "[SN;5]", so its text does not grow at all and a limit on size alone would not end
  // that pass.
  const Case kCases[] = {
      {"[IN;666] and more", "Cursed Cursed Cursed ",
       "ReplaceItemName: Error: a name holds its own token; stopped"},
      {"[SN;5]", "[SN;5]", "ReplaceSkillName: Error: a name holds its own token; stopped"},
      {"[LS;self]", "again again again ",
       "ReplaceLocaleString: Error: a message holds its own token; stopped"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string log;
    const std::string text = Format(c.text, &log);
    // Searching backwards from position 0 can match only at 0, which makes this a "starts with"
    // test.
    EXPECT_EQ(text.rfind(c.start, 0), 0u) << text.substr(0, 80);
    EXPECT_LT(text.size(), 4096u);
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
  // A long message grows the text by at most 64 KiB before the pass stops.
  data_.write("locale/yy/locale_string.txt", "big\t" + std::string(3000, 'b') + "[LS;big]\n");
  // Assigning the new object directly would construct it while the old one still lives, hence the
  // separate reset.
  locale_.reset();  // one instance at a time
  locale_ = std::make_unique<CPythonLocale>();
  ASSERT_TRUE(locale_->LoadLocaleString("locale/yy/locale_string.txt"));
  std::string log;
  const std::string text = Format("[LS;big]", &log);
  EXPECT_NE(log.find("a message holds its own token"), std::string::npos);
  // Each round adds 3000 characters. The 4 KiB above the 64 KiB bound leaves room for the round
  // that crosses it: 65536 + 3000 + 8 is 68544, below 69632.
  EXPECT_LT(text.size(), 68u * 1024);
  // Guards against stopping too early: ten rounds give 30008 characters, short of 30720, so at
  // least eleven must have run.
  EXPECT_GT(text.size(), 30u * 1024);
}

// The bound never cuts a real text short: every one of many tokens is replaced.
TEST_F(PythonLocaleTest, ManyTokensAreAllReplaced) {
  LoadAll();
  std::string text;
  std::string expected;
  // This makes 300 tokens, and the text shrinks from 17 to 16 characters a round, so a stop that
  // merely counted replacements with a low limit would show up here.
  for (int i = 0; i < 150; ++i) {
    text += "[IN;27001][LS;2],";
    expected += "Red Potioninner,";
  }
  std::string log;
  EXPECT_EQ(Format(text, &log), expected);
  EXPECT_EQ(log, "");
}

TEST_F(PythonLocaleTest, WithoutNameTablesEveryNumberIsUnknown) {
  // No finder is set and only the string table is loaded: the skill token must stay and be logged,
  // while the message token still works.
  ASSERT_TRUE(locale_->LoadLocaleString("locale/xx/locale_string.txt"));
  std::string log;
  EXPECT_EQ(Format("[SN;1] [LS;2]", &log), "[SN;1] inner");
  EXPECT_NE(log.find("can't find skill vnum: 1"), std::string::npos);
}

TEST_F(PythonLocaleTest, ABufferGetsAsMuchAsFits) {
  LoadAll();
  struct Case {
    const char* text;
    // The size counts the terminator: 8 leaves room for the seven characters of "This me".
    size_t size;
    const char* result;
  };
  const Case kCases[] = {
      {"[LS;c]", 8, "This me"}, {"[LS;c]", 64, "This message is long"},
      {"[LS;2]", 7, "inner"},   {"[LS;2]", 6, "[LS;2"},  // the text itself was cut to fit
      {"abc", 1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.size));
    // Larger than the biggest size in the table, 64, so each row leaves at least 16 '#' bytes to
    // reveal a write past the end.
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    // strncpy fills up to c.size with zeros and touches nothing beyond, but it leaves no
    // terminator when the text is cut, so the next line sets one. At size 6 the token loses its
    // bracket and is not replaced.
    std::strncpy(buffer, c.text, c.size);
    buffer[c.size - 1] = '\0';
    locale_->FormatString(buffer, c.size);
    EXPECT_STREQ(buffer, c.result);
    for (size_t i = c.size; i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], '#') << "written past the buffer at " << i;
  }
  char untouched = 'u';
  // With size 0 there is no room even for a terminator, so the byte must stay.
  locale_->FormatString(&untouched, 0);
  EXPECT_EQ(untouched, 'u');
}

TEST_F(PythonLocaleTest, TablesLoadOnceAndReportAMissingFile) {
  ASSERT_TRUE(locale_->LoadLocaleString("locale/xx/locale_string.txt"));
  // Loaded already: kept, the file is not read again.
  data_.write("locale/xx/locale_string.txt", "2\tchanged\n");
  // Returns true although nothing is read; had the file been read again, the token below would
  // give "changed".
  EXPECT_TRUE(locale_->LoadLocaleString("locale/xx/locale_string.txt"));
  std::string text = "[LS;2]";
  locale_->FormatString(text);
  EXPECT_EQ(text, "inner");

  struct Case {
    // A member pointer lets one loop drive both loaders. Neither table is loaded in this test, so
    // each call really has to look for its file.
    bool (CPythonLocale::*load)(const char*);
    const char* message;
  };
  const Case kCases[] = {
      {&CPythonLocale::LoadQuestLocaleString,
       "CPythonLocale::LoadQuestLocaleString(c_szFileName: locale/yy/missing.txt) - Load Error\n"},
      {&CPythonLocale::LoadOXQuizLocaleString,
       "CPythonLocale::LoadOXQuizLocaleString(c_szFileName: locale/yy/missing.txt) - Load Error\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    testing::internal::CaptureStderr();
    // The get() is needed because unique_ptr has no ->* operator, and the outer parentheses
    // because a call binds tighter than ->*.
    EXPECT_FALSE((locale_.get()->*c.load)("locale/yy/missing.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
}

TEST_F(PythonLocaleTest, LinesSplitAtEnterMarkers) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  // Text before a marker is a line even when empty, but an empty rest after the last marker is
  // not: "a[ENTER]" gives one line. Text without a full marker gives no lines at all, so a caller
  // has to handle that case itself.
  const Case kCases[] = {
      {"a[ENTER][ENTER]b", {"a", "", "b"}},
      {"a[ENTER]", {"a"}},
      {"[ENTER]a", {"", "a"}},
      {"no marker", {}},
      {"[ENTER", {}},
      {"", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // The split appends to the caller's vector; this entry would vanish if it cleared the vector
    // first.
    std::vector<std::string> lines = {"kept"};
    locale_->MultiLineSplit(c.text, lines);
    std::vector<std::string> expected = {"kept"};
    expected.insert(expected.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(lines, expected);
  }
}

}  // namespace
