#pragma once

// Plov archives: the encrypted archive files of the "pack" directory.
//
//   0  magic 0x7E93F1A2 (little-endian)   4  AES-256 key (32)   36  CFB vector (16)   52  reserved (16)
//   68 chained entries: a 20-byte entry header (uncompressed size, XXH32 of the uncompressed bytes,
//      absolute data offset, stored size, name hash), its data somewhere after it, and the next
//      entry header right after that data. The chain ends exactly at the end of the file.
//
// Each entry's data is encrypted on its own (AES-256, CFB with 128-bit feedback, every entry starting
// from the header's vector); when its stored size differs from its uncompressed size the decrypted
// bytes are one raw LZ4 block. Names are looked up by the CRC-32 of the name with A-Z lower-cased and
// '\\' turned into '/'.
//
// Every operation returns one of the codes below and writes no message; the caller decides what to
// trace. No exception leaves these functions.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace PlovFS {

enum ErrorCode : int {
  kSuccess = 0,
  kNotFound = 1,        // no archive holds the name
  kBadEntry = 2,        // unreadable entry, empty or inconsistent sizes, or a checksum mismatch
  kCipherFailed = 5,    // the cipher threw
  kLz4Failed = 6,       // LZ4 did not produce exactly the uncompressed size
  kOpenFailed = 7,      // the archive file cannot be opened
  kStatFailed = 8,      // the archive file cannot be examined, or is 4 GiB or larger
  kBadArchive = 9,      // short header, wrong magic or a damaged entry chain
  kNullOrNoMemory = 15  // a required output pointer is null, or memory ran out
};

constexpr uint32_t kMagic = 0x7E93F1A2u;
constexpr uint32_t kChecksumSeed = 0x7E93F1A2u;
constexpr size_t kHeaderSize = 68;
constexpr size_t kEntryHeaderSize = 20;
constexpr size_t kKeySize = 32;
constexpr size_t kIvFieldSize = 32;
constexpr size_t kIvSize = 16;  // only the first 16 bytes of the IV field are used
constexpr size_t kMaxPathLength = 1024;

struct FileListEntry {
  uint64_t dataOffset = 0;  // absolute in the file
  uint32_t storedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t checksum = 0;  // XXH32 of the uncompressed bytes, seed kChecksumSeed
  uint32_t nameHash = 0;
};

// One open archive. It has no lock of its own: FileSystem serialises every call, which also keeps
// reads of the shared descriptor safe.
class Archive {
 public:
  Archive();
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // Opens the archive (the path is opened as its UTF-8 form) and reads its entry table. The masks
  // (32 bytes each, may be null) are XORed into the key and the IV field. Any failure leaves the
  // archive reset and closed.
  int load(const wchar_t* path, const uint8_t* keyMask = nullptr, const uint8_t* ivMask = nullptr);
  void unload();

  // 0 when the archive holds the name, else 1.
  int exists(const char* name) const;

  // On success *buffer is a new[] block of the uncompressed bytes plus one zero byte (not counted
  // in *size); the caller frees it with delete[]. On failure *buffer is null and *size 0.
  int getAllocated(const char* name, uint8_t** buffer, uint32_t* size) const;

  // Reads, decrypts, decompresses and checks one entry into destination, which must hold the
  // entry's uncompressed size.
  int readEntry(const FileListEntry& entry, uint8_t* destination, uint32_t destinationSize,
                uint32_t* length) const;

  // The name hash: CRC-32 of the name with A-Z lower-cased and '\\' turned into '/'.
  static uint32_t generateFilenameIndex(const char* name);

  size_t entryCount() const { return m_entries.size(); }
  // In file order, one per name hash (the first in the file).
  const std::vector<FileListEntry>& entries() const { return m_entries; }

 private:
  void reset();
  int decrypt(uint8_t* data, size_t size) const;
  bool readFully(uint64_t offset, uint8_t* destination, size_t size) const;

  // Looks a name hash up; null when the archive has no such entry.
  const FileListEntry* find(uint32_t nameHash) const;
  // Builds the index over the entries in file order, dropping every entry whose hash came earlier.
  void buildIndex();

  // The entry table: the entries, and an open-addressing index from name hash to position. A flat
  // index keeps a lookup in an archive of 100k entries near the cost of one in an archive of 1k,
  // where a tree would walk 17 scattered nodes.
  struct Slot {
    uint32_t nameHash;
    uint32_t position;  // index into m_entries plus 1; 0 marks an empty slot
  };
  std::vector<FileListEntry> m_entries;
  std::vector<Slot> m_slots;
  uint8_t m_key[kKeySize];
  uint8_t m_iv[kIvFieldSize];
  uint8_t m_header[kHeaderSize];
  int m_fd = -1;
  wchar_t m_path[kMaxPathLength + 1];
};

// The set of archives that the pack manager registers, keyed by the lower-cased path. Called by the
// game thread and the data-loading thread: every operation holds m_mutex from start to end.
class FileSystem {
 public:
  FileSystem();
  ~FileSystem();
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;

  // Loads and registers the archive; a path already registered (in any letter case of A-Z) gives 0
  // and changes nothing.
  int load(const wchar_t* path);
  // 0 when some archive holds the name, else 1.
  int exists(const char* name);
  // Asks the archives in ascending order of their lower-cased paths until one succeeds; else the
  // code of the last archive that holds the name, or 1 when none does. Outputs as
  // Archive::getAllocated.
  int getAllocated(const char* name, uint8_t** buffer, uint32_t* size);

 private:
  pthread_mutex_t m_mutex;
  std::map<std::wstring, Archive*> m_archives;  // guarded by m_mutex
};

}  // namespace PlovFS

// The C interface the pack manager calls. The handle is opaque: what PlovFS_Create returned.
extern "C" {
void* PlovFS_Create(void);
// Destroys the file system and closes every archive; null is ignored.
void PlovFS_Destroy(void* fileSystem);
// Converts the path from UTF-8 to wide characters (at most 1024; the process locale plays no part)
// and loads it; the code of FileSystem::load. A path that is not UTF-8 gives 7.
int PlovFS_LoadA(void* fileSystem, const char* path);
// 0 when some archive holds the name, else 1.
int PlovFS_ExistsA(void* fileSystem, const char* name);
// 15 when buffer is null; otherwise the code of FileSystem::getAllocated. *buffer is always written
// (null unless the code is 0); size may be null.
int PlovFS_GetAllocatedA(void* fileSystem, const char* name, uint8_t** buffer, uint32_t* size);
}
