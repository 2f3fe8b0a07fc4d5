/*
 * Checks CTextFileLoader end to end: grammar, typed getters, cursor movement, reloading, the
 * shared cache and use from two threads. Each test packs its scripts into an archive through
 * WithArchive and does its checks in the child started there. A load builds a tree of groups, and
 * the getters read from the node the cursor stands on, so most checks first move the cursor and
 * then ask for a key. Nodes come from a pool shared by all loaders, and cached readers live until
 * DestroySystem, which is why several tests watch pool counts and the order of destruction.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "DataDirChild.h"
#include "TempDir.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"
#include "writers/PlovArchiveWriter.h"

namespace {

using nerim::test::PlovArchiveWriter;
using nerim::test::RunInDataDir;
using nerim::test::TempDir;

using Files = std::vector<std::pair<std::string, std::string>>;

// Writes the files into one archive of a fresh data directory and runs body in a child whose working
// directory it is, with a pack manager that has the archive registered.
void WithArchive(const Files& files, const std::function<void(TempDir&)>& body) {
  TempDir dir;
  PlovArchiveWriter writer;
  for (const auto& [name, text] : files) writer.Add(name, std::vector<uint8_t>(text.begin(), text.end()));
  std::filesystem::create_directories(dir.file("pack"));
  // An ASSERT leaves just the function it stands in: a failed write returns from WithArchive, so
  // body never runs against a missing archive.
  ASSERT_TRUE(writer.WriteTo(dir.file("pack/scripts.plv")));
  RunInDataDir(dir.path(), [&] {
    // Must be alive before body runs, since the loads go through it; it is destroyed when the
    // lambda ends, after body has returned.
    CVornPackManager manager;
    manager.SetSearchMode(false);
    ASSERT_TRUE(manager.RegisterPack("pack/scripts.plv", ""));
    body(dir);
  });
}

// One expectation on a loaded tree: walk the child path from the root, then read key.
struct Expect {
  // Empty for a key of the root itself.
  std::vector<std::string> path;
  std::string key;
  std::optional<CTokenVector> values;  // nullopt: the key is absent
};

// One row of the grammar table. The expectations are checked even when loads is false, because a
// failed parse keeps what it had read up to the error.
struct GrammarCase {
  const char* name;
  std::string text;
  bool loads;
  std::vector<Expect> expects;
  std::vector<std::vector<std::string>> unreachable = {};  // child paths that must not be found
  std::string trace = "";                                  // what the load writes to standard error
};

std::vector<GrammarCase> GrammarCases() {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "group g\n{\n";
  std::string nested200;
  // Stays below the nesting limit and closes all its groups, so the leaf must be reachable 200
  // levels down.
  for (int i = 0; i < 200; ++i) nested200 += "group g\n{\n";
  nested200 += "leaf 1\n";
  for (int i = 0; i < 200; ++i) nested200 += "}\n";
  const std::vector<std::string> path200(200, "g");

  // Two rows need a closer look. For the stray brace, "a 1" is kept, the brace ends the parse and
  // "b 2" is never read. For the control bytes, 0x01 splits k from v as a blank would, while 0x7F
  // and the bytes from 0x80 up stay inside their tokens.
  return {
      {"keyword in any case, name lower-cased",
       "Group Effect\n{\n  Duration 2.5\n  Loop 1\n}\n",
       true,
       {{{"effect"}, "duration", CTokenVector{"2.5"}}, {{"effect"}, "loop", CTokenVector{"1"}}},
       {{"Effect"}}},
      {"brace on the group line fails at the closing brace",
       "GROUP a {\n k 1\n}\nafter 1\n",
       false,
       {{{}, "after", std::nullopt}}},
      {"first definition of a key wins", "k 1\nK 2\nk 3 4\n", true, {{{}, "k", CTokenVector{"1"}}}},
      {"quoted value keeps its blank",
       "texture \"d:/data/my textures/a b.dds\" 1\n",
       true,
       {{{}, "texture", CTokenVector{"d:/data/my textures/a b.dds", "1"}}}},
      {"quote followed by bytes gives two tokens",
       "k \"a b\"c\n",
       true,
       {{{}, "k", CTokenVector{"a b", "c"}}}},
      {"unterminated quote runs to the line end",
       "k \"abc  def\nnext 1\n",
       true,
       {{{}, "k", CTokenVector{"abc  def"}}, {{}, "next", CTokenVector{"1"}}}},
      {"empty quoted value", "k \"\" x\n", true, {{{}, "k", CTokenVector{"", "x"}}}},
      {"control bytes separate, high bytes do not",
       "k\x01v\x7f \xC7\xFE\x80\tz\n",
       true,
       {{{}, "k", CTokenVector{"v\x7f", "\xC7\xFE\x80", "z"}}}},
      {"CRLF line ends",
       "a 1\r\ngroup g\r\n{\r\nb 2\r\n}\r\n",
       true,
       {{{}, "a", CTokenVector{"1"}}, {{"g"}, "b", CTokenVector{"2"}}}},
      {"list over several lines",
       "List Items\n{\n a b\n\n  c\n}\nafter 1\n",
       true,
       {{{}, "items", CTokenVector{"a", "b", "c"}}, {{}, "after", CTokenVector{"1"}}}},
      {"list inside a group does not close it",
       "group g\n{\nlist l\n{\nx\n}\nk 1\n}\nroot 2\n",
       true,
       {{{"g"}, "l", CTokenVector{"x"}}, {{"g"}, "k", CTokenVector{"1"}}, {{}, "root", CTokenVector{"2"}}}},
      {"first list wins", "list l\n{\n1\n}\nlist L\n{\n2\n}\n", true, {{{}, "l", CTokenVector{"1"}}}},
      {"list running to the end of the text", "list l\n{\n1 2\n", true, {{{}, "l", CTokenVector{"1", "2"}}}},
      {"key text folded to lower case",
       "MyKey 5\n",
       true,
       {{{}, "mykey", CTokenVector{"5"}}, {{}, "MyKey", std::nullopt}}},
      {"a key without values is ignored",
       "lonely\nk 1\n",
       true,
       {{{}, "lonely", std::nullopt}, {{}, "k", CTokenVector{"1"}}}},
      {"no comment syntax", "// note here\n", true, {{{}, "//", CTokenVector{"note", "here"}}}},
      {"stray closing brace stops the parse",
       "a 1\n}\nb 2\n",
       false,
       {{{}, "a", CTokenVector{"1"}}, {{}, "b", std::nullopt}}},
      {"group without its closing brace", "group g\n{\nk 1\n", false, {}, {{"g"}}},
      {"bare opening brace inside a group", "group g\n{\n{\nk 1\n}\n}\n", false, {}, {{"g"}}},
      {"group without a name is skipped",
       "group\nk 1\n",
       true,
       {{{}, "k", CTokenVector{"1"}}},
       {},
       "CTextFileLoader::LoadGroup: Missing group name in data/t.txt:0\n"},
      {"list without a name is skipped",
       "a 1\nlist\nk 1\n",
       true,
       {{{}, "k", CTokenVector{"1"}}},
       {},
       "CTextFileLoader::LoadGroup: Missing list name in data/t.txt:1\n"},
      {"nested groups",
       "group a\n{\n group b\n {\n  k 2\n }\n k 1\n}\n",
       true,
       {{{"a", "b"}, "k", CTokenVector{"2"}}, {{"a"}, "k", CTokenVector{"1"}}, {{}, "k", std::nullopt}}},
      {"group on the last line has no body", "k 1\ngroup last", true, {{{"last"}, "k", std::nullopt}}},
      {"two hundred nested groups", nested200, true, {{path200, "leaf", CTokenVector{"1"}}}},
      {"nesting too deep fails without a crash",
       deep,
       false,
       {},
       {},
       "CTextFileLoader::LoadGroup: Groups nested too deep in data/t.txt:512\n"},
  };
}

TEST(TextFileLoaderTest, GrammarTable) {
  const std::vector<GrammarCase> cases = GrammarCases();
  // The case index ties a row to its file: row 3 is packed as data/case3.txt and loaded under the
  // same number below.
  Files files;
  for (size_t i = 0; i < cases.size(); ++i)
    files.emplace_back("data/case" + std::to_string(i) + ".txt", cases[i].text);
  WithArchive(files, [&](TempDir&) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const GrammarCase& c = cases[i];
      SCOPED_TRACE(c.name);
      CTextFileLoader loader;
      // The entry was packed without the drive prefix, so this also checks that a path starting
      // with d:/ finds it.
      const std::string path = "d:/data/case" + std::to_string(i) + ".txt";
      testing::internal::CaptureStderr();
      EXPECT_EQ(loader.Load(path.c_str()), c.loads);
      std::string trace = testing::internal::GetCapturedStderr();
      // Traces name the file as it was asked for.
      const std::string shown = "d:/data/case" + std::to_string(i) + ".txt";
      // Replaces the real path with the short one used in the table. The loop ends because the
      // replacement does not contain the text searched for.
      for (size_t at = trace.find(shown); at != std::string::npos; at = trace.find(shown))
        trace.replace(at, shown.size(), "data/t.txt");
      EXPECT_EQ(trace, c.trace);
      // The name is kept as it was passed, prefix included, and also after a load that failed.
      EXPECT_EQ(loader.GetFileName(), path);

      for (const Expect& e : c.expects) {
        loader.SelectRootNode();
        bool reached = true;
        // Once a child is missing, the && stops further selects, so the cursor does not wander on
        // from the wrong node.
        for (const std::string& child : e.path) reached = reached && loader.SelectChildNode(child.c_str());
        EXPECT_TRUE(reached) << "path to " << e.key;
        if (!reached) continue;
        const CTokenVector* values = nullptr;
        EXPECT_EQ(loader.GetTokenVector(e.key.c_str(), &values), e.values.has_value()) << e.key;
        // Compares only when both sides have a value; a mismatch in presence was already reported
        // by the line above.
        if (e.values && values) {
          EXPECT_EQ(*values, *e.values) << e.key;
        }
      }
      // The walk must break off somewhere. These paths must not be empty, because an empty one
      // would count as reached and has no front to print.
      for (const std::vector<std::string>& p : c.unreachable) {
        loader.SelectRootNode();
        bool reached = true;
        for (const std::string& child : p) reached = reached && loader.SelectChildNode(child.c_str());
        EXPECT_FALSE(reached) << p.front();
      }
    }
  });
}

TEST(TextFileLoaderTest, MissingAndEmptyFiles) {
  WithArchive({{"data/empty.txt", ""}, {"data/full.txt", "k 1\n"}}, [](TempDir&) {
    CTextFileLoader loader;
    ASSERT_TRUE(loader.Load("data/full.txt"));
    EXPECT_FALSE(loader.IsEmpty());

    testing::internal::CaptureStderr();
    EXPECT_FALSE(loader.Load("data/missing.txt"));
    // A missing file is reported through the return value alone.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A failed load forgets the previous file.
    EXPECT_TRUE(loader.IsEmpty());
    const CTokenVector* values = nullptr;
    EXPECT_FALSE(loader.GetTokenVector("k", &values));

    // The archive door reports an empty entry as missing (with its own trace); either way nothing loads.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(loader.Load("data/empty.txt"));
    const std::string trace = testing::internal::GetCapturedStderr();
    // Whatever the archive code writes is accepted, but the group parser must not have complained,
    // as there was no text to parse.
    EXPECT_EQ(trace.find("CTextFileLoader::LoadGroup"), std::string::npos) << trace;
    EXPECT_TRUE(loader.IsEmpty());
  });
}

TEST(TextFileLoaderTest, ReloadReplacesTheTreeAndReturnsEveryNode) {
  std::string big = "group a\n{\nx 1\n}\ngroup b\n{\ny 2\n}\n";
  // The filler brings the text to about 2,500 bytes against 7 for small.txt. If the reload parsed
  // past the end of the new text, it would find the old groups or the tail key.
  for (int i = 0; i < 50; ++i) big += "filler" + std::to_string(i) + " " + std::string(40, 'f') + "\n";
  big += "tail 9\n";
  WithArchive({{"data/big.txt", big}, {"data/small.txt", "head 1\n"}}, [](TempDir&) {
    {
      // Scoped so that the loader is destroyed, and its nodes returned, before the pool is
      // counted.
      CTextFileLoader loader;
      ASSERT_TRUE(loader.Load("data/big.txt"));
      EXPECT_EQ(loader.GetChildNodeCount(), 2u);
      ASSERT_TRUE(loader.Load("data/small.txt"));
      // The larger buffer is reused; nothing of the earlier, longer text is parsed again.
      EXPECT_EQ(loader.GetChildNodeCount(), 0u);
      const CTokenVector* values = nullptr;
      EXPECT_FALSE(loader.GetTokenVector("tail", &values));
      ASSERT_TRUE(loader.GetTokenVector("head", &values));
      EXPECT_EQ(*values, CTokenVector{"1"});
      ASSERT_TRUE(loader.Load("data/big.txt"));
    }
    // The pool is shared by all loaders, so its counts are read under its mutex.
    std::lock_guard<std::mutex> lock(CTextFileLoader::SGroupNode::ms_kPoolMutex);
    // Shows that the pool was used at all; otherwise the equality below could hold as 0 == 0.
    EXPECT_GT(CTextFileLoader::SGroupNode::ms_kPool.GetSlotCount(), 0u);
    EXPECT_EQ(CTextFileLoader::SGroupNode::ms_kPool.GetFreeCount(),
              CTextFileLoader::SGroupNode::ms_kPool.GetSlotCount());
  });
}

// Returns a marker for a null loader as well as for a missing key, so callers can compare a Cache
// result in one step. A key with an empty value gives "" and stays distinct from the marker.
std::string Value(CTextFileLoader* loader, const char* key) {
  std::string s;
  if (!loader || !loader->GetTokenString(key, &s)) return "<none>";
  return s;
}

// A reload while the cursor is deep in the old tree: the old nodes go back to the pool (poisoned under
// AddressSanitizer), so the cursor must not stay on one of them, whether the reload succeeds or not.
TEST(TextFileLoaderTest, ReloadPutsTheCursorBackAtTheRoot) {
  const std::string deep = "top 1\ngroup a\n{\nak 2\ngroup b\n{\nbk 3\n}\n}\n";
  struct Case {
    const char* name;
    const char* next;  // what the reader loads while the cursor is on a.b
    bool loads;
    const char* rootKey;  // a key of the new root, or "" when the new tree is empty
    DWORD rootChildren;
  };
  // The broken file has a stray closing brace after its first key, so its load fails but the new
  // root still holds "before".
  const Case kCases[] = {
      {"the same file", "data/deep.txt", true, "top", 1},
      {"a flat file", "data/flat.txt", true, "flat", 0},
      {"a missing file", "data/missing.txt", false, "", 0},
      {"a file that fails to parse", "data/broken.txt", false, "before", 0},
  };
  WithArchive({{"data/deep.txt", deep}, {"data/flat.txt", "flat 4\n"}, {"data/broken.txt", "before 5\n}\n"}},
              [&](TempDir&) {
                for (const Case& c : kCases) {
                  SCOPED_TRACE(c.name);
                  CTextFileLoader loader;
                  ASSERT_TRUE(loader.Load("data/deep.txt"));
                  ASSERT_TRUE(loader.SelectChildNode("a"));
                  ASSERT_TRUE(loader.SelectChildNode("b"));
                  ASSERT_EQ(Value(&loader, "bk"), "3");

                  EXPECT_EQ(loader.Load(c.next), c.loads);
                  EXPECT_EQ(loader.GetChildNodeCount(), c.rootChildren);
                  // The key exists only in a.b, so finding it would mean that the cursor was not
                  // reset. That matters most for the same file, whose new tree contains a.b again.
                  EXPECT_EQ(Value(&loader, "bk"), "<none>");
                  if (*c.rootKey) {
                    EXPECT_NE(Value(&loader, c.rootKey), "<none>");
                  }
                  loader.SelectParentNode();  // at the root: nothing to go up to
                  EXPECT_EQ(loader.GetChildNodeCount(), c.rootChildren);
                }
              });
}

// The getters fill the members in declaration order: "1 -2.5 3e2" gives x 1, y -2.5 and z 300.
struct Vec3 {
  float x, y, z;
};
struct Vec2 {
  float x, y;
};
struct Rgba {
  float r, g, b, a;
};

// Start values that no row parses to, so a getter that writes although it reports failure is
// noticed.
constexpr BYTE kByte = 0xEE;
constexpr WORD kWord = 0xEEEE;
constexpr DWORD kDword = 0xEEEEEEEEu;
constexpr int kInt = -7777;
constexpr float kFloat = -77.0f;

// For the optional columns, nullopt means that the getter returns false and leaves its output
// alone. The int and float columns carry a separate flag because those getters may write and still
// fail.
struct NumberCase {
  const char* key;
  std::optional<BOOL> boolean;
  std::optional<BYTE> byte;
  std::optional<WORD> word;
  std::optional<DWORD> dword;
  bool intOk;
  int intOut;  // written even on failure when the key has a value
  bool floatOk;
  float floatOut;
};

TEST(TextFileLoaderTest, TypedGetters) {
  const std::string text =
      "seven 7\nzero 0\nminus -1\nbig 300\nhuge 70000\nall 4294967295\nmixed 12abc\nempty \"\"\n"
      "half 1.5\ntwo 1.5 2.0\nthree 1 -2.5 3e2\nfour 0.1 0.2 0.3 1\nbad3 1 x 3\nover 99999999999999999999\n"
      "fover 1e40\nname \"Blue Dragon\" 2\n";
  WithArchive({{"data/values.txt", text}}, [](TempDir&) {
    CTextFileLoader loader;
    ASSERT_TRUE(loader.Load("data/values.txt"));

    // Narrow getters keep the low bits: 300 - 256 = 44 as a byte, and 70000 - 65536 = 4464 =
    // 0x1170 as a word, whose low byte is 0x70. Getters of a single value read just the first
    // token, so "two" behaves like "half". For "mixed", the leading 12 is written but the rest of
    // the token makes the call fail.
    const NumberCase kCases[] = {
        {"seven", 1, 7, 7, 7u, true, 7, true, 7.0f},
        {"zero", 0, 0, 0, 0u, true, 0, true, 0.0f},
        {"minus", 1, 0xFF, 0xFFFF, 0xFFFFFFFFu, true, -1, true, -1.0f},
        {"big", 1, 44, 300, 300u, true, 300, true, 300.0f},
        {"huge", 1, 0x70, 4464, 70000u, true, 70000, true, 70000.0f},
        {"all", 1, 0xFF, 0xFFFF, 0xFFFFFFFFu, true, -1, true, 4294967295.0f},
        {"mixed", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 12, false, 12.0f},
        {"empty", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 0, false, 0.0f},
        {"half", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 1, true, 1.5f},
        {"two", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, 1, true, 1.5f},
        {"over", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, -1, true, 1e20f},
        {"missing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, kInt, false, kFloat},
    };
    for (const NumberCase& c : kCases) {
      SCOPED_TRACE(c.key);
      // Neither 0 nor 1, so a boolean that was not written can be told from either result.
      BOOL b = 5;
      BYTE by = kByte;
      WORD w = kWord;
      DWORD dw = kDword;
      int n = kInt;
      float f = kFloat;
      EXPECT_EQ(loader.GetTokenBoolean(c.key, &b), c.boolean.has_value());
      EXPECT_EQ(b, c.boolean.value_or(5));
      EXPECT_EQ(loader.GetTokenByte(c.key, &by), c.byte.has_value());
      EXPECT_EQ(by, c.byte.value_or(kByte));
      EXPECT_EQ(loader.GetTokenWord(c.key, &w), c.word.has_value());
      EXPECT_EQ(w, c.word.value_or(kWord));
      EXPECT_EQ(loader.GetTokenDoubleWord(c.key, &dw), c.dword.has_value());
      EXPECT_EQ(dw, c.dword.value_or(kDword));
      EXPECT_EQ(loader.GetTokenInteger(c.key, &n), c.intOk);
      EXPECT_EQ(n, c.intOut);
      EXPECT_EQ(loader.GetTokenFloat(c.key, &f), c.floatOk);
      EXPECT_FLOAT_EQ(f, c.floatOut);
    }

    float f = kFloat;
    // 1e40 is above the largest float, about 3.4e38, while the 1e20 of "over" still fits.
    EXPECT_FALSE(loader.GetTokenFloat("fover", &f));  // out of float range

    Vec3 v{9, 9, 9};
    EXPECT_TRUE(loader.GetTokenVector3("three", &v));
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, -2.5f);
    EXPECT_FLOAT_EQ(v.z, 300.0f);
    v = {9, 9, 9};
    EXPECT_FALSE(loader.GetTokenPosition("two", &v));  // two values, not three: nothing written
    EXPECT_FLOAT_EQ(v.x, 9.0f);
    EXPECT_FALSE(loader.GetTokenDirection("bad3", &v));  // the component before the bad one stays
    EXPECT_FLOAT_EQ(v.x, 1.0f);
    EXPECT_FLOAT_EQ(v.y, 9.0f);
    EXPECT_FLOAT_EQ(v.z, 9.0f);

    Vec2 v2{9, 9};
    EXPECT_TRUE(loader.GetTokenVector2("two", &v2));
    EXPECT_FLOAT_EQ(v2.y, 2.0f);
    // The number of values has to match exactly: too many are refused just like too few.
    EXPECT_FALSE(loader.GetTokenVector2("three", &v2));

    Rgba color{9, 9, 9, 9};
    EXPECT_TRUE(loader.GetTokenColor("four", &color));
    EXPECT_FLOAT_EQ(color.g, 0.2f);
    EXPECT_FLOAT_EQ(color.a, 1.0f);
    EXPECT_FALSE(loader.GetTokenColor("three", &color));

    std::string s = "untouched";
    // The key has two values and the string getter takes the first; the quotes are gone and the
    // blank between the words remains.
    EXPECT_TRUE(loader.GetTokenString("name", &s));
    EXPECT_EQ(s, "Blue Dragon");
    // An empty quoted value is a present value: the call succeeds and overwrites the string.
    EXPECT_TRUE(loader.GetTokenString("empty", &s));
    EXPECT_EQ(s, "");
    s = "untouched";
    EXPECT_FALSE(loader.GetTokenString("Name", &s));  // keys are looked up as passed
    EXPECT_EQ(s, "untouched");

    CTokenVector* whole = nullptr;
    // Uses the overload with a std::string key and a pointer to a non-const vector, which gives
    // access to all values of the key.
    ASSERT_TRUE(loader.GetTokenVector(std::string("name"), &whole));
    EXPECT_EQ(*whole, (CTokenVector{"Blue Dragon", "2"}));
  });
}

TEST(TextFileLoaderTest, CursorNavigation) {
  const std::string text =
      "group attachingdata00\n{\nslot 0\n}\ngroup attachingdata01\n{\nslot 1\ngroup inner\n{\ndeep 1\n}\n}\n"
      "group other\n{\n}\n";
  WithArchive({{"data/nav.txt", text}}, [](TempDir&) {
    CTextFileLoader loader;
    ASSERT_TRUE(loader.Load("data/nav.txt"));
    EXPECT_EQ(loader.GetChildNodeCount(), 3u);

    std::string slot;
    // The index is appended as two digits, so ("attachingdata", 1) selects the group
    // attachingdata01.
    ASSERT_TRUE(loader.SetChildNode("attachingdata", 1));
    EXPECT_TRUE(loader.GetTokenString("slot", &slot));
    EXPECT_EQ(slot, "1");
    EXPECT_EQ(loader.GetChildNodeCount(), 1u);
    ASSERT_TRUE(loader.SelectChildNode("inner"));
    EXPECT_EQ(loader.GetChildNodeCount(), 0u);
    // Even index 0 is out of range on a node without children, and the failed select leaves the
    // cursor on inner, as the two steps up to the root confirm.
    EXPECT_FALSE(loader.SelectChildNodeAt(0));
    loader.SelectParentNode();
    loader.SelectParentNode();
    EXPECT_EQ(loader.GetChildNodeCount(), 3u);
    loader.SelectParentNode();  // at the root nothing changes
    EXPECT_EQ(loader.GetChildNodeCount(), 3u);

    // There is no group attachingdata02. The next call fails too, because group names are stored
    // in lower case and the prefix is compared as passed.
    EXPECT_FALSE(loader.SetChildNode("attachingdata", 2));
    EXPECT_FALSE(loader.SetChildNode("AttachingData", 0));
    const std::string longName(200, 'a');
    // A prefix of 200 characters must simply fail to match.
    EXPECT_FALSE(loader.SetChildNode(longName.c_str(), 0));

    // Index 2 is "other", as children keep the order of the file. Its body is empty, so slot is
    // not found there.
    ASSERT_TRUE(loader.SelectChildNodeAt(2));
    EXPECT_FALSE(loader.GetTokenString("slot", &slot));
    // Selecting by index is relative to the cursor, so the test returns to the root before asking
    // for another top-level group.
    loader.SelectRootNode();
    ASSERT_TRUE(loader.SelectChildNodeAt(0));
    EXPECT_TRUE(loader.GetTokenString("slot", &slot));
    EXPECT_EQ(slot, "0");
    loader.SelectRootNode();
    EXPECT_FALSE(loader.SelectChildNodeAt(3));
  });
}

TEST(TextFileLoaderTest, CacheRereadsUntilCacheModeIsOn) {
  WithArchive({{"data/packed.txt", "v packed\ngroup a\n{\ngroup b\n{\n}\n}\n"}}, [](TempDir& dir) {
    // Written as a loose file next to the archive so that the test can change it between calls;
    // the archive stays as it was packed.
    dir.write("data/c.txt", "v 1\ngroup g\n{\n}\n");
    CTextFileLoader* first = CTextFileLoader::Cache("data/c.txt");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Value(first, "v"), "1");
    // Leaves the cursor inside g. The reads of v below work only if the next hand-out starts at
    // the root again.
    ASSERT_TRUE(first->SelectChildNode("g"));

    // Cache mode off: read again.
    dir.write("data/c.txt", "v 2\n");
    CTextFileLoader* second = CTextFileLoader::Cache("data/c.txt");
    EXPECT_EQ(Value(second, "v"), "2");

    // A failed re-read keeps the reader that was cached.
    std::filesystem::remove(dir.file("data/c.txt"));
    CTextFileLoader* kept = CTextFileLoader::Cache("data/c.txt");
    EXPECT_EQ(kept, second);
    EXPECT_EQ(Value(kept, "v"), "2");

    // Nothing is cached under this path and there is no file, so there is no earlier reader to
    // fall back on.
    EXPECT_EQ(CTextFileLoader::Cache("data/none.txt"), nullptr);

    // From here on a cached entry is returned without reading the file: c.txt now says 3, but the
    // reader cached before still answers 2.
    CTextFileLoader::SetCacheMode();
    dir.write("data/c.txt", "v 3\ngroup g\n{\n}\n");
    CTextFileLoader* cached = CTextFileLoader::Cache("data/c.txt");
    EXPECT_EQ(cached, second);
    EXPECT_EQ(Value(cached, "v"), "2");
    // The key is the path as passed: another spelling is another entry.
    CTextFileLoader* other = CTextFileLoader::Cache("DATA/c.txt");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, cached);
    EXPECT_EQ(Value(other, "v"), "3");

    // Every hand-out starts at the root.
    ASSERT_TRUE(other->SelectChildNode("g"));
    EXPECT_EQ(CTextFileLoader::Cache("DATA/c.txt"), other);
    EXPECT_EQ(Value(other, "v"), "3");

    // A reader that outlives the system is still destroyed cleanly.
    auto* survivor = new CTextFileLoader;
    ASSERT_TRUE(survivor->Load("data/packed.txt"));
    // Destroys the cached readers while survivor still holds pool nodes. Pointers obtained from
    // Cache earlier are not used past this call.
    CTextFileLoader::DestroySystem();
    delete survivor;
    // The slots must be gone once the last reader has returned its nodes, not merely be free.
    EXPECT_EQ(CTextFileLoader::SGroupNode::ms_kPool.GetSlotCount(), 0u);

    // The system can be used again afterwards.
    CTextFileLoader* again = CTextFileLoader::Cache("data/c.txt");
    EXPECT_EQ(Value(again, "v"), "3");
    CTextFileLoader::DestroySystem();
  });
}

TEST(TextFileLoaderTest, TwoThreadsLoadAndCacheAtOnce) {
  constexpr int kFilesPerThread = 6;
  Files files;
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < kFilesPerThread; ++i) {
      std::string text = "owner " + std::to_string(t) + "\n";
      // File i holds the groups g0 to gi, so its root has i + 1 children: data/t1_2.txt has owner
      // 1 and three groups.
      for (int g = 0; g <= i; ++g)
        text += "group g" + std::to_string(g) + "\n{\nindex " + std::to_string(g) + "\n}\n";
      files.emplace_back("data/t" + std::to_string(t) + "_" + std::to_string(i) + ".txt", text);
    }
  }
  files.emplace_back("data/shared.txt", "group a\n{\ngroup b\n{\nk 1\n}\n}\nlist l\n{\n1 2 3\n}\n");

  WithArchive(files, [](TempDir&) {
    // Switched on before the threads start. The first round loads the files and later rounds get
    // the cached readers back.
    CTextFileLoader::SetCacheMode();
    constexpr int kRounds = 30;
    // Holds both threads until the second arrives, so that their first loads overlap.
    std::latch start(2);
    // Each thread writes only its own element and the main thread reads them after the join, so no
    // lock is needed.
    int mismatches[2] = {0, 0};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
      // The index t is captured by value because the loop changes it; the objects captured by
      // reference outlive the threads, which are joined below.
      threads[t] = std::thread([&, t] {
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round) {
          for (int i = 0; i < kFilesPerThread; ++i) {
            // A thread asks only for files with its own number. A cached reader has a single
            // cursor, so two threads using the same one would move it under each other.
            const std::string path = "data/t" + std::to_string(t) + "_" + std::to_string(i) + ".txt";
            CTextFileLoader* cached = CTextFileLoader::Cache(path.c_str());
            // The null test comes first, so the child count is not asked of a missing reader.
            if (!cached || Value(cached, "owner") != std::to_string(t) ||
                cached->GetChildNodeCount() != static_cast<DWORD>(i + 1)) {
              ++mismatches[t];
              continue;
            }
            // Index i is the last group of the file, and the value stored there must match its
            // position.
            if (!cached->SelectChildNodeAt(static_cast<DWORD>(i)) ||
                Value(cached, "index") != std::to_string(i))
              ++mismatches[t];
          }
          // A private reader per round on a file both threads load, so nodes are taken from and
          // returned to the shared pool by both at once.
          CTextFileLoader own;
          const CTokenVector* list = nullptr;
          if (!own.Load("data/shared.txt") || !own.SelectChildNode("a") || !own.SelectChildNode("b") ||
              Value(&own, "k") != "1")
            ++mismatches[t];
          // The list belongs to the root while the cursor is still on b. If the lookup fails, the
          // || keeps the null list from being read.
          own.SelectRootNode();
          if (!own.GetTokenVector("l", &list) || list->size() != 3) ++mismatches[t];
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
    // Comes after the join because it destroys the cached readers the threads were using.
    CTextFileLoader::DestroySystem();
  });
}

}  // namespace
