// Particles drawn by the effect manager through the Direct3D emulation over headless GL: a batched
// pass of opaque orange particles at the centre of an orthographic view reads back orange there
// and the clear colour away from them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "EffectManager.h"
#include "EffectWorld.h"
#include "GraphicImageInstance.h"
#include "GraphicsFixture.h"
#include "LightManager.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"
#include "writers/EffectScriptWriter.h"
#include "writers/ImageWriters.h"

namespace {

using namespace nerim::test;

constexpr int kWidth = 64;
constexpr int kHeight = 64;

// The test's own millisecond clock. Clock() hands it to ELTimer, and the test adds to it by hand,
// so the number of particles emitted doesn't depend on how fast the machine runs.
uint32_t g_clockMs = 1000;
uint32_t Clock() {
  return g_clockMs;
}

// One emitter with no shape offset, direction or velocity, so its particles stay at the effect's
// origin and overlap. The life time is far longer than the single step the test takes, so none
// expire before the count is checked. Size, scale and colour each hold one key at time 0, which
// keeps them constant.
std::string OrangeParticles() {
  return "BoundingSphereRadius 0\n" + ParticleGroup({{"EmitterShape", "0"},
                                                     {"EmittingDirection", "0 0 0"},
                                                     {"TimeEventEmittingVelocity", "0 0"},
                                                     {"TimeEventEmissionCountPerSecond", "0 200"},
                                                     {"TimeEventLifeTime", "0 100"},
                                                     {"CycleLength", "100"},
                                                     {"TimeEventSizeX", "0 10"},
                                                     {"TimeEventSizeY", "0 10"}},
                                                    {{"AttachEnable", "0"},
                                                     {"BillboardType", "0"},
                                                     {"ColorOperationType", "4"},
                                                     {"SrcBlendType", "5"},
                                                     {"DestBlendType", "6"},
                                                     {"RotationType", "0"},
                                                     {"RotationRandomStartingBegin", "0"},
                                                     {"RotationRandomStartingEnd", "0"},
                                                     {"TexAniType", "0"},
                                                     {"TimeEventScaleX", "0 1"},
                                                     {"TimeEventScaleY", "0 1"},
                                                     {"TimeEventColorRed", "0 1"},
                                                     {"TimeEventColorGreen", "0 0.5"},
                                                     {"TimeEventColorBlue", "0 0"},
                                                     {"TimeEventAlpha", "0 1"},
                                                     {"TextureFiles", "white.png"}});
}

class EffectSceneGLTest : public GraphicsDeviceTest {
 protected:
  // A fatal failure here makes gtest skip the test body, so the body can rely on an open device.
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kWidth, kHeight), CGraphicDevice::CREATE_OK);
  }
};

TEST_F(EffectSceneGLTest, BatchedParticlesReadBackWhereTheyAre) {
  std::vector<uint8_t> pixels;
  Game([&] {
    auto world = std::make_unique<EffectWorld>();
    // A plain white texture leaves the particle colour unchanged, so the pixels read back come
    // from the script's red 1, green 0.5, blue 0.
    const std::vector<uint8_t> png = WritePng(SolidImage(8, 8, 0xFFFFFFFFu));
    world->dir().write("fx/white.png", std::string(png.begin(), png.end()));
    world->dir().write("fx/orange.mse", OrangeParticles());
    // Set before the timer below is built, so the timer runs on the test's clock from the start.
    // The inner scope then destroys the timer before the source is cleared.
    ELTimer_SetTimeSource(Clock);
    {
      CTimer timer;
      std::unique_ptr<CCameraManager> cameras;
      // The device may already have brought a camera manager; the pointer then stays empty and the
      // scope's end leaves that one alone.
      if (!CCameraManager::ms_singleton) cameras = std::make_unique<CCameraManager>();
      CLightManager lights;
      CGraphicImageInstance::CreateSystem(32);
      CEffectManager effects;

      // Looking down the z axis: the quads face the view, in the xy plane.
      CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
      // This camera only gives the billboards their up and cross vectors. The picture itself is
      // drawn with the identity view and orthographic projection below, so both vectors must have
      // no z part or the quads would tilt out of the xy plane.
      camera->SetViewParams(D3DXVECTOR3(0.0f, 0.0f, -100.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f),
                            D3DXVECTOR3(0.0f, 1.0f, 0.0f));
      ASSERT_NEAR(camera->GetUp().z, 0.0f, 1e-2f);
      ASSERT_NEAR(camera->GetCross().z, 0.0f, 1e-2f);
      D3DXMATRIX view, projection;
      D3DXMatrixIdentity(&view);
      // Maps x and y from -50..50 onto the whole target. The range -10..10 puts particles at z = 0
      // at depth 0.5, well inside the clip volume.
      D3DXMatrixOrthoOffCenterRH(&projection, -50, 50, -50, 50, -10, 10);
      D3DXMATRIX viewProjection = view * projection;
      // Uses the same matrices that are set for drawing, so the frustum matches the visible area.
      CScreen::ms_frustum.BuildViewFrustum(viewProjection);

      ASSERT_TRUE(effects.RegisterEffect("fx/orange.mse"));
      const unsigned index =
          effects.CreateEffect("fx/orange.mse", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0));
      // At 200 particles per second, 100 ms gives the 20 expected below.
      g_clockMs += 100;
      effects.Update();
      ASSERT_EQ(effects.GetInstance(index)->GetParticleInstances()[0]->GetParticleCount(), 20);

      CStateManager& state = CStateManager::Instance();
      ASSERT_TRUE(CScreen::Begin());
      state.SetTransform(D3DTS_VIEW, &view);
      state.SetTransform(D3DTS_PROJECTION, &projection);
      // The quads all lie at the same depth, so depth testing is off and can't affect the result.
      state.SetRenderState(D3DRS_ZENABLE, FALSE);
      state.SetRenderState(D3DRS_LIGHTING, FALSE);
      CScreen::SetClearColor(0, 0, 0, 1);
      CScreen::Clear();
      effects.Render();
      CScreen::End();
      CScreen::Show(hwnd_);
      pixels = ReadBack();
      // The effects go first, then the pools their instances come from.
      effects.Destroy();
      CEffectInstance::DestroySystem();
      CGraphicImageInstance::DestroySystem();
    }
    ELTimer_SetTimeSource(nullptr);
    world.reset();
  });
  // An ASSERT inside the lambda leaves only the lambda. The pixels would then still be empty, and
  // this check stops the test before At indexes them.
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
  // Quads of 20 units in a view of 100: the middle fifth of the picture.
  const Bgra centre = At(pixels, kWidth / 2, kHeight / 2);
  EXPECT_NEAR(centre.r, 255, 6);
  // Green 0.5 of 255 is 127.5, hence 128 within the tolerance.
  EXPECT_NEAR(centre.g, 128, 6);
  EXPECT_NEAR(centre.b, 0, 6);
  // Pixel 3 lies near x = -44.5 in view units, far outside the quads' edge at -10, so only the
  // black clear shows.
  const Bgra corner = At(pixels, 3, 3);
  EXPECT_NEAR(corner.r, 0, 6);
  EXPECT_NEAR(corner.g, 0, 6);
  EXPECT_NEAR(corner.b, 0, 6);
}

}  // namespace
