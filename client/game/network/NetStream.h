#pragma once

// The base of every TCP connection of the client: one non-blocking IPv4 socket, a receive buffer
// and a send buffer. It has no thread: its owner calls Process once a frame on the game thread,
// which completes a pending connect, writes out what is queued, reads what the socket holds and
// hands over to the derived class's OnProcess. The stream carries plain bytes: the cipher and
// sequence hooks exist and do nothing.
//
// The loss callbacks (OnConnectFailure, OnRemoteDisconnect) run after the stream is closed and
// reset, so a script that connects again from one keeps its new connection.

#include <windows.h>

#include <cstdint>
#include <ctime>
#include <memory>

#include "NetAddress.h"

class CNetworkStream {
 public:
  CNetworkStream();
  virtual ~CNetworkStream();
  CNetworkStream(const CNetworkStream&) = delete;
  CNetworkStream& operator=(const CNetworkStream&) = delete;

  // Closes what is open and starts a non-blocking connect; false when it failed at once (then
  // OnConnectFailure has been called). The connect completes, or fails, in a later Process.
  bool Connect(const CNetworkAddress& address, int limitSeconds = 3);
  // A host that does not resolve leaves the zero address, which fails the ordinary way.
  bool Connect(const char* host, int port, int limitSeconds = 3);
  // ip as the server sends addresses: its lowest byte is the first number of the dotted form.
  bool Connect(unsigned int ip, int port, int limitSeconds = 3);
  // Closes the socket and empties both buffers; no callback.
  void Disconnect();
  void Clear() { Disconnect(); }
  bool IsOnline() const { return m_isOnline; }
  bool IsConnecting() const { return m_sock >= 0 && !m_isOnline; }

  // One poll: at most one send and one recv.
  void Process();

  // The largest buffer a stream makes; a larger size asks for this one.
  static constexpr int kBufferSizeLimit = 16 * 1024 * 1024;
  // A buffer is replaced only by a larger one; what it holds moves across. False (traced) when the
  // heap has no room: the buffer in place stays as it was.
  bool SetRecvBufferSize(int size);
  bool SetSendBufferSize(int size);
  int GetRecvBufferCapacity() const { return m_recvBufSize; }
  int GetSendBufferCapacity() const { return m_sendBufSize; }

  bool Peek(int len, void* dst);
  bool Peek(int len, char* dst) { return Peek(len, static_cast<void*>(dst)); }
  // dst may be null: the bytes are consumed without a copy.
  bool Recv(int len, void* dst);
  bool Recv(int len, char* dst) { return Recv(len, static_cast<void*>(dst)); }
  bool PeekNoFetch(int len) const { return len >= 0 && len <= GetRecvBufferSize(); }
  bool RecvNoFetch(int len);
  // The bytes waiting to be read (not the capacity).
  int GetRecvBufferSize() const { return m_recvBufInputPos - m_recvBufOutputPos; }
  void ClearRecvBuffer();

  // Queues len bytes only when len is smaller than the free space (one byte always stays free).
  bool Send(int len, const void* src);
  bool Send(int len, const char* src) { return Send(len, static_cast<const void*>(src)); }
  // Free space >= len (a wider bound than Send's).
  bool HasSpaceToSend(int len) const { return len >= 0 && m_sendBufSize - m_sendBufInputPos >= len; }
  int GetSendWaiting() const { return m_sendBufInputPos - m_sendBufOutputPos; }
  // One send of everything queued at once; false on a socket error (nothing changes).
  bool __SendInternalBuffer();

  bool IsSecurityMode() const { return false; }
  void SetPacketSequenceMode(bool) {}
  bool SendSequence() { return true; }

  const CNetworkAddress& GetAddress() const { return m_addr; }

  // Seams for tests: the wall clock of the connect deadline (the C library's time scale) and the
  // wait before the one connect retry. Null restores time() and Sleep.
  typedef time_t (*TWallClock)();
  typedef void (*TRetrySleep)(DWORD milliseconds);
  static void SetWallClock(TWallClock clock);
  static void SetRetrySleep(TRetrySleep sleep);
  // And the heap of the buffers: what makes one (null when there is no room) and what takes one
  // back. Null restores new (std::nothrow) and delete[]. Set only while no stream lives.
  typedef BYTE* (*TBufferAlloc)(size_t size);
  typedef void (*TBufferFree)(BYTE* buffer);
  static void SetBufferHeap(TBufferAlloc alloc, TBufferFree free);

 protected:
  friend class CNetworkPacketReader;

  virtual void OnConnectSuccess();
  virtual void OnConnectFailure();
  virtual void OnRemoteDisconnect();
  virtual void OnDisconnect();
  // False makes Process treat the connection as lost.
  virtual bool OnProcess();

  // Closes and resets the stream, then tells the derived class the peer is lost.
  void __LoseConnection();

  // Counts every reset of the receive side (a close, ClearRecvBuffer) and every move of its unread
  // bytes to the front: an offset into the receive buffer taken before either means nothing after.
  uint32_t GetRecvEpoch() const { return m_recvEpoch; }
  int GetRecvReadPos() const { return m_recvBufOutputPos; }
  int GetRecvFillPos() const { return m_recvBufInputPos; }
  const BYTE* GetRecvBufferData() const { return m_recvBuf.get(); }
  // Moves the read position to pos (within the bytes received).
  void SetRecvReadPos(int pos) {
    m_recvBufOutputPos = pos < 0 ? 0 : (pos > m_recvBufInputPos ? m_recvBufInputPos : pos);
  }

  static time_t WallClock();

  time_t m_connectLimitTime = 0;

  // A buffer goes back to the heap the seam above set.
  struct SBufferFree {
    void operator()(BYTE* buffer) const;
  };
  typedef std::unique_ptr<BYTE[], SBufferFree> TBuffer;

  TBuffer m_recvBuf;
  int m_recvBufSize = 0;
  int m_recvBufInputPos = 0;   // fill count
  int m_recvBufOutputPos = 0;  // read position

  TBuffer m_sendBuf;
  int m_sendBufSize = 0;
  int m_sendBufInputPos = 0;   // fill count
  int m_sendBufOutputPos = 0;  // send position

  bool m_isOnline = false;
  int m_sock = -1;
  CNetworkAddress m_addr;

 private:
  void __CloseSocket();
  void __CompactRecvBuffer();
  // Drops the first count queued bytes.
  void __PopSent(int count);
  // A buffer of size bytes holding the first count bytes of old; null when the heap has no room.
  static TBuffer __GrownBuffer(const TBuffer& old, int count, int size);

  uint32_t m_recvEpoch = 0;
};
