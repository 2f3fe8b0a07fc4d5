// The HandShake phase: the server's clock, its handshake answered and the hybrid-crypt keys of the
// packs, until the server moves on to the Login phase.
#include "NerimTrace.h"
#include "PythonNetworkStream.h"
#include "Timer.h"

void CPythonNetworkStream::SetHandShakePhase() {
  __SwitchPhase("HandShake", "## Network - Hand Shake Phase ##", &CPythonNetworkStream::HandShakePhase,
                nullptr);
  m_isGameOnline = TRUE;
  if (!__DirectEnterMode_IsSet()) __CallWindow(PHASE_WINDOW_LOGIN, "OnHandShake", "()");
}

void CPythonNetworkStream::HandShakePhase() {
  BYTE header;
  if (!CheckPacket(&header)) return;
  switch (header) {
    case HEADER_GC_PING:
      RecvPingPacket();
      break;
    case HEADER_GC_HYBRIDCRYPT_KEYS:
      RecvHybridCryptKeyPacket();
      break;
    case HEADER_GC_HYBRIDCRYPT_SDB:
      RecvHybridCryptSDBPacket();
      break;
    case HEADER_GC_PHASE:
      if (!RecvPhasePacket()) RecvErrorPacket(header);
      break;
    case HEADER_GC_HANDSHAKE:
      __RecvHandshakeInHandShakePhase();
      break;
    default:
      RecvErrorPacket(header);
      break;
  }
  __EndPacket();
}

// ---- packets of this phase ----

bool CPythonNetworkStream::__RecvHandshakeInHandShakePhase() {
  TPacketGCHandshake packet;
  if (!m_kPacket.Read(&packet)) return false;
  DWORD serverTime = 0;
  m_kHandshake = NetHandshakeAnswer(packet, &serverTime);
  ELTimer_SetServerMSec(serverTime);
  if (!Send(sizeof(m_kHandshake), &m_kHandshake)) return false;
  CTimer::Instance().SetBaseTime();
  return true;
}
