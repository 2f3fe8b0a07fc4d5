// Writes the server's hybrid-crypt streams (the key-info stream and the supplementary-data stream
// that the login and game servers send for the pack manager), including damaged ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nerim::test {

// Little-endian bytes, appended in order.
class HybridStream {
 public:
  HybridStream& U32(uint32_t v);
  HybridStream& U8(uint8_t v);
  HybridStream& Fill(size_t count, uint8_t v);
  HybridStream& Append(const HybridStream& other);
  std::vector<uint8_t> bytes;
};

// The server's name for a pack: a hash over its file name without directories.
uint32_t HybridPackNameHash(const std::string& fileName);

// A key-info record: its length (lengthDelta added), the pack hash, the key count (keyCount, else
// the number of keys), then each key's id and 32 bytes of its fill byte, then extraBytes of 0xEE.
HybridStream HybridKeyRecord(uint32_t packHash, const std::vector<std::pair<uint32_t, uint8_t>>& keys,
                             int64_t lengthDelta = 0, std::optional<uint32_t> keyCount = std::nullopt,
                             size_t extraBytes = 0);

// A supplementary-data record: the pack hash, the block id, a length byte and the data.
HybridStream HybridSdbRecord(uint32_t packHash, uint32_t blockId, const std::string& data);

// A stream: the record count as given (it may lie), then the records.
HybridStream HybridRecords(int32_t count, const std::vector<HybridStream>& records);

}  // namespace nerim::test
