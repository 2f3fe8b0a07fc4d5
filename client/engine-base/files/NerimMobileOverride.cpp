/*
 * Answers file lookups from two tables, one of loose files and one of pack entries, which scanAll
 * fills on the first call. Each lookup turns its path into a key and tries the loose table before
 * the packed one. A loose hit is mapped straight from disk; a packed hit is read by ReadEntry into
 * a heap buffer that the CMappedFile then owns. call_once makes other threads wait until both
 * tables are complete.
 */
#include "NerimMobileOverride.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "MappedFile.h"
#include "NerimTrace.h"

namespace {

constexpr char kLooseRoot[] = "mobile";
constexpr char kPackDir[] = "mobile/pack";
constexpr size_t kIndexEntryFixedSize = 19;  // everything of an index entry but its name
// Deflate cannot expand data more than 1032 times, so a larger uncompressed size is a lie that
// must not decide an allocation.
constexpr uint64_t kMaxInflateRatio = 1032;

// Entries of one pack share its descriptor, so no single record may close it.
struct SPackedFile {
  int fd = -1;  // the pack's descriptor, open for the rest of the run
  uint64_t packSize = 0;
  NerimOverridePack::SEntry entry;
};

// Filled once under g_scanOnce, then only read.
std::unordered_map<std::string, std::string> g_looseFiles;
std::unordered_map<std::string, SPackedFile> g_packedFiles;
std::once_flag g_scanOnce;

// Gives the one spelling under which both tables are searched: "D:\Data\UI\Main.TGA" becomes
// "data/ui/main.tga". Only A-Z is lowered, so other bytes, such as UTF-8 sequences, stay as they
// are. A null path gives an empty key.
std::string key(const char* path) {
  if (!path) return std::string();
  std::string k(path);
  for (char& c : k) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // The drive is tested after the slashes are turned, so one test covers both "C:\" and "C:/".
  if (k.size() >= 3 && k[1] == ':' && k[2] == '/') k.erase(0, 3);
  const size_t firstNonSlash = k.find_first_not_of('/');
  k.erase(0, firstNonSlash == std::string::npos ? k.size() : firstNonSlash);
  return k;
}

uint16_t Read16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Built byte by byte, since fields that follow a name of odd length are not aligned; the casts
// keep the top byte's shift out of the sign bit.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t Read64(const uint8_t* p) {
  return Read32(p) | (static_cast<uint64_t>(Read32(p + 4)) << 32);
}

// Positioned reads until size bytes arrived; a read of 0 or less fails.
bool ReadAt(int fd, uint64_t offset, uint8_t* out, size_t size) {
  while (size > 0) {
    // pread leaves the descriptor's position alone, so lookups on several threads can read the
    // same pack at once.
    const ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

struct SDirIdentity {
  dev_t dev;
  ino_t ino;
  bool operator<(const SDirIdentity& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// Walks one directory of the loose files. visited holds the directories on the current walk, so a
// link back to a parent cannot make the walk endless.
void scan(const std::string& relative, std::set<SDirIdentity>& visited) {
  const std::string dirPath =
      relative.empty() ? std::string(kLooseRoot) : std::string(kLooseRoot) + "/" + relative;
  DIR* dir = opendir(dirPath.c_str());
  if (!dir) return;
  // Names are collected and the directory closed before going deeper, so the depth of the tree
  // does not add open directories.
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);

  for (const std::string& name : names) {
    const std::string childRelative = relative.empty() ? name : relative + "/" + name;
    const std::string childKey = key(childRelative.c_str());
    // Only the top-level "pack", in any letter case, is left out; "ui/pack" has a longer key and
    // is scanned.
    if (childKey == "pack") continue;
    const std::string childPath = std::string(kLooseRoot) + "/" + childRelative;
    struct stat st {};
    if (stat(childPath.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      const SDirIdentity id{st.st_dev, st.st_ino};
      if (!visited.insert(id).second) continue;
      scan(childRelative, visited);
      // Removed again after the walk, so a directory reached through two links is listed under
      // both names; only a link back into the current walk is cut off.
      visited.erase(id);
    } else {
      g_looseFiles[childKey] = childPath;
    }
  }
}

bool EndsWithNmp(const std::string& name) {
  const std::string k = key(name.c_str());
  return k.size() >= 4 && k.compare(k.size() - 4, 4, ".nmp") == 0;
}

void InvalidPack(int fd, const std::string& path) {
  close(fd);
  TraceError("MOBILE_PACK_INVALID %s", path.c_str());
}

// Reads one override pack's index into the packed-file table; entries read later replace earlier ones.
void ReadPack(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;

  struct stat st {};
  uint8_t header[NerimOverridePack::kHeaderSize];
  if (fstat(fd, &st) != 0 || !ReadAt(fd, 0, header, sizeof header)) return InvalidPack(fd, path);
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  uint32_t entryCount = 0;
  uint64_t indexOffset = 0;
  if (!NerimOverridePack::ReadHeader(header, fileSize, &entryCount, &indexOffset))
    return InvalidPack(fd, path);

  // The index size is bounded by the file itself, never by a field.
  std::vector<uint8_t> index;
  try {
    index.resize(static_cast<size_t>(fileSize - indexOffset));
  } catch (const std::bad_alloc&) {
    close(fd);
    return;
  }
  if (!ReadAt(fd, indexOffset, index.data(), index.size())) {
    close(fd);
    return;
  }
  for (NerimOverridePack::SEntry& entry :
       NerimOverridePack::ReadIndex(index.data(), index.size(), entryCount)) {
    std::string name = entry.name;
    g_packedFiles[std::move(name)] = SPackedFile{fd, fileSize, std::move(entry)};
  }
}

void scanAll() {
  std::set<SDirIdentity> visited;
  struct stat st {};
  if (stat(kLooseRoot, &st) == 0 && S_ISDIR(st.st_mode)) {
    visited.insert({st.st_dev, st.st_ino});
    scan(std::string(), visited);
  }

  std::vector<std::string> packs;
  if (DIR* dir = opendir(kPackDir)) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() < 5 || !EndsWithNmp(name)) continue;
      packs.push_back(name);
    }
    closedir(dir);
  }
  // Listing order differs between file systems; sorting makes "the later pack wins" predictable.
  std::sort(packs.begin(), packs.end());
  // Names compare by byte value, so "B.nmp" is read before "a.nmp" and the latter wins a shared
  // entry.
  for (const std::string& name : packs) ReadPack(std::string(kPackDir) + "/" + name);

  if (!g_looseFiles.empty() || !g_packedFiles.empty()) {
    TraceError("MOBILE_ASSET_OVERRIDE files=%zu packed=%zu", g_looseFiles.size(), g_packedFiles.size());
  }
}

}  // namespace

bool NerimMobileOverride_Get(CMappedFile& file, const char* path, const void** data) {
  std::call_once(g_scanOnce, scanAll);
  const std::string k = key(path);

  const auto loose = g_looseFiles.find(k);
  // A loose hit decides alone: when it cannot be mapped, for example because it is empty, the
  // result is false and the packs are not asked.
  if (loose != g_looseFiles.end()) return file.Create(loose->second.c_str(), data, 0, 0);

  const auto packed = g_packedFiles.find(k);
  if (packed == g_packedFiles.end()) return false;
  const SPackedFile& record = packed->second;
  uint8_t* buffer = NerimOverridePack::ReadEntry(record.fd, record.packSize, record.entry);
  if (!buffer) {
    TraceError("MOBILE_PACK_READ_FAILED %s", path ? path : "");
    return false;
  }
  file.LinkOwned(record.entry.uncompressedSize, buffer);
  *data = buffer;
  return true;
}

bool NerimMobileOverride_Exist(const char* path) {
  std::call_once(g_scanOnce, scanAll);
  const std::string k = key(path);
  return g_looseFiles.count(k) != 0 || g_packedFiles.count(k) != 0;
}

namespace NerimOverridePack {

bool ReadHeader(const uint8_t* header, uint64_t fileSize, uint32_t* entryCount, uint64_t* indexOffset) {
  *entryCount = Read32(header + 8);
  *indexOffset = Read64(header + 12);
  // An index offset equal to the file size passes and means an empty index. The outputs are set
  // even when the result is false.
  return std::memcmp(header, "NMPK", 4) == 0 && Read32(header + 4) == 1 && *indexOffset <= fileSize;
}

// entryCount only limits the loop and reserves nothing, so a huge count costs no memory. pos grows
// only by lengths already checked, which keeps size - pos from going below zero.
std::vector<SEntry> ReadIndex(const uint8_t* index, size_t size, uint32_t entryCount) {
  std::vector<SEntry> entries;
  size_t pos = 0;
  for (uint32_t i = 0; i < entryCount; ++i) {
    if (size - pos < 2) break;
    const size_t nameLength = Read16(index + pos);
    // A name of 5 bytes takes 24 in all: 2 for the length, 5 for the name and 17 for the fields
    // behind it.
    if (size - pos < kIndexEntryFixedSize + nameLength) break;
    const uint8_t* p = index + pos + 2;
    SEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(p), nameLength);
    p += nameLength;
    entry.dataOffset = Read64(p);
    entry.storedSize = Read32(p + 8);
    entry.uncompressedSize = Read32(p + 12);
    entry.compressed = p[16] != 0;
    entries.push_back(std::move(entry));
    pos += kIndexEntryFixedSize + nameLength;
  }
  return entries;
}

uint8_t* ReadEntry(int fd, uint64_t fileSize, const SEntry& entry) {
  // Sizes come from a local file: check them against that file before they decide an allocation.
  if (entry.dataOffset > fileSize || entry.storedSize > fileSize - entry.dataOffset) return nullptr;
  // A raw entry must have equal sizes, while a compressed one may grow up to the ratio: 10 stored
  // bytes allow 10320. The 64-bit constant keeps the product from wrapping.
  if (entry.compressed ? entry.uncompressedSize > kMaxInflateRatio * entry.storedSize
                       : entry.uncompressedSize != entry.storedSize) {
    return nullptr;
  }

  // At least one byte is allocated so that an empty raw entry still returns a pointer, since null
  // means failure.
  uint8_t* buffer = new (std::nothrow) uint8_t[std::max<uint32_t>(entry.uncompressedSize, 1)];
  if (!buffer) return nullptr;
  bool ok = false;
  if (entry.compressed) {
    uint8_t* stored = new (std::nothrow) uint8_t[std::max<uint32_t>(entry.storedSize, 1)];
    if (stored && ReadAt(fd, entry.dataOffset, stored, entry.storedSize)) {
      uLongf produced = entry.uncompressedSize;
      // uncompress reports the real length in produced; a stream that ends short of the recorded
      // size is refused too.
      ok = uncompress(buffer, &produced, stored, entry.storedSize) == Z_OK &&
           produced == entry.uncompressedSize;
    }
    delete[] stored;
  } else {
    ok = ReadAt(fd, entry.dataOffset, buffer, entry.uncompressedSize);
  }
  if (!ok) {
    delete[] buffer;
    return nullptr;
  }
  return buffer;
}

}  // namespace NerimOverridePack
