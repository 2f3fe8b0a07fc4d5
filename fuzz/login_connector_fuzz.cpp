// Arbitrary bytes as what the login server sends: the login connection, online over one end of a
// socket pair, takes them in pieces (the first byte sets the piece size) and polls after each, as
// frames do. Whatever the bytes, the connection frames, skips, refuses or closes; it never reads
// outside its buffer.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "AccountConnector.h"
#include "Timer.h"
#include "VornPackManager.h"

namespace {

class FuzzConnector : public CAccountConnector {
 public:
  // Online at once, in the handshake state, on a socket that never delivers anything itself.
  bool Open(int fd) {
    m_sock = fd;
    m_isOnline = true;
    OnConnectSuccess();
    return true;
  }
  // Appends what fits into the receive buffer, as a recv would.
  void Feed(const uint8_t* data, size_t size) {
    const size_t room = static_cast<size_t>(m_recvBufSize - m_recvBufInputPos);
    if (size > room) size = room;
    std::memcpy(m_recvBuf.get() + m_recvBufInputPos, data, size);
    m_recvBufInputPos += static_cast<int>(size);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CTimer* timer = new CTimer;
  static CVornPackManager* packs = new CVornPackManager;
  (void)timer;
  (void)packs;
  if (size < 1) return 0;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return 0;
  {
    // One connection for every input (its buffers are big): each input starts it anew.
    static FuzzConnector* connector = new FuzzConnector;
    connector->Disconnect();
    connector->SetLoginInfo("fuzz", "secret");
    connector->Open(pair[0]);  // the connector closes it
    const size_t piece = 1 + data[0] % 64;
    for (size_t at = 1; at < size && connector->IsOnline(); at += piece) {
      connector->Feed(data + at, size - at < piece ? size - at : piece);
      connector->Process();
    }
    for (int i = 0; i < 4 && connector->IsOnline(); ++i) connector->Process();
    connector->Disconnect();
  }
  close(pair[1]);
  return 0;
}
