#pragma once

// The mobile override: loose files under "mobile/" and entries of the override packs
// "mobile/pack/*.nmp" replace game files of the same name without rebuilding the archives. The pack
// manager asks it before every other source.
//
// Both directories are scanned once, on the first lookup from any thread; afterwards the tables are
// only read, so lookups take no lock. Files added or removed later are not seen.
//
// Override pack (little-endian):
//   0  "NMPK"   4  version 1   8  entry count   12  index offset (64-bit)   20  entry data
//   index, from the index offset to the end of the file, entries back to back:
//   name length (16-bit), name in key form, data offset (64-bit), stored size, uncompressed size,
//   compression flag (1 byte; non-zero = one zlib stream).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CMappedFile;

// True when the override holds the file: then file holds it and *data points at its first byte.
bool NerimMobileOverride_Get(CMappedFile& file, const char* path, const void** data);
// True when a loose override file or an override-pack entry has the path's key.
bool NerimMobileOverride_Exist(const char* path);

// The override-pack format, as the scan reads it.
namespace NerimOverridePack {

constexpr size_t kHeaderSize = 20;

struct SEntry {
  std::string name;  // as stored: only names in key form are ever looked up
  uint64_t dataOffset = 0;
  uint32_t storedSize = 0;
  uint32_t uncompressedSize = 0;
  bool compressed = false;
};

// True for the magic "NMPK", version 1 and an index offset within a file of fileSize bytes.
bool ReadHeader(const uint8_t* header, uint64_t fileSize, uint32_t* entryCount, uint64_t* indexOffset);
// At most entryCount entries of the index bytes, in order; a cut entry and all after it are dropped.
std::vector<SEntry> ReadIndex(const uint8_t* index, size_t size, uint32_t entryCount);
// The entry's bytes from the pack open at fd (fileSize bytes long) in a new[] buffer of its
// uncompressed size (at least one byte); null when it cannot be read or inflated.
uint8_t* ReadEntry(int fd, uint64_t fileSize, const SEntry& entry);

}  // namespace NerimOverridePack
