// The item text tables: the item list, the descriptions with their quote snap, the scales per job and
// sex, and the shining table with its blanks, byte order mark and comments; each as a table of lines
// with the traces and the items they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ActorTestHelpers.h"
#include "GameTableWorld.h"

namespace nerim::test {
namespace {

ItemTableRecord TableItem(uint32_t vnum) {
  ItemTableRecord item;
  item.vnum = vnum;
  item.name = "item" + std::to_string(vnum);
  item.localeName = item.name;
  return item;
}

// The traces of one loader call; false when it answered false.
std::string Load(bool (CItemManager::*load)(const char*), GameTableWorld& world, const std::string& file,
                 bool* answer) {
  return Traced([&] { *answer = (world.items().*load)(file.c_str()); });
}

TEST(ItemTextTablesTest, ItemListLines) {
  GameTableWorld world;
  world.Write("locale/common/item_list.txt",
              WriteTextTable({
                  ItemListRow(10, "icon/a.tga"),                                    // line 0
                  ItemListRow(11, "icon/b.tga", "d:/tolv work/item/weapon/b.gr2"),  // line 1
                  TextRow{"12", "ITEM_WEAPON"},                                     // line 2: two columns
                  TextRow{"13", "ITEM_WEAPON", "icon/c.tga", "m.gr2", "extra"},     // line 3: five columns
                  TextRow::Raw(""),                                                 // line 4: passed over
                  TextRow{"4294967296", "ITEM_WEAPON", "icon/d.tga"},               // line 5: beyond 32 bits
                  TextRow{"14abc", "ITEM_WEAPON", "icon/e.tga"},                    // line 6: leading number
                  TextRow{"-3", "ITEM_WEAPON", "icon/f.tga"},                       // line 7: below 0
                  TextRow{"4294967295", "ITEM_WEAPON", "icon/g.tga"},               // line 8: the last vnum
              }));
  bool answer = false;
  const std::string traces = Load(&CItemManager::LoadItemList, world, "locale/common/item_list.txt", &answer);
  EXPECT_TRUE(answer);
  EXPECT_EQ(traces,
            " CItemManager::LoadItemList(locale/common/item_list.txt) - StrangeLine in 2\n"
            "\n"
            " CItemManager::LoadItemList(locale/common/item_list.txt) - StrangeLine in 3\n"
            "\n"
            " CItemManager::LoadItemList(locale/common/item_list.txt) - vnum out of range in 5\n"
            "\n"
            " CItemManager::LoadItemList(locale/common/item_list.txt) - vnum out of range in 7\n"
            "\n");
  EXPECT_EQ(ItemVnums(world.items()), (std::vector<uint32_t>{10, 11, 14, 4294967295u}));

  CItemData* item = nullptr;
  ASSERT_TRUE(world.items().GetItemDataPointer(11, &item));
  EXPECT_EQ(item->GetIconFileName(), "icon/b.tga");
  EXPECT_EQ(item->GetModelFileName(), "d:/tolv work/item/weapon/b.gr2");
  EXPECT_EQ(item->GetDropModelFileName(), "d:/tolv work/item/weapon/b.gr2");
  ASSERT_TRUE(world.items().GetItemDataPointer(10, &item));
  EXPECT_EQ(item->GetModelFileName(), "");
  EXPECT_EQ(item->GetDropModelFileName(), "d:/tolv work/item/etc/item_bag.gr2");

  EXPECT_FALSE(world.items().LoadItemList("locale/common/none.txt"));
}

TEST(ItemTextTablesTest, DescriptionsSnapTheirQuotes) {
  GameTableWorld world;
  world.WriteItemTable("item_proto", {TableItem(1), TableItem(2), TableItem(3), TableItem(4), TableItem(5),
                                      TableItem(6), TableItem(7)});
  ASSERT_TRUE(world.items().LoadItemTable("item_proto"));
  world.Write("locale/tr/itemdesc.txt",
              WriteTextTable({
                  ItemDescRow(1, "\"abc\"", "\"sum\""),
                  ItemDescRow(2, "\"", "\"\""),
                  ItemDescRow(3, "\"open", "close\""),
                  ItemDescRow(4, "plain \"inner\" text", ""),
                  TextRow{"5", "name", "only a description"},  // the summary column is missing
                  TextRow{"6", "name"},                        // both are
                  TextRow{"9", "name", "not an item", "x"},
                  TextRow::Raw(""),
                  TextRow{"7", "", "", "summary after empty columns"},
              }));
  bool answer = false;
  const std::string traces = Load(&CItemManager::LoadItemDesc, world, "locale/tr/itemdesc.txt", &answer);
  EXPECT_TRUE(answer);
  EXPECT_EQ(traces, "");
  struct Case {
    uint32_t vnum;
    std::string description;
    std::string summary;
  };
  const Case kCases[] = {
      {1, "abc", "sum"},
      {2, "\"", ""},
      {3, "open", "close\""},
      {4, "plain \"inner\" text", ""},
      {5, "only a description", ""},
      {6, "", ""},
      {7, "", "summary after empty columns"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.vnum);
    CItemData* item = nullptr;
    ASSERT_TRUE(world.items().GetItemDataPointer(c.vnum, &item));
    EXPECT_EQ(std::string(item->GetDescription()), c.description);
    EXPECT_EQ(std::string(item->GetSummary()), c.summary);
  }
  EXPECT_EQ(world.items().GetItemCount(), 7u);  // no item made for 9

  const std::string missing = Load(&CItemManager::LoadItemDesc, world, "locale/tr/none.txt", &answer);
  EXPECT_FALSE(answer);
  EXPECT_TRUE(Contains(missing, "CItemManager::LoadItemDesc(c_szFileName=locale/tr/none.txt) - Load Error"))
      << missing;
}

TEST(ItemTextTablesTest, ScaleLinesSetFiveVnumsPerJobAndSex) {
  GameTableWorld world;
  world.Write("locale/common/item_scale.txt",
              WriteTextTable({
                  ItemScaleRow(100, "JOB_SURA", "M", "110", "100", "90"),            // line 0
                  ItemScaleRow(200, "JOB_SHAMAN", "F", "10", "150", "12.5", "2.5"),  // line 1
                  ItemScaleRow(300, "JOB_ASSASSIN", "Male", "100", "100", "100"),    // line 2
                  ItemScaleRow(400, "JOB_WARRIOR", "m", "100", "100", "100"),        // line 3
                  ItemScaleRow(500, "job_sura", "M", "100", "100", "100"),           // line 4
                  TextRow{"600", "JOB_SURA", "M", "100", "100"},                     // line 5: five columns
                  TextRow{"700", "JOB_SURA", "M", "1", "2", "3", "4", "5"},          // line 6: eight
                  ItemScaleRow(4294967294u, "JOB_SURA", "M", "100", "100", "100"),   // line 7
                  TextRow{"4294967296", "JOB_SURA", "M", "100", "100", "100"},       // line 8
              }));
  bool answer = false;
  const std::string traces =
      Load(&CItemManager::LoadItemScale, world, "locale/common/item_scale.txt", &answer);
  EXPECT_TRUE(answer);
  EXPECT_EQ(traces,
            " CItemManager::LoadItemScale(locale/common/item_scale.txt) - Error on line 5\n\n"
            " CItemManager::LoadItemScale(locale/common/item_scale.txt) - Error on line 6\n\n"
            " CItemManager::LoadItemScale(locale/common/item_scale.txt) - vnum out of range on line 8\n\n");

  struct Case {
    uint32_t vnum;
    BYTE job, sex;
    float x, y, z, particle;
  };
  // The percentages times the single-precision 0.01 widened to double: 10 gives 0.099999994, not 0.1.
  const Case kCases[] = {
      {100, 2, 1, 1.1f, 1.0f, 0.9f, 1.0f},           {104, 2, 1, 1.1f, 1.0f, 0.9f, 1.0f},
      {200, 3, 0, 0.099999994f, 1.5f, 0.125f, 2.5f}, {300, 1, 1, 1.0f, 1.0f, 1.0f, 1.0f},
      {400, 0, 0, 1.0f, 1.0f, 1.0f, 1.0f},           {500, 0, 1, 1.0f, 1.0f, 1.0f, 1.0f},
      {4294967295u, 2, 1, 1.0f, 1.0f, 1.0f, 1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.vnum);
    CItemData* item = nullptr;
    ASSERT_TRUE(world.items().GetItemDataPointer(c.vnum, &item));
    const D3DXVECTOR3* scale = item->GetItemScaleVector(c.job, c.sex);
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->x, c.x);
    EXPECT_EQ(scale->y, c.y);
    EXPECT_EQ(scale->z, c.z);
    EXPECT_EQ(item->GetItemParticleScale(c.job, c.sex), c.particle);
    // The other sex of the job has no scale.
    EXPECT_EQ(item->GetItemScaleVector(c.job, 1 - c.sex)->x, 0.0f);
  }
  // 100 to 104, 200 to 204, ...: five each; the line near the top stops at the last vnum.
  const std::vector<uint32_t> vnums = ItemVnums(world.items());
  const std::vector<uint32_t> expected = {100, 101, 102, 103, 104, 200, 201, 202,         203,
                                          204, 300, 301, 302, 303, 304, 400, 401,         402,
                                          403, 404, 500, 501, 502, 503, 504, 4294967294u, 4294967295u};
  EXPECT_EQ(vnums, expected);
  CItemData* item = nullptr;
  ASSERT_TRUE(world.items().GetItemDataPointer(100, &item));
  EXPECT_EQ(item->GetItemScaleVector(4, 0), nullptr);
  EXPECT_EQ(item->GetItemScaleVector(0, 2), nullptr);

  EXPECT_FALSE(world.items().LoadItemScale("locale/common/none.txt"));
}

TEST(ItemTextTablesTest, AScaleLineForVnumZeroSetsZeroToFour) {
  GameTableWorld world;
  world.Write("locale/common/item_scale.txt",
              WriteTextTable({ItemScaleRow(0, "JOB_SURA", "M", "110", "100", "90")}));
  bool answer = false;
  Load(&CItemManager::LoadItemScale, world, "locale/common/item_scale.txt", &answer);
  EXPECT_TRUE(answer);
  EXPECT_EQ(ItemVnums(world.items()), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  CItemData* item = nullptr;  // vnum 0 is no item to ask for; the next four are
  ASSERT_TRUE(world.items().GetItemDataPointer(4, &item));
  ASSERT_NE(item->GetItemScaleVector(2, 1), nullptr);
  EXPECT_EQ(item->GetItemScaleVector(2, 1)->x, 1.1f);
}

TEST(ItemTextTablesTest, ShiningLines) {
  GameTableWorld world;
  world.WriteItemTable("item_proto", {TableItem(1001), TableItem(1002), TableItem(1003), TableItem(1004)});
  ASSERT_TRUE(world.items().LoadItemTable("item_proto"));
  const std::string file = "locale/common/shining_table.txt";
  world.Write(file, WriteTextTable({
                        TextRow::Raw("# vnum\teffects"),                                  // line 0
                        TextRow::Raw("   \t "),                                           // line 1
                        TextRow::Raw("\xEF\xBB\xBF  1001\td:/ymir/a.mse\tb.mse\tc.mse"),  // line 2
                        TextRow::Raw(" \xEF\xBB\xBF\t# comment after the mark"),          // line 3
                        TextRow::Raw("\t\t1002\tonly.mse"),                               // line 4
                        ShiningRow(1003, {"a", "b", "c", "d"}),                           // line 5: five
                        ShiningRow(0, {"zero.mse"}),                                      // line 6
                        TextRow{"1x", "bad.mse"},                                         // line 7
                        TextRow{"4294967296", "big.mse"},                                 // line 8
                        ShiningRow(9999, {"none.mse"}),                                   // line 9
                        ShiningRow(1004, {"", "second.mse"}),                             // line 10
                    }));
  bool answer = false;
  const std::string traces = Load(&CItemManager::LoadShiningTable, world, file, &answer);
  EXPECT_TRUE(answer);
  EXPECT_EQ(
      traces,
      "CItemManager::LoadShiningTable(locale/common/shining_table.txt) - too many columns at line 5 (row=5 "
      "max=4)\n"
      "CItemManager::LoadShiningTable(locale/common/shining_table.txt) - invalid item vnum at line 6\n"
      "CItemManager::LoadShiningTable(locale/common/shining_table.txt) - invalid item vnum at line 7\n"
      "CItemManager::LoadShiningTable(locale/common/shining_table.txt) - invalid item vnum at line 8\n"
      "CItemManager::LoadShiningTable(locale/common/shining_table.txt) - vnum 9999 fora do item_proto "
      "(linha 9)\n");
  struct Case {
    uint32_t vnum;
    std::string slots[3];
  };
  const Case kCases[] = {
      {1001, {"d:/ymir/a.mse", "b.mse", "c.mse"}},
      {1002, {"only.mse", "", ""}},
      {1003, {"", "", ""}},
      // Empty columns run together: the second file takes the first slot.
      {1004, {"second.mse", "", ""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.vnum);
    CItemData* item = nullptr;
    ASSERT_TRUE(world.items().GetItemDataPointer(c.vnum, &item));
    for (BYTE slot = 0; slot < 3; ++slot)
      EXPECT_EQ(std::string(item->GetItemShiningFileName(slot)), c.slots[slot]);
  }
  EXPECT_EQ(world.items().GetItemCount(), 4u);
  EXPECT_FALSE(world.items().LoadShiningTable("locale/common/none.txt"));
}

}  // namespace
}  // namespace nerim::test
