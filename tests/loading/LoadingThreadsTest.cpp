// The loading thread as the game starts it: begun on the d3d game thread, which then runs frames
// that update, draw, create and destroy effects on the graphics device until the thread has done its
// work, and joins it. The thread registers the 17 indexed projectiles (their bomb and attached effects
// go to the effect manager) and reads its two tables; the join registers the emoticon texts on the
// game thread. The thread loads nothing: every image and effect mesh its effects name stays unread
// until the game thread starts an instance, and it makes no GL call (the null driver counts calls
// from threads without a context).
// With the player races: while the thread registers the eight races, the game thread loads monster races
// on demand (some reading the player races' motion files), loads the guild building list and reads race
// heights between its effect frames.
#include <Python.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ActorTestHelpers.h"
#include "ActorWorld.h"
#include "CameraManager.h"
#include "EffectManager.h"
#include "EffectWorld.h"
#include "FlyingManager.h"
#include "GraphicImageInstance.h"
#include "GraphicsFixture.h"
#include "LightManager.h"
#include "LoadingData.h"
#include "MotionKey.h"
#include "NullGl.h"
#include "PythonLoading.h"
#include "PythonNetworkStream.h"
#include "Screen.h"
#include "Timer.h"
#include "writers/EffectScriptWriter.h"
#include "writers/ImageWriters.h"
#include "writers/RaceFileWriters.h"

namespace {

using namespace nerim::test;

constexpr int kWidth = 64;
constexpr int kLoadingThreadsHeight = 48;
constexpr int kRunningEffects = 40;
// Fewer beside the races, whose registration makes the thread's run long.
constexpr int kRunningEffectsBesideRaces = 8;

uint32_t g_clockMs = 1000;
uint32_t Clock() {
  return g_clockMs;
}

std::string Sparks(const std::string& texture) {
  return "BoundingSphereRadius 0\n" +
         ParticleGroup({{"EmitterShape", "0"}, {"TimeEventLifeTime", "0 0.5"}, {"CycleLength", "1"}},
                       {{"AttachEnable", "0"}, {"TextureFiles", texture}});
}

class LoadingThreadsTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kWidth, kLoadingThreadsHeight), CGraphicDevice::CREATE_OK);
  }
};

TEST_F(LoadingThreadsTest, TheThreadRegistersWhileTheGameThreadRunsEffects) {
  std::vector<std::string> emoticons;
  std::vector<std::string> failures;
  size_t flyingData = 0, effectData = 0;
  std::vector<std::string> readByTheLoader;
  bool startedOnTheGameThread = false;
  const uint64_t withoutContext = nerim::nullgl::CallsWithoutContext();
  Game([&] {
    auto world = std::make_unique<EffectWorld>();
    const std::vector<uint8_t> png = WritePng(SolidImage(4, 4, 0xFFFFFFFFu));
    world->dir().write("fx/white.png", std::string(png.begin(), png.end()));
    world->dir().write("fx/sparks.mse", Sparks("white.png"));
    world->dir().write("npclist.txt", "101\tgolem\n0\tguard\tguards\n");
    world->dir().write("race_height.txt", "101\t150\n");
    const ProjectileFiles projectiles = WriteProjectiles(world->dir());
    ELTimer_SetTimeSource(Clock);
    CPythonLoading::SetSleepFunction([](DWORD) {});
    {
      // In the application's order: the loader, whose end tears the resources down, goes last.
      CPythonLoading loading;
      CTimer timer;
      std::unique_ptr<CCameraManager> cameras;
      if (!CCameraManager::ms_singleton) cameras = std::make_unique<CCameraManager>();
      CLightManager lights;
      lights.Initialize();
      CGraphicImageInstance::CreateSystem(32);
      CEffectManager effects;
      CFlyingManager flying;
      CPythonNetworkStream network;
      if (!effects.RegisterEffect("fx/sparks.mse")) failures.push_back("no effect");

      const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
      std::vector<unsigned> live;
      for (int i = 0; i < kRunningEffects; ++i)
        live.push_back(effects.CreateEffect("fx/sparks.mse", zero, zero));
      if (!loading.BeginThreadLoading()) failures.push_back("no thread");
      // Frames while the thread works: the lock it holds for its whole run tells when it is done.
      // Bounded; the join below waits for whatever is left.
      for (int frame = 0; frame < 2000; ++frame) {
        g_clockMs += 16;
        effects.Update();
        if (CScreen::Begin()) {
          CScreen::Clear();
          effects.Render();
          CScreen::End();
          CScreen::Show(hwnd_);
        }
        effects.DestroyEffectInstance(live.front());
        live.erase(live.begin());
        live.push_back(effects.CreateEffect("fx/sparks.mse", zero, zero));
        if (frame >= 20 && CPythonLoading::ms_mutex.try_lock()) {
          // Free with every projectile registered: the thread has let go of it for good.
          const bool done = flying.GetFlyingDataCount() == kFlyEffectCount;
          CPythonLoading::ms_mutex.unlock();
          if (done) break;
        }
      }
      loading.JoinThreadLoading();
      if (!loading.IsJoined()) failures.push_back("not joined");
      emoticons = network.GetEmoticonStrings();
      flyingData = flying.GetFlyingDataCount();
      effectData = effects.GetEffectDataCount();
      std::vector<std::string> named = projectiles.images;
      named.insert(named.end(), projectiles.meshes.begin(), projectiles.meshes.end());
      for (const std::string& file : named) {
        CResource* resource = world->resources().GetResourcePointer(file.c_str());
        if (!resource || resource->IsData()) readByTheLoader.push_back(file);
      }
      // The game thread starts a bomb: now its image and mesh are read.
      const std::string& bomb = projectiles.bombs.front();
      effects.CreateEffect(bomb.c_str(), zero, zero);
      g_clockMs += 16;
      effects.Update();
      startedOnTheGameThread =
          world->resources().GetResourcePointer(projectiles.images.front().c_str())->IsData() &&
          world->resources().GetResourcePointer(projectiles.meshes.front().c_str())->IsData();
      effects.Destroy();
      flying.Destroy();
      CEffectInstance::DestroySystem();
      CGraphicImageInstance::DestroySystem();
      lights.Destroy();
    }
    CPythonLoading::SetSleepFunction(nullptr);
    ELTimer_SetTimeSource(nullptr);
    world.reset();
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(emoticons,
            (std::vector<std::string>{"(sweat)", "(money)", "(happy)", "(love_s)", "(love_l)", "(angry)",
                                      "(aha)", "(gloom)", "(sorry)", "(!)", "(?)", "(fish)"}));
  EXPECT_EQ(nerim::nullgl::CallsWithoutContext(), withoutContext) << "a GL call off the render thread";
  EXPECT_EQ(flyingData, kFlyEffectCount);
  EXPECT_EQ(effectData, 1 + 2 * kFlyEffectCount) << "the game's own effect, each bomb and each attached one";
  EXPECT_EQ(readByTheLoader, std::vector<std::string>{});
  EXPECT_TRUE(startedOnTheGameThread);
}

// Monsters the game thread asks for: four in folders of their own, two of them aliases reading the
// same motion files, and two by '#' paths to the warrior's folder, whose motion files the loading
// thread reads at the same time.
constexpr DWORD kMonsters[] = {300, 301, 302, 303, 350, 351};

void WriteMonsters(const ActorWorld& world) {
  const std::string spider = "d:/tolv work/monster/spider/";
  world.Write(spider + "motlist.txt", MotionListText({{"GENERAL", "WAIT", "wait.msa", 60},
                                                      {"GENERAL", "WAIT", "wait_1.msa", 40},
                                                      {"GENERAL", "FRONT_DAMAGE", "damage.msa", 0},
                                                      {"GENERAL", "NORMAL_ATTACK", "attack.msa", 0}}));
  for (const char* file : {"wait.msa", "wait_1.msa", "damage.msa", "attack.msa"})
    world.Write(spider + file,
                MotionFileText({}, MotionEventDataGroup({EventGroup(0, 1), EventGroup(1, 5)})));
  for (const char* name : {"spider", "spider_red", "spider_blue", "golem"})
    world.Write(spider + name + std::string(".msm"), RaceFileText());
  world.Write("d:/tolv work/monster/golem/golem.msm", RaceFileText());
  world.Write("d:/tolv work/monster/golem/motlist.txt", MotionListText({{"GENERAL", "RUN", "run.msa", 0}}));
  world.Write("d:/tolv work/monster/golem/run.msa", MotionFileText());
  world.Write("npclist.txt",
              "300\tspider\n301\tspider_red\n302\tspider_blue\n303\tgolem\n"
              "0\tspider_red\tspider\n0\tspider_blue\tspider\n");
  world.Write("race_height.txt", "300\t120\n303\t240\n");
  world.Write("d:/tolv work/pc/warrior/shape.msm", RaceFileText());
  world.Write("d:/tolv work/pc/warrior/motlist.txt",
              MotionListText({{"GENERAL", "WAIT", "general/wait.msa", 50},
                              {"GENERAL", "RUN", "general/run.msa", 0},
                              {"GENERAL", "NORMAL_ATTACK", "onehand_sword/combo_01.msa", 0}}));
  std::string guild;
  for (int i = 0; i < 20; ++i) {
    guild += std::to_string(14001 + i) + "\tOBJECT\tstatue" + std::to_string(i);
    for (int f = 4; f <= 16; ++f) guild += f == 13 ? "\t90010,1" : "\t0";
    guild += "\t1\n";
  }
  world.Write("guildbuildinglist.txt", guild);
}

TEST_F(LoadingThreadsTest, TheRacesLoadWhileTheGameThreadLoadsItsOwn) {
  std::vector<std::string> failures;
  std::vector<size_t> playerMotions, monsterWaits;
  float heights = 0.0f;
  bool guildListed = false;
  std::string guildTrace;
  const uint64_t withoutContext = nerim::nullgl::CallsWithoutContext();
  Game([&] {
    auto world = std::make_unique<ActorWorld>();
    world->WritePlayerRaceTree();
    WriteMonsters(*world);
    const std::vector<uint8_t> png = WritePng(SolidImage(4, 4, 0xFFFFFFFFu));
    world->Write("fx/white.png", std::string(png.begin(), png.end()));
    world->Write("fx/sparks.mse", Sparks("white.png"));
    ELTimer_SetTimeSource(Clock);
    CPythonLoading::SetSleepFunction([](DWORD) {});
    {
      CPythonLoading loading;
      CTimer timer;
      std::unique_ptr<CCameraManager> cameras;
      if (!CCameraManager::ms_singleton) cameras = std::make_unique<CCameraManager>();
      CLightManager lights;
      lights.Initialize();
      CGraphicImageInstance::CreateSystem(32);
      CEffectManager& effects = world->effects();
      CRaceManager& races = world->races();
      races.RegisterRaceName(350, "#d:/tolv work/pc/warrior/");
      races.RegisterRaceName(351, "#d:/tolv work/pc/warrior/");
      if (!effects.RegisterEffect("fx/sparks.mse")) failures.push_back("no effect");
      const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
      std::vector<unsigned> live;
      for (int i = 0; i < kRunningEffectsBesideRaces; ++i)
        live.push_back(effects.CreateEffect("fx/sparks.mse", zero, zero));

      if (!loading.BeginThreadLoading()) failures.push_back("no thread");
      std::vector<bool> loaded(std::size(kMonsters), false);
      bool loaderDone = false;
      for (int frame = 0; frame < 4000 && !(loaderDone && std::count(loaded.begin(), loaded.end(), true) ==
                                                              static_cast<long>(loaded.size()));
           ++frame) {
        g_clockMs += 16;
        effects.Update();
        if (CScreen::Begin()) {
          CScreen::Clear();
          effects.Render();
          CScreen::End();
          CScreen::Show(hwnd_);
        }
        effects.DestroyEffectInstance(live.front());
        live.erase(live.begin());
        live.push_back(effects.CreateEffect("fx/sparks.mse", zero, zero));
        // One monster a frame, until each loaded (its name comes from the thread's NPC list).
        const size_t m = static_cast<size_t>(frame) % loaded.size();
        CRaceData* race = nullptr;
        if (!loaded[m]) loaded[m] = races.GetRaceDataPointer(kMonsters[m], &race);
        for (DWORD monster : kMonsters) heights += races.GetRaceHeight(static_cast<int>(monster));
        if (frame == 3) {
          PyObject* list = nullptr;
          guildListed = CPythonLoading::LoadGuildBuilding("guildbuildinglist.txt", &list) && list &&
                        PyList_Size(list) == 20;
          Py_XDECREF(list);
        }
        if (frame >= 3 && CPythonLoading::ms_mutex.try_lock()) {
          loaderDone = true;
          CPythonLoading::ms_mutex.unlock();
        }
      }
      loading.JoinThreadLoading();
      for (const SRaceData& row : g_vRaceData) {
        CRaceData* race = nullptr;
        const CRaceData::TMotionVector* waits = nullptr;
        if (races.GetRaceDataPointer(row.race, &race) &&
            race->GetMotionVectorPointer(MOTION_MODE_GENERAL, MOTION_WAIT, &waits))
          playerMotions.push_back(waits->size());
      }
      for (DWORD monster : kMonsters) {
        CRaceData* race = nullptr;
        const CRaceData::TMotionVector* waits = nullptr;
        if (races.GetRaceDataPointer(monster, &race) &&
            race->GetMotionVectorPointer(MOTION_MODE_GENERAL, MOTION_WAIT, &waits))
          monsterWaits.push_back(waits->size());
        else
          monsterWaits.push_back(0);
      }
      CRaceData* building = nullptr;
      guildTrace = Traced([&] { races.GetRaceDataPointer(14020, &building); });
      effects.DeleteAllInstances();
      world->EmptyManagers();
      CEffectInstance::DestroySystem();
      CGraphicImageInstance::DestroySystem();
      lights.Destroy();
    }
    CPythonLoading::SetSleepFunction(nullptr);
    ELTimer_SetTimeSource(nullptr);
    world.reset();
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(playerMotions, (std::vector<size_t>{2, 2, 2, 2, 1, 1, 1, 1})) << "the general waits of the races";
  EXPECT_EQ(monsterWaits, (std::vector<size_t>{2, 2, 2, 0, 1, 1}));
  EXPECT_GT(heights, 0.0f);
  EXPECT_TRUE(guildListed);
  EXPECT_TRUE(Contains(guildTrace, "LOAD MSMFILE[d:/tolv work/guild/object/statue19.msm]")) << guildTrace;
  EXPECT_EQ(nerim::nullgl::CallsWithoutContext(), withoutContext) << "a GL call off the render thread";
}

}  // namespace
