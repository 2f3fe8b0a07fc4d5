// The minimap drawn by the Direct3D emulation over headless Mesa and read back. A CPU reference puts
// every pixel of the minimap on a point of the map: inside the round mask it must show the minimap
// colour of the terrain there (black for the terrain without a picture and beyond the map's edge),
// outside the mask the clear colour. Marks of every kind stand at known offsets: monsters, players and
// party members only from zoom 2 (the party's at its pulse), NPCs, dungeon NPCs, bosses and warps
// always; a quest target beyond the rim sits on it; the player's mark (white in its top half) turns
// with the character.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "GraphicsFixture.h"
#include "MiniMapWorld.h"
#include "PythonCharacterManager.h"
#include "PythonMiniMap.h"
#include "Screen.h"
#include "StateManager.h"
#include "Timer.h"

namespace nerim::test::hud {

namespace mini_map_gl_test {

constexpr int kWidth = 224, kHeight = 192;
// The minimap's top-left corner on the screen.
constexpr float kScreenX = 40, kScreenY = 30;
constexpr uint32_t kClear = 0xFF0000FFu;  // blue: no terrain is blue
constexpr uint32_t kBlack = 0xFF000000u;

struct Rgb {
  int r, g, b;
};
Rgb RgbOf(uint32_t argb) {
  return {int((argb >> 16) & 255), int((argb >> 8) & 255), int(argb & 255)};
}
Rgb Scaled(uint32_t argb, float f) {
  const Rgb c = RgbOf(argb);
  return {int(c.r * f + 0.5f), int(c.g * f + 0.5f), int(c.b * f + 0.5f)};
}

// The terrain colour the reference puts at a pixel's centre, or none where a mark or the player's
// picture may cover it (near the centre) or the pixel lies on a terrain's border.
enum class Expect { kSkip, kColour };
struct Reference {
  Expect expect = Expect::kSkip;
  uint32_t colour = 0;
};

Reference TerrainAt(int px, int py, float scale, float centreX, float centreY, int centreTerrainX,
                    int centreTerrainY) {
  const float cx = kScreenX + 64, cy = kScreenY + 64;
  const float dx = px + 0.5f - cx, dy = py + 0.5f - cy;
  const float distance = std::sqrt(dx * dx + dy * dy);
  Reference out;
  // Beyond the minimap's square the terrain's quads reach on, but the mask holds nothing there.
  if (px < kScreenX - 1 || px >= kScreenX + 129 || py < kScreenY - 1 || py >= kScreenY + 129) {
    out.expect = Expect::kColour;
    out.colour = kClear;
    return out;
  }
  // The mask's rim blends: leave a band around it.
  if (distance > 61 && distance < 67) return out;
  if (distance >= 67) {
    out.expect = Expect::kColour;
    out.colour = kClear;
    return out;
  }
  // The player's mark and the camera's cone.
  if (std::fabs(dx) < 20 && std::fabs(dy) < 20) return out;
  const float perUnit = 0.005f * scale;
  const float wx = centreX + dx / perUnit, wy = centreY + dy / perUnit;
  // Two pixels from a terrain's border either side may go either way.
  const float margin = 2.0f / perUnit;
  const float fx = std::fmod(wx + 25600.0f * 4, 25600.0f), fy = std::fmod(wy + 25600.0f * 4, 25600.0f);
  if (fx < margin || fx > 25600 - margin || fy < margin || fy > 25600 - margin) return out;
  const int tx = int(std::floor(wx / 25600.0f)), ty = int(std::floor(wy / 25600.0f));
  out.expect = Expect::kColour;
  const bool loaded = std::abs(tx - centreTerrainX) <= 1 && std::abs(ty - centreTerrainY) <= 1;
  const bool onMap = tx >= 0 && ty >= 0 && tx < kTerrains && ty < kTerrains;
  const bool bare = tx == kBareTerrainX && ty == kBareTerrainY;
  if (!loaded) {
    out.expect = Expect::kSkip;  // no quad is drawn there: only the reference's 3 x 3 is checked
    return out;
  }
  out.colour = onMap && !bare ? TerrainColour(tx, ty) : kBlack;
  return out;
}

}  // namespace mini_map_gl_test

class MiniMapGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(mini_map_gl_test::kWidth, mini_map_gl_test::kHeight), CGraphicDevice::CREATE_OK);
    Game([this] {
      MiniMapWorld::Options options;
      options.fakeDevice = false;
      world_ = std::make_unique<MiniMapWorld>(options);
      world_->minimap().Show();
      // The marks are placed for the screen position the last drawing took: draw there once.
      Draw();
    });
  }
  void TearDown() override {
    Game([this] { world_.reset(); });
    GraphicsDeviceTest::TearDown();
  }

  CPythonMiniMap& minimap() { return world_->minimap(); }

  // Zooms to a power of two of 2 and lets it end there (game thread).
  void ZoomTo(float scale) {
    while (minimap().GetScaleTarget() < scale) minimap().ScaleUp();
    while (minimap().GetScaleTarget() > scale) minimap().ScaleDown();
    world_->world().Advance(CPythonMiniMap::kZoomMs);
    world_->Update();
  }

  // One frame of the interface: the minimap's Update at the main character (unless told not to) and
  // its drawing at the test's screen position, read back (game thread).
  std::vector<uint8_t> Draw(bool update = true) {
    using namespace mini_map_gl_test;
    if (update) world_->Update();
    CStateManager& state = CStateManager::Instance();
    EXPECT_TRUE(CScreen::Begin());
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    state.SetTransform(D3DTS_VIEW, &identity);
    state.SetTransform(D3DTS_WORLD, &identity);
    CGraphicBase::SetOrtho2D(float(kWidth), float(kHeight), 400.0f);
    state.SetRenderState(D3DRS_ZENABLE, FALSE);
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
    state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    state.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    state.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (D3DSAMPLERSTATETYPE filter : {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER})
      state.SetSamplerState(0, filter, D3DTEXF_NONE);
    CScreen::SetBlendOperation();
    CScreen::SetClearColor(0, 0, 1, 1);
    CScreen::Clear();
    minimap().Render(kScreenX, kScreenY);
    CScreen::End();
    CScreen::Show(hwnd_);
    return ReadBack();
  }

  mini_map_gl_test::Rgb Pixel(const std::vector<uint8_t>& picture, float x, float y) const {
    const Bgra p = At(picture, int(x), int(y));
    return {p.r, p.g, p.b};
  }
  static void ExpectNear(mini_map_gl_test::Rgb got, mini_map_gl_test::Rgb want, int tolerance,
                         const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NEAR(got.r, want.r, tolerance) << "red";
    EXPECT_NEAR(got.g, want.g, tolerance) << "green";
    EXPECT_NEAR(got.b, want.b, tolerance) << "blue";
  }

  // Compares every fourth pixel with the reference; the count of pixels checked inside the mask.
  int CheckTerrain(const std::vector<uint8_t>& picture, float scale, float centreX, float centreY,
                   int centreTerrainX, int centreTerrainY, int* outside) {
    using namespace mini_map_gl_test;
    int inside = 0, mismatches = 0;
    *outside = 0;
    for (int py = 0; py < kHeight; py += 4)
      for (int px = 0; px < kWidth; px += 4) {
        const Reference ref = TerrainAt(px, py, scale, centreX, centreY, centreTerrainX, centreTerrainY);
        if (ref.expect == Expect::kSkip) continue;
        (ref.colour == kClear ? *outside : inside) += 1;
        const Rgb got = Pixel(picture, px, py), want = RgbOf(ref.colour);
        if (std::abs(got.r - want.r) > 2 || std::abs(got.g - want.g) > 2 || std::abs(got.b - want.b) > 2) {
          if (++mismatches <= 5)
            ADD_FAILURE() << "pixel (" << px << ", " << py << ") is " << got.r << ", " << got.g << ", "
                          << got.b << "; the reference puts " << want.r << ", " << want.g << ", " << want.b;
        }
      }
    return inside;
  }

  std::unique_ptr<MiniMapWorld> world_;
};

TEST_F(MiniMapGLTest, EachTerrainShowsWhereTheReferencePutsItThroughTheRoundMask) {
  struct Case {
    const char* what;
    float scale;
    float x, y;  // the main character
  } kCases[] = {
      {"zoom 0.5 at the middle: all nine, the bare one black", 0.5f, kHomeX, kHomeY},
      {"zoom 1.5 near a corner of the middle terrain", 1.5f, 25600 + 2000, 25600 + 2000},
      {"zoom 2 near that corner", 2.0f, 25600 + 1000, 25600 + 1000},
      {"zoom 4 near the bare terrain", 4.0f, 25600 + 12800, 51200 - 1500},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> picture;
    Game([&] {
      MiniMapWorld::Place(world_->Main(), c.x, c.y);
      if (c.scale == 1.5f) {
        // SetScale holds until the next Update: recentred at zoom 2, drawn at 1.5.
        ZoomTo(2.0f);
        minimap().SetScale(1.5f);
        picture = Draw(false);
      } else {
        ZoomTo(c.scale);
        picture = Draw();
      }
    });
    int outside = 0;
    const int inside = CheckTerrain(picture, c.scale, c.x, c.y, 1, 1, &outside);
    EXPECT_GT(inside, 300);
    EXPECT_GT(outside, 40);
  }
}

TEST_F(MiniMapGLTest, BeyondTheMapsEdgeTheTerrainIsBlackAndStaysWithTheMarks) {
  using namespace mini_map_gl_test;
  std::vector<uint8_t> picture;
  Game([&] {
    world_->Warp(kBaseX + 1000, kBaseY + 1000);
    MiniMapWorld::Place(world_->Main(), 1000, 1000);
    picture = Draw();
  });
  int outside = 0;
  const int inside = CheckTerrain(picture, 2.0f, 1000, 1000, 0, 0, &outside);
  EXPECT_GT(inside, 300);
  // Left of and above the map: black; on it, the corner terrain's own colour. The player's mark
  // stays at the middle of the minimap.
  ExpectNear(Pixel(picture, kScreenX + 64 - 30, kScreenY + 64 + 30), RgbOf(kBlack), 2, "west of the map");
  ExpectNear(Pixel(picture, kScreenX + 64 + 30, kScreenY + 64 - 30), RgbOf(kBlack), 2, "north of the map");
  ExpectNear(Pixel(picture, kScreenX + 64 + 30, kScreenY + 64 + 30), RgbOf(TerrainColour(0, 0)), 2,
             "on the map");
  ExpectNear(Pixel(picture, kScreenX + 64, kScreenY + 66), RgbOf(0xFFFFFFFFu), 2, "the player's mark");
}

TEST_F(MiniMapGLTest, MarksOfEveryKindByZoom) {
  using namespace mini_map_gl_test;
  // Offsets in world units from the main character; each mark's top-left corner is the offset in
  // pixels plus (128 - its size) / 2 from the minimap's corner; the mark picture is white in its top
  // half, tinted by its name colour.
  struct Character {
    DWORD vid;
    BYTE type;
    DWORD race;
    float dx, dy;
    int size;
    bool fromZoomTwo;
    uint32_t colour;  // 0: the party's pulse
  };
  const Character kCharacters[] = {
      {10, CActorInstance::TYPE_ENEMY, characters::kMonsterRace, 1500, -1500, minimap_art::kMarkSize, true,
       NameColour(CInstanceBase::NAMECOLOR_NORMAL_MOB)},
      {11, CActorInstance::TYPE_PC, 0, -1500, -1500, minimap_art::kMarkSize, true,
       NameColour(CInstanceBase::NAMECOLOR_NORMAL_PC + 1)},
      {12, CActorInstance::TYPE_PC, 0, -1500, 1500, minimap_art::kMarkSize, true, 0},
      {13, CActorInstance::TYPE_NPC, kKeeperRace, 1500, 1500, minimap_art::kMarkSize, false,
       NameColour(CInstanceBase::NAMECOLOR_NORMAL_NPC)},
      {14, CActorInstance::TYPE_NPC, kDungeonRace, 0, -2500, minimap_art::kDungeonMarkSize, false,
       minimap_art::DungeonMarkColour()},
      {15, CActorInstance::TYPE_ENEMY, characters::kBossRace, 2500, 0, minimap_art::kBossMarkSize, false,
       minimap_art::BossMarkColour()},
      {16, CActorInstance::TYPE_WARP, characters::kWarpSplitRace, -2500, 0, minimap_art::kMarkSize, false,
       NameColour(CInstanceBase::NAMECOLOR_WARP)},
  };
  Game([&] {
    for (const Character& c : kCharacters) {
      CInstanceBase* instance = world_->Add(c.vid, c.type, c.race, kHomeX + c.dx, kHomeY + c.dy);
      ASSERT_NE(instance, nullptr) << c.vid;
      if (c.vid == 12) instance->SetStateFlags(CInstanceBase::STATE_FLAG_PARTY);
    }
  });
  struct Zoom {
    float scale;      // the zoom drawn at
    float markScale;  // the zoom the marks were placed at
    float pulse;      // the party's brightness aimed at: sin(6 t) = -1 or 1
  } kZooms[] = {{2.0f, 2.0f, -1.0f}, {2.0f, 2.0f, 1.0f}, {4.0f, 4.0f, 1.0f}, {1.5f, 2.0f, 1.0f}};
  for (const Zoom& zoom : kZooms) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom.scale << ", pulse at sin " << zoom.pulse);
    std::vector<uint8_t> picture;
    float seconds = 0;
    Game([&] {
      ZoomTo(zoom.markScale);
      // The game clock on to the next second where sin(6 t) is the pulse aimed at.
      const float now = CTimer::Instance().GetCurrentSecond();
      const float phase = zoom.pulse < 0 ? 4.712389f : 1.570796f;
      float t = (phase + 6.2831853f * std::ceil((6 * now - phase) / 6.2831853f)) / 6;
      if (t < now) t += 6.2831853f / 6;
      world_->world().Advance(static_cast<uint32_t>(std::lround((t - now) * 1000)));
      if (zoom.scale != zoom.markScale) {
        world_->Update();
        minimap().SetScale(zoom.scale);
      }
      seconds = CTimer::Instance().GetCurrentSecond();
      picture = Draw(zoom.scale == zoom.markScale);
    });
    const float pulse = (std::sin(6 * seconds) + 1) / 5 + 0.6f;
    EXPECT_NEAR(pulse, zoom.pulse < 0 ? 0.6f : 1.0f, 0.01f);
    for (const Character& c : kCharacters) {
      SCOPED_TRACE(c.vid);
      const float x = kScreenX + c.dx * 0.005f * zoom.markScale + (128 - c.size) / 2.0f;
      const float y = kScreenY + c.dy * 0.005f * zoom.markScale + (128 - c.size) / 2.0f;
      const Rgb got = Pixel(picture, x + c.size / 2.0f, y + 1.5f);
      if (c.fromZoomTwo && zoom.scale < 2.0f) {
        // No mark: the terrain under it.
        ExpectNear(got, RgbOf(TerrainColour(1, 1)), 2, "no mark below zoom 2");
        continue;
      }
      const Rgb want = c.colour ? RgbOf(c.colour) : Scaled(NameColour(CInstanceBase::NAMECOLOR_PARTY), pulse);
      ExpectNear(got, want, 3, "the mark's top half");
    }
  }
}

TEST_F(MiniMapGLTest, ATargetBeyondTheRimSitsOnItAndThePlayersMarkTurns) {
  using namespace mini_map_gl_test;
  for (float rotation : {0.0f, 180.0f}) {
    SCOPED_TRACE(testing::Message() << "the character turned " << rotation);
    std::vector<uint8_t> picture;
    DWORD frame = 0;
    Game([&] {
      minimap().CreateTarget(5, "Gate");
      minimap().UpdateTarget(5, kBaseX + static_cast<int>(kHomeX) + 20000, kBaseY + static_cast<int>(kHomeY));
      world_->Main()->SetRotation(rotation);
      world_->Update();
      frame = (ELTimer_GetMSec() / 80) % 2;
      picture = Draw(false);
    });
    // 55 pixels east on the rim, then 2 more on each axis; the target picture is centred on where
    // the mark picture would stand.
    const float markX = kScreenX + 55 + 2 + 60, markY = kScreenY + 0 + 2 + 60;
    const float targetX = markX + 4 - 3, targetY = markY + 4 - 3;
    // Its frames blend in the screen mode over the terrain: 1 - (1 - frame) x (1 - terrain).
    const Rgb frameColour = RgbOf(minimap_art::TargetMarkColour(int(frame))),
              under = RgbOf(TerrainColour(1, 1));
    auto screen = [](int a, int b) { return 255 - (255 - a) * (255 - b) / 255; };
    ExpectNear(
        Pixel(picture, targetX + 3, targetY + 3),
        {screen(frameColour.r, under.r), screen(frameColour.g, under.g), screen(frameColour.b, under.b)}, 2,
        "the target's blink frame");
    // The mark's white half: below the centre unturned (540 degrees), above it turned by 180.
    const Rgb white = RgbOf(0xFFFFFFFFu), ground = RgbOf(TerrainColour(1, 1));
    const float centreX = kScreenX + 64, centreY = kScreenY + 64;
    ExpectNear(Pixel(picture, centreX, centreY + 2), rotation == 0 ? white : ground, 2, "below the centre");
    ExpectNear(Pixel(picture, centreX, centreY - 3), rotation == 0 ? ground : white, 2, "above the centre");
    // The camera's cone: its block on a ring of 14 pixels about the centre, turned by the heading.
    bool cone = false;
    for (int a = 0; a < 360 && !cone; a += 3) {
      const float r = a * 3.14159265f / 180;
      const Rgb p = Pixel(picture, centreX + 14 * std::sin(r), centreY - 14 * std::cos(r));
      const Rgb c = RgbOf(minimap_art::CameraColour());
      cone = std::abs(p.r - c.r) <= 2 && std::abs(p.g - c.g) <= 2 && std::abs(p.b - c.b) <= 2;
    }
    EXPECT_TRUE(cone);
  }
}

}  // namespace nerim::test::hud
