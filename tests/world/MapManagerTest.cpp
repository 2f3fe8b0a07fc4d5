// The map manager: the atlas as a table of lines, the queries and the physics world without a map,
// the terrain path reserved for the next map, loading maps of each kind, the environment registry
// (the fog override set before a map, the current record replaced in use) and BeginEnvironment's
// states on the recording fake for linear and density fog.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BackgroundScene.h"
#include "EnvironmentData.h"
#include "MapManager.h"
#include "StateManager.h"
#include "WorldScene.h"

namespace {

namespace fake = nerim::test::d3d9fake;
namespace w = nerim::test::world;
using nerim::test::CapturedLog;
using nerim::test::background::BackgroundScene;
using nerim::test::background::FoggedEnvironment;
using nerim::test::background::SmallMap;

// An outdoor map that remembers the light versions it was given.
class LightRecordingMap : public CMapOutdoor {
 public:
  // The call is recorded first and then forwarded, so the outdoor map still applies the light and
  // the device checks in these tests see its normal behaviour.
  void ApplyLight(DWORD version, const D3DLIGHT9& light) override {
    versions.push_back(version);
    lights.push_back(light);
    CMapOutdoor::ApplyLight(version, light);
  }
  // The two vectors grow together: the same index in both belongs to the same ApplyLight call.
  std::vector<DWORD> versions;
  std::vector<D3DLIGHT9> lights;
};

class RecordingMapManager : public CMapManager {
 public:
  // Filling the manager's own map pointer here makes Create and LoadMap work on the recording kind
  // without any other change.
  void AllocMap() override { m_pMap = std::make_unique<LightRecordingMap>(); }
  // The cast holds only because AllocMap above makes this exact type, and it needs a map, so call
  // it after Create.
  LightRecordingMap& Map() { return static_cast<LightRecordingMap&>(GetMapOutdoorRef()); }
};

// Direct3D takes float render states as the raw bits in a DWORD, so expected values are compared
// in that form: 1800.0f becomes 0x44E10000. Copying the bytes avoids both a numeric conversion and
// an aliasing cast.
DWORD MapManagerTestBits(float value) {
  DWORD bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

TEST(MapManagerTest, AtlasLinesAsATable) {
  BackgroundScene scene;
  CMapManager manager;
  const std::string atlas =
      "alpha 0 0 1 1\n"
      "zero 0 0 0 2\n"            // width 0
      "wide 25600 51200 2 3\r\n"  // CR LF ends it too
      "short 1 2 3\n"             // four fields
      "\n"                        // nothing
      "text abc 0 1 1\n"          // a word for a number
      "huge 0 0 200000 1\n"       // 200000 cells end past 32 bits
      "over -25600 0 1 1\n"       // base 2^32 - 25600 ends at 2^32
      "last -25601 0 1 1\n"       // ends at 2^32 - 1: fits
      "alpha 0 0 1 1";            // duplicates stay
  // The length is passed explicitly and the last line has no line break, so the reader must also
  // accept a line that ends with the buffer.
  manager.AppendMapInfo(atlas.data(), static_cast<int>(atlas.size()));

  struct Expected {
    const char* name;
    uint32_t baseX, baseY, sizeX, sizeY, endX, endY;
  };
  // An end is the base plus the size in cells times 25600: "wide" ends at 25600 + 2 * 25600 =
  // 76800 and 51200 + 3 * 25600 = 128000. The lines with a zero size, too few fields, a word for a
  // number or an end that does not fit in 32 bits leave no entry, and the rest keep their file
  // order.
  const Expected kExpected[] = {
      {"alpha", 0, 0, 1, 1, 25600, 25600},
      {"wide", 25600, 51200, 2, 3, 76800, 128000},
      {"last", 4294941695u, 0, 1, 1, 4294967295u, 25600},
      {"alpha", 0, 0, 1, 1, 25600, 25600},
  };
  const std::vector<CMapManager::SMapInfo>& maps = manager.GetMapInfoVector();
  // This has to stop the test on a mismatch, because the loop below indexes the expected table
  // with the manager's own count.
  ASSERT_EQ(maps.size(), std::size(kExpected));
  for (size_t i = 0; i < maps.size(); ++i) {
    SCOPED_TRACE(i);
    const Expected& e = kExpected[i];
    EXPECT_EQ(maps[i].m_strName, e.name);
    EXPECT_EQ(maps[i].m_dwBaseX, e.baseX);
    EXPECT_EQ(maps[i].m_dwBaseY, e.baseY);
    EXPECT_EQ(maps[i].m_dwSizeX, e.sizeX);
    EXPECT_EQ(maps[i].m_dwSizeY, e.sizeY);
    EXPECT_EQ(maps[i].m_dwEndX, e.endX);
    EXPECT_EQ(maps[i].m_dwEndY, e.endY);
  }

  struct Lookup {
    uint32_t x, y;
    const char* name;  // null: no map
  };
  // A map holds its base but not its end: x 76799 is still in "wide" and 76800 is in none. The
  // same goes for y, where 127999 is in and 128000 is out. For "last", whose end is 4294967295,
  // the highest x inside is 4294967294.
  const Lookup kLookups[] = {
      {0, 0, "alpha"},          {25600, 51200, "wide"}, {76799, 127999, "wide"}, {76800, 60000, nullptr},
      {30000, 128000, nullptr}, {25599, 0, "alpha"},    {25600, 0, nullptr},     {4294967294u, 100, "last"},
  };
  for (const Lookup& l : kLookups) {
    SCOPED_TRACE(std::to_string(l.x) + "," + std::to_string(l.y));
    const CMapManager::SMapInfo* info = manager.FindMapInfo(l.x, l.y);
    if (!l.name) {
      EXPECT_EQ(info, nullptr);
    } else {
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->m_strName, l.name);
    }
  }
  // Both "alpha" entries cover this point and share a name, so only comparing addresses shows
  // which of them was found.
  EXPECT_EQ(manager.FindMapInfo(0, 0), &maps[0]);  // the first in file order
}

TEST(MapManagerTest, TheAtlasFileIsAppendedNeverCleared) {
  BackgroundScene scene;
  ASSERT_TRUE(scene.WriteFile("AtlasInfo.txt", "one 0 0 1 1\n"));
  ASSERT_TRUE(scene.WriteFile("other_atlas.txt", "two 25600 0 1 1\nthree 51200 0 1 1\n"));

  CMapManager manager;
  manager.SetAtlasInfoFileName("missing_atlas.txt");  // falls back to "AtlasInfo.txt"
  manager.Initialize();
  ASSERT_EQ(manager.GetMapInfoVector().size(), 1u);
  manager.SetAtlasInfoFileName("other_atlas.txt");
  // Each Initialize reads the chosen file again and appends to what is there, so two calls add
  // "two" and "three" twice after the "one" that came from the fallback.
  manager.Initialize();
  manager.Initialize();
  std::vector<std::string> names;
  for (const CMapManager::SMapInfo& info : manager.GetMapInfoVector()) names.push_back(info.m_strName);
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three", "two", "three"}));
}

TEST(MapManagerTest, WithoutAMapEveryQueryAnswersItsDefault) {
  BackgroundScene scene;
  // The global world pointer follows the manager's lifetime: null before, set by the constructor,
  // null again once the inner block has destroyed the manager.
  EXPECT_EQ(IPhysicsWorld::ms_pWorld, nullptr);
  {
    CMapManager manager;
    ASSERT_EQ(IPhysicsWorld::ms_pWorld, static_cast<IPhysicsWorld*>(&manager));
    EXPECT_FALSE(manager.IsMapOutdoor());
    EXPECT_FALSE(manager.IsMapReady());

    // The start value differs from the default answer, so the 0 checked below must come from the
    // call.
    float height = -1;
    std::string log = CapturedLog([&] { height = manager.GetHeight(100, 200); });
    EXPECT_EQ(height, 0.0f);
    EXPECT_NE(log.find("CMapManager::GetHeight(100.000000, 200.000000) - Accessing in a not initialized map"),
              std::string::npos);
    log = CapturedLog([&] { height = manager.GetTerrainHeight(5, 6); });
    EXPECT_EQ(height, 0.0f);
    EXPECT_NE(
        log.find("CMapManager::GetTerrainHeight(5.000000, 6.000000) - Accessing in a not initialized map"),
        std::string::npos);

    long water = 7;
    EXPECT_FALSE(manager.GetWaterHeight(10, 10, &water));
    D3DXVECTOR3 normal(1, 2, 3);
    EXPECT_FALSE(manager.GetNormal(10, 10, &normal));
    // All bits set is opaque white, a shadow colour that darkens nothing when multiplied in.
    EXPECT_EQ(manager.GetShadowMapColor(10, 10), 0xFFFFFFFFu);
    // The float and the integer arguments pick different overloads, so both need the check for a
    // missing map.
    EXPECT_FALSE(manager.isAttrOn(10.0f, 10.0f, uint8_t{1}));
    EXPECT_FALSE(manager.isAttrOn(10, 10, uint8_t{1}));
    // Going through the global pointer tests the virtual call that code knowing only the interface
    // would make.
    EXPECT_FALSE(IPhysicsWorld::ms_pWorld->isPhysicalCollision(D3DXVECTOR3(10, -10, 0)));
    // These calls return nothing to compare; they pass by coming back without touching a map that
    // does not exist.
    manager.RefreshPortal();
    manager.ClearPortal();
    manager.AddShowingPortalID(3);
    manager.UpdateMap(1, 2, 3);
    manager.BeginEnvironment();
    manager.EndEnvironment();
    EXPECT_FALSE(manager.LoadMap("nothing", 0, 0, 0));
  }
  EXPECT_EQ(IPhysicsWorld::ms_pWorld, nullptr);
}

TEST(MapManagerTest, TheReservedTerrainPathTakesEffectAtCreate) {
  BackgroundScene scene;
  for (bool software : {true, false}) {
    SCOPED_TRACE(software);
    CMapManager manager;
    // The flag is static and outlives each manager, so every round first sets it to the opposite
    // of what it will reserve. Otherwise a value left by the round before could pass for the
    // reservation taking effect.
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = !software;
    manager.ReserveSoftwareTilingEnable(software);
    EXPECT_EQ(manager.IsSoftwareTilingEnable(), !software);  // not before the map is made
    manager.Create();
    EXPECT_TRUE(manager.IsMapOutdoor());
    EXPECT_EQ(manager.IsSoftwareTilingEnable(), software);
    // A second Create only clears the map: a new reservation waits for the next new map.
    manager.ReserveSoftwareTilingEnable(!software);
    manager.Create();
    EXPECT_EQ(manager.IsSoftwareTilingEnable(), software);
    // Destroy drops the map, so the following Create has to make a new one and picks up the
    // reservation that the second Create left waiting.
    manager.Destroy();
    manager.Create();
    EXPECT_EQ(manager.IsSoftwareTilingEnable(), !software);
  }
}

TEST(MapManagerTest, LoadingMapsOfEachKind) {
  BackgroundScene scene;
  w::MapBuilder map = SmallMap("small");
  w::MapBuilder broken = SmallMap("nosetting");
  ASSERT_TRUE(scene.InstallMaps({map, broken}));
  // This folder gets a property file and nothing else, which is enough to send LoadMap down the
  // indoor path.
  ASSERT_TRUE(scene.WriteFile("indoor/MapProperty.txt", w::WriteMapProperty({"MapProperty", "Indoor", {}})));
  // The map is complete apart from its settings, so its kind reads well and the failure comes
  // later, in the outdoor load.
  ASSERT_TRUE(std::remove(scene.dir().file("nosetting/Setting.txt").c_str()) == 0);

  CMapManager manager;
  manager.Create();
  struct Case {
    const char* name;
    bool loads;
    const char* message;
  };
  // The rows run in order on one manager and the kind read by one row carries over to the next, so
  // moving a row can change the message that "missing" gets.
  const Case kCases[] = {
      {"small", true, nullptr},
      {"indoor", false, "CMapManager::LoadMap() Indoor Map Load Failed"},
      {"nosetting", false, "CMapManager::LoadMap() Outdoor Map Load Failed"},
      // No property file: the kind stays the last one read (indoor above) and nothing loads.
      {"missing", false, "CMapManager::LoadMap() Outdoor Map Load Failed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    bool loaded = false;
    const std::string log = CapturedLog([&] { loaded = manager.LoadMap(c.name, 12800, 12800, 0); });
    EXPECT_EQ(loaded, c.loads);
    // A failed load also takes away readiness: after "small" has loaded, the "indoor" row must
    // leave the manager not ready.
    EXPECT_EQ(manager.IsMapReady(), c.loads);
    if (c.message) {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
  }

  // Loaded again on the same map object, at the cell it had before: its cells stream anew, and the
  // map answers the ground's questions through the manager.
  ASSERT_TRUE(manager.LoadMap("small", 12800, 12800, 0));
  const w::CellMaps cell = map.Cell(0, 0);
  // The three positions lie near both edges and at the middle of the first cell, which is 25600
  // units wide. The expected heights come from the builder's own data, not from the files read
  // back.
  for (int x : {100, 12800, 25000}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(manager.GetHeight(float(x), 5000), map.ExpectedHeight(cell, 0, 0, x, 5000), 0.01);
  }
  const SEnvironmentData* record = manager.GetCurrentEnvironmentData();
  ASSERT_NE(record, nullptr);
  EXPECT_FLOAT_EQ(record->GetFogNearDistance(), 1800.0f);
  // The manager and the map must hold the same record, not two equal ones, so the addresses are
  // compared.
  EXPECT_EQ(manager.GetMapOutdoorRef().GetEnvironmentDataPtr(), record);
}

TEST(MapManagerTest, AMapWithoutAKindIsInvalid) {
  BackgroundScene scene;
  CMapManager manager;
  manager.Create();
  // This manager has never read a property file, so there is no earlier kind to fall back on,
  // unlike the "missing" row of the test above.
  const std::string log = CapturedLog([&] { EXPECT_FALSE(manager.LoadMap("missing", 0, 0, 0)); });
  EXPECT_NE(log.find("CMapManager::LoadMap() Invalid Map Type"), std::string::npos);
}

TEST(MapManagerTest, TheFogOverrideSetBeforeAMapReachesItsRecord) {
  BackgroundScene scene;
  ASSERT_TRUE(scene.InstallMaps({SmallMap("small")}));
  CMapManager manager;
  // There is no record to change yet, so the manager has to remember the choice, kept as 0 for fog
  // forced off, and apply it when a map load registers one.
  manager.SetEnvironmentFog(false);
  EXPECT_EQ(manager.GetFogOverride(), 0);
  manager.Create();
  ASSERT_TRUE(manager.LoadMap("small", 12800, 12800, 0));
  const SEnvironmentData* record = manager.GetCurrentEnvironmentData();
  ASSERT_NE(record, nullptr);
  EXPECT_FALSE(record->bFogEnable);  // the file turns fog on

  // With a record in use the switch is written straight into it: the pointer fetched earlier sees
  // the change and the map keeps the same record.
  manager.SetEnvironmentFog(true);
  EXPECT_TRUE(record->bFogEnable);
  EXPECT_EQ(manager.GetMapOutdoorRef().GetEnvironmentDataPtr(), record);
}

TEST(MapManagerTest, ReplacingTheCurrentRecordHandsTheNewOneOnFirst) {
  BackgroundScene scene;
  ASSERT_TRUE(scene.InstallMaps({SmallMap("small")}));
  w::MsenvFile other = FoggedEnvironment();
  // The two environment files are told apart by this distance: 3000 here against 1800 in the map's
  // own file.
  other.fog->nearDistance = 3000.0f;
  ASSERT_TRUE(scene.WriteFile("d:/tolv work/environment/other.msenv", w::WriteMsenv(other)));

  RecordingMapManager manager;
  manager.Create();
  ASSERT_TRUE(manager.LoadMap("small", 12800, 12800, 0));
  const SEnvironmentData* first = manager.GetCurrentEnvironmentData();
  ASSERT_NE(first, nullptr);

  // Another index: the current record stays.
  ASSERT_TRUE(manager.RegisterEnvironmentData(1, "d:/tolv work/environment/other.msenv"));
  EXPECT_EQ(manager.GetCurrentEnvironmentData(), first);
  // A file that does not load registers nothing.
  EXPECT_FALSE(manager.RegisterEnvironmentData(2, "d:/tolv work/environment/none.msenv"));
  // Starting from null matters only for the failed lookup; the return value is what shows that
  // index 2 stayed empty.
  const SEnvironmentData* none = nullptr;
  EXPECT_FALSE(manager.GetEnvironmentData(2, &none));

  // The current index: the new record is current and the map's; the old one is gone (ASan).
  ASSERT_TRUE(manager.RegisterEnvironmentData(0, "d:/tolv work/environment/other.msenv"));
  // The pointer has to be fetched again. Registering index 0 destroyed the record that "first"
  // points to, so "first" must not be read from here on.
  const SEnvironmentData* replaced = manager.GetCurrentEnvironmentData();
  const SEnvironmentData* registered = nullptr;
  ASSERT_TRUE(manager.GetEnvironmentData(0, &registered));
  EXPECT_EQ(replaced, registered);
  EXPECT_FLOAT_EQ(replaced->GetFogNearDistance(), 3000.0f);
  EXPECT_EQ(manager.Map().GetEnvironmentDataPtr(), replaced);
  ASSERT_TRUE(CStateManager::Instance().BeginScene());
  manager.BeginEnvironment();  // reads the current record through the map
  manager.EndEnvironment();
  CStateManager::Instance().EndScene();

  // A map load right after makes the record it registers current.
  ASSERT_TRUE(manager.LoadMap("small", 12800, 12800, 0));
  // The load registered index 0 once more, so both earlier pointers are out of date and the lookup
  // is repeated. The distance is back to 1800 because the map's own file replaced the other one.
  ASSERT_TRUE(manager.GetEnvironmentData(0, &registered));
  EXPECT_EQ(manager.GetCurrentEnvironmentData(), registered);
  EXPECT_FLOAT_EQ(registered->GetFogNearDistance(), 1800.0f);
}

TEST(MapManagerTest, BeginEnvironmentSetsFogLightAndMaterial) {
  struct Case {
    const char* name;
    std::optional<int> fogLevel;  // density fog when set
    bool fog;
  };
  const Case kCases[] = {
      {"linear fog", std::nullopt, true},
      {"density fog", 5, true},
      {"no fog", std::nullopt, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Scene, map and manager are made anew for each row, so no device state or recorded light
    // carries over from the row before.
    BackgroundScene scene;
    w::MapBuilder map = SmallMap("small");
    // The level chooses the fog formula: with a value the record gives density fog, without one it
    // gives linear fog from its near and far distances. The enable flag is separate and can turn
    // off either.
    map.environment->fog->fogLevel = c.fogLevel;
    map.environment->fog->enable = c.fog;
    ASSERT_TRUE(scene.InstallMaps({map}));
    RecordingMapManager manager;
    manager.Create();
    ASSERT_TRUE(manager.LoadMap("small", 12800, 12800, 0));
    const SEnvironmentData* record = manager.GetCurrentEnvironmentData();
    ASSERT_NE(record, nullptr);

    CStateManager& states = CStateManager::Instance();
    ASSERT_TRUE(states.BeginScene());
    // Both values are taken before BeginEnvironment, since they are what EndEnvironment must put
    // back at the end of the row.
    const DWORD lighting = states.GetRenderState(D3DRS_LIGHTING);
    const DWORD fogEnable = states.GetRenderState(D3DRS_FOGENABLE);
    // The mark leaves out the calls made while loading and beginning the scene, so the later lists
    // hold only what BeginEnvironment sent.
    const size_t mark = scene.fake().Mark();
    manager.BeginEnvironment();

    // The values are read from the fake device and not from the state manager, so a state that was
    // only cached and never sent would fail here.
    const fake::DeviceState& device = scene.fake().device()->state();
    EXPECT_EQ(device.renderStates[D3DRS_LIGHTING], 1u);
    EXPECT_EQ(device.renderStates[D3DRS_FOGENABLE], c.fog ? 1u : 0u);
    EXPECT_EQ(scene.fake().Since(mark, {"LightEnable"}), (std::vector<std::string>{"LightEnable(0,1)"}));
    EXPECT_TRUE(states.IsLightEnabled(0));
    // The light's version is the record's address cut to 32 bits.
    ASSERT_EQ(manager.Map().versions.size(), 1u);
    EXPECT_EQ(manager.Map().versions[0], static_cast<DWORD>(reinterpret_cast<uintptr_t>(record)));
    // Green 0.8 comes from the map's environment and shows that the recorded light was filled from
    // the record.
    EXPECT_FLOAT_EQ(manager.Map().lights[0].Diffuse.g, 0.8f);
    EXPECT_FLOAT_EQ(device.material.Diffuse.r, record->Material.Diffuse.r);

    if (!c.fog) {
      // Without fog at most two render states may be sent, which leaves room for lighting and fog
      // enable but not for a colour, a mode or distances as well. Fewer are accepted, as a state
      // that already has its value need not be sent.
      EXPECT_TRUE(scene.fake().Since(mark, {"SetRenderState"}).size() <= 2u);
    } else {
      // The colour is packed as alpha, red, green, blue, so this is opaque with red 0x40, green
      // 0x80 and blue 0xBF.
      EXPECT_EQ(device.renderStates[D3DRS_FOGCOLOR], 0xFF4080BFu);
      if (c.fogLevel) {
        // Level 5 gives a density of 0.00002. Exponential fog has no end of its own, so the forest
        // gets 2.3 / 0.00002 = 115000, the distance where e^-2.3, about a tenth, of the object's
        // colour is left.
        const float density = 5 * 0.000004f;
        EXPECT_EQ(device.renderStates[D3DRS_FOGVERTEXMODE], DWORD(D3DFOG_EXP));
        EXPECT_EQ(device.renderStates[D3DRS_FOGDENSITY], MapManagerTestBits(density));
        EXPECT_FLOAT_EQ(manager.GetForest().GetFogStart(), 0.0f);
        EXPECT_FLOAT_EQ(manager.GetForest().GetFogEnd(), 2.3f / density);
      } else {
        // Linear fog sends its near and far distances to the device as float bits, and the forest
        // must get the same two numbers so that it fades with the ground.
        EXPECT_EQ(device.renderStates[D3DRS_FOGVERTEXMODE], DWORD(D3DFOG_LINEAR));
        EXPECT_EQ(device.renderStates[D3DRS_RANGEFOGENABLE], 1u);
        EXPECT_EQ(device.renderStates[D3DRS_FOGSTART], MapManagerTestBits(1800.0f));
        EXPECT_EQ(device.renderStates[D3DRS_FOGEND], MapManagerTestBits(11600.0f));
        EXPECT_FLOAT_EQ(manager.GetForest().GetFogStart(), 1800.0f);
        EXPECT_FLOAT_EQ(manager.GetForest().GetFogEnd(), 11600.0f);
      }
    }

    manager.EndEnvironment();
    EXPECT_EQ(states.GetRenderState(D3DRS_LIGHTING), lighting);
    EXPECT_EQ(states.GetRenderState(D3DRS_FOGENABLE), fogEnable);
    // An unmatched end puts nothing back a second time.
    manager.EndEnvironment();
    states.EndScene();
  }
}

TEST(MapManagerTest, BeginEnvironmentTwiceThenEndOncePutsBackWhatTheFirstFound) {
  // The background module reaches both by name, in any order.
  BackgroundScene scene;
  w::MapBuilder map = SmallMap("small");
  map.environment->fog->enable = false;
  ASSERT_TRUE(scene.InstallMaps({map}));
  RecordingMapManager manager;
  manager.Create();
  ASSERT_TRUE(manager.LoadMap("small", 12800, 12800, 0));
  CStateManager& states = CStateManager::Instance();
  ASSERT_TRUE(states.BeginScene());
  // These are the opposite of what BeginEnvironment sets for this map, which is lighting on and
  // fog off. If the second begin saved the states again, the single end would put back on and off
  // instead of the FALSE and TRUE set here.
  states.SetRenderState(D3DRS_LIGHTING, FALSE);
  states.SetRenderState(D3DRS_FOGENABLE, TRUE);
  manager.BeginEnvironment();
  manager.BeginEnvironment();
  manager.EndEnvironment();
  EXPECT_EQ(states.GetRenderState(D3DRS_LIGHTING), DWORD(FALSE));
  EXPECT_EQ(states.GetRenderState(D3DRS_FOGENABLE), DWORD(TRUE));
  states.EndScene();
}

TEST(MapManagerTest, BeginEnvironmentWithoutTheBackgroundLightSwitchesLightZeroOff) {
  BackgroundScene scene;
  w::MapBuilder map = SmallMap("small");
  // With the background light off in the record, BeginEnvironment must still send a call for light
  // 0, because a light left on earlier would go on shining. It must not hand the map a light, so
  // no version is recorded.
  map.environment->background->enable = false;
  ASSERT_TRUE(scene.InstallMaps({map}));
  RecordingMapManager manager;
  manager.Create();
  ASSERT_TRUE(manager.LoadMap("small", 12800, 12800, 0));
  ASSERT_TRUE(CStateManager::Instance().BeginScene());
  const size_t mark = scene.fake().Mark();
  manager.BeginEnvironment();
  EXPECT_EQ(scene.fake().Since(mark, {"LightEnable"}), (std::vector<std::string>{"LightEnable(0,0)"}));
  EXPECT_FALSE(CStateManager::Instance().IsLightEnabled(0));
  EXPECT_TRUE(manager.Map().versions.empty());
  manager.EndEnvironment();
  CStateManager::Instance().EndScene();
}

}  // namespace
