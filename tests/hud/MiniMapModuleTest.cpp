// The miniMap module from Python 2.7 over the minimap's world: its 29 methods and nine constants, the
// result formats with world positions in hundreds toward zero, the answers for nothing found and off
// the outdoor map, guild areas asked with any script number, and bad calls, logged, that answer None
// and change nothing.
#include <gtest/gtest.h>

#include <string>

#include "FakeD3D9.h"
#include "HudScripts.h"
#include "MiniMapTestBase.h"
#include "PythonBackground.h"
#include "ScriptWorld.h"

namespace nerim::test::hud {
namespace {

// Python statements run in the shared script interpreter, while the C++ accessors of MiniMapTest
// look at the same minimap from the other side. A test can therefore set a value through one and
// check it through the other.
class MiniMapModuleTest : public MiniMapTest {
 protected:
  // The base SetUp comes first because it builds the world that Update uses. The update hands the
  // minimap the main character's position before a script asks for anything.
  void SetUp() override {
    MiniMapTest::SetUp();
    ASSERT_TRUE(Run("import miniMap"));
    world().Update();
  }
  static bool Run(const std::string& code) { return ScriptWorld::Get().Run(code); }
  // Answers are compared as Python's text, so a wrong type shows as well as a wrong value: 1 and
  // 1.0 differ.
  static std::string Eval(const std::string& expression) { return ScriptWorld::Get().Eval(expression); }
};

TEST_F(MiniMapModuleTest, TheMethodsAndConstantsAreThere) {
  // The module's own entries such as __name__ aren't callable, so they don't count. Adding or
  // removing a method means changing this number.
  EXPECT_EQ(Eval("len([n for n in dir(miniMap) if callable(getattr(miniMap, n))])"), "29");
  EXPECT_EQ(Eval("[getattr(miniMap, 'TYPE_' + n) for n in ('OPC', 'OPCPVP', 'OPCPVPSELF', 'NPC', 'MONSTER', "
                 "'WARP', 'WAYPOINT', 'PARTY', 'EMPIRE')]"),
            "[0, 1, 2, 3, 4, 5, 6, 7, 8]");
}

TEST_F(MiniMapModuleTest, PickingReportsHundredsTowardZero) {
  EXPECT_EQ(Eval("miniMap.GetInfo(200.0, 200.0)"), "(0, '', 0, 0, 0)") << "outside the circle";
  // The main character at x 12345 (terrain 0): picked at the middle.
  MiniMapWorld::Place(world().Main(), 12345.0f, 38499.9f);
  // GetInfo answers from the state of the last update, so the move needs one before the pick. By
  // cutting, 12345 / 100 gives 123 and 38499.9 / 100 gives 384; rounding would give 385.
  world().Update();
  const DWORD colour = CPythonMiniMap::PackColour(world().Main()->GetNameColor());
  EXPECT_EQ(Eval("miniMap.GetInfo(64.0, 64.0)"), "(1, 'hero', 123, 384, " + std::to_string(colour) + ")");
  EXPECT_EQ(Eval("miniMap.isShow()"), "0");
  ASSERT_TRUE(Run("miniMap.Show()"));
  EXPECT_EQ(Eval("miniMap.isShow()"), "1");
}

TEST_F(MiniMapModuleTest, TheAtlasAnswersAndItsSize) {
  // The marks that came with the map go first, so the boss registered next is the one found at its
  // place.
  minimap().ClearAtlasMarkInfo();
  // The atlas has 300 units to a pixel across and 400 down. The script gets the position in
  // hundreds: 30050 becomes 300 and 40099 becomes 400. The value 0xFFFFFFFF comes back as -1.
  minimap().RegisterAtlasMarkBoss(0, "Chief", 30050, 40099, characters::kBossRace, 0xFFFFFFFF);
  EXPECT_EQ(Eval("miniMap.GetAtlasSize()"), "(1, 256, 192)");
  EXPECT_EQ(Eval("miniMap.IsAtlas()"), "1");
  // A boss at atlas (100.17, 100.25), its value in the format's signed int.
  EXPECT_EQ(Eval("miniMap.GetAtlasInfo(100.0, 100.0)"),
            "(1, 'Chief', 300, 400, " +
                std::to_string(CPythonMiniMap::PackColour(CInstanceBase::GetIndexedNameColor(0))) +
                ", 0, -1, 1)");
  // A miss still gives all eight fields, so a script can unpack the answer before it looks at the
  // leading 0.
  EXPECT_EQ(Eval("miniMap.GetAtlasInfo(1.0, 1.0)"), "(0, '', 0, 0, 0, 0, 0, 0)");
  ASSERT_TRUE(
      Run("miniMap.AddWayPoint(9, 3000.0, 4000.0, 'Well')\nminiMap.AddWayPoint(9, 1.0, 1.0, 'Other')"));
  // Both calls used id 9. The first one holds: the second adds no point and doesn't rename the one
  // that is there.
  ASSERT_EQ(minimap().GetWayPoints().size(), 1u);
  EXPECT_EQ(minimap().GetWayPoints()[0].type, CPythonMiniMap::TYPE_WAYPOINT);
  EXPECT_EQ(minimap().GetWayPoints()[0].name, "Well");
  ASSERT_TRUE(Run("miniMap.RemoveWayPoint(9)"));
  EXPECT_TRUE(minimap().GetWayPoints().empty());
  EXPECT_EQ(Eval("miniMap.isShowAtlas()"), "0");
  ASSERT_TRUE(Run("miniMap.ShowAtlas()"));
  EXPECT_EQ(Eval("miniMap.isShowAtlas()"), "1");

  // Off the outdoor map.
  world().world().background().Destroy();
  EXPECT_EQ(Eval("miniMap.GetAtlasSize()"), "(0, 0, 0)");
  // With no map loaded these calls have nothing to work on and just have to return; their result
  // isn't read.
  ScriptWorld::Get().Run("miniMap.UpdateAtlas()\nminiMap.RenderAtlas(0.0, 0.0)\nminiMap.Update(1.0, 1.0)");
  // The capture starts after the calls above, so the text holds only what LoadAtlas logs. For the
  // script the call still succeeds, and the failure appears in the log alone.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(Run("miniMap.LoadAtlas()"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("CPythonMiniMap::Instance().LoadAtlas() Failed"),
            std::string::npos);
}

TEST_F(MiniMapModuleTest, GuildAreasForAnyScriptNumber) {
  // The area starts at -100 and is 1100 wide and high, so its far edges are at 1000 and count as
  // inside. 1000.5 is cut to 1000 and hits, 1001 misses. Negative positions answer -1 although the
  // area reaches below zero. 4294967296 is 2 to the 32nd, which would wrap to 0 and hit if it were
  // simply cut to 32 bits.
  minimap().RegisterGuildArea(1, 41, -100, -100, 1100, 1100);
  struct Case {
    const char* args;
    const char* result;
  } kCases[] = {
      {"500.0, 500.0", "41"},      {"1000.0, 1000.0", "41"}, {"1000.5, 1000.0", "41"},
      {"1001.0, 0.0", "-1"},       {"-1.0, 5.0", "-1"},      {"float('nan'), 5.0", "-1"},
      {"5.0, 4294967296.0", "-1"}, {"1e30, 1e30", "-1"},     {"float('-inf'), 0.0", "-1"},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(Eval(std::string("miniMap.GetGuildAreaID(") + c.args + ")"), c.result) << c.args;
}

// The minimap's state that the module's calls set, to tell that a call changed nothing.
std::string Snapshot(CPythonMiniMap& minimap) {
  // A new setter in the module needs its value added here, or the bad-call test can't notice that
  // it changed.
  std::string text;
  for (float value : {minimap.GetScale(), minimap.GetScaleTarget(), minimap.GetWidth(), minimap.GetHeight(),
                      minimap.GetCenterX(), minimap.GetCenterY(), minimap.GetScreenX(), minimap.GetScreenY(),
                      minimap.GetAtlasScreenX(), minimap.GetAtlasScreenY(), minimap.GetAutoHuntRange()})
    text += std::to_string(value) + " ";
  text += std::to_string(minimap.IsAutoHuntRangeVisible()) + " " +
          std::to_string(minimap.GetWayPoints().size()) + " " +
          (minimap.GetAtlasWindow() ? "window" : "no window");
  return text;
}

// Every method that reads arguments, called with one missing and with one of the wrong type: the
// error is logged with the method's name, the script gets None with nothing left pending, and nothing
// changes (the other fifteen read nothing).
TEST_F(MiniMapModuleTest, ABadCallIsLoggedAndAnswersNone) {
  struct Row {
    const char* method;
    const char* args;
  };
  // Fourteen methods appear here; with the fifteen that read nothing they make the 29 counted in
  // the first test. AddWayPoint has a row for a bad first argument and one for a bad last, since
  // the earlier arguments are good by the time the name is read.
  const Row kRows[] = {
      {"SetScale", ""},
      {"SetScale", "'x'"},
      {"SetMiniMapSize", "1.0"},
      {"SetMiniMapSize", "1.0, 'tall'"},
      {"SetCenterPosition", ""},
      {"SetCenterPosition", "None, 2.0"},
      {"Update", "1.0"},
      {"Update", "[1], 2.0"},
      {"Render", ""},
      {"Render", "u'10', 10.0"},
      {"GetInfo", "1.0"},
      {"GetInfo", "'a', 'b'"},
      {"RenderAtlas", "5.0"},
      {"RenderAtlas", "5.0, {}"},
      {"GetAtlasInfo", ""},
      {"GetAtlasInfo", "1.0, None"},
      {"AddWayPoint", "1, 2.0, 3.0"},
      {"AddWayPoint", "'1', 2.0, 3.0, 'name'"},
      {"AddWayPoint", "1, 2.0, 3.0, 5"},
      {"RemoveWayPoint", ""},
      {"RemoveWayPoint", "None"},
      {"RegisterAtlasWindow", ""},
      {"GetGuildAreaID", "1.0"},
      {"GetGuildAreaID", "1.0, 'y'"},
      {"SetAutoHuntRangeStatus", ""},
      {"SetAutoHuntRangeStatus", "'on'"},
      {"SetAutoHuntRange", ""},
      {"SetAutoHuntRange", "'far'"},
  };
  // Both views are shown first so that Render and RenderAtlas would have something to draw. With
  // them hidden, an empty draw list would prove nothing.
  minimap().ShowAtlas();
  minimap().Show();
  const std::string before = Snapshot(minimap());
  d3d9fake::Fake& fake = *world().world().fake();
  for (const Row& row : kRows) {
    const std::string call = std::string("miniMap.") + row.method + "(" + row.args + ")";
    SCOPED_TRACE(call);
    // The draw list is emptied for each row, so a draw found below belongs to this call.
    fake.ClearCalls();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Eval(call), "None");
    const std::string log = testing::internal::GetCapturedStderr();
    // An error left pending in the interpreter would surface later in some unrelated call.
    EXPECT_EQ(PyErr_Occurred(), nullptr);
    EXPECT_NE(
        log.find(std::string("miniMap.") + row.method + ": an argument is missing or of the wrong type"),
        std::string::npos)
        << log;
    EXPECT_TRUE(fake.draws().empty());
  }
  // One comparison covers all rows, because a change made by any of them would still be there.
  EXPECT_EQ(Snapshot(minimap()), before);

  // Good calls do what they say.
  ASSERT_TRUE(
      Run("miniMap.SetAutoHuntRange(250.0)\nminiMap.SetAutoHuntRangeStatus(1)\nminiMap.SetScale(3.0)"));
  // The stored range is the given one plus 100.
  EXPECT_EQ(minimap().GetAutoHuntRange(), 350.0f);
  EXPECT_TRUE(minimap().IsAutoHuntRangeVisible());
  EXPECT_EQ(minimap().GetScale(), 3.0f);
  ASSERT_TRUE(Run("miniMap.ScaleDown()\nminiMap.SetMiniMapSize(100.0, 90.0)"));
  // After a scale of 3.0, one step down aims at 1.0 and not at the half, 1.5.
  EXPECT_EQ(minimap().GetScaleTarget(), 1.0f);
  EXPECT_EQ(minimap().GetWidth(), 100.0f);
}

TEST_F(MiniMapModuleTest, TheAtlasWindowIsHeldWeakly) {
  ASSERT_TRUE(Run("atlas_window = AtlasWindow()\nminiMap.RegisterAtlasWindow(atlas_window)"));
  // Drops the calls recorded so far, so that the next list holds only what OpenAtlasWindow causes.
  TakeWindowCalls();
  minimap().OpenAtlasWindow();
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"atlas.Show()"}));
  // The script's name was the last reference. Had the minimap taken one of its own, the window
  // would live on and GetAtlasWindow would still return it.
  ASSERT_TRUE(Run("del atlas_window"));
  EXPECT_EQ(minimap().GetAtlasWindow(), nullptr);
  minimap().OpenAtlasWindow();
  EXPECT_TRUE(TakeWindowCalls().empty());
  // Unregistering must also work when the window is already gone. The mark's width afterwards
  // shows that Create loaded the artwork again after Destroy.
  ASSERT_TRUE(Run("miniMap.UnregisterAtlasWindow()\nminiMap.Destroy()\nminiMap.Create()"));
  EXPECT_EQ(minimap().GetMarkImage().GetWidth(), minimap_art::kMarkSize);
}

}  // namespace
}  // namespace nerim::test::hud
