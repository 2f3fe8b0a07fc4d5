// Kernel handles and synchronisation.
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "windows.h"

namespace zibar {
namespace {

// The live handle objects. Built on first use and never destroyed, so a handle closed by a
// thread that outlives static destruction (or one created from another file's static
// initialiser) still finds the set.
struct HandleTable {
  std::mutex mutex;                      // s_handleMutex
  std::unordered_set<SHandle*> handles;  // s_handles, guarded by mutex
};

HandleTable& Handles() {
  static HandleTable* const table = new HandleTable;
  return *table;
}

bool IsSpecial(HANDLE h) {
  return h == nullptr || h == INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE RegisterHandle(SHandle* object) {
  HandleTable& table = Handles();
  std::lock_guard<std::mutex> lock(table.mutex);
  table.handles.insert(object);
  return object;
}

SHandle* GetHandle(HANDLE h, EHandleType expected) {
  if (!IsSpecial(h)) {
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.handles.find(static_cast<SHandle*>(h));
    if (it != table.handles.end() && (*it)->type == expected) return *it;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool ReleaseHandle(SHandle* object) {
  if (object == nullptr) return false;
  {
    // The membership test and the decrement happen together, so a second release of a value
    // that is already gone never touches freed memory or destroys twice.
    HandleTable& table = Handles();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.handles.find(object);
    if (it == table.handles.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    if (object->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return true;
    table.handles.erase(it);
  }
  delete object;
  return true;
}

}  // namespace zibar

namespace {

pthread_mutex_t* NewRecursiveMutex() {
  auto* mutex = new pthread_mutex_t;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return mutex;
}

void DestroyMutex(pthread_mutex_t* mutex) {
  pthread_mutex_destroy(mutex);
  delete mutex;
}

pthread_mutex_t* LoadMutex(LPCRITICAL_SECTION section) {
  return __atomic_load_n(&section->mutex, __ATOMIC_ACQUIRE);
}

}  // namespace

extern "C" {

BOOL CloseHandle(HANDLE object) {
  if (object == nullptr || object == INVALID_HANDLE_VALUE) return FALSE;
  return zibar::ReleaseHandle(static_cast<zibar::SHandle*>(object)) ? TRUE : FALSE;
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  auto* sem = static_cast<zibar::SSemaphore*>(zibar::GetHandle(semaphore, zibar::kHandleSemaphore));
  if (sem == nullptr) return FALSE;
  if (releaseCount <= 0) {
    // A release of nothing or a negative release would lower the count behind the waiters' back.
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(sem->mutex);
    if (previousCount != nullptr) *previousCount = sem->count;
    int64_t next = static_cast<int64_t>(sem->count) + releaseCount;
    if (next > sem->maximum) return FALSE;
    sem->count = static_cast<int32_t>(next);
  }
  sem->cv.notify_all();
  return TRUE;
}

HANDLE GetCurrentProcess(void) {
  return INVALID_HANDLE_VALUE;
}

DWORD GetCurrentProcessId(void) {
  return static_cast<DWORD>(getpid());
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  __atomic_store_n(&section->mutex, NewRecursiveMutex(), __ATOMIC_RELEASE);
}

void EnterCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_t* mutex = LoadMutex(section);
  if (mutex == nullptr) {
    // Lazy creation: when two threads race, one mutex wins and the other is thrown away, so
    // both lock the same one.
    pthread_mutex_t* fresh = NewRecursiveMutex();
    pthread_mutex_t* expected = nullptr;
    if (__atomic_compare_exchange_n(&section->mutex, &expected, fresh, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
      mutex = fresh;
    } else {
      DestroyMutex(fresh);
      mutex = expected;
    }
  }
  pthread_mutex_lock(mutex);
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  if (pthread_mutex_t* mutex = LoadMutex(section)) pthread_mutex_unlock(mutex);
}

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutex_t* mutex = __atomic_exchange_n(&section->mutex, nullptr, __ATOMIC_ACQ_REL);
  if (mutex != nullptr) DestroyMutex(mutex);
}

}  // extern "C"
