// Combat, target, projectile and effect records through the Game phase: each read whole, its script
// calls and the player's slot, the refusals, and the effect file names from the server; each packet
// followed by a ping that must be answered.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NetChecks.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetGameStreamTest.h"
#include "NetScripts.h"
#include "SoundEngine.h"
#include "TempDir.h"
#include "Timer.h"
#include "writers/SoundWriters.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

// Only VIDs 1 and 2 are live here, so records that name 5, 9, 77 or 99 meet the case of a
// character not there. The character double is present to answer the handlers' questions; the
// tests look at the window's calls, the log and the stream's own state.
class NetCombatRecordsTest : public GameStreamTest<NetCombatRecordsTest> {
 protected:
  void SetUp() override {
    GameStreamTest::SetUp();
    player_.mainVID = 1;
    player_.hasMainActor = true;
    characters_.live = {1, 2};
    // The refreshes raised on entering the phase are held until the interval has passed, so the
    // clock must move before the frame that is to serve them.
    s_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
    stream_->GamePhase();  // the entry's refreshes served
    TakeCalls();
    stream_->DropSent();
  }
  // Feeds the packet and a ping and runs two frames of the Game phase, 300 ms apart (a refused
  // record ends the first; the refreshes it raised are served): the game window's calls. The ping
  // must be answered once and nothing may be left.
  Strings Handle(const Bytes& packet, std::string* log) {
    // Both packets are queued before the first frame, so the ping lies directly behind the record
    // and shows where its reading ended.
    stream_->Feed(packet);
    stream_->Feed(packet::Ping());
    testing::internal::CaptureStderr();
    // The clock moves before each of the two frames. A refresh raised in the first is therefore
    // due in the second and shows up in the calls returned here, after those the record made
    // directly.
    s_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
    stream_->GamePhase();
    s_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
    stream_->GamePhase();
    *log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stream_->GetRecvBufferSize(), 0);
    EXPECT_EQ(stream_->TakeSent(), (Bytes{254}));
    return TakeCalls();
  }

  RecordingPlayer player_;
  RecordingCharacterManager characters_;
};

// Each case is checked for the window's calls in order, for a line in the log and for whether the
// record was refused. A record can log a complaint and still count as handled, as the special
// effects and the effect file names do.
TEST_F(NetCombatRecordsTest, Records) {
  const char* kRefused = "Phase Game does not handle this header";
  // An empty log means that none of the complaints checked below may appear, not that the log must
  // be empty.
  struct Case {
    const char* name;
    Bytes packet;
    Strings calls;
    const char* log = "";  // a line the record logs
    bool refused = false;
  };
  const std::string tiger = "d:/tolv work/effect/monster/yellow_tigerman_24_1.mse";
  // The sizes test where a record ends. A duel is 3 bytes plus 4 for each VID: two give 11, and a
  // stray byte makes 12, which is still accepted. Drop information is 12 bytes plus 5 for each
  // item: two items give 22, while 21 holds one item and 4 bytes left over, which add nothing.
  // Money of 0 or less refreshes the status without a pick-up call. An effect name may fill all
  // 128 bytes of its field, but '..', a leading slash of either kind or drive c: gets it refused.
  // In the last case the line break is logged as \x0a, which keeps the name on one log line.
  const Case kCases[] = {
      {"dead, unknown character", packet::Dead(99), {}},
      {"dead, the main character", packet::Dead(1), {"game.OnGameOver()"}, "On MainActor"},
      {"level of the main character",
       packet::PointChange(1, 1, 0, 57),
       {"game.RefreshSkill()", "game.RefreshStatus()"}},
      {"money picked up",
       packet::PointChange(1, 11, 500, 9000),
       {"game.OnPickMoney(500L)", "game.RefreshStatus()"}},
      {"money of amount 0", packet::PointChange(1, 11, 0, 9000), {"game.RefreshStatus()"}},
      {"money spent", packet::PointChange(1, 11, -20, 9000), {"game.RefreshStatus()"}},
      {"cheque picked up",
       packet::PointChange(1, 145, 3, 10),
       {"game.OnPickCheque(3)", "game.RefreshStatus()"}},
      {"skill points", packet::PointChange(1, 27, 1, 4), {"game.RefreshSkill()"}},
      {"stat reset", packet::PointChange(1, 112, 1, 4), {"game.RefreshStatus()"}},
      {"play time", packet::PointChange(1, 31, 1, 400), {}},
      {"strength of another character", packet::PointChange(2, 12, 1, 40), {}},
      {"PVP", packet::PVP(1, 2, 2), {"game.RefreshTargetBoardByVID(1)", "game.RefreshTargetBoardByVID(2)"}},
      {"PVP of an unknown mode",
       packet::PVP(3, 4, 9),
       {"game.RefreshTargetBoardByVID(3)", "game.RefreshTargetBoardByVID(4)"}},
      {"duel of size 3", packet::DuelStart({}), {"game.CloseTargetBoard()"}},
      {"duel of size 11", packet::DuelStart({2, 3}), {"game.CloseTargetBoard()"}},
      {"duel of size 12", packet::DuelStart({2, 3}, 1), {"game.CloseTargetBoard()"}},
      {"alliance target",
       packet::Target(5, 1, 10, 20, 0, 0, 0),
       {"game.SetHPAllianceTargetBoard(5, 10L, 20L)"}},
      {"target not present", packet::Target(99, 0, 0, 0, 50, 1, 2), {"game.CloseTargetBoard()"}},
      {"damage", packet::DamageInfo(2, 1, 300), {}},
      {"projectile", packet::CreateFly(3, 1, 2), {}},
      {"projectile target, unknown shooter", packet::FlyTargeting(71, 9, 0, 100, 200), {}},
      {"added projectile target, unknown shooter",
       packet::FlyTargeting(69, 9, 0, 100, 200),
       {},
       "dwShooterVID[9] NOT EXIST"},
      {"energy affect",
       packet::AffectAdd(5, 128, 7, 0, 60, 0),
       {"game.BINARY_NEW_AddAffect(5, 128, 7, 60)", "game.RefreshStatus()"}},
      {"farming affect",
       packet::AffectAdd(832, 3, 1, 0, 10, 0),
       {"game.BINARY_NEW_AddAffect(832, 3, 1, 10)"}},
      {"affect removed", packet::AffectRemove(832, 3), {"game.BINARY_NEW_RemoveAffect(832, 3)"}},
      {"dig motion", packet::DigMotion(1, 2, 3), {}},
      {"drop information of size 12",
       packet::TargetInfo(101, {}),
       {"game.BINARY_ClearTargetMonsterDropInfo(101)"}},
      {"drop information of size 21",
       packet::TargetInfo(101, {{11, 1}}, 4),
       {"game.BINARY_ClearTargetMonsterDropInfo(101)", "game.BINARY_AddTargetMonsterDropInfo(101, 11, 1)"}},
      {"drop information of size 22",
       packet::TargetInfo(101, {{11, 1}, {12, 200}}),
       {"game.BINARY_ClearTargetMonsterDropInfo(101)", "game.BINARY_AddTargetMonsterDropInfo(101, 11, 1)",
        "game.BINARY_AddTargetMonsterDropInfo(101, 12, 200)"}},
      {"drop information below its head",
       packet::Dynamic16WithTotal(140, 11, Bytes(8, 0)),
       {},
       kRefused,
       true},
      {"special effect of kind 36",
       packet::SpecialEffect(36, 1),
       {},
       "36 is not a special effect number.TPacketGCSpecialEffect"},
      {"special effect of kind 0", packet::SpecialEffect(0, 1), {}, "0 is not a special effect number"},
      {"special effect of kind 35", packet::SpecialEffect(35, 1), {}},
      {"effect file", packet::SpecificEffect(2, "d:/tolv work/effect/etc/x.mse"), {}},
      {"effect file name filling its field", packet::SpecificEffect(2, std::string(128, 'e')), {}},
      {"effect file with '..'",
       packet::SpecificEffect(2, "d:/tolv work/../../x.mse"),
       {},
       "refused effect file name"},
      {"effect file with '..' and back slashes",
       packet::SpecificEffect(2, "effect\\..\\x.mse"),
       {},
       "refused effect file name"},
      {"effect file from the root", packet::SpecificEffect(2, "/etc/x.mse"), {}, "refused effect file name"},
      {"effect file from a back slash", packet::SpecificEffect(2, "\\x.mse"), {}, "refused effect file name"},
      {"effect file on another drive", packet::SpecificEffect(2, "c:/x.mse"), {}, "refused effect file name"},
      {"a refused effect file name reaches the log escaped",
       packet::SpecificEffect(2, "/x\n[forged]"),
       {},
       "refused effect file name [/x\\x0a[forged]]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string log;
    EXPECT_EQ(Handle(c.packet, &log), c.calls);
    // The first character decides: it is the terminator when the case names no line to look for.
    if (*c.log) {
      EXPECT_TRUE(Contains(log, c.log)) << log;
    } else {
      EXPECT_FALSE(Contains(log, "refused effect file name")) << log;
      EXPECT_FALSE(Contains(log, "not a special effect number")) << log;
      EXPECT_FALSE(Contains(log, "NOT EXIST")) << log;
    }
    // This runs for each case, so a record that logs one of the other complaints must also show
    // that it was not refused.
    EXPECT_EQ(Contains(log, kRefused), c.refused) << log;
  }
}

// Each change carries an amount and the new value, and it is the value that lands in the slot: the
// level record with 0 and 57 leaves 57. The point types 1, 12, 15 and 31 go to level, strength,
// intelligence and play time.
TEST_F(NetCombatRecordsTest, PointChangesOfTheMainCharacterReachItsSlot) {
  // The tests read slot 0, the one the stream uses here for the character being played.
  const auto slot = [&](unsigned type) { return stream_->GetAccountCharacterSlotDatau(0, type); };
  std::string log;
  Handle(packet::PointChange(1, 1, 0, 57), &log);
  Handle(packet::PointChange(1, 12, 0, 21), &log);
  Handle(packet::PointChange(1, 15, 0, 9), &log);
  Handle(packet::PointChange(1, 31, 0, 1234), &log);
  // Type 13 is sent for VID 2, so the HTH field checked below must still be 0.
  Handle(packet::PointChange(2, 13, 0, 99), &log);  // another character's
  EXPECT_EQ(slot(CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_LEVEL), 57u);
  EXPECT_EQ(slot(CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_STR), 21u);
  EXPECT_EQ(slot(CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_INT), 9u);
  EXPECT_EQ(slot(CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_PLAYTIME), 1234u);
  EXPECT_EQ(slot(CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_HTH), 0u);

  // Without a main character nothing of the player's changes.
  player_.hasMainActor = false;
  // The empty list shows that the refreshes are left out too, and the level below stays 57 instead
  // of becoming 60.
  EXPECT_EQ(Handle(packet::PointChange(1, 1, 0, 60), &log), Strings{});
  EXPECT_EQ(slot(CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_LEVEL), 57u);
}

// Closing the board and remembering its target are separate things: the script is told to close in
// both halves, but just the first changes the VID.
TEST_F(NetCombatRecordsTest, TheTargetBoardRemembersAPresentTarget) {
  std::string log;
  // VID 2 is live but its HP is not marked visible in the double, so the board closes although the
  // target is kept.
  EXPECT_EQ(Handle(packet::Target(2, 0, 0, 0, 50, 1, 2), &log), Strings{"game.CloseTargetBoard()"});
  EXPECT_EQ(stream_->GetTargetBoardVID(), 2u);
  player_.hasMainActor = false;
  // VID 1 is live as well, so what keeps it from replacing 2 is the missing main character.
  EXPECT_EQ(Handle(packet::Target(1, 0, 0, 0, 50, 1, 2), &log), (Strings{"game.CloseTargetBoard()"}));
  EXPECT_EQ(stream_->GetTargetBoardVID(), 2u);
}

// Handle itself proves the consuming: its checks on the empty buffer and the answered ping would
// fail if the refused record, 11 bytes long, were left or cut wrongly.
TEST_F(NetCombatRecordsTest, ADuelWithoutAMainCharacterIsRefusedAndConsumed) {
  player_.hasMainActor = false;
  std::string log;
  EXPECT_EQ(Handle(packet::DuelStart({2, 3}), &log), Strings{});
  // The handler logs its own reason first, and the phase then adds its general line for a refused
  // header.
  EXPECT_TRUE(Contains(log, "CPythonNetworkStream::RecvDuelStartPacket - MainCharacter is NULL")) << log;
  EXPECT_TRUE(Contains(log, "Phase Game does not handle this header (header: 40(0x28))")) << log;
}

// The sound engine is asked for an instance of the alert after each record. The two records that
// must stay silent come first, because an instance created by the last one could not be told from
// theirs.
TEST_F(NetCombatRecordsTest, TheTigermanEffectSoundsTheAlert) {
  const std::vector<uint8_t> tone = WriteWavTone(WavTone{0.5, 440.0, 8000, 0.5});
  TempDir dir;
  dir.write("sound/ambience/gm_alert.wav", std::string(tone.begin(), tone.end()));
  // The alert is named by a relative path, so the working directory must be the one the file was
  // written to. Declared after dir, this object is destroyed before it.
  ScopedCwd cwd(dir.path());
  SoundEngine sound;
  // An ASSERT, because without a running engine the two checks for no instance would pass for the
  // wrong reason.
  ASSERT_TRUE(sound.Initialize());
  std::string log;
  Handle(packet::SpecificEffect(2, "d:/tolv work/effect/monster/other.mse"), &log);
  EXPECT_EQ(sound.GetInstance2D("sound/ambience/gm_alert.wav"), nullptr);
  // The character need not be present; a refused name sounds nothing.
  Handle(packet::SpecificEffect(77, "../yellow_tigerman_24_1.mse"), &log);
  EXPECT_EQ(sound.GetInstance2D("sound/ambience/gm_alert.wav"), nullptr);
  // VID 77 is not live, so the alert hangs on the file name alone.
  Handle(packet::SpecificEffect(77, "d:/tolv work/effect/monster/yellow_tigerman_24_1.mse"), &log);
  EXPECT_NE(sound.GetInstance2D("sound/ambience/gm_alert.wav"), nullptr) << log;
}

}  // namespace
}  // namespace nerim::test::net
