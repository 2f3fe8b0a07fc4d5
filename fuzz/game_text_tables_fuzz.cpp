// Arbitrary bytes as one of the game's text tables (the first byte picks which): the item list, the
// item descriptions, the item scales, the shining table and the monster scales, read into a table
// with a few items; then what they set read back.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "ActorFuzzWorld.h"
#include "ItemManager.h"
#include "PythonNonPlayer.h"
#include "seeds/GameTableFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static nerim::fuzz::ActorFuzzWorld* world = new nerim::fuzz::ActorFuzzWorld("game-text-tables-fuzz");
  static CItemManager* items = new CItemManager;
  (void)world;
  if (size < 1 || size > (1u << 16)) return 0;
  if (!nerim::fuzz::WriteFuzzFile("tables/table.txt", data + 1, size - 1)) return 0;

  // Items for the descriptions and the shining table to find.
  for (DWORD vnum : {1u, 10u, 1001u, 4294967295u})
    items->MakeItemData(vnum)->SetDefaultItemData("icon/item/00001.tga");
  size_t sum = 0;
  switch (data[0] % nerim::fuzz::kTextInputKinds) {
    case nerim::fuzz::kItemListInput:
      items->LoadItemList("tables/table.txt");
      break;
    case nerim::fuzz::kItemDescInput:
      items->LoadItemDesc("tables/table.txt");
      break;
    case nerim::fuzz::kItemScaleInput:
      items->LoadItemScale("tables/table.txt");
      break;
    case nerim::fuzz::kShiningInput:
      items->LoadShiningTable("tables/table.txt");
      break;
    default: {
      // The scales stay with the table for its life: one table per input.
      CPythonNonPlayer mobs;
      mobs.LoadMobScale("tables/table.txt");
      float x, y, z;
      for (DWORD vnum : {0u, 1u, 101u, 4294967295u}) {
        mobs.GetScale(vnum, x, y, z);
        sum += static_cast<size_t>(x > 1.0f) + static_cast<size_t>(y > 1.0f) + static_cast<size_t>(z > 1.0f);
      }
      sum += mobs.GetScaleCount();
      break;
    }
  }

  std::map<DWORD, std::string> names;
  items->GetItemsNameMap(names);
  for (const auto& [vnum, name] : names) {
    CItemData* item = nullptr;
    if (!items->SelectItemData(vnum)) __builtin_trap();
    item = items->GetSelectedItemDataPointer();
    sum += std::strlen(item->GetDescription()) + std::strlen(item->GetSummary()) +
           item->GetIconFileName().size() + item->GetModelFileName().size() + (item->GetModelThing() ? 1 : 0);
    for (BYTE slot = 0; slot < 3; ++slot) {
      const size_t length = std::strlen(item->GetItemShiningFileName(slot));
      if (length > CItemData::ITEM_SHINING_FILE_MAX_LEN) __builtin_trap();
      sum += length;
    }
    for (BYTE job = 0; job < 4; ++job)
      for (BYTE sex = 0; sex < 2; ++sex) sum += item->GetItemScaleVector(job, sex)->x > 1.0f ? 1 : 0;
  }
  if (sum == 0xFFFFFFFFu) std::puts("");
  items->Destroy();
  return 0;
}
