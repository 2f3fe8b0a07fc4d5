// The Login phase: the login request (with the login server's key, or the id and password) goes
// out as the phase begins; the server answers with the account's character slots, a failure, the
// empire or the key of a later login.
#include <cstring>

#include "AccountConnector.h"
#include "NerimTrace.h"
#include "PythonNetworkStream.h"

void CPythonNetworkStream::SetLoginPhase() {
  __SwitchPhase("Login", "## Network - Login Phase ##", &CPythonNetworkStream::LoginPhase, nullptr);
  // Each sender traces its own failure.
  if (m_dwLoginKey) {
    SendLoginPacketNew(m_stID.c_str(), m_stPassword.c_str());
  } else {
    SendLoginPacket(m_stID.c_str(), m_stPassword.c_str());
  }
  ClearLoginInfo();
  if (CAccountConnector* login = CAccountConnector::ms_singleton) login->ClearLoginInfo();
  if (!__DirectEnterMode_IsSet()) {
    __CallWindow(PHASE_WINDOW_LOGIN, "OnLoginStart", "()");
    __ClearSelectCharacterData();
  }
}

void CPythonNetworkStream::LoginPhase() {
  BYTE header;
  if (!CheckPacket(&header)) return;
  bool ok = true;
  switch (header) {
    case HEADER_GC_LOGIN_SUCCESS3:
      ok = __RecvLoginSuccessPacket<PLAYER_PER_ACCOUNT3>();
      break;
    case HEADER_GC_LOGIN_SUCCESS4:
      ok = __RecvLoginSuccessPacket<PLAYER_PER_ACCOUNT4>();
      break;
    case HEADER_GC_LOGIN_FAILURE:
      ok = __RecvLoginFailurePacket();
      break;
    case HEADER_GC_PING:
      ok = RecvPingPacket();
      break;
    case HEADER_GC_HYBRIDCRYPT_KEYS:
      RecvHybridCryptKeyPacket();
      break;
    case HEADER_GC_HYBRIDCRYPT_SDB:
      RecvHybridCryptSDBPacket();
      break;
    case HEADER_GC_PHASE:
      ok = RecvPhasePacket();
      break;
    case HEADER_GC_EMPIRE:
      ok = __RecvEmpirePacket();
      break;
    case HEADER_GC_AUTH_SUCCESS:
      ok = __RecvLoginKeyPacket();
      break;
    case HEADER_GC_OFFLINESHOP:
      RecvOfflineshopPacket();  // what it makes of the packet leaves the login as it is
      break;
    default:
      RecvDefaultPacket(header);
      break;
  }
  if (!ok) RecvErrorPacket(header);
  __EndPacket();
}

// ---- packets of this phase (the empire also comes in the Select phase) ----

bool CPythonNetworkStream::__RecvLoginFailurePacket() {
  TPacketGCLoginFailure packet;
  if (!m_kPacket.Read(&packet)) return false;
  // The status keeps all 9 bytes of its field: a nine-letter status fills it.
  const std::string status(packet.szStatus, NetFieldLength(packet.szStatus, sizeof(packet.szStatus)));
  __CallWindow(PHASE_WINDOW_LOGIN, "OnLoginFailure", "(s)", status.c_str());
  return true;
}

bool CPythonNetworkStream::__RecvEmpirePacket() {
  TPacketGCEmpire packet;
  if (!m_kPacket.Read(&packet)) return false;
  m_dwEmpireID = packet.bEmpire;
  return true;
}

bool CPythonNetworkStream::__RecvLoginKeyPacket() {
  TPacketGCAuthSuccess packet;
  if (!m_kPacket.Read(&packet)) return false;
  m_dwLoginKey = packet.dwLoginKey;
  return true;
}

// ---- requests ----

bool CPythonNetworkStream::SendLoginPacketNew(const char* id, const char* /*password*/) {
  TPacketCGLogin2 packet;
  packet.header = HEADER_CG_LOGIN2;
  NetCopyText(packet.name, sizeof(packet.name), id, ID_MAX_NUM);
  packet.login_key = m_dwLoginKey;
  std::memcpy(packet.adwClientKey, g_adwEncryptKey, sizeof(packet.adwClientKey));
  const bool queued = Send(sizeof(packet), &packet);
  explicit_bzero(&packet, sizeof(packet));
  if (!queued) {
    Tracen("SendLogin Error");
    return false;
  }
  if (!SendSequence()) return false;
  __SendInternalBuffer();
  return true;
}

bool CPythonNetworkStream::SendLoginPacket(const char* id, const char* password) {
  TPacketCGLogin packet;
  packet.header = HEADER_CG_LOGIN;
  NetCopyText(packet.name, sizeof(packet.name), id, ID_MAX_NUM);
  NetCopyText(packet.pwd, sizeof(packet.pwd), password, PASS_MAX_NUM);
  const bool queued = Send(sizeof(packet), &packet);
  explicit_bzero(&packet, sizeof(packet));
  if (!queued) {
    Tracen("SendLogin Error");
    return false;
  }
  return SendSequence();
}
