// The party, messenger, skill-level, refine and fishing records of the Game phase, each followed by
// a ping. The player's main character is VID 100; VIDs 100 and 200 have characters.
#include "NetRecordTable.h"

namespace nerim::test::net {
namespace {

using NetPartyTest = NetRecordTableTest;

// Both link records share this nine-byte shape: the header byte, then the member's PID and the
// character's VID as four bytes each. The cases pass 91 to link and 92 to unlink.
Bytes Link(uint8_t header, uint32_t pid, uint32_t vid) {
  return Writer().U8(header).U32(pid).U32(vid).bytes;
}

// The last byte is a direction in steps of five degrees: 18 comes out as 90 in the StartFishing
// call, since 18 * 5 = 90. The info field is read by sub-header, as a character's VID for 0 and 4
// and as an item for 5.
Bytes Fishing(uint8_t subheader, uint32_t info) {
  return Writer().U8(89).U8(subheader).U32(info).U8(18).bytes;
}

// Name fields are 25 bytes wide and hold 24 characters and a NUL, which is why 25 letters lose
// one. The player and the scripts get a name with its raw line feed, while the log gets \x0a, so
// that a name cannot start a log line of its own. Unlinking VID 100, the main character, clears
// the whole party for the window, yet the player is still told of PID 5 only.
TEST_F(NetPartyTest, PartyRecords) {
  RunAll({
      {"an invitation from a leader with a character",
       Writer().U8(77).U32(200).bytes,
       true,
       {"game.RecvPartyInviteQuestion(200, 'leader')"}},
      {"an invitation from a leader without one",
       Writer().U8(77).U32(300).bytes,
       true,
       {},
       {},
       "RecvPartyInvite - Failed to find leader instance [300]"},
      {"a member joins",
       Writer().U8(78).U32(5).Text("ann", 25).bytes,
       true,
       {"game.AddPartyMember(5, 'ann')"},
       {"AppendPartyMember(5, ann)"}},
      {"a member's name reaches the log escaped",
       Writer().U8(78).U32(5).Text("ann\n[forged]", 25).bytes,
       true,
       {"game.AddPartyMember(5, 'ann\\n[forged]')"},
       {"AppendPartyMember(5, ann\n[forged])"},
       "RecvPartyAdd : 5, ann\\x0a[forged]\n"},
      {"a member's name of 25 characters keeps 24",
       Writer().U8(78).U32(5).Text(std::string(25, 'm'), 25).bytes,
       true,
       {"game.AddPartyMember(5, '" + std::string(24, 'm') + "')"},
       {"AppendPartyMember(5, " + std::string(24, 'm') + ")"}},
      {"an update of a member the party does not know", Writer().U8(79).U32(5).Fill(16, 1).bytes, true, {}},
      {"a member linked", Link(91, 5, 200), true, {"game.LinkPartyMember(5, 200)"}, {"LinkPartyMember(5, 200)"}},
      {"another member unlinked", Link(92, 5, 200), true, {"game.UnlinkPartyMember(5)"}, {"UnlinkPartyMember(5)"}},
      {"the main character unlinked",
       Link(92, 5, 100),
       true,
       {"game.UnlinkAllPartyMember()"},
       {"UnlinkPartyMember(5)"}},
  });
}

// A new affect or party member that the player refuses (it holds too many) is not told to the
// scripts either, so their lists stay within the player's bound.
TEST_F(NetPartyTest, WhatThePlayerRefusesIsNotTheScripts) {
  // The double still records the attempt, so the player's calls stay filled while the window's
  // lists are empty. That difference shows that the handler asks the player first and tells the
  // scripts only if it accepts.
  player_.refusesNew = true;
  RunAll({
      {"a member joins", Writer().U8(78).U32(5).Text("ann", 25).bytes, true, {}, {"AppendPartyMember(5, ann)"}},
      {"an affect is added", packet::AffectAdd(20, 3, 1, 0, 10, 0), true, {}, {"AddAffect(20, 3, 1, 0, 10, 0)"}},
  });
}

// No RecordingMessenger exists in this test, so these cases also show that the records are taken
// without a messenger to receive them.
TEST_F(NetPartyTest, MessengerRecords) {
  // Each list entry is a state byte followed by a name with its length in front. Here ann is
  // online (1) and bob is not (0).
  const Bytes twoFriends =
      Writer().U8(1).Raw(packet::FriendName("ann")).U8(0).Raw(packet::FriendName("bob")).bytes;
  // The refused cases promise more than they carry: {1, 10, 'a', 'b'} announces a name of ten
  // bytes and brings two. The ping must be answered even then, so a refused record has to be
  // consumed whole. An empty list is valid, but a login, unlike a list, needs a name.
  RunAll({
      {"two friends, one online", packet::Messenger(0, twoFriends), true, {}},
      {"an empty friend list", packet::Messenger(0), true, {}},
      {"a friend whose name does not fit", packet::Messenger(0, {1, 10, 'a', 'b'}), false, {}},
      {"a friend without a name length", packet::Messenger(0, {1}), false, {}},
      {"a friend online",
       packet::Messenger(1, packet::FriendName("ann")),
       true,
       {"game.RefreshTargetBoardByName('ann')"}},
      {"a friend name of 255 keeps 24",
       packet::Messenger(1, packet::FriendName(std::string(255, 'f'))),
       true,
       {"game.RefreshTargetBoardByName('" + std::string(24, 'f') + "')"}},
      {"a friend online without a name", packet::Messenger(1), false, {}},
      {"a friend offline", packet::Messenger(2, packet::FriendName("ann")), true, {}},
      {"a friend removed", packet::Messenger(4, packet::FriendName("ann")), true, {}},
      {"sub-header 3 with a payload", packet::Messenger(3, {1, 2, 3, 4}), true, {}},
      {"a messenger record below its head", packet::Dynamic16WithTotal(74, 3, {}), false, {}},
  });
}

TEST_F(NetPartyTest, MessengerRecordsReachTheMessenger) {
  // Nothing passes this object to the stream: its existence is what lets the handlers reach it, so
  // it must live until the last case has run.
  RecordingMessenger messenger;
  // Only bit 0 of the state decides: 1 is binary 01 and 3 is 11, both online, while 2 is 10 and
  // counts as offline.
  const Bytes threeFriends = Writer()
                                 .U8(1)
                                 .Raw(packet::FriendName("ann"))
                                 .U8(2)
                                 .Raw(packet::FriendName("bob"))
                                 .U8(3)
                                 .Raw(packet::FriendName("cem"))
                                 .bytes;
  // RecordCase has no field for the messenger's calls, so this type pairs a record with them.
  struct Case {
    RecordCase record;
    Strings messengerCalls;
  };
  // List entries are applied as they are read: in the cut list 'a' is complete and logs in before
  // the second entry, nine bytes promised and one present, makes the record fail. The NUL case
  // gives the string's length, 7, because a plain literal would already end at "ann".
  const Case kCases[] = {
      {{"a list with states 1, 2 and 3 (bit 0 is online)", packet::Messenger(0, threeFriends), true, {}},
       {"OnFriendLogin('ann')", "OnFriendLogout('bob')", "OnFriendLogin('cem')"}},
      {{"a list cut in its second entry", packet::Messenger(0, {1, 1, 'a', 0, 9, 'b'}), false, {}},
       {"OnFriendLogin('a')"}},
      {{"a friend online, before the target board hears of it",
        packet::Messenger(1, packet::FriendName("ann")),
        true,
        {"game.RefreshTargetBoardByName('ann')"}},
       {"OnFriendLogin('ann')"}},
      {{"a friend offline", packet::Messenger(2, packet::FriendName("Ann")), true, {}}, {"OnFriendLogout('Ann')"}},
      {{"a friend removed", packet::Messenger(4, packet::FriendName("zed")), true, {}}, {"RemoveFriend('zed')"}},
      {{"a name of 30 keeps 24", packet::Messenger(2, packet::FriendName(std::string(30, 'f'))), true, {}},
       {"OnFriendLogout('" + std::string(24, 'f') + "')"}},
      {{"a name ends at its NUL", packet::Messenger(4, packet::FriendName(std::string("ann\0bob", 7))), true, {}},
       {"RemoveFriend('ann')"}},
      {{"sub-header 3 with a payload", packet::Messenger(3, packet::FriendName("ann")), true, {}}, {}},
      {{"a removal without a name", packet::Messenger(4), false, {}}, {}},
  };
  for (const Case& c : kCases) {
    Run(c.record);
    // The calls are taken after each record, so one case's calls are not counted in the next. The
    // name is added here because the trace set inside Run has ended by now.
    EXPECT_EQ(messenger.TakeCalls(), c.messengerCalls) << c.record.name;
  }
}

TEST_F(NetPartyTest, SkillRefineAndFishingRecords) {
  // A negative kind builds record 95, which has no kind byte; any other kind builds 119 with that
  // byte right after the header.
  auto refine = [](uint8_t count, int kind) {
    Writer w;
    w.U8(kind < 0 ? 95 : 119);
    if (kind >= 0) w.U8(static_cast<uint8_t>(kind));
    // The price is above 4294967295, the largest 32-bit value, so a handler that cut it to 32 bits
    // would show a wrong sum. The 10 does not appear in the dialog call, which takes 7, 11, the
    // price and 90.
    w.U16(7).U32(10).U32(11).U8(count).U64(5000000000ull).U32(90);
    // Five materials are written whatever the count says, so the record keeps its length. The
    // count only selects how many are shown, and a count of 9 must stop at these five.
    for (uint32_t i = 0; i < 5; ++i) w.U32(30 + i).U32(i + 1);
    return w.bytes;
  };
  const Strings skillRefreshes = {"game.RefreshSkill()", "game.RefreshStatus()"};
  // Every skill learned at grade 1, level 1: slots 7 and 8 cleared, then bound to the last skill of
  // their ranges, each before its own level.
  Strings graded = {"SetSkill(7, 0)", "SetSkill(8, 0)"};
  // The 1530 bytes of the graded record are 255 skills of 6 bytes, and each skill gets a call. At
  // 112 the binding SetSkill(7, 112) comes before that skill's level; 113 to 115 then rebind slot
  // 7, which ends with 115, as slot 8 ends with 119.
  for (int skill = 0; skill < 255; ++skill) {
    if (skill >= 116 && skill <= 119) graded.push_back("SetSkill(8, " + std::to_string(skill) + ")");
    if (skill >= 112 && skill <= 115) graded.push_back("SetSkill(7, " + std::to_string(skill) + ")");
    graded.push_back("SetSkillLevel_(" + std::to_string(skill) + ", 1, 1)");
  }
  // Skill 3 sits in slot 40 and skill 250 in slot 41. The plain record carries one level byte per
  // skill, and levels[3] = 9 becomes SetSkillLevel(40, 9); the 253 skills without a slot produce
  // no call.
  player_.skillSlots = {{3, 40}, {250, 41}};
  Bytes levels(255, 0);
  levels[3] = 9;
  levels[250] = 20;
  // A miss reaches the window only for VID 100, though the character's own call is made for 100
  // and 200 alike. VID 300 has no character, so its record is taken without a call. An unknown
  // sub-header is still taken, because the record's length is the same for each sub-header.
  RunAll({
      {"skill levels of the skills with slots",
       packet::Fixed(72, levels),
       true,
       skillRefreshes,
       {"SetSkillLevel(40, 9)", "SetSkillLevel(41, 20)"}},
      {"skill levels with grades", packet::Fixed(76, Bytes(1530, 1)), true, skillRefreshes, graded},
      {"a refine with two materials",
       refine(2, -1),
       true,
       {"game.OpenRefineDialog(7, 11, 5000000000L, 90)", "game.AppendMaterialToRefineDialog(30, 1)",
        "game.AppendMaterialToRefineDialog(31, 2)"}},
      {"a refine without materials", refine(0, -1), true, {"game.OpenRefineDialog(7, 11, 5000000000L, 90)"}},
      {"a refine of nine materials shows the five it holds",
       refine(9, -1),
       true,
       {"game.OpenRefineDialog(7, 11, 5000000000L, 90)", "game.AppendMaterialToRefineDialog(30, 1)",
        "game.AppendMaterialToRefineDialog(31, 2)", "game.AppendMaterialToRefineDialog(32, 3)",
        "game.AppendMaterialToRefineDialog(33, 4)", "game.AppendMaterialToRefineDialog(34, 5)"}},
      {"a refine with a kind",
       refine(1, 4),
       true,
       {"game.OpenRefineDialog(7, 11, 5000000000L, 90, 4)", "game.AppendMaterialToRefineDialog(30, 1)"}},
      {"fishing starts", Fishing(0, 200), true, {}, {}, {}, {"StartFishing(200, 90)"}},
      {"the main character misses", Fishing(4, 100), true, {"game.OnFishingFailure()"}, {}, {}, {"CatchFail(100)"}},
      {"another character misses", Fishing(4, 200), true, {}, {}, {}, {"CatchFail(200)"}},
      {"a character that is not there", Fishing(4, 300), true, {}},
      {"a catch of an unknown item", Fishing(5, 0), true, {"game.OnFishingNotifyUnknown()"}},
      {"a catch of an item", Fishing(5, 27), true, {}},
      {"an unknown fishing sub-header", Fishing(6, 200), true, {}},
  });
}

}  // namespace
}  // namespace nerim::test::net
