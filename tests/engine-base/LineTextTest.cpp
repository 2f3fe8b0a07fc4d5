/*
 * Pins down how CMemoryTextFileLoader cuts a buffer into lines and a line into tokens or tab
 * fields, and how the free string helpers split, lower-case and store text. Most tests are tables:
 * each row is bound or passed in, and both the return value and the output vector are compared.
 * One loader serves many rows, and output vectors start with a leftover entry, so state carried
 * over from an earlier call shows up as a mismatch.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Stl.h"

namespace {

using Strings = std::vector<std::string>;

Strings Lines(const CMemoryTextFileLoader& loader) {
  Strings out;
  for (uint32_t i = 0; i < loader.GetLineCount(); ++i) out.push_back(loader.GetLineString(i));
  return out;
}

TEST(LineTableTest, LineBreakRules) {
  struct Case {
    const char* name;
    std::string text;
    Strings lines;
  };
  // Two neighbouring break bytes, equal or not, count as one break. In one\n\n\ntwo the first two
  // LFs form one break and the third a second one, which leaves one empty line between the words.
  // Text after the last break is a line even when it is empty.
  const Case kCases[] = {
      {"CR LF", "one\r\ntwo\r\nthree", {"one", "two", "three"}},
      {"LF with one blank line swallowed", "one\n\ntwo\nthree", {"one", "two", "three"}},
      {"LF with two blank lines keeps one", "one\n\n\ntwo\nthree", {"one", "", "two", "three"}},
      {"CR LF blank line", "one\r\n\r\ntwo", {"one", "", "two"}},
      {"lone CR", "one\rtwo", {"one", "two"}},
      {"LF CR is one break", "one\n\rtwo", {"one", "two"}},
      {"CR CR is one break", "one\r\rtwo", {"one", "two"}},
      {"three breaks", "one\r\r\rtwo", {"one", "", "two"}},
      {"final LF gives an empty last line", "one\ntwo\n", {"one", "two", ""}},
      {"final CR LF", "one\r\n", {"one", ""}},
      {"no final break", "one", {"one"}},
      {"empty buffer", "", {""}},
      {"only a break", "\n", {"", ""}},
      {"NUL and high bytes are text",
       std::string("a\0b\n\xC7\xD1\xB1\xDB", 8),
       {std::string("a\0b", 3), "\xC7\xD1\xB1\xDB"}},
      {"blanks and tabs are kept", " a\t \nb ", {" a\t ", "b "}},
  };
  CMemoryTextFileLoader loader;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The length is passed separately because the text may contain NUL bytes, as one row does.
    loader.Bind(static_cast<int>(c.text.size()), c.text.data());  // the same loader: Bind replaces
    EXPECT_EQ(Lines(loader), c.lines);
  }
}

TEST(LineTableTest, BadLengthsAndBuffersGiveOneEmptyLine) {
  CMemoryTextFileLoader loader;
  const char text[] = "a\nb";
  loader.Bind(-5, text);
  EXPECT_EQ(Lines(loader), Strings{""});
  loader.Bind(3, nullptr);
  EXPECT_EQ(Lines(loader), Strings{""});
  // The length 1 cuts the buffer before the LF, so neither the break nor b is seen.
  loader.Bind(1, text);  // only the bytes within the length count
  EXPECT_EQ(Lines(loader), Strings{"a"});
}

TEST(LineTableTest, LinesAreCopiesOfTheBuffer) {
  std::string text = "first\nsecond";
  CMemoryTextFileLoader loader;
  loader.Bind(static_cast<int>(text.size()), text.data());
  // Overwrites the source in place, then gives its memory back; a loader that kept pointers into
  // it could no longer return the old words.
  text.assign(text.size(), 'x');
  text.clear();
  text.shrink_to_fit();
  EXPECT_EQ(Lines(loader), (Strings{"first", "second"}));
}

TEST(LineTableTest, LineNumbersPastTheEndAreEmptyAndSplitToNothing) {
  CMemoryTextFileLoader loader;
  loader.Bind(3, "a b");
  // The output must be emptied even when the line does not exist, so a caller never sees tokens of
  // an earlier line.
  Strings tokens{"stale"};
  EXPECT_EQ(loader.GetLineString(1), "");
  EXPECT_EQ(loader.GetLineString(0xFFFFFFFFu), "");
  EXPECT_FALSE(loader.SplitLine(7, &tokens, " "));
  EXPECT_TRUE(tokens.empty());
  tokens = {"stale"};
  EXPECT_FALSE(loader.SplitLineByTab(7, &tokens));
  EXPECT_TRUE(tokens.empty());
}

struct SplitCase {
  const char* name;
  std::string line;
  const char* delimiters;
  bool result;
  Strings tokens;
};

// A quote has meaning just where a token starts: "a"b gives a and b, while a"b stays one token. An
// unclosed quote returns false but keeps the tokens found before it, so false does not mean an
// empty output.
const SplitCase kSplitCases[] = {
    {"blanks and tabs", "  first \t\t second\t", " \t", true, {"first", "second"}},
    {"quoted text keeps its blank", "\"hello world\"", " \t", true, {"hello world"}},
    {"quoted in the middle", "a \"b c\" d", " ", true, {"a", "b c", "d"}},
    {"quote only opens", "\"hello", " \t", false, {}},
    {"earlier tokens stay before an open quote", "x y \"z", " ", false, {"x", "y"}},
    {"empty line", "", " \t", false, {}},
    {"delimiters only", " \t \t", " \t", false, {}},
    {"empty quoted token", "\"\"", " ", true, {""}},
    {"two empty quoted tokens", "\"\" \"\"", " ", true, {"", ""}},
    {"text right after a closing quote starts a token", "\"a\"b", " ", true, {"a", "b"}},
    {"quote inside a bare token is text", "a\"b c", " ", true, {"a\"b", "c"}},
    {"runs of delimiters give no empty tokens", "a;;b;", ";", true, {"a", "b"}},
    {"several delimiter bytes", "k=v;w", "=;", true, {"k", "v", "w"}},
    {"no delimiters: the rest is one token", "  a b", "", true, {"  a b"}},
    {"high bytes are text", "\xC7\xD1 \xB1\xDB", " ", true, {"\xC7\xD1", "\xB1\xDB"}},
};

TEST(LineTableTest, SplitLine) {
  CMemoryTextFileLoader loader;
  for (const SplitCase& c : kSplitCases) {
    SCOPED_TRACE(c.name);
    // The header puts the tested line at index 1, so a split that ignored the line number would
    // return header instead.
    const std::string text = "header\n" + c.line;
    loader.Bind(static_cast<int>(text.size()), text.data());
    Strings tokens{"left over"};
    EXPECT_EQ(loader.SplitLine(1, &tokens, c.delimiters), c.result);
    EXPECT_EQ(tokens, c.tokens);
  }
}

TEST(LineTableTest, SplitLineByTab) {
  struct Case {
    const char* name;
    std::string line;
    bool result;
    Strings fields;
  };
  // A tab ends a field, and what follows the last tab counts if it is not empty: a\t gives a
  // alone, a\t\t gives a and an empty field. An empty line has no field and returns false, while a
  // single tab gives one empty field and returns true.
  const Case kCases[] = {
      {"consecutive tabs give an empty field", "a\t\tb", true, {"a", "", "b"}},
      {"one trailing tab adds no field", "a\t", true, {"a"}},
      {"two trailing tabs add one", "a\t\t", true, {"a", ""}},
      {"leading tab", "\ta", true, {"", "a"}},
      {"only a tab", "\t", true, {""}},
      {"no tab", "a b", true, {"a b"}},
      {"blanks and quotes are text", " \"x y\" \t z", true, {" \"x y\" ", " z"}},
      {"empty line", "", false, {}},
  };
  CMemoryTextFileLoader loader;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    loader.Bind(static_cast<int>(c.line.size()), c.line.data());
    Strings fields{"left over"};
    EXPECT_EQ(loader.SplitLineByTab(0, &fields), c.result);
    EXPECT_EQ(fields, c.fields);
  }
}

TEST(StringHelpersTest, SplitString) {
  struct Case {
    const char* name;
    std::string text;
    std::string separator;
    bool keepEmpty;
    int result;
    Strings pieces;
  };
  // The result is the number of separators found, not of pieces: a::b gives 2 even when the empty
  // piece is dropped. Without a separator the text itself is not added either. In aaa the search
  // for aa goes on after the first match, leaving an empty piece and a.
  const Case kCases[] = {
      {"three pieces", "item:1A2B:3", ":", false, 2, {"item", "1A2B", "3"}},
      {"no separator gives no piece", "item", ":", true, 0, {}},
      {"trailing separator, empty kept", "a:", ":", true, 1, {"a", ""}},
      {"trailing separator, empty dropped", "a:", ":", false, 1, {"a"}},
      {"leading separator, empty kept", ":a", ":", true, 1, {"", "a"}},
      {"doubled separator, empty kept", "a::b", ":", true, 2, {"a", "", "b"}},
      {"doubled separator, empty dropped", "a::b", ":", false, 2, {"a", "b"}},
      {"only the separator", ":", ":", true, 1, {"", ""}},
      {"long separator", "a<>b<>c", "<>", false, 2, {"a", "b", "c"}},
      {"occurrences do not overlap", "aaa", "aa", true, 1, {"", "a"}},
      {"empty text", "", ":", true, 0, {}},
      {"empty separator", "a:b", "", true, 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Strings pieces{"kept"};  // appended to, never cleared
    EXPECT_EQ(split_string(c.text, c.separator, pieces, c.keepEmpty), c.result);
    Strings expected{"kept"};
    expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
    EXPECT_EQ(pieces, expected);
  }
}

TEST(StringHelpersTest, LowerCasingTouchesOnlyAsciiCapitals) {
  // The counter is an int because a char could not count to 256. Capitals move up by 32, so A (65)
  // becomes a (97); bytes from 128 up must stay as they are, since they can be parts of multi-byte
  // letters.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    const char expected = (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : c;
    EXPECT_EQ(korean_tolower(c), expected) << "byte " << b;
  }
  std::string text = "D:\\Tolv Work\\\xC7\xD1\xB1\xDB.TGA";
  // The text is changed in place and the same object is returned, so calls can be chained.
  std::string& same = stl_lowers(text);
  EXPECT_EQ(&same, &text);
  EXPECT_EQ(text, "d:\\tolv work\\\xC7\xD1\xB1\xDB.tga");
}

TEST(StringHelpersTest, StaticStringsStayPutAndAreCopies) {
  char name[] = "CMSWindow";
  const char* kept = stl_static_string(name);
  name[0] = 'X';
  EXPECT_STREQ(kept, "CMSWindow");
  EXPECT_NE(kept, name);

  const char* twin = stl_static_string("CMSWindow");
  // Equal text is stored again rather than shared, so pointers cannot be compared in place of the
  // strings.
  EXPECT_NE(twin, kept);
  // Many later strings must not move the earlier ones; storage that relocates its characters as it
  // grows would leave kept and twin dangling.
  for (int i = 0; i < 1000; ++i) stl_static_string(std::to_string(i).c_str());
  EXPECT_STREQ(kept, "CMSWindow");
  EXPECT_STREQ(twin, "CMSWindow");
  // Null is accepted and gives an empty string, not a null pointer.
  EXPECT_STREQ(stl_static_string(nullptr), "");
}

}  // namespace
