// Arbitrary bytes as a Plov archive: written to a temporary file, loaded, and every entry read.
// Entries are read by their table position (names are only hashes) and by a few names that seed
// archives use, through the archive and through the C interface.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzScratch.h"
#include "PlovFS.h"

namespace {

// One file per process, removed at exit.
const char* ArchivePath() {
  static const std::string path = nerim::fuzz::ScratchDirectory("plov-archive-fuzz") + "/archive.plov";
  return path.c_str();
}

bool WriteArchive(const uint8_t* data, size_t size) {
  const int fd = open(ArchivePath(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return done == size;
}

void Touch(const uint8_t* bytes, size_t size) {
  volatile uint8_t sink = 0;
  for (size_t i = 0; i < size; ++i) sink = sink ^ bytes[i];
}

const char* const kNames[] = {"a", "b", "data/x.txt", "DATA\\X.TXT"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteArchive(data, size)) return 0;
  const std::string narrow = ArchivePath();
  const std::wstring path(narrow.begin(), narrow.end());

  PlovFS::Archive archive;
  if (archive.load(path.c_str()) == PlovFS::kSuccess) {
    for (const PlovFS::FileListEntry& entry : archive.entries()) {
      // Damaged sizes may claim gigabytes: no entry of this input can hold more than an LZ4 block of
      // the whole input makes (255 bytes per byte). The destination is left uninitialised, as the
      // reader gets it; zero-filling megabytes per input made this target slow.
      if (entry.uncompressedSize > uint64_t{size} * 255) continue;
      const std::unique_ptr<uint8_t[]> destination(new uint8_t[entry.uncompressedSize + size_t{1}]);
      uint32_t length = 0;
      if (archive.readEntry(entry, destination.get(), entry.uncompressedSize, &length) == PlovFS::kSuccess) {
        Touch(destination.get(), length);
      }
    }
    for (const char* name : kNames) {
      uint8_t* buffer = nullptr;
      uint32_t length = 0;
      if (archive.getAllocated(name, &buffer, &length) == PlovFS::kSuccess) Touch(buffer, length + 1);
      delete[] buffer;
    }
  }

  void* fileSystem = PlovFS_Create();
  if (PlovFS_LoadA(fileSystem, ArchivePath()) == PlovFS::kSuccess) {
    for (const char* name : kNames) {
      uint8_t* buffer = nullptr;
      uint32_t length = 0;
      if (PlovFS_GetAllocatedA(fileSystem, name, &buffer, &length) == PlovFS::kSuccess)
        Touch(buffer, length + 1);
      delete[] buffer;
      PlovFS_ExistsA(fileSystem, name);
    }
  }
  PlovFS_Destroy(fileSystem);
  return 0;
}
