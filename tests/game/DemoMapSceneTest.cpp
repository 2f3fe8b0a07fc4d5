// The demo's meadow drawn from the demo data directory the build makes, on the Direct3D emulation over
// headless Mesa: its environment set, sky and clouds, the ground with its splats and shadows, and the
// lake's water, seen from the start toward the lake; the picture shows sky, grass and water.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Area.h"
#include "CameraManager.h"
#include "CullingManager.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "EnvironmentData.h"
#include "GrannyLODController.h"
#include "GrannyMaterial.h"
#include "GraphicImageInstance.h"
#include "GraphicResourceKinds.h"
#include "GraphicThingInstance.h"
#include "GraphicsFixture.h"
#include "LightManager.h"
#include "MapOutdoor.h"
#include "ModelResourceKinds.h"
#include "PropertyManager.h"
#include "PythonResource.h"
#include "SpeedTreeForest.h"
#include "StateManager.h"
#include "Terrain.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "writers/ImageWriters.h"
#include "writers/MapBuilder.h"

namespace demo_map_scene {

// Renders one 320 by 240 frame of an outdoor map and judges it by pixel colours rather than
// against a stored picture. The map's own builder first supplies a point known to be grass, then
// the map is loaded from the data directory, lit, drawn and read back inside the Game callback.
// The same camera matrices that drew the frame project the grass and lake points to screen
// positions. Only the pixels and those two positions leave the callback, and the colour checks at
// the end rest on them alone.
const std::string kDemoData = NERIM_TEST_DEMO_DATA;
constexpr int kWidth = 320, kHeight = 240;

class DemoMapSceneTest : public nerim::test::GraphicsDeviceTest {
 protected:
  // The base fixture is set up before the device is opened. A fatal failure here keeps the test
  // body from running, so the body can rely on a working device.
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kWidth, kHeight), CGraphicDevice::CREATE_OK);
  }
};

struct Rgb {
  int r, g, b;
};

TEST_F(DemoMapSceneTest, TheMeadowShowsSkyGrassAndWater) {
  const nerim::test::world::MapBuilder meadow = nerim::test::world::DemoMap();
  // From the start (global (25600, 25600)) toward the lake, a little above the ground.
  const float startX = 25600.0f, startY = 25600.0f;
  const float lakeX = 34000.0f, lakeY = 31000.0f;
  // A grass point between the two: grass there, and no water.
  float grassX = 0, grassY = 0;
  // Walks along the line to the lake, shifted by 800 in y, and keeps the first tile of kind 1
  // without water. At t = 0.25 the candidate is (27700, 26150). Zero stands for "none found yet",
  // which ends the loop on a hit and is what the assertion below tests.
  for (float t = 0.25f; t < 0.6f && grassX == 0; t += 0.01f) {
    const float x = startX + (lakeX - startX) * t, y = startY + (lakeY - startY) * t - 800.0f;
    if (meadow.tile(x, y) == 1 && !meadow.water(x, y)) grassX = x, grassY = y;
  }
  ASSERT_NE(grassX, 0.0f);

  std::vector<uint8_t> pixels;
  D3DXVECTOR3 grassScreen, lakeScreen;
  // A failed ASSERT inside this lambda returns from the lambda only, not from the test. The pixels
  // then stay empty, and the size check after the call is what stops the test.
  Game([&] {
    // The pack and property paths below are relative, so they depend on this working directory.
    nerim::test::ScopedCwd cwd(kDemoData);
    CVornPackManager packs;
    packs.SetSearchMode(true);
    for (const char* name :
         {"maps.ipk", "textureset.ipk", "Property.ipk", "tw_zone.ipk", "sound.ipk", "root.ipk"})
      ASSERT_TRUE(packs.RegisterPack((std::string("pack/") + name).c_str(), "")) << name;
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    // Lives outside the inner block so that the map, effects and managers are gone before its
    // Destroy runs.
    auto resources = std::make_unique<CPythonResource>();
    {
      CTimer timer;
      std::unique_ptr<CCameraManager> cameras;
      // Creates a camera manager only when no singleton exists yet; otherwise the pointer stays
      // empty and the existing one is left alone.
      if (!CCameraManager::ms_singleton) cameras = std::make_unique<CCameraManager>();
      CCullingManager culling;
      CLightManager lights;
      lights.Initialize();
      CGraphicImageInstance::CreateSystem(32);
      auto effects = std::make_unique<CEffectManager>();
      auto forest = std::make_unique<CSpeedTreeForestDirectX>();
      forest->SetRenderingDevice(CGraphicBase::ms_lpd3dDevice);
      CPropertyManager properties;
      properties.Initialize("pack/property");

      // Declared before the map, which is given a pointer to it, so that it outlives the map.
      SEnvironmentData env;
      Environment_Init(env);
      ASSERT_TRUE(Environment_Load(env, "d:/tolv work/environment/demo_meadow.msenv"));
      {
        CMapOutdoor map;
        map.SetName("demo_meadow");
        ASSERT_TRUE(map.LoadProperty());
        // The builder's y grows positive while the scene's y is negative, so each y is negated on
        // its way into the map, the camera and the projection.
        ASSERT_TRUE(map.Load(startX, -startY, 0));
        map.SetEnvironmentDataPtr(&env);
        map.Enter();
        // Every picture the passes load is in the demo's archives.
        for (int frame = 0; frame < CMapOutdoor::kWaterFrameCount; ++frame)
          EXPECT_NE(map.GetWaterTexture(frame), nullptr) << frame;
        EXPECT_EQ(map.GetLensFlare().GetFlare().GetPieceCount(), 8u);
        EXPECT_FALSE(map.GetLensFlare().GetMainFlareImage().IsEmpty()) << "the sun";
        EXPECT_NE(map.GetSkyBox().GetImage(env.strCloudTextureFileName), nullptr) << "the clouds";

        const float eyeZ = map.GetTerrainHeight(startX, -startY) + 900.0f;
        const float lakeZ = 2050.0f * 0.5f;
        // The camera looks straight at the lake point that is projected later, so that point lands
        // at about the picture's centre, (160, 120).
        CGraphicBase::SetEyeCamera(startX, -startY, eyeZ, lakeX, -lakeY, lakeZ, 0, 0, 1);
        // The cast keeps the aspect ratio at 1.33; integer division would give 1.
        CGraphicBase::SetPerspective(60.0f, float(kWidth) / kHeight, 100.0f, 100000.0f);
        D3DXMatrixIdentity(&CGraphicBase::ms_matWorld);
        culling.Update();
        map.Update(startX, -startY, 0);

        ASSERT_TRUE(CScreen::Begin());
        CGraphicBase::UpdatePipeLineMatrix();
        // Black fails the blue test below, so a sky that was never drawn cannot pass as one.
        CScreen::SetClearColor(0, 0, 0, 1);
        CScreen::Clear();
        // Sky and clouds go first as the background, before the lighting and fog states are set;
        // the ground and water are then drawn over them.
        map.RenderSky();
        map.RenderBeforeLensFlare();
        map.RenderCloud();
        // The environment's light, material and fog, as the map manager begins them.
        CStateManager& state = CStateManager::Instance();
        state.SetMaterial(&env.Material);
        const D3DLIGHT9& light = env.DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND];
        state.SetLight(0, &light);
        CGraphicBase::ms_lpd3dDevice->LightEnable(0, TRUE);
        state.SetRenderState(D3DRS_LIGHTING, TRUE);
        state.SetRenderState(D3DRS_FOGENABLE, env.bFogEnable);
        state.SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR(env.FogColor));
        const float fogStart = env.fFogNearDistance, fogEnd = env.fFogFarDistance;
        // Render states take a DWORD, and Direct3D expects the fog distances as the bits of a
        // float. A plain conversion would pass 1 for 1.0f instead of 0x3F800000.
        state.SetRenderState(D3DRS_FOGSTART, *reinterpret_cast<const DWORD*>(&fogStart));
        state.SetRenderState(D3DRS_FOGEND, *reinterpret_cast<const DWORD*>(&fogEnd));
        map.SetDrawShadow(true);
        map.ApplyLight(1, light);
        map.OnBeginEnvironment();
        map.Render();
        map.RenderWater();
        map.RenderAfterLensFlare();
        CScreen::End();
        CScreen::Show(hwnd_);
        pixels = ReadBack();

        // Covers the whole picture from (0, 0), so the projected x and y can be used directly as
        // pixel coordinates.
        D3DVIEWPORT9 viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
        const D3DXVECTOR3 grass(grassX, -grassY, map.GetTerrainHeight(grassX, -grassY));
        const D3DXVECTOR3 lake(lakeX, -lakeY, lakeZ);
        D3DXVec3Project(&grassScreen, &grass, &viewport, &CGraphicBase::ms_matProj, &CGraphicBase::ms_matView,
                        &CGraphicBase::ms_matWorld);
        D3DXVec3Project(&lakeScreen, &lake, &viewport, &CGraphicBase::ms_matProj, &CGraphicBase::ms_matView,
                        &CGraphicBase::ms_matWorld);
      }
      // The map's scope has already closed here. Effects and forest go next, and the shared
      // systems are torn down after the objects that were created over them.
      effects->Destroy();
      forest.reset();
      effects.reset();
      CEffectInstance::DestroySystem();
      lights.Destroy();
      CArea::DestroySystem();
      CGraphicThingInstance::DestroySystem();
      GrannyDestroySharedDeformBuffer();
      CGrannyMaterial::DestroySphereMap();
    }
    resources->Destroy();
  });
  // Four bytes a pixel, 307200 in all; the lookups below index into this buffer.
  ASSERT_EQ(pixels.size(), size_t(kWidth * kHeight * 4));
  // Only the variable's presence counts, so even a value of 0 writes the picture. If the file
  // cannot be opened the dump is skipped, and the result of the test does not change.
  if (std::getenv("NERIM_DUMP_SCENES")) {  // to look at: /tmp/demo_meadow.png
    nerim::test::RgbaImage image(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const Bgra p = At(pixels, x, y);
        image.set(x, y, uint8_t(p.r), uint8_t(p.g), uint8_t(p.b));
      }
    const std::vector<uint8_t> png = nerim::test::WritePng(image);
    if (FILE* file = std::fopen("/tmp/demo_meadow.png", "wb")) {
      std::fwrite(png.data(), 1, png.size(), file);
      std::fclose(file);
    }
  }
  auto at = [&](int x, int y) {
    const Bgra p = At(pixels, x, y);
    return Rgb{p.r, p.g, p.b};
  };
  // The top rows are sky, blue between the clouds.
  int blue = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Rgb sky = at(x, y);
      // Blue must lead red by more than 20, which leaves out white and grey cloud, and must exceed
      // 120, which leaves out dark pixels. For example, (100, 110, 125) counts and (200, 200, 200)
      // does not.
      if (sky.b > sky.r + 20 && sky.b > 120) ++blue;
    }
  // Ten rows hold 3200 pixels and more than 800 must be blue, which leaves room for clouds over
  // the rest.
  EXPECT_GT(blue, kWidth * 10 / 4) << "the sky is blue at the top";
  ASSERT_GE(grassScreen.x, 0);
  ASSERT_LT(grassScreen.y, kHeight);
  const Rgb grass = at(int(grassScreen.x), int(grassScreen.y));
  // Compares channels with each other instead of with fixed values, so the check does not depend
  // on an exact brightness.
  EXPECT_GT(grass.g, grass.r) << "grass at " << grassX << ", " << grassY;
  EXPECT_GT(grass.g, grass.b);
  const Rgb water = at(int(lakeScreen.x), int(lakeScreen.y));
  EXPECT_GT(water.b, water.r) << "the lake";
  // Lets green lead slightly: with blue at 100, green may reach 109 but not 110.
  EXPECT_GT(water.b, water.g - 10);
}

}  // namespace demo_map_scene
