// Arbitrary bytes as an override pack: header, index walk and every entry read through a real
// descriptor, as the scan and the lookups do. The index is copied into a buffer of exactly its
// length so that any read past it is caught.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "NerimMobileOverride.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = memfd_create("override-pack", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  if (size < NerimOverridePack::kHeaderSize) return 0;

  uint32_t entryCount = 0;
  uint64_t indexOffset = 0;
  if (!NerimOverridePack::ReadHeader(data, size, &entryCount, &indexOffset)) return 0;
  const std::vector<uint8_t> index(data + indexOffset, data + size);
  const std::vector<NerimOverridePack::SEntry> entries =
      NerimOverridePack::ReadIndex(index.data(), index.size(), entryCount);
  for (const NerimOverridePack::SEntry& entry : entries) {
    uint8_t* bytes = NerimOverridePack::ReadEntry(fd, size, entry);
    if (!bytes) continue;
    // Every byte of the result is readable.
    volatile uint8_t sink = 0;
    for (uint32_t i = 0; i < entry.uncompressedSize; ++i) sink = sink ^ bytes[i];
    delete[] bytes;
  }
  return 0;
}
