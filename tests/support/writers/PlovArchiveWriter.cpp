/*
 * Collects entries in order and turns them into one archive image in memory, which can also go
 * straight to a file. Each entry is compressed if asked, then encrypted, and appended behind a
 * plain header that holds its sizes, checksum, data offset and name hash. Building does not change
 * the writer, so the same entries can be built again. Damage is applied only to the recorded
 * values, while the reported layout keeps the real positions.
 */
#include "writers/PlovArchiveWriter.h"

#include <cryptopp/aes.h>
#include <cryptopp/crc.h>
#include <cryptopp/modes.h>
#include <lz4.h>
#include <xxhash.h>

#include <cstdio>
#include <stdexcept>

namespace nerim::test {

namespace {

constexpr uint32_t kMagic = 0x7E93F1A2u;
constexpr uint32_t kSeed = 0x7E93F1A2u;
constexpr size_t kHeaderSize = 68;
constexpr size_t kEntryHeaderSize = 20;

void PlovArchiveWriterPut32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Wraps modulo 2^32, so a delta may push a field below zero: size 0 with delta -1 is recorded as
// 0xFFFFFFFF.
uint32_t Recorded(int64_t value) {
  return static_cast<uint32_t>(static_cast<uint64_t>(value));
}

}  // namespace

const PlovKey& DefaultPlovKey() {
  static const PlovKey key = [] {
    PlovKey k{};
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(0x30 + i * 7);
    return k;
  }();
  return key;
}

const PlovIv& DefaultPlovIv() {
  static const PlovIv iv = [] {
    PlovIv v{};
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(0xA0 ^ (i * 13));
    return v;
  }();
  return iv;
}

// Only ASCII letters are folded, independent of the locale; other bytes are hashed as they are.
// The digest is joined lowest byte first.
uint32_t PlovNameHash(const std::string& name) {
  std::string normal = name;
  for (char& c : normal) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  CryptoPP::CRC32 crc;
  uint8_t digest[4];
  crc.CalculateDigest(digest, reinterpret_cast<const uint8_t*>(normal.data()), normal.size());
  return uint32_t(digest[0]) | uint32_t(digest[1]) << 8 | uint32_t(digest[2]) << 16 |
         uint32_t(digest[3]) << 24;
}

uint32_t PlovChecksum(const void* data, size_t size) {
  return XXH32(data, size, kSeed);
}

// CFB needs no padding, so the result is as long as the input. Each call sets up a new cipher, so
// no entry depends on the ones before it.
std::vector<uint8_t> PlovEncrypt(const PlovKey& key, const PlovIv& iv, const std::vector<uint8_t>& plain) {
  std::vector<uint8_t> out(plain.size());
  CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cipher(key.data(), key.size(), iv.data(), iv.size());
  if (!plain.empty()) cipher.ProcessData(out.data(), plain.data(), plain.size());
  return out;
}

std::vector<uint8_t> PlovCompressLz4(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(static_cast<size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
  const int n =
      LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
                           static_cast<int>(data.size()), static_cast<int>(out.size()));
  if (n <= 0) throw std::runtime_error("LZ4 compression failed");
  out.resize(static_cast<size_t>(n));
  return out;
}

uint32_t ReadPlovField(const std::vector<uint8_t>& bytes, size_t offset) {
  return uint32_t(bytes.at(offset)) | uint32_t(bytes.at(offset + 1)) << 8 |
         uint32_t(bytes.at(offset + 2)) << 16 | uint32_t(bytes.at(offset + 3)) << 24;
}

// The checked access to the last byte throws before anything is written, so a field that runs past
// the end leaves the bytes unchanged.
void WritePlovField(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  (void)bytes.at(offset + 3);
  PlovArchiveWriterPut32(bytes, offset, value);
}

PlovArchiveWriter::PlovArchiveWriter() : PlovArchiveWriter(DefaultPlovKey(), DefaultPlovIv()) {}

PlovArchiveWriter::PlovArchiveWriter(const PlovKey& key, const PlovIv& iv)
    : m_key(key), m_iv(iv), m_magic(kMagic) {}

PlovArchiveWriter& PlovArchiveWriter::Add(const std::string& name, std::vector<uint8_t> data,
                                          PlovStorage storage) {
  PlovEntry entry;
  entry.name = name;
  entry.data = std::move(data);
  entry.storage = storage;
  return Add(std::move(entry));
}

PlovArchiveWriter& PlovArchiveWriter::Add(PlovEntry entry) {
  m_entries.push_back(std::move(entry));
  return *this;
}

PlovArchiveWriter& PlovArchiveWriter::SetTrailingBytes(size_t count) {
  m_trailing = count;
  return *this;
}

PlovArchiveWriter& PlovArchiveWriter::SetMagic(uint32_t magic) {
  m_magic = magic;
  return *this;
}

std::vector<uint8_t> PlovArchiveWriter::Build(PlovLayout* layout) const {
  // The magic takes bytes 0 to 3, the key 4 to 35 and the vector 36 to 51.
  std::vector<uint8_t> out(kHeaderSize, 0);
  PlovArchiveWriterPut32(out, 0, m_magic);
  std::copy(m_key.begin(), m_key.end(), out.begin() + 4);
  std::copy(m_iv.begin(), m_iv.end(), out.begin() + 36);
  // The second half of the IV field is never read: fill it so a reader that uses it is caught.
  for (size_t i = 52; i < kHeaderSize; ++i) out[i] = static_cast<uint8_t>(0xEE - i);
  // Clears what an earlier build left, since the offsets below are appended.
  if (layout != nullptr) *layout = PlovLayout{};

  for (const PlovEntry& entry : m_entries) {
    std::vector<uint8_t> plain;
    if (entry.storedOverride) {
      plain = *entry.storedOverride;
    } else if (entry.storage == PlovStorage::kLz4 && !entry.data.empty()) {
      plain = PlovCompressLz4(entry.data);
      // The entry header has no storage flag, and equal sizes mean raw data. A block of exactly
      // the data's length would therefore be taken for raw, while a longer one is kept: 10 bytes
      // that do not compress give an 11-byte block.
      if (plain.size() == entry.data.size()) plain = entry.data;
    } else {
      plain = entry.data;
    }
    const std::vector<uint8_t> stored = PlovEncrypt(m_key, m_iv, plain);

    const size_t headerOffset = out.size();
    // Each header starts where the previous entry's data ends. Without a gap the first header is
    // at 68 and its data at 88; 10 stored bytes then put the next header at 98.
    const size_t dataOffset = headerOffset + kEntryHeaderSize + entry.gapBefore;
    out.resize(dataOffset, 0);
    for (size_t i = headerOffset + kEntryHeaderSize; i < dataOffset; ++i)
      out[i] = static_cast<uint8_t>(i * 31);
    PlovArchiveWriterPut32(out, headerOffset + 0,
                           Recorded(static_cast<int64_t>(entry.data.size()) + entry.uncompressedSizeDelta));
    // Size and checksum describe the original data, before compression and encryption, even when
    // other stored bytes replace it.
    PlovArchiveWriterPut32(out, headerOffset + 4,
                           PlovChecksum(entry.data.data(), entry.data.size()) ^ entry.checksumXor);
    PlovArchiveWriterPut32(out, headerOffset + 8,
                           Recorded(static_cast<int64_t>(dataOffset) + entry.dataOffsetDelta));
    PlovArchiveWriterPut32(out, headerOffset + 12,
                           Recorded(static_cast<int64_t>(stored.size()) + entry.storedSizeDelta));
    PlovArchiveWriterPut32(out, headerOffset + 16,
                           entry.nameHash ? *entry.nameHash : PlovNameHash(entry.name));
    out.insert(out.end(), stored.begin(), stored.end());
    if (layout != nullptr) {
      // True positions without the deltas, so a test can find and patch a field in a damaged
      // archive too.
      layout->entryHeaderOffsets.push_back(headerOffset);
      layout->dataOffsets.push_back(dataOffset);
      layout->storedSizes.push_back(static_cast<uint32_t>(stored.size()));
    }
  }
  for (size_t i = 0; i < m_trailing; ++i) out.push_back(static_cast<uint8_t>(0x5A + i));
  return out;
}

// The layout is filled before the file is opened, so it is set even when this returns false.
bool PlovArchiveWriter::WriteTo(const std::string& path, PlovLayout* layout) const {
  const std::vector<uint8_t> bytes = Build(layout);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing comes first in the expression so that the file is closed after a short write too; an
  // error while flushing also counts as failure.
  return std::fclose(file) == 0 && ok;
}

}  // namespace nerim::test
