#pragma once

// Reads one framed packet in place from a stream's receive buffer, never past the packet: a read
// beyond its end fails (the handler fails, the stream stays framed). The reader also fails once the
// stream has been reset under it (a script closed or reconnected the stream from a callback).

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "NetStream.h"

class CNetworkPacketReader {
 public:
  // The packet at offset start of the receive buffer, total bytes long. A place outside the bytes
  // received holds no packet: the reader then reads nothing.
  void Begin(const CNetworkStream& stream, int start, int total) {
    const bool inside = start >= 0 && total >= 0 && start <= stream.GetRecvFillPos() - total;
    m_stream = inside ? &stream : nullptr;
    m_epoch = stream.GetRecvEpoch();
    m_start = start;
    m_total = total;
    m_pos = 0;
  }
  void End() { m_stream = nullptr; }

  bool Read(int len, void* dst);
  // A whole record (its size known here, so the copy is a plain store).
  template <typename T>
  bool Read(T* record) {
    const BYTE* bytes = Look(static_cast<int>(sizeof(T)));
    if (!bytes) return false;
    std::memcpy(record, bytes, sizeof(T));
    m_pos += static_cast<int>(sizeof(T));
    return true;
  }
  bool Skip(int len) { return Read(len, nullptr); }
  // The next len bytes in place without consuming them (valid until the stream changes), or null.
  const BYTE* Look(int len) const {
    if (len < 0 || len > m_total - m_pos || !IsValid()) return nullptr;
    return m_stream->GetRecvBufferData() + m_start + m_pos;
  }

  // The stream still holds the packet where it was framed: nothing reset or moved its receive
  // buffer since Begin (whose caller framed the packet inside the bytes received).
  bool IsValid() const { return m_stream && m_stream->GetRecvEpoch() == m_epoch; }
  int GetStart() const { return m_start; }
  int GetTotal() const { return m_total; }
  int GetRemaining() const { return m_total - m_pos; }

 private:
  const CNetworkStream* m_stream = nullptr;
  uint32_t m_epoch = 0;
  int m_start = 0;
  int m_total = 0;
  int m_pos = 0;
};
