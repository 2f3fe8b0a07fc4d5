// Doubles of what projectiles meet, for the flying tests and the projectile benchmark: an actor that
// projectiles follow and hit (a sphere), a static object with a box collision, a terrain of one
// height, and an event handler that records what it is told.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ActorInstanceInterface.h"
#include "FlyEventHandler.h"
#include "FlyTarget.h"
#include "FlyingManager.h"
#include "GraphicThingInstance.h"
#include "writers/EffectScriptWriter.h"

namespace nerim::test {

// An effect that lives long: what projectiles attach and leave behind.
inline std::string LongEffect() {
  return ParticleGroup({{"EmitterShape", "0"},
                        {"TimeEventEmissionCountPerSecond", "0 10"},
                        {"TimeEventLifeTime", "0 100"},
                        {"CycleLength", "100"},
                        {"CycleLoopEnable", "0"}},
                       {{"AttachEnable", "0"}, {"TextureFiles", "spark.dds"}});
}

// The squared distance from p to the segment a-b.
inline float PointSegmentDistanceSq(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 ab = b - a;
  const D3DXVECTOR3 ap = p - a;
  const float len2 = D3DXVec3Dot(&ab, &ab);
  float t = len2 > 0.0f ? D3DXVec3Dot(&ap, &ab) / len2 : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const D3DXVECTOR3 d = p - (a + ab * t);
  return D3DXVec3Dot(&d, &d);
}

// An actor standing at a point with one collision sphere; it registers itself in the culling tree
// when there is one.
class ActorDouble : public IActorInstance, public IFlyTargetableObject {
 public:
  ActorDouble(const D3DXVECTOR3& position, float radius, uint32_t vid, float rotation = 0.0f)
      : radius_(radius), vid_(vid), rotation_(rotation) {
    SetPosition(position);
    RegisterBoundingSphere();
  }
  ~ActorDouble() override { ClearFlyTargeter(); }

  void MoveTo(const D3DXVECTOR3& position) {
    SetPosition(position);
    UpdateBoundingSphere();
  }

  bool TestCollisionWithDynamicSphere(const CDynamicSphereInstance& s) override {
    const float reach = radius_ + s.fRadius;
    return PointSegmentDistanceSq(GetPosition(), s.v3LastPosition, s.v3Position) < reach * reach;
  }
  uint32_t GetVirtualID() override { return vid_; }
  void GetPixelPosition(D3DXVECTOR3* position) override { *position = GetPosition(); }
  float GetRotation() override { return rotation_; }
  bool IsBuilding() override { return building; }
  bool GetBoundingSphere(D3DXVECTOR3& centre, float& radius) override {
    centre = GetPosition();
    radius = radius_;
    return true;
  }

  D3DXVECTOR3 OnGetFlyTargetPosition() override { return GetPosition(); }
  void OnShootDamage() override { ++damage; }

  size_t TargeterCount() const { return m_FlyTargeterSet.size(); }
  int damage = 0;
  bool building = false;  // what IsBuilding answers

 private:
  float radius_;
  uint32_t vid_;
  float rotation_;
};

// Scenery: an axis-aligned box between two corners, in the culling tree.
class BoxDouble : public CGraphicThingInstance {
 public:
  BoxDouble(const D3DXVECTOR3& low, const D3DXVECTOR3& high) {
    const D3DXVECTOR3 centre = (low + high) * 0.5f;
    const D3DXVECTOR3 half = (high - low) * 0.5f;
    CStaticCollisionData shape;
    shape.dwType = CStaticCollisionData::COLLISION_TYPE_AABB;
    shape.v3Position = centre;
    shape.fDimensions[0] = half.x;
    shape.fDimensions[1] = half.y;
    shape.fDimensions[2] = half.z;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    AddCollision(&shape, &identity);
    centre_ = centre;
    radius_ = D3DXVec3Length(&half);
    RegisterBoundingSphere();
  }
  bool GetBoundingSphere(D3DXVECTOR3& centre, float& radius) override {
    centre = centre_;
    radius = radius_;
    return true;
  }

 private:
  D3DXVECTOR3 centre_;
  float radius_;
};

// Flat ground at one height; it records the points asked.
class TerrainDouble : public NerimFlyingBackground {
 public:
  explicit TerrainDouble(float height) : height_(height) {}
  float GetTerrainHeight(float x, float y) override {
    asked.emplace_back(x, y);
    return height_;
  }
  std::vector<std::pair<float, float>> asked;

 private:
  float height_;
};

class RecordingHandler : public IFlyEventHandler {
 public:
  void OnExplodingOutOfRange() override { events.push_back("range"); }
  void OnExplodingAtBackground() override { events.push_back("background"); }
  void OnExplodingAtAnotherTarget(uint32_t skill, uint32_t vid) override {
    events.push_back("another " + std::to_string(skill) + " " + std::to_string(vid));
  }
  void OnExplodingAtTarget(uint32_t skill) override { events.push_back("target " + std::to_string(skill)); }

  std::vector<std::string> events;
};

}  // namespace nerim::test
