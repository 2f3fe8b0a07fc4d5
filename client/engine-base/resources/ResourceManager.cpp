/*
 * Turns a path into a resource object by folding it, hashing the result and asking the factory of
 * its extension when no object exists yet. ms_mutex covers the way from lookup to insertion, so
 * two threads asking for one new path get the same object. Released resources wait in a table with
 * deadlines, which Update works off in small portions before it drains the background queues.
 * Models load through LoadGraphicThing, which keeps slowly parsed files for later loads. At
 * shutdown DestroyDeletingList has to run before Destroy, which empties the tables it works on.
 */
#include "ResourceManager.h"

#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "NerimTrace.h"
#include "Stl.h"
#include "Timer.h"
#include "Utils.h"
#include "VornPackManager.h"

std::mutex CResourceManager::ms_mutex;
CFileLoaderThread CResourceManager::ms_loadingThread;

namespace {

// Only this many characters after the last dot take part in the factory lookup; a longer extension
// is looked up by its first 8.
constexpr size_t kMaxExtension = 8;

// Holds a pointer to the table, not a copy, so the table has to live as long as the manager, whose
// destructor still frees files through it.
std::atomic<const SModelFileFunctions*> g_modelFunctions{nullptr};

}  // namespace

CFileLoaderThread::~CFileLoaderThread() {
  if (m_hSemaphore) CloseHandle(m_hSemaphore);
  // Entries in either queue belong to this object. No lock is taken, so no other thread may still
  // use the queues.
  for (SData* d : m_requests) delete d;
  for (SData* d : m_completes) delete d;
}

void CFileLoaderThread::Request(std::string& path) {
  SData* data = new SData;
  data->stFileName = path;
  m_requestMutex.Lock();
  m_requests.push_back(data);
  m_requestMutex.Unlock();
  if (!m_hSemaphore || !ReleaseSemaphore(m_hSemaphore, m_iRestSemCount + 1, nullptr))
    TraceError("CFileLoaderThread::Request: ReleaseSemaphore error");
}

// Does not wait: an empty queue gives false and leaves out untouched. On success the caller owns
// the entry and must delete it.
bool CFileLoaderThread::Fetch(SData** out) {
  m_completeMutex.Lock();
  if (m_completes.empty()) {
    m_completeMutex.Unlock();
    return false;
  }
  *out = m_completes.front();
  m_completes.pop_front();
  m_completeMutex.Unlock();
  return true;
}

size_t CFileLoaderThread::GetRequestCount() {
  m_requestMutex.Lock();
  const size_t n = m_requests.size();
  m_requestMutex.Unlock();
  return n;
}

CResourceManager::CResourceManager() = default;

CResourceManager::~CResourceManager() {
  {
    std::lock_guard<std::recursive_mutex> lock(GetLoadLock());
    if (const SModelFileFunctions* model = g_modelFunctions.load()) {
      for (auto& [name, file] : m_GrannyFileCacheMap) {
        for (int section : {1, 2, 4, 5}) model->FreeFileSection(file, section);
        model->FreeFile(file);
      }
    }
    m_GrannyFileCacheMap.clear();
  }
  Destroy();
  // Taken only now because Destroy locks ms_mutex itself and the mutex is not recursive.
  std::lock_guard<std::mutex> lock(ms_mutex);
  m_pResNewFuncMap.clear();
  m_WaitingMap.clear();
  m_RequestMap.clear();
}

// Paths come from data files and scripts and may be of any length, and two threads fold at once:
// each thread folds into its own buffer, which keeps its capacity so lookups do not allocate.
const std::string& CResourceManager::FoldPath(const char* path) {
  thread_local std::string buffer;
  buffer.clear();
  if (!path) return buffer;
  const size_t length = std::strlen(path);
  buffer.resize(length);
  // Maps byte for byte, so the length never changes: "Data/Item.GR2" becomes "data\item.gr2".
  for (size_t i = 0; i < length; ++i) buffer[i] = path[i] == '/' ? '\\' : korean_tolower(path[i]);
  return buffer;
}

std::string CResourceManager::NormalizePath(const char* path) {
  return FoldPath(path);
}

CResource* CResourceManager::GetResourcePointer(const char* path) {
  if (!path || !*path) {
    TraceError("CResourceManager::GetResourcePointer: filename error!");
    return nullptr;
  }

  std::lock_guard<std::mutex> lock(ms_mutex);
  const std::string& name = FoldPath(path);
  const uint32_t key = GetCRC32(name.data(), name.size());
  if (auto it = m_pResMap.find(key); it != m_pResMap.end() && it->second) return it->second;

  const size_t dot = name.rfind('.');
  TResourceNewFunc factory = nullptr;
  if (dot != std::string::npos) {
    const std::string_view extension = std::string_view(name).substr(dot + 1, kMaxExtension);
    if (auto it = m_pResNewFuncMap.find(extension); it != m_pResNewFuncMap.end()) factory = it->second;
  }
  if (!factory) {
    TraceError("ResourceManager::GetResourcePointer: NOT SUPPORT FILE %s", name.c_str());
    return nullptr;
  }
  // The factory gets its own copy: the fold buffer is reused by the next call of this thread.
  const std::string normalized = name;
  // A null from the factory is not stored, so the next request for the path tries the factory
  // again.
  return InsertResourcePointer(key, factory(normalized.c_str()));
}

CResource* CResourceManager::GetTypeResourcePointer(const char* path, int /*type*/) {
  return GetResourcePointer(path);
}

// The extension is stored as given but looked up in folded names, so it must be lower case,
// without the dot and at most 8 characters. Registering it again replaces the factory.
void CResourceManager::RegisterResourceNewFunctionPointer(const char* extension, TResourceNewFunc factory) {
  std::lock_guard<std::mutex> lock(ms_mutex);
  m_pResNewFuncMap[extension ? extension : ""] = factory;
}

// Takes ownership of resource and deletes it when the key already has an object, so the caller
// must go on with the returned pointer. An entry holding null counts as free and is filled. Takes
// no lock: GetResourcePointer already holds it.
CResource* CResourceManager::InsertResourcePointer(uint32_t key, CResource* resource) {
  if (!resource) return nullptr;
  auto [it, inserted] = m_pResMap.try_emplace(key, resource);
  if (!inserted) {
    if (!it->second) {
      it->second = resource;
      return resource;
    }
    Tracef("CResource::InsertResourcePointer: %s is already registered\n", resource->GetFileName());
    delete resource;
  }
  return it->second;
}

void CResourceManager::LoadStaticCache(const char* path) {
  CResource* resource = GetResourcePointer(path);
  if (!resource) {
    Lognf(1, "CResourceManager::LoadStaticCache %s - FAILED", path ? path : "");
    return;
  }
  const uint32_t key = GetCRC32(path, std::strlen(path));
  // One reference per key, to match the single Release in DestroyDeletingList.
  if (m_pCacheMap.count(key)) return;
  resource->AddReference();
  m_pCacheMap.emplace(key, resource);
}

bool CResourceManager::IsFileExist(const char* path) {
  CVornPackManager* packs = CVornPackManager::ms_singleton;
  return packs && path && packs->isExist(path);
}

void CResourceManager::ReserveDeletingResource(CResource* resource) {
  // A resource that is already waiting keeps its first deadline: reserved at 1000 ms, it is due
  // from 31000 ms on, even if it is reserved again meanwhile.
  m_pResRefDeletingMap.try_emplace(resource, ELTimer_GetMSec() + kReleaseDelayMSec);
}

void CResourceManager::Update() {
  const uint32_t now = ELTimer_GetMSec();
  int removed = 0;
  for (auto it = m_pResRefDeletingMap.begin();
       it != m_pResRefDeletingMap.end() && removed < kReleasesPerUpdate;) {
    if (now < it->second) {
      ++it;
      continue;
    }
    CResource* resource = it->first;
    // A resource that cannot be destroyed now keeps its data yet still leaves the table; only
    // another ReserveDeletingResource brings it back.
    if (resource->canDestroy()) resource->Clear();
    it = m_pResRefDeletingMap.erase(it);
    ++removed;
  }
  ProcessBackgroundLoading();
}

CResource* CResourceManager::FindLoaded(uint32_t key) {
  std::lock_guard<std::mutex> lock(ms_mutex);
  auto it = m_pResMap.find(key);
  return it != m_pResMap.end() && it->second && it->second->IsData() ? it->second : nullptr;
}

void CResourceManager::PushBackgroundLoadingSet(std::set<std::string>& paths) {
  std::lock_guard<std::mutex> lock(ms_mutex);
  for (const std::string& path : paths) {
    const std::string& name = FoldPath(path.c_str());
    const uint32_t key = GetCRC32(name.data(), name.size());
    auto it = m_pResMap.find(key);
    if (it != m_pResMap.end() && it->second && it->second->IsData()) continue;
    // Two spellings of one path share a key, and the first one pushed is kept, unfolded.
    m_WaitingMap.try_emplace(key, path);
  }
}

void CResourceManager::ProcessBackgroundLoading() {
  // The loading thread may push more paths meanwhile: take the whole waiting set under the lock and
  // work through it outside, where FindLoaded takes the lock per path.
  std::unordered_map<uint32_t, std::string> waiting;
  {
    std::lock_guard<std::mutex> lock(ms_mutex);
    waiting.swap(m_WaitingMap);
  }
  for (auto& [key, path] : waiting) {
    // m_RequestMap is emptied only in the destructor, so a key is requested at most once in the
    // manager's life, even if its resource is cleared later.
    if (FindLoaded(key) || m_RequestMap.count(key)) continue;
    ms_loadingThread.Request(path);
    m_RequestMap.emplace(key, path);
  }

  CFileLoaderThread::SData* data = nullptr;
  while (ms_loadingThread.Fetch(&data)) delete data;
}

int CResourceManager::GetGraphicThingType() {
  static const int kType = CResource::StringToType("CGraphicThing");
  return kType;
}

void CResourceManager::SetModelFileFunctions(const SModelFileFunctions* functions) {
  g_modelFunctions.store(functions);
}

bool CResourceManager::HasModelFileFunctions() {
  return g_modelFunctions.load() != nullptr;
}

// Never destroyed: a manager or resource that outlives the statics at exit may still load or free.
std::recursive_mutex& CResourceManager::GetLoadLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex;
  return *lock;
}

size_t CResourceManager::GetModelFileCacheCount() const {
  std::lock_guard<std::recursive_mutex> lock(GetLoadLock());
  return m_GrannyFileCacheMap.size();
}

bool CResourceManager::LoadGraphicThing(CResource* thing, int size, const void* data,
                                        const std::string& name) {
  const SModelFileFunctions* model = g_modelFunctions.load();
  if (!model || !thing || size < 1 || !data) return false;

  // Held from the cache lookup to the insertion, so two threads cannot both parse one file.
  std::lock_guard<std::recursive_mutex> lock(GetLoadLock());

  if (auto it = m_GrannyFileCacheMap.find(name); it != m_GrannyFileCacheMap.end())
    return model->LoadNew(thing, it->second, true);

  const uint32_t start = ELTimer_GetMSec();
  granny_file* file = model->ReadEntireFileFromMemory(static_cast<unsigned>(size), data);
  if (!file) {
    // The reader says why only on the model runtime's log channel: the game log names the file, as
    // the model resource's other load failures do.
    TraceError("[GR2_LOAD] Invalid or damaged file: %s", name.c_str());
    return false;
  }
  // A file parsed in under 2 ms is not cached, and its release is left to LoadNew. One that took 5
  // ms goes on to be shared.
  if (ELTimer_GetMSec() - start < kModelCacheMSec) return model->LoadNew(thing, file, false);

  // The file enters the cache only after it has loaded once; until then a failure has to free it
  // here.
  if (!model->LoadNew(thing, file, true)) {
    model->FreeFile(file);
    return false;
  }
  m_GrannyFileCacheMap.emplace(name, file);
  return true;
}

void CResourceManager::DestroyDeletingList() {
  CResource::SetDeleteImmediately(true);

  // Releasing may clear a resource but never touches this table any more (immediate mode).
  std::vector<CResource*> cached;
  cached.reserve(m_pCacheMap.size());
  for (auto& [key, resource] : m_pCacheMap) cached.push_back(resource);
  m_pCacheMap.clear();
  for (CResource* resource : cached) resource->Release();

  Tracenf("CResourceManager::__DestroyDeletingResourceMap %d", static_cast<int>(m_pResRefDeletingMap.size()));
  for (auto& [resource, deadline] : m_pResRefDeletingMap) resource->Clear();
  m_pResRefDeletingMap.clear();
}

void CResourceManager::Destroy() {
  std::unordered_map<uint32_t, CResource*> resources;
  {
    // Swapped out so that ms_mutex is not held while the resources run their own code.
    std::lock_guard<std::mutex> lock(ms_mutex);
    resources.swap(m_pResMap);
  }
  Tracenf("CResourceManager::__DestroyResourceMap %d", static_cast<int>(resources.size()));
  // Entries of the other tables would point at deleted objects.
  m_pCacheMap.clear();
  m_pResRefDeletingMap.clear();
  // All are cleared before the first is deleted, so a Clear that reaches another resource of this
  // map still finds a live object.
  for (auto& [key, resource] : resources)
    if (resource) resource->Clear();
  for (auto& [key, resource] : resources) delete resource;
}

size_t CResourceManager::GetResourceCount() {
  std::lock_guard<std::mutex> lock(ms_mutex);
  return m_pResMap.size();
}
