// What the outdoor map does for its owners, on the recording Direct3D 9 fake: the environment set's
// sky box, lens flare, screen filter and tree wind as tables of records; the flare's pieces after
// resets; the seasonal tree and the script effects by id; guild areas turned into the cells' marked
// squares; and the character shadow texture's size.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "AreaObjects.h"
#include "OutdoorDrawingFake.h"
#include "SpeedTreeWrapper.h"
#include "Terrain.h"
#include "TestClock.h"
#include "WorldScene.h"

namespace outdoor_environment_hook {

using nerim::test::CapturedLog;
using nerim::test::outdoor::CachedMapFiles;
using nerim::test::outdoor::OutdoorMap;
using nerim::test::outdoor::OutdoorScene;
using nerim::test::outdoor_drawing::DrawingEnvironment;
using nerim::test::outdoor_drawing::DrawingMap;
using nerim::test::outdoor_drawing::FakeSpecialFiles;
namespace area = nerim::test::area;

// Drives an outdoor map through the calls its owners make and checks what is left in its sky,
// flare, filter, forest, effects and cell textures, or in the calls the fake device recorded. The
// fixture installs one map with the area test objects and adds the special pictures to the same
// folder. Each test then makes its own DrawingMap on top of that scene. The forest and the effects
// belong to the scene, not to the map, so tests read them there to see what the map started or
// took down. Tests that need terrain cells or the shadow texture name and load the map first; the
// others work on an unloaded one.
class OutdoorEnvironmentHookTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test's body, so no test runs on a half-built
    // scene.
    ASSERT_TRUE(scene_.created());
    ASSERT_TRUE(scene_.Install(CachedMapFiles("outdoor with the area objects", [] {
      // The area test objects bring the oak and spark files that the tree and effect tests name.
      nerim::test::world::MapBuilder map = OutdoorMap();
      area::AddTestObjects(map);
      return map;
    })));
    ASSERT_TRUE(nerim::test::world::MapBuilder::WriteFilesToFolder(scene_.dir().path(), FakeSpecialFiles()));
  }

  OutdoorScene scene_;
};

// The vertex colours of every quad of a face.
std::vector<DWORD> FaceColours(const CSkyObject::SFace& face) {
  // Quads keep their order and give four colours each, so a side face of three bands yields 12
  // entries and a one-quad face yields 4.
  std::vector<DWORD> out;
  for (const CSkyObjectQuad& quad : face.m_SkyObjectQuadVector)
    for (uint8_t i = 0; i < 4; ++i) out.push_back(quad.GetVertex(i).diffuse);
  return out;
}

TEST_F(OutdoorEnvironmentHookTest, EnvironmentRecordsAsATable) {
  // Time moves only through Advance here, so whether a sky transition has arrived does not depend
  // on how fast the test runs.
  nerim::test::FixedClock clock(100000);
  struct Case {
    const char* name;
    // Changes the default record before the map sees it; a case that leaves it empty tests
    // DrawingEnvironment as it stands.
    std::function<void(SEnvironmentData&)> edit;
    std::function<void(DrawingMap&, const SEnvironmentData&)> check;
  };
  const Case kCases[] = {
      {"a main flare: its size and picture", [](SEnvironmentData&) {},
       [](DrawingMap& map, const SEnvironmentData& env) {
         EXPECT_TRUE(map.GetLensFlare().IsEnabled());
         EXPECT_TRUE(map.GetLensFlare().IsMainFlareEnabled());
         EXPECT_FLOAT_EQ(map.GetLensFlare().GetMainFlareSize(), env.fMainFlareSize);
         EXPECT_FALSE(map.GetLensFlare().GetMainFlareImage().IsEmpty());
         // Counts pieces, not pictures: FakeSpecialFiles writes just five flare pictures for these
         // eight.
         EXPECT_EQ(map.GetLensFlare().GetFlare().GetPieceCount(), 8u);
       }},
      {"no main flare: none set", [](SEnvironmentData& env) { env.strMainFlareTextureFileName.clear(); },
       [](DrawingMap& map, const SEnvironmentData&) {
         EXPECT_FLOAT_EQ(map.GetLensFlare().GetMainFlareSize(), 0.0f);
         EXPECT_TRUE(map.GetLensFlare().GetMainFlareImage().IsEmpty());
       }},
      {"the filter: on in the record, off on the screen",
       [](SEnvironmentData& env) {
         env.bFilteringEnable = TRUE;
         env.byFilteringAlphaSrc = 2;
         env.byFilteringAlphaDest = 9;
         env.FilteringColor = D3DXCOLOR(0.1f, 0.2f, 0.3f, 0.4f);
       },
       [](DrawingMap& map, const SEnvironmentData&) {
         // The record asked for the filter with bFilteringEnable, yet the map must leave it
         // disabled while still taking over the blend types and the colour.
         EXPECT_EQ(map.GetScreenFilter().IsEnable(), 0);
         EXPECT_EQ(map.GetScreenFilter().GetSrcType(), 2);
         EXPECT_EQ(map.GetScreenFilter().GetDestType(), 9);
         EXPECT_FLOAT_EQ(map.GetScreenFilter().GetColor().b, 0.3f);
       }},
      {"a gradient sky: upper edges in the first colours, lower edges in the second",
       [](SEnvironmentData& env) {
         // Three pure colours make each edge traceable: red can come only from the top band's
         // upper edge, green from its lower edge, and blue from the lower edge of the last band.
         env.SkyBoxGradientColorVector[0].m_FirstColor = D3DXCOLOR(1.0f, 0.0f, 0.0f, 1.0f);
         env.SkyBoxGradientColorVector[0].m_SecondColor = D3DXCOLOR(0.0f, 1.0f, 0.0f, 1.0f);
         env.SkyBoxGradientColorVector[2].m_SecondColor = D3DXCOLOR(0.0f, 0.0f, 1.0f, 1.0f);
       },
       [](DrawingMap& map, const SEnvironmentData&) {
         const CSkyBox& sky = map.GetSkyBox();
         EXPECT_EQ(sky.GetRenderMode(), CSkyObject::RENDER_MODE_GRADIENT);
         // One quad for each gradient level: two upper and one lower make 3.
         EXPECT_EQ(sky.GetFace(CSkyBox::FACE_FRONT).m_SkyObjectQuadVector.size(), 3u);
         const CSkyObjectQuad& top = sky.GetFace(CSkyBox::FACE_FRONT).m_SkyObjectQuadVector[0];
         // Vertices 2 and 3 are the band's upper edge, 0 and 1 its lower.
         EXPECT_EQ(top.GetVertex(2).diffuse, 0xFFFF0000u);
         EXPECT_EQ(top.GetVertex(3).diffuse, 0xFFFF0000u);
         EXPECT_EQ(top.GetVertex(0).diffuse, 0xFF00FF00u);
         // The caps are a single flat colour: the top face repeats the first band's first colour,
         // the bottom face the last band's second colour.
         EXPECT_EQ(FaceColours(sky.GetFace(CSkyBox::FACE_TOP)), std::vector<DWORD>(4, 0xFFFF0000u));
         EXPECT_EQ(FaceColours(sky.GetFace(CSkyBox::FACE_BOTTOM)), std::vector<DWORD>(4, 0xFF0000FFu));
         EXPECT_FALSE(sky.IsTransitionStarted()) << "arrived";
       }},
      {"a gradient sky without colours: black, arrived at once",
       [](SEnvironmentData& env) { env.SkyBoxGradientColorVector.clear(); },
       [](DrawingMap& map, const SEnvironmentData&) {
         const CSkyBox& sky = map.GetSkyBox();
         // The levels still ask for 2 + 1 bands, so the quads exist without colours: 3 quads of 4
         // vertices give 12 zeros on each of the four side faces, and 4 on the top and bottom.
         // Zero means alpha 0 as well as black.
         for (uint8_t face = 0; face < CSkyBox::FACE_COUNT; ++face)
           EXPECT_EQ(FaceColours(sky.GetFace(face)), std::vector<DWORD>(face < 4 ? 12 : 4, 0u)) << int(face);
         EXPECT_FALSE(sky.IsTransitionStarted());
       }},
      {"textured faces: one picture loaded once for two faces",
       [](SEnvironmentData& env) {
         env.bSkyBoxTextureRenderMode = TRUE;
         // The remainder makes face 5 reuse face0.dds (5 % 5 = 0), which leaves five different
         // names for six faces.
         for (int face = 0; face < 6; ++face)
           env.strSkyBoxFaceFileName[face] = "d:/tolv work/sky/face" + std::to_string(face % 5) + ".dds";
       },
       [](DrawingMap& map, const SEnvironmentData&) {
         const CSkyBox& sky = map.GetSkyBox();
         EXPECT_EQ(sky.GetRenderMode(), CSkyObject::RENDER_MODE_TEXTURED);
         // Five face pictures and the cloud.
         EXPECT_EQ(sky.GetImageCount(), 6u);
         // Asking by the name stored in face 5 must return the very image loaded for face 0, not a
         // second copy.
         EXPECT_EQ(sky.GetImage("d:/tolv work/sky/face0.dds"),
                   sky.GetImage(sky.GetFace(5).m_strFaceTextureFileName));
         for (uint8_t face = 0; face < CSkyBox::FACE_COUNT; ++face)
           EXPECT_EQ(sky.GetFace(face).m_SkyObjectQuadVector.size(), 1u);
       }},
      {"no gradient levels: no sky and no cloud",
       [](SEnvironmentData& env) { env.bySkyBoxGradientLevelUpper = env.bySkyBoxGradientLevelLower = 0; },
       [](DrawingMap& map, const SEnvironmentData&) {
         // The record still holds its three colour bands and its cloud picture, so it is the zero
         // levels alone that leave the faces empty.
         for (uint8_t face = 0; face < CSkyBox::FACE_COUNT; ++face)
           EXPECT_TRUE(map.GetSkyBox().GetFace(face).m_SkyObjectQuadVector.empty());
         EXPECT_TRUE(map.GetSkyBox().GetCloudFace().m_SkyObjectQuadVector.empty());
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared before the map, so the record outlives it: the map is given a pointer to this
    // object.
    SEnvironmentData env = DrawingEnvironment();
    c.edit(env);
    DrawingMap map;
    map.SetEnvironmentDataPtr(&env);
    // The sky needs both time and an Update to finish its transition; the checks that it has
    // arrived rely on this step coming after the environment is set.
    clock.Advance(5);
    map.GetSkyBox().Update();
    c.check(map, env);
  }
}

// Each set or reset loads the pieces again in place of the old ones; the sky's pictures go first.
TEST_F(OutdoorEnvironmentHookTest, TwoResetsLeaveEightFlarePieces) {
  // The pieces are loaded three times in all, once by the set and twice by the resets, so adding
  // instead of replacing would leave 24.
  SEnvironmentData env = DrawingEnvironment();
  DrawingMap map;
  map.SetEnvironmentDataPtr(&env);
  map.ResetEnvironmentDataPtr(&env);
  map.ResetEnvironmentDataPtr(&env);
  EXPECT_EQ(map.GetLensFlare().GetFlare().GetPieceCount(), 8u);
  // The gradient sky names no face pictures, so the cloud's is the single one expected.
  EXPECT_EQ(map.GetSkyBox().GetImageCount(), 1u) << "the cloud's, loaded again";
}

TEST_F(OutdoorEnvironmentHookTest, TheEnvironmentBeginsWithTheTreesWindAndLight) {
  // DrawingEnvironment sets no wind, so the 0.2 expected below is the record's own default.
  SEnvironmentData env = DrawingEnvironment();
  DrawingMap map;
  map.OnBeginEnvironment();
  EXPECT_FLOAT_EQ(scene_.forest().GetWindStrength(), 0.0f) << "nothing without a record";
  map.SetEnvironmentDataPtr(&env);
  map.OnBeginEnvironment();
  EXPECT_FLOAT_EQ(scene_.forest().GetWindStrength(), 0.2f);
  // The record is changed in place without setting it again: the next OnBeginEnvironment must read
  // the new value through the pointer the map holds.
  env.fWindStrength = 0.7f;
  map.OnBeginEnvironment();
  EXPECT_FLOAT_EQ(scene_.forest().GetWindStrength(), 0.7f);
}

TEST_F(OutdoorEnvironmentHookTest, TheSeasonalTreeSetTwiceReplacesTreeAndEffect) {
  DrawingMap map;
  map.XMasTree_Set(1000, -1000, 0, area::kOakFile.c_str(), area::kSparkFile.c_str());
  // A weak pointer does not keep the tree alive, so its expiry shows that the map and the forest
  // have both let go of it.
  std::weak_ptr<CSpeedTreeWrapper> first = map.GetXMasTree().m_pkTree;
  ASSERT_FALSE(first.expired());
  EXPECT_EQ(scene_.effects().GetInstanceCount(), 1u);
  map.XMasTree_Set(2000, -2000, 0, area::kOakFile.c_str(), area::kSparkFile.c_str());
  EXPECT_TRUE(first.expired()) << "the first tree left the forest";
  ASSERT_TRUE(map.GetXMasTree().m_pkTree);
  EXPECT_EQ(scene_.effects().GetInstanceCount(), 1u) << "the first effect was destroyed";
  map.XMasTree_Destroy();
  EXPECT_FALSE(map.GetXMasTree().m_pkTree);
  // An effect id of -1 stands for no effect, so a destroyed tree leaves no stale index behind.
  EXPECT_EQ(map.GetXMasTree().m_iEffectID, -1);
  EXPECT_EQ(scene_.effects().GetInstanceCount(), 0u);
}

TEST_F(OutdoorEnvironmentHookTest, OneSpecialEffectIdMovesItsInstance) {
  DrawingMap map;
  map.SpecialEffect_Create(7, 100, 200, 300, area::kSparkFile.c_str());
  map.SpecialEffect_Create(7, 400, 500, 600, area::kSparkFile.c_str());
  ASSERT_EQ(scene_.effects().GetInstanceCount(), 1u);
  // The map keeps the caller's id 7 against the effect manager's own instance index, and the two
  // numbers need not be equal.
  const int index = map.GetSpecialEffectMap().at(7);
  const D3DXMATRIX& moved = scene_.effects().GetInstance(unsigned(index))->GetGlobalMatrix();
  // The translation sits in the matrix's fourth row; it must hold the second call's position,
  // since that call moves the existing instance.
  EXPECT_FLOAT_EQ(moved._41, 400.0f);
  EXPECT_FLOAT_EQ(moved._42, 500.0f);
  EXPECT_FLOAT_EQ(moved._43, 600.0f);
  map.SpecialEffect_Delete(7);
  EXPECT_EQ(scene_.effects().GetInstanceCount(), 0u);
  map.SpecialEffect_Create(7, 1, 2, 3, area::kSparkFile.c_str());
  EXPECT_EQ(scene_.effects().GetInstanceCount(), 1u) << "a later create makes a new instance";
  // The map's Initialize takes its script effects down.
  map.Clear();
  EXPECT_EQ(scene_.effects().GetInstanceCount(), 0u);
}

// The marked squares of a cell: alpha 255 in its marked-area texture.
bool MarkedAt(CTerrain* terrain, int column, int row) {
  // A cell without a marked-area texture counts as unmarked, which lets the table ask about
  // squares in untouched cells.
  IDirect3DTexture9* texture = terrain->GetMarkedTexture();
  if (!texture) return false;
  D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return false;
  // Pitch is in bytes, so the row is stepped on a byte pointer before the cast; only then does the
  // column count whole 32-bit texels.
  const DWORD texel =
      reinterpret_cast<const DWORD*>(static_cast<const uint8_t*>(locked.pBits) + row * locked.Pitch)[column];
  texture->UnlockRect(0);
  return (texel >> 24) == 255;
}

// A cell is 25600 units wide and holds 256 x 256 squares of 100 units. For example x = 51000 lies
// in cell 1 at column (51000 - 25600) / 100 = 254, and x = 51300 in cell 2 at column 1.
TEST_F(OutdoorEnvironmentHookTest, GuildAreasAsATable) {
  DrawingMap map;
  map.SetName("outdoor");
  ASSERT_TRUE(map.Load(30000, -30000, 0));  // cell (1, 1) of 4 x 4: cells 0..2 loaded
  auto cell = [&](int x, int y) {
    CTerrain* terrain = nullptr;
    // Slots run row by row through the 3 x 3, so cell (1, 1) is slot 4 and cell (2, 1) is slot 5.
    EXPECT_TRUE(map.GetTerrainPointer(uint8_t(x + 3 * y), &terrain));
    return terrain;
  };
  struct Square {
    int slot, column, row;
    bool marked;
  };
  struct Case {
    const char* name;
    // Two corners in world units, passed on in the order left, top, right, bottom.
    RECT area;
    std::vector<Square> squares;
    // How many of the nine cells end up marked; it catches marks spilling into a cell that the
    // squares above do not list.
    int markedCells;
  };
  // Both edges of an area are included: y from 30000 to 30100 marks rows 44 and 45 but not 46. The
  // loaded cells end at 3 * 25600 = 76800, so an area starting at 80000 marks nothing. In the
  // eastern band x = 51150 falls in column 255 of slot 4, and the far edge is cut at column 255 of
  // slot 5.
  const Case kCases[] = {
      {"across the border of cells (1, 1) and (2, 1)",
       {51000, 30000, 51300, 30100},
       {{4, 254, 44, true},
        {4, 255, 45, true},
        {5, 0, 44, true},
        {5, 1, 45, true},
        {5, 2, 45, false},
        {4, 253, 44, false},
        {4, 255, 46, false}},
       2},
      {"outside the 3 x 3", {80000, 80000, 81000, 81000}, {}, 0},
      // The server's y is negative in the world: its magnitude counts, INT_MIN's too (2^31 units away).
      {"with y negated", {51000, -30000, 51300, -30100}, {{4, 254, 44, true}, {5, 1, 45, true}}, 2},
      {"at INT_MIN", {30000, INT_MIN, 30100, INT_MIN}, {}, 0},
      {"from INT_MIN to the 3 x 3", {30000, INT_MIN, 30100, 30000}, {}, 0},
      // Rows of one cell and of the next filled to the right edge of the 3 x 3.
      {"a band to the east",
       {51150, 30000, 2000000000, 30050},
       {{4, 255, 44, true}, {5, 255, 44, true}, {5, 0, 45, false}},
       2},
      // A guild land the size of the world: every square of the nine cells, and no more walking than that.
      {"the whole map and beyond",
       {0, 0, 2000000000, 2000000000},
       {{0, 0, 0, true}, {0, 255, 255, true}, {8, 255, 255, true}, {4, 128, 128, true}},
       9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // One map serves all the cases, so both the masks and the registered areas must go first;
    // clearing the areas alone would leave the previous case's marks standing.
    map.DisableMarkedArea();
    map.ClearGuildArea();
    map.RegisterGuildArea(c.area.left, c.area.top, c.area.right, c.area.bottom);
    // The masks are read after this call, which applies the registered areas to the loaded cells.
    map.VisibleMarkedArea();
    int marked = 0;
    for (int slot = 0; slot < 9; ++slot) marked += cell(slot % 3, slot / 3)->IsMarked() ? 1 : 0;
    EXPECT_EQ(marked, c.markedCells);
    for (const Square& s : c.squares)
      EXPECT_EQ(MarkedAt(cell(s.slot % 3, s.slot / 3), s.column, s.row), s.marked)
          << "slot " << s.slot << " square " << s.column << ", " << s.row;
  }

  // Clearing the areas leaves the cells' masks as they were until they are disabled.
  map.ClearGuildArea();
  // The last case marked all nine cells, so a mask still present here is left over from it.
  map.VisibleMarkedArea();
  EXPECT_TRUE(cell(1, 1)->IsMarked());
  map.DisableMarkedArea();
  for (int slot = 0; slot < 9; ++slot) EXPECT_FALSE(cell(slot % 3, slot / 3)->IsMarked());
}

TEST_F(OutdoorEnvironmentHookTest, TheShadowTextureIsMadeOnceForASizeAnd128OnLowMemory) {
  DrawingMap map;
  map.SetName("outdoor");
  ASSERT_TRUE(map.Load(30000, -30000, 0));
  EXPECT_NE(map.GetCharacterShadowTexture(), nullptr) << "made at load";
  const std::string log = CapturedLog([&] {
    map.SetShadowTextureSize(1024);
    map.SetShadowTextureSize(1024);
  });
  // Two calls with the same size give one log line: the second finds nothing to change.
  EXPECT_EQ(log, "ShadowTextureSize changed 512 -> 1024\n");
  // The mark is taken after the size change, so the creations listed below happen while the shadow
  // pass begins, and the second round adds none.
  const size_t mark = scene_.fake().Mark();
  ASSERT_TRUE(CScreen::Begin());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(map.BeginRenderCharacterShadowToTexture());
    map.EndRenderCharacterShadowToTexture();
  }
  CScreen::End();
  const std::vector<std::string> textures =
      scene_.fake().Since(mark, {"CreateTexture", "CreateDepthStencilSurface"});
  EXPECT_EQ(textures, (std::vector<std::string>{"CreateTexture(1024,1024,1,1,23,0,null)",
                                                "CreateDepthStencilSurface(1024,1024,80,0,0,1,null)"}));
  // The viewport is two texels narrower than the 1024 texture.
  EXPECT_EQ(map.GetShadowMapViewport().Width, 1022u);

  // Begin and End put back the device's target, depth surface and viewport.
  const D3DVIEWPORT9 viewport = scene_.fake().device()->state().viewport;
  ASSERT_TRUE(CScreen::Begin());
  ASSERT_TRUE(map.BeginRenderCharacterShadowToTexture());
  // Shows that Begin really switched the viewport; without this the comparison after End would
  // also hold if nothing had ever changed.
  EXPECT_EQ(scene_.fake().device()->state().viewport.Width, 1022u);
  map.EndRenderCharacterShadowToTexture();
  CScreen::End();
  EXPECT_EQ(scene_.fake().device()->state().viewport.Width, viewport.Width);
  EXPECT_EQ(scene_.fake().device()->state().viewport.Height, viewport.Height);

  // The flag is static and shared by the whole process, so its old value is saved and put back
  // straight after the call, before any check can leave the test.
  const bool low = CGraphicBase::ms_isLowTextureMemory;
  CGraphicBase::ms_isLowTextureMemory = true;
  const std::string lowLog = CapturedLog([&] { map.CreateCharacterShadowTexture(); });
  CGraphicBase::ms_isLowTextureMemory = low;
  EXPECT_EQ(lowLog, "ShadowTextureSize changed 1024 -> 128\n");
  EXPECT_EQ(map.GetShadowTextureSize(), 128);
  // The texture itself is measured too, since the size the map reports could change without the
  // texture being made again.
  D3DSURFACE_DESC desc{};
  ASSERT_NE(map.GetCharacterShadowTexture(), nullptr);
  map.GetCharacterShadowTexture()->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 128u);
}

}  // namespace outdoor_environment_hook
