// One item's data: the defaults of the item list and table, the getters and their ranges, the weapon
// type of costumes, the use-type names, the icon with its fallback, the shining slots and the pool.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ActorTestHelpers.h"
#include "GameTableWorld.h"
#include "GraphicImage.h"
#include "GraphicThing.h"
#include "ItemData.h"

namespace nerim::test {
namespace {

// Checks one item's data by filling it from a table record or the default setters and reading it
// back through its getters. Record gives a zeroed table with only type and sub type set; a test
// adds the fields it looks at and hands the table to the item. PooledItem takes the item from the
// pool and gives it back at the end of the scope. The tests that need resources, icons or models
// build a GameTableWorld first and declare their items after it, so that the items go back before
// the world's teardown destroys the pool.
CItemData::SItemTable_r156 Record(BYTE type, BYTE subType) {
  CItemData::SItemTable_r156 table;
  std::memset(&table, 0, sizeof table);
  table.bType = type;
  table.bSubType = subType;
  return table;
}

// An item data from the pool, back to it at the end of the scope.
struct PooledItem {
  // Keep it a local and don't copy it: each destructor hands its pointer back to the pool, so a
  // copy would return the same item twice.
  PooledItem() : item(CItemData::New()) {}
  ~PooledItem() { CItemData::Delete(item); }
  CItemData* operator->() const { return item; }
  CItemData* item;
};

TEST(ItemDataTest, DefaultsNameTheModelsAndZeroTheSockets) {
  GameTableWorld world;
  PooledItem item;
  CItemData::SItemTable_r156 table = Record(1, 0);
  // Nonzero marks in two sockets and one value: after the defaults the sockets must read 0 while
  // value 0 still reads 9, which shows how far the clearing goes.
  table.alSockets[0] = 5;
  table.alSockets[2] = -1;
  table.alValues[0] = 9;
  item->SetItemTableData(&table);
  item->SetDescription("old");
  item->SetSummary("old");

  // A null model name leaves the worn model empty, but the dropped item still needs something to
  // show, so the drop model becomes the common bag.
  item->SetDefaultItemData("icon/item/00010.tga", nullptr);
  EXPECT_EQ(item->GetIconFileName(), "icon/item/00010.tga");
  EXPECT_EQ(item->GetModelFileName(), "");
  EXPECT_EQ(item->GetModelThing(), nullptr);
  EXPECT_EQ(item->GetDropModelFileName(), "d:/tolv work/item/etc/item_bag.gr2");
  ASSERT_NE(item->GetDropModelThing(), nullptr);
  EXPECT_EQ(item->GetDropModelThing(),
            world.resources().GetResourcePointer("d:/tolv work/item/etc/item_bag.gr2"));
  EXPECT_STREQ(item->GetDescription(), "");
  EXPECT_STREQ(item->GetSummary(), "");
  for (BYTE i = 0; i < 3; ++i) EXPECT_EQ(item->GetSocket(i), 0);
  EXPECT_EQ(item->GetValue(0), 9);  // only the sockets are cleared

  // The same item again, now with a model: one name serves as both worn and drop model, and the
  // bag of the first call must be gone.
  item->SetDefaultItemData("icon/item/00011.tga", "d:/tolv work/item/weapon/sword.gr2");
  EXPECT_EQ(item->GetModelFileName(), "d:/tolv work/item/weapon/sword.gr2");
  EXPECT_EQ(item->GetDropModelFileName(), "d:/tolv work/item/weapon/sword.gr2");
  ASSERT_NE(item->GetModelThing(), nullptr);
  EXPECT_EQ(item->GetModelThing(), item->GetDropModelThing());
  // No second part: the worn model answers for it.
  EXPECT_EQ(item->GetSubModelFileName(), "");
  EXPECT_EQ(item->GetSubModelThing(), item->GetModelThing());
  // Resources are pointers only: nothing is referenced, so nothing was read.
  EXPECT_TRUE(item->GetModelThing()->IsEmpty());
  EXPECT_EQ(item->GetModelThing()->GetReferenceCount(), 0);
}

TEST(ItemDataTest, GettersHoldToTheirRanges) {
  PooledItem item;
  CItemData::SItemTable_r156 table = Record(1, 0);
  // Each entry is its base plus its index (values 10 to 15, sockets 20 to 22), so an answer from
  // the wrong slot shows as a wrong number.
  for (int i = 0; i < 6; ++i) table.alValues[i] = 10 + i;
  for (int i = 0; i < 3; ++i) table.alSockets[i] = 20 + i;
  table.aLimits[1] = {4, 55};
  table.aApplies[2] = {6, -7};
  item->SetItemTableData(&table);

  struct Case {
    BYTE index;
    long value, socket;
    bool limit, apply;
  };
  // The rows sit on the edges: 2 is the first index past the limits, 3 the first past the sockets
  // and applies, 6 the first past the values, and 255 the largest a BYTE holds. Past the end a
  // value answers 0 but a socket -1. Limit 0 was never filled and still answers true, since the
  // index alone decides.
  const Case kCases[] = {
      {0, 10, 20, true, true},    {1, 11, 21, true, true},   {2, 12, 22, false, true},
      {3, 13, -1, false, false},  {5, 15, -1, false, false}, {6, 0, -1, false, false},
      {255, 0, -1, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.index));
    EXPECT_EQ(item->GetValue(c.index), c.value);
    EXPECT_EQ(item->GetSocket(c.index), c.socket);
    // Marker contents, so that a getter that refuses the index but writes to the output anyway is
    // caught.
    CItemData::SItemLimit limit{0xAB, 0x12345678};
    EXPECT_EQ(item->GetLimit(c.index, &limit), c.limit);
    if (!c.limit) {
      EXPECT_EQ(limit.bType, 0xAB);  // untouched
    }
    CItemData::SItemApply apply{0xAB, 0x12345678};
    EXPECT_EQ(item->GetApply(c.index, &apply), c.apply);
    if (!c.apply) {
      EXPECT_EQ(apply.bType, 0xAB);
    }
  }
  CItemData::SItemLimit limit{};
  ASSERT_TRUE(item->GetLimit(1, &limit));
  EXPECT_EQ(limit.bType, 4);
  // The braces copy the field and rule out a narrowing conversion.
  EXPECT_EQ(int32_t{limit.lValue}, 55);
  CItemData::SItemApply apply{};
  ASSERT_TRUE(item->GetApply(2, &apply));
  EXPECT_EQ(apply.bType, 6);
  EXPECT_EQ(int32_t{apply.lValue}, -7);
}

TEST(ItemDataTest, TypeAnswers) {
  struct Case {
    const char* name;
    BYTE type, subType;
    int32_t value3;
    DWORD vnum;
    BYTE specular;
    BYTE weaponType;
    bool equipment;
    DWORD refine;
    float specularPower;
  };
  // The refine expected is the last decimal digit of the vnum (12347 gives 7, 41010 gives 0), and
  // the specular power is the table's byte in hundredths (150 gives 1.5). The second and third
  // rows carry a value 3 that differs from their sub type, so reading it for anything but the
  // costume weapon would fail.
  const Case kCases[] = {
      {"a costume weapon answers its value 3", 28, 4, 2, 41007, 0, 2, false, 7, 0.0f},
      {"another costume answers its sub type", 28, 3, 2, 41010, 0, 3, false, 0, 0.0f},
      {"a weapon answers its sub type", 1, 5, 2, 12347, 150, 5, true, 7, 1.5f},
      {"an armour", 2, 0, 0, 11209, 100, 0, true, 9, 1.0f},
      {"a use item", 3, 2, 0, 25040, 1, 2, false, 0, 0.01f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PooledItem item;
    CItemData::SItemTable_r156 table = Record(c.type, c.subType);
    table.alValues[3] = c.value3;
    table.dwVnum = c.vnum;
    table.bSpecular = c.specular;
    item->SetItemTableData(&table);
    EXPECT_EQ(item->GetWeaponType(), c.weaponType);
    EXPECT_EQ(item->IsEquipment(), c.equipment);
    EXPECT_EQ(item->GetRefine(), c.refine);
    EXPECT_FLOAT_EQ(item->GetSpecularPowerf(), c.specularPower);
  }
}

TEST(ItemDataTest, UseTypeNames) {
  struct Case {
    BYTE type, subType;
    const char* name;
  };
  // Sub types 0 and 5 lie among the named ones without a name of their own, and 33 is one past the
  // last. The final two rows reuse sub type 2, which is named under type 3, to show that the type
  // is checked too.
  const Case kCases[] = {
      {3, 2, "USE_TUNING"},
      {3, 14, "USE_DETACHMENT"},
      {3, 17, "USE_CLEAN_SOCKET"},
      {3, 18, "USE_CHANGE_ATTRIBUTE"},
      {3, 19, "USE_ADD_ATTRIBUTE"},
      {3, 20, "USE_ADD_ACCESSORY_SOCKET"},
      {3, 21, "USE_PUT_INTO_ACCESSORY_SOCKET"},
      {3, 22, "USE_ADD_ATTRIBUTE2"},
      {3, 29, "USE_PUT_INTO_BELT_SOCKET"},
      {3, 30, "USE_PUT_INTO_RING_SOCKET"},
      {3, 31, "USE_CHANGE_COSTUME_ATTR"},
      {3, 32, "USE_RESET_COSTUME_ATTR"},
      {3, 5, "USE_UNKNOWN_TYPE"},
      {3, 0, "USE_UNKNOWN_TYPE"},
      {3, 33, "USE_UNKNOWN_TYPE"},
      {1, 2, "NOT_USE_TYPE"},
      {28, 2, "NOT_USE_TYPE"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.subType));
    PooledItem item;
    const CItemData::SItemTable_r156 table = Record(c.type, c.subType);
    item->SetItemTableData(&table);
    EXPECT_STREQ(item->GetUseTypeString(), c.name);
  }
}

TEST(ItemDataTest, IconFallsBackToTheCommonIconAndIsNamedOnce) {
  GameTableWorld world;
  // Only vnum 10 gets an icon, so 00020.tga is missing and, for now, the common icon as well.
  world.AddIconArchive({10});
  PooledItem own, missing, none;
  own->SetDefaultItemData("icon/item/00010.tga");
  missing->SetDefaultItemData("icon/item/00020.tga");
  none->SetDefaultItemData("");

  CGraphicImage* image = own->GetIconImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image, world.resources().GetResourcePointer("icon/item/00010.tga"));
  EXPECT_EQ(own->GetIconImage(), image);
  EXPECT_EQ(none->GetIconImage(), nullptr);

  // Without the common icon: null on every call (the lookup repeats), the missing name traced once.
  std::string traces = Traced([&] {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(missing->GetIconImage(), nullptr);
  });
  EXPECT_EQ(traces, "icon/item/00020.tga not found. CItemData::__SetIconImage\n");

  // Once the common icon exists, the next call finds it and keeps it.
  world.AddIconArchive({27995}, "common.plv");
  traces = Traced([&] {
    image = missing->GetIconImage();
    EXPECT_EQ(missing->GetIconImage(), image);
  });
  EXPECT_EQ(traces, "");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image, world.resources().GetResourcePointer("icon/item/27995.tga"));

  // New defaults look the icon up (and name a missing one) afresh.
  traces = Traced([&] {
    missing->SetDefaultItemData("icon/item/00030.tga");
    // The first call traces the new name and falls back to the common icon; the second must return
    // the same image silently, hence a single line for two calls.
    EXPECT_EQ(missing->GetIconImage(), image);
    EXPECT_EQ(missing->GetIconImage(), image);
  });
  EXPECT_EQ(traces, "icon/item/00030.tga not found. CItemData::__SetIconImage\n");
}

TEST(ItemDataTest, ShiningSlots) {
  PooledItem item;
  // Longer than a slot keeps: of the 300 characters the first 255 must come back, still
  // terminated.
  const std::string longName(300, 's');
  item->SetItemShiningTableData(0, "d:/ymir work/effect/a.mse");
  item->SetItemShiningTableData(1, longName.c_str());
  item->SetItemShiningTableData(2, nullptr);
  // Slots run from 0 to 2; a write to slot 3 is dropped and reading it gives an empty name.
  item->SetItemShiningTableData(3, "ignored.mse");
  EXPECT_STREQ(item->GetItemShiningFileName(0), "d:/ymir work/effect/a.mse");
  EXPECT_EQ(std::string(item->GetItemShiningFileName(1)), std::string(255, 's'));
  EXPECT_STREQ(item->GetItemShiningFileName(2), "");
  EXPECT_STREQ(item->GetItemShiningFileName(3), "");
  // A short name over the long one: nothing of the old tail may show behind it.
  item->SetItemShiningTableData(1, "short.mse");
  EXPECT_STREQ(item->GetItemShiningFileName(1), "short.mse");
}

TEST(ItemDataTest, PooledItemsComeBackClean) {
  CItemData* first = CItemData::New();
  // Dirties the table, a shining slot, the scales and the summary, each of which is read back from
  // the next item below.
  CItemData::SItemTable_r156 table = Record(1, 2);
  table.dwVnum = 99;
  first->SetItemTableData(&table);
  first->SetItemShiningTableData(0, "x.mse");
  first->SetItemTableScaleData(1, 1, 2.0f, 2.0f, 2.0f, 3.0f);
  first->SetSummary("summary");
  CItemData::Delete(first);

  CItemData* second = CItemData::New();
  CItemData::SItemTable_r156 zero;
  // memset clears padding bytes too, which the memcmp of the whole record also compares.
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(std::memcmp(second->GetTable(), &zero, sizeof zero), 0);
  EXPECT_STREQ(second->GetItemShiningFileName(0), "");
  EXPECT_EQ(second->GetItemScaleVector(1, 1)->x, 0.0f);
  EXPECT_EQ(second->GetItemParticleScale(1, 1), 0.0f);
  EXPECT_STREQ(second->GetSummary(), "");
  EXPECT_EQ(second->GetIconImage(), nullptr);
  EXPECT_EQ(second->GetLODModelThingCount(), 0u);
  CGraphicThing* thing = nullptr;
  // With a count of 0 even index 0 is out of range, so the pointer getters must answer false.
  EXPECT_FALSE(second->GetLODModelThingPointer(0, &thing));
  const NRaceData::SAttachingData* attaching = nullptr;
  EXPECT_EQ(second->GetAttachingDataCount(), 0u);
  EXPECT_FALSE(second->GetAttachingDataPointer(0, &attaching));
  CItemData::Delete(second);
}

}  // namespace
}  // namespace nerim::test
