/*
 * Drives the game and login connections against fake servers from one thread, on clocks that are
 * plain variables. SetUp builds both connections and gives them recording script objects. Poll
 * gives each connection one pass, and the other helpers repeat that through PollUntil until
 * something observable holds. Game tests start with ConnectGame or EnterGame, login tests with
 * ConnectLogin and then AskLogin.
 */
#include "NetSession.h"

namespace nerim::test::net {

namespace {

uint32_t EngineClock() {
  return g_engineMs;
}

time_t WallClock() {
  return g_wallSeconds;
}

// A wait before a retry would hold up the same thread that steps the fake servers.
void NoSleep(DWORD) {}

}  // namespace

void NetTest::SetUp() {
  // The clocks are process-wide and EnterGame moves one of them, so each test starts them afresh.
  g_engineMs = 50000;
  g_wallSeconds = 2000000;
  // The hooks are set before the timer and the connections exist, so whatever those read while
  // being built is already test time.
  ELTimer_SetTimeSource(EngineClock);
  CNetworkStream::SetWallClock(WallClock);
  CNetworkStream::SetRetrySleep(NoSleep);
  dir_ = std::make_unique<TempDir>();
  cwd_ = std::make_unique<ScopedCwd>(dir_->path());
  timer_ = std::make_unique<CTimer>();
  packs_ = &CVornPackManager::Instance();  // the script world's, searching loose files first
  game_ = std::make_unique<CPythonNetworkStream>();
  login_ = std::make_unique<CAccountConnector>();
  handler_ = NewRecorder("handler");
  loginWindow_ = NewRecorder("login");
  selectWindow_ = NewRecorder("select");
  createWindow_ = NewRecorder("create");
  gameWindow_ = NewRecorder("game");
  authHandler_ = NewRecorder("auth");
  game_->SetHandler(handler_);
  game_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_LOGIN, loginWindow_);
  game_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_SELECT, selectWindow_);
  game_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_CREATE, createWindow_);
  game_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, gameWindow_);
  login_->SetHandler(authHandler_);
  // Drops whatever the wiring above logged, so a test's first Calls() starts from an empty log.
  TakeCalls();
}

void NetTest::TearDown() {
  // The connections go while the fixture still holds its references, so a call made from a
  // destructor reaches a live recorder.
  login_.reset();
  game_.reset();
  for (PyObject** object : {&handler_, &loginWindow_, &selectWindow_, &createWindow_, &gameWindow_, &authHandler_}) {
    // The X form accepts null, which is what a failed NewRecorder leaves.
    Py_XDECREF(*object);
    *object = nullptr;
  }
  timer_.reset();
  cwd_.reset();
  dir_.reset();
  // The log outlives the fixture, so calls made during teardown must not reach the next test.
  TakeCalls();
  ELTimer_SetTimeSource(nullptr);
  CNetworkStream::SetWallClock(nullptr);
  CNetworkStream::SetRetrySleep(nullptr);
}

void NetTest::Poll() {
  game_->Process();
  login_->Process();
}

bool NetTest::PollUntil(const std::function<bool()>& done) {
  return Pump([&] { Poll(); }, done);
}

bool NetTest::ConnectGame(FakePeer& server) {
  game_->ConnectLoginServer(FakePeer::host(), static_cast<unsigned>(server.port()));
  // The accept is tried only in polls where the client already reports itself online.
  return PollUntil([&] { return game_->IsOnline() && server.TryAccept(); });
}

bool NetTest::EnterPhase(FakePeer& server, uint8_t phase, const char* name) {
  // The packet carries a number and the client reports a name, so the caller must pass a pair that
  // belongs together, such as 5 and "Game".
  return server.Send(packet::Phase(phase)) && PollUntil([&] { return game_->GetPhase() == name; });
}

bool NetTest::Deliver(FakePeer& server, const Bytes& bytes) {
  if (!server.Send(bytes)) return false;
  // Read everything, then handle what was framed (a phase takes one packet a poll).
  size_t seen = 0;
  return PollUntil([&] {
    // Counts polls in a row that end with an empty buffer. Sizes 0, 12, 0, 0, 0 give 1, 0, 1, 2,
    // 3, and the third empty poll in a row ends the wait; one alone could just mean the bytes had
    // not arrived yet.
    seen = game_->GetRecvBufferSize() == 0 ? seen + 1 : 0;
    return seen > 2;
  });
}

bool NetTest::Receive(FakePeer& server, size_t n, Bytes* out) {
  return PollUntil([&] {
           server.Poll();
           return server.Available() >= n;
         }) &&
         server.Take(n, out);
}

bool NetTest::EnterGame(FakePeer& server) {
  if (!ConnectGame(server) || !EnterPhase(server, 5, "Game")) return false;
  // The entry's status refresh is served by the first frame; the next batch may come at once.
  Poll();
  // Without this step the test clock would stand still and the next refresh would not come due.
  g_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
  return true;
}

bool NetTest::ConnectLogin(FakePeer& loginServer, int gamePort) {
  if (!login_->Connect(FakePeer::host(), gamePort, FakePeer::host(), loginServer.port())) return false;
  return PollUntil(
      [&] { return login_->GetState() == CAccountConnector::STATE_HANDSHAKE && loginServer.TryAccept(); });
}

bool NetTest::AskLogin(FakePeer& loginServer, Login3* request) {
  Bytes answer;
  if (!loginServer.Send(packet::Handshake(0xABCD, 1000, 20))) return false;
  if (!PollUntil([&] {
        loginServer.Poll();
        return loginServer.Available() >= 13;
      }) ||
      !loginServer.Take(13, &answer)) {
    return false;
  }
  const HandshakeRecord handshake = ReadHandshake(answer);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns bool.
  EXPECT_EQ(handshake.header, 0xFF);
  EXPECT_EQ(handshake.handshake, 0xABCDu);
  // The sent time plus twice the sent delta: 1000 + 2 * 20 = 1040.
  EXPECT_EQ(handshake.time, 1040u);
  EXPECT_EQ(handshake.delta, 0);
  if (!loginServer.Send(packet::Phase(10))) return false;
  Bytes bytes;
  if (!PollUntil([&] {
        loginServer.Poll();
        return loginServer.Available() >= 117;
      }) ||
      !loginServer.Take(117, &bytes)) {
    return false;
  }
  *request = ReadLogin3(bytes);
  return request->valid;
}

}  // namespace nerim::test::net
