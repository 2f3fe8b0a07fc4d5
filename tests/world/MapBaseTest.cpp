// The map base: its property file "MapProperty.txt" (the kinds, the refusals with their messages and
// the kind kept, the parent map name emptied for a map that names none), drawing only while ready,
// and the environment record hooks.
#include <gtest/gtest.h>

#include <string>

#include "EnvironmentData.h"
#include "MapBase.h"
#include "WorldScene.h"
#include "writers/WorldFileWriters.h"

namespace {

using nerim::test::CapturedLog;
using nerim::test::WorldScene;
namespace w = nerim::test::world;

// A map kind that counts what the base calls.
class CountingMap : public CMapBase {
 public:
  bool Initialize() override { return true; }
  bool Destroy() override { return true; }
  bool Load(float, float, float) override { return true; }
  bool Update(float, float, float) override { return true; }
  void UpdateAroundAmbience(float, float, float) override {}
  float GetHeight(float, float) override { return 0.0f; }
  void OnBeginEnvironment() override {}
  void ApplyLight(DWORD, const D3DLIGHT9&) override {}

  // Each counter goes up once per hook call, so a test can tell a call the base held back from one
  // it passed on.
  int renders = 0, sets = 0, resets = 0;

 protected:
  void OnRender() override { ++renders; }
  void OnSetEnvironmentDataPtr() override { ++sets; }
  void OnResetEnvironmentDataPtr() override { ++resets; }
};

TEST(MapBaseTest, ThePropertyFileGivesTheKindOrItsRefusal) {
  WorldScene scene;
  struct Case {
    const char* name;
    std::optional<w::MapPropertyFile> file;  // none: no file
    bool loads;
    int type;             // from MAPTYPE_INDOOR before the read
    const char* message;  // after "CMapBase::LoadProperty(FileName=field\MapProperty.txt) - "
  };
  // An argument left empty leaves that entry out of the written file, which is how the two FIND
  // refusals are produced.
  auto file = [](std::optional<std::string> script, std::optional<std::string> type) {
    w::MapPropertyFile f;
    f.scriptType = std::move(script);
    f.mapType = std::move(type);
    return std::optional<w::MapPropertyFile>(f);
  };
  const Case kCases[] = {
      {"outdoor", file("MapProperty", "Outdoor"), true, CMapBase::MAPTYPE_OUTDOOR, nullptr},
      {"indoor", file("MapProperty", "Indoor"), true, CMapBase::MAPTYPE_INDOOR, nullptr},
      {"invalid loads as outdoor", file("MapProperty", "Invalid"), true, CMapBase::MAPTYPE_OUTDOOR, nullptr},
      {"another kind keeps the kind", file("MapProperty", "Cave"), true, CMapBase::MAPTYPE_INDOOR, nullptr},
      {"no file", std::nullopt, false, CMapBase::MAPTYPE_INDOOR,
       "LoadMultipleTextData ERROR File not found."},
      {"no script type", file(std::nullopt, "Outdoor"), false, CMapBase::MAPTYPE_INDOOR,
       "FIND 'scripttype' - FAILED"},
      {"no map type", file("MapProperty", std::nullopt), false, CMapBase::MAPTYPE_INDOOR,
       "FIND 'maptype' - FAILED"},
      {"another script type", file("mapproperty", "Outdoor"), false, CMapBase::MAPTYPE_INDOOR,
       "Resourse Type ERROR"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // All rows share one scene folder, so the row without a file writes an empty one and then
    // removes it; the file of the row before cannot be read by mistake.
    scene.dir().write("field/MapProperty.txt", c.file ? w::WriteMapProperty(*c.file) : "");
    if (!c.file) std::remove(scene.dir().file("field/MapProperty.txt").c_str());
    CountingMap map;
    map.SetName("field");
    // Starting from indoor shows which rows write the kind. Outdoor and Invalid must move it,
    // while Cave and the refusals must leave it: script type "mapproperty" is refused and stays
    // indoor although its map type "Outdoor" is valid.
    map.SetType(CMapBase::MAPTYPE_INDOOR);
    bool loaded = false;
    const std::string log = CapturedLog([&] { loaded = map.LoadProperty(); });
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(map.GetType(), c.type);
    // A row with a message needs that text in the log. A row without one looks for the bare
    // prefix, and the comparison below then demands that it is absent, so a successful load must
    // log nothing under this name.
    const std::string expected =
        c.message ? std::string("CMapBase::LoadProperty(FileName=field\\MapProperty.txt) - ") + c.message
                  : std::string("CMapBase::LoadProperty");
    EXPECT_EQ(log.find(expected) != std::string::npos, c.message != nullptr) << log;
  }
}

TEST(MapBaseTest, AMapWithoutAParentNameReadsItsOwnFolder) {
  WorldScene scene;
  w::MapPropertyFile child;
  child.parentMapName = "field";
  scene.dir().write("field_copy/MapProperty.txt", w::WriteMapProperty(child));
  scene.dir().write("town/MapProperty.txt", w::WriteMapProperty(w::MapPropertyFile{}));

  CountingMap map;
  map.SetName("field_copy");
  ASSERT_TRUE(map.LoadProperty());
  EXPECT_EQ(map.GetParentMapName(), "field");

  // Clear empties the name and resets the kind but leaves the parent, so a name has to be set
  // again before the next LoadProperty, and it is that read which replaces the parent.
  map.Clear();
  EXPECT_EQ(map.GetParentMapName(), "field") << "Clear keeps it until the next property file";
  EXPECT_TRUE(map.GetName().empty());
  EXPECT_EQ(map.GetType(), CMapBase::MAPTYPE_INVALID);

  map.SetName("town");
  ASSERT_TRUE(map.LoadProperty());
  EXPECT_EQ(map.GetParentMapName(), "") << "the previous map's parent does not carry over";
}

TEST(MapBaseTest, DrawsOnlyWhileReadyAndHandsOnTheEnvironment) {
  CountingMap map;
  // Neither Enter nor Leave has run yet, so this call must stop in the base and not reach
  // OnRender.
  map.Render();
  EXPECT_EQ(map.renders, 0);
  EXPECT_TRUE(map.Enter());
  EXPECT_TRUE(map.IsReady());
  map.Render();
  EXPECT_EQ(map.renders, 1);
  EXPECT_TRUE(map.Leave());
  map.Render();
  EXPECT_EQ(map.renders, 1);

  SEnvironmentData a, b;
  map.SetEnvironmentDataPtr(&a);
  EXPECT_EQ(map.GetEnvironmentDataPtr(), &a);
  // Set and Reset both replace the stored pointer, here from a to b, but each one calls its own
  // hook, so both counters end at 1.
  map.ResetEnvironmentDataPtr(&b);
  EXPECT_EQ(map.GetEnvironmentDataPtr(), &b);
  EXPECT_EQ(map.sets, 1);
  EXPECT_EQ(map.resets, 1);
}

}  // namespace
