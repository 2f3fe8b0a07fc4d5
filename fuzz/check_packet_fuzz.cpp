// Arbitrary bytes as what the game server sends, framed by CheckPacket and dispatched by the
// OffLine, HandShake, Login or Select phase (the first byte picks it; the server's phase packets
// move on from there). The bytes arrive in pieces (the second byte sets their size), each piece
// followed by polls of the phase, as frames do. Handlers read only within their packet; the stream
// never reads outside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "PythonNetworkStream.h"
#include "Timer.h"
#include "VornPackManager.h"
#include "ZibarPlatformIOS.h"

namespace {

class FuzzStream : public CPythonNetworkStream {
 public:
  void Enter(int phase) {
    switch (phase % 4) {
      case 0:
        SetOffLinePhase();
        break;
      case 1:
        SetHandShakePhase();
        break;
      case 2:
        SetLoginPhase();
        break;
      default:
        SetSelectPhase();
        break;
    }
  }
  void Feed(const uint8_t* data, size_t size) {
    // What a readable poll does first.
    if (m_recvBufOutputPos > 0) {
      const int unread = m_recvBufInputPos - m_recvBufOutputPos;
      std::memmove(m_recvBuf.get(), m_recvBuf.get() + m_recvBufOutputPos, static_cast<size_t>(unread));
      m_recvBufInputPos = unread;
      m_recvBufOutputPos = 0;
    }
    const size_t room = static_cast<size_t>(m_recvBufSize - m_recvBufInputPos);
    if (size > room) size = room;
    std::memcpy(m_recvBuf.get() + m_recvBufInputPos, data, size);
    m_recvBufInputPos += static_cast<int>(size);
  }
  // The phase's polls while something waits; the answers are dropped as a socket would take them.
  void Polls() {
    for (int i = 0; i < 64 && GetRecvBufferSize() > 0; ++i) {
      OnProcess();
      m_sendBufInputPos = 0;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CTimer* timer = new CTimer;
  static CVornPackManager* packs = new CVornPackManager;
  (void)timer;
  (void)packs;
  if (size < 2) return 0;
  ZibarPlatform_Reset();
  // One connection for every input (its buffers are big): each input starts from a cleared one.
  static FuzzStream* stream = new FuzzStream;
  stream->Disconnect();
  stream->__ClearSelectCharacterData();
  stream->SetEmpireID(0);
  stream->__DirectEnterMode_Initialize();
  stream->Enter(data[0]);
  const size_t piece = 1 + data[1] % 200;
  for (size_t at = 2; at < size; at += piece) {
    stream->Feed(data + at, size - at < piece ? size - at : piece);
    stream->Polls();
  }
  return 0;
}
