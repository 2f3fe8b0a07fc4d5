// Kernel handles and synchronisation: the handle objects behind HANDLE values, CloseHandle,
// semaphores (released only) and critical sections over recursive POSIX mutexes.
// Included from windows.h.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

typedef struct _RTL_CRITICAL_SECTION {
  // The recursive mutex of the section, created by InitializeCriticalSection or lazily by the
  // first EnterCriticalSection; null before and after DeleteCriticalSection. Read and written
  // atomically, so two threads may enter a never-initialised section at once.
  pthread_mutex_t* mutex;
  // The rest keeps the published size of the record; unused here.
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;
static_assert(sizeof(CRITICAL_SECTION) == 40, "CRITICAL_SECTION keeps its published 64-bit size");

namespace zibar {

// The kind of a handle object.
enum EHandleType : int32_t {
  kHandleFile = 0,
  kHandleFileMapping = 1,
  kHandleSemaphore = 4,
  kHandleFind = 6,
};

// The base of every handle object; a HANDLE is the address of one. A new object holds one
// reference and nothing adds another, so closing it once destroys it.
struct SHandle {
  explicit SHandle(EHandleType kind) : type(kind) {}
  SHandle(const SHandle&) = delete;
  SHandle& operator=(const SHandle&) = delete;
  virtual ~SHandle() = default;

  EHandleType type;
  std::atomic<int32_t> refs{1};
};

// A semaphore that can be released (nothing in the emulation creates or waits on one).
// count and maximum are guarded by mutex; waiters are woken after it is released.
struct SSemaphore : SHandle {
  SSemaphore(int32_t initial, int32_t max) : SHandle(kHandleSemaphore), count(initial), maximum(max) {}

  std::mutex mutex;
  std::condition_variable cv;
  int32_t count;
  int32_t maximum;
};

// Adds a new object to the set of live handles; returns it as a HANDLE.
HANDLE RegisterHandle(SHandle* object);
// The live object of the expected kind behind h, or null with last error ERROR_INVALID_HANDLE
// (null, -1, unknown, closed or of another kind). The reference count is not changed.
SHandle* GetHandle(HANDLE h, EHandleType expected);
// Drops one reference; the last one unregisters and destroys the object. An object that is not
// registered (never created or already destroyed) is left alone: false with last error
// ERROR_INVALID_HANDLE. Null: false, nothing else.
bool ReleaseHandle(SHandle* object);

}  // namespace zibar

extern "C" {
BOOL CloseHandle(HANDLE object);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
HANDLE GetCurrentProcess(void);
DWORD GetCurrentProcessId(void);

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
}
