#pragma once

// The short-lived connection to the login server: it answers the server's handshake, sends the
// login request, and on success hands the login key to the game connection, which connects to
// the game server; then it closes. Game thread only.
//
// The login protocol frames by hand: each state takes a fixed list of headers at the front of
// the receive buffer, a packet only when all its bytes wait. A login header the state does not
// take is consumed whole and traced; a byte that is no login header closes the connection. A
// handler that throws (memory running out while it keeps what a packet gives) loses its packet,
// traced, and the connection goes on.
//
// Each Connect reports one outcome to the handler: the hand-over to the game connection,
// "OnLoginFailure"(text), or "OnConnectFailure"(). Every close before an outcome (a refused or
// timed-out connect, 30 s of silence, a loss, bytes that cannot be framed) reports
// "OnConnectFailure"(); a close after one is silent.
//
// The password is sent in the clear, as the protocol requires: it is never traced, and every copy
// is wiped once the request is queued.

#include <Python.h>

#include <cstdint>
#include <string>

#include "NetStream.h"
#include "ScriptObjectRef.h"
#include "Singleton.h"

// The client key of this login (four 32-bit words), from the system's random source; sent in the
// login request and the game connection's login packet, mixed into the pack key.
extern DWORD g_adwEncryptKey[4];

// The device identifier sent with the login: the 17 bytes of "nerim-device-id" in the working
// directory, else "UNKNOWN-MAC".
std::string NerimReadDeviceId(const char* path = "nerim-device-id");

class CAccountConnector : public CNetworkStream, public CSingleton<CAccountConnector> {
 public:
  enum { STATE_OFFLINE, STATE_HANDSHAKE, STATE_AUTH };

  static constexpr int kRecvBufferSize = 128 * 1024;
  static constexpr int kSendBufferSize = 2 * 1024;
  // Seconds without a received byte, after the connect and before an outcome, that close it.
  static constexpr int kSilenceLimitSeconds = 30;

  CAccountConnector();
  ~CAccountConnector() override;

  void SetHandler(PyObject* handler);
  void SetLoginInfo(const char* id, const char* password);
  // Empties (and wipes) the password only.
  void ClearLoginInfo();
  bool HasPassword() const { return !m_strPassword.empty(); }

  bool Connect(const char* gameHost, int gamePort, const char* loginHost, int loginPort);
  void Process();

  int GetState() const { return m_eState; }

 protected:
  void OnConnectSuccess() override;
  void OnConnectFailure() override;
  void OnRemoteDisconnect() override;
  void OnDisconnect() override;

 private:
  // One pass of a state; false closes the connection.
  bool __HandshakeState_Process();
  bool __AuthState_Process();

  // What the front byte is, for the state's framing.
  enum EFront { FRONT_NONE, FRONT_INCOMPLETE, FRONT_READY, FRONT_FOREIGN, FRONT_IMPOSSIBLE };
  // The login header at the front and its total, once all its bytes wait.
  EFront __Front(BYTE* header, int* total);

  // Takes the packets of steps at the front in their order, then looks at what is left.
  bool __RunState(int state, const BYTE* steps, size_t count);
  bool __Handle(BYTE header, int total);
  bool __AuthState_RecvPhase();
  bool __AuthState_RecvHandshake();
  bool __AuthState_RecvPing();
  bool __AuthState_RecvAuthSuccess();
  bool __AuthState_RecvAuthFailure();
  bool __AuthState_RecvPanamaPack();
  bool __AuthState_RecvHybridCrypt(BYTE header, int total);
  bool __AuthState_SendLogin();
  // Consumes a whole packet the state does not take.
  void __SkipPacket(BYTE header, int total);

  void __BuildClientKey();
  // Closes before an outcome: tells the handler "OnConnectFailure"() once.
  void __FailBeforeOutcome();
  void __ReportConnectFailure();
  template <typename... T>
  void __CallHandler(const char* method, const char* format, T... args);

  int m_eState = STATE_OFFLINE;
  std::string m_strID;
  std::string m_strPassword;
  std::string m_strAddr;
  int m_iPort = 0;
  CScriptObjectRef m_poHandler;

  bool m_isOutcomeReported = true;  // nothing to report before the first Connect
  time_t m_tLastRecv = 0;
};
