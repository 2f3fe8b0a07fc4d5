// The game connection against a game fake stepped from the test's thread: connect outcomes, the
// framing, the phases from OffLine to Select with their packets and requests, and the windows
// held while registered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocaleService.h"
#include "NetChecks.h"
#include "NetSession.h"
#include "PythonOskeltShop.h"
#include "ZibarPlatformIOS.h"
#include "writers/HybridCryptWriter.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

// ASSERT_ macros return from the function they stand in and need it to return void, which is why
// Reach reports through them, while PingAnswered hands back a bool that each caller asserts or
// expects for itself.
class NetGameTest : public NetTest {
 protected:
  // The base fixture goes up first and comes down last, so the platform state is reset on both
  // sides while the base's objects exist, and nothing a test sets there reaches the next one.
  void SetUp() override {
    NetTest::SetUp();
    ZibarPlatform_Reset();
  }
  void TearDown() override {
    ZibarPlatform_Reset();
    NetTest::TearDown();
  }

  // Connected and switched to phase (through the server's phase packets, as a server does).
  void Reach(FakePeer& server, const char* phase) {
    // The phases are walked in the server's order and never skipped. "HandShake" and "Login" stop
    // on the way; any other name runs through to Select.
    ASSERT_TRUE(ConnectGame(server));
    ASSERT_TRUE(EnterPhase(server, 1, "HandShake"));
    if (std::string(phase) == "HandShake") return;
    ASSERT_TRUE(EnterPhase(server, 2, "Login"));
    Bytes login;
    // Entering Login makes the client send its 49-byte login without being asked. It is read here
    // because a later Receive would otherwise begin with these bytes instead of the answer it
    // waits for.
    ASSERT_TRUE(Receive(server, 49, &login));
    if (std::string(phase) == "Login") return;
    ASSERT_TRUE(EnterPhase(server, 3, "Select"));
  }

  // Sends a ping; true when its answer comes back (the connection is framed and up).
  bool PingAnswered(FakePeer& server) {
    Bytes pong;
    // The pong is the single byte 254 and has to be the very next byte the server reads. An unread
    // answer from before makes this false, and so does a client that has lost its place in the
    // incoming stream and no longer sees the ping as a header.
    return server.Send(packet::Ping()) && Receive(server, 1, &pong) && pong == Bytes{254};
  }

  static SlotRecord Slot(uint32_t id, const std::string& name, uint8_t level) {
    SlotRecord slot;
    slot.id = id;
    slot.name = name;
    slot.level = level;
    slot.job = 2;
    slot.playMinutes = 600 + id;
    slot.st = 1;
    slot.ht = 2;
    slot.dx = 3;
    slot.iq = 4;
    slot.mainPart = 11000 + id;
    // Set, so that a successful rename can be seen clearing it later.
    slot.changeName = 1;
    slot.hairPart = 5;
    slot.accePart = 6;
    slot.addr = DottedAddress(127, 0, 0, static_cast<uint8_t>(id));
    slot.port = static_cast<uint16_t>(13000 + id);
    return slot;
  }
};

TEST_F(NetGameTest, ConnectFailuresTellTheLoginWindowOrCloseThePhase) {
  struct Case {
    const char* name;
    bool refused;
    bool directEnter;
    Strings calls;
  };
  // Only the plain timeout reaches the login window. A refusal in either mode, and a timeout in
  // direct-enter mode, end in the handler's SetLoginPhase instead.
  const Case kCases[] = {
      {"refused", true, false, {"handler.SetLoginPhase()"}},
      {"refused in direct-enter mode", true, true, {"handler.SetLoginPhase()"}},
      {"timed out", false, false, {"login.OnConnectFailure()"}},
      {"timed out in direct-enter mode", false, true, {"handler.SetLoginPhase()"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one connection object, so each starts again from OffLine before its mode is
    // chosen.
    game_->SetOffLinePhase();
    if (c.directEnter) game_->__DirectEnterMode_Set(0);
    // Calls made by the preparation are thrown away; the comparison at the end of the case is then
    // exact, and an extra call fails it too.
    TakeCalls();
    const RefusingPort refusing;
    const UnansweredPort unanswered;
    game_->ConnectLoginServer(FakePeer::host(),
                              static_cast<unsigned>(c.refused ? refusing.port() : unanswered.port()));
    if (c.refused) {
      // A refusal comes from the network in its own time, so this polls until the attempt is over
      // rather than counting polls.
      ASSERT_TRUE(PollUntil([&] { return !game_->IsConnecting(); }));
    } else {
      // The timeout runs on the test's clock. One poll shows the attempt still pending, then
      // g_wallSeconds is moved on by 4 and the next poll must give up, with no real waiting.
      Poll();
      ASSERT_TRUE(game_->IsConnecting());
      g_wallSeconds += 4;
      Poll();
    }
    EXPECT_FALSE(game_->IsOnline());
    EXPECT_EQ(TakeCalls(), c.calls);
  }
}

// One session from the handshake to the Game phase. The steps build on each other: the slots
// filled in Login are the ones created, deleted and renamed in Select, and the empire set there
// decides which selection the second Select opens.
TEST_F(NetGameTest, SelectSession) {
  FakePeer server;
  // The credentials have to be there before the Login phase starts, since entering it sends them
  // at once.
  game_->SetLoginInfo("account", "secret");
  ASSERT_TRUE(ConnectGame(server));
  ASSERT_TRUE(EnterPhase(server, 1, "HandShake"));
  EXPECT_EQ(TakeCalls(), (Strings{"login.OnHandShake()"}));

  // The handshake of the HandShake phase: the server's time 1000 + 20, the answer 1040 and 0.
  ASSERT_TRUE(server.Send(packet::Handshake(77, 1000, 20)));
  Bytes answer;
  ASSERT_TRUE(Receive(server, 13, &answer));
  const HandshakeRecord handshake = ReadHandshake(answer);
  EXPECT_EQ(handshake.header, 255);
  EXPECT_EQ(handshake.handshake, 77u);
  // The answer adds the delta twice, 1000 + 20 + 20 = 1040, while the local server clock is set
  // with it once, to 1020. The handshake in Select follows the same sum: 2000 + 10 + 10 = 2020.
  EXPECT_EQ(handshake.time, 1040u);
  EXPECT_EQ(handshake.delta, 0);
  EXPECT_EQ(ELTimer_GetServerMSec(), 1020u);

  // Login without a key: header 1 with the password, which no connection keeps afterwards.
  ASSERT_TRUE(EnterPhase(server, 2, "Login"));
  Bytes bytes;
  ASSERT_TRUE(Receive(server, 49, &bytes));
  const Login1 login = ReadLogin1(bytes);
  ASSERT_TRUE(login.valid);
  EXPECT_EQ(login.id, "account");
  EXPECT_EQ(login.password, "secret");
  EXPECT_FALSE(game_->HasPassword());
  EXPECT_EQ(TakeCalls(), (Strings{"login.OnLoginStart()"}));

  // Four slots, then three: the fourth keeps what it held. Its name and its guild's fill their
  // fields (25 and 14 bytes) without a NUL: each keeps one character less.
  Account four;
  for (uint32_t i = 0; i < 3; ++i) four.slots.push_back(Slot(10 + i, "hero" + std::to_string(i), 30));
  four.slots.push_back(Slot(13, std::string(25, 'h'), 30));
  // Entry i belongs to slot i, so slot 3 gets guild id 10 and the 14-character name, which is read
  // back as "Fourteen char".
  four.guildIds = {7, 0, 9, 10};
  four.guildNames = {"Thirteen Char", "", "g", "Fourteen chars"};
  // Values other than zero, so that the 0 read after the second packet proves it replaced them.
  four.markHandle = 0x11;
  four.markRandomKey = 0x22;
  ASSERT_TRUE(Deliver(server, packet::LoginSuccess(four)));
  Account three;
  for (uint32_t i = 0; i < 3; ++i) three.slots.push_back(Slot(20 + i, "alt" + std::to_string(i), 40));
  ASSERT_TRUE(Deliver(server, packet::LoginSuccess(three)));
  // One refresh for each list, however many slots it carried.
  EXPECT_EQ(TakeCalls(), (Strings{"select.Refresh()", "select.Refresh()"}));
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_NAME),
            "alt0");
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(3, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_NAME),
            std::string(24, 'h'));
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(3, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_GUILD_NAME),
            "Fourteen char");
  // Slot 0 held "Thirteen Char" from the first list. The second carries no guild names, so a slot
  // it does cover has the old one wiped, unlike slot 3.
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(0, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_GUILD_NAME),
            "");
  EXPECT_EQ(game_->GetMarkHandle(), 0u);  // the last packet's
  struct Field {
    unsigned type;
    unsigned expected;
  };
  // Pairs of field type and the value expected in slot 3, whose id is 13. Type 12 is its guild id,
  // 10. Types 1 and 10 are texts, read through the other getter, and give 0 as a number; 17 gives
  // 0 as well.
  const Field kFields[] = {{0, 13}, {2, 2},   {3, 30},    {4, 1},      {5, 3},   {6, 2},
                           {7, 4},  {8, 613}, {9, 11013}, {11, 13013}, {12, 10}, {14, 1},
                           {15, 5}, {16, 6},  {1, 0},     {10, 0},     {17, 0}};
  for (const Field& f : kFields) {
    SCOPED_TRACE(f.type);
    EXPECT_EQ(game_->GetAccountCharacterSlotDatau(3, f.type), f.expected);
  }
  // Slots are numbered 0 to 3. Index 4 is past the end and yields 0 or an empty text instead of
  // reading on.
  EXPECT_EQ(game_->GetAccountCharacterSlotDatau(4, 0), 0u);
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(4, 1), "");
  // Read twice on purpose: building the dotted text must leave the stored address as it was, so
  // the second read gives the same.
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(3, 10), "127.0.0.13");
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(3, 10), "127.0.0.13");

  // Select: no empire yet.
  ASSERT_TRUE(EnterPhase(server, 3, "Select"));
  EXPECT_EQ(TakeCalls(), (Strings{"handler.SetSelectEmpirePhase()"}));

  // The Select phase's handshake is answered with 252.
  ASSERT_TRUE(server.Send(packet::Handshake(5, 2000, 10)));
  ASSERT_TRUE(Receive(server, 13, &answer));
  EXPECT_EQ(ReadHandshake(answer).header, 252);
  EXPECT_EQ(ReadHandshake(answer).time, 2020u);

  struct Step {
    const char* name;
    Bytes packet;
    Strings calls;
  };
  SlotRecord created = Slot(99, "newbie", 1);
  // Slot numbers 4 and 7 lie beyond the four slots, and their packets are consumed without a call.
  // A rename names the player by id, not by slot: 13 is found in slot 3 and reported as 3, while
  // 555 is nobody's and comes out as create failure 100. The 30 letters of the new name are cut to
  // 24.
  const Step kSteps[] = {
      {"created", packet::CreateSuccess(1, created), {"create.OnCreateSuccess()"}},
      {"created beyond the slots", packet::CreateSuccess(4, created), {}},
      {"not created", packet::CreateFailure(3), {"create.OnCreateFailure(3)", "select.OnCreateFailure(3)"}},
      {"deleted", packet::DeleteSuccess(2), {"select.OnDeleteSuccess(2)"}},
      {"deleted beyond the slots", packet::DeleteSuccess(7), {}},
      {"not deleted", packet::DeleteFailure(), {"select.OnDeleteFailure()"}},
      {"renamed",
       packet::ChangeName(13, std::string(30, 'n')),
       {"select.OnChangeName(3, '" + std::string(24, 'n') + "')"}},
      {"renamed, unknown player", packet::ChangeName(555, "x"), {"select.OnCreateFailure(100)"}},
      {"point change dropped", packet::PointChange(), {}},
      {"empire", packet::Empire(2), {}},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(Deliver(server, step.packet));
    EXPECT_EQ(TakeCalls(), step.calls);
    // The ping matters most for the steps that expect no calls: it shows the packet was taken off
    // the stream whole and the connection is still up.
    EXPECT_TRUE(PingAnswered(server));
  }
  // What the steps left behind: slot 1 was filled by the creation, slot 2 was emptied by the
  // deletion and so has id 0, and the rename took slot 3's flag from 1 to 0.
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(1, 1), "newbie");
  EXPECT_EQ(game_->GetAccountCharacterSlotDatau(2, 0), 0u);
  EXPECT_EQ(
      game_->GetAccountCharacterSlotDatau(3, CPythonNetworkStream::ACCOUNT_CHARACTER_SLOT_CHANGE_NAME_FLAG),
      0u);
  EXPECT_EQ(game_->GetEmpireID(), 2u);

  // The requests, byte for byte.
  LocaleService_ForceSetLocale("de", "de");
  ASSERT_TRUE(game_->SendSelectEmpirePacket(3));
  ASSERT_TRUE(game_->SendSelectCharacterPacket(1));
  // The name has 26 letters for a field of 25 bytes: 24 are sent and a NUL closes it. The deletion
  // code below is cut the same way, from ten digits to seven in 8 bytes.
  ASSERT_TRUE(game_->SendCreateCharacterPacket(2, "abcdefghijklmnopqrstuvwxyz", 0x0102, 3, 4, 5, 6, 7));
  ASSERT_TRUE(game_->SendDestroyCharacterPacket(3, "1234567890"));
  ASSERT_TRUE(game_->SendChangeNamePacket(0, "renamed"));
  Writer expected;
  expected.U8(90).U8(3);
  expected.U8(6).U8(1).U8('D').U8('E').U8(0);
  expected.U8(4).U8(2).Text("abcdefghijklmnopqrstuvwx", 25).U16(0x0102).U8(3).U8(4).U8(5).U8(6).U8(7);
  expected.U8(5).U8(3).Text("1234567", 8);
  expected.U8(106).U8(0).Text("renamed", 25);
  Bytes requests;
  // The five requests make 2 + 5 + 34 + 10 + 27 = 78 bytes. They are read as one run, so a byte
  // too many or too few in one of them shifts those behind it and the comparison fails.
  ASSERT_TRUE(Receive(server, expected.bytes.size(), &requests));
  EXPECT_EQ(requests, expected.bytes);
  // The request itself changes the stored empire from 2 to 3; no answer from the server is needed.
  EXPECT_EQ(game_->GetEmpireID(), 3u);

  // With an empire chosen, Select goes to character selection.
  ASSERT_TRUE(EnterPhase(server, 2, "Login"));
  // The login goes out again on this second entry and is read off before the next phase packet.
  ASSERT_TRUE(Receive(server, 49, &bytes));
  TakeCalls();
  ASSERT_TRUE(EnterPhase(server, 3, "Select"));
  EXPECT_EQ(TakeCalls(), (Strings{"handler.SetSelectCharacterPhase()"}));

  // Phase 0 asks the scripts to go back to the login; the phase itself stays.
  ASSERT_TRUE(Deliver(server, packet::Phase(0)));
  EXPECT_EQ(TakeCalls(), (Strings{"handler.SetLoginPhase()"}));
  EXPECT_EQ(game_->GetPhase(), "Select");
  // The game phase (its dispatcher joins with the game's packets).
  ASSERT_TRUE(EnterPhase(server, 5, "Game"));
}

// Two servers take part: the first supplies the character list and the login key, the second plays
// the game server that slot 0 points to.
TEST_F(NetGameTest, ConnectGameServerEntersDirectlyWithoutTheWindows) {
  FakePeer server;
  Reach(server, "Login");
  SlotRecord slot = Slot(1, "hero", 10);
  slot.addr = DottedAddress(127, 0, 0, 1);
  FakePeer next;
  // The slot must carry the port the second server really listens on, because ConnectGameServer is
  // given nothing but the slot's number.
  slot.port = static_cast<uint16_t>(next.port());
  Account account;
  account.slots = {slot, Slot(2, "b", 1), Slot(3, "c", 1), Slot(4, "d", 1)};
  ASSERT_TRUE(Deliver(server, packet::LoginSuccess(account)));
  // With a key in hand the next login changes shape: 52 bytes carrying the key, where the keyless
  // one has 49.
  ASSERT_TRUE(Deliver(server, packet::LoginKey(0xCAFE)));
  TakeCalls();

  game_->ConnectGameServer(0);
  // Both ends are driven from this one thread. TryAccept is tried only after the client is online,
  // and the poll repeats until the two have met; the first server then has to see its connection
  // closed.
  ASSERT_TRUE(PollUntil([&] { return game_->IsOnline() && next.TryAccept(); }));
  EXPECT_TRUE(server.WaitClosed());
  EXPECT_EQ(game_->GetSelectedSlot(), 0u);
  ASSERT_TRUE(EnterPhase(next, 1, "HandShake"));
  ASSERT_TRUE(EnterPhase(next, 2, "Login"));
  Bytes bytes;
  ASSERT_TRUE(Receive(next, 52, &bytes));
  EXPECT_EQ(ReadLogin2(bytes).loginKey, 0xCAFEu);
  ASSERT_TRUE(Deliver(next, packet::LoginSuccess(account)));
  ASSERT_TRUE(EnterPhase(next, 3, "Select"));
  // No window is told; the direct enter loads (the map's readiness joins with the world).
  EXPECT_EQ(TakeCalls(), (Strings{"handler.SetLoadingPhase()"}));
  EXPECT_EQ(game_->GetAccountCharacterSlotDataz(0, 1), "hero");
  // Reaching Loading ends the direct-enter mode, so a later connection tells the windows again
  // unless the mode is set anew.
  ASSERT_TRUE(EnterPhase(next, 4, "Loading"));
  EXPECT_FALSE(game_->__DirectEnterMode_IsSet());
}

// The blocks run on one connection, so each has to leave the stream empty and in step for the
// next. The unknown header comes last because it makes the client quit.
TEST_F(NetGameTest, Framing) {
  FakePeer server;
  Reach(server, "Select");
  TakeCalls();

  {
    SCOPED_TRACE("one-byte segments");
    // A rename for an unknown player has a visible effect, create failure 100, so the moment the
    // packet is framed can be told from the recorded calls.
    const Bytes rename = packet::ChangeName(555, "x");
    for (size_t i = 0; i + 1 < rename.size(); ++i) {
      ASSERT_TRUE(server.Send({rename[i]}));
      // Waiting for each byte to arrive before sending the next keeps the network from joining
      // them, so the client really sees every incomplete length.
      ASSERT_TRUE(PollUntil([&] { return game_->GetRecvBufferSize() == static_cast<int>(i + 1); }));
      EXPECT_TRUE(TakeCalls().empty());
    }
    ASSERT_TRUE(Deliver(server, {rename.back()}));
    EXPECT_EQ(TakeCalls(), (Strings{"select.OnCreateFailure(100)"}));
  }
  {
    SCOPED_TRACE("zeros first, framed in the same poll");
    Bytes bytes(5, 0);
    const Bytes failure = packet::CreateFailure(8);
    bytes.insert(bytes.end(), failure.begin(), failure.end());
    ASSERT_TRUE(server.Send(bytes));
    Strings calls;
    // Polling stops at the first poll that produced calls. The buffer being empty right after it
    // shows that the five zeros were skipped and the packet behind them handled in that same poll.
    ASSERT_TRUE(PollUntil([&] {
      calls = TakeCalls();
      return !calls.empty();
    }));
    EXPECT_EQ(calls, (Strings{"create.OnCreateFailure(8)", "select.OnCreateFailure(8)"}));
    EXPECT_EQ(game_->GetRecvBufferSize(), 0);
  }
  {
    SCOPED_TRACE("a stated 13 with 12 waiting waits for the 13th");
    testing::internal::CaptureStderr();
    const Bytes hybrid = packet::HybridKeys({1, 0, 0, 0, 0, 0});  // total 13
    ASSERT_TRUE(server.Send(Bytes(hybrid.begin(), hybrid.end() - 1)));
    ASSERT_TRUE(PollUntil([&] { return game_->GetRecvBufferSize() == 12; }));
    // Further polls with nothing new to read: an incomplete packet must neither be handled nor
    // dropped.
    for (int i = 0; i < 3; ++i) Poll();
    EXPECT_EQ(game_->GetRecvBufferSize(), 12);
    ASSERT_TRUE(Deliver(server, {hybrid.back()}));
    // Once complete, the packet is parsed and its contents are refused. Of the six payload bytes
    // the first four state one record, and the two behind them are too few for it.
    EXPECT_TRUE(
        Contains(testing::internal::GetCapturedStderr(), "record 0 of 1 does not fit in the 2 bytes left"));
  }
  {
    SCOPED_TRACE("headers 73 and 150 and one the phase does not take each skip exactly their packet");
    testing::internal::CaptureStderr();
    // None of the payload bytes is zero. Zeros ahead of a header are skipped, so a packet consumed
    // too short would go unnoticed if zeros were what it left behind.
    for (const Bytes& bytes :
         {packet::Fixed(73, {1}), packet::Fixed(150, Bytes(5, 1)), packet::Fixed(118, {1, 2, 3, 4})}) {
      ASSERT_TRUE(server.Send(bytes));
      EXPECT_TRUE(PingAnswered(server));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Contains(log, "Phase Select does not handle this header (header: 73(0x49))"));
    EXPECT_TRUE(Contains(log, "Phase Select does not handle this header (header: 150(0x96))"));
    EXPECT_TRUE(Contains(log, "Phase Select does not handle this header (header: 118(0x76))"));
  }
  {
    SCOPED_TRACE("hybrid data of the wrong stream length is refused whole");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(server.Send(packet::HybridSdb(Bytes(10, 1), 2)));
    EXPECT_TRUE(PingAnswered(server));
    EXPECT_TRUE(
        Contains(testing::internal::GetCapturedStderr(), "Hybrid crypt packet 153 refused: total 17"));
  }
  {
    SCOPED_TRACE("an unknown header quits with the last 11 headers, oldest first");
    // Thirteen packets go in for a history of 11. The first two Empire headers fall out, leaving
    // ten of 90 and then the 11 of the failed deletion; the unknown header itself is not part of
    // the list.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(Deliver(server, packet::Empire(static_cast<uint8_t>(i))));
    ASSERT_TRUE(Deliver(server, packet::DeleteFailure()));
    TakeCalls();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(server.Send({12, 1, 2, 3}));
    bool quit = false;
    ASSERT_TRUE(PollUntil([&] {
      // The quit is remembered once seen, since it and the emptied buffer need not show up in the
      // same poll. The three bytes behind the unknown header are thrown away with it.
      quit = quit || QuitPosted();
      return quit && game_->GetRecvBufferSize() == 0;
    }));
    const std::string log = testing::internal::GetCapturedStderr();
    std::string expected = "Unknown packet header: 12(0xC), Phase: Select, Last packets:\n";
    for (int i = 0; i < 10; ++i) expected += "90(0x5A)\n";
    expected += "11(0xB)\n";
    EXPECT_TRUE(Contains(log, expected)) << log;
  }
}

TEST_F(NetGameTest, ImpossibleTotalsCloseAsALoss) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool enlarge;
  };
  // A total counts its own head, so the least possible is 3 with a 16-bit total (1 + 2) and 5 with
  // a 32-bit one (1 + 4). The bytes are little-endian: 01 00 01 00 is 65,537, one more than the
  // 65,536 the buffer holds, and can never be completed. FF FF is 65,535 and can, so that case,
  // marked by enlarge, expects waiting instead of a close.
  const Case kCases[] = {
      {"16-bit total 0", {4, 0, 0}, false},
      {"16-bit total 1", {4, 1, 0}, false},
      {"16-bit total 2", {4, 2, 0}, false},
      {"32-bit total 0", {139, 0, 0, 0, 0}, false},
      {"32-bit total 1", {139, 1, 0, 0, 0}, false},
      {"32-bit total 2", {139, 2, 0, 0, 0}, false},
      {"32-bit total 3", {139, 3, 0, 0, 0}, false},
      {"32-bit total 4", {139, 4, 0, 0, 0}, false},
      {"32-bit total one over the buffer", {139, 0x01, 0x00, 0x01, 0x00}, false},
      {"16-bit total of the whole buffer waits", {34, 0xFF, 0xFF}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The previous case ended with its connection gone, so every case connects to a server of its
    // own.
    FakePeer server;
    Reach(server, "Select");
    TakeCalls();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(server.Send(c.bytes));
    if (c.enlarge) {
      // 65,535 fits the 64 KiB buffer: it waits, no error, until it is all there.
      for (int i = 0; i < 4; ++i) Poll();
      EXPECT_TRUE(game_->IsOnline());
      game_->Disconnect();
      // The capture has to be ended on this path too, because GoogleTest allows one stderr capture
      // at a time and the next round starts another.
      testing::internal::GetCapturedStderr();
      continue;
    }
    ASSERT_TRUE(PollUntil([&] { return !game_->IsOnline(); }));
    EXPECT_TRUE(server.WaitClosed());
    EXPECT_TRUE(Contains(testing::internal::GetCapturedStderr(), "Impossible packet length"));
    EXPECT_EQ(TakeCalls(), (Strings{"handler.SetLoginPhase()"}));
    // The bytes that could not be framed go with the connection; left in the buffer, they would be
    // taken for the start of the next one.
    EXPECT_EQ(game_->GetRecvBufferSize(), 0);
  }
}

TEST_F(NetGameTest, ALongPacketIsFramedOnlyWhenAllOfItWaits) {
  FakePeer server;
  Reach(server, "Login");
  // A packet of 70,000 bytes is over the 64 KiB buffer and would be closed as an impossible
  // length, so the buffer is enlarged first.
  game_->SetRecvBufferSize(614400);
  // The shop add-on's notification list of 714 entries in a packet of 70,000 bytes (18 bytes after
  // the entries), for a business board that counts what it gets.
  CPythonOskeltShop shop;
  ASSERT_TRUE(
      RunScript("class NotificationBoard(Recorder):\n"
                "    def SetNotifications(self, entries):\n"
                "        calls.append('%s.SetNotifications(%d)' % (self.name, len(entries)))\n"));
  PyObject* board = NewRecorderOf("NotificationBoard", "board");
  ASSERT_NE(board, nullptr);
  shop.SetBusinessBoard(board);
  Py_DECREF(board);
  TakeCalls();
  testing::internal::CaptureStderr();
  Writer payload;
  payload.U8(21).U32(714);
  // An entry is 4 + 1 + 4 + 40 + 40 + 9 = 98 bytes, so 714 of them make 69,972. With the 5 bytes
  // before them, the 18 behind and the packet's own 5-byte head that is 70,000. Changing a field
  // here means working out the filler again.
  for (int i = 0; i < 714; ++i)
    payload.Raw(Writer().U32(i).U8(1).U32(2).Text("who", 40).Text("f", 40).Fill(9, 0).bytes);
  payload.Fill(18, 0x33);
  const Bytes list = packet::Dynamic32(139, payload.bytes);
  ASSERT_EQ(list.size(), 70000u);
  ASSERT_TRUE(server.Send(Bytes(list.begin(), list.end() - 1)));
  ASSERT_TRUE(PollUntil([&] { return game_->GetRecvBufferSize() == 69999; }));
  Poll();
  EXPECT_EQ(game_->GetRecvBufferSize(), 69999);
  EXPECT_EQ(TakeCalls(), Strings{});
  ASSERT_TRUE(Deliver(server, {list.back()}));
  // The answer shows that the 18 bytes behind the entries were consumed too. They are 0x33 and not
  // zero, so they could not have been passed over as padding.
  EXPECT_TRUE(PingAnswered(server));
  EXPECT_EQ(TakeCalls(), (Strings{"board.SetNotifications(714)"}));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(Contains(log, "OFFLINESHOP")) << log;
}

TEST_F(NetGameTest, AWindowDroppedByItsScriptIsStillHeld) {
  FakePeer server;
  PyObject* window = NewRecorder("dropped");
  game_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_LOGIN, window);
  // Counted while the test and the connection both refer to the window. The count has to stay the
  // same after the test lets go, which proves the connection owns a reference of its own.
  const int live = LiveRecorders();
  Py_DECREF(window);  // the script's last reference
  EXPECT_EQ(LiveRecorders(), live);
  ASSERT_TRUE(ConnectGame(server));
  ASSERT_TRUE(EnterPhase(server, 1, "HandShake"));
  EXPECT_EQ(TakeCalls(), (Strings{"dropped.OnHandShake()"}));
  // Cleared with another object: kept; with itself: released.
  game_->ClearPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_LOGIN, loginWindow_);
  EXPECT_EQ(LiveRecorders(), live);
  game_->ClearPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_LOGIN, game_->GetPhaseWindow(1));
  EXPECT_EQ(LiveRecorders(), live - 1);
  EXPECT_EQ(game_->GetPhaseWindow(1), nullptr);
  // Before the script host stops, the application lets go of the rest.
  PyObject* held = NewRecorder("held");
  game_->SetServerCommandParserWindow(held);
  Py_DECREF(held);
  // The released login window took the count to live - 1 and the new one brings it back to live,
  // now held by the connection alone.
  EXPECT_EQ(LiveRecorders(), live);
  game_->ReleaseScriptObjects();
  // The count falls by one, for the window nobody else refers to. The handler is let go as well,
  // but the fixture's own recorders stay alive.
  EXPECT_EQ(LiveRecorders(), live - 1);
  EXPECT_EQ(game_->GetHandler(), nullptr);
  EXPECT_EQ(game_->GetPhaseWindow(CPythonNetworkStream::SERVER_COMMAND_PARSER_WINDOW), nullptr);
}

}  // namespace
}  // namespace nerim::test::net
