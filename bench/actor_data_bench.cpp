// Race and motion data against the floor they stand on, timed in pairs in the same run: "ratio" is
// the median of the pairs' ratios (bench/support/FramePairs.h). No device: effect and projectile
// scripts are registered, images and models only named.
//
// BM_RegisterPlayerRaces: the loading thread registering the eight player races of the writers'
// PlayerRaceTree (about 1,400 motion files with events, their effects and projectiles) against the
// same files parsed by the text reader and read with its getters into plain structs in a flat loop,
// with the same effect, projectile and resource registrations. The text reader's cache starts empty on
// both sides (cold); "warm_ms" is the same registration again from a full cache. Goal: ratio <= 1.5.
// BM_LoadMonsterRace: one monster race loaded on demand (race file, motion list of 16 motions with
// events) against the same flat reading. Goal: ratio <= 1.5.
// BM_RaceLockWait: the game thread's longest wait on the race manager's lock while the loading thread
// registers the races ("max_wait_us", goal <= 1000), beside the same work on a lock of its own timed in
// the same loop ("max_own_lock_us": what the machine's scheduling adds alone) and the waits over 1 ms
// on each; the pinning of their animations at the select phase ("pin_ms"), and the heap bytes per race
// and per motion record.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ActorResourceKinds.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "FlyingManager.h"
#include "GraphicResourceKinds.h"
#include "ModelResourceKinds.h"
#include "MotionKey.h"
#include "PythonLoading.h"
#include "PythonResource.h"
#include "RaceManager.h"
#include "ResourceManager.h"
#include "SoundScript.h"
#include "TempDir.h"
#include "TextFileLoader.h"
#include "Utils.h"
#include "VornPackManager.h"
#include "support/FramePairs.h"
#include "writers/RaceFileWriters.h"

namespace {

using Clock = std::chrono::steady_clock;
using nerim::test::GetPlayerRaceTree;
using nerim::test::LooseDataName;
using nerim::test::PlayerRaceTree;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

void NoSleep(DWORD) {}

// The data directory with the player race tree and a monster, the managers without a device.
struct RaceBench {
  nerim::test::TempDir dir;
  std::unique_ptr<nerim::test::ScopedCwd> cwd;
  std::unique_ptr<CVornPackManager> packs;
  std::unique_ptr<CPythonResource> resources;
  std::unique_ptr<CEffectManager> effects;
  std::unique_ptr<CFlyingManager> flying;
  std::unique_ptr<CRaceManager> races;
  std::unique_ptr<CPythonLoading> loading;

  RaceBench() {
    cwd = std::make_unique<nerim::test::ScopedCwd>(dir.path());
    for (const auto& [name, bytes] : GetPlayerRaceTree().files) dir.write(LooseDataName(name), bytes);
    WriteMonster();
    packs = std::make_unique<CVornPackManager>();
    packs->SetSearchMode(false);
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterActorResourceKinds();
    CTextFileLoader::SetCacheMode();
    resources = std::make_unique<CPythonResource>();
    effects = std::make_unique<CEffectManager>();
    flying = std::make_unique<CFlyingManager>();
    races = std::make_unique<CRaceManager>();
    loading = std::make_unique<CPythonLoading>();
    CPythonLoading::SetSleepFunction(NoSleep);
  }
  ~RaceBench() {
    Reset();
    loading.reset();
    CPythonLoading::SetSleepFunction(nullptr);
    races.reset();
    flying.reset();
    effects.reset();
    resources->Destroy();
    resources.reset();
    packs.reset();
  }

  // Everything registered goes, the text reader's cache with it.
  void Reset() {
    races->Destroy();
    flying->Destroy();
    effects->Destroy();
    loading->EndThreadLoading();  // the resources, and the loader back to idle
    CTextFileLoader::DestroySystem();
  }

  static constexpr int kMonsterMotions = 16;
  static constexpr DWORD kMonster = 101;

  void WriteMonster() {
    using namespace nerim::test;
    const std::string folder = "d:/tolv work/monster/golem/";
    std::vector<MotionListLine> lines;
    const char* names[] = {"WAIT",          "WALK", "RUN",           "FRONT_DAMAGE",
                           "FRONT_DAMAGE1", "DEAD", "NORMAL_ATTACK", "SPECIAL1"};
    for (int i = 0; i < kMonsterMotions; ++i) {
      const std::string file = "m" + std::to_string(i) + ".msa";
      lines.push_back({"GENERAL", names[i % 8], file, 50});
      const std::string groups =
          i % 8 >= 6 ? AttackingDataGroup() +
                           MotionEventDataGroup({EventGroup(0, 1), EventGroup(1, 4), EventGroup(2, 5)})
                     : MotionEventDataGroup({EventGroup(0, 5)});
      dir.write(LooseDataName(folder + file),
                MotionFileText({{"MotionFileName",
                                 "\"d:/tolv work/monster/golem/golem_" + std::to_string(i % 4) + ".gr2\""}},
                               groups));
    }
    dir.write(LooseDataName(folder + "golem.msm"), RaceFileText());
    dir.write(LooseDataName(folder + "motlist.txt"), MotionListText(lines));
    dir.write("npclist.txt", "101\tgolem\n");
  }
};

// ---- the flat baseline ---------------------------------------------------------------------------

struct PlainEvent {
  int type = 0;
  float start = 0;
  std::string file, bone;
  D3DXVECTOR3 position{0, 0, 0};
  float during = 0;
  int flags[4] = {};
  float attack[4] = {};
  std::vector<float> spheres;
};

struct PlainMotion {
  std::string animation;
  float duration = 0;
  float combo[3] = {};
  float loop[2] = {};
  int loopCount = 0;
  float attack[4] = {};
  int ints[4] = {};
  std::vector<float> hits;
  std::vector<PlainEvent> events;
  std::vector<NSound::SSoundData> sounds;
  CResource* resource = nullptr;
};

void ReadAttackKeys(CTextFileLoader& l, float* attack, int* ints) {
  l.GetTokenInteger("attacktype", &ints[0]);
  l.GetTokenInteger("hittingtype", &ints[1]);
  l.GetTokenFloat("stiffentime", &attack[0]);
  l.GetTokenFloat("invisibletime", &attack[1]);
  l.GetTokenFloat("externalforce", &attack[2]);
  l.GetTokenInteger("hitlimitcount", &ints[2]);
}

void RegisterScript(std::string name, bool projectile) {
  StringPath(name);
  if (projectile)
    CFlyingManager::Instance().RegisterFlyingData(name.c_str());
  else
    CEffectManager::Instance().RegisterEffect(name.c_str());
}

void ReadEvent(CTextFileLoader& l, PlainEvent* e) {
  l.GetTokenInteger("motioneventtype", &e->type);
  l.GetTokenFloat("startingtime", &e->start);
  switch (e->type) {
    case 1:
    case 10:
      l.GetTokenBoolean("independentflag", &e->flags[0]);
      l.GetTokenBoolean("attachingenable", &e->flags[1]);
      l.GetTokenString("attachingbonename", &e->bone);
      l.GetTokenString("effectfilename", &e->file);
      l.GetTokenPosition("effectposition", &e->position);
      l.GetTokenBoolean("followingenable", &e->flags[2]);
      l.GetTokenBoolean("fishingeffectflag", &e->flags[3]);
      RegisterScript(e->file, false);
      break;
    case 2:
      l.GetTokenFloat("duringtime", &e->during);
      l.GetTokenInteger("power", &e->flags[0]);
      l.GetTokenInteger("affectingrange", &e->flags[1]);
      break;
    case 4: {
      l.GetTokenFloat("duringtime", &e->during);
      l.GetTokenBoolean("enablehitprocess", &e->flags[0]);
      ReadAttackKeys(l, e->attack, e->flags);
      DWORD spheres = 0;
      l.GetTokenDoubleWord("spheredatacount", &spheres);
      for (DWORD s = 0; s < spheres && l.SetChildNode("spheredata", s); ++s) {
        float radius = 0;
        D3DXVECTOR3 at(0, 0, 0);
        l.GetTokenFloat("radius", &radius);
        l.GetTokenPosition("position", &at);
        e->spheres.push_back(radius + at.z);
        l.SelectParentNode();
      }
      break;
    }
    case 5:
      l.GetTokenString("soundfilename", &e->file);
      break;
    case 6:
      l.GetTokenBoolean("attachingenable", &e->flags[1]);
      l.GetTokenString("attachingbonename", &e->bone);
      l.GetTokenString("flyfilename", &e->file);
      l.GetTokenPosition("flyposition", &e->position);
      RegisterScript(e->file, true);
      break;
    default:
      break;
  }
}

void ReadMotionFlat(const std::string& path, PlainMotion* m) {
  CTextFileLoader* l = CTextFileLoader::Cache(path.c_str());
  if (!l) return;
  l->GetTokenString("motionfilename", &m->animation);
  l->GetTokenFloat("motionduration", &m->duration);
  for (DWORD i = 0; i < l->GetChildNodeCount(); ++i) {
    l->SelectChildNodeAt(i);
    const std::string& group = l->GetCurrentGroupName();
    if (group == "comboinputdata") {
      l->GetTokenFloat("preinputtime", &m->combo[0]);
      l->GetTokenFloat("directinputtime", &m->combo[1]);
      l->GetTokenFloat("inputlimittime", &m->combo[2]);
    } else if (group == "loopdata") {
      l->GetTokenInteger("motionloopcount", &m->loopCount);
      l->GetTokenFloat("loopstarttime", &m->loop[0]);
      l->GetTokenFloat("loopendtime", &m->loop[1]);
    } else if (group == "attackingdata") {
      ReadAttackKeys(*l, m->attack, m->ints);
      l->GetTokenInteger("motiontype", &m->ints[3]);
      DWORD windows = 0;
      l->GetTokenDoubleWord("hitdatacount", &windows);
      for (DWORD w = 0; w < windows && l->SelectChildNodeAt(w); ++w) {
        float start = 0, end = 0, length = 0;
        std::string bone;
        l->GetTokenFloat("attackingstarttime", &start);
        l->GetTokenFloat("attackingendtime", &end);
        l->GetTokenString("attackingbone", &bone);
        l->GetTokenFloat("weaponlength", &length);
        const CTokenVector* tokens = nullptr;
        if (l->GetTokenVector("hitposition", &tokens))
          for (const std::string& token : *tokens)
            m->hits.push_back(static_cast<float>(std::atof(token.c_str())));
        l->SelectParentNode();
      }
    } else if (group == "motioneventdata") {
      DWORD count = 0;
      l->GetTokenDoubleWord("motioneventdatacount", &count);
      for (DWORD e = 0; e < count && l->SetChildNode("event", e); ++e) {
        m->events.emplace_back();
        ReadEvent(*l, &m->events.back());
        l->SelectParentNode();
      }
    }
    l->SelectRootNode();
  }
  const std::string sound = "sound/" + path.substr(13, path.rfind('.') - 13) + ".mss";
  NSound::LoadSoundInformationPiece(sound.c_str(), m->sounds);
  m->resource = CResourceManager::Instance().GetResourcePointer(m->animation.c_str());
}

void ReadRaceFileFlat(const std::string& path, std::vector<std::string>* out) {
  CTextFileLoader l;
  if (!l.Load(path.c_str())) return;
  std::string value;
  for (const char* key :
       {"basemodelfilename", "treefilename", "attributefilename", "smokebonename", "motionlistfilename"})
    if (l.GetTokenString(key, &value)) out->push_back(value);
  for (const char* group : {"shapedata", "hairdata"}) {
    if (!l.SelectChildNode(group)) continue;
    for (DWORD i = 0; i < l.GetChildNodeCount(); ++i) {
      l.SelectChildNodeAt(i);
      for (const char* key : {"model", "sourceskin", "targetskin"})
        if (l.GetTokenString(key, &value)) out->push_back(value);
      l.SelectParentNode();
    }
    l.SelectRootNode();
  }
}

// The eight races' files in the loader's order, read flat.
size_t RegisterPlayerRacesFlat() {
  std::vector<std::string> raceKeys;
  std::vector<PlainMotion> motions;
  motions.reserve(1600);
  for (const nerim::test::PlayerRace& race : GetPlayerRaceTree().races) {
    ReadRaceFileFlat(race.shapeFile, &raceKeys);
    for (const nerim::test::RegisteredMotion& motion : race.motions) {
      motions.emplace_back();
      ReadMotionFlat(motion.file, &motions.back());
    }
  }
  return motions.size() + raceKeys.size();
}

// Two sides timed in turn, each after an untimed reset.
template <typename First, typename Second, typename Reset>
nerim::bench::FramePairTimes TimePairs(benchmark::State& state, First first, Second second, Reset reset) {
  nerim::bench::FramePairTimes times;
  std::vector<double> ratios;
  for (auto _ : state) {
    state.PauseTiming();
    reset();
    state.ResumeTiming();
    const auto t0 = Clock::now();
    first();
    const auto t1 = Clock::now();
    state.PauseTiming();
    reset();
    state.ResumeTiming();
    const auto t2 = Clock::now();
    second();
    const auto t3 = Clock::now();
    const double a = Seconds(t0, t1), b = Seconds(t2, t3);
    times.first += a;
    times.second += b;
    if (b > 0) ratios.push_back(a / b);
  }
  times.median = nerim::bench::MedianRatio(std::move(ratios));
  return times;
}

// ---- benchmarks -------------------------------------------------------------------------------------

void BM_RegisterPlayerRaces(benchmark::State& state) {
  RaceBench bench;
  size_t flat = 0;
  const nerim::bench::FramePairTimes t = TimePairs(
      state,
      [&] {
        bench.loading->BeginThreadLoading();
        bench.loading->JoinThreadLoading();
      },
      [&] { flat += RegisterPlayerRacesFlat(); }, [&] { bench.Reset(); });
  nerim::bench::ReportFramePairs(state, t, "races_ms", "flat_ms");

  // Warm: the same registration again, every file already parsed.
  bench.Reset();
  bench.loading->BeginThreadLoading();
  bench.loading->JoinThreadLoading();
  bench.races->Destroy();
  bench.loading->EndThreadLoading();
  const auto w0 = Clock::now();
  bench.loading->BeginThreadLoading();
  bench.loading->JoinThreadLoading();
  state.counters["warm_ms"] = 1e3 * Seconds(w0, Clock::now());
  state.counters["motion_files"] = static_cast<double>(GetPlayerRaceTree().motionFileCount);
  benchmark::DoNotOptimize(flat);
}
BENCHMARK(BM_RegisterPlayerRaces)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoadMonsterRace(benchmark::State& state) {
  RaceBench bench;
  bench.races->RegisterRaceName(RaceBench::kMonster, "golem");
  size_t flat = 0;
  const nerim::bench::FramePairTimes t = TimePairs(
      state,
      [&] {
        CRaceData* race = nullptr;
        bench.races->GetRaceDataPointer(RaceBench::kMonster, &race);
        benchmark::DoNotOptimize(race);
      },
      [&] {
        const std::string folder = "d:/tolv work/monster/golem/";
        std::vector<std::string> keys;
        ReadRaceFileFlat(folder + "golem.msm", &keys);
        CMappedFile file;
        const void* data = nullptr;
        std::vector<PlainMotion> motions;
        if (CVornPackManager::Instance().Get(file, (folder + "motlist.txt").c_str(), &data)) {
          CMemoryTextFileLoader lines;
          lines.Bind(static_cast<int>(file.Size()), data);
          std::vector<std::string> words;
          for (uint32_t i = 0; i < lines.GetLineCount(); ++i) {
            if (!lines.SplitLine(i, &words, " \t") || words.size() < 3) continue;
            motions.emplace_back();
            ReadMotionFlat(folder + words[2], &motions.back());
          }
        }
        flat += motions.size() + keys.size();
      },
      [&] {
        bench.races->Destroy();
        CTextFileLoader::DestroySystem();
      });
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = t.median;
  state.counters["ratio_total"] = t.Total();
  state.counters["race_us"] = 1e6 * t.first / iterations;
  state.counters["flat_us"] = 1e6 * t.second / iterations;
  benchmark::DoNotOptimize(flat);
}
BENCHMARK(BM_LoadMonsterRace)->Unit(benchmark::kMicrosecond);

size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_RaceLockWait(benchmark::State& state) {
  RaceBench bench;
  double maxWait = 0, pin = 0, perRace = 0, perMotion = 0;
  std::vector<double> waits;
  // The same work on a lock of the game thread's own, timed the same way in the same loop: what the
  // machine's scheduling alone adds.
  std::mutex own;
  std::map<int, float> ownHeights = {{101, 1.0f}};
  double maxOwn = 0;
  size_t ownOver1ms = 0;
  for (auto _ : state) {
    bench.Reset();
    // The game thread reads heights (the manager's lock) as fast as it can while the thread registers.
    bench.loading->BeginThreadLoading();
    // The thread holds its mutex from its first step to its last: wait until it has taken it, then
    // until it lets it go.
    const auto start = Clock::now();
    bool taken = false;
    for (;;) {
      const auto t0 = Clock::now();
      benchmark::DoNotOptimize(bench.races->GetRaceHeight(101));
      waits.push_back(Seconds(t0, Clock::now()));
      maxWait = std::max(maxWait, waits.back());
      const auto o0 = Clock::now();
      {
        std::lock_guard<std::mutex> lock(own);
        benchmark::DoNotOptimize(ownHeights.find(101));
      }
      const double ownWait = Seconds(o0, Clock::now());
      maxOwn = std::max(maxOwn, ownWait);
      if (ownWait > 1e-3) ++ownOver1ms;
      const bool free = CPythonLoading::ms_mutex.try_lock();
      if (free) CPythonLoading::ms_mutex.unlock();
      if (!free) taken = true;
      if (free && (taken || Seconds(start, Clock::now()) > 2.0)) break;
    }
    bench.loading->JoinThreadLoading();
    const auto p0 = Clock::now();
    bench.loading->PinCachedMotions();
    pin = Seconds(p0, Clock::now());

    // The heap a registration takes, every file parsed already: the races and their motion records.
    bench.races->Destroy();
    bench.loading->EndThreadLoading();
    const size_t before = HeapBytes();
    bench.loading->BeginThreadLoading();
    bench.loading->JoinThreadLoading();
    const size_t after = HeapBytes();
    size_t records = 0;
    for (const nerim::test::PlayerRace& race : GetPlayerRaceTree().races) records += race.motions.size();
    perRace = (static_cast<double>(after) - static_cast<double>(before)) / 8.0;
    perMotion = (static_cast<double>(after) - static_cast<double>(before)) / static_cast<double>(records);
  }
  state.counters["max_wait_us"] = 1e6 * maxWait;
  state.counters["max_own_lock_us"] = 1e6 * maxOwn;
  state.counters["own_waits_over_1ms"] = static_cast<double>(ownOver1ms);
  std::sort(waits.begin(), waits.end());
  if (!waits.empty()) state.counters["p9999_wait_us"] = 1e6 * waits[waits.size() * 9999 / 10000];
  state.counters["waits_over_1ms"] =
      static_cast<double>(waits.end() - std::upper_bound(waits.begin(), waits.end(), 1e-3));
  state.counters["waits"] = static_cast<double>(waits.size());
  state.counters["pin_ms"] = 1e3 * pin;
  state.counters["race_bytes"] = perRace;
  state.counters["motion_record_bytes"] = perMotion;
  state.counters["motion_data_object_bytes"] = sizeof(CRaceMotionData);
}
BENCHMARK(BM_RaceLockWait)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
