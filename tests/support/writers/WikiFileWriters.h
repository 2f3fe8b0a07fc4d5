// The encyclopedia's locale files for tests, fuzz seeds, benchmarks and the demo: refine table lines
// (15 tab-separated columns, or any other count), and the chests' and monsters' drop files in the
// engine's group/key format (groups with or without their number key, keys with gaps, a chest in
// several groups). The item and monster tables come from GameTableWriters.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nerim::test::wiki {

// One recipe: up to five (item, count) materials, the cost, the probability.
struct RefineRecipe {
  uint32_t id = 0;
  std::vector<std::pair<int64_t, int64_t>> materials;  // the first five are written, the rest as 0
  int64_t cost = 0;
  int64_t probability = 100;
};

// Its 15 columns: id, five (item, count) pairs, cost, two unused columns, probability.
std::vector<std::string> RefineColumns(const RefineRecipe& recipe);
// Columns joined by tabs (any count).
std::string RefineLine(const std::vector<std::string>& columns);
// Lines joined by "\r\n", a line break after the last.
std::string RefineTable(const std::vector<std::string>& lines);

// One group of a drop file: its name, its number key (none: the key is left out) and its keys in
// order, each a key name ("1", "2", ...) with its values.
struct DropGroup {
  std::string name;
  std::optional<std::string> number;
  std::vector<std::pair<std::string, std::vector<std::string>>> keys;

  // Keys "1", "2", ... with (item, count) values, in order.
  static DropGroup Of(const std::string& name, uint32_t number,
                      const std::vector<std::pair<uint32_t, uint32_t>>& drops);
};

// "special_item_group.txt" (numberKey "Vnum") or "mob_drop_item.txt" (numberKey "Mob").
std::string WriteDropFile(const std::vector<DropGroup>& groups, const std::string& numberKey);
inline std::string WriteSpecialItemGroup(const std::vector<DropGroup>& groups) {
  return WriteDropFile(groups, "Vnum");
}
inline std::string WriteMobDropItem(const std::vector<DropGroup>& groups) {
  return WriteDropFile(groups, "Mob");
}

}  // namespace nerim::test::wiki
