// GetPrivateProfileStringA over INI files written by the test: the line rules, the lookup, the
// buffer rules, mis-cased file names and lookups from several threads.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "gtest/gtest.h"
#include "windows.h"

namespace {

// Writes INI files into a temporary directory and compares what GetPrivateProfileStringA answers
// with the expected text. This helper makes the call for the tests that only care about the
// answer: it fills the buffer with 'x' first, so a missing terminator shows up, and checks that
// the returned count equals the length of the text. Its 256 bytes are more than any value here
// needs, so nothing is cut. The tests of buffer sizes, of a null file name and of several threads
// call the function directly with buffers of their own.
std::string Lookup(const char* section, const char* key, const char* defaultValue, const std::string& file) {
  char buffer[256];
  std::memset(buffer, 'x', sizeof(buffer));
  const DWORD n = GetPrivateProfileStringA(section, key, defaultValue, buffer, sizeof(buffer), file.c_str());
  EXPECT_EQ(std::strlen(buffer), n);
  return std::string(buffer);
}

// A settings file with every rule in it. CRLF endings on some lines, tabs on others.
const char kSettings[] =
    "; written by the launcher\n"
    "version = 3\n"
    "# build notes\r\n"
    "\n"
    "   \t  \n"
    "[Net]\n"
    "Port = 13000 ; main\n"
    "Host=play.example.net\r\n"
    "  ; an indented comment\n"
    "Retry = 1\n"
    "[Video] resolution follows\n"
    "\tWidth\t=\t1280\t\n"
    "Title = \"Nerim Online\"\n"
    "Mode = Windowed\n"
    "Equation = a=b=c\n"
    "Empty =\n"
    "just some words without an equals sign\n"
    "[Audio\n"
    "Volume = 80\n"
    "[ Sound Effects ]\n"
    "On = 1\n"
    "[NET]\n"
    "Retry = 5\n"
    "Timeout = 30\n"
    "[Video]\n"
    "width = 1920\n"
    "[]\n"
    "Orphan = yes\n";

TEST(IniLookup, LineRules) {
  nerim::test::TempDir dir;
  dir.write("settings.ini", kSettings);
  const std::string file = dir.file("settings.ini");
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* answer;
  };
  // The default "none" marks a failed lookup, which keeps it apart from the key Empty, found with
  // an empty value. Retry shows merging and order together: [Net] sets 1, [NET] later sets 5, and
  // since names ignore case the answer is 5. The keys before the first header and those under []
  // share the empty section name. Spaces are trimmed from a header but not from the name asked
  // for, so " net" finds nothing.
  const Case kCases[] = {
      {"semicolon after a value is kept", "NET", "PORT", "13000 ; main"},
      {"section and key ignore case", "net", "host", "play.example.net"},
      {"sections of the same name merge", "Net", "Timeout", "30"},
      {"a later key wins", "Net", "Retry", "5"},
      {"text after ] is ignored", "video", "mode", "Windowed"},
      {"tabs are trimmed, later key wins", "Video", "Width", "1920"},
      {"quotes and case are kept", "Video", "Title", "\"Nerim Online\""},
      {"split at the first equals", "Video", "Equation", "a=b=c"},
      {"empty value is found", "Video", "Empty", ""},
      {"header without ]", "audio", "volume", "80"},
      {"header name is trimmed", "sound effects", "on", "1"},
      {"keys before any section", "", "version", "3"},
      {"empty header name", "", "orphan", "yes"},
      {"comment lines are not keys", "", "; written by the launcher", "none"},
      {"hash comment is not a key", "", "# build notes", "none"},
      {"indented comment is not a key", "Net", "; an indented comment", "none"},
      {"line without equals is skipped", "Video", "just some words without an equals sign", "none"},
      {"unknown key", "Net", "Proxy", "none"},
      {"unknown section", "Graphics", "Width", "none"},
      {"section name is not trimmed on lookup", " net", "port", "none"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer, Lookup(c.section, c.key, "none", file));
  }
}

TEST(IniLookup, DefaultsWhenNothingCanBeRead) {
  nerim::test::TempDir dir;
  dir.write("a.ini", "[S]\nk = v\n");
  const std::string file = dir.file("a.ini");
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* defaultValue;
    // A std::string, unlike its neighbours, because the paths are built at run time and the table
    // has to own them.
    std::string file;
    const char* answer;
  };
  // A path that is missing or names a directory gives the default, with no other sign of failure.
  // A null default counts as an empty string. On Windows a null section or key asks for a list of
  // names; here it simply gives the default.
  const Case kCases[] = {
      {"found", "S", "k", "d", file, "v"},
      {"missing file", "S", "k", "d", dir.file("missing.ini"), "d"},
      {"a directory", "S", "k", "d", dir.path(), "d"},
      {"null default", "S", "other", nullptr, file, ""},
      {"no enumeration of sections", nullptr, "k", "d", file, "d"},
      {"no enumeration of keys", "S", nullptr, "d", file, "d"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.answer, Lookup(c.section, c.key, c.defaultValue, c.file));
  }
  char buffer[8] = "xxxxxxx";
  // A null file name also gives the default, and the result 1 is the length of "d".
  EXPECT_EQ(1u, GetPrivateProfileStringA("S", "k", "d", buffer, sizeof(buffer), nullptr));
  EXPECT_STREQ("d", buffer);
}

TEST(IniLookup, BufferRules) {
  nerim::test::TempDir dir;
  dir.write("a.ini", "[S]\nten = 0123456789\n");
  const std::string file = dir.file("a.ini");
  struct Case {
    const char* name;
    const char* key;
    // The size told to the function, which may be smaller than the 16 bytes really there, so that
    // writes past the limit can be seen.
    DWORD size;
    DWORD result;
    const char* text;
  };
  // The result counts characters without the terminator. A size of 4 leaves room for "012" and the
  // terminator and returns 3, while all ten digits need a size of 11. The default is cut by the
  // same rule: "default" becomes "def".
  const Case kCases[] = {
      {"four bytes", "ten", 4, 3, "012"},
      {"exact", "ten", 11, 10, "0123456789"},
      {"one byte", "ten", 1, 0, ""},
      {"default is cut too", "none", 4, 3, "def"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(c.result, GetPrivateProfileStringA("S", c.key, "default", buffer, c.size, file.c_str()));
    EXPECT_STREQ(c.text, buffer);
    // The bytes from the given size onwards must still hold the filler, which proves that nothing
    // was written beyond the limit.
    for (size_t i = c.size; i < sizeof(buffer); ++i) ASSERT_EQ('x', buffer[i]) << i;
  }
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // With a size of 0 there is no room even for the terminator, so the buffer stays as it was.
  EXPECT_EQ(0u, GetPrivateProfileStringA("S", "ten", "d", buffer, 0, file.c_str()));
  EXPECT_EQ('x', buffer[0]);
  // A null buffer gives 0 whatever size is claimed.
  EXPECT_EQ(0u, GetPrivateProfileStringA("S", "ten", "d", nullptr, 4, file.c_str()));
}

TEST(IniLookup, ReadsTheFileAgainOnEveryCall) {
  nerim::test::TempDir dir;
  dir.write("a.ini", "[S]\nk = first\n");
  EXPECT_EQ("first", Lookup("S", "k", "", dir.file("a.ini")));
  // Replaces the file between two lookups of the same key; an answer kept from the first call
  // would still be "first".
  dir.write("a.ini", "[S]\nk = second\n");
  EXPECT_EQ("second", Lookup("S", "k", "", dir.file("a.ini")));
}

TEST(IniLookup, FileNameIsMatchedIgnoringCase) {
  nerim::test::TempDir dir;
  dir.write("Config/Game.INI", "[Locale]\nCodePage = 1254\n");
  // Both the directory and the file name differ in case from what is on disk, and backslashes
  // separate them, so each part of the path has to be matched separately.
  const std::string windowsStyle = dir.path() + "\\CONFIG\\game.ini";
  EXPECT_EQ("1254", Lookup("locale", "codepage", "none", windowsStyle));
}

TEST(IniLookup, ConcurrentLookupsEachSeeTheirAnswer) {
  nerim::test::TempDir dir;
  std::string text = "[Keys]\n";
  for (int i = 0; i < 8; ++i) text += "key" + std::to_string(i) + " = value" + std::to_string(i) + "\n";
  dir.write("keys.ini", text);
  const std::string file = dir.file("keys.ini");
  std::vector<std::thread> threads;
  // Each thread counts in its own element, so no lock is needed, and the main thread reads the
  // counts only after the joins.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    // The index is copied because the loop goes on changing it; the other captures are references
    // to locals that outlive the joins.
    threads.emplace_back([&, t] {
      const std::string key = "KEY" + std::to_string(t);
      const std::string expected = "value" + std::to_string(t);
      for (int round = 0; round < 50; ++round) {
        char buffer[32];
        // Thread 3 asks for KEY3 in "keys" and must get value3. If calls shared parsing state or a
        // buffer, another thread's value could turn up here.
        GetPrivateProfileStringA("keys", key.c_str(), "", buffer, sizeof(buffer), file.c_str());
        if (expected != buffer) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(0, wrong[t]) << "thread " << t;
}

}  // namespace
