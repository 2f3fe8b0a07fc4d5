// One effect end to end on a game clock stepped by 100 ms and the recording Direct3D 9 fake: a particle
// element (30 per second, up to 300 alive), a mesh element with texture animation and a light.
// Particle counts per frame, the effect generator's first values, the draws of each pass, the texture
// factors, light indices and their reuse, and the frame in which the effect dies and is freed. Then an
// effect let die out (SetDeactive) while its particles live, and an effect's sounds by sound update.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "EffectManager.h"
#include "EffectScene.h"
#include "ParticleRenderer.h"
#include "SoundEngine.h"
#include "Utils.h"
#include "writers/EffectMeshWriter.h"
#include "writers/EffectScriptWriter.h"
#include "writers/SoundWriters.h"

namespace {

using namespace nerim::test;

constexpr uint32_t kStepMs = 100;

std::string FullEffect() {
  const std::string particle = ParticleGroup({{"EmitterShape", "0"},
                                              {"EmitterAdvancedType", "0"},
                                              {"EmittingDirection", "0 0 0"},
                                              {"TimeEventEmittingDirectionZ", "0 1"},
                                              {"TimeEventEmittingVelocity", "0 5"},
                                              {"TimeEventEmissionCountPerSecond", "0 30"},
                                              {"TimeEventLifeTime", "0 10.5"},
                                              {"MaxEmissionCount", "300"},
                                              {"CycleLength", "12"},
                                              {"CycleLoopEnable", "0"}},
                                             {{"AttachEnable", "0"},
                                              {"BillboardType", "0"},
                                              {"ColorOperationType", "4"},
                                              {"TexAniType", "0"},
                                              {"RotationType", "0"},
                                              {"TimeEventGravity", "0 0"},
                                              {"TimeEventAirResistance", "0 0"},
                                              {"TimeEventScaleX", "0 1"},
                                              {"TimeEventScaleY", "0 1"},
                                              {"TimeEventColorRed", "0 1"},
                                              {"TimeEventColorGreen", "0 0.5"},
                                              {"TimeEventColorBlue", "0 0"},
                                              {"TimeEventAlpha", "0 1"},
                                              {"TextureFiles", "spark.dds"}});
  const std::string mesh = MeshGroup(
      {{"MeshFileName", "ring.mde"}, {"MeshAnimationLoopEnable", "0"}, {"MeshAnimationFrameDelay", "0.1"}},
      {{"BillboardType", "0"},
       {"ColorOperationType", "4"},
       {"ColorFactor", "1 0.5 0 1"},
       {"TimeEventAlpha", "0 0.5"},
       {"TextureAnimationLoopEnable", "1"},
       {"TextureAnimationFrameDelay", "0.1"},
       {"TextureAnimationStartFrame", "0"}});
  const std::string light = LightGroup({{"Duration", "1"}, {"LoopFlag", "0"}});
  return "BoundingSphereRadius 0\n" + particle + mesh + light;
}

class EffectSceneTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    MdeFile file;
    std::vector<MdeFrame> frames(10, MdeTriangleFrame(0.5f));
    file.meshes.push_back(MdeMesh{"ring", "ring.ifl", frames});
    const std::vector<uint8_t> bytes = WriteEffectMesh(file);
    scene_.world().dir().write("fx/ring.mde", std::string(bytes.begin(), bytes.end()));
    scene_.world().dir().write("fx/ring.ifl", "a.dds\nb.dds\n");
    scene_.world().dir().write("fx/full.mse", FullEffect());
    ASSERT_TRUE(scene_.effects().RegisterEffect("fx/full.mse"));
  }
  unsigned Start() {
    const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
    return scene_.effects().CreateEffect("fx/full.mse", zero, zero);
  }
  void Frame() {
    scene_.Step(kStepMs);
    scene_.effects().Update();
    scene_.effects().UpdateSound();
  }
  // The draws of one Render: {stride 24 triangle lists, stride 20 strips, stride 20 lists}.
  std::vector<d3d9fake::Draw> Render() {
    const size_t mark = scene_.fake().DrawMark();
    scene_.effects().Render();
    const auto& draws = scene_.fake().draws();
    return std::vector<d3d9fake::Draw>(draws.begin() + static_cast<long>(mark), draws.end());
  }

  EffectScene scene_;
};

size_t CountDraws(const std::vector<d3d9fake::Draw>& draws, D3DPRIMITIVETYPE type, UINT stride) {
  size_t n = 0;
  for (const auto& d : draws) n += d.type == type && d.stride == stride;
  return n;
}

TEST_F(EffectSceneTest, OneEffectFromBirthToDeath) {
  CEffectManager& m = scene_.effects();
  const unsigned index = Start();
  CEffectInstance* effect = m.GetInstance(index);
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(effect->GetParticleInstances().size(), 1u);
  ASSERT_EQ(effect->GetMeshInstances().size(), 1u);
  ASSERT_EQ(effect->GetLightInstances().size(), 1u);
  CParticleSystemInstance* particles = effect->GetParticleInstances()[0];
  const uint32_t light = effect->GetLightInstances()[0]->GetLightIndex();
  EXPECT_EQ(light, 1u);

  // Other callers of the engine's own generator do not move the effect generator.
  frandom(0.0f, 1.0f);
  random_range(0, 9);

  int meshDrawFrames = 0;
  bool meshFactorSeen = false;
  int diedAt = -1;
  for (int frame = 1; frame <= 260 && diedAt < 0; ++frame) {
    const size_t mark = scene_.fake().Mark();
    Frame();
    if (!m.IsAliveEffect(index)) {
      diedAt = frame;
      break;
    }
    // 3 a frame while the cycle runs (the carry may move one to the next frame), capped at 300.
    const int count = particles->GetParticleCount();
    if (frame < 100) {
      EXPECT_GE(count, 3 * frame - 1) << frame;
      EXPECT_LE(count, 3 * frame) << frame;
    } else if (frame <= 105) {
      EXPECT_EQ(count, 300) << frame;
    }
    if (frame == 1) {
      // Each particle took one value of the effect generator (seed 1) for its starting rotation,
      // frandom(10, 350), in emission order.
      const int seeds[] = {16807, 282475249, 1622650073};
      ASSERT_GE(count, 2);
      int i = 0;
      for (CParticleInstance* p : particles->GetBuckets()[0]) {
        EXPECT_FLOAT_EQ(p->m_fRotation, 10.0f + static_cast<float>(seeds[i]) / 2147483648.0f * 340.0f) << i;
        if (++i == count) break;
      }
    }
    // The light lives its one second.
    EXPECT_EQ(scene_.lights().GetLight(light) != nullptr, frame < 10) << frame;

    const std::vector<d3d9fake::Draw> draws = Render();
    const size_t meshDraws = CountDraws(draws, D3DPT_TRIANGLELIST, 20);
    meshDrawFrames += meshDraws > 0;
    for (const std::string& call : scene_.fake().Since(mark, {"SetRenderState"}))
      meshFactorSeen |= call == "SetRenderState(60," + std::to_string(0x40FF8000u) + ")";
    if (frame == 100) {
      // 300 particles of one texture, batched: 256 quads, then 44, each vertex orange.
      EXPECT_EQ(CountDraws(draws, D3DPT_TRIANGLELIST, 24), 2u);
      EXPECT_EQ(CountDraws(draws, D3DPT_TRIANGLESTRIP, 20), 0u);
      size_t vertices = 0;
      for (const auto& d : draws) {
        if (d.stride != 24) continue;
        vertices += d.vertices.size() / 24;
        for (size_t v = 0; v + 24 <= d.vertices.size(); v += 24) {
          uint32_t colour;
          std::memcpy(&colour, d.vertices.data() + v + 12, 4);
          ASSERT_EQ(colour, 0xFFFF8000u);
        }
      }
      EXPECT_EQ(vertices, 1800u);
      // With the colour operation 2 every particle is one strip, its colour the texture factor.
      CParticleProperty* property =
          particles->GetBuckets().empty()
              ? nullptr
              : effect->GetEffectDataPointer()->GetParticlePointer(0)->GetParticlePropertyPointer();
      ASSERT_NE(property, nullptr);
      property->m_byColorOperationType = 2;
      const std::vector<d3d9fake::Draw> strips = Render();
      EXPECT_EQ(CountDraws(strips, D3DPT_TRIANGLESTRIP, 20), 300u);
      EXPECT_EQ(CountDraws(strips, D3DPT_TRIANGLELIST, 24), 0u);
      EXPECT_EQ(scene_.fake().device()->state().renderStates[D3DRS_TEXTUREFACTOR], 0xFFFF8000u);
      property->m_byColorOperationType = 4;
      EXPECT_FALSE(nerimParticleBatchEnabled);
    }
  }
  // The mesh plays its ten frames once. Deaths from 10.6 s free room under the cap until the cycle
  // ends at 12 s; those last particles live 10.5 s more.
  EXPECT_GE(meshDrawFrames, 9);
  EXPECT_LE(meshDrawFrames, 11);
  EXPECT_TRUE(meshFactorSeen);
  EXPECT_GE(diedAt, 225);
  EXPECT_LE(diedAt, 227);
  EXPECT_EQ(m.GetInstance(index), nullptr);
  EXPECT_EQ(m.GetInstanceCount(), 0u);
}

TEST_F(EffectSceneTest, LightIndicesOfConcurrentEffectsAndTheirReuse) {
  CEffectManager& m = scene_.effects();
  std::vector<unsigned> indices;
  std::vector<uint32_t> lights;
  for (int i = 0; i < 3; ++i) {
    indices.push_back(Start());
    lights.push_back(m.GetInstance(indices.back())->GetLightInstances()[0]->GetLightIndex());
  }
  EXPECT_EQ(lights, (std::vector<uint32_t>{1, 2, 3}));
  const size_t mark = scene_.fake().Mark();
  EXPECT_TRUE(m.DestroyEffectInstance(indices[1]));
  EXPECT_EQ(scene_.fake().Since(mark, {"LightEnable"}), (std::vector<std::string>{"LightEnable(2,0)"}));
  const unsigned next = Start();
  EXPECT_EQ(m.GetInstance(next)->GetLightInstances()[0]->GetLightIndex(), 2u);
}

TEST_F(EffectSceneTest, RenderPutsBackTheStatesItSaved) {
  const unsigned index = Start();
  Frame();
  const d3d9fake::DeviceState& before = scene_.fake().device()->state();
  const DWORD zwrite = before.renderStates[D3DRS_ZWRITEENABLE];
  const DWORD cull = before.renderStates[D3DRS_CULLMODE];
  const DWORD lighting = before.renderStates[D3DRS_LIGHTING];
  const DWORD fvf = before.fvf;
  ASSERT_FALSE(Render().empty());
  const d3d9fake::DeviceState& after = scene_.fake().device()->state();
  EXPECT_EQ(after.renderStates[D3DRS_ZWRITEENABLE], zwrite);
  EXPECT_EQ(after.renderStates[D3DRS_CULLMODE], cull);
  EXPECT_EQ(after.renderStates[D3DRS_LIGHTING], lighting);
  EXPECT_NE(after.fvf, NerimParticleBatch::kFVF);
  (void)fvf;
  (void)index;
}

TEST_F(EffectSceneTest, DeactivatedEffectsDieOutAsTheirElementsDecide) {
  // 10 particles a second living 0.5 s, and a light of 10 s; SetDeactive after 0.5 s. The light ends
  // at the next update and no particle is made from then on; a cycle that ends lets the effect die
  // once the cycle is over and its particles are gone, a cycle looping without end keeps it alive.
  struct Case {
    const char* name;
    std::map<std::string, std::string> emitter;
    int diesFrom, diesBy;  // the frame of death, within; 0: alive through frame 40
  };
  const Case cases[] = {
      {"a cycle of 2 s", {{"CycleLength", "2"}, {"CycleLoopEnable", "0"}}, 20, 21},
      {"a cycle looping without end",
       {{"CycleLength", "2"}, {"CycleLoopEnable", "1"}, {"LoopCount", "0"}},
       0,
       0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> emitter = {{"EmitterShape", "0"},
                                                  {"TimeEventEmissionCountPerSecond", "0 10"},
                                                  {"TimeEventLifeTime", "0 0.5"},
                                                  {"MaxEmissionCount", "100"}};
    for (const auto& change : c.emitter) emitter[change.first] = change.second;
    const std::string path = "fx/fade" + std::to_string(n++) + ".mse";
    scene_.world().dir().write(
        path, "BoundingSphereRadius 0\n" +
                  ParticleGroup(emitter, {{"AttachEnable", "0"}, {"TextureFiles", "a.dds"}}) +
                  LightGroup({{"Duration", "10"}, {"LoopFlag", "0"}}));
    CEffectManager& m = scene_.effects();
    ASSERT_TRUE(m.RegisterEffect(path.c_str()));
    const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
    const unsigned index = m.CreateEffect(path.c_str(), zero, zero);
    CEffectInstance* effect = m.GetInstance(index);
    ASSERT_NE(effect, nullptr);
    CParticleSystemInstance* particles = effect->GetParticleInstances()[0];
    const uint32_t light = effect->GetLightInstances()[0]->GetLightIndex();
    for (int frame = 1; frame <= 5; ++frame) Frame();
    const int live = particles->GetParticleCount();
    ASSERT_GE(live, 4);
    m.DeactiveEffectInstance(index);

    int diedAt = 0;
    int last = live;
    for (int frame = 6; frame <= 40 && diedAt == 0; ++frame) {
      Frame();
      if (!m.IsAliveEffect(index)) {
        diedAt = frame;
        break;
      }
      EXPECT_EQ(scene_.lights().GetLight(light), nullptr) << frame;
      const int count = particles->GetParticleCount();
      EXPECT_LE(count, last) << frame;  // none made
      if (frame >= 11) {
        EXPECT_EQ(count, 0) << frame;
      }
      last = count;
    }
    if (c.diesFrom == 0) {
      EXPECT_EQ(diedAt, 0);
      EXPECT_TRUE(m.DestroyEffectInstance(index));
    } else {
      EXPECT_GE(diedAt, c.diesFrom);
      EXPECT_LE(diedAt, c.diesBy);
      EXPECT_EQ(m.GetInstance(index), nullptr);
    }
  }
}

TEST_F(EffectSceneTest, SoundsPlayByTheirSoundFrameAtTheEffectsPlace) {
  // The effect's sound script is found by its path: "d:/tolv work/effect/boom.mse" has
  // "sound/effect/boom.mss". Frame 0 is the first UpdateSound; 0.5 s is frame 30 at 60 a second.
  const std::vector<uint8_t> tone = WriteWavTone(WavTone{5.0, 440.0, 8000, 0.5});
  scene_.world().dir().write("sound/boom.wav", std::string(tone.begin(), tone.end()));
  scene_.world().dir().write("sound/late.wav", std::string(tone.begin(), tone.end()));
  scene_.world().dir().write(
      "sound/effect/boom.mss",
      "SoundDataCount 2\nSoundData00 0 sound/boom.wav\nSoundData01 0.5 sound/late.wav\n");
  scene_.world().dir().write(
      "tolv work/effect/boom.mse",
      "BoundingSphereRadius 0\n" + LightGroup({{"Duration", "10"}, {"LoopFlag", "0"}}));
  SoundEngine sound;
  ASSERT_TRUE(sound.Initialize());
  auto playing = [&](const std::string& file) -> MaSoundInstance* {
    for (int i = 0; i < SoundEngine::kMax3DSounds; ++i) {
      MaSoundInstance& voice = sound.GetInstance3D(i);
      if (voice.IsInitialized() && voice.GetFileName() == file && voice.IsPlaying()) return &voice;
    }
    return nullptr;
  };

  CEffectManager& m = scene_.effects();
  ASSERT_TRUE(m.RegisterEffect("d:/tolv work/effect/boom.mse"));
  const unsigned index = m.CreateEffect("d:/tolv work/effect/boom.mse", D3DXVECTOR3(100.0f, 20.0f, 0.0f),
                                        D3DXVECTOR3(0.0f, 0.0f, 0.0f));
  ASSERT_NE(m.GetInstance(index), nullptr);
  EXPECT_EQ(m.GetInstance(index)->GetSoundFrame(), 0u);
  Frame();
  MaSoundInstance* boom = playing("sound/boom.wav");
  ASSERT_NE(boom, nullptr);
  const ma_vec3f at = ma_sound_get_position(boom->GetSound());
  EXPECT_FLOAT_EQ(at.x, 100.0f);
  EXPECT_FLOAT_EQ(at.y, 20.0f);
  EXPECT_FLOAT_EQ(at.z, 0.0f);
  EXPECT_EQ(playing("sound/late.wav"), nullptr);
  // The counter counts sound updates, not time.
  for (int update = 1; update < 30; ++update) {
    m.UpdateSound();
    ASSERT_EQ(playing("sound/late.wav"), nullptr) << update;
  }
  m.UpdateSound();
  EXPECT_NE(playing("sound/late.wav"), nullptr);
  EXPECT_EQ(m.GetInstance(index)->GetSoundFrame(), 31u);
  m.DeleteAllInstances();
}

}  // namespace
