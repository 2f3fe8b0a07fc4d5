// The affect flags of the actor records.
#include "NetworkActorData.h"

#include <cstring>

#include "NerimTrace.h"

void CAffectFlagContainer::Clear() {
  std::memset(m_aElement, 0, sizeof(m_aElement));
}

void CAffectFlagContainer::Set(UINT pos, bool isSet) {
  // pos is unsigned, so a negative value passed in arrives as a huge one and is caught here too.
  if (pos >= BIT_SIZE) {
    TraceError("CAffectFlagContainer::Set(uPos=%d>%d, isSet=%d", static_cast<int>(pos), BIT_SIZE, isSet ? 1 : 0);
    return;
  }
  // Position 10 gives byte 1 and mask 0x04.
  const BYTE mask = static_cast<BYTE>(1u << (pos % 8));
  if (isSet)
    m_aElement[pos / 8] |= mask;
  else
    m_aElement[pos / 8] &= static_cast<BYTE>(~mask);
}

bool CAffectFlagContainer::IsSet(UINT pos) const {
  if (pos >= BIT_SIZE) {
    TraceError("CAffectFlagContainer::IsSet(uPos=%d>%d", static_cast<int>(pos), BIT_SIZE);
    return false;
  }
  return (m_aElement[pos / 8] >> (pos % 8)) & 1;
}

void CAffectFlagContainer::CopyData(UINT pos, UINT byteCount, const void* source) {
  // Catches a zero count, and a sum that wraps round to pos or below.
  const UINT end = pos + byteCount * 8;
  if (end <= pos) return;
  const BYTE* bytes = static_cast<const BYTE*>(source);
  // Clear source bits clear their flags too: one byte 0x05 copied to position 8 sets flags 8 and
  // 10 and clears 9 and 11 to 15.
  for (UINT bit = 0; bit < byteCount * 8; ++bit) Set(pos + bit, (bytes[bit / 8] >> (bit % 8)) & 1);
}

void CAffectFlagContainer::CopyInstance(const CAffectFlagContainer& other) {
  std::memcpy(m_aElement, other.m_aElement, sizeof(m_aElement));
}

void CAffectFlagContainer::ConvertToPosition(unsigned* x, unsigned* y) const {
  const uint64_t bits = GetBits();
  *x = static_cast<unsigned>(bits & 0xFFFFFFFFu);
  *y = static_cast<unsigned>(bits >> 32);
}

void CAffectFlagContainer::CopyWords(DWORD low, DWORD high) {
  const uint64_t bits = static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
  // Shifting fixes the byte order whatever the host's own: flag 32, the lowest bit of high, lands
  // in bit 0 of byte 4.
  for (int i = 0; i < BYTE_SIZE; ++i) m_aElement[i] = static_cast<BYTE>(bits >> (8 * i));
}

uint64_t CAffectFlagContainer::GetBits() const {
  uint64_t bits = 0;
  // The inverse of CopyWords. The cast comes before the shift because a BYTE would be promoted
  // only to int, too narrow for shifts up to 56.
  for (int i = 0; i < BYTE_SIZE; ++i) bits |= static_cast<uint64_t>(m_aElement[i]) << (8 * i);
  return bits;
}

bool CAffectFlagContainer::operator==(const CAffectFlagContainer& other) const {
  return std::memcmp(m_aElement, other.m_aElement, sizeof(m_aElement)) == 0;
}
