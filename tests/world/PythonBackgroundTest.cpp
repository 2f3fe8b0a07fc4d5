// The background: warps by global position (a map that cannot load quits), the shadow options by
// level (and again on the next map), the view-distance sets with the far-clip repair, the seasonal
// tree by grade and map, portals on a dungeon map, target markers that follow a character or wait for
// their terrain, characters stopped by objects, the character-shadow pass by level, guild areas and
// the property registry made once.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AreaObjects.h"
#include "BackgroundScene.h"
#include "EnvironmentData.h"
#include "PythonBackground.h"
#include "WorldScene.h"
#include "ZibarPlatformIOS.h"
#include "fakes/WorldCharacterDoubles.h"

namespace {

namespace w = nerim::test::world;
namespace area = nerim::test::area;
using nerim::test::AdvancingCharacterDouble;
using nerim::test::CapturedLog;
using nerim::test::WorldCharactersDouble;
using nerim::test::background::BackgroundScene;
using nerim::test::background::SmallMap;

// The marker effect and the seasonal tree's files, on a map.
void AddBackgroundEffects(w::MapBuilder& map) {
  map.effectFiles[CPythonBackground::g_strEffectName] =
      w::ToBytes(w::SparkEffectScript("spark.png", 2.0f, true));
  map.effectFiles["d:/tolv work/effect/etc/direction/spark.png"] =
      nerim::test::WritePng(nerim::test::SolidImage(4, 4, 0xFFFF8000u));
}

// Whether a quit is queued; the quit stays in the queue once posted, so the queue is reset after.
bool QuitWasPosted() {
  MSG msg;
  bool quit = false;
  for (int i = 0; i < 64 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (msg.message == WM_QUIT) {
      quit = true;
      break;
    }
  }
  ZibarPlatform_Reset();
  return quit;
}

class PythonBackgroundTest : public ::testing::Test {
 protected:
  // The maps' files and atlas, then the background (its constructor reads the atlas).
  void Make(const std::vector<w::MapBuilder>& maps) {
    ASSERT_TRUE(scene_.created());
    ASSERT_TRUE(scene_.InstallMaps(maps));
    background_ = std::make_unique<CPythonBackground>();
    background_->Create();
  }
  // As the connection's warp does it.
  void NetworkWarp(uint32_t x, uint32_t y) {
    background_->Destroy();
    background_->Create();
    background_->Warp(x, y);
    background_->RefreshShadowTargetLevel();
    background_->RefreshShadowQualityLevel();
  }
  CMapOutdoor& Map() { return background_->GetMapOutdoorRef(); }

  BackgroundScene scene_;
  std::unique_ptr<CPythonBackground> background_;
};

TEST_F(PythonBackgroundTest, WarpEntersTheMapHoldingAGlobalPosition) {
  Make({SmallMap("alpha"), SmallMap("beta", 25600, 0)});
  EXPECT_EQ(background_->GetMapInfoVector().size(), 2u);
  EXPECT_EQ(IAbstractBackground::ms_singleton, static_cast<IAbstractBackground*>(background_.get()));

  struct Case {
    uint32_t x, y;
    const char* map;  // null: outside every map
    LONG localX, localY;
  };
  const Case kCases[] = {
      {100, 200, "alpha", 100, 200},
      {25700, 300, "beta", 100, 300},
      {51200, 300, nullptr, 0, 0},  // beta's end
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const std::string before = background_->GetWarpMapName();
    std::string log;
    log = CapturedLog([&] { background_->Warp(c.x, c.y); });
    if (!c.map) {
      EXPECT_NE(
          log.find("NOT_FOUND_GLOBAL_POSITION(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")"),
          std::string::npos);
      EXPECT_EQ(background_->GetWarpMapName(), before);
      continue;
    }
    EXPECT_EQ(background_->GetWarpMapName(), c.map);
    EXPECT_TRUE(background_->IsMapReady());
    LONG x = static_cast<LONG>(c.x), y = static_cast<LONG>(c.y);
    background_->GlobalPositionToLocalPosition(x, y);
    EXPECT_EQ(x, c.localX);
    EXPECT_EQ(y, c.localY);
    background_->LocalPositionToGlobalPosition(x, y);
    EXPECT_EQ(x, static_cast<LONG>(c.x));
    // The terrain under the position, through the map manager, the cameras' and the projectiles' doors.
    const float expected = 1000.0f + float(c.localX) / 200.0f;
    EXPECT_NEAR(background_->GetHeight(float(c.localX), float(c.localY)), expected, 0.5f);
    EXPECT_NEAR(static_cast<NerimFlyingBackground*>(background_.get())
                    ->GetTerrainHeight(float(c.localX), float(c.localY)),
                expected, 0.5f);
  }
  EXPECT_FALSE(QuitWasPosted());
}

TEST_F(PythonBackgroundTest, AMapThatCannotLoadAsksTheApplicationToQuit) {
  Make({SmallMap("alpha")});
  ASSERT_TRUE(scene_.WriteFile("AtlasInfo.txt", "alpha 0 0 1 1\nghost 25600 0 1 1\n"));
  background_.reset();
  background_ = std::make_unique<CPythonBackground>();
  background_->Create();
  QuitWasPosted();
  background_->Warp(100, 100);
  EXPECT_FALSE(QuitWasPosted());
  background_->Warp(25700, 100);
  EXPECT_TRUE(QuitWasPosted());
  EXPECT_EQ(background_->GetWarpMapName(), "alpha");
}

TEST_F(PythonBackgroundTest, ShadowOptionsByLevelAndOnTheNextMap) {
  Make({SmallMap("alpha"), SmallMap("beta", 25600, 0)});
  struct Case {
    int quality, target;
    uint16_t size;
    bool draw;
  };
  const Case kCases[] = {
      {0, 0, 512, false}, {1, 1, 1024, true}, {2, 2, 2048, true}, {2, 3, 2048, true}, {0, 3, 512, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.quality) + "/" + std::to_string(c.target));
    background_->SetSystemShadowLevels(c.quality, c.target);
    NetworkWarp(100, 100);
    EXPECT_EQ(Map().GetShadowTextureSize(), c.size);
    EXPECT_EQ(Map().IsDrawShadow(), c.draw);
    EXPECT_EQ(Map().IsDrawCharacterShadow(), c.draw);
    // The next map takes the same options (a new map starts with the smallest texture).
    NetworkWarp(25700, 100);
    EXPECT_EQ(Map().GetShadowTextureSize(), c.size);
    EXPECT_EQ(background_->GetShadowQualityLevel(), c.quality);
    EXPECT_EQ(background_->GetShadowTargetLevel(), c.target);
  }

  // Quality 3 is stored and changes no size; a target outside 0..3 is stored and changes nothing.
  background_->SetShadowQualityLevel(1);
  background_->SetShadowQualityLevel(3);
  EXPECT_EQ(background_->GetShadowQualityLevel(), 3);
  EXPECT_EQ(Map().GetShadowTextureSize(), 1024);
  background_->SetShadowTargetLevel(0);
  background_->SetShadowTargetLevel(7);
  EXPECT_EQ(background_->GetShadowTargetLevel(), 7);
  EXPECT_FALSE(Map().IsDrawShadow());

  // Without a map nothing is stored.
  background_->Destroy();
  background_->SetShadowQualityLevel(2);
  background_->SetShadowTargetLevel(1);
  EXPECT_EQ(background_->GetShadowTargetLevel(), 7);
}

TEST_F(PythonBackgroundTest, ViewDistanceSetsAndTheFarClip) {
  w::MapBuilder kept = SmallMap("kept", 25600, 0);
  kept.environment->reserved = false;  // its own fog and sky box
  Make({SmallMap("alpha"), kept});

  int n = -1;
  float fogStart = 0, fogEnd = 0, farClip = 0;
  background_->Destroy();
  background_->GetDistanceSetInfo(&n, &fogStart, &fogEnd, &farClip);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(fogStart, 10000.0f);
  EXPECT_EQ(fogEnd, 15000.0f);
  EXPECT_EQ(farClip, 50000.0f);
  EXPECT_EQ(background_->GetFarClip(), 50000.0f);

  NetworkWarp(100, 100);
  const SEnvironmentData* record = background_->GetCurrentEnvironmentData();
  ASSERT_NE(record, nullptr);
  ASSERT_TRUE(record->bReserved);
  EXPECT_TRUE(background_->SetViewDistanceSet(0, 20000.0f));
  background_->GetDistanceSetInfo(&n, &fogStart, &fogEnd, &farClip);
  EXPECT_EQ(n, 0);
  EXPECT_FLOAT_EQ(fogStart, 10000.0f);
  EXPECT_FLOAT_EQ(fogEnd, 14000.0f);
  EXPECT_FLOAT_EQ(farClip, 20000.0f);
  // Set 0 is the current one: the record takes it.
  EXPECT_FLOAT_EQ(record->fFogNearDistance, 10000.0f);
  EXPECT_FLOAT_EQ(record->fFogFarDistance, 14000.0f);
  EXPECT_EQ(record->v3SkyBoxScale, D3DXVECTOR3(12000.0f, 12000.0f, 12000.0f));

  // Another set waits until it is selected.
  EXPECT_TRUE(background_->SetViewDistanceSet(1, 30000.0f));
  EXPECT_FLOAT_EQ(record->fFogNearDistance, 10000.0f);
  EXPECT_TRUE(background_->SelectViewDistanceNum(1));
  EXPECT_FLOAT_EQ(record->fFogNearDistance, 15000.0f);
  EXPECT_FLOAT_EQ(background_->GetFarClip(), 30000.0f);

  // Sets outside 0..4 are refused with a trace and change nothing.
  for (int bad : {5, -1}) {
    SCOPED_TRACE(bad);
    std::string log = CapturedLog([&] { EXPECT_FALSE(background_->SetViewDistanceSet(bad, 1000.0f)); });
    EXPECT_NE(log.find("SetViewDistanceSet"), std::string::npos);
    log = CapturedLog([&] { EXPECT_FALSE(background_->SelectViewDistanceNum(bad)); });
    EXPECT_NE(log.find("SelectViewDistanceNum"), std::string::npos);
  }
  EXPECT_FLOAT_EQ(background_->GetFarClip(), 30000.0f);

  // A set never filled: its far clip is repaired to 25600 with a line.
  ASSERT_TRUE(background_->SelectViewDistanceNum(2));
  float repaired = 0;
  const std::string log = CapturedLog([&] { repaired = background_->GetFarClip(); });
  EXPECT_EQ(repaired, 25600.0f);
  EXPECT_NE(log.find("CPythonBackground::GetFarClip m_eViewDistanceNum=2"), std::string::npos);
  EXPECT_EQ(background_->GetViewDistanceSet(2).m_fFarClip, 25600.0f);

  // A record that keeps its own distances.
  ASSERT_TRUE(background_->SelectViewDistanceNum(0));
  NetworkWarp(25700, 100);
  record = background_->GetCurrentEnvironmentData();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(background_->SetViewDistanceSet(0, 20000.0f));
  EXPECT_FLOAT_EQ(record->fFogNearDistance, 1800.0f);
  EXPECT_FLOAT_EQ(record->fFogFarDistance, 11600.0f);
  EXPECT_FLOAT_EQ(background_->GetFarClip(), 20000.0f);
}

// The application asks for the far clip and sets the view distance every frame, before any map is
// entered too (the login): no map to clip, nothing to select, and nothing to say.
TEST_F(PythonBackgroundTest, TheFramesViewDistanceBeforeAMapIsEnteredSaysNothing) {
  Make({SmallMap("alpha")});
  ASSERT_TRUE(background_->IsMapOutdoor());
  ASSERT_FALSE(background_->IsMapReady());
  const std::string log = CapturedLog([&] {
    EXPECT_EQ(background_->GetFarClip(), 50000.0f) << "the first frame asks before it sets";
    EXPECT_TRUE(background_->SetViewDistanceSet(0, 20000.0f));
    EXPECT_TRUE(background_->SelectViewDistanceNum(0));
  });
  EXPECT_EQ(log, "");
  // Once entered, the set applies to the map's record.
  NetworkWarp(100, 100);
  const SEnvironmentData* record = background_->GetCurrentEnvironmentData();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(background_->SetViewDistanceSet(0, 20000.0f));
  EXPECT_FLOAT_EQ(record->fFogNearDistance, 10000.0f);
}

TEST_F(PythonBackgroundTest, TheSeasonalTreeByGradeAndMap) {
  w::MapBuilder snow = SmallMap(CPythonBackground::kXMasTreeMapName);
  // Only the third tree and its effect exist, so a tree shows exactly where the third is chosen.
  snow.zoneFiles["d:/tolv work/tree/christmastree3.spt"] =
      nerim::test::spt::WriteFile(nerim::test::spt::SampleTree());
  for (auto& [path, bytes] : w::TreeTextures("d:/tolv work/tree/")) snow.zoneFiles[path] = bytes;
  snow.effectFiles["d:/tolv work/effect/etc/christmas_tree/tree_3s.mse"] =
      w::ToBytes(w::SparkEffectScript("spark.png", 2.0f, true));
  Make({snow, SmallMap("other", 25600, 0)});

  struct Case {
    uint32_t x;  // which map
    int grade;
    bool tree;
  };
  const Case kCases[] = {
      {100, 3, true},
      {100, 5, true},
      {100, 1, false},
      {100, 0, false},
      {25700, 5, false},
      {100, 4, true},
      // The lowest int is below grade 1 (the first tree), not past the last.
      {100, INT_MIN, false},
      {100, INT_MAX, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + " grade " + std::to_string(c.grade));
    background_->Warp(c.x, 100);  // the grade of before is set again on the new map
    background_->SetXMaxTree(c.grade);
    EXPECT_EQ(background_->GetXMasTreeGrade(), c.grade);
    EXPECT_EQ(Map().GetXMasTree().m_pkTree != nullptr, c.tree);
  }
  // The grade survives a warp and places the tree on the snow map again.
  background_->Warp(100, 100);
  EXPECT_NE(Map().GetXMasTree().m_pkTree, nullptr);
}

TEST_F(PythonBackgroundTest, PortalsFollowTheObjectsOverThePlayerOnADungeonMap) {
  w::MapBuilder crypt = SmallMap("crypt_dungeon");
  area::AddTestObjects(crypt);
  crypt.Place(area::Object(area::kHouseCrc, 5000, -5000, {3, 5}));
  crypt.Place(area::Object(area::kShedCrc, 15000, -5000, {7}));
  Make({crypt, SmallMap("open", 25600, 0)});
  background_->RegisterDungeonMapName("crypt_dungeon");
  EXPECT_EQ(background_->GetDungeonMapNameSet().count("crypt_dungeon"), 1u);

  background_->Warp(25700, 100);
  EXPECT_FALSE(Map().IsDungeon());
  EXPECT_FALSE(Map().IsEnablePortal());
  background_->Warp(100, 100);
  ASSERT_TRUE(Map().IsDungeon());
  ASSERT_TRUE(Map().IsEnablePortal());
  scene_.culling().Update();

  CArea* middle = nullptr;
  ASSERT_TRUE(Map().GetAreaPointer(4, &middle));
  struct Step {
    float x, y;  // server orientation
    std::set<int> portals;
  };
  const Step kSteps[] = {{5000, 5000, {3, 5}}, {15000, 5000, {7}}, {10000, 20000, {}}, {5000, 5000, {3, 5}}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(std::to_string(s.x));
    background_->Update(s.x, s.y, 900.0f);
    EXPECT_EQ(background_->GetShowingPortalIDSet(), s.portals);
    EXPECT_EQ(middle->GetShowingPortalIDSet(), s.portals);
  }
}

TEST_F(PythonBackgroundTest, TargetMarkersFollowACharacterOrWaitForTheirTerrain) {
  w::MapBuilder wide = SmallMap("wide", 0, 0, 4, 1);
  AddBackgroundEffects(wide);
  Make({wide});
  WorldCharactersDouble characters;
  background_->Warp(100, 100);

  // Markers on loaded terrain come at once; one three cells away waits for its cell.
  background_->CreateTargetEffect(1, 2000L, 3000L);
  EXPECT_EQ(Map().GetSpecialEffectMap().count(1), 1u);
  background_->CreateTargetEffect(2, 3 * 25600L + 500, 3000L);
  EXPECT_EQ(Map().GetSpecialEffectMap().count(2), 0u);
  ASSERT_EQ(background_->GetReserveTargetEffectMap().count(2), 1u);
  EXPECT_EQ(background_->GetReserveTargetEffectMap().at(2).m_iLocalX, 3 * 25600 + 500);
  EXPECT_EQ(background_->GetReserveTargetEffectMap().at(2).m_iLocalY, -3000);
  background_->Update(100, 100, 0);
  EXPECT_EQ(Map().GetSpecialEffectMap().count(2), 0u);
  background_->Update(2 * 25600 + 100, 100, 0);  // cells 1 to 3 load
  EXPECT_EQ(Map().GetSpecialEffectMap().count(2), 1u);
  EXPECT_TRUE(background_->GetReserveTargetEffectMap().empty());

  // A marker that follows a character: placed while the character exists; an id taken by one is
  // not given a position marker.
  background_->CreateTargetEffect(3, 77u);
  background_->CreateTargetEffect(3, 78u);
  EXPECT_EQ(background_->GetTargetEffectChrMap().at(3), 77u);
  background_->Update(2 * 25600 + 100, 100, 0);
  EXPECT_EQ(Map().GetSpecialEffectMap().count(3), 0u);
  characters.positions[77] = D3DXVECTOR3(2 * 25600 + 300, 400, 1000);
  background_->Update(2 * 25600 + 100, 100, 0);
  EXPECT_EQ(Map().GetSpecialEffectMap().count(3), 1u);
  background_->CreateTargetEffect(3, 2000L, 3000L);
  EXPECT_TRUE(background_->GetReserveTargetEffectMap().empty());

  background_->DeleteTargetEffect(3);
  EXPECT_TRUE(background_->GetTargetEffectChrMap().empty());
  // A warp forgets every marker.
  background_->CreateTargetEffect(4, 3 * 25600L + 500, 3000L);
  background_->CreateTargetEffect(5, 9u);
  background_->Warp(100, 100);
  EXPECT_TRUE(background_->GetTargetEffectChrMap().empty());
  EXPECT_TRUE(background_->GetReserveTargetEffectMap().empty());

  // The markers are bounded whatever their kind: a new id beyond the bound is refused, said once; a
  // living id keeps its rule, and a deleted one makes room.
  const size_t bound = CPythonBackground::kMaxTargetEffects;
  background_->CreateTargetEffect(1000, 2000L, 3000L);
  background_->CreateTargetEffect(1001, 3 * 25600L + 500, 3000L);
  for (uint32_t id = 1002; id < 1000 + bound; ++id) background_->CreateTargetEffect(id, id);
  EXPECT_EQ(background_->GetTargetEffectChrMap().size(), bound - 2);
  const std::string refused = CapturedLog([&] {
    background_->CreateTargetEffect(2000, 5u);
    background_->CreateTargetEffect(2001, 2000L, 3000L);
    background_->CreateTargetEffect(2002, 3 * 25600L + 500, 3000L);
  });
  EXPECT_EQ(background_->GetTargetEffectChrMap().count(2000), 0u);
  EXPECT_EQ(Map().GetSpecialEffectMap().count(2001), 0u);
  EXPECT_EQ(background_->GetReserveTargetEffectMap().count(2002), 0u);
  EXPECT_EQ(refused.find("target markers live"), refused.rfind("target markers live")) << refused;
  EXPECT_NE(refused.find("target markers live, the new ones are refused (first: 2000)"), std::string::npos)
      << refused;
  background_->CreateTargetEffect(1001, 3 * 25600L + 600, 3000L);  // living: still its own rule
  EXPECT_EQ(background_->GetReserveTargetEffectMap().size(), 1u);
  background_->DeleteTargetEffect(1000);
  background_->CreateTargetEffect(2000, 5u);
  EXPECT_EQ(background_->GetTargetEffectChrMap().count(2000), 1u);
  background_->Warp(100, 100);
  background_->CreateTargetEffect(3000, 6u);
  EXPECT_EQ(background_->GetTargetEffectChrMap().size(), 1u);
}

TEST_F(PythonBackgroundTest, CheckAdvancingStopsOrReaimsACharacterAtAnObject) {
  w::MapBuilder yard = SmallMap("yard");
  area::AddTestObjects(yard);
  yard.Place(area::Object(area::kHouseCrc, 5000, -5000));
  Make({yard});

  AdvancingCharacterDouble character;
  character.destination = D3DXVECTOR3(6000, 6000, 0);
  EXPECT_TRUE(background_->CheckAdvancing(&character)) << "no map: the character may not go";

  background_->Warp(100, 100);
  scene_.culling().Update();
  struct Case {
    const char* name;
    D3DXVECTOR3 at;
    bool touches, blocks;
    bool result;
    std::vector<std::string> calls;
  };
  const Case kCases[] = {
      {"far from everything", {20000, -20000, 1000}, true, true, false, {}},
      {"free", {5000, -5000, 1000}, false, true, false, {}},
      {"avoided", {5000, -5000, 1000}, true, false, false, {"re-aim"}},
      {"blocked", {5000, -5000, 1000}, true, true, true, {"block"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AdvancingCharacterDouble each;
    each.sphereCenter = c.at;
    each.touches = c.touches;
    each.blocks = c.blocks;
    each.destination = D3DXVECTOR3(6000, 6000, 0);
    EXPECT_EQ(background_->CheckAdvancing(&each), c.result);
    EXPECT_EQ(each.calls, c.calls);
    const bool near = c.at.x == 5000;
    EXPECT_EQ(!each.avoided.empty(), near);
    EXPECT_EQ(!each.askedToBlock.empty(), near && c.touches);
    if (c.calls == std::vector<std::string>{"re-aim"}) {
      EXPECT_EQ(each.reaimedAt, each.destination);
    }
  }
}

TEST_F(PythonBackgroundTest, TheCharacterShadowPassByLevel) {
  Make({SmallMap("alpha")});
  WorldCharactersDouble characters;
  characters.onShadow = [] { nerim::test::g_areaSceneMs += 7; };
  background_->RenderCharacterShadowToTexture();  // no map: nothing
  EXPECT_TRUE(characters.calls.empty());

  NetworkWarp(100, 100);
  struct Case {
    int level;
    std::vector<std::string> calls;
    DWORD time;
  };
  const Case kCases[] = {
      {3, {"all shadows"}, 7}, {2, {"main shadow"}, 7}, {1, {}, 0}, {3, {"all shadows"}, 7}, {0, {}, 0}};
  ASSERT_TRUE(CStateManager::Instance().BeginScene());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.level);
    characters.calls.clear();
    background_->SetShadowTargetLevel(c.level);
    background_->RenderCharacterShadowToTexture();
    EXPECT_EQ(characters.calls, c.calls);
    EXPECT_EQ(background_->GetRenderShadowTime(), c.time);
  }
  // A device that cannot draw shadows skips the pass and keeps the last time.
  background_->SetShadowTargetLevel(3);
  background_->RenderCharacterShadowToTexture();
  GRAPHICS_CAPS_CAN_NOT_DRAW_SHADOW = true;
  characters.calls.clear();
  background_->SetShadowTargetLevel(0);
  background_->RenderCharacterShadowToTexture();
  GRAPHICS_CAPS_CAN_NOT_DRAW_SHADOW = false;
  EXPECT_EQ(background_->GetRenderShadowTime(), 7u);
  CStateManager::Instance().EndScene();
}

TEST_F(PythonBackgroundTest, GuildAreasShowOnlyOnAReadyMap) {
  Make({SmallMap("alpha")});
  background_->Destroy();
  background_->VisibleGuildArea();
  EXPECT_FALSE(background_->IsVisibleGuildArea());
  background_->Create();
  background_->Warp(100, 100);
  background_->RegisterGuildArea(100, -100, 900, -900);
  EXPECT_EQ(Map().GetGuildAreaList().size(), 1u);
  background_->VisibleGuildArea();
  EXPECT_TRUE(background_->IsVisibleGuildArea());
  background_->ClearGuildArea();
  EXPECT_TRUE(Map().GetGuildAreaList().empty());
  background_->DisableGuildArea();
  EXPECT_FALSE(background_->IsVisibleGuildArea());
  background_->VisibleGuildArea();
  background_->Destroy();
  EXPECT_FALSE(background_->IsVisibleGuildArea());
}

TEST_F(PythonBackgroundTest, ThePropertyRegistryIsMadeAtTheFirstCreate) {
  w::MapBuilder yard = SmallMap("yard");
  area::AddTestObjects(yard);
  ASSERT_TRUE(scene_.InstallMaps({yard}));
  background_ = std::make_unique<CPythonBackground>();
  EXPECT_FALSE(background_->IsPropertyCreated());
  EXPECT_EQ(background_->GetPropertyManager().GetPropertyCount(), 0u);
  background_->Create();
  EXPECT_TRUE(background_->IsPropertyCreated());
  CProperty* house = nullptr;
  EXPECT_TRUE(background_->GetPropertyManager().Get(area::kHouseCrc, &house));
  const size_t count = background_->GetPropertyManager().GetPropertyCount();
  background_->Destroy();
  background_->Create();
  EXPECT_EQ(background_->GetPropertyManager().GetPropertyCount(), count);
}

}  // namespace
