/*
 * Gives scripts the item table, the items on the ground and a few facts about the player's
 * affects. Most readers take no item number: they read the item manager's one current selection,
 * so a script has to select before it reads. Calls built on SELECT_ARGUMENT_OR set that selection
 * themselves and thereby change what later readers answer. The ByVnum calls look an item up
 * without touching the selection. The ground-item calls pass straight to their own singleton, and
 * the bonus-to-point table stands alone.
 */
#include "PythonItemModule.h"

#include <Python.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "AbstractApplication.h"
#include "GameSwitches.h"
#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "IconInstance.h"
#include "ItemData.h"
#include "ItemManager.h"
#include "PythonItem.h"
#include "PythonLoading.h"
#include "PythonPlayer.h"
#include "PythonUtils.h"
#include "ScriptHandle.h"

namespace item_module {

// Selected by SelectItem when the number asked for is not found.
constexpr DWORD kFallbackItem = 60001;
constexpr BYTE kTypeWeapon = 1, kTypeArmor = 2, kTypeUse = 3, kTypeRavok = 10, kTypeQuest = 18,
               kTypeTreasureKey = 21, kTypePet = 35;
// These count only together with kTypeUse; under another type the same subtype number means
// something else.
constexpr BYTE kUseTuning = 2, kUseDetachment = 14;
constexpr BYTE kWeaponTwoHanded = 3;
constexpr BYTE kApplyAttSpeed = 7;
// A single bit of the item's flags, tested as a mask and not as an index.
constexpr DWORD kFlagCountPer1Gold = 8;

// The messages of a missing selection, by the methods that give them.
constexpr const char* kNoSelected = "no selected item data";
constexpr const char* kNotYetSelected = "Not yet select item data";
constexpr const char* kCannotFind = "Can't find select item data";

CItemManager* Items() {
  return CItemManager::ms_singleton;
}

// The item belongs to the manager. It may be null, and the two macros below turn that into the
// method's message.
CItemData* Selected() {
  CItemManager* items = Items();
  return items ? items->GetSelectedItemDataPointer() : nullptr;
}

// A failed selection keeps the previous one, which the caller then reads.
void Select(DWORD vnum) {
  if (CItemManager* items = Items()) items->SelectItemData(vnum);
}

CPythonItem* GroundItems() {
  return CSingleton<CPythonItem>::ms_singleton;
}

PyObject* Int(long value) {
  return PyInt_FromLong(value);
}

// PyString_FromString needs a real string, so a null text is answered as "".
PyObject* Text(const char* text) {
  return PyString_FromString(text ? text : "");
}

// The selection, or the call's answer: the method's message.
#define SELECTED_OR(message)    \
  CItemData* item = Selected(); \
  if (!item) return Py_BuildException("%s", message);

// Argument 0 as an item number that the call selects first, then the selection as above.
#define SELECT_ARGUMENT_OR(message)                                 \
  int vnum = 0;                                                     \
  if (!PyTuple_GetInteger(args, 0, &vnum)) return Py_BadArgument(); \
  Select(static_cast<DWORD>(vnum));                                 \
  SELECTED_OR(message)

// ---- the sound files

// The loading thread sets the defaults under its lock: a script's file waits for it.
void JoinLoading() {
  if (CPythonLoading* loading = CPythonLoading::ms_singleton) loading->JoinThreadLoading();
}

PyObject* itemSetUseSoundFileName(PyObject*, PyObject* args) {
  int slot = 0;
  char* file = nullptr;
  // The arguments are checked before the wait, so a bad call returns without holding up the script
  // for the loading thread.
  if (!PyTuple_GetInteger(args, 0, &slot) || !PyTuple_GetString(args, 1, &file)) return Py_BadArgument();
  JoinLoading();
  if (CPythonItem* items = GroundItems()) items->SetUseSoundFileName(static_cast<DWORD>(slot), file);
  return Py_BuildNone();
}

PyObject* itemSetDropSoundFileName(PyObject*, PyObject* args) {
  int slot = 0;
  char* file = nullptr;
  if (!PyTuple_GetInteger(args, 0, &slot) || !PyTuple_GetString(args, 1, &file)) return Py_BadArgument();
  // Waits as the use sounds do; otherwise the thread could still put its default over the script's
  // file.
  JoinLoading();
  if (CPythonItem* items = GroundItems()) items->SetDropSoundFileName(static_cast<DWORD>(slot), file);
  return Py_BuildNone();
}

// ---- the selection and what it reads

PyObject* itemSelectItem(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!PyTuple_GetInteger(args, 0, &vnum)) return Py_BadArgument();
  CItemManager* items = Items();
  // Without the fallback an unknown number would leave the previous item selected, and the script
  // would go on to read that one's data as if it were the item it asked for.
  if (items && !items->SelectItemData(static_cast<DWORD>(vnum))) items->SelectItemData(kFallbackItem);
  return Py_BuildNone();
}

// Selects without the fallback and reports the outcome. On 0 the previous selection is still in
// place, so a script has to look at the answer before it reads anything.
PyObject* itemSelectItemWiki(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!PyTuple_GetInteger(args, 0, &vnum)) return Py_BadArgument();
  CItemManager* items = Items();
  return Int(items && items->SelectItemData(static_cast<DWORD>(vnum)) ? 1 : 0);
}

PyObject* itemGetItemName(PyObject*, PyObject*) {
  SELECTED_OR(kNoSelected);
  return Text(item->GetName());
}

PyObject* itemGetItemDescription(PyObject*, PyObject*) {
  SELECTED_OR(kNoSelected);
  return Text(item->GetDescription());
}

PyObject* itemGetItemSummary(PyObject*, PyObject*) {
  SELECTED_OR(kNoSelected);
  return Text(item->GetSummary());
}

PyObject* itemGetIconImage(PyObject*, PyObject*) {
  SELECTED_OR(kNoSelected);
  CGraphicImage* image = item->GetIconImage();
  // Handle 0 stands for no image, the same number that DeleteIconInstance treats as nothing to
  // delete.
  if (!image) return Py_BuildHandle(0);
  // Registers the item's own shared image, whereas GetIconInstance makes a separate instance that
  // can be drawn and given back.
  return Py_BuildHandle(CScriptHandleRegistry::Instance().Register(image, SCRIPT_HANDLE_IMAGE));
}

PyObject* itemGetIconImageFileName(PyObject*, PyObject*) {
  SELECTED_OR(kNoSelected);
  CGraphicImage* image = item->GetIconImage();
  return Text(image ? image->GetFileName() : "Noname");
}

PyObject* itemGetItemSize(PyObject*, PyObject*) {
  SELECTED_OR(kNoSelected);
  // The first number is fixed at 1; only the second comes from the item.
  return Py_BuildValue("(ii)", 1, static_cast<int>(item->GetSize()));
}

PyObject* itemGetItemType(PyObject*, PyObject*) {
  SELECTED_OR(kNoSelected);
  return Int(item->GetType());
}

PyObject* itemGetItemSubType(PyObject*, PyObject*) {
  SELECTED_OR(kNoSelected);
  return Int(item->GetSubType());
}

PyObject* itemGetIBuyItemPrice(PyObject*, PyObject*) {
  SELECTED_OR(kNoSelected);
  return Int(static_cast<long>(item->GetIBuyItemPrice()));
}

PyObject* itemGetISellItemPrice(PyObject*, PyObject*) {
  SELECTED_OR(kNoSelected);
  return Int(static_cast<long>(item->GetISellItemPrice()));
}

// The flag test is a template argument, so IsAntiFlag, IsFlag and IsWearableFlag share one body.
// The mask is parsed before the selection is read, so a bad argument is reported even when nothing
// is selected.
template <bool (CItemData::*Has)(DWORD) const>
PyObject* FlagOfSelected(PyObject*, PyObject* args) {
  int mask = 0;
  if (!PyTuple_GetInteger(args, 0, &mask)) return Py_BadArgument();
  SELECTED_OR(kNoSelected);
  return Int((item->*Has)(static_cast<DWORD>(mask)) ? 1 : 0);
}

// The same answer as IsFlag with 8, without the script having to know the bit.
PyObject* itemIs1GoldItem(PyObject*, PyObject*) {
  SELECTED_OR(kNoSelected);
  return Int(item->IsFlag(kFlagCountPer1Gold) ? 1 : 0);
}

PyObject* itemGetLimit(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BadArgument();
  SELECTED_OR(kNotYetSelected);
  CItemData::SItemLimit limit{};
  // The index is narrowed to a byte, so 256 asks for limit 0 and -1 for limit 255. Whether such an
  // entry exists is left to GetLimit, and a refusal answers without a message.
  if (!item->GetLimit(static_cast<BYTE>(index), &limit)) return Py_BuildException();
  return Py_BuildValue("(ii)", static_cast<int>(limit.bType), static_cast<int>(limit.lValue));
}

PyObject* itemGetAffect(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BadArgument();
  SELECTED_OR(kNotYetSelected);
  CItemData::SItemApply apply{};
  if (!item->GetApply(static_cast<BYTE>(index), &apply)) return Py_BuildException();
  // A copy, so the reduction below changes only what is shown and not the item's table. Were the
  // decrease 10, a two-handed weapon with attack speed 30 would show 20, while another weapon with
  // the same bonus would show 30.
  long value = apply.lValue;
  // A two-handed weapon's attack speed shows lowered by the application's decrease.
  if (apply.bType == kApplyAttSpeed && item->GetType() == kTypeWeapon &&
      item->GetSubType() == kWeaponTwoHanded)
    value -= TWOHANDED_WEWAPON_ATT_SPEED_DECREASE_VALUE;
  // The value is a long, so its format letter is "l"; the type beside it is cast to int for "i".
  return Py_BuildValue("(il)", static_cast<int>(apply.bType), value);
}

PyObject* itemGetValue(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BadArgument();
  SELECTED_OR(kNotYetSelected);
  return Int(item->GetValue(static_cast<BYTE>(index)));
}

PyObject* itemGetSocket(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BadArgument();
  SELECTED_OR(kNotYetSelected);
  // The narrowing comes before the bound check, so 256 reads socket 0, while -1 becomes 255 and
  // answers -1 as out of range.
  const BYTE slot = static_cast<BYTE>(index);
  if (slot >= CItemData::ITEM_SOCKET_MAX_NUM) return Int(-1);
  return Int(item->GetTable()->alSockets[slot]);
}

PyObject* itemGetSocketCountByVnum(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!PyTuple_GetInteger(args, 0, &vnum)) return Py_BadArgument();
  CItemManager* items = Items();
  CItemData* item = nullptr;
  // Looks the item up directly and leaves the selection alone; an unknown number answers 0
  // sockets.
  if (!items || !items->GetItemDataPointer(static_cast<DWORD>(vnum), &item)) return Int(0);
  return Int(item->GetSocketCount());
}

PyObject* itemGetIconInstance(PyObject*, PyObject*) {
  SELECTED_OR(kNotYetSelected);
  CGraphicImage* image = item->GetIconImage();
  if (!image)
    return Py_BuildException("Cannot get icon image by %u", static_cast<unsigned>(item->GetIndex()));
  // Each call makes an instance of its own that points at the shared image. The script should hand
  // its handle back through DeleteIconInstance, which returns the instance to the pool.
  CGraphicImageInstance* instance = CGraphicImageInstance::New();
  instance->SetImagePointer(image);
  return Py_BuildHandle(CScriptHandleRegistry::Instance().Register(instance, SCRIPT_HANDLE_IMAGE_INSTANCE));
}

PyObject* itemGetUseType(PyObject*, PyObject* args) {
  // Asking has a side effect: after SelectItem(A), GetUseType(B) leaves B selected, and a
  // following GetItemName answers for B. The same holds for the Is... calls below that take an
  // item number.
  SELECT_ARGUMENT_OR(kCannotFind);
  return Text(item->GetUseTypeString());
}

// Only an image instance of the registry goes back to its pool: 0 is nothing to delete, any other
// number is refused.
PyObject* itemDeleteIconInstance(PyObject*, PyObject* args) {
  return DeleteIconInstanceArgument(args);
}

PyObject* itemIsEquipmentVID(PyObject*, PyObject* args) {
  SELECT_ARGUMENT_OR(kNotYetSelected);
  // Only the weapon and armor types count; the subtype is not looked at.
  return Int(item->GetType() == kTypeWeapon || item->GetType() == kTypeArmor ? 1 : 0);
}

PyObject* itemIsRefineScroll(PyObject*, PyObject* args) {
  SELECT_ARGUMENT_OR(kCannotFind);
  // Both tests are needed, as subtype 2 means tuning only within the use type.
  return Int(item->GetType() == kTypeUse && item->GetSubType() == kUseTuning ? 1 : 0);
}

PyObject* itemIsDetachScroll(PyObject*, PyObject* args) {
  SELECT_ARGUMENT_OR(kCannotFind);
  return Int(item->GetType() == kTypeUse && item->GetSubType() == kUseDetachment ? 1 : 0);
}

PyObject* itemIsKey(PyObject*, PyObject* args) {
  SELECT_ARGUMENT_OR(kCannotFind);
  // The type alone decides, whatever the subtype.
  return Int(item->GetType() == kTypeTreasureKey ? 1 : 0);
}

PyObject* itemIsRavok(PyObject*, PyObject* args) {
  SELECT_ARGUMENT_OR(kCannotFind);
  return Int(item->GetType() == kTypeRavok ? 1 : 0);
}

// Decides by type alone: use, quest and pet items answer 1, the rest 0. Allowing a further type in
// the quick slots means adding it here.
PyObject* itemCanAddToQuickSlotItem(PyObject*, PyObject* args) {
  SELECT_ARGUMENT_OR(kCannotFind);
  const BYTE type = item->GetType();
  return Int(type == kTypeUse || type == kTypeQuest || type == kTypePet ? 1 : 0);
}

// ---- the ground items

PyObject* itemUpdate(PyObject*, PyObject*) {
  // Stays at (0, 0) when there is no application to ask, so the ground items are still updated.
  POINT cursor{0, 0};
  if (IAbstractApplication* application = IAbstractApplication::ms_singleton)
    application->GetMousePosition(&cursor);
  if (CPythonItem* items = GroundItems()) items->Update(cursor);
  return Py_BuildNone();
}

PyObject* itemRender(PyObject*, PyObject*) {
  if (CPythonItem* items = GroundItems()) items->Render();
  return Py_BuildNone();
}

PyObject* itemDeleteItem(PyObject*, PyObject* args) {
  int id = 0;
  if (!PyTuple_GetInteger(args, 0, &id)) return Py_BadArgument();
  if (CPythonItem* items = GroundItems()) items->DeleteItem(static_cast<DWORD>(id));
  return Py_BuildNone();
}

PyObject* itemPick(PyObject*, PyObject*) {
  DWORD id = 0;
  CPythonItem* items = GroundItems();
  if (items && items->GetPickedItemID(&id)) return Int(static_cast<long>(id));
  // Covers both no ground items object and nothing picked.
  return Int(-1);
}

// ---- the table by item number

PyObject* itemGetItemNameByVnum(PyObject*, PyObject* args) {
  unsigned int vnum = 0;
  // Parsed as unsigned, unlike the other item numbers here, so no cast is needed for the lookup.
  // The selection stays as it was.
  if (!PyTuple_GetUnsignedInteger(args, 0, &vnum)) return Py_BadArgument();
  CItemManager* items = Items();
  CItemData* item = nullptr;
  if (!items || !items->GetItemDataPointer(vnum, &item)) return Py_BuildException();
  return Text(item->GetName());
}

PyObject* itemCheckAffect(PyObject*, PyObject* args) {
  int type = 0, point = 0;
  // The count must be exactly two: a third argument is refused as well, where other methods ignore
  // extra ones.
  if (PyTuple_Size(args) != 2 || !PyTuple_GetInteger(args, 0, &type) || !PyTuple_GetInteger(args, 1, &point))
    return Py_BuildException();
  CPythonPlayer* player = CSingleton<CPythonPlayer>::ms_singleton;
  // 0xFFFFFFFF is the index that means not found, so any other index, 0 included, counts as having
  // the affect. Without a player the answer is 0.
  return Int(player && player->GetAffectDataIndex(static_cast<DWORD>(type), static_cast<BYTE>(point)) !=
                           0xFFFFFFFF
                 ? 1
                 : 0);
}

PyObject* itemGetAffectDuration(PyObject*, PyObject* args) {
  int type = 0;
  if (!PyTuple_GetInteger(args, 0, &type)) return Py_BadArgument();
  CPythonPlayer* player = CSingleton<CPythonPlayer>::ms_singleton;
  // 0 also stands for having no player.
  return Int(player ? static_cast<int>(player->GetAffectDuration(static_cast<DWORD>(type))) : 0);
}

PyObject* itemLoadItemTable(PyObject*, PyObject* args) {
  char* path = nullptr;
  if (!PyTuple_GetString(args, 0, &path)) return Py_BadArgument();
  if (CItemManager* items = Items()) items->LoadItemTable(path);
  return Py_BuildNone();
}

// The status point each bonus type raises, as the player module numbers them (0: none).
constexpr BYTE kApplyInfo[121] = {
    0,   6,   8,   13,  15,  12,  14,  17,  19,  21,   // 0-9
    32,  33,  37,  38,  39,  40,  41,  43,  44,  45,   // 10-19
    46,  47,  48,  63,  64,  65,  66,  67,  68,  69,   // 20-29
    70,  71,  72,  73,  74,  75,  76,  77,  78,  79,   // 30-39
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,   // 40-49
    90,  0,   34,  95,  96,  97,  98,  42,  10,  54,   // 50-59
    55,  56,  57,  53,  93,  115, 116, 117, 118, 119,  // 60-69
    120, 121, 122, 123, 124, 125, 126, 0,   59,  60,   // 70-79
    61,  62,  128, 20,  130, 131, 132, 133, 134, 135,  // 80-89
    136, 137, 0,   0,   0,   0,   0,   143, 0,   148,  // 90-99
    149, 150, 151, 152, 153, 154, 49,  52,  155, 156,  // 100-109
    157, 158, 159, 160, 0,   147, 146, 0,   0,   162,  // 110-119
    163,                                               // 120
};

PyObject* itemGetApplyPoint(PyObject*, PyObject* args) {
  int type = 0;
  if (!PyTuple_GetInteger(args, 0, &type)) return Py_BadArgument();
  // The entries are single bytes, so sizeof equals the number of entries, 121; with a wider
  // element type this bound would be wrong. Type 1 answers 6, type 120 answers 163 as the last
  // entry, and 121 or a negative type answers 0.
  if (type < 0 || type >= static_cast<int>(sizeof kApplyInfo)) return Int(0);
  return Int(kApplyInfo[type]);
}

// Every item whose locale name, lower-cased in the C locale, begins with the text as given; the name
// is read within its 25-byte field, terminated or not.
PyObject* itemGetItemsByName(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BadArgument();
  std::vector<long> found;
  CItemManager* items = Items();
  const size_t prefixLength = std::strlen(text);
  constexpr size_t kNameField = CItemData::ITEM_NAME_MAX_LEN + 1;
  // A text longer than the whole name field can match nothing, so the scan over the table is
  // skipped and the list stays empty.
  if (items && prefixLength <= kNameField) {
    for (const auto& [vnum, item] : items->GetItemMap()) {
      const CItemData::SItemTable_r156* record = item ? item->GetTable() : nullptr;
      if (!record) continue;
      // Stops at the field's end, so a name that fills all its bytes without a NUL is not read
      // past.
      const size_t length = strnlen(record->szLocaleName, kNameField);
      // Besides ruling out names that are too short, this keeps the loop below inside the name.
      if (length < prefixLength) continue;
      bool match = true;
      // Only the name is lower-cased: "sw" finds "Sword", but "Sw" finds nothing, as 's' is
      // compared with 'S'. An empty text runs no comparison and matches each item that has a
      // record. The cast to unsigned char is required because tolower is undefined for negative
      // values, which bytes above 127 are in a signed char.
      for (size_t i = 0; i < prefixLength && match; ++i)
        match =
            static_cast<char>(std::tolower(static_cast<unsigned char>(record->szLocaleName[i]))) == text[i];
      if (match) found.push_back(static_cast<long>(vnum));
    }
  }
  // The numbers come in the order in which the item map is walked, with no sorting by name.
  return ZibarPy_BuildIntList(found);
}

// Takes no item number, so it depends on an earlier selection, as GetRefinedVnum does.
PyObject* itemGetRefineSet(PyObject*, PyObject*) {
  SELECTED_OR(kCannotFind);
  return Int(item->GetRefinedSet());
}

PyObject* itemGetRefinedVnum(PyObject*, PyObject*) {
  SELECTED_OR(kCannotFind);
  return Int(static_cast<long>(item->GetRefinedVnum()));
}

// Static, as the interpreter keeps pointers into it. The null entry marks the end for anyone who
// walks the table, including callers of ItemModuleMethods.
PyMethodDef s_methods[] = {
    {"SetUseSoundFileName", itemSetUseSoundFileName, METH_VARARGS, nullptr},
    {"SetDropSoundFileName", itemSetDropSoundFileName, METH_VARARGS, nullptr},
    {"SelectItem", itemSelectItem, METH_VARARGS, nullptr},
    {"GetItemName", itemGetItemName, METH_VARARGS, nullptr},
    {"GetItemDescription", itemGetItemDescription, METH_VARARGS, nullptr},
    {"GetItemSummary", itemGetItemSummary, METH_VARARGS, nullptr},
    {"GetIconImage", itemGetIconImage, METH_VARARGS, nullptr},
    {"GetIconImageFileName", itemGetIconImageFileName, METH_VARARGS, nullptr},
    {"GetItemSize", itemGetItemSize, METH_VARARGS, nullptr},
    {"GetItemType", itemGetItemType, METH_VARARGS, nullptr},
    {"GetItemSubType", itemGetItemSubType, METH_VARARGS, nullptr},
    {"GetIBuyItemPrice", itemGetIBuyItemPrice, METH_VARARGS, nullptr},
    {"GetISellItemPrice", itemGetISellItemPrice, METH_VARARGS, nullptr},
    {"IsAntiFlag", FlagOfSelected<&CItemData::IsAntiFlag>, METH_VARARGS, nullptr},
    {"IsFlag", FlagOfSelected<&CItemData::IsFlag>, METH_VARARGS, nullptr},
    {"IsWearableFlag", FlagOfSelected<&CItemData::IsWearableFlag>, METH_VARARGS, nullptr},
    {"Is1GoldItem", itemIs1GoldItem, METH_VARARGS, nullptr},
    {"GetLimit", itemGetLimit, METH_VARARGS, nullptr},
    {"GetAffect", itemGetAffect, METH_VARARGS, nullptr},
    {"GetValue", itemGetValue, METH_VARARGS, nullptr},
    {"GetSocket", itemGetSocket, METH_VARARGS, nullptr},
    {"GetSocketCountByVnum", itemGetSocketCountByVnum, METH_VARARGS, nullptr},
    {"GetIconInstance", itemGetIconInstance, METH_VARARGS, nullptr},
    {"GetUseType", itemGetUseType, METH_VARARGS, nullptr},
    {"DeleteIconInstance", itemDeleteIconInstance, METH_VARARGS, nullptr},
    {"IsEquipmentVID", itemIsEquipmentVID, METH_VARARGS, nullptr},
    {"IsRefineScroll", itemIsRefineScroll, METH_VARARGS, nullptr},
    {"IsDetachScroll", itemIsDetachScroll, METH_VARARGS, nullptr},
    {"IsKey", itemIsKey, METH_VARARGS, nullptr},
    {"IsRavok", itemIsRavok, METH_VARARGS, nullptr},
    {"CanAddToQuickSlotItem", itemCanAddToQuickSlotItem, METH_VARARGS, nullptr},
    {"Update", itemUpdate, METH_VARARGS, nullptr},
    {"Render", itemRender, METH_VARARGS, nullptr},
    {"DeleteItem", itemDeleteItem, METH_VARARGS, nullptr},
    {"Pick", itemPick, METH_VARARGS, nullptr},
    {"GetItemNameByVnum", itemGetItemNameByVnum, METH_VARARGS, nullptr},
    {"CheckAffect", itemCheckAffect, METH_VARARGS, nullptr},
    {"GetAffectDuration", itemGetAffectDuration, METH_VARARGS, nullptr},
    {"LoadItemTable", itemLoadItemTable, METH_VARARGS, nullptr},
    {"GetApplyPoint", itemGetApplyPoint, METH_VARARGS, nullptr},
    {"GetItemsByName", itemGetItemsByName, METH_VARARGS, nullptr},
    {"SelectItemWiki", itemSelectItemWiki, METH_VARARGS, nullptr},
    {"GetRefineSet", itemGetRefineSet, METH_VARARGS, nullptr},
    {"GetRefinedVnum", itemGetRefinedVnum, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace item_module

// Lets other code read the method table without creating the module. There is no count, so a
// reader has to stop at the null entry.
const PyMethodDef* ItemModuleMethods() {
  return item_module::s_methods;
}

void initItem() {
  PyObject* module = ZibarPy_InitModule("item", item_module::s_methods);
  if (!module) return;
  // The constants come from a shared list, so a new one is added there and needs no change here.
  for (const item_module_constants::SItemConstant& constant : item_module_constants::kItemConstants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
