/*
 * Most functions here read their arguments, hand them to the network stream if one exists, and
 * answer None whether or not anything was sent. GetBattleInfo is the exception: it answers at once
 * with five numbers read from a character that the player object finds. No function waits for the
 * server. The init function at the end binds the method table and the constants to the
 * interpreter's module.
 */
#include "PythonChampionsLeagueModule.h"

#include <Python.h>

#include "InstanceBase.h"
#include "PythonNetworkStream.h"
#include "PythonPlayer.h"
#include "PythonUtils.h"

namespace championsleague_module {

// Null while there is no stream, so the callers test the result before they send.
CPythonNetworkStream* Stream() {
  return CPythonNetworkStream::ms_singleton;
}

PyObject* leagueSearchPlayer(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  if (CPythonNetworkStream* stream = Stream()) stream->SendChampionLeagueSearch(name);
  return Py_BuildNone();
}

// Without an argument the figures are the player's own character's; with one, the VID picks the
// character.
PyObject* leagueGetBattleInfo(PyObject*, PyObject* args) {
  CPythonPlayer* player = CSingleton<CPythonPlayer>::ms_singleton;
  CInstanceBase* character = nullptr;
  if (PyTuple_Size(args) > 0) {
    unsigned int vid = 0;
    if (!PyTuple_GetUnsignedLong(args, 0, &vid)) return Py_BuildException();
    if (player) character = player->NEW_FindActorPtr(vid);
  } else if (player) {
    character = player->NEW_GetMainActorPtr();
  }
  // Zeroed first, so a missing player object or a character that is not found answers (0, 0, 0, 0,
  // 0) instead of an error.
  int values[5] = {0, 0, 0, 0, 0};
  if (character)
    for (int i = 0; i < 5; ++i) values[i] = character->GetBattleInfo(i);
  return ZibarPy_BuildValue("(iiiii)", values[0], values[1], values[2], values[3], values[4]);
}

PyObject* leagueGetTopClassification(PyObject*, PyObject*) {
  if (CPythonNetworkStream* stream = Stream()) stream->GetTopClassification();
  return Py_BuildNone();
}

PyObject* leagueLoadHistory(PyObject*, PyObject* args) {
  char* name = nullptr;
  if (!PyTuple_GetString(args, 0, &name)) return Py_BuildException();
  if (CPythonNetworkStream* stream = Stream()) stream->LoadHistory(name);
  return Py_BuildNone();
}

// The id is read as 64 bits, so a number above 2147483647 arrives whole.
PyObject* leagueGetHistoryDetailsInfo(PyObject*, PyObject* args) {
  long long id = 0;
  if (!PyTuple_GetLongLong(args, 0, &id)) return Py_BuildException();
  if (CPythonNetworkStream* stream = Stream()) stream->GetHistoryDetailsInfo(id);
  return Py_BuildNone();
}

PyObject* leagueStartQueue(PyObject*, PyObject*) {
  if (CPythonNetworkStream* stream = Stream()) stream->StartQueue();
  return Py_BuildNone();
}

PyObject* leagueStopQueue(PyObject*, PyObject*) {
  if (CPythonNetworkStream* stream = Stream()) stream->StopQueue();
  return Py_BuildNone();
}

// The script's integer goes to the stream unchanged; no range is checked here.
PyObject* leagueAcceptBattle(PyObject*, PyObject* args) {
  int answer = 0;
  if (!PyTuple_GetInteger(args, 0, &answer)) return Py_BuildException();
  if (CPythonNetworkStream* stream = Stream()) stream->AcceptBattle(answer);
  return Py_BuildNone();
}

// The interpreter's function objects point at these rows, so the table must outlive them; the
// all-null row marks its end.
PyMethodDef s_methods[] = {
    {"SearchPlayer", leagueSearchPlayer, METH_VARARGS, nullptr},
    {"GetBattleInfo", leagueGetBattleInfo, METH_VARARGS, nullptr},
    {"GetTopClassification", leagueGetTopClassification, METH_VARARGS, nullptr},
    {"LoadHistory", leagueLoadHistory, METH_VARARGS, nullptr},
    {"GetHistoryDetailsInfo", leagueGetHistoryDetailsInfo, METH_VARARGS, nullptr},
    {"StartQueue", leagueStartQueue, METH_VARARGS, nullptr},
    {"StopQueue", leagueStopQueue, METH_VARARGS, nullptr},
    {"AcceptBattle", leagueAcceptBattle, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

struct SConstant {
  const char* name;
  long value;
};
const SConstant kConstants[] = {
    {"CHAMPION_LEAGUE_HISTORY_PLAYER", 6},
    {"CHAMPION_LEAGUE_HISTORY_COUNT", 10},
    {"CHAMPIONS_LEAGUE_CLASSIFICATION_COUNT", 20},
    {"CHAMPIONS_LEAGUE_MAX_POINTS", 100},
    {"CHAMPIONS_LEAGUE_TIME_OUT", 15},
};

}  // namespace championsleague_module

// Without a module object there is nothing to hang the constants on, so the function stops there.
void initchampionsleague() {
  PyObject* module = ZibarPy_InitModule("championsleague", championsleague_module::s_methods);
  if (!module) return;
  for (const championsleague_module::SConstant& constant : championsleague_module::kConstants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
