/*
 * Checks checksum, random number, path, clamp, text, command line and file helpers against results
 * worked out separately. Checksums are compared with zlib, and random draws with a local copy of
 * the generator's step. That generator keeps one state for the whole process, so the random tests
 * either start in a child process or first read the state with a full-range draw, and from then on
 * must account for each further draw. Some text helpers hand out a pointer to static storage, so
 * their result has to be checked before the next call overwrites it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "Utils.h"

namespace {

using Strings = std::vector<std::string>;

// Starting from 0L gives the CRC of these bytes alone. The length passes through the 32-bit uInt,
// so inputs must stay below 4 GiB; the outer cast loses nothing, because a CRC-32 fits in 32 bits
// even where zlib's return type is wider.
uint32_t ZlibCrc(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The standard fixes the output of mt19937 for a given seed, so a failing input can be rebuilt
// from n and seed alone. Each byte takes the low 8 bits of one draw.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

std::string AllBytes() {
  std::string out;
  // The counter is an int because a char could not reach 256 and the loop would not end. Byte 0
  // comes first, so users of the result must go by its size and not by a terminator.
  for (int b = 0; b < 256; ++b) out.push_back(static_cast<char>(b));
  return out;
}

TEST(Crc32Test, MatchesZlib) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Lengths just below, at and above eight would expose an error in code that takes several bytes
  // per step and handles the rest singly.
  const Case kCases[] = {
      {"empty", ""},
      {"one byte", "a"},
      {"check value text", "123456789"},
      {"seven", "abcdefg"},
      {"eight", "abcdefgh"},
      {"nine", "abcdefghi"},
      {"fifteen", std::string(15, '\xFF')},
      {"sixteen", std::string(16, '\0')},
      {"seventeen", "d:/tolv work/a.mse"},
      {"every byte value", AllBytes()},
      {"one MiB", RandomBytes(1 << 20, 1)},
      {"odd length", RandomBytes(100003, 2)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetCRC32(c.bytes.data(), c.bytes.size()), ZlibCrc(c.bytes));
  }
  // These two expectations do not lean on zlib: the first is the well-known CRC-32 check value,
  // the second requires 0 for a null pointer with length 0.
  EXPECT_EQ(GetCRC32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(GetCRC32(nullptr, 0), 0u);
}

TEST(Crc32Test, AnyStartingAlignmentGivesTheSameValue) {
  const std::string bytes = RandomBytes(4096 + 16, 3);
  for (size_t offset = 0; offset < 16; ++offset) {
    SCOPED_TRACE(offset);
    // Lengths run from 4092 to 4096. The furthest read ends at 15 + 4096 = 4111, inside the 4112
    // bytes. substr copies the range, so zlib reads it from another address than the function
    // under test.
    const std::string part = bytes.substr(offset, 4096 - offset % 5);
    EXPECT_EQ(GetCRC32(bytes.data() + offset, part.size()), ZlibCrc(part));
  }
}

TEST(Crc32Test, CaseVariantFoldsOnlyLowerCaseAsciiToUpperCase) {
  EXPECT_EQ(GetCaseCRC32("abc", 3), GetCRC32("ABC", 3));
  EXPECT_NE(GetCaseCRC32("abc", 3), GetCRC32("abc", 3));

  // The characters {, `, @ and [ sit right next to the letter ranges, so a comparison off by one
  // would change them. AllBytes adds the values from 0x80 up, which must stay as they are.
  const std::string kInputs[] = {"", "d:/tolv work/a.mse", "MiXeD 123 {}`@[", AllBytes(),
                                 RandomBytes(5000, 4)};
  for (const std::string& in : kInputs) {
    SCOPED_TRACE(in.size());
    std::string upper = in;
    // Folding by explicit range keeps the expected value independent of the locale, which toupper
    // would not.
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    EXPECT_EQ(GetCaseCRC32(in.data(), in.size()), ZlibCrc(upper));
  }
}

// random_range(0, 2^31 - 2) gives the generator's state itself: n = 2^31 - 1 exceeds every state.
constexpr int kStateRange = 2147483646;

// The product needs 64 bits: a state near 2^31 times 16807 is about 3.6e13. From a state between 1
// and 2^31 - 2 the result stays in that range, since the modulus is prime. State 1 gives 16807,
// and that gives 282475249.
int32_t NextState(int64_t s) {
  return static_cast<int32_t>(s * 16807 % 2147483647);
}

TEST(RandomTest, FreshProcessStartsFromStateOne) {
  // Other tests in this process may already have moved the shared state, so the starting value is
  // checked in a child. Its exit code tells what failed: 1 for the first draw, 2 for one of the
  // next thousand.
  const auto result = nerim::test::RunInChild([] {
    // With ten possible results the draw is 16807 % 10 = 7.
    if (random_range(0, 9) != 7) return 1;  // s = 16807
    int32_t s = 16807;
    for (int i = 0; i < 1000; ++i) {
      s = NextState(s);
      if (random_range(0, kStateRange) != s) return 2;
    }
    return 0;
  });
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0);
}

TEST(RandomTest, SequenceFollowsParkMiller) {
  // This draw returns the state itself, which brings the local copy in step wherever earlier tests
  // left the generator.
  int32_t s = random_range(0, kStateRange);
  struct Case {
    int a, b;
  };
  // A range of one value such as {100, 100} still has to use up a step, otherwise the following
  // rows no longer match.
  const Case kRanges[] = {{0, 9},      {-5, 5}, {100, 100}, {0, 1}, {-2147483647 - 1, -2147483647 - 1},
                          {1000, 3000}};
  for (int round = 0; round < 200; ++round) {
    for (const Case& c : kRanges) {
      s = NextState(s);
      // n is computed in 64 bits so that b - a + 1 cannot overflow. For {-5, 5} it is 11, and
      // state 16807 gives -5 + 16807 % 11 = -5 + 10 = 5.
      const int64_t n = int64_t(c.b) - c.a + 1;
      ASSERT_EQ(random_range(c.a, c.b), c.a + s % n) << c.a << ".." << c.b;
    }
    s = NextState(s);
    const float a = -500.0f, b = 2000.0f;
    // Dividing by 2^31 maps the state to a fraction below 1. Rounding to float can still land on b
    // itself, so the upper check below is ASSERT_LE, and the tolerance covers the same rounding.
    const double expected = a + (double(b) - a) * double(s) / 2147483648.0;
    const float got = frandom(a, b);
    ASSERT_NEAR(got, expected, 1e-3);
    ASSERT_GE(got, a);
    ASSERT_LE(got, b);
  }
  // One more full-range draw proves that the 200 rounds used exactly one step per call.
  s = NextState(s);
  ASSERT_EQ(random_range(0, kStateRange), s);
}

TEST(RandomTest, FullIntRangeDoesNotDivideByZero) {
  int32_t s = random_range(0, kStateRange);
  s = NextState(s);
  // b - a + 1 wraps to 0: every state is already in range, the result is a + s.
  EXPECT_EQ(random_range(-2147483647 - 1, 2147483647), static_cast<int>(0x80000000u + uint32_t(s)));
}

TEST(PathTest, StringPath) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The third row holds two bytes above 0x7F between its separators; they must pass unchanged
  // while the ASCII letters around them are lowered.
  const Case kCases[] = {
      {"D:\\Tolv Work\\A.MSE", "d:/tolv work/a.mse"},
      {"already/lower.txt", "already/lower.txt"},
      {"\\\\Share\\\xC7\xD1\\X", "//share/\xC7\xD1/x"},
      {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.in);
    std::string inPlace = c.in;
    StringPath(inPlace);
    EXPECT_EQ(inPlace, c.out);
    // Existing text in the output shows that this form replaces the content and does not append.
    std::string out = "previous content";
    StringPath(c.in, out);
    EXPECT_EQ(out, c.out);
  }
}

TEST(PathTest, GetFileExtensionAppends) {
  constexpr int kWhole = -1000;  // the whole path
  struct Case {
    const char* path;
    int length;
    const char* appended;
  };
  // A dot counts only after the last separator, so "a.b/c" has no extension. With length 5,
  // "x.tga.bak" is read as "x.tga". Zero and negative lengths append nothing, which is why kWhole
  // is a negative value that no row uses as a real length.
  const Case kCases[] = {
      {"a.b/c", kWhole, ""},           {"a/b.tga", kWhole, "tga"}, {"name.", kWhole, ""},
      {"a\\b.c\\d", kWhole, ""},       {"x.TGA", kWhole, "TGA"},   {".hidden", kWhole, "hidden"},
      {"noext", kWhole, ""},           {"a.tar.gz", kWhole, "gz"}, {"x.tga.bak", 5, "tga"},
      {"d:\\a\\b.dds", kWhole, "dds"}, {"x.tga", 0, ""},           {"x.tga", -3, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    std::string out = "old:";
    GetFileExtension(c.path, c.length == kWhole ? static_cast<int>(std::strlen(c.path)) : c.length, &out);
    EXPECT_EQ(out, std::string("old:") + c.appended);
  }
}

TEST(PathTest, GetOnlyPathName) {
  struct Case {
    const char* path;
    const char* dir;
  };
  // The separator stays at the end in the form it was written. Without one the result is empty,
  // and the old content of the output must be gone as well.
  const Case kCases[] = {
      {"d:\\x/y.txt", "d:\\x/"}, {"y.txt", ""},          {"a/", "a/"},
      {"a\\b\\c.d", "a\\b\\"},   {"/abs/file", "/abs/"}, {"", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    std::string out = "previous";
    GetOnlyPathName(c.path, out);
    EXPECT_EQ(out, c.dir);
    EXPECT_STREQ(GetOnlyPathName(c.path), c.dir);
  }
  const char* shared = GetOnlyPathName("first/one");
  GetOnlyPathName("second/two");
  EXPECT_STREQ(shared, "second/");  // one static string, overwritten by each call
}

// A colon at any position is enough, as "a/b:c" shows; no drive letter in front is required.
TEST(PathTest, IsGlobalFileName) {
  EXPECT_TRUE(IsGlobalFileName("d:/data"));
  EXPECT_TRUE(IsGlobalFileName("x:"));
  EXPECT_TRUE(IsGlobalFileName("a/b:c"));
  EXPECT_FALSE(IsGlobalFileName("a/b/c"));
  EXPECT_FALSE(IsGlobalFileName(""));
  EXPECT_FALSE(IsGlobalFileName(nullptr));
}

TEST(ClampTest, Table) {
  struct Case {
    int low, value, high, result;
  };
  // In the two rows with low above high, the expected result is the larger of low and value, and
  // high does not cap it: (10, 15, 0) gives 15.
  const Case kCases[] = {
      {0, 15, 10, 10}, {0, -3, 10, 0},  {0, 5, 10, 5}, {0, 0, 10, 0},
      {10, 5, 0, 10},  {10, 15, 0, 15}, {7, 7, 7, 7},  {-5, -10, -1, -5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.low << " " << c.value << " " << c.high);
    EXPECT_EQ(MINMAX(c.low, c.value, c.high), c.result);
  }
  EXPECT_EQ(MAX(3, -4), 3);
  EXPECT_EQ(MAX(-4, 3), 3);
  EXPECT_EQ(fMIN(1.5f, -2.0f), -2.0f);
  EXPECT_EQ(fMAX(1.5f, -2.0f), 1.5f);
  EXPECT_EQ(fMIN(2.0f, 2.0f), 2.0f);
}

TEST(TokenizerTest, SplitLine) {
  struct Case {
    const char* line;
    const char* delimiters;
    Strings tokens;
  };
  // Runs of delimiters produce no empty tokens, but an empty pair of quotes does. A token whose
  // quote is not closed is dropped, and without delimiters the whole line is one token.
  const Case kCases[] = {
      {"a;;b;", ";", {"a", "b"}}, {"a \"b c\" d", " ", {"a", "b c", "d"}},
      {"\"\"", " ", {""}},        {"\"\"\"\"", " ", {"", ""}},
      {"x \"open", " ", {"x"}},   {"  lead and trail  ", " ", {"lead", "and", "trail"}},
      {"a b", "", {"a b"}},       {"", " ", {}},
      {"\t \t", " \t", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    Strings tokens{"left over"};
    SplitLine(c.line, c.delimiters, &tokens);
    EXPECT_EQ(tokens, c.tokens);
  }
}

TEST(TextTest, GetfFormatsIntoOneStaticBuffer) {
  const char* first = _getf("/kiss %s", "Ayla");
  EXPECT_STREQ(first, "/kiss Ayla");
  const char* second = _getf("%d-%05.1f", 42, 3.14159);
  // Equal pointers mean that first now shows the second text too, so its own check had to come
  // before this call.
  EXPECT_EQ(second, first);
  EXPECT_STREQ(second, "42-003.1");

  const std::string longText(400, 'z');
  const char* cut = _getf("%s", longText.c_str());
  // Longer output is cut to 255 characters and still terminated.
  EXPECT_EQ(std::strlen(cut), 255u);
  EXPECT_EQ(std::string(cut), longText.substr(0, 255));
}

TEST(TextTest, VisibleLength) {
  struct Case {
    const char* name;
    std::string text;
    int visible;
  };
  // A colour tag is "|c" plus eight characters, whatever they are: in "|c|rFFFFFFx" the "|r" is
  // among those eight, so ten characters are skipped and x remains. With fewer than eight left,
  // nothing is skipped and all are counted.
  const Case kCases[] = {
      {"plain", "hello", 5},
      {"colour, word, reset", "|cFFFF0000word|r", 4},
      {"upper-case tags", "|CffFFFFFFab|R", 2},
      {"bar then x is visible", "a|xb", 4},
      {"bar at the end", "ab|", 3},
      {"colour tag too short", "|cFFFF", 6},
      {"colour tag exactly at the end", "ab|cFFFFFFFF", 2},
      {"reset tag alone", "|r", 0},
      {"double bar then reset", "||r", 1},
      {"tag content is skipped", "|c|rFFFFFFx", 1},
      {"empty", "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visible_len(c.text), c.visible);
  }
}

TEST(CommandLineTest, SplitsIntoOneGlobalBlock) {
  struct Case {
    const char* name;
    std::string line;
    Strings args;
  };
  // Unlike SplitLine, an unclosed quote keeps its text up to the end of the line. Quotes inside a
  // word do not split it: x"y z"w becomes xy zw.
  const Case kCases[] = {
      {"two blanks between words", "first  second", {"first", "second"}},
      {"quoted argument keeps its blanks", "\"a b\" c", {"a b", "c"}},
      {"quotes join with text around them", "x\"y z\"w", {"xy zw"}},
      {"empty quoted arguments", "\"\" \"\"", {"", ""}},
      {"unclosed quote runs to the end", "a \"b c", {"a", "b c"}},
      {"all blank kinds", "\t a\r\nb \r", {"a", "b"}},
      {"many one-letter arguments", "a b c d e f g h i", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}},
      {"switches", "--nosound --ip 127.0.0.1", {"--nosound", "--ip", "127.0.0.1"}},
      {"empty line", "", {}},
      {"blank line", " \t\r\n ", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string buffer = c.line;
    int count = -1;
    char** argv = CommandLineToArgv(buffer.data(), &count);
    ASSERT_NE(argv, nullptr);
    // A wrong count has to stop the test here, because the loop below would index past the
    // arguments.
    ASSERT_EQ(count, static_cast<int>(c.args.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(argv[i], c.args[i]) << i;
    EXPECT_EQ(argv[count], nullptr);
    EXPECT_EQ(buffer, c.line);  // the line itself is left alone
    // One GlobalFree releases the pointer array and the strings together, so argv must not be used
    // afterwards. It returns null on success.
    EXPECT_EQ(GlobalFree(argv), nullptr);
  }
  int count = -1;
  // A null line still yields an array holding just the closing null pointer, and the caller has to
  // free that as well.
  char** argv = CommandLineToArgv(nullptr, &count);
  ASSERT_NE(argv, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(argv[0], nullptr);
  GlobalFree(argv);
}

// GoogleTest builds a new fixture object for each test, so dir_ is shared by the rows of one test
// but not between tests.
class FileHelpersTest : public ::testing::Test {
 protected:
  nerim::test::TempDir dir_;
};

TEST_F(FileHelpersTest, CrcAndSizeOfLooseFiles) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The big file has an odd size, so reading it in blocks of any even size leaves a shorter last
  // block.
  const Case kCases[] = {
      {"empty.bin", ""},
      {"small.txt", "123456789"},
      {"big.bin", RandomBytes(3 * 1024 * 1024 + 7, 5)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    dir_.write(c.name, c.bytes);
    const std::string path = dir_.file(c.name);
    EXPECT_EQ(GetFileCRC32(path.c_str()), ZlibCrc(c.bytes));
    EXPECT_EQ(GetFileSize(path.c_str()), c.bytes.size());
    EXPECT_TRUE(IsFile(path.c_str()));

    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetHFILECRC32(file), ZlibCrc(c.bytes));
    EXPECT_EQ(GetHFILECRC32(file), ZlibCrc(c.bytes));  // the handle stays usable
    CloseHandle(file);
  }
  const std::string missing = dir_.file("missing.bin");
  // Zero does not tell a missing file from an empty one, whose CRC and size are 0 too; IsFile
  // makes the difference.
  EXPECT_EQ(GetFileCRC32(missing.c_str()), 0u);
  EXPECT_EQ(GetFileSize(missing.c_str()), 0u);
  EXPECT_FALSE(IsFile(missing.c_str()));
  EXPECT_EQ(GetFileCRC32(nullptr), 0u);
  EXPECT_EQ(GetHFILECRC32(INVALID_HANDLE_VALUE), 0u);
  EXPECT_TRUE(IsFile(dir_.path().c_str()));  // _access answers for directories too
}

// IsFile accepts directories as well, so the type is read from st_mode, and only after stat has
// succeeded.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(FileHelpersTest, MyCreateDirectoryCreatesUpToTheLastSeparator) {
  struct Case {
    const char* name;
    std::string relative;  // below the temporary directory
    Strings made;
    Strings notMade;
  };
  // Rows build on each other in one directory: the last one relies on "a/b" made by the first.
  const Case kCases[] = {
      {"last part is a file name", "a/b/c", {"a", "a/b"}, {"a/b/c"}},
      {"trailing separator", "p/q/r/", {"p", "p/q", "p/q/r"}, {}},
      {"backslashes", "m\\n\\o\\", {"m", "m/n", "m/n/o"}, {}},
      {"existing directories are fine", "a/b/d/", {"a/b/d"}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MyCreateDirectory((dir_.path() + "/" + c.relative).c_str());
    for (const std::string& d : c.made) EXPECT_TRUE(IsDirectory(dir_.file(d))) << d;
    for (const std::string& d : c.notMade) EXPECT_FALSE(dir_.exists(d)) << d;
  }
  // Null and empty paths have nothing to check afterwards; the calls just have to return.
  MyCreateDirectory(nullptr);
  MyCreateDirectory("");
}

TEST(ModuleTest, ExecutedFileNameIsTheModulePath) {
  std::string name = "previous";
  GetExcutedFileName(name);
  char buffer[MAX_PATH + 1] = {};
  // Passing MAX_PATH for a zeroed buffer one byte larger leaves a terminator even if the path
  // fills the given size.
  GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name, buffer);
  EXPECT_LE(name.size(), 260u);
}

}  // namespace
