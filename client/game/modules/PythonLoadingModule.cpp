/*
 * Gives the scripts the skill registration of CPythonLoading as the module loading, along with a
 * table of named numbers. initLoading creates the module first and adds the numbers only if that
 * worked.
 */
#include "PythonLoadingModule.h"

#include "PythonLoading.h"
#include "PythonUtils.h"

namespace {

PyObject* loadingRegisterSkill(PyObject*, PyObject* args) {
  BYTE race = 0;
  BYTE skillGroup = 0;
  BYTE empire = 0;
  if (!PyTuple_GetByte(args, 0, &race) || !PyTuple_GetByte(args, 1, &skillGroup) ||
      !PyTuple_GetByte(args, 2, &empire))
    return Py_BuildException();
  // The two low bits of a race number are its job: RACE_ASSASSIN_M is 5, and 5 & 3 is 1,
  // JOB_ASSASSIN.
  CPythonLoading::RegisterSkills(static_cast<BYTE>(race & 3), skillGroup, empire);
  return Py_BuildNone();
}

PyMethodDef s_loadingMethods[] = {
    {"RegisterSkill", loadingRegisterSkill, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// These values are literals, tied to no enum here, so a change of the client's own numbers has to
// be repeated in this table by hand.
const struct {
  const char* name;
  long value;
} kLoadingConstants[] = {
    {"JOB_WARRIOR", 0},
    {"JOB_ASSASSIN", 1},
    {"JOB_SURA", 2},
    {"JOB_SHAMAN", 3},
    {"RACE_WARRIOR_M", 0},
    {"RACE_ASSASSIN_W", 1},
    {"RACE_SURA_M", 2},
    {"RACE_SHAMAN_W", 3},
    {"RACE_WARRIOR_W", 4},
    {"RACE_ASSASSIN_M", 5},
    {"RACE_SURA_W", 6},
    {"RACE_SHAMAN_M", 7},
    {"RACE_MAX_NUM", 8},
    {"HORSE_SKILL_WILDATTACK", 171},
    {"HORSE_SKILL_CHARGE", 172},
    {"HORSE_SKILL_SPLASH", 173},
    {"LOADING_TYPE_INTRO", 0},
    {"LOADING_TYPE_GAME", 1},
    {"LOADING_TYPE_WARP", 2},
    {"INTRO_LOADING", 0},
};

}  // namespace

void initLoading() {
  PyObject* module = ZibarPy_InitModule("loading", s_loadingMethods);
  if (!module) return;
  for (const auto& constant : kLoadingConstants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
