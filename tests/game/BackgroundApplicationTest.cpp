// The world in the application: the terrain path reserved at Create, the view-distance set 0 the
// frames choose and the far clip the perspective takes, a game frame that streams the world around
// the centre and draws its passes in order, the character shadow texture over a lost device, the
// teardown that empties the world before the effects, the settings' shadow levels handed to the world,
// the camera and its drag only over a ready map, and app.SetGlobalCenterPosition.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BackgroundWorld.h"
#include "Camera.h"
#include "CameraManager.h"
#include "EffectManager.h"
#include "GraphicBase.h"
#include "PythonGraphic.h"
#include "PythonSystem.h"
#include "TerrainPatch.h"

namespace nerim::test::app {
namespace {

namespace fake = nerim::test::d3d9fake;

using BackgroundApplicationTest = WorldApplicationTest;

TEST_F(BackgroundApplicationTest, TheTerrainPathIsReservedAtCreate) {
  const bool softwarePatches = CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE;
  const struct {
    const char* name;
    int tiling;  // SOFTWARE_TILING: 0 automatic, 1 software, 2 not software
    bool hardwareTnl;
    bool software;
  } kCases[] = {
      {"automatic with fast transform and lighting", 0, true, false},
      {"automatic without", 0, false, true},
      {"software chosen", 1, true, true},
      {"software refused", 2, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    app_->Clear();
    app_->Destroy();
    app_.reset();
    for (D3DCAPS9* caps : {&fake_.factoryCaps(), &fake_.deviceCaps()}) {
      if (c.hardwareTnl)
        caps->DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
      else
        caps->DevCaps &= ~DWORD(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    }
    dir_.write("ravok2.cfg", "WIDTH " + std::to_string(kWidth) + "\nHEIGHT " + std::to_string(kHeight) +
                                 "\nSOFTWARE_TILING " + std::to_string(c.tiling) + "\n");
    app_ = std::make_unique<CPythonApplication>();
    ASSERT_TRUE(app_->Create(nullptr, "nerim-test", kWidth, kHeight, 1));
    CPythonLoading::Instance().JoinThreadLoading();
    EXPECT_EQ(Background().IsSoftwareTilingReserved(), c.software);
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = !c.software;
    WarpTo(100, 100);
    EXPECT_EQ(Background().IsSoftwareTilingEnable(), c.software) << "taken when the map is made";
  }
  for (D3DCAPS9* caps : {&fake_.factoryCaps(), &fake_.deviceCaps()})
    caps->DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = softwarePatches;
}

TEST_F(BackgroundApplicationTest, TheFramesFillViewDistanceSetZeroAndThePerspectiveTakesItsFarClip) {
  app_->SetFrameSkip(false);
  app_->UpdateGame();
  EXPECT_FLOAT_EQ(CGraphicBase::GetFar(), 50000.0f) << "no map yet";

  WarpTo(100, 100);
  uint32_t faces = 0, renderMs = 0;
  probe_->onRender = [&] {
    FaceCounter::Set(faces);
    g_now += renderMs;
  };
  const auto setZero = [&](uint32_t f, uint32_t ms, int count) {
    faces = f;
    renderMs = ms;
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < count; ++i) app_->Process();
    ::testing::internal::GetCapturedStdout();
    int n = -1;
    float fogStart = 0, fogEnd = 0, farClip = 0;
    Background().GetDistanceSetInfo(&n, &fogStart, &fogEnd, &farClip);
    EXPECT_EQ(n, 0);
    EXPECT_FLOAT_EQ(fogStart, farClip * 0.5f);
    EXPECT_FLOAT_EQ(fogEnd, farClip * 0.7f);
    return farClip;
  };
  EXPECT_FLOAT_EQ(setZero(5000, 40, 3), 25600.0f);
  float last = setZero(6000, 100, 30);
  EXPECT_LT(last, 25600.0f);
  EXPECT_FLOAT_EQ(last, app_->GetViewDistance());
  // The record leaves its distances to the view: it takes set 0's fog.
  EXPECT_FLOAT_EQ(Background().GetCurrentEnvironmentData()->fFogNearDistance, last * 0.5f);
  app_->UpdateGame();
  EXPECT_FLOAT_EQ(CGraphicBase::GetFar(), last);
  EXPECT_FLOAT_EQ(setZero(100, 1, 1), 25600.0f);
}

TEST_F(BackgroundApplicationTest, AGameFrameStreamsTheWorldAndDrawsItsPassesInOrder) {
  app_->SetFrameSkip(false);
  WarpTo(12900, 12800);
  D3DXVECTOR3 centre;
  app_->GetCenterPosition(&centre);
  EXPECT_FLOAT_EQ(centre.x, 12900.0f);
  EXPECT_FLOAT_EQ(centre.y, 12800.0f);
  EXPECT_NEAR(centre.z, WorldTestHeight(12900, 12800), 0.5f);
  Background().EnableSnowEnvironment();

  probe_->onUpdate = [&] { app_->UpdateGame(); };
  probe_->onRender = [&] {
    app_->RenderGame();
    CPythonGraphic::Instance().PopState();
  };
  for (int i = 0; i < 3; ++i) app_->Process();
  // The world streamed around the centre (world orientation) and the snow with it.
  EXPECT_EQ(Background().GetMapOutdoorRef().GetLastUpdatePosition(), D3DXVECTOR3(12900, -12800, centre.z));
  EXPECT_EQ(Background().GetSnowEnvironment().GetCenter(), D3DXVECTOR3(12900, -12800, centre.z));
  ASSERT_GT(Background().GetSnowEnvironment().GetParticleCount(), 0u);

  const size_t mark = fake_.Mark();
  app_->Process();
  const std::string snow = fake::Fake::Label(Background().GetSnowEnvironment().GetVertexBuffer());
  const std::vector<std::string> calls =
      fake_.Since(mark, {"LightEnable", "SetLight", "DrawIndexedPrimitive", "SetStreamSource", "Present"});
  const auto find = [&](size_t from, const std::string& prefix) {
    for (size_t i = from; i < calls.size(); ++i)
      if (calls[i].rfind(prefix, 0) == 0) return i;
    return calls.size();
  };
  const size_t begin = find(0, "LightEnable(0,1)");                   // BeginEnvironment
  const size_t applyLight = find(begin, "SetLight(0)");               // the map's light 0
  const size_t characterLight = find(applyLight + 1, "SetLight(0)");  // before the characters
  const size_t backgroundLight = find(characterLight + 1, "SetLight(0)");
  const size_t snowDraw = find(backgroundLight, "SetStreamSource(0," + snow);
  const size_t blockers = find(snowDraw, "LightEnable(0,1)");  // the see-through blockers' environment
  const size_t present = find(0, "Present");
  ASSERT_LT(begin, applyLight);
  EXPECT_LT(applyLight, characterLight);
  EXPECT_LT(characterLight, backgroundLight);
  EXPECT_LT(backgroundLight, snowDraw);
  EXPECT_LT(snowDraw, blockers);
  EXPECT_LT(blockers, present);
  // The map's terrain is drawn in the environment, before the characters' light.
  EXPECT_GT(std::count_if(calls.begin() + long(applyLight), calls.begin() + long(characterLight),
                          [](const std::string& c) { return c.rfind("DrawIndexedPrimitive", 0) == 0; }),
            0);
}

TEST_F(BackgroundApplicationTest, ALostDeviceGivesUpTheShadowTextureAndMakesItAgain) {
  app_->SetFrameSkip(false);
  WarpTo(100, 100);
  app_->Process();
  CMapOutdoor& map = Background().GetMapOutdoorRef();
  ASSERT_NE(map.GetCharacterShadowTexture(), nullptr);
  const std::string before = fake::Fake::Label(map.GetCharacterShadowTexture());

  // Lost: the texture goes and nothing is drawn; ready to be reset: reset, and the texture is made again.
  fake_.cooperativeLevel() = D3DERR_DEVICELOST;
  app_->Process();
  EXPECT_EQ(map.GetCharacterShadowTexture(), nullptr);
  const size_t resetMark = fake_.Mark();
  fake_.cooperativeLevel() = D3DERR_DEVICENOTRESET;
  app_->Process();
  fake_.cooperativeLevel() = D3D_OK;
  ASSERT_NE(map.GetCharacterShadowTexture(), nullptr);
  EXPECT_NE(fake::Fake::Label(map.GetCharacterShadowTexture()), before);
  EXPECT_EQ(fake_.Since(resetMark, {"ResetEx"}).size(), 1u);
}

TEST_F(BackgroundApplicationTest, DestroyEmptiesTheWorldWhileTheEffectsStillLive) {
  WarpTo(100, 100);
  CPythonBackground& background = Background();
  background.CreateTargetEffect(1, 2000L, 3000L);
  ASSERT_EQ(background.GetMapOutdoorRef().GetSpecialEffectMap().count(1), 1u);
  ASSERT_GT(CEffectManager::Instance().GetInstanceCount(), 0u);
  background.EnableSnowEnvironment();

  app_->Clear();
  app_->Destroy();
  EXPECT_FALSE(background.IsMapOutdoor());
  EXPECT_EQ(background.GetEnvironmentDataCount(), 0u);
  EXPECT_EQ(background.GetSnowEnvironment().GetVertexBuffer(), nullptr);
  EXPECT_EQ(CEffectManager::Instance().GetInstanceCount(), 0u);
  app_.reset();
  EXPECT_EQ(CSingleton<CPythonBackground>::ms_singleton, nullptr);
  EXPECT_EQ(IPhysicsWorld::ms_pWorld, nullptr);
  EXPECT_EQ(IAbstractBackground::ms_singleton, nullptr);
}

TEST_F(BackgroundApplicationTest, TheSettingsShadowLevelsReachTheWorldAsTheyLoadAndChange) {
  // Read from the settings file when the application is made: the world holds them before any map.
  app_->Clear();
  app_->Destroy();
  app_.reset();
  dir_.write("ravok2.cfg", "WIDTH " + std::to_string(kWidth) + "\nHEIGHT " + std::to_string(kHeight) +
                               "\nSHADOW_QUALITY_LEVEL 2\nSHADOW_TARGET_LEVEL 0\n");
  app_ = std::make_unique<CPythonApplication>();
  ASSERT_TRUE(app_->Create(nullptr, "nerim-test", kWidth, kHeight, 1));
  CPythonLoading::Instance().JoinThreadLoading();
  CPythonBackground& background = Background();
  EXPECT_EQ(background.GetSystemShadowQualityLevel(), 2);
  EXPECT_EQ(background.GetSystemShadowTargetLevel(), 0);

  // A warp applies them to the new map (its texture is then made at the low-memory size the fake asks).
  WarpTo(100, 100);
  CMapOutdoor& map = background.GetMapOutdoorRef();
  EXPECT_EQ(background.GetShadowQualityLevel(), 2);
  EXPECT_EQ(background.GetShadowTargetLevel(), 0);
  EXPECT_FALSE(map.IsDrawShadow());

  // The settings' setters clamp, hand the levels over and have the shown map take them at once.
  CPythonSystem& settings = CPythonSystem::Instance();
  settings.SetShadowTargetLevel(9);
  EXPECT_EQ(background.GetSystemShadowTargetLevel(), 3);
  EXPECT_EQ(background.GetShadowTargetLevel(), 3);
  EXPECT_TRUE(map.IsDrawShadow());
  EXPECT_TRUE(map.IsDrawCharacterShadow());
  settings.SetShadowQualityLevel(1);
  EXPECT_EQ(background.GetSystemShadowQualityLevel(), 1);
  EXPECT_EQ(map.GetShadowTextureSize(), 1024);

  // A script's whole settings block hands them over as well.
  CPythonSystem::SConfig config = settings.GetConfig();
  config.iShadowQualityLevel = 0;
  config.iShadowTargetLevel = 1;
  settings.SetConfig(config);
  EXPECT_EQ(background.GetSystemShadowQualityLevel(), 0);
  EXPECT_EQ(background.GetSystemShadowTargetLevel(), 1);
}

TEST_F(BackgroundApplicationTest, TheCameraTurnsOnlyOverAReadyMap) {
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  ASSERT_NE(camera, nullptr);
  for (bool ready : {false, true}) {
    SCOPED_TRACE(ready);
    if (ready) WarpTo(100, 100);
    const float roll = camera->GetRoll();
    camera->BeginDrag(100, 100);
    app_->OnMouseMove(160, 100);
    app_->OnCameraUpdate();
    camera->EndDrag();
    if (ready)
      EXPECT_NE(camera->GetRoll(), roll);
    else
      EXPECT_EQ(camera->GetRoll(), roll);
  }
}

TEST_F(BackgroundApplicationTest, SetGlobalCenterPositionStandsOnTheMapsGround) {
  WarpTo(25700, 300);  // beta
  app_->SetGlobalCenterPosition(25600 + 12800, 5000);
  D3DXVECTOR3 centre;
  app_->GetCenterPosition(&centre);
  EXPECT_FLOAT_EQ(centre.x, 12800.0f);
  EXPECT_FLOAT_EQ(centre.y, 5000.0f);
  EXPECT_NEAR(centre.z, WorldTestHeight(12800, 5000), 0.5f);
}

}  // namespace
}  // namespace nerim::test::app
