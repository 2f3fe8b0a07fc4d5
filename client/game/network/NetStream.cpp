/*
 * Runs one non-blocking TCP connection from a poll that never waits. Connect opens the socket and
 * sets a deadline; Process later settles whether the connect succeeded, then moves bytes between
 * the socket and two linear buffers before it calls OnProcess. In each buffer the live bytes lie
 * between a consumed position and a fill count. Send only appends to its queue, and Peek and Recv
 * only read what Process has already received. The clock, the retry wait and the buffer heap are
 * function pointers shared by all streams.
 */
#include "NetStream.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "NerimTrace.h"

namespace {

time_t NetStreamSystemWallClock() {
  return time(nullptr);
}

void NetStreamSystemSleep(DWORD milliseconds) {
  Sleep(milliseconds);
}

BYTE* NetStreamSystemBufferAlloc(size_t size) {
  return new (std::nothrow) BYTE[size];
}

void NetStreamSystemBufferFree(BYTE* buffer) {
  delete[] buffer;
}

// These are never null: the setters put the system version back for a null argument, so callers
// use them unchecked.
CNetworkStream::TWallClock gs_pfnWallClock = NetStreamSystemWallClock;
CNetworkStream::TRetrySleep gs_pfnRetrySleep = NetStreamSystemSleep;
CNetworkStream::TBufferAlloc gs_pfnBufferAlloc = NetStreamSystemBufferAlloc;
CNetworkStream::TBufferFree gs_pfnBufferFree = NetStreamSystemBufferFree;

// Errors that leave the connection usable: Process keeps its buffers as they are and tries again
// on a later call.
bool IsWouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

bool IsConnectStarted(int error) {
  return error == EINPROGRESS || error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

void CNetworkStream::SetWallClock(TWallClock clock) {
  gs_pfnWallClock = clock ? clock : NetStreamSystemWallClock;
}

void CNetworkStream::SetRetrySleep(TRetrySleep sleep) {
  gs_pfnRetrySleep = sleep ? sleep : NetStreamSystemSleep;
}

void CNetworkStream::SetBufferHeap(TBufferAlloc alloc, TBufferFree free) {
  gs_pfnBufferAlloc = alloc ? alloc : NetStreamSystemBufferAlloc;
  gs_pfnBufferFree = free ? free : NetStreamSystemBufferFree;
}

// The free function is looked up at release, not remembered from the allocation, so changing the
// heap while a buffer lives would hand it to the wrong one.
void CNetworkStream::SBufferFree::operator()(BYTE* buffer) const {
  gs_pfnBufferFree(buffer);
}

time_t CNetworkStream::WallClock() {
  return gs_pfnWallClock();
}

CNetworkStream::CNetworkStream() = default;

// The body runs before the members are destroyed, so the wipe still reaches memory the stream
// owns. No callback is made.
CNetworkStream::~CNetworkStream() {
  __CloseSocket();
  // The send buffer may hold a password (the login requests): it goes back to the heap wiped.
  if (m_sendBuf) explicit_bzero(m_sendBuf.get(), static_cast<size_t>(m_sendBufSize));
}

void CNetworkStream::__CloseSocket() {
  if (m_sock >= 0) {
    close(m_sock);
    m_sock = -1;
  }
}

void CNetworkStream::Disconnect() {
  __CloseSocket();
  // What was queued may hold a password (the login requests): nothing of it stays behind.
  if (m_sendBuf && m_sendBufInputPos > 0)
    explicit_bzero(m_sendBuf.get(), static_cast<size_t>(m_sendBufInputPos));
  m_isOnline = false;
  m_connectLimitTime = 0;
  // Only the positions are reset; both allocations and their capacities stay for the next
  // connection.
  m_recvBufInputPos = m_recvBufOutputPos = 0;
  m_sendBufInputPos = m_sendBufOutputPos = 0;
  ++m_recvEpoch;
}

void CNetworkStream::__LoseConnection() {
  Disconnect();
  OnRemoteDisconnect();
}

bool CNetworkStream::Connect(const char* host, int port, int limitSeconds) {
  CNetworkAddress address;
  address.Set(host, port);  // an unresolved name leaves the zero address, which fails below
  return Connect(address, limitSeconds);
}

bool CNetworkStream::Connect(unsigned int ip, int port, int limitSeconds) {
  char host[16];
  std::snprintf(host, sizeof(host), "%d.%d.%d.%d", static_cast<int>(ip & 0xff),
                static_cast<int>((ip >> 8) & 0xff), static_cast<int>((ip >> 16) & 0xff),
                static_cast<int>((ip >> 24) & 0xff));
  return Connect(host, port, limitSeconds);
}

// Tries twice, with a 1000 ms wait in between that holds up the calling thread. A failure to
// create the socket ends it at once, without the retry.
bool CNetworkStream::Connect(const CNetworkAddress& address, int limitSeconds) {
  Disconnect();
  m_addr = address;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
      OnConnectFailure();
      return false;
    }
    const int flags = fcntl(sock, F_GETFL, 0);
    // Set before connect, which would otherwise block until the handshake ended.
    if (flags >= 0) fcntl(sock, F_SETFL, flags | O_NONBLOCK);
    // Turns off Nagle's algorithm, so small packets do not wait for earlier ones to be
    // acknowledged. A failure is traced and the connect goes on.
    const int noDelay = 1;
    if (setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay)) != 0) {
      TraceError(
          attempt == 0 ? "setsockopt TCP_NODELAY failed: %d" : "Retry: setsockopt TCP_NODELAY failed: %d",
          errno);
    }
    // Even a connect that succeeds at once is left as connecting; Process alone sets m_isOnline
    // and calls OnConnectSuccess.
    if (connect(sock, m_addr.GetSockAddrPointer(), static_cast<socklen_t>(m_addr.GetSize())) == 0 ||
        IsConnectStarted(errno)) {
      m_sock = sock;
      // Whole seconds, and Process gives up only past the limit: started at 100 with a limit of 3,
      // the connect times out when the clock reads 104.
      m_connectLimitTime = WallClock() + limitSeconds;
      return true;
    }
    close(sock);
    if (attempt == 0) gs_pfnRetrySleep(1000);
  }
  TraceError("error != WSAEWOULDBLOCK");
  Disconnect();
  OnConnectFailure();
  return false;
}

void CNetworkStream::Process() {
  if (m_sock < 0) return;

  // One descriptor polled: no descriptor-set limit.
  pollfd poller;
  poller.fd = m_sock;
  poller.events = POLLIN | POLLOUT;
  poller.revents = 0;
  if (poll(&poller, 1, 0) < 0) return;
  // An error or hang-up counts as both readable and writable, so the calls below run and report
  // the actual cause.
  const bool failed = (poller.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
  const bool readable = (poller.revents & POLLIN) != 0 || failed;
  const bool writable = (poller.revents & POLLOUT) != 0 || failed;

  if (!m_isOnline) {
    if (writable) {
      // Writability ends the connect either way; a pending error says it was refused.
      int error = 0;
      socklen_t length = sizeof(error);
      if (getsockopt(m_sock, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
      if (error != 0) {
        TraceError("Failed to connect: %s", std::strerror(error));
        // A connect refused here is reported through OnRemoteDisconnect; one that times out goes
        // to OnConnectFailure.
        __LoseConnection();
        return;
      }
      // Set before the callback, so IsOnline is already true inside it. Reading and writing start
      // with the next Process.
      m_isOnline = true;
      OnConnectSuccess();
      return;
    }
    if (WallClock() > m_connectLimitTime) {
      Disconnect();
      OnConnectFailure();
    }
    return;
  }

  if (writable && m_sendBufInputPos > m_sendBufOutputPos) {
    // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE,
    // which by default ends the process.
    const ssize_t sent = send(m_sock, m_sendBuf.get() + m_sendBufOutputPos,
                              static_cast<size_t>(m_sendBufInputPos - m_sendBufOutputPos), MSG_NOSIGNAL);
    if (sent >= 0) {
      __PopSent(static_cast<int>(sent));
    } else if (!IsWouldBlock(errno)) {
      __LoseConnection();
      return;
    }
  }

  if (readable) {
    // Gathers all free space at the end of the buffer, where recv can fill it in one piece.
    __CompactRecvBuffer();
    const int space = m_recvBufSize - m_recvBufInputPos;
    // With a full buffer recv must be skipped: asked for 0 bytes it would return 0, which below
    // means the peer has closed.
    if (space > 0) {
      const ssize_t got = recv(m_sock, m_recvBuf.get() + m_recvBufInputPos, static_cast<size_t>(space), 0);
      if (got > 0) {
        m_recvBufInputPos += static_cast<int>(got);
      } else if (got == 0 || !IsWouldBlock(errno)) {
        __LoseConnection();
        return;
      }
    }
  }

  // OnProcess may have closed the stream itself; the socket check then avoids reporting a loss as
  // well.
  if (!OnProcess() && m_sock >= 0) __LoseConnection();
}

void CNetworkStream::__CompactRecvBuffer() {
  if (m_recvBufOutputPos <= 0) return;
  // With a fill of 10 and a read position of 4, 6 bytes move to the front, leaving a fill of 6 and
  // a read position of 0.
  const int unread = m_recvBufInputPos - m_recvBufOutputPos;
  if (unread > 0)
    std::memmove(m_recvBuf.get(), m_recvBuf.get() + m_recvBufOutputPos, static_cast<size_t>(unread));
  m_recvBufInputPos = unread;
  m_recvBufOutputPos = 0;
  // Offsets into the buffer taken before the move mean nothing after it.
  ++m_recvEpoch;
}

void CNetworkStream::__PopSent(int count) {
  const int fill = m_sendBufInputPos;
  // With 100 bytes queued from position 0 and 40 sent, 60 move to the front and bytes 60 to 99 are
  // wiped.
  const int rest = fill - m_sendBufOutputPos - count;
  if (rest > 0) {
    std::memmove(m_sendBuf.get(), m_sendBuf.get() + m_sendBufOutputPos + count, static_cast<size_t>(rest));
  }
  m_sendBufInputPos = rest > 0 ? rest : 0;
  m_sendBufOutputPos = 0;
  // Sent bytes do not linger behind the queue (a login request holds a password).
  explicit_bzero(m_sendBuf.get() + m_sendBufInputPos, static_cast<size_t>(fill - m_sendBufInputPos));
}

CNetworkStream::TBuffer CNetworkStream::__GrownBuffer(const TBuffer& old, int count, int size) {
  TBuffer grown(gs_pfnBufferAlloc(static_cast<size_t>(size)));
  if (grown && old && count > 0) std::memcpy(grown.get(), old.get(), static_cast<size_t>(count));
  return grown;
}

bool CNetworkStream::SetRecvBufferSize(int size) {
  size = std::min(size, kBufferSizeLimit);
  // A size of zero or less also returns true, even when no buffer exists yet.
  if (size <= 0 || (m_recvBuf && m_recvBufSize >= size)) return true;
  // The copy includes bytes already read, so offsets stay valid and m_recvEpoch is not advanced.
  // Pointers into the old buffer do not survive.
  TBuffer grown = __GrownBuffer(m_recvBuf, m_recvBufInputPos, size);
  if (!grown) {
    TraceError("CNetworkStream: no memory for a receive buffer of %d bytes; %d kept", size, m_recvBufSize);
    return false;
  }
  // The counts stay, so a packet being read keeps its place.
  m_recvBuf = std::move(grown);
  m_recvBufSize = size;
  return true;
}

bool CNetworkStream::SetSendBufferSize(int size) {
  size = std::min(size, kBufferSizeLimit);
  if (size <= 0 || (m_sendBuf && m_sendBufSize >= size)) return true;
  TBuffer grown = __GrownBuffer(m_sendBuf, m_sendBufInputPos, size);
  if (!grown) {
    TraceError("CNetworkStream: no memory for a send buffer of %d bytes; %d kept", size, m_sendBufSize);
    return false;
  }
  // What the old one queued (a login request holds a password) does not linger in the heap.
  if (m_sendBuf) explicit_bzero(m_sendBuf.get(), static_cast<size_t>(m_sendBufSize));
  // This assignment frees the old buffer, so the wipe has to come first.
  m_sendBuf = std::move(grown);
  m_sendBufSize = size;
  return true;
}

bool CNetworkStream::Peek(int len, void* dst) {
  // All or nothing: with fewer than len bytes waiting, dst is left untouched.
  if (len < 0 || len > GetRecvBufferSize()) return false;
  if (dst && len > 0) std::memcpy(dst, m_recvBuf.get() + m_recvBufOutputPos, static_cast<size_t>(len));
  return true;
}

bool CNetworkStream::Recv(int len, void* dst) {
  // A failed Recv consumes nothing, so the caller can retry once more bytes have arrived.
  if (!Peek(len, dst)) return false;
  m_recvBufOutputPos += len;
  return true;
}

bool CNetworkStream::RecvNoFetch(int len) {
  // The cast selects the void* overload; a bare nullptr would be ambiguous with the char* one.
  return Recv(len, static_cast<void*>(nullptr));
}

void CNetworkStream::ClearRecvBuffer() {
  m_recvBufInputPos = m_recvBufOutputPos = 0;
  ++m_recvEpoch;
}

bool CNetworkStream::Send(int len, const void* src) {
  // With a capacity of 100 and 60 filled, 39 bytes are accepted and 40 refused. A refusal queues
  // nothing.
  if (len < 0 || len >= m_sendBufSize - m_sendBufInputPos) return false;
  if (len > 0) std::memcpy(m_sendBuf.get() + m_sendBufInputPos, src, static_cast<size_t>(len));
  m_sendBufInputPos += len;
  return true;
}

bool CNetworkStream::__SendInternalBuffer() {
  const int waiting = m_sendBufInputPos - m_sendBufOutputPos;
  if (waiting <= 0) return true;
  if (m_sock < 0) return false;
  const ssize_t sent =
      send(m_sock, m_sendBuf.get() + m_sendBufOutputPos, static_cast<size_t>(waiting), MSG_NOSIGNAL);
  // A full socket also ends here, and the connection is kept. True may mean a partial send, the
  // rest staying queued.
  if (sent < 0) return false;
  __PopSent(static_cast<int>(sent));
  return true;
}

void CNetworkStream::OnConnectSuccess() {
  Tracen("Succeed connecting.");
}

void CNetworkStream::OnConnectFailure() {
  Tracen("Failed to connect.");
}

void CNetworkStream::OnRemoteDisconnect() {}

void CNetworkStream::OnDisconnect() {}

bool CNetworkStream::OnProcess() {
  return true;
}
