/*
 * Fills fixed text fields, answers handshakes and checks hybrid-crypt lengths for the packet
 * records.
 */
#include "Packet.h"

#include <cstring>

#include "NerimTrace.h"

void NetCopyText(char* field, size_t size, const char* text, size_t max) {
  // size must be at least 1, or size - 1 wraps.
  if (max >= size) max = size - 1;
  size_t n = 0;
  if (text) {
    while (n < max && text[n]) ++n;
    std::memcpy(field, text, n);
  }
  std::memset(field + n, 0, size - n);
}

TPacketGCHandshake NetHandshakeAnswer(const TPacketGCHandshake& received, DWORD* serverTime) {
  Tracenf("HANDSHAKE RECV %u %d", received.dwTime, received.lDelta);
  *serverTime = received.dwTime + static_cast<DWORD>(received.lDelta);
  TPacketGCHandshake answer = received;
  // Time 1000 with delta 20 gives server time 1020 and answer 1040.
  answer.dwTime = received.dwTime + 2 * static_cast<DWORD>(received.lDelta);
  answer.lDelta = 0;
  Tracenf("HANDSHAKE SEND %u", answer.dwTime);
  return answer;
}

bool NetReadHybridCryptHead(const BYTE* record, int total, TPacketGCHybridCryptHead* head) {
  *head = TPacketGCHybridCryptHead{};
  if (total < static_cast<int>(sizeof(*head))) return false;
  std::memcpy(head, record, sizeof(*head));
  // Compared in 64 bits, so a huge length cannot turn negative. A total of 20 needs a stream of
  // 13.
  return static_cast<int64_t>(head->iKeyStreamLen) == total - static_cast<int64_t>(sizeof(*head));
}
