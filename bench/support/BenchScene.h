// What the drawing benchmarks' scenes share once the device is up: the scene made once for the whole
// run, and a camera looking at the scene with the frustum the culling reads.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>

#include "CameraManager.h"
#include "Screen.h"

namespace nerim::bench {

// The Scene made and opened on first use; null, with why on stderr, when it did not open. Scene has
// bool Open() and const char* Error().
template <typename Scene>
Scene* OpenOnce(const char* name) {
  static std::unique_ptr<Scene> scene = [name] {
    auto made = std::make_unique<Scene>();
    if (!made->Open()) {
      std::fprintf(stderr, "%s: %s\n", name, made->Error());
      made.reset();
    }
    return made;
  }();
  return scene.get();
}

// The current camera at eye looking at target with z up, and the view frustum of a 1 radian field
// of view from 10 to 6000.
inline void LookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) {
  const D3DXVECTOR3 worldUp(0.0f, 0.0f, 1.0f);
  CCameraManager::Instance().GetCurrentCamera()->SetViewParams(eye, target, worldUp);
  D3DXVECTOR3 z = target - eye;
  D3DXVec3Normalize(&z, &z);
  D3DXVECTOR3 x, y;
  D3DXVec3Cross(&x, &worldUp, &z);
  D3DXVec3Normalize(&x, &x);
  D3DXVec3Cross(&y, &z, &x);
  D3DXMATRIX view(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -D3DXVec3Dot(&x, &eye),
                  -D3DXVec3Dot(&y, &eye), -D3DXVec3Dot(&z, &eye), 1);
  const float yScale = 1.0f / std::tan(0.5f), xScale = yScale, q = 6000.0f / (6000.0f - 10.0f);
  D3DXMATRIX projection(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -10.0f * q, 0);
  D3DXMATRIX viewProjection = view * projection;
  CScreen::ms_frustum.BuildViewFrustum(viewProjection);
}

}  // namespace nerim::bench
