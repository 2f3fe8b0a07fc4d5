// The item table file: its header forms and the refusals, the records of each size, names, the icon
// search for new items, items the item list made first, the range items and the lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ActorTestHelpers.h"
#include "GameTableWorld.h"
#include "GraphicImage.h"
#include "writers/CompressedBlockWriter.h"

namespace nerim::test {
namespace {

ItemTableRecord Item(uint32_t vnum, const std::string& name, uint32_t range = 0) {
  ItemTableRecord item;
  item.vnum = vnum;
  item.vnumRange = range;
  item.name = name;
  item.localeName = name + " (tr)";
  item.type = 1;
  item.subType = 2;
  return item;
}

// A record whose every field holds a value of its own.
ItemTableRecord FullItem() {
  ItemTableRecord item = Item(12347, "Kilic+7", 0);
  item.vnumRange = 3;
  item.localeName = "Kılıç+7";
  item.type = 1;
  item.subType = 5;
  item.reserved60 = 0x60;
  item.size = 2;
  item.antiFlags = 0x11223344;
  item.flags = 0x0000A000;
  item.wearFlags = 0x10;
  item.reserved74 = 0x74747474;
  item.buyPrice = 1200000;
  item.sellPrice = 300000;
  item.limits[0] = {1, 40};
  item.limits[1] = {2, -5};
  item.applies[0] = {7, 12};
  item.applies[1] = {8, -3};
  item.applies[2] = {9, 99999};
  const int32_t values[6] = {1, 2, 3, 4, 5, -6};
  std::memcpy(item.values, values, sizeof values);
  item.sockets[0] = 10;
  item.sockets[1] = 20;
  item.sockets[2] = -30;
  item.refinedVnum = 12348;
  item.refineSet = 513;
  item.reserved153 = 0x53;
  item.specular = 150;
  item.socketCount = 3;
  return item;
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<uint8_t> Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

const unsigned int kOtherKey[4] = {1, 2, 3, 4};

TEST(ItemTableTest, HeaderFormsAndRefusals) {
  const std::vector<ItemTableRecord> three = {Item(10, "Espada"), Item(11, "Arco"), Item(1000, "Pedra", 10)};
  struct Case {
    const char* name;
    std::vector<ItemTableRecord> items;
    ItemTableOptions options;
    bool loaded;
    std::string trace;  // a part of the traces ("" for none at all)
    std::vector<uint32_t> vnums;
  };
  auto with = [](auto change) {
    ItemTableOptions options;
    change(options);
    return options;
  };
  const Case kCases[] = {
      {"QIPX 1, 156 bytes", three, {}, true, "", {10, 11, 1000}},
      {"QIPX 1, 152 bytes", three, with([](auto& o) { o.stride = 152; }), true, "", {10, 11, 1000}},
      {"QIPX 1, 158 bytes", three, with([](auto& o) { o.stride = 158; }), true, "", {10, 11, 1000}},
      {"QIPX version 2",
       three,
       with([](auto& o) { o.version = 2; }),
       false,
       "CPythonItem::LoadItemTable: invalid item_proto[locale/tr/item_proto] VERSION[2]",
       {}},
      {"QIPX 154 bytes",
       three,
       with([](auto& o) { o.stride = 154; }),
       false,
       "CPythonItem::LoadItemTable: invalid item_proto[locale/tr/item_proto] STRIDE[154] != "
       "sizeof(SItemTable)",
       {}},
      {"QIPT: one all-zero item", three, with([](auto& o) { o.older = true; }), true, "", {0}},
      {"QIPT with a count of four billion",
       three,
       with([](auto& o) {
         o.older = true;
         o.count = 4000000000u;
       }),
       true,
       "",
       {0}},
      {"an unknown magic",
       three,
       with([](auto& o) { o.magic = "QIPZ"; }),
       false,
       "CPythonItem::LoadItemTable: invalid item proto type locale/tr/item_proto",
       {}},
      {"a block under another key",
       three,
       with([](auto& o) { o.blockKey = kOtherKey; }),
       false,
       "LZObject: key incorrect",
       {}},
      {"count 0", three, with([](auto& o) { o.count = 0; }), true, "", {}},
      {"a block larger than its records need", three, with([](auto& o) { o.count = 2; }), true, "", {10, 11}},
      {"a count the block cannot hold",
       three,
       with([](auto& o) { o.count = 4; }),
       false,
       "COUNT[4] records of 156 bytes, block of 468 bytes",
       {}},
      {"a huge count", three, with([](auto& o) { o.count = 0xFFFFFFFFu; }), false, "COUNT[4294967295]", {}},
      {"a packed size past the end of the file",
       three,
       with([](auto& o) { o.packedSize = 100000; }),
       false,
       "packed size 100000 past the end of the file",
       {}},
      {"a file cut inside its block",
       three,
       with([](auto& o) { o.truncateTo = 40; }),
       false,
       "past the end of the file (20 bytes)",
       {}},
      {"a file cut inside its header",
       three,
       with([](auto& o) { o.truncateTo = 10; }),
       false,
       "shorter than its header",
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GameTableWorld world;
    world.WriteItemTable("locale/tr/item_proto", c.items, c.options);
    bool loaded = false;
    const std::string traces = Traced([&] { loaded = world.items().LoadItemTable("locale/tr/item_proto"); });
    EXPECT_EQ(loaded, c.loaded);
    if (c.trace.empty()) {
      EXPECT_EQ(traces, "");
    } else {
      EXPECT_TRUE(Contains(traces, c.trace)) << traces;
    }
    EXPECT_EQ(ItemVnums(world.items()), c.vnums);
  }

  GameTableWorld world;
  EXPECT_FALSE(world.items().LoadItemTable("locale/tr/none"));
}

TEST(ItemTableTest, AnOlderTableGivesOneAllZeroItem) {
  GameTableWorld world;
  ItemTableOptions older;
  older.older = true;
  world.WriteItemTable("item_proto", {FullItem(), FullItem()}, older);
  ASSERT_TRUE(world.items().LoadItemTable("item_proto"));
  CItemData* item = nullptr;
  ASSERT_TRUE(world.items().SelectItemData(0));
  item = world.items().GetSelectedItemDataPointer();
  CItemData::SItemTable_r156 zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(item->GetTable(), &zero, sizeof zero), 0);
}

// One record of each layout written out byte by byte at the offsets of the file format, not by the
// writer, and read back through the getters.
TEST(ItemTableTest, RecordsOfEachLayoutAtTheirOffsets) {
  struct Layout {
    uint32_t stride;
    size_t name, localeName, type, subType, size, antiFlags, flags, wearFlags, buy, sell, limits, applies,
        values, sockets, refined, refineSet, specular, socketCount;
  };
  const Layout kLayouts[] = {
      {156, 8, 33, 58, 59, 61, 62, 66, 70, 78, 82, 86, 96, 111, 135, 147, 151, 154, 155},
      {158, 8, 33, 58, 59, 61, 62, 66, 70, 78, 82, 86, 96, 111, 135, 147, 151, 154, 155},
      {152, 4, 29, 54, 55, 57, 58, 62, 66, 74, 78, 82, 92, 107, 131, 143, 147, 150, 151},
  };
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.stride);
    std::vector<uint8_t> record(l.stride, 0xCC);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&record[at], &v, 4); };
    auto putText = [&](size_t at, const char* text) {
      std::memset(&record[at], 0, 25);
      std::memcpy(&record[at], text, std::strlen(text));
    };
    put32(0, 777);
    if (l.stride != 152) put32(4, 5);
    putText(l.name, "Yay");
    putText(l.localeName, "Uzun yay");
    record[l.type] = 1;
    record[l.subType] = 2;
    record[l.size] = 3;
    put32(l.antiFlags, 0x40);
    put32(l.flags, 0x80);
    put32(l.wearFlags, 0x100);
    put32(l.buy, 5000);
    put32(l.sell, 1250);
    record[l.limits + 5] = 2;
    put32(l.limits + 6, 30);
    record[l.applies + 10] = 17;
    put32(l.applies + 11, -4);
    for (int i = 0; i < 6; ++i) put32(l.values + 4 * i, 100 + i);
    for (int i = 0; i < 3; ++i) put32(l.sockets + 4 * i, 200 + i);
    put32(l.refined, 778);
    record[l.refineSet] = 0x34;
    record[l.refineSet + 1] = 0x12;
    record[l.specular] = 25;
    record[l.socketCount] = 2;

    GameTableWorld world;
    const std::vector<uint8_t> block = WriteCompressedBlock(record, TableKeys_GetItemProtoKey());
    world.WriteBytes("item_proto", Concat({{'Q', 'I', 'P', 'X'},
                                           Le32(1),
                                           Le32(l.stride),
                                           Le32(1),
                                           Le32(static_cast<uint32_t>(block.size())),
                                           block}));
    ASSERT_TRUE(world.items().LoadItemTable("item_proto"));
    CItemData* item = nullptr;
    ASSERT_TRUE(world.items().GetItemDataPointer(777, &item));
    EXPECT_EQ(DWORD{item->GetTable()->dwVnumRange}, l.stride == 152 ? 0u : 5u);
    EXPECT_STREQ(item->GetTable()->szName, "Yay");
    EXPECT_STREQ(item->GetName(), "Uzun yay");
    EXPECT_EQ(item->GetType(), 1);
    EXPECT_EQ(item->GetSubType(), 2);
    EXPECT_EQ(item->GetSize(), 3);
    EXPECT_TRUE(item->IsAntiFlag(0x40));
    EXPECT_FALSE(item->IsAntiFlag(0x80));
    EXPECT_TRUE(item->IsFlag(0x80));
    EXPECT_EQ(item->GetWearFlags(), 0x100u);
    EXPECT_EQ(item->GetIBuyItemPrice(), 5000u);
    EXPECT_EQ(item->GetISellItemPrice(), 1250u);
    CItemData::SItemLimit limit{};
    ASSERT_TRUE(item->GetLimit(1, &limit));
    EXPECT_EQ(limit.bType, 2);
    EXPECT_EQ(int32_t{limit.lValue}, 30);
    CItemData::SItemApply apply{};
    ASSERT_TRUE(item->GetApply(2, &apply));
    EXPECT_EQ(apply.bType, 17);
    EXPECT_EQ(int32_t{apply.lValue}, -4);
    for (BYTE i = 0; i < 6; ++i) EXPECT_EQ(item->GetValue(i), 100 + i);
    for (BYTE i = 0; i < 3; ++i) EXPECT_EQ(item->GetSocket(i), 200 + i);
    EXPECT_EQ(item->GetRefinedVnum(), 778u);
    EXPECT_EQ(item->GetRefinedSet(), 0x1234);
    EXPECT_FLOAT_EQ(item->GetSpecularPowerf(), 0.25f);
    EXPECT_EQ(item->GetSocketCount(), 2);
  }
}

TEST(ItemTableTest, EveryFieldSurvivesEachRecordSize) {
  for (uint32_t stride : {152u, 156u, 158u}) {
    SCOPED_TRACE(stride);
    GameTableWorld world;
    const ItemTableRecord full = FullItem();
    ItemTableOptions options;
    options.stride = stride;
    world.WriteItemTable("item_proto", {full}, options);
    ASSERT_TRUE(world.items().LoadItemTable("item_proto"));
    CItemData* item = nullptr;
    ASSERT_TRUE(world.items().GetItemDataPointer(full.vnum, &item));
    // The writer's 156-byte record is the client's record; the short one has no range.
    std::vector<uint8_t> expected = EncodeItemRecord(full, 156);
    if (stride == 152) std::memset(&expected[4], 0, 4);
    EXPECT_EQ(std::memcmp(item->GetTable(), expected.data(), 156), 0);
  }
}

TEST(ItemTableTest, NamesEndAtTheirFirstNulAndAfter24Characters) {
  GameTableWorld world;
  ItemTableRecord full = Item(1, std::string(25, 'n'));
  full.localeName = std::string(25, 'L');
  ItemTableRecord cut = Item(2, std::string("abc\0xyz", 7));
  cut.localeName = std::string("d\0e", 3);
  world.WriteItemTable("item_proto", {full, cut});
  ASSERT_TRUE(world.items().LoadItemTable("item_proto"));
  CItemData* item = nullptr;
  ASSERT_TRUE(world.items().GetItemDataPointer(1, &item));
  EXPECT_EQ(std::string(item->GetTable()->szName), std::string(24, 'n'));
  EXPECT_EQ(std::string(item->GetName()), std::string(24, 'L'));
  ASSERT_TRUE(world.items().GetItemDataPointer(2, &item));
  EXPECT_STREQ(item->GetTable()->szName, "abc");
  EXPECT_STREQ(item->GetName(), "d");
}

TEST(ItemTableTest, NewItemsSearchTheirIcons) {
  GameTableWorld world;
  world.AddIconArchive({2000, 1230, 27995});
  world.Write("locale/common/item_list.txt",
              WriteTextTable({ItemListRow(5000, "icon/custom.tga", "d:/tolv work/item/weapon/sword.gr2")}));
  ASSERT_TRUE(world.items().LoadItemList("locale/common/item_list.txt"));
  world.WriteItemTable(
      "item_proto", {
                        Item(2000, "Espada"), Item(2001, "Espada"),  // the first vnum of its name has an icon
                        Item(1234, "Outro"),                         // 1230 has one
                        Item(4567, "Nada"),                          // neither 4560 nor anything else
                        Item(3000, "Arco"),                          // no icon, none at 3000 either
                        Item(3005, "Arco"),                          // the name's first vnum, 3000: missing
                        Item(5000, "Listado"),                       // made by the item list
                        Item(2000, "Twice"),                         // an earlier record's item
                    });
  ASSERT_TRUE(world.items().LoadItemTable("item_proto"));
  struct Case {
    uint32_t vnum;
    std::string icon;
    std::string model;
    std::string dropModel;
  };
  const std::string bag = "d:/tolv work/item/etc/item_bag.gr2";
  const Case kCases[] = {
      {2000, "icon/item/02000.tga", "", bag},
      {2001, "icon/item/02000.tga", "", bag},
      {1234, "icon/item/01230.tga", "", bag},
      {4567, "icon/item/27995.tga", "", bag},
      {3000, "icon/item/27995.tga", "", bag},
      {3005, "icon/item/27995.tga", "", bag},
      {5000, "icon/custom.tga", "d:/tolv work/item/weapon/sword.gr2", "d:/tolv work/item/weapon/sword.gr2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.vnum);
    CItemData* item = nullptr;
    ASSERT_TRUE(world.items().GetItemDataPointer(c.vnum, &item));
    EXPECT_EQ(item->GetIconFileName(), c.icon);
    EXPECT_EQ(item->GetModelFileName(), c.model);
    EXPECT_EQ(item->GetDropModelFileName(), c.dropModel);
  }
  // The listed item took the table's record; an item met twice keeps the later record.
  CItemData* item = nullptr;
  ASSERT_TRUE(world.items().GetItemDataPointer(5000, &item));
  EXPECT_STREQ(item->GetTable()->szName, "Listado");
  EXPECT_NE(item->GetModelThing(), nullptr);
  ASSERT_TRUE(world.items().GetItemDataPointer(2000, &item));
  EXPECT_STREQ(item->GetTable()->szName, "Twice");
  // The icon resources are the archive's images.
  CGraphicImage* icon = item->GetIconImage();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon, world.resources().GetResourcePointer("icon/item/02000.tga"));
}

TEST(ItemTableTest, RangeItemsAnswerInsideTheirRangeInTableOrder) {
  GameTableWorld world;
  world.WriteItemTable("item_proto", {Item(1000, "Pedra", 10), Item(1003, "Outra", 100), Item(2000, "Solo"),
                                      Item(0xFFFFFFF0u, "Fim", 0x20)});
  ASSERT_TRUE(world.items().LoadItemTable("item_proto"));
  EXPECT_EQ(world.items().GetRangeItemCount(), 3u);
  struct Case {
    uint32_t vnum;
    uint32_t found;  // 0: none
  };
  const Case kCases[] = {
      {1000, 1000},  // the item itself, exactly
      {1001, 1000}, {1005, 1000},
      {1009, 1000}, {1003, 1003},  // exact before any range
      {1010, 1003},                // past the first range, inside the second
      {1102, 1003}, {1103, 0},
      {999, 0},     {0xFFFFFFF5u, 0},  // its end wraps past 32 bits: nothing lies inside
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.vnum);
    CItemData* item = nullptr;
    std::string traces;
    const bool found = [&] {
      bool result = false;
      traces = Traced([&] { result = world.items().GetItemDataPointer(c.vnum, &item); });
      return result;
    }();
    EXPECT_EQ(found, c.found != 0);
    if (c.found) {
      EXPECT_EQ(item->GetIndex(), c.found);
      EXPECT_EQ(traces, "");
    } else {
      EXPECT_EQ(traces, " CItemManager::GetItemDataPointer - FIND ERROR [" +
                            std::to_string(static_cast<int>(c.vnum)) + "]\n");
    }
  }
}

TEST(ItemTableTest, VnumZeroAndTheSelection) {
  GameTableWorld world;
  world.WriteItemTable("item_proto", {Item(0, "Zero"), Item(7, "Sete")});
  ASSERT_TRUE(world.items().LoadItemTable("item_proto"));
  CItemData* item = nullptr;
  std::string traces = Traced([&] { EXPECT_FALSE(world.items().GetItemDataPointer(0, &item)); });
  EXPECT_EQ(traces, "");
  EXPECT_EQ(item, nullptr);

  EXPECT_EQ(world.items().GetSelectedItemDataPointer(), nullptr);
  ASSERT_TRUE(world.items().SelectItemData(0));  // no shortcut for 0 here
  EXPECT_STREQ(world.items().GetSelectedItemDataPointer()->GetName(), "Zero (tr)");
  ASSERT_TRUE(world.items().SelectItemData(7));
  traces = Traced([&] { EXPECT_FALSE(world.items().SelectItemData(8)); });
  EXPECT_EQ(traces, " CItemManager::SelectItemData - FIND ERROR [8]\n");
  EXPECT_EQ(world.items().GetSelectedItemDataPointer()->GetIndex(), 7u);

  world.items().Destroy();
  EXPECT_EQ(world.items().GetSelectedItemDataPointer(), nullptr);
  EXPECT_EQ(world.items().GetItemCount(), 0u);
  EXPECT_EQ(world.items().GetRangeItemCount(), 0u);
}

TEST(ItemTableTest, NamesMapInVnumOrder) {
  GameTableWorld world;
  world.WriteItemTable("item_proto", {Item(30, "c"), Item(10, "a"), Item(20, "b")});
  ASSERT_TRUE(world.items().LoadItemTable("item_proto"));
  std::map<DWORD, std::string> names = {{99, "stale"}};
  world.items().GetItemsNameMap(names);
  const std::map<DWORD, std::string> expected = {{10, "a (tr)"}, {20, "b (tr)"}, {30, "c (tr)"}};
  EXPECT_EQ(names, expected);
}

TEST(ItemTableTest, AReloadAddsItemsAndReplacesRecords) {
  GameTableWorld world;
  world.WriteItemTable("a", {Item(1, "um"), Item(2, "dois")});
  world.WriteItemTable("b", {Item(2, "DOIS"), Item(3, "tres")});
  ASSERT_TRUE(world.items().LoadItemTable("a"));
  ASSERT_TRUE(world.items().LoadItemTable("b"));
  EXPECT_EQ(ItemVnums(world.items()), (std::vector<uint32_t>{1, 2, 3}));
  CItemData* item = nullptr;
  ASSERT_TRUE(world.items().GetItemDataPointer(2, &item));
  EXPECT_STREQ(item->GetTable()->szName, "DOIS");
}

}  // namespace
}  // namespace nerim::test
