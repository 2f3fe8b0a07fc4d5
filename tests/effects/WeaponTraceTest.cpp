// Weapon trails on the recording Direct3D 9 fake with a game clock stepped by hand, bound to a thing
// instance of a weapon model written by the .gr2 writer (one bone, one rigid mesh with a box): the
// binding and its refusals, sampling and ageing, the curve through the samples, the strip's
// vertices and colours, the image every trail uses, and the draw with its states put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "EffectScene.h"
#include "GraphicThing.h"
#include "GraphicThingInstance.h"
#include "ModelResourceKinds.h"
#include "StateManager.h"
#include "WeaponTrace.h"
#include "writers/GrannyFileWriter.h"

namespace {

using namespace nerim::test;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A weapon: a one-bone skeleton ("grip" at `grip`) and a triangle bound to it whose box runs from
// boxMin to boxMax in the bone's space.
gr2::File WeaponFile(std::array<float, 3> grip, std::array<float, 3> boxMin, std::array<float, 3> boxMax,
                     std::array<float, 4> orientation = {0, 0, 0, 1}) {
  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  gr2::Bone bone{"grip"};
  bone.local.position = grip;
  bone.local.orientation = orientation;
  file.skeletons.push_back({"weapon skeleton", {bone}});
  file.materials.push_back({"blade", std::nullopt, {}});
  gr2::Mesh blade{"blade", rigid};
  for (const auto& corner : {std::array<double, 3>{0, 0, 0}, {0, 1, 0}, {0, 0, 1}})
    blade.vertices.push_back({{"Position", {corner[0], corner[1], corner[2]}},
                              {"Normal", {0, 0, -1}},
                              {"TextureCoordinates0", {0, 0}}});
  blade.indices = {0, 1, 2};
  blade.groups = {{0, 0, 1}};
  blade.materials = {0};
  blade.bones = {{"grip", boxMin, boxMax}};
  file.meshes = {blade};
  file.models.push_back({"weapon", 0, {0}});
  return file;
}

// The model kinds must be in the factory table before the scene's resource owner is made.
struct ModelKinds {
  ModelKinds() { RegisterModelResourceKinds(); }
};

class WeaponTraceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    trace_ = CWeaponTrace::New();
  }
  void TearDown() override {
    CWeaponTrace::Delete(trace_);
    CWeaponTrace::DestroySystem();
    for (CGraphicThingInstance* weapon : weapons_) CGraphicThingInstance::Delete(weapon);
    for (CGraphicThing* thing : things_) thing->Release();
  }

  // A thing instance with the weapon model as part 0.
  CGraphicThingInstance* Weapon(const gr2::File& file) {
    const std::string name = "weapon" + std::to_string(things_.size()) + ".gr2";
    const std::vector<uint8_t> bytes = gr2::WriteFile(file);
    scene_.world().dir().write(name, std::string(bytes.begin(), bytes.end()));
    CResource* resource = scene_.world().resources().GetResourcePointer(name.c_str());
    EXPECT_TRUE(resource && resource->IsType(CGraphicThing::Type()));
    if (!resource || !resource->IsType(CGraphicThing::Type())) return nullptr;
    resource->AddReference();
    CGraphicThing* thing = static_cast<CGraphicThing*>(resource);
    things_.push_back(thing);
    CGraphicThingInstance* weapon = CGraphicThingInstance::New();
    weapons_.push_back(weapon);
    weapon->ReserveModelInstance(1);
    weapon->ReserveModelThing(1);
    weapon->RegisterModelThing(0, thing);
    EXPECT_TRUE(weapon->SetModelInstance(0, 0, 0));
    return weapon;
  }
  // The standard blade: grip at the origin, 100 long along z.
  CGraphicThingInstance* Blade() {
    return Weapon(WeaponFile({0, 0, 0}, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 100}));
  }

  // One frame: the clock moves on by ms, the trail takes the actor's position and updates.
  void Frame(uint32_t ms, const D3DXVECTOR3& position = {0, 0, 0}, float reach = 1.0f) {
    scene_.Step(ms);
    trace_->SetPosition(position.x, position.y, position.z);
    trace_->Update(reach);
  }

  static DWORD Alpha(const SPDTVertex& v) { return v.diffuse >> 24; }

  ModelKinds kinds_;
  EffectScene scene_;
  CWeaponTrace* trace_ = nullptr;
  std::vector<CGraphicThing*> things_;
  std::vector<CGraphicThingInstance*> weapons_;
};

TEST_F(WeaponTraceTest, BindsToAFiniteWeaponAndRefusesTheRest) {
  ASSERT_TRUE(trace_->SetWeaponInstance(Blade(), 0, "ignored"));
  // The farther box corner from the grip: (0.5, 0.5, 100).
  EXPECT_NEAR(trace_->GetBladeLength(), std::sqrt(0.5f * 0.5f * 2 + 100 * 100), 1e-3f);

  struct Case {
    const char* name;
    std::array<float, 3> grip, boxMin, boxMax;
    int part;
  };
  const Case kCases[] = {
      {"a grip that is not a number", {kNaN, 0, 0}, {-1, -1, 0}, {1, 1, 10}, 0},
      {"a box whose far corner lies past the float range", {3e38f, 0, 0}, {-1, -1, 0}, {3e38f, 1, 10}, 0},
      {"a box too large for its length", {0, 0, 0}, {-3e38f, -3e38f, -3e38f}, {3e38f, 3e38f, 3e38f}, 0},
      {"a part the instance does not have", {0, 0, 0}, {-1, -1, 0}, {1, 1, 10}, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CWeaponTrace* trace = CWeaponTrace::New();
    CGraphicThingInstance* weapon = Weapon(WeaponFile(c.grip, c.boxMin, c.boxMax));
    ASSERT_NE(weapon, nullptr);
    EXPECT_FALSE(trace->SetWeaponInstance(weapon, c.part, "grip"));
    // Nothing bound: recording takes no sample.
    trace->TurnOn();
    scene_.Step(20);
    trace->Update(1.0f);
    EXPECT_TRUE(trace->GetTipHistory().empty());
    CWeaponTrace::Delete(trace);
  }
  EXPECT_FALSE(trace_->SetWeaponInstance(nullptr, 0, "grip"));
}

TEST_F(WeaponTraceTest, TwoSamplesMakeAStripOfFourteenVerticesFadingAtTheTip) {
  ASSERT_TRUE(trace_->SetWeaponInstance(Blade(), 0, "grip"));
  trace_->TurnOn();
  Frame(20, {100, 0, 0});
  ASSERT_EQ(trace_->GetTipHistory().size(), 1u);
  trace_->BuildVertex();
  EXPECT_TRUE(trace_->GetVertices().empty()) << "one sample draws nothing";

  Frame(20, {0, 0, 0});
  ASSERT_EQ(trace_->GetBaseHistory().size(), 2u);
  trace_->BuildVertex();
  const std::vector<SPDTVertex>& v = trace_->GetVertices();
  // Seven points per curve (t = 0 to 0.018), tip and base interleaved.
  ASSERT_EQ(v.size(), 14u);
  const float length = trace_->GetBladeLength();
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const SPDTVertex& tip = v[2 * i];
    const SPDTVertex& base = v[2 * i + 1];
    const float t = 0.003f * static_cast<float>(i);
    // The actor moved from x = 100 to 0 in 0.02 s: two samples give a straight line back in time.
    EXPECT_NEAR(base.position.x, 100.0f * t / 0.02f, 1e-2f);
    EXPECT_NEAR(base.position.z, 0.0f, 1e-3f);
    EXPECT_NEAR(tip.position.x, base.position.x, 1e-2f);
    EXPECT_NEAR(tip.position.z, length, 1e-2f);
    EXPECT_EQ(base.texCoord.y, 1.0f);
    EXPECT_EQ(tip.texCoord.y, 0.0f);
    EXPECT_NEAR(tip.texCoord.x, t / 0.18f, 1e-5f);
    EXPECT_EQ(Alpha(base), 0u) << "the base edge is always transparent";
    EXPECT_EQ(base.diffuse & 0xFFFFFFu, 0x4DCCFFu);
    EXPECT_EQ(tip.diffuse & 0xFFFFFFu, 0x4DCCFFu);
    if (i > 0) {
      EXPECT_LT(Alpha(tip), Alpha(v[2 * i - 2]));
    }
  }
  EXPECT_EQ(Alpha(v[0]), 77u) << "the newest tip is about 30 % opaque";
}

TEST_F(WeaponTraceTest, TheCurvePassesThroughEverySampleAndKeepsASteadySwingStraight) {
  ASSERT_TRUE(trace_->SetWeaponInstance(Blade(), 0, "grip"));
  trace_->TurnOn();
  // Five samples 31 ms apart at a steady 30 units per frame along y.
  for (int i = 0; i < 5; ++i) Frame(31, {0, 30.0f * static_cast<float>(i), 0});
  ASSERT_EQ(trace_->GetBaseHistory().size(), 5u);
  trace_->BuildVertex();
  const std::vector<SPDTVertex>& v = trace_->GetVertices();
  // t = 0 to 0.123 in steps of 0.003: 42 points per curve.
  ASSERT_EQ(v.size(), 84u);
  for (size_t i = 0; i < v.size() / 2; ++i) {
    const float t = 0.003f * static_cast<float>(i);
    EXPECT_NEAR(v[2 * i + 1].position.y, 120.0f - 30.0f * t / 0.031f, 0.05f) << i;
    EXPECT_NEAR(v[2 * i + 1].position.x, 0.0f, 1e-3f) << i;
  }
  // The tip fades out after about half the lifetime (t = 0.09).
  EXPECT_GT(Alpha(v[2 * 29]), 0u);
  EXPECT_EQ(Alpha(v[2 * 30]), 0u);

  // An uneven swing, samples 33 ms apart: the curve still meets each sample at its age.
  trace_->Clear();
  ASSERT_TRUE(trace_->SetWeaponInstance(weapons_.back(), 0, "grip"));
  trace_->TurnOn();
  const float ys[] = {0, 50, 20, 90};
  for (float y : ys) Frame(33, {0, y, 0});
  trace_->BuildVertex();
  // t = 0 to 0.099; whether the last one falls inside depends on the clock's rounding.
  ASSERT_GE(trace_->GetVertices().size(), 66u);
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const size_t point = 11 * k;  // t = 0.033 k
    EXPECT_NEAR(trace_->GetVertices()[2 * point + 1].position.y, ys[3 - k], 0.05f);
  }
}

// A blade held level (its bone turned a quarter about x) swings with the actor's rotation about
// the vertical; the base stays at the grip plus the actor's position.
TEST_F(WeaponTraceTest, TheTipFollowsTheBoneAndTheActorsRotation) {
  const float s = std::sqrt(0.5f);
  CGraphicThingInstance* weapon =
      Weapon(WeaponFile({0, 0, 5}, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 60}, {s, 0, 0, s}));
  ASSERT_TRUE(trace_->SetWeaponInstance(weapon, 0, "grip"));
  const float length = trace_->GetBladeLength();
  trace_->TurnOn();
  D3DXVECTOR3 level;  // the tip's offset from the base at rotation 0
  for (float rotation : {0.0f, 90.0f}) {
    SCOPED_TRACE(rotation);
    trace_->SetRotation(rotation);
    Frame(20, {1000, 2000, 0});
    const D3DXVECTOR3 base = trace_->GetBaseHistory().front().v3Position;
    const D3DXVECTOR3 tip = trace_->GetTipHistory().front().v3Position - base;
    EXPECT_NEAR(base.x, 1000.0f, 1e-3f);
    EXPECT_NEAR(base.y, 2000.0f, 1e-3f);
    EXPECT_NEAR(base.z, 5.0f, 1e-3f);
    EXPECT_NEAR(D3DXVec3Length(&tip), length, 1e-2f);
    EXPECT_NEAR(tip.z, 0.0f, 1e-2f) << "held level";
    if (rotation == 0.0f) {
      EXPECT_NEAR(std::fabs(tip.y), length, 1e-2f);
      level = tip;
    } else {
      // A quarter turn about z takes (0, y) to (-y, 0).
      EXPECT_NEAR(tip.x, -level.y, 1e-2f);
      EXPECT_NEAR(tip.y, 0.0f, 1e-2f);
    }
  }
  // A longer reach moves only the tip.
  Frame(20, {1000, 2000, 0}, 2.0f);
  const D3DXVECTOR3 reach =
      trace_->GetTipHistory().front().v3Position - trace_->GetBaseHistory().front().v3Position;
  EXPECT_NEAR(D3DXVec3Length(&reach), 2.0f * length, 2e-2f);
}

TEST_F(WeaponTraceTest, SamplesAgeOutAndCloseUpdatesAreIgnored) {
  ASSERT_TRUE(trace_->SetWeaponInstance(Blade(), 0, "grip"));
  trace_->TurnOn();
  Frame(20);
  Frame(20);
  ASSERT_EQ(trace_->GetTipHistory().size(), 2u);
  const float age = trace_->GetTipHistory().back().fAge;

  // The same millisecond: nothing moves, nothing is taken.
  Frame(0);
  ASSERT_EQ(trace_->GetTipHistory().size(), 2u);
  EXPECT_EQ(trace_->GetTipHistory().back().fAge, age);

  // A reach that is not a number takes no sample but the others still age.
  Frame(20, {0, 0, 0}, kNaN);
  EXPECT_EQ(trace_->GetTipHistory().size(), 2u);
  EXPECT_NEAR(trace_->GetTipHistory().back().fAge, age + 0.02f, 1e-4f);

  // Recording off: the trail shrinks and is gone within 0.18 s.
  trace_->TurnOff();
  size_t last = trace_->GetTipHistory().size();
  for (int frame = 0; frame < 9; ++frame) {
    Frame(20);
    EXPECT_LE(trace_->GetTipHistory().size(), last);
    EXPECT_EQ(trace_->GetTipHistory().size(), trace_->GetBaseHistory().size());
    last = trace_->GetTipHistory().size();
  }
  EXPECT_TRUE(trace_->GetTipHistory().empty());
}

TEST_F(WeaponTraceTest, EveryTrailUsesTheSameImage) {
  for (const char* name : {"lot_ade10-2.tga", "sword_glow.dds", ""}) {
    SCOPED_TRACE(name);
    CWeaponTrace* trace = CWeaponTrace::New();
    trace->SetTexture(name);
    const CGraphicImage* image = trace->GetImageInstance().GetGraphicImagePointer();
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->GetFileName(), "lot_ade10-2.tga");
    CWeaponTrace::Delete(trace);
  }
}

TEST_F(WeaponTraceTest, DrawsOneStripAndPutsItsStatesBack) {
  ASSERT_TRUE(trace_->SetWeaponInstance(Blade(), 0, "grip"));
  trace_->TurnOn();
  Frame(20, {10, 0, 0});
  ASSERT_TRUE(CStateManager::Instance().BeginScene());
  size_t draws = scene_.fake().DrawMark();
  trace_->Render();
  EXPECT_EQ(scene_.fake().DrawMark(), draws) << "one sample draws nothing";

  Frame(20);
  CStateManager& state = CStateManager::Instance();
  state.SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
  state.SetRenderState(D3DRS_ALPHAREF, 3);
  state.SetRenderState(D3DRS_LIGHTING, TRUE);
  state.SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
  const d3d9fake::DeviceState before = scene_.fake().device()->state();
  const size_t mark = scene_.fake().Mark();
  draws = scene_.fake().DrawMark();
  trace_->Render();
  ASSERT_EQ(scene_.fake().DrawMark(), draws + 1);
  const d3d9fake::Draw& draw = scene_.fake().draws().back();
  EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(draw.stride, 24u);
  ASSERT_EQ(draw.vertices.size(), 14 * sizeof(SPDTVertex));
  EXPECT_EQ(std::memcmp(draw.vertices.data(), trace_->GetVertices().data(), draw.vertices.size()), 0);
  EXPECT_EQ(draw.texture, "null") << "untextured by default";
  // The draw ran with depth writes and alpha test off, blending on, lighting off.
  const std::vector<std::string> calls = scene_.fake().Since(mark, {"SetRenderState", "DrawPrimitiveUP"});
  const std::vector<std::string> expectedBefore = {"SetRenderState(14,0)", "SetRenderState(24,17)",
                                                   "SetRenderState(137,0)"};
  for (const std::string& expected : expectedBefore)
    EXPECT_NE(std::find(calls.begin(), calls.end(), expected), calls.end()) << expected;

  state.EndScene();
  const d3d9fake::DeviceState& after = scene_.fake().device()->state();
  for (D3DRENDERSTATETYPE type :
       {D3DRS_CULLMODE, D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ALPHATESTENABLE,
        D3DRS_ALPHAREF, D3DRS_ALPHAFUNC, D3DRS_ZENABLE, D3DRS_ZFUNC, D3DRS_ZWRITEENABLE})
    EXPECT_EQ(after.renderStates[type], before.renderStates[type]) << type;
  EXPECT_EQ(after.renderStates[D3DRS_LIGHTING], static_cast<DWORD>(TRUE)) << "lighting is on again";
  EXPECT_EQ(after.fvf, before.fvf);
  EXPECT_EQ(std::memcmp(&after.world, &before.world, sizeof(D3DMATRIX)), 0);
  for (int stage = 0; stage < 2; ++stage)
    for (D3DTEXTURESTAGESTATETYPE type : {D3DTSS_COLOROP, D3DTSS_ALPHAOP})
      EXPECT_EQ(after.textureStageStates[stage][type], before.textureStageStates[stage][type]) << stage;
}

}  // namespace
