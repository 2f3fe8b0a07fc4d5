// The guild records through the fake game server into the real guild model, read back through the
// guild module from Python 2.7 after each step: the guild's record, grades, members in grade order
// with their sums (nameless elements of a known and an unknown PID, the player's own), experience
// below and at level 20, skills and the skill slots the scripts map (slot 12 and a skill mapped to 20
// answer 0), wars of every state and a seventh war, other guilds' names, authority, the removal of
// another member and of the player; a member list seen whole by the scripts, and a full guild; the
// removal request by name; the account slots' guild names.
#include <Python.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "GuildScripts.h"
#include "LocaleService.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetGuildPackets.h"
#include "NetSession.h"
#include "PythonGuild.h"
#include "PythonMain.h"

namespace nerim::test::guild {
namespace guild_session_test {

using net::Bytes;
using net::GuildMemberRecord;
namespace packet = net::packet;

constexpr uint32_t kMainVID = 100;
constexpr uint32_t kPlayerPID = 1002;

struct Read {
  const char* expression;
  std::string answer;  // str() of its value
};

class GuildSessionTest : public net::NetTest {
 protected:
  void SetUp() override {
    InstallGuildScripts();
    NetTest::SetUp();
    player_ = std::make_unique<net::RecordingPlayer>();
    player_->name = "hero";
    player_->mainVID = kMainVID;
    player_->hasMainActor = true;
  }
  void TearDown() override {
    player_.reset();
    NetTest::TearDown();
  }

  // Delivers a guild record and answers the game window's calls, the deferred page refreshes left out.
  std::vector<std::string> Send(uint8_t subheader, const Bytes& payload) {
    EXPECT_TRUE(Deliver(server_, packet::Guild(subheader, payload)));
    static const std::set<std::string> kPages = {
        "game.RefreshGuildMemberPage()", "game.RefreshMessenger()",
        "game.RefreshGuildInfoPage()",   "game.RefreshCharacter()",
        "game.RefreshGuildGradePage()",  "game.RefreshGuildMemberPageGradeComboBox()",
        "game.RefreshGuildBoardPage()",  "game.RefreshGuildSkillPage()"};
    std::vector<std::string> calls = Calls();
    calls.erase(
        std::remove_if(calls.begin(), calls.end(), [](const std::string& c) { return kPages.count(c) != 0; }),
        calls.end());
    return calls;
  }

  void Check(const std::vector<Read>& reads) {
    for (const Read& r : reads) EXPECT_EQ(PyEval(r.expression), r.answer) << r.expression;
  }

  // The guild of the tests: record, grades and three members of grades 3, 1, 2.
  void Found() {
    ASSERT_TRUE(EnterGame(server_));
    Calls();
    net::GuildInfoRecord info;
    info.memberCount = 3;
    info.maxMemberCount = 20;
    info.guildId = 10;
    info.masterPid = 1001;
    info.experience = 1000000;
    info.level = 19;
    info.name = "Prado";
    info.money = 3000000000u;
    info.hasLand = 1;
    Send(8, packet::GuildInfo(info));
    Send(3, packet::GuildGrades({{1, "Leader", 15}, {2, "Elder", 3}, {3, "Member", 0}}));
    EXPECT_EQ(Send(2, packet::GuildMembers({{1003, 3, 0, 2, 10, 100, "Ceren"},
                                            {1001, 1, 1, 0, 20, 200, "Aylin"},
                                            {kPlayerPID, 2, 0, 1, 31, 300, "hero"}})),
              (std::vector<std::string>{"game.RefreshTargetBoardByName('Ceren')",
                                        "game.RefreshTargetBoardByName('Aylin')",
                                        "game.RefreshTargetBoardByName('hero')"}));
  }

  net::FakePeer server_;
  CPythonGuild guild_;
  std::unique_ptr<net::RecordingPlayer> player_;
};

TEST_F(GuildSessionTest, TheGuildsRecordGradesAndMembers) {
  Found();
  Check({
      {"guild.IsGuildEnable()", "1"},
      {"guild.GetGuildID()", "10"},
      {"guild.GetGuildName()", "Prado"},
      {"guild.GetGuildMasterName()", "Aylin"},
      {"guild.GetGuildLevel()", "19"},
      {"guild.GetGuildExperience()",
       "(1000000, " + std::to_string(LocaleService_GetLastExp(19) - 1000000) + ")"},
      {"guild.GetGuildMemberCount()", "(3, 20)"},
      {"guild.GetGuildMoney()", "3000000000"},
      {"guild.HasGuildLand()", "1"},
      {"[guild.GetMemberData(i) for i in range(guild.GetMemberCount())]",
       "[(1001, 'Aylin', 1, 0, 20, 200, 1), (1002, 'hero', 2, 1, 31, 300, 0), (1003, 'Ceren', 3, 2, 10, 100, "
       "0)]"},
      {"(guild.GetGuildMemberLevelSummary(), guild.GetGuildMemberLevelAverage(), "
       "guild.GetGuildExperienceSummary())",
       "(61, 20, 600)"},
      {"[guild.MemberIndexToPID(i) for i in (-1, 0, 2, 3)]", "[-1, 1001, 1003, -1]"},
      {"[guild.IsMember(i) for i in (-1, 0, 2, 3)]", "[0, 1, 1, 0]"},
      {"guild.GetMemberData(3)", "(-1, '', 0, 0, 0, 0, 0)"},
      {"guild.GetMemberData(-1)", "(-1, '', 0, 0, 0, 0, 0)"},
      {"(guild.IsMemberByName('Ceren'), guild.IsMemberByName('Cere'), guild.IsMemberByName(5))",
       "(1, 0, None)"},
      {"[guild.GetGradeName(g) for g in (1, 2, 3, 4, 257, -255)]",
       "['Leader', 'Elder', 'Member', '?', 'Leader', 'Leader']"},
      {"(guild.GetGradeData(2), guild.GetGradeData(0))", "(('Elder', 3), ('?', 0))"},
      // The player's grade, Elder, may add and remove members.
      {"[guild.MainPlayerHasAuthority(b) for b in (0, 1, 2, 3, 4, 5, guild.AUTH_SKILL)]",
       "[1, 1, 1, 1, 0, 0, 0]"},
  });

  // Nameless elements: a known PID keeps its name and moves to its new grade, an unknown one has none.
  EXPECT_EQ(Send(2, packet::GuildMembers({{1003, 0, 0, 9, 12, 150, ""}, {1009, 3, 0, 3, 5, 0, ""}})),
            (std::vector<std::string>{"game.RefreshTargetBoardByName('Ceren')",
                                      "game.RefreshTargetBoardByName('')"}));
  Check({
      {"[guild.GetMemberData(i)[:3] for i in range(guild.GetMemberCount())]",
       "[(1003, 'Ceren', 0), (1001, 'Aylin', 1), (1002, 'hero', 2), (1009, '', 3)]"},
      {"guild.GetMemberData(0)[3:]", "(2, 12, 150, 0)"},
      {"(guild.GetGuildMemberLevelSummary(), guild.GetGuildMemberLevelAverage())", "(68, 17)"},
  });

  // Grade name, authority, a member's grade (not moved) and general flag, money.
  EXPECT_EQ(Send(6, net::Writer().U8(2).Text("Elders", 9).bytes),
            (std::vector<std::string>{"game.RefreshGuildGrade()"}));
  EXPECT_EQ(Send(7, {2, 4}), (std::vector<std::string>{"game.RefreshGuildGrade()"}));
  Send(11, net::Writer().U32(1009).U8(0).bytes);
  Send(13, net::Writer().U32(1001).U8(0).bytes);
  Send(20, packet::GuildMoney(7));
  Check({
      {"guild.GetGradeData(2)", "('Elders', 4)"},
      {"[guild.MainPlayerHasAuthority(b) for b in (1, 4)]", "[0, 1]"},
      {"[guild.GetMemberData(i)[2] for i in range(4)]", "[0, 1, 2, 0]"},
      {"guild.GetMemberData(1)[6]", "0"},
      {"guild.GetGuildMoney()", "7"},
  });
}

// Every script call a member list makes sees the guild with the whole list in: its count, its
// sums and its order.
TEST_F(GuildSessionTest, TheScriptsSeeAMemberListWhole) {
  Found();
  // A game window whose target board reads the guild; its other methods do nothing.
  ASSERT_TRUE(net::RunScript(
      "class SeeingWindow(object):\n"
      "    def __init__(self):\n"
      "        self.seen = []\n"
      "    def RefreshTargetBoardByName(self, name):\n"
      "        self.seen.append((name, guild.GetMemberCount(), guild.GetGuildMemberLevelSummary(),\n"
      "                          guild.MemberIndexToPID(0)))\n"
      "    def __getattr__(self, method):\n"
      "        if method.startswith('__'):\n"
      "            raise AttributeError(method)\n"
      "        return lambda *args: None\n"
      "seeing = SeeingWindow()\n"));
  PyObject* seeing = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "seeing");
  ASSERT_NE(seeing, nullptr);
  game_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, seeing);
  Send(2, packet::GuildMembers({{1010, 4, 0, 1, 6, 0, "Deniz"}, {1011, 0, 0, 3, 5, 0, "Emre"}}));
  game_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, gameWindow_);
  EXPECT_EQ(PyEval("seeing.seen"), "[('Deniz', 5, 72, 1011), ('Emre', 5, 72, 1011)]");
}

// A full guild takes no new member from a list: the refused one reaches no script and is traced,
// a known one is still updated.
TEST_F(GuildSessionTest, AFullGuildRefusesNewMembersOfAList) {
  Found();
  std::vector<CPythonGuild::SGuildMemberData> filler(CPythonGuild::MEMBER_MAX_COUNT - 4);
  for (size_t i = 0; i < filler.size(); ++i) {
    filler[i].dwPID = static_cast<DWORD>(100000 + i);
    filler[i].byGrade = 5;
  }
  guild_.RegisterMemberList(filler);
  ASSERT_EQ(guild_.GetMemberCount(), 65534u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(Send(2, packet::GuildMembers({{3000, 1, 0, 0, 1, 0, "Fatma"},
                                          {3001, 1, 0, 0, 1, 0, "Gul"},
                                          {1003, 3, 0, 0, 11, 0, ""}})),
            (std::vector<std::string>{"game.RefreshTargetBoardByName('Fatma')",
                                      "game.RefreshTargetBoardByName('Ceren')"}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CPythonGuild: 1 new members refused, the guild holds 65535"), std::string::npos) << log;
  Check({
      {"(guild.GetMemberCount(), guild.IsMemberByName('Fatma'), guild.IsMemberByName('Gul'))",
       "(65535, 1, 0)"},
      {"guild.GetGuildMemberLevelSummary()", "63"},
  });
}

TEST_F(GuildSessionTest, ExperienceSkillsBoardAndNames) {
  Found();
  Send(10, packet::GuildExperience(20, 5));
  Check({{"(guild.GetGuildLevel(), guild.GetGuildExperience())", "(20, (0, 0))"}});
  Send(10, packet::GuildExperience(0, 0));
  Check({{"guild.GetGuildExperience()", "(0, 0)"}});
  const unsigned last = LocaleService_GetLastExp(19);
  Send(10, packet::GuildExperience(19, last - 1));
  Check({{"guild.GetGuildExperience()", "(" + std::to_string(last - 1) + ", 1)"}});

  Send(12, packet::GuildSkills(7, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 80, 200));
  ASSERT_TRUE(net::RunScript(
      "guild.SetSkillIndex(151, 3)\nguild.SetSkillIndex(151, 4)\nguild.SetSkillIndex(152, 20)\n"
      "guild.SetSkillIndex(153, -1)\n"));
  Check({
      {"(guild.GetGuildSkillPoint(), guild.GetDragonPowerPoint())", "(7, (80, 200))"},
      {"[guild.GetGuildSkillLevel(s) for s in (0, 11, 12, -1, 255)]", "[1, 12, 0, 0, 0]"},
      {"[guild.GetSkillIndex(s) for s in (151, 152, 999)]", "[3, 20, 0]"},
      {"[guild.GetSkillLevel(s) for s in (151, 152, 153, 999)]", "[4, 0, 0, 0]"},
      {"[guild.GetSkillMaxLevelNew(s) for s in (151, 152)]", "[4, 0]"},
  });

  Send(9, packet::GuildComments(
              {{5, "Aylin", "Meet at the mill"}, {6, "hero", std::string(60, 'x')}, {7, "Baran", ""}}));
  Check({
      {"guild.GetGuildBoardCommentCount()", "2"},
      {"guild.GetGuildBoardCommentData(0)", "(5, 'Aylin', 'Meet at the mill')"},
      // A text that fills its field keeps all but the field's last byte, the terminator's place.
      {"guild.GetGuildBoardCommentData(1)", "(6, 'hero', '" + std::string(50, 'x') + "')"},
      {"[guild.GetGuildBoardCommentData(i) for i in (2, -1)]",
       "[(0, 'Noname', 'Noname'), (0, 'Noname', 'Noname')]"},
  });

  // Two names in 34 bytes.
  Send(16, packet::GuildNames({{11, "Colina"}, {12, "ThirteenChars"}}));
  Check({
      {"[guild.GetGuildName(i) for i in (10, 11, 12, 13)]",
       "['Noname', 'Colina', 'ThirteenChars', 'Noname']"},
  });
}

// A names record at the bound: the held id renamed, the last place taken, the ones past it refused
// with one trace however many records bring them.
TEST_F(GuildSessionTest, TheNamesOfOtherGuildsAreBounded) {
  Found();
  for (DWORD id = 1; id < CPythonGuild::kMaxGuildNames; ++id) guild_.RegisterGuildName(100000 + id, "g");
  testing::internal::CaptureStderr();
  Send(16, packet::GuildNames({{100007, "Colina"}, {11, "Vale"}, {12, "Dere"}, {13, "Koy"}}));
  Send(16, packet::GuildNames({{14, "Tepe"}, {100008, "Ova"}}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("RegisterGuildName - 16384 names held, new ones are refused (first: 12)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("new ones are refused", log.find("new ones are refused") + 1), std::string::npos) << log;
  Check({
      {"[guild.GetGuildName(i) for i in (100007, 11, 12, 13, 14, 100008)]",
       "['Colina', 'Vale', 'Noname', 'Noname', 'Noname', 'Ova']"},
  });
}

TEST_F(GuildSessionTest, WarsOfEveryState) {
  Found();
  Send(16, packet::GuildNames({{11, "Colina"}, {12, "Vale"}, {0, "nobody's"}}));
  const std::vector<std::string> started = Send(15, packet::GuildWar(10, 11, 0, 6));
  EXPECT_EQ(started, (std::vector<std::string>{"game.BINARY_GuildWar_OnStart(10, 11)"}));
  for (uint8_t state : {1, 3, 2}) Send(15, packet::GuildWar(10, 12, 0, state));
  Check({{"[guild.GetEnemyGuildName(s) for s in range(7)]",
          "['Colina', \"nobody's\", \"nobody's\", \"nobody's\", "
          "\"nobody's\", \"nobody's\", \"nobody's\"]"}});
  Send(15, packet::GuildWar(10, 11, 0, 7));
  Check({{"guild.GetEnemyGuildName(0)", "nobody's"}});
  // Six wars and a seventh.
  guild_.RegisterGuildName(0, "");
  for (uint32_t enemy = 21; enemy <= 27; ++enemy) {
    guild_.RegisterGuildName(enemy, ("g" + std::to_string(enemy)).c_str());
    Send(15, packet::GuildWar(10, enemy, 0, 6));
  }
  Check({
      {"[guild.GetEnemyGuildName(s) for s in range(-1, 8)]",
       "['', 'g21', 'g22', 'g23', 'g24', 'g25', 'g26', '', '']"},
      {"guild.GetEnemyGuildName()", ""},
      {"guild.GetEnemyGuildName('0')", "None"},
      {"guild.ENEMY_GUILD_SLOT_MAX_COUNT", "6"},
  });
  EXPECT_TRUE(guild_.IsDoingGuildWar());
}

TEST_F(GuildSessionTest, MembersLeaveAndThePlayerLeavesTheGuild) {
  Found();
  Send(9, packet::GuildComments({{5, "Aylin", "farewell"}}));
  EXPECT_EQ(Send(5, packet::GuildPid(1003)),
            (std::vector<std::string>{"game.RefreshTargetBoardByName('Ceren')"}));
  EXPECT_EQ(Send(5, packet::GuildPid(4242)), (std::vector<std::string>{"game.RefreshTargetBoardByName('')"}));
  Check({{"[guild.GetMemberData(i)[1] for i in range(guild.GetMemberCount())]", "['Aylin', 'hero']"}});

  // The removal request names a member's id, found by its name.
  ASSERT_TRUE(net::RunScript(
      "net.SendGuildRemoveMemberPacket('nobody')\nnet.SendGuildRemoveMemberPacket('Aylin')\n"));
  Bytes request;
  ASSERT_TRUE(Receive(server_, 6, &request));
  EXPECT_EQ(request, (Bytes{80, 1, 0xE9, 0x03, 0, 0})) << "only Aylin's, 1001";

  EXPECT_EQ(Send(5, packet::GuildPid(kPlayerPID)),
            (std::vector<std::string>{"game.DeleteGuild()", "game.RefreshTargetBoard()"}));
  Check({
      {"(guild.IsGuildEnable(), guild.GetGuildID(), guild.GetGuildName(), guild.GetMemberCount())",
       "(0, 0, '', 0)"},
      {"guild.GetGuildName(10)", "Prado"},
      {"guild.GetGuildBoardCommentCount()", "1"},
      {"guild.MainPlayerHasAuthority(0)", "0"},
  });
  ASSERT_TRUE(net::RunScript("guild.Destroy()\n"));
  Check({{"(guild.GetGuildName(10), guild.GetSkillIndex(151))", "('Noname', 0)"}});
}

TEST_F(GuildSessionTest, TheAccountSlotsNameTheirGuild) {
  ASSERT_TRUE(ConnectGame(server_));
  ASSERT_TRUE(EnterPhase(server_, 3, "Select"));
  net::Account account;
  for (const char* name : {"hero", "alt", "c"}) {
    net::SlotRecord slot;
    slot.name = name;
    account.slots.push_back(slot);
  }
  account.guildIds = {0, 12, 0};
  account.guildNames = {"", "Vale", ""};
  ASSERT_TRUE(Deliver(server_, packet::LoginSuccess(account)));
  ASSERT_TRUE(EnterPhase(server_, 5, "Game"));
  Send(16, packet::GuildNames({{10, "Prado"}}));
  net::ActorRecord self;
  self.vid = kMainVID;
  self.guildId = 10;
  ASSERT_TRUE(Deliver(server_, packet::CharacterUpdate(self)));
  EXPECT_EQ(game_->GetAccountCharacterSlotDatau(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_GUILD_ID),
            10u);
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_GUILD_NAME),
            "Prado");
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(1, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_GUILD_NAME),
            "Vale");
  // A guild the model does not know leaves the name empty.
  self.guildId = 13;
  ASSERT_TRUE(Deliver(server_, packet::CharacterUpdate(self)));
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_GUILD_NAME),
            "");
}

}  // namespace guild_session_test
}  // namespace nerim::test::guild
