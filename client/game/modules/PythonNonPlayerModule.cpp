/*
 * Builds the script module "nonplayer", which lets Python scripts read the client's monster and
 * NPC records. A query takes one of two paths: a vnum goes straight to the CPythonNonPlayer
 * singleton, while a VID is first resolved to a live character through CPythonCharacterManager and
 * then to the record of its race. The answer is turned into a Python number, text, tuple or list.
 * Nothing is cached here: both singletons are looked up again on each call and may be absent, in
 * which case a default value is returned. initNonPlayer registers the method table first and then
 * adds the integer constants to the module it got back.
 */
#include "PythonNonPlayerModule.h"

#include <Python.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "InstanceBase.h"
#include "PythonCharacterManager.h"
#include "PythonNonPlayer.h"
#include "PythonUtils.h"

namespace nonplayer_module {

// The field expressions of the by-VID functions are compiled against this record type, so pointing
// the alias at another layout changes what each of them reads.
typedef CPythonNonPlayer::SMobTable_r255 TMobTable;

// The record types GetMobsByName lists: monsters and stones.
constexpr BYTE kMonsterType = 0;
constexpr BYTE kStoneType = 2;

// May be null, so each caller tests the result before using it and falls back to its own default.
CPythonNonPlayer* Mobs() {
  return CPythonNonPlayer::ms_singleton;
}

// The live character of a VID, or null.
CInstanceBase* Character(int vid) {
  CPythonCharacterManager* manager = CPythonCharacterManager::ms_singleton;
  // Scripts hand over a signed int while the manager is asked with a DWORD, so a negative VID
  // wraps: -1 is looked up as 4294967295.
  return manager ? manager->GetInstancePtr(static_cast<DWORD>(vid)) : nullptr;
}

// The record of the race of the live character of a VID, or null.
const TMobTable* TableOfVID(int vid) {
  CInstanceBase* instance = Character(vid);
  CPythonNonPlayer* mobs = Mobs();
  // Both pointers are tested before either is used. The result can still be null when both exist,
  // because the race may have no record, so callers must test it too.
  return instance && mobs ? mobs->GetTable(instance->GetVirtualNumber()) : nullptr;
}

// ---- by vnum: the table's getter, 0 without table

template <typename R, R (CPythonNonPlayer::*Get)(DWORD) const>
PyObject* ByVnum(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!PyTuple_GetInteger(args, 0, &vnum)) return Py_BuildException();
  CPythonNonPlayer* mobs = Mobs();
  // R() is the zero of the getter's type (0, 0.0 or false), so a script cannot tell a missing
  // table from a stored zero.
  const R value = mobs ? (mobs->*Get)(static_cast<DWORD>(vnum)) : R();
  // The branch is chosen at compile time from the getter's return type. Floats need their own,
  // since the integer cast below would cut a multiplier of 1.5 down to 1.
  if constexpr (std::is_same_v<R, float>) {
    return ZibarPy_BuildValue("f", value);
  } else if constexpr (std::is_same_v<R, bool>) {
    return ZibarPy_BuildValue("i", value ? 1 : 0);
  } else {
    // The script receives a signed int, so a DWORD above 2147483647 arrives negative: 3000000000
    // becomes -1294967296.
    return ZibarPy_BuildValue("i", static_cast<int>(value));
  }
}

PyObject* nonplayerGetMonsterName(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!PyTuple_GetInteger(args, 0, &vnum)) return Py_BuildException();
  CPythonNonPlayer* mobs = Mobs();
  // Without the singleton the script still gets a string, the empty one, so it can use the result
  // as text without a check.
  return ZibarPy_BuildValue("s", mobs ? mobs->GetMonsterName(static_cast<DWORD>(vnum)) : "");
}

PyObject* nonplayerGetMonsterRaceFlag(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!PyTuple_GetInteger(args, 0, &vnum)) return Py_BuildException();
  CPythonNonPlayer* mobs = Mobs();
  // Reads the record directly instead of going through a getter, so an unknown vnum has to be
  // caught here. It yields 0, meaning no flags, whereas GetRaceFlagByVID answers -1 when it finds
  // no record.
  const TMobTable* table = mobs ? mobs->GetTable(static_cast<DWORD>(vnum)) : nullptr;
  return ZibarPy_BuildValue("i", table ? static_cast<int>(table->dwRaceFlag) : 0);
}

// Joins two getters of the same vnum into one (first, second) tuple, so a script gets both halves
// of a damage or price pair from a single call. Without the singleton the result is (0, 0), still
// a tuple that can be unpacked.
template <DWORD (CPythonNonPlayer::*First)(DWORD) const, DWORD (CPythonNonPlayer::*Second)(DWORD) const>
PyObject* PairByVnum(PyObject*, PyObject* args) {
  int vnum = 0;
  if (!PyTuple_GetInteger(args, 0, &vnum)) return Py_BuildException();
  CPythonNonPlayer* mobs = Mobs();
  const DWORD first = mobs ? (mobs->*First)(static_cast<DWORD>(vnum)) : 0;
  const DWORD second = mobs ? (mobs->*Second)(static_cast<DWORD>(vnum)) : 0;
  return ZibarPy_BuildValue("(ii)", static_cast<int>(first), static_cast<int>(second));
}

// Serves both resistance getters, which take a vnum and an index. The second argument is read only
// if the first could be, and both must be readable before the getter is called.
template <BYTE (CPythonNonPlayer::*Get)(DWORD, BYTE) const>
PyObject* ResistByVnum(PyObject*, PyObject* args) {
  int vnum = 0;
  BYTE index = 0;
  if (!PyTuple_GetInteger(args, 0, &vnum) || !PyTuple_GetInteger(args, 1, &index)) return Py_BuildException();
  CPythonNonPlayer* mobs = Mobs();
  return ZibarPy_BuildValue("i", mobs ? static_cast<int>((mobs->*Get)(static_cast<DWORD>(vnum), index)) : 0);
}

PyObject* nonplayerLoadNonPlayerData(PyObject*, PyObject* args) {
  char* file = nullptr;
  if (!PyTuple_GetString(args, 0, &file)) return Py_BuildException();
  // The outcome of the load is not passed on: the script gets None whenever the file argument
  // could be read, even if there was no singleton to load into.
  if (CPythonNonPlayer* mobs = Mobs()) mobs->LoadNonPlayerData(file);
  return Py_BuildNone();
}

// ---- by VID: one field of the record of the live character's race, -1 without either

template <typename F>
PyObject* ByVID(PyObject* args, F field) {
  int vid = 0;
  if (!PyTuple_GetInteger(args, 0, &vid)) return Py_BuildException();
  const TMobTable* table = TableOfVID(vid);
  // -1 marks a missing character or record, which keeps it apart from a real 0 such as a race that
  // gives no gold. The field is converted to int whatever its width.
  return ZibarPy_BuildValue("i", table ? static_cast<int>(field(*table)) : -1);
}

// Generates one script function per record field. EXPRESSION is pasted into a lambda without
// captures, so it can use the parameter, which must stay named "table", but no local variable of
// the surrounding function.
#define NERIM_NONPLAYER_BY_VID(NAME, EXPRESSION)                                   \
  PyObject* nonplayer##NAME(PyObject*, PyObject* args) {                         \
    return ByVID(args, [](const TMobTable& table) { return (EXPRESSION); });     \
  }
NERIM_NONPLAYER_BY_VID(GetEventTypeByVID, table.bOnClickType)
NERIM_NONPLAYER_BY_VID(GetLevelByVID, table.bLevel)
NERIM_NONPLAYER_BY_VID(GetGradeByVID, table.bRank)
NERIM_NONPLAYER_BY_VID(GetRaceNumByVID, table.dwVnum)
NERIM_NONPLAYER_BY_VID(GetGoldMinByVID, table.dwGoldMin)
NERIM_NONPLAYER_BY_VID(GetGoldMaxByVID, table.dwGoldMax)
NERIM_NONPLAYER_BY_VID(GetExpByVID, table.dwExp)
NERIM_NONPLAYER_BY_VID(GetMaxHPByVID, table.dwMaxHP)
NERIM_NONPLAYER_BY_VID(GetDefByVID, table.wDef)
NERIM_NONPLAYER_BY_VID(GetAIFlagByVID, table.dwAIFlag)
NERIM_NONPLAYER_BY_VID(GetRaceFlagByVID, table.dwRaceFlag)
NERIM_NONPLAYER_BY_VID(GetImmuneFlagByVID, table.dwImmuneFlag)
NERIM_NONPLAYER_BY_VID(GetStrByVID, table.bStr)
NERIM_NONPLAYER_BY_VID(GetDexByVID, table.bDex)
NERIM_NONPLAYER_BY_VID(GetConByVID, table.bCon)
NERIM_NONPLAYER_BY_VID(GetIntByVID, table.bInt)
NERIM_NONPLAYER_BY_VID(GetDamageRangeMinByVID, table.dwDamageRange[0])
NERIM_NONPLAYER_BY_VID(GetDamageRangeMaxByVID, table.dwDamageRange[1])
#undef NERIM_NONPLAYER_BY_VID

// The live character's race itself, with or without a record.
PyObject* nonplayerGetVnumByVID(PyObject*, PyObject* args) {
  int vid = 0;
  if (!PyTuple_GetInteger(args, 0, &vid)) return Py_BuildException();
  CInstanceBase* instance = Character(vid);
  // Differs from GetRaceNumByVID for a character whose race has no record: that one answers -1,
  // this one still gives the vnum. Here -1 means only that no live character was found.
  return ZibarPy_BuildValue("i", instance ? static_cast<int>(instance->GetVirtualNumber()) : -1);
}

// Monsters and stones whose name, lowered (ASCII letters), starts with the text as given.
PyObject* nonplayerGetMobsByName(PyObject*, PyObject* args) {
  char* text = nullptr;
  if (!PyTuple_GetString(args, 0, &text)) return Py_BadArgument();
  std::vector<long> found;
  if (CPythonNonPlayer* mobs = Mobs()) {
    // An empty text has length 0 and so matches every monster and stone.
    const size_t length = std::strlen(text);
    for (const auto& [vnum, table] : mobs->GetMonsterTables()) {
      // Other record types are dropped before the name is copied and lowered, which spares that
      // work for them.
      if (table.bType != kMonsterType && table.bType != kStoneType) continue;
      // Works on a copy, so the lowering below leaves the stored name untouched.
      std::string name = mobs->GetMonsterName(vnum);
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      // Only the name was lowered, so the caller must pass lower-case text: "wolf" finds "Wolf
      // King", but "Wolf" finds nothing. A name shorter than the text is compared at its own
      // length and does not match.
      if (name.compare(0, length, text, length) == 0) found.push_back(static_cast<long>(vnum));
    }
  }
  // The vnums keep the order in which the tables were walked; they are not sorted here.
  return ZibarPy_BuildIntList(found);
}

// The strings are the names scripts call, and some differ from the C++ member behind them:
// GetResist runs GetMobResist. Python keeps pointers to these entries, so the array must live as
// long as the module, and the null entry at the end marks where it stops.
PyMethodDef s_methods[] = {
    {"GetEventType", ByVnum<BYTE, &CPythonNonPlayer::GetEventType>, METH_VARARGS, nullptr},
    {"GetEventTypeByVID", nonplayerGetEventTypeByVID, METH_VARARGS, nullptr},
    {"GetLevelByVID", nonplayerGetLevelByVID, METH_VARARGS, nullptr},
    {"GetGradeByVID", nonplayerGetGradeByVID, METH_VARARGS, nullptr},
    {"GetMonsterName", nonplayerGetMonsterName, METH_VARARGS, nullptr},
    {"GetRaceNumByVID", nonplayerGetRaceNumByVID, METH_VARARGS, nullptr},
    {"GetMonsterMaxHP", ByVnum<DWORD, &CPythonNonPlayer::GetMonsterMaxHP>, METH_VARARGS, nullptr},
    {"GetMonsterRaceFlag", nonplayerGetMonsterRaceFlag, METH_VARARGS, nullptr},
    {"GetMonsterLevel", ByVnum<DWORD, &CPythonNonPlayer::GetMonsterLevel>, METH_VARARGS, nullptr},
    {"GetMonsterDamage",
     PairByVnum<&CPythonNonPlayer::GetMonsterDamage1, &CPythonNonPlayer::GetMonsterDamage2>, METH_VARARGS, nullptr},
    {"GetMonsterExp", ByVnum<DWORD, &CPythonNonPlayer::GetMonsterExp>, METH_VARARGS, nullptr},
    {"GetMonsterDamageMultiply", ByVnum<float, &CPythonNonPlayer::GetMonsterDamageMultiply>, METH_VARARGS, nullptr},
    {"GetMonsterST", ByVnum<DWORD, &CPythonNonPlayer::GetMonsterST>, METH_VARARGS, nullptr},
    {"GetMonsterDX", ByVnum<DWORD, &CPythonNonPlayer::GetMonsterDX>, METH_VARARGS, nullptr},
    {"IsMonsterStone", ByVnum<bool, &CPythonNonPlayer::IsMonsterStone>, METH_VARARGS, nullptr},
    {"GetMobRegenCycle", ByVnum<BYTE, &CPythonNonPlayer::GetMobRegenCycle>, METH_VARARGS, nullptr},
    {"GetMobRegenPercent", ByVnum<BYTE, &CPythonNonPlayer::GetMobRegenPercent>, METH_VARARGS, nullptr},
    {"GetMobGoldMin", ByVnum<DWORD, &CPythonNonPlayer::GetMobGoldMin>, METH_VARARGS, nullptr},
    {"GetMobGoldMax", ByVnum<DWORD, &CPythonNonPlayer::GetMobGoldMax>, METH_VARARGS, nullptr},
    {"GetResist", ResistByVnum<&CPythonNonPlayer::GetMobResist>, METH_VARARGS, nullptr},
    {"LoadNonPlayerData", nonplayerLoadNonPlayerData, METH_VARARGS, nullptr},
    {"GetVnumByVID", nonplayerGetVnumByVID, METH_VARARGS, nullptr},
    {"GetMonsterRaceFlag", nonplayerGetMonsterRaceFlag, METH_VARARGS, nullptr},
    {"GetGoldMinByVID", nonplayerGetGoldMinByVID, METH_VARARGS, nullptr},
    {"GetGoldMaxByVID", nonplayerGetGoldMaxByVID, METH_VARARGS, nullptr},
    {"GetExpByVID", nonplayerGetExpByVID, METH_VARARGS, nullptr},
    {"GetMaxHPByVID", nonplayerGetMaxHPByVID, METH_VARARGS, nullptr},
    {"GetDefByVID", nonplayerGetDefByVID, METH_VARARGS, nullptr},
    {"GetAIFlagByVID", nonplayerGetAIFlagByVID, METH_VARARGS, nullptr},
    {"GetRaceFlagByVID", nonplayerGetRaceFlagByVID, METH_VARARGS, nullptr},
    {"GetImmuneFlagByVID", nonplayerGetImmuneFlagByVID, METH_VARARGS, nullptr},
    {"GetStrByVID", nonplayerGetStrByVID, METH_VARARGS, nullptr},
    {"GetDexByVID", nonplayerGetDexByVID, METH_VARARGS, nullptr},
    {"GetConByVID", nonplayerGetConByVID, METH_VARARGS, nullptr},
    {"GetIntByVID", nonplayerGetIntByVID, METH_VARARGS, nullptr},
    {"GetDamageRangeMinByVID", nonplayerGetDamageRangeMinByVID, METH_VARARGS, nullptr},
    {"GetDamageRangeMaxByVID", nonplayerGetDamageRangeMaxByVID, METH_VARARGS, nullptr},
    {"GetMonsterPrice",
     PairByVnum<&CPythonNonPlayer::GetMonsterPrice1, &CPythonNonPlayer::GetMonsterPrice2>, METH_VARARGS, nullptr},
    {"GetMobsByName", nonplayerGetMobsByName, METH_VARARGS, nullptr},
    {"GetMonsterResist", ResistByVnum<&CPythonNonPlayer::GetMonsterResist>, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// One named integer to be published in the module.
struct SIntConstant {
  const char* name;
  long value;
};

// Values are unique only within a group sharing a prefix or meaning. The click events, ranks and
// resistances count up from 0, with MOB_RESIST_MAX_NUM, 11, being the number of resistances before
// it. The AIFLAG, IMMUNE and RACE_FLAG values are single bits to be tested with a bitwise and: an
// AI flag value of 5 is AGGRESSIVE (1) plus COWARD (4). No end marker is needed, because the loop
// in initNonPlayer takes its bounds from the array itself.
const SIntConstant s_constants[] = {
    {"ON_CLICK_EVENT_NONE", 0},
    {"ON_CLICK_EVENT_BATTLE", 1},
    {"ON_CLICK_EVENT_SHOP", 2},
    {"ON_CLICK_EVENT_TALK", 3},
    {"ON_CLICK_EVENT_VEHICLE", 4},
    {"PAWN", 0},
    {"S_PAWN", 1},
    {"KNIGHT", 2},
    {"S_KNIGHT", 3},
    {"BOSS", 4},
    {"KING", 5},
    {"MOB_RESIST_SWORD", 0},
    {"MOB_RESIST_TWOHAND", 1},
    {"MOB_RESIST_DAGGER", 2},
    {"MOB_RESIST_BELL", 3},
    {"MOB_RESIST_FAN", 4},
    {"MOB_RESIST_BOW", 5},
    {"MOB_RESIST_FIRE", 6},
    {"MOB_RESIST_ELECT", 7},
    {"MOB_RESIST_MAGIC", 8},
    {"MOB_RESIST_WIND", 9},
    {"MOB_RESIST_POISON", 10},
    {"MOB_RESIST_MAX_NUM", 11},
    {"AIFLAG_AGGRESSIVE", 1},
    {"AIFLAG_NOMOVE", 2},
    {"AIFLAG_COWARD", 4},
    {"AIFLAG_NOATTACKSHINSU", 8},
    {"AIFLAG_NOATTACKJINNO", 16},
    {"AIFLAG_NOATTACKCHUNJO", 32},
    {"AIFLAG_ATTACKMOB", 64},
    {"AIFLAG_BERSERK", 128},
    {"AIFLAG_STONESKIN", 256},
    {"AIFLAG_GODSPEED", 512},
    {"AIFLAG_DEATHBLOW", 1024},
    {"AIFLAG_REVIVE", 2048},
    {"IMMUNE_STUN", 1},
    {"IMMUNE_SLOW", 2},
    {"IMMUNE_FALL", 4},
    {"IMMUNE_CURSE", 8},
    {"IMMUNE_POISON", 16},
    {"IMMUNE_TERROR", 32},
    {"IMMUNE_REFLECT", 64},
    {"RACE_FLAG_ANIMAL", 1},
    {"RACE_FLAG_UNDEAD", 2},
    {"RACE_FLAG_DEVIL", 4},
    {"RACE_FLAG_HUMAN", 8},
    {"RACE_FLAG_ORC", 16},
    {"RACE_FLAG_MILGYO", 32},
    {"RACE_FLAG_INSECT", 64},
    {"RACE_FLAG_FIRE", 128},
    {"RACE_FLAG_ICE", 256},
    {"RACE_FLAG_DESERT", 512},
    {"RACE_FLAG_TREE", 1024},
    {"RACE_FLAG_ATT_ELEC", 2048},
    {"RACE_FLAG_ATT_FIRE", 4096},
    {"RACE_FLAG_ATT_ICE", 8192},
    {"RACE_FLAG_ATT_WIND", 16384},
    {"RACE_FLAG_ATT_EARTH", 32768},
    {"RACE_FLAG_ATT_DARK", 65536},
};

}  // namespace nonplayer_module

void initNonPlayer() {
  PyObject* module =
      ZibarPy_InitModule("nonplayer", nonplayer_module::s_methods);
  // Without a module there is nothing to attach the constants to, so the function ends here.
  if (!module) return;
  for (const nonplayer_module::SIntConstant& constant : nonplayer_module::s_constants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
