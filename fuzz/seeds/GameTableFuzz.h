// What the game tables' fuzz targets and their seeds share: the keys the tables are written under, and
// the first byte that picks how the rest of an input is read.
#pragma once

#include <cstdint>

namespace nerim::fuzz {

// The item and monster table keys of the fuzz targets (set as the client's keys when they start).
inline constexpr unsigned int kFuzzItemProtoKey[4] = {0x46555A5Au, 0x4954454Du, 0x5441424Cu, 0x45000001u};
inline constexpr unsigned int kFuzzMobProtoKey[4] = {0x46555A5Au, 0x4D4F4220u, 0x5441424Cu, 0x45000002u};

// item_table_fuzz and mob_table_fuzz, first byte: even, the rest is the table file; odd, the rest is
// the records, wrapped by the target into a table under the fuzz key (so the conversion is reached
// whatever the block's header would have said). For the item table the second byte then picks the
// record size (its low two bits: 152, 156, 158 or the older form); for the monster table it is the
// record count.
enum : uint8_t { kTableFileInput = 0, kTableRecordsInput = 1 };
inline constexpr uint32_t kFuzzItemStrides[4] = {152, 156, 158, 0};

// game_text_tables_fuzz, first byte modulo 5: the table the rest is read as.
enum : uint8_t {
  kItemListInput,
  kItemDescInput,
  kItemScaleInput,
  kShiningInput,
  kMobScaleInput,
  kTextInputKinds
};

}  // namespace nerim::fuzz
