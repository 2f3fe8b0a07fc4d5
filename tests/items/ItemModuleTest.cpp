// The item module from Python 2.7 over the ground items' world: its 44 methods in table order and its
// 343 constant registrations (four names twice) against the lists the scripts know, the answers before any selection (the message of
// each, logged, and None), the selection rules (60001 as the fallback, SelectItemWiki's 1 or 0, a
// missing number reading the item selected before), the bonuses with the two-handed decrease, values,
// sockets and sizes, the bonus-to-status map, the name search (lower-cased names, the text as given,
// names read within their field), the icon handles of the registry (an instance deleted, through either
// module's deleter, while another call holds it waits for the safe point), and the ground items' calls.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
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
  // The expression is pasted into the script as it stands, so quotes and backslashes in it are
  // Python source. The answer travels through the global r, because RunScript itself tells only
  // whether the script ran. An exception raised by the expression is caught and becomes its type's
  // name, so "TypeError" is an ordinary answer here.
  if (!net::RunScript("try:\n    r = repr(" + expression +
                      ")\nexcept Exception as e:\n    r = type(e).__name__\n"))
    return "<failed>";
  // r and other globals that scripts set outlive the call. The icon tests rely on this when one
  // script sets icon and a later expression reads it.
  return PyEval("r");
}

using Constants = std::vector<std::pair<std::string, long>>;

// Rows are appended and repeats are kept, so the vector preserves both the order and the
// duplicates that the constants test compares. A map would lose both.
void Add(Constants* to, std::initializer_list<std::pair<const char*, long>> rows) {
  for (const auto& [name, value] : rows) to->push_back({name, value});
}

// Names valued first, first + 1, ...
void AddCounted(Constants* to, long first, std::initializer_list<const char*> names) {
  // first is a by-value counter, so each name's place in the list decides its value. Starting at
  // 0, ITEM_TYPE_NONE gets 0, ITEM_TYPE_COSTUME 28 and ITEM_TYPE_MEDIUM 36. A name put in the
  // middle shifts all that follow.
  for (const char* name : names) to->push_back({name, first++});
}

// Names with the prefix, valued bit firstBit, the next bit, ...
void AddBits(Constants* to, const std::string& prefix, int firstBit,
             std::initializer_list<const char*> names) {
  // Each name takes the next bit after the one before it. Starting at bit 21,
  // ITEM_ANTIFLAG_CHANGELOOK is 1 << 21 = 2097152 and ITEM_ANTIFLAG_MAIL, the eighth name, is 1 <<
  // 28 = 268435456. All bits used here stay below 31, so the values are positive even where long
  // has 32 bits.
  for (const char* name : names) to->push_back({prefix + name, 1L << firstBit++});
}

// clang-format off
// The module's methods in their table's order.
const std::vector<std::string> kMethodOrder = {
    "SetUseSoundFileName", "SetDropSoundFileName", "SelectItem", "GetItemName", "GetItemDescription",
    "GetItemSummary", "GetIconImage", "GetIconImageFileName", "GetItemSize", "GetItemType", "GetItemSubType",
    "GetIBuyItemPrice", "GetISellItemPrice", "IsAntiFlag", "IsFlag", "IsWearableFlag", "Is1GoldItem",
    "GetLimit", "GetAffect", "GetValue", "GetSocket", "GetSocketCountByVnum", "GetIconInstance", "GetUseType",
    "DeleteIconInstance", "IsEquipmentVID", "IsRefineScroll", "IsDetachScroll", "IsKey", "IsRavok",
    "CanAddToQuickSlotItem", "Update", "Render", "DeleteItem", "Pick", "GetItemNameByVnum", "CheckAffect",
    "GetAffectDuration", "LoadItemTable", "GetApplyPoint", "GetItemsByName", "SelectItemWiki", "GetRefineSet",
    "GetRefinedVnum"};

// Its constants as the scripts know them, in registration order.
Constants TheModulesConstants() {
  // One list of 18 names serves two prefixes, so ITEM_ANTIFLAG_x and ANTIFLAG_x cannot drift
  // apart: FEMALE is bit 0 and SAFEBOX bit 17 in both. The array behind an initializer_list
  // variable lives as long as the variable, so it is still valid at the second use.
  const std::initializer_list<const char*> kAntiFlags = {
      "FEMALE", "MALE", "WARRIOR", "ASSASSIN", "SURA", "SHAMAN", "GET", "DROP", "SELL", "EMPIRE_A", "EMPIRE_B",
      "EMPIRE_R", "SAVE", "GIVE", "PKDROP", "STACK", "MYSHOP", "SAFEBOX"};
  // The groups below must stay in the order of the module's own table, since the test compares the
  // two as sequences. Moving a group fails the test even when its values are right.
  Constants expected;
  // use-sound slots
  Add(&expected, {
      {"USESOUND_ACCESSORY", 5}, {"USESOUND_ARMOR", 2}, {"USESOUND_BOW", 4}, {"USESOUND_DEFAULT", 1},
      {"USESOUND_WEAPON", 3}, {"USESOUND_POTION", 6}, {"USESOUND_PORTAL", 7}});
  // drop-sound slots
  Add(&expected, {
      {"DROPSOUND_ACCESSORY", 4}, {"DROPSOUND_ARMOR", 1}, {"DROPSOUND_BOW", 3}, {"DROPSOUND_DEFAULT", 0},
      {"DROPSOUND_WEAPON", 2}});
  // equipment cells
  Add(&expected, {
      {"EQUIPMENT_COUNT", 12}, {"EQUIPMENT_HEAD", 226}, {"EQUIPMENT_BODY", 225}, {"EQUIPMENT_WEAPON", 229},
      {"EQUIPMENT_WRIST", 228}, {"EQUIPMENT_SHOES", 227}, {"EQUIPMENT_NECK", 230}, {"EQUIPMENT_EAR", 231},
      {"EQUIPMENT_UNIQUE1", 232}, {"EQUIPMENT_UNIQUE2", 233}, {"EQUIPMENT_ARROW", 234},
      {"EQUIPMENT_SHIELD", 235}, {"EQUIPMENT_BELT", 248}, {"EQUIPMENT_PENDANT", 250}, {"EQUIPMENT_GLOVE", 251}});
  // item types 0 to 36, then the medium's sub-type and the costume type again
  AddCounted(&expected, 0, {
      "ITEM_TYPE_NONE", "ITEM_TYPE_WEAPON", "ITEM_TYPE_ARMOR", "ITEM_TYPE_USE", "ITEM_TYPE_AUTOUSE",
      "ITEM_TYPE_MATERIAL", "ITEM_TYPE_SPECIAL", "ITEM_TYPE_TOOL", "ITEM_TYPE_LOTTERY", "ITEM_TYPE_ELK",
      "ITEM_TYPE_RAVOK", "ITEM_TYPE_CONTAINER", "ITEM_TYPE_FISH", "ITEM_TYPE_ROD", "ITEM_TYPE_RESOURCE",
      "ITEM_TYPE_CAMPFIRE", "ITEM_TYPE_UNIQUE", "ITEM_TYPE_SKILLBOOK", "ITEM_TYPE_QUEST", "ITEM_TYPE_POLYMORPH",
      "ITEM_TYPE_TREASURE_BOX", "ITEM_TYPE_TREASURE_KEY", "ITEM_TYPE_SKILLFORGET", "ITEM_TYPE_GIFTBOX",
      "ITEM_TYPE_PICK", "ITEM_TYPE_HAIR", "ITEM_TYPE_TOTEM", "ITEM_TYPE_BLEND", "ITEM_TYPE_COSTUME",
      "ITEM_TYPE_DS", "ITEM_TYPE_SPECIAL_DS", "ITEM_TYPE_EXTRACT", "ITEM_TYPE_SECONDARY_COIN", "ITEM_TYPE_RING",
      "ITEM_TYPE_BELT", "ITEM_TYPE_PET", "ITEM_TYPE_MEDIUM"});
  // ITEM_TYPE_COSTUME is repeated on purpose. Its 28 has to agree with the place counted for it in
  // the list above, because the script sees a single value for the name.
  Add(&expected, {{"MEDIUM_MOVE_COSTUME_ATTR", 0}, {"ITEM_TYPE_COSTUME", 28}});
  // costume types
  Add(&expected, {
      {"COSTUME_TYPE_BODY", 0}, {"COSTUME_TYPE_HAIR", 1}, {"COSTUME_TYPE_MOUNT", 2}, {"COSTUME_TYPE_ACCE", 3},
      {"COSTUME_TYPE_WEAPON", 4}});
  // costume cells
  Add(&expected, {
      {"COSTUME_SLOT_START", 244}, {"COSTUME_SLOT_COUNT", 4}, {"COSTUME_SLOT_BODY", 244},
      {"COSTUME_SLOT_HAIR", 245}, {"COSTUME_SLOT_MOUNT", 246}, {"COSTUME_SLOT_ACCE", 247},
      {"COSTUME_SLOT_WEAPON", 249}, {"COSTUME_SLOT_END", 248}});
  // inventory ranges
  Add(&expected, {
      {"BELT_INVENTORY_SLOT_START", 287}, {"BELT_INVENTORY_SLOT_COUNT", 64}, {"BELT_INVENTORY_SLOT_END", 351},
      {"SKILL_BOOK_INVENTORY_SLOT_START", 351}, {"UPGRADE_ITEMS_INVENTORY_SLOT_START", 576},
      {"STONE_INVENTORY_SLOT_START", 801}, {"GIFT_BOX_INVENTORY_SLOT_START", 1026}});
  // weapon types
  Add(&expected, {
      {"WEAPON_SWORD", 0}, {"WEAPON_DAGGER", 1}, {"WEAPON_BOW", 2}, {"WEAPON_TWO_HANDED", 3},
      {"WEAPON_BELL", 4}, {"WEAPON_FAN", 5}, {"WEAPON_ARROW", 6}, {"WEAPON_MOUNT_SPEAR", 7},
      {"WEAPON_QUIVER", 9}, {"WEAPON_NUM_TYPES", 10}});
  // use sub-types
  Add(&expected, {
      {"USE_POTION", 0}, {"USE_TALISMAN", 1}, {"USE_TUNING", 2}, {"USE_MOVE", 3}, {"USE_TREASURE_BOX", 4},
      {"USE_MONEYBAG", 5}, {"USE_BAIT", 6}, {"USE_ABILITY_UP", 7}, {"USE_AFFECT", 8}, {"USE_CREATE_STONE", 9},
      {"USE_SPECIAL", 10}, {"USE_POTION_NODELAY", 11}, {"USE_CLEAR", 12}, {"USE_INVISIBILITY", 13},
      {"USE_DETACHMENT", 14}, {"USE_TIME_CHARGE_PER", 27}, {"USE_TIME_CHARGE_FIX", 28}});
  // dragon-soul materials
  Add(&expected, {
      {"MATERIAL_DS_REFINE_NORMAL", 5}, {"MATERIAL_DS_REFINE_BLESSED", 6}, {"MATERIAL_DS_REFINE_HOLLY", 7},
      {"MATERIAL_DS_CHANGE_ATTR", 8}});
  // stone kinds
  Add(&expected, {
      {"RAVOK_NORMAL", 0}, {"RAVOK_GOLD", 1}});
  // limit types
  Add(&expected, {
      {"LIMIT_NONE", 0}, {"LIMIT_LEVEL", 1}, {"LIMIT_STR", 2}, {"LIMIT_DEX", 3}, {"LIMIT_INT", 4},
      {"LIMIT_CON", 5}, {"LIMIT_PCBANG", 6}, {"LIMIT_REAL_TIME", 7}, {"LIMIT_REAL_TIME_START_FIRST_USE", 8},
      {"LIMIT_TIMER_BASED_ON_WEAR", 9}, {"LIMIT_NEWWORLD_LEVEL", 10}, {"LIMIT_TYPE_MAX_NUM", 11},
      {"LIMIT_MAX_NUM", 2}});
  // anti-flags from bit 0
  AddBits(&expected, "ITEM_ANTIFLAG_", 0, kAntiFlags);
  // item flags from bit 0, then the anti-flags again
  AddBits(&expected, "", 0, {
      "ITEM_FLAG_REFINEABLE", "ITEM_FLAG_SAVE", "ITEM_FLAG_STACKABLE", "ITEM_FLAG_COUNT_PER_1GOLD",
      "ITEM_FLAG_SLOW_QUERY", "ITEM_FLAG_RARE", "ITEM_FLAG_UNIQUE", "ITEM_FLAG_MAKECOUNT",
      "ITEM_FLAG_IRREMOVABLE", "ITEM_FLAG_CONFIRM_WHEN_USE", "ITEM_FLAG_QUEST_USE",
      "ITEM_FLAG_QUEST_USE_MULTIPLE", "ITEM_FLAG_QUEST_GIVE", "ITEM_FLAG_LOG", "ITEM_FLAG_APPLICABLE"});
  // The values overlap those of the item flags: ITEM_FLAG_REFINEABLE and ANTIFLAG_FEMALE are both
  // 1. A number alone therefore doesn't tell which set of flags it belongs to.
  AddBits(&expected, "ANTIFLAG_", 0, kAntiFlags);
  // further anti-flags from bit 21
  AddBits(&expected, "", 21, {
      "ITEM_ANTIFLAG_CHANGELOOK", "ITEM_ANTIFLAG_REINFORCE", "ITEM_ANTIFLAG_ENCHANT", "ITEM_ANTIFLAG_ENERGY",
      "ITEM_ANTIFLAG_PETFEED", "ITEM_ANTIFLAG_APPLY", "ITEM_ANTIFLAG_ACCE", "ITEM_ANTIFLAG_MAIL"});
  // wear flags
  Add(&expected, {
      {"WEARABLE_BODY", 1}, {"WEARABLE_HEAD", 2}, {"WEARABLE_FOOTS", 4}, {"WEARABLE_WRIST", 8},
      {"WEARABLE_WEAPON", 16}, {"WEARABLE_NECK", 32}, {"WEARABLE_EAR", 64}, {"WEARABLE_UNIQUE", 128},
      {"WEARABLE_SHIELD", 256}, {"WEARABLE_ARROW", 512}, {"WEARABLE_HAIR", 1024}, {"WEARABLE_ABILITY", 2048},
      {"WEARABLE_PENDANT", 32768}, {"WEARABLE_GLOVE", 65536}});
  // armour sub-types
  Add(&expected, {
      {"ARMOR_BODY", 0}, {"ARMOR_HEAD", 1}, {"ARMOR_SHIELD", 2}, {"ARMOR_WRIST", 3}, {"ARMOR_FOOTS", 4},
      {"ARMOR_NECK", 5}, {"ARMOR_EAR", 6}, {"ARMOR_PENDANT", 7}, {"ARMOR_GLOVE", 8}});
  // sizes
  Add(&expected, {
      {"ITEM_APPLY_MAX_NUM", 3}, {"ITEM_SOCKET_MAX_NUM", 3}});
  // bonus types
  Add(&expected, {
      {"APPLY_NONE", 0}, {"APPLY_STR", 5}, {"APPLY_DEX", 6}, {"APPLY_CON", 3}, {"APPLY_INT", 4},
      {"APPLY_MAX_HP", 1}, {"APPLY_MAX_SP", 2}, {"APPLY_HP_REGEN", 10}, {"APPLY_SP_REGEN", 11},
      {"APPLY_DEF_GRADE_BONUS", 54}, {"APPLY_ATT_GRADE_BONUS", 53}, {"APPLY_ATT_SPEED", 7},
      {"APPLY_MOV_SPEED", 8}, {"APPLY_CAST_SPEED", 9}, {"APPLY_MAGIC_ATT_GRADE", 55},
      {"APPLY_MAGIC_DEF_GRADE", 56}, {"APPLY_SKILL", 51}, {"APPLY_ATTBONUS_ANIMAL", 18},
      {"APPLY_ATTBONUS_UNDEAD", 21}, {"APPLY_ATTBONUS_DEVIL", 22}, {"APPLY_ATTBONUS_HUMAN", 17},
      {"APPLY_BOW_DISTANCE", 52}, {"APPLY_RESIST_BOW", 34}, {"APPLY_RESIST_FIRE", 35},
      {"APPLY_RESIST_ELEC", 36}, {"APPLY_RESIST_MAGIC", 37}, {"APPLY_POISON_PCT", 12}, {"APPLY_SLOW_PCT", 14},
      {"APPLY_STUN_PCT", 13}, {"APPLY_CRITICAL_PCT", 15}, {"APPLY_PENETRATE_PCT", 16},
      {"APPLY_ATTBONUS_ORC", 19}, {"APPLY_ATTBONUS_MILGYO", 20}, {"APPLY_ATTBONUS_UNDEAD", 21},
      {"APPLY_ATTBONUS_DEVIL", 22}, {"APPLY_STEAL_HP", 23}, {"APPLY_STEAL_SP", 24}, {"APPLY_MANA_BURN_PCT", 25},
      {"APPLY_DAMAGE_SP_RECOVER", 26}, {"APPLY_BLOCK", 27}, {"APPLY_DODGE", 28}, {"APPLY_RESIST_SWORD", 29},
      {"APPLY_RESIST_TWOHAND", 30}, {"APPLY_RESIST_DAGGER", 31}, {"APPLY_RESIST_BELL", 32},
      {"APPLY_RESIST_FAN", 33}, {"APPLY_RESIST_WIND", 38}, {"APPLY_REFLECT_MELEE", 39},
      {"APPLY_REFLECT_CURSE", 40}, {"APPLY_POISON_REDUCE", 41}, {"APPLY_KILL_SP_RECOVER", 42},
      {"APPLY_EXP_DOUBLE_BONUS", 43}, {"APPLY_GOLD_DOUBLE_BONUS", 44}, {"APPLY_ITEM_DROP_BONUS", 45},
      {"APPLY_POTION_BONUS", 46}, {"APPLY_KILL_HP_RECOVER", 47}, {"APPLY_IMMUNE_STUN", 48},
      {"APPLY_IMMUNE_SLOW", 49}, {"APPLY_IMMUNE_FALL", 50}, {"APPLY_MAX_STAMINA", 58},
      {"APPLY_ATTBONUS_WARRIOR", 59}, {"APPLY_ATTBONUS_ASSASSIN", 60}, {"APPLY_ATTBONUS_SURA", 61},
      {"APPLY_ATTBONUS_SHAMAN", 62}, {"APPLY_ATTBONUS_MONSTER", 63}, {"APPLY_MALL_ATTBONUS", 64},
      {"APPLY_MALL_DEFBONUS", 65}, {"APPLY_MALL_EXPBONUS", 66}, {"APPLY_MALL_ITEMBONUS", 67},
      {"APPLY_MALL_GOLDBONUS", 68}, {"APPLY_MAX_HP_PCT", 69}, {"APPLY_MAX_SP_PCT", 70},
      {"APPLY_SKILL_DAMAGE_BONUS", 71}, {"APPLY_NORMAL_HIT_DAMAGE_BONUS", 72}, {"APPLY_SKILL_DEFEND_BONUS", 73},
      {"APPLY_NORMAL_HIT_DEFEND_BONUS", 74}, {"APPLY_PC_BANG_EXP_BONUS", 75}, {"APPLY_PC_BANG_DROP_BONUS", 76},
      {"APPLY_RESIST_WARRIOR", 78}, {"APPLY_RESIST_ASSASSIN", 79}, {"APPLY_RESIST_SURA", 80},
      {"APPLY_RESIST_SHAMAN", 81}, {"APPLY_ENERGY", 82}, {"APPLY_COSTUME_ATTR_BONUS", 84},
      {"APPLY_MAGIC_ATTBONUS_PER", 85}, {"APPLY_MELEE_MAGIC_ATTBONUS_PER", 86}, {"APPLY_RESIST_ICE", 87},
      {"APPLY_RESIST_EARTH", 88}, {"APPLY_RESIST_DARK", 89}, {"APPLY_ANTI_CRITICAL_PCT", 90},
      {"APPLY_ANTI_PENETRATE_PCT", 91}, {"APPLY_ATTBONUS_STONE", 119}, {"APPLY_ATTBONUS_BOSS", 120},
      {"APPLY_ACCEDRAIN_RATE", 97}, {"APPLY_ENCHANT_ELECT", 99}, {"APPLY_ENCHANT_FIRE", 100},
      {"APPLY_ENCHANT_ICE", 101}, {"APPLY_ENCHANT_WIND", 102}, {"APPLY_ENCHANT_EARTH", 103},
      {"APPLY_ENCHANT_DARK", 104}, {"APPLY_ATTBONUS_CZ", 105}, {"APPLY_ATTBONUS_INSECT", 106},
      {"APPLY_ATTBONUS_DESERT", 107}, {"APPLY_ATTBONUS_SWORD", 108}, {"APPLY_ATTBONUS_TWOHAND", 109},
      {"APPLY_ATTBONUS_DAGGER", 110}, {"APPLY_ATTBONUS_BELL", 111}, {"APPLY_ATTBONUS_FAN", 112},
      {"APPLY_ATTBONUS_BOW", 113}, {"APPLY_RESIST_HUMAN", 115}, {"APPLY_RESIST_MOUNT_FALL", 116},
      {"APPLY_MOUNT", 118}});
  // the pet type again, then the pet sub-types 0 to 13
  Add(&expected, {{"ITEM_TYPE_PET", 35}});
  AddCounted(&expected, 0, {
      "PET_EGG", "PET_UPBRINGING", "PET_BAG", "PET_FEEDSTUFF", "PET_SKILL", "PET_SKILL_DEL_BOOK",
      "PET_NAME_CHANGE", "PET_EXPFOOD", "PET_SKILL_ALL_DEL_BOOK", "PET_EXPFOOD_PER", "PET_ATTR_DETERMINE",
      "PET_ATTR_CHANGE", "PET_PAY", "PET_PRIMIUM_FEEDSTUFF"});
  return expected;
}
// clang-format on

constexpr DWORD kTwoHanded = 3001, kOtherWeapon = 3002, kRavokStone = 3003, kLongName = 3004,
                kSwordfish = 3005;

// Adds the three script modules and a way to make item records to the ground items' fixture.
// Numbers the tests use without adding them, such as 1001 or 60001, must already be in the item
// manager once the base set-up is done. Tests build a record with Add, fill in further fields, and
// hand it over with Keep.
class ItemModuleTest : public GroundItemsTest {
 protected:
  void SetUp() override {
    // The base set-up comes first; the module functions called below need a running Python
    // interpreter.
    GroundItemsTest::SetUp();
    // A static local is initialised once per process, so the modules are registered and imported a
    // single time however many tests run. The interpreter must therefore outlive each fixture.
    // skill is there for its own icon deleter and grpImage for SetPosition, and the import binds
    // the three names that the scripts use.
    static const bool started = [] {
      initItem();
      initskill();
      initgrpImage();
      return net::RunScript("import item, skill, grpImage");
    }();
    // The remembered result is checked for each test. If the import failed once, every test of
    // this fixture stops here and its body is not run, instead of reporting a string of misleading
    // NameErrors.
    ASSERT_TRUE(started);
  }

  // A record of the table's, made for one test.
  static CItemData::SItemTable_r156& Add(DWORD vnum, BYTE type, BYTE subType, const char* name) {
    // There is one record for all calls, so each Add wipes what the previous one returned, and
    // older references then show the new item. Keep a record before adding the next. Inside the
    // fixture this name also hides the namespace's Add for constants.
    static CItemData::SItemTable_r156 record;
    // Fields a test doesn't set are zero, and the tests count on it: a bonus slot left alone reads
    // as (0, 0).
    std::memset(&record, 0, sizeof record);
    record.dwVnum = vnum;
    record.bType = type;
    record.bSubType = subType;
    // strncpy fills the rest of the field with zeros but adds no terminator to a text as long as
    // the field. The longest name passed here, "Greatsword", has 10 characters against the 25
    // bytes of szLocaleName. A name that fills the field is written separately in the name search
    // test.
    std::strncpy(record.szLocaleName, name, sizeof record.szLocaleName);
    std::strncpy(record.szName, name, sizeof record.szName);
    return record;
  }
  static void Keep(const CItemData::SItemTable_r156& record) {
    // The manager makes the entry for the number and the entry is given the address of the shared
    // static record. Tests that keep two records work only as long as SetItemTableData takes its
    // own copy.
    CItemManager::Instance().MakeItemData(record.dwVnum)->SetItemTableData(&record);
  }
};

// Checks the same lists from two sides: the C++ tables, which have an order, and the imported
// module, whose dictionary has none. The tables prove order and repeats, while the module proves
// what scripts can reach.
TEST_F(ItemModuleTest, TheMethodsInTheirOrderAndTheConstants) {
  std::vector<std::string> methods;
  // A Python method table ends with an entry whose name is null, and that entry stops the loop.
  for (const PyMethodDef* method = ItemModuleMethods(); method->ml_name; ++method)
    methods.push_back(method->ml_name);
  EXPECT_EQ(methods, kMethodOrder);
  // Counting the callables in the module catches a function added outside the table, which the
  // comparison above would not see.
  EXPECT_EQ(ItemCall("len([m for m in dir(item) if callable(getattr(item, m))])"), "44");
  for (const std::string& name : kMethodOrder)
    EXPECT_EQ(ItemCall("callable(item." + name + ")"), "True") << name;

  // Registered in this order, four names twice with the same value.
  const Constants expected = TheModulesConstants();
  // This tests the hand-written list itself before it is used as the measure. It is fatal, because
  // a wrong length would make the comparisons below meaningless.
  ASSERT_EQ(expected.size(), 343u);
  Constants registered;
  for (const auto& constant : item_module_constants::kItemConstants)
    registered.push_back({constant.name, constant.value});
  EXPECT_EQ(registered, expected);
  std::map<std::string, int> times;
  // A repeated name is looked up once per row, and the module can give just one value for it. If
  // its two rows differed, one of the lookups would fail, so this loop also proves that the
  // repeats agree.
  for (const auto& [name, value] : expected) {
    ++times[name];
    EXPECT_EQ(ItemCall("item." + name), std::to_string(value)) << name;
  }
  std::set<std::string> twice;
  for (const auto& [name, count] : times)
    if (count > 1) twice.insert(name);
  EXPECT_EQ(twice, (std::set<std::string>{"APPLY_ATTBONUS_DEVIL", "APPLY_ATTBONUS_UNDEAD",
                                          "ITEM_TYPE_COSTUME", "ITEM_TYPE_PET"}));
  // 343 rows less 4 repeats leave 339 distinct names. The underscore test drops the attributes
  // Python itself puts in a module, such as __name__ and __doc__.
  EXPECT_EQ(
      ItemCall("len([n for n in dir(item) if not callable(getattr(item, n)) and not n.startswith('_')])"),
      "339")
      << "nothing besides";
  // The weapon types jump from WEAPON_MOUNT_SPEAR at 7 to WEAPON_QUIVER at 9. The gap must stay
  // unnamed.
  EXPECT_EQ(ItemCall("hasattr(item, 'WEAPON_8')"), "False");
}

// Needs an item manager with nothing selected when it starts, so a set-up that selects an item
// would break it. 4242 is a number without a record: the calls that take it find no item and have
// no earlier selection to fall back on.
TEST_F(ItemModuleTest, EachMessageBeforeAnySelection) {
  // The wording differs between calls, so each row names its own message. Scripts get None in all
  // these cases and no exception.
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
    // The answer is checked while the log is being captured, and the message is then searched for
    // inside the captured text, so the log may hold other words around it.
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
  // Only the answers are compared here; the log is not captured. The rows also separate two kinds
  // of bad call: CheckAffect with a wrong number of arguments answers None, while SelectItem
  // without its argument raises TypeError.
  for (const auto& q : kQuiet) EXPECT_EQ(ItemCall(q.call), q.answer) << q.call;
}

// Each step depends on the selection left by the steps before it, so rows can't be reordered or
// inserted freely.
TEST_F(ItemModuleTest, SelectionRules) {
  // Type 10 is ITEM_TYPE_RAVOK, which is what makes IsRavok answer 1 for this record.
  Keep(Add(kRavokStone, 10, 0, "Ravok"));
  // Calls that take a number may also move the selection. IsRavok(3003) selects the stone, so
  // IsRavok(4242), finding nothing, still reads the stone and answers 1, and IsEquipmentVID(4242)
  // reads it too and answers 0. Near the end GetItemName says 'Potion' because
  // CanAddToQuickSlotItem(1009) selected that item, and GetItemNameByVnum(1003) did not replace
  // it.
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
  // The decrease is a global shared by the whole program, so it is saved here and put back on the
  // last line. The checks between are non-fatal ones; a fatal one would leave the test early and
  // skip the restoring.
  const int saved = TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE;
  TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE = 2;
  // Type 1 with sub-type 3 is ITEM_TYPE_WEAPON with WEAPON_TWO_HANDED, the combination the
  // decrease applies to.
  CItemData::SItemTable_r156& twoHanded = Add(kTwoHanded, 1, 3, "Greatsword");
  // Bonus 7 is APPLY_ATT_SPEED. With the decrease set to 2, the script should see 20 - 2 = 18
  // while the record keeps 20.
  twoHanded.aApplies[0] = {7, 20};
  twoHanded.aApplies[1] = {1, 500};
  twoHanded.aLimits[1] = {1, 30};
  twoHanded.alValues[5] = 77;
  // A negative value shows that sockets are read as signed, and -9 can't be mistaken for the -1
  // that an index past the sockets answers.
  twoHanded.alSockets[2] = -9;
  twoHanded.bSize = 3;
  // The largest 32-bit value shows that the price reaches Python unsigned: 4294967295 and not -1.
  twoHanded.dwIBuyItemPrice = 0xFFFFFFFF;
  twoHanded.dwRefinedVnum = 3011;
  twoHanded.wRefineSet = 12;
  // GetSocketCountByVnum answers from this field, not from the number of sockets filled above.
  twoHanded.bGainSocketPct = 2;
  // Must come before the next Add, which clears the same static record. After that call twoHanded
  // and other refer to one object.
  Keep(twoHanded);
  CItemData::SItemTable_r156& other = Add(kOtherWeapon, 1, 0, "Blade");
  other.aApplies[0] = {7, 20};
  Keep(other);
  // An index past the end is answered differently by each getter: None for bonuses and limits, 0
  // for values, -1 for sockets. GetAffect cuts its index to a byte first, so 257 becomes 257 - 256
  // = 1 and gives the second bonus, while 3 stays 3 and is out of range.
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
  // The rows cover both edges: 120 is the last type with a status, 121 and -1 lie outside and
  // answer 0. Types within the range may answer 0 as well, as 51 does. The map is no fixed offset,
  // since 1 gives 6 but 59 gives 54, so each value has to be listed.
  const struct {
    int type;
    const char* point;
  } kCases[] = {{-1, "0"},    {121, "0"}, {51, "0"},  {1, "6"},   {7, "17"},
                {120, "163"}, {0, "0"},   {59, "54"}, {106, "49"}};
  for (const auto& c : kCases)
    EXPECT_EQ(ItemCall("item.GetApplyPoint(" + std::to_string(c.type) + ")"), c.point) << c.type;
}

TEST_F(ItemModuleTest, TheNameSearch) {
  // The capitals make this record match "swo" only if the stored name is lower-cased before
  // comparing.
  Keep(Add(kSwordfish, 5, 0, "SWORDFISH"));
  // A name that fills its 25-byte field; the byte after it (the type) reads as 'x'.
  CItemData::SItemTable_r156& full = Add(kLongName, 'x', 0, "");
  // Five times "Sword" is exactly 25 characters. Copying 25 bytes leaves out the literal's
  // terminator, so the name has no end mark inside its field. A search reading on would see the
  // type's 'x' and match the 26-character text below.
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
  // An empty text matches each item that has a table. The expected text is built in the form of a
  // Python list, in the order the manager's map is walked, so the answer must keep that order too.
  std::string everything = "[";
  for (const auto& [vnum, item] : CItemManager::Instance().GetItemMap())
    if (item->GetTable()) everything += (everything.size() > 1 ? ", " : "") + std::to_string(vnum);
  EXPECT_EQ(ItemCall("item.GetItemsByName('')"), everything + "]");
}

TEST_F(ItemModuleTest, IconHandlesAreTheRegistrysOnly) {
  EXPECT_EQ(ItemCall("item.SelectItem(1001)"), "None");
  // The handle is kept as text, so it can be compared directly and later pasted into an expression
  // as a number.
  const std::string image = ItemCall("item.GetIconImage()");
  EXPECT_NE(image, "0");
  EXPECT_EQ(ItemCall("item.GetIconImage()"), image) << "one handle a picture";
  // The backslashes are doubled twice, once by repr() and once by the C++ literal. The name itself
  // is icon\item\01001.tga, with single ones.
  EXPECT_EQ(ItemCall("item.GetIconImageFileName()"), "'icon\\\\item\\\\01001.tga'")
      << "as the resource names it";
  // An assignment is a statement, which ItemCall can't wrap in repr(), so it is run as a script.
  // icon stays a global for the expressions that follow.
  ASSERT_TRUE(net::RunScript("icon = item.GetIconInstance()"));
  EXPECT_NE(PyEval("icon"), "0");
  EXPECT_EQ(ItemCall("item.DeleteIconInstance(icon)"), "None");
  // The three refusals are distinct: an id that is no longer or never was registered raises
  // ValueError, a live handle of another kind raises TypeError, and 0 is accepted as no instance
  // at all.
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

// Each round makes an icon, deletes it from within a call that is using it, checks that the handle
// dies at once while the object stays, then frees it. Two deleters, each with and without a new
// instance, give four rounds.
TEST_F(ItemModuleTest, AnIconDeletedWhileAnotherCallHoldsItIsFreedAfterThatCall) {
  ASSERT_TRUE(net::RunScript(kDeletingNumber));
  ASSERT_EQ(ItemCall("item.SelectItem(1001)"), "None");
  CScriptHandleRegistry& registry = CScriptHandleRegistry::Instance();
  // Reads a script global as a number, so that the registry can be asked about it directly from
  // C++.
  const auto handle = [](const char* name) { return std::stoll(PyEval(name)); };
  for (const char* deleter : {"item.DeleteIconInstance", "skill.DeleteIconInstance"}) {
    for (const bool remake : {false, true}) {
      SCOPED_TRACE(std::string(deleter) + (remake ? ", a new instance made" : ""));
      // later is reset so that a round can't pick up the handle left by an earlier one.
      ASSERT_TRUE(net::RunScript("icon = item.GetIconInstance()\nlater = 0\n"));
      // The address is kept for comparison only. It must not be read through once FreeReleased has
      // run.
      void* held = registry.Find(handle("icon"), SCRIPT_HANDLE_IMAGE_INSTANCE);
      ASSERT_NE(held, nullptr);
      // grpImage.SetPosition has the instance when it converts its x, which deletes it.
      EXPECT_EQ(ItemCall(std::string("grpImage.SetPosition(icon, Deleting(") + deleter + ", icon, " +
                         (remake ? "True" : "False") + "), 7)"),
                "None");
      // From here on scripts can't reach the instance, though its memory is still held. That split
      // lets SetPosition finish with the pointer it already has and answer None.
      EXPECT_EQ(registry.Find(handle("icon"), SCRIPT_HANDLE_IMAGE_INSTANCE), nullptr) << "the handle is gone";
      // The count of exactly 1 assumes that nothing was waiting beforehand, which is why each
      // round ends by emptying the list.
      EXPECT_EQ(registry.GetReleasedCount(), 1u) << "the instance waits for the safe point";
      if (remake) {
        void* later = registry.Find(handle("later"), SCRIPT_HANDLE_IMAGE_INSTANCE);
        ASSERT_NE(later, nullptr);
        // The pool reuses the slot freed last. Had the deletion freed the instance immediately,
        // the new one would have received the same address, and SetPosition would have moved the
        // wrong icon.
        EXPECT_NE(later, held) << "the new instance is not made where the held one lies";
        EXPECT_EQ(ItemCall("item.DeleteIconInstance(later)"), "None");
      }
      // This stands for the safe point: no script call is running, so nothing can still hold a
      // released instance.
      registry.FreeReleased();
      EXPECT_EQ(registry.GetReleasedCount(), 0u);
      // Freeing the object doesn't make the old handle usable again; a second deletion is still
      // refused.
      EXPECT_EQ(ItemCall("item.DeleteIconInstance(icon)"), "ValueError");
    }
  }
}

// Runs one item through the module's calls in the order they depend on: created, updated, picked,
// drawn and deleted. The sound names are set last and don't need the item.
TEST_F(ItemModuleTest, TheGroundItemsThroughTheModule) {
  items().CreateItem(5, kSword, 100, 100, 0, false);
  EXPECT_EQ(ItemCall("item.Pick()"), "-1") << "before any update";
  // The name under the cursor is set before Update, and Pick is asked after it. Keep that order,
  // as the test doesn't show Pick noticing the name without an Update.
  world().tails().picked = 5;
  EXPECT_EQ(ItemCall("item.Update()"), "None");
  EXPECT_EQ(ItemCall("item.Pick()"), "5") << "the name under the cursor";
  EXPECT_EQ(ItemCall("item.Render()"), "None");
  EXPECT_EQ(ItemCall("item.DeleteItem(5)"), "None");
  EXPECT_TRUE(items().GetGroundItems().empty());
  // Slot 8 is one past the last use sound, USESOUND_PORTAL at 7. The script gets None for it just
  // as for a valid slot, so the answer doesn't tell whether a name was stored; for slot 7 the
  // stored name is read back instead.
  EXPECT_EQ(ItemCall("item.SetUseSoundFileName(8, 'x.wav')"), "None");
  EXPECT_EQ(ItemCall("item.SetUseSoundFileName(7, 'sound/ui/drop.wav')"), "None");
  EXPECT_EQ(items().GetUseSoundFileName(7), "sound/ui/drop.wav");
  // For the drop sound the check goes through the log, which must name both the slot and the file.
  // Slot 3 is DROPSOUND_BOW.
  const std::string log =
      Traced([] { EXPECT_EQ(ItemCall("item.SetDropSoundFileName(3, 'sound/ui/drop.wav')"), "None"); });
  EXPECT_NE(log.find("SetDropSoundFile 3 : sound/ui/drop.wav"), std::string::npos);
}

}  // namespace
}  // namespace nerim::test::items
