// The race manager: races made empty or loaded on first demand from their folders (the folder ranges,
// the four season folders, '#' paths, source names), motion lists, names, heights and the path prefix.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ActorTestHelpers.h"
#include "MotionKey.h"
#include "RaceManager.h"
#include "writers/RaceFileWriters.h"

namespace {

using namespace nerim::test;

class RaceManagerTest : public ::testing::Test {
 protected:
  CRaceManager& races() { return world_.races(); }

  // A race file and a motion list in folder (ending in "/"); every motion file the list names holds
  // a plain motion.
  void WriteRace(const std::string& raceFile, const std::string& folder,
                 const std::vector<MotionListLine>& lines, const std::string& listName = "motlist.txt") {
    world_.Write(raceFile, RaceFileText());
    world_.Write(folder + listName, MotionListText(lines));
    for (const MotionListLine& line : lines) world_.Write(folder + line.file, MotionFileText());
  }

  // The motion files of a mode and index, as their names without folder and extension, with their
  // percentages ("wait:50").
  std::vector<std::string> Variants(CRaceData* race, WORD index) {
    std::vector<std::string> variants;
    const CRaceData::TMotionVector* motions = nullptr;
    if (!race->GetMotionVectorPointer(MOTION_MODE_GENERAL, index, &motions)) return variants;
    for (const CRaceData::SMotion& motion : *motions) {
      // The sound script's name is the motion file's ("sound/" and the name past the resource root).
      std::string name = motion.pMotionData->GetSoundScriptFileName();
      name = name.substr(name.rfind('/') + 1);
      name = name.substr(0, name.rfind('.'));
      variants.push_back(name + ":" + std::to_string(motion.byPercentage));
    }
    return variants;
  }

  ActorWorld world_;
};

TEST_F(RaceManagerTest, TheFirstFolderOfEachRange) {
  struct Case {
    DWORD race;
    const char* first;
  };
  const Case kCases[] = {
      {20043, "guild/"},   {14500, "guild/"},   {1500, "monster2/"},   {2500, "monster2/"},
      {8507, "monster2/"}, {8600, "monster/"},  {20250, "npc_mount/"}, {25000, "npc/"},
      {30000, "npc2/"},    {34100, "npc_pet/"}, {0, "monster/"},       {1399, "monster/"},
      {1400, "monster2/"}, {1701, "monster/"},  {8510, "monster2/"},   {9001, "npc/"},
      {20232, "npc/"},     {20300, "npc/"},     {34000, "npc2/"},      {34200, "npc2/"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.race);
    races().RegisterRaceName(c.race, "golem");
    CRaceData* race = nullptr;
    const std::string trace = Traced([&] { EXPECT_FALSE(races().GetRaceDataPointer(c.race, &race)); });
    // The first folder traced is the range's first.
    const std::string tried =
        "CRaceManager::RegisterRacePath : RACE[" + std::to_string(c.race) + "] LOAD MSMFILE[";
    const std::string expected =
        tried + "d:/tolv work/" + c.first + "golem/golem.msm] ERROR. Will Find Another Path.";
    ASSERT_NE(trace.find(expected), std::string::npos) << trace;
    EXPECT_EQ(trace.find(tried), trace.find(expected));
    EXPECT_TRUE(Contains(trace, "CRaceManager::GetRaceDataPointer: cannot load data by dwRaceIndex " +
                                    std::to_string(c.race)));
  }
  // The whole order of one range: seven folders, then the four season folders.
  EXPECT_EQ(CRaceManager::GetRaceResourcePaths(20250),
            (std::vector<std::string>{"d:/tolv work/npc_mount/", "d:/tolv work/npc/", "d:/tolv work/npc2/",
                                      "d:/tolv work/npc_pet/", "d:/tolv work/monster/",
                                      "d:/tolv work/monster2/", "d:/tolv work/guild/", "#season1/npc/",
                                      "#season2/npc/", "#season1/monster/", "#season2/monster/"}));
  // The last folder tried is the last season folder, whose race file is "shape.msm" without the '#'.
  races().RegisterRaceName(101, "golem");
  CRaceData* race = nullptr;
  const std::string trace = Traced([&] { races().GetRaceDataPointer(101, &race); });
  EXPECT_TRUE(Contains(trace, "RACE[101] LOAD MSMFILE[season2/monster/golem/shape.msm] ERROR\n")) << trace;
}

TEST_F(RaceManagerTest, FoldersNamesAndSourceNames) {
  // The folder comes from the source name, the file from the race name.
  races().RegisterRaceSrcName("stone", "rock");
  races().RegisterRaceSrcName("stone", "boulder");
  races().RegisterRaceName(500, "stone");
  races().RegisterRaceName(500, "other");
  WriteRace("d:/tolv work/monster/rock/stone.msm", "d:/tolv work/monster/rock/",
            {{"GENERAL", "WAIT", "wait.msa", 100}});
  // Found in a later folder, and in a season folder.
  races().RegisterRaceName(501, "wolf");
  WriteRace("d:/tolv work/npc/wolf/wolf.msm", "d:/tolv work/npc/wolf/",
            {{"GENERAL", "WAIT", "wolf_wait.msa", 0}});
  races().RegisterRaceName(9500, "ghost");
  WriteRace("season2/npc/ghost/shape.msm", "season2/npc/ghost/",
            {{"GENERAL", "RUN", "run.msa", std::nullopt}});
  // A direct path.
  races().RegisterRaceName(7, "#d:/tolv work/pc/warrior/");
  WriteRace("d:/tolv work/pc/warrior/shape.msm", "d:/tolv work/pc/warrior/",
            {{"GENERAL", "WALK", "walk.msa", std::nullopt}});
  races().RegisterRaceName(8, "#d:/tolv work/pc/none/");

  CRaceData* race = nullptr;
  ASSERT_TRUE(races().GetRaceDataPointer(500, &race));
  EXPECT_EQ(race->GetRace(), 500u);
  EXPECT_EQ(Variants(race, MOTION_WAIT), std::vector<std::string>{"wait:100"});
  CRaceData* again = nullptr;
  ASSERT_TRUE(races().GetRaceDataPointer(500, &again));
  EXPECT_EQ(again, race) << "loaded once";

  std::string trace = Traced([&] { ASSERT_TRUE(races().GetRaceDataPointer(501, &race)); });
  EXPECT_TRUE(
      Contains(trace, "LOAD MSMFILE[d:/tolv work/monster/wolf/wolf.msm] ERROR. Will Find Another Path."));
  EXPECT_EQ(Variants(race, MOTION_WAIT), std::vector<std::string>{"wolf_wait:0"});

  ASSERT_TRUE(races().GetRaceDataPointer(9500, &race));
  EXPECT_EQ(Variants(race, MOTION_RUN).size(), 1u);

  ASSERT_TRUE(races().GetRaceDataPointer(7, &race));
  EXPECT_EQ(Variants(race, MOTION_WALK), std::vector<std::string>{"walk:0"});
  trace = Traced([&] { EXPECT_FALSE(races().GetRaceDataPointer(8, &race)); });
  EXPECT_TRUE(
      Contains(trace, "CRaceManager::RegisterRacePath(race=8).LoadRaceData(d:/tolv work/pc/none/shape.msm)"))
      << trace;

  trace = Traced([&] { EXPECT_FALSE(races().GetRaceDataPointer(999, &race)); });
  EXPECT_TRUE(Contains(trace, "CRaceManager::GetRaceDataPointer: cannot load data by dwRaceIndex 999"))
      << trace;
  races().RegisterRaceName(998, "");
  EXPECT_FALSE(races().GetRaceDataPointer(998, &race));

  // A race that failed is tried again on the next request.
  races().RegisterRaceName(502, "late");
  Traced([&] { EXPECT_FALSE(races().GetRaceDataPointer(502, &race)); });
  WriteRace("d:/tolv work/monster/late/late.msm", "d:/tolv work/monster/late/", {});
  EXPECT_TRUE(races().GetRaceDataPointer(502, &race));
}

TEST_F(RaceManagerTest, TheRaceFileNamesItsMotionList) {
  races().RegisterRaceName(600, "named");
  world_.Write("d:/tolv work/monster/named/named.msm", RaceFileText({{"MotionListFileName", "moves.txt"}}));
  world_.Write("d:/tolv work/monster/named/moves.txt",
               MotionListText({{"GENERAL", "DEAD", "dead.msa", std::nullopt}}));
  world_.Write("d:/tolv work/monster/named/dead.msa", MotionFileText());
  CRaceData* race = nullptr;
  ASSERT_TRUE(races().GetRaceDataPointer(600, &race));
  EXPECT_EQ(Variants(race, MOTION_DEAD), std::vector<std::string>{"dead:0"});
  // A race file from a failed folder leaves nothing behind: the next folder's race starts empty.
  races().RegisterRaceName(601, "broken");
  world_.Write("d:/tolv work/monster/broken/broken.msm",
               RaceFileText({{"MotionListFileName", "wrong.txt"}, {"SmokeFileName", "9 x.mse"}}));
  world_.Write("d:/tolv work/monster2/broken/broken.msm", RaceFileText());
  Traced([&] { ASSERT_TRUE(races().GetRaceDataPointer(601, &race)); });
  EXPECT_STREQ(race->GetMotionListFileName(), "motlist.txt");
}

TEST_F(RaceManagerTest, MotionListLines) {
  const std::string folder = "d:/tolv work/monster/lister/";
  races().RegisterRaceName(700, "lister");
  const std::string longWord(256, 'w');
  world_.Write(folder + "lister.msm", RaceFileText());
  world_.Write(
      folder + "motlist.txt",
      "GENERAL\tWAIT\twait.msa\t50\n"
      "GENERAL\tWAIT3\twait_3.msa\n"              // a name with a digit too many; 50 carried
      "HORSE\tFRONT_DAMAGE12\tdamage.msa\t300\n"  // two too many; any mode name; 300 keeps 44
      "GENERAL\tXY\tunknown.msa\t1\r\n"           // unknown even cut: skipped (its number is read)
      "\r\n"                                      // blank: nothing again
      "GENERAL\tFRONT_DAMAGE1\tdamage_1.msa\t20x\n"
      "GENERAL\tSKILL5\tskill.msa\tnot a number\n"
      "GENERAL\tRUN\t" +
          longWord +
          "\t7\n"  // a word too long refuses the line
          "GENERAL\tNORMAL_ATTACK2\t" +
          std::string(255, 'a') +
          "\n"
          "GENERAL\tSPECIAL\n");  // the file of the line before, again; the empty last line adds nothing
  for (const char* file : {"wait.msa", "wait_3.msa", "damage.msa", "damage_1.msa", "skill.msa"})
    world_.Write(folder + file, MotionFileText());
  world_.Write(folder + std::string(255, 'a'), MotionFileText());

  CRaceData* race = nullptr;
  std::string trace;
  trace = Traced([&] { ASSERT_TRUE(races().GetRaceDataPointer(700, &race)); });
  EXPECT_TRUE(Contains(trace, "line 7 has a word longer than 255 characters")) << trace;
  EXPECT_EQ(Variants(race, MOTION_WAIT), (std::vector<std::string>{"wait:50", "wait_3:50"}));
  EXPECT_EQ(Variants(race, MOTION_DAMAGE), (std::vector<std::string>{"damage:44", "damage_1:20"}));
  EXPECT_EQ(Variants(race, 175), std::vector<std::string>{"skill:20"});
  EXPECT_EQ(Variants(race, MOTION_RUN), std::vector<std::string>{});
  EXPECT_EQ(Variants(race, MOTION_NORMAL_ATTACK).size(), 1u);
  EXPECT_EQ(Variants(race, 33).size(), 1u);
  // No spawn line: the last damage file spawns, with the last percentage read.
  EXPECT_EQ(Variants(race, MOTION_SPAWN), std::vector<std::string>{"damage_1:20"});
  WORD normal = 0;
  ASSERT_TRUE(race->GetNormalAttackIndex(MOTION_MODE_GENERAL, &normal));
  EXPECT_EQ(normal, MOTION_NORMAL_ATTACK);
  const CRaceData::TMotionVector* motions = nullptr;
  EXPECT_FALSE(race->GetMotionVectorPointer(MOTION_MODE_HORSE, MOTION_DAMAGE, &motions));

  // With a spawn line the damage file is not added.
  races().RegisterRaceName(701, "spawner");
  WriteRace("d:/tolv work/monster/spawner/spawner.msm", "d:/tolv work/monster/spawner/",
            {{"GENERAL", "FRONT_DAMAGE", "damage.msa", 10}, {"GENERAL", "SPAWN", "spawn.msa", 90}});
  ASSERT_TRUE(races().GetRaceDataPointer(701, &race));
  EXPECT_EQ(Variants(race, MOTION_SPAWN), std::vector<std::string>{"spawn:90"});
  // A race without a motion list still loads, with no motion.
  races().RegisterRaceName(702, "silent");
  world_.Write("d:/tolv work/monster/silent/silent.msm", RaceFileText());
  ASSERT_TRUE(races().GetRaceDataPointer(702, &race));
  CRaceData::TMotionModeDataIterator it;
  EXPECT_FALSE(race->CreateMotionModeIterator(it));
}

TEST_F(RaceManagerTest, CreatedRacesSelectionHeightsAndPaths) {
  races().RegisterRaceName(0, "#d:/tolv work/pc/warrior/");
  WriteRace("d:/tolv work/pc/warrior/shape.msm", "d:/tolv work/pc/warrior/",
            {{"GENERAL", "WAIT", "wait.msa", std::nullopt}});
  std::string trace = Traced([&] { races().CreateRace(0); });
  EXPECT_TRUE(Contains(trace, "CRaceManager::CreateRace(dwRaceIndex=0)")) << trace;
  trace = Traced([&] { races().CreateRace(0); });
  EXPECT_TRUE(Contains(trace, "RaceManager::CreateRace : Race 0 already created")) << trace;
  // A created race is answered as it is: no race file is read for it.
  CRaceData* race = nullptr;
  ASSERT_TRUE(races().GetRaceDataPointer(0, &race));
  CRaceData::TMotionModeDataIterator it;
  EXPECT_FALSE(race->CreateMotionModeIterator(it));
  EXPECT_EQ(race->GetRace(), 0u);

  EXPECT_EQ(races().GetSelectedRaceDataPointer(), nullptr);
  races().SelectRace(0);
  EXPECT_EQ(races().GetSelectedRaceDataPointer(), race);
  races().SelectRace(42);
  EXPECT_EQ(races().GetSelectedRaceDataPointer(), race) << "an unknown race leaves the selection";

  // Destroy drops the races (the next request loads from the folder) and the selection.
  races().Destroy();
  EXPECT_EQ(races().GetSelectedRaceDataPointer(), nullptr);
  ASSERT_TRUE(races().GetRaceDataPointer(0, &race));
  EXPECT_TRUE(race->CreateMotionModeIterator(it));

  races().SetRaceHeight(101, 150.5f);
  races().SetRaceHeight(101, 99.0f);
  EXPECT_EQ(races().GetRaceHeight(101), 150.5f);
  EXPECT_EQ(races().GetRaceHeight(102), 0.0f);

  EXPECT_STREQ(races().GetFullPathFileName("a.gr2"), "a.gr2");
  races().SetPathName("d:/tolv work/pc/");
  EXPECT_STREQ(races().GetFullPathFileName("warrior/a.gr2"), "d:/tolv work/pc/warrior/a.gr2");
  EXPECT_STREQ(races().GetFullPathFileName("./local.gr2"), "./local.gr2");
}

}  // namespace
