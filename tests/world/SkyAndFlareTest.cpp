// The sky box, its cloud and the lens flare on the recording Direct3D 9 fake: the bands' edges and
// texture coordinates, the corner rule of the textured faces, a face whose picture failed ending the
// box, the cube and cloud following the camera, the scroll wrapping at a whole turn; the flare's
// brightness by the sun's place and the pieces' places along the line through the centre.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AreaScene.h"
#include "CameraManager.h"
#include "LensFlare.h"
#include "SkyBox.h"
#include "writers/ImageWriters.h"
#include "writers/MapBuilder.h"

namespace sky_and_flare {

using nerim::test::AreaScene;

class SkyAndFlareTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    std::map<std::string, nerim::test::world::Bytes> files;
    for (const char* name : {"sky/a.png", "sky/b.png", "flare/flare1.dds", "flare/flare2.dds",
                             "flare/flare3.dds", "flare/flare4.dds", "flare/flare6.dds"})
      files[name] = nerim::test::WritePng(nerim::test::SolidImage(4, 4, 0xFFFFFFFFu));
    ASSERT_TRUE(nerim::test::world::MapBuilder::WriteFilesToFolder(scene_.dir().path(), files));
  }
  AreaScene scene_;
};

TEST_F(SkyAndFlareTest, GradientBandsHaveTheirEdgesAndTextureCoordinates) {
  CSkyBox sky;
  sky.SetRenderMode(CSkyObject::RENDER_MODE_GRADIENT);
  sky.SetGradientLevel(2, 1);
  sky.Refresh();
  const std::vector<CSkyObjectQuad>& front = sky.GetFace(CSkyBox::FACE_FRONT).m_SkyObjectQuadVector;
  ASSERT_EQ(front.size(), 3u);
  struct Band {
    float low, high, vLow, vHigh;
  };
  const Band kBands[] = {{0.5f, 1.0f, 0.25f, 0.0f}, {0.0f, 0.5f, 0.5f, 0.25f}, {-1.0f, 0.0f, 1.0f, 0.5f}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const CSkyObjectQuad& quad = front[i];
    // From the first corner (1, -1) at u = 0 to the second (-1, -1) at u = 1.
    EXPECT_FLOAT_EQ(quad.GetVertex(0).px, 1.0f);
    EXPECT_FLOAT_EQ(quad.GetVertex(1).px, -1.0f);
    EXPECT_FLOAT_EQ(quad.GetVertex(0).py, -1.0f);
    EXPECT_FLOAT_EQ(quad.GetVertex(0).pz, kBands[i].low);
    EXPECT_FLOAT_EQ(quad.GetVertex(1).pz, kBands[i].low);
    EXPECT_FLOAT_EQ(quad.GetVertex(2).pz, kBands[i].high);
    EXPECT_FLOAT_EQ(quad.GetVertex(3).pz, kBands[i].high);
    EXPECT_FLOAT_EQ(quad.GetVertex(0).u, 0.0f);
    EXPECT_FLOAT_EQ(quad.GetVertex(3).u, 1.0f);
    EXPECT_FLOAT_EQ(quad.GetVertex(0).v, kBands[i].vLow);
    EXPECT_FLOAT_EQ(quad.GetVertex(2).v, kBands[i].vHigh);
  }
  // The cloud by the corner rule: corner k to vertex {0, 2, 1, 3}[k].
  const CSkyObjectQuad& cloud = sky.GetCloudFace().m_SkyObjectQuadVector.at(0);
  const float kCloud[4][5] = {{1, 1, 0, 0, 1}, {1, -1, 0, 1, 1}, {-1, 1, 0, 0, 0}, {-1, -1, 0, 1, 0}};
  for (uint8_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(int(i));
    EXPECT_FLOAT_EQ(cloud.GetVertex(i).px, kCloud[i][0]);
    EXPECT_FLOAT_EQ(cloud.GetVertex(i).py, kCloud[i][1]);
    EXPECT_FLOAT_EQ(cloud.GetVertex(i).u, kCloud[i][3]);
    EXPECT_FLOAT_EQ(cloud.GetVertex(i).v, kCloud[i][4]);
  }
}

TEST_F(SkyAndFlareTest, AFaceWithoutItsPictureEndsTheTexturedBox) {
  CSkyBox sky;
  sky.SetRenderMode(CSkyObject::RENDER_MODE_TEXTURED);
  sky.SetFaceTexture("sky/a.png", CSkyBox::FACE_FRONT);
  sky.SetFaceTexture("sky/b.png", CSkyBox::FACE_BACK);
  sky.SetFaceTexture("sky/missing.png", CSkyBox::FACE_LEFT);
  sky.SetFaceTexture("sky/a.png", CSkyBox::FACE_RIGHT);
  sky.SetFaceTexture("sky/a.png", 6);  // ignored
  sky.Refresh();
  EXPECT_EQ(sky.GetImageCount(), 3u);
  ASSERT_TRUE(CScreen::Begin());
  const size_t mark = scene_.fake().DrawMark();
  sky.Render();
  CScreen::End();
  EXPECT_EQ(scene_.fake().DrawMark() - mark, 2u) << "front and back, then the missing left face ends it";
}

TEST_F(SkyAndFlareTest, TheCubeAndTheCloudFollowTheCameraAndTheScrollWraps) {
  CSkyBox sky;
  sky.SetRenderMode(CSkyObject::RENDER_MODE_GRADIENT);
  sky.SetGradientLevel(1, 1);
  sky.SetSkyBoxScale(D3DXVECTOR3(3500, 3500, 3500));
  sky.SetCloudScale(D3DXVECTOR2(200000, 200000));
  sky.SetCloudHeight(30000);
  sky.SetCloudTextureScale(D3DXVECTOR2(4, 4));
  sky.SetCloudScrollSpeed(D3DXVECTOR2(0.5f, 0.0f));
  sky.SetCloudTexture("sky/a.png");
  sky.Refresh();
  sky.SetPosition(D3DXVECTOR3(100, -200, 300));
  sky.Update();
  EXPECT_FLOAT_EQ(sky.GetWorldMatrix()._11, 3500.0f);
  EXPECT_FLOAT_EQ(sky.GetWorldMatrix()._41, 100.0f);
  EXPECT_FLOAT_EQ(sky.GetWorldMatrix()._42, -200.0f);
  EXPECT_FLOAT_EQ(sky.GetCloudWorldMatrix()._11, 200000.0f);
  EXPECT_FLOAT_EQ(sky.GetCloudWorldMatrix()._43, 30300.0f) << "the cloud height above the camera";
  EXPECT_FLOAT_EQ(sky.GetCloudTextureMatrix()._11, 4.0f);

  // Half a turn a second; a whole turn goes back to 0.
  const float kOffsets[] = {0.0f, 0.5f, 0.0f, 0.25f};
  const uint32_t kSteps[] = {0, 1000, 1000, 500};
  for (int i = 0; i < 4; ++i) {
    scene_.Step(kSteps[i]);
    ASSERT_TRUE(CScreen::Begin());
    const size_t mark = scene_.fake().Mark();
    sky.RenderCloud();
    CScreen::End();
    EXPECT_FLOAT_EQ(sky.GetCloudTextureOffset().x, kOffsets[i]) << i;
    // Drawn with the offset of the call before.
    const std::vector<nerim::test::d3d9fake::Call>& calls = scene_.fake().calls();
    for (size_t c = mark; c < calls.size(); ++c) {
      if (calls[c].name != "SetTransform" || calls[c].args != std::to_string(D3DTS_TEXTURE0)) continue;
      EXPECT_FLOAT_EQ(calls[c].matrix->_31, i == 0 ? 0.0f : kOffsets[i - 1]) << i;
      break;  // the next one puts the saved matrix back
    }
  }
}

TEST_F(SkyAndFlareTest, TheFlaresBrightnessFollowsTheSunsPlaceAndItsPiecesTheLine) {
  CLensFlare flare;
  flare.CharacterizeFlare(true, true, 0.8f, D3DXCOLOR(1, 1, 1, 1));
  flare.Initialize("flare");
  flare.Initialize("flare");
  ASSERT_EQ(flare.GetFlare().GetPieceCount(), 8u) << "loaded again in place of the first";

  const D3DXVECTOR3 target(0, 0, 0);
  struct Case {
    const char* name;
    D3DXVECTOR3 sun;  // the direction toward the sun from the target, in camera terms below
    float brightness;
    bool visible;
  };
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  CGraphicBase::SetEyeCamera(0, -1000, 0, 0, 0, 0, 0, 0, 1);
  CGraphicBase::SetPerspective(90.0f, 64.0f / 48.0f, 10.0f, 1e9f);
  // The world matrix the game's camera takes along (the identity of the frame's start).
  D3DXMatrixIdentity(&CGraphicBase::ms_matWorld);
  ASSERT_NE(camera, nullptr);
  // Straight ahead: the centre; toward a corner of the screen: r of about 0.29; behind: not visible.
  const Case kCases[] = {
      {"at the centre", D3DXVECTOR3(0, 1, 0), 0.8f, true},
      {"on a corner", D3DXVECTOR3(64.0f / 48.0f, 1, 1), 0.8f * (1.0f - std::sqrt(0.5f)), true},
      {"behind the camera", D3DXVECTOR3(0, -1, 0), -1.0f, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    D3DXVECTOR3 toward;
    D3DXVec3Normalize(&toward, &c.sun);
    flare.Compute(-toward);  // the light travels away from the sun
    EXPECT_EQ(flare.IsVisible(), c.visible);
    if (c.brightness >= 0.0f) {
      EXPECT_NEAR(flare.GetBrightness(), c.brightness, 1e-3f);
    }
    // Nothing fills the occlusion samples: the brightness stays as computed.
    const float computed = flare.GetBrightness();
    flare.AdjustBrightness();
    EXPECT_FLOAT_EQ(flare.GetBrightness(), computed);
  }

  // The pieces: position -1 on the sun, 0 on the centre, 1 mirrored beyond it.
  D3DXVECTOR3 toward(1, 2, 0.5f);
  D3DXVec3Normalize(&toward, &toward);
  flare.Compute(-toward);
  ASSERT_TRUE(flare.IsVisible());
  ASSERT_TRUE(CScreen::Begin());
  const size_t mark = scene_.fake().DrawMark();
  flare.DrawFlare();
  CScreen::End();
  const std::vector<nerim::test::d3d9fake::Draw>& draws = scene_.fake().draws();
  ASSERT_EQ(draws.size() - mark, 9u) << "the brightening bar and eight pieces";
  const float sunX = float(int(flare.GetSunScreenX())), sunY = float(int(flare.GetSunScreenY()));
  const float dx = sunX - 32.0f, dy = sunY - 24.0f;
  const float kPositions[8] = {-0.55f, -0.5f, -0.45f, 0.2f, 0.3f, 0.95f, 0.9f, 1.0f};
  const float kHalf[8] = {20, 32, 20, 32, 100, 32, 20, 250};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const nerim::test::d3d9fake::Draw& draw = draws[mark + 1 + size_t(i)];
    ASSERT_EQ(draw.vertices.size(), 4u * sizeof(SPDTVertexRaw));
    SPDTVertexRaw corners[4];
    std::memcpy(corners, draw.vertices.data(), sizeof corners);
    EXPECT_NEAR((corners[0].px + corners[3].px) / 2, sunX - (kPositions[i] + 1) * dx, 1e-3f);
    EXPECT_NEAR((corners[0].py + corners[3].py) / 2, sunY - (kPositions[i] + 1) * dy, 1e-3f);
    EXPECT_NEAR(corners[3].px - corners[0].px, 2 * kHalf[i], 1e-3f);
  }
}

}  // namespace sky_and_flare
