/*
 * These script functions fill the race, effect, title and colour tables and act on or query single
 * characters. The race methods share one piece of state, the race that SelectRace marks in the
 * race manager: select first, then write models, bones, motions and combos to it. Functions that
 * write tables used by start-up loading wait for that thread before touching them. Character
 * functions look their VID up at each call and keep no pointer afterwards, so a character that has
 * gone is simply not acted on. Templates make one plain function per variant, because a method row
 * takes a bare function pointer.
 */
#include "PythonCharacterManagerModule.h"

#include <Python.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "ActorInstance.h"
#include "InstanceBase.h"
#include "NerimTrace.h"
#include "PythonBackground.h"
#include "PythonCharacterManager.h"
#include "PythonLoading.h"
#include "PythonUtils.h"
#include "RaceData.h"
#include "RaceManager.h"
#include "GraphicThing.h"
#include "ResourceManager.h"

namespace chrmgr_module {

// The direction lines show at the first toggle, hide at the second.
bool gs_bDirectionLine = true;

// Can be null, so callers test it; a script call without a manager then does nothing or answers
// its default.
CPythonCharacterManager* Manager() {
  return CPythonCharacterManager::ms_singleton;
}

// The start-up thread writes the tables these methods write; it is waited for first.
void JoinLoading() {
  if (CPythonLoading* loading = CPythonLoading::ms_singleton) loading->JoinThreadLoading();
}

CRaceManager* Races() {
  return CRaceManager::ms_singleton;
}

// Looked up at each call, so a new SelectRace takes effect with the next script call. Null means
// no race manager or no selected race. A non-null answer also proves that Races() is not null,
// which the path lookups below rely on.
CRaceData* SelectedRace() {
  CRaceManager* races = Races();
  return races ? races->GetSelectedRaceDataPointer() : nullptr;
}

// Leaves an error raised in the interpreter, so a caller must return this result at once and run
// nothing after it.
PyObject* NoSelectedRace() {
  return Py_BuildException("RaceData has not selected!");
}

// False means the argument is missing or of the wrong type. Callers read all their arguments
// before they change anything, so a bad call has no partial effect.
bool Int(PyObject* args, int i, int* out) {
  return PyTuple_GetInteger(args, i, out);
}

bool String(PyObject* args, int i, char** out) {
  return PyTuple_GetString(args, i, out);
}

// A negative VID names the selected character.
CInstanceBase* CharacterOrSelected(int vid) {
  CPythonCharacterManager* manager = Manager();
  if (!manager) return nullptr;
  return vid < 0 ? manager->GetSelectedInstancePtr() : manager->GetInstancePtr(static_cast<DWORD>(vid));
}

// Unlike CharacterOrSelected, a negative VID has no special meaning here: -1 is looked up as
// 4294967295.
CInstanceBase* Character(int vid) {
  CPythonCharacterManager* manager = Manager();
  return manager ? manager->GetInstancePtr(static_cast<DWORD>(vid)) : nullptr;
}

PyObject* chrmgrSetEmpireNameMode(PyObject*, PyObject* args) {
  int on = 0;
  if (!Int(args, 0, &on)) return Py_BadArgument();
  JoinLoading();
  // The mode is set before the refresh, so that the players' name tails are refreshed under the
  // new mode and not the old one.
  CInstanceBase::SetEmpireNameMode(on != 0);
  if (CPythonCharacterManager* manager = Manager()) manager->RefreshAllPCTextTail();
  return Py_BuildNone();
}

// Builds one line of text about a VID for diagnosis. It works for an unknown VID too: the three
// flags are then whatever the manager answers, and the position part stays empty.
PyObject* chrmgrGetVIDInfo(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BadArgument();
  CPythonCharacterManager* manager = Manager();
  const DWORD key = static_cast<DWORD>(vid);
  // Without a manager all three flags are false.
  const bool registered = manager && manager->IsRegisteredVID(key);
  const bool alive = manager && manager->IsAliveVID(key);
  const bool dead = manager && manager->IsDeadVID(key);
  std::string position;
  if (CInstanceBase* instance = Character(vid)) {
    D3DXVECTOR3 pixel;
    instance->NEW_GetPixelPosition(&pixel);
    // Converting a NaN or an out-of-range float to an integer is undefined, so such a coordinate
    // becomes 0. The bound of 2.0e9 lies just under the 32-bit limit of 2147483647.
    LONG x = std::isfinite(pixel.x) && std::fabs(pixel.x) < 2.0e9f ? static_cast<LONG>(pixel.x) : 0;
    LONG y = std::isfinite(pixel.y) && std::fabs(pixel.y) < 2.0e9f ? static_cast<LONG>(pixel.y) : 0;
    // Turns the map's local coordinates into world ones in place; without a background the local
    // numbers are printed as they are.
    if (const CPythonBackground* background = CSingleton<CPythonBackground>::ms_singleton)
      background->LocalPositionToGlobalPosition(x, y);
    // Two 32-bit numbers need at most 11 characters each, so the text is 30 characters at the
    // longest and fits.
    char text[64];
    std::snprintf(text, sizeof text, "pos=(%d, %d)", static_cast<int>(x), static_cast<int>(y));
    position = text;
  }
  char line[256];
  std::snprintf(line, sizeof line, "VID %d (isRegistered=%d, isAlive=%d, isDead=%d) %s", vid, registered ? 1 : 0,
                alive ? 1 : 0, dead ? 1 : 0, position.c_str());
  return ZibarPy_BuildValue("s", line);
}

PyObject* chrmgrGetPickedVID(PyObject*, PyObject*) {
  DWORD vid = 0;
  CPythonCharacterManager* manager = Manager();
  // The VID goes out as a signed number, and -1 stands for nothing picked.
  if (manager && manager->OLD_GetPickedInstanceVID(&vid)) return ZibarPy_BuildValue("i", static_cast<int>(vid));
  return ZibarPy_BuildValue("i", -1);
}

// ---- races

PyObject* chrmgrSetShapeModel(PyObject*, PyObject* args) {
  int shape = 0;
  char* file = nullptr;
  if (!Int(args, 0, &shape) || !String(args, 1, &file)) return Py_BadArgument();
  // The wait comes after the argument checks, so a bad call returns without blocking, and before
  // the selected race is read, because the loading thread may still be writing the race tables.
  // The other race methods keep this order.
  JoinLoading();
  CRaceData* race = SelectedRace();
  if (!race) return NoSelectedRace();
  race->SetShapeModel(static_cast<DWORD>(shape), file);
  return Py_BuildNone();
}

// Takes the shape, a texture index, the source file and the target file, in that order; a swapped
// pair of names passes the checks here, since both are strings.
PyObject* chrmgrAppendShapeSkin(PyObject*, PyObject* args) {
  int shape = 0, texture = 0;
  char* source = nullptr;
  char* target = nullptr;
  if (!Int(args, 0, &shape) || !Int(args, 1, &texture) || !String(args, 2, &source) || !String(args, 3, &target))
    return Py_BadArgument();
  JoinLoading();
  CRaceData* race = SelectedRace();
  if (!race) return NoSelectedRace();
  race->AppendShapeSkin(static_cast<DWORD>(shape), static_cast<DWORD>(texture), source, target);
  return Py_BuildNone();
}

// Works on the race manager itself, so no race has to be selected; without a manager the path is
// dropped and the answer is still None.
PyObject* chrmgrSetPathName(PyObject*, PyObject* args) {
  char* path = nullptr;
  if (!String(args, 0, &path)) return Py_BadArgument();
  JoinLoading();
  if (CRaceManager* races = Races()) races->SetPathName(path);
  return Py_BuildNone();
}

// The true form backs LoadRaceData and asks the race manager for the full path of the name; the
// false form backs LoadLocalRaceData and uses the name as given.
template <bool kFullPath>
PyObject* chrmgrLoadRaceData(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!String(args, 0, &name)) return Py_BadArgument();
  JoinLoading();
  CRaceData* race = SelectedRace();
  if (!race) return NoSelectedRace();
  // Races() needs no test here: a selected race was just obtained through it.
  const std::string path = kFullPath ? std::string(Races()->GetFullPathFileName(name)) : std::string(name);
  // A failed load is only logged and the script goes on with None, unlike the missing race above,
  // which raises.
  if (!race->LoadRaceData(path.c_str())) TraceError("Failed to load race data : %s\n", path.c_str());
  return Py_BuildNone();
}

// One body for CreateRace and SelectRace; the manager's method is a template argument, so each
// gives a separate function for the table. A negative race number wraps to a large unsigned one.
template <void (CRaceManager::*Call)(DWORD)>
PyObject* chrmgrRaceCall(PyObject*, PyObject* args) {
  int race = 0;
  if (!Int(args, 0, &race)) return Py_BadArgument();
  JoinLoading();
  if (CRaceManager* races = Races()) (races->*Call)(static_cast<DWORD>(race));
  return Py_BuildNone();
}

// Binds a part number to the name of a bone, on the selected race only; select another race and
// the binding has to be registered again for it.
PyObject* chrmgrRegisterAttachingBoneName(PyObject*, PyObject* args) {
  int part = 0;
  char* bone = nullptr;
  if (!Int(args, 0, &part) || !String(args, 1, &bone)) return Py_BadArgument();
  JoinLoading();
  CRaceData* race = SelectedRace();
  if (!race) return NoSelectedRace();
  race->RegisterAttachingBoneName(static_cast<DWORD>(part), bone);
  return Py_BuildNone();
}

// The mode is cut to 16 bits, so it must lie in 0 to 65535 to arrive unchanged.
PyObject* chrmgrRegisterMotionMode(PyObject*, PyObject* args) {
  int mode = 0;
  if (!Int(args, 0, &mode)) return Py_BadArgument();
  JoinLoading();
  CRaceData* race = SelectedRace();
  if (!race) return NoSelectedRace();
  race->RegisterMotionMode(static_cast<WORD>(mode));
  return Py_BuildNone();
}

// Mode, motion and sub-motion say which entry is meant. The weight is cut to one byte, so it must
// lie in 0 to 255 to arrive unchanged.
PyObject* chrmgrSetMotionRandomWeight(PyObject*, PyObject* args) {
  int mode = 0, motion = 0, sub = 0, weight = 0;
  if (!Int(args, 0, &mode) || !Int(args, 1, &motion) || !Int(args, 2, &sub) || !Int(args, 3, &weight))
    return Py_BadArgument();
  JoinLoading();
  CRaceData* race = SelectedRace();
  if (!race) return NoSelectedRace();
  // A refusal by the race data is raised as an error, so a script that names an unknown motion
  // stops here instead of going on with the old weight.
  if (!race->SetMotionRandomWeight(static_cast<WORD>(mode), static_cast<WORD>(motion), static_cast<WORD>(sub),
                                   static_cast<BYTE>(weight)))
    return Py_BuildException("Failed to SetMotionRandomWeight");
  return Py_BuildNone();
}

// Names the motion that serves as the normal attack of one motion mode.
PyObject* chrmgrRegisterNormalAttack(PyObject*, PyObject* args) {
  int mode = 0, motion = 0;
  if (!Int(args, 0, &mode) || !Int(args, 1, &motion)) return Py_BadArgument();
  JoinLoading();
  CRaceData* race = SelectedRace();
  if (!race) return NoSelectedRace();
  race->RegisterNormalAttack(static_cast<WORD>(mode), static_cast<WORD>(motion));
  return Py_BuildNone();
}

// The combo reservations and registrations: the old form (combo type 0) and the new one that names it.
template <bool kTyped>
PyObject* chrmgrReserveComboAttack(PyObject*, PyObject* args) {
  int mode = 0, type = 0, count = 0;
  // Where the arguments go on after the optional type: the old form is (mode, count), the new one
  // (mode, type, count). In the old form the type is never read and stays 0.
  const int next = kTyped ? 2 : 1;
  if (!Int(args, 0, &mode) || (kTyped && !Int(args, 1, &type)) || !Int(args, next, &count)) return Py_BadArgument();
  JoinLoading();
  CRaceData* race = SelectedRace();
  if (!race) return NoSelectedRace();
  race->ReserveComboAttack(static_cast<WORD>(mode), static_cast<WORD>(type), static_cast<DWORD>(count));
  return Py_BuildNone();
}

// Old form (mode, step, motion), new form (mode, type, step, motion). For example
// RegisterComboAttackNew(1, 2, 0, 14) reads type 2, step 0 and motion 14, while
// RegisterComboAttack(1, 0, 14) gives the same step and motion with type 0.
template <bool kTyped>
PyObject* chrmgrRegisterComboAttack(PyObject*, PyObject* args) {
  int mode = 0, type = 0, step = 0, motion = 0;
  const int next = kTyped ? 2 : 1;
  if (!Int(args, 0, &mode) || (kTyped && !Int(args, 1, &type)) || !Int(args, next, &step) ||
      !Int(args, next + 1, &motion))
    return Py_BadArgument();
  JoinLoading();
  CRaceData* race = SelectedRace();
  if (!race) return NoSelectedRace();
  race->RegisterComboAttack(static_cast<WORD>(mode), static_cast<WORD>(type), static_cast<DWORD>(step),
                            static_cast<WORD>(motion));
  return Py_BuildNone();
}

// RegisterMotionData and RegisterCacheMotionData: the percentage is at most 100, read as unsigned (a
// negative one is 100 too); the cached form keeps the motion's file loaded.
template <bool kCache>
PyObject* chrmgrRegisterMotionData(PyObject*, PyObject* args) {
  int mode = 0, motion = 0, percentage = 0;
  char* file = nullptr;
  if (!Int(args, 0, &mode) || !Int(args, 1, &motion) || !String(args, 2, &file)) return Py_BadArgument();
  // The percentage is optional and is 0 when left out; a fourth argument of the wrong type is
  // still an error.
  if (PyTuple_Size(args) > 3 && !Int(args, 3, &percentage)) return Py_BadArgument();
  JoinLoading();
  CRaceData* race = SelectedRace();
  if (!race) return NoSelectedRace();
  // The clamp comes before the cut to a byte. Otherwise 256 would turn into 0 instead of 100.
  const unsigned limited = static_cast<unsigned>(percentage) > 100u ? 100u : static_cast<unsigned>(percentage);
  // Races() is known to exist, since the selected race came from it.
  const std::string path = Races()->GetFullPathFileName(file);
  CGraphicThing* thing = race->RegisterMotionData(static_cast<WORD>(mode), static_cast<WORD>(motion), path.c_str(),
                                                  static_cast<BYTE>(limited));
  // Only a motion that gave a graphic object can be cached. The cache is asked for the object's
  // own file name, not the script's.
  if (kCache && thing) {
    if (CResourceManager* resources = CResourceManager::ms_singleton) resources->LoadStaticCache(thing->GetFileName());
  }
  return Py_BuildNone();
}

// Works on the race number given and not on the selected race, as does SetRaceHeight.
PyObject* chrmgrRegisterRaceName(PyObject*, PyObject* args) {
  int race = 0;
  char* name = nullptr;
  if (!Int(args, 0, &race) || !String(args, 1, &name)) return Py_BadArgument();
  JoinLoading();
  if (CRaceManager* races = Races()) races->RegisterRaceName(static_cast<DWORD>(race), name);
  return Py_BuildNone();
}

// Both arguments are names; the race is not given by number here.
PyObject* chrmgrRegisterRaceSrcName(PyObject*, PyObject* args) {
  char* name = nullptr;
  char* source = nullptr;
  if (!String(args, 0, &name) || !String(args, 1, &source)) return Py_BadArgument();
  JoinLoading();
  if (CRaceManager* races = Races()) races->RegisterRaceSrcName(name, source);
  return Py_BuildNone();
}

// ---- characters by VID

PyObject* chrmgrSetAffect(PyObject*, PyObject* args) {
  int vid = 0, affect = 0, visible = 0;
  if (!Int(args, 0, &vid) || !Int(args, 1, &affect) || !Int(args, 2, &visible)) return Py_BadArgument();
  // Any nonzero third argument switches the affect on, zero switches it off. A VID that finds
  // nobody is passed over without an error.
  if (CInstanceBase* instance = CharacterOrSelected(vid))
    instance->SCRIPT_SetAffect(static_cast<UINT>(affect), visible != 0);
  return Py_BuildNone();
}

PyObject* chrmgrSetEmoticon(PyObject*, PyObject* args) {
  int vid = 0, emoticon = 0;
  if (!Int(args, 0, &vid) || !Int(args, 1, &emoticon)) return Py_BadArgument();
  if (CInstanceBase* instance = CharacterOrSelected(vid)) instance->SetEmoticon(static_cast<UINT>(emoticon));
  return Py_BuildNone();
}

// Answers 0 both for a character that may not show an emoticon and for one that is not found.
PyObject* chrmgrIsPossibleEmoticon(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BadArgument();
  CInstanceBase* instance = CharacterOrSelected(vid);
  return ZibarPy_BuildValue("i", instance && instance->IsPossibleEmoticon() ? 1 : 0);
}

// RegisterEffect and RegisterCacheEffect differ only in the flag handed on. The call is static:
// the effect is registered for the class and needs no character.
template <bool kCache>
PyObject* chrmgrRegisterEffect(PyObject*, PyObject* args) {
  int type = 0;
  char* bone = nullptr;
  char* file = nullptr;
  if (!Int(args, 0, &type) || !String(args, 1, &bone) || !String(args, 2, &file)) return Py_BadArgument();
  JoinLoading();
  CInstanceBase::RegisterEffect(static_cast<UINT>(type), bone, file, kCache);
  return Py_BuildNone();
}

// The table belongs to the character manager, so without one the registration is dropped and None
// is still answered.
PyObject* chrmgrRegisterPointEffect(PyObject*, PyObject* args) {
  int index = 0;
  char* file = nullptr;
  if (!Int(args, 0, &index) || !String(args, 1, &file)) return Py_BadArgument();
  if (CPythonCharacterManager* manager = Manager()) manager->RegisterPointEffect(static_cast<DWORD>(index), file);
  return Py_BuildNone();
}

// The script gives the VID first and the type second, while the manager takes them the other way
// round.
PyObject* chrmgrShowPointEffect(PyObject*, PyObject* args) {
  int vid = 0, type = 0;
  if (!Int(args, 0, &vid) || !Int(args, 1, &type)) return Py_BadArgument();
  // A negative VID is the player's own character.
  if (CPythonCharacterManager* manager = Manager())
    manager->ShowPointEffect(static_cast<DWORD>(type), vid < 0 ? 0xFFFFFFFF : static_cast<DWORD>(vid));
  return Py_BuildNone();
}

PyObject* chrmgrToggleDirectionLine(PyObject*, PyObject*) {
  // The flag holds what the next call will do, not what is shown now: it is passed on first and
  // flipped afterwards. It is kept for the whole process, so scripts share one toggle.
  CActorInstance::ShowDirectionLine(gs_bDirectionLine);
  gs_bDirectionLine = !gs_bDirectionLine;
  return Py_BuildNone();
}

// Has no effect: the arguments are not even read, so any call answers None.
PyObject* chrmgrSetMovingSpeed(PyObject*, PyObject*) {
  return Py_BuildNone();
}

// One body for the dust gaps of characters and of horses. The setter is static, so the gap holds
// for the whole class; scripts give whole numbers only.
template <void (*Set)(float)>
PyObject* chrmgrSetGap(PyObject*, PyObject* args) {
  int gap = 0;
  if (!Int(args, 0, &gap)) return Py_BadArgument();
  JoinLoading();
  Set(static_cast<float>(gap));
  return Py_BuildNone();
}

// The index is passed on signed and unchecked, so any limit on it is the class's own.
PyObject* chrmgrRegisterTitleName(PyObject*, PyObject* args) {
  int index = 0;
  char* title = nullptr;
  if (!Int(args, 0, &index) || !String(args, 1, &title)) return Py_BadArgument();
  JoinLoading();
  CInstanceBase::RegisterTitleName(index, title);
  return Py_BuildNone();
}

// Shared by name and title colours: an index, then red, green and blue as separate numbers. The
// components are not clamped here, and a negative one becomes a large unsigned number.
template <bool (*Register)(UINT, UINT, UINT, UINT)>
PyObject* chrmgrRegisterColor(PyObject*, PyObject* args) {
  int index = 0, red = 0, green = 0, blue = 0;
  if (!Int(args, 0, &index) || !Int(args, 1, &red) || !Int(args, 2, &green) || !Int(args, 3, &blue))
    return Py_BadArgument();
  JoinLoading();
  // The setter's own answer is dropped, so the script gets None whether or not the colour was
  // taken.
  Register(static_cast<UINT>(index), static_cast<UINT>(red), static_cast<UINT>(green), static_cast<UINT>(blue));
  return Py_BuildNone();
}

PyObject* chrmgrHasAffectByVID(PyObject*, PyObject* args) {
  int vid = 0, affect = 0;
  if (!Int(args, 0, &vid) || !Int(args, 1, &affect)) return Py_BadArgument();
  CInstanceBase* instance = Character(vid);
  // The answer is 0 when the character is not found, the same as for one without the affect.
  return ZibarPy_BuildValue("i", instance ? static_cast<int>(instance->HasAffect(static_cast<DWORD>(affect))) : 0);
}

// The answer is 0 when the character is not found.
PyObject* chrmgrGetHorseVnumByVID(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BadArgument();
  CInstanceBase* instance = Character(vid);
  return ZibarPy_BuildValue("i", instance ? static_cast<int>(instance->GetHorseVnum()) : 0);
}

// No main character answers 0, whereas GetPickedVID uses -1 for nobody; a script must not test
// both in the same way.
PyObject* chrmgrGetMainVID(PyObject*, PyObject*) {
  CPythonCharacterManager* manager = Manager();
  CInstanceBase* main = manager ? manager->GetMainInstancePtr() : nullptr;
  return ZibarPy_BuildValue("i", main ? static_cast<int>(main->GetVirtualID()) : 0);
}

// The height may be a fraction and is not checked for range or sign.
PyObject* chrmgrSetRaceHeight(PyObject*, PyObject* args) {
  int race = 0;
  float height = 0.0f;
  if (!Int(args, 0, &race) || !PyTuple_GetFloat(args, 1, &height)) return Py_BadArgument();
  JoinLoading();
  if (CRaceManager* races = Races()) races->SetRaceHeight(race, height);
  return Py_BuildNone();
}

// The interpreter's function objects point at these rows, so the table must outlive them. The
// names are what scripts call: renaming one breaks them only at run time. Template rows pick their
// variant here. The all-null row ends the table.
PyMethodDef s_methods[] = {
    {"SetEmpireNameMode", chrmgrSetEmpireNameMode, METH_VARARGS, nullptr},
    {"GetVIDInfo", chrmgrGetVIDInfo, METH_VARARGS, nullptr},
    {"GetPickedVID", chrmgrGetPickedVID, METH_VARARGS, nullptr},
    {"SetShapeModel", chrmgrSetShapeModel, METH_VARARGS, nullptr},
    {"AppendShapeSkin", chrmgrAppendShapeSkin, METH_VARARGS, nullptr},
    {"SetPathName", chrmgrSetPathName, METH_VARARGS, nullptr},
    {"LoadRaceData", chrmgrLoadRaceData<true>, METH_VARARGS, nullptr},
    {"LoadLocalRaceData", chrmgrLoadRaceData<false>, METH_VARARGS, nullptr},
    {"CreateRace", chrmgrRaceCall<&CRaceManager::CreateRace>, METH_VARARGS, nullptr},
    {"SelectRace", chrmgrRaceCall<&CRaceManager::SelectRace>, METH_VARARGS, nullptr},
    {"RegisterAttachingBoneName", chrmgrRegisterAttachingBoneName, METH_VARARGS, nullptr},
    {"RegisterMotionMode", chrmgrRegisterMotionMode, METH_VARARGS, nullptr},
    {"SetMotionRandomWeight", chrmgrSetMotionRandomWeight, METH_VARARGS, nullptr},
    {"RegisterNormalAttack", chrmgrRegisterNormalAttack, METH_VARARGS, nullptr},
    {"ReserveComboAttack", chrmgrReserveComboAttack<false>, METH_VARARGS, nullptr},
    {"RegisterComboAttack", chrmgrRegisterComboAttack<false>, METH_VARARGS, nullptr},
    {"ReserveComboAttackNew", chrmgrReserveComboAttack<true>, METH_VARARGS, nullptr},
    {"RegisterComboAttackNew", chrmgrRegisterComboAttack<true>, METH_VARARGS, nullptr},
    {"RegisterMotionData", chrmgrRegisterMotionData<false>, METH_VARARGS, nullptr},
    {"RegisterRaceName", chrmgrRegisterRaceName, METH_VARARGS, nullptr},
    {"RegisterRaceSrcName", chrmgrRegisterRaceSrcName, METH_VARARGS, nullptr},
    {"RegisterCacheMotionData", chrmgrRegisterMotionData<true>, METH_VARARGS, nullptr},
    {"SetAffect", chrmgrSetAffect, METH_VARARGS, nullptr},
    {"SetEmoticon", chrmgrSetEmoticon, METH_VARARGS, nullptr},
    {"IsPossibleEmoticon", chrmgrIsPossibleEmoticon, METH_VARARGS, nullptr},
    {"RegisterEffect", chrmgrRegisterEffect<false>, METH_VARARGS, nullptr},
    {"RegisterCacheEffect", chrmgrRegisterEffect<true>, METH_VARARGS, nullptr},
    {"RegisterPointEffect", chrmgrRegisterPointEffect, METH_VARARGS, nullptr},
    {"ShowPointEffect", chrmgrShowPointEffect, METH_VARARGS, nullptr},
    {"ToggleDirectionLine", chrmgrToggleDirectionLine, METH_VARARGS, nullptr},
    {"SetMovingSpeed", chrmgrSetMovingSpeed, METH_VARARGS, nullptr},
    {"SetDustGap", chrmgrSetGap<&CInstanceBase::SetDustGap>, METH_VARARGS, nullptr},
    {"SetHorseDustGap", chrmgrSetGap<&CInstanceBase::SetHorseDustGap>, METH_VARARGS, nullptr},
    {"RegisterTitleName", chrmgrRegisterTitleName, METH_VARARGS, nullptr},
    {"RegisterNameColor", chrmgrRegisterColor<&CInstanceBase::RegisterNameColor>, METH_VARARGS, nullptr},
    {"RegisterTitleColor", chrmgrRegisterColor<&CInstanceBase::RegisterTitleColor>, METH_VARARGS, nullptr},
    {"HasAffectByVID", chrmgrHasAffectByVID, METH_VARARGS, nullptr},
    {"GetHorseVnumByVID", chrmgrGetHorseVnumByVID, METH_VARARGS, nullptr},
    {"GetMainVID", chrmgrGetMainVID, METH_VARARGS, nullptr},
    {"SetRaceHeight", chrmgrSetRaceHeight, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

struct SIntConstant {
  const char* name;
  long value;
};

// The numbers are plain literals and have gaps, for example 23 is followed by 27, so a new row
// must state its own value. Nothing here follows a change of numbering in the C++ code.
const SIntConstant s_constants[] = {
    {"NAMECOLOR_MOB", 7},
    {"NAMECOLOR_NPC", 8},
    {"NAMECOLOR_PC", 9},
    {"NAMECOLOR_EMPIRE_MOB", 14},
    {"NAMECOLOR_EMPIRE_NPC", 15},
    {"NAMECOLOR_EMPIRE_PC", 16},
    {"NAMECOLOR_FUNC", 21},
    {"NAMECOLOR_PK", 22},
    {"NAMECOLOR_PVP", 23},
    {"NAMECOLOR_PARTY", 24},
    {"NAMECOLOR_WARP", 25},
    {"NAMECOLOR_WAYPOINT", 26},
    {"NAMECOLOR_BOSS", 27},
    {"NAMECOLOR_EXTRA", 31},
    {"EFFECT_DUST", 0},
    {"EFFECT_STUN", 1},
    {"EFFECT_HIT", 2},
    {"EFFECT_FLAME_ATTACK", 3},
    {"EFFECT_FLAME_HIT", 4},
    {"EFFECT_FLAME_ATTACH", 5},
    {"EFFECT_ELECTRIC_ATTACK", 6},
    {"EFFECT_ELECTRIC_HIT", 7},
    {"EFFECT_ELECTRIC_ATTACH", 8},
    {"EFFECT_SPAWN_APPEAR", 9},
    {"EFFECT_SPAWN_DISAPPEAR", 10},
    {"EFFECT_LEVELUP", 11},
    {"EFFECT_SKILLUP", 12},
    {"EFFECT_HPUP_RED", 13},
    {"EFFECT_SPUP_BLUE", 14},
    {"EFFECT_SPEEDUP_GREEN", 15},
    {"EFFECT_DXUP_PURPLE", 16},
    {"EFFECT_CRITICAL", 17},
    {"EFFECT_PENETRATE", 18},
    {"EFFECT_BLOCK", 19},
    {"EFFECT_DODGE", 20},
    {"EFFECT_FIRECRACKER", 21},
    {"EFFECT_SPIN_TOP", 22},
    {"EFFECT_WEAPON", 23},
    {"EFFECT_AFFECT", 27},
    {"EFFECT_DEFENSE_WAVE_LASER", 76},
    {"EFFECT_EMOTICON", 92},
    {"EFFECT_SELECT", 221},
    {"EFFECT_TARGET", 222},
    {"EFFECT_EMPIRE", 223},
    {"EFFECT_HORSE_DUST", 228},
    {"EFFECT_REFINED", 229},
    {"EFFECT_DAMAGE_TARGET", 256},
    {"EFFECT_DAMAGE_NOT_TARGET", 257},
    {"EFFECT_DAMAGE_SELFDAMAGE", 258},
    {"EFFECT_DAMAGE_SELFDAMAGE2", 259},
    {"EFFECT_DAMAGE_POISON", 260},
    {"EFFECT_DAMAGE_MISS", 261},
    {"EFFECT_DAMAGE_TARGETMISS", 262},
    {"EFFECT_DAMAGE_CRITICAL", 263},
    {"EFFECT_SUCCESS", 264},
    {"EFFECT_FAIL", 265},
    {"EFFECT_FR_SUCCESS", 266},
    {"EFFECT_LEVELUP_ON_14_FOR_GERMANY", 267},
    {"EFFECT_LEVELUP_UNDER_15_FOR_GERMANY", 268},
    {"EFFECT_PERCENT_DAMAGE1", 269},
    {"EFFECT_PERCENT_DAMAGE2", 270},
    {"EFFECT_PERCENT_DAMAGE3", 271},
    {"EFFECT_AUTO_HPUP", 272},
    {"EFFECT_AUTO_SPUP", 273},
    {"EFFECT_RAMADAN_RING_EQUIP", 274},
    {"EFFECT_HALLOWEEN_CANDY_EQUIP", 275},
    {"EFFECT_HAPPINESS_RING_EQUIP", 276},
    {"EFFECT_LOVE_PENDANT_EQUIP", 277},
    {"EFFECT_ACCE_SUCESS_ABSORB", 279},
    {"EFFECT_ACCE_EQUIP", 280},
    {"EFFECT_ACCE_BACK", 281},
    {"EFFECT_BOSS", 282},
    {"EFFECT_AGGREGATE_MONSTER", 283},
    {"EFFECT_TALISMAN_EQUIP_FIRE", 284},
    {"EFFECT_TALISMAN_EQUIP_ICE", 285},
    {"EFFECT_TALISMAN_EQUIP_WIND", 286},
    {"EFFECT_TALISMAN_EQUIP_EARTH", 287},
    {"EFFECT_TALISMAN_EQUIP_DARK", 288},
    {"EFFECT_TALISMAN_EQUIP_ELEC", 289},
    {"EFFECT_VOICE_CHAT", 291},
};

}  // namespace chrmgr_module

// Makes the module and then adds the constants to it; if the module cannot be made, nothing is
// added.
void initchrmgr() {
  PyObject* module = ZibarPy_InitModule("chrmgr", chrmgr_module::s_methods);
  if (!module) return;
  for (const chrmgr_module::SIntConstant& constant : chrmgr_module::s_constants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
