/*
 * Serves files out of encrypted archives whose entries may be LZ4-compressed. Archive::load opens
 * one archive, takes the key and IV from its header and follows the chain of entry headers into a
 * table keyed by name hash. Archive::getAllocated looks a name up there, and readEntry reads,
 * decrypts, decompresses and checks the bytes. FileSystem owns the archives, keyed by lower-cased
 * path, and its load and lookup calls take turns under one mutex. The C functions at the end wrap
 * a FileSystem in a void pointer and report results as codes.
 */
#include "PlovFS.h"

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <fcntl.h>
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>
#include <windows.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "Utils.h"

namespace PlovFS {

namespace {

uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// An LZ4 block yields at most 255 bytes per input byte (a run-length byte of 255 is the densest
// form), so a larger uncompressed size can only come from a damaged header; refusing it early
// keeps such a header from making us allocate up to 2 GiB.
constexpr uint64_t kMaxLz4Ratio = 255;

// Sizes a readable entry can have. A raw entry is bounded by the file size, which the loader
// checked; a compressed one must fit LZ4's limits.
bool SizesConsistent(const FileListEntry& entry) {
  if (entry.storedSize == entry.uncompressedSize) return true;
  // LZ4 takes int sizes, so values from 2^31 up turn negative here and are refused. With 100
  // stored bytes, up to 25500 uncompressed ones are accepted.
  return static_cast<int32_t>(entry.storedSize) >= 1 && static_cast<int32_t>(entry.uncompressedSize) >= 0 &&
         entry.uncompressedSize <= uint64_t{entry.storedSize} * kMaxLz4Ratio;
}

// Archive paths are UTF-8, as the device's file system names them, whatever the process locale
// says: the conversions are explicit. A byte string that is not UTF-8 names no archive (the round
// trip would open another file), and neither does a longer path than kMaxPathLength characters.
bool PathToNarrow(const wchar_t* wide, size_t length, std::string* narrow) {
  narrow->clear();
  if (length == 0) return true;
  const int count =
      WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (count <= 0) return false;
  narrow->assign(static_cast<size_t>(count), '\0');
  return WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), narrow->data(), count, nullptr,
                             nullptr) == count;
}

bool PathToWide(const char* path, std::wstring* wide) {
  const size_t bytes = std::strlen(path);
  if (bytes == 0) {
    wide->clear();
    return true;
  }
  // UTF-8 uses at most 4 bytes for a character, so a path with more bytes than this cannot fit;
  // the limit also comes before the cast to int.
  if (bytes > kMaxPathLength * 4) return false;
  const int length = static_cast<int>(bytes);
  const int count = MultiByteToWideChar(CP_UTF8, 0, path, length, nullptr, 0);
  if (count <= 0 || static_cast<size_t>(count) > kMaxPathLength) return false;
  wide->assign(static_cast<size_t>(count), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, path, length, wide->data(), count) != count) return false;
  std::string back;
  // If the converter replaces a bad byte, the way back shows it: a lone FF turned into U+FFFD
  // returns as EF BF BD and does not match.
  return PathToNarrow(wide->c_str(), wide->size(), &back) && back == std::string_view(path, bytes);
}

class MutexLock {
 public:
  explicit MutexLock(pthread_mutex_t& mutex) : m_mutex(mutex) { pthread_mutex_lock(&m_mutex); }
  ~MutexLock() { pthread_mutex_unlock(&m_mutex); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  pthread_mutex_t& m_mutex;
};

}  // namespace

// ---- Archive ----

Archive::Archive() {
  reset();
}

Archive::~Archive() {
  reset();
}

// Returns the object to its empty state and closes the descriptor. load runs it first and again on
// each failure after the open, so a load that returns an error code leaves no half-filled archive
// behind.
void Archive::reset() {
  m_entries.clear();
  m_entries.shrink_to_fit();
  m_slots.clear();
  m_slots.shrink_to_fit();
  std::memset(m_key, 0, sizeof m_key);
  std::memset(m_iv, 0, sizeof m_iv);
  std::memset(m_header, 0, sizeof m_header);
  std::wmemset(m_path, 0, kMaxPathLength + 1);
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

void Archive::unload() {
  reset();
}

bool Archive::readFully(uint64_t offset, uint8_t* destination, size_t size) const {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pread(m_fd, destination + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Either mask may be null, which leaves the header's key or IV bytes unchanged; otherwise each
// byte is XORed with the mask's.
int Archive::load(const wchar_t* path, const uint8_t* keyMask, const uint8_t* ivMask) {
  reset();
  if (path == nullptr) return kOpenFailed;

  // A longer path would be cut to another file's name: refuse it instead.
  const size_t wideLength = wcsnlen(path, kMaxPathLength + 1);
  if (wideLength > kMaxPathLength) return kOpenFailed;
  std::string narrow;
  if (!PathToNarrow(path, wideLength, &narrow)) return kOpenFailed;

  m_fd = open(narrow.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) {
    m_fd = -1;
    return kOpenFailed;
  }
  std::wmemcpy(m_path, path, wideLength);

  // The first failing check picks the code, and st is used further down only after fstat has
  // filled it. The size limit of 4 GiB matches the 32-bit offsets in the entry headers.
  int code = kSuccess;
  uint64_t fileSize = 0;
  struct stat st;
  if (!readFully(0, m_header, kHeaderSize)) {
    code = kBadArchive;
  } else if (fstat(m_fd, &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) >= (1ull << 32)) {
    code = kStatFailed;
  } else if (Load32(m_header) != kMagic) {
    code = kBadArchive;
  }
  if (code != kSuccess) {
    reset();
    return code;
  }
  fileSize = static_cast<uint64_t>(st.st_size);

  std::memcpy(m_key, m_header + 4, kKeySize);
  std::memcpy(m_iv, m_header + 4 + kKeySize, kIvFieldSize);
  for (size_t i = 0; keyMask != nullptr && i < kKeySize; ++i) m_key[i] ^= keyMask[i];
  for (size_t i = 0; ivMask != nullptr && i < kIvFieldSize; ++i) m_iv[i] ^= ivMask[i];

  // A file that is only a header is a valid archive without entries; m_slots stays empty and find
  // answers null.
  if (fileSize <= kHeaderSize) return kSuccess;

  // The headers form a chain: the next one starts where this entry's data ends. Data at 1000 with
  // 50 stored bytes puts it at 1050, and a file of exactly 1050 bytes ends the walk there.
  uint64_t position = kHeaderSize;
  for (;;) {
    uint8_t raw[kEntryHeaderSize];
    if (fileSize - position < kEntryHeaderSize || !readFully(position, raw, kEntryHeaderSize)) {
      reset();
      return kBadArchive;
    }
    FileListEntry entry;
    entry.uncompressedSize = Load32(raw);
    entry.checksum = Load32(raw + 4);
    entry.dataOffset = Load32(raw + 8);
    entry.storedSize = Load32(raw + 12);
    entry.nameHash = Load32(raw + 16);
    // Data must lie behind its own header, which makes position grow in each round and so ends the
    // loop.
    if (entry.dataOffset < position + kEntryHeaderSize || entry.dataOffset > fileSize ||
        entry.storedSize > fileSize - entry.dataOffset) {
      reset();
      return kBadArchive;
    }
    m_entries.push_back(entry);
    const uint64_t next = entry.dataOffset + entry.storedSize;
    if (next >= fileSize) {
      buildIndex();
      return kSuccess;
    }
    position = next;
  }
}

namespace {

// Name hashes are CRC values, but nothing stops many from sharing their low bits: mix every bit
// into the ones the mask keeps.
inline uint32_t SlotOf(uint32_t nameHash, uint32_t mask) {
  uint32_t h = nameHash;
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  return h & mask;
}

}  // namespace

// Fills a table with linear probing and drops repeated hashes from m_entries. The capacity is a
// power of two, so a mask can replace the remainder, and at least twice the entry count: 5 entries
// give 16 slots. The free slots left over are what ends the probing here and in find.
void Archive::buildIndex() {
  size_t capacity = 8;
  while (capacity < m_entries.size() * 2) capacity *= 2;
  m_slots.assign(capacity, Slot{0, 0});
  const uint32_t mask = static_cast<uint32_t>(capacity - 1);
  size_t kept = 0;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const uint32_t hash = m_entries[i].nameHash;
    uint32_t slot = SlotOf(hash, mask);
    while (m_slots[slot].position != 0 && m_slots[slot].nameHash != hash) slot = (slot + 1) & mask;
    if (m_slots[slot].position != 0) continue;  // the first entry of a hash is kept
    // kept never passes i, so the list is packed in place: hashes A, B, A leave two entries.
    m_entries[kept] = m_entries[i];
    // Positions are stored plus one, as 0 marks a free slot.
    m_slots[slot] = Slot{hash, static_cast<uint32_t>(++kept)};
  }
  m_entries.resize(kept);
}

// Compares hashes alone, so two names with the same hash are the same file here. The pointer leads
// into m_entries and lasts until the next reset.
const FileListEntry* Archive::find(uint32_t nameHash) const {
  if (m_slots.empty()) return nullptr;
  const uint32_t mask = static_cast<uint32_t>(m_slots.size() - 1);
  for (uint32_t slot = SlotOf(nameHash, mask);; slot = (slot + 1) & mask) {
    const Slot& s = m_slots[slot];
    if (s.position == 0) return nullptr;
    if (s.nameHash == nameHash) return &m_entries[s.position - 1];
  }
}

// Hashes the name in lower case with forward slashes, so "Data\A.TXT" and "data/a.txt" find the
// same entry. Null counts as an empty name.
uint32_t Archive::generateFilenameIndex(const char* name) {
  if (name == nullptr) name = "";
  const size_t length = std::strlen(name);
  char small[512];
  std::string large;
  char* normal = small;
  if (length > sizeof small) {
    large.resize(length);
    normal = large.data();
  }
  for (size_t i = 0; i < length; ++i) {
    const char c = name[i];
    normal[i] = c == '\\' ? '/' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return GetCRC32(normal, length);
}

int Archive::exists(const char* name) const {
  if (name == nullptr) return 1;
  return find(generateFilenameIndex(name)) != nullptr ? 0 : 1;
}

// Works in place. A new cipher starts from the archive's IV at each call, so entries can be read
// in any order. Exceptions become codes, which is what readEntry tests.
int Archive::decrypt(uint8_t* data, size_t size) const {
  try {
    // The fourth argument is the feedback size: a whole 16-byte block.
    CryptoPP::CFB_Mode<CryptoPP::AES>::Decryption cipher(m_key, kKeySize, m_iv, kIvSize);
    cipher.ProcessData(data, data, size);
  } catch (const std::bad_alloc&) {
    return kNullOrNoMemory;
  } catch (...) {
    return kCipherFailed;
  }
  return kSuccess;
}

// Equal sizes mean a raw entry, which is read and decrypted right in the destination; otherwise
// the stored bytes go through a temporary buffer. The checksum covers the final bytes, after
// decompression. When it does not match, *length stays 0 although destination has been written.
int Archive::readEntry(const FileListEntry& entry, uint8_t* destination, uint32_t destinationSize,
                       uint32_t* length) const {
  if (destination == nullptr || length == nullptr) return kNullOrNoMemory;
  *length = 0;
  if (m_fd < 0) return kBadEntry;

  if (entry.storedSize == entry.uncompressedSize) {
    if (destinationSize < entry.storedSize) return kBadEntry;
    if (!readFully(entry.dataOffset, destination, entry.storedSize)) return kBadEntry;
    if (const int code = decrypt(destination, entry.storedSize); code != kSuccess) return code;
    if (XXH32(destination, entry.storedSize, kChecksumSeed) != entry.checksum) return kBadEntry;
    *length = entry.storedSize;
    return kSuccess;
  }

  if (!SizesConsistent(entry) || destinationSize < entry.uncompressedSize) return kBadEntry;
  std::unique_ptr<uint8_t[]> stored(new (std::nothrow) uint8_t[entry.storedSize]);
  if (!stored) return kNullOrNoMemory;
  if (!readFully(entry.dataOffset, stored.get(), entry.storedSize)) return kBadEntry;
  if (const int code = decrypt(stored.get(), entry.storedSize); code != kSuccess) return code;
  const int produced =
      LZ4_decompress_safe(reinterpret_cast<const char*>(stored.get()), reinterpret_cast<char*>(destination),
                          static_cast<int>(entry.storedSize), static_cast<int>(entry.uncompressedSize));
  if (produced != static_cast<int>(entry.uncompressedSize)) return kLz4Failed;
  if (XXH32(destination, entry.uncompressedSize, kChecksumSeed) != entry.checksum) return kBadEntry;
  *length = entry.uncompressedSize;
  return kSuccess;
}

// On success the caller owns *buffer and frees it with delete[]; on failure it is null.
int Archive::getAllocated(const char* name, uint8_t** buffer, uint32_t* size) const {
  if (buffer == nullptr) return kNullOrNoMemory;
  *buffer = nullptr;
  if (size != nullptr) *size = 0;
  if (name == nullptr) return kNotFound;

  const FileListEntry* found = find(generateFilenameIndex(name));
  if (found == nullptr) return kNotFound;
  const FileListEntry& entry = *found;
  // An empty entry counts as bad rather than giving an empty buffer. The largest value would wrap
  // to 0 in the + 1 below where size_t has 32 bits.
  if (entry.uncompressedSize == 0 || entry.uncompressedSize == 0xFFFFFFFFu) return kBadEntry;
  // Checked before allocating, so a damaged size cannot claim gigabytes.
  if (!SizesConsistent(entry)) return kBadEntry;

  // The extra byte holds a zero behind the data, so text can be used as a C string; *size does not
  // count it.
  uint8_t* data = new (std::nothrow) uint8_t[size_t{entry.uncompressedSize} + 1];
  if (data == nullptr) return kNullOrNoMemory;
  uint32_t length = 0;
  const int code = readEntry(entry, data, entry.uncompressedSize, &length);
  if (code != kSuccess || length != entry.uncompressedSize) {
    delete[] data;
    return code != kSuccess ? code : kBadEntry;
  }
  data[length] = 0;
  *buffer = data;
  if (size != nullptr) *size = length;
  return kSuccess;
}

// ---- FileSystem ----

FileSystem::FileSystem() {
  pthread_mutex_init(&m_mutex, nullptr);
}

FileSystem::~FileSystem() {
  for (auto& [key, archive] : m_archives) delete archive;
  m_archives.clear();
  pthread_mutex_destroy(&m_mutex);
}

int FileSystem::load(const wchar_t* path) {
  if (path == nullptr) return kOpenFailed;
  MutexLock lock(m_mutex);
  // A-Z only: the key must not change with the process locale.
  std::wstring key(path);
  for (wchar_t& c : key) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  if (m_archives.count(key) != 0) return kSuccess;

  std::unique_ptr<Archive> archive(new (std::nothrow) Archive);
  if (!archive) return kNullOrNoMemory;
  if (const int code = archive->load(path); code != kSuccess) return code;
  // The map takes over the pointer only after a successful load; until then unique_ptr frees it.
  m_archives.emplace(std::move(key), archive.release());
  return kSuccess;
}

int FileSystem::exists(const char* name) {
  MutexLock lock(m_mutex);
  for (const auto& [key, archive] : m_archives) {
    if (archive->exists(name) == 0) return 0;
  }
  return 1;
}

int FileSystem::getAllocated(const char* name, uint8_t** buffer, uint32_t* size) {
  if (buffer == nullptr) return kNullOrNoMemory;
  *buffer = nullptr;
  if (size != nullptr) *size = 0;
  MutexLock lock(m_mutex);
  // A damaged entry must not be reported as "not found" just because a later archive lacks the
  // name: the code is that of the last archive that holds it.
  int code = kNotFound;
  for (const auto& [key, archive] : m_archives) {
    // A failed attempt frees its memory and leaves *buffer null, so the next archive can be tried
    // with the same pointers.
    const int result = archive->getAllocated(name, buffer, size);
    if (result == kSuccess) return kSuccess;
    if (result != kNotFound) code = result;
  }
  return code;
}

}  // namespace PlovFS

// ---- C interface ----

void* PlovFS_Create(void) {
  // Null when the object cannot be allocated; the load, exists and read functions below answer a
  // null handle with a code.
  return new (std::nothrow) PlovFS::FileSystem;
}

void PlovFS_Destroy(void* fileSystem) {
  delete static_cast<PlovFS::FileSystem*>(fileSystem);
}

int PlovFS_LoadA(void* fileSystem, const char* path) {
  if (fileSystem == nullptr) return PlovFS::kNullOrNoMemory;
  if (path == nullptr) return PlovFS::kOpenFailed;
  std::wstring wide;
  if (!PlovFS::PathToWide(path, &wide)) return PlovFS::kOpenFailed;
  return static_cast<PlovFS::FileSystem*>(fileSystem)->load(wide.c_str());
}

int PlovFS_ExistsA(void* fileSystem, const char* name) {
  if (fileSystem == nullptr) return PlovFS::kNotFound;
  return static_cast<PlovFS::FileSystem*>(fileSystem)->exists(name) == 0 ? 0 : 1;
}

int PlovFS_GetAllocatedA(void* fileSystem, const char* name, uint8_t** buffer, uint32_t* size) {
  if (buffer == nullptr) return PlovFS::kNullOrNoMemory;
  *buffer = nullptr;
  // The outputs are cleared before the handle is tested, so they are defined after that failure
  // too.
  if (size != nullptr) *size = 0;
  if (fileSystem == nullptr) return PlovFS::kNullOrNoMemory;
  return static_cast<PlovFS::FileSystem*>(fileSystem)->getAllocated(name, buffer, size);
}
