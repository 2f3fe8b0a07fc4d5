// The local player, against plain code measured in the same run:
// - A frame of the main character's event-handler traffic: a move, a wait, moving, an attack and a
//   skill reported, 16 hits on pushed victims and the frame's flush, vs the same pushes of the same
//   actors and the same requests written with the stream's send calls in a loop (the state
//   requests, the position-sync head and its 16 elements). Goal: <= 1.3x.
// - The player module from a script: a loop over the common reads (item index and count, a status
//   point, a skill's cool time and whether it runs) vs the same loop calling a minimal extension
//   module of this benchmark doing the same reads of the same player. Goal: <= 1.3x.
#include <Python.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include <memory>
#include <utility>
#include <vector>

#include "FramePairs.h"
#include "InstanceBase.h"
#include "NetDoubles.h"
#include "PythonPlayer.h"
#include "PythonLauncher.h"
#include "PythonPlayerEventHandler.h"
#include "PythonPlayerModule.h"
#include "characters/CharacterFiles.h"
#include "characters/CharacterWorld.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

using nerim::test::characters::CharacterWorld;

constexpr DWORD kPlayerBenchMainVID = 100;
constexpr int kPlayerBenchVictims = 16;

void BM_EventHandlerFrame(benchmark::State& state) {
  CharacterWorld::Options options;
  options.playerDouble = false;
  CharacterWorld world(options);
  nerim::test::net::FedGameStream stream;
  CPythonPlayer player;
  world.Create(CharacterWorld::Player(kPlayerBenchMainVID, 1000, 1000));
  world.manager().mainVID = kPlayerBenchMainVID;
  player.SetMainCharacterIndex(kPlayerBenchMainVID);
  std::vector<CActorInstance*> victims;
  for (int i = 0; i < kPlayerBenchVictims; ++i) {
    const DWORD vid = 200 + static_cast<DWORD>(i);
    CInstanceBase* monster = world.Create(CharacterWorld::Monster(vid, 101, 1100 + 10 * i, 1000));
    if (!monster) {
      state.SkipWithError("no victim");
      return;
    }
    victims.push_back(&monster->GetGraphicThingInstanceRef());
  }
  world.Advance(5000);
  CPythonPlayerEventHandler& handler = CPythonPlayerEventHandler::GetSingleton();
  CActorInstance::IEventHandler::SState at;
  at.kPPosSelf = D3DXVECTOR3(1000.0f, 1000.0f, 0.0f);
  size_t sent = 0, plainSent = 0;
  std::vector<std::pair<LONG, LONG>> pushedAt(victims.size());

  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        world.Advance(250);  // past every throttle
        at.kPPosSelf.x += 5.0f;
        handler.OnMove(at);
        handler.OnWaiting(at);
        handler.OnMoving(at);
        handler.OnAttack(at, 4);
        handler.OnUseSkill(at, 5, 1);
        for (CActorInstance* victim : victims) {
          victim->SetBlendingPosition(D3DXVECTOR3(30.0f, 0.0f, 0.0f), 1.0f);
          handler.OnHit(0, *victim, FALSE);
        }
        handler.FlushVictimList();
        sent += stream.TakeSent().size();
      },
      [&] {
        // The same work without the handler: the same hits push the same actors (the push physics
        // the hit step runs), then the same requests go out through the stream's send calls.
        // The move's report holds back the wait and the moving reports right after it.
        at.kPPosSelf.x += 5.0f;
        stream.SendCharacterStatePacket(at.kPPosSelf, at.fAdvRotSelf, 1, 0);
        stream.SendCharacterStatePacket(at.kPPosSelf, at.fAdvRotSelf, 3, 4);
        stream.SendCharacterStatePacket(at.kPPosSelf, at.fAdvRotSelf, 0x85, 1);
        for (size_t i = 0; i < victims.size(); ++i) {
          CActorInstance& victim = *victims[i];
          victim.SetBlendingPosition(D3DXVECTOR3(30.0f, 0.0f, 0.0f), 1.0f);
          const D3DXVECTOR3& last = victim.NEW_GetLastPixelPositionRef();
          pushedAt[i] = {static_cast<LONG>(last.x), static_cast<LONG>(last.y)};
          victim.TEMP_Push(static_cast<int>(pushedAt[i].first), static_cast<int>(pushedAt[i].second));
        }
        const WORD length = static_cast<WORD>(3 + 12 * kPlayerBenchVictims);
        const BYTE head[3] = {8, static_cast<BYTE>(length & 0xFF), static_cast<BYTE>(length >> 8)};
        stream.Send(3, head);
        for (size_t i = 0; i < victims.size(); ++i)
          stream.SendSyncPositionElementPacket(victims[i]->GetVirtualID(), pushedAt[i].first,
                                               pushedAt[i].second);
        stream.SendSequence();
        plainSent += stream.TakeSent().size();
      });
  benchmark::DoNotOptimize(sent);
  benchmark::DoNotOptimize(plainSent);
  state.counters["ratio"] = times.median;
  state.counters["ratio_total"] = times.Total();
  state.counters["goal"] = 1.3;
  state.counters["bytes"] = static_cast<double>(sent);
  state.counters["plain_bytes"] = static_cast<double>(plainSent);
}
BENCHMARK(BM_EventHandlerFrame)->Unit(benchmark::kMicrosecond)->Iterations(200);

// ---- the player module from a script

CPythonPlayer& BenchPlayer() {
  return *CPythonPlayer::ms_singleton;
}

// The baseline module: the standard argument parser and the same reads.
PyObject* playerbaseGetItemIndex(PyObject*, PyObject* args) {
  int cell = 0;
  if (!PyArg_ParseTuple(args, "i", &cell)) return nullptr;
  return PyInt_FromLong(static_cast<long>(BenchPlayer().GetItemIndex(SItemPos(INVENTORY, static_cast<WORD>(cell)))));
}

PyObject* playerbaseGetItemCount(PyObject*, PyObject* args) {
  int cell = 0;
  if (!PyArg_ParseTuple(args, "i", &cell)) return nullptr;
  return PyInt_FromLong(static_cast<long>(BenchPlayer().GetItemCount(SItemPos(INVENTORY, static_cast<WORD>(cell)))));
}

PyObject* playerbaseGetStatus(PyObject*, PyObject* args) {
  int type = 0;
  if (!PyArg_ParseTuple(args, "i", &type)) return nullptr;
  return PyInt_FromLong(static_cast<long>(BenchPlayer().GetStatus(static_cast<DWORD>(type))));
}

PyObject* playerbaseIsSkillCoolTime(PyObject*, PyObject* args) {
  int slot = 0;
  if (!PyArg_ParseTuple(args, "i", &slot)) return nullptr;
  return PyInt_FromLong(BenchPlayer().IsSkillCoolTime(static_cast<DWORD>(slot)) ? 1 : 0);
}

PyObject* playerbaseGetSkillCoolTime(PyObject*, PyObject* args) {
  int slot = 0;
  if (!PyArg_ParseTuple(args, "i", &slot)) return nullptr;
  CPythonPlayer& player = BenchPlayer();
  return Py_BuildValue("(ff)", static_cast<double>(player.GetSkillCoolTime(static_cast<DWORD>(slot))),
                       static_cast<double>(player.GetSkillElapsedCoolTime(static_cast<DWORD>(slot))));
}

PyMethodDef s_playerBaseMethods[] = {
    {"GetItemIndex", playerbaseGetItemIndex, METH_VARARGS, nullptr},
    {"GetItemCount", playerbaseGetItemCount, METH_VARARGS, nullptr},
    {"GetStatus", playerbaseGetStatus, METH_VARARGS, nullptr},
    {"IsSkillCoolTime", playerbaseIsSkillCoolTime, METH_VARARGS, nullptr},
    {"GetSkillCoolTime", playerbaseGetSkillCoolTime, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char* kPlayerBenchScript = R"(
def run(module, n):
    total = 0
    for i in xrange(n):
        cell = i & 31
        total += module.GetItemIndex(cell) + module.GetItemCount(cell) + module.GetStatus(5)
        if module.IsSkillCoolTime(1):
            total += 1
        total += module.GetSkillCoolTime(1)[0]
    return total
)";

constexpr int kPlayerBenchReads = 2000;

void BM_PlayerModuleReads(benchmark::State& state) {
  CharacterWorld::Options options;
  options.playerDouble = false;
  CharacterWorld world(options);
  CPythonPlayer player;
  world.Create(CharacterWorld::Player(kPlayerBenchMainVID, 1000, 1000));
  world.manager().mainVID = kPlayerBenchMainVID;
  player.SetMainCharacterIndex(kPlayerBenchMainVID);
  packet_item sword{};
  sword.vnum = nerim::test::characters::kSword;
  sword.count = 1;
  for (WORD cell = 0; cell < 32; cell += 2) player.SetItemData(SItemPos(INVENTORY, cell), sword);
  player.SetStatus(5, 1234);
  player.SetSkill(1, 3);

  static CPythonLauncher* host = [] {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    auto* launcher = new CPythonLauncher();
    if (!launcher->Create("player-bench")) std::abort();
    initPlayer();
    Py_InitModule4_64("playerbase", s_playerBaseMethods, nullptr, nullptr, PYTHON_API_VERSION);
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = PyModule_GetDict(main);
    PyObject* result = PyRun_String(kPlayerBenchScript, Py_file_input, dict, dict);
    if (!result) {
      PyErr_Print();
      std::abort();
    }
    Py_DECREF(result);
    return launcher;
  }();
  (void)host;
  PyObject* run = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "run");
  PyObject* module = PyImport_ImportModule("player");
  PyObject* base = PyImport_ImportModule("playerbase");
  if (!run || !module || !base) std::abort();
  double moduleTotal = 0, baseTotal = 0;
  const auto once = [&](PyObject* through) {
    PyObject* result = PyObject_CallFunction(run, const_cast<char*>("Oi"), through, kPlayerBenchReads);
    if (!result) {
      PyErr_Print();
      std::abort();
    }
    const double value = PyFloat_AsDouble(result);
    Py_DECREF(result);
    return value;
  };
  const auto times =
      nerim::bench::TimeFramePairs(state, [&] { moduleTotal += once(module); }, [&] { baseTotal += once(base); });
  Py_DECREF(module);
  Py_DECREF(base);
  if (moduleTotal != baseTotal) state.SkipWithError("the two loops read different values");
  nerim::bench::ReportFramePairs(state, times, "module_ms", "baseline_ms");
  state.counters["goal"] = 1.3;
}
BENCHMARK(BM_PlayerModuleReads)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace
