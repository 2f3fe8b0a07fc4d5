#pragma once

// The two tab-separated line tables the loading thread reads itself: "npclist.txt" (race number and
// folder name, or 0, a name and its source folder) and "race_height.txt" (race number and height).
// Each line is traced with its 0-based index when it is skipped for too few fields or a field that
// is not a number; a line whose first field begins with "#" is a comment; an empty line is skipped.

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

extern const char g_stNPCList_FileName[];     // "npclist.txt"
extern const char g_stRaceHeight_FileName[];  // "race_height.txt"

struct SRaceNameRow {
  DWORD race;
  std::string name;
  bool operator==(const SRaceNameRow&) const = default;
};

struct SRaceSrcNameRow {
  std::string name;
  std::string srcName;
  bool operator==(const SRaceSrcNameRow&) const = default;
};

struct SRaceHeightRow {
  DWORD race;
  float height;
  bool operator==(const SRaceHeightRow&) const = default;
};

// The rows of "npclist.txt" in file order: race folder names, and the aliases' source folders.
struct SNPCList {
  std::vector<SRaceNameRow> names;
  std::vector<SRaceSrcNameRow> srcNames;
};

// Parse the bytes of one file; every row is appended in file order, blanks removed from names.
void ParseNPCList(const void* data, size_t size, SNPCList* list);
void ParseRaceHeight(const void* data, size_t size, std::vector<SRaceHeightRow>* heights);

// A race number as the tables write it: optional leading blanks and a sign, then digits up to the
// first other character, the low 32 bits kept. False when there is no digit or the number exceeds
// 64 bits.
bool ReadRaceNumber(const std::string& field, DWORD* race);
