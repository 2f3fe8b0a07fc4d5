// The player's data without characters: the masked status and the battle values (at the edges of
// their range too), item windows and cells, quick pages, skill levels and efficiencies, affects, the affect that shows a toggle skill, party, the fighting lists, the
// calendar's bounded texts, and what Clear keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "AbstractSkill.h"
#include "ItemManager.h"
#include "LocaleService.h"
#include "PlayerScripts.h"
#include "PythonPlayer.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "lzo.h"
#include "characters/SkillDoubles.h"
#include "writers/GameTableWriters.h"
#include "TraceCount.h"

namespace nerim::test::player {
namespace {

using Strings = std::vector<std::string>;

// The two item numbers that the fixture writes into its item_proto. SetItemData refuses a number
// without a record, so a test that wants a cell filled must use one of these; 99999 further down
// serves as the number without one.
constexpr DWORD kSword = 11;
constexpr DWORD kArmour = 11201;

// The player with its raw status cells in view.
class ExposedPlayer : public CPythonPlayer {
 public:
  // Reads the stored cell directly, past GetStatus, so a test can see that the stored form differs
  // from the value set. The index is not checked here, so pass only a type that has a cell.
  int64_t RawStatus(DWORD type) const { return m_alStatus[type]; }
};

using characters::SkillRegistryDouble;

// The time stands still at 1000 in these tests: nothing here advances it. It lives at namespace
// level because the time source is a plain function, which cannot reach a fixture member.
uint32_t g_playerDataMs = 1000;
uint32_t PlayerDataClock() {
  return g_playerDataMs;
}

class PlayerDataTest : public ::testing::Test {
 protected:
  // The order matters. The time source is set before the timer is built, the working directory
  // moves to the temporary one before item_proto is opened by its bare name, and the item records
  // are loaded before a player is asked to hold items. The last call drops whatever the script
  // window recorded during the set-up, so a test's expected calls start from an empty list.
  void SetUp() override {
    ELTimer_SetTimeSource(PlayerDataClock);
    timer_ = std::make_unique<CTimer>();
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    // Made only when no pack manager exists yet. Otherwise packs_ stays null and the fixture uses
    // the existing one without owning it, so it is not destroyed with the fixture.
    if (!CVornPackManager::ms_singleton) packs_ = std::make_unique<CVornPackManager>();
    CVornPackManager::Instance().SetSearchMode(false);
    TableKeys_Reset();
    std::vector<ItemTableRecord> records(2);
    records[0].vnum = kSword;
    records[0].name = "sword";
    records[0].type = 1;
    records[1].vnum = kArmour;
    records[1].name = "armour";
    records[1].type = 2;
    // The key is fetched after TableKeys_Reset, so the table is written with the key in force
    // after the reset and not with one left over from an earlier test. Moving the reset below this
    // line could leave the file written with another key than the one held when it is loaded.
    const std::vector<uint8_t> bytes = WriteItemTable(records, TableKeys_GetItemProtoKey());
    dir_.write("item_proto", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(items_.LoadItemTable("item_proto"));
    player_ = std::make_unique<ExposedPlayer>();
    window_ = NewGameWindow();
    ASSERT_NE(window_, nullptr);
    player_->SetGameWindow(window_);
    TakeWindowCalls();
  }
  // Runs even when an ASSERT in SetUp stopped it half way, hence Py_XDECREF, which accepts a null
  // window. The player is destroyed before the fixture drops its reference to the window, and the
  // time source is put back once the timer that was built on it is gone.
  void TearDown() override {
    player_.reset();
    Py_XDECREF(window_);
    timer_.reset();
    ELTimer_SetTimeSource(nullptr);
    TakeWindowCalls();
  }

  // Fills a cell through SetItemData, so the player's own checks apply: a bad position or an item
  // number without a record leaves the cell as it was, and nothing here reports it. Packet fields
  // other than the number and the count are zero.
  SItemPos Put(SItemPos pos, DWORD vnum, BYTE count = 1) {
    packet_item item{};
    item.vnum = vnum;
    item.count = count;
    player_->SetItemData(pos, item);
    return pos;
  }

  // Members are destroyed in reverse order, so cwd_ goes before dir_: the scoped working directory
  // must end before the directory it points into does. Keep dir_ first.
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CVornPackManager> packs_;
  CLZO lzo_;
  CItemManager items_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<ExposedPlayer> player_;
  // An owned reference: NewGameWindow gives it and TearDown releases it. The player is merely told
  // of it through SetGameWindow.
  PyObject* window_ = nullptr;
};

// A value must come back from GetStatus unchanged while the cell itself holds something else. The
// negative value at the end shows that the sign survives the round trip through the masked form.
TEST_F(PlayerDataTest, StatusIsKeptMaskedAndRangeChecked) {
  player_->SetStatus(13, 77);
  EXPECT_EQ(player_->GetStatus(13), 77);
  EXPECT_NE(player_->RawStatus(13), 77) << "the plain value lies in memory";
  // Type 255 is past the last cell: nothing stored, 0 read.
  player_->SetStatus(255, 5);
  EXPECT_EQ(player_->GetStatus(255), 0);
  player_->SetStatus(9, -3);
  EXPECT_EQ(player_->GetStatus(9), -3);
}

// With level 1 and dexterity 0 the evade rate is (0 x 60 + 150) / (0 + 95) = 1 in integers. The
// hit factor is (2 + 0) / 6 = 0, which gives a hit rate of (0 + 21000) / 300 = 70.
TEST_F(PlayerDataTest, BattleValuesFollowTheirFormulas) {
  player_->SetStatus(CPythonPlayer::POINT_LEVEL, 1);
  player_->SetStatus(CPythonPlayer::POINT_DX, 0);
  EXPECT_EQ(player_->GetStatus(CPythonPlayer::POINT_EVADE_RATE), 1);
  EXPECT_EQ(player_->GetStatus(CPythonPlayer::POINT_HIT_RATE), 70);

  // ST 10, DX 20, IQ 30 at level 1 with weapon 5..9 and 2 added: hit factor (2 + 80) / 6 = 13,
  // (1300 + 21000) / 300 = 74; the minimum is 74 x (stat part + 14) / 100 + 2.
  struct Case {
    // The race picks which status counts as the main one in the stat part. Rows 5 and 8 expect the
    // same numbers as 1 and 0, so they check that several races lead to the same formula.
    DWORD race;
    int64_t attMin;  // stat part: (main x 2 + ST x 4) / 3
    int64_t attMax;
  } cases[] = {
      {0, 74 * (20 + 14) / 100 + 2, 74 * (20 + 22) / 100 + 2},  // ST: 60 / 3
      {1, 74 * (26 + 14) / 100 + 2, 74 * (26 + 22) / 100 + 2},  // DX: 80 / 3
      {3, 74 * (33 + 14) / 100 + 2, 74 * (33 + 22) / 100 + 2},  // IQ: 100 / 3
      {5, 74 * (26 + 14) / 100 + 2, 74 * (26 + 22) / 100 + 2},
      {8, 74 * (20 + 14) / 100 + 2, 74 * (20 + 22) / 100 + 2},
  };
  // The level stays 1 from above, which is the + 2 at the end of both attack values. The weapon
  // part is (5 + 2) x 2 = 14 for the minimum and (9 + 2) x 2 = 22 for the maximum. For race 0 that
  // gives 74 x 34 / 100 + 2 = 27 and 74 x 42 / 100 + 2 = 33; the division drops the fraction
  // before the 2 is added.
  for (const Case& c : cases) {
    player_->SetRace(c.race);
    player_->SetStatus(CPythonPlayer::POINT_ST, 10);
    player_->SetStatus(CPythonPlayer::POINT_DX, 20);
    player_->SetStatus(CPythonPlayer::POINT_IQ, 30);
    player_->SetWeaponPower(5, 9, 3, 4, 2);
    EXPECT_EQ(player_->GetStatus(CPythonPlayer::POINT_HIT_RATE), 74) << c.race;
    EXPECT_EQ(player_->GetStatus(CPythonPlayer::POINT_ATT_MIN), c.attMin) << c.race;
    EXPECT_EQ(player_->GetStatus(CPythonPlayer::POINT_ATT_MAX), c.attMax) << c.race;
    // The weapon values shown include the added 2: 5 + 2 = 7 for the least physical power and 4 +
    // 2 = 6 for the greatest magic power.
    EXPECT_EQ(player_->GetStatus(CPythonPlayer::POINT_MIN_WEP), 7);
    EXPECT_EQ(player_->GetStatus(CPythonPlayer::POINT_MAX_MAGIC_WEP), 6);
  }
}

// Extreme status values must neither divide by zero nor overflow. In the first row the hit factor
// is (2 - 380) / 6 = -63, so the hit rate is (-6300 + 21000) / 300 = 49 and the attack is 49 x 30
// / 100 + 2 = 16. The evade rate, whose divisor is 0 there, is expected to be 0.
TEST_F(PlayerDataTest, BattleValuesHoldAtTheEdgesOfTheirRange) {
  constexpr int64_t kLow = std::numeric_limits<int32_t>::min();
  constexpr int64_t kHigh = std::numeric_limits<int32_t>::max();
  constexpr DWORD kAll = 0xFFFFFFFFu;  // an item value of -1
  struct Case {
    const char* what;
    int64_t level, dx, st;
    // Used for the four weapon powers alike. At kAll they count as 4294967295, not as -1: the
    // weapon part is then (4294967295 + 4294967295) x 2, about 1.7 x 10^10, and with a hit rate
    // near -7.2 x 10^8 and a stat part near 4.3 x 10^9 this gives the product named below.
    DWORD power;
    int64_t evade;
    int64_t attMin;
  } cases[] = {
      // (dx x 60 + 150) / (dx + 95) would divide by zero.
      {"dexterity -95", 1, -95, 10, 5, 0, 49 * (20 + 5 * 2) / 100 + 2},
      // The attack's product is -1.5 x 10^19: held at INT64_MIN, not wrapped to a positive value.
      {"level and dexterity at INT32_MIN, strength and powers at their top", kLow, kLow, kHigh, kAll, 60,
       std::numeric_limits<int64_t>::min() / 100 + kLow * 2},
      // Beyond 32 bits the status values count as the ends of int32.
      {"values past 32 bits", kLow * 4, kLow * 4, kHigh * 4, kAll, 60,
       std::numeric_limits<int64_t>::min() / 100 + kLow * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player_->SetRace(0);
    player_->SetStatus(CPythonPlayer::POINT_ST, c.st);
    player_->SetStatus(CPythonPlayer::POINT_LEVEL, c.level);
    player_->SetStatus(CPythonPlayer::POINT_DX, c.dx);
    // The added value is the top one only in the rows with top powers; the dexterity row adds 0,
    // so its weapon part is plainly 5 x 2 = 10.
    player_->SetWeaponPower(c.power, c.power, c.power, c.power, c.power == kAll ? kAll : 0);
    EXPECT_EQ(player_->GetStatus(CPythonPlayer::POINT_EVADE_RATE), c.evade);
    EXPECT_EQ(player_->GetStatus(CPythonPlayer::POINT_ATT_MIN), c.attMin);
  }
}

TEST_F(PlayerDataTest, ItemWindowsAndCells) {
  Put(SItemPos(EQUIPMENT, 230), kSword);
  EXPECT_EQ(player_->GetItemIndex(SItemPos(INVENTORY, 230)), kSword) << "the equipment shares the main array";
  // Two separate questions for a position: whether it names a cell, and whether that cell counts
  // as equipment. They can differ, as equipment 257 shows: it holds an item, yet IsEquipmentSlot
  // answers false for it.
  struct Case {
    const char* what;
    SItemPos pos;
    bool valid;
    bool equipment;
  } cases[] = {
      {"inventory 0", SItemPos(INVENTORY, 0), true, false},
      {"inventory last", SItemPos(INVENTORY, 1250), true, false},
      {"inventory past", SItemPos(INVENTORY, 1251), false, false},
      {"equipment first", SItemPos(EQUIPMENT, 225), true, true},
      {"equipment last cell of the player's range", SItemPos(EQUIPMENT, 256), true, true},
      {"equipment past the player's range", SItemPos(EQUIPMENT, 257), true, false},
      {"equipment 269", SItemPos(EQUIPMENT, 269), false, false},
      {"dragon soul last", SItemPos(DRAGON_SOUL_INVENTORY, 1151), true, false},
      {"switchbot past", SItemPos(SWITCHBOT, 5), false, false},
      {"buff equipment", SItemPos(BUFF_EQUIPMENT, 9), true, false},
      {"ground holds nothing", SItemPos(GROUND, 0), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CPythonPlayer::IsValidItemPos(c.pos), c.valid) << c.what;
    EXPECT_EQ(CPythonPlayer::IsEquipmentSlot(c.pos), c.equipment) << c.what;
    // The same position is then used for real, so the static check, the setter and the getters
    // must agree on it. At a position that is not valid the item is dropped, and both number and
    // count read 0.
    Put(c.pos, kArmour, 3);
    EXPECT_EQ(player_->GetItemIndex(c.pos), c.valid ? kArmour : 0u) << c.what;
    EXPECT_EQ(player_->GetItemCount(c.pos), c.valid ? 3u : 0u) << c.what;
  }
  // Windows apart from the main array keep their own cells.
  EXPECT_EQ(player_->GetItemIndex(SItemPos(INVENTORY, 5)), 0u);
  Put(SItemPos(DRAGON_SOUL_INVENTORY, 5), kSword);
  EXPECT_EQ(player_->GetItemIndex(SItemPos(INVENTORY, 5)), 0u);
  // An item number without a record is refused; the cell keeps what it held.
  Put(SItemPos(INVENTORY, 7), kSword);
  // Number 99999 is not in the table the fixture wrote. The refusal must happen before the cell is
  // touched, or the sword put there just before would be lost.
  Put(SItemPos(INVENTORY, 7), 99999);
  EXPECT_EQ(player_->GetItemIndex(SItemPos(INVENTORY, 7)), kSword);
  // Inventory 0 and 1250, and equipment 225, 256 and 257 in the same array; the other windows apart.
  EXPECT_EQ(player_->GetItemCountByVnum(kArmour), 5u * 3u);
  // Drops what the puts above may have recorded, so the list compared next holds only the calls of
  // SetItemCount: exactly one inventory refresh.
  TakeWindowCalls();
  player_->SetItemCount(SItemPos(INVENTORY, 7), 4);
  EXPECT_EQ(TakeWindowCalls(), (Strings{"game.RefreshInventory()"}));
}

// The page is folded as a true modulo of 4, where a negative one counts back from the end: -1
// gives 3 and -7 gives 1. C++'s own % would leave -1 and -3. The lowest int is written as
// -2147483647 - 1 because 2147483648 does not fit an int literal.
TEST_F(PlayerDataTest, QuickPagesFoldIntoFour) {
  struct Case {
    int page;
    DWORD expected;
  } cases[] = {{0, 0}, {3, 3}, {5, 1}, {-1, 3}, {-4, 0}, {-7, 1}, {-8, 0}, {-2147483647 - 1, 0}};
  for (const Case& c : cases) {
    player_->SetQuickPage(c.page);
    EXPECT_EQ(player_->GetQuickPage(), c.expected) << c.page;
  }
  player_->SetQuickPage(2);
  // A page has eight slots, so local slot 3 on page 2 is 2 x 8 + 3 = 19.
  EXPECT_EQ(player_->LocalQuickSlotIndexToGlobalQuickSlotIndex(3), 19u);
}

// Mind the two kinds of index: SetSkillLevel_ takes the skill's number (35), while the getters and
// SetSkillLevel take the slot (3) that SetSkill gave it.
TEST_F(PlayerDataTest, SkillLevelsGradesAndEfficiencies) {
  player_->SetSkill(3, 35);
  struct Case {
    // The level shown is counted within its grade: total 20 in grade 1 is level 1, 35 in grade 2
    // is 35 - 29 = 6, and 40 in grade 3 is level 1. A grade past 3 is held as 3, and the last
    // row's level does not follow grade 3's subtraction, which would go below zero for 12.
    DWORD grade, total;
    int expectedGrade, expectedLevel;
    bool zeroed;
  } cases[] = {
      {0, 17, 0, 17, false}, {1, 20, 1, 1, false}, {2, 35, 2, 6, false},
      {3, 40, 3, 1, false},  {3, 41, 3, 2, true},  {7, 12, 3, 2, false},
  };
  for (const Case& c : cases) {
    // The error stream is captured around one call at a time, so the text checked below belongs to
    // this row. Total 41 is the row where both efficiencies drop to 0 and the log names the slot
    // and the level.
    testing::internal::CaptureStderr();
    player_->SetSkillLevel_(35, c.grade, c.total);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(player_->GetSkillGrade(3), c.expectedGrade) << c.total;
    EXPECT_EQ(player_->GetSkillLevel(3), c.expectedLevel) << c.total;
    if (c.zeroed) {
      EXPECT_EQ(player_->GetSkillCurrentEfficientPercentage(3), 0.0f);
      EXPECT_EQ(player_->GetSkillNextEfficientPercentage(3), 0.0f);
      EXPECT_NE(log.find("CPythonPlayer::SetSkillLevel(SlotIndex=3, SkillLevel=41)"), std::string::npos) << log;
    } else {
      EXPECT_FLOAT_EQ(player_->GetSkillCurrentEfficientPercentage(3), LocaleService_GetSkillPower(c.total) / 100.0f);
      // The next efficiency is the power of the total one higher, not of the level within the
      // grade: for total 20 it is the power of 21.
      EXPECT_FLOAT_EQ(player_->GetSkillNextEfficientPercentage(3), LocaleService_GetSkillPower(c.total + 1) / 100.0f);
    }
  }
  // A skill without a slot changes nothing; slot 255 is out of range.
  player_->SetSkillLevel_(36, 2, 35);
  player_->SetSkill(255, 36);
  DWORD slot = 0;
  EXPECT_FALSE(player_->GetSkillSlotIndex(36, &slot));
  EXPECT_EQ(player_->GetSkillIndex(255), 0u);
  // The variant without the underscore addresses the slot and stores the level as given. It sets
  // the grade to -1, so the grade left by the rows above must not remain.
  player_->SetSkillLevel(3, 9);
  EXPECT_EQ(player_->GetSkillGrade(3), -1);
  EXPECT_EQ(player_->GetSkillLevel(3), 9);
}

// Setting an affect looks up the skill it shows, and that skill's slot is activated only if the
// skill is a toggle. Affect 15 therefore reaches the script as an affect alone, without a slot
// call. The affect call precedes the slot call, both on setting and on resetting.
TEST_F(PlayerDataTest, AffectsShowTheirToggleSkills) {
  SkillRegistryDouble<> registry;
  registry.skills[3].toggle = true;   // shown by affect 14
  registry.skills[4].toggle = false;  // shown by affect 15, but not a toggle
  player_->SetSkill(5, 3);
  player_->SetSkill(6, 4);
  player_->SetAffect(CInstanceBase::AFFECT_JEONGWI);
  player_->SetAffect(CInstanceBase::AFFECT_GEOMGYEONG);
  EXPECT_TRUE(player_->IsSkillActive(5));
  EXPECT_FALSE(player_->IsSkillActive(6));
  player_->ResetAffect(CInstanceBase::AFFECT_JEONGWI);
  EXPECT_FALSE(player_->IsSkillActive(5));
  EXPECT_EQ(TakeWindowCalls(), (Strings{"game.SetAffect(14)", "game.ActivateSkillSlot(5)", "game.SetAffect(15)",
                                        "game.ResetAffect(14)", "game.DeactivateSkillSlot(5)"}));

  // Clearing only the skills of type 1 keeps the others in the dictionary.
  registry.skills[3].type = 1;
  registry.skills[4].type = 2;
  // Skill 4 stays known by number although its slot no longer points to it, so GetSkillSlotIndex
  // still succeeds while GetSkillIndex(6) gives 0. Code that follows one of the two must not
  // assume the other agrees. An emptied slot reads 0.05 as its next efficiency, not 0.
  player_->NEW_ClearSkillData(false);
  DWORD slot = 0;
  EXPECT_FALSE(player_->GetSkillSlotIndex(3, &slot));
  EXPECT_TRUE(player_->GetSkillSlotIndex(4, &slot));
  EXPECT_EQ(player_->GetSkillIndex(6), 0u) << "every slot is emptied";
  EXPECT_FLOAT_EQ(player_->GetSkillNextEfficientPercentage(6), 0.05f);
  EXPECT_EQ(TakeWindowCalls(), (Strings{"game.BINARY_CheckGameButton()"}));
}

// An element is identified by its type and point together: points 5 and 6 of type 200 stand side
// by side, and a second point 6 overwrites the first in place. Point 0 in a look-up, an add or a
// removal means the first element of that type.
TEST_F(PlayerDataTest, AffectListReplacesByTypeAndPoint) {
  auto element = [](DWORD type, BYTE point, int32_t value) {
    SPacketAffectElement e{};
    e.type = type;
    e.pointIndex = point;
    e.pointValue = value;
    e.duration = value * 10;
    return e;
  };
  player_->AddAffect(200, element(200, 5, 1));
  player_->AddAffect(200, element(200, 6, 2));
  player_->AddAffect(200, element(200, 6, 3));  // replaces the point-6 element
  ASSERT_EQ(player_->GetAffects().size(), 2u);
  // The records are packed as the server sends them: their fields are read by value.
  int32_t value = player_->GetAffects()[1].pointValue;
  EXPECT_EQ(value, 3);
  player_->AddAffect(200, element(200, 0, 4));  // point 0: the first of the type, whatever its point
  value = player_->GetAffects()[0].pointValue;
  EXPECT_EQ(value, 4);
  // The point-0 add replaced the element at index 0, so the duration of the type is now that
  // one's, 4 x 10 = 40. The point-6 element keeps index 1, as a replacement does not reorder the
  // list.
  EXPECT_EQ(player_->GetAffectDuration(200), 40u);
  EXPECT_EQ(player_->GetAffectDataIndex(200, 6), 1u);
  EXPECT_EQ(player_->GetAffectDataIndex(201, 0), 0xFFFFFFFFu);
  player_->RemoveAffect(200, 6);
  ASSERT_EQ(player_->GetAffects().size(), 1u);
  player_->RemoveAffect(200, 0);
  EXPECT_TRUE(player_->GetAffects().empty());
}

// The affects kept through their index answer every look-up as the list searched in arrival order
// does: a random run of adds (some of an element whose own type differs from the one given) and
// removals over a few types and points, every answer compared after each step.
TEST_F(PlayerDataTest, AffectsAnswerAsTheListSearchedInOrder) {
  std::vector<SPacketAffectElement> order;
  // The records are packed as the server sends them: their fields are read by value.
  const auto first = [&order](DWORD type, BYTE point) -> DWORD {
    // The plain model to compare with: the first match in arrival order, where point 0 matches
    // whatever point is held. It reads the element's own type, which may differ from the type the
    // element was added under.
    for (size_t i = 0; i < order.size(); ++i) {
      const DWORD heldType = order[i].type;
      const BYTE heldPoint = order[i].pointIndex;
      if (heldType == type && (point == 0 || heldPoint == point)) return static_cast<DWORD>(i);
    }
    return 0xFFFFFFFF;
  };
  // A fixed seed, so a failing step number can be reached again by running the test once more.
  std::mt19937 random(11);
  for (int step = 0; step < 4000; ++step) {
    const DWORD type = random() % 5;
    const BYTE point = static_cast<BYTE>(random() % 4);
    // Two steps in three add. About one add in ten draws the element's own type anew, so it may be
    // stored under a call for another type: the call's type chooses what is replaced, and the
    // element's own type decides what later look-ups find.
    if (random() % 3 != 0) {
      SPacketAffectElement e{};
      e.type = random() % 10 == 0 ? random() % 5 : type;
      e.pointIndex = point;
      e.pointValue = step;
      e.duration = step;
      player_->AddAffect(type, e);
      // Looked up before the model changes, with the type given to the call and not with e.type. A
      // match is replaced where it stands and anything else goes to the end, which is the order
      // the player must keep too.
      const DWORD at = first(type, point);
      if (at != 0xFFFFFFFF)
        order[at] = e;
      else
        order.push_back(e);
    } else {
      player_->RemoveAffect(type, point);
      const DWORD at = first(type, point);
      if (at != 0xFFFFFFFF) order.erase(order.begin() + at);
    }
    const std::vector<SPacketAffectElement>& held = player_->GetAffects();
    ASSERT_EQ(held.size(), order.size()) << "step " << step;
    for (size_t i = 0; i < order.size(); ++i) {
      const DWORD type = held[i].type, expectedType = order[i].type;
      const BYTE point = held[i].pointIndex, expectedPoint = order[i].pointIndex;
      const int32_t value = held[i].pointValue, expected = order[i].pointValue;
      ASSERT_EQ(type, expectedType) << "step " << step;
      ASSERT_EQ(point, expectedPoint) << "step " << step;
      ASSERT_EQ(value, expected) << "step " << step;
    }
    // Asks for one type and one point more than the run can add (types 0 to 4, points 0 to 3), so
    // look-ups that must fail are compared after each step as well.
    for (DWORD t = 0; t < 6; ++t) {
      for (BYTE p = 0; p < 5; ++p)
        ASSERT_EQ(player_->GetAffectDataIndex(t, p), first(t, p)) << "step " << step << " " << t << "/" << int(p);
      // The duration asked by type alone is that of the first element of the type, and 0 when none
      // is held.
      const DWORD at = first(t, 0);
      const DWORD duration = at == 0xFFFFFFFF ? 0u : DWORD(order[at].duration);
      ASSERT_EQ(player_->GetAffectDuration(t), duration) << step;
    }
  }
}

TEST_F(PlayerDataTest, AffectsAreBoundedAndTraceTheirFirstRefusal) {
  constexpr size_t kMax = CPythonPlayer::kMaxAffects;
  const auto element = [](DWORD type, BYTE point, int32_t value) {
    SPacketAffectElement e{};
    e.type = type;
    e.pointIndex = point;
    e.pointValue = value;
    return e;
  };
  const auto refusals = nerim::test::TracedRefusals;
  // Type t lands at index t - 1, since the types are added in order from 1 and each is new. The
  // checks below rely on this: index 6 is type 7.
  const auto fill = [&] {
    for (DWORD type = 1; type <= kMax; ++type) player_->AddAffect(type, element(type, 1, 0));
  };
  EXPECT_EQ(refusals(fill).first, 0u);
  ASSERT_EQ(player_->GetAffects().size(), kMax);

  // Full: a new affect is refused, traced once however many come.
  const auto [count, log] = refusals([&] {
    // Twenty new types and one new point make 21 refusals, yet only the first may be traced. The
    // bound must therefore count elements, not types.
    for (DWORD type = kMax + 1; type <= kMax + 20; ++type) player_->AddAffect(type, element(type, 1, 0));
    player_->AddAffect(5, element(5, 2, 0));  // a new point of a held type is a new affect too
  });
  EXPECT_EQ(count, 1u) << log;
  EXPECT_NE(log.find("1024 affects held, new ones are refused (first: type 1025, point 1)"), std::string::npos)
      << log;
  EXPECT_EQ(player_->GetAffects().size(), kMax);
  EXPECT_EQ(player_->GetAffectDataIndex(kMax + 1, 0), 0xFFFFFFFFu);
  EXPECT_EQ(player_->GetAffectDataIndex(5, 2), 0xFFFFFFFFu);

  // A held one is replaced at the bound.
  EXPECT_EQ(refusals([&] { player_->AddAffect(7, element(7, 0, 99)); }).first, 0u);
  const int32_t replaced = player_->GetAffects()[6].pointValue;
  EXPECT_EQ(replaced, 99);

  // One removed makes room for one, placed last; the refusal after it is not traced again.
  player_->RemoveAffect(3, 0);
  player_->AddAffect(kMax + 1, element(kMax + 1, 1, 0));
  EXPECT_EQ(player_->GetAffectDataIndex(kMax + 1, 1), kMax - 1);
  EXPECT_EQ(player_->GetAffectDataIndex(4, 1), 2u) << "those behind the removed one moved up";
  EXPECT_EQ(refusals([&] { player_->AddAffect(kMax + 2, element(kMax + 2, 1, 0)); }).first, 0u);

  // Cleared (leaving the game): room for all, and the next refusal is traced again.
  player_->Clear();
  EXPECT_TRUE(player_->GetAffects().empty());
  EXPECT_EQ(player_->GetAffectDataIndex(7, 0), 0xFFFFFFFFu);
  fill();
  EXPECT_EQ(refusals([&] { player_->AddAffect(kMax + 2, element(kMax + 2, 1, 0)); }).first, 1u);
}

TEST_F(PlayerDataTest, EachFightingListIsBoundedAndTracesTheFirstRefusal) {
  constexpr DWORD kMax = CPythonPlayer::kMaxFightInstances;
  const auto refusals = nerim::test::TracedRefusals;
  // The remember and holds methods are called through member pointers, so the three lists run
  // through the same steps. The name completes the traced method name that the log is searched
  // for.
  struct Case {
    const char* name;
    void (CPythonPlayer::*remember)(DWORD);
    bool (CPythonPlayer::*holds)(DWORD) const;
  };
  const Case kCases[] = {
      {"Challenge", &CPythonPlayer::RememberChallengeInstance, &CPythonPlayer::IsChallengeInstance},
      {"Revenge", &CPythonPlayer::RememberRevengeInstance, &CPythonPlayer::IsRevengeInstance},
      {"CantFight", &CPythonPlayer::RememberCantFightInstance, &CPythonPlayer::IsCantFightInstance},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CPythonPlayer& player = *player_;
    EXPECT_EQ(refusals([&] {
                for (DWORD vid = 1; vid <= kMax; ++vid) (player.*c.remember)(vid);
              }).first,
              0u);
    const auto [count, log] = refusals([&] {
      for (DWORD vid = kMax + 1; vid <= kMax + 20; ++vid) (player.*c.remember)(vid);
    });
    EXPECT_EQ(count, 1u) << log;
    EXPECT_NE(log.find(std::string("Remember") + c.name + "Instance - 4096 held, new ones are refused (first: 4097)"),
              std::string::npos)
        << log;
    EXPECT_FALSE((player.*c.holds)(kMax + 1));
    EXPECT_TRUE((player.*c.holds)(kMax));
    // One forgotten makes room for one.
    player.ForgetInstance(1);
    (player.*c.remember)(kMax + 1);
    EXPECT_TRUE((player.*c.holds)(kMax + 1));
    // Forgets the VIDs one by one because Clear alone would not empty the cannot-fight list. The
    // range starts at 2 and ends at 4097: 1 was forgotten above and 4097 took its place.
    for (DWORD vid = 2; vid <= kMax + 1; ++vid) player.ForgetInstance(vid);
    player.Clear();
  }
  // A full list leaves a VID another list holds where it is.
  for (DWORD vid = 1; vid <= kMax; ++vid) player_->RememberChallengeInstance(vid);
  player_->RememberRevengeInstance(kMax + 1);
  // Remembering a VID in one list normally takes it out of another. Here the target list is full,
  // so the refusal has to come before that removal; otherwise the VID would end up in neither
  // list.
  refusals([&] { player_->RememberChallengeInstance(kMax + 1); });
  EXPECT_TRUE(player_->IsRevengeInstance(kMax + 1));
  EXPECT_FALSE(player_->IsChallengeInstance(kMax + 1));
}

// Whichever way the party empties, the bound's trace comes again after it.
TEST_F(PlayerDataTest, ThePartyIsBoundedAndAFullOneStillUpdatesItsMembers) {
  constexpr DWORD kMax = CPythonPlayer::kMaxPartyMembers;
  const auto refusals = nerim::test::TracedRefusals;
  // Members 1 to 256, named m1 to m256. It must fit exactly into an empty party, so it also shows
  // that the way of emptying it before left nobody behind.
  const auto fill = [&] {
    for (DWORD pid = 1; pid <= kMax; ++pid) player_->AppendPartyMember(pid, ("m" + std::to_string(pid)).c_str());
  };
  struct Case {
    const char* name;
    std::function<void(CPythonPlayer&)> empty;
  };
  const Case kCases[] = {
      {"left", [](CPythonPlayer& p) { p.ExitParty(); }},
      {"each member removed", [](CPythonPlayer& p) {
         // Runs one past the bound because the newcomer added below holds id 257. Id 1 has been
         // removed by then, so removing it again must do no harm.
         for (DWORD pid = 1; pid <= kMax + 1; ++pid) p.RemovePartyMember(pid);
       }},
      {"cleared", [](CPythonPlayer& p) { p.Clear(); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusals(fill).first, 0u);
    ASSERT_EQ(player_->GetPartyMemberCount(), kMax);

    // Full: new members are refused, traced once however many come.
    const auto [count, log] = refusals([&] {
      for (DWORD pid = kMax + 1; pid <= kMax + 20; ++pid) player_->AppendPartyMember(pid, "late");
    });
    EXPECT_EQ(count, 1u) << log;
    EXPECT_NE(log.find("AppendPartyMember - 256 members held, new ones are refused (first: 257)"),
              std::string::npos)
        << log;
    EXPECT_EQ(player_->GetPartyMemberCount(), kMax);
    EXPECT_FALSE(player_->IsPartyMemberByName("late"));
    BYTE state = 0;
    EXPECT_FALSE(player_->GetPartyMemberState(kMax + 1, &state));

    // A held member is still linked and updated, and announced again without a trace.
    EXPECT_EQ(refusals([&] {
                // A known id is not a new member, so the bound does not apply to it and its first
                // name stays: the check below expects m5, not again. Affect slot 6 is still
                // accepted; the next test shows that 7 is reported as strange.
                player_->AppendPartyMember(5, "again");
                player_->LinkPartyMember(5, 500);
                player_->UpdatePartyMemberInfo(5, 1, 40);
                player_->UpdatePartyMemberAffect(5, 6, 9);
              }).first,
              0u);
    DWORD pid = 0;
    EXPECT_TRUE(player_->PartyMemberVIDToPID(500, &pid));
    EXPECT_EQ(pid, 5u);
    CPythonPlayer::SPartyMemberInfo* member = nullptr;
    ASSERT_TRUE(player_->GetPartyMemberPtr(5, &member));
    EXPECT_EQ(member->strName, "m5");
    EXPECT_EQ(member->byState, 1);
    EXPECT_EQ(member->byHPPercentage, 40);
    EXPECT_EQ(member->sAffects[6], 9);

    // One removed makes room for one; the refusal after it is not traced again.
    player_->RemovePartyMember(1);
    player_->AppendPartyMember(kMax + 1, "newcomer");
    EXPECT_TRUE(player_->IsPartyMemberByName("newcomer"));
    // Making room does not arm the trace again; only an emptied party does. Without that rule a
    // party hovering at the bound would write a line for each member refused.
    EXPECT_EQ(refusals([&] { player_->AppendPartyMember(kMax + 2, "later"); }).first, 0u);
    EXPECT_FALSE(player_->IsPartyMemberByName("later"));

    // Emptied: room for all, and the next refusal is traced again.
    c.empty(*player_);
    EXPECT_EQ(player_->GetPartyMemberCount(), 0u);
    fill();
    EXPECT_EQ(refusals([&] { player_->AppendPartyMember(kMax + 1, "late"); }).first, 1u);
    // Empties the party and arms the trace for the next row, which starts by filling the party
    // again and expects its own first refusal to be traced.
    player_->ExitParty();
  }
}

TEST_F(PlayerDataTest, PartyAndFightingListsAndWhatClearKeeps) {
  player_->AppendPartyMember(7, "Ayla");
  player_->AppendPartyMember(7, "again");  // a known id is kept as it is
  player_->AppendPartyMember(8, "Bora");
  testing::internal::CaptureStderr();
  player_->LinkPartyMember(9, 900);
  player_->UpdatePartyMemberAffect(7, 7, 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("LinkPartyMember(dwPID=9, dwVID=900) - Failed to find party member"), std::string::npos);
  EXPECT_NE(log.find("Strange affect slot index"), std::string::npos);
  player_->LinkPartyMember(7, 700);
  player_->LinkPartyMember(8, 800);
  DWORD vid = 0, pid = 0;
  EXPECT_TRUE(player_->PartyMemberPIDToVID(7, &vid));
  EXPECT_EQ(vid, 700u);
  EXPECT_TRUE(player_->PartyMemberVIDToPID(800, &pid));
  EXPECT_EQ(pid, 8u);
  EXPECT_TRUE(player_->IsSamePartyMember(700, 800));
  EXPECT_TRUE(player_->IsPartyMemberByName("Ayla"));
  EXPECT_FALSE(player_->IsPartyMemberByName("again"));
  // Unlinking drops the member's VID but not the member, so a look-up by id fails and the two VIDs
  // no longer count as one party.
  player_->UnlinkPartyMember(8);
  EXPECT_FALSE(player_->PartyMemberPIDToVID(8, &vid));
  EXPECT_FALSE(player_->IsSamePartyMember(700, 800));
  player_->UpdatePartyMemberInfo(7, 2, 55);
  BYTE state = 0;
  EXPECT_TRUE(player_->GetPartyMemberState(7, &state));
  EXPECT_EQ(state, 2);

  player_->RememberChallengeInstance(10);
  player_->RememberRevengeInstance(10);  // moves from challenge to revenge
  player_->RememberCantFightInstance(11);
  EXPECT_FALSE(player_->IsChallengeInstance(10));
  EXPECT_TRUE(player_->IsRevengeInstance(10));
  player_->RememberChallengeInstance(12);
  player_->SetStatus(13, 5);
  Put(SItemPos(INVENTORY, 3), kSword);
  player_->AddQuickSlot(2, 2, 9);
  player_->Clear();
  EXPECT_TRUE(player_->IsCantFightInstance(11)) << "the cannot-fight list survives Clear";
  EXPECT_FALSE(player_->IsRevengeInstance(10));
  EXPECT_FALSE(player_->IsChallengeInstance(12));
  EXPECT_EQ(player_->GetPartyMemberCount(), 0u);
  EXPECT_EQ(player_->GetStatus(13), 0);
  EXPECT_EQ(player_->GetItemIndex(SItemPos(INVENTORY, 3)), 0u);
  // Both start at 9, a value an empty slot does not give, so reading 0 proves that the call wrote
  // the type.
  DWORD type = 9, position = 9;
  player_->GetGlobalQuickSlotData(2, &type, &position);
  EXPECT_EQ(type, 0u);
  player_->ForgetInstance(11);
  EXPECT_FALSE(player_->IsCantFightInstance(11));
}

// Both ways into the calendar must cut a text to 24 characters and end it with a zero. The memset
// leaves no zero byte in the records, so a plain copy followed by strlen would run past the field.
TEST_F(PlayerDataTest, CalendarTextsStayInTheirFields) {
  std::vector<event_struct_> events(2);
  std::memset(events.data(), 'x', sizeof(event_struct_) * events.size());  // texts without an end
  // Set after the memset, which fills the ids as well. UpdateCalendarEvent is given an id without
  // a day, so the ids are what it finds the event by.
  events[0].id = 1;
  events[1].id = 2;
  player_->SetCalendarDay(3, events);
  const auto& day = player_->GetCalendar().at(3);
  ASSERT_EQ(day.size(), 2u);
  EXPECT_EQ(std::strlen(day[0].name), 24u);
  EXPECT_EQ(std::strlen(day[1].text), 24u);
  const std::string longText(100, 'y');
  player_->UpdateCalendarEvent(2, 4, 1234, longText.c_str());
  EXPECT_EQ(std::string(player_->GetCalendar().at(3)[1].text), std::string(24, 'y'));
  const BYTE state = player_->GetCalendar().at(3)[1].value3;
  const DWORD end = player_->GetCalendar().at(3)[1].end_time;  // packed: read by value
  EXPECT_EQ(state, 4);
  EXPECT_EQ(end, 1234u);
  // A null text is allowed and empties the field; it does not keep the text from before.
  player_->UpdateCalendarEvent(2, 4, 1234, nullptr);
  EXPECT_EQ(std::string(player_->GetCalendar().at(3)[1].text), "");
  player_->ClearCalendar();
  EXPECT_TRUE(player_->GetCalendar().empty());
}

}  // namespace
}  // namespace nerim::test::player
