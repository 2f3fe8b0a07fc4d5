// Writes override packs ("NMPK" version 1: header, entry data, index at the end) so that tests and
// fuzz seeds get exactly the bytes the client reads, including damaged ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace nerim::test {

struct OverridePackLayout {
  static constexpr size_t kHeaderSize = 20;
  static constexpr size_t kEntryCount = 8;
  static constexpr size_t kIndexOffset = 12;
  static constexpr size_t kIndexEntryFixedSize = 19;  // an index entry without its name
};

struct OverridePackEntry {
  OverridePackEntry(std::string entryName, std::string entryBytes, bool zlib = false)
      : name(std::move(entryName)), bytes(std::move(entryBytes)), compressed(zlib) {}

  std::string name;   // stored as given: the client finds only names in key form
  std::string bytes;  // the file
  bool compressed = false;
  // Replace what the index says, to describe data that is not there.
  std::optional<uint64_t> dataOffset;
  std::optional<uint32_t> storedSize;
  std::optional<uint32_t> uncompressedSize;
  // Stored instead of the zlib stream of bytes (compressed entries only).
  std::optional<std::string> rawStream;
};

struct OverridePackOptions {
  std::string magic = "NMPK";
  uint32_t version = 1;
  std::optional<uint32_t> entryCount;   // default: the number of entries
  std::optional<uint64_t> indexOffset;  // default: where the index is
  size_t cutIndexBytes = 0;             // bytes removed from the end of the file (a truncated index)
};

// One zlib stream (header and checksum) of bytes.
std::string ZlibCompress(const std::string& bytes);

std::string WriteOverridePack(const std::vector<OverridePackEntry>& entries,
                              const OverridePackOptions& options = {});

}  // namespace nerim::test
