// The atlas on the recording Direct3D 9 fake: the map's picture and mark file loaded at a warp into
// another map (and not again within it), the server's NPC and boss lists, the frame's player mark and
// guild rectangles, what lies under a point and in which order, the drawing with each part's states
// and the device's given back, the atlas window held weakly, and a map without an atlas picture.
#include <Python.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "HudScripts.h"
#include "MiniMapTestBase.h"
#include "PythonGuild.h"
#include "StateManager.h"
#include "TempDir.h"
#include "Timer.h"

namespace nerim::test::hud {
namespace {

using AtlasMarks = std::vector<CPythonMiniMap::SAtlasMarkInfo>;

// Atlas pixels of "hudmap": 300 units across, 400 down.
constexpr float kUnitsX = kMapUnits / kAtlasWidth, kUnitsY = kMapUnits / kAtlasHeight;

// Keeps the marks' order, so a comparison with a literal list also checks the order in which they
// were added and that no mark is extra.
std::vector<std::string> Names(const AtlasMarks& marks) {
  std::vector<std::string> names;
  for (const auto& mark : marks) names.push_back(mark.name);
  return names;
}

class AtlasTest : public MiniMapTest {
 protected:
  // Runs the call with stderr redirected and hands back what it wrote. Captures cannot nest, so
  // the call must not start one itself.
  std::string Traced(const std::function<void()>& call) {
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
  }
  // Only the file changes here; the marks already in memory stay until the next LoadAtlas, so
  // callers reload after it.
  void RewriteMarkFile(const std::string& text) {
    world().Write(std::string("locale/common/map/") + kMapName + "_point.txt", text);
  }
};

TEST_F(AtlasTest, AWarpIntoTheMapLoadsItsPictureSizesAndMarkFile) {
  EXPECT_TRUE(minimap().IsAtlas());
  EXPECT_EQ(minimap().GetAtlasImageWidth(), kAtlasWidth);
  EXPECT_EQ(minimap().GetAtlasImageHeight(), kAtlasHeight);
  EXPECT_EQ(minimap().GetMapWidth(), kMapUnits);
  EXPECT_EQ(minimap().GetMapHeight(), kMapUnits);
  EXPECT_EQ(minimap().GetMapBaseX(), kBaseX);
  EXPECT_EQ(minimap().GetMapBaseY(), kBaseY);
  EXPECT_EQ(minimap().GetAtlasPlayerImage().GetWidth(), minimap_art::kAtlasPlayerSize);
  float width = 0, height = 0;
  EXPECT_TRUE(minimap().GetAtlasSize(&width, &height));
  EXPECT_EQ(width, kAtlasWidth);
  EXPECT_EQ(height, kAtlasHeight);

  // The default file: a keeper, a warp "a b", a dungeon NPC, the NPC-like race, another type-2 race
  // and an unknown race.
  EXPECT_EQ(Names(minimap().GetAtlasNPCMarks()), (std::vector<std::string>{"Keeper Tall", "Gardener"}));
  // The warp's race is named "a b", and a warp's name is cut at its first blank, which leaves "a".
  // The NPC "Keeper Tall" above keeps its blank.
  EXPECT_EQ(Names(minimap().GetAtlasWarpMarks()), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Names(minimap().GetAtlasDungeonMarks()), (std::vector<std::string>{"Warden"}));
  // The mark file does not fill the boss list; bosses come through RegisterAtlasMarkBoss.
  EXPECT_TRUE(minimap().GetAtlasBossMarks().empty());
  const CPythonMiniMap::SAtlasMarkInfo& keeper = minimap().GetAtlasNPCMarks()[0];
  EXPECT_EQ(keeper.type, CPythonMiniMap::TYPE_NPC);
  EXPECT_EQ(keeper.x, 1000);
  EXPECT_EQ(keeper.y, 2000);
  EXPECT_EQ(minimap().GetAtlasWarpMarks()[0].type, CPythonMiniMap::TYPE_WARP);
  // A dungeon NPC is told apart by the list it stands in, not by its type, which is the same as a
  // plain NPC's.
  EXPECT_EQ(minimap().GetAtlasDungeonMarks()[0].type, CPythonMiniMap::TYPE_NPC);
}

TEST_F(AtlasTest, TheMarkFileIsReadByKeysFromZeroAndItsRacesTypes) {
  // One mark file and the names expected in each of the three lists after loading it.
  struct Case {
    const char* what;
    std::vector<minimap_art::AtlasPoint> points;
    std::vector<std::string> npcs, warps, dungeons;
  };
  // The fields of a point are text, so the races are turned into strings to stand in the file.
  const std::string keeper = std::to_string(kKeeperRace), warp = std::to_string(characters::kWarpWholeRace);
  // The number of keys sets how far the reader counts, from 0 upwards. With keys 0, 1 and 3 it
  // asks for 0, 1 and 2, so two keepers load and the one under key 3 is left out. Cases with a
  // skipped line also hold a good one after it, which shows that reading goes on.
  const Case kCases[] = {
      {"keys 0, 1 and 3: three keys, so 0 to 2; 2 is missing and 3 never reached",
       {{"0", "1", "2", keeper}, {"1", "3", "4", keeper}, {"3", "5", "6", keeper}},
       {"Keeper Tall", "Keeper Tall"},
       {},
       {}},
      {"an unknown race is skipped",
       {{"0", "1", "2", "424242"}, {"1", "3", "4", keeper}},
       {"Keeper Tall"},
       {},
       {}},
      {"a warp whose name begins with a blank stays whole", {{"0", "1", "2", warp}}, {}, {" a b"}, {}},
      {"type 2 only for races 20702 to 20706",
       {{"0", "1", "2", std::to_string(kNpcLikeRace)}, {"1", "1", "2", std::to_string(kOtherTypeTwoRace)}},
       {"Gardener"},
       {},
       {}},
      {"monsters and bosses have no mark",
       {{"0", "1", "2", std::to_string(characters::kMonsterRace)},
        {"1", "1", "2", std::to_string(kRankFiveRace)}},
       {},
       {},
       {}},
      {"a dungeon NPC", {{"0", "1", "2", std::to_string(kDungeonRace)}}, {}, {}, {"Warden"}},
      {"a line short of its race is skipped",
       {{"0", "1", "2", ""}, {"1", "1", "2", keeper}},
       {"Keeper Tall"},
       {},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RewriteMarkFile(minimap_art::AtlasPointText(c.points));
    // Put back before each load, so that the empty area list checked below is the work of that
    // load and not left over from an earlier case.
    minimap().RegisterGuildArea(1, 41, 0, 0, 10, 10);
    // The load must replace the marks of the case before; if it added to them, the names would
    // pile up from case to case.
    ASSERT_TRUE(minimap().LoadAtlas());
    EXPECT_EQ(Names(minimap().GetAtlasNPCMarks()), c.npcs);
    EXPECT_EQ(Names(minimap().GetAtlasWarpMarks()), c.warps);
    EXPECT_EQ(Names(minimap().GetAtlasDungeonMarks()), c.dungeons);
    EXPECT_TRUE(minimap().GetGuildAreas().empty()) << "the server sends them again";
  }
  // Without a file: its line, and no marks.
  std::remove((world().world().dir().path() + "/locale/common/map/hudmap_point.txt").c_str());
  // A missing mark file does not make the load fail: it still returns true and reports the file on
  // stderr.
  const std::string log = Traced([&] { EXPECT_TRUE(minimap().LoadAtlas()); });
  EXPECT_NE(
      log.find(" CPythonMiniMap::__LoadAtlasMarkInfo File Load locale/common/map/hudmap_point.txt ERROR"),
      std::string::npos)
      << log;
  // The last case left a keeper in this list, so finding it empty shows that the old marks go even
  // when there is no file to read.
  EXPECT_TRUE(minimap().GetAtlasNPCMarks().empty());
}

TEST_F(AtlasTest, TheServersListsReplaceTheMarksAndKeepOnlyBosses) {
  minimap().ClearAtlasMarkInfo();
  // Kind 1 goes to the NPC list and kind 3 to the warps; kind 2, sent below, is dropped.
  minimap().RegisterAtlasMark(1, "Smith", 30000, 40000);
  minimap().RegisterAtlasMark(3, "Gate of the East", 60000, 8000);
  // A blank in first place does not cut the name, or nothing would be left of it: " Gate" stays
  // whole while "Gate of the East" becomes "Gate".
  minimap().RegisterAtlasMark(3, " Gate", 600, 800);
  minimap().RegisterAtlasMark(2, "Ignored", 1, 1);
  EXPECT_EQ(Names(minimap().GetAtlasNPCMarks()), (std::vector<std::string>{"Smith"}));
  EXPECT_EQ(Names(minimap().GetAtlasWarpMarks()), (std::vector<std::string>{"Gate", " Gate"}));
  const CPythonMiniMap::SAtlasMarkInfo& smith = minimap().GetAtlasNPCMarks()[0];
  // A mark's atlas position is its top left corner, so that the picture is centred on the spot.
  // 30000 / 300 and 40000 / 400 both give pixel 100, less half the mark's size.
  EXPECT_FLOAT_EQ(smith.atlasX, 30000 / kUnitsX - minimap_art::kMarkSize / 2.0f);
  EXPECT_FLOAT_EQ(smith.atlasY, 40000 / kUnitsY - minimap_art::kMarkSize / 2.0f);

  minimap().RegisterAtlasMarkBoss(0, "Chief", 7500, 8000, characters::kBossRace, 77);
  minimap().RegisterAtlasMarkBoss(0, "Overlord", 9000, 8000, kRankFiveRace, 0xFFFFFFFF);
  // A race of rank three and an unknown race are both refused, so only the first two calls leave a
  // mark.
  minimap().RegisterAtlasMarkBoss(0, "Captain", 1, 1, kRankThreeRace, 1);
  minimap().RegisterAtlasMarkBoss(0, "", 1, 1, 424242, 1);
  ASSERT_EQ(Names(minimap().GetAtlasBossMarks()), (std::vector<std::string>{"Chief", "Overlord"}));
  const CPythonMiniMap::SAtlasMarkInfo& chief = minimap().GetAtlasBossMarks()[0];
  EXPECT_EQ(chief.bossValue, 77u);
  // 7500 / 300 is pixel 25, less half of the boss mark's own size, which is a different constant
  // from the one for plain marks.
  EXPECT_FLOAT_EQ(chief.atlasX, 7500 / kUnitsX - minimap_art::kBossMarkSize / 2.0f);
  // The value is kept as a full unsigned 32-bit number; the highest one comes back unchanged.
  EXPECT_EQ(minimap().GetAtlasBossMarks()[1].bossValue, 0xFFFFFFFFu);

  // The two clearing calls differ in reach: this one empties the boss list alone, while
  // ClearAtlasMarkInfo below takes the bosses along with the NPCs and warps. Chief is registered
  // again in between, so that the second call has a boss to remove.
  minimap().ClearAtlasMarkInfoBoss();
  EXPECT_TRUE(minimap().GetAtlasBossMarks().empty());
  EXPECT_EQ(minimap().GetAtlasNPCMarks().size(), 1u);
  minimap().RegisterAtlasMarkBoss(0, "Chief", 7500, 8000, characters::kBossRace, 77);
  minimap().ClearAtlasMarkInfo();
  EXPECT_TRUE(minimap().GetAtlasNPCMarks().empty());
  EXPECT_TRUE(minimap().GetAtlasWarpMarks().empty());
  EXPECT_TRUE(minimap().GetAtlasBossMarks().empty());
}

TEST_F(AtlasTest, WhatLiesUnderAPointInTheListsOrder) {
  // The guild model knows one guild's name.
  CPythonGuild guilds;
  // The model is not handed to the minimap, yet the guild cases get "Lions" from it, so it has to
  // live until they have run.
  guilds.RegisterGuildName(41, "Lions");
  minimap().ClearAtlasMarkInfo();
  // An NPC at atlas pixel (100, 100); a warp, a way point and a dungeon NPC under the same point
  // (60, 20); a boss alone; guild land; the player at home, atlas (128, 96).
  minimap().RegisterAtlasMark(1, "Smith", 100 * kUnitsX, 100 * kUnitsY);
  minimap().RegisterAtlasMark(3, "Gate", 60 * kUnitsX, 20 * kUnitsY);
  // Registered after Gate on the same point, yet found before it below: the order of the lists
  // decides, not the order of arrival.
  minimap().RegisterAtlasMark(1, "Elder", 60 * kUnitsX, 20 * kUnitsY);
  minimap().AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 9, 180 * kUnitsX, 20 * kUnitsY, "Signal", 0);
  // Its x is 0, which keeps it from being picked even when the point hits it exactly.
  minimap().AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 10, 0, 5 * kUnitsY, "Edge", 0);
  minimap().RegisterAtlasMarkBoss(0, "Chief", 200 * kUnitsX, 150 * kUnitsY, characters::kBossRace, 77);
  minimap().RegisterGuildArea(1, 41, 30 * 300, 150 * 400, 10 * 300, 10 * 400);   // (30..40, 150..160)
  // The odd sizes 3001 and 4001 show that the centre is found with whole numbers: 3001 / 2 gives
  // 1500 and 4001 / 2 gives 2000, the offsets expected below.
  minimap().RegisterGuildArea(2, 99, 0, 170 * 400, 10 * 300 + 1, 10 * 400 + 1);  // (0..10, 170..180)
  // The frame's update places the player's mark and turns the guild areas into atlas rectangles,
  // so it must follow the registrations and come before the picks.
  minimap().UpdateAtlas();

  // A point on the atlas and what GetAtlasInfo should give for it. The colour is an index into the
  // name colours, not a packed colour; guild 5 and value 6 are the loop's starting values and mean
  // that the call left them alone.
  struct Case {
    const char* what;
    float sx, sy;
    const char* name;  // nullptr: nothing
    float x, y;
    UINT colour;
    DWORD guild, value;
    bool boss;
  };
  // A mark's reach is uneven: Smith at 100 is hit from 98 and from 104, but not from 97 or 105. A
  // hit returns the mark's own position, a miss the point itself in map units, as 97 * 300 =
  // 29100. Guild land answers with its centre, 9000 + 1500 across for Lions. The player at (128,
  // 96) is found from 4 pixels right and 3 down.
  const Case kCases[] = {
      {"2 atlas pixels left of the NPC", 98, 100, "Smith", 100 * kUnitsX, 100 * kUnitsY, 1, 5, 6, false},
      {"3 pixels left: nothing", 97, 100, nullptr, 97 * kUnitsX, 100 * kUnitsY, 0, 5, 6, false},
      {"4 pixels right", 104, 100, "Smith", 100 * kUnitsX, 100 * kUnitsY, 1, 5, 6, false},
      {"5 pixels right: nothing", 105, 100, nullptr, 105 * kUnitsX, 100 * kUnitsY, 0, 5, 6, false},
      {"3 pixels up: nothing", 100, 97, nullptr, 100 * kUnitsX, 97 * kUnitsY, 0, 5, 6, false},
      {"the NPC-list comes before the warps", 60, 20, "Elder", 60 * kUnitsX, 20 * kUnitsY, 1, 5, 6, false},
      {"a way point", 181, 21, "Signal", 180 * kUnitsX, 20 * kUnitsY, 26, 5, 6, false},
      {"a way point at (0, 5) is not on the atlas", 0, 5, nullptr, 0, 5 * kUnitsY, 0, 5, 6, false},
      {"a boss with its value", 200, 150, "Chief", 200 * kUnitsX, 150 * kUnitsY, 0, 5, 77, true},
      {"the player within five atlas pixels", 132, 99, "hero", kHomeX, kHomeY,
       CInstanceBase::NAMECOLOR_NORMAL_PC + 1, 5, 6, false},
      {"a known guild's land", 35, 155, "Lions", 30 * 300 + 1500, 150 * 400 + 2000, 24, 41, 6, false},
      {"its far border is inside", 40, 160, "Lions", 30 * 300 + 1500, 150 * 400 + 2000, 24, 41, 6, false},
      {"an unknown guild's land keeps the guild id", 5, 175, "empty_guild_area", 1500, 170 * 400 + 2000, 24,
       5, 6, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Starting values that no case expects as a written result, so that an output left untouched
    // can be told from one that was set.
    std::string name = "before";
    float x = -1, y = -1;
    DWORD colour = 0, guild = 5, value = 6;
    bool boss = false;
    const bool found = minimap().GetAtlasInfo(c.sx, c.sy, name, &x, &y, &colour, &guild, &value, &boss);
    ASSERT_EQ(found, c.name != nullptr);
    // Checked before the split between hit and miss, because the coordinates are written in both.
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
    EXPECT_EQ(guild, c.guild);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(boss, c.boss);
    if (!found) {
      EXPECT_EQ(name, "before");
      continue;
    }
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(colour, CPythonMiniMap::PackColour(CInstanceBase::GetIndexedNameColor(c.colour)));
  }
  // The dungeon NPC under the warp's point once the NPCs and the warp have gone: no boss, value 0.
  minimap().ClearAtlasMarkInfo();
  // The file holds map units, not atlas pixels: pixel (60, 20) is written as 18000 and 8000.
  std::vector<minimap_art::AtlasPoint> points = {
      {"0", std::to_string(60 * kUnitsX), std::to_string(20 * kUnitsY), std::to_string(kDungeonRace)}};
  RewriteMarkFile(minimap_art::AtlasPointText(points));
  ASSERT_TRUE(minimap().LoadAtlas());
  std::string name;
  float x = 0, y = 0;
  // Value and flag start as 6 and true, the opposite of what is expected, so the 0 and false below
  // must have been written by the call. For plain NPCs the value stays as it was.
  DWORD colour = 0, guild = 5, value = 6;
  bool boss = true;
  ASSERT_TRUE(minimap().GetAtlasInfo(60, 20, name, &x, &y, &colour, &guild, &value, &boss));
  EXPECT_EQ(name, "Warden");
  EXPECT_EQ(value, 0u);
  EXPECT_FALSE(boss);
  EXPECT_EQ(colour, CPythonMiniMap::PackColour(CInstanceBase::GetIndexedNameColor(1)));
  // The atlas drawn elsewhere on the screen: points are taken from there.
  minimap().ShowAtlas();
  CStateManager::Instance().BeginScene();
  minimap().RenderAtlas(300, 50);
  CStateManager::Instance().EndScene();
  // The mark at atlas pixel (60, 20) now lies at 300 + 60 and 50 + 20 on the screen. The old
  // screen point falls left of and above the atlas, so it finds nothing.
  EXPECT_TRUE(minimap().GetAtlasInfo(360, 70, name, &x, &y, &colour, &guild, &value, &boss));
  EXPECT_FALSE(minimap().GetAtlasInfo(60, 20, name, &x, &y, &colour, &guild, &value, &boss));
}

TEST_F(AtlasTest, TheFramePlacesThePlayerAndTheGuildLand) {
  CInstanceBase* main = world().Main();
  main->SetRotation(30.0f);
  // Position and size in map units. The left edge is 3000 / 300 = 10 and the right one (3000 +
  // 6000) / 300 = 30; down the map, 4000 / 400 = 10 and 12000 / 400 = 30.
  minimap().RegisterGuildArea(1, 41, 3000, 4000, 6000, 8000);
  minimap().UpdateAtlas();
  const CPythonMiniMap::SGuildAreaInfo& area = minimap().GetGuildAreas()[0];
  EXPECT_FLOAT_EQ(area.atlasLeft, 10.0f);
  EXPECT_FLOAT_EQ(area.atlasTop, 10.0f);
  EXPECT_FLOAT_EQ(area.atlasRight, 30.0f);
  EXPECT_FLOAT_EQ(area.atlasBottom, 30.0f);
  // A rotation far past a turn (the frame must end).
  main->SetRotation(1e30f);
  minimap().UpdateAtlas();
}

TEST_F(AtlasTest, DrawingHappensOnlyWhenShownAndGivesTheStatesBack) {
  d3d9fake::Fake& fake = *world().world().fake();
  CStateManager& state = CStateManager::Instance();
  minimap().AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 9, 1000, 1000, "Signal", 0);
  // A target counts as the second way point in the number of draws below. It is created first and
  // then placed, in world coordinates that include the map's base.
  minimap().CreateTarget(3, "Gate");
  minimap().UpdateTarget(3, kBaseX + 2000, kBaseY + 2000);
  minimap().RegisterGuildArea(1, 41, 3000, 4000, 6000, 8000);
  minimap().UpdateAtlas();

  state.BeginScene();
  D3DXMATRIX before;
  // The states are read before anything is drawn, as the reference for both the atlas and the
  // minimap.
  state.GetTransform(D3DTS_WORLD, &before);
  const DWORD minFilter = state.GetSamplerState(0, D3DSAMP_MINFILTER);
  const DWORD factor = state.GetRenderState(D3DRS_TEXTUREFACTOR);
  const DWORD colourOp = state.GetTextureStageState(0, D3DTSS_COLOROP);
  const DWORD texCoord = state.GetTextureStageState(1, D3DTSS_TEXCOORDINDEX);

  // The fake keeps adding to its log, so it is emptied before each drawing whose draws are
  // counted.
  fake.ClearCalls();
  minimap().RenderAtlas(10, 20);
  EXPECT_TRUE(fake.draws().empty()) << "hidden";

  minimap().ShowAtlas();
  // The picture, two NPC marks, a warp, a dungeon NPC, two way points, the guild land; and the player
  // every other 500 ms.
  std::vector<size_t> counts;
  // Two drawings 500 ms apart fall into opposite halves of the player's blink, whichever half
  // comes first; hence the sorting. Without the player there are 1 + 2 + 1 + 1 + 2 + 1 = 8 draws,
  // with it 9.
  for (int i = 0; i < 2; ++i) {
    fake.ClearCalls();
    minimap().RenderAtlas(10, 20);
    counts.push_back(fake.draws().size());
    world().world().Advance(500);
  }
  std::sort(counts.begin(), counts.end());
  EXPECT_EQ(counts, (std::vector<size_t>{8, 9}));

  D3DXMATRIX after;
  state.GetTransform(D3DTS_WORLD, &after);
  // Compared byte by byte: the matrix must be the very one saved, not one worked out again with
  // rounding.
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(state.GetSamplerState(0, D3DSAMP_MINFILTER), minFilter);
  EXPECT_EQ(state.GetRenderState(D3DRS_TEXTUREFACTOR), factor);
  EXPECT_EQ(state.GetTextureStageState(0, D3DTSS_COLOROP), colourOp);

  // The minimap: nine terrain draws, the marks and the overlays, and the same states back.
  minimap().Show();
  // The minimap needs a frame's update between being shown and being drawn.
  world().Update();
  fake.ClearCalls();
  minimap().Render(0, 0);
  // A lower bound, since the marks and overlays come on top of the nine terrain draws.
  EXPECT_GE(fake.Count("DrawIndexedPrimitive"), 9u);
  state.GetTransform(D3DTS_WORLD, &after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  EXPECT_EQ(state.GetSamplerState(0, D3DSAMP_MINFILTER), minFilter);
  EXPECT_EQ(state.GetRenderState(D3DRS_TEXTUREFACTOR), factor);
  EXPECT_EQ(state.GetTextureStageState(1, D3DTSS_TEXCOORDINDEX), texCoord);
  // Hidden, nothing.
  minimap().Hide();
  fake.ClearCalls();
  minimap().Render(0, 0);
  EXPECT_TRUE(fake.draws().empty());
  state.EndScene();
}

// The states each draw of the atlas saw, replayed from the device's call log.
struct DrawStates {
  // The filter and the colour operation are those of stage 0; the other stages are not followed.
  DWORD minFilter, factor, colourOp;
  float worldX;  // the world transform's translation
  bool operator==(const DrawStates&) const = default;
};

// Walks the log and carries the current states along, noting a copy at each draw. The log holds
// changes only, so the states passed in must be those in force when it was last cleared; a wrong
// start would show in every draw before the first change.
std::vector<DrawStates> StatesOfDraws(const d3d9fake::Fake& fake, DrawStates states) {
  std::vector<DrawStates> seen;
  size_t draw = 0;
  const std::vector<d3d9fake::Call>& calls = fake.calls();
  for (size_t i = 0; i < calls.size(); ++i) {
    const d3d9fake::Call& call = calls[i];
    unsigned a = 0, b = 0, c = 0;
    // The arguments are logged as text, as "0,6,2" for sampler 0, minifying filter, linear.
    // Requiring all three numbers keeps a line of another shape from changing the states.
    if (call.name == "SetSamplerState" && std::sscanf(call.args.c_str(), "%u,%u,%u", &a, &b, &c) == 3 &&
        a == 0 && b == D3DSAMP_MINFILTER)
      states.minFilter = c;
    if (call.name == "SetRenderState" && std::sscanf(call.args.c_str(), "%u,%u", &a, &b) == 2 &&
        a == D3DRS_TEXTUREFACTOR)
      states.factor = b;
    if (call.name == "SetTextureStageState" && std::sscanf(call.args.c_str(), "%u,%u,%u", &a, &b, &c) == 3 &&
        a == 0 && b == D3DTSS_COLOROP)
      states.colourOp = c;
    // Here the text holds only the kind of transform; the matrix hangs on the call. Its _41 is the
    // shift along x, enough to tell where a part was placed.
    if (call.name == "SetTransform" && call.args == std::to_string(D3DTS_WORLD) && call.matrix)
      states.worldX = call.matrix->_41;
    // Each draw knows the index of its call in the log, and draws follow that order, so one
    // running index is enough to match them.
    if (draw < fake.draws().size() && fake.draws()[draw].call == i) {
      seen.push_back(states);
      ++draw;
    }
  }
  return seen;
}

TEST_F(AtlasTest, EachPartOfTheAtlasIsDrawnWithItsOwnStates) {
  d3d9fake::Fake& fake = *world().world().fake();
  CStateManager& state = CStateManager::Instance();
  minimap().AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 9, 1000, 1000, "Signal", 0);
  minimap().RegisterGuildArea(1, 41, 3000, 4000, 6000, 8000);
  minimap().UpdateAtlas();
  minimap().ShowAtlas();
  // The player is drawn in the shown half of its blink.
  if ((ELTimer_GetMSec() / 500) % 2 == 0) world().world().Advance(500);

  state.BeginScene();
  // The caller's states, none of them the atlas' own.
  D3DXMATRIX caller;
  D3DXMatrixTranslation(&caller, 7, 0, 0);
  // The values differ from those the atlas sets, so a state that was not set for a part, or not
  // given back, shows up as one of these.
  state.SetTransform(D3DTS_WORLD, &caller);
  state.SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
  state.SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678);
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  // Must repeat the four states set above, since the replay starts from it and the log is cleared
  // next.
  const DrawStates before{D3DTEXF_ANISOTROPIC, 0x12345678, D3DTOP_SELECTARG2, 7};
  fake.ClearCalls();
  minimap().RenderAtlas(10, 20);
  const std::vector<DrawStates> seen = StatesOfDraws(fake, before);
  state.EndScene();

  auto colour = [](UINT index) { return CPythonMiniMap::PackColour(CInstanceBase::GetIndexedNameColor(index)); };
  // The picture and the player leave the texture factor and colour operation alone, while the
  // marks are tinted through the factor; the dungeon NPC's white leaves its picture as it is. The
  // shift of 10 is the x given to RenderAtlas. Guild land comes last, with the filter already back
  // and no shift at all, not even the caller's 7.
  const DrawStates picture{D3DTEXF_POINT, before.factor, before.colourOp, 10};
  const DrawStates npc{D3DTEXF_POINT, colour(CInstanceBase::NAMECOLOR_NORMAL_NPC), D3DTOP_MODULATE, 10};
  const DrawStates warp{D3DTEXF_POINT, colour(CInstanceBase::NAMECOLOR_WARP), D3DTOP_MODULATE, 10};
  const DrawStates dungeon{D3DTEXF_POINT, 0xFFFFFFFF, D3DTOP_MODULATE, 10};
  const DrawStates wayPoint{D3DTEXF_LINEAR, colour(CInstanceBase::NAMECOLOR_WAYPOINT), D3DTOP_MODULATE, 10};
  const DrawStates player{D3DTEXF_LINEAR, before.factor, before.colourOp, 10};
  const DrawStates guildLand{before.minFilter, before.factor, before.colourOp, 0};
  // Comparing the whole list checks the number and order of the draws as well as their states.
  EXPECT_EQ(seen, (std::vector<DrawStates>{picture, npc, npc, warp, dungeon, wayPoint, player, guildLand}));
  // Given back.
  EXPECT_EQ(state.GetSamplerState(0, D3DSAMP_MINFILTER), before.minFilter);
  EXPECT_EQ(state.GetRenderState(D3DRS_TEXTUREFACTOR), before.factor);
  EXPECT_EQ(state.GetTextureStageState(0, D3DTSS_COLOROP), before.colourOp);
}

TEST_F(AtlasTest, TheAtlasWindowIsHeldWeaklyAndToldToShow) {
  PyObject* window = NewAtlasWindow();
  ASSERT_NE(window, nullptr);
  // Drops the calls noted so far, so that the lists below hold only what the minimap causes.
  TakeWindowCalls();
  minimap().RegisterAtlasWindow(window);
  ASSERT_TRUE(minimap().LoadAtlas());
  EXPECT_TRUE(TakeWindowCalls().empty()) << "not shown";
  minimap().ShowAtlas();
  // Loading while the atlas is shown tells the window to show itself, which the same load did not
  // do before ShowAtlas.
  ASSERT_TRUE(minimap().LoadAtlas());
  minimap().OpenAtlasWindow();
  minimap().SetAtlasCenterPosition(3, -4);
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"atlas.Show()", "atlas.Show()",
                                                         "atlas.SetCenterPositionAdjust(3, -4)"}));
  // The scripts let it go: nothing is called, nothing kept.
  Py_DECREF(window);
  // The test held the only strong reference. Had the minimap taken one too, the window would still
  // be alive here and this would not be null.
  EXPECT_EQ(minimap().GetAtlasWindow(), nullptr);
  minimap().OpenAtlasWindow();
  ASSERT_TRUE(minimap().LoadAtlas());
  EXPECT_TRUE(TakeWindowCalls().empty());
  // None forgets it.
  window = NewAtlasWindow();
  minimap().RegisterAtlasWindow(window);
  // The window is still alive, owned by the test until the end, so the silence after this and
  // after UnregisterAtlasWindow comes from forgetting it, not from its death.
  minimap().RegisterAtlasWindow(Py_None);
  minimap().OpenAtlasWindow();
  EXPECT_TRUE(TakeWindowCalls().empty());
  minimap().RegisterAtlasWindow(window);
  minimap().UnregisterAtlasWindow();
  minimap().OpenAtlasWindow();
  EXPECT_TRUE(TakeWindowCalls().empty());
  Py_DECREF(window);
}

TEST_F(AtlasTest, AWarpToAnotherMapLoadsItsAtlasOnceAndAWarpWithinItDoesNot) {
  PyObject* window = NewAtlasWindow();
  minimap().RegisterAtlasWindow(window);
  minimap().ShowAtlas();
  // Empties the list, so that every Show seen from here on stems from a warp. With the atlas
  // shown, one load causes one such call, which is how the loads are counted.
  TakeWindowCalls();
  world().Warp(kBaseX + 1000, kBaseY + 1000);
  EXPECT_TRUE(TakeWindowCalls().empty()) << "the same map";
  world().Warp(12800, 12800);
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"atlas.Show()"}));
  // Its picture from the shared atlas folder; no mark file.
  EXPECT_TRUE(minimap().IsAtlas());
  EXPECT_EQ(minimap().GetAtlasImageWidth(), kFarAtlasSize);
  EXPECT_EQ(minimap().GetMapWidth(), 25600.0f);
  // The marks of the map left behind must not carry over to one that has no mark file.
  EXPECT_TRUE(minimap().GetAtlasNPCMarks().empty());
  // Still within the second map, which is 25600 units wide, so nothing is loaded again.
  world().Warp(20000, 3000);
  EXPECT_TRUE(TakeWindowCalls().empty());
  // Coming back loads the first map's atlas anew: only the map just left matters, not whether one
  // was loaded before.
  world().Warp(kBaseX + 5, kBaseY + 5);
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"atlas.Show()"}));
  EXPECT_EQ(minimap().GetAtlasImageWidth(), kAtlasWidth);
  minimap().UnregisterAtlasWindow();
  Py_DECREF(window);
}

class AtlasWithoutPictureTest : public MiniMapTest {
 protected:
  // Overrides the fixture's hook to build the same world, only without the atlas picture.
  MiniMapWorld::Options WorldOptions() override {
    MiniMapWorld::Options options;
    options.atlasPicture = false;
    return options;
  }
};

TEST_F(AtlasWithoutPictureTest, NothingIsPlacedOrPickedAndNothingIsDividedByZero) {
  EXPECT_FALSE(minimap().IsAtlas());
  EXPECT_EQ(minimap().GetAtlasImageWidth(), 0.0f);
  float width = -1, height = -1;
  // Success here depends on the map and not on the picture, so a caller can get true together with
  // a size of 0 and must check before dividing by it.
  EXPECT_TRUE(minimap().GetAtlasSize(&width, &height)) << "the map is outdoor";
  EXPECT_EQ(width, 0.0f);
  minimap().AddWayPoint(CPythonMiniMap::TYPE_WAYPOINT, 9, 1000, 1000, "Signal", 0);
  // With an image size of 0 there is no scale to place anything by, and the atlas coordinates stay
  // 0 instead of becoming infinite or not a number.
  EXPECT_EQ(minimap().GetWayPoints()[0].atlasX, 0.0f);
  EXPECT_EQ(minimap().GetWayPoints()[0].atlasY, 0.0f);
  minimap().RegisterGuildArea(1, 41, 3000, 4000, 6000, 8000);
  minimap().UpdateAtlas();
  EXPECT_EQ(minimap().GetGuildAreas()[0].atlasRight, 0.0f);
  std::string name = "before";
  float x = -1, y = -1;
  DWORD colour = 0, guild = 0, value = 0;
  bool boss = false;
  EXPECT_FALSE(minimap().GetAtlasInfo(0, 0, name, &x, &y, &colour, &guild, &value, &boss));
  EXPECT_EQ(name, "before");
  // Without a picture the coordinates are left alone too, unlike a miss on a loaded atlas, which
  // still writes the point in map units.
  EXPECT_EQ(x, -1.0f);
  minimap().ShowAtlas();
  CStateManager::Instance().BeginScene();
  // Nothing is compared afterwards; the drawing only has to come through with the atlas shown and
  // no picture to draw.
  minimap().RenderAtlas(0, 0);
  CStateManager::Instance().EndScene();
}

}  // namespace
}  // namespace nerim::test::hud
