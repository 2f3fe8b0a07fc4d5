// The loading thread beside the world: begun as the game begins it, it runs its steps while the
// game thread (the d3d game thread, on the null GL driver) warps into a map and draws world frames
// on the graphics device. The dungeon map names arrive at the join, on the game thread: the loading
// thread never touches the background (ThreadSanitizer watches the two threads meet).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Area.h"
#include "CameraManager.h"
#include "CullingManager.h"
#include "EffectManager.h"
#include "EffectWorld.h"
#include "FlyingManager.h"
#include "GraphicImageInstance.h"
#include "GraphicThingInstance.h"
#include "GraphicsFixture.h"
#include "LightManager.h"
#include "ModelResourceKinds.h"
#include "NullGl.h"
#include "PythonBackground.h"
#include "PythonLoading.h"
#include "PythonNetworkStream.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"
#include "WorldResourceKinds.h"
#include "writers/MapBuilder.h"
#include "writers/WorldFileWriters.h"

namespace {

using nerim::test::EffectWorld;
using nerim::test::GraphicsDeviceTest;
namespace w = nerim::test::world;

// Starts at 1000 and moves only when the frame loop adds 16, so the time the world sees depends on
// the number of frames and not on the speed of the machine.
uint32_t g_loadingWorldMs = 1000;
uint32_t LoadingWorldClock() {
  return g_loadingWorldMs;
}

class LoadingWorldTest : public GraphicsDeviceTest {
 protected:
  // The base fixture is set up before the device is opened. A fatal failure here keeps gtest from
  // running the test body, so the body can rely on an open 64 by 48 device.
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(64, 48), CGraphicDevice::CREATE_OK);
  }
};

TEST_F(LoadingWorldTest, TheThreadLoadsWhileTheGameThreadWarpsAndDrawsTheWorld) {
  // The lambda given to Game only records what went wrong and carries on; the checks run after
  // Game has returned, and the strings then show which step failed.
  std::vector<std::string> failures;
  std::set<std::string> namesWhileLoading, namesAfterTheJoin;
  int frames = 0;
  // Taken before the game runs and compared at the end, so calls counted earlier in the same
  // process do not matter.
  const uint64_t withoutContext = nerim::nullgl::CallsWithoutContext();
  Game([&] {
    auto world = std::make_unique<EffectWorld>();
    RegisterModelResourceKinds();
    RegisterWorldResourceKinds();
    w::MapBuilder map("crypt", 1, 1);
    map.heightScale = 0.5f;
    map.pictures = w::MapBuilder::Pictures::kPng;
    map.shadowTexture = false;
    map.miniMap = false;
    // A gentle slope along x only: 2000 at x = 0 and 2128 at x = 12800.
    map.height = [](double x, double) { return 2000.0 + x / 100.0; };
    if (!map.WriteToFolder(world->dir().path()) || !map.WriteTextureSetToFolder(world->dir().path()))
      failures.push_back("no map");
    world->dir().write("AtlasInfo.txt", w::WriteAtlasInfo({map.Atlas()}));
    world->dir().write("npclist.txt", "101\tgolem\n");
    world->dir().write("race_height.txt", "101\t150\n");
    ELTimer_SetTimeSource(LoadingWorldClock);
    CPythonLoading::SetSleepFunction([](DWORD) {});
    {
      // In the application's order: the loader, whose end tears the resources down, goes last.
      CPythonLoading loading;
      CTimer timer;
      std::unique_ptr<CCameraManager> cameras;
      // Made only when no camera manager exists yet. Otherwise the pointer stays empty, and the
      // end of the block leaves the existing manager alone.
      if (!CCameraManager::ms_singleton) cameras = std::make_unique<CCameraManager>();
      // The camera looks at the spot warped to, from 2000 above it and 1000 to the side. World y
      // is negated here: Warp takes 12800 where the camera takes -12800.
      CCameraManager::Instance().GetCurrentCamera()->SetViewParams(D3DXVECTOR3(12800.0f, -11800.0f, 3000.0f),
                                                                   D3DXVECTOR3(12800.0f, -12800.0f, 1000.0f),
                                                                   D3DXVECTOR3(0.0f, 0.0f, 1.0f));
      CLightManager lights;
      lights.Initialize();
      CGraphicImageInstance::CreateSystem(32);
      CEffectManager effects;
      CFlyingManager flying;
      CPythonNetworkStream network;
      CCullingManager culling;
      // Held by pointer so that it can be destroyed by hand after the join, before the systems
      // below it are torn down.
      auto background = std::make_unique<CPythonBackground>();
      background->Create();

      if (!loading.BeginThreadLoading()) failures.push_back("no thread");
      // Destroyed and created again once the thread has been started, so the rebuild and the warp
      // can overlap with the loading steps.
      background->Destroy();
      background->Create();
      background->Warp(12800, 12800);
      if (!background->IsMapReady()) failures.push_back("no map ready");
      background->SetViewDistanceSet(0, 25600.0f);
      background->SelectViewDistanceNum(0);
      background->EnableSnowEnvironment();
      // World frames while the thread works (bounded; the join waits for whatever is left).
      for (; frames < 400; ++frames) {
        // The clock moves before the timer advances, so each frame sees 16 more: the first runs at
        // 1016, and a 400th would run at 7400.
        g_loadingWorldMs += 16;
        timer.Advance();
        background->Update(12800.0f, 12800.0f + float(frames), 1000.0f);
        if (CScreen::Begin()) {
          CScreen::Clear();
          CGraphicBase::SetPerspective(30.0f, 64.0f / 48.0f, 100.0f, background->GetFarClip());
          background->RenderSky();
          background->BeginEnvironment();
          background->Render();
          background->RenderWater();
          background->RenderSnow();
          background->EndEnvironment();
          CScreen::End();
          CScreen::Show(hwnd_);
        }
        namesWhileLoading.insert(background->GetDungeonMapNameSet().begin(),
                                 background->GetDungeonMapNameSet().end());
        // Taking the lock is only a probe for whether the mutex is free, so it is given back at
        // once. The break skips the increment: leaving at the earliest chance means 21 frames
        // drawn and `frames` at 20, which the check below accepts.
        if (frames >= 20 && CPythonLoading::ms_mutex.try_lock()) {
          CPythonLoading::ms_mutex.unlock();
          break;
        }
      }
      // The background must still be alive here, because the join is what fills its dungeon names.
      // They are copied out before it is destroyed.
      loading.JoinThreadLoading();
      namesAfterTheJoin = background->GetDungeonMapNameSet();
      background.reset();
      CArea::DestroySystem();
      effects.Destroy();
      flying.Destroy();
      CEffectInstance::DestroySystem();
      CGraphicThingInstance::DestroySystem();
      CGraphicImageInstance::DestroySystem();
      lights.Destroy();
    }
    // Put back only after the block has closed, so the loader, destroyed last, still ends under
    // the test's clock and sleep function.
    CPythonLoading::SetSleepFunction(nullptr);
    ELTimer_SetTimeSource(nullptr);
    world.reset();
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_GE(frames, 20);
  EXPECT_TRUE(namesWhileLoading.empty());
  EXPECT_EQ(namesAfterTheJoin,
            (std::set<std::string>{"ravok2_map_spiderdungeon", "ravok2_map_monkeydungeon",
                                   "ravok2_map_monkeydungeon_02", "ravok2_map_monkeydungeon_03",
                                   "ravok2_map_deviltower1"}));
  EXPECT_EQ(nerim::nullgl::CallsWithoutContext(), withoutContext) << "a GL call off the render thread";
}

}  // namespace
