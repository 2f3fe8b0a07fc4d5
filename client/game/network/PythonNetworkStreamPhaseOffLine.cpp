// The OffLine phase: the connection before the server's first phase packet and after a close; it
// takes the phase packet only. Entering it forgets the direct enter and the betting guild war.
#include "NerimTrace.h"
#include "PythonNetworkStream.h"

void CPythonNetworkStream::SetOffLinePhase() {
  __SwitchPhase("OffLine", "## Network - OffLine Phase ##", &CPythonNetworkStream::OffLinePhase, nullptr);
  m_isGameOnline = FALSE;
  m_dwSelectedCharacterIndex = 0;
  __DirectEnterMode_Initialize();
  m_dwBettingMoney = 0;
  m_dwObserverCount = 0;
}

void CPythonNetworkStream::OffLinePhase() {
  BYTE header;
  if (!CheckPacket(&header)) return;
  if (header != HEADER_GC_PHASE || !RecvPhasePacket()) RecvErrorPacket(header);
  __EndPacket();
}
