// A scene for running effects on the recording Direct3D 9 fake: the effect world's data directory,
// a device with its state manager, the camera manager, the light manager, the effect manager, the
// image-instance pool and a game clock the test steps by hand.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>

#include "CameraManager.h"
#include "EffectManager.h"
#include "EffectRandom.h"
#include "EffectWorld.h"
#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "GraphicImageInstance.h"
#include "LightManager.h"
#include "Screen.h"
#include "Timer.h"

namespace nerim::test {

inline uint32_t g_effectSceneMs = 1000;

inline uint32_t EffectSceneClock() {
  return g_effectSceneMs;
}

// The view volume of a camera at eye looking at target (left-handed, z up), as the game builds it.
inline Frustum LookAtFrustum(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) {
  D3DXVECTOR3 z = target - eye;
  D3DXVec3Normalize(&z, &z);
  const D3DXVECTOR3 up(0.0f, 0.0f, 1.0f);
  D3DXVECTOR3 x, y;
  D3DXVec3Cross(&x, &up, &z);
  D3DXVec3Normalize(&x, &x);
  D3DXVec3Cross(&y, &z, &x);
  D3DXMATRIX view(x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, -D3DXVec3Dot(&x, &eye),
                  -D3DXVec3Dot(&y, &eye), -D3DXVec3Dot(&z, &eye), 1.0f);
  const float yScale = 1.0f / std::tan(0.5f);
  const float xScale = yScale / 1.333f;
  const float nearZ = 10.0f, farZ = 6000.0f;
  const float q = farZ / (farZ - nearZ);
  D3DXMATRIX projection(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1.0f, 0, 0, -nearZ * q, 0);
  D3DXMATRIX viewProjection = view * projection;
  Frustum frustum;
  frustum.BuildViewFrustum(viewProjection);
  return frustum;
}

class EffectScene {
 public:
  EffectScene() {
    g_effectSceneMs = 1000;
    ELTimer_SetTimeSource(EffectSceneClock);
    timer_ = std::make_unique<CTimer>();
    device_ = std::make_unique<CGraphicDevice>();
    created_ =
        device_->Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) == CGraphicDevice::CREATE_OK;
    // The device may bring its camera manager along.
    if (!CCameraManager::ms_singleton) cameras_ = std::make_unique<CCameraManager>();
    CCameraManager::Instance().GetCurrentCamera()->SetViewParams(
        D3DXVECTOR3(0.0f, -500.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    CScreen::ms_frustum = LookAtFrustum(D3DXVECTOR3(0.0f, -500.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    lights_ = std::make_unique<CLightManager>();
    lights_->Initialize();
    CGraphicImageInstance::CreateSystem(32);
    effects_ = std::make_unique<CEffectManager>();
    NerimEffect_srandom(1);
  }
  ~EffectScene() {
    effects_.reset();
    CEffectInstance::DestroySystem();
    lights_->Destroy();
    lights_.reset();
    cameras_.reset();
    world_.reset();
    device_->Destroy();
    device_.reset();
    timer_.reset();
    ELTimer_SetTimeSource(nullptr);
  }

  bool created() const { return created_; }
  EffectWorld& world() { return *world_; }
  d3d9fake::Fake& fake() { return fake_; }
  CEffectManager& effects() { return *effects_; }
  CLightManager& lights() { return *lights_; }
  // Moves the game clock on by ms.
  void Step(uint32_t ms) { g_effectSceneMs += ms; }

 private:
  d3d9fake::Fake fake_;
  std::unique_ptr<EffectWorld> world_ = std::make_unique<EffectWorld>();
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CGraphicDevice> device_;
  bool created_ = false;
  std::unique_ptr<CCameraManager> cameras_;
  std::unique_ptr<CLightManager> lights_;
  std::unique_ptr<CEffectManager> effects_;
};

}  // namespace nerim::test
