// Running effect elements stepped by hand: the element clock and start delay, particle emission,
// cycles and loops, particle motion and frame animation, the frame clock and mesh elements, lights
// and their indices, and effects without elements.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "EffectHelpers.h"
#include "EffectInstance.h"
#include "EffectRandom.h"
#include "EffectScene.h"
#include "FrameController.h"
#include "LightInstance.h"
#include "ParticleSystemInstance.h"
#include "writers/EffectMeshWriter.h"
#include "writers/EffectScriptWriter.h"

namespace {

using namespace nerim::test;
using Changes = std::map<std::string, std::string>;

// A point emitter sending particles straight up at 10 units per second, one texture, no animation,
// no gravity or air resistance, white and unscaled. particleLists: text added to the particle part.
std::string SimpleParticle(Changes emitter = {}, Changes particle = {}, const std::string& common = "",
                           const std::string& particleLists = "") {
  // These defaults give round numbers: 30 particles a second make 1.5 due in a 0.05 s update and 3
  // in 0.1 s. Life and cycle of 100 s outlast the tests that keep them, so there the particle
  // count moves by emission alone.
  Changes e = {{"EmitterShape", "0"},
               {"EmitterAdvancedType", "0"},
               {"EmittingDirection", "0 0 0"},
               {"TimeEventEmittingDirectionZ", "0 1"},
               {"TimeEventEmittingVelocity", "0 10"},
               {"TimeEventEmissionCountPerSecond", "0 30"},
               {"TimeEventLifeTime", "0 100"},
               {"MaxEmissionCount", "1000"},
               {"CycleLength", "100"},
               {"CycleLoopEnable", "0"}};
  Changes p = {{"AttachEnable", "0"},
               {"TexAniType", "0"},
               {"RotationType", "0"},
               {"TimeEventGravity", "0 0"},
               {"TimeEventAirResistance", "0 0"},
               {"TimeEventScaleX", "0 1"},
               {"TimeEventScaleY", "0 1"},
               {"TextureFiles", "spark.dds"}};
  // Runs after the defaults are filled in, so a caller's value wins: {"MaxEmissionCount", "10"}
  // replaces "1000". A key without a default is added.
  for (auto& c : emitter) e[c.first] = c.second;
  for (auto& c : particle) p[c.first] = c.second;
  // The common text lands directly in the Particle group, ahead of both property groups, while
  // particleLists is handed to GroupText for the particle properties.
  return "Group Particle\n{\n" + common + GroupText("EmitterProperty", EmitterKeys(), e) +
         GroupText("ParticleProperty", ParticleKeys(), p, particleLists) + "}\n";
}

// Steps elements through their own Update with hand-picked times, so results don't depend on a
// running clock. Load and Particles hand what they create to the fixture, which deletes it in
// TearDown; lights, meshes and whole effects are created in the tests and must be deleted there.
class EffectElementsTest : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs on a scene that was
  // not created. TearDown still runs, with both lists empty.
  void SetUp() override { ASSERT_TRUE(scene_.created()); }
  void TearDown() override {
    // Particle systems go before the effect data, because each one was given a pointer into that
    // data by SetDataPointer.
    for (CParticleSystemInstance* p : particles_) CParticleSystemInstance::Delete(p);
    for (CEffectData* d : data_) CEffectData::Delete(d);
  }

  CEffectData* Load(const std::string& text) {
    // The number of scripts loaded so far makes the name unique within a test: fx/e0.mse, then
    // fx/e1.mse. This holds as long as nothing is taken out of data_.
    const std::string name = "fx/e" + std::to_string(data_.size()) + ".mse";
    scene_.world().dir().write(name, text);
    CEffectData* data = CEffectData::New();
    // A non-fatal check, so data that failed to load still reaches data_ and is deleted in
    // TearDown.
    EXPECT_TRUE(data->LoadScript(name.c_str())) << text;
    data_.push_back(data);
    return data;
  }
  CParticleSystemInstance* Particles(const std::string& text) {
    CEffectData* data = Load(text);
    CParticleSystemInstance* instance = CParticleSystemInstance::New();
    // Element 0 is taken, so the text must contain at least one particle group. The instance reads
    // its properties from the data, which therefore has to outlive it.
    instance->SetDataPointer(data->GetParticlePointer(0));
    particles_.push_back(instance);
    return instance;
  }
  static CParticleInstance* First(CParticleSystemInstance* p) {
    // Live particles are spread over one list per animation frame, so the first non-empty list
    // supplies the particle. It stays owned by the system, and the result is null when none is
    // alive.
    for (auto& list : p->GetBuckets())
      if (!list.empty()) return list.front();
    return nullptr;
  }

  // Declared first and so destroyed last, after the lists below it.
  EffectScene scene_;
  std::vector<CEffectData*> data_;
  // A test that deletes one of these itself must also remove it here, or TearDown would delete it
  // a second time.
  std::vector<CParticleSystemInstance*> particles_;
};

TEST_F(EffectElementsTest, RandomGeneratorStartsAtTheMinimalStandardSequence) {
  // With seed 1 the first value is the multiplier itself, 16807, and the second is its square,
  // 282475249, which is still below the modulus 2^31 - 1. The third is the first to be reduced.
  NerimEffect_srandom(1);
  EXPECT_EQ(NerimEffect_random(), 16807);
  EXPECT_EQ(NerimEffect_random(), 282475249);
  EXPECT_EQ(NerimEffect_random(), 1622650073);
  // Ranges stay inside their bounds, also a range that covers every int.
  for (int i = 0; i < 1000; ++i) {
    // The integer range includes both bounds, whereas the float range below leaves out its upper
    // one.
    const int v = NerimEffect_random_range(3, 5);
    ASSERT_TRUE(v >= 3 && v <= 5) << v;
    const float f = NerimEffect_frandom(-2.0f, 2.0f);
    ASSERT_TRUE(f >= -2.0f && f < 2.0f) << f;
  }
  // This range has 2^32 values, one more than a 32-bit unsigned count can hold. Any int would be a
  // valid result, so the test just needs the call to return.
  NerimEffect_random_range(INT32_MIN, INT32_MAX);
}

TEST_F(EffectElementsTest, StartDelayStartsTheClockAtTheUpdateAfterItRanOut) {
  // With a delay of 0.5 s and steps of 0.2 s, 0.4 s have passed after two updates and 0.6 s after
  // the third, which starts the light. The 0.1 s of overshoot is dropped: local time is still 0
  // there and becomes 0.2 at the fourth update.
  CEffectData* data = Load(LightGroup({{"StartTime", "0.5"}, {"LoopFlag", "0"}, {"Duration", "10"}}));
  CLightInstance* light = CLightInstance::New();
  light->SetDataPointer(data->GetLightPointer(0));
  const bool started[] = {false, false, true, true};
  const float localTime[] = {0.0f, 0.0f, 0.0f, 0.2f};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // A light still waiting for its start reports alive, otherwise its owner could take the wait
    // for the end.
    EXPECT_TRUE(light->Update(0.2f));
    EXPECT_EQ(light->isStarted(), started[i]);
    EXPECT_NEAR(light->GetLocalTime(), localTime[i], 1e-6f);
  }
  CLightInstance::Delete(light);
}

TEST_F(EffectElementsTest, EmissionCarriesFractionsAndKeepsToTheCap) {
  CParticleSystemInstance* p = Particles(SimpleParticle());
  // 30 a second over 0.05 s make 1.5 due: one particle is made and 0.5 is carried. The next update
  // has 1.5 + 0.5 = 2 due, which brings the count to 3 and the carry back to 0.
  p->Update(0.05f);
  EXPECT_EQ(p->GetParticleCount(), 1);
  EXPECT_NEAR(p->GetEmissionCarry(), 0.5f, 1e-5f);
  p->Update(0.05f);
  EXPECT_EQ(p->GetParticleCount(), 3);
  EXPECT_NEAR(p->GetEmissionCarry(), 0.0f, 1e-5f);

  // 9 alive under a cap of 10: of the next 3 only 1 is made.
  CParticleSystemInstance* capped = Particles(SimpleParticle({{"MaxEmissionCount", "10"}}));
  capped->Update(0.3f);
  ASSERT_EQ(capped->GetParticleCount(), 9);
  capped->Update(0.1f);
  EXPECT_EQ(capped->GetParticleCount(), 10);

  // A rate of 1e30 makes exactly what the cap leaves, however long the step.
  CParticleSystemInstance* flood =
      Particles(SimpleParticle({{"TimeEventEmissionCountPerSecond", "0 1e30"}, {"MaxEmissionCount", "50"}}));
  // 1e30 a second over 10 s is 1e31 particles, far beyond any integer type, and C++ leaves the
  // conversion of such a float undefined. The second, short update checks that the excess does not
  // push the count past the cap later.
  flood->Update(10.0f);
  EXPECT_EQ(flood->GetParticleCount(), 50);
  flood->Update(0.05f);
  EXPECT_EQ(flood->GetParticleCount(), 50);

  // A life time of 0 makes nothing but still moves the carry on.
  CParticleSystemInstance* lifeless = Particles(SimpleParticle({{"TimeEventLifeTime", "0 0"}}));
  // 1.5 particles are due as in the first case; the whole one is used up although none appears,
  // which leaves 0.5.
  lifeless->Update(0.05f);
  EXPECT_EQ(lifeless->GetParticleCount(), 0);
  EXPECT_NEAR(lifeless->GetEmissionCarry(), 0.5f, 1e-5f);
}

TEST_F(EffectElementsTest, AHugeCapStopsAtTheCeilingOfLiveParticles) {
  struct Case {
    const char* cap;
    const char* perSecond;
  };
  // "-1" reads as 4294967295; a cap just under 2^31 with a rate above the ceiling.
  const Case cases[] = {{"-1", "0 1e12"}, {"2147483647", "0 150000"}, {"4294967295", "0 1e30"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    CParticleSystemInstance* p = Particles(
        SimpleParticle({{"MaxEmissionCount", c.cap}, {"TimeEventEmissionCountPerSecond", c.perSecond}}));
    // One second is enough to fill up at the lowest rate here, 150000. The particles live 100 s,
    // so none has died by the second update, which must add nothing.
    p->Update(1.0f);
    EXPECT_EQ(p->GetParticleCount(), CParticleSystemInstance::kMaxLiveParticles);
    p->Update(1.0f);
    EXPECT_EQ(p->GetParticleCount(), CParticleSystemInstance::kMaxLiveParticles);
    // Their memory goes back before the next case.
    CParticleSystemInstance::Delete(p);
    // Particles put this system at the end of the list, so pop_back drops exactly the pointer just
    // deleted and TearDown won't delete it again.
    particles_.pop_back();
  }
}

TEST_F(EffectElementsTest, CyclesAndLoopsDecideWhenTheElementEnds) {
  // An element outlives its last cycle while particles remain. One cycle of 1 s takes ten steps
  // and the 0.25 s life adds two more, so step 12 is the last alive; two cycles give 20 + 2 = 22.
  // A cycle of 0.05 s is over within the first step, hence 0.
  struct Case {
    const char* name;
    Changes emitter;
    int lastAliveStep;  // -1: still alive after every step
  };
  // Steps of 0.1 s; particles live 0.25 s at 10 per second.
  const Case cases[] = {
      {"one cycle without loop", {{"CycleLength", "1"}, {"CycleLoopEnable", "0"}}, 12},
      {"loop count 2", {{"CycleLength", "1"}, {"CycleLoopEnable", "1"}, {"LoopCount", "2"}}, 22},
      {"loop count 0 loops without end",
       {{"CycleLength", "1"}, {"CycleLoopEnable", "1"}, {"LoopCount", "0"}},
       -1},
      // Such a cycle would never run out; it counts as missing (0.05 s).
      {"a cycle length that is not a number", {{"CycleLength", "nan"}, {"CycleLoopEnable", "0"}}, 0},
      {"an infinite cycle length", {{"CycleLength", "inf"}, {"CycleLoopEnable", "0"}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Changes emitter = c.emitter;
    emitter["TimeEventLifeTime"] = "0 0.25";
    emitter["TimeEventEmissionCountPerSecond"] = "0 10";
    CParticleSystemInstance* p = Particles(SimpleParticle(emitter));
    // Stays -1 if no update returns false in 60 steps, which is 6 s or six cycles of the endless
    // case.
    int lastAlive = -1;
    for (int step = 1; step <= 60; ++step)
      if (!p->Update(0.1f)) {
        lastAlive = step - 1;
        break;
      }
    EXPECT_EQ(lastAlive, c.lastAliveStep);
    if (lastAlive >= 0) {
      EXPECT_EQ(p->GetParticleCount(), 0);
    }
  }
}

TEST_F(EffectElementsTest, AirResistanceHalvesTheVelocityOnEveryStepWhateverItsLength) {
  // Resistance acts per update and ignores elapsed time: 10 becomes 5 after a step of 0.01 s and
  // 2.5 after one of 0.3 s. The update that emits the particle leaves its velocity at the full 10.
  CParticleSystemInstance* p = Particles(SimpleParticle({}, {{"TimeEventAirResistance", "0 0.5"}}));
  p->Update(0.05f);
  CParticleInstance* particle = First(p);
  ASSERT_NE(particle, nullptr);
  const float v0 = particle->m_v3Velocity.z;
  EXPECT_FLOAT_EQ(v0, 10.0f);
  for (float step : {0.01f, 0.3f}) {
    const float before = particle->m_v3Velocity.z;
    p->SetDeactive();
    p->Update(step);
    EXPECT_FLOAT_EQ(particle->m_v3Velocity.z, before * 0.5f);
  }
}

TEST_F(EffectElementsTest, TextureAnimationSteps) {
  // Running past the end restarts at 0 and does not wrap by the remainder: from frame 3, 0.25 s at
  // a delay of 0.1 s is two frames on, which would be 5, and gives 0, not 5 - 4 = 1. The unused
  // 0.05 s is kept for the next step.
  struct Case {
    const char* name;
    Changes particle;
    uint8_t startFrame;
    float step;
    uint8_t frame;
    float frameTimeLeft;
  };
  const std::string fourTextures = "a.dds b.dds c.dds d.dds";
  const Case cases[] = {
      {"forward past the end goes to 0", {{"TexAniType", "1"}, {"TexAniDelay", "0.1"}}, 3, 0.25f, 0, 0.05f},
      {"backward from 0 lands on the last", {{"TexAniType", "2"}, {"TexAniDelay", "0.1"}}, 0, 0.1f, 3, 0.0f},
      {"delay 0 moves one frame per step", {{"TexAniType", "1"}, {"TexAniDelay", "0"}}, 1, 5.0f, 2, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Changes particle = c.particle;
    particle["TextureFiles"] = fourTextures;
    CParticleSystemInstance* p = Particles(SimpleParticle({}, particle));
    p->Update(0.05f);
    CParticleInstance* first = First(p);
    ASSERT_NE(first, nullptr);
    // Frame and frame time are set by hand after emission so that the case starts from a known
    // state, and the particle is then updated directly, without emission by its system.
    first->m_byFrameIndex = c.startFrame;
    first->m_fLastFrameTime = 0.0f;
    ASSERT_TRUE(first->Update(c.step, 0.0f));
    EXPECT_EQ(first->m_byFrameIndex, c.frame);
    EXPECT_NEAR(first->m_fLastFrameTime, c.frameTimeLeft, 1e-5f);
  }
}

TEST_F(EffectElementsTest, ParticlesMoveToTheBucketOfTheirFrame) {
  CParticleSystemInstance* p = Particles(
      SimpleParticle({}, {{"TexAniType", "1"}, {"TexAniDelay", "0.1"}, {"TextureFiles", "a.dds b.dds"}}));
  p->Update(0.05f);  // one particle, frame 0
  ASSERT_EQ(p->GetBuckets()[0].size(), 1u);
  // Emission has to stop here: the next 0.1 s would otherwise have 3 new particles due, and bucket
  // 0 would not be empty. Existing particles keep being updated.
  p->SetDeactive();
  p->Update(0.1f);
  EXPECT_EQ(p->GetBuckets()[0].size(), 0u);
  EXPECT_EQ(p->GetBuckets()[1].size(), 1u);
}

TEST_F(EffectElementsTest, EmptyTablesAndUnusableTexturesStartWhiteAtFullSizeAndDrawNothing) {
  // Scale and colour tables written as lists without items, and a texture no image kind serves: the
  // element emits but has no frame to draw.
  Changes particle = {{"TextureFiles", "not_an_image.txt"}};
  std::string lists;
  for (const char* key : {"TimeEventScaleX", "TimeEventScaleY", "TimeEventColorRed", "TimeEventColorGreen",
                          "TimeEventColorBlue", "TimeEventAlpha"}) {
    particle[key] = "";
    lists += std::string("\tList ") + key + "\n\t{\n\t}\n";
  }
  CParticleSystemInstance* p = Particles(SimpleParticle({}, particle, "", lists));
  // The script that Particles has just loaded is the last one in data_. The reference stays valid
  // until TearDown.
  const CParticleProperty& property = *data_.back()->GetParticlePointer(0)->GetParticlePropertyPointer();
  // Without these checks the test could pass on tables that hold the value 1 and prove nothing
  // about empty ones. The four colour channels share one table.
  ASSERT_TRUE(property.m_TimeEventScaleX.empty());
  ASSERT_TRUE(property.m_TimeEventScaleY.empty());
  ASSERT_TRUE(property.m_TimeEventColor.empty());
  p->Update(0.1f);
  CParticleInstance* first = First(p);
  ASSERT_NE(first, nullptr);
  // At its start and after steps of its own.
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(first->m_v2Scale, D3DXVECTOR2(1.0f, 1.0f));
    EXPECT_EQ(first->m_dcColor, D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f));
    p->Update(0.1f);
  }
  // A particle is alive at this point, so an unchanged mark shows that the missing frame, not a
  // missing particle, keeps Render from drawing.
  const size_t draws = scene_.fake().DrawMark();
  p->Render();
  EXPECT_EQ(scene_.fake().DrawMark(), draws);
}

TEST_F(EffectElementsTest, TextureFactorPacksClampedChannels) {
  // The bytes are alpha, red, green, blue. Red 1.2 clamps to FF, blue -0.1 to 00, and green 0.5 x
  // 255 = 127.5 rounds up to 80 hex; cutting off would give 7F. Likewise alpha 0.25 is 63.75, so
  // 40 hex.
  EXPECT_EQ(NerimEffect_PackColor(D3DXCOLOR(1.2f, 0.5f, -0.1f, 1.0f)), 0xFFFF8000u);
  EXPECT_EQ(NerimEffect_PackColor(D3DXCOLOR(0.0f, 0.0f, 0.0f, 0.25f)), 0x40000000u);
}

TEST_F(EffectElementsTest, FrameClockPassesAndLimits) {
  // The pairs of cases sit on both sides of the end: ten frames of 0.1 s are still running after 9
  // updates and over after 10. A loop count of 2 means two passes in all, 20 updates, not two
  // repeats after the first.
  struct Case {
    const char* name;
    int loop, loopCount;
    float frameTime;
    int updates;  // of 0.1 s
    bool activeAfter;
  };
  const Case cases[] = {
      {"ten frames without loop live one second", 0, 0, 0.1f, 9, true},
      {"and end at the tenth update", 0, 0, 0.1f, 10, false},
      {"loop count 0 loops without end", 1, 0, 0.1f, 100, true},
      {"loop count 2 plays two passes", 1, 2, 0.1f, 19, true},
      {"two passes end at the twentieth update", 1, 2, 0.1f, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameController clock;
    clock.SetMaxFrame(10);
    clock.SetFrameTime(c.frameTime);
    clock.SetLoopFlag(c.loop);
    clock.SetLoopCount(c.loopCount);
    // The extra microsecond keeps float rounding from leaving the sum just short of a frame's end,
    // which would shift the result by one update.
    for (int i = 0; i < c.updates; ++i) clock.Update(0.1f + 1e-6f);
    EXPECT_EQ(clock.isActive(), c.activeAfter);
  }
  // A frame time of 0 advances 20 frames per update.
  CFrameController fast;
  // 100 frames leave room for the jump to 20, so neither the end nor a wrap can affect the result.
  fast.SetMaxFrame(100);
  fast.SetFrameTime(0.0f);
  fast.Update(0.01f);
  EXPECT_EQ(fast.GetCurrentFrame(), 20);
  // Below the start frame the clock is inactive.
  fast.SetStartFrame(3);
  EXPECT_FALSE(fast.isActive(2));
  EXPECT_TRUE(fast.isActive(3));
}

TEST_F(EffectElementsTest, MeshElementLivesWhileItsAnimationsRun) {
  MdeFile file;
  file.meshes.push_back(
      MdeMesh{"ring", "ring.dds", {MdeTriangleFrame(), MdeTriangleFrame(), MdeTriangleFrame()}});
  const std::vector<uint8_t> bytes = WriteEffectMesh(file);
  // The mesh must be in place before the script that names it is loaded. The script says just
  // "ring.mde", and both files are in fx.
  scene_.world().dir().write("fx/ring.mde", std::string(bytes.begin(), bytes.end()));
  // Three frames at 0.1 s give three updates that report alive, and the fourth returns false. In
  // the second case no texture animation is active at frame 0, and the element ends at once
  // instead of waiting for frame 3.
  struct Case {
    const char* name;
    Changes group, element;
    int aliveUpdates;  // updates of 0.1 s that report alive before the first false
  };
  const Case cases[] = {
      {"three frames without loop",
       {{"MeshAnimationLoopEnable", "0"}, {"MeshAnimationFrameDelay", "0.1"}},
       {{"TextureAnimationStartFrame", "0"}},
       3},
      {"the only texture animation starts at frame 3",
       {{"MeshAnimationLoopEnable", "0"}},
       {{"TextureAnimationStartFrame", "3"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Changes group = c.group;
    group["MeshFileName"] = "ring.mde";
    CEffectData* data = Load(MeshGroup(group, c.element));
    CEffectMeshInstance* mesh = CEffectMeshInstance::New();
    mesh->SetDataPointer(data->GetMeshPointer(0));
    // Counts the updates that returned true; the limit of 50 ends the loop if an element never
    // finishes.
    int alive = 0;
    while (alive < 50 && mesh->Update(0.1f + 1e-6f)) ++alive;
    EXPECT_EQ(alive, c.aliveUpdates);
    CEffectMeshInstance::Delete(mesh);
  }
}

TEST_F(EffectElementsTest, LightIndicesAreReusedLastFreedFirst) {
  // Indices start at 1 in a new scene. Freeing 2 and then 1 makes the next registrations return 1,
  // then 2, and with no freed index left the third gets the new index 4.
  CLightManager& lights = scene_.lights();
  D3DLIGHT9 record{};
  uint32_t a, b, c;
  lights.RegisterLight(LIGHT_TYPE_DYNAMIC, &a, record);
  lights.RegisterLight(LIGHT_TYPE_DYNAMIC, &b, record);
  lights.RegisterLight(LIGHT_TYPE_DYNAMIC, &c, record);
  EXPECT_EQ((std::vector<uint32_t>{a, b, c}), (std::vector<uint32_t>{1, 2, 3}));
  const size_t mark = scene_.fake().Mark();
  lights.DeleteLight(2);
  lights.DeleteLight(1);
  // Index 9 was never registered, so deleting it must not reach the device; the expected calls
  // below list 2 and 1 alone.
  lights.DeleteLight(9);
  EXPECT_EQ(scene_.fake().Since(mark, {"LightEnable"}),
            (std::vector<std::string>{"LightEnable(2,0)", "LightEnable(1,0)"}));
  uint32_t d, e, f;
  lights.RegisterLight(LIGHT_TYPE_DYNAMIC, &d, record);
  lights.RegisterLight(LIGHT_TYPE_DYNAMIC, &e, record);
  lights.RegisterLight(LIGHT_TYPE_DYNAMIC, &f, record);
  EXPECT_EQ((std::vector<uint32_t>{d, e, f}), (std::vector<uint32_t>{1, 2, 4}));
  // A setter with the stored value leaves the changed flag alone.
  CLight* light = lights.GetLight(4);
  ASSERT_NE(light, nullptr);
  light->SetRange(5.0f);
  // Clears whatever registration and the first SetRange left in the flag, so that a raised flag
  // can come just from the setter that follows.
  light->SetChanged(false);
  light->SetRange(5.0f);
  EXPECT_FALSE(light->isChanged());
  light->SetRange(6.0f);
  EXPECT_TRUE(light->isChanged());
}

TEST_F(EffectElementsTest, LightPassesEndTheLight) {
  // The update that reaches the end is itself the first false: 1 s is four steps of 0.25 s, so
  // three report alive, and three passes take twelve steps, so eleven do.
  struct Case {
    const char* name;
    Changes light;
    int aliveUpdates;  // updates of 0.25 s before the first false (-1: never within 40)
  };
  const Case cases[] = {
      {"duration 1 without loop", {{"Duration", "1"}, {"LoopFlag", "0"}}, 3},
      {"three passes", {{"Duration", "1"}, {"LoopFlag", "1"}, {"LoopCount", "3"}}, 11},
      {"loop count 0", {{"Duration", "1"}, {"LoopFlag", "1"}, {"LoopCount", "0"}}, -1},
      // Such a light would never end; the duration counts as missing (1 s).
      {"a duration that is not a number", {{"Duration", "nan"}, {"LoopFlag", "0"}}, 3},
      {"an infinite duration", {{"Duration", "inf"}, {"LoopFlag", "0"}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEffectData* data = Load(LightGroup(c.light));
    CLightInstance* light = CLightInstance::New();
    light->SetDataPointer(data->GetLightPointer(0));
    // SetDataPointer already registers the light with the manager, so the index is valid before
    // any update.
    const uint32_t index = light->GetLightIndex();
    EXPECT_NE(scene_.lights().GetLight(index), nullptr);
    int alive = -1;
    for (int i = 0; i < 40; ++i)
      if (!light->Update(0.25f)) {
        alive = i;
        break;
      }
    EXPECT_EQ(alive, c.aliveUpdates);
    if (alive >= 0) {
      // Ending gives the index back without waiting for Delete, and a finished light must stay
      // finished. For the endless case it is the Delete below that removes the light.
      EXPECT_EQ(scene_.lights().GetLight(index), nullptr);
      EXPECT_FALSE(light->Update(0.25f));
    }
    CLightInstance::Delete(light);
    EXPECT_EQ(scene_.lights().GetLight(index), nullptr);
  }
}

TEST_F(EffectElementsTest, EffectWithoutElementsDiesAtItsFirstUpdate) {
  // The script sets a radius but has no element groups. The effect counts as alive once it has its
  // data, and its first update finds nothing to keep it going.
  CEffectData* data = Load("BoundingSphereRadius 0\n");
  CEffectInstance* effect = CEffectInstance::New();
  effect->SetEffectDataPointer(data);
  EXPECT_TRUE(effect->isAlive());
  scene_.Step(16);
  effect->Update();
  EXPECT_FALSE(effect->isAlive());
  CEffectInstance::Delete(effect);
}

TEST_F(EffectElementsTest, BoundingSphereFollowsTheGlobalMatrixUnrotated) {
  CEffectData* data = Load("BoundingSphereRadius 50\nBoundingSpherePosition 0 0 10\n");
  CEffectInstance* effect = CEffectInstance::New();
  effect->SetEffectDataPointer(data);
  D3DXMATRIX matrix;
  D3DXMatrixRotationZ(&matrix, 1.0f);
  // Set after the rotation call, which fills the whole matrix. The fourth row is the translation
  // in Direct3D's row-vector layout, so this moves the effect 100 along x.
  matrix._41 = 100.0f;
  effect->SetGlobalMatrix(matrix);
  D3DXVECTOR3 centre;
  float radius;
  EXPECT_TRUE(effect->GetBoundingSphere(centre, radius));
  // The script's centre (0, 0, 10) plus the translation (100, 0, 0) gives (100, 0, 10); the radius
  // is passed on as written.
  EXPECT_EQ(centre, D3DXVECTOR3(100.0f, 0.0f, 10.0f));
  EXPECT_EQ(radius, 50.0f);
  CEffectInstance::Delete(effect);
}

}  // namespace
