// The item checks as one table over a small item table of their own: the player's cells hold the
// items, the table the scrolls, stones, keys and records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ItemManager.h"
#include "PlayerItemCheck.h"
#include "PythonPlayer.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "lzo.h"
#include "writers/GameTableWriters.h"

namespace {

using nerim::test::ItemTableRecord;
namespace check = player_item_check;

// The fixed DWORD base lets these pass as vnum arguments without a cast. kMissing is the one
// number Records() does not build, so looking it up shows what a check answers without a record. A
// new entry needs a row in Records() as well, or it behaves like kMissing.
enum : DWORD {
  kRefineScroll = 25040,   // use, tuning
  kOtherUse = 27001,       // use, sub type 0
  kDetachScroll = 25100,   // use, detachment
  kAcceScroll = 39046,     // use, detachment, an accessory scroll by its number
  kAcceScrollByValue = 25101,  // use, detachment, value 0 is 7
  kNormalStone = 28030,    // stone, normal, wears on the body
  kGoldStone = 28031,      // stone, gold, wears on the body
  kOddStone = 28032,       // stone, sub type 5
  kHeadStone = 28033,      // stone, normal, wears on the head only
  kKey = 50001,            // treasure key
  kBox = 50002,            // treasure box
  kSword = 11,             // refineable, wears on the body, has a next grade, price 5000
  kSwordTop = 19,          // no next grade, price 5001, name "Sword+9"
  kRod = 27400,            // a rod, wears on the body
  kArrowBundle = 8000,     // sale price 300
  kPerGold = 8001,         // one gold for every two, the per-gold flag
  kAcce = 85001,           // costume, accessory
  kCostumeA = 41001,       // costume, sub type 0
  kCostumeB = 41002,       // costume, sub type 1
  kMedium = 70001,         // medium, sub type 0
  kNoName = 70002,         // an empty name
  kMissing = 99999,        // no record
};

// These are bits, not an ordinal. A stone fits an item when their wear flags overlap: the head
// stone's 2 and the sword's 1 share no bit, which gives the "wear flags apart" case.
constexpr uint32_t kWearBody = 1;
constexpr uint32_t kWearHead = 2;

// An empty name is replaced by one made from the vnum, so 11 becomes "item11x". The closing x
// matters: the grade is read from the end of the name, and a bare "item11" would end in a digit. A
// record with no name at all cannot be made here, so Records() clears it afterwards.
ItemTableRecord Item(uint32_t vnum, uint8_t type, uint8_t subType, const std::string& name = "") {
  ItemTableRecord record;
  record.vnum = vnum;
  record.name = name.empty() ? "item" + std::to_string(vnum) + "x" : name;
  record.localeName = record.name;
  record.type = type;
  record.subType = subType;
  return record;
}

std::vector<ItemTableRecord> Records() {
  std::vector<ItemTableRecord> records;
  records.push_back(Item(kRefineScroll, 3, 2));
  records.push_back(Item(kOtherUse, 3, 0));
  records.push_back(Item(kDetachScroll, 3, 14));
  records.push_back(Item(kAcceScroll, 3, 14));
  ItemTableRecord byValue = Item(kAcceScrollByValue, 3, 14);
  // This value alone makes the scroll one for accessories. kAcceScroll has the same type and sub
  // type but keeps value 0 at its default, being told by its number.
  byValue.values[0] = 7;
  records.push_back(byValue);
  for (auto [vnum, sub, wear] : {std::tuple{kNormalStone, 0, kWearBody}, std::tuple{kGoldStone, 1, kWearBody},
                                 std::tuple{kOddStone, 5, kWearBody}, std::tuple{kHeadStone, 0, kWearHead}}) {
    ItemTableRecord stone = Item(vnum, 10, static_cast<uint8_t>(sub));
    stone.wearFlags = wear;
    records.push_back(stone);
  }
  records.push_back(Item(kKey, 21, 0));
  records.push_back(Item(kBox, 20, 0));
  ItemTableRecord sword = Item(kSword, 1, 0);
  sword.wearFlags = kWearBody;
  // The flag that marks the sword as refineable. kSwordTop lacks it, which is why a stone in that
  // item cannot be detached.
  sword.flags = 1;
  // No record 12 exists in this table, yet the sword counts as having a next grade: a number other
  // than 0 is enough for CanRefine.
  sword.refinedVnum = 12;
  sword.sellPrice = 5000;
  records.push_back(sword);
  ItemTableRecord top = Item(kSwordTop, 1, 0, "Sword+9");
  top.wearFlags = kWearBody;
  // One above the sword's 5000. The pair stands on both sides of the limit in IsValuableItem,
  // where 5000 is not yet valuable and 5001 is.
  top.sellPrice = 5001;
  records.push_back(top);
  ItemTableRecord rod = Item(kRod, 13, 0);
  rod.wearFlags = kWearBody;
  // The rod has a next grade and wears on the body like the stones, so a refusal can only come
  // from its being a rod.
  rod.refinedVnum = 27401;
  records.push_back(rod);
  ItemTableRecord arrows = Item(kArrowBundle, 1, 6);
  arrows.sellPrice = 300;
  records.push_back(arrows);
  ItemTableRecord perGold = Item(kPerGold, 1, 6);
  perGold.sellPrice = 2;
  // With this flag the sale price is the number of items for one gold, so the count is divided by
  // it instead of multiplied.
  perGold.flags = 8;
  records.push_back(perGold);
  records.push_back(Item(kAcce, 28, 3));
  records.push_back(Item(kCostumeA, 28, 0));
  records.push_back(Item(kCostumeB, 28, 1));
  records.push_back(Item(kMedium, 36, 0));
  ItemTableRecord noName = Item(kNoName, 36, 1);
  noName.name.clear();
  noName.localeName.clear();
  records.push_back(noName);
  return records;
}

class PlayerItemCheckTest : public ::testing::Test {
 protected:
  // The order counts. The working directory moves first because item_proto is written and opened
  // by its bare name; the keys are reset before the item key is taken, so the table is written
  // with the key as it stands after the reset. A failed load ends the test before its body runs.
  void SetUp() override {
    cwd_ = std::make_unique<nerim::test::ScopedCwd>(dir_.path());
    // The pack manager is a singleton. One that already exists is used as it is and not owned, so
    // packs_ destroys only a manager made here.
    if (!CVornPackManager::ms_singleton) packs_ = std::make_unique<CVornPackManager>();
    CVornPackManager::Instance().SetSearchMode(false);
    TableKeys_Reset();
    const std::vector<uint8_t> bytes = nerim::test::WriteItemTable(Records(), TableKeys_GetItemProtoKey());
    dir_.write("item_proto", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(items_.LoadItemTable("item_proto"));
  }

  // Puts an item into an inventory cell with its sockets and attribute types.
  SItemPos Put(WORD cell, DWORD vnum, std::vector<int32_t> sockets = {}, BYTE count = 1,
               std::vector<BYTE> attributeTypes = {}) {
    // Value initialisation zeroes the packet, so sockets and attributes that a caller leaves out
    // read as 0. The loops below do not check lengths: a caller may pass no more entries than the
    // packet's arrays hold, and the tests go up to six sockets.
    packet_item item{};
    item.vnum = vnum;
    item.count = count;
    for (size_t i = 0; i < sockets.size(); ++i) item.alSockets[i] = sockets[i];
    for (size_t i = 0; i < attributeTypes.size(); ++i) item.aAttr[i].bType = attributeTypes[i];
    const SItemPos pos(INVENTORY, cell);
    player_.SetItemData(pos, item);
    // Returning the position lets a test call Put inside the check's argument list. Putting into a
    // filled cell replaces the whole item, which the table loops rely on when they reuse one cell.
    return pos;
  }

  // Members are destroyed in reverse order: the player and the item table go before the pack
  // manager, and cwd_ goes while the directory of dir_ still exists. Keep dir_ first.
  nerim::test::TempDir dir_;
  std::unique_ptr<nerim::test::ScopedCwd> cwd_;
  std::unique_ptr<CVornPackManager> packs_;
  CLZO lzo_;
  CItemManager items_;
  CPythonPlayer player_;
};

// The cases follow the order of the checks: position, scroll record, scroll kind, item in the
// cell, rod, next grade. The first row breaks two rules at once, an equipped cell and a scroll
// without a record, and must get the code of the earlier one.
TEST_F(PlayerItemCheckTest, RefineAnswersItsCodesInOrder) {
  const SItemPos sword = Put(10, kSword);
  const SItemPos top = Put(11, kSwordTop);
  const SItemPos rod = Put(12, kRod);
  const SItemPos empty(INVENTORY, 13);
  struct Case {
    const char* what;
    DWORD scroll;
    SItemPos pos;
    int expected;
  } cases[] = {
      {"equipped cell, before any record", kMissing, SItemPos(INVENTORY, 230), check::REFINE_CANT_REFINE_RAVOK_TO_EQUIPMENT},
      {"equipment window too", kRefineScroll, SItemPos(EQUIPMENT, 256), check::REFINE_CANT_REFINE_RAVOK_TO_EQUIPMENT},
      {"scroll without record", kMissing, sword, check::REFINE_CANT},
      {"not a tuning scroll", kOtherUse, sword, check::REFINE_CANT},
      {"empty cell", kRefineScroll, empty, check::REFINE_CANT},
      {"fishing rod", kRefineScroll, rod, check::REFINE_CANT_REFINE_ROD},
      {"next grade", kRefineScroll, sword, check::REFINE_OK},
      {"last grade", kRefineScroll, top, check::REFINE_NOT_NEXT_GRADE_ITEM},
  };
  for (const Case& c : cases) EXPECT_EQ(check::CanRefine(player_, c.scroll, c.pos), c.expected) << c.what;
}

// In a socket 0 means none, 1 an open silver one, 2 an open gold one, and a stone's vnum a filled
// one. A gold stone needs a 2; {1, 1} has open sockets but no gold one, while {28030} has none
// open, hence two different codes. A normal stone takes either kind, in any of the six places.
TEST_F(PlayerItemCheckTest, StonesFitTheirSockets) {
  struct Case {
    const char* what;
    DWORD stone;
    DWORD item;
    std::vector<int32_t> sockets;
    int expected;
  } cases[] = {
      {"gold stone, silver sockets only", kGoldStone, kSword, {1, 1, 0, 0, 0, 0}, check::ATTACH_RAVOK_NOT_EXIST_GOLD_SOCKET},
      {"gold stone, a gold socket", kGoldStone, kSword, {1, 2, 0, 0, 0, 0}, check::ATTACH_RAVOK_OK},
      {"gold stone, only stones", kGoldStone, kSword, {28030, 0, 0, 0, 0, 0}, check::ATTACH_RAVOK_NO_MATCHABLE_SOCKET},
      {"normal stone, one silver socket", kNormalStone, kSword, {1, 0, 0, 0, 0, 0}, check::ATTACH_RAVOK_OK},
      {"normal stone, a gold socket in the last place", kNormalStone, kSword, {0, 0, 0, 0, 0, 2}, check::ATTACH_RAVOK_OK},
      {"normal stone, no open socket", kNormalStone, kSword, {28030, 0, 0, 0, 0, 0}, check::ATTACH_RAVOK_NO_MATCHABLE_SOCKET},
      {"another stone kind", kOddStone, kSword, {1, 2, 0, 0, 0, 0}, check::ATTACH_RAVOK_NO_MATCHABLE_SOCKET},
      {"wear flags apart", kHeadStone, kSword, {1, 0, 0, 0, 0, 0}, check::ATTACH_RAVOK_NOT_MATCHABLE_ITEM},
      {"a rod", kNormalStone, kRod, {1, 0, 0, 0, 0, 0}, check::ATTACH_RAVOK_CANT},
      {"stone without record", kMissing, kSword, {1, 0, 0, 0, 0, 0}, check::kItemCheckNoRecord},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check::CanAttachRavok(player_, c.stone, Put(20, c.item, c.sockets)), c.expected) << c.what;
  EXPECT_EQ(check::CanAttachRavok(player_, kNormalStone, SItemPos(INVENTORY, 21)), check::kItemCheckNoRecord)
      << "empty cell";
  // Cell 226 is empty too, but it belongs to the equipment, and that is answered before the item
  // is looked up.
  EXPECT_EQ(check::CanAttachRavok(player_, kNormalStone, SItemPos(INVENTORY, 226)),
            check::ATTACH_RAVOK_CANT_ATTACH_TO_EQUIPMENT);
}

// The two scroll kinds read the sockets differently. A plain detach scroll looks for a stone, so 1
// and 2 do not count, and wants a refineable item. An accessory scroll looks at the second socket
// of an accessory, where any number but 0 is an absorbed item, even the 1 that would be an open
// socket elsewhere.
TEST_F(PlayerItemCheckTest, DetachTakesStonesOrTheAbsorbedItem) {
  struct Case {
    const char* what;
    DWORD scroll;
    DWORD item;
    std::vector<int32_t> sockets;
    int expected;
  } cases[] = {
      {"open sockets only", kDetachScroll, kSword, {1, 2, 0, 0, 0, 0}, 0},
      {"a stone in the last socket", kDetachScroll, kSword, {1, 2, 0, 0, 0, 28030}, 1},
      {"a stone, not refineable", kDetachScroll, kSwordTop, {28030, 0, 0, 0, 0, 0}, 0},
      {"not a detach scroll", kRefineScroll, kSword, {28030, 0, 0, 0, 0, 0}, 0},
      {"accessory scroll on a held item", kAcceScroll, kAcce, {0, 85, 0, 0, 0, 0}, 1},
      {"accessory scroll, nothing absorbed", kAcceScroll, kAcce, {0, 0, 0, 0, 0, 0}, 0},
      {"accessory scroll by its value", kAcceScrollByValue, kAcce, {0, 1, 0, 0, 0, 0}, 1},
      {"accessory scroll on a stoned sword", kAcceScroll, kSword, {28030, 0, 0, 0, 0, 0}, 0},
      {"scroll without record", kMissing, kSword, {28030, 0, 0, 0, 0, 0}, check::kItemCheckNoRecord},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check::CanDetach(player_, c.scroll, Put(30, c.item, c.sockets)), c.expected) << c.what;
  EXPECT_EQ(check::CanDetach(player_, kDetachScroll, SItemPos(INVENTORY, 31)), check::kItemCheckNoRecord);
}

TEST_F(PlayerItemCheckTest, KeysValuesPricesAndGrades) {
  const SItemPos box = Put(40, kBox);
  const SItemPos sword = Put(41, kSword);
  const SItemPos top = Put(42, kSwordTop);
  // The same sword that is not valuable with empty sockets; the 1 in the third socket is the whole
  // difference.
  const SItemPos socketed = Put(43, kSword, {0, 0, 1});
  const SItemPos arrows = Put(44, kArrowBundle, {}, 10);
  const SItemPos perGold = Put(45, kPerGold, {}, 3);
  const SItemPos noName = Put(46, kNoName);
  const SItemPos empty(INVENTORY, 47);

  EXPECT_EQ(check::CanUnlock(player_, kKey, box), 1);
  EXPECT_EQ(check::CanUnlock(player_, kKey, sword), 0);
  // The box has a record, so the answer is a plain 0 and not kItemCheckNoRecord.
  EXPECT_EQ(check::CanUnlock(player_, kBox, box), 0) << "not a key";
  EXPECT_EQ(check::CanUnlock(player_, kMissing, box), check::kItemCheckNoRecord);
  EXPECT_EQ(check::CanUnlock(player_, kKey, empty), check::kItemCheckNoRecord);

  EXPECT_EQ(check::IsValuableItem(player_, sword), 0) << "price 5000, empty sockets";
  EXPECT_EQ(check::IsValuableItem(player_, top), 1) << "price 5001";
  EXPECT_EQ(check::IsValuableItem(player_, socketed), 1);
  EXPECT_EQ(check::IsValuableItem(player_, empty), check::kItemCheckNoRecord);

  EXPECT_EQ(check::GetISellItemPrice(player_, arrows), 600) << "10 x 300 / 5";
  // Integer division at both steps: 3 / 2 is 1, and 1 / 5 is 0. With ten items below, 10 / 2 is 5
  // and 5 / 5 is 1.
  EXPECT_EQ(check::GetISellItemPrice(player_, perGold), 0) << "3 / 2 / 5";
  // The price has no code for a missing record. An empty cell is worth 0, unlike in the checks
  // around it.
  EXPECT_EQ(check::GetISellItemPrice(player_, empty), 0);
  player_.SetItemCount(perGold, 10);
  EXPECT_EQ(check::GetISellItemPrice(player_, perGold), 1) << "10 / 2 / 5";

  EXPECT_EQ(check::GetItemGrade(player_, top), 9);
  EXPECT_EQ(check::GetItemGrade(player_, sword), 0) << "a name ending in a letter";
  // A record with an empty name has grade 0, whereas an empty cell has no record to take a name
  // from.
  EXPECT_EQ(check::GetItemGrade(player_, noName), 0);
  EXPECT_EQ(check::GetItemGrade(player_, empty), check::kItemCheckNoRecord);
}

// The fields are vnum, flags, six sockets, then seven pairs of attribute type and value. All are
// hexadecimal except the attribute values, which stay decimal with their sign: 19 shows as 13,
// 28030 as 6d7e, a socket of -1 as ffffffff, and the pair {255, 300} as ff:300.
TEST_F(PlayerItemCheckTest, TheChatLinkHoldsTheItemInHexadecimal) {
  EXPECT_EQ(check::GetItemLink(player_, SItemPos(INVENTORY, 50)), "") << "an empty cell";
  const SItemPos plain = Put(51, kSwordTop);
  EXPECT_EQ(check::GetItemLink(player_, plain),
            "|cffffc700|Hitem:13:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0:0|h[Sword+9]|h|r");
  // Built by hand because Put sets neither the flags nor attribute values. The last socket and the
  // last attribute are filled to show that the link reaches both ends.
  packet_item item{};
  item.vnum = kSword;
  item.count = 1;
  item.flags = 0xAB;
  item.alSockets[0] = 28030;
  item.alSockets[5] = -1;
  item.aAttr[0] = {5, -12};
  item.aAttr[6] = {255, 300};
  player_.SetItemData(SItemPos(INVENTORY, 52), item);
  EXPECT_EQ(check::GetItemLink(player_, SItemPos(INVENTORY, 52)),
            "|cffffc700|Hitem:b:ab:6d7e:0:0:0:0:ffffffff:5:-12:0:0:0:0:0:0:0:0:0:0:ff:300|h[item11x]|h|r");
}

TEST_F(PlayerItemCheckTest, TheCombinationWindowTakesMatchingCostumes) {
  const SItemPos medium = Put(60, kMedium);
  // The one attribute sits in the third place, so the check must look past the empty first two.
  const SItemPos costumeA = Put(61, kCostumeA, {}, 1, {0, 0, 3});
  const SItemPos bareCostume = Put(62, kCostumeA);
  const SItemPos costumeB = Put(63, kCostumeB, {}, 1, {7});
  const SItemPos otherA = Put(64, kCostumeA, {}, 1, {1});

  EXPECT_TRUE(check::CanAttachToCombMediumSlot(player_, check::COMB_WND_SLOT_MEDIUM, medium));
  EXPECT_FALSE(check::CanAttachToCombMediumSlot(player_, check::COMB_WND_SLOT_BASE, medium));
  EXPECT_FALSE(check::CanAttachToCombMediumSlot(player_, check::COMB_WND_SLOT_MEDIUM, costumeA));
  // The cell number is that of the medium, but in another window; the window has to match as well.
  EXPECT_FALSE(check::CanAttachToCombMediumSlot(player_, check::COMB_WND_SLOT_MEDIUM, SItemPos(DRAGON_SOUL_INVENTORY, 60)));

  EXPECT_TRUE(check::CanAttachToCombItemSlot(player_, check::COMB_WND_SLOT_BASE, costumeA));
  EXPECT_FALSE(check::CanAttachToCombItemSlot(player_, check::COMB_WND_SLOT_BASE, bareCostume)) << "no attribute";
  EXPECT_FALSE(check::CanAttachToCombItemSlot(player_, check::COMB_WND_SLOT_MEDIUM, costumeA));
  EXPECT_FALSE(check::CanAttachToCombItemSlot(player_, check::COMB_WND_SLOT_BASE, medium));

  // With costume A in the base slot, the material must be of A's kind.
  player_.SetItemCombinationWindowActivedItemSlot(check::COMB_WND_SLOT_BASE, costumeA.cell);
  EXPECT_TRUE(check::CanAttachToCombItemSlot(player_, check::COMB_WND_SLOT_MATERIAL, otherA));
  EXPECT_FALSE(check::CanAttachToCombItemSlot(player_, check::COMB_WND_SLOT_MATERIAL, costumeB));
  // An attached cell that has emptied does not object.
  player_.SetItemCombinationWindowActivedItemSlot(check::COMB_WND_SLOT_BASE, 70);
  // The same costume B was refused three lines up. The base slot now names cell 70, which holds
  // nothing, so there is no kind to compare with.
  EXPECT_TRUE(check::CanAttachToCombItemSlot(player_, check::COMB_WND_SLOT_MATERIAL, costumeB));
}

}  // namespace
