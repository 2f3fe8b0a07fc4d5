#include "ZibarMobilePlayer.h"

#include <cmath>

#include "PythonPlayer.h"
#include "PythonUtils.h"

namespace zibar_mobile_player {

constexpr float kFullTurn = 360.0f;

// An angle of any size folded into 0 to 360 degrees.
float FoldDegrees(float degrees) {
  return std::fmod(std::fmod(degrees, kFullTurn) + kFullTurn, kFullTurn);
}

// A non-negative angle sets the attack direction, a negative one clears it (the angle stays). An
// angle that is no finite number is a bad argument: the direction is not changed.
PyObject* playerNerimAttackDirection(PyObject*, PyObject* args) {
  float degrees = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &degrees) || !std::isfinite(degrees)) return Py_BuildException();
  if (degrees >= 0.0f) {
    g_bNerimAtkDir = true;
    g_fNerimAtkRot = FoldDegrees(degrees);
  } else {
    g_bNerimAtkDir = false;
  }
  return Py_BuildNone();
}

// Fishing is cancelled first; only when there was none to cancel does the main character walk
// towards the screen direction (folded into 0 to 360), as far as it may move.
PyObject* playerMoveToDirection(PyObject*, PyObject* args) {
  float degrees = 0.0f;
  if (!PyTuple_GetFloat(args, 0, &degrees) || !std::isfinite(degrees)) return Py_BuildException();
  if (CPythonPlayer* player = CPythonPlayer::ms_singleton)
    player->MoveToDirectionFromMobile(FoldDegrees(degrees));
  return Py_BuildNone();
}

PyObject* playerIsCameraMode(PyObject*, PyObject*) {
  return PyInt_FromLong(0);
}

PyMethodDef s_playerMethods[] = {
    {"MoveToDirection", playerMoveToDirection, METH_VARARGS, nullptr},
    {"NerimAttackDirection", playerNerimAttackDirection, METH_VARARGS, nullptr},
    {"IsCameraMode", playerIsCameraMode, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace zibar_mobile_player

PyMethodDef* ZibarMobile_PlayerMethods() {
  return zibar_mobile_player::s_playerMethods;
}
