// Login sessions against a login fake stepped from the test's thread, in one table: each row plays
// the server's side and checks the scripts' calls, the traces and that nothing is left waiting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FailingAllocation.h"
#include "MappedFile.h"
#include "NetChecks.h"
#include "NetSession.h"
#include "writers/HybridCryptWriter.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

// Fixture for sessions played by hand: the test sends as the server, then polls the client until a
// condition holds. The helpers return false instead of asserting, so a row's play function can
// chain them with && and report one result.
class NetLoginTest : public NetTest {
 protected:
  // Polls a few rounds: the client does what it can with what it has.
  void Settle() {
    for (int i = 0; i < 4; ++i) Poll();
  }
  // Waits for exactly n unread bytes, which also lets a test stop on a half-received record. It
  // holds at once if the count is already n, even when the bytes just sent have not arrived.
  bool UntilWaiting(int n) {
    return PollUntil([&] { return login_->GetRecvBufferSize() == n; });
  }
  // What was sent is read and handled.
  bool Handled() {
    // The rounds come first because an empty buffer also means that nothing has arrived yet;
    // UntilWaiting(0) alone could succeed before the packet is read.
    Settle();
    return UntilWaiting(0);
  }
  // Polls until the server sees the client's close.
  bool UntilClosed(FakePeer& server) {
    // Both ends have to run: PollUntil drives the client, and the server notices the close only in
    // its own Poll.
    return PollUntil([&] {
      server.Poll();
      return server.IsClientClosed();
    });
  }
};

constexpr uint32_t kNetLoginLoginKey = 0x1234ABCD;

TEST_F(NetLoginTest, Sessions) {
  // How far the client gets before play runs: refused by the port, left without an answer,
  // connected but still in the handshake state, or with its login request already received. A
  // kRefused row has no play function and must not call one.
  enum EStart { kRefused, kUnanswered, kAccepted, kLoginAsked };
  struct Row {
    const char* name;
    EStart start;
    // The server's side after the start; false when a step failed.
    std::function<bool(FakePeer& server)> play;
    Strings calls;
    std::vector<std::string> traces;  // each must appear
    bool open;                        // the login connection is still up at the end
  };
  // The stream announces two records and holds one. The expected trace, record 1 of 2 with 0 bytes
  // left, shows that the first record was read exactly to its end, so the stream arrived neither
  // cut nor padded.
  const Bytes keyStream = HybridRecords(2, {HybridKeyRecord(1, {{1, 0x11}})}).bytes;  // one record short
  const std::string keyTrace = "RetrieveHybridCryptPackKeys\trecord 1 of 2 does not fit in the 0 bytes left";
  const Row kRows[] = {
      {"refused", kRefused, nullptr, {"auth.OnConnectFailure()"}, {}, false},
      {"never completing",
       kUnanswered,
       [&](FakePeer&) {
         // Moves the test's clock instead of waiting; four seconds are enough for the pending
         // connect to be given up.
         g_wallSeconds += 4;
         Settle();
         return true;
       },
       {"auth.OnConnectFailure()"},
       {},
       false},
      {"silent after the connect",
       kAccepted,
       [&](FakePeer& server) {
         // Checks both sides of the limit: after 29 seconds of silence the connection must still
         // be up, and the 30th closes it.
         g_wallSeconds += 29;
         Settle();
         if (!login_->IsOnline()) return false;
         g_wallSeconds += 1;
         Settle();
         return UntilClosed(server);
       },
       {"auth.OnConnectFailure()"},
       {"no answer from the login server for 30 seconds"},
       false},
      {"a failure record split 6 + 4",
       kLoginAsked,
       [&](FakePeer& server) {
         const Bytes failure = packet::LoginFailure("WRONGPWD");
         // The first 6 of the record's 10 bytes must be waiting before the test goes on; otherwise
         // both parts could arrive together and the split would not be tested.
         if (!server.Send(Bytes(failure.begin(), failure.begin() + 6)) || !UntilWaiting(6)) return false;
         Settle();
         // A partial record must reach no handler, however many rounds pass.
         if (!TakeCalls().empty()) return false;
         return server.Send(Bytes(failure.begin() + 6, failure.end())) && Handled();
       },
       {"auth.OnLoginFailure('WRONGPWD')"},
       {},
       true},
      {"BESAMEKEY",
       kLoginAsked,
       [&](FakePeer& server) {
         // A result of 0 refuses the login. The server sends no text, so BESAMEKEY comes from the
         // client, which also closes the connection itself.
         return server.Send(packet::AuthSuccess(kNetLoginLoginKey, 0)) && UntilClosed(server) &&
                PollUntil([&] { return !login_->IsOnline(); });
       },
       {"auth.OnLoginFailure('BESAMEKEY')"},
       {},
       false},
      {"0x96 in the handshake state is skipped",
       kAccepted,
       [&](FakePeer& server) { return server.Send(packet::AuthSuccess(kNetLoginLoginKey, 1)) && Handled(); },
       {},
       {"header 0x96 (6 bytes) skipped in state 1"},
       true},
      {"a filler in the handshake state is skipped",
       kAccepted,
       [&](FakePeer& server) { return server.Send(packet::Filler()) && Handled(); },
       {},
       {"header 0x00 (1 bytes) skipped in state 1"},
       true},
      {"a foreign byte closes",
       kLoginAsked,
       [&](FakePeer& server) {
         // The length of a record follows from its header, so after an unknown one the next record
         // cannot be found and the client closes instead of skipping.
         return server.Send({0x42, 0x2C}) && UntilClosed(server);
       },
       {"auth.OnConnectFailure()"},
       {"byte 0x42 is no login header"},
       false},
      {"a close after OnLoginFailure is silent",
       kLoginAsked,
       [&](FakePeer& server) {
         // The failure has to be handled before the server closes. The scripts already know the
         // outcome by then, so the close must not add an OnConnectFailure.
         if (!server.Send(packet::LoginFailure("BLOCK")) || !Handled()) return false;
         server.Close();
         return PollUntil([&] { return !login_->IsOnline(); });
       },
       {"auth.OnLoginFailure('BLOCK')"},
       {},
       false},
      {"a pack archive by its bare name",
       kLoginAsked,
       [&](FakePeer& server) {
         return server.Send(packet::PanamaPack("extra.ipk", Bytes(32, 7))) && Handled();
       },
       {},
       {},
       true},
      {"a pack archive by a path is refused",
       kLoginAsked,
       [&](FakePeer& server) {
         // The refusal costs only this packet: it is consumed and the connection stays up.
         return server.Send(packet::PanamaPack("../extra.ipk", Bytes(32, 7))) && Handled();
       },
       {},
       {"pack archive \"../extra.ipk\" refused"},
       true},
      {"a refused pack archive name cannot forge a log line",
       kLoginAsked,
       [&](FakePeer& server) {
         // The line feed and the escape character must appear in the trace as \x0a and \x1b, so
         // that a name cannot start a line of its own or control a terminal.
         return server.Send(packet::PanamaPack("../x\n[forged] \x1b[2J", Bytes(32, 7))) && Handled();
       },
       {},
       {"pack archive \"../x\\x0a[forged] \\x1b[2J\" refused"},
       true},
      {"hybrid keys of the right length reach the pack manager whole",
       kLoginAsked,
       [&](FakePeer& server) { return server.Send(packet::HybridKeys(keyStream)) && Handled(); },
       {},
       {keyTrace},
       true},
      {"hybrid data whose stream length is wrong is refused",
       kAccepted,
       [&](FakePeer& server) {
         // The ping behind the refused packet shows that the packet was skipped by its total: a
         // wrong step would leave bytes waiting or run into a foreign header.
         return server.Send(packet::HybridSdb(keyStream, 1)) && server.Send(packet::Ping()) && Handled();
       },
       {},
       {"hybrid crypt packet 0x99 refused: total 59, stream length 53"},
       true},
      {"hybrid total 2 cannot be framed",
       kLoginAsked,
       [&](FakePeer& server) {
         // The header and its 16-bit total take 3 bytes, so a total of 2 would end inside them.
         // There is no next record to step to, and the connection closes.
         return server.Send({0x98, 2, 0, 0, 0}) && UntilClosed(server);
       },
       {"auth.OnConnectFailure()"},
       {"header 0x98 with impossible length 2"},
       false},
      {"hybrid totals 3 and 6 are framed and refused",
       kLoginAsked,
       [&](FakePeer& server) {
         // 3 is the smallest total that covers the header and the total itself. Both packets are
         // as long as they say, so they can be skipped, but they are too short for a key stream.
         return server.Send({0x98, 3, 0}) && server.Send({0x99, 6, 0, 1, 2, 3}) && Handled();
       },
       {},
       {"hybrid crypt packet 0x98 refused: total 3", "hybrid crypt packet 0x99 refused: total 6"},
       true},
  };

  // The archive the bare name registers, in the data directory's "pack" folder.
  std::filesystem::create_directories(dir_->file("pack"));
  // Has to exist before the rows run, since the row with the bare name registers it; the check
  // after the loop reads its file.
  PlovArchiveWriter().Add("from_login.txt", {'o', 'k'}).WriteTo(dir_->file("pack/extra.ipk"));

  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The old connector is destroyed before the new one is made, so no row inherits a state, a
    // buffer or a socket. TakeCalls below then drops whatever the change may have recorded.
    login_.reset();
    login_ = std::make_unique<CAccountConnector>();
    login_->SetHandler(authHandler_);
    login_->SetLoginInfo("account", "secret");
    TakeCalls();
    testing::internal::CaptureStderr();
    bool played = true;
    if (row.start == kRefused) {
      const RefusingPort refusing;
      ASSERT_TRUE(login_->Connect(FakePeer::host(), 1, FakePeer::host(), refusing.port()));
      played = PollUntil(
          [&] { return login_->GetState() == CAccountConnector::STATE_OFFLINE && !login_->IsConnecting(); });
    } else if (row.start == kUnanswered) {
      // Lives until the end of this branch, so the port stays unanswered while the row plays.
      const UnansweredPort unanswered;
      ASSERT_TRUE(login_->Connect(FakePeer::host(), 1, FakePeer::host(), unanswered.port()));
      Settle();
      FakePeer unused;
      // The connect must still be pending after real rounds of polling, so that the failure comes
      // from the clock the row moves. The row ignores its server argument.
      played = login_->IsConnecting() && row.play(unused);
    } else {
      FakePeer server;
      // 1 is the game server's port. No row completes a login, so nothing connects to it.
      played = ConnectLogin(server, 1);
      if (played && row.start == kLoginAsked) {
        Login3 request;
        played = AskLogin(server, &request);
      }
      if (played) played = row.play(server);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(played);
    EXPECT_EQ(TakeCalls(), row.calls);
    for (const std::string& trace : row.traces) EXPECT_TRUE(Contains(log, trace)) << trace << "\n" << log;
    // The fake server has gone out of scope by now. A Poll before this check could let the client
    // notice and turn a row that expects an open connection offline.
    EXPECT_EQ(login_->IsOnline(), row.open);
    EXPECT_EQ(login_->GetRecvBufferSize(), 0);
    // Never a password in the log.
    EXPECT_FALSE(Contains(log, "secret"));
  }

  // The bare name's archive is registered: its file reads through the pack manager.
  CMappedFile file;
  const void* data = nullptr;
  EXPECT_TRUE(packs_->Get(file, "from_login.txt", &data));
}

TEST_F(NetLoginTest, SuccessHandsTheKeyToTheGameConnection) {
  FakePeer loginServer;
  FakePeer gameServer;
  game_->SetLoginInfo("account", "secret");
  login_->SetLoginInfo("account", "secret");
  std::filesystem::create_directories(dir_->path());
  // Seventeen bytes, the only length taken as an identifier, and written before the connect
  // because the login request carries it.
  dir_->write("nerim-device-id", "MB-0A-1B-2C-3D-4E");
  // Captures the whole exchange with both servers, so the searches for the password and the key
  // below cover all that was traced.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(ConnectLogin(loginServer, gameServer.port()));
  Login3 request;
  ASSERT_TRUE(AskLogin(loginServer, &request));
  EXPECT_EQ(request.id, "account");
  EXPECT_EQ(request.password, "secret");
  EXPECT_EQ(request.version, "v1.53");
  EXPECT_EQ(request.deviceId, "MB-0A-1B-2C-3D-4E");
  EXPECT_TRUE(request.padded);
  // Once the request is queued, no connection keeps the password.
  EXPECT_FALSE(login_->HasPassword());
  EXPECT_FALSE(game_->HasPassword());

  ASSERT_TRUE(loginServer.Send(packet::AuthSuccess(kNetLoginLoginKey, 1)));
  // The game connection is opened by the client itself once the key arrives; the test only accepts
  // it.
  ASSERT_TRUE(PollUntil([&] { return gameServer.TryAccept() && game_->IsOnline(); }));
  EXPECT_TRUE(loginServer.WaitClosed());
  EXPECT_EQ(game_->GetLoginKey(), kNetLoginLoginKey);
  ASSERT_TRUE(EnterPhase(gameServer, 1, "HandShake"));
  ASSERT_TRUE(EnterPhase(gameServer, 2, "Login"));
  Bytes bytes;
  ASSERT_TRUE(Receive(gameServer, 52, &bytes));
  const Login2 login2 = ReadLogin2(bytes);
  ASSERT_TRUE(login2.valid);
  EXPECT_EQ(login2.id, "account");
  EXPECT_EQ(login2.loginKey, kNetLoginLoginKey);
  // Both servers must see the same four words: the key made for the login request is reused for
  // the game server's.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(login2.clientKey[i], request.clientKey[i]);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(TakeCalls(), (Strings{"login.OnHandShake()", "login.OnLoginStart()"}));
  EXPECT_FALSE(Contains(log, "secret"));
  char key[16];
  // The key could be traced as a number in either base, so it is searched for in decimal and then
  // in hexadecimal. Ten digits and the NUL fit in the 16 bytes.
  std::snprintf(key, sizeof(key), "%u", request.clientKey[0]);
  EXPECT_FALSE(Contains(log, key));
  std::snprintf(key, sizeof(key), "%08x", request.clientKey[0]);
  EXPECT_FALSE(Contains(log, key));
}

// A handler that throws (memory running out as it keeps a pack archive's name) loses its packet,
// traced, and the login goes on: the failure behind it reaches the scripts.
TEST_F(NetLoginTest, AHandlerThatThrowsLosesItsPacketAndTheLoginGoesOn) {
  FakePeer server;
  login_->SetLoginInfo("account", "secret");
  ASSERT_TRUE(ConnectLogin(server, 1));
  Login3 request;
  ASSERT_TRUE(AskLogin(server, &request));
  TakeCalls();
  // A name longer than a string keeps in place: its copy is the handler's first allocation.
  std::filesystem::create_directories(dir_->file("pack"));
  // The archive really exists, so the final check that its file cannot be read shows that the
  // packet was lost, not that the archive was missing.
  PlovArchiveWriter().Add("thrown.txt", {'n', 'o'}).WriteTo(dir_->file("pack/a-rather-long-archive.ipk"));
  ASSERT_TRUE(server.Send(packet::PanamaPack("a-rather-long-archive.ipk", Bytes(32, 7))));
  // Sent right behind the pack packet, so it is handled only if the stream moves past the one
  // whose handler threw.
  ASSERT_TRUE(server.Send(packet::LoginFailure("BLOCK")));

  // Only the login connection runs while the failure is armed.
  testing::internal::CaptureStderr();
  bool thrown = false;
  // The failure is armed and disarmed around each Process call, so allocations of the test itself
  // are not hit. Rounds repeat until one of them really failed an allocation.
  const bool handled = Pump(
      [&] {
        FailAllocationAfter(0);
        login_->Process();
        thrown = DisarmAllocationFailure();
      },
      [&] { return thrown; });
  Strings calls;
  const bool answered = PollUntil([&] {
    // TakeCalls empties the recorder, so its results are added up. The login failure may already
    // have been handled in the same round as the throw.
    for (const std::string& call : TakeCalls()) calls.push_back(call);
    return !calls.empty();
  });
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(handled);
  ASSERT_TRUE(answered);
  EXPECT_TRUE(Contains(
      log, "CAccountConnector: the handler of header 0x97 failed (std::bad_alloc); the packet is dropped"))
      << log;
  EXPECT_EQ(calls, (Strings{"auth.OnLoginFailure('BLOCK')"}));
  EXPECT_TRUE(login_->IsOnline());
  EXPECT_EQ(login_->GetRecvBufferSize(), 0);
  CMappedFile file;
  const void* data = nullptr;
  EXPECT_FALSE(packs_->Get(file, "thrown.txt", &data)) << "the lost packet's archive is not registered";
}

TEST_F(NetLoginTest, RequestFieldsAreCutAndTheClientKeyChangesWithEachConnect) {
  uint32_t firstKey[4] = {};
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    FakePeer server;
    // Set again for each attempt because the connector drops the password once the request is
    // queued. Both texts are longer than their fields: 40 characters are cut to 30 and 20 to 16.
    login_->SetLoginInfo(std::string(40, 'i').c_str(), std::string(20, 'p').c_str());
    ASSERT_TRUE(ConnectLogin(server, 1));
    Login3 request;
    ASSERT_TRUE(AskLogin(server, &request));
    EXPECT_EQ(request.id, std::string(30, 'i'));
    EXPECT_EQ(request.password, std::string(16, 'p'));
    // This test writes no identifier file, so the fallback is sent.
    EXPECT_EQ(request.deviceId, "UNKNOWN-MAC");
    if (attempt == 0) {
      std::copy(request.clientKey, request.clientKey + 4, firstKey);
    } else {
      // One differing word is enough; equal keys would mean that the second connect reused the
      // first one's.
      EXPECT_FALSE(std::equal(firstKey, firstKey + 4, request.clientKey));
    }
    login_->Disconnect();
  }
}

// The length decides and nothing is trimmed: the same identifier with a line feed is 18 bytes and
// gives the fallback.
TEST(NetDeviceIdTest, OnlySeventeenBytesAreAnIdentifier) {
  TempDir dir;
  struct Case {
    const char* name;
    // Tells an empty file ("") from no file at all (nullopt).
    std::optional<std::string> content;
    std::string expected;
  };
  const Case kCases[] = {
      {"seventeen bytes", "MB-01-23-45-67-89", "MB-01-23-45-67-89"},
      {"with a line end", "MB-01-23-45-67-89\n", "UNKNOWN-MAC"},
      {"shorter", "MB-01", "UNKNOWN-MAC"},
      {"much longer", std::string(100, 'A'), "UNKNOWN-MAC"},
      {"empty", "", "UNKNOWN-MAC"},
      {"no file", std::nullopt, "UNKNOWN-MAC"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("id");
    // Takes away the previous case's file, without which the "no file" case would read the empty
    // one before it. Removing a file that is not there is no error, so the first case passes too.
    std::filesystem::remove(path);
    if (c.content) dir.write("id", *c.content);
    EXPECT_EQ(NerimReadDeviceId(path.c_str()), c.expected);
  }
}

}  // namespace
}  // namespace nerim::test::net
