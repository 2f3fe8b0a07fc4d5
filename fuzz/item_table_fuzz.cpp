// Arbitrary bytes as an item table: the whole file (header forms, sizes, the block), or records wrapped
// into a valid table under the fuzz key so that every record size's conversion, the icon search and the
// range list are reached; then every item and a spread of vnums looked up.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ActorFuzzWorld.h"
#include "ItemManager.h"
#include "TableKeys.h"
#include "lzo.h"
#include "seeds/GameTableFuzz.h"
#include "writers/CompressedBlockWriter.h"

namespace {

std::vector<uint8_t> ItemTableAround(const uint8_t* records, size_t size, uint32_t stride) {
  const std::vector<uint8_t> block =
      nerim::test::WrapCompressedBlock(nerim::test::CompressLzo1x1(records, size),
                                       static_cast<uint32_t>(size), nerim::fuzz::kFuzzItemProtoKey);
  const uint32_t count = stride ? static_cast<uint32_t>(size / stride) : static_cast<uint32_t>(size);
  std::vector<uint8_t> file;
  auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const char* magic = stride ? "QIPX" : "QIPT";
  file.insert(file.end(), magic, magic + 4);
  if (stride) {
    word(1);
    word(stride);
  }
  word(count);
  word(static_cast<uint32_t>(block.size()));
  file.insert(file.end(), block.begin(), block.end());
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nerim::fuzz::ActorFuzzWorld* world = new nerim::fuzz::ActorFuzzWorld("item-table-fuzz");
  static CLZO* lzo = new CLZO;
  static CItemManager* items = new CItemManager;
  (void)world;
  (void)lzo;
  TableKeys_SetItemProtoKey(nerim::fuzz::kFuzzItemProtoKey);
  if (size < 2 || size > (1u << 18)) return 0;

  bool written;
  if ((data[0] & 1) == nerim::fuzz::kTableFileInput) {
    written = nerim::fuzz::WriteFuzzFile("tables/item_proto", data + 1, size - 1);
  } else {
    const std::vector<uint8_t> file =
        ItemTableAround(data + 2, size - 2, nerim::fuzz::kFuzzItemStrides[data[1] & 3]);
    written = nerim::fuzz::WriteFuzzFile("tables/item_proto", file.data(), file.size());
  }
  if (!written) return 0;
  items->LoadItemTable("tables/item_proto");

  std::map<DWORD, std::string> names;
  items->GetItemsNameMap(names);
  size_t sum = 0;
  for (const auto& [vnum, name] : names) {
    CItemData* item = nullptr;
    if (vnum != 0 && !items->GetItemDataPointer(vnum, &item)) __builtin_trap();
    if (!items->SelectItemData(vnum)) __builtin_trap();
    item = items->GetSelectedItemDataPointer();
    sum += name.size() + item->GetIconFileName().size() + item->GetWeaponType() + item->GetRefine();
    sum += std::string(item->GetUseTypeString()).size() + static_cast<size_t>(item->GetValue(5) & 1);
    if (item->GetIconImage()) ++sum;
    // Around the item: the range list answers or misses.
    const DWORD range = item->GetTable()->dwVnumRange;
    CItemData* found = nullptr;
    if (items->GetItemDataPointer(vnum + 1, &found)) ++sum;
    if (range && items->GetItemDataPointer(vnum + range - 1, &found)) ++sum;
  }
  if (sum == 0xFFFFFFFFu) std::puts("");
  items->Destroy();
  return 0;
}
