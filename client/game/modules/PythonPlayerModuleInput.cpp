// The player module's rows about input and action: pointer buttons, keys, the camera, the attack,
// skill use from the slots, ground items and the stone queue.
#include <Python.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "AbstractCharacterManager.h"
#include "InstanceBase.h"
#include "PythonPlayer.h"
#include "PythonPlayerModuleRows.h"
#include "PythonUtils.h"

namespace player_module_input {

using player_module::Player;

// ---- rows without arguments

template <void (CPythonPlayer::*Call)()>
PyObject* Act(PyObject*, PyObject*) {
  // The member function is a template argument, so the table gets one plain C function per action,
  // which is the shape PyMethodDef needs. Without a player the call is skipped, and scripts cannot
  // tell this from success because the answer is None both times.
  if (CPythonPlayer* player = Player()) (player->*Call)();
  return Py_BuildNone();
}

// ---- rows of one integer: None, or the TypeError where the row raises, when it is missing

template <typename A, void (CPythonPlayer::*Call)(A), bool Raises>
PyObject* ActOn(PyObject*, PyObject* args) {
  int value = 0;
  // Raises is fixed per table row: true for ClickSkillSlot and ChangeCurrentSkillNumberOnly, false
  // for SendClickItemPacket and UseGuildSkill. The argument is read before the player is looked
  // up, so a bad argument is reported even when there is no player.
  if (!PyTuple_GetInteger(args, 0, &value)) return Raises ? Py_BadArgument() : Py_BuildException();
  // The cast to A happens without a range check. With A as DWORD, a script's -1 arrives as
  // 4294967295, so the called method has to cope with large numbers.
  if (CPythonPlayer* player = Player()) (player->*Call)(static_cast<A>(value));
  return Py_BuildNone();
}

// ---- pointer buttons

PyObject* playerSetMouseState(PyObject*, PyObject* args) {
  int button = 0;
  int state = 0;
  // Both integers must be read before the player is touched, so a call with only one good argument
  // changes nothing.
  if (!PyTuple_GetInteger(args, 0, &button) || !PyTuple_GetInteger(args, 1, &state))
    return Py_BuildException();
  if (CPythonPlayer* player = Player()) player->NEW_SetMouseState(button, state);
  return Py_BuildNone();
}

PyObject* playerSetMouseFunc(PyObject*, PyObject* args) {
  int button = 0;
  int function = 0;
  if (!PyTuple_GetInteger(args, 0, &button) || !PyTuple_GetInteger(args, 1, &function))
    return Py_BuildException();
  if (CPythonPlayer* player = Player()) player->NEW_SetMouseFunc(button, function);
  return Py_BuildNone();
}

PyObject* playerGetMouseFunc(PyObject*, PyObject* args) {
  int button = 0;
  if (!PyTuple_GetInteger(args, 0, &button)) return Py_BuildException();
  CPythonPlayer* player = Player();
  // Without a player the answer is None instead of a number, so a script that computes with the
  // result has to allow for both.
  return player ? PyInt_FromLong(player->NEW_GetMouseFunc(button)) : Py_BuildNone();
}

PyObject* playerSetMouseMiddleButtonState(PyObject*, PyObject* args) {
  int state = 0;
  if (!PyTuple_GetInteger(args, 0, &state)) return Py_BuildException();
  if (CPythonPlayer* player = Player()) player->NEW_SetMouseMiddleButtonState(state);
  return Py_BuildNone();
}

// ---- the camera

// A speed that is no finite number would turn the camera to nowhere: refused like a bad argument.
PyObject* playerSetAutoCameraRotationSpeed(PyObject*, PyObject* args) {
  float speed = 0.0f;
  // std::isfinite is false for NaN and both infinities. It is asked only after the read has
  // succeeded, because || stops at the first true condition.
  if (!PyTuple_GetFloat(args, 0, &speed) || !std::isfinite(speed)) return Py_BuildException();
  if (CPythonPlayer* player = Player()) player->NEW_SetAutoCameraRotationSpeed(speed);
  return Py_BuildNone();
}

PyObject* playerSetQuickCameraMode(PyObject*, PyObject* args) {
  int on = 0;
  // A missing flag raises the TypeError here, while the other camera row answers None to a bad
  // speed.
  if (!PyTuple_GetInteger(args, 0, &on)) return Py_BadArgument();
  if (CPythonPlayer* player = Player()) player->SetQuickCameraMode(on != 0);
  return Py_BuildNone();
}

// ---- keys

PyObject* playerSetAttackKeyState(PyObject*, PyObject* args) {
  int pressed = 0;
  // The text names the call as scripts see the failure; a wrongly typed argument gets the same
  // message as a missing one, because the read fails in the same way.
  if (!PyTuple_GetInteger(args, 0, &pressed))
    return Py_BuildException("playerSetAttackKeyState(isPressed) - There is no first argument");
  if (CPythonPlayer* player = Player()) player->SetAttackKeyState(pressed != 0);
  return Py_BuildNone();
}

PyObject* playerSetSingleDIKKeyState(PyObject*, PyObject* args) {
  int key = 0;
  int pressed = 0;
  // The two arguments are read in separate steps, unlike in the mouse rows, so that the message
  // can name the one that failed.
  if (!PyTuple_GetInteger(args, 0, &key))
    return Py_BuildException("playerSetSingleDIKKeyState(eDIK, isPressed) - There is no first argument");
  if (!PyTuple_GetInteger(args, 1, &pressed))
    return Py_BuildException("playerSetSingleDIKKeyState(eDIK, isPressed) - There is no second argument");
  // Any nonzero value counts as pressed, so 1, 2 and -1 all mean key down and only 0 means key up.
  if (CPythonPlayer* player = Player()) player->NEW_SetSingleDIKKeyState(key, pressed != 0);
  return Py_BuildNone();
}

// ---- the stone queue

PyObject* playerNerimAutoFarmNearby(PyObject*, PyObject* args) {
  float range = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &range)) return Py_BuildException();
  CPythonPlayer* player = Player();
  // Without a player the answer keeps its three numbers, so a script can unpack it as usual. Only
  // an unreadable range gives None.
  if (!player) return Py_BuildValue("(iii)", 0, 0, 0);
  // The stones are added in a statement of their own, before the size is read. Inside the argument
  // list of Py_BuildValue the order of the two calls would be unspecified, and the size could be
  // the one from before the addition.
  const int added = player->NerimAutoFarmAddNearby(range);
  // The answer is (added, queue size, limit). The casts matter because the "i" format takes an int
  // from a variable argument list, where no conversion to the expected type is made.
  return Py_BuildValue("(iii)", added, static_cast<int>(player->GetAutoFarmQueue().size()),
                       static_cast<int>(player->GetAutoFarmLimit()));
}

PyObject* playerNerimAutoFarmClear(PyObject*, PyObject*) {
  if (CPythonPlayer* player = Player()) player->NerimAutoFarmClear();
  return Py_BuildNone();
}

PyObject* playerNerimAutoFarmCount(PyObject*, PyObject*) {
  CPythonPlayer* player = Player();
  // No player counts as an empty queue, so this row answers a number in both cases and not None.
  return PyInt_FromLong(player ? static_cast<long>(player->GetAutoFarmQueue().size()) : 0);
}

// ---- the enemies around the player's character: players first, then monsters, at most eight

PyObject* playerNerimNearbyEnemies(PyObject*, PyObject* args) {
  float range = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &range)) return Py_BuildException();
  CPythonPlayer* player = Player();
  // Without a player the list is empty and the script gets an empty tuple, which it can loop over
  // without a check. Only an unreadable range gives None.
  const std::vector<DWORD> vids = player ? player->NerimNearbyEnemies(range) : std::vector<DWORD>{};
  // PyTuple_New leaves its slots null, so the loop has to fill them all before the tuple may reach
  // a script.
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(vids.size()));
  if (!tuple) return nullptr;
  for (size_t i = 0; i < vids.size(); ++i) {
    PyObject* vid = PyInt_FromLong(static_cast<long>(vids[i]));
    if (!vid) {
      // Releasing the tuple also releases the numbers already stored in it, and slots still null
      // are skipped. The null answer passes on the exception that the failed allocation has set.
      Py_DECREF(tuple);
      return nullptr;
    }
    // PyTuple_SET_ITEM takes over the reference to vid, so it must not be released here. It does
    // no checks of its own, which suits a new tuple filled within its size.
    PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), vid);
  }
  return tuple;
}

}  // namespace player_module_input

namespace player_module {

namespace input = player_module_input;
using CP = CPythonPlayer;

// The interpreter keeps pointers to these rows, so the table must outlive the functions made from
// it. METH_VARARGS is used even for the rows without arguments, which therefore ignore extra ones
// instead of refusing them. The null row marks the end and must stay last.
PyMethodDef g_playerInputMethods[] = {
    {"NerimAutoFarmNearby", input::playerNerimAutoFarmNearby, METH_VARARGS, nullptr},
    {"NerimNearbyEnemies", input::playerNerimNearbyEnemies, METH_VARARGS, nullptr},
    {"NerimAutoFarmClear", input::playerNerimAutoFarmClear, METH_VARARGS, nullptr},
    {"NerimAutoFarmCount", input::playerNerimAutoFarmCount, METH_VARARGS, nullptr},
    {"PickCloseItem", input::Act<&CP::PickCloseItem>, METH_VARARGS, nullptr},
    {"PickCloseItemVector", input::Act<&CP::PickCloseItemVector>, METH_VARARGS, nullptr},
    {"SetMouseState", input::playerSetMouseState, METH_VARARGS, nullptr},
    {"SetMouseFunc", input::playerSetMouseFunc, METH_VARARGS, nullptr},
    {"GetMouseFunc", input::playerGetMouseFunc, METH_VARARGS, nullptr},
    {"SetMouseMiddleButtonState", input::playerSetMouseMiddleButtonState, METH_VARARGS, nullptr},
    {"ComboAttack", input::Act<&CP::NEW_Attack>, METH_VARARGS, nullptr},
    {"SetAutoCameraRotationSpeed", input::playerSetAutoCameraRotationSpeed, METH_VARARGS, nullptr},
    {"SetAttackKeyState", input::playerSetAttackKeyState, METH_VARARGS, nullptr},
    {"SetSingleDIKKeyState", input::playerSetSingleDIKKeyState, METH_VARARGS, nullptr},
    {"ResetCameraRotation", input::Act<&CP::NEW_ResetCameraRotation>, METH_VARARGS, nullptr},
    {"SetQuickCameraMode", input::playerSetQuickCameraMode, METH_VARARGS, nullptr},
    {"ClickSkillSlot", input::ActOn<DWORD, &CP::ClickSkillSlot, true>, METH_VARARGS, nullptr},
    {"ChangeCurrentSkillNumberOnly", input::ActOn<DWORD, &CP::ChangeCurrentSkillNumberOnly, true>,
     METH_VARARGS, nullptr},
    {"SendClickItemPacket", input::ActOn<DWORD, &CP::SendClickItemPacket, false>, METH_VARARGS, nullptr},
    {"UseGuildSkill", input::ActOn<DWORD, &CP::UseGuildSkill, false>, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace player_module
