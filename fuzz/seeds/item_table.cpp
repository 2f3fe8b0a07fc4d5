// Item tables: each record size and the older form as whole files under the fuzz key, one damaged
// header of each kind, and records of each size for the target to wrap.
#include "FuzzSeeds.h"
#include "GameTableFuzz.h"
#include "writers/GameTableWriters.h"

// Encodes one set of three items in several ways: whole files for each record size, bare records,
// the older form, and files with a single header field damaged. The leading byte tells the target
// whether a file or records follow.
NERIM_FUZZ_SEEDS(item_table_fuzz) {
  using namespace nerim::test;
  std::vector<ItemTableRecord> items(3);
  items[0].vnum = 10;
  items[0].name = "Kilic";
  items[0].type = 1;
  items[0].values[3] = 12;
  items[1].vnum = 1000;
  items[1].vnumRange = 10;
  items[1].name = "Kilic";
  items[2].vnum = 28;
  items[2].type = 28;
  items[2].subType = 4;
  items[2].name = std::string(25, 'n');
  const unsigned int* key = nerim::fuzz::kFuzzItemProtoKey;
  for (uint32_t stride : {152u, 156u, 158u}) {
    ItemTableOptions options;
    options.stride = stride;
    seeds.Add("file " + std::to_string(stride), {nerim::fuzz::kTableFileInput},
              WriteItemTable(items, key, options));
    std::vector<uint8_t> records;
    for (const ItemTableRecord& item : items) {
      const std::vector<uint8_t> record = EncodeItemRecord(item, stride);
      records.insert(records.end(), record.begin(), record.end());
    }
    // The index follows the order of the loop's list. A new stride would fall through to 2 and be
    // taken for 158, so extend this choice together with the list.
    const uint8_t strideIndex = stride == 152 ? 0 : stride == 156 ? 1 : 2;
    seeds.Add("records " + std::to_string(stride), {nerim::fuzz::kTableRecordsInput, strideIndex}, records);
  }
  ItemTableOptions older;
  older.older = true;
  seeds.Add("older form", {nerim::fuzz::kTableFileInput}, WriteItemTable(items, key, older));
  ItemTableOptions damaged;
  // The count fits in 32 bits, but multiplied by 152 it does not, and read as a signed number it
  // is -294967296.
  damaged.count = 4000000000u;
  seeds.Add("a huge count", {nerim::fuzz::kTableFileInput}, WriteItemTable(items, key, damaged));
  damaged = ItemTableOptions();
  damaged.packedSize = 1u << 30;
  seeds.Add("a packed size past the end", {nerim::fuzz::kTableFileInput},
            WriteItemTable(items, key, damaged));
  // The options are reset before each new damage, so a file carries one fault and is not refused
  // for an earlier one. 154 lies between the known sizes 152 and 156.
  damaged = ItemTableOptions();
  damaged.stride = 154;
  seeds.Add("an unknown stride", {nerim::fuzz::kTableFileInput}, WriteItemTable(items, key, damaged));
}
