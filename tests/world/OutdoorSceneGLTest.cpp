// The outdoor map's passes on the Direct3D emulation over headless Mesa, read back from fixed cameras:
// the terrain on both paths alike, fog, the splat limit, hidden terrain, the baked and the character
// shadow, guild areas pulsing, water frames, the sky's bands and faces, the clouds' scroll, and the
// sun with its flare. NERIM_DUMP_SCENES=1 writes each frame to /tmp as a PNG.
#include <cmath>
#include <cstdlib>

#include "OutdoorGLScene.h"
#include "TestClock.h"
#include "writers/ImageWriters.h"

namespace nerim::test::outdoor_gl {
namespace {

void DumpScene(const std::vector<uint8_t>& bgra, const std::string& name) {
  if (!std::getenv("NERIM_DUMP_SCENES")) return;
  RgbaImage image;
  image.width = kWidth;
  image.height = kHeight;
  image.rgba.resize(bgra.size());
  for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
    image.rgba[i] = bgra[i + 2];
    image.rgba[i + 1] = bgra[i + 1];
    image.rgba[i + 2] = bgra[i];
    image.rgba[i + 3] = 255;
  }
  const std::vector<uint8_t> png = WritePng(image);
  if (FILE* file = std::fopen(("/tmp/outdoor_" + name + ".png").c_str(), "wb")) {
    std::fwrite(png.data(), 1, png.size(), file);
    std::fclose(file);
  }
}

// Chosen ground points (server orientation) in the ground view.
constexpr float kGrassX = 39000, kGrassY = 36000;
constexpr float kDirtX = 36000, kDirtY = 37000;
constexpr float kFarX = 38400, kFarY = 27000;  // 15000 ahead of the eye: beyond every fog split
constexpr float kMidX = 38400, kMidY = 37670;  // 5000 from the eye: deep in the fog
constexpr float kCasterX = kPlayerX, kCasterY = kPlayerY;

const Rgb kBlack{0, 0, 0};

// Distance of two colours, the largest channel's.
int ColourDistance(Rgb a, Rgb b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

class OutdoorSceneGLTest : public OutdoorGLTest {
 protected:
  // The terrain pass of one frame, the environment begun first.
  std::vector<uint8_t> TerrainFrame(const SEnvironmentData& env, const std::function<void()>& before = {}) {
    return Frame(GroundView(), [&] {
      BeginEnvironment(env);
      if (before) before();
      map_->Render();
    });
  }
};

// Both paths draw the same ground: splats, the baked shadow's dark square, and pixel for pixel nearly
// the same picture.
TEST_F(OutdoorSceneGLTest, TheHardwareAndTheSoftwarePathsDrawTheGroundAlike) {
  const SEnvironmentData env = PlainEnvironment();
  std::vector<uint8_t> frames[2];
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software" : "hardware");
    Game([&] {
      LoadMap(software, &env);
      map_->SetDrawShadow(true);
      map_->SetVisiblePart(CMapOutdoor::PART_OBJECT, false);
    });
    std::vector<uint8_t>& pixels = frames[software];
    pixels = TerrainFrame(env);
    DumpScene(pixels, software ? "software" : "hardware");
    ExpectNear(PixelAt(pixels, Ground(kGrassX, kGrassY), "grass"), RgbOf(kGrass), 6, "grass");
    ExpectNear(PixelAt(pixels, Ground(kDirtX, kDirtY), "dirt"), RgbOf(kDirt), 6, "dirt");
    // The dark square of the shadow map: 15 of 31 in each channel.
    ExpectNear(PixelAt(pixels, Ground(kDarkSquare.CentreX(), kDarkSquare.CentreY()), "dark"),
               Scale(RgbOf(kGrass), 15.0f / 31.0f), 8, "baked shadow");
    int patches = 0, splats = 0;
    float average = 0;
    const std::vector<int>& perPatch = map_->GetRenderedSplatNum(&patches, &splats, &average);
    EXPECT_GT(patches, 50);
    EXPECT_EQ(perPatch.size(), size_t(patches));
    int sum = 0;
    for (int n : perPatch) sum += n;
    EXPECT_EQ(sum, splats);
    // Texture 0 is never a splat; grass and dirt are.
    EXPECT_EQ(map_->GetRenderedTextureNumVector(), (std::vector<int32_t>{1, 2}));
  }
  ASSERT_EQ(frames[0].size(), frames[1].size());
  int worst = 0;
  long total = 0;
  for (size_t i = 0; i < frames[0].size(); ++i) {
    const int d = std::abs(int(frames[0][i]) - int(frames[1][i]));
    worst = std::max(worst, d);
    total += d;
  }
  EXPECT_LT(double(total) / double(frames[0].size()), 1.0) << "the mean difference of a channel";
  EXPECT_LE(worst, 64) << "a splat's edge may fall a pixel apart, no more";
}

// Scenes of the terrain pass as a table: fog, the splat limit, the terrain switched off.
TEST_F(OutdoorSceneGLTest, TheTerrainPassAsATable) {
  struct Case {
    const char* name;
    bool software;
    bool fog;
    int splatLimit;
    bool terrainPart;
    bool terrainVisible;
    // What the far point, the deep-fog point and the grass point show (none: not checked).
    std::optional<Rgb> far, grass;
    bool midTowardFog;
    int patches;  // the patches of the frame; -1: the last frame's (nothing drawn)
  };
  SEnvironmentData fogged = PlainEnvironment();
  fogged.bFogEnable = TRUE;
  fogged.fFogNearDistance = 2000.0f;
  fogged.fFogFarDistance = 6000.0f;
  fogged.FogColor = D3DXCOLOR(0.8f, 0.2f, 0.8f, 1.0f);
  const Rgb fogColour{204, 51, 204};
  const Case kCases[] = {
      {"fog off: the far ground is grass", false, false, 50000, true, true, RgbOf(kGrass), RgbOf(kGrass),
       false, -2},
      {"fog on: the far ground is flat fog colour", false, true, 50000, true, true, fogColour, std::nullopt,
       true, -2},
      // The device here transforms in software: the far flat patches are left out on this path.
      {"fog on, software path", true, true, 50000, true, true, kBlack, std::nullopt, true, -2},
      {"splat limit 0: one patch, one splat", false, false, 0, true, true, kBlack, kBlack, false, 1},
      {"splat limit 0, software path", true, false, 0, true, true, kBlack, kBlack, false, 1},
      {"terrain part off", false, false, 50000, false, true, kBlack, kBlack, false, -1},
      {"\"terrainvisible\" 0", false, false, 50000, true, false, kBlack, kBlack, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const SEnvironmentData env = c.fog ? fogged : PlainEnvironment();
    int before = -1;
    Game([&] {
      LoadMap(c.software, &env, c.terrainVisible);
      map_->SetVisiblePart(CMapOutdoor::PART_OBJECT, false);
      map_->SetSplatLimit(c.splatLimit);
    });
    if (c.patches == -1) {
      // One frame drawn: switching the terrain off leaves its counters as they were.
      TerrainFrame(env);
      Game([&] {
        int splats = 0;
        float average = 0;
        map_->GetRenderedSplatNum(&before, &splats, &average);
        map_->SetVisiblePart(CMapOutdoor::PART_TERRAIN, false);
      });
      ASSERT_GT(before, 0);
    }
    const std::vector<uint8_t> pixels = TerrainFrame(env);
    DumpScene(pixels, std::string("table_") + std::to_string(&c - kCases));
    if (c.far) ExpectNear(PixelAt(pixels, Ground(kFarX, kFarY), "far"), *c.far, 6, "the far ground");
    if (c.grass)
      ExpectNear(PixelAt(pixels, Ground(kGrassX, kGrassY), "grass"), *c.grass, 6, "the grass point");
    if (c.midTowardFog) {
      const Rgb mid = PixelAt(pixels, Ground(kMidX, kMidY), "deep fog");
      EXPECT_LT(ColourDistance(mid, fogColour), ColourDistance(mid, RgbOf(kGrass))) << "deep in the fog";
    }
    Game([&] {
      int patches = 0, splats = 0;
      float average = 0;
      map_->GetRenderedSplatNum(&patches, &splats, &average);
      if (c.patches == -1) {
        EXPECT_EQ(patches, before) << "the counters keep the last frame's values";
      } else if (c.patches >= 0) {
        EXPECT_EQ(patches, c.patches);
        if (c.patches == 1) {
          EXPECT_EQ(splats, 1);
        }
      } else {
        EXPECT_GT(patches, 1);
      }
    });
  }
}

// The character shadow: a house drawn into the shadow target as the caster darkens the ground under
// it to half; the target keeps its one-texel border clear, and its viewport is the texture's own.
TEST_F(OutdoorSceneGLTest, ACasterDrawnIntoTheShadowTargetDarkensTheGroundUnderIt) {
  const SEnvironmentData env = PlainEnvironment();
  CGraphicThingInstance* caster = nullptr;
  Game([&] {
    LoadMap(false, &env);
    map_->SetShadowTextureSize(128);
    map_->SetDrawShadow(true);
    map_->SetDrawCharacterShadow(true);
    map_->SetVisiblePart(CMapOutdoor::PART_OBJECT, false);  // the house only casts
    CArea* area = nullptr;
    ASSERT_TRUE(map_->GetAreaPointer(4, &area));
    ASSERT_EQ(area->GetThingInstanceVector().size(), 1u);
    caster = area->GetThingInstanceVector()[0];
  });
  ASSERT_NE(caster, nullptr);

  std::vector<uint8_t> target;
  const std::vector<uint8_t> pixels = Frame(GroundView(), [&] {
    ASSERT_TRUE(map_->BeginRenderCharacterShadowToTexture());
    caster->RenderToShadowMap();
    map_->EndRenderCharacterShadowToTexture();
    BeginEnvironment(env);
    map_->Render();
  });
  DumpScene(pixels, "caster");
  ExpectNear(PixelAt(pixels, Ground(kCasterX, kCasterY), "under the caster"),
             Scale(RgbOf(kGrass), 128.0f / 255.0f), 8, "the caster's shadow");
  ExpectNear(PixelAt(pixels, Ground(kGrassX, kGrassY), "grass"), RgbOf(kGrass), 6, "away from the caster");

  // The target itself, drawn texel for texel into the back buffer's corner.
  target = Frame(GroundView(), [&] {
    ASSERT_NE(map_->GetCharacterShadowTexture(), nullptr);
    CStateManager& state = CStateManager::Instance();
    state.SetTexture(0, map_->GetCharacterShadowTexture());
    state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    state.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    state.SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    state.SetRenderState(D3DRS_ZENABLE, FALSE);
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
    state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    struct TexturedScreenVertex {
      float x, y, z, rhw, u, v;
    };
    const TexturedScreenVertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                          {127.5f, -0.5f, 0, 1, 1, 0},
                                          {-0.5f, 127.5f, 0, 1, 0, 1},
                                          {127.5f, 127.5f, 0, 1, 1, 1}};
    state.SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    state.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TexturedScreenVertex));
  });
  DumpScene(target, "shadow_target");
  const D3DVIEWPORT9& viewport = map_->GetShadowMapViewport();
  EXPECT_EQ(viewport.X, 1u);
  EXPECT_EQ(viewport.Width, 126u);
  auto texel = [&](int x, int y) {
    const Bgra p = At(target, x, y);
    return Rgb{p.r, p.g, p.b};
  };
  for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 127}, {127, 127}, {64, 0}, {0, 64}})
    ExpectNear(texel(x, y), Rgb{255, 255, 255}, 8,
               "the border texel " + std::to_string(x) + "," + std::to_string(y));
  // The caster stands at the camera's target: the viewport's centre, not the back buffer's scale.
  ExpectNear(texel(64, 64), Rgb{128, 128, 128}, 10, "the caster in the middle of the viewport");
  ExpectNear(texel(64, 120), Rgb{255, 255, 255}, 8, "clear ground below the caster");
}

// A guild area pulses over the ground: alpha 89 at the pulse's start, 26 half a period later.
TEST_F(OutdoorSceneGLTest, AGuildAreaPulsesBetween26And89) {
  const SEnvironmentData env = PlainEnvironment();
  FixedClock clock(500000);
  Game([&] {
    LoadMap(false, &env);
    map_->SetVisiblePart(CMapOutdoor::PART_OBJECT, false);
    map_->RegisterGuildArea(int(kGuildArea.x0), int(kGuildArea.y0), int(kGuildArea.x1) - 1,
                            int(kGuildArea.y1) - 1);
    map_->VisibleMarkedArea();
  });
  // The pulse counts from the first guild-area pass of the process.
  TerrainFrame(env, [&] { map_->RenderMarkedArea(); });
  const DWORD start = CMapOutdoor::GetMarkedAreaStartTime();
  struct Case {
    DWORD at;
    int alpha;
  };
  for (const Case& c : {Case{start + 3000, 89}, Case{start + 4500, 26}}) {
    SCOPED_TRACE(c.alpha);
    clock.Set(c.at);
    const std::vector<uint8_t> pixels = Frame(GroundView(), [&] {
      BeginEnvironment(env);
      map_->Render();
      map_->RenderMarkedArea();
    });
    DumpScene(pixels, "guild_" + std::to_string(c.alpha));
    const Rgb marked = PixelAt(pixels, Ground(kGuildArea.CentreX(), kGuildArea.CentreY()), "guild area");
    ExpectNear(marked, Mix(RgbOf(kGrass), Rgb{255, 255, 255}, float(c.alpha) / 255.0f), 4,
               "the marked ground");
    ExpectNear(PixelAt(pixels, Ground(kGrassX, kGrassY), "grass"), RgbOf(kGrass), 6, "outside the area");
  }
}

// The water shows frame (engine ms / 70) mod 30 over the ground at its depth's alpha (204).
TEST_F(OutdoorSceneGLTest, WaterShowsTheFrameOfTheEngineClock) {
  const SEnvironmentData env = PlainEnvironment();
  Game([&] {
    LoadMap(false, &env);
    map_->SetVisiblePart(CMapOutdoor::PART_OBJECT, false);
  });
  for (int frame : {5, 17}) {
    SCOPED_TRACE(frame);
    Game([&] {
      // On to the first millisecond of the frame's window.
      const uint32_t now = ELTimer_GetMSec();
      const uint32_t wanted = (now / 2100 + 1) * 2100 + uint32_t(frame) * CMapOutdoor::kWaterFrameMs;
      world_->Step(wanted - now);
      ASSERT_EQ((ELTimer_GetMSec() / 70) % 30, uint32_t(frame));
    });
    const std::vector<uint8_t> pixels = TerrainFrame(env, nullptr);
    const std::vector<uint8_t> watered = Frame(GroundView(), [&] {
      BeginEnvironment(env);
      map_->Render();
      map_->RenderWater();
    });
    DumpScene(watered, "water_" + std::to_string(frame));
    const Rgb water = PixelAt(watered, Ground(kPool.CentreX(), kPool.CentreY()), "pool");
    ExpectNear(water, Mix(RgbOf(kGrass), RgbOf(WaterColour(frame)), 204.0f / 255.0f), 6, "the water");
    ExpectNear(PixelAt(pixels, Ground(kPool.CentreX(), kPool.CentreY()), "pool"), RgbOf(kGrass), 6,
               "without water");
  }
}

// The sky's gradient: two upper bands and one lower; the zenith in the first colour, the horizon
// between the second band's colour above and the lower band's below. Textured faces show their own
// pictures.
TEST_F(OutdoorSceneGLTest, TheSkyShowsItsBandsAndItsFaces) {
  FixedClock clock(700000);
  SEnvironmentData env = PlainEnvironment();
  env.bySkyBoxGradientLevelUpper = 2;
  env.bySkyBoxGradientLevelLower = 1;
  const D3DXCOLOR zenith(0.1f, 0.2f, 0.9f, 1.0f), high(0.3f, 0.3f, 0.8f, 1.0f), above(0.5f, 0.7f, 1.0f, 1.0f),
      below(0.4f, 0.5f, 0.3f, 1.0f);
  SGradientColor band;
  band.m_FirstColor = zenith;
  band.m_SecondColor = high;
  env.SkyBoxGradientColorVector.push_back(band);
  band.m_FirstColor = band.m_SecondColor = above;
  env.SkyBoxGradientColorVector.push_back(band);
  band.m_FirstColor = band.m_SecondColor = below;
  env.SkyBoxGradientColorVector.push_back(band);
  Game([&] { LoadMap(false, &env); });
  clock.Advance(10);  // the colours arrive at the next update

  const D3DXVECTOR3 eye(kPlayerX, -kPlayerY, kGroundZ + 300.0f);
  auto skyFrame = [&](const D3DXVECTOR3& toward, const D3DXVECTOR3& up) {
    return Frame(View{eye, eye + toward, up}, [&] { map_->RenderSky(); });
  };
  auto centre = [&](const std::vector<uint8_t>& pixels, int dy) {
    const Bgra p = At(pixels, kWidth / 2, kHeight / 2 + dy);
    return Rgb{p.r, p.g, p.b};
  };
  auto rgb = [](const D3DXCOLOR& c) { return Rgb{int(c.r * 255), int(c.g * 255), int(c.b * 255)}; };

  const std::vector<uint8_t> up = skyFrame(D3DXVECTOR3(0, 0, 1000), D3DXVECTOR3(0, 1, 0));
  DumpScene(up, "sky_zenith");
  ExpectNear(centre(up, 0), rgb(zenith), 3, "the zenith");
  const std::vector<uint8_t> horizon = skyFrame(D3DXVECTOR3(0, 1000, 0), D3DXVECTOR3(0, 0, 1));
  DumpScene(horizon, "sky_horizon");
  ExpectNear(centre(horizon, -20), rgb(above), 3, "just above the horizon");
  ExpectNear(centre(horizon, 20), rgb(below), 3, "just below the horizon");

  // Six faces of their own colours: the map's textured mode.
  SEnvironmentData faces = PlainEnvironment();
  faces.bSkyBoxTextureRenderMode = TRUE;
  for (int face = 0; face < 6; ++face)
    faces.strSkyBoxFaceFileName[face] = "d:/tolv work/sky/face" + std::to_string(face) + ".dds";
  Game([&] { map_->ResetEnvironmentDataPtr(&faces); });
  struct SkyLook {
    D3DXVECTOR3 toward, up;
    Rgb colour;
    const char* face;
  };
  const SkyLook kLooks[] = {
      {D3DXVECTOR3(0, -1000, 0), D3DXVECTOR3(0, 0, 1), Rgb{255, 0, 0}, "front (y = -1)"},
      {D3DXVECTOR3(0, 1000, 0), D3DXVECTOR3(0, 0, 1), Rgb{0, 255, 0}, "back (y = 1)"},
      {D3DXVECTOR3(1000, 0, 0), D3DXVECTOR3(0, 0, 1), Rgb{0, 0, 255}, "left (x = 1)"},
      {D3DXVECTOR3(0, 0, 1000), D3DXVECTOR3(0, 1, 0), Rgb{0, 255, 255}, "top"}};
  for (const SkyLook& look : kLooks) {
    SCOPED_TRACE(look.face);
    const std::vector<uint8_t> pixels = skyFrame(look.toward, look.up);
    ExpectNear(centre(pixels, 0), look.colour, 3, look.face);
  }
}

// The cloud layer scrolls by its speed per second of the game clock: after 2 s at (0.25, 0) its
// texture has moved half its width, so the two halves have changed places.
TEST_F(OutdoorSceneGLTest, CloudsScrollWithTheGameClock) {
  SEnvironmentData env = PlainEnvironment();
  env.bySkyBoxGradientLevelUpper = 1;  // the cloud is built with the sky
  env.strCloudTextureFileName = "d:/tolv work/special/cloud.dds";
  env.v2CloudScale = D3DXVECTOR2(20000.0f, 20000.0f);
  env.fCloudHeight = 30000.0f;
  env.v2CloudTextureScale = D3DXVECTOR2(1.0f, 1.0f);
  env.v2CloudSpeed = D3DXVECTOR2(0.25f, 0.0f);
  Game([&] { LoadMap(false, &env); });

  const D3DXVECTOR3 eye(kPlayerX, -kPlayerY, kGroundZ + 300.0f);
  const View view{eye, eye + D3DXVECTOR3(0, 0, 1000), D3DXVECTOR3(0, 1, 0)};
  // u runs along -y over the cloud quad: u = 0.25 at 10000 north of the eye (world +y), 0.75 south.
  auto cloudPixel = [&](const std::vector<uint8_t>& pixels, float worldDy) {
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovRH(&projection, 0.7853982f, 1.33333f, 50.0f, 999999.0f);
    D3DVIEWPORT9 viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR3 point(eye.x, eye.y + worldDy, eye.z + 30000.0f);
    D3DXVECTOR3 screen;
    D3DXVec3Project(&screen, &point, &viewport, &projection, &CGraphicBase::ms_matView, &identity);
    const Bgra p = At(pixels, int(screen.x), int(screen.y));
    return Rgb{p.r, p.g, p.b};
  };
  const Rgb red{255, 0, 0}, blue{0, 0, 255};
  const std::vector<uint8_t> first = Frame(view, [&] { map_->RenderCloud(); });
  DumpScene(first, "cloud_0");
  ExpectNear(cloudPixel(first, 10000.0f), red, 8, "u = 0.25 at the start");
  ExpectNear(cloudPixel(first, -10000.0f), blue, 8, "u = 0.75 at the start");

  Game([&] { world_->Step(2000); });
  Frame(view, [&] { map_->RenderCloud(); });  // draws the offset it had, then moves on by 2 s
  const std::vector<uint8_t> later = Frame(view, [&] { map_->RenderCloud(); });
  DumpScene(later, "cloud_2s");
  Game([&] {
    EXPECT_FLOAT_EQ(map_->GetSkyBox().GetCloudTextureOffset().x, 0.5f);
    EXPECT_FLOAT_EQ(map_->GetSkyBox().GetCloudTextureOffset().y, 0.0f);
  });
  ExpectNear(cloudPixel(later, 10000.0f), blue, 8, "the halves changed places");
  ExpectNear(cloudPixel(later, -10000.0f), red, 8, "the halves changed places");
}

// The sun where the background light comes from: at the screen centre with the full brightness, its
// picture drawn there and the screen brightened; behind the camera nothing is drawn at all.
TEST_F(OutdoorSceneGLTest, TheSunAtTheCentreShinesAndBehindTheCameraDrawsNothing) {
  SEnvironmentData env = PlainEnvironment();
  D3DXVECTOR3 light(0.0f, 0.8f, -0.6f);
  env.DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND].Direction = {light.x, light.y, light.z};
  env.strMainFlareTextureFileName = "d:/tolv work/environment/sun.dds";
  env.fMainFlareSize = 0.05f;
  env.fLensFlareMaxBrightness = 0.5f;
  env.LensFlareBrightnessColor = D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f);
  Game([&] { LoadMap(false, &env); });

  const D3DXVECTOR3 target(kPlayerX, -kPlayerY, kGroundZ);
  const View toward{target + light * 2000.0f, target, D3DXVECTOR3(0, 0, 1)};
  const View away{target - light * 2000.0f, target, D3DXVECTOR3(0, 0, 1)};

  // The first pass finds the sun; the next draws it where it was found.
  Frame(toward, [&] { map_->RenderBeforeLensFlare(); });
  Game([&] {
    EXPECT_TRUE(map_->GetLensFlare().IsVisible());
    EXPECT_NEAR(map_->GetLensFlare().GetBrightness(), 0.5f, 1e-3f);
    EXPECT_NEAR(map_->GetLensFlare().GetSunScreenX(), kWidth / 2.0f, 1.0f);
    EXPECT_NEAR(map_->GetLensFlare().GetSunScreenY(), kHeight / 2.0f, 1.0f);
    EXPECT_EQ(map_->GetLensFlare().GetFlare().GetPieceCount(), 8u);
  });
  const std::vector<uint8_t> sun = Frame(toward, [&] { map_->RenderBeforeLensFlare(); });
  DumpScene(sun, "sun");
  ExpectNear(Rgb{At(sun, kWidth / 2, kHeight / 2).r, At(sun, kWidth / 2, kHeight / 2).g,
                 At(sun, kWidth / 2, kHeight / 2).b},
             Rgb{255, 224, 0}, 4, "the sun's picture at the centre");
  ExpectNear(Rgb{At(sun, 5, 5).r, At(sun, 5, 5).g, At(sun, 5, 5).b}, kBlack, 2, "the sky around it");
  const std::vector<uint8_t> flare = Frame(toward, [&] {
    map_->RenderBeforeLensFlare();
    map_->RenderAfterLensFlare();
  });
  DumpScene(flare, "flare");
  // Every piece lies on the centre with the sun there: the corners are brightened by half, then the
  // largest piece (half size 250, colour (1, 0.6, 0.3) at alpha 0.4, all times the brightness) adds
  // its colour by its alpha.
  auto added = [](float c) {
    return 127.5f + std::round(c * 0.5f * 255.0f) * (std::round(0.4f * 0.5f * 255.0f) / 255.0f);
  };
  ExpectNear(Rgb{At(flare, 5, 5).r, At(flare, 5, 5).g, At(flare, 5, 5).b},
             Rgb{int(added(1.0f)), int(added(0.6f)), int(added(0.3f))}, 3, "brightened");

  Frame(away, [&] { map_->RenderBeforeLensFlare(); });
  Game([&] { EXPECT_FALSE(map_->GetLensFlare().IsVisible()); });
  const std::vector<uint8_t> plain = Frame(away, [&] {});
  const std::vector<uint8_t> behind = Frame(away, [&] {
    map_->RenderBeforeLensFlare();
    map_->RenderAfterLensFlare();
  });
  EXPECT_EQ(behind, plain) << "nothing of the flare is drawn with the sun behind the camera";
}

}  // namespace
}  // namespace nerim::test::outdoor_gl
