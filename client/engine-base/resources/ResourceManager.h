#pragma once

// The one resource object per path: paths are folded (lower case, '\\' separators) and keyed by their
// CRC-32; new objects come from the factory registered for the extension. Released resources keep
// their data for 30 seconds before they are cleared; objects are deleted only at shutdown.
//
// GetResourcePointer, GetTypeResourcePointer and PushBackgroundLoadingSet are called from the game
// thread and the data-loading thread and hold ms_mutex; a factory runs under it and must not call
// back. Update (and ProcessBackgroundLoading in it) takes the waiting set under ms_mutex too.
// Loads (CResource::Load and Reload, LoadGraphicThing) run one at a time under the load lock, which
// also guards the model-file cache and the model layer's model-local path: both threads load models.
// It is taken before ms_mutex, never under it. Everything else (reference counts, the deleting
// table, the static cache, the requested set) belongs to one thread at a time.

#include <windows.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "MappedFile.h"
#include "Resource.h"
#include "Singleton.h"

// A thin lock over a Win32 critical section.
class Mutex {
 public:
  Mutex() { InitializeCriticalSection(&m_cs); }
  ~Mutex() { DeleteCriticalSection(&m_cs); }
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() { EnterCriticalSection(&m_cs); }
  void Unlock() { LeaveCriticalSection(&m_cs); }

 private:
  CRITICAL_SECTION m_cs;
};

// Queues of background file requests. No worker exists here: requests stay queued (and traced)
// until shutdown, and resources load on their first reference.
class CFileLoaderThread {
 public:
  struct SData {
    std::string stFileName;
    CMappedFile File;
    const void* pvBuf = nullptr;
    uint32_t dwSize = 0;
  };

  CFileLoaderThread() = default;
  ~CFileLoaderThread();
  CFileLoaderThread(const CFileLoaderThread&) = delete;
  CFileLoaderThread& operator=(const CFileLoaderThread&) = delete;

  void Request(std::string& path);
  bool Fetch(SData** out);

  size_t GetRequestCount();

 private:
  std::deque<SData*> m_requests;
  Mutex m_requestMutex;
  std::deque<SData*> m_completes;
  Mutex m_completeMutex;
  HANDLE m_hSemaphore = nullptr;
  LONG m_iRestSemCount = 0;
};

struct granny_file;

// What the model subsystem gives the model-file cache: its parser, its model resource's loader and
// the file release. Installed when that subsystem starts; until then models load like any resource.
struct SModelFileFunctions {
  // Parses a converted model file held in memory; null when the bytes are not one.
  granny_file* (*ReadEntireFileFromMemory)(unsigned size, const void* data);
  // Builds the model resource's models from the file; shared: the file stays with the cache.
  bool (*LoadNew)(CResource* thing, granny_file* file, bool shared);
  void (*FreeFile)(granny_file* file);
  void (*FreeFileSection)(granny_file* file, int section);
};

class CResourceManager : public CSingleton<CResourceManager> {
 public:
  typedef CResource* (*TResourceNewFunc)(const char* path);

  // Model files that took at least this long to parse are parsed once per run.
  static constexpr uint32_t kModelCacheMSec = 2;

  static constexpr uint32_t kReleaseDelayMSec = 30000;
  static constexpr int kReleasesPerUpdate = 30;

  CResourceManager();
  ~CResourceManager() override;

  CResource* GetResourcePointer(const char* path);
  CResource* GetTypeResourcePointer(const char* path, int type = -1);
  void RegisterResourceNewFunctionPointer(const char* extension, TResourceNewFunc factory);
  CResource* InsertResourcePointer(uint32_t key, CResource* resource);

  void LoadStaticCache(const char* path);
  bool IsFileExist(const char* path);

  void ReserveDeletingResource(CResource* resource);
  void Update();

  void PushBackgroundLoadingSet(std::set<std::string>& paths);
  void ProcessBackgroundLoading();

  // The model resource's key: resources of this type load through LoadGraphicThing.
  static int GetGraphicThingType();
  static void SetModelFileFunctions(const SModelFileFunctions* functions);
  static bool HasModelFileFunctions();
  bool LoadGraphicThing(CResource* thing, int size, const void* data, const std::string& name);
  size_t GetModelFileCacheCount() const;

  // Held while a resource loads, whichever thread loads it. Recursive: loading a model loads its
  // textures.
  static std::recursive_mutex& GetLoadLock();

  void DestroyDeletingList();
  void Destroy();

  size_t GetResourceCount();
  size_t GetDeletingCount() const { return m_pResRefDeletingMap.size(); }
  size_t GetStaticCacheCount() const { return m_pCacheMap.size(); }
  // The folded form of a path that GetResourcePointer keys and names resources by.
  static std::string NormalizePath(const char* path);

  static CFileLoaderThread ms_loadingThread;

 private:
  // Folds path into the calling thread's buffer and returns it; empty for a null path.
  static const std::string& FoldPath(const char* path);
  CResource* FindLoaded(uint32_t key);

  std::unordered_map<uint32_t, CResource*> m_pCacheMap;
  std::unordered_map<uint32_t, CResource*> m_pResMap;                     // guarded by ms_mutex
  std::map<std::string, TResourceNewFunc, std::less<>> m_pResNewFuncMap;  // guarded by ms_mutex
  std::unordered_map<CResource*, uint32_t> m_pResRefDeletingMap;
  std::unordered_map<uint32_t, std::string> m_WaitingMap;    // guarded by ms_mutex
  std::unordered_map<uint32_t, std::string> m_RequestMap;    // the thread that runs Update
  std::map<std::string, granny_file*> m_GrannyFileCacheMap;  // guarded by the load lock

  static std::mutex ms_mutex;
};
