/*
 * Assembles key-info and supplementary-data streams by appending to byte buffers: a record is
 * built on its own, then joined behind a record count. Lengths and counts can be made to disagree
 * with the content.
 */
#include "writers/HybridCryptWriter.h"

namespace nerim::test {

HybridStream& HybridStream::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  return *this;
}

HybridStream& HybridStream::U8(uint8_t v) {
  bytes.push_back(v);
  return *this;
}

HybridStream& HybridStream::Fill(size_t count, uint8_t v) {
  bytes.insert(bytes.end(), count, v);
  return *this;
}

HybridStream& HybridStream::Append(const HybridStream& other) {
  bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
  return *this;
}

// Multiplies before it mixes in the character, starting from 0, so "a" hashes to 97. Bytes above
// 127 count as unsigned.
uint32_t HybridPackNameHash(const std::string& fileName) {
  uint32_t hash = 0;
  for (unsigned char c : fileName) hash = (hash * 16777619u) ^ c;
  return hash;
}

HybridStream HybridKeyRecord(uint32_t packHash, const std::vector<std::pair<uint32_t, uint8_t>>& keys,
                             int64_t lengthDelta, std::optional<uint32_t> keyCount, size_t extraBytes) {
  HybridStream block;
  block.U32(keyCount.value_or(static_cast<uint32_t>(keys.size())));
  for (const auto& [id, fill] : keys) block.U32(id).Fill(32, fill);
  block.Fill(extraBytes, 0xEE);
  HybridStream record;
  // The length covers the pack hash and the block but not itself: two keys give 4 + (4 + 2 * 36) =
  // 80.
  record.U32(static_cast<uint32_t>(4 + static_cast<int64_t>(block.bytes.size()) + lengthDelta)).U32(packHash);
  return record.Append(block);
}

HybridStream HybridSdbRecord(uint32_t packHash, uint32_t blockId, const std::string& data) {
  HybridStream record;
  // One byte holds the length, so it matches only data of up to 255 bytes.
  record.U32(packHash).U32(blockId).U8(static_cast<uint8_t>(data.size()));
  record.bytes.insert(record.bytes.end(), data.begin(), data.end());
  return record;
}

HybridStream HybridRecords(int32_t count, const std::vector<HybridStream>& records) {
  HybridStream s;
  s.U32(static_cast<uint32_t>(count));
  for (const HybridStream& r : records) s.Append(r);
  return s;
}

}  // namespace nerim::test
