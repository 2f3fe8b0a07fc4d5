// Arbitrary server text through the locale texts' token expansion (number tokens with names that
// hold tokens again, string tokens with nested, self-referring and format-pattern messages), into a
// std::string and into a buffer of a size the input picks, and through the line splitter; or, with
// the other first-byte parity, arbitrary bytes as a locale string file, loaded and looked up.
// The expansion must end, stay inside the buffer, and never grow without bound.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PythonLocale.h"
#include "VornPackManager.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

CPythonLocale::TNameFinder Names(std::vector<std::string> names) {
  return [names = std::move(names)](unsigned long vnum, std::string* name) {
    if (vnum >= names.size()) return false;
    *name = names[vnum];
    return true;
  };
}

std::unique_ptr<CPythonLocale> NewLocale() {
  auto locale = std::make_unique<CPythonLocale>();
  locale->SetNameFinder(CPythonLocale::NAME_SKILL, Names({"Strike", "[SN;1]", "x[SN;0]y"}));
  locale->SetNameFinder(CPythonLocale::NAME_MOB, Names({"Wolf", "[MN;1]x", "[IN;0]"}));
  locale->SetNameFinder(CPythonLocale::NAME_ITEM, Names({"Potion", "]", "[IN;"}));
  return locale;
}

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/nerim-locale-fuzz-XXXXXX";
    Check(mkdtemp(pattern) != nullptr);
    dir = pattern;
    WriteFile(File("fz/locale_string.txt"),
              "1\tone\n2\t%s and %s\n3\t[LS;1] inner\n4\tself [LS;4]\n5\t%1% then %2%\n6\t%d%%\n"
              "7\t[LS;8;[LS;7]]\n8\t%s\n9\t\"quoted\"\n");
    WriteFile(File("fz/locale_quest.txt"), "q\tquest %s\nr\t[LC;r;[LC;q]]\n");
    WriteFile(File("fz/locale_quiz.txt"), "1\tk\tquiz\n2\tl\t[LOX;k]%s\n");
    packs = std::make_unique<CVornPackManager>();
    locale = NewLocale();
    LoadFixedTables();
  }
  // Under the temporary directory (the working directory stays: libFuzzer writes its findings there).
  std::string File(const std::string& name) const { return dir + "/" + name; }
  void LoadFixedTables() {
    Check(locale->LoadLocaleString(File("fz/locale_string.txt").c_str()));
    Check(locale->LoadQuestLocaleString(File("fz/locale_quest.txt").c_str()));
    Check(locale->LoadOXQuizLocaleString(File("fz/locale_quiz.txt").c_str()));
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonLocale> locale;
};

Fixture& Get() {
  static Fixture fixture;
  return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Fixture& f = Get();
  const std::string input(reinterpret_cast<const char*>(data) + 2, size - 2);

  if (data[0] & 1) {
    // A locale string file, loaded into a fresh locale and looked up by the keys it may hold.
    const std::string file = f.File("in/locale_string.txt");
    WriteFile(file, input);
    f.locale.reset();
    f.locale = NewLocale();
    f.locale->LoadLocaleString(file.c_str());  // an empty file is a missing one
    for (const char* key : {"1", "a", "k", "\"1\""}) {
      std::string text = std::string("[LS;") + key + "]";
      f.locale->FormatString(text);
      Check(text.size() <= 8 + 64 * 1024 + 2 * input.size());
    }
    f.locale.reset();  // the next text input loads the fixed tables again
    return 0;
  }

  if (!f.locale) {
    f.locale = NewLocale();
    f.LoadFixedTables();
  }
  std::string text = input;
  f.locale->FormatString(text);
  // Every pass stops after a bounded number of replacements and growth.
  Check(text.size() <= input.size() + 6 * (64 * 1024 + 64));

  const size_t capacity = data[1];
  std::vector<char> buffer(capacity + 16, '#');
  if (capacity > 0) {
    const size_t copied = std::min(input.size(), capacity - 1);
    std::copy(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(copied), buffer.begin());
    buffer[copied] = '\0';
  }
  f.locale->FormatString(buffer.data(), capacity);
  for (size_t i = capacity; i < buffer.size(); ++i) Check(buffer[i] == '#');
  if (capacity > 0) Check(std::char_traits<char>::length(buffer.data()) < capacity);

  std::vector<std::string> lines;
  f.locale->MultiLineSplit(input, lines);
  size_t total = 0;
  for (const std::string& line : lines) total += line.size();
  Check(total <= input.size());
  return 0;
}
