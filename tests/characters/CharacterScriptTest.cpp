// The modules chr, chrmgr and nonplayer from Python 2.7 scripts over a real character manager on the
// characters fixture: creation with and without a description, rotations, the answers for VIDs that are
// not there, the race methods with and without a selected race, the motion percentages, point effects
// on the player's own character, the monster table by name, by vnum and by VID, and a preview that
// outlives chr.Destroy.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CharacterManagerTestBase.h"
#include "FakeD3D9.h"
#include "PythonCharacterManagerModule.h"
#include "PythonCharacterModule.h"
#include "PythonNonPlayerModule.h"
#include "PythonGraphic.h"
#include "PythonRenderTargetModule.h"
#include "PythonWindowManagerModule.h"
#include "RaceManager.h"
#include "RenderTargetManager.h"
#include "ScriptWorld.h"

namespace nerim::test::characters {

namespace character_script_test {

[[maybe_unused]] const bool kInstalled = ScriptWorld::Install({.prepare = nullptr, .modules = [] {
                                                                 initchr();
                                                                 initchrmgr();
                                                                 initNonPlayer();
                                                                 // The render-target tests' modules.
                                                                 initwndMgr();
                                                                 initRenderTarget();
                                                               }});

}  // namespace character_script_test

class CharacterScriptTest : public CharacterManagerTest {
 protected:
  void SetUp() override {
    CharacterManagerTest::SetUp();
    ASSERT_TRUE(Run("import chr, chrmgr, nonplayer"));
  }
  static bool Run(const std::string& code) { return ScriptWorld::Get().Run(code); }
  // repr() of the expression's value, "TypeError" when it raises one.
  static std::string Call(const std::string& expression) {
    if (!Run("try:\n    r = repr(" + expression + ")\nexcept TypeError:\n    r = 'TypeError'\n"))
      return "<failed>";
    return ScriptWorld::Get().Eval("r");
  }
};

TEST_F(CharacterScriptTest, CreationRegistersAloneOrCreatesFromTheDescription) {
  EXPECT_EQ(Call("chr.CreateInstance(5)"), "None");
  EXPECT_EQ(Call("chr.CreateInstance(6, {})"), "None");
  EXPECT_EQ(Call("chr.CreateInstance(7, {'horse': 'no'})"), "None");
  ASSERT_NE(manager().GetInstancePtr(5), nullptr) << "registered";
  ASSERT_NE(manager().GetInstancePtr(6), nullptr);
  EXPECT_EQ(manager().GetInstancePtr(7), nullptr) << "a description of the wrong kind makes nothing";
  // Only the described one is a character; the bare one has no name and draws nothing.
  EXPECT_EQ(Call("chr.GetNameByVID(5)"), "''");
  EXPECT_EQ(Call("chr.GetNameByVID(6)"), "'NONAME'");
  EXPECT_EQ(manager().GetInstancePtr(6)->GetRace(), 0u);
  Frames(3, true);

  // The selection: rotations turn half round on the way in and back on the way out.
  ASSERT_TRUE(Run("chr.SelectInstance(6)\nchr.SetRotation(0)"));
  EXPECT_EQ(Call("chr.GetRotation()"), "180.0");
  EXPECT_EQ(Call("chr.GetRace()"), "0");
}

TEST_F(CharacterScriptTest, CallsWithoutSelectionOrCharacterAnswerTheirDefaults) {
  // Nothing selected yet: the selection's rows do nothing and answer their defaults.
  ASSERT_EQ(manager().GetSelectedInstancePtr(), nullptr);
  Create(CharacterWorld::Monster(2, kMonsterRace, 100, 0));
  struct Case {
    const char* call;
    const char* answer;
  };
  const Case kCases[] = {
      {"chr.SetDirection(3)", "None"},
      {"chr.GetRotation()", "0.0"},
      {"chr.GetName()", "0"},
      {"chr.GetNameByVID(99)", "'None'"},
      {"chr.GetVirtualNumber(99)", "6"},
      {"chr.GetInstanceType(99)", "6"},
      {"chr.GetGuildID(99)", "0"},
      {"chr.GetProjectPosition(99, 0)", "(-100, -100)"},
      {"chr.IsAffect(2, 64)", "0"},
      {"chr.IsAffect(2, -1)", "0"},
      {"chr.RaceToSex(9)", "0"},
      {"chr.RaceToSex(7)", "1"},
      {"chr.RaceToJob(9)", "1"},
      {"chr.GetNameByVID('two')", "None"},  // a wrongly typed argument answers None
      {"chrmgr.GetVIDInfo('two')", "TypeError"},
      {"chrmgr.ShowPointEffect(1)", "TypeError"},
      {"nonplayer.GetLevelByVID(99)", "-1"},
      {"nonplayer.GetVnumByVID(99)", "-1"},
      {"nonplayer.GetLevelByVID('two')", "None"},
      {"nonplayer.GetMobsByName(3)", "TypeError"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;
  EXPECT_EQ(manager().GetSelectedInstancePtr(), nullptr);
}

TEST_F(CharacterScriptTest, RaceMethodsNeedASelectedRace) {
  CRaceManager& races = CRaceManager::Instance();
  // The fixture's world selects no race.
  ASSERT_EQ(races.GetSelectedRaceDataPointer(), nullptr);
  const std::string log = Traced([] { EXPECT_EQ(Call("chrmgr.RegisterMotionMode(1)"), "None"); });
  EXPECT_NE(log.find("RaceData has not selected!"), std::string::npos) << log;

  ASSERT_TRUE(
      Run("chrmgr.CreateRace(500)\nchrmgr.SelectRace(500)\nchrmgr.RegisterMotionMode(1)\n"
          "chrmgr.SetPathName('d:/tolv work/character/fixture/motion/')\n"));  // the fixture's motions
  CRaceData* race = races.GetSelectedRaceDataPointer();
  ASSERT_NE(race, nullptr);
  // The percentage is at most 100, and a negative one read as unsigned is more.
  struct Case {
    const char* arguments;
    int percentage;
  };
  const Case kCases[] = {{"", 0}, {", 150", 100}, {", -1", 100}, {", 40", 40}};
  for (const Case& c : kCases) {
    ASSERT_EQ(Call(std::string("chrmgr.RegisterMotionData(1, 1, 'wait.msa'") + c.arguments + ")"), "None");
    const CRaceData::TMotionVector* motions = nullptr;
    ASSERT_TRUE(race->GetMotionVectorPointer(1, 1, &motions)) << c.arguments;
    EXPECT_EQ(motions->back().byPercentage, c.percentage) << c.arguments;
  }
  EXPECT_EQ(Call("chrmgr.RegisterMotionData(1, 1)"), "TypeError");
}

TEST_F(CharacterScriptTest, VIDsOfTheManagerFromTheScripts) {
  CInstanceBase* main = CreateMain(CharacterWorld::Player(1, 0, 0));
  Create(CharacterWorld::Monster(2, kMonsterRace, 100, 0));
  Create(CharacterWorld::Monster(3, kMonsterRace, 200, 0));
  manager().DeleteInstanceByFade(3);
  EXPECT_EQ(Call("chrmgr.GetMainVID()"), "1");
  EXPECT_EQ(Call("chrmgr.GetVIDInfo(3)"), "'VID 3 (isRegistered=0, isAlive=0, isDead=1) '");
  EXPECT_EQ(Call("chrmgr.GetVIDInfo(8)"), "'VID 8 (isRegistered=0, isAlive=0, isDead=0) '");
  const std::string alive = Call("chrmgr.GetVIDInfo(2)");
  EXPECT_EQ(alive.rfind("'VID 2 (isRegistered=1, isAlive=1, isDead=0) pos=(", 0), 0u) << alive;

  // A negative VID is the player's own character.
  const size_t before = world().AttachedEffectTypes(*main).size();
  EXPECT_EQ(Call("chrmgr.ShowPointEffect(-5, 1)"), "None");
  EXPECT_EQ(world().AttachedEffectTypes(*main).size(), before + 1);

  // The direction lines go on and off again.
  const bool lineBefore = CActorInstance::IsDirLine();
  ASSERT_TRUE(Run("chrmgr.ToggleDirectionLine()"));
  EXPECT_EQ(CActorInstance::IsDirLine(), !lineBefore);
  ASSERT_TRUE(Run("chrmgr.ToggleDirectionLine()"));
  EXPECT_EQ(CActorInstance::IsDirLine(), lineBefore);
}

TEST_F(CharacterScriptTest, TheMonsterTableByNameVnumAndVID) {
  Create(CharacterWorld::Monster(2, kMonsterRace, 100, 0));
  Create(CharacterWorld::Player(4, 200, 0));
  struct Case {
    const char* call;
    const char* answer;
  };
  const Case kCases[] = {
      // Monsters and stones, in vnum order, by the start of the lowered name as given.
      {"nonplayer.GetMobsByName('')", "[101, 102, 103, 8001, 20101]"},
      {"nonplayer.GetMobsByName('w')", "[101]"},
      {"nonplayer.GetMobsByName('W')", "[]"},
      {"nonplayer.GetMobsByName('st')", "[8001]"},
      {"nonplayer.GetMobsByName('helper')", "[]"},  // an NPC
      {"nonplayer.GetMonsterName(101)", "'Wolf'"},
      {"nonplayer.GetMonsterLevel(101)", "5"},
      {"nonplayer.GetMonsterLevel(4242)", "0"},
      {"nonplayer.GetResist(101, 11)", "0"},
      // By VID: the race's record; a player has a race but no record.
      {"nonplayer.GetLevelByVID(2)", "5"},
      {"nonplayer.GetRaceNumByVID(2)", "101"},
      {"nonplayer.GetLevelByVID(4)", "-1"},
      {"nonplayer.GetVnumByVID(4)", "0"},
      {"nonplayer.GetEventTypeByVID(4)", "-1"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;
}

TEST_F(CharacterScriptTest, APreviewOutlivesChrDestroy) {
  // The preview's model comes from the characters' pool: destroying the characters leaves it whole,
  // and a character made afterwards does not take its place.
  CPythonGraphic graphic;
  auto previews = std::make_unique<CRenderTargetManager>();
  ASSERT_TRUE(previews->CreateRenderTarget(1, 64, 64));
  const std::shared_ptr<CRenderTarget> target = previews->GetRenderTarget(1);
  target->SetRenderingRect(RECT{0, 0, 64, 64});
  CreateMain(CharacterWorld::Player(1, 0, 0));
  Create(CharacterWorld::Monster(2, kMonsterRace, 300, 0));
  ASSERT_TRUE(Run("import renderTarget\nrenderTarget.SelectModel(1, 101)\nchr.Destroy()\n"));
  EXPECT_TRUE(Live().empty());
  CInstanceBase* model = target->GetModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetRace(), kMonsterRace);
  CInstanceBase* next = Create(CharacterWorld::Monster(3, kMonsterRace, 300, 0));
  EXPECT_NE(next, model);

  const size_t draws = world().fake()->DrawMark();
  Frame();
  previews->UpdateModels();
  previews->DeformModels();
  previews->RenderModels();
  EXPECT_GT(world().fake()->DrawMark(), draws) << "the preview still draws";
  EXPECT_EQ(Call("renderTarget.ResetModel(1)"), "None");
  EXPECT_EQ(target->GetModel(), nullptr);
  EXPECT_EQ(Call("renderTarget.SelectModel(1, 101)"), "None");
  EXPECT_NE(target->GetModel(), nullptr);
  // The previews go before the characters' manager, as in the application.
  previews.reset();
}

}  // namespace nerim::test::characters
