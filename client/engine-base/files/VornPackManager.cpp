/*
 * Resolves a game path to bytes by trying the mobile override, loose files and the Plov archives,
 * and hands the result over in a CMappedFile. Get and isExist choose the order, while GetFromPack
 * and isExistInPack convert the name to UTF-8 and retry without a leading D: prefix. An archive
 * must go through RegisterPack before its names can be found. A separate path splits server
 * streams into records and passes each to the policy of the classic pack whose name hash matches.
 */
#include "VornPackManager.h"

#include <cstdint>
#include <cstring>

#include "FileNameHelper.h"
#include "MappedFile.h"
#include "NerimMobileOverride.h"
#include "NerimTrace.h"
#include "PlovFS.h"
#include "VornPack.h"
#include "VornPackPolicy_CSHybridCrypt.h"

namespace {

// Scoped hold on a critical section, so that each early return in GetFromPack releases it.
class CPackLock {
 public:
  explicit CPackLock(CRITICAL_SECTION* section) : m_section(section) { EnterCriticalSection(m_section); }
  ~CPackLock() { LeaveCriticalSection(m_section); }
  CPackLock(const CPackLock&) = delete;
  CPackLock& operator=(const CPackLock&) = delete;

 private:
  CRITICAL_SECTION* m_section;
};

// "d:/" or "d:\\" in any letter case: the only drive the archive lookups retry without.
bool HasDrivePrefixD(const char* path) {
  return (path[0] == 'd' || path[0] == 'D') && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

DWORD ReadPackDword(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

DWORD PackNameHash(const std::string& packPath) {
  DWORD hash = 0;
  // Multiplies first, then XORs; the byte is taken as unsigned so that names with bytes above 0x7F
  // hash alike whether char is signed or not. "ab" gives 0x61, then 0x61 * 16777619 ^ 0x62 =
  // 0x610098D1.
  for (const char c : CFileNameHelper::NoPath(packPath)) hash = (hash * 16777619u) ^ static_cast<uint8_t>(c);
  return hash;
}

}  // namespace

// Goes through wide characters, since each Windows call converts only to or from them. Both
// conversions run twice, first for the length and then to fill the string. The explicit length
// leaves the terminator out of every count. Byte 0xE9, for instance, becomes 0xC3 0xA9.
std::string NerimPlovFSAnsiToUtf8(const char* text) {
  if (!text || !*text) return std::string();
  const int length = static_cast<int>(std::strlen(text));
  const int wideLength = MultiByteToWideChar(1252, 0, text, length, nullptr, 0);
  if (wideLength <= 0) return text;
  std::wstring wide(static_cast<size_t>(wideLength), L'\0');
  if (MultiByteToWideChar(1252, 0, text, length, wide.data(), wideLength) <= 0) return text;
  const int utf8Length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  if (utf8Length <= 0) return text;
  std::string utf8(static_cast<size_t>(utf8Length), '\0');
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), utf8Length, nullptr, nullptr) <=
      0) {
    return text;
  }
  return utf8;
}

CVornPackManager::CVornPackManager() {
  InitializeCriticalSection(&m_csPack);
  // GetFromPack, isExistInPack and RegisterPack each test this handle and fail with a trace when
  // it is null.
  m_pPlovFS = PlovFS_Create();
}

CVornPackManager::~CVornPackManager() {
  __ClearCacheMap();
  for (auto& [name, pack] : m_PackMap) delete pack;
  m_PackMap.clear();
  DeleteCriticalSection(&m_csPack);
  PlovFS_Destroy(m_pPlovFS);
  m_pPlovFS = nullptr;
}

void CVornPackManager::__ClearCacheMap() {
  for (auto& [key, cache] : m_kMap_dwNameKey_kCache) delete[] cache.pbBufPtr;
  m_kMap_dwNameKey_kCache.clear();
}

bool CVornPackManager::Get(CMappedFile& file, const char* path, const void** data) {
  if (!path || !data) return false;
  if (NerimMobileOverride_Get(file, path, data)) return true;

  // Relaxed order is enough because the mode publishes no other data; only its own value matters.
  if (m_iSearchMode.load(std::memory_order_relaxed) == 0) {
    if (file.Create(path, data, 0, 0)) return true;
    return GetFromPack(file, path, data);
  }
  if (GetFromPack(file, path, data)) return true;
  // A drive-qualified path is an archive name only, never a loose file.
  if (path[0] != '\0' && path[1] == ':') return false;
  return file.Create(path, data, 0, 0);
}

bool CVornPackManager::GetFromPack(CMappedFile& file, const char* path, const void** data) {
  if (!path || !data) return false;
  CPackLock lock(&m_csPack);
  if (!m_pPlovFS) {
    TraceError("PlovFS: Not initialized!");
    return false;
  }

  // Follows the latest attempt, so after a retry the traces below show the name without its drive.
  const char* name = path;
  uint8_t* buffer = nullptr;
  uint32_t size = 0;
  int code = PlovFS_GetAllocatedA(m_pPlovFS, NerimPlovFSAnsiToUtf8(name).c_str(), &buffer, &size);
  // Any failure code leads to the retry, not just a missing name: "D:/pack/a.txt" is asked for
  // again as "pack/a.txt". The second code then replaces the first.
  if (code != PlovFS::kSuccess && HasDrivePrefixD(path)) {
    delete[] buffer;
    buffer = nullptr;
    size = 0;
    name = path + 3;
    code = PlovFS_GetAllocatedA(m_pPlovFS, NerimPlovFSAnsiToUtf8(name).c_str(), &buffer, &size);
  }
  if (code != PlovFS::kSuccess) {
    delete[] buffer;
    // A missing name is an ordinary answer while sources are being searched, so only the other
    // codes are traced.
    if (code != PlovFS::kNotFound) TraceError("PlovFS - Could not get file %s Error Code %d", name, code);
    return false;
  }
  // A true result therefore comes with at least one byte.
  if (!buffer || size == 0) {
    delete[] buffer;
    TraceError("PlovFS - File is empty or invalid: %s", name);
    return false;
  }
  *data = buffer;
  // The block now belongs to file, which is why this path has no delete[].
  file.LinkOwned(size, buffer);
  return true;
}

bool CVornPackManager::isExist(const char* path) {
  if (!path) return false;
  if (NerimMobileOverride_Exist(path)) return true;
  // Both sources are asked before the answer is false, so the mode changes only which one is tried
  // first, not the result.
  if (m_iSearchMode.load(std::memory_order_relaxed) == 1) {
    if (isExistInPack(path)) return true;
    return _access(path, 0) == 0;
  }
  if (_access(path, 0) == 0) return true;
  return isExistInPack(path);
}

// Takes no manager lock, as the file system serialises the query itself. Only the name is looked
// up; a true result does not prove that the entry can be read.
bool CVornPackManager::isExistInPack(const char* path) {
  if (!m_pPlovFS) {
    TraceError("PlovFS: Not initialized!");
    return false;
  }
  if (!path) return false;
  if (PlovFS_ExistsA(m_pPlovFS, NerimPlovFSAnsiToUtf8(path).c_str()) == PlovFS::kSuccess) return true;
  return HasDrivePrefixD(path) &&
         PlovFS_ExistsA(m_pPlovFS, NerimPlovFSAnsiToUtf8(path + 3).c_str()) == PlovFS::kSuccess;
}

bool CVornPackManager::RegisterPack(const char* path, const char* /*name*/, const BYTE* /*iv*/) {
  if (!m_pPlovFS) {
    TraceError("PlovFS: Not initialized!");
    return false;
  }
  if (!path) return false;
  // Loading an already registered path also gives 0, so repeating a registration succeeds.
  const int code = PlovFS_LoadA(m_pPlovFS, path);
  if (code != PlovFS::kSuccess) {
    TraceError("%s: PlovFS Error Code %d", path, code);
    return false;
  }
  return true;
}

// The result of each pack is dropped: one without a 32-byte IV stays as it is, and the answer is
// true even when the map is empty.
bool CVornPackManager::DecryptPackIV(DWORD key) {
  for (auto& [name, pack] : m_PackMap) pack->DecryptIV(key);
  return true;
}

// Hashes the names anew on each call. If two names share a hash, the pack whose path sorts first
// is returned.
CVornPack* CVornPackManager::FindPackByNameHash(DWORD nameHash) const {
  for (const auto& [name, pack] : m_PackMap) {
    if (PackNameHash(name) == nameHash) return pack;
  }
  return nullptr;
}

void CVornPackManager::RetrieveHybridCryptPackKeys(const BYTE* stream, size_t length) {
  if (!stream || length < 4) {
    TraceError("CVornPackManager::RetrieveHybridCryptPackKeys\tstream of %zu bytes has no record count",
               length);
    return;
  }
  const int count = static_cast<int>(ReadPackDword(stream));
  size_t pos = 4;
  for (int i = 0; i < count; ++i) {
    // Each record: its length L, then L bytes (the pack name hash and the key-info block).
    const size_t left = length - pos;
    const DWORD recordLength = left >= 4 ? ReadPackDword(stream + pos) : 0;
    // L must cover the 4-byte name hash and fit behind its own 4 bytes. Testing left < 8 first
    // keeps left - 4 from wrapping. With 20 bytes left, L may be 4 to 16.
    if (left < 8 || recordLength < 4 || recordLength > left - 4) {
      TraceError(
          "CVornPackManager::RetrieveHybridCryptPackKeys\trecord %d of %d does not fit in the %zu bytes left",
          i, count, left);
      return;
    }
    const DWORD nameHash = ReadPackDword(stream + pos + 4);
    if (CVornPack* pack = FindPackByNameHash(nameHash)) {
      const DWORD received = recordLength - 4;
      const DWORD consumed =
          pack->GetPackPolicy_HybridCrypt()->ReadCryptKeyInfoFromStream(stream + pos + 8, received);
      if (consumed != received) {
        std::string packPath;
        for (const auto& [name, candidate] : m_PackMap) {
          if (candidate == pack) packPath = name;
        }
        TraceError(
            "CVornPackManager::RetrieveHybridCryptPackKeys\tcryptokey length of file(%s) is not matched. "
            "received(%d) != haved(%d)",
            packPath.c_str(), static_cast<int>(received), static_cast<int>(consumed));
      }
    }
    // Moves by the announced length, not by what the policy consumed, so an unknown pack or a
    // partly read block does not shift the next record.
    pos += 4 + static_cast<size_t>(recordLength);
  }
}

void CVornPackManager::RetrieveHybridCryptPackSDB(const BYTE* stream, size_t length) {
  if (!stream || length < 4) {
    TraceError("CVornPackManager::RetrieveHybridCryptPackSDB\tstream of %zu bytes has no record count",
               length);
    return;
  }
  const int count = static_cast<int>(ReadPackDword(stream));
  size_t pos = 4;
  for (int i = 0; i < count; ++i) {
    // Each record: the pack name hash, then a block of id, length byte n and n data bytes.
    const size_t left = length - pos;
    // The 9 bytes are the name hash (4), the id (4) and n (1). With n = 3 the record needs 12
    // bytes, blockLength is 8 and pos moves by 12.
    if (left < 9 || left - 9 < stream[pos + 8]) {
      TraceError(
          "CVornPackManager::RetrieveHybridCryptPackSDB\trecord %d of %d does not fit in the %zu bytes left",
          i, count, left);
      return;
    }
    const size_t blockLength = 5 + static_cast<size_t>(stream[pos + 8]);
    if (CVornPack* pack = FindPackByNameHash(ReadPackDword(stream + pos))) {
      // Starts at the id, behind the name hash, because the policy expects the id at offset 0 and
      // n at offset 4.
      pack->GetPackPolicy_HybridCrypt()->ReadSupplementatyDataBlockFromStream(stream + pos + 4, blockLength);
    }
    pos += 4 + blockLength;
  }
}
