// The item module from Python 2.7 over the ground items' world: its 44 methods in table order and its
// 343 constant registrations (four names twice), the answers before any selection (the message of
// each, logged, and None), the selection rules (60001 as the fallback, SelectItemWiki's 1 or 0, a
// missing number reading the item selected before), the bonuses with the two-handed decrease, values,
// sockets and sizes, the bonus-to-status map, the name search (lower-cased names, the text as given,
// names read within their field), the icon handles of the registry (an instance deleted, through either
// module's deleter, while another call holds it waits for the safe point), and the ground items' calls.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "GameSwitches.h"
#include "GroundItemsFixture.h"
#include "ItemData.h"
#include "ItemManager.h"
#include "NetScripts.h"
#include "PythonGraphicImageModule.h"
#include "PythonItemModule.h"
#include "PythonMain.h"
#include "PythonSkillModule.h"
#include "ScriptHandle.h"

namespace nerim::test::items {
namespace {

// repr() of the expression's value, or the name of the exception it raised.
std::string ItemCall(const std::string& expression) {
  if (!net::RunScript("try:\n    r = repr(" + expression +
                      ")\nexcept Exception as e:\n    r = type(e).__name__\n"))
    return "<failed>";
  return PyEval("r");
}

constexpr DWORD kTwoHanded = 3001, kOtherWeapon = 3002, kRavokStone = 3003, kLongName = 3004,
                kSwordfish = 3005;

class ItemModuleTest : public GroundItemsTest {
 protected:
  void SetUp() override {
    GroundItemsTest::SetUp();
    static const bool started = [] {
      initItem();
      initskill();
      initgrpImage();
      return net::RunScript("import item, skill, grpImage");
    }();
    ASSERT_TRUE(started);
  }

  // A record of the table's, made for one test.
  static CItemData::SItemTable_r156& Add(DWORD vnum, BYTE type, BYTE subType, const char* name) {
    static CItemData::SItemTable_r156 record;
    std::memset(&record, 0, sizeof record);
    record.dwVnum = vnum;
    record.bType = type;
    record.bSubType = subType;
    std::strncpy(record.szLocaleName, name, sizeof record.szLocaleName);
    std::strncpy(record.szName, name, sizeof record.szName);
    return record;
  }
  static void Keep(const CItemData::SItemTable_r156& record) {
    CItemManager::Instance().MakeItemData(record.dwVnum)->SetItemTableData(&record);
  }
};

TEST_F(ItemModuleTest, TheMethodsInTheirOrderAndTheConstants) {
  EXPECT_EQ(ItemCall("len([m for m in dir(item) if callable(getattr(item, m))])"), "44");
  EXPECT_EQ(
      ItemCall("len([n for n in dir(item) if not callable(getattr(item, n)) and not n.startswith('_')])"),
      "339")
      << "343 registrations, four of them twice";
  std::set<std::string> names;
  for (const auto& constant : item_module_constants::kItemConstants) {
    names.insert(constant.name);
    EXPECT_EQ(ItemCall(std::string("item.") + constant.name), std::to_string(constant.value))
        << constant.name;
  }
  EXPECT_EQ(names.size(), 339u);
  const struct {
    const char* name;
    const char* value;
  } kSamples[] = {
      {"USESOUND_PORTAL", "7"},
      {"DROPSOUND_DEFAULT", "0"},
      {"EQUIPMENT_GLOVE", "251"},
      {"ITEM_TYPE_MEDIUM", "36"},
      {"ITEM_TYPE_COSTUME", "28"},
      {"ITEM_TYPE_PET", "35"},
      {"WEAPON_QUIVER", "9"},
      {"USE_TIME_CHARGE_FIX", "28"},
      {"LIMIT_MAX_NUM", "2"},
      {"ANTIFLAG_SAFEBOX", "131072"},
      {"ITEM_ANTIFLAG_MAIL", "268435456"},
      {"ITEM_FLAG_APPLICABLE", "16384"},
      {"WEARABLE_PENDANT", "32768"},
      {"APPLY_ATTBONUS_UNDEAD", "21"},
      {"APPLY_MOUNT", "118"},
      {"PET_PRIMIUM_FEEDSTUFF", "13"},
      {"COSTUME_SLOT_END", "248"},
      {"GIFT_BOX_INVENTORY_SLOT_START", "1026"},
  };
  for (const auto& sample : kSamples)
    EXPECT_EQ(ItemCall(std::string("item.") + sample.name), sample.value) << sample.name;
  EXPECT_EQ(ItemCall("hasattr(item, 'WEAPON_8')"), "False");
  // The table's order: the first, the last and a few between.
  const std::vector<std::string> order = {"SetUseSoundFileName", "SelectItem", "GetIconInstance",
                                          "DeleteIconInstance",  "Pick",       "GetItemsByName",
                                          "GetRefinedVnum"};
  for (const std::string& name : order) EXPECT_EQ(ItemCall("callable(item." + name + ")"), "True") << name;
}

TEST_F(ItemModuleTest, EachMessageBeforeAnySelection) {
  const struct {
    const char* call;
    const char* message;
  } kCases[] = {
      {"GetItemName()", "no selected item data"},
      {"GetItemDescription()", "no selected item data"},
      {"GetItemSummary()", "no selected item data"},
      {"GetIconImage()", "no selected item data"},
      {"GetIconImageFileName()", "no selected item data"},
      {"GetItemSize()", "no selected item data"},
      {"GetItemType()", "no selected item data"},
      {"GetItemSubType()", "no selected item data"},
      {"GetIBuyItemPrice()", "no selected item data"},
      {"GetISellItemPrice()", "no selected item data"},
      {"IsAntiFlag(1)", "no selected item data"},
      {"IsFlag(1)", "no selected item data"},
      {"IsWearableFlag(1)", "no selected item data"},
      {"Is1GoldItem()", "no selected item data"},
      {"GetLimit(0)", "Not yet select item data"},
      {"GetAffect(0)", "Not yet select item data"},
      {"GetValue(0)", "Not yet select item data"},
      {"GetSocket(0)", "Not yet select item data"},
      {"GetIconInstance()", "Not yet select item data"},
      {"GetUseType(4242)", "Can't find select item data"},
      {"IsEquipmentVID(4242)", "Not yet select item data"},
      {"IsRefineScroll(4242)", "Can't find select item data"},
      {"IsDetachScroll(4242)", "Can't find select item data"},
      {"IsKey(4242)", "Can't find select item data"},
      {"IsRavok(4242)", "Can't find select item data"},
      {"CanAddToQuickSlotItem(4242)", "Can't find select item data"},
      {"GetRefineSet()", "Can't find select item data"},
      {"GetRefinedVnum()", "Can't find select item data"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.call);
    const std::string log = Traced([&] { EXPECT_EQ(ItemCall(std::string("item.") + c.call), "None"); });
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
  // Silent failures and bad arguments.
  const struct {
    const char* call;
    const char* answer;
  } kQuiet[] = {
      {"item.GetItemNameByVnum(4242)", "None"},
      {"item.CheckAffect(1)", "None"},
      {"item.CheckAffect(1, 2, 3)", "None"},
      {"item.CheckAffect(1, 2)", "0"},
      {"item.SelectItem()", "TypeError"},
      {"item.SelectItem('1')", "TypeError"},
      {"item.GetValue()", "TypeError"},
      {"item.GetItemsByName(5)", "TypeError"},
      {"item.Pick()", "-1"},
      {"item.GetAffectDuration(1)", "0"},
      {"item.GetSocketCountByVnum(4242)", "0"},
  };
  for (const auto& q : kQuiet) EXPECT_EQ(ItemCall(q.call), q.answer) << q.call;
}

TEST_F(ItemModuleTest, SelectionRules) {
  Keep(Add(kRavokStone, 10, 0, "Ravok"));
  const struct {
    const char* call;
    const char* answer;
  } kSteps[] = {
      {"item.SelectItem(4242)", "None"},
      {"item.GetItemName()", "'Bag'"},  // the fallback 60001
      {"item.SelectItem(1001)", "None"},
      {"item.GetItemName()", "'Sword'"},
      {"item.SelectItemWiki(4242)", "0"},
      {"item.GetItemName()", "'Sword'"},  // no fallback: the selection stays
      {"item.SelectItemWiki(2007)", "1"},
      {"item.GetItemName()", "'Pebble'"},  // a range item
      {"item.IsRavok(3003)", "1"},
      {"item.IsRavok(4242)", "1"},  // reads the item selected before
      {"item.IsEquipmentVID(4242)", "0"},
      {"item.IsEquipmentVID(1002)", "1"},
      {"item.IsRefineScroll(1013)", "1"},
      {"item.GetUseType(1013)", "'USE_TUNING'"},
      {"item.GetUseType(1001)", "'NOT_USE_TYPE'"},
      {"item.CanAddToQuickSlotItem(1009)", "1"},
      {"item.GetItemNameByVnum(1003)", "'Bow'"},
      {"item.GetItemName()", "'Potion'"},  // GetItemNameByVnum leaves the selection
      {"item.GetSocketCountByVnum(1003)", "0"},
  };
  for (const auto& step : kSteps) EXPECT_EQ(ItemCall(step.call), step.answer) << step.call;
}

TEST_F(ItemModuleTest, BonusesValuesSocketsAndSizes) {
  const int saved = TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE;
  TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE = 2;
  CItemData::SItemTable_r156& twoHanded = Add(kTwoHanded, 1, 3, "Greatsword");
  twoHanded.aApplies[0] = {7, 20};
  twoHanded.aApplies[1] = {1, 500};
  twoHanded.aLimits[1] = {1, 30};
  twoHanded.alValues[5] = 77;
  twoHanded.alSockets[2] = -9;
  twoHanded.bSize = 3;
  twoHanded.dwIBuyItemPrice = 0xFFFFFFFF;
  twoHanded.dwRefinedVnum = 3011;
  twoHanded.wRefineSet = 12;
  twoHanded.bGainSocketPct = 2;
  Keep(twoHanded);
  CItemData::SItemTable_r156& other = Add(kOtherWeapon, 1, 0, "Blade");
  other.aApplies[0] = {7, 20};
  Keep(other);
  const struct {
    const char* call;
    const char* answer;
  } kSteps[] = {
      {"item.SelectItem(3001)", "None"},
      {"item.GetAffect(0)", "(7, 18)"},   // attack speed of a two-handed weapon: 20 - 2
      {"item.GetAffect(1)", "(1, 500)"},  // another bonus unchanged
      {"item.GetAffect(2)", "(0, 0)"},
      {"item.GetAffect(3)", "None"},
      {"item.GetAffect(257)", "(1, 500)"},  // the index's low byte
      {"item.GetLimit(1)", "(1, 30)"},
      {"item.GetLimit(2)", "None"},
      {"item.GetValue(5)", "77"},
      {"item.GetValue(6)", "0"},
      {"item.GetSocket(2)", "-9"},
      {"item.GetSocket(3)", "-1"},
      {"item.GetItemSize()", "(1, 3)"},
      {"item.GetIBuyItemPrice()", "4294967295"},
      {"item.GetRefinedVnum()", "3011"},
      {"item.GetRefineSet()", "12"},
      {"item.GetSocketCountByVnum(3001)", "2"},
      {"item.SelectItem(3002)", "None"},
      {"item.GetAffect(0)", "(7, 20)"},  // another weapon type unchanged
  };
  for (const auto& step : kSteps) EXPECT_EQ(ItemCall(step.call), step.answer) << step.call;
  TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE = saved;
}

TEST_F(ItemModuleTest, TheBonusToStatusMap) {
  const struct {
    int type;
    const char* point;
  } kCases[] = {{-1, "0"},    {121, "0"}, {51, "0"},  {1, "6"},   {7, "17"},
                {120, "163"}, {0, "0"},   {59, "54"}, {106, "49"}};
  for (const auto& c : kCases)
    EXPECT_EQ(ItemCall("item.GetApplyPoint(" + std::to_string(c.type) + ")"), c.point) << c.type;
}

TEST_F(ItemModuleTest, TheNameSearch) {
  Keep(Add(kSwordfish, 5, 0, "SWORDFISH"));
  // A name that fills its 25-byte field; the byte after it (the type) reads as 'x'.
  CItemData::SItemTable_r156& full = Add(kLongName, 'x', 0, "");
  std::memcpy(full.szLocaleName, "SwordSwordSwordSwordSword", 25);
  Keep(full);
  const struct {
    const char* text;
    const char* answer;
  } kCases[] = {
      {"swo", "[1001, 3004, 3005]"},
      {"Swo", "[]"},  // the text is not lower-cased
      {"sw", "[1001, 1010, 3004, 3005]"},
      {"swordswordswordswordsword", "[3004]"},
      {"swordswordswordswordswordx", "[]"},  // nothing is read past the field
      {"zzz", "[]"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(ItemCall(std::string("item.GetItemsByName('") + c.text + "')"), c.answer) << c.text;
  std::string everything = "[";
  for (const auto& [vnum, item] : CItemManager::Instance().GetItemMap())
    if (item->GetTable()) everything += (everything.size() > 1 ? ", " : "") + std::to_string(vnum);
  EXPECT_EQ(ItemCall("item.GetItemsByName('')"), everything + "]");
}

TEST_F(ItemModuleTest, IconHandlesAreTheRegistrysOnly) {
  EXPECT_EQ(ItemCall("item.SelectItem(1001)"), "None");
  const std::string image = ItemCall("item.GetIconImage()");
  EXPECT_NE(image, "0");
  EXPECT_EQ(ItemCall("item.GetIconImage()"), image) << "one handle a picture";
  EXPECT_EQ(ItemCall("item.GetIconImageFileName()"), "'icon\\\\item\\\\01001.tga'")
      << "as the resource names it";
  ASSERT_TRUE(net::RunScript("icon = item.GetIconInstance()"));
  EXPECT_NE(PyEval("icon"), "0");
  EXPECT_EQ(ItemCall("item.DeleteIconInstance(icon)"), "None");
  EXPECT_EQ(ItemCall("item.DeleteIconInstance(icon)"), "ValueError") << "deleted twice";
  EXPECT_EQ(ItemCall("item.DeleteIconInstance(icon + 1000)"), "ValueError") << "a forged id";
  EXPECT_EQ(ItemCall("item.DeleteIconInstance(" + image + ")"), "TypeError") << "a picture is no instance";
  EXPECT_EQ(ItemCall("item.DeleteIconInstance(0)"), "None");
}

// A number whose conversion deletes an icon instance through one of the deleters, and with remake
// makes a new instance at once (the pool hands out the slot freed last).
constexpr const char* kDeletingNumber = R"(
class Deleting(object):
    def __init__(self, delete, handle, remake):
        self.delete, self.handle, self.remake = delete, handle, remake
    def __float__(self):
        self.delete(self.handle)
        if self.remake:
            global later
            later = item.GetIconInstance()
        return 5.0
)";

TEST_F(ItemModuleTest, AnIconDeletedWhileAnotherCallHoldsItIsFreedAfterThatCall) {
  ASSERT_TRUE(net::RunScript(kDeletingNumber));
  ASSERT_EQ(ItemCall("item.SelectItem(1001)"), "None");
  CScriptHandleRegistry& registry = CScriptHandleRegistry::Instance();
  const auto handle = [](const char* name) { return std::stoll(PyEval(name)); };
  for (const char* deleter : {"item.DeleteIconInstance", "skill.DeleteIconInstance"}) {
    for (const bool remake : {false, true}) {
      SCOPED_TRACE(std::string(deleter) + (remake ? ", a new instance made" : ""));
      ASSERT_TRUE(net::RunScript("icon = item.GetIconInstance()\nlater = 0\n"));
      void* held = registry.Find(handle("icon"), SCRIPT_HANDLE_IMAGE_INSTANCE);
      ASSERT_NE(held, nullptr);
      // grpImage.SetPosition has the instance when it converts its x, which deletes it.
      EXPECT_EQ(ItemCall(std::string("grpImage.SetPosition(icon, Deleting(") + deleter + ", icon, " +
                         (remake ? "True" : "False") + "), 7)"),
                "None");
      EXPECT_EQ(registry.Find(handle("icon"), SCRIPT_HANDLE_IMAGE_INSTANCE), nullptr) << "the handle is gone";
      EXPECT_EQ(registry.GetReleasedCount(), 1u) << "the instance waits for the safe point";
      if (remake) {
        void* later = registry.Find(handle("later"), SCRIPT_HANDLE_IMAGE_INSTANCE);
        ASSERT_NE(later, nullptr);
        EXPECT_NE(later, held) << "the new instance is not made where the held one lies";
        EXPECT_EQ(ItemCall("item.DeleteIconInstance(later)"), "None");
      }
      registry.FreeReleased();
      EXPECT_EQ(registry.GetReleasedCount(), 0u);
      EXPECT_EQ(ItemCall("item.DeleteIconInstance(icon)"), "ValueError");
    }
  }
}

TEST_F(ItemModuleTest, TheGroundItemsThroughTheModule) {
  items().CreateItem(5, kSword, 100, 100, 0, false);
  EXPECT_EQ(ItemCall("item.Pick()"), "-1") << "before any update";
  world().tails().picked = 5;
  EXPECT_EQ(ItemCall("item.Update()"), "None");
  EXPECT_EQ(ItemCall("item.Pick()"), "5") << "the name under the cursor";
  EXPECT_EQ(ItemCall("item.Render()"), "None");
  EXPECT_EQ(ItemCall("item.DeleteItem(5)"), "None");
  EXPECT_TRUE(items().GetGroundItems().empty());
  EXPECT_EQ(ItemCall("item.SetUseSoundFileName(8, 'x.wav')"), "None");
  EXPECT_EQ(ItemCall("item.SetUseSoundFileName(7, 'sound/ui/drop.wav')"), "None");
  EXPECT_EQ(items().GetUseSoundFileName(7), "sound/ui/drop.wav");
  const std::string log =
      Traced([] { EXPECT_EQ(ItemCall("item.SetDropSoundFileName(3, 'sound/ui/drop.wav')"), "None"); });
  EXPECT_NE(log.find("SetDropSoundFile 3 : sound/ui/drop.wav"), std::string::npos);
}

}  // namespace
}  // namespace nerim::test::items
