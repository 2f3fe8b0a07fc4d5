/*
 * Turns recipes and drop groups into the text of their locale files, keeping structure and text
 * apart so that a test can alter columns, lines or keys before they are joined.
 */
#include "WikiFileWriters.h"

namespace nerim::test::wiki {

// Missing materials become "0", "0" and those past the fifth are dropped, so cost stays at index
// 11 and probability at 14.
std::vector<std::string> RefineColumns(const RefineRecipe& recipe) {
  std::vector<std::string> columns = {std::to_string(recipe.id)};
  for (size_t m = 0; m < 5; ++m) {
    const std::pair<int64_t, int64_t> material =
        m < recipe.materials.size() ? recipe.materials[m] : std::pair<int64_t, int64_t>{0, 0};
    columns.push_back(std::to_string(material.first));
    columns.push_back(std::to_string(material.second));
  }
  columns.push_back(std::to_string(recipe.cost));
  columns.push_back("0");
  columns.push_back("0");
  columns.push_back(std::to_string(recipe.probability));
  return columns;
}

// Columns are not escaped: a tab inside one would read as two columns.
std::string RefineLine(const std::vector<std::string>& columns) {
  std::string line;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) line += '\t';
    line += columns[i];
  }
  return line;
}

std::string RefineTable(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Keys count from 1 without gaps; for other layouts, edit the returned group's keys.
DropGroup DropGroup::Of(const std::string& name, uint32_t number,
                        const std::vector<std::pair<uint32_t, uint32_t>>& drops) {
  DropGroup group;
  group.name = name;
  group.number = std::to_string(number);
  for (size_t i = 0; i < drops.size(); ++i)
    group.keys.push_back(
        {std::to_string(i + 1), {std::to_string(drops[i].first), std::to_string(drops[i].second)}});
  return group;
}

// Lines end in "\n" here, unlike the refine table's "\r\n". The number line precedes the keys, and
// a number set to empty text still writes its key.
std::string WriteDropFile(const std::vector<DropGroup>& groups, const std::string& numberKey) {
  std::string text;
  for (const DropGroup& group : groups) {
    text += "Group\t" + group.name + "\n{\n";
    if (group.number) text += "\t" + numberKey + "\t" + *group.number + "\n";
    for (const auto& [key, values] : group.keys) {
      text += "\t" + key;
      for (const std::string& value : values) text += "\t" + value;
      text += "\n";
    }
    text += "}\n";
  }
  return text;
}

}  // namespace nerim::test::wiki
