/*
 * These functions let scripts create, select, move, animate, colour and query characters through
 * the character manager. They name their target in three ways: the character marked by
 * SelectInstance, the one with a given VID, or the player's own. SelectInstance must therefore run
 * before the calls that take no VID. Targets are looked up at each call, and a missing one gives
 * no action or a fixed default. Most bad arguments answer None without an error; a few functions
 * raise instead. Templates turn member functions into the plain functions the method table needs.
 */
#include "PythonCharacterModule.h"

#include <Python.h>

#include <cmath>
#include <cstring>
#include <string>

#include "InstanceBase.h"
#include "MotionKey.h"
#include "PythonCharacterManager.h"
#include "PythonLoading.h"
#include "PythonNonPlayer.h"
#include "PythonUtils.h"
#include "Screen.h"

namespace chr_module {

// Used when a script mounts a character without naming a horse.
constexpr DWORD kDefaultHorseRace = 20030;
// The monster table's event type that marks a character the pointer highlights.
constexpr BYTE kSelectHighlightEventType = 2;
// The default a missing character answers for its virtual number and instance type.
constexpr int kUnknownVirtualNumber = 6;
// The same number as the script constant INSTANCE_TYPE_PLAYER, so an unknown VID answers like a
// player; HasInstance tells the two apart.
constexpr int kUnknownInstanceType = 6;

CPythonCharacterManager* Manager() {
  return CPythonCharacterManager::ms_singleton;
}

// Null when nothing is selected or there is no manager. The pointer is fetched anew at each call,
// because the character may be deleted between two script calls.
CInstanceBase* Selected() {
  CPythonCharacterManager* manager = Manager();
  return manager ? manager->GetSelectedInstancePtr() : nullptr;
}

// The VID is reinterpreted as unsigned, so -1 looks for 4294967295 and not for the selected
// character.
CInstanceBase* Find(int vid) {
  CPythonCharacterManager* manager = Manager();
  return manager ? manager->GetInstancePtr(static_cast<DWORD>(vid)) : nullptr;
}

// Null while the player has no character, for example before entering the world.
CInstanceBase* Main() {
  CPythonCharacterManager* manager = Manager();
  return manager ? manager->GetMainInstancePtr() : nullptr;
}

// The start-up thread writes the tables a creation reads; it is waited for first.
void JoinLoading() {
  if (CPythonLoading* loading = CPythonLoading::ms_singleton) loading->JoinThreadLoading();
}

// A float argument that is a number (no infinity): a character takes no rotation or colour of NaN.
bool Float(PyObject* args, int i, float* out) {
  // The range is not limited otherwise: colours above 1 and angles beyond a full turn pass.
  return PyTuple_GetFloat(args, i, out) && std::isfinite(*out);
}

bool Int(PyObject* args, int i, int* out) {
  return PyTuple_GetInteger(args, i, out);
}

// A colour 0xRRGGBB as components of 0 to 1, alpha 1.
D3DXCOLOR ColorOf(int rgb) {
  // Each component is one byte divided by 255: 0xFF8000 gives red 1.0, green 128 / 255, about 0.5,
  // and blue 0. Bits above the lowest 24 are ignored.
  const DWORD value = static_cast<DWORD>(rgb);
  return D3DXCOLOR(static_cast<float>((value >> 16) & 0xFF) / 255.0f, static_cast<float>((value >> 8) & 0xFF) / 255.0f,
                   static_cast<float>(value & 0xFF) / 255.0f, 1.0f);
}

// ---- calls on the selected character with no argument

template <void (CInstanceBase::*Call)()>
PyObject* SelectedCall(PyObject*, PyObject*) {
  // Arguments are neither read nor counted. The member function is fixed at compile time, so each
  // table row gets a function of its own.
  if (CInstanceBase* instance = Selected()) (instance->*Call)();
  return Py_BuildNone();
}

// ---- calls on the selected character with one integer

template <typename R, typename A, R (CInstanceBase::*Call)(A)>
PyObject* SelectedIntCall(PyObject*, PyObject* args) {
  int value = 0;
  if (!Int(args, 0, &value)) return Py_BuildException();
  // What the member function returns is dropped, so a script cannot tell from the answer whether
  // the change was accepted. R is needed only to spell out the member's type, and A is the type
  // the integer is converted to.
  if (CInstanceBase* instance = Selected()) (instance->*Call)(static_cast<A>(value));
  return Py_BuildNone();
}

// ---- answers about the character of a VID (0 when unknown)

template <bool (CInstanceBase::*Ask)() const>
PyObject* VidFlag(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  CInstanceBase* instance = Find(vid);
  // A character that is not found gives 0, just like a plain no.
  return ZibarPy_BuildValue("i", instance && (instance->*Ask)() ? 1 : 0);
}

// ---- the manager

PyObject* chrDismountHorse(PyObject*, PyObject*) {
  if (CInstanceBase* instance = Selected()) instance->DismountHorse();
  return Py_BuildNone();
}

PyObject* chrMountHorse(PyObject*, PyObject*) {
  // The script cannot choose the horse here; SetRideMan's test command and the dictionary of
  // CreateInstance can.
  if (CInstanceBase* instance = Selected()) instance->MountHorse(kDefaultHorseRace);
  return Py_BuildNone();
}

// Backs Deform, Render and RenderCollision, which the script calls as separate steps of a frame.
template <void (CPythonCharacterManager::*Call)()>
PyObject* ManagerCall(PyObject*, PyObject*) {
  if (CPythonCharacterManager* manager = Manager()) (manager->*Call)();
  return Py_BuildNone();
}

// Reaches past single characters to the manager's own clean-up; the manager object itself stays,
// so later calls still find it.
PyObject* chrDestroy(PyObject*, PyObject*) {
  if (CPythonCharacterManager* manager = Manager()) manager->Destroy();
  return Py_BuildNone();
}

PyObject* chrUpdate(PyObject*, PyObject*) {
  if (CPythonCharacterManager* manager = Manager()) manager->Update();
  return Py_BuildNone();
}

// A whole number of a creation dictionary; false for a value of another kind.
bool DictInteger(PyObject* dict, const char* key, long* out) {
  // The reference is borrowed from the dictionary, so it must not be released here.
  PyObject* value = PyDict_GetItemString(dict, key);
  // A missing key is no error and leaves the caller's default in place.
  if (!value) return true;
  // Plain numbers only: a number object's own conversion could run the script's code here.
  if (PyInt_CheckExact(value)) {
    *out = PyInt_AS_LONG(value);
    return true;
  }
  // Python 2 has two integer types, and a number too large for the small one arrives as this one.
  if (PyLong_CheckExact(value)) {
    *out = PyLong_AsLong(value);
    // -1 is both a valid value and the failure mark, so only a raised error tells them apart. A
    // number that does not fit a C long ends here.
    if (*out == -1 && PyErr_Occurred()) return false;
    return true;
  }
  // Floats, strings and also True and False end here, since the exact checks turn down subclasses
  // of the integer type.
  return false;
}

// Has two forms. With the VID alone it registers an empty character for the script to fill in by
// later calls; with a dictionary as second argument it creates a complete one from the optional
// keys horse, x and y.
PyObject* chrCreateInstance(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  CPythonCharacterManager* manager = Manager();
  if (!manager) return Py_BuildNone();
  // Must come before both forms below, as either may read tables the loading thread is still
  // writing.
  JoinLoading();
  // Any count other than two takes the short form, so the extra arguments of a longer call are
  // ignored.
  if (PyTuple_Size(args) != 2) {
    manager->RegisterInstance(static_cast<DWORD>(vid));
    return Py_BuildNone();
  }
  PyObject* dict = PyTuple_GetItem(args, 1);
  // Checked before the lookups, because the dictionary functions expect a real dictionary.
  if (!PyDict_Check(dict)) return Py_BuildException();
  // Defaults for missing keys: horse number 0 and position (0, 0).
  long horse = 0, x = 0, y = 0;
  if (!DictInteger(dict, "horse", &horse) || !DictInteger(dict, "x", &x) || !DictInteger(dict, "y", &y))
    return Py_BuildException();

  // Apart from VID, horse and position the values are fixed, so a script that wants another race,
  // armour or name has to change them after the creation.
  CInstanceBase::SCreateData create;
  create.m_bType = CActorInstance::TYPE_PC;
  create.m_dwVID = static_cast<DWORD>(vid);
  create.m_dwRace = 0;
  create.m_dwMovSpd = 100;
  create.m_dwAtkSpd = 100;
  create.m_dwArmor = 8;
  create.m_stName = "NONAME";
  create.m_dwMountVnum = static_cast<DWORD>(horse);
  create.m_lPosX = static_cast<LONG>(x);
  create.m_lPosY = static_cast<LONG>(y);
  manager->CreateInstance(create);
  return Py_BuildNone();
}

// Backs the two deletions and SelectInstance. SelectInstance decides which character the calls
// without a VID work on from then on.
template <void (CPythonCharacterManager::*Call)(DWORD)>
PyObject* ManagerVidCall(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  if (CPythonCharacterManager* manager = Manager()) (manager->*Call)(static_cast<DWORD>(vid));
  return Py_BuildNone();
}

PyObject* chrHasInstance(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  return ZibarPy_BuildValue("i", Find(vid) ? 1 : 0);
}

PyObject* chrIsGameMaster(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  // VID 0 stands for the player's own character, in this function only; the other VID lookups take
  // 0 literally.
  CInstanceBase* instance = vid == 0 ? Main() : Find(vid);
  return ZibarPy_BuildValue("i", instance && instance->IsGameMaster() ? 1 : 0);
}

// ---- render modes

PyObject* chrSelect(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  CInstanceBase* instance = Find(vid);
  CPythonNonPlayer* mobs = CPythonNonPlayer::ms_singleton;
  // Only characters whose table entry carries the highlight event type light up; for others the
  // call does nothing and still answers None.
  if (instance && mobs && mobs->GetEventType(instance->GetVirtualNumber()) == kSelectHighlightEventType) {
    instance->SetAddRenderMode();
    // A weak green that is added to the character's own colours. Unselect takes it away again by
    // restoring the render mode.
    instance->SetAddColor(D3DXCOLOR(0.0f, 0.3f, 0.0f, 1.0f));
  }
  return Py_BuildNone();
}

// Lights up any character with the script's own colour, without the event type test that Select
// makes. Components are meant as 0 to 1 but are not clamped.
PyObject* chrSetAddRenderMode(PyObject*, PyObject* args) {
  int vid = 0;
  float r = 0.0f, g = 0.0f, b = 0.0f;
  if (!Int(args, 0, &vid) || !Float(args, 1, &r) || !Float(args, 2, &g) || !Float(args, 3, &b))
    return Py_BuildException();
  if (CInstanceBase* instance = Find(vid)) {
    instance->SetAddRenderMode();
    instance->SetAddColor(D3DXCOLOR(r, g, b, 1.0f));
  }
  return Py_BuildNone();
}

PyObject* chrSetBlendRenderMode(PyObject*, PyObject* args) {
  int vid = 0;
  float alpha = 0.0f;
  if (!Int(args, 0, &vid) || !Float(args, 1, &alpha)) return Py_BuildException();
  // The alpha is passed on without a clamp; only NaN and infinity were turned away.
  if (CInstanceBase* instance = Find(vid)) instance->SetAlpha(alpha);
  return Py_BuildNone();
}

PyObject* chrUnselect(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  // Restores the render mode whatever set it, so it ends the effect of Select, SetAddRenderMode
  // and the test modes alike.
  if (CInstanceBase* instance = Find(vid)) instance->RestoreRenderMode();
  return Py_BuildNone();
}

// The VID is answered as a signed number, with -1 for nothing under the pointer or no manager.
PyObject* chrPick(PyObject*, PyObject*) {
  DWORD vid = 0;
  CPythonCharacterManager* manager = Manager();
  if (manager && manager->OLD_GetPickedInstanceVID(&vid)) return ZibarPy_BuildValue("i", static_cast<int>(vid));
  return ZibarPy_BuildValue("i", -1);
}

PyObject* chrPickAll(PyObject*, PyObject*) {
  CPythonCharacterManager* manager = Manager();
  // The unsigned 0xFFFFFFFF reaches the script as -1.
  return ZibarPy_BuildValue("i", static_cast<int>(manager ? manager->PickAll() : 0xFFFFFFFF));
}

// ---- looks of the selected character

PyObject* chrSetArmor(PyObject*, PyObject* args) {
  int armor = 0;
  if (!Int(args, 0, &armor)) return Py_BuildException();
  if (CInstanceBase* instance = Selected()) {
    instance->SetArmor(static_cast<DWORD>(armor));
    // The armour can change the model, so the bounding sphere is registered again after it; in the
    // other order it would still describe the old model.
    instance->RegisterBoundingSphere();
  }
  return Py_BuildNone();
}

PyObject* chrSetNameString(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  // The length is measured up to the first zero byte and passed in bytes, not in characters.
  if (CInstanceBase* instance = Selected()) instance->SetNameString(name, static_cast<int>(std::strlen(name)));
  return Py_BuildNone();
}

// The number of arguments picks the behaviour: with three the height is the script's, with two the
// character class is left to deal with it.
PyObject* chrSetPixelPosition(PyObject*, PyObject* args) {
  int x = 0, y = 0, z = 0;
  if (!Int(args, 0, &x) || !Int(args, 1, &y)) return Py_BuildException();
  const bool hasZ = PyTuple_Size(args) > 2;
  // The third argument is checked only when it is there; once given it must be an integer.
  if (hasZ && !Int(args, 2, &z)) return Py_BuildException();
  CInstanceBase* instance = Selected();
  if (!instance) return Py_BuildNone();
  if (hasZ)
    instance->NEW_SetPixelPosition(D3DXVECTOR3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
  else
    instance->SCRIPT_SetPixelPosition(static_cast<float>(x), static_cast<float>(y));
  return Py_BuildNone();
}

// Stands behind Refresh, which scripts may call without any result.
PyObject* chrNoEffect(PyObject*, PyObject*) {
  return Py_BuildNone();
}

// Arguments checked: a parent part, an optional bone name, then an effect id or name; nothing done.
template <bool kByName>
PyObject* chrAttachEffect(PyObject*, PyObject* args) {
  int part = 0;
  if (!Int(args, 0, &part)) return Py_BuildException();
  // The effect is the third argument in both forms. The second one, the bone name, is not looked
  // at, but its place must be filled.
  if (kByName) {
    char* name = nullptr;
    if (!PyTuple_GetString(args, 2, &name)) return Py_BuildException();
  } else {
    int id = 0;
    if (!Int(args, 2, &id)) return Py_BuildException();
  }
  return Py_BuildNone();
}

// Both coordinates must be finite numbers, yet nothing turns: the call only checks them.
PyObject* chrLookAt(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f;
  if (!Float(args, 0, &x) || !Float(args, 1, &y)) return Py_BuildException();
  return Py_BuildNone();
}

// ---- motions of the selected character

PyObject* chrSetLoopMotion(PyObject*, PyObject* args) {
  int motion = 0;
  if (!Int(args, 0, &motion)) return Py_BuildException();
  // Uses a fixed blend time of 0.1 and a speed of 1.0; BlendLoopMotion is the form that lets the
  // script choose the blend.
  if (CInstanceBase* instance = Selected()) instance->SetLoopMotion(static_cast<WORD>(motion), 0.1f, 1.0f);
  return Py_BuildNone();
}

// Here the blend is required, whereas the push calls below fall back to 0.1.
PyObject* chrBlendLoopMotion(PyObject*, PyObject* args) {
  int motion = 0;
  float blend = 0.0f;
  if (!Int(args, 0, &motion) || !Float(args, 1, &blend)) return Py_BuildException();
  if (CInstanceBase* instance = Selected()) instance->SetLoopMotion(static_cast<WORD>(motion), blend, 1.0f);
  return Py_BuildNone();
}

// PushOnceMotion and PushLoopMotion share this body and differ only in the member function they
// call.
template <void (CInstanceBase::*Push)(WORD, float, float)>
PyObject* chrPushMotion(PyObject*, PyObject* args) {
  int motion = 0;
  float blend = 0.1f;
  if (!Int(args, 0, &motion)) return Py_BuildException();
  // A blend that is given but is not a finite number fails the call and does not fall back to the
  // default.
  if (PyTuple_Size(args) > 1 && !Float(args, 1, &blend)) return Py_BuildException();
  if (CInstanceBase* instance = Selected()) (instance->*Push)(static_cast<WORD>(motion), blend, 1.0f);
  return Py_BuildNone();
}

// ---- positions and rotations

PyObject* chrGetPixelPosition(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  CInstanceBase* instance = Find(vid);
  // An unknown VID raises an error with a message, where most queries here answer a default: any
  // position could be a real one.
  if (!instance) return Py_BuildException("chr.GetPixelPosition: no character of VID %d", vid);
  D3DXVECTOR3 position;
  instance->NEW_GetPixelPosition(&position);
  return ZibarPy_BuildValue("(fff)", position.x, position.y, position.z);
}

// Takes degrees and turns them by half a circle before they reach the character.
PyObject* chrSetRotation(PyObject*, PyObject* args) {
  float degrees = 0.0f;
  if (!Float(args, 0, &degrees)) return Py_BuildException();
  // For example 0 is stored as 180, and 270 becomes 450 and then 90. The remainder keeps the sign,
  // so -200 gives -20 and not 340.
  if (CInstanceBase* instance = Selected()) instance->SetRotation(std::fmod(degrees + 180.0f, 360.0f));
  return Py_BuildNone();
}

// Unlike SetRotation, the z angle goes in as given, without the half turn.
PyObject* chrSetRotationAll(PyObject*, PyObject* args) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (!Float(args, 0, &x) || !Float(args, 1, &y) || !Float(args, 2, &z)) return Py_BuildException();
  if (CInstanceBase* instance = Selected()) {
    // The tilt about x and y belongs to the actor, while z is set through the character, so that
    // the character's own rotation stays in step.
    instance->GetGraphicThingInstanceRef().SetXYRotation(x, y);
    instance->SetRotation(z);
  }
  return Py_BuildNone();
}

PyObject* chrBlendRotation(PyObject*, PyObject* args) {
  float degrees = 0.0f, blend = 0.0f;
  if (!Float(args, 0, &degrees) || !Float(args, 1, &blend)) return Py_BuildException();
  // Mirrors the angle, as GetRotation does: 90 becomes 630 and then 270, and GetRotation turns 270
  // back into 90. The 720 keeps the value from going negative for angles up to two full turns.
  if (CInstanceBase* instance = Selected()) instance->BlendRotation(std::fmod(720.0f - degrees, 360.0f), blend);
  return Py_BuildNone();
}

PyObject* chrGetRotation(PyObject*, PyObject*) {
  CInstanceBase* instance = Selected();
  // The result runs the other way round from the stored angle: 270 is answered as 90, and a stored
  // 0 as 360, not 0. Without a selection it is 0.
  return ZibarPy_BuildValue("f", instance ? 360.0f - instance->GetRotation() : 0.0f);
}

// The answer 0 is also a valid race, so it does not prove that nothing is selected.
PyObject* chrGetRace(PyObject*, PyObject*) {
  CInstanceBase* instance = Selected();
  return ZibarPy_BuildValue("i", instance ? static_cast<int>(instance->GetRace()) : 0);
}

PyObject* chrGetName(PyObject*, PyObject*) {
  CInstanceBase* instance = Selected();
  // Without a selection the answer is the number 0 and not a string, so a script has to check it
  // before using it as text.
  if (!instance) return ZibarPy_BuildValue("i", 0);
  return ZibarPy_BuildValue("s", instance->GetNameString());
}

PyObject* chrGetNameByVID(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  CInstanceBase* instance = Find(vid);
  // An unknown VID answers the text "None", not Python's None object, so the result can be used as
  // a string in any case.
  return ZibarPy_BuildValue("s", instance ? instance->GetNameString() : "None");
}

PyObject* chrGetGuildID(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  CInstanceBase* instance = Find(vid);
  return ZibarPy_BuildValue("i", instance ? static_cast<int>(instance->GetGuildID()) : 0);
}

// Finds the point on the screen that lies a given height above a character, for example to place a
// label over its head.
PyObject* chrGetProjectPosition(PyObject*, PyObject* args) {
  int vid = 0, height = 0;
  if (!Int(args, 0, &vid) || !Int(args, 1, &height)) return Py_BuildException();
  CInstanceBase* instance = Find(vid);
  // (-100, -100) is the mark for nowhere on the screen, used for an unknown VID and for a point
  // that cannot be shown.
  if (!instance) return ZibarPy_BuildValue("(ii)", -100, -100);
  D3DXVECTOR3 position;
  instance->NEW_GetPixelPosition(&position);
  float screenX = 0.0f, screenY = 0.0f, screenZ = 0.0f;
  // The vertical map coordinate changes its sign, because the character's position and the
  // projected world run in opposite directions on that axis.
  CScreen::ProjectPosition(position.x, -position.y, position.z + static_cast<float>(height), &screenX, &screenY,
                           &screenZ);
  // Behind the eye (or no screen at all): off the screen.
  if (!std::isfinite(screenX) || !std::isfinite(screenY) || !std::isfinite(screenZ) ||
      std::trunc(screenZ) == 1.0f || std::fabs(screenX) > 2.0e9f || std::fabs(screenY) > 2.0e9f)
    return ZibarPy_BuildValue("(ii)", -100, -100);
  // The checks above make this conversion defined: both values are finite and within 2.0e9, below
  // the 32-bit limit. Fractions are cut off towards zero.
  return ZibarPy_BuildValue("(ii)", static_cast<int>(screenX), static_cast<int>(screenY));
}

// The number that CPythonNonPlayer is asked about in Select; an unknown VID answers the fixed
// default.
PyObject* chrGetVirtualNumber(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  CInstanceBase* instance = Find(vid);
  return ZibarPy_BuildValue("i", instance ? static_cast<int>(instance->GetVirtualNumber()) : kUnknownVirtualNumber);
}

PyObject* chrGetInstanceType(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  CInstanceBase* instance = Find(vid);
  return ZibarPy_BuildValue("i", instance ? static_cast<int>(instance->GetInstanceType()) : kUnknownInstanceType);
}

// Works on the character's affect flags by index and answers 0 for an unknown VID.
PyObject* chrIsAffect(PyObject*, PyObject* args) {
  int vid = 0, affect = 0;
  if (!Int(args, 0, &vid) || !Int(args, 1, &affect)) return Py_BuildException();
  // The range is tested while the number is still signed, so that a negative one cannot turn into
  // a huge unsigned index.
  if (affect < 0 || affect >= CInstanceBase::AFFECT_NUM) return ZibarPy_BuildValue("i", 0);
  CInstanceBase* instance = Find(vid);
  return ZibarPy_BuildValue("i", instance && instance->IsAffect(static_cast<UINT>(affect)) ? 1 : 0);
}

PyObject* chrGetBoundBoxOnlyXY(PyObject*, PyObject*) {
  D3DXVECTOR3 minimum(0.0f, 0.0f, 0.0f), maximum(0.0f, 0.0f, 0.0f);
  if (CInstanceBase* instance = Selected()) {
    // A box that cannot be had counts as empty, and both corners are reset in case they were
    // partly written. The script then gets four zeros, as without a selection.
    if (!instance->GetBoundBox(&minimum, &maximum)) minimum = maximum = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  }
  return ZibarPy_BuildValue("(ffff)", minimum.x, minimum.y, maximum.x, maximum.y);
}

PyObject* chrRaceToJob(PyObject*, PyObject* args) {
  int race = 0;
  if (!Int(args, 0, &race)) return Py_BuildException();
  // Races 0 to 3 and 4 to 7 repeat the same four jobs, so race 5 gives job 1. The number is taken
  // as unsigned, which keeps the result in 0 to 3 even for a negative race.
  return ZibarPy_BuildValue("i", static_cast<int>(static_cast<unsigned>(race) % 4));
}

PyObject* chrRaceToSex(PyObject*, PyObject* args) {
  int race = 0;
  if (!Int(args, 0, &race)) return Py_BuildException();
  // Together with RaceToJob this gives each job one male and one female race: job 0 has 0 and 4,
  // job 1 has 5 and 1, job 2 has 2 and 6, job 3 has 7 and 3. Any other number answers 0.
  const bool male = race == 0 || race == 2 || race == 5 || race == 7;
  return ZibarPy_BuildValue("i", male ? 1 : 0);
}

PyObject* chrTestGetPKData(PyObject*, PyObject*) {
  CInstanceBase* instance = Selected();
  // Without a selection the alignment is 0 and the grade 4.
  if (!instance) return ZibarPy_BuildValue("(ii)", 0, 4);
  return ZibarPy_BuildValue("(ii)", instance->GetAlignment(), static_cast<int>(instance->GetAlignmentGrade()));
}

// Works as a switch on the selected character: the first call knocks it down, the next one clears
// the state.
PyObject* chrFaintTest(PyObject*, PyObject*) {
  CInstanceBase* instance = Selected();
  if (!instance) return Py_BuildNone();
  CActorInstance& actor = instance->GetGraphicThingInstanceRef();
  // Only the flag is cleared here; no motion is changed.
  if (actor.IsFaint()) {
    actor.SetFaint(false);
    return Py_BuildNone();
  }
  // The first motion cuts off whatever is playing. The other two are queued behind it, so the
  // character falls, stands up and then waits in a loop; their order is the order of play.
  actor.InterceptOnceMotion(MOTION_DAMAGE_FLYING, 0.1f);
  actor.PushOnceMotion(MOTION_STAND_UP);
  actor.PushLoopMotion(MOTION_WAIT);
  // Set last, so that the motions above are started while the actor does not yet count as faint.
  actor.SetFaint(true);
  return Py_BuildNone();
}

// ---- the main character's weapon traces

PyObject* chrWeaponTraceSetTexture(PyObject*, PyObject* args) {
  char* file = nullptr;
  if (!PyTuple_GetString(args, 0, &file)) return Py_BadArgument();
  // Acts on the player's own character, not the selected one, as do the two trace functions below.
  if (CInstanceBase* instance = Main()) instance->GetGraphicThingInstanceRef().SetWeaponTraceTexture(file);
  return Py_BuildNone();
}

PyObject* chrWeaponTraceUseAlpha(PyObject*, PyObject*) {
  if (CInstanceBase* instance = Main()) instance->GetGraphicThingInstanceRef().UseAlphaWeaponTrace();
  return Py_BuildNone();
}

PyObject* chrWeaponTraceUseTexture(PyObject*, PyObject*) {
  if (CInstanceBase* instance = Main()) instance->GetGraphicThingInstanceRef().UseTextureWeaponTrace();
  return Py_BuildNone();
}

PyObject* chrMoveToDestPosition(PyObject*, PyObject* args) {
  int vid = 0, x = 0, y = 0;
  if (!Int(args, 0, &vid) || !Int(args, 1, &x) || !Int(args, 2, &y)) return Py_BadArgument();
  // The height is passed as 0, since a script gives only the point on the map.
  if (CInstanceBase* instance = Find(vid))
    instance->NEW_MoveToDestPixelPositionDirection(D3DXVECTOR3(static_cast<float>(x), static_cast<float>(y), 0.0f));
  return Py_BuildNone();
}

// ---- test commands

PyObject* chrTestSetComboType(PyObject*, PyObject* args) {
  int type = 0;
  if (!Int(args, 0, &type)) return Py_BuildException();
  if (CInstanceBase* instance = Selected()) instance->SetComboType(static_cast<UINT>(type));
  return Py_BuildNone();
}

// The two forms differ in how the colour is combined with the character, added or multiplied. Both
// hand it over through SetAddColor, after the mode is chosen.
template <bool kAdd>
PyObject* chrTestSetRenderMode(PyObject*, PyObject* args) {
  int vid = 0, colour = 0;
  if (!Int(args, 0, &vid) || !Int(args, 1, &colour)) return Py_BuildException();
  if (CInstanceBase* instance = Find(vid)) {
    if (kAdd)
      instance->SetAddRenderMode();
    else
      instance->SetModulateRenderMode();
    instance->SetAddColor(ColorOf(colour));
  }
  return Py_BuildNone();
}

// As above, but with three separate finite numbers in place of one packed colour, so components
// above 1 are possible. Alpha is fixed at 1.
template <bool kAdd>
PyObject* chrTestSetRenderModeRGB(PyObject*, PyObject* args) {
  int vid = 0;
  float r = 0.0f, g = 0.0f, b = 0.0f;
  if (!Int(args, 0, &vid) || !Float(args, 1, &r) || !Float(args, 2, &g) || !Float(args, 3, &b))
    return Py_BuildException();
  if (CInstanceBase* instance = Find(vid)) {
    if (kAdd)
      instance->SetAddRenderMode();
    else
      instance->SetModulateRenderMode();
    instance->SetAddColor(D3DXCOLOR(r, g, b, 1.0f));
  }
  return Py_BuildNone();
}

// The part number is passed on unchecked. The two forms differ only in which of the actor's
// setters they call.
template <bool kForce>
PyObject* chrTestSetSpecularRenderMode(PyObject*, PyObject* args) {
  int vid = 0, part = 0;
  float power = 0.0f;
  if (!Int(args, 0, &vid) || !Int(args, 1, &part) || !Float(args, 2, &power)) return Py_BuildException();
  if (CInstanceBase* instance = Find(vid)) {
    if (kForce)
      instance->GetGraphicThingInstanceRef().SetSpecularInfoForce(TRUE, part, power);
    else
      instance->GetGraphicThingInstanceRef().SetSpecularInfo(TRUE, part, power);
  }
  return Py_BuildNone();
}

PyObject* chrTestRestoreRenderMode(PyObject*, PyObject* args) {
  int vid = 0;
  if (!Int(args, 0, &vid)) return Py_BuildException();
  // Takes back the test modes set through SetAddRenderMode and SetModulateRenderMode.
  if (CInstanceBase* instance = Find(vid)) instance->RestoreRenderMode();
  return Py_BuildNone();
}

// Puts a mounted test character at the given place under the fixed VID 1. The third argument names
// the mount, the default horse being used when it is left out.
PyObject* chrTestSetRideMan(PyObject*, PyObject* args) {
  int x = 0, y = 0, horse = static_cast<int>(kDefaultHorseRace);
  if (!Int(args, 0, &x) || !Int(args, 1, &y)) return Py_BadArgument();
  if (PyTuple_Size(args) > 2 && !Int(args, 2, &horse)) return Py_BuildException();
  CPythonCharacterManager* manager = Manager();
  if (!manager) return Py_BuildNone();
  // Waited for before the character is made, because the creation reads tables the loading thread
  // writes.
  JoinLoading();
  // A rider already under VID 1 keeps it: nothing is made.
  CInstanceBase* instance = manager->RegisterInstance(1);
  if (!instance) return Py_BuildNone();
  // Goes to the registered character's own Create and not to the manager's CreateInstance, as the
  // character already has its place in the manager.
  CInstanceBase::SCreateData create;
  create.m_bType = CActorInstance::TYPE_PC;
  create.m_dwVID = 0;
  create.m_dwRace = 0;
  create.m_dwHair = 100;
  create.m_dwArmor = 0;
  create.m_dwMovSpd = 100;
  create.m_dwAtkSpd = 100;
  create.m_lPosX = x;
  create.m_lPosY = y;
  create.m_dwMountVnum = static_cast<DWORD>(horse);
  instance->Create(create);
  return Py_BuildNone();
}

// The interpreter's function objects point at these rows, so the table must outlive them. The
// template arguments state the member's exact type: if a signature in CInstanceBase changes, its
// row here stops compiling until it is adapted. The all-null row ends the table.
PyMethodDef s_methods[] = {
    {"DismountHorse", chrDismountHorse, METH_VARARGS, nullptr},
    {"MountHorse", chrMountHorse, METH_VARARGS, nullptr},
    {"Destroy", chrDestroy, METH_VARARGS, nullptr},
    {"Update", chrUpdate, METH_VARARGS, nullptr},
    {"Deform", ManagerCall<&CPythonCharacterManager::Deform>, METH_VARARGS, nullptr},
    {"Render", ManagerCall<&CPythonCharacterManager::Render>, METH_VARARGS, nullptr},
    {"RenderCollision", ManagerCall<&CPythonCharacterManager::RenderCollision>, METH_VARARGS, nullptr},
    {"CreateInstance", chrCreateInstance, METH_VARARGS, nullptr},
    {"DeleteInstance", ManagerVidCall<&CPythonCharacterManager::DeleteInstance>, METH_VARARGS, nullptr},
    {"DeleteInstanceByFade", ManagerVidCall<&CPythonCharacterManager::DeleteInstanceByFade>, METH_VARARGS,
     nullptr},
    {"SelectInstance", ManagerVidCall<&CPythonCharacterManager::SelectInstance>, METH_VARARGS, nullptr},
    {"HasInstance", chrHasInstance, METH_VARARGS, nullptr},
    {"IsEnemy", VidFlag<&CInstanceBase::IsEnemy>, METH_VARARGS, nullptr},
    {"IsNPC", VidFlag<&CInstanceBase::IsNPC>, METH_VARARGS, nullptr},
    {"IsGameMaster", chrIsGameMaster, METH_VARARGS, nullptr},
    {"IsKING", VidFlag<&CInstanceBase::IsKING>, METH_VARARGS, nullptr},
    {"IsPartyMember", VidFlag<&CInstanceBase::IsPartyMember>, METH_VARARGS, nullptr},
    {"Select", chrSelect, METH_VARARGS, nullptr},
    {"SetAddRenderMode", chrSetAddRenderMode, METH_VARARGS, nullptr},
    {"SetBlendRenderMode", chrSetBlendRenderMode, METH_VARARGS, nullptr},
    {"Unselect", chrUnselect, METH_VARARGS, nullptr},
    {"Hide", SelectedCall<&CInstanceBase::Hide>, METH_VARARGS, nullptr},
    {"Show", SelectedCall<&CInstanceBase::Show>, METH_VARARGS, nullptr},
    {"Pick", chrPick, METH_VARARGS, nullptr},
    {"PickAll", chrPickAll, METH_VARARGS, nullptr},
    {"SetArmor", chrSetArmor, METH_VARARGS, nullptr},
    {"SetWeapon", SelectedIntCall<bool, DWORD, &CInstanceBase::SetWeapon>, METH_VARARGS, nullptr},
    {"ChangeShape", SelectedIntCall<bool, DWORD, &CInstanceBase::ChangeArmor>, METH_VARARGS, nullptr},
    {"SetRace", SelectedIntCall<bool, DWORD, &CInstanceBase::SetRace>, METH_VARARGS, nullptr},
    {"SetHair", SelectedIntCall<void, DWORD, &CInstanceBase::SetHair>, METH_VARARGS, nullptr},
    {"SetAcce", SelectedIntCall<bool, DWORD, &CInstanceBase::SetAcce>, METH_VARARGS, nullptr},
    {"ChangeHair", SelectedIntCall<void, DWORD, &CInstanceBase::ChangeHair>, METH_VARARGS, nullptr},
    {"SetVirtualID", SelectedIntCall<void, DWORD, &CInstanceBase::SetVirtualID>, METH_VARARGS, nullptr},
    {"SetNameString", chrSetNameString, METH_VARARGS, nullptr},
    {"SetInstanceType", SelectedIntCall<void, int, &CInstanceBase::SetInstanceType>, METH_VARARGS, nullptr},
    {"SetPixelPosition", chrSetPixelPosition, METH_VARARGS, nullptr},
    // Without a selected character nothing turns, as with every other row of the selection.
    {"SetDirection", SelectedIntCall<void, int, &CInstanceBase::SetDirection>, METH_VARARGS, nullptr},
    {"Refresh", chrNoEffect, METH_VARARGS, nullptr},
    {"Revive", SelectedCall<&CInstanceBase::Revive>, METH_VARARGS, nullptr},
    {"Die", SelectedCall<&CInstanceBase::Die>, METH_VARARGS, nullptr},
    {"AttachEffectByID", chrAttachEffect<false>, METH_VARARGS, nullptr},
    {"AttachEffectByName", chrAttachEffect<true>, METH_VARARGS, nullptr},
    {"LookAt", chrLookAt, METH_VARARGS, nullptr},
    {"SetMotionMode", SelectedIntCall<void, int, &CInstanceBase::SetMotionMode>, METH_VARARGS, nullptr},
    {"SetLoopMotion", chrSetLoopMotion, METH_VARARGS, nullptr},
    {"BlendLoopMotion", chrBlendLoopMotion, METH_VARARGS, nullptr},
    {"PushOnceMotion", chrPushMotion<&CInstanceBase::PushOnceMotion>, METH_VARARGS, nullptr},
    {"PushLoopMotion", chrPushMotion<&CInstanceBase::PushLoopMotion>, METH_VARARGS, nullptr},
    {"GetPixelPosition", chrGetPixelPosition, METH_VARARGS, nullptr},
    {"SetRotation", chrSetRotation, METH_VARARGS, nullptr},
    {"SetRotationAll", chrSetRotationAll, METH_VARARGS, nullptr},
    {"BlendRotation", chrBlendRotation, METH_VARARGS, nullptr},
    {"GetRotation", chrGetRotation, METH_VARARGS, nullptr},
    {"GetRace", chrGetRace, METH_VARARGS, nullptr},
    {"GetName", chrGetName, METH_VARARGS, nullptr},
    {"GetNameByVID", chrGetNameByVID, METH_VARARGS, nullptr},
    {"GetGuildID", chrGetGuildID, METH_VARARGS, nullptr},
    {"GetProjectPosition", chrGetProjectPosition, METH_VARARGS, nullptr},
    {"GetVirtualNumber", chrGetVirtualNumber, METH_VARARGS, nullptr},
    {"GetInstanceType", chrGetInstanceType, METH_VARARGS, nullptr},
    {"IsAffect", chrIsAffect, METH_VARARGS, nullptr},
    {"GetBoundBoxOnlyXY", chrGetBoundBoxOnlyXY, METH_VARARGS, nullptr},
    {"RaceToJob", chrRaceToJob, METH_VARARGS, nullptr},
    {"RaceToSex", chrRaceToSex, METH_VARARGS, nullptr},
    {"testGetPKData", chrTestGetPKData, METH_VARARGS, nullptr},
    {"FaintTest", chrFaintTest, METH_VARARGS, nullptr},
    {"WeaponTraceSetTexture", chrWeaponTraceSetTexture, METH_VARARGS, nullptr},
    {"WeaponTraceUseAlpha", chrWeaponTraceUseAlpha, METH_VARARGS, nullptr},
    {"WeaponTraceUseTexture", chrWeaponTraceUseTexture, METH_VARARGS, nullptr},
    {"MoveToDestPosition", chrMoveToDestPosition, METH_VARARGS, nullptr},
    {"testSetComboType", chrTestSetComboType, METH_VARARGS, nullptr},
    {"testSetAddRenderMode", chrTestSetRenderMode<true>, METH_VARARGS, nullptr},
    {"testSetModulateRenderMode", chrTestSetRenderMode<false>, METH_VARARGS, nullptr},
    {"testSetAddRenderModeRGB", chrTestSetRenderModeRGB<true>, METH_VARARGS, nullptr},
    {"testSetModulateRenderModeRGB", chrTestSetRenderModeRGB<false>, METH_VARARGS, nullptr},
    {"testSetSpecularRenderMode", chrTestSetSpecularRenderMode<false>, METH_VARARGS, nullptr},
    {"testSetSpecularRenderMode2", chrTestSetSpecularRenderMode<true>, METH_VARARGS, nullptr},
    {"testRestoreRenderMode", chrTestRestoreRenderMode, METH_VARARGS, nullptr},
    {"testSetRideMan", chrTestSetRideMan, METH_VARARGS, nullptr},
    {"IsPC", VidFlag<&CInstanceBase::IsPC>, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

struct SIntConstant {
  const char* name;
  long value;
};

// The order of the rows does not matter, since each is added by name, but the names must be
// unique: a second row with the same name would replace the first. The values are literals and do
// not follow a change of numbering in the C++ code.
const SIntConstant s_constants[] = {
    {"PLAYER_NAME_MAX_LEN", 12},
    {"DIR_NORTH", 0},
    {"DIR_NORTHEAST", 1},
    {"DIR_EAST", 2},
    {"DIR_SOUTHEAST", 3},
    {"DIR_SOUTH", 4},
    {"DIR_SOUTHWEST", 5},
    {"DIR_WEST", 6},
    {"DIR_NORTHWEST", 7},
    {"INSTANCE_TYPE_PLAYER", 6},
    {"INSTANCE_TYPE_NPC", 1},
    {"INSTANCE_TYPE_ENEMY", 0},
    {"INSTANCE_TYPE_BUILDING", 5},
    {"INSTANCE_TYPE_OBJECT", 10},
    {"INSTANCE_TYPE_STONE", 2},
    {"PART_WEAPON", 1},
    {"PART_HEAD", 2},
    {"PART_WEAPON_LEFT", 3},
    {"PART_ACCE", 5},
    {"AFFECT_TOLV", 0},
    {"AFFECT_INVISIBILITY", 1},
    {"AFFECT_SPAWN", 2},
    {"AFFECT_POISON", 3},
    {"AFFECT_SLOW", 4},
    {"AFFECT_STUN", 5},
    {"AFFECT_DUNGEON_READY", 6},
    {"AFFECT_SHOW_ALWAYS", 7},
    {"AFFECT_BUILDING_CONSTRUCTION_SMALL", 8},
    {"AFFECT_BUILDING_CONSTRUCTION_LARGE", 9},
    {"AFFECT_BUILDING_UPGRADE", 10},
    {"AFFECT_MOV_SPEED_POTION", 11},
    {"AFFECT_ATT_SPEED_POTION", 12},
    {"AFFECT_FISH_MIND", 13},
    {"AFFECT_JEONGWI", 14},
    {"AFFECT_GEOMGYEONG", 15},
    {"AFFECT_CHEONGEUN", 16},
    {"AFFECT_GYEONGGONG", 17},
    {"AFFECT_EUNHYEONG", 18},
    {"AFFECT_GWIGEOM", 19},
    {"AFFECT_GONGPO", 20},
    {"AFFECT_JUMAGAP", 21},
    {"AFFECT_HOSIN", 22},
    {"AFFECT_BOHO", 23},
    {"AFFECT_KWAESOK", 24},
    {"AFFECT_HEUKSIN", 25},
    {"AFFECT_MUYEONG", 26},
    {"AFFECT_REVIVE_INVISIBILITY", 27},
    {"AFFECT_FIRE", 28},
    {"AFFECT_GICHEON", 29},
    {"AFFECT_JEUNGRYEOK", 30},
    {"AFFECT_PABEOP", 32},
    {"AFFECT_FALLEN_CHEONGEUN", 33},
    {"AFFECT_WAR_FLAG1", 35},
    {"AFFECT_WAR_FLAG2", 36},
    {"AFFECT_WAR_FLAG3", 37},
    {"AFFECT_CHINA_FIREWORK", 38},
    {"AFFECT_PREMIUM_SILVER", 39},
    {"AFFECT_PREMIUM_GOLD", 40},
    {"AFFECT_RAMADAN_RING", 41},
    {"AFFECT_KING", 42},
    {"AFFECT_CHEONUN", 47},
    {"NEW_AFFECT_EXP_BONUS", 500},
    {"NEW_AFFECT_ITEM_BONUS", 501},
    {"NEW_AFFECT_SAFEBOX", 502},
    {"NEW_AFFECT_AUTOLOOT", 503},
    {"NEW_AFFECT_FISH_MIND", 504},
    {"NEW_AFFECT_MARRIAGE_FAST", 505},
    {"NEW_AFFECT_GOLD_BONUS", 506},
    {"NEW_AFFECT_MALL", 510},
    {"NEW_AFFECT_NO_DEATH_PENALTY", 511},
    {"NEW_AFFECT_SKILL_BOOK_BONUS", 512},
    {"NEW_AFFECT_SKILL_BOOK_NO_DELAY", 513},
    {"NEW_AFFECT_EXP_BONUS_EURO_FREE", 516},
    {"NEW_AFFECT_EXP_BONUS_EURO_FREE_UNDER_15", 517},
    {"NEW_AFFECT_BLEND", 531},
    {"NEW_AFFECT_AUTO_HP_RECOVERY", 534},
    {"NEW_AFFECT_AUTO_SP_RECOVERY", 535},
    {"NEW_AFFECT_AUTO_PICK_UP", 539},
    {"NEW_AFFECT_DRAGON_SOUL_QUALIFIED", 540},
    {"NEW_AFFECT_DRAGON_SOUL_DECK1", 541},
    {"NEW_AFFECT_DRAGON_SOUL_DECK2", 542},
    {"NEW_AFFECT_MALL_EX", 547},
    {"NEW_AFFECT_WATER", 548},
    {"NEW_AFFECT_BLEND_EX", 549},
    {"NEW_AFFECT_SEARCH_SHOP_PREMIUM", 550},
    {"NEW_AFFECT_DEFENSEWAVE_LASER", 573},
    {"NEW_AFFECT_POLYMORPH", 220},
    {"NEW_AFFECT_MULTI_FARM", 704},
    {"AFFECT_CHAMPIONS_LEAGUE", 801},
    {"NEW_AFFECT_AUTO_HUNT", 830},
    {"NEW_AFFECT_AUTO_RAVOK_FARM", 832},
};

}  // namespace chr_module

// Adds three sets of constants to one module: the list above, the motion modes and the motions.
void initchr() {
  PyObject* module = ZibarPy_InitModule("chr", chr_module::s_methods);
  if (!module) return;
  for (const chr_module::SIntConstant& constant : chr_module::s_constants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
  for (const SMotionConstant& constant : g_aMotionModeConstants)
    PyModule_AddIntConstant(module, constant.name, static_cast<long>(constant.value));
  // Added last, so a motion with the same name as an earlier constant would replace it in the
  // module.
  for (const SMotionConstant& constant : g_aMotionConstants)
    PyModule_AddIntConstant(module, constant.name, static_cast<long>(constant.value));
}
