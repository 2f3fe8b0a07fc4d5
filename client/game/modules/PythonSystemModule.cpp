/*
 * Exposes CPythonSystem, the client's settings object, to Python as the module systemSetting. The
 * method table maps script names to C functions: plain options go through templates that take the
 * CPythonSystem member as a parameter, while options with checks, several values or effects on
 * live characters have functions of their own. A typical function reads its arguments, looks up
 * the settings singleton, makes one call and builds the answer, so no state is kept here.
 * SetConfig, ApplyConfig and SaveConfig are separate script calls, and none of these functions
 * calls another. initsystemSetting registers the table and then adds the window constants.
 */
#include "PythonSystemModule.h"

#include <cmath>
#include <set>
#include <string>
#include <type_traits>

#include "PythonCharacterManager.h"
#include "PythonSystem.h"
#include "PythonUtils.h"
#include "ResourceManager.h"

namespace {

// Null when there is no settings object. The singleton is looked up afresh at each use, so no
// function here holds the pointer between script calls.
CPythonSystem* System() {
  return CPythonSystem::ms_singleton;
}

// Shared answer of the functions that need the settings object when there is none. The caller must
// return it at once, since its next step would go through a null pointer.
PyObject* NoSettings() {
  return Py_BuildException("no settings");
}

// ---- generic option methods ----

template <bool (CPythonSystem::*Get)() const>
PyObject* FlagGetter(PyObject*, PyObject*) {
  // The member to call is a template argument, so each row of the method table gets its own plain
  // function with the signature Python expects.
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("i", (System()->*Get)() ? 1 : 0);
}

// Like FlagGetter, but the member's int goes out unchanged instead of being turned into 1 or 0.
template <int (CPythonSystem::*Get)() const>
PyObject* IntGetter(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("i", (System()->*Get)());
}

template <void (CPythonSystem::*Set)(int)>
PyObject* IntSetter(PyObject*, PyObject* args) {
  int value = 0;
  // The argument is read before the settings are looked up, so a bad argument gets the argument's
  // answer even when there is no settings object. The value is passed on without a range check.
  if (!PyTuple_GetInteger(args, 0, &value)) return Py_BuildException();
  if (!System()) return NoSettings();
  (System()->*Set)(value);
  return Py_BuildNone();
}

// Serves members declared with bool. Some on/off options, such as SetHidePets, are declared with
// int and go through IntSetter instead, so those members receive the script's raw number.
template <void (CPythonSystem::*Set)(bool)>
PyObject* BoolSetter(PyObject*, PyObject* args) {
  bool value = false;
  if (!PyTuple_GetBoolean(args, 0, &value)) return Py_BuildException();
  if (!System()) return NoSettings();
  (System()->*Set)(value);
  return Py_BuildNone();
}

// A display option the live characters show: set, then every live character takes it.
template <typename T, void (CPythonSystem::*Set)(T), void (CPythonCharacterManager::*Refresh)()>
PyObject* CharacterOptionSetter(PyObject*, PyObject* args) {
  T value{};
  bool read = false;
  // T is known at compile time and only the matching branch is instantiated: a bool is read by
  // PyTuple_GetBoolean, an int by PyTuple_GetInteger.
  if constexpr (std::is_same_v<T, bool>) {
    read = PyTuple_GetBoolean(args, 0, &value);
  } else {
    read = PyTuple_GetInteger(args, 0, &value);
  }
  if (!read) return Py_BuildException();
  if (!System()) return NoSettings();
  (System()->*Set)(value);
  // The option is stored first, so that the refresh can read the new value. The refresh runs even
  // when the value did not change; with no character manager the option is only stored.
  if (CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton) (characters->*Refresh)();
  return Py_BuildNone();
}

// Stored when it changes; then the live characters rebuild their shining glows.
PyObject* systemSetShowOtherCharShining(PyObject*, PyObject* args) {
  bool value = false;
  if (!PyTuple_GetBoolean(args, 0, &value)) return Py_BuildException();
  if (!System()) return NoSettings();
  // Compared before the set, because the old value is gone afterwards. Setting true twice in a row
  // refreshes at most once, as the second call finds no change.
  const bool changed = System()->IsShowOtherCharShining() != value;
  System()->SetShowOtherCharShining(value);
  CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
  if (changed && characters) characters->RefreshAllShiningEffects();
  return Py_BuildNone();
}

// The main character's option file; nothing without a main character.
PyObject* systemSaveCharConfig(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  CPythonCharacterManager* characters = CPythonCharacterManager::ms_singleton;
  // Either the manager or its main character can be missing; both cases end as a null main, so the
  // single test below covers them.
  CInstanceBase* main = characters ? characters->GetMainInstancePtr() : nullptr;
  if (main) System()->SaveCharConfig(main->GetNameString());
  return Py_BuildNone();
}

// An index the scripts give into a table of this module: outside it is the script's error.
bool CheckIndex(int index, int count, const char* what) {
  // Valid indices run from 0 to count - 1: with ten windows 9 passes, while 10 and -1 raise an
  // IndexError naming the range 0..9. On false the Python error is already set, so the caller has
  // to return null for the script to see it.
  if (index >= 0 && index < count) return true;
  PyErr_Format(PyExc_IndexError, "%s index %d out of range 0..%d", what, index, count - 1);
  return false;
}

// ---- display mode ----

PyObject* systemGetWidth(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("i", System()->GetWidth());
}

PyObject* systemGetHeight(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("i", System()->GetHeight());
}

PyObject* systemGetCurrentResolution(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  // Three ints in one tuple, in the same order as the answer of GetResolution.
  return ZibarPy_BuildValue("iii", System()->GetWidth(), System()->GetHeight(), System()->GetBPP());
}

PyObject* systemGetResolutionCount(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("i", System()->GetResolutionCount());
}

// The index is the display record's position, the same number that GetFrequencyCount, GetFrequency
// and the first argument of SetConfig use.
PyObject* systemGetResolution(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  if (!System()) return NoSettings();
  DWORD width = 0, height = 0, bpp = 0;
  // A failed lookup answers (0, 0, 0). All three are reset together, so nothing written before the
  // failure can reach the script.
  if (!System()->GetResolution(index, &width, &height, &bpp)) width = height = bpp = 0;
  return ZibarPy_BuildValue("iii", width, height, bpp);
}

// Frequencies are counted per display record, so the number holds only for the record asked for.
PyObject* systemGetFrequencyCount(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("i", System()->GetFrequencyCount(index));
}

// Takes the display record first and then the position of the frequency within that record.
PyObject* systemGetFrequency(PyObject*, PyObject* args) {
  int index = 0, rate = 0;
  if (!PyTuple_GetInteger(args, 0, &index) || !PyTuple_GetInteger(args, 1, &rate)) return Py_BuildException();
  if (!System()) return NoSettings();
  DWORD frequency = 0;
  // A pair that is not found answers 0 instead of raising an error.
  if (!System()->GetFrequency(index, rate, &frequency)) frequency = 0;
  return ZibarPy_BuildValue("i", frequency);
}

// ---- configuration block ----

PyObject* systemGetConfig(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  const CPythonSystem::SConfig& c = System()->GetConfig();
  // The block holds the size, depth and frequency themselves, but the scripts work with positions,
  // so both are looked up again. The record must come first, because the position of a frequency
  // has meaning only within its record.
  const int record = System()->GetResolutionIndex(c.width, c.height, c.bpp);
  const int rate = System()->GetFrequencyIndex(record, c.frequency);
  // This tuple has eight values and SetConfig takes nine, so it cannot be passed straight back:
  // object culling is at position 3 here, but SetConfig reads it at position 4.
  return ZibarPy_BuildValue("iiiifiii", record, rate, c.is_software_cursor ? 1 : 0,
                            c.is_object_culling ? 1 : 0, c.music_volume, static_cast<int>(c.voice_volume),
                            c.gamma, c.iVisibility);
}

// Expects nine integers: display record, frequency position, software cursor, an unused number,
// object culling, music volume, voice volume, gamma and visibility. The first one that cannot be
// read ends the call before anything is changed.
PyObject* systemSetConfig(PyObject*, PyObject* args) {
  int v[9] = {};
  for (int i = 0; i < 9; ++i)
    if (!PyTuple_GetInteger(args, i, &v[i])) return Py_BuildException();
  if (!System()) return NoSettings();
  // Works on a copy of the current block, so fields that are not among the arguments keep their
  // values, and an early return leaves the live settings untouched.
  CPythonSystem::SConfig config = System()->GetConfig();
  DWORD frequency = 0;
  // Both the resolution and its frequency must be found. GetResolution may already have filled the
  // copy when the frequency fails, but the copy is then dropped. The script gets the same answer
  // as after a success.
  if (!System()->GetResolution(v[0], &config.width, &config.height, &config.bpp) ||
      !System()->GetFrequency(v[0], v[1], &frequency))
    return Py_BuildNone();
  config.frequency = frequency;
  config.is_software_cursor = v[2] != 0;
  // v[3] is read and not used.
  config.is_object_culling = v[4] != 0;
  // Only the low byte is kept and read as signed: numbers from 0 to 127 come through unchanged,
  // and 256 becomes 0.
  config.music_volume = static_cast<float>(static_cast<signed char>(v[5] & 0xFF));
  // The low byte again, this time unsigned: 200 stays 200 and 300 becomes 44.
  config.voice_volume = static_cast<BYTE>(v[6] & 0xFF);
  config.gamma = v[7];
  config.iVisibility = v[8];
  // Handed over in one call after the fields are filled, so CPythonSystem does not see a
  // half-changed block.
  System()->SetConfig(config);
  return Py_BuildNone();
}

// systemSetConfig does not call this, so a script that changes the block has to ask for it
// separately.
PyObject* systemApplyConfig(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  System()->ApplyConfig();
  return Py_BuildNone();
}

PyObject* systemSaveConfig(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  // Unlike ApplyConfig, saving reports its outcome: 1 when SaveConfig returned true, 0 when it did
  // not.
  return ZibarPy_BuildValue("i", System()->SaveConfig() ? 1 : 0);
}

// ---- login name, volumes, cursor ----

PyObject* systemSetSaveID(PyObject*, PyObject* args) {
  int flag = 0;
  char* name = nullptr;
  // Both the flag and the name are required, even when the flag is 0; if either cannot be read,
  // nothing is changed.
  if (!PyTuple_GetInteger(args, 0, &flag) || !PyTuple_GetString(args, 1, &name)) return Py_BuildException();
  if (!System()) return NoSettings();
  System()->SetSaveID(flag, name);
  return Py_BuildNone();
}

PyObject* systemGetSaveID(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("s", System()->GetSaveID());
}

PyObject* systemGetMusicVolume(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("f", System()->GetMusicVolume());
}

PyObject* systemSetMusicVolume(PyObject*, PyObject* args) {
  float volume = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &volume)) return Py_BuildException();
  if (!System()) return NoSettings();
  // Passed on as given; no clamping is done on this side.
  System()->SetMusicVolume(volume);
  return Py_BuildNone();
}

// Takes a float, while GetSoundVolume in the table answers an int, so a script may not read back
// exactly the number it set. The music volume is a float both ways.
PyObject* systemSetSoundVolume(PyObject*, PyObject* args) {
  float volume = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &volume)) return Py_BuildException();
  if (!System()) return NoSettings();
  System()->SetSoundVolume(volume);
  return Py_BuildNone();
}

// ---- interface status ----

PyObject* systemSetInterfaceHandler(PyObject*, PyObject* args) {
  PyObject* handler = nullptr;
  if (!PyTuple_GetObject(args, 0, &handler)) return Py_BuildException();
  if (!System()) return NoSettings();
  // No reference is added to the handler in this function. Any change to how long the object has
  // to live must take DestroyInterfaceHandler into account too.
  System()->SetInterfaceHandler(handler);
  return Py_BuildNone();
}

PyObject* systemDestroyInterfaceHandler(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  System()->DestroyInterfaceHandler();
  return Py_BuildNone();
}

PyObject* systemIsInterfaceConfig(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("i", System()->isInterfaceConfig() ? 1 : 0);
}

PyObject* systemSaveWindowStatus(PyObject*, PyObject* args) {
  // The first integer is the window's index and the other five are its status; GetWindowStatus
  // answers a status as a tuple of five.
  int values[6] = {};
  for (int i = 0; i < 6; ++i)
    if (!PyTuple_GetInteger(args, i, &values[i])) return Py_BuildException();
  if (!System()) return NoSettings();
  // Tested after all six arguments are read, so an unreadable argument is answered first.
  // Returning null lets the IndexError set by CheckIndex reach the script.
  if (!CheckIndex(values[0], CPythonSystem::WINDOW_MAX_NUM, "window status")) return nullptr;
  System()->SaveWindowStatus(values[0], values[1], values[2], values[3], values[4], values[5]);
  return Py_BuildNone();
}

PyObject* systemGetWindowStatus(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  if (!System()) return NoSettings();
  if (!CheckIndex(index, CPythonSystem::WINDOW_MAX_NUM, "window status")) return nullptr;
  // A reference is enough, because the five values are copied into the tuple before the function
  // returns.
  const CPythonSystem::TWindowStatus& s = System()->GetWindowStatusReference(index);
  return ZibarPy_BuildValue("iiiii", s[0], s[1], s[2], s[3], s[4]);
}

// ---- display options with their own rules ----

PyObject* systemSetShowOutlineFlag(PyObject*, PyObject* args) {
  if (!System()) return NoSettings();
  // A missing argument is not reported; the option then stays as it was.
  bool flag = false;
  if (PyTuple_GetBoolean(args, 0, &flag)) System()->GetConfig().bShadowText = flag;
  return Py_BuildNone();
}

// The outline option is kept in the field bShadowText, which the setter above writes straight into
// the block.
PyObject* systemIsShowOutline(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("i", System()->GetConfig().bShadowText ? 1 : 0);
}

// Any non-zero value hides the shops, unlike the other hide options.
PyObject* systemSetHideShops(PyObject*, PyObject* args) {
  int flag = 0;
  if (!PyTuple_GetInteger(args, 0, &flag)) return Py_BuildException();
  if (!System()) return NoSettings();
  // Written into the live block through the reference that GetConfig returns. No refresh of the
  // characters follows, unlike the options that use CharacterOptionSetter.
  System()->GetConfig().bHideShops = flag != 0;
  return Py_BuildNone();
}

PyObject* systemIsHideShops(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("i", System()->GetConfig().bHideShops ? 1 : 0);
}

PyObject* systemIsHideBuffNPC(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("i", System()->GetConfig().bHideBuffNPC ? 1 : 0);
}

// Only the value 1 hides them: 2 or -1 stores false here, while SetHideShops would store true for
// both.
PyObject* systemSetHideBuffNPC(PyObject*, PyObject* args) {
  int flag = 0;
  if (!PyTuple_GetInteger(args, 0, &flag)) return Py_BuildException();
  if (!System()) return NoSettings();
  System()->GetConfig().bHideBuffNPC = flag == 1;
  return Py_BuildNone();
}

// Raises ValueError in the script. Getter and setter share it, so both turn down a wrong index
// with the same text.
PyObject* InvalidEffectOption() {
  PyErr_SetString(PyExc_ValueError, "Invalid effect option");
  return nullptr;
}

PyObject* systemGetBLEffectOption(PyObject*, PyObject* args) {
  int index = 0;
  if (!PyTuple_GetInteger(args, 0, &index)) return Py_BuildException();
  if (!System()) return NoSettings();
  // Scripts can reach the options 0 and 1; any other index raises here and does not get as far as
  // CPythonSystem.
  if (index != 0 && index != 1) return InvalidEffectOption();
  return ZibarPy_BuildValue("b", System()->GetBLEffectOption(index) ? 1 : 0);
}

PyObject* systemSetBLEffectOption(PyObject*, PyObject* args) {
  int index = 0;
  bool flag = false;
  if (!PyTuple_GetInteger(args, 0, &index) || !PyTuple_GetBoolean(args, 1, &flag)) return Py_BuildException();
  if (!System()) return NoSettings();
  if (index != 0 && index != 1) return InvalidEffectOption();
  System()->SetBLEffectOption(index, flag);
  return Py_BuildNone();
}

PyObject* systemGetShopRangeView(PyObject*, PyObject*) {
  if (!System()) return NoSettings();
  return ZibarPy_BuildValue("f", System()->GetConfig().fShopRangeView);
}

PyObject* systemSetShopRangeView(PyObject*, PyObject* args) {
  PyObject* item = nullptr;
  if (!PyTuple_GetObject(args, 0, &item)) return Py_BadArgument();
  // Taken from the Python object as a double, so that truncating and clamping happen before the
  // value is narrowed to float.
  const double value = PyFloat_AsDouble(item);
  // PyFloat_AsDouble returns -1.0 on failure, but -1.0 can also be a real argument, so the error
  // flag decides. A genuine -1.0 goes on and is raised to 600; after a failed conversion the error
  // is cleared before the bad-argument answer is built.
  if (value == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    return Py_BadArgument();
  }
  if (!System()) return NoSettings();
  // Truncated, then clamped; a value past any integer (or not a number) clamps without overflowing.
  double range = std::trunc(value);
  // The comparison is negated so that NaN, which fails every such comparison, also ends at 600.
  // For example 599.9 is cut to 599 and raised to 600, 1234.7 becomes 1234, and 1e300 falls to
  // 5000.
  if (!(range >= 600.0)) range = 600.0;
  if (range > 5000.0) range = 5000.0;
  System()->GetConfig().fShopRangeView = static_cast<float>(static_cast<int>(range));
  return Py_BuildNone();
}

PyObject* systemReserveResource(PyObject*, PyObject*) {
  std::set<std::string> names;
  // Does not need the settings object; without a resource manager the call does nothing.
  if (CResourceManager::ms_singleton) CResourceManager::Instance().PushBackgroundLoadingSet(names);
  return Py_BuildNone();
}

// Python keeps pointers into this table, so it must live as long as the module. The null row marks
// its end and has to stay last. With METH_VARARGS a function that takes no arguments simply
// ignores those it is given.
PyMethodDef s_systemSettingMethods[] = {
    {"GetFogLevel", IntGetter<&CPythonSystem::GetFogLevel>, METH_VARARGS, nullptr},
    {"SetFogLevel", IntSetter<&CPythonSystem::SetFogLevel>, METH_VARARGS, nullptr},
    {"GetWidth", systemGetWidth, METH_VARARGS, nullptr},
    {"GetHeight", systemGetHeight, METH_VARARGS, nullptr},
    {"SetInterfaceHandler", systemSetInterfaceHandler, METH_VARARGS, nullptr},
    {"DestroyInterfaceHandler", systemDestroyInterfaceHandler, METH_VARARGS, nullptr},
    {"ReserveResource", systemReserveResource, METH_VARARGS, nullptr},
    {"isInterfaceConfig", systemIsInterfaceConfig, METH_VARARGS, nullptr},
    {"SaveWindowStatus", systemSaveWindowStatus, METH_VARARGS, nullptr},
    {"GetWindowStatus", systemGetWindowStatus, METH_VARARGS, nullptr},
    {"GetResolutionCount", systemGetResolutionCount, METH_VARARGS, nullptr},
    {"GetFrequencyCount", systemGetFrequencyCount, METH_VARARGS, nullptr},
    {"GetCurrentResolution", systemGetCurrentResolution, METH_VARARGS, nullptr},
    {"GetResolution", systemGetResolution, METH_VARARGS, nullptr},
    {"GetFrequency", systemGetFrequency, METH_VARARGS, nullptr},
    {"ApplyConfig", systemApplyConfig, METH_VARARGS, nullptr},
    {"SetConfig", systemSetConfig, METH_VARARGS, nullptr},
    {"SaveConfig", systemSaveConfig, METH_VARARGS, nullptr},
    {"GetConfig", systemGetConfig, METH_VARARGS, nullptr},
    {"SetSaveID", systemSetSaveID, METH_VARARGS, nullptr},
    {"isSaveID", IntGetter<&CPythonSystem::IsSaveID>, METH_VARARGS, nullptr},
    {"GetSaveID", systemGetSaveID, METH_VARARGS, nullptr},
    {"GetMusicVolume", systemGetMusicVolume, METH_VARARGS, nullptr},
    {"GetSoundVolume", IntGetter<&CPythonSystem::GetSoundVolume>, METH_VARARGS, nullptr},
    {"SetMusicVolume", systemSetMusicVolume, METH_VARARGS, nullptr},
    {"SetSoundVolume", systemSetSoundVolume, METH_VARARGS, nullptr},
    {"IsSoftwareCursor", FlagGetter<&CPythonSystem::IsSoftwareCursor>, METH_VARARGS, nullptr},
    {"SetViewChatFlag", IntSetter<&CPythonSystem::SetViewChatFlag>, METH_VARARGS, nullptr},
    {"IsViewChat", FlagGetter<&CPythonSystem::IsViewChat>, METH_VARARGS, nullptr},
    {"SetAlwaysShowNameFlag", IntSetter<&CPythonSystem::SetAlwaysShowNameFlag>, METH_VARARGS, nullptr},
    {"IsAlwaysShowName", FlagGetter<&CPythonSystem::IsAlwaysShowName>, METH_VARARGS, nullptr},
    {"SetShowDamageFlag", IntSetter<&CPythonSystem::SetShowDamageFlag>, METH_VARARGS, nullptr},
    {"IsShowDamage", FlagGetter<&CPythonSystem::IsShowDamage>, METH_VARARGS, nullptr},
    {"SetShowSalesTextFlag", IntSetter<&CPythonSystem::SetShowSalesTextFlag>, METH_VARARGS, nullptr},
    {"IsShowSalesText", FlagGetter<&CPythonSystem::IsShowSalesText>, METH_VARARGS, nullptr},
    {"SetBLEffectOption", systemSetBLEffectOption, METH_VARARGS, nullptr},
    {"GetBLEffectOption", systemGetBLEffectOption, METH_VARARGS, nullptr},
    {"GetShadowTargetLevel", IntGetter<&CPythonSystem::GetShadowTargetLevel>, METH_VARARGS, nullptr},
    {"SetShadowTargetLevel", IntSetter<&CPythonSystem::SetShadowTargetLevel>, METH_VARARGS, nullptr},
    {"GetShadowQualityLevel", IntGetter<&CPythonSystem::GetShadowQualityLevel>, METH_VARARGS, nullptr},
    {"SetShadowQualityLevel", IntSetter<&CPythonSystem::SetShadowQualityLevel>, METH_VARARGS, nullptr},
    {"SetFogMode", IntSetter<&CPythonSystem::SetFogMode>, METH_VARARGS, nullptr},
    {"IsFogMode", FlagGetter<&CPythonSystem::IsFogMode>, METH_VARARGS, nullptr},
    {"SetShowOutlineFlag", systemSetShowOutlineFlag, METH_VARARGS, nullptr},
    {"IsShowOutline", systemIsShowOutline, METH_VARARGS, nullptr},
    {"SetExtendedFOV", IntSetter<&CPythonSystem::SetExtendedFOV>, METH_VARARGS, nullptr},
    {"IsExtendedFOV", FlagGetter<&CPythonSystem::IsExtendedFOV>, METH_VARARGS, nullptr},
    {"SetHidePets", IntSetter<&CPythonSystem::SetHidePets>, METH_VARARGS, nullptr},
    {"IsHidePets", FlagGetter<&CPythonSystem::IsHidePets>, METH_VARARGS, nullptr},
    {"SetHideMounts", IntSetter<&CPythonSystem::SetHideMounts>, METH_VARARGS, nullptr},
    {"IsHideMounts", FlagGetter<&CPythonSystem::IsHideMounts>, METH_VARARGS, nullptr},
    {"SetHideShops", systemSetHideShops, METH_VARARGS, nullptr},
    {"IsHideShops", systemIsHideShops, METH_VARARGS, nullptr},
    {"SetHideBuffNPC", systemSetHideBuffNPC, METH_VARARGS, nullptr},
    {"IsHideBuffNPC", systemIsHideBuffNPC, METH_VARARGS, nullptr},
    {"IsShowMobAIFlag", FlagGetter<&CPythonSystem::IsShowMobAIFlag>, METH_VARARGS, nullptr},
    {"SetShowMobAIFlag",
     CharacterOptionSetter<int, &CPythonSystem::SetShowMobAIFlagFlag, &CPythonCharacterManager::RefreshAllMobAIFlags>,
     METH_VARARGS, nullptr},
    {"IsShowMobLevel", FlagGetter<&CPythonSystem::IsShowMobLevel>, METH_VARARGS, nullptr},
    {"SetShowMobLevel",
     CharacterOptionSetter<int, &CPythonSystem::SetShowMobLevelFlag, &CPythonCharacterManager::RefreshAllMobLevels>,
     METH_VARARGS, nullptr},
    {"GetShopRangeView", systemGetShopRangeView, METH_VARARGS, nullptr},
    {"SetShopRangeView", systemSetShopRangeView, METH_VARARGS, nullptr},
    {"SetShowCountryFlag",
     CharacterOptionSetter<bool, &CPythonSystem::SetShowCountryFlag,
                           &CPythonCharacterManager::RefreshAllCharacterCountryFlags>,
     METH_VARARGS, nullptr},
    {"IsShowCountryFlag", FlagGetter<&CPythonSystem::IsShowCountryFlag>, METH_VARARGS, nullptr},
    {"SetShowEmpireFlag", BoolSetter<&CPythonSystem::SetShowEmpireFlag>, METH_VARARGS, nullptr},
    {"IsShowEmpireFlag", FlagGetter<&CPythonSystem::IsShowEmpireFlag>, METH_VARARGS, nullptr},
    {"SaveCharConfig", systemSaveCharConfig, METH_VARARGS, nullptr},
    {"SetShowOtherCharAttacked", BoolSetter<&CPythonSystem::SetShowOtherCharAttacked>, METH_VARARGS, nullptr},
    {"IsShowOtherCharAttacked", FlagGetter<&CPythonSystem::IsShowOtherCharAttacked>, METH_VARARGS, nullptr},
    {"SetShowOtherCharShining", systemSetShowOtherCharShining, METH_VARARGS, nullptr},
    {"IsShowOtherCharShining", FlagGetter<&CPythonSystem::IsShowOtherCharShining>, METH_VARARGS, nullptr},
    {"GetDayMode", IntGetter<&CPythonSystem::GetDayMode>, METH_VARARGS, nullptr},
    {"SetDayMode", IntSetter<&CPythonSystem::SetDayMode>, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The position of a name is the window index the scripts use, so the order must not change on its
// own. The array size is fixed by WINDOW_MAX_NUM: one name too many does not compile, while one
// too few leaves a null name for the loop in initsystemSetting.
const char* const kWindowNames[CPythonSystem::WINDOW_MAX_NUM] = {
    "WINDOW_STATUS",  "WINDOW_INVENTORY", "WINDOW_ABILITY", "WINDOW_SOCIETY", "WINDOW_JOURNAL",
    "WINDOW_COMMAND", "WINDOW_QUICK",     "WINDOW_GAUGE",   "WINDOW_MINIMAP", "WINDOW_CHAT",
};

}  // namespace

void initsystemSetting() {
  PyObject* module =
      ZibarPy_InitModule("systemSetting", s_systemSettingMethods);
  // Without a module there is nothing to add the constants to; the return leaves any Python error
  // as it is.
  if (!module) return;
  // Gives the scripts WINDOW_STATUS as 0 up to WINDOW_CHAT as 9, the same numbers that CheckIndex
  // accepts for a window status.
  for (int i = 0; i < CPythonSystem::WINDOW_MAX_NUM; ++i) PyModule_AddIntConstant(module, kWindowNames[i], i);
}
