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
  // The packet at offset start of the receive buffer, total bytes long.
  void Begin(const CNetworkStream& stream, int start, int total);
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

  // The stream still holds the packet where it was framed.
  bool IsValid() const {
    return m_stream && m_stream->GetRecvEpoch() == m_epoch && m_start >= 0 && m_total >= 0 &&
           m_start + m_total <= m_stream->GetRecvFillPos();
  }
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
