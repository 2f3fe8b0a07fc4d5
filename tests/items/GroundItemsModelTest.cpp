// The ground items' model as tables: the nearest-item search (nothing near answers false whatever the
// distance; the integer parts; the lower id on equal distances; the loot filter; the 64-bit distance
// of an item 60,000 units away), the search of the owner's items (999,999 is the largest squared
// distance; owners compared case-sensitively), the sound slots of each kind of item and the setters'
// ranges, deletion in its order and twice, Destroy, the status line, and the loot filter's bound.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "GraphicBase.h"
#include "GroundItemsFixture.h"
#include "Screen.h"
#include "Timer.h"
#include "TraceCount.h"

namespace nerim::test::items {
namespace {

struct Placed {
  DWORD id;
  float x, y;  // the server's y
  std::string owner;
  bool filtered;
};

void Place(CPythonItem& items, const std::vector<Placed>& placed) {
  for (const Placed& p : placed) {
    items.CreateItem(p.id, kSword, p.x, p.y, 0.0f, false);
    if (!p.owner.empty()) items.SetOwnership(p.id, p.owner.c_str());
    if (p.filtered) items.InsertLootFilteredItem(p.id);
  }
}

TEST_F(GroundItemsTest, TheNearestItemSearch) {
  struct Case {
    const char* name;
    std::vector<Placed> placed;
    float x, y;  // the player
    DWORD distance;
    bool found;
    DWORD id;
  };
  const Case kCases[] = {
      {"no items at 300", {}, 1000, 1000, 300, false, 0},
      {"no items at 1000", {}, 1000, 1000, 1000, false, 0},
      {"only filtered items at 300", {{1, 1000, 1000, "", true}}, 1000, 1000, 300, false, 0},
      {"only filtered items at 1000", {{1, 1000, 1000, "", true}}, 1000, 1000, 1000, false, 0},
      {"equal distances: the lower id",
       {{5, 1100, 1000, "", false}, {3, 900, 1000, "", false}},
       1000,
       1000,
       300,
       true,
       3},
      {"strictly nearer wins over a lower id",
       {{2, 1200, 1000, "", false}, {9, 1000, 1150, "", false}},
       1000,
       1000,
       300,
       true,
       9},
      {"300 units at 300", {{1, 1300, 1000, "", false}}, 1000, 1000, 300, true, 1},
      {"300.9 units: integer parts, 300", {{1, 1300.9f, 1000, "", false}}, 1000, 1000, 300, true, 1},
      {"the player's 299.9 integer part 299: 301", {{1, 1300, 1000, "", false}}, 999.9f, 1000, 300, false, 0},
      {"301 units at 300", {{1, 1301, 1000, "", false}}, 1000, 1000, 300, false, 0},
      {"400 units on foot", {{1, 1000, 1400, "", false}}, 1000, 1000, 300, false, 0},
      {"400 units riding", {{1, 1000, 1400, "", false}}, 1000, 1000, 500, true, 1},
      {"a filtered nearer item is skipped",
       {{1, 1010, 1000, "", true}, {2, 1100, 1000, "", false}},
       1000,
       1000,
       300,
       true,
       2},
      {"an item 60,000 away does not wrap round to near",
       {{1, 61000, 1000, "", false}, {2, 1250, 1000, "", false}},
       1000,
       1000,
       300,
       true,
       2},
      {"an item 1000 away is no candidate at all", {{1, 2000, 1000, "", false}}, 1000, 1000, 5000, false, 0},
      {"four billion units apart (no 64-bit overflow either)",
       {{1, -2.0e9f, -2.0e9f, "", false}, {2, 2.0e9f - 100.0f, 2.0e9f, "", false}},
       2.0e9f,
       2.0e9f,
       300,
       true,
       2},
      {"a position of no number", {{1, 1000, 1000, "", false}}, std::nanf(""), 1000, 300, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    items().DeleteAllItems();
    Place(items(), c.placed);
    DWORD id = 0xDEAD;
    EXPECT_EQ(items().GetCloseItem(D3DXVECTOR3(c.x, c.y, 0.0f), &id, c.distance), c.found);
    EXPECT_EQ(id, c.found ? c.id : 0xDEADu) << "the id is written only with an answer";
  }
}

TEST_F(GroundItemsTest, TheOwnersItemsAround) {
  struct Case {
    const char* name;
    std::vector<Placed> placed;
    std::vector<DWORD> ids;
  };
  const Case kCases[] = {
      {"999 and 1000 units", {{1, 1999, 1000, "", false}, {2, 1000, 2000, "", false}}, {1}},
      {"999.9 units (integer parts)", {{1, 1999.9f, 1000, "", false}}, {1}},
      {"owners: none, the name, another case, another name",
       {{1, 1000, 1000, "", false},
        {2, 1000, 1000, "hero", false},
        {3, 1000, 1000, "Hero", false},
        {4, 1000, 1000, "Elif", false}},
       {1, 2}},
      {"filtered items are kept, in id order",
       {{7, 1000, 1000, "", true}, {4, 1000, 1000, "", false}},
       {4, 7}},
      {"60,000 units away", {{1, 61000, 1000, "", false}}, {}},
      {"four billion units away", {{1, -2.0e9f, -2.0e9f, "", false}}, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    items().DeleteAllItems();
    Place(items(), c.placed);
    std::vector<DWORD> ids = {0};  // appended to
    EXPECT_TRUE(items().GetCloseItemVector("hero", D3DXVECTOR3(1000.0f, 1000.0f, 0.0f), &ids));
    std::vector<DWORD> expected = {0};
    expected.insert(expected.end(), c.ids.begin(), c.ids.end());
    EXPECT_EQ(ids, expected);
  }
}

TEST_F(GroundItemsTest, UseAndDropSoundsByKindOfItem) {
  struct Case {
    DWORD vnum;
    const char* use;  // nullptr: none
    const char* drop;
  };
  const Case kCases[] = {
      {kSword, "sound/ui/equip_metal_weapon.wav", "sound/ui/equip_metal_weapon.wav"},
      {kBow, "sound/ui/equip_bow.wav", "sound/ui/equip_bow.wav"},
      {kArrow, "sound/ui/drop.wav", "sound/ui/drop.wav"},
      {kQuiver, "sound/ui/drop.wav", "sound/ui/drop.wav"},
      {kArmour, "sound/ui/equip_metal_armor.wav", "sound/ui/equip_metal_armor.wav"},
      {kRing, "sound/ui/equip_ring_amulet.wav", "sound/ui/equip_ring_amulet.wav"},
      {kEarring, "sound/ui/equip_ring_amulet.wav", "sound/ui/equip_ring_amulet.wav"},
      {kHelmet, "sound/ui/drop.wav", "sound/ui/drop.wav"},
      {kPotion, nullptr, "sound/ui/drop.wav"},
      {kFastPotion, nullptr, "sound/ui/drop.wav"},
      {kTalisman, "sound/ui/potal_scroll.wav", "sound/ui/drop.wav"},
      {kAbilityUp, "sound/ui/eat_potion.wav", "sound/ui/drop.wav"},
      {kScroll, "sound/ui/drop.wav", "sound/ui/drop.wav"},
      {kStone, "sound/ui/drop.wav", "sound/ui/drop.wav"},
      {kRangeFirst + 9, "sound/ui/drop.wav", "sound/ui/drop.wav"},
  };
  const std::set<std::string> kFiles = {"sound/ui/drop.wav",
                                        "sound/ui/equip_metal_weapon.wav",
                                        "sound/ui/equip_bow.wav",
                                        "sound/ui/equip_metal_armor.wav",
                                        "sound/ui/equip_ring_amulet.wav",
                                        "sound/ui/potal_scroll.wav",
                                        "sound/ui/eat_potion.wav"};
  auto playing = [&] {
    std::set<std::string> files;
    for (const std::string& file : kFiles)
      if (parts().Playing2D(file)) files.insert(file);
    return files;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.vnum);
    parts().RenewSound();
    items().PlayUseSound(c.vnum);
    EXPECT_EQ(playing(), c.use ? std::set<std::string>{c.use} : std::set<std::string>{});
    parts().RenewSound();
    items().PlayDropSound(c.vnum);
    EXPECT_EQ(playing(), std::set<std::string>{c.drop});
  }
  parts().RenewSound();
  items().PlayUseSound(kUnknown);
  items().PlayDropSound(kUnknown);
  EXPECT_TRUE(playing().empty());
  items().PlayUsePotionSound();
  EXPECT_EQ(playing(), std::set<std::string>{"sound/ui/eat_potion.wav"});
}

TEST_F(GroundItemsTest, SoundSlotsOutOfRangeAreIgnoredAndOnlyValidDropSlotsAreTraced) {
  const std::string log = Traced([&] {
    items().SetUseSoundFileName(8, "sound/ui/eight.wav");
    items().SetDropSoundFileName(5, "sound/ui/five.wav");
    items().SetUseSoundFileName(7, "sound/ui/drop.wav");  // the talisman's slot now plays the default file
    items().SetDropSoundFileName(0, "sound/ui/equip_bow.wav");
  });
  EXPECT_EQ(log.find("SetDropSoundFile 5"), std::string::npos);
  const size_t first = log.find("SetDropSoundFile 0 : sound/ui/equip_bow.wav");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("SetDropSoundFile", first + 1), std::string::npos) << "one line";
  EXPECT_EQ(items().GetUseSoundFileName(7), "sound/ui/drop.wav");
  EXPECT_EQ(CPythonItem::SGroundItemInstance::ms_astDropSoundFileName[0], "sound/ui/equip_bow.wav");
  parts().RenewSound();
  items().PlayDropSound(kStone);
  EXPECT_TRUE(parts().Playing2D("sound/ui/equip_bow.wav"));
}

TEST_F(GroundItemsTest, DeletionTakesTagEffectRecordAndFilterAndASecondDeleteDoesNothing) {
  items().CreateItem(1, kSword, 100, 100, 0, false);
  items().CreateItem(2, kBow, 200, 100, 0, false);
  items().InsertLootFilteredItem(1);
  items().InsertLootFilteredItem(2);
  const DWORD effect = items().GetGroundItems().at(1)->dwDropEffectIndex;
  EXPECT_TRUE(world().IsEffectAlive(effect));
  std::string info;
  items().GetInfo(&info);
  EXPECT_EQ(info, "Item: Inst 2, Pool 64");

  items().DeleteItem(1);
  EXPECT_FALSE(world().IsEffectAlive(effect));
  EXPECT_EQ(world().tails().items.count(1), 0u);
  EXPECT_FALSE(items().IsLootFiltered(1));
  EXPECT_TRUE(items().IsLootFiltered(2));
  items().DeleteItem(1);
  items().DeleteItem(77);
  EXPECT_EQ(items().GetGroundItems().size(), 1u);
  EXPECT_EQ(world().tails().items.size(), 1u);
  // The freed record is reused.
  items().CreateItem(3, kArmour, 300, 100, 0, false);
  info.clear();
  items().GetInfo(&info);
  EXPECT_EQ(info, "Item: Inst 2, Pool 64");

  items().Destroy();
  EXPECT_TRUE(items().GetGroundItems().empty());
  EXPECT_TRUE(world().tails().items.empty());
  EXPECT_FALSE(items().IsLootFiltered(2));
  info.clear();
  items().GetInfo(&info);
  EXPECT_EQ(info, "Item: Inst 0, Pool 0");
  // The pool grows again after Destroy.
  items().CreateItem(4, kSword, 100, 100, 0, false);
  EXPECT_EQ(items().GetGroundItems().size(), 1u);
}

TEST_F(GroundItemsTest, TheLootFilterHoldsABoundedSetAndKeepsTheItemsOnTheGround) {
  constexpr DWORD kMax = CPythonItem::kLootFilterMax;
  items().CreateItem(1, kSword, 100, 100, 0, false);
  items().CreateItem(2, kBow, 200, 100, 0, false);
  items().InsertLootFilteredItem(1);
  // A notice may come before its item: an id of no ground item is taken while there is room.
  items().InsertLootFilteredItem(7);
  items().CreateItem(7, kArmour, 300, 100, 0, false);
  EXPECT_TRUE(items().IsLootFiltered(7));

  // A server naming ever new ids fills the set to its bound and no further.
  std::string log = Traced([&] {
    for (DWORD i = 0; i < 3 * kMax; ++i) {
      items().InsertLootFilteredItem(100000 + i);
      ASSERT_LE(items().GetLootFilteredCount(), kMax) << i;
    }
  });
  EXPECT_EQ(log, "") << "room is made each time the set is full";
  EXPECT_TRUE(items().IsLootFiltered(1)) << "the items on the ground stay filtered";
  EXPECT_TRUE(items().IsLootFiltered(7));
  items().InsertLootFilteredItem(2);
  EXPECT_TRUE(items().IsLootFiltered(2));
  EXPECT_TRUE(items().IsLootFiltered(100000 + 3 * kMax - 1)) << "the latest notice was taken";

  // Only when the ground's own items fill it is an id not taken, traced once however many come.
  const auto refusals = [](const std::string& text) { return nerim::test::CountOf(text, "not taken"); };
  items().DeleteAllItems();
  for (DWORD id = 1; id <= kMax; ++id) {
    items().CreateItem(id, kSword, 100, 100, 0, false);
    items().InsertLootFilteredItem(id);
  }
  ASSERT_EQ(items().GetLootFilteredCount(), kMax);
  log = Traced([&] {
    for (DWORD id = kMax + 1; id <= kMax + 50; ++id) items().InsertLootFilteredItem(id);
  });
  EXPECT_FALSE(items().IsLootFiltered(kMax + 1));
  EXPECT_EQ(refusals(log), 1u) << log;
  EXPECT_NE(log.find("CPythonItem::InsertLootFilteredItem: 4096 items filtered already, 4097 not taken"),
            std::string::npos)
      << log;
  items().InsertLootFilteredItem(kMax);
  EXPECT_EQ(items().GetLootFilteredCount(), kMax) << "an id filtered already";

  // An item that goes makes room for one id; the next refusal is traced again.
  items().DeleteItem(1);
  EXPECT_EQ(refusals(Traced([&] { items().InsertLootFilteredItem(900000); })), 0u);
  EXPECT_TRUE(items().IsLootFiltered(900000));
  // That one awaits its item: each new notice takes its place, the items on the ground stay filtered.
  log = Traced([&] {
    for (DWORD id = 900001; id <= 900100; ++id) items().InsertLootFilteredItem(id);
  });
  EXPECT_EQ(refusals(log), 0u) << log;
  EXPECT_TRUE(items().IsLootFiltered(900100));
  EXPECT_FALSE(items().IsLootFiltered(900099));
  EXPECT_EQ(items().GetLootFilteredCount(), kMax);
  for (DWORD id = 2; id <= kMax; ++id) ASSERT_TRUE(items().IsLootFiltered(id)) << id;
  // Once its item lands, every id is on the ground again: the next is refused, and none goes.
  items().CreateItem(900100, kBow, 200, 100, 0, false);
  EXPECT_EQ(refusals(Traced([&] { items().InsertLootFilteredItem(900101); })), 1u);
  EXPECT_TRUE(items().IsLootFiltered(900100));
  EXPECT_FALSE(items().IsLootFiltered(900101));
  // Clearing the filter makes room as well.
  items().ClearLootFilteredItems();
  items().InsertLootFilteredItem(900101);
  EXPECT_EQ(refusals(Traced([&] {
              for (DWORD id = 1; id < kMax; ++id) items().InsertLootFilteredItem(id + 1);
            })),
            0u);
}

TEST_F(GroundItemsTest, AnItemWithoutDropRestsAtItsPlaceAndNeverFalls) {
  items().CreateItem(1, kSword, 500, 700, 33, false);
  const CPythonItem::SGroundItemInstance& item = *items().GetGroundItems().at(1);
  EXPECT_TRUE(item.bDropFinished);
  D3DXVECTOR3 position;
  ASSERT_TRUE(items().GetGroundItemPosition(1, &position));
  EXPECT_EQ(position, D3DXVECTOR3(500, 700, 33));
  world().Advance(500);
  items().Update(POINT{0, 0});
  ASSERT_TRUE(items().GetGroundItemPosition(1, &position));
  EXPECT_EQ(position, D3DXVECTOR3(500, 700, 33));
  EXPECT_FALSE(items().GetGroundItemPosition(2, &position));
  EXPECT_EQ(items().GetVirtualNumberOfGroundItem(2), 0u);
}

// A server may drop an item at any position: one beyond any map (past the int range, or NaN) is made,
// keeps the up normal no map answers there, and falls and rests like any other in a view that holds
// every place; no conversion of its coordinates overflows (the sanitizer's build stops on one). One at
// no number is in no view: it is never shown and never falls.
TEST_F(GroundItemsTest, AnItemFarBeyondAnyMapFallsAndRests) {
  const struct {
    float x, y;
    bool seen;
  } kPlaces[] = {{3e9f, 700, true}, {700, -3e9f, true}, {-1e30f, 1e30f, true}, {NAN, 700, false}};
  DWORD id = 1;
  for (const auto& place : kPlaces) {
    SCOPED_TRACE(::testing::Message() << place.x << ", " << place.y);
    items().CreateItem(id, kSword, place.x, place.y, 0, true);
    ASSERT_EQ(items().GetGroundItems().count(id), 1u);
    world().Advance(400);
    items().Update(POINT{0, 0});
    const CPythonItem::SGroundItemInstance& item = *items().GetGroundItems().at(id);
    EXPECT_EQ(item.bDropFinished, place.seen);
    EXPECT_EQ(item.kThingInstance.isShow(), place.seen);
    ++id;
  }
}

TEST_F(GroundItemsTest, TheFallEndsAcrossTheClocksWrap) {
  // The fall starts 100 ms before the 32-bit game clock wraps and ends 200 ms after it.
  world().Advance(0xFFFFFFFFu - CTimer::Instance().GetCurrentMillisecond() - 99u);
  ASSERT_EQ(CTimer::Instance().GetCurrentMillisecond(), 0xFFFFFF9Cu);
  items().CreateItem(1, kSword, 500, 700, 0, true);
  const CPythonItem::SGroundItemInstance& item = *items().GetGroundItems().at(1);
  EXPECT_EQ(item.dwDropEndTime, 200u);
  const struct {
    uint32_t step;
    bool finished;
  } kSteps[] = {{0, false}, {150, false}, {150, false}, {1, true}};
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.step);
    world().Advance(step.step);
    items().Update(POINT{0, 0});
    EXPECT_EQ(item.bDropFinished, step.finished);
  }
}

// The camera looks down on the point from the south; the cursor's pick ray through a screen point of an
// 800 x 600 view.
void AimAt(const D3DXVECTOR3& target, int x, int y) {
  CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
      D3DXVECTOR3(target.x, target.y - 1800.0f, target.z + 1800.0f), target, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  CGraphicBase::SetPerspective(30.0f, 800.0f / 600.0f, 100.0f, 25600.0f);
  CGraphicBase::UpdateViewMatrix();
  CScreen::SetCursorPosition(x, y, 800, 600);
}

TEST_F(GroundItemsTest, PickingByModelThenByName) {
  const D3DXVECTOR3 target(1000.0f, -1000.0f, 20.0f);  // render coordinates of an item at (1000, 1000)
  struct Case {
    const char* name;
    std::vector<DWORD> ids;  // at (1000, 1000)
    std::vector<DWORD> filtered;
    POINT cursor;
    DWORD nameUnderCursor;
    bool picked;
    DWORD id;
  };
  const Case kCases[] = {
      {"over a model", {3}, {}, {400, 300}, CPythonItem::kNoPick, true, 3},
      {"over a model and a name: the model", {3}, {}, {400, 300}, 8, true, 3},
      {"over a name box alone", {3}, {}, {5, 5}, 8, true, 8},
      {"over neither", {3}, {}, {5, 5}, CPythonItem::kNoPick, false, 0},
      {"two overlapping models: the lower id", {4, 2}, {}, {400, 300}, CPythonItem::kNoPick, true, 2},
      {"a filtered item is still picked", {2}, {2}, {400, 300}, CPythonItem::kNoPick, true, 2},
      {"no items: the name", {}, {}, {400, 300}, 6, true, 6},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    items().DeleteAllItems();
    for (DWORD id : c.ids) items().CreateItem(id, kSword, 1000.0f, 1000.0f, 0.0f, false);
    for (DWORD id : c.filtered) items().InsertLootFilteredItem(id);
    AimAt(target, c.cursor.x, c.cursor.y);
    world().tails().picked = c.nameUnderCursor;
    items().Update(c.cursor);
    DWORD id = 0;
    EXPECT_EQ(items().GetPickedItemID(&id), c.picked);
    if (c.picked) EXPECT_EQ(id, c.id);
  }
}

}  // namespace
}  // namespace nerim::test::items
