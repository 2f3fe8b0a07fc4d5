// The reload switch of the locale texts: off, a table loaded once is kept; on, each loader reads
// its file again and its table becomes the file's, while a file that cannot be read keeps the
// texts the game has.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PythonLocale.h"
#include "TempDir.h"
#include "VornPackManager.h"

namespace nerim::test {
namespace {

struct Loader {
  const char* name;
  bool (CPythonLocale::*load)(const char*);
  const char* file;
  const char* token;  // a token of the table's kind, for the key "k"
  std::string Line(const std::string& key, const std::string& message) const {
    // The quiz table's lines begin with a level the table does not keep.
    return (std::string(file) == "locale_quiz.txt" ? "1\t" : "") + key + "\t" + message + "\n";
  }
};

const Loader kLoaders[] = {
    {"locale strings", &CPythonLocale::LoadLocaleString, "locale_string.txt", "[LS;k]"},
    {"quest strings", &CPythonLocale::LoadQuestLocaleString, "locale_quest.txt", "[LC;k]"},
    {"quiz strings", &CPythonLocale::LoadOXQuizLocaleString, "locale_quiz.txt", "[LOX;k]"},
};

class LocaleReloadTest : public ::testing::Test {
 protected:
  std::string Format(const std::string& text) {
    std::string out = text;
    ::testing::internal::CaptureStderr();
    locale_.FormatString(out);
    ::testing::internal::GetCapturedStderr();
    return out;
  }
  bool Load(const Loader& l, std::string* log = nullptr) {
    ::testing::internal::CaptureStderr();
    const bool loaded = (locale_.*l.load)(l.file);
    const std::string captured = ::testing::internal::GetCapturedStderr();
    if (log) *log = captured;
    return loaded;
  }

  TempDir data_;
  ScopedCwd cwd_{data_.path()};
  CVornPackManager packs_;
  CPythonLocale locale_;
};

TEST_F(LocaleReloadTest, EachLoaderReadsItsFileAgainOnlyWhileTheSwitchIsOn) {
  EXPECT_FALSE(locale_.IsReloadLocale()) << "off at the start";
  for (const Loader& l : kLoaders) {
    SCOPED_TRACE(l.name);
    locale_.SetReloadLocale(false);
    data_.write(l.file, l.Line("k", "first"));
    ASSERT_TRUE(Load(l));
    EXPECT_EQ(Format(l.token), "first");

    data_.write(l.file, l.Line("k", "second"));
    EXPECT_TRUE(Load(l)) << "a loaded table answers true";
    EXPECT_EQ(Format(l.token), "first") << "and is kept while the switch is off";

    locale_.SetReloadLocale(true);
    ASSERT_TRUE(Load(l));
    EXPECT_EQ(Format(l.token), "second");

    // The reloaded table is the file's alone: a key the file no longer has is gone.
    data_.write(l.file, l.Line("other", "third"));
    ASSERT_TRUE(Load(l));
    EXPECT_EQ(Format(l.token), l.token);
  }
}

TEST_F(LocaleReloadTest, AReloadOfAFileThatCannotBeReadKeepsTheTable) {
  locale_.SetReloadLocale(true);
  for (const Loader& l : kLoaders) {
    SCOPED_TRACE(l.name);
    data_.write(l.file, l.Line("k", "kept"));
    ASSERT_TRUE(Load(l));
    std::remove(data_.file(l.file).c_str());
    std::string log;
    EXPECT_FALSE(Load(l, &log));
    EXPECT_NE(log.find(std::string("(c_szFileName: ") + l.file + ") - Load Error"), std::string::npos) << log;
    EXPECT_EQ(Format(l.token), "kept");
  }
}

}  // namespace
}  // namespace nerim::test
