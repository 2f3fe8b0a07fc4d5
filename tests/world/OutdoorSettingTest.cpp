// The outdoor map's life cycle and its setting file: "Setting.txt" as one table of variants (each
// missing key with its message, the kind, the view radius, the map sizes, the texture set prefix,
// the environment file and its fallbacks, the base position, the terrain switch, a missing file),
// the matrices set at load, the folder of a map with a parent map, the defaults after Clear, and
// the cleared monster-area record.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "MonsterAreaInfo.h"
#include "OutdoorMap.h"
#include "Terrain.h"
#include "TerrainPatch.h"
#include "WorldScene.h"

namespace {

using nerim::test::CapturedLog;
using nerim::test::outdoor::OutdoorMap;
using nerim::test::outdoor::OutdoorScene;
using nerim::test::outdoor::TerrainCellsInUse;
using nerim::test::outdoor::TestMapOutdoor;
namespace w = nerim::test::world;

// Googletest builds a new fixture for every test, so each one starts with its own scene folder. A
// fatal failure in SetUp keeps the test body from running without a scene. Maps are locals of the
// test bodies, so they are destroyed before scene_ is.
class OutdoorSettingTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(scene_.created()); }
  OutdoorScene scene_;
};

// Each row edits the setting of a one-cell map, writes the map to the scene's folder, loads it
// with a new map object and compares the log and the getters with the row.
TEST_F(OutdoorSettingTest, TheSettingFileAsOneTable) {
  using Change = std::function<void(w::MapSettingFile&)>;
  // The defaults describe a load of the unedited setting, so a row states only what differs. The
  // environment default ends in "a1" because the unedited setting names no environment and the
  // name falls back to the last two characters of "set_a1". The fields after loads and message are
  // not compared for a refused row.
  struct Case {
    const char* name;
    Change change;
    bool loads = true;
    std::string message;  // a line the load logs; "" for none expected
    std::string mapName = "set_a1";
    std::string extraFile;  // written into the map folder besides the map's files
    // What a load that succeeds leaves:
    int16_t countX = 1, countY = 1;
    bool terrainVisible = true;
    std::string environment = "d:/tolv work/environment/a1.msenv";
    uint32_t baseX = 0, baseY = 0;
    float heightScale = 0.5f;
  };
  // A pointer to member picks the key, so one lambda serves every optional text field. Setting
  // nullopt drops the key, which is a different case from value(key, ""), where the key stays and
  // its text is empty.
  auto missing = [](std::optional<std::string> w::MapSettingFile::*key) {
    return Change([key](w::MapSettingFile& f) { f.*key = std::nullopt; });
  };
  auto value = [](std::optional<std::string> w::MapSettingFile::*key, std::string text) {
    return Change([key, text](w::MapSettingFile& f) { f.*key = text; });
  };
  // The prefix contains the folder "set_a1", so a row that expects it must keep the default
  // mapName.
  const std::string file = "MapOutdoor::LoadSetting(c_szFileName=set_a1\\Setting.txt) - ";
  using F = w::MapSettingFile;
  // A nullptr change becomes an empty std::function, which the loop tests before it calls it; such
  // a row loads the setting unedited.
  auto loads = [](const char* name, Change change) {
    Case c;
    c.name = name;
    c.change = std::move(change);
    return c;
  };
  auto refused = [](const char* name, Change change, std::string message) {
    Case c;
    c.name = name;
    c.change = std::move(change);
    c.loads = false;
    c.message = std::move(message);
    return c;
  };
  // Takes the case by value and returns the adjusted copy, so a row can be built and changed
  // inside the initializer list.
  auto with = [](Case c, const std::function<void(Case&)>& adjust) {
    adjust(c);
    return c;
  };
  // Some bad values refuse the load and others do not. A mapsize of "0 4" or "300 300" still
  // loads, but the counts stay at 0 and no cell appears. For heightscale, nan, -inf and 1e30 are
  // refused while -1e9 loads, so neither a negative sign nor a large value is enough for a
  // refusal. The rows with and without the "textureset\" prefix must end at the same file, which
  // shows that the prefix is added once at most.
  std::vector<Case> cases = {
      loads("as written", nullptr),
      refused("no scripttype", missing(&F::scriptType), file + "FIND 'scripttype' - FAILED"),
      refused("no viewradius", missing(&F::viewRadius), file + "FIND 'viewradius' - FAILED"),
      refused("no cellscale", missing(&F::cellScale), file + "FIND 'cellscale' - FAILED"),
      refused("no heightscale", missing(&F::heightScale), file + "FIND 'heightscale' - FAILED"),
      refused("no mapsize", missing(&F::mapSize), file + "FIND 'mapsize' - FAILED"),
      refused("no textureset", missing(&F::textureSet), file + "FIND 'textureset' - FAILED"),
      refused("the kind is case-sensitive", value(&F::scriptType, "mapsetting"),
              file + "Resourse Type ERROR"),
      refused("view radius 0", value(&F::viewRadius, "0"), file + "VIEWRADIUS IS NOT GREATER THAN 0"),
      refused("view radius below 0", value(&F::viewRadius, "-8"), file + "VIEWRADIUS IS NOT GREATER THAN 0"),
      refused("view radius beyond the proxies' use", value(&F::viewRadius, "100000"),
              file + "VIEWRADIUS IS GREATER THAN 1024"),
      loads("cellscale's value is not used", value(&F::cellScale, "nothing")),
      refused("a height scale that is not a number", value(&F::heightScale, "nan"),
              file + "HEIGHTSCALE IS OUT OF RANGE"),
      refused("an infinite height scale", value(&F::heightScale, "-inf"),
              file + "HEIGHTSCALE IS OUT OF RANGE"),
      refused("a height scale whose heights overflow", value(&F::heightScale, "1e30"),
              file + "HEIGHTSCALE IS OUT OF RANGE"),
      with(loads("a large negative height scale", value(&F::heightScale, "-1e9")),
           [](Case& c) { c.heightScale = -1e9f; }),
      with(loads("mapsize 0 4 leaves the counts", value(&F::mapSize, "0 4")),
           [](Case& c) { c.countX = c.countY = 0; }),
      with(loads("mapsize 300 300 leaves the counts", value(&F::mapSize, "300 300")),
           [](Case& c) { c.countX = c.countY = 0; }),
      loads("a prefixed texture set is used as it is", value(&F::textureSet, "textureset\\set_a1.txt")),
      loads("another name gets the prefix", value(&F::textureSet, "set_a1.txt")),
      refused("a prefix in other letters is not one", value(&F::textureSet, "TextureSet\\set_a1.txt"),
              file + "LOAD TEXTURE SET(textureset\\TextureSet\\set_a1.txt) ERROR"),
      refused("a texture set that is not there", value(&F::textureSet, "gone.txt"),
              file + "LOAD TEXTURE SET(textureset\\gone.txt) ERROR"),
      with(loads("base position", value(&F::basePosition, "102400 51200")),
           [](Case& c) {
             // The two numbers differ, so a load that swapped x and y would fail the row.
             c.baseX = 102400;
             c.baseY = 51200;
           }),
      with(loads("terrain switched off", value(&F::terrainVisible, "0")),
           [](Case& c) { c.terrainVisible = false; }),
      loads("terrain switched on", value(&F::terrainVisible, "7")),
      with(loads("an environment in the map folder", value(&F::environment, "night.msenv")),
           [](Case& c) {
             // The file is written with a forward slash, but the load joins folder and name with a
             // backslash, and the expected name has to match that. The next row asks for the same
             // name without this file and must get the common environment folder instead.
             c.extraFile = "set_a1/night.msenv";
             c.environment = "set_a1\\night.msenv";
           }),
      with(loads("an environment elsewhere", value(&F::environment, "night.msenv")),
           [](Case& c) { c.environment = "d:/tolv work/environment/night.msenv"; }),
      with(loads("an environment key without a name", value(&F::environment, "")),
           [&](Case& c) { c.message = file + "Failed to load environment data"; }),
      with(loads("no environment: the name's last two characters", nullptr),
           [](Case& c) {
             // The last two characters of "meadow_b7" are "b7", which gives b7.msenv.
             c.mapName = "meadow_b7";
             c.environment = "d:/tolv work/environment/b7.msenv";
           }),
      with(loads("no environment: a name of one character", nullptr),
           [](Case& c) {
             // A name shorter than two characters is taken whole, so "q" gives q.msenv.
             c.mapName = "q";
             c.environment = "d:/tolv work/environment/q.msenv";
           }),
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cells on disk are 1 x 1 in every row, even where the setting states another mapsize.
    w::MapBuilder map = OutdoorMap(c.mapName, 1, 1);
    w::MapSettingFile setting = map.Setting();
    if (c.change) c.change(setting);
    map.setting = setting;
    ASSERT_TRUE(scene_.Install(map));
    // The content does not matter here, since the checks compare the environment's name only. The
    // file must exist before Load runs, because its presence decides which folder the name gets.
    if (!c.extraFile.empty()) {
      ASSERT_TRUE(w::MapBuilder::WriteFilesToFolder(scene_.dir().path(), {{c.extraFile, w::ToBytes("x")}}));
    }

    TestMapOutdoor outdoor;
    outdoor.SetName(c.mapName);
    // The scene's folder serves every case: nothing of one case may stay for the next.
    struct RemoveExtra {
      // An empty path means that the row wrote no extra file. As a destructor, the removal also
      // runs when a refused row leaves through continue or a failed ASSERT returns. Without it,
      // the "environment elsewhere" row would find night.msenv in the map folder.
      std::string path;
      ~RemoveExtra() {
        if (!path.empty()) std::remove(path.c_str());
      }
    } extra{c.extraFile.empty() ? std::string() : scene_.dir().file(c.extraFile)};
    bool loaded = false;
    const std::string log = CapturedLog([&] { loaded = outdoor.Load(12800, -12800, 0); });
    EXPECT_EQ(loaded, c.loads) << log;
    // A message does not imply a refusal: the row with an empty environment name logs its failure,
    // still loads, and goes on to the checks below with the a1 fallback.
    if (!c.message.empty()) {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
    // A refusal logs twice, first the reason from LoadSetting and then this line from Load. No
    // cells, patches or quad tree may exist afterwards.
    if (!c.loads) {
      EXPECT_NE(log.find("CMapOutdoor::Load : LoadSetting(" + c.mapName + "\\Setting.txt) Failed"),
                std::string::npos);
      EXPECT_TRUE(outdoor.GetTerrainVector().empty());
      EXPECT_EQ(outdoor.GetPatchCount(), 0);
      EXPECT_EQ(outdoor.GetQuadTreeRoot(), nullptr);
      continue;
    }
    // The outputs start at a value that no row expects, so a getter that wrote nothing would be
    // noticed. The base position below starts at 1 for the same reason.
    int16_t countX = -1, countY = -1;
    outdoor.GetTerrainCount(&countX, &countY);
    EXPECT_EQ(countX, c.countX);
    EXPECT_EQ(countY, c.countY);
    EXPECT_EQ(outdoor.GetTerrainVector().size(), size_t(c.countX > 0 ? 1 : 0));
    EXPECT_EQ(outdoor.IsTerrainVisible(), c.terrainVisible);
    EXPECT_EQ(outdoor.GetEnvironmentDataName(), c.environment);
    uint32_t baseX = 1, baseY = 1;
    outdoor.GetBaseXY(&baseX, &baseY);
    EXPECT_EQ(baseX, c.baseX);
    EXPECT_EQ(baseY, c.baseY);
    // No row that loads changes viewradius, so 128 holds for all of them, and the patch count is
    // 128 / 8 + 2 = 18.
    EXPECT_EQ(outdoor.GetViewRadius(), 128);
    EXPECT_EQ(outdoor.GetPatchCount(), 128 / 8 + 2);
    EXPECT_EQ(std::string(outdoor.GetTextureSet()->GetFileName()), "textureset\\" + c.mapName + ".txt");
    EXPECT_EQ(CTerrainImpl::GetTextureSet(), outdoor.GetTextureSet());
    // The rows whose counts stay at 0 have no cell to look at, and front() on an empty vector is
    // undefined.
    if (!outdoor.GetTerrainVector().empty()) {
      const CTerrain* cell = outdoor.GetTerrainVector().front();
      EXPECT_FLOAT_EQ(cell->GetHeightScale(), c.heightScale) << "the cell has the map's height scale";
      EXPECT_FLOAT_EQ(cell->GetWaterOpacityDepth(), 400.0f);
      EXPECT_EQ(cell->GetName(), c.mapName + "_0_0");
    }
  }
}

TEST_F(OutdoorSettingTest, AMapWithoutItsSettingFileDoesNotLoad) {
  ASSERT_TRUE(scene_.Install(OutdoorMap("present", 1, 1)));
  TestMapOutdoor outdoor;
  // Another map is installed, so the scene is usable and only the folder of this name is absent.
  outdoor.SetName("absent");
  bool loaded = true;
  const std::string log = CapturedLog([&] { loaded = outdoor.Load(100, -100, 0); });
  EXPECT_FALSE(loaded);
  EXPECT_NE(log.find("MapOutdoor::LoadSetting(c_szFileName=absent\\Setting.txt) - LoadMultipleTextData"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("CMapOutdoor::Load : LoadSetting(absent\\Setting.txt) Failed"), std::string::npos);
  EXPECT_EQ(log.find("Update::Load spent"), std::string::npos) << "nothing streams";
  EXPECT_TRUE(outdoor.GetTerrainVector().empty());
  EXPECT_EQ(outdoor.GetPatchCount(), 0);
}

TEST_F(OutdoorSettingTest, TheMatricesOfTheLoad) {
  ASSERT_TRUE(scene_.Install(OutdoorMap("matrices", 1, 1)));
  TestMapOutdoor outdoor;
  outdoor.SetName("matrices");
  ASSERT_TRUE(outdoor.Load(100, -100, 0));
  // D3DX matrices multiply row vectors, so a coordinate becomes x * _11 + _41 and y * _22 + _42.
  // On the 64 x 48 screen x = -32 gives 0 and x = 32 gives 1, while y = 24 gives 0 and y = -24
  // gives 1. The negative _22 turns the downward negative y into a growing texture coordinate.
  struct Case {
    const char* name;
    D3DXMATRIX matrix;
    float m11, m22, m33, m41, m42;
  };
  // The splat offset is counted in this unit: 4.6 / 3200 = 0.0014375. Across the 25600 units that
  // the splat matrix maps to 1, the base coordinate advances by 25600 / 3200 = 8.
  const float s = 1.0f / 3200.0f;
  // The device of the scene is 64 x 48.
  const Case kCases[] = {
      {"splat", outdoor.GetSplatAlphaMatrix(), 1.0f / 25600, -1.0f / 25600, 0, 4.6f * s, 4.6f * s},
      {"static shadow", outdoor.GetStaticShadowMatrix(), 1.0f / 25600, -1.0f / 25600, 0, 0, 0},
      {"character shadow", outdoor.GetDynamicShadowScaleMatrix(), 1.0f / 2550, -1.0f / 2550, 1, 0.5f, 0.5f},
      {"screen", outdoor.GetScreenMatrix(), 1.0f / 64, -1.0f / 48, 1, 0.5f, 0.5f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(c.matrix._11, c.m11);
    EXPECT_FLOAT_EQ(c.matrix._22, c.m22);
    EXPECT_FLOAT_EQ(c.matrix._33, c.m33);
    EXPECT_FLOAT_EQ(c.matrix._41, c.m41);
    EXPECT_FLOAT_EQ(c.matrix._42, c.m42);
    EXPECT_FLOAT_EQ(c.matrix._44, 1.0f);
    EXPECT_FLOAT_EQ(c.matrix._12, 0.0f);
    EXPECT_FLOAT_EQ(c.matrix._43, 0.0f);
  }
  EXPECT_FLOAT_EQ(outdoor.GetTerrainTexCoordBase(), s);
}

TEST_F(OutdoorSettingTest, AMapWithAParentReadsTheParentsFolder) {
  // "child" has only its property file; its cells and settings are those of "elder".
  w::MapBuilder elder = OutdoorMap("elder", 1, 1);
  ASSERT_TRUE(scene_.Install(elder));
  w::MapPropertyFile property;
  property.parentMapName = "elder";
  ASSERT_TRUE(w::MapBuilder::WriteFilesToFolder(
      scene_.dir().path(), {{"child/MapProperty.txt", w::ToBytes(WriteMapProperty(property))}}));
  {
    // The inner scope destroys this map before the unnamed one below is loaded.
    TestMapOutdoor outdoor;
    outdoor.SetName("child");
    // LoadProperty has to come before Load, because it reads the parent's name and so turns the
    // map folder from "child" to "elder". The cells are then named after the folder, but the
    // environment fallback uses the map's own name: "ld" from "child", not "er" from "elder".
    ASSERT_TRUE(outdoor.LoadProperty());
    EXPECT_EQ(outdoor.GetMapFolder(), "elder");
    ASSERT_TRUE(outdoor.Load(100, -100, 0));
    ASSERT_EQ(outdoor.GetTerrainVector().size(), 1u);
    EXPECT_EQ(outdoor.GetTerrainVector().front()->GetName(), "elder_0_0");
    // Without an environment key the set is named by the map's own name.
    EXPECT_EQ(outdoor.GetEnvironmentDataName(), "d:/tolv work/environment/ld.msenv");
  }

  // A map named by nothing takes the whole (empty) name for its environment set.
  TestMapOutdoor unnamed;
  // Setting the parent directly takes the place of LoadProperty, so the folder is "elder" while
  // the name stays empty.
  unnamed.SetParentMapName("elder");
  ASSERT_TRUE(unnamed.Load(100, -100, 0));
  EXPECT_EQ(unnamed.GetEnvironmentDataName(), "d:/tolv work/environment/.msenv");
}

TEST_F(OutdoorSettingTest, LongMapNamesReadTheirWholePaths) {
  // A folder name of 70 characters: every cell path is longer than 64.
  const std::string name(70, 'n');
  w::MapBuilder map = OutdoorMap(name, 1, 1);
  ASSERT_TRUE(scene_.Install(map));
  TestMapOutdoor outdoor;
  outdoor.SetName(name);
  std::string log;
  // A failed ASSERT inside a lambda returns from the lambda only, so the size check after it is
  // what stops the test before a height is read.
  log = CapturedLog([&] { ASSERT_TRUE(outdoor.Load(100, -100, 0)); });
  ASSERT_EQ(outdoor.GetTerrainVector().size(), 1u) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  // Comparing a height shows that the cell's height data was read through the long path, not just
  // that a cell object was created.
  EXPECT_NEAR(outdoor.GetTerrainHeight(1000, 2000), nerim::test::outdoor::PlaneHeight(1000, 2000), 1e-3);
}

TEST_F(OutdoorSettingTest, ClearAndDestroyLeaveTheConstructedMap) {
  ASSERT_TRUE(scene_.InstallOutdoorMap());
  TestMapOutdoor outdoor;
  outdoor.SetName("outdoor");
  // 30000 / 25600 lies in the second cell on both axes, so the cell has neighbours on all sides
  // and 3 x 3 = 9 cells are in use.
  ASSERT_TRUE(outdoor.Load(30000, -30000, 0));
  // Both flags are switched on, and the counts below are checked to be nonzero, so that the
  // cleared values after Destroy prove a change.
  outdoor.SetDungeon(true);
  outdoor.EnablePortal(true);
  ASSERT_EQ(TerrainCellsInUse(), 9u);
  ASSERT_EQ(CArea::GetAreaInUseCount(), 9u);
  ASSERT_GT(CArea::GetObjectInstanceInUseCount(), 0u);
  ASSERT_NE(outdoor.GetIndexBuffer(0)->GetD3DIndexBuffer(), nullptr);

  outdoor.Destroy();
  EXPECT_FALSE(outdoor.IsDungeon());
  EXPECT_FALSE(outdoor.IsEnablePortal());
  EXPECT_TRUE(outdoor.GetTerrainVector().empty());
  EXPECT_TRUE(outdoor.GetAreaVector().empty());
  for (uint8_t slot = 0; slot < 9; ++slot) {
    // The address 1 is only a non-null marker and is not dereferenced. It shows that a failed
    // lookup also writes null to its output.
    CTerrain* terrain = reinterpret_cast<CTerrain*>(1);
    EXPECT_FALSE(outdoor.GetTerrainPointer(slot, &terrain));
    EXPECT_EQ(terrain, nullptr);
  }
  EXPECT_EQ(CTerrain::ms_kPool.GetSlotCount(), 0u) << "the cell pools are destroyed";
  EXPECT_EQ(CArea::GetAreaInUseCount(), 0u);
  EXPECT_EQ(CArea::GetObjectInstanceInUseCount(), 0u);
  EXPECT_EQ(outdoor.GetPatchCount(), 0);
  EXPECT_EQ(outdoor.m_pTerrainPatchProxyList, nullptr);
  EXPECT_EQ(outdoor.GetQuadTreeRoot(), nullptr);
  for (uint8_t level = 0; level < 3; ++level) {
    EXPECT_EQ(outdoor.GetIndexBuffer(level)->GetD3DIndexBuffer(), nullptr);
    EXPECT_EQ(outdoor.GetIndexCount(level), 0);
  }
  EXPECT_EQ(outdoor.GetName(), "outdoor") << "Destroy keeps the name; Clear drops it";

  // The settings stay until Clear, which gives the constructed map.
  EXPECT_EQ(outdoor.GetViewRadius(), 128);
  // Clear follows Destroy here, so what changes from this point on is the settings and the
  // position, not the cells, which are already gone.
  outdoor.Clear();
  EXPECT_EQ(outdoor.GetName(), "");
  EXPECT_EQ(outdoor.GetViewRadius(), 0);
  EXPECT_EQ(outdoor.GetHeightScale(), 0.0f);
  int16_t x = 0, y = 0;
  outdoor.GetTerrainCount(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  outdoor.GetCurCoordinate(&x, &y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
  outdoor.GetPrevCoordinate(&x, &y);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
  int64_t px = 0, py = 0;
  // The two patch positions clear to different values, the current one to 0 and the last one to
  // -1, so they are unequal on a cleared map.
  outdoor.GetCurPatch(&px, &py);
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 0);
  outdoor.GetLastPatch(&px, &py);
  EXPECT_EQ(px, -1);
  EXPECT_EQ(py, -1);
  EXPECT_FALSE(outdoor.IsTerrainVisible());
  EXPECT_EQ(outdoor.GetEnvironmentDataName(), "");
  // The water depth clears to 400, the same value a freshly loaded cell reports, and not to 0.
  EXPECT_FLOAT_EQ(outdoor.GetWaterOpacityDepth(), 400.0f);
  EXPECT_FALSE(outdoor.GetHeightCache().m_isUpdated);
  EXPECT_EQ(outdoor.GetMonsterAreaInfoCount(), 0u);
}

TEST_F(OutdoorSettingTest, TheForestGetsTheDeviceAndGoesWithTheMap) {
  w::MapBuilder grove = OutdoorMap("grove", 1, 1);
  nerim::test::area::AddTestObjects(grove);
  grove.Place(nerim::test::area::Object(nerim::test::area::kOakCrc, 5000, -5000));
  ASSERT_TRUE(scene_.Install(grove));
  // The device is taken away first, so finding it again after Load shows that Load handed it over.
  scene_.forest().SetRenderingDevice(nullptr);
  TestMapOutdoor outdoor;
  outdoor.SetName("grove");
  ASSERT_TRUE(outdoor.Load(100, -100, 0));
  EXPECT_EQ(scene_.forest().GetRenderingDevice(), CGraphicBase::ms_lpd3dDevice);
  EXPECT_EQ(scene_.forest().GetMainTreeMap().size(), 1u) << "the area's oak";
  CTerrain* terrain = reinterpret_cast<CTerrain*>(1);
  // The slots run from 0 to 8, so 9 is the first one outside; the area lookup is tried far beyond
  // them with 200.
  EXPECT_FALSE(outdoor.GetTerrainPointer(9, &terrain));
  EXPECT_EQ(terrain, nullptr);
  CArea* area = reinterpret_cast<CArea*>(1);
  EXPECT_FALSE(outdoor.GetAreaPointer(200, &area));
  EXPECT_EQ(area, nullptr);
  // The forest belongs to the scene and outlives the map, so its trees must go when the map's
  // areas are destroyed.
  outdoor.Destroy();
  EXPECT_TRUE(scene_.forest().GetMainTreeMap().empty());
}

TEST_F(OutdoorSettingTest, TerrainCountsOutsideOneTo256AreRefused) {
  TestMapOutdoor outdoor;
  struct Case {
    int64_t x, y;
    bool accepted;
  };
  const Case kCases[] = {{1, 1, true},    {256, 256, true}, {0, 4, false},     {4, 0, false},
                         {257, 1, false}, {-1, 5, false},   {300, 300, false}, {7, 3, true}};
  // These hold the last accepted pair, since a refused call must leave both counts alone. After
  // 256 x 256 the five refused pairs still read 256 x 256, and 7 x 3 then shows that a refusal
  // does not block a later call. One bad axis is enough to refuse the pair.
  int16_t expectX = 0, expectY = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
    EXPECT_EQ(outdoor.SetTerrainCount(c.x, c.y), c.accepted);
    if (c.accepted) {
      // The narrowing loses nothing, because an accepted count is at most 256.
      expectX = static_cast<int16_t>(c.x);
      expectY = static_cast<int16_t>(c.y);
    }
    int16_t x = -1, y = -1;
    outdoor.GetTerrainCount(&x, &y);
    EXPECT_EQ(x, expectX);
    EXPECT_EQ(y, expectY);
  }
}

TEST(MonsterAreaInfoTest, ClearGivesTheClearedRecord) {
  // Each field gets a value other than its cleared one, so a field that Clear skipped would show.
  CMonsterAreaInfo info;
  info.m_lID = 5;
  info.m_strGroupName = "wolves";
  info.m_strLeaderName = "alpha";
  info.m_lGroupID = 9;
  info.m_strMonsterName = "wolf";
  info.m_dwMonsterCount = 4;
  info.m_dwValue = 7;
  info.m_v2Direction = D3DXVECTOR2(1.0f, 0.0f);
  info.m_lLeft = info.m_lTop = info.m_lRight = info.m_lBottom = 100;
  info.m_lOriginX = info.m_lOriginY = info.m_lSizeX = info.m_lSizeY = 3;
  info.m_MonsterVector = {1, 2, 3};
  info.Clear();
  EXPECT_EQ(info.m_lID, 0);
  EXPECT_EQ(info.m_strGroupName, "Noname");
  EXPECT_EQ(info.m_strLeaderName, "Noname");
  EXPECT_EQ(info.m_lGroupID, 0);
  EXPECT_EQ(info.m_strMonsterName, "Noname");
  EXPECT_EQ(info.m_dwMonsterCount, 0u);
  // Not everything clears to zero: the value becomes 1 and the direction the unit vector (0, 1).
  EXPECT_EQ(info.m_dwValue, 1u);
  EXPECT_EQ(info.m_v2Direction.x, 0.0f);
  EXPECT_EQ(info.m_v2Direction.y, 1.0f);
  for (int64_t v : {info.m_lLeft, info.m_lTop, info.m_lRight, info.m_lBottom}) EXPECT_EQ(v, -1);
  // The x parts clear to 0 but the y parts to -2, although all four edges are -1, so the two axes
  // must not be treated alike when Clear is changed.
  EXPECT_EQ(info.m_lOriginX, 0);
  EXPECT_EQ(info.m_lOriginY, -2);
  EXPECT_EQ(info.m_lSizeX, 0);
  EXPECT_EQ(info.m_lSizeY, -2);
  EXPECT_TRUE(info.m_MonsterVector.empty());
}

}  // namespace
