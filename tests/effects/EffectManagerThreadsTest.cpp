// The effect manager while the loading thread registers effects, some cached, and the game thread
// updates, draws (through the engine's state manager on the recording device), creates and destroys
// instances. A cached registration made off the game thread loads no image: its instance is started
// at the game thread's next update.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EffectManager.h"
#include "EffectScene.h"
#include "GraphicImage.h"
#include "ResourceManager.h"
#include "UiDriver.h"
#include "writers/EffectMeshWriter.h"
#include "writers/EffectScriptWriter.h"

namespace {

using namespace nerim::test;

constexpr int kEffects = 30;

std::string Effect(const std::string& texture) {
  return ParticleGroup({{"EmitterShape", "0"}, {"TimeEventLifeTime", "0 0.5"}, {"CycleLength", "1"}},
                       {{"AttachEnable", "0"}, {"TextureFiles", texture}}) +
         LightGroup({{"Duration", "0.5"}, {"LoopFlag", "0"}});
}

std::string Path(int i) {
  return "fx/load" + std::to_string(i) + ".mse";
}

TEST(EffectManagerThreadsTest, LoadingThreadRegistersWhileTheGameThreadRuns) {
  EffectScene scene;
  ASSERT_TRUE(scene.created());
  for (int i = 0; i < kEffects; ++i)
    scene.world().dir().write(Path(i), Effect("t" + std::to_string(i) + ".dds"));
  scene.world().dir().write("fx/base.mse", Effect("base.dds"));
  CEffectManager& m = scene.effects();
  ASSERT_TRUE(m.RegisterEffect("fx/base.mse"));

  std::atomic<int> registered{0};
  std::vector<std::string> failures;
  Gate start;
  std::thread loader([&] {
    if (!start.Wait()) failures.push_back("the start gate never opened");
    for (int i = 0; i < kEffects; ++i) {
      unsigned id = 0;
      if (!m.RegisterEffect2(Path(i).c_str(), &id, i % 2 == 0))
        failures.push_back("not registered: " + Path(i));
      registered = i + 1;
    }
  });
  start.Open();
  const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
  std::vector<unsigned> live;
  // Bounded: the game thread runs while the loader registers (the join below waits for the rest).
  for (int frame = 0; frame < 500 && (registered < kEffects || frame < 50); ++frame) {
    scene.fake().ClearCalls();  // the recording device keeps every call otherwise
    scene.Step(16);
    m.Update();
    m.UpdateSound();
    m.Render();
    live.push_back(m.CreateEffect("fx/base.mse", zero, zero));
    const int loaded = registered;
    if (loaded > 0) live.push_back(m.CreateEffect(Path(frame % loaded).c_str(), zero, zero));
    if (live.size() > 20) {
      m.DestroyEffectInstance(live.front());
      live.erase(live.begin());
    }
  }
  loader.join();
  EXPECT_TRUE(failures.empty()) << failures.front();
  EXPECT_EQ(m.GetEffectDataCount(), static_cast<size_t>(kEffects + 1));
  m.Update();
  for (int i = 0; i < kEffects; i += 2)
    EXPECT_NE(m.GetCachedInstance(CEffectManager::GetEffectID(Path(i).c_str())), nullptr) << Path(i);
  m.DeleteAllInstances();
}

TEST(EffectManagerThreadsTest, CachedRegistrationOffTheGameThreadLoadsNoImage) {
  EffectScene scene;
  ASSERT_TRUE(scene.created());
  scene.world().dir().write("fx/cached.mse", Effect("cached.dds"));
  CEffectManager& m = scene.effects();
  unsigned id = 0;
  std::thread loader([&] { EXPECT_TRUE(m.RegisterEffect2("fx/cached.mse", &id, true)); });
  loader.join();

  CResource* image = scene.world().resources().GetResourcePointer("fx/cached.dds");
  ASSERT_NE(image, nullptr);
  EXPECT_FALSE(image->IsData()) << "the loading thread read the image";
  EXPECT_EQ(m.GetCachedInstance(id), nullptr);
  // The game thread starts it at its next update.
  m.Update();
  CEffectInstance* cached = m.GetCachedInstance(id);
  ASSERT_NE(cached, nullptr);
  EXPECT_TRUE(image->IsData());
  EXPECT_EQ(cached->GetLightInstances().size(), 1u);
}

TEST(EffectManagerThreadsTest, FirstCreationStartsAPendingCache) {
  EffectScene scene;
  ASSERT_TRUE(scene.created());
  scene.world().dir().write("fx/cached.mse", Effect("cached.dds"));
  CEffectManager& m = scene.effects();
  unsigned id = 0;
  std::thread loader([&] { m.RegisterEffect2("fx/cached.mse", &id, true); });
  loader.join();
  const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
  m.CreateEffect(id, zero, zero);
  EXPECT_NE(m.GetCachedInstance(id), nullptr);
}

}  // namespace
