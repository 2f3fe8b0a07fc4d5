// The effect manager while the loading thread registers effects, some cached, and the game thread
// updates, draws, creates and destroys instances. The game thread is the Direct3D emulation's (the
// room's ThreadSanitizer build puts it on the null GL driver): its draws go through the graphics core
// and the emulation. Registrations made off the game thread load no image: an effect's textures are
// read only when the game thread starts an instance of it (also shown, on the recording device, for
// a cached registration and the first creation that starts it).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraManager.h"
#include "EffectManager.h"
#include "EffectScene.h"
#include "EffectWorld.h"
#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "GraphicsFixture.h"
#include "LightManager.h"
#include "ResourceManager.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"
#include "UiDriver.h"
#include "writers/EffectMeshWriter.h"
#include "writers/EffectScriptWriter.h"
#include "writers/ImageWriters.h"
#if NERIM_NULL_GL
#include "NullGl.h"
#endif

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

std::string Texture(int i) {
  return "t" + std::to_string(i) + ".png";
}

// Every other registration asks for a cached instance; the game thread creates instances of two
// effects in three. The rest (odd and i % 3 == 2) are never started, so their images stay unread.
bool Cached(int i) {
  return i % 2 == 0;
}
bool Created(int i) {
  return i % 3 != 2;
}

uint32_t g_threadClockMs = 1000;
uint32_t ThreadClock() {
  return g_threadClockMs;
}

class EffectManagerThreadsGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(64, 64), CGraphicDevice::CREATE_OK);
  }
};

TEST_F(EffectManagerThreadsGLTest, LoadingThreadRegistersWhileTheGameThreadRuns) {
#if NERIM_NULL_GL
  ASSERT_EQ(nerim::nullgl::SystemGlLibrary(), "");
  const uint64_t drawsBefore = nerim::nullgl::Calls("glDrawArrays") + nerim::nullgl::Calls("glDrawElements");
#endif
  // The game thread's world: the data, the clock, the camera, the lights, the images and the manager.
  std::unique_ptr<EffectWorld> world;
  std::unique_ptr<CTimer> timer;
  std::unique_ptr<CCameraManager> cameras;
  std::unique_ptr<CLightManager> lights;
  std::unique_ptr<CEffectManager> effects;
  Game([&] {
    world = std::make_unique<EffectWorld>();
    const std::vector<uint8_t> png = WritePng(SolidImage(4, 4, 0xFFFFFFFFu));
    for (int i = 0; i < kEffects; ++i) {
      world->dir().write(Path(i), Effect(Texture(i)));
      world->dir().write("fx/" + Texture(i), std::string(png.begin(), png.end()));
    }
    world->dir().write("fx/base.mse", Effect("base.png"));
    world->dir().write("fx/base.png", std::string(png.begin(), png.end()));
    g_threadClockMs = 1000;
    ELTimer_SetTimeSource(ThreadClock);
    timer = std::make_unique<CTimer>();
    if (!CCameraManager::ms_singleton) cameras = std::make_unique<CCameraManager>();
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(0.0f, -500.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    CScreen::ms_frustum = LookAtFrustum(D3DXVECTOR3(0.0f, -500.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    lights = std::make_unique<CLightManager>();
    lights->Initialize();
    CGraphicImageInstance::CreateSystem(32);
    effects = std::make_unique<CEffectManager>();
  });
  ASSERT_TRUE(effects);
  CEffectManager& m = *effects;
  Game([&] { ASSERT_TRUE(m.RegisterEffect("fx/base.mse")); });

  std::atomic<int> registered{0};
  std::vector<std::string> failures;  // the loader's
  Gate start;
  std::thread loader([&] {
    if (!start.Wait()) failures.push_back("the start gate never opened");
    for (int i = 0; i < kEffects; ++i) {
      unsigned id = 0;
      if (!m.RegisterEffect2(Path(i).c_str(), &id, Cached(i)))
        failures.push_back("not registered: " + Path(i));
      if (id != CEffectManager::GetEffectID(Path(i).c_str())) failures.push_back("wrong id: " + Path(i));
      registered = i + 1;
    }
  });

  // The game loop, bounded: it runs while the loader registers (the join below waits for the rest).
  std::vector<std::string> readEarly;  // images found read before the game thread started their effect
  int frames = 0;
  int mostParticles = 0;
  Game([&] {
    CResourceManager& resources = world->resources();
    auto image = [&](int i) { return resources.GetResourcePointer(("fx/" + Texture(i)).c_str()); };
    std::vector<bool> started(kEffects, false);
    const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
    std::vector<unsigned> live;
    start.Open();
    for (; frames < 500 && (registered < kEffects || frames < 50); ++frames) {
      int known = registered;
      for (int i = 0; i < known; ++i) {
        // A cached effect is started by its registration: the loader may have made its instance since
        // the last look.
        if (!started[i] && Cached(i) && m.GetCachedInstance(CEffectManager::GetEffectID(Path(i).c_str())))
          started[i] = true;
        CResource* resource = image(i);
        if (!started[i] && (!resource || resource->IsData())) readEarly.push_back(Path(i));
      }
      g_threadClockMs += 16;
      m.Update();
      m.UpdateSound();
      known = registered;
      for (int i = 0; i < known; ++i)
        if (Cached(i) && m.GetCachedInstance(CEffectManager::GetEffectID(Path(i).c_str()))) started[i] = true;

      CScreen::Begin();
      CScreen::Clear();
      m.Render();
      CScreen::End();
      CScreen::Show(hwnd_);

      live.push_back(m.CreateEffect("fx/base.mse", zero, zero));
      if (known > 0) {
        // The effect of this frame among those registered, skipping those that are never created.
        int k = frames % known;
        while (k > 0 && !Created(k)) --k;
        if (Created(k)) {
          live.push_back(m.CreateEffect(Path(k).c_str(), zero, zero));
          started[k] = true;
        }
      }
      if (live.size() > 20) {
        m.DestroyEffectInstance(live.front());
        live.erase(live.begin());
      }
      if (CEffectInstance* base = m.GetInstance(live.front()))
        mostParticles = std::max(mostParticles, base->GetParticleInstances()[0]->GetParticleCount());
    }
  });
  loader.join();
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(readEarly, std::vector<std::string>{});
  EXPECT_GT(mostParticles, 0);

  Game([&] {
    EXPECT_EQ(m.GetEffectDataCount(), static_cast<size_t>(kEffects + 1));
    m.Update();
    for (int i = 0; i < kEffects; ++i) {
      const bool cached = m.GetCachedInstance(CEffectManager::GetEffectID(Path(i).c_str())) != nullptr;
      EXPECT_EQ(cached, Cached(i)) << Path(i);
      // An effect never started keeps its image unread.
      CResource* resource = world->resources().GetResourcePointer(("fx/" + Texture(i)).c_str());
      ASSERT_NE(resource, nullptr);
      if (!Cached(i) && !Created(i)) {
        EXPECT_FALSE(resource->IsData()) << Path(i);
      } else if (Cached(i)) {
        EXPECT_TRUE(resource->IsData()) << Path(i);
      }
    }
    m.DeleteAllInstances();
    effects->Destroy();
    effects.reset();
    CEffectInstance::DestroySystem();
    CGraphicImageInstance::DestroySystem();
    lights->Destroy();
    lights.reset();
    cameras.reset();
    timer.reset();
    ELTimer_SetTimeSource(nullptr);
    world.reset();
  });
#if NERIM_NULL_GL
  // The frames reached the driver through the emulation.
  EXPECT_GT(nerim::nullgl::Calls("glDrawArrays") + nerim::nullgl::Calls("glDrawElements"), drawsBefore);
#endif
  EXPECT_GE(frames, 50);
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
