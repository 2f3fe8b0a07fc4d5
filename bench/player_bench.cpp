// The local player, against plain code measured in the same run:
// - A frame of the main character's event-handler traffic: a move, a wait, moving, an attack and a
//   skill reported, 16 hits on pushed victims and the frame's flush, vs the same pushes of the same
//   actors and the same requests written with the stream's send calls in a loop (the state
//   requests, the position-sync head and its 16 elements). Goal: <= 1.3x.
// - A skill use end to end: the checks, the target choice, a fan search over 100 characters, the
//   extra targets and the requests written, vs the same steps written plainly over a vector of the
//   same characters. Goal: <= 1.5x.
// - The player module from a script: a loop over the common reads (item index and count, a status
//   point, a skill's cool time and whether it runs) vs the same loop calling a minimal extension
//   module of this benchmark doing the same reads of the same player. Goal: <= 1.3x.
// - The affects filled up to their bound (1,024: eight points for each of 128 types, each element
//   added, then replaced) against a tenth of them filled the same way, the list emptied untimed
//   between. Goal: "growth" (the median of the ratios of the two fills' times) at most 12, about the
//   tenfold count: a look-up walks one type's elements, not the list.
#include <Python.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "AbstractSkill.h"
#include "FramePairs.h"
#include "InstanceBase.h"
#include "NetDoubles.h"
#include "PythonLauncher.h"
#include "PythonPlayer.h"
#include "PythonPlayerEventHandler.h"
#include "PythonPlayerModule.h"
#include "characters/CharacterFiles.h"
#include "characters/CharacterWorld.h"
#include "characters/SkillDoubles.h"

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

// ---- a skill use

constexpr DWORD kSkillBenchSlot = 1;
constexpr DWORD kSkillBenchIndex = 40;
constexpr DWORD kSkillBenchTargetCount = 5;
constexpr DWORD kSkillBenchRange = 1500;
constexpr int kSkillBenchCharacters = 100;

// The signed bearing (degrees, 0 along the server's +y) from one pixel position to another.
float SkillBenchBearing(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
  D3DXVECTOR3 way(to.x - from.x, -(to.y - from.y), to.z - from.z);
  D3DXVec3Normalize(&way, &way);
  const float degrees = std::acos(std::max(-1.0f, std::min(1.0f, -way.y))) * 57.29578f;
  return way.x < 0.0f ? -degrees : degrees;
}

void BM_SkillUse(benchmark::State& state) {
  CharacterWorld::Options options;
  options.playerDouble = false;
  CharacterWorld world(options);
  nerim::test::net::FedGameStream stream;
  nerim::test::characters::SkillRegistryDouble<> registry;
  // A fan attack on a target: no motion (so every iteration may use it again), a cost, no cool time.
  nerim::test::characters::SkillDataDouble& benchSkill = registry.skills[kSkillBenchIndex];
  benchSkill.needTarget = benchSkill.attack = benchSkill.fan = benchSkill.noMotion = true;
  benchSkill.targetRange = kSkillBenchRange;
  benchSkill.targetCount = kSkillBenchTargetCount;
  benchSkill.needSP = 10;
  benchSkill.motionIndex = benchSkill.motionLoops = 1;
  CPythonPlayer player;
  CInstanceBase* main = world.Create(CharacterWorld::Player(kPlayerBenchMainVID, 1000, 1000));
  if (!main) {
    state.SkipWithError("no main character");
    return;
  }
  world.manager().mainVID = kPlayerBenchMainVID;
  player.SetMainCharacterIndex(kPlayerBenchMainVID);
  player.SetSkill(kSkillBenchSlot, kSkillBenchIndex);
  player.SetSkillLevel(kSkillBenchSlot, 1);
  player.SetStatus(CPythonPlayer::POINT_SP, 1000);
  player.SetStatus(CPythonPlayer::POINT_CASTING_SPEED, 100);
  // The characters on a grid around the main character: some in the fan toward the target, most not.
  std::vector<CInstanceBase*> characters{main};
  for (int i = 0; i < kSkillBenchCharacters; ++i) {
    const DWORD vid = 200 + static_cast<DWORD>(i);
    CInstanceBase* monster =
        world.Create(CharacterWorld::Monster(vid, 101, 300 + 150 * (i % 10), 300 + 150 * (i / 10)));
    if (!monster) {
      state.SkipWithError("no character");
      return;
    }
    characters.push_back(monster);
  }
  CInstanceBase* target = characters[1 + 7 + 10 * 4];  // (1350, 900)
  world.Advance(5000);
  player.SetTarget(target->GetVirtualID(), 1, false);
  stream.TakeSent();
  size_t sent = 0, plainSent = 0;
  int refused = 0;

  struct Candidate {
    float distance;
    CInstanceBase* instance;
  };
  std::vector<Candidate> candidates;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        if (!player.__UseSkill(kSkillBenchSlot)) ++refused;
        sent += stream.TakeSent().size();
      },
      [&] {
        // The checks.
        IAbstractSkillData& skill = benchSkill;
        if (main->IsMountingHorse() || !main->CanUseSkill() || !skill.IsCanUseSkill() ||
            main->IsFishingMode() || player.GetStatus(CPythonPlayer::POINT_SP) < skill.GetNeedSP(0.0f))
          return;
        // The target: alive, attackable, within range.
        if (target->IsDead() || target->IsInSafe() || !main->IsAttackableInstance(*target) ||
            main->GetDistance(target) >= static_cast<float>(kSkillBenchRange))
          return;
        main->SetFlyTargetInstance(*target);
        main->NEW_LookAtDestInstance(*target);
        // The fan toward the target.
        const D3DXVECTOR3 own = main->NEW_GetCurPixelPositionRef();
        const float axis = SkillBenchBearing(own, target->NEW_GetCurPixelPositionRef());
        candidates.clear();
        for (CInstanceBase* other : characters) {
          if (other == main || !main->IsAttackableInstance(*other)) continue;
          if (!main->GetGraphicThingInstanceRef().IsClickableDistanceDestInstance(
                  other->GetGraphicThingInstanceRef(), static_cast<float>(kSkillBenchRange)))
            continue;
          const float distance = std::min(main->NEW_GetDistanceFromDestInstance(*other), 1000.0f);
          const float bearing = SkillBenchBearing(own, other->NEW_GetCurPixelPositionRef());
          if (std::fabs(bearing - axis) <= 40.0f - 0.02f * distance) candidates.push_back({distance, other});
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
        // The extra targets and the requests.
        DWORD count = 1;
        for (const Candidate& c : candidates) {
          if (count >= kSkillBenchTargetCount) break;
          if (c.instance == target || c.instance->IsDead()) continue;
          main->AddFlyTargetInstance(*c.instance);
          stream.SendAddFlyTargetingPacket(c.instance->GetVirtualID(),
                                           c.instance->GetGraphicThingInstanceRef().OnGetFlyTargetPosition());
          ++count;
        }
        stream.SendUseSkillPacket(kSkillBenchIndex, target->GetVirtualID());
        plainSent += stream.TakeSent().size();
      });
  if (refused) state.SkipWithError("the skill was refused");
  if (sent != plainSent) state.SkipWithError("the two sides wrote different requests");
  state.counters["ratio"] = times.median;
  state.counters["ratio_total"] = times.Total();
  state.counters["goal"] = 1.5;
  state.counters["bytes"] = static_cast<double>(sent);
}
BENCHMARK(BM_SkillUse)->Unit(benchmark::kMicrosecond)->Iterations(2000);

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

// ---- the affects filled

void BM_AffectsFill(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  CharacterWorld::Options options;
  options.playerDouble = false;
  CharacterWorld world(options);
  CPythonPlayer player;
  constexpr size_t kAll = CPythonPlayer::kMaxAffects;
  constexpr size_t kTenth = kAll / 10;
  // Each element added, then its value replaced, as the server renews an affect.
  const auto fill = [&player](size_t count) {
    const auto t0 = Clock::now();
    for (size_t i = 0; i < count; ++i) {
      SPacketAffectElement element{};
      element.type = 200 + static_cast<DWORD>(i / 8);
      element.pointIndex = static_cast<BYTE>(1 + i % 8);
      element.duration = 60;
      player.AddAffect(element.type, element);
      element.duration = 59;
      player.AddAffect(element.type, element);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  std::vector<double> ratios;
  double all = 0, tenth = 0;
  for (auto _ : state) {
    player.Clear();
    const double a = fill(kAll);
    if (player.GetAffects().size() != kAll) state.SkipWithError("the bound refused a fill");
    player.Clear();
    const double b = fill(kTenth);
    all += a;
    tenth += b;
    if (b > 0) ratios.push_back(a / b);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["growth"] = nerim::bench::MedianRatio(std::move(ratios));
  state.counters["goal_growth"] = 12;
  state.counters["all_us"] = 1e6 * all / iterations;
  state.counters["tenth_us"] = 1e6 * tenth / iterations;
}
BENCHMARK(BM_AffectsFill)->Unit(benchmark::kMicrosecond)->Iterations(500);

}  // namespace
