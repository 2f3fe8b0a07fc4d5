// The skill files for tests, fuzz seeds, benchmarks and the demo: lines of the skill description file
// (any column count, any bytes in a cell: EUC-KR names, quotes), lines of the skill table, per-skill
// group files (keys of a code page included) and the icon pictures, a sheet per folder with a ".sub"
// per icon that cuts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "writers/UiArtwork.h"

namespace nerim::test {

// ---- the description file ("SkillDesc.txt" of a locale)

struct SkillDescAffect {
  std::string description, minimum, maximum;
};

// One line; every cell written as it stands, the line cut to `columns` cells.
struct SkillDescLine {
  std::string vnum;
  std::string job = "WARRIOR";
  std::string name, name1, name2, description;
  std::string conditions[3];
  std::string unused;  // column 9, which no reader takes
  std::string attributes, needWeapons, icon;
  std::string motion;        // empty: the skill plays no motion
  std::string gradeMotions;  // 1 to 4
  std::string targetCount, motionLoopCount;
  SkillDescAffect affects[4];
  std::string levelLimit, maxLevel;
  size_t columns = 31;
};

std::vector<std::string> SkillDescCells(const SkillDescLine& line);
// The lines joined by "\r\n", a line break after the last.
std::string SkillDescText(const std::vector<SkillDescLine>& lines);

// ---- the skill table ("locale/common/SkillTable.txt")

struct SkillTableLine {
  std::string vnum;
  std::string maxLevel, levelLimit;
  std::string pointPoly;  // the first affect's formula
  std::string needSP, duration, continuationSP, coolTime;
  std::string targetRange;
  size_t columns = 27;  // the columns the line is cut or padded to
};

std::vector<std::string> SkillTableCells(const SkillTableLine& line);
std::string SkillTableText(const std::vector<SkillTableLine>& lines);

// ---- per-skill group files

// One key and its values; a value holding a blank or a tab is quoted. list: written as a named list
// ("List key { ... }"), one value a line.
struct SkillGroupKey {
  std::string key;
  std::vector<std::string> values;
  bool list = false;
};

std::string SkillGroupFileText(const std::vector<SkillGroupKey>& keys);

// ---- icons

// The ".sub" files named (game names, "d:/tolv work/ui/skill/..."), and for each folder a sheet
// "skill_icons.png" of 32 x 32 cells, each cell a distinct colour (DistinctColour of its order among
// the names) that its ".sub" cuts.
std::vector<ArtFile> SkillIconFiles(const std::vector<std::string>& subNames);

}  // namespace nerim::test
