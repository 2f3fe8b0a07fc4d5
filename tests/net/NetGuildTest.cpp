// The guild record of the Game phase: every sub-header once, the payload-size checks of the fixed
// ones, the counts of the counted lists against the payload, and the remainders the lists skip;
// each followed by a ping. The war lists on the real character manager: each named guild's
// characters have their name tags renewed once a list, with every pair of the list in place.
#include <map>

#include "InstanceBase.h"
#include "NetDoubles.h"
#include "NetRecordTable.h"
#include "PythonCharacterManager.h"

namespace nerim::test::net {
namespace {

using NetGuildTest = NetRecordTableTest;

// A grade takes 11 bytes: its number, counted from 1, a 9-byte name and a byte of authority. The
// payload sizes in the grade rows follow from this.
Bytes Grades(int count) {
  Writer w;
  for (int i = 0; i < count; ++i) w.U8(static_cast<uint8_t>(i + 1)).Text("grade", 9).U8(0x0F);
  return w.bytes;
}

// An 18-byte war record between guilds 1 and 2. Only the state varies between the rows: 1, 3, 6
// and 7 each lead to a different script call, which picks its arguments from these fixed values,
// and 2 leads to none.
Bytes War(uint8_t state) {
  return Writer().U32(1).U32(2).U8(3).U8(state).U32(10).U32(20).bytes;
}

// A sub-header of fixed size takes exactly its size. A byte too few or too many refuses the record
// before a script hears of it: the login wants 4 bytes and is given 5, the grade name wants 1 + 9
// = 10 and is given 9.
TEST_F(NetGuildTest, FixedSubHeaders) {
  const std::string ann = "game.RefreshTargetBoardByName('ann')";
  // A row holds its name, the packet, whether the record is accepted and the script calls in
  // order; some add a text the log must contain. Control characters are written to the log as \x0a
  // or \x0d so that a name cannot start a log line of its own, while the script receives them
  // unchanged. War points are signed, hence the -5. The last record states a total of 3, its
  // header and length alone, which leaves no room for a sub-header.
  RunAll({
      {"a member logs in", packet::Guild(0, Writer().U32(5).bytes), true, {}},
      {"a login with a 5-byte payload",
       packet::Guild(0, Bytes(5, 0)),
       false,
       {},
       {},
       "RecvGuild: invalid payload size 5 (expected 4) for subheader 0"},
      {"a member logs out", packet::Guild(1, Writer().U32(5).bytes), true, {}},
      {"another member removed",
       packet::Guild(5, Writer().U32(5).bytes),
       true,
       {"game.RefreshTargetBoardByName('')", "game.RefreshGuildMemberPage()"}},
      {"a grade renamed",
       packet::Guild(6, Writer().U8(2).Text("Elder", 9).bytes),
       true,
       {"game.RefreshGuildGrade()", "game.RefreshGuildMemberPageGradeComboBox()",
        "game.RefreshGuildGradePage()"}},
      {"a grade name reaches the log escaped",
       packet::Guild(6, Writer().U8(2).Text("E\n[x]", 9).bytes),
       true,
       {"game.RefreshGuildGrade()", "game.RefreshGuildMemberPageGradeComboBox()",
        "game.RefreshGuildGradePage()"},
       {},
       "<Change Grade Name> 2, E\\x0a[x]\n"},
      {"a grade name one byte short",
       packet::Guild(6, Writer().U8(2).Text("Elder", 8).bytes),
       false,
       {},
       {},
       "(expected 10) for subheader 6"},
      {"a grade's authority",
       packet::Guild(7, {2, 0x1F}),
       true,
       {"game.RefreshGuildGrade()", "game.RefreshGuildGradePage()"}},
      {"the guild's information", packet::Guild(8, Bytes(36, 1)), true, {"game.RefreshGuildInfoPage()"}},
      {"the guild's information without a payload", packet::Guild(8), false, {}},
      {"experience", packet::Guild(10, Bytes(5, 1)), true, {"game.RefreshGuildInfoPage()"}},
      {"a member's grade", packet::Guild(11, Bytes(5, 1)), true, {"game.RefreshGuildMemberPage()"}},
      {"skills", packet::Guild(12, Bytes(17, 1)), true, {"game.RefreshGuildSkillPage()"}},
      {"a member's general flag", packet::Guild(13, Bytes(5, 1)), true, {"game.RefreshGuildMemberPage()"}},
      {"an invitation",
       packet::Guild(14, Writer().U32(42).Text("Wolves", 14).bytes),
       true,
       {"game.RecvGuildInviteQuestion(42, 'Wolves')"}},
      {"an invitation's name reaches the log escaped",
       packet::Guild(14, Writer().U32(42).Text("W\r\n[forged]", 14).bytes),
       true,
       {"game.RecvGuildInviteQuestion(42, 'W\\r\\n[forged]')"},
       {},
       "<Guild Invite> 42, W\\x0d\\x0a[forged]\n"},
      {"an invitation's name keeps 13 characters",
       packet::Guild(14, Writer().U32(42).Text("ABCDEFGHIJKLMN", 14).bytes),
       true,
       {"game.RecvGuildInviteQuestion(42, 'ABCDEFGHIJKLM')"}},
      {"a war declared", packet::Guild(15, War(1)), true, {"game.BINARY_GuildWar_OnSendDeclare(2)"}},
      {"a war declared to us",
       packet::Guild(15, War(3)),
       true,
       {"game.BINARY_GuildWar_OnRecvDeclare(2, 3, 10, 20)"}},
      {"a war starts", packet::Guild(15, War(6)), true, {"game.BINARY_GuildWar_OnStart(1, 2)"}},
      {"a war ends", packet::Guild(15, War(7)), true, {"game.BINARY_GuildWar_OnEnd(1, 2)"}},
      {"a war in state 2 changes nothing", packet::Guild(15, War(2)), true, {}},
      {"war points",
       packet::Guild(19, Writer().U32(1).U32(2).U32(static_cast<uint32_t>(-5)).bytes),
       true,
       {"game.BINARY_GuildWar_OnRecvPoint(1, 2, -5)"}},
      {"money", packet::Guild(20, Writer().U32(900).bytes), true, {"game.RefreshGuildInfoPage()"}},
      {"money with a byte over", packet::Guild(20, Bytes(5, 0)), false, {}},
      {"sub-header 4 with 6 bytes is consumed", packet::Guild(4, Bytes(6, 9)), true, {}},
      {"sub-header 21 is consumed", packet::Guild(21, Bytes(3, 9)), true, {}},
      {"a guild record below its head", packet::Dynamic16WithTotal(75, 3, {}), false, {}},
  });
}

TEST_F(NetGuildTest, CountedLists) {
  // These four follow the whole member list once, in this order, and come even when the list is
  // empty.
  const Strings memberRefreshes = {"game.RefreshCharacter()", "game.RefreshMessenger()",
                                   "game.RefreshGuildInfoPage()", "game.RefreshGuildMemberPage()"};
  // The calls are taken by value and the refreshes put behind them, as the client does it: one
  // target board call for each member while the list is read, the pages afterwards.
  auto withRefreshes = [&](Strings calls) {
    calls.insert(calls.end(), memberRefreshes.begin(), memberRefreshes.end());
    return calls;
  };
  Bytes twoMembers = packet::GuildMember(1, 1, "ann");
  const Bytes bob = packet::GuildMember(2, 3, "bob");
  twoMembers.insert(twoMembers.end(), bob.begin(), bob.end());
  Bytes cutElement = packet::GuildMember(1, 1, "ann");
  const Bytes cut = packet::GuildMember(2, 3, "bob");
  // The second member lacks its last 5 bytes, so the list breaks off in the middle of an element.
  cutElement.insert(cutElement.end(), cut.begin(), cut.end() - 5);

  // The lists treat a bad size in three ways. Members are handled one by one, so a cut second one
  // fails the record after 'ann' has been refreshed and before the pages are. Grades and comments
  // are checked against their count first and nothing is applied: 3 grades need 1 + 33 bytes and
  // 23 came, 2 comments need 1 + 160 and 81 came. Guild names of 17 bytes and war pairs of 8 are
  // read while a whole one fits and the rest is skipped, so 17 bytes hold two pairs and one byte
  // over.
  RunAll({
      {"two named members refresh the four pages once", packet::Guild(2, twoMembers), true,
       withRefreshes({"game.RefreshTargetBoardByName('ann')", "game.RefreshTargetBoardByName('bob')"})},
      {"a nameless member of an unknown id", packet::Guild(2, packet::GuildMember(7, 1, "")), true,
       withRefreshes({"game.RefreshTargetBoardByName('')"})},
      {"the player's own element", packet::Guild(2, packet::GuildMember(8, 1, "hero")), true,
       withRefreshes({"game.RefreshTargetBoardByName('hero')"})},
      {"a name of 25 characters keeps 24", packet::Guild(2, packet::GuildMember(9, 1, std::string(25, 'n'))),
       true, withRefreshes({"game.RefreshTargetBoardByName('" + std::string(24, 'n') + "')"})},
      {"an empty member list", packet::Guild(2), true, memberRefreshes},
      {"an element that does not fit fails the list",
       packet::Guild(2, cutElement),
       false,
       {"game.RefreshTargetBoardByName('ann')"}},
      {"two grades",
       packet::Guild(3, Writer().U8(2).Raw(Grades(2)).bytes),
       true,
       {"game.RefreshGuildMemberPageGradeComboBox()", "game.RefreshGuildGradePage()"}},
      {"three grades counted, two sent",
       packet::Guild(3, Writer().U8(3).Raw(Grades(2)).bytes),
       false,
       {},
       {},
       "3 grades do not fit a payload of 23 bytes"},
      {"255 grades counted, none sent", packet::Guild(3, {255}), false, {}},
      {"a grade list without its count", packet::Guild(3), false, {}},
      {"one comment",
       packet::Guild(9, Writer().U8(1).U32(4).Text("ann", 25).Text("hello", 51).bytes),
       true,
       {"game.RefreshGuildBoardPage()"}},
      {"two comments counted, one sent",
       packet::Guild(9, Writer().U8(2).Fill(80, 1).bytes),
       false,
       {},
       {},
       "2 comments do not fit a payload of 81 bytes"},
      {"two guild names in 34 bytes", packet::Guild(16, Bytes(34, 'g')), true, {}},
      {"guild names with a remainder", packet::Guild(16, Bytes(35, 'g')), true, {}},
      {"war pairs with a remainder",
       packet::Guild(17, Writer().U32(7).U32(8).U32(9).U32(10).U8(1).bytes),
       true,
       {},
       {},
       {},
       {"InsertGVGKey(7, 8)", "InsertGVGKey(9, 10)", "ChangeGVGList(7, 8, 9, 10)"}},
      {"war end pairs",
       packet::Guild(18, Writer().U32(7).U32(8).bytes),
       true,
       {},
       {},
       {},
       {"RemoveGVGKey(7, 8)", "ChangeGVGList(7, 8)"}},
  });
}

// The name tags' colours as the characters set them, and how many times each was set.
struct ColourTags : QuietTextTail {
  std::map<DWORD, D3DXCOLOR> colours;
  // Compared as a whole map with the expected one, so a character that was not renewed must have
  // no entry at all; an entry of 0 would count as a difference.
  std::map<DWORD, int> renewals;

  void SetCharacterTextTailColor(DWORD vid, const D3DXCOLOR& colour) override {
    colours[vid] = colour;
    // A VID seen for the first time starts from 0, so its first renewal counts as 1.
    ++renewals[vid];
  }
};

// The stream is fed its bytes directly, without a server or a connection, and handles them against
// real characters. The cases run in order on one set of war pairs, each starting from what the one
// before it left.
TEST(NetGuildWarListTest, EachNamedGuildsCharactersHaveTheirTagsRenewedOnceWithEveryPairInPlace) {
  CTimer timer;
  CPythonLocale locale;
  FedGameStream stream;
  CPythonCharacterManager manager;
  ColourTags tags;
  // A colour of its own for each kind of name, the table given back at the end.
  std::vector<D3DXCOLOR> names(std::begin(g_akD3DXClrName), std::end(g_akD3DXClrName));
  // The first component is five times the index, so neighbouring kinds of name differ. Were two
  // kinds to share a colour, a tag of the wrong kind would pass the comparison.
  for (UINT i = 0; i < CInstanceBase::NAMECOLOR_NUM; ++i)
    CInstanceBase::RegisterNameColor(i, i * 5, 100, 200);
  // The main character of guild 100; players of guilds 7, 8, 9, 50 and none, by VID.
  const std::map<DWORD, DWORD> guildByVid = {{1, 100}, {11, 7}, {12, 7},  {13, 7},  {21, 8},
                                             {22, 8},  {31, 9}, {51, 50}, {52, 50}, {60, 0}};
  // Guild 50 has two members but appears in no list, and VID 60 has no guild; both are here to
  // show that uninvolved characters are left alone.
  for (const auto& [vid, guild] : guildByVid) {
    CInstanceBase* instance = manager.RegisterInstance(vid);
    ASSERT_NE(instance, nullptr);
    instance->SetVirtualID(vid);
    instance->SetInstanceType(CActorInstance::TYPE_PC);
    instance->ChangeGuild(guild);  // its tag attached
  }
  // VID 1 brings guild 100 with it, and a tag shows a war only when the character's guild fights
  // that one.
  manager.SetMainInstance(1);
  stream.SetGamePhase();

  // The tag each character would have if it were renewed now.
  const auto renewedNow = [&] {
    // Asking must not disturb what is being measured. Colours and counts are saved, every
    // character is refreshed to learn its present colour, and both maps are put back.
    const std::map<DWORD, D3DXCOLOR> colours = tags.colours;
    const std::map<DWORD, int> renewals = tags.renewals;
    for (const auto& [vid, guild] : guildByVid) manager.GetInstancePtr(vid)->RefreshTextTail();
    std::map<DWORD, D3DXCOLOR> now = tags.colours;
    tags.colours = colours;
    tags.renewals = renewals;
    return now;
  };
  const auto pairs = [](std::vector<std::pair<uint32_t, uint32_t>> list) {
    Writer w;
    for (const auto& [a, b] : list) w.U32(a).U32(b);
    return w.bytes;
  };
  // Taken before the first war list, as the colour of a character at peace. The checks hold it
  // against every VID, the main character and the one without a guild included.
  const D3DXCOLOR atPeace = renewedNow()[11];
  struct Case {
    const char* name;
    Bytes packet;
    std::map<DWORD, int> renewals;  // by VID; the others none
    std::vector<DWORD> atWar;       // whose tag shows a war with the main character's guild
  };
  // The members of guilds 7, 8 and 9 and the main character, once each. Guild 7 stands in three
  // pairs of the first list, and its members are still expected to be renewed a single time.
  const std::map<DWORD, int> sevenEightNineAndMain = {{1, 1},  {11, 1}, {12, 1}, {13, 1},
                                                      {21, 1}, {22, 1}, {31, 1}};
  // In the first list guild 8 fights only guild 7, so its tags are renewed but show no war. The
  // pair 7 and 100 comes in both orders, and ending it once as 100 and 7 is enough to finish it.
  // That leaves 9 against 100, so VID 31 alone stays at war until the last list, whose odd byte is
  // skipped.
  const Case kCases[] = {
      {"a war list naming guilds 7 and 9 against the main character's, guild 7 twice",
       packet::Guild(17, pairs({{7, 100}, {7, 8}, {100, 9}, {100, 7}})),
       sevenEightNineAndMain,
       {11, 12, 13, 31}},
      {"a list naming nobody's guild", packet::Guild(17, pairs({{70, 80}, {90, 91}})), {}, {11, 12, 13, 31}},
      {"the war with guild 7 ends",
       packet::Guild(18, pairs({{100, 7}})),
       {{1, 1}, {11, 1}, {12, 1}, {13, 1}},
       {31}},
      {"an end list of every pair, a remainder behind it",
       packet::Guild(18, Writer().Raw(pairs({{7, 8}, {9, 100}})).U8(1).bytes),
       sevenEightNineAndMain,
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Only the counts start anew. The colours stay, because a character this list does not touch
    // must still wear the right tag from before.
    tags.renewals.clear();
    stream.DropSent();
    stream.Feed(c.packet);
    // The ping lies directly behind the list in the buffer, so its single answer shows that the
    // list took its own bytes and no more, the odd byte included.
    stream.Feed(packet::Ping());
    testing::internal::CaptureStderr();
    while (stream.GetRecvBufferSize() > 0) stream.GamePhase();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(stream.TakeSent(), (Bytes{254})) << "the ping behind the list is answered";
    EXPECT_EQ(tags.renewals, c.renewals);
    // Worked out after the whole list is in place. A tag that was renewed while a later pair was
    // still to come would hold an older colour and differ from this one.
    const std::map<DWORD, D3DXCOLOR> now = renewedNow();
    for (const auto& [vid, guild] : guildByVid) {
      SCOPED_TRACE(vid);
      EXPECT_TRUE(tags.colours[vid] == now.at(vid)) << "the tag the list left is the one all its pairs give";
      const bool atWar = std::find(c.atWar.begin(), c.atWar.end(), vid) != c.atWar.end();
      EXPECT_EQ(!(now.at(vid) == atPeace), atWar);
    }
  }
  // The war pairs and the name colours belong to the class and the program, not to objects of this
  // test, so both are put back or they would carry over into the next test.
  CInstanceBase::ClearPVPKeySystem();
  std::copy(names.begin(), names.end(), std::begin(g_akD3DXClrName));
  // Called while tags still exists: it was declared after the manager and is therefore destroyed
  // before it.
  manager.Destroy();
}

}  // namespace
}  // namespace nerim::test::net
