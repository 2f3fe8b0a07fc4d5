// The demo's meadow drawn on the Direct3D emulation over headless Mesa at the game's window sizes, its
// files from the same writer the demo data uses, in the meadow's own light, fog and sky, through the
// background passes of a game frame (the see-through pass of what stands between the camera and the
// player included): the house by the path seen whole (walls, roof, flag and its blended window pane,
// with the ground around it) from the front, from behind and standing see-through before the player;
// the red potion the wolves drop lying red on the grass; a tree's trunk from every side, and its
// crown seen through from close by with a smooth edge. NERIM_DUMP_SCENES=1 writes each frame to /tmp
// as a PNG.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "OutdoorGLScene.h"
#include "ResourceManager.h"
#include "writers/GameTableWriters.h"
#include "writers/ImageWriters.h"

// Named after the file: the room's sources may be built as one.
namespace meadow_scene_gl {

using namespace nerim::test::outdoor_gl;
using nerim::test::GraphicsDeviceTest;
using nerim::test::RgbaImage;

// The meadow's house, where the demo places it (server orientation).
constexpr float kHouseX = 21000, kHouseY = 21800;
// The red potion the demo's wolves drop, as the demo data writes its model: a flask of 14 x 14 x 28
// in the potion's red; and where the demo's main character starts.
const std::string kPotionFile = "d:/tolv work/item/etc/demo_potion.gr2";
constexpr float kPotionWidth = 14, kPotionHeight = 28;
constexpr uint32_t kPotionRed = 0xFFD0283Cu;
constexpr float kStartX = 25600, kStartY = 25600;
constexpr float kRadians = 3.14159265f / 180;

struct Size {
  int width, height;
};

class MeadowSceneGLTest : public GraphicsDeviceTest, public testing::WithParamInterface<Size> {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    size_ = GetParam();
    ASSERT_EQ(Open(size_.width, size_.height), CGraphicDevice::CREATE_OK);
    Game([this] {
      world_ = std::make_unique<GLWorld>();
      static const std::map<std::string, w::Bytes> s_files = [] {
        const w::MapBuilder meadow = w::DemoMap();
        std::map<std::string, w::Bytes> files = meadow.MapFiles();
        for (auto& [path, bytes] : meadow.TextureSetFiles()) files[path] = bytes;
        for (auto& [path, bytes] : meadow.ObjectFiles()) files[path] = bytes;
        for (auto& [path, bytes] : SpecialFiles()) files[path] = bytes;
        for (auto& [path, bytes] :
             nerim::test::ItemModelFiles(kPotionFile, kPotionWidth, kPotionWidth, kPotionHeight, kPotionRed))
          files[path] = bytes;
        return files;
      }();
      ASSERT_TRUE(WriteLowerCase(dir_.path(), s_files));
      world_->properties().Initialize("pack");
      Environment_Init(env_);
      ASSERT_TRUE(Environment_Load(env_, w::DemoMap().EnvironmentFileName().c_str()));
    });
  }
  void TearDown() override {
    Game([this] {
      map_.reset();
      world_.reset();
    });
    GraphicsDeviceTest::TearDown();
  }

  // Loads the meadow around a point and enters it (game thread).
  void LoadAround(float x, float y) {
    map_ = std::make_unique<CMapOutdoor>();
    map_->SetName("demo_meadow");
    ASSERT_TRUE(map_->LoadProperty());
    ASSERT_TRUE(map_->Load(x, -y, 0));
    map_->SetEnvironmentDataPtr(&env_);
    map_->Enter();
    map_->SetDrawShadow(true);
    map_->SetTransparentTree(true);
  }

  // The building standing nearest to a point (server orientation), or none (game thread).
  CGraphicThingInstance* BuildingNear(float x, float y) const {
    CGraphicThingInstance* nearest = nullptr;
    float best = 1e30f;
    for (uint8_t slot = 0; slot < 9; ++slot) {
      CArea* area = nullptr;
      if (!map_->GetAreaPointer(slot, &area) || !area) continue;
      for (CGraphicThingInstance* thing : area->GetThingInstanceVector()) {
        const D3DXVECTOR3 p = thing->GetPosition();
        const float d = (p.x - x) * (p.x - x) + (p.y + y) * (p.y + y);
        if (d < best) best = d, nearest = thing;
      }
    }
    return nearest;
  }

  // The environment's light, material and fog, as the map manager begins them (game thread).
  void BeginEnvironment() {
    CStateManager& state = CStateManager::Instance();
    state.SetMaterial(&env_.Material);
    const D3DLIGHT9& light = env_.DirLights[SEnvironmentData::ENV_DIRLIGHT_BACKGROUND];
    state.SetLight(0, &light);
    CGraphicBase::ms_lpd3dDevice->LightEnable(0, TRUE);
    state.SetRenderState(D3DRS_LIGHTING, TRUE);
    state.SetRenderState(D3DRS_FOGENABLE, env_.bFogEnable);
    state.SetRenderState(D3DRS_FOGCOLOR, D3DCOLOR(env_.FogColor));
    state.SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    state.SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    const float fogStart = env_.fFogNearDistance, fogEnd = env_.fFogFarDistance;
    state.SetRenderState(D3DRS_FOGSTART, *reinterpret_cast<const DWORD*>(&fogStart));
    state.SetRenderState(D3DRS_FOGEND, *reinterpret_cast<const DWORD*>(&fogEnd));
    map_->ApplyLight(1, light);
    map_->OnBeginEnvironment();
  }

  // A game frame of the camera from eye to target, the player standing at the target: the map's
  // update around the player, then sky, clouds, the map's passes (buildings, trees, terrain, blended
  // buildings), water, effects and the see-through pass; read back.
  // `more` draws after the map's passes, as the characters and the ground items do.
  std::vector<uint8_t> Frame(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, const std::string& name,
                             const std::function<void()>& more = {}) {
    std::vector<uint8_t> pixels;
    Game([&] {
      const D3DXVECTOR3 up(0, 0, 1);
      CCameraManager::Instance().GetCurrentCamera()->SetViewParams(eye, target, up);
      CGraphicBase::SetEyeCamera(eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
      CGraphicBase::SetPerspective(30.0f, float(size_.width) / float(size_.height), 100.0f, 100000.0f);
      D3DXMatrixIdentity(&CGraphicBase::ms_matWorld);
      world_->culling().Update();
      map_->Update(target.x, target.y, target.z);
      ASSERT_TRUE(CScreen::Begin());
      CGraphicBase::UpdatePipeLineMatrix();
      CScreen::SetClearColor(0, 0, 0, 1);
      CScreen::Clear();
      map_->RenderSky();
      map_->RenderBeforeLensFlare();
      map_->RenderCloud();
      BeginEnvironment();
      map_->Render();
      map_->RenderWater();
      map_->RenderEffect();
      if (more) more();
      BeginEnvironment();
      map_->RenderPCBlocker();
      map_->RenderAfterLensFlare();
      CScreen::End();
      CScreen::Show(hwnd_);
      pixels = ReadBack();
      view_ = CGraphicBase::ms_matView;
      projection_ = CGraphicBase::ms_matProj;
    });
    Dump(pixels, name);
    return pixels;
  }

  void Dump(const std::vector<uint8_t>& pixels, const std::string& name) const {
    if (!std::getenv("NERIM_DUMP_SCENES")) return;
    RgbaImage image(size_.width, size_.height);
    for (int y = 0; y < size_.height; ++y)
      for (int x = 0; x < size_.width; ++x) {
        const Bgra p = At(pixels, x, y);
        image.set(x, y, uint8_t(p.r), uint8_t(p.g), uint8_t(p.b));
      }
    const std::string file = "/tmp/meadow_" + name + "_" + std::to_string(size_.width) + "x" +
                             std::to_string(size_.height) + ".png";
    const std::vector<uint8_t> png = WritePng(image);
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
      std::fwrite(png.data(), 1, png.size(), out);
      std::fclose(out);
    }
  }

  // Where a world point falls in the last frame.
  D3DXVECTOR3 ScreenOf(const D3DXVECTOR3& point) const {
    D3DVIEWPORT9 viewport = {0, 0, DWORD(size_.width), DWORD(size_.height), 0.0f, 1.0f};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 screen;
    D3DXVec3Project(&screen, &point, &viewport, &projection_, &view_, &identity);
    return screen;
  }

  Size size_{};
  SEnvironmentData env_{};
  std::unique_ptr<GLWorld> world_;
  std::unique_ptr<CMapOutdoor> map_;
  D3DXMATRIX view_{}, projection_{};
};

// The colours the house's pictures and the meadow's grass take in its light, each told by its hue.
bool IsWall(const Rgb& c) {  // the walls' sand colour
  return c.r > 150 && c.r > c.b + 25 && c.g > c.b + 15;
}
bool IsRoof(const Rgb& c) {  // the roof's red
  return c.r > c.g + 60 && c.r > c.b + 60;
}
bool IsFlag(const Rgb& c) {  // the flag's blue
  return c.b > c.r + 60 && c.b > c.g + 40;
}
bool IsPaneOverWall(const Rgb& c) {  // the half-clear blue glass over the wall
  return c.r > 120 && c.b > c.r + 10;
}
bool IsGrass(const Rgb& c) {
  return c.g > c.r + 25 && c.g > c.b + 40;
}
// Seen through as it stands before the player: the walls' sand and the roof's red blended with the
// grass behind, and the glass over them.
bool IsWallSeenThrough(const Rgb& c) {
  return c.r > 90 && c.r > c.b + 15 && !IsGrass(c);
}
bool IsRoofSeenThrough(const Rgb& c) {
  return c.r > c.g + 10 && c.g > 70 && c.r > c.b + 30;
}
// The back wall, in its own shade, with the grass through it.
bool IsShadedWallSeenThrough(const Rgb& c) {
  return c.g > c.r + 10 && c.b > 58;
}
bool IsPaneSeenThrough(const Rgb& c) {
  return c.b > c.r + 25 && !IsGrass(c);
}

// Seen from the front (the side of its window), from behind, and see-through as it stands between the
// camera and the player (from the front, and from behind with the demo's own camera, a tree gone
// see-through before it): every part of the house shows in its colours, and the ground beside it is
// grass. A building with a blended part (the window pane) used to be drawn as that part alone; from
// behind, where the pane turns its back, nothing of it at all; and a building seen through after a
// tree came out opaque.
TEST_P(MeadowSceneGLTest, TheHouseIsDrawnWhole) {
  D3DXMATRIX world;
  Game([&] {
    LoadAround(kHouseX, kHouseY);
    CGraphicThingInstance* house = BuildingNear(kHouseX, kHouseY);
    ASSERT_NE(house, nullptr);
    ASSERT_TRUE(house->HaveBlendThing());
    world = *house->GetTransform();
  });
  // A point of the house's own frame (x across its front, y from the front to the back, z up from its
  // floor) in the world; on the ground when onGround.
  auto at = [&](float x, float y, float z, bool onGround = false) {
    D3DXVECTOR3 out;
    const D3DXVECTOR3 in(x, y, z);
    D3DXVec3TransformCoord(&out, &in, &world);
    if (onGround) Game([&] { out.z = map_->GetTerrainHeight(out.x, out.y); });
    return out;
  };
  struct Spot {
    const char* what;
    D3DXVECTOR3 point;
    bool (*is)(const Rgb&);
  };
  // The house is 600 wide, 400 deep and 300 high; its pane spans 120 x 100 in the middle of the
  // front, 1 unit before it; the flag 60 x 80 stands on the roof's middle.
  const Spot kFrontWall{"the front wall", at(-200, -200, 150), IsWall};
  const Spot kBelowThePane{"the front wall below the pane", at(0, -200, 50), IsWall};
  const Spot kPane{"the pane", at(0, -201, 150), IsPaneOverWall};
  const Spot kRoof{"the roof", at(-150, 100, 300), IsRoof};
  const Spot kFlag{"the flag", at(30, 0, 340), IsFlag};
  const Spot kBackWall{"the back wall", at(100, 200, 150), IsWall};
  const Spot kLeft{"the ground left", at(-800, 0, 0, true), IsGrass};
  const Spot kRight{"the ground right", at(800, 0, 0, true), IsGrass};
  struct View {
    const char* name;
    D3DXVECTOR3 eye, target;  // the player stands at the target
    std::vector<Spot> spots;
    bool afterATree = false;  // a tree and the house go see-through, in that order
  };
  // The demo's camera (2600 units behind the player, 14 degrees above it, turned 170 degrees) with
  // the player south of the house: the house and a tree stand between, and the tree goes see-through
  // first.
  D3DXVECTOR3 south;
  Game([&] {
    south = D3DXVECTOR3(kHouseX, -(kHouseY + 700), map_->GetTerrainHeight(kHouseX, -(kHouseY + 700)));
  });
  const D3DXVECTOR3 behind = south + D3DXVECTOR3(0, 0, 100);
  const float level = 2600 * std::cos(14 * kRadians), turn = -170 * kRadians;
  const D3DXVECTOR3 demoEye =
      behind + D3DXVECTOR3(level * std::sin(turn), -level * std::cos(turn), 2600 * std::sin(14 * kRadians));
  const View kViews[] = {
      {"front",
       at(500, -2200, 900),
       at(0, 0, 150),
       {kFrontWall, kBelowThePane, kPane, kRoof, kFlag, kLeft, kRight}},
      {"back", at(-500, 2200, 900), at(0, 0, 150), {kBackWall, kRoof, kLeft, kRight}},
      {"see-through",
       at(0, -1200, 500),
       at(0, 800, 0, true),
       {{"the front wall", kFrontWall.point, IsWallSeenThrough},
        {"the front wall below the pane", kBelowThePane.point, IsWallSeenThrough},
        {"the pane", kPane.point, IsPaneSeenThrough},
        {"the roof", kRoof.point, IsRoofSeenThrough}}},
      {"see-through after a tree",
       demoEye,
       behind,
       {{"the back wall", kBackWall.point, IsShadedWallSeenThrough},
        {"the roof", kRoof.point, IsRoofSeenThrough}},
       true},
  };
  for (const View& view : kViews) {
    SCOPED_TRACE(view.name);
    const std::vector<uint8_t> pixels = Frame(view.eye, view.target, view.name);
    if (view.afterATree)
      Game([&] {
        const std::vector<CGraphicObjectInstance*>& blockers = map_->GetPCBlockerVector();
        ASSERT_EQ(blockers.size(), 2u);
        EXPECT_EQ(blockers[0]->GetType(), CGraphicObjectInstance::ID_TREE);
        EXPECT_EQ(blockers[1], BuildingNear(kHouseX, kHouseY));
      });
    for (const Spot& spot : view.spots) {
      SCOPED_TRACE(spot.what);
      const D3DXVECTOR3 screen = ScreenOf(spot.point);
      const int x = int(screen.x), y = int(screen.y);
      ASSERT_TRUE(x >= 2 && y >= 2 && x + 2 < size_.width && y + 2 < size_.height) << x << ", " << y;
      // Most of the 5 x 5 pixels around the point: its edges may pass through them.
      int in = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
          const Bgra p = At(pixels, x + dx, y + dy);
          in += spot.is(Rgb{p.r, p.g, p.b}) ? 1 : 0;
        }
      const Bgra p = At(pixels, x, y);
      EXPECT_GE(in, 20) << "at (" << x << ", " << y << "): " << p.r << " " << p.g << " " << p.b;
    }
  }
}

// The wolf's drop lies on the grass in its own red: its model names its picture through the
// material's "Diffuse Color" map, where the client looks for it (a picture named on the material
// itself is none, and the flask was drawn white).
TEST_P(MeadowSceneGLTest, ThePotionOnTheGrassIsRed) {
  CGraphicThingInstance* potion = nullptr;
  D3DXVECTOR3 ground;
  Game([&] {
    LoadAround(kStartX, kStartY);
    ground = D3DXVECTOR3(kStartX, -kStartY, map_->GetTerrainHeight(kStartX, -kStartY));
    CResource* resource = CResourceManager::Instance().GetResourcePointer(kPotionFile.c_str());
    ASSERT_TRUE(resource && resource->IsType(CGraphicThing::Type()));
    // As the ground items make and draw their models.
    potion = CGraphicThingInstance::New();
    potion->ReserveModelThing(1);
    potion->ReserveModelInstance(1);
    potion->RegisterModelThing(0, static_cast<CGraphicThing*>(resource));
    potion->SetModelInstance(0, 0, 0, -1);
    potion->SetPosition(ground);
    potion->Update();
    potion->Transform();
    potion->Deform();
  });
  ASSERT_NE(potion, nullptr);
  const D3DXVECTOR3 middle = ground + D3DXVECTOR3(0, 0, kPotionHeight / 2);
  const std::vector<uint8_t> pixels = Frame(middle + D3DXVECTOR3(120, -260, 90), middle, "potion", [potion] {
    CScreen::SetDiffuseOperation();
    potion->Render();
    potion->BlendRender();
  });
  Game([potion] { CGraphicThingInstance::Delete(potion); });

  const D3DXVECTOR3 screen = ScreenOf(middle);
  const int x = int(screen.x), y = int(screen.y);
  ASSERT_EQ(x, size_.width / 2);
  ASSERT_EQ(y, size_.height / 2);
  // The flask stands some 28 units tall at 300 units: a tenth of the screen's height and more. Its
  // checked picture, the red and a darker red, over the middle of its face.
  const int half = size_.height / 40;
  int red = 0, all = 0;
  for (int dy = -half; dy <= half; ++dy)
    for (int dx = -half; dx <= half; ++dx, ++all) {
      const Bgra p = At(pixels, x + dx, y + dy);
      red += p.r > p.g + 50 && p.r > p.b + 30 ? 1 : 0;
    }
  const Bgra p = At(pixels, x, y);
  EXPECT_GE(red, all * 9 / 10) << "at the middle: " << p.r << " " << p.g << " " << p.b;
}

// The meadow tree standing nearest to a point (server orientation): its foot (game thread).
D3DXVECTOR3 TreeNear(const CMapOutdoor& map, float x, float y) {
  D3DXVECTOR3 foot(0, 0, 0);
  float best = 1e30f;
  for (uint8_t slot = 0; slot < 9; ++slot) {
    CArea* area = nullptr;
    if (!map.GetAreaPointer(slot, &area) || !area) continue;
    for (const auto& tree : area->GetTreeInstanceVector()) {
      const D3DXVECTOR3 p = tree->GetPosition();
      const float d = (p.x - x) * (p.x - x) + (p.y + y) * (p.y + y);
      if (d < best) best = d, foot = p;
    }
  }
  return foot;
}

// The bark, darkened by the trunk's own colour: a deep brown, red over green over blue.
bool IsBark(const Rgb& c) {
  return c.r > c.g + 8 && c.g >= c.b && c.r < 120;
}

// A meadow tree's trunk shows from the north, the south, the east and the west alike, from below the
// crown to the ground (a trunk drawn as one flat strip showed from one side only, and far trees
// floated as leaf clumps).
TEST_P(MeadowSceneGLTest, TheTreesTrunkShowsFromEverySide) {
  D3DXVECTOR3 foot;
  Game([&] {
    LoadAround(kStartX, kStartY);
    map_->SetTransparentTree(false);
    foot = TreeNear(*map_, kStartX, kStartY);
  });
  ASSERT_NE(foot.x, 0.0f);
  struct Side {
    const char* name;
    D3DXVECTOR3 from;
  };
  const Side kSides[] = {{"north", D3DXVECTOR3(0, 1, 0)},
                         {"south", D3DXVECTOR3(0, -1, 0)},
                         {"east", D3DXVECTOR3(1, 0, 0)},
                         {"west", D3DXVECTOR3(-1, 0, 0)}};
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    // The player stands between the camera and the tree, which stands beyond it.
    const D3DXVECTOR3 player = foot + side.from * 400 + D3DXVECTOR3(0, 0, 200);
    const std::vector<uint8_t> pixels =
        Frame(foot + side.from * 1500 + D3DXVECTOR3(0, 0, 500), player, std::string("tree_") + side.name);
    for (float height : {100.0f, 250.0f, 400.0f}) {
      SCOPED_TRACE(height);
      const D3DXVECTOR3 point = foot + D3DXVECTOR3(0, 0, height);
      const D3DXVECTOR3 screen = ScreenOf(point);
      const int x = int(screen.x), y = int(screen.y);
      ASSERT_TRUE(x >= 1 && y >= 0 && x + 1 < size_.width && y < size_.height) << x << ", " << y;
      int bark = 0;
      for (int dx = -1; dx <= 1; ++dx) {
        const Bgra p = At(pixels, x + dx, y);
        bark += IsBark(Rgb{p.r, p.g, p.b}) ? 1 : 0;
      }
      const Bgra p = At(pixels, x, y);
      EXPECT_EQ(bark, 3) << "at (" << x << ", " << y << "): " << p.r << " " << p.g << " " << p.b;
    }
  }
}

// A crown between the camera and the player goes see-through; seen from close by, as the camera
// behind the player passes a tree, its edge runs smooth: along the top of the crown no step of more
// than a few pixels from one column to the next (a leaf picture of 64 x 64, fully on or off, drew
// steps of a texel, a tenth of the crown's width). The crown alone is drawn, over the clear colour.
TEST_P(MeadowSceneGLTest, ACrownSeenThroughCloseHasASmoothEdge) {
  D3DXVECTOR3 foot;
  Game([&] {
    LoadAround(kStartX, kStartY);
    map_->SetTransparentTree(true);
    for (int part :
         {CMapOutdoor::PART_TERRAIN, CMapOutdoor::PART_SKY, CMapOutdoor::PART_CLOUD, CMapOutdoor::PART_WATER})
      map_->SetVisiblePart(part, false);
    foot = TreeNear(*map_, kStartX, kStartY);
  });
  ASSERT_NE(foot.x, 0.0f);
  // The game's camera: 2600 units behind the player, 14 degrees above it; the tree 300 and 500 units
  // before the camera.
  for (float near : {300.0f, 500.0f}) {
    SCOPED_TRACE(near);
    const D3DXVECTOR3 target = foot + D3DXVECTOR3(0, 2523 - near, 100);
    const std::vector<uint8_t> pixels =
        Frame(target + D3DXVECTOR3(0, -2523, 629), target, "crown_" + std::to_string(int(near)));
    // The crown's picture on the sample tree's frond: 270 wide, from 450 to 630 above the foot.
    const D3DXVECTOR3 a = ScreenOf(foot + D3DXVECTOR3(-135, 0, 450));
    const D3DXVECTOR3 b = ScreenOf(foot + D3DXVECTOR3(135, 0, 630));
    const int x0 = int(std::min(a.x, b.x)), x1 = int(std::max(a.x, b.x));
    const int y0 = std::max(0, int(std::min(a.y, b.y)) - 2),
              y1 = std::min(size_.height - 1, int(std::max(a.y, b.y)));
    ASSERT_TRUE(x0 >= 0 && x1 < size_.width && x1 - x0 > size_.width / 4) << x0 << " to " << x1;
    // The crown's top edge over the middle third, where it runs nearly level.
    const int middle = (x0 + x1) / 2, third = (x1 - x0) / 6;
    int previous = -1, steepest = 0, columns = 0;
    for (int x = middle - third; x <= middle + third; ++x) {
      int top = -1;
      for (int y = y0; y <= y1 && top < 0; ++y)
        if (At(pixels, x, y).g > 20) top = y;
      if (top < 0) continue;
      ++columns;
      if (previous >= 0) steepest = std::max(steepest, std::abs(top - previous));
      previous = top;
    }
    EXPECT_GE(columns, 2 * third) << "the crown over the middle third";
    EXPECT_LE(steepest, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MeadowSceneGLTest, testing::Values(Size{1280, 720}, Size{640, 360}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace meadow_scene_gl
