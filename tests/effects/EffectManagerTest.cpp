// The effect manager on the recording Direct3D 9 fake: registration by path in any spelling, failed
// scripts, "NO DATA", instance indices and their wrap, the effect-hiding options, placement, the
// preview pass and the selection once its instance is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EffectManager.h"
#include "EffectScene.h"
#include "writers/EffectScriptWriter.h"

namespace {

using namespace nerim::test;

// One particle element that emits at once and lives long, drawn with one texture.
std::string LongParticleEffect() {
  // A hundred particles a second, each living 100 seconds: a 50 ms frame adds about five and none
  // dies during a test, so a rising particle count shows that the effect ran.
  return ParticleGroup({{"EmitterShape", "0"},
                        {"TimeEventEmissionCountPerSecond", "0 100"},
                        {"TimeEventLifeTime", "0 100"},
                        {"CycleLength", "100"},
                        {"CycleLoopEnable", "0"},
                        {"TimeEventEmittingVelocity", "0 0"}},
                       {{"AttachEnable", "0"}, {"BillboardType", "0"}, {"TextureFiles", "spark.dds"}});
}

// Holds one scene for each test. A test writes its scripts, registers them, moves time on with
// Frame and judges drawing by the change in the fake's draw mark.
class EffectManagerTest : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without its device;
  // TearDown is still called.
  void SetUp() override { ASSERT_TRUE(scene_.created()); }
  void TearDown() override {
    // Passing true shows the effects of an option. Both options are turned back on whatever the
    // test left hidden.
    scene_.effects().HideOnSomeEffects(0, true);
    scene_.effects().HideOnSomeEffects(1, true);
  }
  // Writes the script under the data directory (drive-qualified names are read relative to it).
  void Write(const std::string& path, const std::string& text) { scene_.world().dir().write(path, text); }
  // Counts the draws of this one Render: the mark is read before and after it, so earlier frames
  // and preview draws stay out.
  size_t DrawsOfRender() {
    const size_t mark = scene_.fake().DrawMark();
    scene_.effects().Render();
    return scene_.fake().DrawMark() - mark;
  }
  // The clock has to move before Update, or no time would pass and nothing would be emitted.
  // Nothing is drawn here; tests call DrawsOfRender for that.
  void Frame(uint32_t ms = 50) {
    scene_.Step(ms);
    scene_.effects().Update();
  }

  EffectScene scene_;
};

TEST_F(EffectManagerTest, OnePathInAnySpellingLoadsOnce) {
  // Written in lower case and without the drive, while the first registration uses capitals and
  // backslashes: on a case-sensitive file system that name is found only if it is normalised
  // first.
  Write("tolv work/a.mse", LongParticleEffect());
  CEffectManager& m = scene_.effects();
  unsigned id = 0;
  EXPECT_TRUE(m.RegisterEffect2("D:\\Tolv Work\\A.mse", &id));
  CEffectData* first = nullptr;
  ASSERT_TRUE(m.GetEffectData(id, &first));
  for (const char* spelling : {"d:/tolv work/a.mse", "D:/TOLV WORK\\a.MSE"}) {
    SCOPED_TRACE(spelling);
    EXPECT_TRUE(m.RegisterEffect(spelling));
    EXPECT_EQ(CEffectManager::GetEffectID(spelling), id);
    CEffectData* again = nullptr;
    ASSERT_TRUE(m.GetEffectData(id, &again));
    // The same pointer as after the first registration: the script was not loaded again into new
    // data.
    EXPECT_EQ(again, first);
  }
  EXPECT_EQ(m.GetEffectDataCount(), 1u);
}

TEST_F(EffectManagerTest, AFailedScriptIsLoggedAndTriedAgainLater) {
  CEffectManager& m = scene_.effects();
  unsigned id = 0;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(m.RegisterEffect2("fx/missing.mse", &id));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CEffectManager::RegisterEffect - LoadScript(fx/missing.mse) Error"), std::string::npos)
      << log;
  // The id comes from the path alone, so it is filled in even when loading fails; callers must
  // look at the return value instead.
  EXPECT_EQ(id, CEffectManager::GetEffectID("fx/missing.mse"));
  CEffectData* data = nullptr;
  EXPECT_FALSE(m.GetEffectData(id, &data));
  Write("fx/missing.mse", LongParticleEffect());
  // A plain registration without a reload is enough, because the failed attempt left no data under
  // the id.
  EXPECT_TRUE(m.RegisterEffect("fx/missing.mse"));
  EXPECT_TRUE(m.GetEffectData(id, &data));
}

TEST_F(EffectManagerTest, UnknownIdsTraceNoData) {
  CEffectManager& m = scene_.effects();
  const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
  testing::internal::CaptureStderr();
  const unsigned index = m.CreateEffect(77u, zero, zero);
  CEffectInstance* unsafe = nullptr;
  m.CreateUnsafeEffectInstance(78u, &unsafe);
  m.SetEffectTextures(79u, {"a.dds"});
  const std::string log = testing::internal::GetCapturedStderr();
  // The index is handed out although no instance was made, so a returned number is no sign of
  // success; IsAliveEffect tells.
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(m.IsAliveEffect(index));
  EXPECT_EQ(m.GetSelectedInstance(), nullptr);
  EXPECT_EQ(unsafe, nullptr);
  for (const char* line : {"CEffectManager::CreateEffectInstance - NO DATA :77",
                           "CEffectManager::CreateUnsafeEffectInstance - NO DATA :78",
                           "CEffectManager::SetEffectTextures - NO DATA :79"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(EffectManagerTest, IndicesStartAt1SkipThoseInUseAndWrap) {
  Write("fx/a.mse", LongParticleEffect());
  CEffectManager& m = scene_.effects();
  ASSERT_TRUE(m.RegisterEffect("fx/a.mse"));
  const unsigned id = CEffectManager::GetEffectID("fx/a.mse");
  // Without a clash the counter ends one past the returned index: 1 gives index 1 and counter 2.
  // After a clash it ends on the returned index: with 5 in use it gives index 6 and counter 6. A
  // counter of 2100000001 starts again from 1, and the check for an index in use follows that
  // step, so with 1 in use the result is 2.
  struct Case {
    const char* name;
    int counter;
    unsigned inUse;  // 0: none
    unsigned index;
    int counterAfter;
  };
  const Case cases[] = {
      {"first", 1, 0, 1, 2},
      {"index 5 in use", 5, 5, 6, 6},
      {"the wrap", 2100000001, 0, 1, 2},
      {"the wrap onto an index in use", 2100000001, 1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the instance of the case before, so that c.inUse is the only index in use.
    m.DeleteAllInstances();
    if (c.inUse) m.CreateEffectInstance(c.inUse, id);
    m.SetIndexCounter(c.counter);
    EXPECT_EQ(m.GetEmptyIndex(), c.index);
    EXPECT_EQ(m.GetIndexCounter(), c.counterAfter);
  }
  // An index in use keeps its instance.
  CEffectInstance* held = m.GetInstance(1);
  // The last case left its instance at index 1, so this call meets an occupied index and must not
  // replace what is there.
  m.CreateEffectInstance(1, id);
  EXPECT_EQ(m.GetInstance(1), held);
}

TEST_F(EffectManagerTest, HidingOptionsHideTheirEffectsWhichStillRun) {
  const std::string hiddenPath = "d:/tolv work/pc/sura/effect/fear_loop.mse";  // mask 2
  Write("tolv work/pc/sura/effect/fear_loop.mse", LongParticleEffect());
  Write("fx/plain.mse", LongParticleEffect());
  CEffectManager& m = scene_.effects();
  ASSERT_TRUE(m.RegisterEffect(hiddenPath.c_str()));
  ASSERT_TRUE(m.RegisterEffect("fx/plain.mse"));
  const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
  const unsigned hidden = m.CreateEffect(hiddenPath.c_str(), zero, zero);
  EXPECT_EQ(m.GetInstance(hidden)->GetOptionMask(), 2);
  const unsigned plain = m.CreateEffect("fx/plain.mse", zero, zero);
  EXPECT_EQ(m.GetInstance(plain)->GetOptionMask(), 0);
  // A new instance has no particles until an update emits some, so a frame must pass before draws
  // can be counted.
  Frame();
  // One batched draw per effect.
  ASSERT_EQ(DrawsOfRender(), 2u);

  struct Step {
    unsigned char option;
    bool show;
    bool hiddenDrawn;
  };
  // Option 1 governs mask 2 and option 0 governs mask 1. Hiding 1 removes the draw, option 2
  // changes nothing, showing 1 brings the draw back, and hiding 0 does not touch an effect of mask
  // 2. Each step starts from the state the one before left, so their order matters.
  for (const Step& s :
       {Step{1, false, false}, Step{2, false, false}, Step{1, true, true}, Step{0, false, true}}) {
    SCOPED_TRACE(std::to_string(s.option) + (s.show ? " show" : " hide"));
    m.HideOnSomeEffects(s.option, s.show);
    // Five frames of 50 ms at 100 a second emit about 25 particles in all, below the script's
    // default MaxEmissionCount of 100, so the count can still rise in each step.
    const size_t particlesBefore = m.GetInstance(hidden)->GetParticleInstances()[0]->GetParticleCount();
    Frame();
    // Hidden or not, the effect is updated.
    EXPECT_GT(m.GetInstance(hidden)->GetParticleInstances()[0]->GetParticleCount(), particlesBefore);
    // The plain effect has mask 0 and supplies the one draw that remains.
    EXPECT_EQ(DrawsOfRender(), s.hiddenDrawn ? 2u : 1u);
  }
  // The mask is found from the normalised path, so capitals and backslashes do not matter.
  EXPECT_EQ(CEffectManager::GetEffectOptionMask("D:\\Tolv Work\\PC\\Shaman\\Effect\\boho_loop.mse"), 1);
  EXPECT_EQ(CEffectManager::GetEffectOptionMask(nullptr), 0);
}

TEST_F(EffectManagerTest, RotationIsYawPitchRollInDegreesAtThePosition) {
  Write("fx/a.mse", LongParticleEffect());
  CEffectManager& m = scene_.effects();
  ASSERT_TRUE(m.RegisterEffect("fx/a.mse"));
  const unsigned index =
      m.CreateEffect("fx/a.mse", D3DXVECTOR3(1.0f, 2.0f, 3.0f), D3DXVECTOR3(90.0f, 0.0f, 0.0f));
  // Creating an effect this way also selects it, with no call to SelectEffectInstance.
  ASSERT_EQ(m.GetSelectedInstance(), m.GetInstance(index));
  const D3DXMATRIX& g = m.GetInstance(index)->GetGlobalMatrix();
  // A quarter turn in yaw (about y): x goes to -z.
  D3DXVECTOR3 x(1.0f, 0.0f, 0.0f), out;
  // TransformNormal leaves out the translation row, so the position does not enter the direction;
  // it is checked apart, from _41 to _43. The tolerance is needed because the cosine of 90 degrees
  // is not exactly 0 in floats.
  D3DXVec3TransformNormal(&out, &x, &g);
  EXPECT_NEAR(out.x, 0.0f, 1e-5f);
  EXPECT_NEAR(out.y, 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(out.z), 1.0f, 1e-5f);
  EXPECT_EQ(D3DXVECTOR3(g._41, g._42, g._43), D3DXVECTOR3(1.0f, 2.0f, 3.0f));
}

TEST_F(EffectManagerTest, PreviewedInstancesLeaveTheNormalPass) {
  Write("fx/a.mse", LongParticleEffect());
  CEffectManager& m = scene_.effects();
  ASSERT_TRUE(m.RegisterEffect("fx/a.mse"));
  const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
  const unsigned index = m.CreateEffect("fx/a.mse", zero, zero);
  Frame();
  // The instance must draw in the normal pass first, or the zero after the preview would prove
  // nothing.
  ASSERT_GT(DrawsOfRender(), 0u);
  const size_t mark = scene_.fake().DrawMark();
  m.RenderOneWiki(index);
  EXPECT_GT(scene_.fake().DrawMark(), mark);
  EXPECT_EQ(DrawsOfRender(), 0u);
  testing::internal::CaptureStderr();
  m.RenderOneWiki(999);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("!RenderOne, not found"), std::string::npos);
}

TEST_F(EffectManagerTest, TheSelectionGoesWithItsInstance) {
  Write("fx/a.mse", LongParticleEffect());
  // The script loads, but without a particle, mesh or light group nothing keeps its instance alive
  // past the first update.
  Write("fx/empty.mse", "BoundingSphereRadius 0\n");
  CEffectManager& m = scene_.effects();
  ASSERT_TRUE(m.RegisterEffect("fx/a.mse"));
  ASSERT_TRUE(m.RegisterEffect("fx/empty.mse"));
  const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
  // Died at an update (an effect without elements), destroyed by index, all deleted, destroyed.
  m.CreateEffect("fx/empty.mse", zero, zero);
  ASSERT_NE(m.GetSelectedInstance(), nullptr);
  Frame();
  EXPECT_EQ(m.GetSelectedInstance(), nullptr);
  m.ShowEffect();  // nothing selected: nothing happens

  const unsigned a = m.CreateEffect("fx/a.mse", zero, zero);
  EXPECT_TRUE(m.DestroyEffectInstance(a));
  EXPECT_EQ(m.GetSelectedInstance(), nullptr);
  // The first call already removed the instance, so the same index is now unknown.
  EXPECT_FALSE(m.DestroyEffectInstance(a));

  m.CreateEffect("fx/a.mse", zero, zero);
  m.DeleteAllInstances();
  EXPECT_EQ(m.GetSelectedInstance(), nullptr);

  const unsigned b = m.CreateEffect("fx/a.mse", zero, zero);
  EXPECT_TRUE(m.SelectEffectInstance(b));
  // Selecting an unknown index fails and also drops the selection of b made just before.
  EXPECT_FALSE(m.SelectEffectInstance(b + 100));
  EXPECT_EQ(m.GetSelectedInstance(), nullptr);
  // Selects b once more so that Destroy has a selection to clear.
  m.SelectEffectInstance(b);
  m.Destroy();
  EXPECT_EQ(m.GetSelectedInstance(), nullptr);
  EXPECT_EQ(m.GetEffectDataCount(), 0u);
}

TEST_F(EffectManagerTest, CachedInstancesAreStartedButNeverRun) {
  Write("fx/a.mse", LongParticleEffect());
  CEffectManager& m = scene_.effects();
  unsigned id = 0;
  ASSERT_TRUE(m.RegisterEffect2("fx/a.mse", &id, true));
  // Registered on the thread that runs the game, the cached instance exists as soon as the call
  // returns, before any Update.
  CEffectInstance* cached = m.GetCachedInstance(id);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(cached->GetParticleInstances().size(), 1u);
  Frame();
  EXPECT_EQ(DrawsOfRender(), 0u);
  // A managed instance would have emitted about five particles in that frame; the cached one is
  // left out of Update, Render and the instance count.
  EXPECT_EQ(cached->GetParticleInstances()[0]->GetParticleCount(), 0);
  EXPECT_EQ(m.GetInstanceCount(), 0u);
}

TEST_F(EffectManagerTest, AReloadReplacesTheDataUnlessAnUnsafeInstanceStillUsesIt) {
  Write("fx/a.mse", LongParticleEffect());
  CEffectManager& m = scene_.effects();
  unsigned id = 0;
  ASSERT_TRUE(m.RegisterEffect2("fx/a.mse", &id, true));
  const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
  CEffectData* old = nullptr;
  ASSERT_TRUE(m.GetEffectData(id, &old));
  CEffectInstance* unsafe = nullptr;
  // The caller owns this instance and has to give it back through DestroyUnsafeEffectInstance;
  // until then it holds on to the effect's data.
  m.CreateUnsafeEffectInstance(id, &unsafe);
  ASSERT_NE(unsafe, nullptr);
  const unsigned managed = m.CreateEffect(id, zero, zero);
  CEffectInstance* cached = m.GetCachedInstance(id);

  // Held by its owner (an area of the world, for a whole session): the old data stays.
  testing::internal::CaptureStderr();
  // Asks for a reload and a cached instance. The refusal has to come before anything is changed:
  // the data, the managed instance and the cached one are all found as they were.
  EXPECT_FALSE(m.RegisterEffect("fx/a.mse", true, true));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(
      log.find("CEffectManager::RegisterEffect - reload of fx/a.mse refused: 1 unmanaged instances use it"),
      std::string::npos)
      << log;
  CEffectData* data = nullptr;
  ASSERT_TRUE(m.GetEffectData(id, &data));
  EXPECT_EQ(data, old);
  EXPECT_EQ(unsafe->GetEffectDataPointer(), old);
  EXPECT_EQ(m.GetInstance(managed)->GetEffectDataPointer(), old);
  EXPECT_EQ(m.GetCachedInstance(id), cached);
  // Runs on the old data, which a completed reload would have taken away from under it.
  unsafe->Update();
  EXPECT_TRUE(unsafe->isAlive());

  // Once it is given back, the reload goes through and takes the old data's instances with it.
  EXPECT_TRUE(m.DestroyUnsafeEffectInstance(unsafe));
  EXPECT_TRUE(m.RegisterEffect("fx/a.mse", true, true));
  ASSERT_TRUE(m.GetEffectData(id, &data));
  // From here on old is only compared and not followed, since its data went with the reload.
  EXPECT_NE(data, old);
  EXPECT_EQ(m.GetInstance(managed), nullptr);
  ASSERT_NE(m.GetCachedInstance(id), nullptr);
  EXPECT_EQ(m.GetCachedInstance(id)->GetEffectDataPointer(), data);
  CEffectInstance* again = nullptr;
  m.CreateUnsafeEffectInstance(id, &again);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetEffectDataPointer(), data);
  EXPECT_TRUE(m.DestroyUnsafeEffectInstance(again));
}

TEST_F(EffectManagerTest, InfoLineCountsDataInstancesAndPools) {
  Write("fx/a.mse", LongParticleEffect());
  CEffectManager& m = scene_.effects();
  ASSERT_TRUE(m.RegisterEffect("fx/a.mse"));
  const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
  m.CreateEffect("fx/a.mse", zero, zero);
  m.CreateEffect("fx/a.mse", zero, zero);
  // GetInfo appends to the string, so the x stays in front. Searching with rfind from position 0
  // matches at the start only. Two instances share one effect's data, hence ED 1 and EI 2.
  std::string info = "x";
  m.GetInfo(&info);
  EXPECT_EQ(info.rfind("xEffect: Inst - ED 1, EI 2 Pool - PSI ", 0), 0u) << info;
  EXPECT_NE(info.find(", LD "), std::string::npos) << info;
}

}  // namespace
