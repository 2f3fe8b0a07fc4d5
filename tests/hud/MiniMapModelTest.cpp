// The minimap's model on the recording Direct3D 9 fake: the terrain's buffers and the pictures,
// positioning, the zoom on the game clock, which characters get a mark of which kind and where,
// observers on the engine clock, way points and quest targets with their bounds, signal points, guild
// land, picking and Destroy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "GraphicImage.h"
#include "MiniMapTestBase.h"
#include "PythonCharacterManager.h"
#include "PythonSystem.h"
#include "StateManager.h"
#include "Timer.h"

namespace nerim::test::hud {
namespace {

using Marks = std::vector<CPythonMiniMap::SMarkPosition>;
// Where later tests write a bare 60 for a mark's corner, it stands for (128 - kMark) / 2 with a
// mark 8 pixels wide. Another mark size moves those expected values too.
constexpr int kMark = minimap_art::kMarkSize;

// Gives an empty string when the instance holds no picture, so a picture that failed to load shows
// up as a failed comparison. Backslashes become slashes so that the expected paths need just one
// spelling.
std::string FileOf(CGraphicImageInstance& image) {
  CGraphicImage* picture = image.GetGraphicImagePointer();
  std::string name = picture ? picture->GetFileNameString() : std::string();
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

// The buffers are read back through Lock, so what is checked is the memory the device would draw
// from. There are nine terrains in a 3 x 3 block, with 4 vertices each of 20 bytes: three floats
// of position and two of texture.
TEST_F(MiniMapTest, CreateMakesTheTerrainQuadsAndLoadsEveryPicture) {
  const CGraphicVertexBuffer& vertices = minimap().GetVertexBuffer();
  ASSERT_NE(vertices.GetD3DVertexBuffer(), nullptr);
  D3DVERTEXBUFFER_DESC vertexDesc{};
  vertices.GetD3DVertexBuffer()->GetDesc(&vertexDesc);
  EXPECT_EQ(vertexDesc.Size, 36u * 20u);
  EXPECT_EQ(vertexDesc.FVF, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_TEX1));
  // Direct3D 9 does not allow a dynamic buffer in the managed pool, so the usage and the pool have
  // to change together. A buffer in the default pool must also be released before the device is
  // reset.
  EXPECT_TRUE(vertexDesc.Usage & D3DUSAGE_DYNAMIC);
  EXPECT_EQ(vertexDesc.Pool, D3DPOOL_DEFAULT);
  void* data = nullptr;
  ASSERT_EQ(vertices.GetD3DVertexBuffer()->Lock(0, 0, &data, 0), D3D_OK);
  const float* v = static_cast<const float*>(data);
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    // The column is k % 3 and the row is k / 3, divided as integers before 1.5 is taken off. For k
    // = 5 that is column 2, row 1: left 0.5, right 1.5, top -0.5, bottom 0.5. Quad 4 is the middle
    // one, centred on the origin, which the world matrix relies on.
    const float left = k % 3 - 1.5f, right = left + 1, top = k / 3 - 1.5f, bottom = top + 1;
    // The order is top left, bottom left, top right, bottom right. The index list below depends on
    // it.
    const float expected[4][5] = {
        {left, top, 0, 0, 0}, {left, bottom, 0, 0, 1}, {right, top, 0, 1, 0}, {right, bottom, 0, 1, 1}};
    for (int i = 0; i < 4; ++i)
      for (int c = 0; c < 5; ++c)
        EXPECT_EQ(v[(4 * k + i) * 5 + c], expected[i][c]) << "vertex " << i << " field " << c;
  }
  vertices.GetD3DVertexBuffer()->Unlock();

  const CGraphicIndexBuffer& indices = minimap().GetIndexBuffer();
  ASSERT_NE(indices.GetD3DIndexBuffer(), nullptr);
  D3DINDEXBUFFER_DESC indexDesc{};
  indices.GetD3DIndexBuffer()->GetDesc(&indexDesc);
  EXPECT_EQ(indexDesc.Size, 54u * 2u);
  EXPECT_EQ(indexDesc.Format, D3DFMT_INDEX16);
  ASSERT_EQ(indices.GetD3DIndexBuffer()->Lock(0, 0, &data, 0), D3D_OK);
  const WORD* index = static_cast<const WORD*>(data);
  for (int k = 0; k < 9; ++k) {
    const WORD b = static_cast<WORD>(4 * k);
    // The two triangles share the edge from b + 1 to b + 2 and run the same way round, so culling
    // treats both halves of a quad alike. Quad 1 gives 4, 5, 6 and 6, 5, 7. Six indices for nine
    // quads make the 54 words of the buffer.
    const std::vector<WORD> expected = {b, WORD(b + 1), WORD(b + 2), WORD(b + 2), WORD(b + 1), WORD(b + 3)};
    EXPECT_EQ(std::vector<WORD>(index + 6 * k, index + 6 * k + 6), expected) << k;
  }
  indices.GetD3DIndexBuffer()->Unlock();

  // The star's width is the hunt's range until the scripts set one.
  EXPECT_EQ(minimap().GetAutoHuntRange(), static_cast<float>(minimap_art::kStarSize));
  EXPECT_FALSE(minimap().IsAutoHuntRangeVisible());
  EXPECT_EQ(minimap().GetFilterImage().GetWidth(), minimap_art::kMaskSize);
  EXPECT_EQ(minimap().GetMarkImage().GetWidth(), kMark);
  EXPECT_EQ(minimap().GetPlayerImage().GetWidth(), kMark);
  EXPECT_EQ(minimap().GetBossMarkImage().GetWidth(), minimap_art::kBossMarkSize);
  EXPECT_EQ(minimap().GetDungeonMarkImage().GetWidth(), minimap_art::kDungeonMarkSize);
  EXPECT_EQ(minimap().GetRangeImage().GetWidth(), minimap_art::kRangeSize);
  EXPECT_EQ(minimap().GetGuildAreaImage().GetWidth(), minimap_art::kGuildAreaSize);
  for (int f = 0; f < CPythonMiniMap::kTargetFrameCount; ++f)
    EXPECT_EQ(minimap().GetTargetFrame(f).GetWidth(), minimap_art::kTargetFrameSize) << f;
  for (int f = 0; f < CPythonMiniMap::kWayPointFrameCount; ++f)
    EXPECT_EQ(minimap().GetWayPointFrame(f).GetWidth(), minimap_art::kWayPointFrameSize) << f;
  for (int f = 0; f < CPythonMiniMap::kTargetMarkFrameCount; ++f)
    EXPECT_EQ(minimap().GetTargetMarkFrame(f).GetWidth(), minimap_art::kTargetMarkSize) << f;
  // The filter's matrix maps a pixel to the mask's texture space.
  EXPECT_FLOAT_EQ(minimap().GetFilterMatrix()._11, 1.0f / minimap_art::kMaskSize);
  EXPECT_FLOAT_EQ(minimap().GetFilterMatrix()._22, 1.0f / minimap_art::kMaskSize);
  // With a zero here the depth of a vertex adds nothing to the third coordinate that comes out of
  // the filter's matrix.
  EXPECT_EQ(minimap().GetFilterMatrix()._33, 0.0f);
}

// The option is changed first and UpdateFieldOfView is called after it, before the picture is
// looked at. Switching on and off again catches a picture that would stay on the wide view.
TEST_F(MiniMapTest, TheCameraPictureFollowsTheFieldOfViewOption) {
  CPythonSystem& system = world().world().system();
  EXPECT_EQ(FileOf(minimap().GetCameraImage()), "d:/tolv work/ui/minimap_camera.dds");
  system.SetExtendedFOV(1);
  minimap().UpdateFieldOfView();
  EXPECT_EQ(FileOf(minimap().GetCameraImage()), "d:/tolv work/ui/minimap_camera_fov.dds");
  system.SetExtendedFOV(0);
  minimap().UpdateFieldOfView();
  EXPECT_EQ(FileOf(minimap().GetCameraImage()), "d:/tolv work/ui/minimap_camera.dds");
}

TEST_F(MiniMapTest, PositioningFollowsTheZoomTheCentreAndTheScreen) {
  world().Update();
  // The centre lies in the middle of terrain (1, 1): 64 of its 128 parts in.
  EXPECT_EQ(minimap().GetCellOffsetX(), 64.0f);
  EXPECT_EQ(minimap().GetCellOffsetY(), 64.0f);
  // The radius is 32 pixels times the zoom, capped at 64, half of the 128 pixel minimap. Zoom 1.5
  // gives 48, while 3 and 4 both stay at 64. The rows on both sides of zoom 2 pin down where the
  // cap begins.
  struct Case {
    float scale;
    float radius;
  } kCases[] = {{0.5f, 16.0f}, {1.0f, 32.0f}, {1.5f, 48.0f}, {2.0f, 64.0f}, {3.0f, 64.0f}, {4.0f, 64.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scale);
    minimap().SetScale(c.scale);
    EXPECT_EQ(minimap().GetMarkRadius(), c.radius);
    const D3DXMATRIX& m = minimap().GetWorldMatrix();
    // A terrain's quad is one unit wide, so this factor is the width of a terrain in pixels: 128
    // at zoom 1 and 256 at zoom 2. Divided by the 25600 world units of a terrain it gives the
    // pixels per unit checked below.
    EXPECT_FLOAT_EQ(m._11, c.scale * 128);
    EXPECT_FLOAT_EQ(m._22, c.scale * 128);
    // The centre terrain's quad spans -0.5 to 0.5: the player's point (0 in it) falls on pixel 64.
    EXPECT_FLOAT_EQ(0.0f * m._11 + m._41, 64.0f);
    EXPECT_FLOAT_EQ(0.0f * m._22 + m._42, 64.0f);
    // 0.005 x scale pixels a unit.
    EXPECT_FLOAT_EQ(m._11 / 25600.0f, 0.005f * c.scale);
  }
  // Drawing at another screen position moves the terrain, the mask and the player's mark with it.
  minimap().Show();
  world().world().fake()->ClearCalls();
  CStateManager::Instance().BeginScene();
  // Render takes the screen position and works it into the matrices, so they are read after the
  // call. The middle of the minimap goes from (64, 64) to (64 + 100, 64 + 40).
  minimap().Render(100.0f, 40.0f);
  CStateManager::Instance().EndScene();
  EXPECT_FLOAT_EQ(minimap().GetWorldMatrix()._41, 164.0f);
  EXPECT_FLOAT_EQ(minimap().GetWorldMatrix()._42, 104.0f);
  // The mask's shift cancels the screen position. With a mask 128 pixels wide, screen pixel 100
  // gives 100 / 128 - 100 / 128 = 0, the mask's left edge, and pixel 228 gives 1, its right edge.
  EXPECT_FLOAT_EQ(minimap().GetFilterMatrix()._41, -100.0f / 128);
  EXPECT_FLOAT_EQ(minimap().GetFilterMatrix()._42, -40.0f / 128);
  // A centre elsewhere: the offset in its terrain.
  minimap().SetCenterPosition(25600.0f * 2 + 200.0f, 100.0f);
  // A cell is 200 units, so (51400 - 25600) / 200 = 129. The offset may therefore leave the range
  // 0 to 128, and the line below expects a negative one, -127.5.
  EXPECT_EQ(minimap().GetCellOffsetX(), 129.0f) << "measured from terrain (1, 1) until the map streams";
  EXPECT_EQ(minimap().GetCellOffsetY(), (100.0f - 25600.0f) / 200.0f);
}

// A key press changes the target at once and starts a new 500 ms run from the scale as it stands.
// Update then works out the scale from the time gone by, so nothing moves between two Updates
// however far the clock has advanced.
TEST_F(MiniMapTest, ZoomEasesOutOverFiveHundredMillisecondsOnTheGameClock) {
  struct Step {
    const char* what;
    int action;  // 0 none, 1 ScaleUp, 2 ScaleDown, 3 SetScale(3)
    uint32_t advance;
    float scale;
    float target;
  };
  // t is the part of the run still left, and squaring it makes the motion quick at first and slow
  // at the end. From 2 to 4 after 250 ms, t is 0.5, the way done is 1 - 0.25 = 0.75, and the scale
  // is 3.5.
  auto ease = [](float from, float to, float elapsed) {
    const float t = 1.0f - elapsed / 500.0f;
    return from + (to - from) * (1.0f - t * t);
  };
  // Rows build on one another and must keep their order. A second press doubles or halves the
  // target, not the scale reached. After 100 ms from 4 to 2 the scale is 3.28, and the next press
  // runs from 3.28 to 1, half of the target 2. The limits 0.5 and 4 hold for the target as well.
  const Step kSteps[] = {
      {"up: the target doubles, the scale has not moved yet", 1, 0, 2.0f, 4.0f},
      {"250 ms: three quarters of the way", 0, 250, ease(2, 4, 250), 4.0f},
      {"500 ms: there", 0, 250, 4.0f, 4.0f},
      {"up at 4: nothing further", 1, 500, 4.0f, 4.0f},
      {"down", 2, 0, 4.0f, 2.0f},
      {"100 ms", 0, 100, ease(4, 2, 100), 2.0f},
      {"down again within the 500 ms: from here to half the target", 2, 0, ease(4, 2, 100), 1.0f},
      {"250 ms into the second", 0, 250, ease(ease(4, 2, 100), 1, 250), 1.0f},
      {"past its end", 0, 300, 1.0f, 1.0f},
      {"down to the bottom", 2, 600, 0.5f, 0.5f},
      {"down at the bottom: 0.5 stays", 2, 600, 0.5f, 0.5f},
      {"up", 1, 0, 0.5f, 1.0f},
      {"100 ms", 0, 100, ease(0.5f, 1, 100), 1.0f},
      {"up again within the 500 ms: twice the first target", 1, 0, ease(0.5f, 1, 100), 2.0f},
      {"the second's end", 0, 500, 2.0f, 2.0f},
      {"SetScale(3): at once, the target stays", 3, 0, 3.0f, 2.0f},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.what);
    if (s.action == 1) minimap().ScaleUp();
    if (s.action == 2) minimap().ScaleDown();
    // The clock moves after the key press, so a row's milliseconds count from its own press. With
    // an advance of 0 the row shows the state right at the start of a run.
    world().world().Advance(s.advance);
    // The SetScale row skips Update because the next Update takes the scale back to the target,
    // which would hide the value just set. That return is checked after the loop.
    if (s.action != 3) world().Update();
    if (s.action == 3) minimap().SetScale(3.0f);
    EXPECT_NEAR(minimap().GetScale(), s.scale, 1e-5f);
    EXPECT_EQ(minimap().GetScaleTarget(), s.target);
  }
  // The next Update goes back to the target.
  world().Update();
  EXPECT_EQ(minimap().GetScale(), 2.0f);
  // SetScale clamps; a number that is no number changes nothing.
  for (auto [value, expected] : {std::pair{9.0f, 4.0f},
                                 {0.1f, 0.5f},
                                 {-1e30f, 0.5f},
                                 {std::numeric_limits<float>::quiet_NaN(), 0.5f}}) {
    // The rows depend on their order: the not-a-number row expects the 0.5 that the row before it
    // left behind. Comparisons with such a number are false, so a plain clamp between two limits
    // could let it through into the matrices.
    minimap().SetScale(value);
    EXPECT_EQ(minimap().GetScale(), expected) << value;
  }
}

TEST_F(MiniMapTest, MarksLieWithinTheReachOnBothAxesAndByLength) {
  CInstanceBase* wolf = world().Add(50, CActorInstance::TYPE_ENEMY, characters::kMonsterRace, kHomeX, kHomeY);
  ASSERT_NE(wolf, nullptr);
  // The reach in world units is the radius divided by 0.005 x zoom, so 64 / 0.01 = 6400 at zoom 2.
  // The diagonal rows show that the length counts as well: (4600, 4600) is within 6400 on each
  // axis but about 6505 long, while (4500, 4500) is about 6364 and gets a mark.
  struct Case {
    float scale;
    float dx, dy;
    bool marked;
  } kCases[] = {
      // Zoom 2: 64 pixels, 6400 units.
      {2, 6300, 0, true},
      {2, 6500, 0, false},
      {2, 0, -6300, true},
      {2, 4500, 4500, true},
      {2, 4600, 4600, false},
      // Zoom 4: still 64 pixels, 3200 units.
      {4, 3100, 0, true},
      {4, 3300, 0, false},
      {4, -2200, 2200, true},
      {4, 2300, 2300, false},
      // Zoom 0.5: 16 pixels, 6400 units.
      {0.5f, 6300, 0, true},
      {0.5f, -6500, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.scale << " at " << c.dx << ", " << c.dy);
    ZoomTo(c.scale);
    MiniMapWorld::Place(wolf, kHomeX + c.dx, kHomeY + c.dy);
    // The marks are made during Update from where the characters stand then. Without this call the
    // list would still describe the case before.
    world().Update();
    const Marks& marks = minimap().GetMonsterMarks();
    ASSERT_EQ(marks.size(), c.marked ? 1u : 0u);
    if (!c.marked) continue;
    // The mark picture's corner: the offset in pixels, then half the rest of the minimap.
    EXPECT_FLOAT_EQ(marks[0].x, c.dx * 0.005f * c.scale + (128 - kMark) / 2.0f);
    // A corner may lie outside the minimap while the mark still counts. At -6300 and zoom 2 it is
    // -63 + 60 = -3, and the middle of the 8 pixel mark is at 1, just inside.
    EXPECT_FLOAT_EQ(marks[0].y, c.dy * 0.005f * c.scale + (128 - kMark) / 2.0f);
  }
}

TEST_F(MiniMapTest, EachCharacterGetsTheMarkOfItsKind) {
  // The values index the array of lists in the loop below, so both must keep the same order. kNone
  // is 0 and matches the null entry, which is why the sum over the lists starts at 1.
  enum List { kNone, kParty, kPC, kNPC, kMonster, kWarp, kBoss, kDungeon };
  struct Case {
    const char* what;
    BYTE type;
    DWORD race;
    List list;
    UINT colour;
    int size;
    bool party = false;
    bool invisible = false;
  };
  // Colours are expected for the rows that make a player instance, and NPC, monster, warp, boss
  // and dungeon marks stay at 0. The first row's + 1 goes with the empire id 1 given to every
  // character. The player of race 10 shows that race can overrule type, and the rows of rank 3, 4
  // and 5 fix the boss limit between 3 and 4.
  const Case kCases[] = {
      {"another player of the empire", CActorInstance::TYPE_PC, 0, kPC,
       CInstanceBase::NAMECOLOR_NORMAL_PC + 1, kMark},
      {"a party member", CActorInstance::TYPE_PC, 0, kParty, CInstanceBase::NAMECOLOR_PARTY, kMark, true},
      {"an invisible player", CActorInstance::TYPE_PC, 0, kNone, 0, kMark, false, true},
      {"a buff NPC (a player of race 10)", CActorInstance::TYPE_PC, 10, kNPC,
       CInstanceBase::NAMECOLOR_NORMAL_NPC, kMark},
      {"an NPC", CActorInstance::TYPE_NPC, kKeeperRace, kNPC, 0, kMark},
      {"race 9257, a dungeon NPC", CActorInstance::TYPE_NPC, kDungeonRace, kDungeon, 0,
       minimap_art::kDungeonMarkSize},
      {"a boss (rank 4)", CActorInstance::TYPE_ENEMY, characters::kBossRace, kBoss, 0,
       minimap_art::kBossMarkSize},
      {"a boss (rank 5)", CActorInstance::TYPE_ENEMY, kRankFiveRace, kBoss, 0, minimap_art::kBossMarkSize},
      {"a monster of rank 3", CActorInstance::TYPE_ENEMY, kRankThreeRace, kMonster, 0, kMark},
      {"a monster", CActorInstance::TYPE_ENEMY, characters::kMonsterRace, kMonster, 0, kMark},
      {"a warp", CActorInstance::TYPE_WARP, characters::kWarpSplitRace, kWarp, 0, kMark},
  };
  DWORD vid = 100;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CInstanceBase::SCreateData data = characters::CharacterWorld::Monster(++vid, c.race, 0, 0);
    // The data comes from the monster helper whatever the row is, so the type has to be
    // overwritten before the instance is created.
    data.m_bType = c.type;
    data.m_dwEmpireID = 1;
    // Invisibility is part of the creation data and so is set before CreateInstance. Party
    // membership is a state flag and is set on the finished instance further down.
    if (c.invisible) data.m_kAffectFlags.Set(CInstanceBase::AFFECT_INVISIBILITY, true);
    CInstanceBase* instance = world().manager().CreateInstance(data);
    ASSERT_NE(instance, nullptr);
    if (c.party) instance->SetStateFlags(CInstanceBase::STATE_FLAG_PARTY);
    // The place lies well within the reach of 6400 units at zoom 2. At 0.01 pixels a unit it is 10
    // right and 20 up, so an 8 pixel mark has its corner at (70, 40). A larger picture has its
    // corner further left and up, which is why the size is part of the row.
    MiniMapWorld::Place(instance, kHomeX + 1000, kHomeY - 2000);
    world().Update();
    const Marks* lists[] = {nullptr,
                            &minimap().GetPartyMarks(),
                            &minimap().GetPCMarks(),
                            &minimap().GetNPCMarks(),
                            &minimap().GetMonsterMarks(),
                            &minimap().GetWarpMarks(),
                            &minimap().GetBossMarks(),
                            &minimap().GetDungeonMarks()};
    // Adding up all seven lists shows that a character lands in one list and is not marked a
    // second time in another, such as a boss among the monsters as well.
    size_t total = 0;
    for (int l = 1; l <= kDungeon; ++l) total += lists[l]->size();
    // The main character never has a mark of its own.
    ASSERT_EQ(total, c.list == kNone ? 0u : 1u);
    if (c.list != kNone) {
      const CPythonMiniMap::SMarkPosition& mark = lists[c.list]->front();
      EXPECT_EQ(mark.nameColor, c.colour);
      EXPECT_FLOAT_EQ(mark.x, 1000 * 0.01f + (128 - c.size) / 2.0f);
      EXPECT_FLOAT_EQ(mark.y, -2000 * 0.01f + (128 - c.size) / 2.0f);
    }
    // The character has to go before the next row, or the total would count it again.
    world().Remove(vid);
  }
  // Without a main character no mark is made at all.
  ASSERT_NE(world().Add(900, CActorInstance::TYPE_ENEMY, characters::kMonsterRace, kHomeX, kHomeY), nullptr);
  world().Remove(1);
  world().Update();
  EXPECT_TRUE(minimap().GetMonsterMarks().empty());
}

// A move sets a destination, and the observer's position runs towards it in a straight line for
// 1000 ms. At zoom 2 an offset of 1000 units is 10 pixels, on top of the 60 of the mark's corner.
TEST_F(MiniMapTest, ObserversArePartyMarksMovingOverASecondOfTheEngineClock) {
  minimap().AddObserver(7, kHomeX + 1000, kHomeY);
  world().Update();
  ASSERT_EQ(minimap().GetPartyMarks().size(), 1u);
  EXPECT_EQ(minimap().GetPartyMarks()[0].nameColor, CInstanceBase::NAMECOLOR_PARTY);
  EXPECT_FLOAT_EQ(minimap().GetPartyMarks()[0].x, 10.0f + 60.0f);

  minimap().MoveObserver(7, kHomeX + 3000, kHomeY - 1000);
  minimap().MoveObserver(8, kHomeX, kHomeY);  // unknown: nothing
  // The advances add up: 0, 250, 500, 1000 and 1700 ms after the move. After 250 ms a quarter of
  // the way from 1000 to 3000 is done, which is 1500. The last row goes past the end and must stay
  // on the destination instead of running on.
  struct Step {
    uint32_t advance;
    float x, y;  // the observer's world position
  } kSteps[] = {{0, 1000, 0}, {250, 1500, -250}, {250, 2000, -500}, {500, 3000, -1000}, {700, 3000, -1000}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.advance);
    world().world().Advance(s.advance);
    world().Update();
    const CPythonMiniMap::SObserver& observer = minimap().GetObservers().at(7);
    EXPECT_NEAR(observer.curX, kHomeX + s.x, 0.01f);
    EXPECT_NEAR(observer.curY, kHomeY + s.y, 0.01f);
  }
  EXPECT_EQ(minimap().GetObservers().count(8), 0u);
  // Adding a known observer places it at once.
  minimap().AddObserver(7, kHomeX - 500, kHomeY);
  world().Update();
  EXPECT_EQ(minimap().GetObservers().at(7).curX, kHomeX - 500);
  // Beyond the reach it has no mark.
  minimap().AddObserver(7, kHomeX + 7000, kHomeY);
  world().Update();
  EXPECT_TRUE(minimap().GetPartyMarks().empty());
  minimap().RemoveObserver(7);
  EXPECT_TRUE(minimap().GetObservers().empty());
}

// The list holds way points and targets together in the order they were added. The test follows it
// through doubled ids, updates in world coordinates, a target tied to a character, and removal.
TEST_F(MiniMapTest, WayPointsAndTargetsKeepTheirIdsAndOrder) {
  minimap().AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 10, 100, 200, "first", 0);
  minimap().AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 10, 300, 400, "second", 9);
  ASSERT_EQ(minimap().GetWayPoints().size(), 1u);
  EXPECT_EQ(minimap().GetWayPoints()[0].name, "first") << "an existing id changes nothing, not even the name";
  EXPECT_EQ(minimap().GetWayPoints()[0].x, 100);
  // Atlas positions: world / map size x picture size.
  EXPECT_FLOAT_EQ(minimap().GetWayPoints()[0].atlasX, 100 / kMapUnits * kAtlasWidth);
  EXPECT_FLOAT_EQ(minimap().GetWayPoints()[0].atlasY, 200 / kMapUnits * kAtlasHeight);

  // The fraction in 800.7 is there on purpose: it shows later that a followed target takes whole
  // units, cut down and not rounded up to 801.
  CInstanceBase* chief =
      world().Add(60, CActorInstance::TYPE_ENEMY, characters::kBossRace, kHomeX + 800.7f, kHomeY);
  ASSERT_NE(chief, nullptr);
  minimap().CreateTarget(1, "Gate");
  minimap().CreateTarget(2, "Chief", 60);
  minimap().CreateTarget(3, "Well");
  ASSERT_EQ(minimap().GetWayPoints().size(), 4u);
  EXPECT_EQ(minimap().GetWayPoints()[1].type, CPythonMiniMap::TYPE_TARGET);
  EXPECT_EQ(minimap().GetWayPoints()[2].targetVID, 60u);

  // Positions arrive in world coordinates and are kept relative to the map's base, with both edges
  // included: 0 and 76800 are taken, 76801 and -1 are not. A refused update leaves both
  // coordinates alone, so the rows after the far edge still expect 76800. The smallest int is
  // written as -2147483647 - 1 because 2147483648 does not fit an int; taking a positive base from
  // it would overflow 32 bits.
  struct Update {
    const char* what;
    int id;
    int64_t globalX, globalY;
    float x, y;  // the target's position after it
  } kUpdates[] = {
      {"inside the map", 1, kBaseX + 1000, kBaseY + 2000, 1000, 2000},
      {"the map's corner", 1, kBaseX, kBaseY, 0, 0},
      {"its far edge", 1, kBaseX + 76800, kBaseY + 76800, 76800, 76800},
      {"one past it: ignored", 1, kBaseX + 76801, kBaseY, 76800, 76800},
      {"before the base: ignored", 1, kBaseX - 1, kBaseY + 10, 76800, 76800},
      {"far below every map: ignored", 1, -2147483647 - 1, kBaseY, 76800, 76800},
      {"while its character lives the character rules", 2, kBaseX + 5, kBaseY + 5, 0, 0},
      {"an unknown id", 9, kBaseX + 5, kBaseY + 5, 0, 0},
  };
  for (const Update& u : kUpdates) {
    SCOPED_TRACE(u.what);
    minimap().UpdateTarget(u.id, static_cast<int>(u.globalX), static_cast<int>(u.globalY));
    // No entry belongs to id 9, so there is none to compare. The list of ids at the end of the
    // test shows that the call did not add one.
    if (u.id == 9) continue;
    // The id serves as the index: way point 10 sits at 0, and targets 1 to 3 were created right
    // after it in order. This no longer holds once an entry before them is removed.
    const CPythonMiniMap::SAtlasMarkInfo& target = minimap().GetWayPoints()[u.id];
    EXPECT_EQ(target.x, u.x);
    EXPECT_EQ(target.y, u.y);
    EXPECT_FLOAT_EQ(target.atlasX, u.x / kMapUnits * kAtlasWidth);
  }
  // The frame: the followed target takes its character's position in whole units.
  world().Update();
  EXPECT_EQ(minimap().GetWayPoints()[2].x, kHomeX + 800.0f);
  EXPECT_EQ(minimap().GetWayPoints()[2].y, kHomeY);
  // Its minimap mark inside the rim: 800 units at zoom 2 is 8 pixels right of the centre.
  EXPECT_FLOAT_EQ(minimap().GetWayPoints()[2].miniMapX, 8.0f + 60.0f);
  EXPECT_FLOAT_EQ(minimap().GetWayPoints()[2].miniMapY, 60.0f);
  // Target 1 lies far away (76800, 76800): on the 55-pixel rim, shifted by 2 on each axis.
  const float rim = 55.0f / std::sqrt(2.0f);
  EXPECT_NEAR(minimap().GetWayPoints()[1].miniMapX, rim + 2 + 60, 1e-3f);
  EXPECT_NEAR(minimap().GetWayPoints()[1].miniMapY, rim + 2 + 60, 1e-3f);
  // Gone, the character no longer rules.
  world().Remove(60);
  // The target still carries the id 60, but with no such character left the position given here is
  // taken. While the character lived, the same kind of call changed nothing.
  minimap().UpdateTarget(2, kBaseX + 5, kBaseY + 6);
  EXPECT_EQ(minimap().GetWayPoints()[2].x, 5);
  EXPECT_EQ(minimap().GetWayPoints()[2].y, 6);

  // Deleting keeps the order of the others.
  minimap().DeleteTarget(2);
  // An id that is not in the list is passed over without touching the others.
  minimap().RemoveWayPoint(77);
  std::vector<DWORD> ids;
  for (const auto& point : minimap().GetWayPoints()) ids.push_back(point.id);
  EXPECT_EQ(ids, (std::vector<DWORD>{10, 1, 3}));
  minimap().RemoveWayPoint(10);
  ids.clear();
  for (const auto& point : minimap().GetWayPoints()) ids.push_back(point.id);
  EXPECT_EQ(ids, (std::vector<DWORD>{1, 3}));
}

// What a call writes to the log.
std::string Traced(const std::function<void()>& call) {
  // Googletest allows one capture of stderr at a time, so the call handed in must not use Traced
  // itself.
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}

// Counts how often the word occurs and not how many lines there are. The search goes on one
// character after each find, or it would find the same place for ever.
size_t Refusals(const std::string& log) {
  size_t count = 0;
  for (size_t at = log.find("refused"); at != std::string::npos; at = log.find("refused", at + 1)) ++count;
  return count;
}

TEST_F(MiniMapTest, ObserversAreBoundedAndMakeRoomAsTheyGo) {
  constexpr DWORD kMax = CPythonMiniMap::kMaxObservers;
  for (DWORD id = 0; id < kMax; ++id) minimap().AddObserver(id, 100, 100);
  // Full: a new id is refused, traced once however many come.
  const std::string log = Traced([&] {
    // Fifty new ids come while the list is full, yet one trace is expected, so a flood of
    // observers cannot flood the log as well.
    for (DWORD id = kMax; id < kMax + 50; ++id) minimap().AddObserver(id, 5, 5);
  });
  EXPECT_EQ(Refusals(log), 1u) << log;
  EXPECT_EQ(minimap().GetObservers().size(), kMax);
  EXPECT_EQ(minimap().GetObservers().count(kMax), 0u);
  // One held is placed anew, and moves, as ever.
  EXPECT_EQ(Refusals(Traced([&] { minimap().AddObserver(3, 700, 800); })), 0u);
  EXPECT_EQ(minimap().GetObservers().at(3).curX, 700.0f);
  minimap().MoveObserver(3, 900, 800);
  // The destination changes with the call itself, while the current position would follow in later
  // Updates.
  EXPECT_EQ(minimap().GetObservers().at(3).dstX, 900.0f);
  // One gone makes room for one; the next refusal is traced again.
  minimap().RemoveObserver(3);
  // The removal leaves kMax - 1 observers, so this one fits and fills the list again. The removal
  // also lets the next refusal be traced, which the check below needs.
  minimap().AddObserver(kMax, 5, 5);
  EXPECT_EQ(minimap().GetObservers().count(kMax), 1u);
  EXPECT_EQ(Refusals(Traced([&] { minimap().AddObserver(kMax + 1, 5, 5); })), 1u);
  EXPECT_EQ(minimap().GetObservers().size(), kMax);
}

TEST_F(MiniMapTest, WayPointsAreBoundedFoundByIdAndMakeRoomAsTheyGo) {
  // The scripts' way points, signal points and quest targets share the room.
  minimap().AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 1, 100, 100, "well", 0);
  minimap().AddSignalPoint(200, 200);
  // Target ids far from the signal points' (the process' counter from 255).
  int next = 100000;
  // The loop ends because each new id adds an entry. The order made here is relied on below: the
  // way point at 0, the signal point at 1, target 100000 at 2, 100001 at 3 and so on.
  while (minimap().GetWayPoints().size() < CPythonMiniMap::kMaxWayPoints)
    minimap().CreateTarget(next++, "quest");
  // Targets, a signal point and a way point are refused in turn, 52 calls in all, and they share a
  // single trace just as they share the room.
  const std::string log = Traced([&] {
    for (int id = 200000; id < 200050; ++id) minimap().CreateTarget(id, "late");
    minimap().AddSignalPoint(300, 300);
    EXPECT_FALSE(minimap().AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 6000, 1, 1, "late", 0));
  });
  EXPECT_EQ(Refusals(log), 1u) << log;
  EXPECT_EQ(minimap().GetWayPoints().size(), CPythonMiniMap::kMaxWayPoints);
  EXPECT_EQ(minimap().GetSignalPoints().size(), 1u) << "a refused signal point is not kept";

  // An id held is kept as it was, and not refused.
  EXPECT_EQ(Refusals(Traced([&] { minimap().CreateTarget(100000, "again", 7); })), 0u);
  EXPECT_EQ(minimap().GetWayPoints()[2].name, "quest");
  // The second CreateTarget asked for character 7. The 0 shows that a held id keeps its character
  // as well as its name.
  EXPECT_EQ(minimap().GetWayPoints()[2].targetVID, 0u);

  // Removal keeps the order of the others, and each is still found by its own id.
  minimap().DeleteTarget(100001);
  // Index 3 held the deleted 100001, so the entries behind it have moved up by one place.
  ASSERT_EQ(minimap().GetWayPoints()[3].id, 100002u);
  // Both targets updated here stood behind the deleted entry. If finding by id still used the old
  // places, the update would land on a neighbour or past the end of the list.
  minimap().UpdateTarget(100050, kBaseX + 1500, kBaseY + 2500);
  minimap().UpdateTarget(next - 1, kBaseX + 1600, kBaseY + 2600);
  // The reference is kept over the calls that follow, so later reads through it see the list as it
  // is then.
  const auto& points = minimap().GetWayPoints();
  for (const CPythonMiniMap::SAtlasMarkInfo& point : points) {
    SCOPED_TRACE(point.id);
    const bool moved = point.id == 100050 || point.id == static_cast<DWORD>(next - 1);
    // A target that was never updated still has x at 0. The type is tested too because the way
    // point and the signal point have an x of their own and would look moved.
    EXPECT_EQ(point.x != 0 && point.type == CPythonMiniMap::TYPE_TARGET, moved);
  }
  minimap().CreateTarget(200000, "late");
  EXPECT_EQ(points.back().id, 200000u) << "the room made is taken at the end";
  // Target 200000 took the one free place, so the list is full again and a fresh refusal is traced
  // once.
  EXPECT_EQ(Refusals(Traced([&] { minimap().CreateTarget(200001, "later"); })), 1u);
  minimap().RemoveWayPoint(100050);
  minimap().ClearAllSignalPoint();
  std::vector<DWORD> ids;
  for (const auto& point : points) ids.push_back(point.id);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 100050u) + std::count(ids.begin(), ids.end(), 100001u), 0);
  EXPECT_EQ(ids.front(), 1u);
  EXPECT_EQ(ids[1], 100000u) << "the signal point went";
  // The ids were added in rising order, so a sorted list here means the removals did not swap
  // entries about, as filling a gap with the last one would.
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(ids.size(), CPythonMiniMap::kMaxWayPoints - 2);
  // Found after both removals.
  minimap().UpdateTarget(200000, kBaseX + 10, kBaseY + 20);
  EXPECT_EQ(points.back().x, 10.0f);
}

TEST_F(MiniMapTest, SignalPointsTakeIdsFrom255AndGoTogether) {
  minimap().AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 5, 100, 100, "kept", 0);
  minimap().AddSignalPoint(1000, 2000);
  minimap().AddSignalPoint(3000, 4000);
  ASSERT_EQ(minimap().GetSignalPoints().size(), 2u);
  // The first id is read and not assumed to be 255, because the counter runs on through the whole
  // process and other tests may have used some ids before. The checks below are relative to it.
  const DWORD first = minimap().GetSignalPoints()[0].wayPointID;
  EXPECT_GE(first, CPythonMiniMap::kFirstSignalPointID);
  EXPECT_EQ(minimap().GetSignalPoints()[1].wayPointID, first + 1);
  ASSERT_EQ(minimap().GetWayPoints().size(), 3u);
  EXPECT_EQ(minimap().GetWayPoints()[1].id, first);
  // A signal point's entry has the same type as a script's way point. Clearing therefore cannot go
  // by type, or the way point named "kept" would be lost too.
  EXPECT_EQ(minimap().GetWayPoints()[1].type, CPythonMiniMap::TYPE_WAYPOINT);
  EXPECT_EQ(minimap().GetWayPoints()[2].x, 3000);
  minimap().ClearAllSignalPoint();
  EXPECT_TRUE(minimap().GetSignalPoints().empty());
  ASSERT_EQ(minimap().GetWayPoints().size(), 1u);
  EXPECT_EQ(minimap().GetWayPoints()[0].name, "kept");
  // The counter is the process's: a later point does not take an id again.
  minimap().AddSignalPoint(0, 0);
  EXPECT_EQ(minimap().GetSignalPoints()[0].wayPointID, first + 2);
}

// Both edges belong to an area: 41 covers x from 1000 to 1500, and 42 runs from -100 to 50. Where
// areas 41 and 43 overlap, as at (1450, 2250), the one registered first is expected, which here
// also has the lower id. 0xFFFFFFFF is the answer for land without a guild.
TEST_F(MiniMapTest, GuildLandHoldsItsEdgesSigned) {
  minimap().RegisterGuildArea(1, 41, 1000, 2000, 500, 300);
  minimap().RegisterGuildArea(2, 42, -100, -100, 150, 150);
  minimap().RegisterGuildArea(3, 43, 1400, 2200, 400, 400);
  struct Case {
    DWORD x, y;
    DWORD guild;
  } kCases[] = {{1000, 2000, 41},
                {1500, 2300, 41},
                {1501, 2300, 43},
                {999, 2000, 0xFFFFFFFF},
                {1200, 2301, 0xFFFFFFFF},
                {1450, 2250, 41},
                {0, 0, 42},
                {50, 50, 42},
                {51, 0, 0xFFFFFFFF},
                {1800, 2600, 43},
                // Not -1 compared as a signed 32-bit number, which area 42 would hold.
                {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}};
  for (const Case& c : kCases) EXPECT_EQ(minimap().GetGuildAreaID(c.x, c.y), c.guild) << c.x << ", " << c.y;
  minimap().ClearGuildArea();
  EXPECT_EQ(minimap().GetGuildAreaID(1000, 2000), 0xFFFFFFFFu);
}

// The reach shrinks with the zoom: 1200 / zoom for the main character, 1000 / zoom for bosses and
// dungeon NPCs, 600 / zoom for other NPCs and monsters. At zoom 2 the wolf is therefore picked
// within 300 units. The four characters stand 3000 units away on different sides, so their reaches
// do not overlap.
TEST_F(MiniMapTest, PickingFindsTheMainCharacterThenOthersByZoomAndTolerance) {
  CInstanceBase* keeper =
      world().Add(70, CActorInstance::TYPE_NPC, kKeeperRace, kHomeX + 3000, kHomeY, "Keeper");
  CInstanceBase* wolf =
      world().Add(71, CActorInstance::TYPE_ENEMY, characters::kMonsterRace, kHomeX, kHomeY + 3000, "Wolf");
  CInstanceBase* chief =
      world().Add(72, CActorInstance::TYPE_ENEMY, characters::kBossRace, kHomeX - 3000, kHomeY, "Chief");
  CInstanceBase* warden =
      world().Add(73, CActorInstance::TYPE_NPC, kDungeonRace, kHomeX, kHomeY - 3000, "Warden");
  ASSERT_TRUE(keeper && wolf && chief && warden);
  world().Update();
  struct Case {
    const char* what;
    float scale;
    float wx, wy;      // the world offset from home picked
    const char* name;  // nullptr: none
  } kCases[] = {
      {"the main character within 1200 / zoom", 1, 1199, 0, "hero"},
      {"just outside its reach, nobody", 1, 1201, 0, nullptr},
      {"an NPC within 600", 1, 3599, 0, "Keeper"},
      {"an NPC at 600: strict", 1, 3600, 0, nullptr},
      {"an NPC from zoom 1 only", 0.9f, 3000, 0, nullptr},
      {"a monster is not picked below zoom 2", 1, 0, 3000, nullptr},
      {"a monster at zoom 2 within 300", 2, 0, 3299, "Wolf"},
      {"a monster at zoom 2 at 300", 2, 0, 3300, nullptr},
      {"a boss is a monster: not picked below zoom 2", 1, -3000, 0, nullptr},
      {"a boss at zoom 2 within 1000 / zoom", 2, -3499, 0, "Chief"},
      {"a boss beyond", 2, -3501, 0, nullptr},
      {"a dungeon NPC within 1000 / zoom", 2, 0, -3499, "Warden"},
      {"the main character within 600 at zoom 2", 2, 599, 0, "hero"},
      {"outside the circle", 2, 6500, 0, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // No Update follows, since it would take the scale back towards its target and the picked
    // pixel would no longer match the row's zoom.
    minimap().SetScale(c.scale);
    std::string name = "unchanged";
    float x = -1, y = -1;
    DWORD colour = 1;
    // The world offset is turned into pixels with the same 0.005 x zoom that places the marks. At
    // zoom 1 a unit is 0.005 of a pixel, so the rows just inside and outside a limit differ by
    // very little on the screen.
    const bool found = minimap().GetPickedInstanceInfo(
        ScreenX(c.wx * 0.005f * c.scale), ScreenY(c.wy * 0.005f * c.scale), name, &x, &y, &colour);
    ASSERT_EQ(found, c.name != nullptr);
    if (!found) {
      // The name was filled in beforehand so that a miss which clears or overwrites it would be
      // seen.
      EXPECT_EQ(name, "unchanged");
      continue;
    }
    EXPECT_EQ(name, c.name);
    const std::map<std::string, CInstanceBase*> byName = {
        {"hero", world().Main()}, {"Keeper", keeper}, {"Wolf", wolf}, {"Chief", chief}, {"Warden", warden}};
    CInstanceBase* answer = byName.at(c.name);
    D3DXVECTOR3 position;
    // The position handed back must be the character's own and not the point picked, which in
    // these rows is up to 1199 units away from it.
    answer->NEW_GetPixelPosition(&position);
    EXPECT_EQ(x, position.x);
    EXPECT_EQ(y, position.y);
    EXPECT_EQ(colour, CPythonMiniMap::PackColour(answer->GetNameColor()));
  }
  // An invisible player is never picked.
  CInstanceBase::SCreateData data = characters::CharacterWorld::Player(74, 0, 0);
  data.m_kAffectFlags.Set(CInstanceBase::AFFECT_INVISIBILITY, true);
  CInstanceBase* ghost = world().manager().CreateInstance(data);
  ASSERT_NE(ghost, nullptr);
  MiniMapWorld::Place(ghost, kHomeX + 2000, kHomeY + 2000);
  minimap().SetScale(2);
  std::string name;
  float x = 0, y = 0;
  DWORD colour = 0;
  // 2000 units at zoom 2 are 20 pixels, so the pick lands exactly on the ghost, while the main
  // character's 600 units and the others' reaches end well before it. A hit here could come from
  // nothing but the invisible player.
  EXPECT_FALSE(minimap().GetPickedInstanceInfo(ScreenX(20), ScreenY(20), name, &x, &y, &colour));
}

TEST_F(MiniMapTest, DestroyKeepsObserversAtlasMarksAndGuildLand) {
  minimap().AddObserver(3, 100, 100);
  minimap().RegisterGuildArea(1, 41, 0, 0, 10, 10);
  minimap().RegisterAtlasMark(1, "Keeper", 100, 100);
  // The number is taken before Destroy and compared after it, so the test does not depend on how
  // many marks the registration above made.
  const size_t npcMarks = minimap().GetAtlasNPCMarks().size();
  minimap().AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 5, 1, 2, "gone", 0);
  minimap().AddSignalPoint(1, 2);
  minimap().ShowAtlas();
  minimap().Show();
  // The zoom is moved away from 2 so that the return to 2 after Destroy can be seen.
  minimap().SetScale(4);
  minimap().Destroy();
  EXPECT_EQ(minimap().GetObservers().size(), 1u);
  EXPECT_EQ(minimap().GetGuildAreas().size(), 1u);
  EXPECT_EQ(minimap().GetAtlasNPCMarks().size(), npcMarks);
  EXPECT_TRUE(minimap().GetWayPoints().empty());
  EXPECT_TRUE(minimap().GetSignalPoints().empty());
  EXPECT_FALSE(minimap().CanShow());
  EXPECT_FALSE(minimap().CanShowAtlas());
  EXPECT_FALSE(minimap().IsAtlas());
  EXPECT_EQ(minimap().GetScale(), 2.0f);
  EXPECT_EQ(minimap().GetScaleTarget(), 2.0f);
  EXPECT_EQ(minimap().GetCenterX(), 64.0f);
  EXPECT_EQ(minimap().GetMapWidth(), 0.0f);
  EXPECT_EQ(minimap().GetAtlasImageWidth(), 0.0f);
  // The Direct3D buffers are given up as well, and the Create at the end of the test has to make
  // new ones.
  EXPECT_EQ(minimap().GetVertexBuffer().GetD3DVertexBuffer(), nullptr);
  EXPECT_TRUE(minimap().GetMarkImage().IsEmpty());
  EXPECT_TRUE(minimap().GetAtlasImage().IsEmpty());
  for (int f = 0; f < CPythonMiniMap::kWayPointFrameCount; ++f)
    EXPECT_TRUE(minimap().GetWayPointFrame(f).IsEmpty());
  // Created again, it works as before.
  EXPECT_TRUE(minimap().Create());
  EXPECT_EQ(minimap().GetMarkImage().GetWidth(), kMark);
}

TEST(MiniMapHelpersTest, AnglesWrapByTheRemainderAndColoursPackRounded) {
  struct Angle {
    float in, out;
  } kAngles[] = {{540, 180}, {-90, 270}, {360, 0}, {720.5f, 0.5f}, {0, 0}, {-720, 0}};
  for (const Angle& a : kAngles) EXPECT_NEAR(CPythonMiniMap::WrapDegrees(a.in), a.out, 1e-3f) << a.in;
  // A huge angle ends at once, inside the circle.
  for (float huge : {1e30f, -3.4e38f, std::numeric_limits<float>::max()}) {
    // Taking off 360 again and again would never end here: floats near 1e30 lie far more than 360
    // apart, so the subtraction changes nothing. The remainder gets there in one step, and a
    // negative one still has to be lifted into the range from 0 up to but not including 360.
    const float wrapped = CPythonMiniMap::WrapDegrees(huge);
    EXPECT_GE(wrapped, 0.0f) << huge;
    EXPECT_LT(wrapped, 360.0f) << huge;
  }
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    EXPECT_EQ(CPythonMiniMap::WrapDegrees(bad), 0.0f);
  // The bytes are alpha, red, green, blue from the top. Channels are held to 0 to 1, multiplied by
  // 255 and rounded: 0.5 gives 127.5 and so 0x80, 0.998 gives 254.49 and so 0xFE. A red of 2 or an
  // alpha of -1 would spill into other bytes without the limits, and not-a-number becomes 0.
  struct Colour {
    D3DXCOLOR in;
    DWORD out;
  } kColours[] = {{D3DXCOLOR(1, 0, 0, 1), 0xFFFF0000u},
                  {D3DXCOLOR(0.5f, 0.25f, 2.0f, -1), 0x008040FFu},
                  {D3DXCOLOR(std::numeric_limits<float>::quiet_NaN(), 0.002f, 0.998f, 0.5f), 0x800001FEu}};
  for (const Colour& c : kColours) EXPECT_EQ(CPythonMiniMap::PackColour(c.in), c.out);
}

}  // namespace
}  // namespace nerim::test::hud
