// The outdoor map drawn on the Direct3D emulation over headless Mesa and read back: a 3 x 3 map of
// flat ground (one flat colour per ground texture: grass, and a strip of dirt), a baked shadow map
// with a dark square, a pool of water, and a house of the area tests standing where the player
// stands; the special pictures the passes load (30 water frames of distinct colours, the white and
// see-through textures, the flare pieces and the sun, a cloud and six sky faces), all under the
// test's data directory. The world's singletons live on the d3d game thread; every frame is drawn
// from a fixed camera into a 320 x 240 back buffer. Positions are in the server's orientation unless
// named world positions (y negated).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Area.h"
#include "AreaObjects.h"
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
#include "Screen.h"
#include "SpeedTreeForest.h"
#include "StateManager.h"
#include "Terrain.h"
#include "TerrainPatch.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "writers/ImageWriters.h"
#include "writers/MapBuilder.h"

namespace nerim::test::outdoor_gl {

namespace w = nerim::test::world;

constexpr int kWidth = 320, kHeight = 240;
constexpr float kGroundZ = 1000.0f;  // raw 2000 at height scale 0.5
constexpr float kPlayerX = 38400.0f, kPlayerY = 38400.0f;

// ARGB colours of the pictures.
constexpr uint32_t kGrass = 0xFF40A040u, kDirt = 0xFFA06030u;
constexpr uint32_t kClear = 0xFF000000u;

// Regions of the map (server orientation).
struct Area2d {
  float x0, y0, x1, y1;
  bool Contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  float CentreX() const { return (x0 + x1) / 2; }
  float CentreY() const { return (y0 + y1) / 2; }
};
constexpr Area2d kDirtStrip{35200, 0, 36800, 76800};
constexpr Area2d kDarkSquare{39200, 37200, 40000, 38000};
constexpr Area2d kPool{40400, 36400, 41200, 37200};
constexpr Area2d kGuildArea{40800, 35200, 41600, 36000};
constexpr uint16_t kDarkShadow = (15 << 10) | (15 << 5) | 15;
constexpr int32_t kPoolLevel = 2400;  // raw; 200 units over the ground: fully opaque water (alpha 204)

// Water frame n (0..29) is one colour, distinct for each n.
inline uint32_t WaterColour(int n) {
  return 0xFF000000u | (uint32_t(8 * n) << 16) | (uint32_t(255 - 8 * n) << 8) | 0xC0u;
}

inline w::MapBuilder GLMap(bool terrainVisible = true) {
  w::MapBuilder map(terrainVisible ? "glmap" : "glhidden", 3, 3);
  map.heightScale = 0.5f;
  map.viewRadius = 128;
  map.pictures = w::MapBuilder::Pictures::kDds;
  map.shadowTexture = true;
  map.miniMap = false;
  for (auto [name, colour] : {std::pair{"grass", kGrass}, std::pair{"dirt", kDirt}}) {
    w::GroundTexture texture;
    texture.name = name;
    texture.image = SolidImage(4, 4, colour);
    map.textures.push_back(texture);
  }
  map.height = [](double, double) { return 2000.0; };
  map.tile = [](double x, double y) -> uint8_t { return kDirtStrip.Contains(x, y) ? 2 : 1; };
  map.water = [](double x, double y) -> std::optional<int32_t> {
    if (kPool.Contains(x, y)) return kPoolLevel;
    return std::nullopt;
  };
  map.shadow = [](double x, double y) -> uint16_t {
    return kDarkSquare.Contains(x, y) ? kDarkShadow : 0x7FFF;
  };
  if (!terrainVisible) {
    w::MapSettingFile setting = map.Setting();
    setting.terrainVisible = "0";
    map.setting = setting;
  }

  // The house of the area tests where the player stands.
  const w::HouseModel house = area::TestHouse();
  map.properties["property/test/house.prb"] =
      w::BuildingProperty(area::kHouseCrc, "house", area::kHouseFile, 1);
  map.zoneFiles[area::kHouseFile] = gr2::WriteFile(w::HouseFile(house));
  map.zoneFiles[area::kHouseFile.substr(0, area::kHouseFile.size() - 4) + ".mdatr"] =
      attr::WriteFile(w::HouseAttributeFile(house, 250.0f));
  for (auto& [path, bytes] : w::HouseTextures(house)) map.zoneFiles[path] = bytes;
  map.Place(area::Object(area::kHouseCrc, kPlayerX, -kPlayerY));
  return map;
}

inline std::vector<uint8_t> Dds(uint32_t argb) {
  return WriteDds(DdsLayout::A8R8G8B8, {SolidImage(4, 4, argb)});
}

// The special pictures by their game paths.
inline std::map<std::string, w::Bytes> SpecialFiles() {
  std::map<std::string, w::Bytes> files;
  for (int n = 0; n < CMapOutdoor::kWaterFrameCount; ++n) {
    char name[64];
    std::snprintf(name, sizeof name, CMapOutdoor::kWaterTextureFormat, n + 1);
    files[name] = Dds(WaterColour(n));
  }
  files[CMapOutdoor::kWhiteTextureFileName] = Dds(0xFFFFFFFFu);
  files[CMapOutdoor::kPCBlockerAlphaFileName] = Dds(0x80FFFFFFu);
  for (const char* piece : {"flare1.dds", "flare2.dds", "flare3.dds", "flare4.dds", "flare6.dds"})
    files[std::string(CMapOutdoor::kFlareFolder) + "/" + piece] = Dds(0xFFFFFFFFu);
  files["d:/tolv work/environment/sun.dds"] = Dds(0xFFFFE000u);
  // A cloud of two halves along u: red where u < 0.5, blue beyond.
  RgbaImage cloud = SolidImage(8, 8, 0xFFFF0000u);
  for (int y = 0; y < 8; ++y)
    for (int x = 4; x < 8; ++x) {
      uint8_t* p = &cloud.rgba[size_t(y * 8 + x) * 4];
      p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;
    }
  files["d:/tolv work/special/cloud.dds"] = WriteDds(DdsLayout::A8R8G8B8, {cloud});
  static const uint32_t kFaces[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                     0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  for (int face = 0; face < 6; ++face)
    files["d:/tolv work/sky/face" + std::to_string(face) + ".dds"] = Dds(kFaces[face]);
  return files;
}

// The files a test writes, with game paths folded the way the resource manager looks them up.
inline bool WriteLowerCase(const std::string& root, const std::map<std::string, w::Bytes>& files) {
  std::map<std::string, w::Bytes> lower;
  for (const auto& [path, bytes] : files) {
    std::string name = path;
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    lower[name] = bytes;
  }
  return w::MapBuilder::WriteFilesToFolder(root, lower);
}

inline uint32_t g_glSceneMs = 1000;
inline uint32_t GLSceneClock() {
  return g_glSceneMs;
}

// The world's singletons on the game thread, as the application makes them.
class GLWorld {
 public:
  GLWorld() {
    g_glSceneMs = 1000;
    ELTimer_SetTimeSource(GLSceneClock);
    timer_ = std::make_unique<CTimer>();
    g_glSceneMs += 1;
    timer_->Advance();
    packs_ = std::make_unique<CVornPackManager>();
    packs_->SetSearchMode(false);
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    resources_ = std::make_unique<CPythonResource>();
    if (!CCameraManager::ms_singleton) cameras_ = std::make_unique<CCameraManager>();
    culling_ = std::make_unique<CCullingManager>();
    lights_ = std::make_unique<CLightManager>();
    lights_->Initialize();
    CGraphicImageInstance::CreateSystem(32);
    effects_ = std::make_unique<CEffectManager>();
    forest_ = std::make_unique<CSpeedTreeForestDirectX>();
    forest_->SetRenderingDevice(CGraphicBase::ms_lpd3dDevice);
    properties_ = std::make_unique<CPropertyManager>();
  }
  ~GLWorld() {
    CArea::DestroySystem();
    CTerrain::DestroySystem();
    CTerrainImpl::SetTextureSet(nullptr);
    properties_.reset();
    forest_.reset();
    effects_.reset();
    CEffectInstance::DestroySystem();
    lights_->Destroy();
    lights_.reset();
    culling_.reset();
    CGraphicThingInstance::DestroySystem();
    GrannyDestroySharedDeformBuffer();
    CGrannyMaterial::DestroySphereMap();
    resources_->Destroy();
    resources_.reset();
    cameras_.reset();
    packs_.reset();
    timer_.reset();
    ELTimer_SetTimeSource(nullptr);
  }

  CPropertyManager& properties() { return *properties_; }
  CCullingManager& culling() { return *culling_; }
  // Moves the engine clock on, and the game clock's frame with it.
  void Step(uint32_t ms) {
    g_glSceneMs += ms;
    timer_->Advance();
  }

 private:
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CVornPackManager> packs_;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<CCameraManager> cameras_;
  std::unique_ptr<CCullingManager> culling_;
  std::unique_ptr<CLightManager> lights_;
  std::unique_ptr<CEffectManager> effects_;
  std::unique_ptr<CSpeedTreeForestDirectX> forest_;
  std::unique_ptr<CPropertyManager> properties_;
};

// An environment set with its sky, flare and fog switched as a scene needs; the material makes the
// ground's light white, so a pixel is its texture times its shadows.
inline SEnvironmentData PlainEnvironment() {
  SEnvironmentData env;
  Environment_Init(env);
  env.bFogEnable = FALSE;
  env.bDensityFog = FALSE;
  env.Material.Emissive = {1.0f, 1.0f, 1.0f, 1.0f};
  env.bDirLightEnable[0] = TRUE;
  return env;
}

struct View {
  D3DXVECTOR3 eye, target, up = D3DXVECTOR3(0.0f, 0.0f, 1.0f);
  float fov = 60.0f;
};

// From the south of the player, looking north and down over the pool, the dark square and the guild
// area toward the far ground.
inline View GroundView() {
  return View{D3DXVECTOR3(kPlayerX, -(kPlayerY + 3600.0f), kGroundZ + 2500.0f),
              D3DXVECTOR3(kPlayerX, -kPlayerY, kGroundZ)};
}

struct Rgb {
  int r, g, b;
};
inline Rgb RgbOf(uint32_t argb) {
  return {int((argb >> 16) & 255), int((argb >> 8) & 255), int(argb & 255)};
}
inline Rgb Mix(Rgb a, Rgb b, float t) {  // a x (1 - t) + b x t
  return {int(a.r + (b.r - a.r) * t + 0.5f), int(a.g + (b.g - a.g) * t + 0.5f),
          int(a.b + (b.b - a.b) * t + 0.5f)};
}
inline Rgb Scale(Rgb a, float f) {
  return {int(a.r * f + 0.5f), int(a.g * f + 0.5f), int(a.b * f + 0.5f)};
}

class OutdoorGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kWidth, kHeight), CGraphicDevice::CREATE_OK);
    software_ = CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE;
    Game([this] {
      world_ = std::make_unique<GLWorld>();
      static const std::map<std::string, w::Bytes> s_files = [] {
        std::map<std::string, w::Bytes> files;
        for (const w::MapBuilder& map : {GLMap(true), GLMap(false)}) {
          for (auto& [path, bytes] : map.MapFiles()) files[path] = bytes;
          for (auto& [path, bytes] : map.TextureSetFiles()) files[path] = bytes;
          for (auto& [path, bytes] : map.ObjectFiles()) files[path] = bytes;
        }
        for (auto& [path, bytes] : SpecialFiles()) files[path] = bytes;
        return files;
      }();
      ASSERT_TRUE(WriteLowerCase(dir_.path(), s_files));
      world_->properties().Initialize("pack");
    });
  }
  void TearDown() override {
    Game([this] {
      map_.reset();
      world_.reset();
    });
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = software_;
    GraphicsDeviceTest::TearDown();
  }

  // Loads the map around the player on the path given, with the environment set, and enters it
  // (game thread).
  void LoadMap(bool software, const SEnvironmentData* env, bool terrainVisible = true) {
    map_.reset();
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = software;
    map_ = std::make_unique<CMapOutdoor>();
    map_->SetName(terrainVisible ? "glmap" : "glhidden");
    ASSERT_TRUE(map_->Load(kPlayerX, -kPlayerY, kGroundZ));
    map_->SetEnvironmentDataPtr(env);
    map_->Enter();
  }

  // The camera, then the map's update at the player (game thread).
  void Look(const View& view) {
    CGraphicBase::SetEyeCamera(view.eye.x, view.eye.y, view.eye.z, view.target.x, view.target.y,
                               view.target.z, view.up.x, view.up.y, view.up.z);
    CGraphicBase::SetPerspective(view.fov, float(kWidth) / float(kHeight), 100.0f, 100000.0f);
    // The world matrix the game's camera takes along (the identity of the frame's start).
    D3DXMatrixIdentity(&CGraphicBase::ms_matWorld);
    world_->culling().Update();
    if (map_) map_->Update(kPlayerX, -kPlayerY, kGroundZ);
  }

  // What the map manager does when the frame's environment begins: light, material and fog.
  void BeginEnvironment(const SEnvironmentData& env) {
    CStateManager& state = CStateManager::Instance();
    state.SetMaterial(&env.Material);
    const D3DLIGHT9& light = env.DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND];
    state.SetLight(0, &light);
    CGraphicBase::ms_lpd3dDevice->LightEnable(0, TRUE);
    state.SetRenderState(D3DRS_LIGHTING, TRUE);
    state.SetRenderState(D3DRS_FOGENABLE, env.bFogEnable);
    state.SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR(env.FogColor));
    state.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    state.SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    const float fogStart = env.fFogNearDistance, fogEnd = env.fFogFarDistance;
    state.SetRenderState(D3DRS_FOGSTART, *reinterpret_cast<const DWORD*>(&fogStart));
    state.SetRenderState(D3DRS_FOGEND, *reinterpret_cast<const DWORD*>(&fogEnd));
    if (map_) {
      map_->ApplyLight(0x1234, light);
      map_->OnBeginEnvironment();
    }
  }

  // One frame: the camera's transforms in the scene, the clear colour, the passes; read back.
  std::vector<uint8_t> Frame(const View& view, const std::function<void()>& passes) {
    std::vector<uint8_t> pixels;
    Game([&] {
      Look(view);
      ASSERT_TRUE(CScreen::Begin());
      CGraphicBase::UpdatePipeLineMatrix();
      CScreen::SetClearColor(0, 0, 0, 1);
      CScreen::Clear();
      passes();
      CScreen::End();
      CScreen::Show(hwnd_);
      pixels = ReadBack();
    });
    return pixels;
  }

  // The pixel a world position falls on in the last frame's view, or (-1, -1) off screen.
  std::pair<int, int> PixelOf(const D3DXVECTOR3& world) const {
    D3DXVECTOR3 screen;
    D3DVIEWPORT9 viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVec3Project(&screen, &world, &viewport, &CGraphicBase::ms_matProj, &CGraphicBase::ms_matView,
                    &identity);
    const int x = int(screen.x), y = int(screen.y);
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || screen.z < 0.0f || screen.z > 1.0f) return {-1, -1};
    return {x, y};
  }
  // The ground point (x, y) in the server's orientation.
  static D3DXVECTOR3 Ground(float x, float y) { return D3DXVECTOR3(x, -y, kGroundZ); }

  Rgb PixelAt(const std::vector<uint8_t>& pixels, const D3DXVECTOR3& world, const char* what) {
    const auto [x, y] = PixelOf(world);
    EXPECT_GE(x, 0) << what << " lies off screen";
    if (x < 0) return {-1, -1, -1};
    const Bgra p = At(pixels, x, y);
    return {p.r, p.g, p.b};
  }
  static void ExpectNear(Rgb got, Rgb want, int tolerance, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.r, want.r, tolerance) << "red";
    EXPECT_NEAR(got.g, want.g, tolerance) << "green";
    EXPECT_NEAR(got.b, want.b, tolerance) << "blue";
  }

  std::unique_ptr<GLWorld> world_;
  std::unique_ptr<CMapOutdoor> map_;
  bool software_ = true;
};

}  // namespace nerim::test::outdoor_gl
