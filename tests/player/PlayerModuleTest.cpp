// The player module from Python 2.7 scripts over the real player on the characters' test world: the
// two forms of an item position, the rows that raise against those that answer None, the answers
// without a main character or a VID, the attack speed with a two-handed weapon, the calendar, the
// dragon soul refine request read back from the connection, the roulette layout, the item checks
// without item records, emotion icons as image handles, the rows and constants the module has, and
// the phone's additions (the attack direction and the camera-mode question).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GameSwitches.h"
#include "GraphicImage.h"
#include "InstanceBase.h"
#include "NetDoubles.h"
#include "PlayerScripts.h"
#include "PythonGuild.h"
#include "PythonPlayer.h"
#include "ResourceManager.h"
#include "ScriptHandle.h"
#include "ScriptWorld.h"
#include "characters/CharacterFiles.h"
#include "characters/CharacterWorld.h"

namespace nerim::test::player {
namespace player_module_test {

using characters::CharacterWorld;

constexpr DWORD kMainVID = 100;
constexpr DWORD kMonsterVID = 200;
constexpr DWORD kFisherVID = 101;
// Items of the world's item table.
constexpr DWORD kSword = characters::kSword;
constexpr DWORD kPotion = characters::kPotion;
constexpr DWORD kArrow = characters::kArrow;
constexpr DWORD kBow = characters::kBow;

// Every row of the module, in the table's order.
const char* const kRows[] = {
    "NerimAutoFarmNearby",
    "NerimNearbyEnemies",
    "NerimAutoFarmClear",
    "NerimAutoFarmCount",
    "GetDayEvents",
    "GetDayEventDataByID",
    "GetServerTime",
    "GetAutoPotionInfo",
    "SetAutoPotionInfo",
    "PickCloseItem",
    "PickCloseItemVector",
    "SetGameWindow",
    "RegisterEffect",
    "RegisterCacheEffect",
    "SetMouseState",
    "SetMouseFunc",
    "GetMouseFunc",
    "SetMouseMiddleButtonState",
    "SetMainCharacterIndex",
    "GetMainCharacterIndex",
    "GetMainCharacterName",
    "GetMainCharacterPosition",
    "IsMainCharacterIndex",
    "CanAttackInstance",
    "IsActingEmotion",
    "IsPVPInstance",
    "IsSameEmpire",
    "IsChallengeInstance",
    "IsRevengeInstance",
    "IsCantFightInstance",
    "GetCharacterDistance",
    "IsInSafeArea",
    "IsMountingHorse",
    "IsObserverMode",
    "ActEmotion",
    "ShowPlayer",
    "HidePlayer",
    "ComboAttack",
    "SetAutoCameraRotationSpeed",
    "SetAttackKeyState",
    "SetSingleDIKKeyState",
    "EndKeyWalkingImmediately",
    "StartMouseWalking",
    "EndMouseWalking",
    "ResetCameraRotation",
    "SetQuickCameraMode",
    "SetSkill",
    "GetSkillIndex",
    "GetSkillSlotIndex",
    "GetSkillGrade",
    "GetSkillLevel",
    "GetSkillCurrentEfficientPercentage",
    "GetSkillNextEfficientPercentage",
    "ClickSkillSlot",
    "ChangeCurrentSkillNumberOnly",
    "ClearSkillDict",
    "GetItemIndex",
    "GetItemFlags",
    "GetItemCount",
    "GetItemCountByVnum",
    "GetItemRavokSocket",
    "GetItemAttribute",
    "GetISellItemPrice",
    "MoveItem",
    "SendClickItemPacket",
    "GetName",
    "GetJob",
    "GetRace",
    "GetPlayTime",
    "SetPlayTime",
    "IsSkillCoolTime",
    "GetSkillCoolTime",
    "IsSkillActive",
    "UseGuildSkill",
    "AffectIndexToSkillIndex",
    "GetEXP",
    "GetStatus",
    "SetStatus",
    "GetElk",
    "GetMoney",
    "GetCheque",
    "GetGuildID",
    "GetGuildName",
    "GetAlignmentData",
    "RequestAddLocalQuickSlot",
    "RequestAddToEmptyLocalQuickSlot",
    "RequestDeleteGlobalQuickSlot",
    "RequestMoveGlobalQuickSlotToLocalQuickSlot",
    "RequestUseLocalQuickSlot",
    "LocalQuickSlotIndexToGlobalQuickSlotIndex",
    "GetQuickPage",
    "SetQuickPage",
    "GetLocalQuickSlot",
    "GetGlobalQuickSlot",
    "RemoveQuickSlotByValue",
    "IsQuickSlotExpanded",
    "SetQuickSlotExpanded",
    "RequestAddGlobalQuickSlot",
    "RequestMoveGlobalQuickSlot",
    "RequestUseGlobalQuickSlot",
    "isItem",
    "IsEquipmentSlot",
    "IsDSEquipmentSlot",
    "IsCostumeSlot",
    "IsValuableItem",
    "IsOpenPrivateShop",
    "IsBeltInventorySlot",
    "IsEquippingBelt",
    "IsAvailableBeltInventoryCell",
    "IsSkillBookInventorySlot",
    "IsUpgradeItemsInventorySlot",
    "IsStoneInventorySlot",
    "IsGiftBoxInventorySlot",
    "GetItemGrade",
    "CanRefine",
    "CanDetach",
    "CanUnlock",
    "CanAttachRavok",
    "IsRefineGradeScroll",
    "ClearTarget",
    "SetTarget",
    "OpenCharacterMenu",
    "Update",
    "Render",
    "Clear",
    "IsPartyMember",
    "IsPartyLeader",
    "IsPartyLeaderByPID",
    "GetPartyMemberHPPercentage",
    "GetPartyMemberState",
    "GetPartyMemberAffects",
    "RemovePartyMember",
    "ExitParty",
    "PartyMemberVIDToPID",
    "GetPKMode",
    "HasMobilePhoneNumber",
    "RegisterEmotionIcon",
    "GetEmotionIconImage",
    "SetWeaponAttackBonusFlag",
    "ToggleCoolTime",
    "ToggleLevelLimit",
    "GetTargetVID",
    "SetItemRavokSocket",
    "SetItemAttribute",
    "SetItemCount",
    "GetRouletteData",
    "GetItemLink",
    "SlotTypeToInvenType",
    "SendDragonSoulRefine",
    "SetItemCombinationWindowActivedItemSlot",
    "GetInvenSlotAttachedToConbWindowSlot",
    "CanAttachToCombMediumSlot",
    "CanAttachToCombItemSlot",
    "GetConbWindowSlotByAttachedInvenSlot",
    "IsAntiFlagBySlot",
    "GetItemTypeBySlot",
    "GetItemSubTypeBySlot",
    "IsSameItemVnum",
    "CheckAffect",
    "RefreshInventory",
    "CanEscapeState",
    "GetMainCharacterPart",
};

// Kept apart from kRows so that the count of 162 there covers the module's own table alone. The
// module test expects both lists together.
const char* const kPhoneRows[] = {"MoveToDirection", "NerimAttackDirection", "IsCameraMode"};

// Runs script expressions against a real CPythonPlayer in the characters' test world, with a
// connection that keeps what is sent. The main character stands at (1000, 1000) and a monster at
// (1300, 1400), 300 and 400 apart on the axes and so 500 in a straight line; several expected
// distances rest on this.
class PlayerModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharacterWorld::Options options;
    // The world is told to make no player double, since the fixture creates the real player itself
    // further down.
    options.playerDouble = false;
    world_ = std::make_unique<CharacterWorld>(options);
    stream_ = std::make_unique<net::FedGameStream>();
    player_ = std::make_unique<CPythonPlayer>();
    CInstanceBase::SCreateData main = CharacterWorld::Player(kMainVID, 1000, 1000);
    // The attack speed test needs a two-handed weapon in the main character's hands.
    main.m_dwWeapon = characters::kTwoHanded;
    ASSERT_NE(world_->Create(main), nullptr);
    // The main character is known in two places, the manager's mainVID and the player's own index.
    // Some rows read one and some the other, so a test that changes the character sets both,
    // unless it wants the player's index to point at nobody.
    world_->manager().mainVID = kMainVID;
    player_->SetMainCharacterIndex(kMainVID);
    ASSERT_NE(world_->Create(CharacterWorld::Monster(kMonsterVID, 101, 1300, 1400)), nullptr);
    world_->Advance(1000);
    // Whatever was sent during the set-up is thrown away, so a test that takes the sent bytes sees
    // only its own.
    stream_->DropSent();
    ASSERT_TRUE(Run("import player"));
  }
  // Torn down in the reverse of the order of creation: the player first, then the connection, then
  // the world they worked on.
  void TearDown() override {
    player_.reset();
    stream_.reset();
    world_.reset();
    TakeWindowCalls();
  }

  static bool Run(const std::string& code) { return ScriptWorld::Get().Run(code); }
  // repr() of the expression's value, "TypeError" when it raises one.
  static std::string Call(const std::string& expression) {
    // Answers are compared as repr text: strings keep their quotes ('Prado'), longs their L (0L),
    // and a row without a result gives None. TypeError alone is caught; a script that fails in
    // another way gives "<failed>". The result stays in the script global r, which the next call
    // overwrites.
    if (!Run("try:\n    r = repr(" + expression + ")\nexcept TypeError:\n    r = 'TypeError'\n"))
      return "<failed>";
    return ScriptWorld::Get().Eval("r");
  }
  // What a call writes to the log.
  static std::string Traced(const std::string& expression, std::string* answer) {
    // The capture covers just this one call, and Google Test allows one capture of stderr at a
    // time, so calls of Traced cannot be nested.
    testing::internal::CaptureStderr();
    *answer = Call(expression);
    return testing::internal::GetCapturedStderr();
  }

  // Unlike the cell forms of the script rows, this takes a full position, so it can fill the
  // equipment as well. The rest of the packet is zero.
  SItemPos Put(SItemPos pos, DWORD vnum, BYTE count = 1) {
    packet_item item{};
    item.vnum = vnum;
    item.count = count;
    player_->SetItemData(pos, item);
    return pos;
  }

  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<net::FedGameStream> stream_;
  std::unique_ptr<CPythonPlayer> player_;
};

// Adding or removing a row or an integer constant of the module has to be followed here: the names
// are compared as sets, so a missing and an extra one both fail, and the integers are counted.
TEST_F(PlayerModuleTest, TheModuleHasItsRowsTheAdditionsAndItsConstants) {
  // Returns the module that the fixture's import already filled, as a borrowed reference; neither
  // it nor the dictionary below may be released.
  PyObject* module = PyImport_AddModule("player");
  ASSERT_NE(module, nullptr);
  PyObject* dict = PyModule_GetDict(module);
  std::set<std::string> functions;
  size_t integers = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t at = 0;
  // Key and value are borrowed too, and the dictionary must not change during the walk. The cursor
  // has to start at 0 and belongs to PyDict_Next from then on.
  while (PyDict_Next(dict, &at, &key, &value)) {
    if (PyCFunction_Check(value)) functions.insert(PyString_AsString(key));
    // Counts Python ints only; strings such as the module's name and the functions do not pass
    // this test.
    if (PyInt_Check(value)) ++integers;
  }
  EXPECT_EQ(integers, 283u);
  std::set<std::string> expected;
  for (const char* row : kRows) expected.insert(row);
  for (const char* row : kPhoneRows) expected.insert(row);
  EXPECT_EQ(functions, expected);
  // The set drops duplicates, so the length of the list itself is checked as well.
  EXPECT_EQ(std::size(kRows), 162u);
  // One function serves both names.
  EXPECT_EQ(Call("player.GetElk == player.GetMoney"), "True");
  // Samples of the constants, among them a negative one, so that values are checked and not just
  // their number.
  EXPECT_EQ(Call("(player.ITEM_MONEY, player.ON_TOP_WND_ITEM_COMB, player.SKILL_SUPPORT, player.MAX_NUM)"),
            "(-1, 3, 27, 255)");
}

// One argument is a cell of the inventory, two are a window and a cell. In the script's numbers
// window 1 is the inventory and 2 the equipment.
TEST_F(PlayerModuleTest, ItemPositionsTakeACellOrAWindowAndACell) {
  Put(SItemPos(INVENTORY, 7), kSword, 3);
  // The single filled equipment cell. IsEquippingBelt is expected to answer 1 with a bow in it, so
  // the kind of item there does not matter.
  Put(SItemPos(EQUIPMENT, 248), kBow);
  Put(SItemPos(INVENTORY, 3), kPotion, 2);
  struct Case {
    const char* call;
    const char* answer;
  };
  // Number and type of the arguments are checked apart from the position. A wrong call gives None,
  // while a well-formed position that holds nothing gives 0. For window 257 the low 8 bits are 1,
  // so the row reads the inventory and finds the sword, 11.
  const Case kCases[] = {
      {"player.GetItemIndex(7)", "11"},
      {"player.GetItemIndex(1, 7)", "11"},
      {"player.GetItemIndex(2, 248)", "2000"},
      {"player.GetItemCount(7)", "3"},
      {"player.IsEquippingBelt()", "1"},
      {"player.GetItemIndex(2, 270)", "0"},   // outside the window
      {"player.GetItemIndex(9, 7)", "0"},     // a window without storage
      {"player.GetItemIndex(257, 7)", "11"},  // the window is read as 8 bits
      {"player.GetItemIndex()", "None"},
      {"player.GetItemIndex(1, 2, 3)", "None"},
      {"player.GetItemIndex('7')", "None"},
      {"player.GetItemAttribute(7, 0)", "(0, 0)"},
      {"player.GetItemRavokSocket(1, 7, 0)", "0"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;

  // Both forms of a move name the same cells.
  ASSERT_EQ(Call("player.MoveItem(3, 4)"), "None");
  // The potion has left cell 3 and arrived in cell 4, which shows that the two-argument form stays
  // inside the inventory.
  EXPECT_EQ(player_->GetItemIndex(SItemPos(INVENTORY, 4)), kPotion);
  EXPECT_EQ(player_->GetItemIndex(SItemPos(INVENTORY, 3)), 0u);
  ASSERT_EQ(Call("player.MoveItem(1, 4, 1, 3)"), "None");
  EXPECT_EQ(player_->GetItemIndex(SItemPos(INVENTORY, 3)), kPotion);
  EXPECT_EQ(Call("player.MoveItem(1, 3, 1)"), "None");
  // Three arguments fit neither form: the row answers None and the potion stays where it was.
  EXPECT_EQ(player_->GetItemIndex(SItemPos(INVENTORY, 3)), kPotion);

  // The cell form leaves a count of 0 alone; the window form sets it.
  Put(SItemPos(INVENTORY, 5), kArrow, 9);
  ASSERT_EQ(Call("player.SetItemCount(5, 0)"), "None");
  EXPECT_EQ(player_->GetItemCount(SItemPos(INVENTORY, 5)), 9u);
  ASSERT_EQ(Call("player.SetItemCount(5, 4)"), "None");
  EXPECT_EQ(player_->GetItemCount(SItemPos(INVENTORY, 5)), 4u);
  ASSERT_EQ(Call("player.SetItemCount(1, 5, 0)"), "None");
  EXPECT_EQ(player_->GetItemCount(SItemPos(INVENTORY, 5)), 0u);

  // Window, cell, socket index, value. It goes to the bow in the equipment, so the window form of
  // the setter and of the getter must agree.
  ASSERT_EQ(Call("player.SetItemRavokSocket(2, 248, 1, 28030)"), "None");
  EXPECT_EQ(Call("player.GetItemRavokSocket(2, 248, 1)"), "28030");
  // The cell form: cell, attribute index, type, value. Index 6 is the last attribute, and -5 has
  // to come back with its sign.
  ASSERT_EQ(Call("player.SetItemAttribute(7, 6, 9, -5)"), "None");
  EXPECT_EQ(Call("player.GetItemAttribute(7, 6)"), "(9, -5)");
}

// Rows differ in how they treat a bad call, and scripts can depend on which it is. For some it
// even depends on the argument: CanAttachToCombMediumSlot raises for a bad first argument but
// answers None for a bad window.
TEST_F(PlayerModuleTest, RowsThatRaiseAndRowsThatAnswerNone) {
  struct Case {
    const char* call;
    const char* answer;
  };
  // The rows run in order on one player. Combination slots are 0 to 3; setting slot 4 is ignored,
  // so the search for cell 7 after it finds nothing and answers 4, the number of slots. A slot
  // with nothing attached reads -1. Several fixed answers sit at an edge: 269 is an equipment cell
  // and 270 is not, 350 is an open belt cell and 351 is not.
  const Case kCases[] = {
      // The rows that must be called right raise the interpreter's TypeError.
      {"player.SetGameWindow()", "TypeError"},
      {"player.RegisterEffect(0)", "TypeError"},
      {"player.GetAutoPotionInfo('hp')", "TypeError"},
      {"player.GetAutoPotionInfo(2)", "TypeError"},  // only the two records there are
      {"player.GetAutoPotionInfo(-1)", "TypeError"},
      {"player.SetAutoPotionInfo(5, 1, 2, 3, 4)", "TypeError"},
      {"player.SetAutoPotionInfo(1, 1, 2, 3)", "TypeError"},
      {"player.CanRefine('scroll', 7)", "TypeError"},
      {"player.CanRefine(25040, 'x')", "TypeError"},
      {"player.CanDetach(25100, 1, None)", "TypeError"},
      {"player.IsAvailableBeltInventoryCell('a')", "TypeError"},
      {"player.SlotTypeToInvenType(None)", "TypeError"},
      {"player.CheckAffect(1)", "TypeError"},
      {"player.GetMainCharacterPart()", "TypeError"},
      {"player.GetItemTypeBySlot('a')", "TypeError"},
      {"player.IsSameItemVnum(11)", "None"},  // a wrong number of arguments is no TypeError
      {"player.CanRefine(25040, 1, 2, 3)", "None"},
      {"player.IsAntiFlagBySlot(7, 'x')", "TypeError"},
      {"player.CanAttachToCombMediumSlot('a', 1, 1)", "TypeError"},
      {"player.CanAttachToCombMediumSlot(0, 'a', 1)", "None"},
      {"player.GetInvenSlotAttachedToConbWindowSlot(None)", "TypeError"},
      {"player.GetInvenSlotAttachedToConbWindowSlot(4)", "None"},
      {"player.GetInvenSlotAttachedToConbWindowSlot(3)", "-1"},
      {"player.SetItemCombinationWindowActivedItemSlot(4, 7)", "None"},
      {"player.GetConbWindowSlotByAttachedInvenSlot(7)", "4"},
      // The others answer None.
      {"player.GetStatus('hp')", "None"},
      {"player.SetStatus(1)", "None"},
      {"player.GetCharacterDistance()", "None"},
      {"player.CanAttachRavok('stone', 7)", "None"},
      {"player.GetItemLink()", "None"},
      {"player.GetDayEvents(None)", "None"},
      {"player.RegisterEmotionIcon(1)", "None"},
      {"player.SendDragonSoulRefine()", "None"},
      // Fixed answers.
      {"player.IsEquipmentSlot(269)", "1"},
      {"player.IsEquipmentSlot(224)", "0"},
      {"player.IsEquipmentSlot(270)", "0"},
      {"player.IsDSEquipmentSlot(1, 257)", "1"},
      {"player.IsDSEquipmentSlot(2, 257)", "0"},
      {"player.IsCostumeSlot(248)", "1"},
      {"player.IsAvailableBeltInventoryCell(350)", "1"},
      {"player.IsAvailableBeltInventoryCell(351)", "0"},
      {"player.HasMobilePhoneNumber()", "0"},
      {"player.IsRefineGradeScroll(7)", "None"},
      {"player.GetAutoPotionInfo(1)", "(0, 0, 0, 0)"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;
  // An error left pending by a row that answered None would come up in some later, unrelated call.
  EXPECT_FALSE(PyErr_Occurred());

  // The first argument picks the record; the other four come back as the tuple. Record 1 was read
  // as zeros in the table above.
  ASSERT_EQ(Call("player.SetAutoPotionInfo(0, 1, 300, 1000, 17)"), "None");
  EXPECT_EQ(Call("player.GetAutoPotionInfo(0)"), "(1, 300, 1000, 17)");
  ASSERT_EQ(Call("player.SetItemCombinationWindowActivedItemSlot(2, 7)"), "None");
  EXPECT_EQ(Call("player.GetConbWindowSlotByAttachedInvenSlot(7)"), "2");
  // A cell past 32767 is refused, not cut to another cell (65543 would be 7).
  ASSERT_EQ(Call("player.SetItemCombinationWindowActivedItemSlot(1, 65543)"), "None");
  EXPECT_EQ(Call("player.GetInvenSlotAttachedToConbWindowSlot(1)"), "-1");
  // The refused call has changed neither slot: slot 1 is still empty and cell 7 is still found in
  // slot 2.
  EXPECT_EQ(Call("player.GetConbWindowSlotByAttachedInvenSlot(7)"), "2");
  // A cell of -1 is how a script empties a slot, so it must not be refused as out of range.
  ASSERT_EQ(Call("player.SetItemCombinationWindowActivedItemSlot(2, -1)"), "None");
  EXPECT_EQ(Call("player.GetInvenSlotAttachedToConbWindowSlot(2)"), "-1");
}

TEST_F(PlayerModuleTest, CharactersThatAreThereAndThatAreNot) {
  struct Case {
    const char* call;
    const char* answer;
  };
  // 999 is nobody's VID. The distance says so with -1.0, as 0 would be a real distance, and the
  // yes-or-no rows answer 0. The monster is the 3-4-5 triangle of the fixture: 300 and 400 make
  // 500.
  const Case kCases[] = {
      {"player.GetCharacterDistance(999)", "-1.0"}, {"player.GetCharacterDistance(200)", "500.0"},
      {"player.CanAttackInstance(999)", "0"},       {"player.IsSameEmpire(999)", "0"},
      {"player.GetMainCharacterIndex()", "100"},    {"player.IsMainCharacterIndex(100)", "1"},
      {"player.GetMainCharacterPart(4)", "0"},  // the manager's main instance
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;

  // Without a main character the rows answer their neutral values.
  player_->SetMainCharacterIndex(555);
  // No character has VID 555. The monster is still there, yet its distance is -1.0 because there
  // is nothing to measure from. Neutral is not the same as zero: the alignment gives (0, 4), and
  // CanEscapeState answers 1.
  const Case kWithout[] = {
      {"player.GetCharacterDistance(200)", "-1.0"},
      {"player.GetGuildID()", "0"},
      {"player.GetGuildName()", "''"},
      {"player.GetAlignmentData()", "(0, 4)"},
      {"player.IsMountingHorse()", "0"},
      {"player.CanEscapeState()", "1"},
      {"player.ShowPlayer()", "None"},
  };
  for (const Case& c : kWithout) EXPECT_EQ(Call(c.call), c.answer) << c.call;
}

TEST_F(PlayerModuleTest, TheGuildNameIsTheGuildModelsNameOfTheMainCharactersGuild) {
  constexpr DWORD kGuildMemberVID = 102;
  CInstanceBase::SCreateData member = CharacterWorld::Player(kGuildMemberVID, 1100, 1000);
  member.m_dwGuildID = 10;
  ASSERT_NE(world_->Create(member), nullptr);
  // Both places are moved to the guild member; the fixture's main character has no guild set.
  world_->manager().mainVID = kGuildMemberVID;
  player_->SetMainCharacterIndex(kGuildMemberVID);
  EXPECT_EQ(Call("player.GetGuildName()"), "''") << "no guild model";
  // Constructing the model is enough for the row to find it. It is local to the test and goes
  // before the player does.
  CPythonGuild guild;
  EXPECT_EQ(Call("player.GetGuildName()"), "''") << "a guild the model does not know";
  // Another guild is registered first, so a row that took the first name in the model would answer
  // 'Colina'.
  guild.RegisterGuildName(11, "Colina");
  guild.RegisterGuildName(10, "Prado");
  EXPECT_EQ(Call("(player.GetGuildID(), player.GetGuildName())"), "(10, 'Prado')");
}

TEST_F(PlayerModuleTest, AttackSpeedShowsLessWithATwoHandedWeapon) {
  // The decrease applies to weapon type 3 here; with another weapon the expected 105 below would
  // have no ground.
  ASSERT_EQ(world_->manager().instances[kMainVID]->GetWeaponType(), 3u);
  // The decrease is a global that outlives the test, hence the copy.
  const int saved = TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE;
  ASSERT_EQ(Call("player.SetStatus(player.ATT_SPEED, 120)"), "None");
  TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE = 0;
  EXPECT_EQ(Call("player.GetStatus(player.ATT_SPEED)"), "120");
  TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE = 15;
  // 120 less 15. The row works this out on each call, so a changed decrease shows without setting
  // the status again.
  EXPECT_EQ(Call("player.GetStatus(player.ATT_SPEED)"), "105");
  // Point 17 is player.ATT_SPEED. The decrease belongs to the script's view; C++ code reads the
  // full 120.
  EXPECT_EQ(player_->GetStatus(17), 120) << "the stored value stays";
  // Another point, or the same without the character, shows as stored.
  ASSERT_EQ(Call("player.SetStatus(player.ELK, 5000000000)"), "None");
  // 5000000000 is beyond 32 bits (4294967295 at most), so it comes back whole only if the value
  // stays wide all the way in and out.
  EXPECT_EQ(Call("player.GetElk()"), "5000000000");
  player_->SetMainCharacterIndex(555);
  // The decrease is still 15, but without a main character there is no weapon to apply it for.
  EXPECT_EQ(Call("player.GetStatus(player.ATT_SPEED)"), "120");
  TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE = saved;
}

TEST_F(PlayerModuleTest, TheCalendarByDayAndById) {
  std::vector<event_struct_> events(2);
  // Clears names, texts and all values, so that the fields left unset below read as 0 or as an
  // empty string.
  std::memset(events.data(), 0, sizeof(event_struct_) * events.size());
  events[0].id = 7;
  events[0].kind = 3;
  events[0].start_time = 1000;
  // Stored unsigned, but expected back as -5, so the row hands out the times as signed numbers.
  events[0].end_time = static_cast<DWORD>(-5);
  events[0].value1 = 4;
  events[0].value2 = 5;
  // Above the signed 32-bit range. The four values come back as longs, 4000000000L and not a
  // negative number.
  events[0].values[0] = 4000000000u;
  events[0].values[3] = 9;
  events[0].value3 = 2;
  std::strcpy(events[0].name, "Lua cheia");
  std::strcpy(events[0].text, "drop");
  // Has nothing but an id; it is there so that the list of a day has two entries in order.
  events[1].id = 8;
  player_->SetCalendarDay(12, events);
  std::vector<event_struct_> later(1);
  std::memset(later.data(), 0, sizeof(event_struct_));
  later[0].id = 7;  // the same id on a later day: the earlier one answers
  later[0].kind = 9;
  player_->SetCalendarDay(20, later);
  struct Case {
    const char* call;
    const char* answer;
  };
  // An unknown day gives an empty list and an unknown id gives None. The tuple does not follow the
  // struct: kind, value3, value1, value2, start, end, name, text and the four values. Day 268
  // would be 12 after losing its high bits (268 - 256).
  const Case kCases[] = {
      {"player.GetDayEvents(0)", "[]"},
      {"player.GetDayEvents(32)", "[]"},
      {"player.GetDayEvents(268)", "[]"},  // not day 12 read as 8 bits
      {"player.GetDayEvents(1)", "[]"},
      {"player.GetDayEvents(12)", "[7, 8]"},
      {"player.GetDayEventDataByID(7)",
       "(3, 2, 4, 5, 1000, -5, 'Lua cheia', 'drop', 4000000000L, 0L, 0L, 9L)"},
      {"player.GetDayEventDataByID(6)", "None"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;
}

// A grid is taken whole or not at all: one bad key or one malformed position and nothing is sent.
// Valid keys are 0 to 14, and places the script leaves out go as window 1, cell 0xFFFF.
TEST_F(PlayerModuleTest, TheDragonSoulRefineRequest) {
  // header, sub header, then fifteen (window, cell) of three bytes
  const auto cellAt = [](const net::Bytes& sent, int index) {
    // For index 14 this is 44, so the last position takes bytes 44 to 46 and ends the packet of
    // 47.
    const size_t at = 2 + 3 * static_cast<size_t>(index);
    // The cell is two bytes, low byte first, and the shift binds before the or. Cell 300 travels
    // as 44 and 1: 44 + 1 * 256.
    return std::vector<int>{sent[at], sent[at + 1] | sent[at + 2] << 8};
  };
  struct Case {
    const char* call;
    // When this is false the three fields after it are not looked at.
    bool sent;
    int subHeader;
    int index;  // the position to look at
    std::vector<int> position;
  };
  const Case kCases[] = {
      {"player.SendDragonSoulRefine(player.DS_SUB_HEADER_DO_REFINE, {15: (1, 3)})", false, 0, 0, {}},
      {"player.SendDragonSoulRefine(player.DS_SUB_HEADER_DO_REFINE, {-1: (1, 3)})", false, 0, 0, {}},
      {"player.SendDragonSoulRefine(player.DS_SUB_HEADER_DO_REFINE, {2: (1,)})", false, 0, 0, {}},
      {"player.SendDragonSoulRefine(player.DS_SUB_HEADER_DO_REFINE, {2: 'x'})", false, 0, 0, {}},
      {"player.SendDragonSoulRefine(player.DS_SUB_HEADER_DO_UPGRADE, [(1, 3)])", false, 0, 0, {}},
      {"player.SendDragonSoulRefine(player.DS_SUB_HEADER_DO_REFINE, {14: (5, 300)})", true, 4, 14, {5, 300}},
      {"player.SendDragonSoulRefine(player.DS_SUB_HEADER_DO_CHANGE_ATTR, {})", true, 13, 0, {1, 0xFFFF}},
      // Other sub headers go with the default positions, whatever follows.
      {"player.SendDragonSoulRefine(player.DRAGON_SOUL_REFINE_CLOSE, 'ignored')", true, 1, 14, {1, 0xFFFF}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Call(c.call), "None") << c.call;
    // Taking the bytes also empties the store, so a case cannot see the packet of the one before.
    const net::Bytes sent = stream_->TakeSent();
    ASSERT_EQ(!sent.empty(), c.sent) << c.call;
    // There are no bytes to index when nothing was sent.
    if (!c.sent) continue;
    // Two header bytes and fifteen positions of three bytes.
    ASSERT_EQ(sent.size(), 47u) << c.call;
    EXPECT_EQ(sent[0], HEADER_CG_DRAGON_SOUL_REFINE);
    EXPECT_EQ(sent[1], c.subHeader) << c.call;
    EXPECT_EQ(cellAt(sent, c.index), c.position) << c.call;
  }
}

TEST_F(PlayerModuleTest, TheDragonSoulRefineGridIsReadAsItCame) {
  // The first position's window number empties or rebuilds the grid when it is read: the pair it
  // sits in and the positions after it are still sent as they were (and none of it read freed).
  ASSERT_TRUE(Run("class Meddler(object):\n"
                  "    def __init__(self, grid, action):\n"
                  "        self.grid, self.action = grid, action\n"
                  "    def __int__(self):\n"
                  "        grid, self.grid = self.grid, None\n"
                  "        if self.action == 'clear':\n"
                  "            grid.clear()\n"
                  "        else:\n"
                  "            for k in range(15):\n"
                  "                grid[k] = (9, 9)\n"
                  "        return 6\n"
                  "def MeddledGrid(action):\n"
                  "    grid = {}\n"
                  "    grid[0] = (Meddler(grid, action), 4000)\n"
                  "    grid[5] = (2, 77)\n"
                  "    return grid\n"));
  // The two ways a script can pull the grid away: with "clear" the pairs leave the dictionary,
  // with "refill" others take their place while the first is being read.
  for (const char* action : {"clear", "refill"}) {
    SCOPED_TRACE(action);
    EXPECT_EQ(Call(std::string("player.SendDragonSoulRefine(player.DS_SUB_HEADER_DO_REFINE, MeddledGrid('") +
                   action + "'))"),
              "None");
    // Still exactly one full packet. The meddling must lead neither to a refusal nor to a second
    // request.
    const net::Bytes sent = stream_->TakeSent();
    ASSERT_EQ(sent.size(), 47u);
    const auto cellAt = [&sent](int index) {
      const size_t at = 2 + 3 * static_cast<size_t>(index);
      return std::vector<int>{sent[at], sent[at + 1] | sent[at + 2] << 8};
    };
    // 6 is what __int__ returned and 4000 comes from the same pair, read after __int__ had already
    // dropped that pair from the dictionary. The pair must therefore be held while it is read.
    // __int__ also gives up its grid, so converting the object twice would fail.
    EXPECT_EQ(cellAt(0), (std::vector<int>{6, 4000}));
    // Read from the grid as it was on entry. After "refill" the dictionary itself holds (9, 9)
    // here.
    EXPECT_EQ(cellAt(5), (std::vector<int>{2, 77}));
    // Place 9 was missing when the call began, so it goes out with the default although "refill"
    // has since filled it.
    EXPECT_EQ(cellAt(9), (std::vector<int>{1, 0xFFFF})) << "nothing the script added";
  }
}

// An index outside the two layouts gives an empty list and no error. Layout 0 is a flat list of
// numbers and layout 1 a list of pairs, of which the first, the eleventh and the last are sampled.
TEST_F(PlayerModuleTest, RouletteLayout) {
  EXPECT_EQ(Call("player.GetRouletteData(2)"), "[]");
  EXPECT_EQ(Call("player.GetRouletteData(-1)"), "[]");
  EXPECT_EQ(Call("player.GetRouletteData(0)"), "[325, 105, 75, 40, 25, 10]");
  EXPECT_EQ(Call("len(player.GetRouletteData(1))"), "20");
  EXPECT_EQ(
      Call("(player.GetRouletteData(1)[0], player.GetRouletteData(1)[10], player.GetRouletteData(1)[19])"),
      "([25, 46], [245, 266], [25, 90])");
}

TEST_F(PlayerModuleTest, ItemChecksWithoutRecordsFailWithTheirText) {
  // Cell 7 stays empty (no record for vnum 0); cell 8 holds a sword; the scroll, stone or key vnum
  // has no record.
  Put(SItemPos(INVENTORY, 8), kSword);
  struct Case {
    const char* call;
    const char* failure;  // null: no failure logged
    const char* answer;
  };
  // The search is case-sensitive, and the texts differ: CanAttachRavok writes "can't" where the
  // others write "Can't". The row still answers None to the script; the failure appears in the
  // log. The grade of the sword in cell 8 shows that a cell with a record logs nothing.
  const Case kCases[] = {
      {"player.IsValuableItem(7)", "RuntimeError: Can't find item data", "None"},
      {"player.GetItemGrade(1, 7)", "RuntimeError: Can't find item data", "None"},
      {"player.CanDetach(99999, 8)", "RuntimeError: Can't find item data", "None"},
      {"player.CanUnlock(99999, 8)", "RuntimeError: Can't find item data", "None"},
      {"player.CanAttachRavok(99999, 8)", "RuntimeError: can't find item data", "None"},
      {"player.CanAttachRavok(11, 1, 7)", "RuntimeError: can't find item data", "None"},
      {"player.GetItemGrade(8)", nullptr, "0"},
      // Where the rule gives a neutral answer instead.
      {"player.CanRefine(99999, 8)", nullptr, "0"},
      {"player.CanRefine(99998, 230)", nullptr, "6"},  // equipped: before any record
      {"player.GetISellItemPrice(7)", nullptr, "0"},
      {"player.GetItemLink(7)", nullptr, "''"},
      {"player.CanAttachToCombMediumSlot(0, 1, 7)", nullptr, "0"},
  };
  for (const Case& c : kCases) {
    std::string answer;
    const std::string log = Traced(c.call, &answer);
    EXPECT_EQ(answer, c.answer) << c.call;
    if (c.failure) {
      EXPECT_NE(log.find(c.failure), std::string::npos) << c.call << ": " << log;
    } else {
      // Other output may be in the log; only a RuntimeError counts against the row.
      EXPECT_EQ(log.find("RuntimeError"), std::string::npos) << c.call << ": " << log;
    }
  }
}

TEST_F(PlayerModuleTest, EmotionIconsAreImageHandlesAndTheFirstStays) {
  CResourceManager& resources = CResourceManager::Instance();
  // Teaches the resource manager to make an image for the tga ending. The lambda captures nothing,
  // so it converts to the plain function pointer wanted here.
  resources.RegisterResourceNewFunctionPointer(
      "tga", [](const char* path) -> CResource* { return new CGraphicImage(path); });
  // Before an icon is registered the handle is 0, and since handles are Python longs it prints as
  // 0L.
  EXPECT_EQ(Call("player.GetEmotionIconImage(4)"), "0L");
  ASSERT_EQ(Call("player.RegisterEmotionIcon(4, 'd:/icons/angry.tga')"), "None");
  ASSERT_EQ(Call("player.RegisterEmotionIcon(4, 'd:/icons/other.tga')"), "None");
  // The txt file does not give an image, so emotion 5 keeps the handle 0 although the call itself
  // answers None like the others.
  ASSERT_EQ(Call("player.RegisterEmotionIcon(5, 'd:/icons/not_an_image.txt')"), "None");
  ASSERT_TRUE(Run("icon = player.GetEmotionIconImage(4)"));
  const long long id = std::stoll(ScriptWorld::Get().Eval("icon"));
  CGraphicImage* image = player_->GetEmotionIconImage(4);
  ASSERT_NE(image, nullptr);
  // The second registration for emotion 4 did not replace the first: the name is that of angry.tga
  // as the resource manager knows it.
  EXPECT_STREQ(image->GetFileName(), resources.GetResourcePointer("d:/icons/angry.tga")->GetFileName());
  // The handle names the image in the registry, not its address.
  EXPECT_NE(id, reinterpret_cast<intptr_t>(image));
  EXPECT_EQ(CScriptHandleRegistry::Instance().Find(id, SCRIPT_HANDLE_IMAGE), image);
  // Asking again gives the same handle; a new one is not issued per call.
  EXPECT_EQ(Call("player.GetEmotionIconImage(4) == icon"), "True");
  EXPECT_EQ(Call("player.GetEmotionIconImage(5)"), "0L");
  // The handle registry and the resource manager live on after this test, so both entries made
  // here are taken back.
  CScriptHandleRegistry::Instance().Unregister(image);
  resources.RegisterResourceNewFunctionPointer("tga", nullptr);
}

TEST_F(PlayerModuleTest, ThePhoneAttackDirectionAndCameraMode) {
  // Both are globals of the program, so the test sets a known start instead of relying on what ran
  // before.
  g_bNerimAtkDir = false;
  g_fNerimAtkRot = 0.0f;
  struct Case {
    const char* call;
    bool set;
    float rotation;
  };
  // Each row starts from the state the row before left. An angle from 0 up sets the flag and is
  // brought below 360 (400 - 360 = 40, 360 becomes 0). A negative one clears the flag and keeps
  // the last angle. A missing, non-number or NaN argument leaves both as they were.
  const Case kCases[] = {
      {"player.NerimAttackDirection(400)", true, 40.0f},
      {"player.NerimAttackDirection(-1)", false, 40.0f},  // cleared; the angle stays
      {"player.NerimAttackDirection(360)", true, 0.0f},
      {"player.NerimAttackDirection(-0.5)", false, 0.0f},
      {"player.NerimAttackDirection(90.5)", true, 90.5f},
      {"player.NerimAttackDirection()", true, 90.5f},  // a bad call changes nothing
      {"player.NerimAttackDirection(float('nan'))", true, 90.5f},
      {"player.NerimAttackDirection('north')", true, 90.5f},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Call(c.call), "None") << c.call;
    EXPECT_EQ(g_bNerimAtkDir, c.set) << c.call;
    EXPECT_FLOAT_EQ(g_fNerimAtkRot, c.rotation) << c.call;
  }
  EXPECT_EQ(Call("player.IsCameraMode()"), "0");
  // Leaves no attack direction set for the tests that follow.
  g_bNerimAtkDir = false;
}

TEST_F(PlayerModuleTest, PartyQuickSlotsAndSkillsThroughTheRows) {
  // The member is entered under its player id first; linking then ties id 71 to a character's VID,
  // and the updates go by the id again. Scripts ask with the VID in some rows and with the id in
  // others.
  player_->AppendPartyMember(71, "Kara");
  player_->LinkPartyMember(71, kMonsterVID);
  player_->UpdatePartyMemberInfo(71, 1, 80);
  player_->UpdatePartyMemberAffect(71, 6, -3);
  struct Case {
    const char* call;
    const char* answer;
  };
  // The rows run in order. "a or b" runs both calls, because the setter answers None, which counts
  // as false: skill 5 has no slot until SetSkill puts it in slot 3, two rows later. For a member
  // that is not there, the affects are a plain 0 and not a tuple of seven.
  const Case kCases[] = {
      {"player.IsPartyMember(200)", "1"},
      {"player.IsPartyLeader(200)", "1"},
      {"player.IsPartyLeader(201)", "0"},
      {"player.PartyMemberVIDToPID(200)", "71"},
      {"player.GetPartyMemberHPPercentage(71)", "80"},
      {"player.GetPartyMemberAffects(71)", "(0, 0, 0, 0, 0, 0, -3)"},
      {"player.GetPartyMemberAffects(72)", "0"},
      {"player.GetPartyMemberState(72)", "0"},
      {"player.SetQuickPage(-7) or player.GetQuickPage()", "1"},
      {"player.GetSkillSlotIndex(5)", "None"},
      {"player.SetSkill(3, 5) or player.GetSkillSlotIndex(5)", "3"},
      {"player.GetSkillIndex(3)", "5"},
      {"player.GetSkillCoolTime(3)[0]", "0.0"},
      {"player.AffectIndexToSkillIndex(9999)", "0"},
      {"player.GetJob()", "0"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;
}

TEST_F(PlayerModuleTest, MoveToDirectionCancelsFishingFirst) {
  // A second character with a rod, since the fixture's main character carries a weapon. It becomes
  // the main one below, in the manager and in the player.
  CInstanceBase::SCreateData data = CharacterWorld::Player(kFisherVID, 2000, 2000);
  data.m_dwWeapon = characters::kRod;
  CInstanceBase* fisher = world_->Create(data);
  ASSERT_NE(fisher, nullptr);
  world_->manager().mainVID = kFisherVID;
  player_->SetMainCharacterIndex(kFisherVID);
  ASSERT_TRUE(fisher->IsFishingMode());
  fisher->StartFishing(0.0f);
  // Starting to fish plays out over time. The frames let the character reach the fishing state
  // that is asserted next; without it the row would simply walk.
  world_->Frames(60);
  ASSERT_TRUE(fisher->GetGraphicThingInstanceRef().IsFishing());
  // Drops what was sent up to here, so the first byte read below belongs to MoveToDirection.
  stream_->DropSent();

  // The first call only pulls the line in: one fishing request, no step.
  ASSERT_EQ(Call("player.MoveToDirection(450)"), "None");
  const net::Bytes sent = stream_->TakeSent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], HEADER_CG_FISHING);
  world_->Frames(3);
  // A few frames pass first, so that a step, had one been ordered, would show.
  EXPECT_FALSE(fisher->IsWalking());

  // Not fishing: the character walks.
  CInstanceBase* walker = world_->manager().instances[kMainVID];
  // Back to the fixture's main character, which is not fishing, again in both places.
  world_->manager().mainVID = kMainVID;
  player_->SetMainCharacterIndex(kMainVID);
  ASSERT_FALSE(walker->IsWalking());
  ASSERT_EQ(Call("player.MoveToDirection(-90)"), "None");
  world_->Frames(3);
  // The same row with -90 now walks, so angles below 0 are taken, as is the 450 above 360 before.
  EXPECT_TRUE(walker->IsWalking());
  // A word and an infinite angle both answer None; neither raises an error in the script.
  EXPECT_EQ(Call("player.MoveToDirection('east')"), "None");
  EXPECT_EQ(Call("player.MoveToDirection(float('inf'))"), "None");
}

TEST_F(PlayerModuleTest, InputRowsAndTheirArgumentFailures) {
  struct Case {
    const char* call;
    const char* failure;  // logged; null: none
    const char* answer;
  };
  // Three manners of refusing a bad call: a text in the log with None, a TypeError, or None
  // without a word. The mouse rows run in order, so the 2 is the camera function that the row
  // before has just set.
  const Case kCases[] = {
      {"player.SetAttackKeyState()", "playerSetAttackKeyState(isPressed) - There is no first argument",
       "None"},
      {"player.SetSingleDIKKeyState()",
       "playerSetSingleDIKKeyState(eDIK, isPressed) - There is no first argument", "None"},
      {"player.SetSingleDIKKeyState(17)",
       "playerSetSingleDIKKeyState(eDIK, isPressed) - There is no second argument", "None"},
      {"player.ClickSkillSlot('one')", nullptr, "TypeError"},
      {"player.ChangeCurrentSkillNumberOnly()", nullptr, "TypeError"},
      {"player.SetQuickCameraMode(None)", nullptr, "TypeError"},
      {"player.UseGuildSkill('one')", nullptr, "None"},
      {"player.SetMouseFunc(player.MBT_RIGHT, player.MBF_CAMERA)", nullptr, "None"},
      {"player.GetMouseFunc(player.MBT_RIGHT)", nullptr, "2"},
      {"player.SetAutoCameraRotationSpeed(float('nan'))", nullptr, "None"},
      {"player.NerimAutoFarmCount()", nullptr, "0"},
      {"player.NerimAutoFarmClear()", nullptr, "None"},
  };
  for (const Case& c : kCases) {
    std::string answer;
    const std::string log = Traced(c.call, &answer);
    EXPECT_EQ(answer, c.answer) << c.call;
    if (c.failure) {
      EXPECT_NE(log.find(c.failure), std::string::npos) << c.call << ": " << log;
    }
  }
  // The queue's rows see what the stone queue holds.
  ASSERT_NE(world_->Create(CharacterWorld::Stone(300, 1200, 1200)), nullptr);
  // Queues the stone from C++, so the script's count is checked against the player's own queue and
  // not against another row.
  player_->AutoFarmQuqueSet(true, 300);
  EXPECT_EQ(Call("player.NerimAutoFarmCount()"), "1");
  ASSERT_EQ(Call("player.NerimAutoFarmClear()"), "None");
  EXPECT_EQ(Call("player.NerimAutoFarmCount()"), "0");
  // The nearby search: (added, queue size, limit); a queued stone is not added twice.
  ASSERT_NE(world_->Create(CharacterWorld::Stone(301, 1300, 1200)), nullptr);
  world_->Frames(1);
  // The queue was cleared, so stone 300 counts as new along with 301: two added, two in the queue,
  // room for three. The second call finds the same two stones, adds none and leaves the size at 2.
  EXPECT_EQ(Call("player.NerimAutoFarmNearby(5000)"), "(2, 2, 3)");
  EXPECT_EQ(Call("player.NerimAutoFarmNearby(5000)"), "(0, 2, 3)");
  EXPECT_EQ(Call("player.NerimAutoFarmNearby('far')"), "None");
}

// Monster 300 + i stands 100 * (10 - i) away: 300 is at 1000 and 309 at 100. Changing a position
// changes the order expected below.
TEST_F(PlayerModuleTest, NearbyEnemiesNearestFirstAtMostEight) {
  // The fixture's monster stands 500 away; ten more east of the main character 100 apart (309 the
  // nearest), one dead, one far.
  for (DWORD i = 0; i < 10; ++i)
    ASSERT_NE(
        world_->Create(CharacterWorld::Monster(300 + i, 101, 1000 + 100 * static_cast<LONG>(10 - i), 1000)),
        nullptr);
  world_->manager().instances[309]->Die();  // 100 away, but dead
  // 8000 away, outside the largest range asked for.
  ASSERT_NE(world_->Create(CharacterWorld::Monster(320, 101, 9000, 1000)), nullptr);
  ASSERT_NE(world_->Create(CharacterWorld::Player(321, 1050, 1000)), nullptr);  // not attackable in peace
  // Lets the world take in the new characters and the death before anything is searched.
  world_->Frames(2);
  struct Case {
    const char* call;
    const char* answer;
  };
  // Within 350 there are 308 at 200 and 307 at 300; 309 at 100 is dead. Within 2000 ten are alive,
  // nine of the row and the fixture's monster, so 301 and 300, the farthest, fall outside the
  // eight. Within 50 there is just the other player, who may not be attacked.
  const Case kCases[] = {
      {"player.NerimNearbyEnemies(350)", "(308, 307)"},
      // 200 and 305 both stand 500 away: the lower VID first.
      {"player.NerimNearbyEnemies(2000)", "(308, 307, 306, 200, 305, 304, 303, 302)"},
      {"player.NerimNearbyEnemies(50)", "()"},
      {"player.NerimNearbyEnemies('far')", "None"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;
  player_->SetMainCharacterIndex(555);
  // Without a main character there is no centre to search from, and the answer is the empty tuple,
  // not None.
  EXPECT_EQ(Call("player.NerimNearbyEnemies(2000)"), "()");
}

}  // namespace player_module_test
}  // namespace nerim::test::player
