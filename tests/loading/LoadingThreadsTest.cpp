// The loading thread as the game starts it: begun on the d3d game thread, which then runs frames
// that update, draw, create and destroy effects on the graphics device until the thread has done its
// work, and joins it. The thread registers the 17 indexed projectiles (their bomb and attached effects
// go to the effect manager) and reads its two tables; the join registers the emoticon texts on the
// game thread. The thread loads nothing: every image and effect mesh its effects name stays unread
// until the game thread starts an instance, and it makes no GL call (the null driver counts calls
// from threads without a context).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "EffectManager.h"
#include "EffectWorld.h"
#include "FlyingManager.h"
#include "GraphicImageInstance.h"
#include "GraphicsFixture.h"
#include "LightManager.h"
#include "LoadingData.h"
#include "NullGl.h"
#include "PythonLoading.h"
#include "PythonNetworkStream.h"
#include "Screen.h"
#include "Timer.h"
#include "writers/EffectScriptWriter.h"
#include "writers/ImageWriters.h"

namespace {

using namespace nerim::test;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kRunningEffects = 40;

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
    ASSERT_EQ(Open(kWidth, kHeight), CGraphicDevice::CREATE_OK);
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

}  // namespace
