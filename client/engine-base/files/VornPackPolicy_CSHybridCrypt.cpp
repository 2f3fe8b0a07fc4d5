/*
 * Parses the two kinds of server block for one classic pack into tables keyed by id. Both readers
 * check the remaining length before they copy and return the bytes consumed, which
 * CVornPackManager compares with the received length for key blocks.
 */
#include "VornPackPolicy_CSHybridCrypt.h"

#include <cstdint>
#include <cstring>

#include "NerimTrace.h"

namespace {

constexpr size_t kKeyEntrySize = 4 + sizeof(SCSHybridCryptKey);

DWORD ReadHybridDword(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace

DWORD VornPackPolicy_CSHybridCrypt::ReadCryptKeyInfoFromStream(const BYTE* block, size_t length) {
  // Cleared before the block is checked, so a malformed block leaves no keys from an earlier one.
  m_mapHybridCryptKey.clear();
  if (!block || length < 4) {
    TraceError(
        "VornPackPolicy_CSHybridCrypt::ReadCryptKeyInfoFromStream: block of %zu bytes has no key count",
        length);
    return 0;
  }
  const DWORD count = ReadHybridDword(block);
  size_t pos = 4;
  for (DWORD i = 0; i < count; ++i) {
    // An entry takes 36 bytes: a block of 80 bytes that announces 3 keys yields 2 and returns 76.
    if (length - pos < kKeyEntrySize) {
      TraceError(
          "VornPackPolicy_CSHybridCrypt::ReadCryptKeyInfoFromStream: %u keys announced, %u fit in %zu bytes",
          count, i, length);
      break;
    }
    SCSHybridCryptKey key;
    std::memcpy(key.key, block + pos + 4, sizeof key.key);
    // When an id repeats within the block, the later key wins.
    m_mapHybridCryptKey[ReadHybridDword(block + pos)] = key;
    pos += kKeyEntrySize;
  }
  return static_cast<DWORD>(pos);
}

DWORD VornPackPolicy_CSHybridCrypt::ReadSupplementatyDataBlockFromStream(const BYTE* block, size_t length) {
  // The order matters: length - 5 and block[4] are reached only once length is at least 5.
  if (!block || length < 5 || length - 5 < block[4]) {
    TraceError(
        "VornPackPolicy_CSHybridCrypt::ReadSupplementatyDataBlockFromStream: block does not fit in %zu bytes",
        length);
    return 0;
  }
  const DWORD id = ReadHybridDword(block);
  const size_t dataLength = block[4];
  SSupplementaryDataBlockInfo& info = m_mapSupplementaryDataBlock[id];
  info.strFileName.clear();
  info.vecStreamData.assign(block + 5, block + 5 + dataLength);
  return static_cast<DWORD>(5 + dataLength);
}
