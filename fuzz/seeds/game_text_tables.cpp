// The text tables, each with the lines its reader takes and those it traces.
#include "FuzzSeeds.h"
#include "GameTableFuzz.h"
#include "writers/GameTableWriters.h"

// Writes each table from rows of cells and puts the input kind in front as a single byte, so the
// same target can tell which table the text is.
NERIM_FUZZ_SEEDS(game_text_tables_fuzz) {
  using namespace nerim::test;
  auto add = [&](const char* name, uint8_t kind, const std::vector<TextRow>& rows) {
    const std::string text = WriteTextTable(rows);
    seeds.Add(name, {kind}, std::vector<uint8_t>(text.begin(), text.end()));
  };
  // 4294967296 is 2^32, one more than an unsigned 32-bit number holds.
  add("item list", nerim::fuzz::kItemListInput,
      {ItemListRow(1, "icon/item/00001.tga", "d:/tolv work/item/sword.gr2"), ItemListRow(2, "icon/b.tga"),
       TextRow{"3", "x"}, TextRow{"4294967296", "x", "y"}});
  add("item descriptions", nerim::fuzz::kItemDescInput,
      {ItemDescRow(1, "\"quoted\"", "\""), TextRow{"10", "n"}, TextRow{"1001", "", "", "s"}});
  add("item scales", nerim::fuzz::kItemScaleInput,
      {ItemScaleRow(1, "JOB_SURA", "M", "110", "100", "90"),
       ItemScaleRow(4294967294u, "JOB_SHAMAN", "F", "1e40", "x", "-5", "2"), TextRow{"5", "JOB_SURA"}});
  // The raw row begins with the UTF-8 byte order mark, so # is not the first byte of its line.
  add("shining table", nerim::fuzz::kShiningInput,
      {TextRow::Raw("\xEF\xBB\xBF# comment"), ShiningRow(1001, {"a.mse", "b.mse", "c.mse"}),
       ShiningRow(0, {"x"}), ShiningRow(10, {std::string(300, 's')}), ShiningRow(1, {"a", "b", "c", "d"})});
  // 101 appears twice with different scales, to exercise a repeated key.
  add("monster scales", nerim::fuzz::kMobScaleInput,
      {MobScaleRow(101, "1.5", "2", "0.5"), TextRow{"102", "1"}, MobScaleRow(101, "9", "9", "9")});
}
