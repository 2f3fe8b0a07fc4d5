// The demo data directory as nerim-demo-data makes it at build time (the demo itself and a variant
// with every kind of damage an end-to-end test asks for): archives the pack manager registers with
// the required models, scripts, locale texts and game tables in them; the races (the player race tree,
// the three monsters with their motions, the NPC list and heights); the demo's map, every cell of which
// loads with its splats, and its objects, each of which its cell's area creates; a script library that
// matches the generated table file for file; fonts (the Korean code page's face among them); the
// configuration files. And the tool itself: what it refuses and what it keeps when it runs again over
// a directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ActorInstance.h"
#include "ActorResourceKinds.h"
#include "Area.h"
#include "AttributeData.h"
#include "ChildProcess.h"
#include "CullingManager.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "EnvironmentData.h"
#include "FakeD3D9.h"
#include "FlyingManager.h"
#include "GrannyLODController.h"
#include "GraphicDevice.h"
#include "GraphicImageInstance.h"
#include "GraphicResourceKinds.h"
#include "GraphicThing.h"
#include "GraphicThingInstance.h"
#include "ItemManager.h"
#include "LightManager.h"
#include "LoadingLineTables.h"
#include "LoadingTables.h"
#include "LocaleService.h"
#include "MapBase.h"
#include "MapOutdoor.h"
#include "MappedFile.h"
#include "ModelResourceKinds.h"
#include "MotionKey.h"
#include "MultiTextData.h"
#include "PackList.h"
#include "PropertyManager.h"
#include "PyLibFilesTable.h"
#include "PythonItem.h"
#include "PythonLauncher.h"
#include "PythonNonPlayer.h"
#include "PythonResource.h"
#include "RaceManager.h"
#include "RaceMotionData.h"
#include "SpeedTreeForest.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "Terrain.h"
#include "TextFileLoader.h"
#include "TextureSet.h"
#include "Timer.h"
#include "Util.h"
#include "Utils.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "granny.h"
#include "lzo.h"
#include "writers/MapBuilder.h"
#include "writers/RaceFileWriters.h"

namespace {

namespace fs = std::filesystem;
using nerim::test::ReadFile;
using nerim::test::ScopedCwd;
using nerim::test::TempDir;

// Both paths must be absolute: the tests call Archives(kDemo) and read under kDemo after ScopedCwd
// has already moved into that directory, where a relative path would be looked up a second time
// below itself. Keep the tests from writing there too, since one of them counts every file under
// "lib".
const std::string kDemo = NERIM_TEST_DEMO_DATA;
const std::string kVariant = NERIM_TEST_DEMO_VARIANT;

// Gives bare file names, so callers put "pack/" in front again. The set sorts them, which makes
// the order of registration the same on every file system. Whatever lies in "pack" is counted, so
// a stray file there breaks the checks for 46 archives. The directory iterator throws when "pack"
// is missing.
std::set<std::string> Archives(const std::string& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir + "/pack"))
    names.insert(entry.path().filename().string());
  return names;
}

// The listed files of the lib tool's list, as the table names them.
std::vector<std::string> ListedLibraryFiles() {
  // A vector, as the order of the list matters: the library test compares it with the table
  // element by element. If the list cannot be opened the result is empty and that comparison fails
  // for a table with entries.
  std::vector<std::string> names;
  std::ifstream in(NERIM_PYLIB_LIST);
  for (std::string line; std::getline(in, line);) {
    // Without a '#', find gives npos and substr keeps the whole line; with one in the first column
    // the line becomes empty and is skipped below.
    line = line.substr(0, line.find('#'));
    // Takes out blanks and tabs wherever they stand, not just at the ends, so indentation and the
    // gap before a trailing comment both vanish.
    line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; }),
               line.end());
    // The list names sources and the table compiled files, hence the added "c": a line
    // "encodings/cp1254.py  # note" ends up as "./lib/encodings/cp1254.pyc".
    if (!line.empty()) names.push_back("./lib/" + line + "c");
  }
  return names;
}

// The arguments go to the shell as they are, without quoting, so one string can carry several
// options, and a path in it must not hold spaces or shell characters. The tool's own error text is
// thrown away.
int RunTool(const std::string& arguments) {
  // system() returns a wait status, not an exit code. WEXITSTATUS has a meaning just when
  // WIFEXITED holds; otherwise the result is -1, which no exit code (0 to 255) can equal.
  const int status =
      std::system((std::string(NERIM_TEST_DEMO_TOOL) + " " + arguments + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Checks the archives from the outside in: how many there are, that each one registers, then that
// files asked for by name are found through the pack manager. The later tests build on this, so
// when several fail at once, start here.
TEST(DemoDataTest, EveryArchiveRegistersWithTheModelsScriptsAndTexts) {
  const std::set<std::string> archives = Archives(kDemo);
  EXPECT_EQ(archives.size(), 46u) << "45 listed and the root archive";
  for (const char* name : {"root.ipk", "icon.ipk", "Property.ipk", "tw_monster.ipk", "tw_zone.ipk"})
    EXPECT_TRUE(archives.count(name)) << name;

  // The archives are registered as "pack/<name>", relative to the working directory, so the move
  // into the demo directory has to come before the first RegisterPack.
  ScopedCwd cwd(kDemo);
  auto packs = std::make_unique<CVornPackManager>();
  packs->SetSearchMode(true);
  for (const std::string& name : archives)
    EXPECT_TRUE(packs->RegisterPack(("pack/" + name).c_str(), "")) << name;
  for (const char* model : kRequiredMonsterModels) EXPECT_TRUE(packs->isExistInPack(model)) << model;

  CMappedFile file;
  const void* data = nullptr;
  // Get hands back a pointer while the length comes from the CMappedFile. The string is built from
  // both, so the comparison with the source script covers every byte and does not depend on a
  // terminating zero.
  ASSERT_TRUE(packs->Get(file, "system.py", &data));
  EXPECT_EQ(std::string(static_cast<const char*>(data), file.Size()),
            ReadFile(std::string(NERIM_TEST_DEMO_SCRIPTS) + "/system.py"));
  for (const char* text :
       {"locale/tr/locale_string.txt", "locale/tr/locale_quest.txt", "locale/tr/locale_quiz.txt"})
    EXPECT_TRUE(packs->isExistInPack(text)) << text;
}

// The races of the demo: the player race tree in the two player archives, the three required monsters with
// their motion lists and models, the NPC list and heights in the root archive; the monsters load as races
// from the archives by the names the list gives them.
TEST(DemoDataTest, TheRacesAndTheirFiles) {
  ScopedCwd cwd(kDemo);
  auto packs = std::make_unique<CVornPackManager>();
  packs->SetSearchMode(true);
  for (const std::string& name : Archives(kDemo))
    ASSERT_TRUE(packs->RegisterPack(("pack/" + name).c_str(), ""));
  // The race tree is the same description the test writers provide in memory, so a file added
  // there is expected in the archives without a change here.
  for (const auto& [name, bytes] : nerim::test::GetPlayerRaceTree().files)
    EXPECT_TRUE(packs->isExistInPack(name.c_str())) << name;
  // And every sound their motions name (a swing without its file is a missing file at every blow).
  const std::string kSoundKey = "SoundFileName";
  for (const auto& [name, text] : nerim::test::GetPlayerRaceTree().files) {
    // Walks through each occurrence of the key in a text. The value is what stands between the
    // next two quotes: for SoundFileName "a.wav" with open at 20, close is 26 and the length 26 -
    // 20 - 1 = 5. A missing first quote makes close npos as well, so the one assertion below
    // catches both a missing and an unclosed value.
    for (size_t at = text.find(kSoundKey); at != std::string::npos; at = text.find(kSoundKey, at + 1)) {
      const size_t open = text.find('"', at);
      const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
      ASSERT_NE(close, std::string::npos) << name;
      const std::string sound = text.substr(open + 1, close - open - 1);
      EXPECT_TRUE(packs->isExistInPack(sound.c_str())) << name << " names " << sound;
    }
  }
  // Each player race's folder holds the body its shape files name, with a level of detail, and the hair.
  for (const nerim::test::PlayerRace& race : nerim::test::GetPlayerRaceTree().races)
    for (const char* file : {"body.gr2", "body_lod_01.gr2", "hair.gr2", "body.dds", "body_2.dds", "hair.dds"})
      EXPECT_TRUE(packs->isExistInPack((race.folder + file).c_str())) << race.folder << file;
  // The drive letter is part of the name the file has inside the archive; no such drive is needed
  // on the machine that runs the test.
  EXPECT_TRUE(packs->isExistInPack("d:/tolv work/pc/anim/run.gr2"));

  // Two mapped files but one data pointer: the second Get overwrites it, so the NPC list has to be
  // parsed before the heights are fetched.
  CMappedFile list, heights;
  const void* data = nullptr;
  ASSERT_TRUE(packs->Get(list, "npclist.txt", &data));
  SNPCList npcs;
  ParseNPCList(data, list.Size(), &npcs);
  ASSERT_TRUE(packs->Get(heights, "race_height.txt", &data));
  std::vector<SRaceHeightRow> raceHeights;
  ParseRaceHeight(data, heights.Size(), &raceHeights);
  EXPECT_EQ(npcs.names.size(), 4u) << "the three monsters and the demo servers' NPC";
  EXPECT_EQ(npcs.srcNames.size(), 1u) << "the stone's folder";
  EXPECT_EQ(raceHeights.size(), 4u);

  // The kinds are registered before the managers are made and before a race asks for its model,
  // motions, attributes or effects by file name.
  RegisterGraphicResourceKinds();
  RegisterModelResourceKinds();
  RegisterEffectResourceKinds();
  RegisterActorResourceKinds();
  {
    // The managers live in an inner scope while the pack manager stands outside it, so the
    // archives are still there for whatever loads late, and they outlast every manager.
    CPythonResource resources;
    CEffectManager effects;
    CFlyingManager flying;
    CRaceManager races;
    // Names go in first, keyed by race number. The source rows that follow are keyed by name and
    // give the folder a race's files come from when it differs from that name; here one row does
    // so, the stone's.
    for (const SRaceNameRow& row : npcs.names) races.RegisterRaceName(row.race, row.name.c_str());
    for (const SRaceSrcNameRow& row : npcs.srcNames)
      races.RegisterRaceSrcName(row.name.c_str(), row.srcName.c_str());
    for (const SRaceNameRow& row : npcs.names) {
      SCOPED_TRACE(row.name);
      CRaceData* race = nullptr;
      ASSERT_TRUE(races.GetRaceDataPointer(row.race, &race));
      DWORD key = 0;
      // Just the presence of each motion is checked, and key is overwritten on every turn; it is
      // fetched anew further down for the attack and for the combo steps.
      for (WORD motion : {MOTION_WAIT, MOTION_WALK, MOTION_RUN, MOTION_DAMAGE, MOTION_DEAD,
                          MOTION_NORMAL_ATTACK, MOTION_SPAWN})
        EXPECT_TRUE(race->GetMotionKey(MOTION_MODE_GENERAL, motion, &key)) << motion;
      // The model is in the archives (it loads on a device); the animations load anywhere.
      EXPECT_NE(race->GetBaseModelThing(), nullptr);
      EXPECT_TRUE(packs->isExistInPack(race->GetBaseModelFileName())) << race->GetBaseModelFileName();
      // Its attribute file: the cylinder others walk round.
      CAttributeData* attribute = race->GetAttributeDataPtr();
      ASSERT_NE(attribute, nullptr);
      // The collision data is read between AddReference and Release, so the attribute file is held
      // loaded while its one cylinder is counted. The same pattern guards the waiting motion
      // below.
      attribute->AddReference();
      EXPECT_EQ(attribute->GetCollisionDataVector().size(), 1u);
      attribute->Release();
      const CRaceData::TMotionVector* waits = nullptr;
      ASSERT_TRUE(race->GetMotionVectorPointer(MOTION_MODE_GENERAL, MOTION_WAIT, &waits));
      (*waits)[0].pMotion->AddReference();
      EXPECT_EQ((*waits)[0].pMotion->GetMotionCount(), 1);
      (*waits)[0].pMotion->Release();
      // Its fight: an attack of three hit windows of eight weapon positions, with its swing's sound, the
      // hit effect on its hand and a screen shake; two combo steps with their input windows.
      CRaceMotionData* attack = nullptr;
      ASSERT_TRUE(race->GetMotionKey(MOTION_MODE_GENERAL, MOTION_NORMAL_ATTACK, &key));
      ASSERT_TRUE(race->GetMotionDataPointer(key, &attack));
      ASSERT_TRUE(attack->isAttackingMotion());
      // The plain attack carries motion type 1, while the two combo steps further down carry type
      // 2.
      EXPECT_EQ(attack->GetMotionAttackDataPointer()->iMotionType, 1);
      ASSERT_EQ(attack->GetMotionAttackDataPointer()->HitDataContainer.size(), 3u);
      for (const NRaceData::SHitData& hit : attack->GetMotionAttackDataPointer()->HitDataContainer)
        EXPECT_EQ(hit.mapHitPosition.size(), 8u);
      // The types are collected into one vector so that a single comparison checks the number of
      // events, their kinds and their order. A fourth event or two swapped ones would fail it.
      std::vector<int> events;
      for (size_t i = 0; i < attack->GetMotionEventDataCount(); ++i) {
        const NMotionEvent::SMotionEventData* event = nullptr;
        ASSERT_TRUE(attack->GetMotionEventDataPointer(i, &event));
        events.push_back(event->iType);
      }
      EXPECT_EQ(events, (std::vector<int>{NMotionEvent::MOTION_EVENT_TYPE_SOUND,
                                          NMotionEvent::MOTION_EVENT_TYPE_EFFECT,
                                          NMotionEvent::MOTION_EVENT_TYPE_SCREEN_WAVING}));
      // The effect is looked up by the id made from its path, and this test has not registered
      // that path itself. Finding it therefore shows that loading the race's attack brought its
      // hit effect into the manager.
      CEffectData* hitEffect = nullptr;
      EXPECT_TRUE(
          effects.GetEffectData(CEffectManager::GetEffectID("d:/tolv work/effect/pc/hit.mse"), &hitEffect));
      for (WORD step : {MOTION_COMBO_ATTACK_1, MOTION_COMBO_ATTACK_2}) {
        CRaceMotionData* combo = nullptr;
        ASSERT_TRUE(race->GetMotionKey(MOTION_MODE_GENERAL, step, &key)) << step;
        ASSERT_TRUE(race->GetMotionDataPointer(key, &combo));
        EXPECT_TRUE(combo->IsComboInputTimeData());
        EXPECT_EQ(combo->GetMotionAttackDataPointer()->iMotionType, 2);
      }
    }
    EXPECT_TRUE(packs->isExistInPack("sound/monster/swing.wav"));
    // The characters' effects at the effect table's paths, and the damage digits of each set.
    for (const char* script :
         {"d:/tolv work/effect/etc/dust/dust.mse", "d:/tolv work/effect/etc/dust/running_dust.mse",
          "d:/tolv work/effect/hit/blow_1/blow_1_low.mse", "d:/tolv work/effect/etc/click/click_select.mse",
          "d:/tolv work/effect/etc/click/click_glow_select.mse",
          "d:/tolv work/effect/etc/empire/empire_A.mse", "d:/tolv work/effect/etc/empire/empire_B.mse",
          "d:/tolv work/effect/etc/empire/empire_C.mse", "d:/tolv work/effect/etc/levelup_1/level_up.mse",
          "d:/tolv work/effect/affect/damagevalue/target.mse",
          "d:/tolv work/effect/affect/damagevalue/damage_1.mse",
          "d:/tolv work/effect/affect/damagevalue/target_miss.mse"}) {
      EXPECT_TRUE(packs->isExistInPack(script)) << script;
      unsigned id = 0;
      EXPECT_TRUE(effects.RegisterEffect2(script, &id)) << script;
      CEffectData* effect = nullptr;
      // A failed lookup has nothing to count, so the loop goes on to the next script and one
      // missing effect does not hide the others.
      if (!effects.GetEffectData(id, &effect)) continue;
      // One element in total: either one particle system and no mesh, or one mesh and no particle
      // system. An effect that loads empty gives 0 and fails.
      EXPECT_EQ(effect->GetParticleCount() + effect->GetMeshCount(), 1u) << script;
    }
    // Four sets of ten digits make 40 pictures; set "damage_" with digit 7 gives
    // ".../damagevalue/damage_7.dds".
    for (const char* set : {"target_", "fakepc_", "damage_", "damage_crit_"})
      for (int digit = 0; digit < 10; ++digit) {
        const std::string name =
            std::string("d:/tolv work/effect/affect/damagevalue/") + set + std::to_string(digit) + ".dds";
        EXPECT_TRUE(packs->isExistInPack(name.c_str())) << name;
      }
    // Taken down in the reverse order of creation: races refer to effects and resources, so they
    // let go first and the resource manager is last.
    races.Destroy();
    flying.Destroy();
    effects.Destroy();
    resources.Destroy();
  }
  // The text loader keeps its state outside the managers, so it is cleared separately once they
  // are gone, and the next test in the process starts without it.
  CTextFileLoader::DestroySystem();
}

// The map kind the demo's property file is read into.
class DemoMapBase : public CMapBase {
 public:
  // Stubs for what the base class leaves to a real map. With them the object can be created, and
  // the base's own LoadProperty and GetType are what the test runs; no terrain or rendering is
  // involved.
  bool Initialize() override { return true; }
  bool Destroy() override { return true; }
  bool Load(float, float, float) override { return true; }
  bool Update(float, float, float) override { return true; }
  void UpdateAroundAmbience(float, float, float) override {}
  float GetHeight(float, float) override { return 0.0f; }
  void OnBeginEnvironment() override {}
  void ApplyLight(DWORD, const D3DLIGHT9&) override {}

 protected:
  void OnRender() override {}
  void OnSetEnvironmentDataPtr() override {}
  void OnResetEnvironmentDataPtr() override {}
};

// Loads the map files cell by cell, without a CMapOutdoor, and compares them with the builder that
// describes the same map in memory. The archives supply what is tested, the builder what is
// expected.
TEST(DemoDataTest, EveryCellOfTheDemoMapLoadsWithItsSplats) {
  const nerim::test::world::MapBuilder meadow = nerim::test::world::DemoMap();
  ScopedCwd cwd(kDemo);
  // The fake is declared before the device, so it is there when Create runs and is destroyed after
  // the device.
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  // Create returns a set of flags, hence the test with & instead of ==. The window handle is a
  // made-up number: there is no window behind it, which works because Direct3D is the recording
  // fake.
  ASSERT_TRUE(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) &
              CGraphicDevice::CREATE_OK);
  {
    CVornPackManager packs;
    packs.SetSearchMode(true);
    // With just these two archives registered, the map's text files, its environment, its cells
    // and its texture set all have to be found in them. A file packed into another archive would
    // fail here.
    for (const char* name : {"maps.ipk", "textureset.ipk"})
      ASSERT_TRUE(packs.RegisterPack((std::string("pack/") + name).c_str(), "")) << name;
    RegisterGraphicResourceKinds();
    auto resources = std::make_unique<CPythonResource>();

    // The map's text files.
    DemoMapBase map;
    // LoadProperty takes no argument, so the name must be set beforehand to tell it which map to
    // read.
    map.SetName("demo_meadow");
    EXPECT_TRUE(map.LoadProperty());
    EXPECT_EQ(map.GetType(), CMapBase::MAPTYPE_OUTDOOR);
    CTokenVectorMap setting, atlas;
    ASSERT_TRUE(LoadMultipleTextData("demo_meadow\\Setting.txt", setting));
    // The keys are asked for in lower case.
    EXPECT_EQ(setting["scripttype"], std::vector<std::string>{"MapSetting"});
    EXPECT_EQ(setting["mapsize"], (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(setting["environment"], std::vector<std::string>{"demo_meadow.msenv"});
    ASSERT_TRUE(LoadMultipleTextData("AtlasInfo.txt", atlas));
    // The map's corner is at 0, 0 and it spans 2 by 2 cells. With that corner, global positions
    // are also positions within the map, so the start at 25600, 25600 falls exactly on the corner
    // of cell 1, 1.
    EXPECT_EQ(atlas["demo_meadow"], (std::vector<std::string>{"0", "0", "2", "2"}));
    SEnvironmentData environment;
    Environment_Init(environment);
    ASSERT_TRUE(Environment_Load(environment, "d:/tolv work/environment/demo_meadow.msenv"));
    EXPECT_EQ(environment.SkyBoxGradientColorVector.size(), 3u) << "two bands above the horizon, one below";
    EXPECT_TRUE(environment.bLensFlareEnable);
    EXPECT_TRUE(environment.bDirLightEnable[0] && environment.bDirLightEnable[1]);
    EXPECT_FALSE(environment.bDensityFog);

    // Its pictures are DDS files, which the recording device does not decode: the splats need only
    // the set's size.
    auto textureSet = std::make_unique<CTextureSet>();
    // The file name comes from the setting file, so this also shows that the map names a set that
    // exists. If the key had no value, at(0) would throw instead of passing a bad name on.
    ASSERT_TRUE(textureSet->Load(setting["textureset"].at(0).c_str(), 1.0f / 3200.0f));
    EXPECT_EQ(textureSet->GetTextureCount(), 5u) << "the empty texture, grass, dirt, rock and sand";
    // The terrain class gets a plain pointer and the unique_ptr keeps ownership, so the set must
    // outlive the cells, and the pointer must be cleared before the set is freed.
    CTerrainImpl::SetTextureSet(textureSet.get());
    // Switched off so that CalculateTerrainPatch makes device vertex buffers, which the loop below
    // asks a patch for. The flag is static and shared by the whole process; the guard below sets
    // it to true again, not to a saved value.
    CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = false;
    // The cells and the shared set pointer go first, also when an assertion ends the test early.
    struct CellsGone {
      // Locals are destroyed in reverse order, so this guard has to stay declared after textureSet
      // to run before it. On the normal path its work on the cells and the pointer has already
      // been done at the end of the block, so both steps must stand being repeated.
      ~CellsGone() {
        CTerrain::DestroySystem();
        CTerrainImpl::SetTextureSet(nullptr);
        CTerrainPatch::SOFTWARE_TRANSFORM_PATCH_ENABLE = true;
      }
    } cellsGone;

    std::set<int> used;
    for (int cy = 0; cy < 2; ++cy)
      for (int cx = 0; cx < 2; ++cx) {
        SCOPED_TRACE(testing::Message() << "cell " << cx << ", " << cy);
        const nerim::test::world::CellMaps maps = meadow.Cell(cx, cy);
        CTokenVectorMap area;
        ASSERT_TRUE(LoadMultipleTextData((meadow.CellFolder(cx, cy) + "AreaProperty.txt").c_str(), area));
        EXPECT_EQ(area["scripttype"], std::vector<std::string>{"AreaProperty"});

        CTerrain* cell = CTerrain::New();
        // Coordinate and height scale are set before any map is read, and CalculateTerrainPatch
        // runs after all five, as the patches are built from what those files hold. Keep this
        // order when another map file is added.
        cell->Clear();
        cell->SetCoordinate(uint16_t(cx), uint16_t(cy));
        cell->SetHeightScale(meadow.heightScale);
        const std::string folder = meadow.CellFolder(cx, cy);
        EXPECT_TRUE(cell->LoadWaterMap((folder + "water.wtr").c_str()));
        EXPECT_TRUE(cell->LoadHeightMap((folder + "height.raw").c_str()));
        EXPECT_TRUE(cell->LoadAttrMap((folder + "attr.atr").c_str()));
        EXPECT_TRUE(cell->RAW_LoadTileMap((folder + "tile.raw").c_str()));
        EXPECT_TRUE(cell->LoadShadowMap((folder + "shadowmap.raw").c_str()));
        cell->CalculateTerrainPatch();

        // Counts how many tiles use each texture. The index is a byte, so the 256 counters cover
        // each possible value and no range check is needed.
        std::array<uint32_t, 256> tiles{};
        for (uint8_t t : maps.tiles) ++tiles[t];
        // Starts at 1 because texture 0 is the empty one. The checks work both ways: a texture
        // with tiles needs an active splat and an alpha texture, and one with a count of 0 must
        // have neither, so a splat too many fails as well.
        for (int i = 1; i <= 4; ++i) {
          EXPECT_EQ(bool(cell->GetTileSplatInfo().aSplat[i].bActive), tiles[size_t(i)] > 0)
              << "texture " << i;
          EXPECT_EQ(cell->GetAlphaTexture(i) != nullptr, tiles[size_t(i)] > 0) << "texture " << i;
          if (tiles[size_t(i)]) used.insert(i);
        }
        EXPECT_GT(tiles[1], 0u) << "grass in every cell";
        // GetHeight takes global coordinates, so the offsets 12345 and 6789, both below the cell
        // size of 25600, are added to the cell's corner: cell 1, 0 is asked at 37945, 6789.
        EXPECT_NEAR(cell->GetHeight(cx * 25600 + 12345, cy * 25600 + 6789),
                    meadow.ExpectedHeight(maps, cx, cy, cx * 25600 + 12345, cy * 25600 + 6789), 1e-3);
        EXPECT_NE(
            cell->GetTerrainPatchPtr(3, 4)->HardwareTransformPatch_GetVertexBufferPtr()->GetD3DVertexBuffer(),
            nullptr);
        // This cell begins at 1 * 25600 on both axes, so its local point 0, 0 is the global start
        // position.
        if (cx == 1 && cy == 1) {
          // The start, global (25600, 25600): this cell's corner, dry ground one may walk on.
          EXPECT_FALSE(cell->isAttrOn(0, 0, 1));
          long level = 0;
          // Either there is no water at the point, or its level lies below the ground. The ||
          // reads level just when GetWaterHeight has succeeded. Note the two systems: the water is
          // asked in local coordinates and the height in global ones, for the same spot.
          EXPECT_TRUE(!cell->GetWaterHeight(0, 0, &level) || level < cell->GetHeight(25600, 25600));
          EXPECT_GT(cell->GetNumWater(), 0) << "the lake";
        }
        CTerrain::Delete(cell);
      }
    EXPECT_EQ(used, (std::set<int>{1, 2, 3, 4})) << "every ground texture lies somewhere";
    // Done by hand here although the guard would do it too: the guard runs at the end of the
    // block, which is too late, as the texture set and then the resources are torn down in the
    // next lines.
    CTerrain::DestroySystem();
    CTerrainImpl::SetTextureSet(nullptr);
    textureSet.reset();  // its pictures go back before the resources are torn down
    resources->Destroy();
  }
  device.Destroy();
}

// The game tables of the demo's locale load with the build's keys: the slot grid's items with their
// icons in the archives, the sword, bow, armour and potion with their models, the drop effect and the
// item sounds, the three monsters with their names and scales.
TEST(DemoDataTest, TheGameTables) {
  ScopedCwd cwd(kDemo);
  auto packs = std::make_unique<CVornPackManager>();
  packs->SetSearchMode(true);
  for (const std::string& name : Archives(kDemo))
    ASSERT_TRUE(packs->RegisterPack(("pack/" + name).c_str(), ""));
  RegisterGraphicResourceKinds();
  RegisterModelResourceKinds();
  RegisterActorResourceKinds();
  // The table keys are state shared by the whole process. The reset brings back the build's own
  // keys, with which the demo's tables were written, whatever an earlier test has set.
  TableKeys_Reset();
  {
    CPythonResource resources;
    CLZO lzo;
    CItemManager items;
    CPythonNonPlayer mobs;
    // Standard error is captured over all seven loads, so a complaint from any of them ends up in
    // the comparison below, even when the load itself returns true.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(items.LoadItemList("locale/common/item_list.txt"));
    EXPECT_TRUE(items.LoadItemTable("locale/tr/item_proto"));
    EXPECT_TRUE(items.LoadItemDesc("locale/tr/itemdesc.txt"));
    EXPECT_TRUE(items.LoadItemScale("locale/common/item_scale.txt"));
    EXPECT_TRUE(items.LoadShiningTable("locale/common/shining_table.txt"));
    EXPECT_TRUE(mobs.LoadNonPlayerData("locale/tr/mob_proto"));
    EXPECT_TRUE(mobs.LoadMobScale("locale/common/mob_scale.txt"));
    const std::string traces = testing::internal::GetCapturedStderr();
    // The whole text is compared, so the one expected trace must be there and nothing else. The
    // 255 is the size of the record structure: a field added to TMobTable changes this line, and
    // the table's records with it.
    EXPECT_EQ(traces, "CPythonNonPlayer::LoadNonPlayerData: locale/tr/mob_proto, sizeof(TMobTable)=255\n");

    // Two of the six, 13001 and 50001, are expected to have no model; the comparison with modelled
    // also fails if one of them names a file.
    for (DWORD vnum : {11u, 2001u, 11201u, 13001u, 27001u, 50001u}) {
      SCOPED_TRACE(vnum);
      CItemData* item = nullptr;
      ASSERT_TRUE(items.GetItemDataPointer(vnum, &item));
      EXPECT_TRUE(packs->isExistInPack(item->GetIconFileName().c_str())) << item->GetIconFileName();
      EXPECT_STRNE(item->GetDescription(), "");
      // The potion's is its drop model (the demo servers' monsters drop it).
      const bool modelled = vnum == 11 || vnum == 2001 || vnum == 11201 || vnum == 27001;
      EXPECT_EQ(!item->GetModelFileName().empty(), modelled);
      if (modelled) {
        EXPECT_TRUE(packs->isExistInPack(item->GetModelFileName().c_str())) << item->GetModelFileName();
        // The model is a converted file of one model (it loads on a device).
        EXPECT_NE(item->GetModelThing(), nullptr);
        CMappedFile file;
        const void* data = nullptr;
        ASSERT_TRUE(packs->Get(file, item->GetModelFileName().c_str(), &data));
        // Reads the file with Granny straight from the archive's bytes, without the resource
        // manager, so its content is checked without loading the model on a device. The file
        // object belongs to the test and is freed after the count.
        granny_file* model = GrannyReadEntireFileFromMemory(static_cast<int32_t>(file.Size()), data);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(GrannyGetFileInfo(model)->ModelCount, 1);
        GrannyFreeFile(model);
      }
    }
    CItemData* sword = nullptr;
    ASSERT_TRUE(items.GetItemDataPointer(11, &sword));
    EXPECT_EQ(sword->GetType(), CItemData::ITEM_TYPE_WEAPON);
    EXPECT_GT(sword->GetValue(4), 0);
    EXPECT_STRNE(sword->GetItemShiningFileName(0), "");
    EXPECT_TRUE(packs->isExistInPack("icon/item/27995.tga"));
    // What a dropped item shows and the item sounds play.
    EXPECT_TRUE(packs->isExistInPack(CPythonItem::kDropEffectFileName));
    // The two tables are the client's own lists of use and drop sounds, so a sound added to either
    // must also be put into the demo's archives.
    for (const SSoundData& sound : g_vUseSoundData)
      EXPECT_TRUE(packs->isExistInPack(sound.file)) << sound.file;
    for (const SSoundData& sound : g_vDropSoundData)
      EXPECT_TRUE(packs->isExistInPack(sound.file)) << sound.file;
    for (DWORD vnum : {101u, 102u, 8001u, 20001u}) EXPECT_STRNE(mobs.GetMonsterName(vnum), "") << vnum;
    EXPECT_TRUE(mobs.IsMonsterStone(8001));
    // Starting from 0 makes a GetScale that writes nothing fail the comparison below.
    float x = 0, y = 0, z = 0;
    mobs.GetScale(102, x, y, z);
    EXPECT_EQ(x, 0.8f);
    // Items hold their icons and models as resources, so they are dropped before the resource
    // manager is.
    items.Destroy();
    resources.Destroy();
  }
  CTextFileLoader::DestroySystem();
}

// The player races of the demo hold the sword of the demo's item table in the right hand, with its trail,
// and the bow in the left hand where the race's job has one.
TEST(DemoDataTest, ThePlayerRacesHoldTheSwordAndTheBow) {
  ScopedCwd cwd(kDemo);
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  ASSERT_TRUE(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) &
              CGraphicDevice::CREATE_OK);
  {
    CVornPackManager packs;
    packs.SetSearchMode(true);
    for (const std::string& name : Archives(kDemo))
      ASSERT_TRUE(packs.RegisterPack(("pack/" + name).c_str(), ""));
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterActorResourceKinds();
    TableKeys_Reset();
    CTimer timer;  // a trail binds to its blade after an update of the body
    CPythonResource resources;
    CLZO lzo;
    CEffectManager effects;
    CFlyingManager flying;
    CRaceManager races;
    CItemManager items;
    // The list and the item table are enough to attach a weapon here; descriptions, scales and
    // shining effects are left out.
    ASSERT_TRUE(items.LoadItemList("locale/common/item_list.txt"));
    ASSERT_TRUE(items.LoadItemTable("locale/tr/item_proto"));
    for (const nerim::test::PlayerRace& player : nerim::test::GetPlayerRaceTree().races) {
      SCOPED_TRACE(player.shapeFile);
      // Player races are created by number and then filled from their shape file, whereas the
      // monsters above are found through the names in the NPC list.
      races.CreateRace(player.race);
      CRaceData* race = nullptr;
      ASSERT_TRUE(races.GetRaceDataPointer(player.race, &race));
      ASSERT_TRUE(race->LoadRaceData(player.shapeFile.c_str()));
      // The bones are registered before any weapon is attached, because a weapon part hangs on the
      // bone named for it.
      for (const auto& [part, bone] : player.bones) race->RegisterAttachingBoneName(part, bone.c_str());
      // The race tree decides what to expect of the bow: a race with a bone for the left weapon
      // must hold it there, and one without must end up with no bow in either hand.
      const bool leftHand = player.bones.count(CActorInstance::PART_WEAPON_LEFT) != 0;

      // Made anew for each race and destroyed at the end of each turn, so no actor is left when
      // the race, item and resource managers are destroyed after the loop.
      CActorInstance swordsman, archer;
      for (CActorInstance* actor : {&swordsman, &archer}) {
        // The race must be set before the shape, as the shape is chosen from that race's data, and
        // the body must be in place before a weapon can be attached to it.
        ASSERT_TRUE(actor->SetRace(player.race));
        actor->SetShape(0);
      }
      swordsman.AttachWeapon(DWORD{11}, DWORD{CActorInstance::PART_MAIN}, DWORD{CActorInstance::PART_WEAPON});
      // The bow is asked for at PART_WEAPON just like the sword, yet it is expected at
      // PART_WEAPON_LEFT: the item's own kind decides the hand, not the part the caller passes.
      archer.AttachWeapon(DWORD{2001}, DWORD{CActorInstance::PART_MAIN}, DWORD{CActorInstance::PART_WEAPON});
      // A part without a controller and a controller without a model both count as an empty hand,
      // so the lambda can be asked about any part without a null check at the call.
      auto holds = [](const CActorInstance& actor, int part) {
        const CGrannyLODController* controller = actor.GetLODControllerPointer(part);
        return controller && controller->isModelInstance();
      };
      EXPECT_TRUE(holds(swordsman, CActorInstance::PART_WEAPON));
      EXPECT_FALSE(holds(swordsman, CActorInstance::PART_WEAPON_LEFT));
      // One trace for the sword and none for the bow, as just the blade leaves a trail.
      EXPECT_EQ(swordsman.GetWeaponTraces().size(), 1u);
      EXPECT_FALSE(holds(archer, CActorInstance::PART_WEAPON));
      EXPECT_EQ(holds(archer, CActorInstance::PART_WEAPON_LEFT), leftHand);
      EXPECT_TRUE(archer.GetWeaponTraces().empty());
    }
    races.Destroy();
    items.Destroy();
    flying.Destroy();
    effects.Destroy();
    resources.Destroy();
  }
  CTextFileLoader::DestroySystem();
  // The shared deform buffer outlives the actors and managers, so it is released separately, and
  // before the device is destroyed.
  GrannyDestroySharedDeformBuffer();
  device.Destroy();
}

// The meadow's objects as the client makes them from the demo's archives: every record of every
// cell's area files creates its object (a dozen trees, the house with its attribute data and its
// lower level of detail, the fountain, the wind).
TEST(DemoDataTest, TheDemoAreasCreateEveryObject) {
  const nerim::test::world::MapBuilder meadow = nerim::test::world::DemoMap();
  ScopedCwd cwd(kDemo);
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  ASSERT_TRUE(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) &
              CGraphicDevice::CREATE_OK);
  {
    CVornPackManager packs;
    packs.SetSearchMode(true);
    // These five archives must hold all the objects need: the area files, the property files, the
    // models and trees, the sounds and the root files. An object whose file was packed elsewhere
    // would show up in the log checks.
    for (const char* name : {"maps.ipk", "Property.ipk", "tw_zone.ipk", "sound.ipk", "root.ipk"})
      ASSERT_TRUE(packs.RegisterPack((std::string("pack/") + name).c_str(), "")) << name;
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    auto resources = std::make_unique<CPythonResource>();
    CTimer timer;
    CCullingManager culling;
    CLightManager lights;
    lights.Initialize();
    CGraphicImageInstance::CreateSystem(32);
    CEffectManager effects;
    auto forest = std::make_unique<CSpeedTreeForestDirectX>();
    // Takes the device pointer from the graphics base class, so it must come after device.Create.
    forest->SetRenderingDevice(CGraphicBase::ms_lpd3dDevice);
    CPropertyManager properties;
    // The properties are read through the archives registered above. The count is compared with
    // the builder's, so one that is lost or doubled shows here before any area asks for it.
    properties.Initialize("pack/property");
    EXPECT_EQ(properties.GetPropertyCount(), meadow.properties.size());

    size_t records = 0, trees = 0, things = 0, effectCount = 0, sounds = 0;
    std::string log;
    {
      // Captured over all four cells, as an area can load and still report an object it could not
      // make; the text is searched after the loops.
      testing::internal::CaptureStderr();
      for (int cy = 0; cy < 2; ++cy)
        for (int cx = 0; cx < 2; ++cx) {
          SCOPED_TRACE(testing::Message() << "cell " << cx << ", " << cy);
          CArea* area = CArea::New();
          area->SetCoordinate(uint16_t(cx), uint16_t(cy));
          EXPECT_TRUE(area->Load(meadow.CellFolder(cx, cy).c_str()));
          // Every count is added up while the area is alive, because CArea::Delete at the end of
          // the turn takes the instances back.
          records += area->GetObjectDataVector().size();
          for (const CArea::SObjectInstance* object : area->GetObjectInstanceVector())
            EXPECT_NE(object->dwType, 0u) << "every record makes its object";
          trees += area->GetTreeInstanceVector().size();
          things += area->GetThingInstanceVector().size();
          effectCount += area->GetEffectInstanceMap().size();
          sounds += area->GetAmbienceInstanceVector().size();
          // Of all objects just the house has a thing instance, so the others are passed over. Its
          // two model instances are the full model and its lower level of detail.
          for (const CArea::SObjectInstance* object : area->GetObjectInstanceVector()) {
            if (!object->pThingInstance) continue;
            EXPECT_NE(object->pAttributeInstance, nullptr) << "the house's floor and box";
            EXPECT_EQ(object->pThingInstance->GetLODControllerPointer(0)->GetModelInstances().size(), 2u);
            float height = 0.0f;
            const D3DXVECTOR3& at = object->pThingInstance->GetPosition();
            // The object stores its position with y negated while GetObjectHeight wants it
            // positive: at.y = -3000 is asked as 3000.
            EXPECT_TRUE(object->pThingInstance->GetObjectHeight(at.x, -at.y, &height)) << "the house's floor";
          }
          CArea::Delete(area);
        }
      log = testing::internal::GetCapturedStderr();
    }
    // Searched for and not compared whole: other traces are allowed, but not one from the area
    // code or from a failed resource load.
    EXPECT_EQ(log.find("CArea::"), std::string::npos) << log;
    EXPECT_EQ(log.find("CResource::Load"), std::string::npos) << log;
    // The expected number is added up from the builder's own records, object files and ambience
    // files together, so it follows the map when objects are added. The four fixed counts below do
    // not and have to be changed by hand.
    size_t written = 0;
    for (const auto* files : {&meadow.areaData, &meadow.areaAmbienceData})
      for (const auto& [cell, file] : *files) written += file.records.size();
    EXPECT_EQ(records, written);
    EXPECT_EQ(trees, 12u);
    EXPECT_EQ(things, 1u);
    EXPECT_EQ(effectCount, 1u);
    EXPECT_EQ(sounds, 1u);

    // Everything that holds resources goes before them.
    CArea::DestroySystem();
    forest.reset();
    effects.Destroy();
    lights.Destroy();
    resources->Destroy();
  }
  // The instance pools and the deform buffer are static and outlive the managers' scope. They are
  // emptied while the device still exists, as it is destroyed last.
  CGraphicThingInstance::DestroySystem();
  CEffectInstance::DestroySystem();
  GrannyDestroySharedDeformBuffer();
  // The effects' sound scripts were read through the text loader's cache.
  CTextFileLoader::DestroySystem();
  device.Destroy();
}

// Drives CMapOutdoor itself, which keeps the cells around the player in a window of 3 by 3 slots,
// numbered row by row with the player's own cell in the middle at slot 4. Moving to another cell
// must renumber the loaded cells without dropping any.
TEST(DemoDataTest, TheDemoMapLoadsAroundTheStartAndWalksToEachCorner) {
  const nerim::test::world::MapBuilder meadow = nerim::test::world::DemoMap();
  ScopedCwd cwd(kDemo);
  nerim::test::d3d9fake::Fake fake;
  CGraphicDevice device;
  ASSERT_TRUE(device.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60) &
              CGraphicDevice::CREATE_OK);
  {
    CVornPackManager packs;
    packs.SetSearchMode(true);
    for (const char* name : {"maps.ipk", "textureset.ipk"})
      ASSERT_TRUE(packs.RegisterPack((std::string("pack/") + name).c_str(), "")) << name;
    RegisterGraphicResourceKinds();
    auto resources = std::make_unique<CPythonResource>();
    {
      // The start: global (25600, 25600), which the map takes with y negated.
      CMapOutdoor map;
      map.SetName("demo_meadow");
      ASSERT_TRUE(map.LoadProperty());
      ASSERT_TRUE(map.Load(25600, -25600, 0));
      EXPECT_EQ(map.GetEnvironmentDataName(), "d:/tolv work/environment/demo_meadow.msenv");
      // The window around cell 1, 1 reaches from 0 to 2 on both axes, but the map has just cells 0
      // and 1, so four of its nine slots are filled.
      ASSERT_EQ(map.GetTerrainVector().size(), 4u);
      ASSERT_EQ(map.GetAreaVector().size(), 4u);

      struct Corner {
        float x, y;
        int cellX, cellY;
      };
      // Four points lie 100 units inside the map's corners: the map ends at 2 * 25600 = 51200, so
      // 51100 still falls into cell 1. The step from 51100, 100 to 100, 51100 changes both cell
      // numbers in a single update.
      const Corner kCorners[] = {{25600, 25600, 1, 1},
                                 {100, 100, 0, 0},
                                 {51100, 100, 1, 0},
                                 {100, 51100, 0, 1},
                                 {51100, 51100, 1, 1}};
      for (const Corner& c : kCorners) {
        SCOPED_TRACE(testing::Message() << "at " << c.x << ", " << c.y);
        map.Update(c.x, -c.y, 0);
        // Starting at -1, which is no cell of the map, makes a call that writes nothing fail.
        int16_t x = -1, y = -1;
        map.GetCurCoordinate(&x, &y);
        EXPECT_EQ(x, c.cellX);
        EXPECT_EQ(y, c.cellY);
        // All four cells stay loaded; the slots follow the player.
        EXPECT_EQ(map.GetTerrainVector().size(), 4u);
        EXPECT_TRUE(map.GetTerrainDeleteVector().empty());
        for (int cy = 0; cy < 2; ++cy)
          for (int cx = 0; cx < 2; ++cx) {
            // The cell's offset from the player's, -1 to 1, is shifted to 0 to 2. With the player
            // in cell 1, 1, cell 0, 0 is in slot 0 + 3 * 0 = 0 and cell 1, 1 in slot 1 + 3 * 1 =
            // 4; with the player in 0, 0, cell 1, 1 moves to 2 + 3 * 2 = 8.
            const uint8_t slot = uint8_t((cx - c.cellX + 1) + 3 * (cy - c.cellY + 1));
            CTerrain* terrain = nullptr;
            CArea* area = nullptr;
            ASSERT_TRUE(map.GetTerrainPointer(slot, &terrain));
            ASSERT_TRUE(map.GetAreaPointer(slot, &area));
            uint16_t tx = 0, ty = 0;
            terrain->GetCoordinate(&tx, &ty);
            EXPECT_EQ(tx, cx);
            EXPECT_EQ(ty, cy);
            area->GetCoordinate(&tx, &ty);
            EXPECT_EQ(tx, cx);
            EXPECT_EQ(ty, cy);
          }
        const int px = int(c.x), py = int(c.y);
        // Whole division finds the cell, 51100 / 25600 = 1. The min keeps the index on the map if
        // a point on its far edge is added, where 51200 / 25600 would give 2.
        const int cellX = std::min(px / 25600, 1), cellY = std::min(py / 25600, 1);
        EXPECT_NEAR(map.GetTerrainHeight(c.x, -c.y),
                    meadow.ExpectedHeight(meadow.Cell(cellX, cellY), cellX, cellY, px, py), 1e-2);
      }
      // The start is dry ground one may walk on.
      EXPECT_FALSE(map.isAttrOn(25600, 25600, 1));
    }
    // The map's own block has ended above, so its cells and areas have given back their resources
    // by now.
    resources->Destroy();
  }
  device.Destroy();
}

// Compares three things with each other: the table built into the client, the list it is generated
// from and the files in the demo's "lib". A module added to the list must reach all three.
TEST(DemoDataTest, TheScriptLibraryMatchesTheGeneratedTable) {
  std::vector<std::string> tableNames;
  for (const SPyLibFileEntry& entry : PyLibFilesTable) {
    SCOPED_TRACE(entry.name);
    tableNames.push_back(entry.name);
    // Table names start with "./", which substr(2) cuts off: "./lib/copy.pyc" becomes
    // "lib/copy.pyc" under the demo directory.
    const std::string path = kDemo + "/" + entry.name.substr(2);
    ASSERT_TRUE(fs::is_regular_file(path));
    EXPECT_EQ(fs::file_size(path), entry.size);
    EXPECT_EQ(GetFileCRC32(path.c_str()), entry.crc);
    // The address is compared, not the content, so each name has to lead back to its own entry.
    // With a name listed twice, one of the two entries would fail.
    EXPECT_EQ(PyLibFilesTable_Find(entry.name), &entry);
  }
  EXPECT_EQ(tableNames, ListedLibraryFiles()) << "one entry per listed module, in list order";

  // Each regular file adds 1 and each folder 0. The loop above has found every entry's file, so an
  // equal count means that no further file lies in "lib" or its subfolders.
  size_t files = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kDemo + "/lib"))
    files += entry.is_regular_file();
  EXPECT_EQ(files, PyLibFilesTable.size()) << "nothing unlisted in \"lib\"";
  EXPECT_EQ(PyLibFilesTable_Find("./lib/COPY.pyc"), nullptr) << "names match exactly";
  EXPECT_EQ(PyLibFilesTable_Find("lib/copy.pyc"), nullptr);
}

TEST(DemoDataTest, FontsAndConfigurationFiles) {
  // The lower bound on the size rules out an empty or placeholder file under a font's name.
  for (const char* font :
       {"default.ttf", "tahoma.ttf", "tahomabd.ttf", "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"})
    EXPECT_GT(fs::file_size(kDemo + "/fonts/" + font), 10000u) << font;
  // Compared byte for byte with the font installed on the machine, so the test needs the
  // Liberation and Nanum packages at these system paths.
  EXPECT_EQ(ReadFile(kDemo + "/fonts/LiberationSans-Bold.ttf"),
            ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf"));
  // Hangul: the Korean code page's face is found among them, Nanum's fixed-width face under its name.
  EXPECT_EQ(ReadFile(kDemo + "/fonts/gulimche.ttf"),
            ReadFile("/usr/share/fonts/truetype/nanum/NanumGothicCoding.ttf"));
  // The font directory is a setting for the whole process; it is set back to null right after the
  // lookup so that other tests do not search the demo's fonts.
  ZibarGdi_SetFontDirectory((kDemo + "/fonts").c_str());
  EXPECT_EQ(GetFontFaceFromCodePage(949), "GulimChe");
  ZibarGdi_SetFontDirectory(nullptr);

  EXPECT_EQ(ReadFile(kDemo + "/nerim-update.cfg"), "skip=1\n") << "the updater finishes without a server";
  EXPECT_FALSE(fs::exists(kDemo + "/newpatch.exe"));
  EXPECT_FALSE(fs::exists(kDemo + "/ravok2.cfg")) << "the player's settings are the client's to write";

  ScopedCwd cwd(kDemo);
  // The file is opened by a relative name, so this part runs after the change of directory. Code
  // page 1254 is the Windows one for Turkish, which fits the "tr" locale path.
  LocaleService_LoadConfig("locale.cfg");
  EXPECT_STREQ(LocaleService_GetLocalePath(), "locale/tr");
  EXPECT_EQ(LocaleService_GetCodePage(), 1254u);
}

// The client's interpreter in the demo directory: the start-up script runs from the root archive
// with the modules that exist, and the compiled library imports.
// The start-up script itself runs in the client (ClientRunTest); here the archives hold it and the
// library imports from "lib".
TEST(DemoDataTest, TheArchivesHoldTheStartUpScriptAndTheLibraryImports) {
  // The log goes to a temporary directory, which leaves the demo directory unchanged.
  TempDir out;
  const std::string log = out.file("stderr.txt");
  // Runs in a child process because the interpreter, the redirected stderr and the changed
  // directory would otherwise stay with the tests that follow. The codes 10 to 14 each name the
  // step that failed, and the parent prints the log along with them.
  const nerim::test::ChildResult r = nerim::test::RunInChild([&] {
    if (!std::freopen(log.c_str(), "w", stderr) || chdir(kDemo.c_str()) != 0) return 10;
    CVornPackManager packs;
    packs.SetSearchMode(true);
    for (const std::string& name : Archives(kDemo))
      if (!packs.RegisterPack(("pack/" + name).c_str(), "")) return 11;
    // Both flags are read when Python starts up, so they must be set before host.Create. They skip
    // the site module and ignore variables such as PYTHONPATH, which could otherwise let modules
    // of the machine's own Python stand in for the demo's.
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    CPythonLauncher host;
    if (!host.Create("vorn.python")) return 12;
    if (!packs.isExistInPack("system.py")) return 13;
    // Writing bytecode is turned off before the other imports, so that no new files appear in the
    // demo directory. The check of __file__ proves that the module came from "lib" and not from an
    // installed Python. The last line encodes U+00E7 to the single byte E7, which needs the cp1254
    // codec to work and not just to import.
    const char* imports =
        "import sys\n"
        "sys.dont_write_bytecode = True\n"
        "import os, re, codecs, random, encodings.cp1254\n"
        "assert sys.modules['re'].__file__ == 'lib/re.pyc', sys.modules['re'].__file__\n"
        "assert u'\\xe7'.encode('cp1254') == '\\xe7'\n";
    if (!host.RunMemoryTextFile("imports", std::strlen(imports), imports)) return 14;
    // Pushes out buffered text, so the parent finds it in the log however the child process ends.
    std::fflush(stderr);
    return 0;
  });
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 0) << ReadFile(log);
}

// The variant differs from the demo in known places, and each is checked against what the client
// would compare it with: the set of archives and the library table's sizes and checksums.
TEST(DemoDataTest, TheVariantHasEveryDamageAskedFor) {
  const std::set<std::string> archives = Archives(kVariant);
  EXPECT_FALSE(archives.count("sound.ipk"));
  EXPECT_TRUE(archives.count("extra.ipk"));
  // Still 46: one listed archive is gone and one extra has been added, so the count alone would
  // not show the change.
  EXPECT_EQ(archives.size(), 46u);
  {
    ScopedCwd cwd(kVariant);
    auto packs = std::make_unique<CVornPackManager>();
    EXPECT_TRUE(packs->RegisterPack("pack/extra.ipk", ""));
  }
  EXPECT_TRUE(fs::exists(kVariant + "/newpatch.exe"));

  // Two kinds of damage for two kinds of check: this file is one byte too long, so its size gives
  // it away, while the next one has the right size and differs just in its checksum.
  const SPyLibFileEntry* grown = PyLibFilesTable_Find("./lib/copy.pyc");
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(fs::file_size(kVariant + "/lib/copy.pyc"), grown->size + 1);
  const SPyLibFileEntry* changed = PyLibFilesTable_Find("./lib/encodings/cp1254.pyc");
  ASSERT_NE(changed, nullptr);
  const std::string path = kVariant + "/lib/encodings/cp1254.pyc";
  EXPECT_EQ(fs::file_size(path), changed->size);
  EXPECT_NE(GetFileCRC32(path.c_str()), changed->crc);
}

// First the refusals, which must leave no trace, then a run into a new directory, and last a
// second run over that directory after some files have been changed, removed or added.
TEST(DemoDataTest, TheToolRefusesBadRequestsWholeAndKeepsThePlayersFiles) {
  TempDir dest;
  // Serves two of the cases below: it has a script but no system.py, and it has no fonts either.
  TempDir noSystem;
  noSystem.write("other.py", "pass\n");
  TempDir emptySystem;
  emptySystem.write("system.py", "");
  struct Case {
    const char* name;
    std::string arguments;
  };
  const Case kCases[] = {
      {"an unknown archive to leave out", "--without-archive nosuch.ipk"},
      {"a listed archive as an extra one", "--extra-archive tw_pc.ipk"},
      {"the root archive as an extra one", "--extra-archive root.ipk"},
      {"an extra archive outside pack", "--extra-archive ../x.ipk"},
      {"scripts without system.py", "--scripts " + noSystem.path()},
      {"an empty script", "--scripts " + emptySystem.path()},
      {"a library file that is not there", "--lib-wrong-crc nosuch.pyc"},
      {"a library path outside lib", "--lib-wrong-size ../locale.cfg"},
      {"no fonts", "--font-dir " + noSystem.path()},
      {"no destination", ""},
  };
  // All cases share one destination that does not exist yet. This lets each check that nothing was
  // created, and it leaves the path unused for the good run after the loop.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The destination is the last argument. The case with empty arguments leaves it out, so the
    // tool is started with nothing at all.
    EXPECT_NE(RunTool(c.arguments + (c.arguments.empty() ? "" : " " + dest.file("data"))), 0);
    EXPECT_FALSE(fs::exists(dest.file("data"))) << "refused before anything is written";
  }

  const std::string data = dest.file("data");
  ASSERT_EQ(RunTool(data), 0);
  // Prepares both sides of the rule. A missing archive and a damaged library file must be made
  // again, while the edited updater configuration, the client's settings and the user folder must
  // survive.
  std::filesystem::remove(data + "/pack/maps.ipk");
  fs::create_directories(data + "/UserData/config");
  const std::string mine = "skip=0\nserver=https://example.org/patch/\n";
  // Each stream is a temporary that closes at the end of its statement, so the text is on disk
  // before the tool starts again.
  std::ofstream(data + "/nerim-update.cfg", std::ios::trunc) << mine;
  std::ofstream(data + "/ravok2.cfg") << "WIDTH\t\t\t\t\t\t800\n";
  std::ofstream(data + "/lib/encodings/cp1254.pyc", std::ios::trunc) << "damaged";
  ASSERT_EQ(RunTool(data), 0);
  EXPECT_TRUE(fs::exists(data + "/pack/maps.ipk")) << "generated files come back";
  // The damaged file held 7 bytes, so the size from the table shows that it was written anew
  // although a file of that name was already there.
  EXPECT_EQ(fs::file_size(data + "/lib/encodings/cp1254.pyc"),
            PyLibFilesTable_Find("./lib/encodings/cp1254.pyc")->size);
  // The tool does write this file into a new directory, as the demo's own copy shows, but here it
  // has to leave the existing one with its changed text.
  EXPECT_EQ(ReadFile(data + "/nerim-update.cfg"), mine);
  EXPECT_EQ(ReadFile(data + "/ravok2.cfg"), "WIDTH\t\t\t\t\t\t800\n");
  EXPECT_TRUE(fs::is_directory(data + "/UserData/config"));
}

}  // namespace
