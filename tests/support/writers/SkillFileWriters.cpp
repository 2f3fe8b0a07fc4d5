/*
 * Builds the bytes of skill text files and icon pictures from plain structs, so a test can state
 * just the cells it cares about. The two table writers share a path: a line struct becomes a
 * vector of cells in file order, the cells are cut or padded to the line's column count, and
 * JoinLines turns the rows into text. Group files are put together directly as text, with quoting
 * left to GroupValue. Icons are first sorted by folder, then each folder gets one sheet and the
 * cut-out files that point into it.
 */
#include "writers/SkillFileWriters.h"

#include <map>

#include "writers/GameTableWriters.h"
#include "writers/ImageWriters.h"

namespace nerim::test {

namespace skill_file_writers {

// Edge of a square icon cell in pixels; the sheet size, the fill and the cut rectangles must all
// use it, or the cuts miss their cells.
constexpr int kIconSize = 32;

// Puts a tab between cells and escapes nothing, so a tab inside a cell shifts the columns after
// it.
std::string JoinLines(const std::vector<std::vector<std::string>>& lines) {
  std::vector<TextRow> rows;
  for (const std::vector<std::string>& cells : lines) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
    rows.push_back(TextRow::Raw(line));
  }
  return WriteTextTable(rows);
}

// An empty value is quoted too, as it would otherwise leave nothing between the separators. Quotes
// within a value stay as they are.
std::string GroupValue(const std::string& value) {
  return value.find_first_of(" \t") == std::string::npos && !value.empty() ? value : "\"" + value + "\"";
}

}  // namespace skill_file_writers

// The order here is the column order: 17 leading cells, 4 affects of 3 cells each and 2 closing
// cells make the default 31.
std::vector<std::string> SkillDescCells(const SkillDescLine& l) {
  std::vector<std::string> cells = {l.vnum,          l.job,           l.name,      l.name1,         l.name2,
                                    l.description,   l.conditions[0], l.conditions[1], l.conditions[2],
                                    l.unused,        l.attributes,    l.needWeapons,   l.icon,
                                    l.motion,        l.gradeMotions,  l.targetCount,   l.motionLoopCount};
  for (const SkillDescAffect& affect : l.affects) {
    cells.push_back(affect.description);
    cells.push_back(affect.minimum);
    cells.push_back(affect.maximum);
  }
  cells.push_back(l.levelLimit);
  cells.push_back(l.maxLevel);
  // Fewer columns drop cells from the end; more add empty ones.
  cells.resize(l.columns);
  return cells;
}

std::string SkillDescText(const std::vector<SkillDescLine>& lines) {
  std::vector<std::vector<std::string>> cells;
  for (const SkillDescLine& line : lines) cells.push_back(SkillDescCells(line));
  return skill_file_writers::JoinLines(cells);
}

// Cells are placed by column index. The nine named fields and the eighteen fillers together cover
// all 27 columns.
std::vector<std::string> SkillTableCells(const SkillTableLine& l) {
  std::vector<std::string> cells(27);
  cells[0] = l.vnum;
  cells[4] = l.maxLevel;
  cells[5] = l.levelLimit;
  cells[7] = l.pointPoly;
  cells[8] = l.needSP;
  cells[9] = l.duration;
  cells[10] = l.continuationSP;
  cells[11] = l.coolTime;
  cells[25] = l.targetRange;
  // The columns no reader takes hold something, so a shifted read shows.
  for (size_t i : {1, 2, 3, 6, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26})
    cells[i] = "x" + std::to_string(i);
  // Columns past 27 get a plain "x" without an index.
  cells.resize(l.columns, "x");
  return cells;
}

std::string SkillTableText(const std::vector<SkillTableLine>& lines) {
  std::vector<std::vector<std::string>> cells;
  for (const SkillTableLine& line : lines) cells.push_back(SkillTableCells(line));
  return skill_file_writers::JoinLines(cells);
}

// A plain key puts its values on its own line behind tabs, while a list gives each value an
// indented line between braces. Keys are written without quoting in both forms.
std::string SkillGroupFileText(const std::vector<SkillGroupKey>& keys) {
  std::string text;
  for (const SkillGroupKey& key : keys) {
    if (key.list) {
      text += "List " + key.key + "\n{\n";
      for (const std::string& value : key.values) text += "\t" + skill_file_writers::GroupValue(value) + "\n";
      text += "}\n";
      continue;
    }
    text += key.key;
    for (const std::string& value : key.values) text += "\t" + skill_file_writers::GroupValue(value);
    text += "\n";
  }
  return text;
}

// The cell counts within a folder, the colour over all names. For "a/x.sub", "b/y.sub", "a/z.sub",
// folder "a/" has x in cell 0 with colour 0 and z in cell 1 with colour 2, while y has cell 0 of
// "b/" and colour 1.
std::vector<ArtFile> SkillIconFiles(const std::vector<std::string>& subNames) {
  // The names by folder, each with its cell in the folder's sheet and its colour.
  struct Icon {
    std::string file;
    int colour;
  };
  std::map<std::string, std::vector<Icon>> folders;
  for (size_t i = 0; i < subNames.size(); ++i) {
    const size_t slash = subNames[i].rfind('/');
    // The folder keeps its slash, so its length is also where the file name starts; a name without
    // a slash goes under the empty folder.
    const std::string folder = slash == std::string::npos ? "" : subNames[i].substr(0, slash + 1);
    folders[folder].push_back({subNames[i].substr(folder.size()), static_cast<int>(i)});
  }
  std::vector<ArtFile> files;
  for (const auto& [folder, icons] : folders) {
    RgbaImage sheet(skill_file_writers::kIconSize * static_cast<int>(icons.size()), skill_file_writers::kIconSize);
    for (size_t cell = 0; cell < icons.size(); ++cell) {
      // Colours repeat after 123 names: name 123 has the colour of name 0.
      const uint32_t argb = DistinctColour(icons[cell].colour % 123);
      const int left = skill_file_writers::kIconSize * static_cast<int>(cell);
      for (int y = 0; y < skill_file_writers::kIconSize; ++y)
        for (int x = 0; x < skill_file_writers::kIconSize; ++x)
          sheet.set(left + x, y, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
      // Right and bottom are one past the last pixel: cell 1 is cut as 32, 0, 64, 32.
      const std::string sub = SubImageText("skill_icons.png", left, 0, left + skill_file_writers::kIconSize, skill_file_writers::kIconSize);
      files.emplace_back(folder + icons[cell].file, std::vector<uint8_t>(sub.begin(), sub.end()));
    }
    files.emplace_back(folder + "skill_icons.png", WritePng(sheet));
  }
  return files;
}

}  // namespace nerim::test
