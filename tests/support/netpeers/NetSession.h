// The network client as the application holds it (the game clock, the pack manager, the game
// connection and the login connection, in a data directory of their own), with script handlers and
// phase windows that record their calls, and fake servers stepped from the test's thread.
#pragma once

#include <Python.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AccountConnector.h"
#include "FakePeer.h"
#include "NetPackets.h"
#include "NetScripts.h"
#include "PythonNetworkStream.h"
#include "TempDir.h"
#include "Timer.h"
#include "VornPackManager.h"

namespace nerim::test::net {

// The engine clock and the stream's wall clock, as the tests set them.
inline uint32_t g_engineMs = 50000;
inline time_t g_wallSeconds = 2000000;

class NetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One network pass of the application: the game connection, then the login connection.
  void Poll();
  // Polls until done() holds (bounded).
  bool PollUntil(const std::function<bool()>& done);

  // ---- the game connection against a game fake ----
  // Connects the game connection to server and polls until both ends are connected.
  bool ConnectGame(FakePeer& server);
  // The server switches the phase; polls until the client took it.
  bool EnterPhase(FakePeer& server, uint8_t phase, const char* name);
  // The server sends bytes; polls until the client has read and handled all of them.
  bool Deliver(FakePeer& server, const Bytes& bytes);
  // Polls until the server has n bytes from the client, and takes them.
  bool Receive(FakePeer& server, size_t n, Bytes* out);
  // Connects and goes straight to the Game phase (the server's phase packet 5); its entry's
  // deferred status refresh is served and the refresh interval passed.
  bool EnterGame(FakePeer& server);

  // ---- the login connection against a login fake ----
  // Connects the login connection (game server: gameServer's port) and polls until accepted.
  bool ConnectLogin(FakePeer& loginServer, int gamePort);
  // Handshake, then the phase that asks for the login request, which is read back.
  bool AskLogin(FakePeer& loginServer, Login3* request);

  // The recorded calls of the handlers and windows since the last take.
  std::vector<std::string> Calls() { return TakeCalls(); }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CTimer> timer_;
  CVornPackManager* packs_ = nullptr;
  std::unique_ptr<CPythonNetworkStream> game_;
  std::unique_ptr<CAccountConnector> login_;
  // Handler "handler", windows "login", "select", "create", "game", the login handler "auth".
  PyObject* handler_ = nullptr;
  PyObject* loginWindow_ = nullptr;
  PyObject* selectWindow_ = nullptr;
  PyObject* createWindow_ = nullptr;
  PyObject* gameWindow_ = nullptr;
  PyObject* authHandler_ = nullptr;
};

}  // namespace nerim::test::net
