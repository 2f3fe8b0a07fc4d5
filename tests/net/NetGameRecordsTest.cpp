// The Game phase's records, fed to the connection from memory: the header table against the
// handlers, the actor decoders, and the actor and item handlers' actions as the player double and
// the game window see them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "MainPacketHeaderMap.h"
#include "NetChecks.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetGameStreamTest.h"
#include "NetScripts.h"
#include "Timer.h"
#include "characters/SkillDoubles.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

// Feeds hand-built packets to a network stream in its Game phase and checks what comes out at two
// depths. Decoder tests frame one packet, call its decoder or the dispatcher directly, look at the
// bytes left and then end the packet. Handler tests queue packets, run one frame of the Game phase
// and compare the calls that the player double and the recorder window noted. The order feed,
// frame, decode, end matters, because the unread count is taken between decoding and ending. The
// engine clock is static in the fixture, so it keeps advancing from one test to the next.
class NetGameRecordsTest : public GameStreamTest<NetGameRecordsTest> {
 protected:
  void SetUp() override {
    // The base makes the timer, the stream and the window and enters the Game phase, so the stream
    // exists only after this call.
    GameStreamTest::SetUp();
    // The entry's status refresh, served by the first frame.
    stream_->GamePhase();
    // Drops the window calls made by that first frame. Without this, the first comparison in a
    // test would also see the refreshes that come with entering the phase.
    TakeCalls();
  }
  // Feeds one packet and frames it: its header, or 0 when it does not frame.
  BYTE FeedAndFrame(const Bytes& bytes) {
    // The framed packet stays current after the return, so callers can decode it and ask for the
    // unread count. They must call EndPacket before feeding the next one, or the next frame would
    // not start at a header.
    stream_->Feed(bytes);
    BYTE header = 0;
    return stream_->Frame(&header) ? header : 0;
  }

  // Feeds packets and runs the dispatcher of one frame, 300 ms after the last: its refreshes are
  // served.
  void Handle(const std::vector<Bytes>& packets) {
    // The packets are queued first and handled together by a single GamePhase call, so a row with
    // several packets also shows that one frame works through them all.
    for (const Bytes& p : packets) stream_->Feed(p);
    // The clock has to move before the frame: refreshes are held to an interval, and a second call
    // at the same engine time would leave them unserved and missing from the expected window
    // calls.
    s_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
    stream_->GamePhase();
  }
};

// Walks the header table rather than the set of handled headers. For each handled row it builds a
// zeroed packet of the table's size, dispatches it and demands that nothing is left, so a handler
// that reads fewer bytes than the table states shows up as a positive unread count.
TEST_F(NetGameRecordsTest, EveryHandledRowOfTheHeaderTableIsTheRecordItsHandlerReads) {
  // The Game headers whose handlers exist; a fixed row's packet of the table's size is read to its
  // last byte, no further.
  const std::set<int> kHandled = {1,   2,   3,   13,  18,  19,  20,  21,  22,  25,  26,  27,  28,  29,  30,
                                  31,  36,  39,  42,  43,  44,  46,  61,  62,  72,  76,  77,  78,  79,  80,
                                  82,  83,  84,  85,  86,  87,  88,  89,  91,  92,  95,  99,  106, 111, 112,
                                  119, 120, 121, 122, 123, 124, 128, 129, 131, 132, 136, 145, 155, 161, 164,
                                  165, 173, 209, 215, 216, 218, 226, 237, 240, 252, 253, 255,
                                  // combat, target, projectile and effect
                                  14, 17, 41, 63, 69, 70, 71, 114, 126, 127, 134, 135, 208,
                                  // the minimap's observers
                                  96, 97, 98};
  const CMainPacketHeaderMap table;
  // The buff NPC's record names skill 0: the registry knows it (an unknown skill fails the record).
  characters::SkillRegistryDouble<> skills;
  skills.skills[0];
  size_t checked = 0;
  // Zeroed records can make handlers write traces. They are captured to keep the test output
  // readable, and the text is dropped after the loop without being checked.
  testing::internal::CaptureStderr();
  for (const auto& [header, type] : table.Rows()) {
    if (!kHandled.count(header)) continue;
    SCOPED_TRACE(header);
    // The size below is taken as the whole packet, which holds only for a fixed row. A row of
    // another kind would need a length field inside the packet.
    ASSERT_EQ(type.iKind, CNetworkPacketHeaderMap::KIND_FIXED);
    Bytes bytes(static_cast<size_t>(type.iPacketSize), 0);
    bytes[0] = static_cast<uint8_t>(header);
    if (header == 253) bytes[1] = 5;  // the Game phase again
    ASSERT_EQ(FeedAndFrame(bytes), header);
    EXPECT_TRUE(stream_->__DispatchGamePacket(static_cast<BYTE>(header)));
    // Checked before EndPacket, which discards whatever the handler left; afterwards the
    // difference could no longer be seen.
    EXPECT_EQ(stream_->Unread(), 0);
    stream_->EndPacket();
    EXPECT_EQ(stream_->GetRecvBufferSize(), 0);
    ++checked;
  }
  testing::internal::GetCapturedStderr();
  // The loop only visits headers that the table has, so a handled header missing from the table
  // would pass unnoticed. Comparing the count with the size of the set catches that.
  EXPECT_EQ(checked, kHandled.size());
}

// Covers packets that carry their own length: a header byte, then a 16-bit size, low byte first,
// that counts the whole packet. Even a record too short for its handler must frame, and ending it
// must remove it entirely so that the stream stays in step for the next packet.
TEST_F(NetGameRecordsTest, LengthPrefixedRecordsBelowTheirHeadAreRefusedAndConsumed) {
  struct Case {
    const char* name;
    Bytes packet;
    bool handled;
    int unread;
  };
  // The sync with two elements is 3 + 2 * 12 + 1 = 28 bytes, so one byte stays unread and the
  // record is still handled. A dungeon packet of 3 bytes ends before its sub-header and nothing of
  // it is read. With 4 bytes the head is read, but the position that sub-header 1 needs is absent,
  // so the handler fails with 0 left.
  const Case kCases[] = {
      {"sync of its head only", {5, 3, 0}, true, 0},
      {"sync with two elements and a byte over", packet::SyncPosition({{1, 2, 3}, {4, 5, 6}}, 1), true, 1},
      {"dungeon below its head", {110, 3, 0}, false, 3},
      {"dungeon destination without its position", {110, 4, 0, 1}, false, 0},
      {"dungeon destination", Writer().U8(110).U16(20).U8(1).Fill(16, 0).bytes, true, 0},
      {"dungeon, another sub-header with more bytes", Writer().U8(110).U16(9).U8(2).Fill(5, 0).bytes, true, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const BYTE header = FeedAndFrame(c.packet);
    // Framing has to succeed in the refused rows too: the refusal comes from the handler, not from
    // the framing.
    ASSERT_EQ(header, c.packet[0]);
    EXPECT_EQ(stream_->__DispatchGamePacket(header), c.handled);
    EXPECT_EQ(stream_->Unread(), c.unread);
    stream_->EndPacket();
    EXPECT_EQ(stream_->GetRecvBufferSize(), 0);
  }
}

// Builds the actor that most tests here send. The fields hold different values, so a decoder that
// mixes two of them up is caught, for example hair (part 3, value 14) with the part before it
// (13). Each packet writer takes what its record carries, so one actor serves the add, the
// additional information and the update.
ActorRecord Actor(uint32_t vid, uint8_t type, uint32_t race, const std::string& name = "") {
  ActorRecord a;
  a.vid = vid;
  a.type = type;
  a.race = race;
  a.name = name;
  a.rotation = 90.0f;
  a.x = 1000;
  a.y = -2000;
  a.movingSpeed = 100;
  a.attackSpeed = 110;
  a.stateFlags = 3;
  // The low word has its top bit set on purpose. Joined with the high word 0x2 it must give
  // 0x280000001; a sign-extended low word would give 0xFFFFFFFF80000001 instead.
  a.affectLow = 0x80000001u;
  a.affectHigh = 0x2;
  a.parts[0] = 11;
  a.parts[1] = 12;
  a.parts[2] = 13;
  a.parts[3] = 14;
  a.parts[4] = 15;
  a.empire = 2;
  a.guildId = 77;
  a.level = 50;
  a.alignment = -300;
  // Gives -2, -1, 0, 1, 2, so both the order and the sign of the five values can be checked.
  for (int i = 0; i < 5; ++i) a.battleInfo[i] = i - 2;
  a.pkMode = 1;
  a.mount = 20110;
  a.arrow = 8000;
  a.countryFlag = "tr";
  return a;
}

// Runs the three ways an actor can arrive: header 1 alone, header 1 followed by 136, and header
// 120. A decoder has two results, whether the record was read and whether an actor is to be shown.
// A race that is held back still counts as read, which is why each decode must succeed even in
// rows that show nothing.
TEST_F(NetGameRecordsTest, ActorDecoders) {
  // Each row feeds its packets in turn; the last one's decoder gives the record (or none).
  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    bool shown;
    std::function<void(const SNetworkActorData&)> check;
  };
  const auto none = [](const SNetworkActorData&) {};
  // Race 0x10000 + 20038 is 85574, whose low 16 bits are 20038, and it is held back like 20038
  // itself. That row sends race 0 in the additional information, so the decision has to rest on
  // the race from the first record.
  const Case kCases[] = {
      {"an enemy is shown at once, without a name",
       {packet::CharacterAdd(Actor(5, 0, 101))},
       true,
       [](const SNetworkActorData& a) {
         EXPECT_EQ(a.m_dwVID, 5u);
         EXPECT_EQ(a.m_bType, 0);
         EXPECT_EQ(a.m_dwRace, 101u);
         EXPECT_EQ(a.m_stName, "");
         EXPECT_EQ(a.m_fRot, 90.0f);
         EXPECT_EQ(a.m_lCurX, 1000);
         // The record has one position. It is expected as current, source and destination alike,
         // so a newly shown actor has no way to walk.
         EXPECT_EQ(a.m_lDstY, -2000);
         EXPECT_EQ(a.m_lSrcX, 1000);
         EXPECT_EQ(a.m_dwMovSpd, 100u);
         EXPECT_EQ(a.m_dwAtkSpd, 110u);
         EXPECT_EQ(a.m_dwStateFlags, 3u);
         EXPECT_EQ(a.m_kAffectFlags.GetBits(), 0x280000001ull);
         // The actor was built with armour 11, guild 77 and level 50, but header 1 does not carry
         // them. Zeros here show that the decoder leaves the fields at their defaults.
         EXPECT_EQ(a.m_dwArmor, 0u);
         EXPECT_EQ(a.m_dwGuildID, 0u);
         EXPECT_EQ(a.m_dwLevel, 0u);
       }},
      {"a player waits for its additional information", {packet::CharacterAdd(Actor(6, 6, 1))}, false, none},
      {"a player with its additional information",
       {packet::CharacterAdd(Actor(6, 6, 1)), packet::CharacterAdditionalInfo(Actor(6, 6, 1, "Hero"))},
       true,
       [](const SNetworkActorData& a) {
         EXPECT_EQ(a.m_dwVID, 6u);
         EXPECT_EQ(a.m_bType, 6);
         EXPECT_EQ(a.m_stName, "Hero");
         EXPECT_EQ(a.m_lCurX, 1000);
         EXPECT_EQ(a.m_dwArmor, 11u);
         EXPECT_EQ(a.m_dwWeapon, 12u);
         EXPECT_EQ(a.m_dwHair, 14u);
         EXPECT_EQ(a.m_dwAcce, 15u);
         EXPECT_EQ(a.m_dwEmpireID, 2u);
         EXPECT_EQ(a.m_dwGuildID, 77u);
         EXPECT_EQ(a.m_dwLevel, 50u);
         EXPECT_EQ(a.m_sAlignment, -300);
         EXPECT_EQ(a.m_alBattleInfo[0], -2);
         EXPECT_EQ(a.m_alBattleInfo[4], 2);
         EXPECT_EQ(a.m_byPKMode, 1);
         EXPECT_EQ(a.m_dwMountVnum, 20110u);
         EXPECT_EQ(a.m_dwArrow, 8000u);
         EXPECT_EQ(a.m_stCountryFlag, "tr");
       }},
      {"a name of 25 characters keeps 24",
       {packet::CharacterAdd(Actor(7, 1, 9)), packet::CharacterAdditionalInfo(Actor(7, 1, 9, std::string(25, 'n')))},
       true,
       [](const SNetworkActorData& a) { EXPECT_EQ(a.m_stName, std::string(24, 'n')); }},
      {"race 20025 through 1 and 136",
       {packet::CharacterAdd(Actor(8, 1, 20025)), packet::CharacterAdditionalInfo(Actor(8, 1, 20025, "x"))},
       false,
       none},
      {"race 20038 through 1 and 136",
       {packet::CharacterAdd(Actor(8, 1, 20038)), packet::CharacterAdditionalInfo(Actor(8, 1, 20038, "x"))},
       false,
       none},
      {"race 20039 of a player through 1 and 136",
       {packet::CharacterAdd(Actor(8, 6, 20039)), packet::CharacterAdditionalInfo(Actor(8, 6, 20039, "x"))},
       false,
       none},
      {"race 20038 in the upper bits' company",
       {packet::CharacterAdd(Actor(8, 1, 0x10000 + 20038)), packet::CharacterAdditionalInfo(Actor(8, 1, 0, "x"))},
       false,
       none},
      {"race 20025 through 120", {packet::CharacterAdd2(Actor(9, 1, 20025, "x"))}, false, none},
      {"race 20038 through 120", {packet::CharacterAdd2(Actor(9, 1, 20038, "x"))}, false, none},
      {"race 20039 through 120", {packet::CharacterAdd2(Actor(9, 6, 20039, "x"))}, false, none},
      {"120 in one record",
       {packet::CharacterAdd2(Actor(10, 1, 300, "Guard @NPCNAME@"))},
       true,
       [](const SNetworkActorData& a) {
         // The placeholder stays as sent, because this fixture makes no monster table to take a
         // name from. The replacement is tested in NetGameTablesTest.
         EXPECT_EQ(a.m_stName, "Guard @NPCNAME@");
         EXPECT_EQ(a.m_dwRace, 300u);
         EXPECT_EQ(a.m_dwEmpireID, 2u);
         EXPECT_EQ(a.m_dwHair, 14u);
         EXPECT_EQ(a.m_dwArrow, 8000u);
         // The actor was built with level 50, yet the actor decoded from header 120 has level 0,
         // unlike the one completed by header 136.
         EXPECT_EQ(a.m_dwLevel, 0u);
         EXPECT_EQ(a.m_kAffectFlags.GetBits(), 0x280000001ull);
         EXPECT_EQ(a.m_lCurY, -2000);
       }},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // One actor and one flag serve all packets of a row, so after the loop they hold the result of
    // the last decoder.
    SNetworkActorData actor;
    bool shown = false;
    for (const Bytes& p : c.packets) {
      const BYTE header = FeedAndFrame(p);
      ASSERT_NE(header, 0);
      bool ok = false;
      if (header == 1) ok = stream_->__DecodeCharacterAppend(&actor, &shown);
      if (header == 136) ok = stream_->__DecodeCharacterAdditionalInfo(&actor, &shown);
      if (header == 120) ok = stream_->__DecodeCharacterAppendNew(&actor, &shown);
      ASSERT_TRUE(ok);
      EXPECT_EQ(stream_->Unread(), 0);
      stream_->EndPacket();
    }
    EXPECT_EQ(shown, c.shown);
    if (shown) c.check(actor);
  }
  // The log is gathered over the whole table, so this asks that the message appeared at least once
  // and does not tie it to a row.
  EXPECT_TRUE(Contains(testing::internal::GetCapturedStderr(), "TPacketGCCharacterAdd2 is packet that doesn't write."));
}

// The second announcement replaces the first one waiting. Information for 21 then meets the
// waiting record of 22 and is dropped, but 22 keeps waiting and is still completed by its own
// information afterwards.
TEST_F(NetGameRecordsTest, TwoPlayersAnnouncedBeforeTheirAdditionalInformation) {
  // One record waits: the first player's information is another actor's, logged and dropped.
  testing::internal::CaptureStderr();
  for (const Bytes& p : {packet::CharacterAdd(Actor(21, 6, 1)), packet::CharacterAdd(Actor(22, 6, 2))}) {
    SNetworkActorData actor;
    // Starts as true so that the check below proves the decoder clears the flag itself.
    bool shown = true;
    ASSERT_EQ(FeedAndFrame(p), 1);
    ASSERT_TRUE(stream_->__DecodeCharacterAppend(&actor, &shown));
    EXPECT_FALSE(shown);
    stream_->EndPacket();
  }
  struct Step {
    uint32_t vid;
    bool shown;
  };
  for (const Step& step : {Step{21, false}, Step{22, true}}) {
    SCOPED_TRACE(step.vid);
    SNetworkActorData actor;
    bool shown = false;
    // The mismatched one's name is the server's text in the log.
    const std::string name = "p" + std::to_string(step.vid) + (step.shown ? "" : "\n[x]");
    ASSERT_EQ(FeedAndFrame(packet::CharacterAdditionalInfo(Actor(step.vid, 6, 0, name))), 136);
    // The mismatched record also decodes successfully: it has been read in full, and only the flag
    // tells that there is no actor to show.
    ASSERT_TRUE(stream_->__DecodeCharacterAdditionalInfo(&actor, &shown));
    stream_->EndPacket();
    EXPECT_EQ(shown, step.shown);
    if (shown) {
      EXPECT_EQ(actor.m_stName, "p22");
      // The information was sent with race 0, so 2 can only come from the waiting announcement.
      EXPECT_EQ(actor.m_dwRace, 2u);
    }
  }
  const std::string log = testing::internal::GetCapturedStderr();
  // The logged vid is the one in the information (21), while the race is that of the waiting
  // record (2).
  EXPECT_TRUE(Contains(log, "TPacketGCCharacterAdditionalInfo name=p21\\x0a[x] vid=21 race=2 Error")) << log;
  EXPECT_FALSE(Contains(log, "name=p22")) << log;
}

TEST_F(NetGameRecordsTest, MoveUpdateSyncOwnershipAndBuffDecoders) {
  struct Rotation {
    uint8_t step;
    float degrees;
  };
  // One step is 5 degrees: 72 gives 360 and 255 gives 1275. The result is not brought back into
  // one turn, so code using the angle must cope with values above 360.
  for (const Rotation& r : {Rotation{0, 0.0f}, Rotation{72, 360.0f}, Rotation{255, 1275.0f}}) {
    SCOPED_TRACE(static_cast<int>(r.step));
    ASSERT_EQ(FeedAndFrame(packet::CharacterMove(1, 2, r.step, 33, -5, 6, 1000, 250)), 3);
    SNetworkMoveActorData move;
    ASSERT_TRUE(stream_->__DecodeCharacterMove(&move));
    stream_->EndPacket();
    EXPECT_EQ(move.m_fRot, r.degrees);
    EXPECT_EQ(move.m_dwVID, 33u);
    EXPECT_EQ(move.m_lPosX, -5);
    EXPECT_EQ(move.m_lPosY, 6);
    EXPECT_EQ(move.m_dwFunc, 1u);
    EXPECT_EQ(move.m_dwArg, 2u);
    EXPECT_EQ(move.m_dwTime, 1000u);
    EXPECT_EQ(move.m_dwDuration, 250u);
  }

  ASSERT_EQ(FeedAndFrame(packet::CharacterUpdate(Actor(44, 0, 0))), 19);
  SNetworkUpdateActorData update;
  ASSERT_TRUE(stream_->__DecodeCharacterUpdate(&update));
  EXPECT_EQ(stream_->Unread(), 0);
  stream_->EndPacket();
  EXPECT_EQ(update.m_dwVID, 44u);
  EXPECT_EQ(update.m_dwArmor, 11u);
  EXPECT_EQ(update.m_dwWeapon, 12u);
  EXPECT_EQ(update.m_dwHair, 14u);
  EXPECT_EQ(update.m_dwAcce, 15u);
  EXPECT_EQ(update.m_dwArrow, 8000u);
  EXPECT_EQ(update.m_dwGuildID, 77u);
  EXPECT_EQ(update.m_dwMountVnum, 20110u);
  EXPECT_EQ(update.m_sAlignment, -300);
  EXPECT_EQ(update.m_kAffectFlags.GetBits(), 0x280000001ull);

  struct Sync {
    Bytes packet;
    int count;
  };
  for (const Sync& s : {Sync{{5, 3, 0}, 0}, Sync{packet::SyncPosition({{1, 2, 3}, {4, -5, 6}}), 2},
                        Sync{packet::SyncPosition({{1, 2, 3}, {4, -5, 6}}, 1), 2}}) {
    SCOPED_TRACE(s.packet.size());
    ASSERT_EQ(FeedAndFrame(s.packet), 5);
    int count = -1;
    ASSERT_TRUE(stream_->__DecodeSyncPositionHead(&count));
    EXPECT_EQ(count, s.count);
    TPacketGCSyncPositionElement element{};
    // Each call overwrites the same element, so after two calls it holds the second one, 4 at (-5,
    // 6), which is compared below.
    for (int i = 0; i < count; ++i) ASSERT_TRUE(stream_->__DecodeSyncPositionElement(&element));
    if (count == 2) {
      EXPECT_EQ(element.dwVID, 4u);
      EXPECT_EQ(element.lX, -5);
    }
    // What is left is the size less the 3-byte head and 12 bytes for each element. For the packet
    // with a spare byte that is 28 - 3 - 24 = 1, so the count is rounded down and the spare byte
    // does not become an element.
    EXPECT_EQ(stream_->Unread(), static_cast<int>(s.packet.size()) - 3 - 12 * count);
    stream_->EndPacket();
  }

  ASSERT_EQ(FeedAndFrame(packet::Ownership(7, 8)), 62);
  DWORD owner = 0, owned = 0;
  ASSERT_TRUE(stream_->__DecodeOwnership(&owner, &owned));
  stream_->EndPacket();
  EXPECT_EQ(owner, 7u);
  EXPECT_EQ(owned, 8u);

  struct Buff {
    uint32_t level;
    int grade;
  };
  // The rows sit on both sides of each limit: the grade rises at levels 20, 30 and 40. The largest
  // level must give grade 3; read as a signed number it would be -1 and fall to grade 0.
  for (const Buff& b : {Buff{0, 0}, Buff{19, 0}, Buff{20, 1}, Buff{29, 1}, Buff{30, 2}, Buff{39, 2}, Buff{40, 3},
                        Buff{0xFFFFFFFF, 3}}) {
    SCOPED_TRACE(b.level);
    ASSERT_EQ(FeedAndFrame(packet::BuffNPCUseSkill(94, 12, b.level)), 165);
    FedGameStream::SBuffNPCSkillUse use;
    ASSERT_TRUE(stream_->__DecodeBuffNPCUseSkill(&use));
    stream_->EndPacket();
    EXPECT_EQ(use.iGrade, b.grade);
    EXPECT_EQ(use.dwSkillIndex, 94u);
    EXPECT_EQ(use.dwVID, 12u);
  }
}

// Checks which packets reach the player double and the window, and that the main character, known
// by its vid 100, is treated differently from others. This fixture makes no item table, so the
// weapon power is expected as zeros even though the update carries weapon part 12.
TEST_F(NetGameRecordsTest, ActorHandlersTellThePlayerAndTheWindows) {
  // The double is not handed to the stream anywhere in the test, so it has to exist before the
  // first packet is handled.
  RecordingPlayer player;
  player.mainVID = 100;
  player.name = "hero";
  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    Strings playerCalls;
    Strings windowCalls;
    bool hasInstance = false;  // the main character's
  };
  // The first and third rows send the same packet and differ only in whether the main character
  // has an instance. The map name is shown only without one. An update of another character gives
  // a single notice, while one of the main character sets the weapon power and refreshes four
  // windows.
  const Case kCases[] = {
      {"the main character announced before its instance: the map's name where it arrives",
       {packet::CharacterAdd(Actor(100, 0, 3))},
       {"SetRace(3)", "SetWeaponPower(0, 0, 0, 0, 0)"},
       {"game.ShowMapName('', 1000, -2000)"}},
      {"the main character announced in one record before its instance",
       {packet::CharacterAdd2(Actor(100, 6, 3))},
       {"SetRace(3)", "SetWeaponPower(0, 0, 0, 0, 0)"},
       {"game.ShowMapName('', 1000, -2000)"}},
      {"the main character announced with its instance",
       {packet::CharacterAdd(Actor(100, 0, 3))},
       {"SetRace(3)", "SetWeaponPower(0, 0, 0, 0, 0)"},
       {},
       true},
      {"another character announced", {packet::CharacterAdd(Actor(101, 0, 3))}, {}, {}},
      {"another character updated", {packet::CharacterUpdate(Actor(101, 0, 0))}, {"NotifyCharacterUpdate(101)"}, {}},
      {"the main character updated",
       {packet::CharacterUpdate(Actor(100, 0, 0))},
       {"SetWeaponPower(0, 0, 0, 0, 0)"},
       {"game.RefreshAlignment()", "game.RefreshEquipment()", "game.RefreshInventory()", "game.RefreshStatus()"}},
      {"a character removed", {packet::CharacterDelete(55)}, {}, {"game.BINARY_PrivateShop_Disappear(55)"}},
      {"moves, owners, syncs and buff skills are read",
       {packet::CharacterMove(1, 0, 4, 5, 6, 7, 8, 9), packet::Ownership(1, 2),
        packet::SyncPosition({{1, 2, 3}}, 5), packet::BuffNPCUseSkill(1, 2, 3)},
       {},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    player.hasMainActor = c.hasInstance;
    Handle(c.packets);
    // Taking the calls also empties the recorder, so each row is compared with its own calls
    // alone.
    EXPECT_EQ(player.TakeCalls(), c.playerCalls);
    EXPECT_EQ(TakeCalls(), c.windowCalls);
    EXPECT_EQ(stream_->GetRecvBufferSize(), 0);
  }
}

// An update of the main character must also change its entry in the account list, and no other
// entry. The list is filled by a real login packet in the select phase, after which the stream
// returns to the Game phase.
TEST_F(NetGameRecordsTest, TheMainCharacterUpdateReachesTheAccountSlots) {
  RecordingPlayer player;
  player.mainVID = 100;
  player.name = "hero";
  // The account as the select phase left it: slot 0 (the selected one) is the player's, slot 1
  // another character.
  Account account;
  for (const char* name : {"hero", "other", "c", "d"}) {
    SlotRecord slot;
    slot.name = name;
    account.slots.push_back(slot);
  }
  account.guildIds = {3, 4, 5, 6};
  // The login packet is handled here in the select phase, so the phase is changed before the
  // packet is fed and processed, and changed back afterwards.
  stream_->SetSelectPhase();
  stream_->Feed(packet::LoginSuccess(account));
  stream_->OnProcess();
  stream_->SetGamePhase();
  TakeCalls();

  Handle({packet::CharacterUpdate(Actor(100, 0, 0))});
  // The guild of slot 0 goes from 3 to the 77 of the update, and slot 1 keeps its 4. Form and hair
  // come from parts 0 and 3, which are 11 and 14.
  EXPECT_EQ(stream_->GetAccountCharacterSlotDatau(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_GUILD_ID), 77u);
  EXPECT_EQ(stream_->GetAccountCharacterSlotDatau(1, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_GUILD_ID), 4u);
  EXPECT_EQ(stream_->GetAccountCharacterSlotDatau(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_FORM), 11u);
  EXPECT_EQ(stream_->GetAccountCharacterSlotDatau(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_HAIR), 14u);
  EXPECT_EQ(stream_->GetAccountCharacterSlotDatau(1, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_FORM), 0u);
}

// Sends item packets for the inventory, switchbot, quick slots, ground, safebox and mall.
// Inventory and switchbot changes are expected at the player double, while the safebox and mall
// rows expect window calls alone.
TEST_F(NetGameRecordsTest, ItemHandlersTellThePlayerAndTheWindows) {
  RecordingPlayer player;
  ItemRecord item;
  item.window = 1;
  item.cell = 5;
  item.vnum = 19;
  item.count = 3;
  // Nonzero flags let the rows tell the two set packets apart: the plain one must yield 0 and 0,
  // the other one 17 and 34, which are 0x11 and 0x22 in decimal.
  item.flags = 0x11;
  item.antiFlags = 0x22;
  item.highlight = 1;
  for (int i = 0; i < 6; ++i) item.sockets[i] = 100 + i;
  for (int i = 0; i < 7; ++i) {
    item.attributeTypes[i] = static_cast<uint8_t>(i + 1);
    item.attributeValues[i] = static_cast<int16_t>(-10 * i);
  }
  const std::string sockets = "100 101 102 103 104 105";
  const std::string attributes = "1=0 2=-10 3=-20 4=-30 5=-40 6=-50 7=-60";
  // Copied once the item is complete, so it keeps the highlight mark. The switchbot row relies on
  // that to show that the window, not the mark, prevents the highlight.
  ItemRecord switchbot = item;
  switchbot.window = 11;
  ItemRecord plain = item;
  plain.highlight = 0;

  struct Case {
    const char* name;
    std::vector<Bytes> packets;
    Strings playerCalls;
    Strings windowCalls;
  };
  // Refreshes wait for the end of the frame and are merged: three quick slot packets give one
  // inventory refresh. In the safebox row the item comes before the error, yet RefreshSafebox is
  // expected after OnSafeBoxError. The order of the window calls therefore need not be the order
  // of the packets.
  const Case kCases[] = {
      {"item set: no flags", {packet::ItemSet(item)},
       {"SetItemData(1:5, 19, 3, 0, 0, " + sockets + ", " + attributes + ")"}, {"game.RefreshInventory()"}},
      {"item set in the switchbot", {packet::ItemSet(switchbot)},
       {"SetItemData(11:5, 19, 3, 0, 0, " + sockets + ", " + attributes + ")"}, {"game.RefreshSwitchbotWindow()"}},
      {"item set with flags, highlighted", {packet::ItemSet2(item, 21)},
       {"SetItemData(1:5, 19, 3, 17, 34, " + sockets + ", " + attributes + ")"},
       {"game.BINARY_Highlight_Item(1, 5)", "game.RefreshInventory()"}},
      {"item set with flags, not highlighted", {packet::ItemSet2(plain, 21)},
       {"SetItemData(1:5, 19, 3, 17, 34, " + sockets + ", " + attributes + ")"}, {"game.RefreshInventory()"}},
      {"item set with flags in the switchbot is never highlighted", {packet::ItemSet2(switchbot, 21)},
       {"SetItemData(11:5, 19, 3, 17, 34, " + sockets + ", " + attributes + ")"}, {"game.RefreshSwitchbotWindow()"}},
      {"item used", {packet::Fixed(22, Bytes(15, 7))}, {}, {"game.RefreshInventory()"}},
      {"item updated", {packet::ItemUpdate(item)},
       {"SetItemCount(1:5, 3)", "SetItemRavokSocket(1:5, 0, 100)", "SetItemRavokSocket(1:5, 1, 101)",
        "SetItemRavokSocket(1:5, 2, 102)", "SetItemRavokSocket(1:5, 3, 103)", "SetItemRavokSocket(1:5, 4, 104)",
        "SetItemRavokSocket(1:5, 5, 105)", "SetItemAttribute(1:5, 0, 1, 0)", "SetItemAttribute(1:5, 1, 2, -10)",
        "SetItemAttribute(1:5, 2, 3, -20)", "SetItemAttribute(1:5, 3, 4, -30)", "SetItemAttribute(1:5, 4, 5, -40)",
        "SetItemAttribute(1:5, 5, 6, -50)", "SetItemAttribute(1:5, 6, 7, -60)"},
       {"game.RefreshInventory()"}},
      {"quick slots", {packet::Fixed(28, {1, 2, 3}), packet::Fixed(29, {4}), packet::Fixed(30, {5, 6})},
       {"AddQuickSlot(1, 2, 3)", "DeleteQuickSlot(4)", "MoveQuickSlot(5, 6)"}, {"game.RefreshInventory()"}},
      {"ground items", {packet::Fixed(26, Bytes(20, 1)), packet::Fixed(27, Bytes(4, 1)), packet::Fixed(31, Bytes(29, 'o'))},
       {}, {}},
      {"safebox", {Writer().U8(88).U8(3).bytes, Writer().U8(84).U32(5000).bytes, packet::ItemSet2(item, 85),
                   packet::Fixed(86, {2}), packet::Fixed(87, {})},
       {}, {"game.OpenSafeboxWindow(3)", "game.RefreshSafeboxMoney()", "game.OnSafeBoxError()", "game.RefreshSafebox()"}},
      {"mall", {packet::Fixed(122, {2}), packet::ItemSet2(item, 128), packet::Fixed(129, {1})},
       {}, {"game.OpenMallWindow(2)", "game.RefreshMall()"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Handle(c.packets);
    EXPECT_EQ(player.TakeCalls(), c.playerCalls);
    EXPECT_EQ(TakeCalls(), c.windowCalls);
    EXPECT_EQ(stream_->GetRecvBufferSize(), 0);
  }
}

}  // namespace
}  // namespace nerim::test::net
