// Fly traces on the recording Direct3D 9 fake with a game clock stepped by hand: which positions a
// trail keeps, the ribbon's widths and orientation, segment culling and depth order, and the
// states a draw sets and puts back in their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "EffectScene.h"
#include "FlyTrace.h"
#include "StateManager.h"

namespace {

using namespace nerim::test;

using Vertex = CFlyTrace::TFlyVertex;

TFlyingAttachData Tail(float length, float size, bool rect, uint32_t color = 0x80FF4020u) {
  TFlyingAttachData data;
  data.iType = TFlyingAttachData::TYPE_EFFECT;
  data.iFlyType = TFlyingAttachData::FLY_TYPE_AT_PROJECTILE;
  data.bHasTail = true;
  data.dwTailColor = color;
  data.fTailLength = length;
  data.fTailSize = size;
  data.bRectShape = rect;
  return data;
}

float Distance(const Vertex& v, const D3DXVECTOR3& p) {
  return std::sqrt((v.x - p.x) * (v.x - p.x) + (v.y - p.y) * (v.y - p.y) + (v.z - p.z) * (v.z - p.z));
}

class FlyTraceTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    trace_ = CFlyTrace::New();
    ASSERT_TRUE(CStateManager::Instance().BeginScene());
  }
  void TearDown() override {
    if (CStateManager::ms_singleton) CStateManager::Instance().EndScene();
    CFlyTrace::Delete(trace_);
    CFlyTrace::DestroySystem();
  }
  // Records each position, stepping the clock by stepMs before every one after the first.
  void Record(const std::vector<D3DXVECTOR3>& positions, uint32_t stepMs) {
    for (size_t i = 0; i < positions.size(); ++i) {
      if (i > 0) scene_.Step(stepMs);
      trace_->UpdateNewPosition(positions[i]);
    }
  }
  // The segments one Render draws, each six vertices, in draw order.
  std::vector<std::vector<Vertex>> Render() {
    const size_t mark = scene_.fake().DrawMark();
    trace_->Render();
    std::vector<std::vector<Vertex>> segments;
    const auto& draws = scene_.fake().draws();
    for (size_t i = mark; i < draws.size(); ++i) {
      const d3d9fake::Draw& draw = draws[i];
      EXPECT_EQ(draw.type, D3DPT_TRIANGLESTRIP);
      EXPECT_EQ(draw.stride, 24u);
      EXPECT_EQ(draw.vertices.size(), 6 * sizeof(Vertex));
      std::vector<Vertex> vertices(draw.vertices.size() / sizeof(Vertex));
      std::memcpy(vertices.data(), draw.vertices.data(), vertices.size() * sizeof(Vertex));
      segments.push_back(vertices);
    }
    return segments;
  }

  EffectScene scene_;
  CFlyTrace* trace_ = nullptr;
};

// The camera looks from (0, -500, 0) toward the origin; a trail along x at y = 0 faces it.
TEST_F(FlyTraceTest, KeepsPositionsYoungerThanItsLengthAndDrawsTheirSegments) {
  struct Case {
    const char* name;
    float length;
    uint32_t stepMs;
    int recorded;
    size_t kept;
  };
  const Case kCases[] = {
      {"a position exactly length old stays", 0.2f, 100, 5, 3},
      {"a quarter second at 0.1 s keeps ages 0, 0.1 and 0.2", 0.25f, 100, 5, 3},
      {"a long trail keeps everything", 10.0f, 100, 5, 5},
      {"a trail of no length keeps the newest only", 0.0f, 100, 4, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    trace_->Clear();
    trace_->Create(Tail(c.length, 5.0f, false));
    std::vector<D3DXVECTOR3> positions;
    for (int i = 0; i < c.recorded; ++i) positions.emplace_back(-20.0f * static_cast<float>(i), 0.0f, 0.0f);
    Record(positions, c.stepMs);
    const auto& kept = trace_->GetPositions();
    ASSERT_EQ(kept.size(), c.kept);
    EXPECT_FLOAT_EQ(kept.front().second.x, positions.back().x);  // newest at the front
    for (size_t i = 1; i < kept.size(); ++i) EXPECT_LT(kept[i].first, kept[i - 1].first);
    EXPECT_EQ(Render().size(), c.kept - 1);
  }
}

TEST_F(FlyTraceTest, NarrowsWithAgeToNothingAtItsLengthUnlessRectangular) {
  struct Case {
    const char* name;
    bool rect;
    float newerHalfWidth, olderHalfWidth;
  };
  // Two positions 0.25 s apart with a length of 0.25 s: the older one is exactly length old.
  const Case kCases[] = {
      {"narrowing", false, 8.0f, 0.0f},
      {"rectangular", true, 8.0f, 8.0f},
  };
  const D3DXVECTOR3 older(0.0f, 0.0f, 0.0f), newer(40.0f, 0.0f, 0.0f);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    trace_->Clear();
    trace_->Create(Tail(0.25f, 8.0f, c.rect));
    Record({older, newer}, 250);
    const auto segments = Render();
    ASSERT_EQ(segments.size(), 1u);
    const std::vector<Vertex>& v = segments[0];
    // The first three vertices sit around the newer position, the last three around the older.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(Distance(v[i], newer), c.newerHalfWidth, 1e-3f) << i;
    for (int i = 3; i < 6; ++i) EXPECT_NEAR(Distance(v[i], older), c.olderHalfWidth, 1e-3f) << i;
    for (const Vertex& vertex : v) {
      // Flat in the plane facing the camera, in the trail colour.
      EXPECT_NEAR(vertex.y, 0.0f, 1e-4f);
      EXPECT_EQ(vertex.color, 0x80FF4020u);
    }
    // The tip of each end points along the segment, the sides across it.
    EXPECT_NEAR(v[0].x, newer.x + c.newerHalfWidth, 1e-3f);
    EXPECT_NEAR(std::fabs(v[1].z), c.newerHalfWidth, 1e-3f);
    EXPECT_NEAR(v[1].z, -v[2].z, 1e-4f);
    const float texture[6][2] = {{0, 0}, {0, 0.5f}, {0.5f, 0}, {0.5f, 1}, {1, 0.5f}, {1, 1}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(v[i].u, texture[i][0]) << i;
      EXPECT_EQ(v[i].v, texture[i][1]) << i;
    }
  }
}

TEST_F(FlyTraceTest, SkipsSegmentsOutOfViewAndDrawsTheRestNearestFirst) {
  trace_->Create(Tail(10.0f, 4.0f, true));
  // Away from the camera, then behind it: the last segment lies behind the eye.
  Record({{0.0f, 300.0f, 0.0f},
          {0.0f, 200.0f, 0.0f},
          {0.0f, 100.0f, 0.0f},
          {0.0f, 0.0f, 0.0f},
          {0.0f, -900.0f, 0.0f},
          {0.0f, -1000.0f, 0.0f}},
         50);
  const auto segments = Render();
  // Five pairs; (0 -> -900) still reaches into the view, (-900 -> -1000) lies behind the eye.
  ASSERT_EQ(segments.size(), 4u);
  // The depth of a segment is its newer end's distance along the view (y + 500); the newer end is
  // the middle of the second and third vertices.
  std::vector<float> depths;
  for (const auto& segment : segments) depths.push_back((segment[1].y + segment[2].y) / 2.0f + 500.0f);
  const std::vector<float> expected = {-400.0f, 500.0f, 600.0f, 700.0f};
  ASSERT_EQ(depths.size(), expected.size());
  for (size_t i = 0; i < depths.size(); ++i) EXPECT_NEAR(depths[i], expected[i], 1e-3f) << i;
}

TEST_F(FlyTraceTest, SegmentsWithAPointThatIsNotFiniteAreSkippedAndTheRestSorted) {
  trace_->Create(Tail(10.0f, 4.0f, true));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Newest last; each bad point spoils the two segments it ends. Enough segments for the sort to
  // take its general path.
  std::vector<D3DXVECTOR3> positions;
  for (int i = 0; i < 40; ++i) {
    const float y = 400.0f - 10.0f * static_cast<float>(i);
    if (i % 5 == 2)
      positions.emplace_back(0.0f, nan, 0.0f);
    else if (i % 5 == 4)
      positions.emplace_back(inf, y, 0.0f);
    else
      positions.emplace_back(0.0f, y, 0.0f);
  }
  Record(positions, 10);
  const auto segments = Render();
  // Of 39 segments, those between two good points: i % 5 == 0 -> 1 only.
  ASSERT_EQ(segments.size(), 8u);
  float previous = -std::numeric_limits<float>::infinity();
  for (const auto& segment : segments) {
    for (const Vertex& v : segment) {
      EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    }
    const float depth = (segment[1].y + segment[2].y) / 2.0f + 500.0f;
    EXPECT_GE(depth, previous);
    previous = depth;
  }
}

TEST_F(FlyTraceTest, FewerThanTwoPositionsDrawNothingAndTouchNoState) {
  trace_->Create(Tail(1.0f, 4.0f, false));
  size_t mark = scene_.fake().Mark();
  EXPECT_TRUE(Render().empty());
  trace_->UpdateNewPosition({0.0f, 0.0f, 0.0f});
  EXPECT_TRUE(Render().empty());
  EXPECT_TRUE(scene_.fake().Since(mark).empty()) << "a lone position touches no state";

  scene_.Step(100);
  trace_->UpdateNewPosition({10.0f, 0.0f, 0.0f});
  EXPECT_EQ(Render().size(), 1u);
}

TEST_F(FlyTraceTest, SetsItsStatesAndPutsThemBackInOrder) {
  CStateManager& state = CStateManager::Instance();
  // Values other than the trail's, so that every set and restore reaches the device.
  const std::pair<D3DRENDERSTATETYPE, DWORD> before[] = {
      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},        {D3DRS_CULLMODE, D3DCULL_CCW},
      {D3DRS_ALPHABLENDENABLE, FALSE},        {D3DRS_SRCBLEND, D3DBLEND_ONE},
      {D3DRS_DESTBLEND, D3DBLEND_ZERO},       {D3DRS_ALPHATESTENABLE, FALSE},
      {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_ALPHAREF, 17},
      {D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT},
  };
  for (const auto& [type, value] : before) state.SetRenderState(type, value);
  state.SetRenderState(D3DRS_LIGHTING, TRUE);
  D3DXMATRIX world;
  D3DXMatrixTranslation(&world, 1.0f, 2.0f, 3.0f);
  state.SetTransform(D3DTS_WORLD, &world);

  trace_->Create(Tail(1.0f, 4.0f, false));
  Record({{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}}, 100);
  const size_t mark = scene_.fake().Mark();
  ASSERT_EQ(Render().size(), 1u);
  const std::vector<std::string> calls =
      scene_.fake().Since(mark, {"SetRenderState", "SetTransform", "SetFVF", "DrawPrimitiveUP"});

  // While drawing: the trail's states, its vertex format and the identity world.
  size_t draw = 0;
  while (draw < calls.size() && calls[draw].rfind("DrawPrimitiveUP", 0) != 0) ++draw;
  ASSERT_LT(draw, calls.size());
  const std::vector<std::string> setBeforeDraw(calls.begin(), calls.begin() + static_cast<long>(draw));
  for (const char* expected :
       {"SetRenderState(23,2)", "SetRenderState(22,1)", "SetRenderState(27,1)", "SetRenderState(19,5)",
        "SetRenderState(20,2)", "SetRenderState(15,1)", "SetRenderState(25,5)", "SetRenderState(24,0)",
        "SetRenderState(171,1)", "SetRenderState(137,0)", "SetFVF(322)"}) {
    EXPECT_NE(std::find(setBeforeDraw.begin(), setBeforeDraw.end(), expected), setBeforeDraw.end())
        << expected;
  }

  // After it, the saved ones come back in their order.
  std::vector<std::string> after(calls.begin() + static_cast<long>(draw) + 1, calls.end());
  for (std::string& call : after)
    if (call.rfind("SetTransform(256", 0) == 0) call = "SetTransform(world)";
  const std::vector<std::string> expected = {
      "SetRenderState(20,1)", "SetRenderState(19,2)",  "SetRenderState(27,0)",  "SetRenderState(22,3)",
      "SetTransform(world)",  "SetRenderState(23,4)",  "SetRenderState(171,2)", "SetRenderState(15,0)",
      "SetRenderState(25,7)", "SetRenderState(24,17)",
  };
  EXPECT_EQ(after, expected);
  const d3d9fake::DeviceState& device = scene_.fake().device()->state();
  for (const auto& [type, value] : before) EXPECT_EQ(device.renderStates[type], value) << type;
  EXPECT_EQ(std::memcmp(&device.world, &world, sizeof(D3DMATRIX)), 0);
}

TEST_F(FlyTraceTest, DeleteEmptiesTheTrailForItsNextUse) {
  trace_->Create(Tail(1.0f, 4.0f, true));
  Record({{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}}, 100);
  CFlyTrace::Delete(trace_);
  trace_ = CFlyTrace::New();
  EXPECT_TRUE(trace_->GetPositions().empty());
  EXPECT_FALSE(trace_->IsRectShape());
  EXPECT_EQ(trace_->GetColor(), 0u);
  EXPECT_EQ(trace_->GetSize(), 0.0f);
  EXPECT_EQ(trace_->GetTailLength(), 0.0f);
  CFlyTrace::Delete(nullptr);
}

}  // namespace
