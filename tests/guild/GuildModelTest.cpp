// The guild model as tables: members registered, updated, sorted by grade and removed with their
// sums; a member list taken whole, its nameless records named, new members refused by a full guild;
// grades; the board; wars in six slots; leaving the guild and the reset; the main player; the
// building list held with one reference.
#include <Python.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "NetDoubles.h"
#include "PythonGuild.h"
#include "TraceCount.h"

namespace nerim::test::guild {
namespace guild_model_test {

using TMember = CPythonGuild::SGuildMemberData;

TMember Member(DWORD pid, BYTE grade, BYTE level, const char* name, DWORD offer = 0, BYTE job = 0) {
  TMember m;
  m.dwPID = pid;
  m.byGrade = grade;
  m.byLevel = level;
  m.strName = name;
  m.dwOffer = offer;
  m.byJob = job;
  return m;
}

// "pid:grade:level:name" of every member in order.
std::vector<std::string> Members(CPythonGuild& guild) {
  std::vector<std::string> out;
  for (DWORD i = 0; i < guild.GetMemberCount(); ++i) {
    TMember* m = nullptr;
    EXPECT_TRUE(guild.GetMemberDataPtr(i, &m));
    out.push_back(std::to_string(m->dwPID) + ":" + std::to_string(m->byGrade) + ":" +
                  std::to_string(m->byLevel) + ":" + m->strName);
  }
  return out;
}

std::vector<BYTE> Grades(CPythonGuild& guild) {
  std::vector<BYTE> out;
  for (DWORD i = 0; i < guild.GetMemberCount(); ++i) {
    TMember* m = nullptr;
    guild.GetMemberDataPtr(i, &m);
    out.push_back(m->byGrade);
  }
  return out;
}

TEST(GuildModelTest, MembersSortByGradeWithTheirSums) {
  CPythonGuild guild;
  TMember third = Member(3, 3, 10, "Ceren", 100, 2);
  TMember first = Member(1, 1, 20, "Aylin", 200, 0);
  TMember second = Member(2, 2, 31, "Baran", 300, 1);
  for (TMember* m : {&third, &first, &second}) guild.RegisterMember(*m);
  EXPECT_EQ(Members(guild), (std::vector<std::string>{"1:1:20:Aylin", "2:2:31:Baran", "3:3:10:Ceren"}));
  EXPECT_EQ(guild.GetGuildMemberLevelSummary(), 61u);
  EXPECT_EQ(guild.GetGuildMemberLevelAverage(), 20u);
  EXPECT_EQ(guild.GetGuildExperienceSummary(), 600u);

  // A known PID takes grade, level, flag and offer, keeps job and name, and moves to its grade.
  TMember update = Member(3, 0, 40, "Other", 50, 7);
  update.byGeneralFlag = 1;
  guild.RegisterMember(update);
  TMember* ceren = nullptr;
  ASSERT_TRUE(guild.GetMemberDataPtrByPID(3, &ceren));
  EXPECT_EQ(ceren->strName, "Ceren");
  EXPECT_EQ(ceren->byJob, 2);
  EXPECT_EQ(ceren->byGeneralFlag, 1);
  EXPECT_EQ(Members(guild), (std::vector<std::string>{"3:0:40:Ceren", "1:1:20:Aylin", "2:2:31:Baran"}));
  EXPECT_EQ(guild.GetGuildMemberLevelSummary(), 91u);
  EXPECT_EQ(guild.GetGuildMemberLevelAverage(), 30u);
  EXPECT_EQ(guild.GetGuildExperienceSummary(), 550u);

  // A grade change alone does not move the member; a removal keeps the others' order.
  guild.ChangeGuildMemberGrade(3, 9);
  guild.ChangeGuildMemberGeneralFlag(1, 1);
  guild.ChangeGuildMemberGrade(99, 1);
  EXPECT_EQ(Grades(guild), (std::vector<BYTE>{9, 1, 2}));
  guild.RemoveMember(1);
  guild.RemoveMember(99);
  EXPECT_EQ(Members(guild), (std::vector<std::string>{"3:9:40:Ceren", "2:2:31:Baran"}));
  EXPECT_EQ(guild.GetGuildMemberLevelSummary(), 71u);
  EXPECT_EQ(guild.GetGuildMemberLevelAverage(), 35u);
  guild.RemoveMember(3);
  guild.RemoveMember(2);
  EXPECT_EQ(guild.GetGuildMemberLevelAverage(), 0u) << "no member, no division";

  // Many members of few grades come out grouped by grade (the order within a grade is not kept).
  for (DWORD pid = 10; pid < 60; ++pid) {
    TMember m = Member(pid, static_cast<BYTE>(pid * 7 % 4), 1, "m");
    guild.RegisterMember(m);
  }
  const std::vector<BYTE> grades = Grades(guild);
  EXPECT_TRUE(std::is_sorted(grades.begin(), grades.end()));
  EXPECT_EQ(grades.size(), 50u);
}

TEST(GuildModelTest, AMemberListTakesItsRecordsInOrderAndNamesTheNamelessOnes) {
  CPythonGuild guild;
  TMember known = Member(1, 2, 30, "Aylin", 100, 4);
  guild.RegisterMember(known);
  std::vector<TMember> list = {
      Member(1, 3, 31, "", 110),       // known, nameless: Aylin's name comes back
      Member(2, 1, 20, "Baran", 50),   // new, named
      Member(3, 2, 10, "", 7),         // new, nameless: stays nameless
      Member(2, 0, 21, "", 60),        // Baran again, nameless: the name of the record before
      Member(1, 3, 32, "Other", 120),  // known, named: the guild keeps its name, the record its own
  };
  guild.RegisterMemberList(list);
  std::vector<std::string> names;
  for (const TMember& m : list) names.push_back(std::to_string(m.dwPID) + ":" + m.strName);
  EXPECT_EQ(names, (std::vector<std::string>{"1:Aylin", "2:Baran", "3:", "2:Baran", "1:Other"}));
  EXPECT_EQ(Members(guild), (std::vector<std::string>{"2:0:21:Baran", "3:2:10:", "1:3:32:Aylin"}));
  EXPECT_EQ(guild.GetGuildMemberLevelSummary(), 63u);
  EXPECT_EQ(guild.GetGuildMemberLevelAverage(), 21u);
  EXPECT_EQ(guild.GetGuildExperienceSummary(), 187u);
  TMember* aylin = nullptr;
  ASSERT_TRUE(guild.GetMemberDataPtrByPID(1, &aylin));
  EXPECT_EQ(aylin->byJob, 4) << "the job stays";
}

// The guild rebuilt from scratch after every change: the members in a plain vector, a list's records
// applied in order, then the whole vector sorted stably by grade.
struct RebuiltGuild {
  std::vector<TMember> members;

  TMember* Find(DWORD pid) {
    for (TMember& m : members)
      if (m.dwPID == pid) return &m;
    return nullptr;
  }
  void List(const std::vector<TMember>& list) {
    for (const TMember& record : list) {
      if (TMember* known = Find(record.dwPID)) {
        known->byGrade = record.byGrade;
        known->byLevel = record.byLevel;
        known->byGeneralFlag = record.byGeneralFlag;
        known->dwOffer = record.dwOffer;
      } else if (members.size() < CPythonGuild::MEMBER_MAX_COUNT) {
        members.push_back(record);
      }
    }
    std::stable_sort(members.begin(), members.end(),
                     [](const TMember& a, const TMember& b) { return a.byGrade < b.byGrade; });
  }
  void Remove(DWORD pid) {
    for (size_t i = 0; i < members.size(); ++i)
      if (members[i].dwPID == pid) {
        members.erase(members.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
  }
  // Every field of every member in order, then the sums.
  std::vector<std::string> View() const {
    std::vector<std::string> out;
    DWORD levels = 0, offers = 0;
    for (const TMember& m : members) {
      out.push_back(MemberText(m));
      levels += m.byLevel;
      offers += m.dwOffer;
    }
    const DWORD average = members.empty() ? 0 : levels / static_cast<DWORD>(members.size());
    out.push_back("sums " + std::to_string(levels) + " " + std::to_string(average) + " " +
                  std::to_string(offers));
    return out;
  }
  static std::string MemberText(const TMember& m) {
    return std::to_string(m.dwPID) + ":" + m.strName + ":" + std::to_string(m.byGrade) + ":" +
           std::to_string(m.byJob) + ":" + std::to_string(m.byLevel) + ":" + std::to_string(m.byGeneralFlag) +
           ":" + std::to_string(m.dwOffer);
  }
};

// The guild's view as the module reads it: the members by index, then the sums.
std::vector<std::string> View(CPythonGuild& guild) {
  std::vector<std::string> out;
  for (DWORD i = 0; i < guild.GetMemberCount(); ++i) {
    TMember* m = nullptr;
    if (!guild.GetMemberDataPtr(i, &m)) return {"no member at " + std::to_string(i)};
    out.push_back(RebuiltGuild::MemberText(*m));
  }
  out.push_back("sums " + std::to_string(guild.GetGuildMemberLevelSummary()) + " " +
                std::to_string(guild.GetGuildMemberLevelAverage()) + " " +
                std::to_string(guild.GetGuildExperienceSummary()));
  return out;
}

// Lists merged into the members the guild holds leave what rebuilding them gives: the same order
// (by grade, each keeping its place within its grade, the new ones after), fields and sums, through
// grade changes that wait for the next list, removals, slots taken again and offers that wrap.
TEST(GuildModelTest, AMergedMemberListEqualsTheListRebuilt) {
  CPythonGuild guild;
  RebuiltGuild rebuilt;
  uint32_t seed = 12345;
  const auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % bound;
  };
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    const uint32_t kind = next(10);
    if (kind < 6) {
      // A list of 1 to 12 records of 60 PIDs, four grades: many ties, repeats within a list.
      std::vector<TMember> list;
      const uint32_t count = 1 + next(12);
      for (uint32_t i = 0; i < count; ++i) {
        TMember record;
        record.dwPID = 1 + next(60);
        record.byGrade = static_cast<BYTE>(next(4));
        record.byLevel = static_cast<BYTE>(next(256));
        if (next(3) != 0) record.strName = "m" + std::to_string(record.dwPID) + "_" + std::to_string(step);
        record.dwOffer = 0xFFFFFF00u + next(512);
        record.byJob = static_cast<BYTE>(next(5));
        record.byGeneralFlag = static_cast<BYTE>(next(2));
        list.push_back(record);
      }
      rebuilt.List(list);
      guild.RegisterMemberList(list);
    } else if (kind < 8) {
      // A grade change shows at once and moves the member only at the next list.
      const DWORD pid = 1 + next(60);
      const BYTE grade = static_cast<BYTE>(next(4));
      if (TMember* m = rebuilt.Find(pid)) m->byGrade = grade;
      guild.ChangeGuildMemberGrade(pid, grade);
    } else {
      const DWORD pid = 1 + next(60);
      rebuilt.Remove(pid);
      guild.RemoveMember(pid);
    }
    ASSERT_EQ(View(guild), rebuilt.View());
    for (DWORD pid = 1; pid <= 60; ++pid) {
      TMember* found = nullptr;
      const TMember* expected = rebuilt.Find(pid);
      ASSERT_EQ(guild.GetMemberDataPtrByPID(pid, &found), expected != nullptr) << pid;
      if (expected) {
        ASSERT_EQ(RebuiltGuild::MemberText(*found), RebuiltGuild::MemberText(*expected));
      }
    }
  }
  EXPECT_GT(rebuilt.members.size(), 30u) << "the walk kept a guild of some size";
}

TEST(GuildModelTest, AFullGuildRefusesNewMembersAndStillUpdatesItsOwn) {
  CPythonGuild guild;
  std::vector<TMember> full;
  for (DWORD pid = 1; pid <= CPythonGuild::MEMBER_MAX_COUNT; ++pid)
    full.push_back(Member(pid, static_cast<BYTE>(pid % 3), 1, "m"));
  guild.RegisterMemberList(full);
  ASSERT_EQ(guild.GetMemberCount(), 65535u);
  EXPECT_EQ(full.size(), 65535u) << "all taken";

  std::vector<TMember> more = {Member(70000, 0, 1, "late"), Member(7, 0, 99, ""),
                               Member(70001, 0, 1, "later")};
  testing::internal::CaptureStderr();
  guild.RegisterMemberList(more);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CPythonGuild: 2 new members refused, the guild holds 65535"), std::string::npos) << log;
  EXPECT_EQ(guild.GetMemberCount(), 65535u);
  TMember* found = nullptr;
  EXPECT_FALSE(guild.GetMemberDataPtrByPID(70000, &found));
  ASSERT_TRUE(guild.GetMemberDataPtrByPID(7, &found));
  EXPECT_EQ(found->byLevel, 99) << "a member already in the guild is updated";
  ASSERT_EQ(more.size(), 1u) << "the list keeps what the guild took";
  EXPECT_EQ(more[0].dwPID, 7u);
  EXPECT_EQ(more[0].strName, "m");
  EXPECT_EQ(guild.GetGuildMemberLevelSummary(), 65535u + 98u);

  // A member gone makes room for one more.
  guild.RemoveMember(7);
  TMember late = Member(70000, 0, 1, "late");
  guild.RegisterMember(late);
  EXPECT_TRUE(guild.GetMemberDataPtrByPID(70000, &found));
  EXPECT_EQ(guild.GetMemberCount(), 65535u);
}

TEST(GuildModelTest, FindingMembers) {
  net::RecordingPlayer player;
  player.name = "hero";
  CPythonGuild guild;
  TMember hero = Member(7, 1, 1, "hero");
  TMember heroine = Member(8, 1, 1, "heroine");
  TMember twin = Member(7, 2, 1, "hero");
  guild.RegisterMember(heroine);
  guild.RegisterMember(hero);
  TMember* found = nullptr;
  EXPECT_FALSE(guild.GetMemberDataPtrByName("her", &found));
  ASSERT_TRUE(guild.GetMemberDataPtrByName("hero", &found));
  EXPECT_EQ(found->dwPID, 7u);
  EXPECT_FALSE(guild.GetMemberDataPtrByName(nullptr, &found));
  EXPECT_TRUE(guild.IsMainPlayer(7));
  EXPECT_FALSE(guild.IsMainPlayer(8));
  EXPECT_FALSE(guild.IsMainPlayer(9));
  guild.RegisterMember(twin);  // the same PID: updated, not appended
  EXPECT_EQ(guild.GetMemberCount(), 2u);
}

TEST(GuildModelTest, GradesAndTheBoard) {
  CPythonGuild guild;
  guild.SetGradeData(1, CPythonGuild::SGuildGradeData(15, "Leader"));
  guild.SetGradeName(1, "Chief");
  guild.SetGradeAuthority(1, 3);
  guild.SetGradeName(2, "nobody");  // unknown: ignored
  guild.SetGradeAuthority(2, 1);
  CPythonGuild::SGuildGradeData* grade = nullptr;
  ASSERT_TRUE(guild.GetGradeDataPtr(1, &grade));
  EXPECT_EQ(grade->strName, "Chief");
  EXPECT_EQ(grade->byAuthorityFlag, 3);
  EXPECT_FALSE(guild.GetGradeDataPtr(2, &grade));

  guild.RegisterComment(1, "Aylin", "hello");
  guild.RegisterComment(2, "Baran", "");  // empty: ignored
  guild.RegisterComment(3, "Ceren", "bye");
  ASSERT_EQ(guild.GetGuildBoardCommentVector().size(), 2u);
  EXPECT_EQ(guild.GetGuildBoardCommentVector()[1].dwCommentID, 3u);
  guild.ClearComment();
  EXPECT_TRUE(guild.GetGuildBoardCommentVector().empty());
}

TEST(GuildModelTest, WarsTakeSixSlots) {
  CPythonGuild guild;
  EXPECT_FALSE(guild.IsDoingGuildWar());
  for (DWORD id : {11u, 12u, 11u, 13u}) guild.StartGuildWar(id);
  std::vector<DWORD> slots;
  for (DWORD s = 0; s < 7; ++s) slots.push_back(guild.GetEnemyGuildID(s));
  EXPECT_EQ(slots, (std::vector<DWORD>{11, 12, 13, 0, 0, 0, 0})) << "no duplicate";
  guild.EndGuildWar(12);
  guild.StartGuildWar(14);
  EXPECT_EQ(guild.GetEnemyGuildID(1), 14u) << "the first free slot";
  for (DWORD id : {15u, 16u, 17u, 18u}) guild.StartGuildWar(id);  // 18 is the seventh
  slots.clear();
  for (DWORD s = 0; s < 6; ++s) slots.push_back(guild.GetEnemyGuildID(s));
  EXPECT_EQ(slots, (std::vector<DWORD>{11, 14, 13, 15, 16, 17}));
  EXPECT_TRUE(guild.IsDoingGuildWar());
  for (DWORD id : {11u, 14u, 13u, 15u, 16u, 17u, 18u}) guild.EndGuildWar(id);
  EXPECT_FALSE(guild.IsDoingGuildWar());
}

TEST(GuildModelTest, LeavingKeepsTheBoardAndTheNamesAndTheResetForgetsTheNames) {
  CPythonGuild guild;
  guild.EnableGuild();
  CPythonGuild::TGuildInfo& info = guild.GetGuildInfoRef();
  info.dwGuildID = 10;
  std::strcpy(info.szGuildName, "Prado");
  info.dwGuildLevel = 5;
  guild.GetGuildSkillDataRef().bySkillLevel[3] = 4;
  guild.SetGradeData(1, CPythonGuild::SGuildGradeData(1, "Leader"));
  TMember m = Member(1, 1, 30, "Aylin");
  guild.RegisterMember(m);
  guild.RegisterComment(1, "Aylin", "hello");
  guild.RegisterGuildName(11, "Colina");
  guild.StartGuildWar(11);
  PyObject* list = PyList_New(0);
  const Py_ssize_t before = Py_REFCNT(list);
  guild.SetGuildBuildingList(list);
  EXPECT_EQ(Py_REFCNT(list), before + 1) << "one reference of the guild's own";
  guild.SetGuildBuildingList(list);
  EXPECT_EQ(Py_REFCNT(list), before + 1);

  guild.LeaveGuild();
  EXPECT_EQ(Py_REFCNT(list), before) << "released on leaving";
  EXPECT_FALSE(guild.IsGuildEnable());
  EXPECT_EQ(guild.GetGuildInfoRef().dwGuildID, 0u);
  EXPECT_EQ(guild.GetGuildInfoRef().szGuildName[0], '\0');
  EXPECT_EQ(guild.GetGuildSkillDataRef().bySkillLevel[3], 0);
  EXPECT_EQ(guild.GetMemberCount(), 0u);
  EXPECT_EQ(guild.GetGuildMemberLevelSummary(), 0u);
  EXPECT_FALSE(guild.IsDoingGuildWar());
  CPythonGuild::SGuildGradeData* grade = nullptr;
  EXPECT_FALSE(guild.GetGradeDataPtr(1, &grade));
  EXPECT_EQ(guild.GetGuildBoardCommentVector().size(), 1u);
  std::string name;
  ASSERT_TRUE(guild.GetGuildName(10, &name));
  EXPECT_EQ(name, "Prado");
  ASSERT_TRUE(guild.GetGuildName(11, &name));
  EXPECT_EQ(name, "Colina");

  // Leaving a guild that had no id keeps no name for it.
  guild.LeaveGuild();
  EXPECT_FALSE(guild.GetGuildName(0, &name));

  guild.SetGuildBuildingList(list);
  guild.Destroy();
  EXPECT_FALSE(guild.GetGuildName(10, &name));
  EXPECT_FALSE(guild.GetGuildName(11, &name));
  EXPECT_EQ(Py_REFCNT(list), before);
  Py_DECREF(list);
}

// Other guilds' names are held to their bound: a new id past it is refused, traced once until the
// reset; a held one takes its new name, the one leaving keeps its own only where there is room.
TEST(GuildModelTest, OtherGuildsNamesAreBoundedAndAHeldOneIsStillRenamed) {
  constexpr DWORD kMax = CPythonGuild::kMaxGuildNames;
  const auto refusals = nerim::test::TracedRefusals;
  CPythonGuild guild;
  const auto fill = [&] {
    for (DWORD id = 1; id <= kMax; ++id) guild.RegisterGuildName(id, "g");
  };
  const auto leave = [&](DWORD id, const char* name) {
    guild.GetGuildInfoRef().dwGuildID = id;
    std::strcpy(guild.GetGuildInfoRef().szGuildName, name);
    guild.LeaveGuild();
  };
  std::string name;
  EXPECT_EQ(refusals(fill).first, 0u);

  const auto [count, log] = refusals([&] {
    for (DWORD id = kMax + 1; id <= kMax + 20; ++id) guild.RegisterGuildName(id, "late");
    leave(kMax + 30, "Prado");
  });
  EXPECT_EQ(count, 1u) << log;
  EXPECT_NE(log.find("RegisterGuildName - 16384 names held, new ones are refused (first: 16385)"),
            std::string::npos)
      << log;
  EXPECT_FALSE(guild.GetGuildName(kMax + 1, &name));
  EXPECT_FALSE(guild.GetGuildName(kMax + 30, &name));

  // A held id takes its new name, by the server's packet or on leaving, untraced.
  EXPECT_EQ(refusals([&] {
              guild.RegisterGuildName(7, "Colina");
              leave(9, "Vale");
            }).first,
            0u);
  ASSERT_TRUE(guild.GetGuildName(7, &name));
  EXPECT_EQ(name, "Colina");
  ASSERT_TRUE(guild.GetGuildName(9, &name));
  EXPECT_EQ(name, "Vale");

  // The reset: room for all, the first refusal past them traced again.
  guild.Destroy();
  EXPECT_FALSE(guild.GetGuildName(7, &name));
  fill();
  EXPECT_EQ(refusals([&] { guild.RegisterGuildName(kMax + 1, "late"); }).first, 1u);
}

}  // namespace guild_model_test
}  // namespace nerim::test::guild
