/*
 * Exposes the encyclopedia data of CPythonWiki to Python as the module wiki. Lists are read
 * through pairs of functions: one gives the size and the other an entry by index, with zeros for
 * an index outside the list, so scripts can page through them without catching errors. The special
 * bosses, the chest groups and the costumes are read without the singleton; the other lists need
 * it. Two searches go the opposite way, from an item to the chests or monsters that drop it.
 */
#include "PythonWikiModule.h"

#include <Python.h>

#include <vector>

#include "CostumeData.h"
#include "ItemManager.h"
#include "PythonUtils.h"
#include "PythonWiki.h"

namespace wiki_module {

// Reads the singleton's pointer directly, so null is a normal result here; callers test it and
// answer with NoWiki.
CPythonWiki* Wiki() {
  return CSingleton<CPythonWiki>::ms_singleton;
}

PyObject* NoWiki() {
  return Py_BuildException("no encyclopedia");
}

// Reads count int arguments from the first; false when one is missing or wrong.
template <size_t N>
bool ReadInts(PyObject* args, int (&out)[N]) {
  // N comes from the caller's array, so its size is also the number of arguments required; extra
  // ones are ignored. After a false the array may be partly unset and must not be used.
  for (size_t i = 0; i < N; ++i)
    if (!PyTuple_GetInteger(args, static_cast<int>(i), &out[i])) return false;
  return true;
}

// Sizes and DWORDs both fit in the long long, and the narrowing happens once, here. A DWORD above
// 2147483647 comes out negative: 4294967295 becomes -1.
PyObject* Int(long long value) {
  return ZibarPy_BuildValue("i", static_cast<int>(value));
}

// The entry of a list by a script's index, 0 outside it.
DWORD EntryAt(const CPythonWiki::TRefineList& list, int index) {
  // The sign is tested before the cast to size_t, which would turn -1 into a huge number.
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].vnum : 0;
}

// The same bounds rule as EntryAt, but always a pair, so a script can unpack two values even when
// the index is outside the list.
PyObject* PairOf(const CPythonWiki::TDropList& drops, int index) {
  if (index < 0 || static_cast<size_t>(index) >= drops.size()) return ZibarPy_BuildValue("(ii)", 0, 0);
  const CPythonWiki::special_map& drop = drops[static_cast<size_t>(index)];
  return ZibarPy_BuildValue("(ii)", static_cast<int>(drop.vnum), static_cast<int>(drop.count));
}

PyObject* ListOf(const std::vector<DWORD>& numbers) {
  // The new list has empty slots, and each must be filled before the script receives it.
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(numbers.size()));
  if (!list) return nullptr;
  for (size_t i = 0; i < numbers.size(); ++i) {
    PyObject* number = PyInt_FromLong(static_cast<int>(numbers[i]));
    if (!number) {
      // The list has not been handed over yet, so it is released here, together with the numbers
      // already in it.
      Py_DECREF(list);
      return nullptr;
    }
    // The macro takes over the reference to number, so no Py_DECREF follows.
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), number);
  }
  return list;
}

// ---- 0 to 11: the bad-argument error on bad arguments

PyObject* wikiGetRefineItems(PyObject*, PyObject* args) {
  int id[1];
  if (!ReadInts(args, id)) return Py_BadArgument();
  if (!Wiki()) return NoWiki();
  const CPythonWiki::r_table* recipe = Wiki()->GetRefine(static_cast<DWORD>(id[0]));
  // An unknown recipe answers the plain int 0 instead of a tuple, so a script has to test the
  // result before unpacking it.
  if (!recipe) return Int(0);
  const int* v = recipe->material_vnum;
  const int* c = recipe->material_count;
  // Fourteen values: the id, five pairs of material and count, then cost, prob and material_total.
  // L reads a 64-bit argument, so this letter and the type of cost must change together, or the
  // values after it are misread.
  return ZibarPy_BuildValue("(iiiiiiiiiiiLii)", static_cast<int>(recipe->id), v[0], c[0], v[1], c[1], v[2],
                            c[2], v[3], c[3], v[4], c[4], recipe->cost, recipe->prob, recipe->material_total);
}

PyObject* wikiIsBlackList(PyObject*, PyObject* args) {
  int values[3];  // the item, and two numbers only checked
  if (!ReadInts(args, values) || values[0] < 0 || values[1] < 0 || values[2] < 0) return Py_BadArgument();
  if (!Wiki()) return NoWiki();
  // Answers 0 for a black-listed item and 1 for one that is not, so a script must not take 1 to
  // mean listed.
  return Int(Wiki()->IsBlackListedItem(static_cast<DWORD>(values[0])) ? 0 : 1);
}

PyObject* wikiGetCategorySize(PyObject*, PyObject* args) {
  int at[2];  // class, category
  if (!ReadInts(args, at)) return Py_BadArgument();
  if (!Wiki()) return NoWiki();
  // Scripts pass the class first, but GetCategoryList takes the category first, hence the swapped
  // positions.
  return Int(static_cast<long long>(Wiki()->GetCategoryList(at[1], at[0]).size()));
}

PyObject* wikiGetCategoryData(PyObject*, PyObject* args) {
  int at[3];  // class, category, index
  if (!ReadInts(args, at)) return Py_BadArgument();
  if (!Wiki()) return NoWiki();
  return Int(EntryAt(Wiki()->GetCategoryList(at[1], at[0]), at[2]));
}

// In the boss functions this band selects the static list s_adwSpecialBoss. They test for it
// before looking up the singleton, so the band works without one.
constexpr int kSpecialBossBand = 3;

PyObject* wikiGetBossSize(PyObject*, PyObject* args) {
  int band[1];
  if (!ReadInts(args, band)) return Py_BadArgument();
  if (band[0] == kSpecialBossBand) return Int(static_cast<long long>(CPythonWiki::s_adwSpecialBoss.size()));
  if (!Wiki()) return NoWiki();
  return Int(static_cast<long long>(Wiki()->GetBossList(band[0]).size()));
}

PyObject* wikiGetBossData(PyObject*, PyObject* args) {
  int at[2];  // band, index
  if (!ReadInts(args, at)) return Py_BadArgument();
  if (at[0] == kSpecialBossBand) {
    const std::vector<DWORD>& bosses = CPythonWiki::s_adwSpecialBoss;
    // EntryAt does not fit, because this list holds plain numbers instead of records with a vnum;
    // the same bounds test is written out.
    return Int(at[1] >= 0 && static_cast<size_t>(at[1]) < bosses.size() ? bosses[static_cast<size_t>(at[1])]
                                                                        : 0);
  }
  if (!Wiki()) return NoWiki();
  return Int(EntryAt(Wiki()->GetBossList(at[0]), at[1]));
}

PyObject* wikiGetMonsterSize(PyObject*, PyObject* args) {
  int band[1];
  if (!ReadInts(args, band)) return Py_BadArgument();
  if (!Wiki()) return NoWiki();
  return Int(static_cast<long long>(Wiki()->GetMonsterList(band[0]).size()));
}

PyObject* wikiGetMonsterData(PyObject*, PyObject* args) {
  int at[2];  // band, index
  if (!ReadInts(args, at)) return Py_BadArgument();
  if (!Wiki()) return NoWiki();
  return Int(EntryAt(Wiki()->GetMonsterList(at[0]), at[1]));
}

PyObject* wikiGetCostumeSize(PyObject*, PyObject* args) {
  int key[1];
  if (!ReadInts(args, key)) return Py_BadArgument();
  // The key is cut to one byte, so 256 reads the same list as 0.
  return Int(static_cast<long long>(GetCostumeDataSize(static_cast<uint8_t>(key[0]))));
}

PyObject* wikiGetCostumeData(PyObject*, PyObject* args) {
  int at[2];  // key, index
  if (!ReadInts(args, at)) return Py_BadArgument();
  // A negative index stops here, before the cast to size_t makes it huge. The upper bound is not
  // tested on this side.
  if (at[1] < 0) return Int(0);
  return Int(GetCostumeDataEntry(static_cast<uint8_t>(at[0]), static_cast<size_t>(at[1])));
}

PyObject* wikiGetStoneSize(PyObject*, PyObject* args) {
  int band[1];
  if (!ReadInts(args, band)) return Py_BadArgument();
  if (!Wiki()) return NoWiki();
  return Int(static_cast<long long>(Wiki()->GetStoneList(band[0]).size()));
}

PyObject* wikiGetStoneData(PyObject*, PyObject* args) {
  int at[2];  // band, index
  if (!ReadInts(args, at)) return Py_BadArgument();
  if (!Wiki()) return NoWiki();
  return Int(EntryAt(Wiki()->GetStoneList(at[0]), at[1]));
}

// ---- 12 to 19: None on bad arguments

// Groups 2 and 3 are one-chest pages of their own.
constexpr DWORD kSingleChest = 50082;

PyObject* wikiGetChestSize(PyObject*, PyObject* args) {
  int group[1];
  if (!ReadInts(args, group)) return Py_BuildException();
  // Only 0 and 1 are used to index s_akChestGroup, so this test must stay in front of the access.
  if (group[0] == 0 || group[0] == 1)
    return Int(static_cast<long long>(CPythonWiki::s_akChestGroup[group[0]].size()));
  // One entry for groups 2 and 3, none for an unknown group. This has to agree with GetChestData,
  // which answers those two groups at index 0 only.
  return Int(group[0] == 2 || group[0] == 3 ? 1 : 0);
}

PyObject* wikiGetChestData(PyObject*, PyObject* args) {
  int at[2];  // group, index
  if (!ReadInts(args, at)) return Py_BuildException();
  const int group = at[0];
  const int index = at[1];
  if (group == 0 || group == 1) {
    const std::vector<CPythonWiki::SChest>& chests = CPythonWiki::s_akChestGroup[group];
    if (index >= 0 && static_cast<size_t>(index) < chests.size()) {
      const CPythonWiki::SChest& chest = chests[static_cast<size_t>(index)];
      return ZibarPy_BuildValue("(ii)", static_cast<int>(chest.chest), static_cast<int>(chest.monster));
    }
  } else if ((group == 2 || group == 3) && index == 0) {
    // Both groups give the same chest, with 0 in the monster's place.
    return ZibarPy_BuildValue("(ii)", static_cast<int>(kSingleChest), 0);
  }
  // Reached by an unknown group and by an index outside a known one; the answer keeps its shape as
  // a pair.
  return ZibarPy_BuildValue("(ii)", 0, 0);
}

// Looks up by the chest's own number, not by its position in a group.
PyObject* wikiGetSpecialInfoSize(PyObject*, PyObject* args) {
  int chest[1];
  if (!ReadInts(args, chest)) return Py_BuildException();
  if (!Wiki()) return NoWiki();
  return Int(static_cast<long long>(Wiki()->GetChestDrops(static_cast<DWORD>(chest[0])).size()));
}

PyObject* wikiGetSpecialInfoData(PyObject*, PyObject* args) {
  int at[2];  // chest, index
  if (!ReadInts(args, at)) return Py_BuildException();
  if (!Wiki()) return NoWiki();
  return PairOf(Wiki()->GetChestDrops(static_cast<DWORD>(at[0])), at[1]);
}

PyObject* wikiGetMobInfoSize(PyObject*, PyObject* args) {
  int monster[1];
  if (!ReadInts(args, monster)) return Py_BuildException();
  if (!Wiki()) return NoWiki();
  return Int(static_cast<long long>(Wiki()->GetMobDrops(static_cast<DWORD>(monster[0])).size()));
}

PyObject* wikiGetMobInfoData(PyObject*, PyObject* args) {
  int at[2];  // monster, index
  if (!ReadInts(args, at)) return Py_BuildException();
  if (!Wiki()) return NoWiki();
  return PairOf(Wiki()->GetMobDrops(static_cast<DWORD>(at[0])), at[1]);
}

PyObject* wikiReadData(PyObject*, PyObject* args) {
  char* locale = nullptr;
  if (!PyTuple_GetString(args, 0, &locale)) return Py_BuildException();
  if (!Wiki()) return NoWiki();
  Wiki()->ReadData(locale);
  // The script gets no word on how the reading went.
  return Py_BuildNone();
}

PyObject* wikiGetRefineMaxLevel(PyObject*, PyObject* args) {
  int vnum[1];
  if (!ReadInts(args, vnum)) return Py_BuildException();
  // The window shows the item next: it becomes the item manager's selection.
  if (CItemManager* items = CItemManager::ms_singleton) items->SelectItemData(static_cast<DWORD>(vnum[0]));
  // IsRefine15Item is static, so this works without the encyclopedia; the answer is either 15 or
  // 9.
  return Int(CPythonWiki::IsRefine15Item(static_cast<DWORD>(vnum[0])) ? 15 : 9);
}

// ---- 20 and 21: the bad-argument error on bad arguments

PyObject* FindDroppers(PyObject* args, bool chests) {
  int vnum = 0;
  bool allLevels = false;
  if (!PyTuple_GetInteger(args, 0, &vnum) || !PyTuple_GetBoolean(args, 1, &allLevels))
    return Py_BadArgument();
  if (!Wiki()) return NoWiki();
  // The two searches differ only in this map. It is bound by reference, so the whole map is not
  // copied for each call.
  const CPythonWiki::TDropMap& map = chests ? Wiki()->GetChestDropMap() : Wiki()->GetMobDropMap();
  return ListOf(CPythonWiki::FindDroppers(map, static_cast<DWORD>(vnum), allLevels));
}

PyObject* wikiGetItemDropFromChest(PyObject*, PyObject* args) {
  return FindDroppers(args, true);
}

PyObject* wikiGetItemDropFromMonster(PyObject*, PyObject* args) {
  return FindDroppers(args, false);
}

// The null row ends the table and must stay last.
PyMethodDef s_methods[] = {
    {"GetRefineItems", wikiGetRefineItems, METH_VARARGS, nullptr},
    {"IsBlackList", wikiIsBlackList, METH_VARARGS, nullptr},
    {"GetCategorySize", wikiGetCategorySize, METH_VARARGS, nullptr},
    {"GetCategoryData", wikiGetCategoryData, METH_VARARGS, nullptr},
    {"GetBossSize", wikiGetBossSize, METH_VARARGS, nullptr},
    {"GetBossData", wikiGetBossData, METH_VARARGS, nullptr},
    {"GetMonsterSize", wikiGetMonsterSize, METH_VARARGS, nullptr},
    {"GetMonsterData", wikiGetMonsterData, METH_VARARGS, nullptr},
    {"GetCostumeSize", wikiGetCostumeSize, METH_VARARGS, nullptr},
    {"GetCostumeData", wikiGetCostumeData, METH_VARARGS, nullptr},
    {"GetStoneSize", wikiGetStoneSize, METH_VARARGS, nullptr},
    {"GetStoneData", wikiGetStoneData, METH_VARARGS, nullptr},
    {"GetChestSize", wikiGetChestSize, METH_VARARGS, nullptr},
    {"GetChestData", wikiGetChestData, METH_VARARGS, nullptr},
    {"GetSpecialInfoSize", wikiGetSpecialInfoSize, METH_VARARGS, nullptr},
    {"GetSpecialInfoData", wikiGetSpecialInfoData, METH_VARARGS, nullptr},
    {"GetMobInfoSize", wikiGetMobInfoSize, METH_VARARGS, nullptr},
    {"GetMobInfoData", wikiGetMobInfoData, METH_VARARGS, nullptr},
    {"ReadData", wikiReadData, METH_VARARGS, nullptr},
    {"GetRefineMaxLevel", wikiGetRefineMaxLevel, METH_VARARGS, nullptr},
    {"GetItemDropFromChest", wikiGetItemDropFromChest, METH_VARARGS, nullptr},
    {"GetItemDropFromMonster", wikiGetItemDropFromMonster, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace wiki_module

void initWiki() {
  ZibarPy_InitModule("wiki", wiki_module::s_methods);
}
