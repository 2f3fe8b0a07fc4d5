// The process's cameras seen from tests: a view placed exactly, a camera of a test's own that is
// current while the test runs, and vectors compared within a tolerance.
#pragma once

#include <gtest/gtest.h>

#include "CameraManager.h"
#include "GraphicBase.h"

namespace nerim::test {

inline void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, float tolerance = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

// The current camera at exactly this eye (SetViewParams alone moves an eye on y = 0 off the
// plane), made the pipeline's view.
inline void LookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& at, const D3DXVECTOR3& up) {
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  camera->SetViewParams(eye, at, up);
  camera->SetEye(eye);
  CGraphicBase::UpdateViewMatrix();
}

// Camera `number` (added when missing), unlocked and current while the object lives; camera 1
// is current again afterwards, as at program start.
class ScopedCamera {
 public:
  explicit ScopedCamera(BYTE number) {
    CCameraManager& manager = CCameraManager::Instance();
    manager.AddCamera(number);
    manager.SetCurrentCamera(number);
    camera_ = manager.GetCurrentCamera();
    camera_->Unlock();
  }
  ~ScopedCamera() {
    camera_->Unlock();
    CCameraManager::Instance().SetCurrentCamera(1);
  }
  ScopedCamera(const ScopedCamera&) = delete;
  ScopedCamera& operator=(const ScopedCamera&) = delete;

  CCamera& operator*() const { return *camera_; }
  CCamera* operator->() const { return camera_; }

 private:
  CCamera* camera_;
};

}  // namespace nerim::test
