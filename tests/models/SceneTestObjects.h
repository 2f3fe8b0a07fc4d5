// Doubles and helpers of the scene tests: a scene object whose bounding sphere is its position and
// a radius of the test's choosing, counting the passes it is asked for, and a view frustum built
// from an eye, a target and a field of view the way the camera builds it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "Frustum.h"
#include "GraphicObjectInstance.h"

namespace nerim::test::scene {

class TestObject : public CGraphicObjectInstance {
 public:
  TestObject() = default;
  explicit TestObject(float radius) : radius(radius) {}

  uint32_t GetType() const override { return ID_THING; }
  bool GetBoundingSphere(D3DXVECTOR3& centre, float& r) override {
    centre = GetPosition();
    r = radius;
    return true;
  }
  void OnRender() override { ++renders; }
  void OnBlendRender() override { ++blendRenders; }
  void OnRenderToShadowMap() override { ++shadowMapRenders; }
  void OnRenderShadow() override { ++shadowRenders; }
  void OnRenderPCBlocker() override { ++blockerRenders; }
  void OnUpdate() override { ++updates; }
  void OnDeform() override { ++deforms; }
  void OnClear() override { ++clears; }
  void OnUpdateCollisionData(const std::vector<CStaticCollisionData>* shapes) override {
    for (const CStaticCollisionData& shape : *shapes) AddCollision(&shape, GetTransform());
  }
  void OnUpdateHeighInstance(CAttributeInstance* instance) override { SetHeightInstance(instance); }
  bool OnGetObjectHeight(float, float, float* height) override {
    *height = 42.0f;
    return true;
  }

  float radius = 10.0f;
  int renders = 0, blendRenders = 0, shadowMapRenders = 0, shadowRenders = 0, blockerRenders = 0;
  int updates = 0, deforms = 0, clears = 0;
};

// Left-handed look-at view and perspective projection, row vectors, as the device uses them.
inline Frustum MakeFrustum(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, float fovY = 0.8f,
                           float aspect = 1.333f, float nearZ = 10.0f, float farZ = 6000.0f) {
  D3DXVECTOR3 z = target - eye;
  D3DXVec3Normalize(&z, &z);
  const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
  D3DXVECTOR3 x, y;
  D3DXVec3Cross(&x, &up, &z);
  D3DXVec3Normalize(&x, &x);
  D3DXVec3Cross(&y, &z, &x);
  D3DXMATRIX view(x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, -D3DXVec3Dot(&x, &eye),
                  -D3DXVec3Dot(&y, &eye), -D3DXVec3Dot(&z, &eye), 1.0f);
  const float yScale = 1.0f / std::tan(fovY * 0.5f);
  const float xScale = yScale / aspect;
  const float q = farZ / (farZ - nearZ);
  D3DXMATRIX projection(xScale, 0.0f, 0.0f, 0.0f, 0.0f, yScale, 0.0f, 0.0f, 0.0f, 0.0f, q, 1.0f, 0.0f, 0.0f,
                        -nearZ * q, 0.0f);
  D3DXMATRIX viewProjection = view * projection;
  Frustum frustum;
  frustum.BuildViewFrustum(viewProjection);
  return frustum;
}

}  // namespace nerim::test::scene
