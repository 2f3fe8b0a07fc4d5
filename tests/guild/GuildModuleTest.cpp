// The guild module from Python 2.7 without a session: its 35 methods and 5 constants, the mark
// lookups of mark ids at the ends of the images and past the last, the answers without a guild model,
// and the None of a bad argument (a mistyped one is not a missing one).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "CollectorTrap.h"
#include "GuildMarkManager.h"
#include "GuildScripts.h"
#include "PythonGuild.h"
#include "PythonMain.h"
#include "TempDir.h"

namespace nerim::test::guild {
namespace guild_module_test {

class GuildModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallGuildScripts(); }
};

TEST_F(GuildModuleTest, TheMethodsAndConstants) {
  // The table's names, compared as sets.
  EXPECT_EQ(
      PyEval("sorted(n for n in dir(guild) if callable(getattr(guild, n))) == sorted("
             "'IsGuildEnable GuildIDToMarkID GetMarkImageFilenameByMarkID GetMarkIndexByMarkID GetGuildID "
             "HasGuildLand "
             "GetGuildName GetGuildMasterName GetEnemyGuildName GetGuildMoney GetGuildBoardCommentCount "
             "GetGuildBoardCommentData GetGuildLevel GetGuildExperience GetGuildMemberCount "
             "GetGuildMemberLevelSummary GetGuildMemberLevelAverage GetGuildExperienceSummary "
             "GetGuildSkillPoint GetDragonPowerPoint GetGuildSkillLevel GetSkillLevel GetSkillMaxLevelNew "
             "SetSkillIndex GetSkillIndex GetGradeData GetGradeName GetMemberCount GetMemberData "
             "MemberIndexToPID IsMember IsMemberByName MainPlayerHasAuthority Destroy "
             "GetGuildBuildingList'.split())"),
      "True");
  EXPECT_EQ(PyEval("len([n for n in dir(guild) if callable(getattr(guild, n))])"), "35");
  EXPECT_EQ(PyEval("(guild.AUTH_ADD_MEMBER, guild.AUTH_REMOVE_MEMBER, guild.AUTH_NOTICE, guild.AUTH_SKILL, "
                   "guild.ENEMY_GUILD_SLOT_MAX_COUNT)"),
            "(1, 2, 4, 8, 6)");
}

TEST_F(GuildModuleTest, MarkIdsToImagesAndCells) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  EXPECT_EQ(PyEval("(guild.GuildIDToMarkID(10), guild.GetMarkImageFilenameByMarkID(0))"), "(4294967295, '')")
      << "no mark manager";
  CGuildMarkManager marks;
  marks.SetMarkPathPrefix("tw");
  marks.AddMarkIDByGuildID(10, 1279);
  marks.AddMarkIDByGuildID(11, 6399);
  struct Case {
    int mark;
    const char* file;
    const char* cell;
  } const cases[] = {
      {0, "mark/tw_0.tga", "0"},
      {1279, "mark/tw_0.tga", "1279"},
      {1280, "mark/tw_1.tga", "0"},
      {6399, "mark/tw_4.tga", "1279"},
      {6400, "", "0"},
      {-1, "", "255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    EXPECT_EQ(PyEval("guild.GetMarkImageFilenameByMarkID(" + std::to_string(c.mark) + ")"), c.file);
    EXPECT_EQ(PyEval("guild.GetMarkIndexByMarkID(" + std::to_string(c.mark) + ")"), c.cell);
  }
  EXPECT_EQ(PyEval("[guild.GuildIDToMarkID(g) for g in (10, 11, 12, -1)]"),
            "[1279, 6399, 4294967295, 4294967295]");
  EXPECT_EQ(marks.GetMarkImageCount(), 0u) << "the lookups make no image";
}

TEST_F(GuildModuleTest, WithoutAGuildModelAndWithBadArguments) {
  EXPECT_EQ(
      PyEval(
          "(guild.IsGuildEnable(), guild.GetGuildName(), guild.GetGuildName(3), guild.GetGuildMasterName(), "
          "guild.GetMemberData(0), guild.GetGradeName(1), guild.GetGuildBuildingList(), "
          "guild.MainPlayerHasAuthority(0), guild.GetEnemyGuildName(0))"),
      "(0, '', 'Noname', 'Noname', (-1, '', 0, 0, 0, 0, 0), '?', [], 0, '')");
  CPythonGuild model;
  EXPECT_EQ(PyEval("[guild.GetMemberData('0'), guild.GetGradeName(None), guild.SetSkillIndex(1), "
                   "guild.GetGuildSkillLevel(), guild.GetGuildBoardCommentData('x')]"),
            "[None, None, None, None, None]");
  // Only a missing argument stands for the guild's own name (from its record, not the names known by
  // id), or for no enemy slot. The own guild's id has no known name here, and guild 10 another name.
  model.GetGuildInfoRef().dwGuildID = 7;
  std::strcpy(model.GetGuildInfoRef().szGuildName, "Prado");
  model.RegisterGuildName(10, "Vale");
  EXPECT_EQ(PyEval("[guild.GetGuildName(), guild.GetGuildName(10), guild.GetGuildName(7), "
                   "guild.GetGuildName(11), guild.GetGuildName('10'), guild.GetGuildName(None), "
                   "guild.GetEnemyGuildName(), guild.GetEnemyGuildName('0'), guild.GetEnemyGuildName(None)]"),
            "['Prado', 'Vale', 'Noname', 'Noname', None, None, '', None, None]");
  // An enemy slot answers its guild's known name.
  model.StartGuildWar(10);
  EXPECT_EQ(PyEval("[guild.GetEnemyGuildName(0), guild.GetEnemyGuildName(1)]"), "['Vale', '']");
  EXPECT_EQ(PyEval("guild.GetGuildBuildingList() is guild.GetGuildBuildingList()"), "False")
      << "a new empty list each time";
}

// A finalizer that destroys the guild while a grade's or a member's tuple is being made (the
// collector comes at the tuple) changes nothing of the answer. The names are long enough to live on
// the heap, where a freed one reads as other bytes.
TEST_F(GuildModuleTest, AFinalizerThatDestroysTheGuildChangesNoAnswerBeingMade) {
  CPythonGuild model;
  const auto remake = [&model] {
    model.Destroy();
    model.SetGradeData(
        1, CPythonGuild::SGuildGradeData(CPythonGuild::AUTH_NOTICE, "Keeper of the northern pass"));
    CPythonGuild::SGuildMemberData member;
    member.dwPID = 42;
    member.strName = "Aylin of the northern pass";
    member.byGrade = 1;
    member.byLevel = 30;
    member.dwOffer = 500;
    model.RegisterMember(member);
  };
  const DestroyedRecords kRows[] = {
      {"guild.GetGradeData", "(1,)", "guild.Destroy()"},
      {"guild.GetMemberData", "(0,)", "guild.Destroy()"},
  };
  for (const DestroyedRecords& row : kRows) ExpectAnswerOutlivesDestroy(row, remake);
}

}  // namespace guild_module_test
}  // namespace nerim::test::guild
