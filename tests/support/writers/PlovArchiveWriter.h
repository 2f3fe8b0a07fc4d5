// Writes Plov archives (68-byte header, chained 20-byte entry headers, AES-256/CFB data, raw or LZ4
// entries, XXH32 checksums, CRC-32 name hashes) so that tests, benchmarks and fuzz seeds get exactly
// the bytes the client reads, including damaged ones. Built on Crypto++, liblz4 and libxxhash
// directly, independently of the reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nerim::test {

using PlovKey = std::array<uint8_t, 32>;
using PlovIv = std::array<uint8_t, 16>;

// The key and vector a writer uses unless told otherwise.
const PlovKey& DefaultPlovKey();
const PlovIv& DefaultPlovIv();

enum class PlovStorage {
  kRaw,  // stored size = uncompressed size
  kLz4,  // one raw LZ4 block; kept raw in the rare case the block is exactly as long as the data
};

// One entry with optional damage. The recorded header fields are the true ones plus the deltas.
struct PlovEntry {
  std::string name;
  std::vector<uint8_t> data;
  PlovStorage storage = PlovStorage::kRaw;

  uint32_t checksumXor = 0;           // recorded checksum XOR this
  int64_t uncompressedSizeDelta = 0;  // e.g. +1: an LZ4 block one byte short of the recorded size
  int64_t dataOffsetDelta = 0;        // negative: data offset inside its own header
  int64_t storedSizeDelta = 0;        // positive: the chain runs past the data
  std::optional<uint32_t> nameHash = std::nullopt;  // recorded instead of the name's hash
  uint32_t gapBefore = 0;                           // filler bytes between the entry header and the data
  std::optional<std::vector<uint8_t>> storedOverride =
      std::nullopt;  // plain bytes stored instead (before encryption)
};

// Where things landed in a built archive.
struct PlovLayout {
  std::vector<size_t> entryHeaderOffsets;
  std::vector<size_t> dataOffsets;
  std::vector<uint32_t> storedSizes;
};

// Field offsets inside an entry header, for tests that patch one.
struct PlovEntryField {
  static constexpr size_t kUncompressedSize = 0;
  static constexpr size_t kChecksum = 4;
  static constexpr size_t kDataOffset = 8;
  static constexpr size_t kStoredSize = 12;
  static constexpr size_t kNameHash = 16;
};

class PlovArchiveWriter {
 public:
  PlovArchiveWriter();
  PlovArchiveWriter(const PlovKey& key, const PlovIv& iv);

  PlovArchiveWriter& Add(const std::string& name, std::vector<uint8_t> data,
                         PlovStorage storage = PlovStorage::kRaw);
  PlovArchiveWriter& Add(PlovEntry entry);
  // Bytes appended after the last entry's data.
  PlovArchiveWriter& SetTrailingBytes(size_t count);
  PlovArchiveWriter& SetMagic(uint32_t magic);

  std::vector<uint8_t> Build(PlovLayout* layout = nullptr) const;
  // Builds and writes the archive to path; false when the file cannot be written.
  bool WriteTo(const std::string& path, PlovLayout* layout = nullptr) const;

 private:
  PlovKey m_key;
  PlovIv m_iv;
  uint32_t m_magic;
  size_t m_trailing = 0;
  std::vector<PlovEntry> m_entries;
};

// CRC-32 (Crypto++) of the name with A-Z lower-cased and '\\' turned into '/'.
uint32_t PlovNameHash(const std::string& name);
// XXH32 with the archive seed.
uint32_t PlovChecksum(const void* data, size_t size);
// AES-256/CFB encryption of one entry's bytes from the vector.
std::vector<uint8_t> PlovEncrypt(const PlovKey& key, const PlovIv& iv, const std::vector<uint8_t>& plain);
// One raw LZ4 block of the data.
std::vector<uint8_t> PlovCompressLz4(const std::vector<uint8_t>& data);

// Reads or replaces one little-endian 32-bit field.
uint32_t ReadPlovField(const std::vector<uint8_t>& bytes, size_t offset);
void WritePlovField(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);

}  // namespace nerim::test
