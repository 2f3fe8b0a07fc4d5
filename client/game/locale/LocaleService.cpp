/*
 * Keeps the client's locale in process-wide globals and answers look-ups from them. Both loaders
 * parse a file's first line through ReadConfig into local variables and touch the globals only
 * after every check has passed, so a refused line leaves the earlier values whole. When both
 * succeed, the later call decides name, path and code page. The name and path getters return the
 * shared buffers themselves, so text fetched earlier changes with the locale. The experience and
 * skill look-ups pick their table by the current name on each call.
 */
#include "LocaleService.h"

#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "NerimTrace.h"

char MULTI_LOCALE_NAME[kLocaleTextSize] = "tolv";
char MULTI_LOCALE_PATH[kLocaleTextSize] = "locale/tolv";
int MULTI_LOCALE_CODE = 949;
int MULTI_LOCALE_REPORT_PORT = 10000;
const char* LSS_EUROPE = "EUROPE";
const char* LSS_TOLV = "TOLV";

const unsigned int SELMARA_GUILDEXP_LIST[21] = {
    0,       15000,   45000,   90000,   160000,  235000,  325000,  430000,  550000,   685000,   835000,
    1000000, 1500000, 2100000, 2800000, 3600000, 4500000, 6500000, 8000000, 10000000, 42000000,
};

// Each entry is two fifths of the SELMARA one: level 3 has 36000 against 90000.
const unsigned int INTERNATIONAL_GUILDEXP_LIST[21] = {
    0,      6000,   18000,  36000,   64000,   94000,   130000,  172000,  220000,  274000,   334000,
    400000, 600000, 840000, 1120000, 1440000, 1800000, 2600000, 3200000, 4000000, 16800000,
};

// Indexed by skill level. The last filled entry is level 41; levels 42 to 49 hold 0, the same
// answer as a level outside the table.
const unsigned int SELMARA_SKILL_POWERS[50] = {
    0,  5,  7,  9,  11, 13, 15, 17, 19, 20, 22, 24,  26,  28,  30,  32,  34,  36, 38, 40, 50, 52, 55, 58, 61,
    63, 66, 69, 72, 75, 80, 82, 84, 87, 90, 95, 100, 110, 120, 130, 150, 150, 0,  0,  0,  0,  0,  0,  0,  0,
};

const unsigned int INTERNATIONAL_SKILL_POWERS[50] = {
    0,  5,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24,  26,  28,  30,  32,  34,  36, 38, 40, 50, 52, 54, 56, 58,
    60, 63, 66, 69, 72, 82, 85, 88, 91, 94, 98, 102, 106, 110, 115, 125, 125, 0,  0,  0,  0,  0,  0,  0,  0,
};

namespace {

// Only this much of the first line counts, as the desktop client read it.
constexpr size_t kLineLimit = 254;
constexpr std::string_view kPathPrefix = "locale/";
// 256 - 1 - 7 = 248: a name of that length, the prefix and the terminating NUL fill the path
// buffer exactly.
constexpr size_t kMaxNameLength = kLocaleTextSize - 1 - kPathPrefix.size();
// Anything longer is not a configuration line; the rest of it is not read.
constexpr size_t kReadLimit = 4096;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The first line without its line break; false when the file cannot be opened or holds nothing.
bool ReadFirstLine(const char* fileName, std::string* line) {
  FILE* file = std::fopen(fileName, "r");
  if (!file) return false;
  line->clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(file)) != EOF && c != '\n') {
    any = true;
    // Characters past the limit are still consumed up to the line break but not stored, which
    // bounds the memory a huge line can take.
    if (line->size() < kReadLimit) line->push_back(static_cast<char>(c));
  }
  // A file that starts with a line break has a first line, though an empty one.
  any = any || c == '\n';
  std::fclose(file);
  return any;
}

struct SField {
  std::string_view text;
  bool cut = false;  // runs into the end of the part of the line that counts
};

// The fields are views into line, so the string must outlive them and stay unchanged.
std::vector<SField> Fields(const std::string& line) {
  const std::string_view counted = std::string_view(line).substr(0, kLineLimit);
  std::vector<SField> fields;
  size_t pos = 0;
  while (pos < counted.size()) {
    while (pos < counted.size() && IsBlank(counted[pos])) ++pos;
    if (pos >= counted.size()) break;
    const size_t start = pos;
    while (pos < counted.size() && !IsBlank(counted[pos])) ++pos;
    // With a 300-character line and a name starting at 250, the field holds 4 characters and
    // line[254] is not blank, so it is cut. A blank at 254 means the field ended just there and is
    // whole.
    const bool cut = pos == counted.size() && line.size() > counted.size() && !IsBlank(line[counted.size()]);
    fields.push_back({counted.substr(start, pos - start), cut});
  }
  return fields;
}

bool ParseInt(std::string_view text, int* out) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(copy.c_str(), &end, 10);
  // The whole field must be a number: "949x" stops at the x and is refused. The int limits matter
  // where long is wider than int.
  if (copy.empty() || *end != '\0' || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  *out = static_cast<int>(value);
  return true;
}

// Only the last field can be cut, so numbers standing before a name are complete.
bool NameFits(const SField& name) {
  return !name.cut && name.text.size() <= kMaxNameLength;
}

// The name must have passed NameFits, or snprintf would shorten the path. The explicit precisions
// are needed because a string_view has no terminating NUL.
void SetNameAndPath(std::string_view name) {
  std::snprintf(MULTI_LOCALE_NAME, sizeof MULTI_LOCALE_NAME, "%.*s", static_cast<int>(name.size()),
                name.data());
  std::snprintf(MULTI_LOCALE_PATH, sizeof MULTI_LOCALE_PATH, "%.*s%.*s", static_cast<int>(kPathPrefix.size()),
                kPathPrefix.data(), static_cast<int>(name.size()), name.data());
}

// numberCount numbers, then the name; everything or nothing is taken.
bool ReadConfig(const char* fileName, size_t numberCount, const char* expected, int* numbers,
                std::string* name) {
  std::string line;
  if (!ReadFirstLine(fileName, &line)) return false;
  const std::vector<SField> fields = Fields(line);
  if (fields.empty()) return false;  // a blank line is an empty file
  // Fields after the name are ignored. Requiring more than numberCount also keeps the indexing
  // below in range.
  bool ok = fields.size() > numberCount;
  // A later failure can leave earlier numbers written, so callers must not use them after false.
  for (size_t i = 0; ok && i < numberCount; ++i) ok = ParseInt(fields[i].text, &numbers[i]);
  if (!ok) {
    TraceError("LocaleService: %s: the line \"%s\" is not \"%s\"; the locale stays %s", fileName,
               line.c_str(), expected, MULTI_LOCALE_NAME);
    return false;
  }
  if (!NameFits(fields[numberCount])) {
    TraceError("LocaleService: %s: the locale name is longer than %zu characters; the locale stays %s",
               fileName, kMaxNameLength, MULTI_LOCALE_NAME);
    return false;
  }
  name->assign(fields[numberCount].text);
  return true;
}

}  // namespace

void LocaleService_LoadConfig(const char* fileName) {
  if (!fileName) return;
  int numbers[2] = {};
  std::string name;
  if (!ReadConfig(fileName, 2, "<report port> <code page> <locale name>", numbers, &name)) return;
  MULTI_LOCALE_REPORT_PORT = numbers[0];
  MULTI_LOCALE_CODE = numbers[1];
  SetNameAndPath(name);
}

void LocaleService_LoadLocaConfig() {
  int numbers[1] = {};
  std::string name;
  // This line carries no port, so MULTI_LOCALE_REPORT_PORT keeps its value.
  if (!ReadConfig("loca.cfg", 1, "<code page> <locale name>", numbers, &name)) return;
  MULTI_LOCALE_CODE = numbers[0];
  SetNameAndPath(name);
}

void LocaleService_ForceSetLocale(const char* name, const char* localePath) {
  if (!name || !localePath) return;
  // Both lengths are checked before either buffer is written, so a refusal cannot leave a new name
  // with an old path. The code page is not touched here.
  if (std::strlen(name) >= kLocaleTextSize || std::strlen(localePath) >= kLocaleTextSize) {
    TraceError("LocaleService_ForceSetLocale: name or path longer than %zu characters; the locale stays %s",
               kLocaleTextSize - 1, MULTI_LOCALE_NAME);
    return;
  }
  std::snprintf(MULTI_LOCALE_NAME, sizeof MULTI_LOCALE_NAME, "%s", name);
  std::snprintf(MULTI_LOCALE_PATH, sizeof MULTI_LOCALE_PATH, "%s", localePath);
}

const char* LocaleService_GetName() {
  return LSS_EUROPE;
}

const char* LocaleService_GetLocaleName() {
  return MULTI_LOCALE_NAME;
}

const char* LocaleService_GetLocalePath() {
  return MULTI_LOCALE_PATH;
}

unsigned int LocaleService_GetCodePage() {
  return static_cast<unsigned int>(MULTI_LOCALE_CODE);
}

bool LocaleService_IsSELMARA() {
  // The comparison ignores case. With LSS_EUROPE at its initial value the first test is false, and
  // the locale name decides.
  return strcasecmp(LocaleService_GetName(), LSS_TOLV) == 0 || strcasecmp(MULTI_LOCALE_NAME, "tolv") == 0;
}

void LocaleService_SetSELMARA(bool) {}

unsigned int LocaleService_GetLastExp(int level) {
  if (level < 0 || level > 20) return 0;
  return LocaleService_IsSELMARA() ? SELMARA_GUILDEXP_LIST[level] : INTERNATIONAL_GUILDEXP_LIST[level];
}

unsigned int LocaleService_GetSkillPower(unsigned int level) {
  // A negative level converted to unsigned becomes huge and ends here too.
  if (level > 49) return 0;
  return LocaleService_IsSELMARA() ? SELMARA_SKILL_POWERS[level] : INTERNATIONAL_SKILL_POWERS[level];
}

// Tests the top bit alone. A trail byte with that bit set also gives true, so callers must walk
// the text from its start to tell the two apart.
bool LocaleService_IsLeadByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0x80) != 0;
}

// Compares at most length bytes, stopping at a NUL; the result is negative, zero or positive, and
// a length of 0 compares equal. Neither pointer may be null.
int LocaleService_StringCompareCI(const char* left, const char* right, size_t length) {
  return strncasecmp(left, right, length);
}

bool LocaleService_LoadGlobal(HINSTANCE) {
  return false;
}
