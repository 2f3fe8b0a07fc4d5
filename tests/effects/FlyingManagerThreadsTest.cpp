// The flying manager while the loading thread registers indexed projectile scripts (and through them
// their effects) and the game thread registers scripts of its own, launches indexed projectiles and
// steps them. Each script ends registered once, each index maps to its script.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EffectScene.h"
#include "FlyTarget.h"
#include "FlyTrace.h"
#include "FlyingData.h"
#include "FlyingInstance.h"
#include "FlyingManager.h"
#include "UiDriver.h"
#include "writers/FlyingScriptWriter.h"

namespace {

using namespace nerim::test;

constexpr int kScripts = 24;

std::string FlyingManagerThreadsPath(int i) {
  return "fx/indexed" + std::to_string(i) + ".msf";
}

std::string OwnPath(int i) {
  return "fx/own" + std::to_string(i) + ".msf";
}

TEST(FlyingManagerThreadsTest, LoadingThreadRegistersIndexedScriptsWhileTheGameThreadFlies) {
  EffectScene scene;
  ASSERT_TRUE(scene.created());
  scene.world().dir().write("fx/boom.mse",
                            ParticleGroup({{"TimeEventLifeTime", "0 0.2"}, {"CycleLength", "0.2"}},
                                          {{"TextureFiles", "spark.dds"}}));
  const std::string script =
      FlyingScript({{"BombEffect", "boom.mse"}, {"Range", "300"}},
                   AttachDataGroup({{"AttachFile", "boom.mse"}, {"TailLength", "0.1"}}));
  for (int i = 0; i < kScripts; ++i) {
    scene.world().dir().write(FlyingManagerThreadsPath(i), script);
    scene.world().dir().write(OwnPath(i), script);
  }
  CFlyingManager flying;
  scene.Step(1);
  CTimer::Instance().Advance();

  std::atomic<int> registered{0};
  std::vector<std::string> failures;
  Gate start;
  std::thread loader([&] {
    if (!start.Wait()) failures.push_back("the start gate never opened");
    for (int i = 0; i < kScripts; ++i) {
      if (!flying.RegisterIndexedFlyData(static_cast<uint32_t>(i), CFlyingManager::INDEX_FLY_TYPE_NORMAL,
                                         FlyingManagerThreadsPath(i).c_str()))
        failures.push_back("not registered: " + FlyingManagerThreadsPath(i));
      registered = i + 1;
    }
  });
  start.Open();
  int launched = 0;
  // Bounded: the game thread runs while the loader registers and 40 frames more (the join below
  // waits for the rest).
  int framesAfter = 0;
  for (int frame = 0; frame < 200000 && framesAfter < 40; ++frame) {
    if (registered == kScripts) ++framesAfter;
    // Scripts the game thread's actors would register, each more than once.
    if (frame % 3 == 0) flying.RegisterFlyingData(OwnPath(frame / 3 % kScripts).c_str());
    const int loaded = registered;
    if (loaded > 0 && flying.CreateIndexedFlyingInstanceFlyTarget(
                          static_cast<uint32_t>(frame % loaded), D3DXVECTOR3(0, 0, 0),
                          CFlyTarget(D3DXVECTOR3(0.0f, -1000.0f, 0.0f))))
      ++launched;
    scene.Step(33);
    CTimer::Instance().Advance();
    flying.Update();
    scene.effects().Update();
  }
  loader.join();
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_GT(launched, 0);
  for (int i = 0; i < kScripts; ++i) flying.RegisterFlyingData(OwnPath(i).c_str());
  EXPECT_EQ(flying.GetFlyingDataCount(), static_cast<size_t>(2 * kScripts));
  for (int i = 0; i < kScripts; ++i) {
    CFlyingManager::SIndexFlyData entry;
    ASSERT_TRUE(flying.GetIndexFlyData(static_cast<uint32_t>(i), &entry)) << i;
    EXPECT_EQ(entry.dwFlyDataID, CEffectManager::GetEffectID(FlyingManagerThreadsPath(i).c_str())) << i;
  }
  flying.Destroy();
  CFlyingInstance::DestroySystem();
  CFlyTrace::DestroySystem();
  CFlyingData::DestroySystem();
}

}  // namespace
