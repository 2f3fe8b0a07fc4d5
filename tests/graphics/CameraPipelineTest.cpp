// The pipeline's camera operations on the recording fake: the view matrix follows the current
// camera, and the eye, around and position cameras place it, the last one jittered while the
// screen waves.
#include <cmath>
#include <cstdlib>

#include "CameraHelpers.h"
#include "FakeGraphics.h"
#include "Screen.h"

namespace nerim::test::graphics {
namespace {

// Calls the static camera functions of CGraphicBase on a device created in SetUp and checks that
// the outcome agrees wherever it can be read: the current camera's eye, target and matrices, the
// static ms_matView, and the view transform fetched through State(). A ScopedCamera is made
// current first, so the functions act on a known camera. Where the world matrix matters, the cache
// is given a recognisable translation, which tells whether a function read the cache or the
// device.
constexpr float kDegrees = 0.017453292f;

class CameraPipelineTest : public FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  }
  void TearDown() override {
    // The waving end time and power are static and the last test writes them directly, so they are
    // reset here or they would reach the next test.
    CGraphicBase::InitScreenEffect();
    FakeGraphicsTest::TearDown();
  }
  CCamera& Current() { return *CCameraManager::Instance().GetCurrentCamera(); }
  D3DXMATRIX CachedView() {
    D3DXMATRIX view;
    State().GetTransform(D3DTS_VIEW, &view);
    return view;
  }
};

TEST_F(CameraPipelineTest, TheViewMatrixIsTheCurrentCamerasView) {
  ScopedCamera other(60);
  other->SetViewParams({0, -50, 10}, {0, 0, 10}, {0, 0, 1});
  CGraphicBase::UpdateViewMatrix();
  EXPECT_EQ(CGraphicBase::ms_matView, other->GetViewMatrix());
  EXPECT_EQ(CachedView(), other->GetViewMatrix());
  D3DXMATRIX product;
  D3DXMatrixMultiply(&product, &CGraphicBase::ms_matView, &CGraphicBase::ms_matInverseView);
  // i / 4 is the row and i % 4 the column, so ones are expected at i = 0, 5, 10 and 15.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i / 4][i % 4], i / 4 == i % 4 ? 1.0f : 0.0f, 1e-5f) << i;

  // The scoped camera still exists here, so the inequality below shows that the matrix left it for
  // camera 1.
  CCameraManager::Instance().SetCurrentCamera(1);
  CGraphicBase::UpdateViewMatrix();
  EXPECT_EQ(CGraphicBase::ms_matView, Current().GetViewMatrix());
  EXPECT_NE(CGraphicBase::ms_matView, other->GetViewMatrix());
}

TEST_F(CameraPipelineTest, SetEyeCameraPlacesTheCurrentCamera) {
  ScopedCamera camera(60);
  CGraphicBase::SetEyeCamera(10, -90, 40, 10, 10, 0, 0, 0, 1);
  ExpectNear(camera->GetEye(), {10, -90, 40});
  ExpectNear(camera->GetTarget(), {10, 10, 0});
  const D3DXVECTOR3 eye(10, -90, 40), at(10, 10, 0), up(0, 0, 1);
  D3DXMATRIX lookAt;
  D3DXMatrixLookAtRH(&lookAt, &eye, &at, &up);
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(CGraphicBase::ms_matView.m[i / 4][i % 4], lookAt.m[i / 4][i % 4], 1e-4f);
  EXPECT_EQ(CachedView(), CGraphicBase::ms_matView);
}

// Pitched up 30 degrees, then turned 90 to face +x, then raised to look at height 50: the eye
// ends level with the target, 86.6 behind it along -x.
TEST_F(CameraPipelineTest, SetAroundCameraCirclesTheZAxisAndReadsTheDevicesWorld) {
  ScopedCamera camera(60);
  D3DXMATRIX cachedWorld;
  D3DXMatrixTranslation(&cachedWorld, 7, 8, 9);
  State().SetTransform(D3DTS_WORLD, &cachedWorld);  // outside a scene: the device keeps its own
  // Marked after the SetTransform above, so the log holds only what SetAroundCamera asks of the
  // device.
  const size_t mark = fake_.Mark();
  CGraphicBase::SetAroundCamera(100, 30, 90, 50);
  ExpectNear(camera->GetEye(), {-100 * std::cos(30 * kDegrees), 0, 50});
  ExpectNear(camera->GetTarget(), {0, 0, 50});
  EXPECT_EQ(CGraphicBase::ms_matView, camera->GetViewMatrix());
  EXPECT_THAT(fake_.Since(mark, {"GetTransform"}), ::testing::ElementsAre("GetTransform(256)"));
  EXPECT_EQ(CGraphicBase::ms_matWorld, CGraphicBase::ms_matIdentity) << "the device's world, not the cache's";
}

TEST_F(CameraPipelineTest, SetPositionCameraLooksAtThePointWithThePitchHeld) {
  ScopedCamera camera(60);
  D3DXMATRIX cachedWorld;
  D3DXMatrixTranslation(&cachedWorld, 7, 8, 9);
  State().SetTransform(D3DTS_WORLD, &cachedWorld);
  struct Case {
    float pitch, heldPitch;
  };
  for (const Case& c : {Case{30, 30}, Case{95, 80}, Case{-95, -80}}) {
    SCOPED_TRACE(c.pitch);
    const size_t mark = fake_.Mark();
    CGraphicBase::SetPositionCamera(10, 20, 30, 500, c.pitch, 0);
    ExpectNear(camera->GetTarget(), {10, 20, 30});
    const float p = c.heldPitch * kDegrees;
    // For a pitch of 95, held at 80, the eye is 500 cos 80 = 86.8 behind the point and 500 sin 80
    // = 492.4 above it: (10, -66.8, 522.4).
    ExpectNear(camera->GetEye(), {10, 20 - 500 * std::cos(p), 30 + 500 * std::sin(p)}, 1e-2f);
    EXPECT_NEAR(camera->GetPitch(), c.heldPitch, 1e-3f);
    EXPECT_EQ(CGraphicBase::ms_matView, camera->GetViewMatrix());
    EXPECT_EQ(CGraphicBase::ms_matWorld, cachedWorld) << "the cache's world";
    EXPECT_TRUE(fake_.Since(mark, {"GetTransform"}).empty());
  }
  CGraphicBase::SetPositionCamera(0, 0, 0, 500, 0, 90);
  ExpectNear(camera->GetEye(), {-500, 0, 0}, 1e-2f);
}

// While the screen waves, each axis of the point moves by (rand() mod power) / 10.
TEST_F(CameraPipelineTest, WavingJittersThePointWhileItLasts) {
  ScopedCamera camera(60);
  std::unique_ptr<CTimer> timer = MakeTimer();
  constexpr int kPower = 10;
  std::srand(7);
  float jitter[3];
  for (float& j : jitter) j = static_cast<float>(std::rand() % kPower) / 10.0f;

  CGraphicBase::SetScreenEffectWaving(2.0f, kPower);
  // The same seed replays the three draws made above, which matches only if the pipeline draws
  // once per axis in the order x, y, z.
  std::srand(7);
  CGraphicBase::SetPositionCamera(100, 200, 300, 500, 0, 0);
  ExpectNear(camera->GetTarget(), {100 + jitter[0], 200 + jitter[1], 300 + jitter[2]}, 1e-4f);

  struct Case {
    const char* name;
    uint32_t endTime;
    int power;
  };
  const uint32_t now = timer->GetCurrentMillisecond();
  // An end time equal to now already counts as over. A power of 0 must stop the jitter even with a
  // second left, since rand() mod 0 is undefined.
  for (const Case& c : {Case{"over", now, kPower}, Case{"no power", now + 1000, 0}}) {
    SCOPED_TRACE(c.name);
    CGraphicBase::ms_dwWavingEndTime = c.endTime;
    CGraphicBase::ms_iWavingPower = c.power;
    CGraphicBase::SetPositionCamera(100, 200, 300, 500, 0, 0);
    ExpectNear(camera->GetTarget(), {100, 200, 300}, 0.0f);
  }
}

}  // namespace
}  // namespace nerim::test::graphics
