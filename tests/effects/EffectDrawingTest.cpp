// How running effects draw, read from the recording Direct3D 9 fake: the quad axes of a particle by
// billboard type, rotation and stretch, the crossed quads of billboard types 4 and 5 (one strip per
// quad, or one batch), billboard types that draw nothing, and the mesh turned along its motion.
// The camera looks along +y from (0, -500, 0) with z up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "EffectManager.h"
#include "EffectScene.h"
#include "StateManager.h"
#include "writers/EffectMeshWriter.h"
#include "writers/EffectScriptWriter.h"

namespace {

using namespace nerim::test;
using Changes = std::map<std::string, std::string>;

constexpr float kHalfSize = 10.0f;

// One unrotated, unscaled white particle at the origin that lives long (two a step are due, one is
// allowed), with one texture, drawn one strip per quad (colour operation 2) unless the changes say
// otherwise.
std::string OneParticle(Changes emitter, Changes particle) {
  Changes e = {{"EmitterShape", "0"},
               {"EmitterAdvancedType", "0"},
               {"EmittingDirection", "0 0 0"},
               {"TimeEventEmittingAngularVelocity", "0 0"},
               {"TimeEventEmittingDirectionX", "0 0"},
               {"TimeEventEmittingDirectionY", "0 0"},
               {"TimeEventEmittingDirectionZ", "0 0"},
               {"TimeEventEmittingVelocity", "0 10"},
               {"TimeEventEmissionCountPerSecond", "0 20"},
               {"TimeEventLifeTime", "0 100"},
               {"MaxEmissionCount", "1"},
               {"CycleLength", "100"},
               {"CycleLoopEnable", "0"},
               {"TimeEventSizeX", "0 10"},
               {"TimeEventSizeY", "0 10"}};
  Changes p = {{"AttachEnable", "0"},
               {"BillboardType", "0"},
               {"StretchEnable", "0"},
               {"ColorOperationType", "2"},
               {"RotationType", "0"},
               {"RotationRandomStartingBegin", "0"},
               {"RotationRandomStartingEnd", "0"},
               {"TexAniType", "0"},
               {"TimeEventGravity", "0 0"},
               {"TimeEventAirResistance", "0 0"},
               {"TimeEventScaleX", "0 1"},
               {"TimeEventScaleY", "0 1"},
               {"TimeEventColorRed", "0 1"},
               {"TimeEventColorGreen", "0 1"},
               {"TimeEventColorBlue", "0 1"},
               {"TimeEventAlpha", "0 1"},
               {"TextureFiles", "spark.dds"}};
  for (auto& c : emitter) e[c.first] = c.second;
  for (auto& c : particle) p[c.first] = c.second;
  return "BoundingSphereRadius 0\n" + ParticleGroup(e, p);
}

// The four corners of a quad, in quad order.
struct Quad {
  D3DXVECTOR3 corner[4];
  // Side and up axes of unit length from the corners: P - hU - wS, P - hU + wS, P + hU - wS, ...
  D3DXVECTOR3 Side() const { return (corner[1] - corner[0]) / (2.0f * kHalfSize); }
  D3DXVECTOR3 Up() const { return (corner[2] - corner[0]) / (2.0f * kHalfSize); }
};

D3DXVECTOR3 Position(const std::vector<uint8_t>& bytes, size_t vertex, size_t stride) {
  D3DXVECTOR3 v;
  std::memcpy(&v, bytes.data() + vertex * stride, sizeof v);
  return v;
}

// The quads of a pass: from strips of four vertices, or from batches of six per quad (0, 1, 2, 2, 1, 3).
std::vector<Quad> QuadsOf(const std::vector<d3d9fake::Draw>& draws) {
  std::vector<Quad> quads;
  for (const auto& d : draws) {
    if (d.type == D3DPT_TRIANGLESTRIP && d.stride == 20 && d.vertices.size() == 80) {
      Quad q;
      for (size_t i = 0; i < 4; ++i) q.corner[i] = Position(d.vertices, i, 20);
      quads.push_back(q);
    } else if (d.type == D3DPT_TRIANGLELIST && d.stride == 24) {
      for (size_t first = 0; first + 6 <= d.vertices.size() / 24; first += 6) {
        Quad q;
        const size_t order[4] = {0, 1, 2, 5};
        for (size_t i = 0; i < 4; ++i) q.corner[i] = Position(d.vertices, first + order[i], 24);
        quads.push_back(q);
      }
    }
  }
  return quads;
}

// Turned about the world Z axis by yaw radians.
D3DXVECTOR3 Yawed(const D3DXVECTOR3& v, float yaw) {
  return D3DXVECTOR3(v.x * std::cos(yaw) - v.y * std::sin(yaw), v.y * std::cos(yaw) + v.x * std::sin(yaw),
                     v.z);
}

void ExpectNear(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class EffectDrawingTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scene_.created()); }

  // Starts the effect and runs one 100 ms frame: its one particle is emitted.
  CEffectInstance* Start(const std::string& text) {
    const std::string name = "fx/d" + std::to_string(count_++) + ".mse";
    scene_.world().dir().write(name, text);
    EXPECT_TRUE(scene_.effects().RegisterEffect(name.c_str()));
    const D3DXVECTOR3 zero(0.0f, 0.0f, 0.0f);
    index_ = scene_.effects().CreateEffect(name.c_str(), zero, zero);
    Frame();
    return scene_.effects().GetInstance(index_);
  }
  void Frame() {
    scene_.Step(100);
    CTimer::Instance().Advance();
    scene_.effects().Update();
  }
  std::vector<d3d9fake::Draw> Render() {
    const size_t mark = scene_.fake().DrawMark();
    scene_.effects().Render();
    const auto& draws = scene_.fake().draws();
    return std::vector<d3d9fake::Draw>(draws.begin() + static_cast<long>(mark), draws.end());
  }
  static CParticleInstance* OnlyParticle(CEffectInstance* effect) {
    for (auto& list : effect->GetParticleInstances()[0]->GetBuckets())
      if (!list.empty()) return list.front();
    return nullptr;
  }

  EffectScene scene_;
  int count_ = 0;
  unsigned index_ = 0;
};

TEST_F(EffectDrawingTest, BillboardType2TurnsAboutTheViewWithItsRotation) {
  // The side axis without rotation is normalise(-V.y, V.x, 0) for the view V = (0, 1, 0).
  const D3DXVECTOR3 side(-1.0f, 0.0f, 0.0f), vertical(0.0f, 0.0f, 1.0f);
  struct Case {
    float rotation;
    D3DXVECTOR3 side, up;
  };
  const Case cases[] = {
      {0.0f, side, vertical},
      {-90.0f, side, vertical},
      {90.0f, -side, -vertical},
      // Just above 0: about a quarter turn against rotation 0.
      {0.01f, vertical, -side},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    CEffectInstance* effect = Start(OneParticle({}, {{"BillboardType", "2"}}));
    ASSERT_NE(effect, nullptr);
    CParticleInstance* particle = OnlyParticle(effect);
    ASSERT_NE(particle, nullptr);
    particle->m_fRotation = c.rotation;
    const std::vector<Quad> quads = QuadsOf(Render());
    ASSERT_EQ(quads.size(), 1u);
    ExpectNear(quads[0].Side(), c.side);
    ExpectNear(quads[0].Up(), c.up);
    ExpectNear((quads[0].corner[0] + quads[0].corner[3]) / 2.0f, D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    scene_.effects().DestroyEffectInstance(index_);
  }
}

TEST_F(EffectDrawingTest, StretchedParticlesPointAlongTheirStep) {
  // Emitted at 10 units per second and drawn after a 0.1 s step: the step is 1 unit long, and the up
  // axis is the step scaled to ln(1 + 1) + 1; the side axis is normalise(step x view).
  const float stretched = std::log(2.0f) + 1.0f;
  struct Case {
    const char* name;
    Changes emitter;
    D3DXVECTOR3 up, side;
  };
  const Case cases[] = {
      {"standing still: up (0, 0, 1) of length 1", {}, {0, 0, 1}, {-1, 0, 0}},
      {"rising", {{"TimeEventEmittingDirectionZ", "0 1"}}, {0, 0, stretched}, {-1, 0, 0}},
      {"moving along x", {{"TimeEventEmittingDirectionX", "0 1"}}, {stretched, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEffectInstance* effect = Start(OneParticle(c.emitter, {{"StretchEnable", "1"}}));
    ASSERT_NE(effect, nullptr);
    const std::vector<Quad> quads = QuadsOf(Render());
    ASSERT_EQ(quads.size(), 1u);
    ExpectNear(quads[0].Up(), c.up);
    ExpectNear(quads[0].Side(), c.side);
    scene_.effects().DestroyEffectInstance(index_);
  }
}

TEST_F(EffectDrawingTest, CrossedQuadsAndTypesThatDrawNothing) {
  // Types 4 and 5 start from the axes of type 2 (rotation 0) and turn copies about the world Z axis.
  const D3DXVECTOR3 side(-1.0f, 0.0f, 0.0f);
  const float degree = 0.017453292f;
  struct Case {
    int billboard;
    const char* colourOperation;
    std::vector<float> yaws;  // of the quads, in drawing order, in degrees
    size_t draws;
  };
  const Case cases[] = {
      {4, "2", {-30, 30}, 2},     // one strip per quad
      {5, "2", {0, -60, 60}, 3},  //
      {5, "4", {0, -60, 60}, 1},  // one batch
      {6, "2", {}, 0},            // the particle lives on, drawn by nothing
      {255, "4", {}, 0},          //
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.billboard) + " colour operation " + c.colourOperation);
    CEffectInstance* effect = Start(OneParticle(
        {}, {{"BillboardType", std::to_string(c.billboard)}, {"ColorOperationType", c.colourOperation}}));
    ASSERT_NE(effect, nullptr);
    const std::vector<d3d9fake::Draw> draws = Render();
    EXPECT_EQ(draws.size(), c.draws);
    const std::vector<Quad> quads = QuadsOf(draws);
    ASSERT_EQ(quads.size(), c.yaws.size());
    for (size_t i = 0; i < quads.size(); ++i) {
      SCOPED_TRACE(c.yaws[i]);
      ExpectNear(quads[i].Side(), Yawed(side, c.yaws[i] * degree));
      ExpectNear(quads[i].Up(), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    }
    Frame();
    EXPECT_EQ(effect->GetParticleInstances()[0]->GetParticleCount(), 1);
    EXPECT_TRUE(scene_.effects().IsAliveEffect(index_));
    scene_.effects().DestroyEffectInstance(index_);
  }
}

TEST_F(EffectDrawingTest, MeshOfBillboardType3TurnsItsNegativeYAxisAlongItsMotion) {
  MdeFile file;
  file.meshes.push_back(MdeMesh{"ring", "ring.dds", {MdeTriangleFrame()}});
  const std::vector<uint8_t> bytes = WriteEffectMesh(file);
  scene_.world().dir().write("fx/ring.mde", std::string(bytes.begin(), bytes.end()));
  struct Case {
    const char* name;
    const char* path;       // the element's position keys over its first 10 s
    D3DXVECTOR3 direction;  // where (0, -1, 0) must point; zero: no turn at all
  };
  const Case cases[] = {
      {"standing still", "0 MOVING_TYPE_DIRECT 5 5 5 10 MOVING_TYPE_DIRECT 5 5 5", {0, 0, 0}},
      {"along +x", "0 MOVING_TYPE_DIRECT 0 0 0 10 MOVING_TYPE_DIRECT 100 0 0", {1, 0, 0}},
      {"along -y (its own axis)", "0 MOVING_TYPE_DIRECT 0 0 0 10 MOVING_TYPE_DIRECT 0 -100 0", {0, -1, 0}},
      {"along +y (half a turn)", "0 MOVING_TYPE_DIRECT 0 0 0 10 MOVING_TYPE_DIRECT 0 100 0", {0, 1, 0}},
      {"up and along x", "0 MOVING_TYPE_DIRECT 0 0 0 10 MOVING_TYPE_DIRECT 60 0 80", {0.6f, 0, 0.8f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CEffectInstance* effect = Start("BoundingSphereRadius 0\n" +
                                    MeshGroup({{"MeshFileName", "ring.mde"},
                                               {"MeshAnimationLoopEnable", "1"},
                                               {"MeshAnimationLoopCount", "0"},
                                               {"MeshAnimationFrameDelay", "0.1"},
                                               {"TimeEventPosition", c.path}},
                                              {{"BillboardType", "3"}, {"TextureAnimationStartFrame", "0"}}));
    ASSERT_NE(effect, nullptr);
    Frame();  // the local clock runs from the second update on
    ASSERT_GT(effect->GetMeshInstances()[0]->GetLocalTime(), 0.0f);
    ASSERT_EQ(Render().size(), 1u);
    // The mesh's world transform, the last one set (outside a scene the state manager holds it).
    D3DXMATRIX matrix;
    CStateManager::Instance().GetTransform(D3DTS_WORLD, &matrix);
    if (c.direction == D3DXVECTOR3(0.0f, 0.0f, 0.0f)) {
      D3DXMATRIX identity;
      D3DXMatrixIdentity(&identity);
      identity._41 = identity._42 = identity._43 = 5.0f;
      for (int i = 0; i < 16; ++i) EXPECT_NEAR(matrix[i], identity[i], 1e-5f) << i;
    } else {
      D3DXVECTOR3 turned;
      const D3DXVECTOR3 negativeY(0.0f, -1.0f, 0.0f);
      D3DXVec3TransformNormal(&turned, &negativeY, &matrix);
      ExpectNear(turned, c.direction);
    }
    scene_.effects().DestroyEffectInstance(index_);
  }
}

}  // namespace
