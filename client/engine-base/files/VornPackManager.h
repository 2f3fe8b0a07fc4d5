#pragma once

// The one door to game data. A path in the engine's Windows style comes back whole in a CMappedFile,
// looked up in the mobile override first, then in loose files and the registered Plov archives in
// the order of the search mode (0: loose file first, 1: archives first).
//
// Get and isExist are called from the game thread and the data-loading thread at once. GetFromPack
// holds the archive lock for its whole read, and the archive file system takes its own mutex
// inside: always the archive lock first. Everything else takes no lock of the manager.

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <string>

#include "Singleton.h"

class CMappedFile;
class CVornPack;

// The text converted from code page 1252 to UTF-8; the bytes unchanged when a conversion fails.
std::string NerimPlovFSAnsiToUtf8(const char* text);

class CVornPackManager : public CSingleton<CVornPackManager> {
 public:
  CVornPackManager();
  ~CVornPackManager() override;

  // True when some source holds the file: file holds it and *data points at its first byte, valid
  // while file lives. The caller never frees *data.
  bool Get(CMappedFile& file, const char* path, const void** data);
  bool GetFromPack(CMappedFile& file, const char* path, const void** data);
  bool isExist(const char* path);
  bool isExistInPack(const char* path);

  // Opens one archive and adds it to the archive file system. name and iv (null, or the 32 bytes the
  // network sends) belong to classic packs and are not read.
  bool RegisterPack(const char* path, const char* name, const BYTE* iv = nullptr);

  void SetSearchMode(bool packFirst) { m_iSearchMode = packFirst ? 1 : 0; }
  int GetSearchMode() const { return m_iSearchMode; }
  void SetCacheMode() { m_isCacheMode = true; }

  // Unscrambles the IV of every registered classic pack with key.
  bool DecryptPackIV(DWORD key);
  // Parse the server's key-info and supplementary-data streams of length bytes and hand each record
  // to the classic pack it names. Counts and lengths are checked against the bytes that remain; the
  // walk stops with a trace at the first record that does not fit.
  void RetrieveHybridCryptPackKeys(const BYTE* stream, size_t length);
  void RetrieveHybridCryptPackSDB(const BYTE* stream, size_t length);

 protected:
  struct SCache {
    BYTE* pbBufPtr;  // new[]
    DWORD dwBufSize;
  };
  typedef std::map<std::string, CVornPack*> TVornPackMap;
  typedef std::map<DWORD, SCache> TCacheMap;

  void __ClearCacheMap();
  // The registered classic pack whose file name (without directories) hashes to nameHash.
  CVornPack* FindPackByNameHash(DWORD nameHash) const;

  // Written only at start-up, before the loading thread exists; atomic so a late change is still safe.
  std::atomic<int> m_iSearchMode{0};
  std::atomic<bool> m_isCacheMode{false};
  void* m_pPlovFS = nullptr;  // created in the constructor; guards itself
  CRITICAL_SECTION m_csPack;  // held by GetFromPack
  TVornPackMap m_PackMap;     // classic packs: nothing registers one, so read-only in practice
  TCacheMap m_kMap_dwNameKey_kCache;
};
