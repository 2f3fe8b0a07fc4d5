/*
 * Turns the raw bytes of the two tables into rows appended to the caller's lists. Both parsers
 * take the same path: bind the bytes to a line loader, split a line at its tabs, pass over
 * comments, check the field count, convert the numbers, and append a row once the needed fields
 * have been read. A bad line therefore costs its own row and the rest still load. The parsers
 * return nothing, so a table too large to bind simply leaves the output as it was.
 */
#include "LoadingLineTables.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "NerimTrace.h"
#include "Stl.h"

const char g_stNPCList_FileName[] = "npclist.txt";
const char g_stRaceHeight_FileName[] = "race_height.txt";

namespace {

// The lines of a table, or false when the bytes cannot be one (more than a line table indexes).
bool Bind(const void* data, size_t size, CMemoryTextFileLoader* lines) {
  // The loader is given its size as an int, so a larger count would be changed by the cast below.
  if (size > static_cast<size_t>(INT_MAX)) return false;
  lines->Bind(static_cast<int>(size), data);
  return true;
}

bool IsComment(const std::vector<std::string>& fields) {
  return !fields.empty() && !fields[0].empty() && fields[0][0] == '#';
}

std::string WithoutBlanks(std::string text) {
  // Just the space character goes: "stray dog" becomes "straydog".
  std::erase(text, ' ');
  return text;
}

// A height as the standard string-to-float conversion reads it; false when nothing converts or the
// value is beyond a float.
bool ReadHeight(const std::string& field, float* height) {
  const char* begin = field.c_str();
  char* end = nullptr;
  // The conversion sets errno on a range error but does not clear it on success, so a leftover
  // ERANGE would reject a good number.
  errno = 0;
  const float value = std::strtof(begin, &end);
  if (end == begin || errno == ERANGE) return false;
  *height = value;
  return true;
}

}  // namespace

bool ReadRaceNumber(const std::string& field, DWORD* race) {
  const char* begin = field.c_str();
  char* end = nullptr;
  errno = 0;
  // A minus sign wraps instead of failing: "-1" ends as 4294967295 after the cast, and
  // "4294967297" ends as 1.
  const unsigned long long value = std::strtoull(begin, &end, 10);
  if (end == begin || errno == ERANGE) return false;
  *race = static_cast<DWORD>(value);
  return true;
}

void ParseNPCList(const void* data, size_t size, SNPCList* list) {
  CMemoryTextFileLoader lines;
  if (!Bind(data, size, &lines)) return;
  std::vector<std::string> fields;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    if (!lines.SplitLineByTab(i, &fields) || IsComment(fields)) continue;
    if (fields.size() < 2) {
      Tracef("CPythonLoading::LoadNPCList(): Strange Token Count [Line:%d]\n", static_cast<int>(i));
      continue;
    }
    DWORD race = 0;
    if (!ReadRaceNumber(fields[0], &race)) {
      Tracef("CPythonLoading::LoadNPCList(): Strange Race Number [Line:%d]\n", static_cast<int>(i));
      continue;
    }
    std::string name = WithoutBlanks(fields[1]);
    // The line "0, dog2, dog" falls through to the alias part, while "101, dog" is stored here.
    // The name is moved out just before the continue, so the alias part still has it whole.
    if (race != 0) {
      list->names.push_back(SRaceNameRow{race, std::move(name)});
      continue;
    }
    // This check waits until the number is known, because a line with a race number needs two
    // fields only.
    if (fields.size() < 3) {
      Tracef("CPythonLoading::LoadNPCList(): Alias need 3 columns [Line:%d]\n", static_cast<int>(i));
      continue;
    }
    list->srcNames.push_back(SRaceSrcNameRow{std::move(name), WithoutBlanks(fields[2])});
  }
}

void ParseRaceHeight(const void* data, size_t size, std::vector<SRaceHeightRow>* heights) {
  CMemoryTextFileLoader lines;
  if (!Bind(data, size, &lines)) return;
  std::vector<std::string> fields;
  for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
    if (!lines.SplitLineByTab(i, &fields) || IsComment(fields)) continue;
    if (fields.size() < 2) {
      Tracef("CPythonLoading::LoadRaceHeight(): Strange Token Count [Line:%d]\n", static_cast<int>(i));
      continue;
    }
    DWORD race = 0;
    float height = 0.0f;
    // Both fields must convert before anything is appended, so no row carries the starting zeros
    // of a failed read.
    if (!ReadRaceNumber(fields[0], &race) || !ReadHeight(fields[1], &height)) {
      Tracef("CPythonLoading::LoadRaceHeight(): Strange Number [Line:%d]\n", static_cast<int>(i));
      continue;
    }
    heights->push_back(SRaceHeightRow{race, height});
  }
}
