// Kernel handles, semaphores and critical sections, called as a Windows program calls them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "UiDriver.h"
#include "windows.h"

namespace {

// Checks the handle registry through the public calls and through zibar's own RegisterHandle,
// GetHandle and ReleaseHandle, then semaphore counting and critical sections. Files, mappings,
// searches and semaphores are made as live handles and then used with the wrong call, closed twice
// or closed from two threads. The checks on failing calls rest on the last error: this sentinel is
// stored beforehand, so a call that leaves the error alone can be told from one that sets
// ERROR_INVALID_HANDLE. The critical section tests use no handles and work on a record the caller
// owns, whose null mutex means that nothing has been created yet.
constexpr DWORD kHandlesSentinel = 0xBEEF;

HANDLE OpenTempFile(const nerim::test::TempDir& dir, const std::string& name) {
  // CREATE_ALWAYS truncates an existing file, which lets the rounds of the closing race open the
  // same name again and again.
  return CreateFileA(dir.file(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE NewSemaphore(int32_t initial, int32_t maximum) {
  // The tests never delete the object themselves; they end its life with CloseHandle.
  return zibar::RegisterHandle(new zibar::SSemaphore(initial, maximum));
}

TEST(Handles, NullAndMinusOneAreNeverObjects) {
  // The third value equals the second, as the check after the loop confirms, so the
  // current-process pseudo handle follows the same rule as INVALID_HANDLE_VALUE.
  for (HANDLE h : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, GetCurrentProcess()}) {
    SCOPED_TRACE(reinterpret_cast<intptr_t>(h));
    SetLastError(kHandlesSentinel);
    // Closing one of these values fails silently and leaves the last error alone, while an unknown
    // pointer sets ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), kHandlesSentinel);

    // The typed lookup does report the error for the same values, so callers of GetHandle can rely
    // on it.
    EXPECT_EQ(zibar::GetHandle(h, zibar::kHandleFile), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  EXPECT_EQ(GetCurrentProcess(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
}

// Every typed call on a live handle of another kind fails with ERROR_INVALID_HANDLE.
TEST(Handles, WrongKindIsAnInvalidHandle) {
  nerim::test::TempDir dir;
  dir.write("data.bin", std::string(100, 'd'));
  HANDLE file = CreateFileA(dir.file("data.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A maximum size of 0, 0 makes the mapping as long as the file, here 100 bytes.
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir.path() + "\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  HANDLE semaphore = NewSemaphore(0, 1);

  struct Case {
    const char* name;
    std::function<bool()> call;  // true when the call reported failure
  };
  DWORD written = 0;
  // The functions report failure as FALSE, INVALID_FILE_SIZE or a null pointer, so each lambda
  // turns its own form into true and one loop can check them all.
  const Case kCases[] = {
      {"mapping as file: WriteFile", [&] { return !WriteFile(mapping, "x", 1, &written, nullptr); }},
      {"search as file: GetFileSize", [&] { return GetFileSize(search, nullptr) == INVALID_FILE_SIZE; }},
      {"semaphore as file: CreateFileMappingA",
       [&] { return CreateFileMappingA(semaphore, nullptr, PAGE_READONLY, 0, 0, nullptr) == nullptr; }},
      {"file as mapping: MapViewOfFile",
       [&] { return MapViewOfFile(file, FILE_MAP_READ, 0, 0, 0) == nullptr; }},
      {"file as search: FindClose", [&] { return !FindClose(file); }},
      {"mapping as semaphore: ReleaseSemaphore", [&] { return !ReleaseSemaphore(mapping, 1, nullptr); }},
      {"file looked up as mapping",
       [&] { return zibar::GetHandle(file, zibar::kHandleFileMapping) == nullptr; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Stored again for each case, otherwise the error left by the previous case would satisfy the
    // check below.
    SetLastError(kHandlesSentinel);
    EXPECT_TRUE(c.call());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }

  // The handles are still alive and usable as their own kind.
  EXPECT_EQ(GetFileSize(file, nullptr), 100u);
  // A length of 0 maps through to the end, so index 99 is the last of the 100 bytes.
  void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(static_cast<const char*>(view)[99], 'd');
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_EQ(zibar::GetHandle(file, zibar::kHandleFile), file);

  // The search handle is left out because FindClose is the call that ends it.
  for (HANDLE h : {semaphore, mapping, file}) EXPECT_TRUE(CloseHandle(h));
  EXPECT_TRUE(FindClose(search));
}

// A closed value is gone for every call, including a second close, which must neither crash nor
// destroy anything again.
TEST(Handles, ClosedHandleIsInvalidEverywhere) {
  nerim::test::TempDir dir;
  HANDLE file = OpenTempFile(dir, "closed.bin");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(CloseHandle(file));

  struct Case {
    const char* name;
    std::function<bool()> call;
  };
  // Both outputs start at a value other than 0, so finding 0 later proves that the failing
  // WriteFile and GetFileSize cleared them.
  DWORD written = 77;
  DWORD high = 77;
  const Case kCases[] = {
      {"CloseHandle again", [&] { return !CloseHandle(file); }},
      {"WriteFile", [&] { return !WriteFile(file, "x", 1, &written, nullptr) && written == 0; }},
      {"GetFileSize", [&] { return GetFileSize(file, &high) == INVALID_FILE_SIZE && high == 0; }},
      {"CreateFileMappingA",
       [&] { return CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr) == nullptr; }},
      {"ReleaseHandle", [&] { return !zibar::ReleaseHandle(static_cast<zibar::SHandle*>(file)); }},
  };
  // No case may reach the closed object through the old pointer; the value alone has to be enough
  // to refuse it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetLastError(kHandlesSentinel);
    EXPECT_TRUE(c.call());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

// A value that was never a handle is refused without being touched: the object below lives on
// the stack, so destroying it would be fatal.
TEST(Handles, UnknownValuesAreRefused) {
  // This has the real layout of a file object but was never registered, so a check that trusted
  // the object's own fields would accept it. The plain int below has no such fields at all.
  zibar::SFile notRegistered;
  notRegistered.fd = -1;
  int plain = 0;
  for (HANDLE h : {static_cast<HANDLE>(&notRegistered), static_cast<HANDLE>(&plain)}) {
    SetLastError(kHandlesSentinel);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  SetLastError(kHandlesSentinel);
  // Null is refused quietly here too, in line with CloseHandle on null.
  EXPECT_FALSE(zibar::ReleaseHandle(nullptr));
  EXPECT_EQ(GetLastError(), kHandlesSentinel);
  // The count is still 1, which shows that no refused call took a reference away.
  EXPECT_EQ(notRegistered.refs.load(), 1);
}

TEST(Handles, TwoThreadsClosingOneHandleDestroyItOnce) {
  nerim::test::TempDir dir;
  for (int round = 0; round < 50; ++round) {
    HANDLE file = OpenTempFile(dir, "race.bin");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Both threads wait on the gate, so their closes start close together instead of one finishing
    // before the other thread exists.
    nerim::test::Gate start;
    std::atomic<int> closed{0};
    std::atomic<int> refused{0};
    // A failed ASSERT returns from this lambda only, leaving both counters untouched, and the
    // totals below then fail the test.
    auto closer = [&] {
      ASSERT_TRUE(start.Wait());
      if (CloseHandle(file)) {
        ++closed;
      } else if (GetLastError() == static_cast<DWORD>(ERROR_INVALID_HANDLE)) {
        ++refused;
      }
    };
    std::thread a(closer);
    std::thread b(closer);
    start.Open();
    a.join();
    b.join();
    // Exactly one winner and one loser: two successes would mean a double destroy, and a loser
    // with another error would be missing from both counts.
    EXPECT_EQ(closed.load(), 1);
    EXPECT_EQ(refused.load(), 1);
  }
}

TEST(Semaphore, ReleaseUpToTheMaximum) {
  HANDLE semaphore = NewSemaphore(0, 2);
  LONG previous = -1;

  // The previous count is the value before the release, so 0 is reported while the count goes to
  // 1. The next release passes null for it and brings the count to the maximum of 2.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));

  // Past the maximum: refused, but the previous count has been written and the count is kept.
  SetLastError(kHandlesSentinel);
  previous = -1;
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 2);
  EXPECT_EQ(GetLastError(), kHandlesSentinel);
  // Adding 0x7FFFFFFF to a count of 2 does not fit in 32 signed bits, so a limit check that simply
  // added the two could wrap to a negative sum and let it through.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0x7FFFFFFF, &previous));
  EXPECT_EQ(previous, 2);

  // Nothing or a negative amount would corrupt the count.
  for (LONG bad : {0, -1, -0x7FFFFFFF}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, bad, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // A probe of the count: one more release is still refused and still reports 2, so none of the
  // bad amounts changed it.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
  EXPECT_EQ(previous, 2);

  EXPECT_TRUE(CloseHandle(semaphore));
  SetLastError(kHandlesSentinel);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The resource layer's file-loader thread holds null semaphore handles.
TEST(Semaphore, NullHandleAsTheLoaderThreadHoldsIt) {
  // Unlike a release past the maximum, a bad handle is refused before the previous count is
  // written, so the 5 must survive.
  LONG previous = 5;
  SetLastError(kHandlesSentinel);
  EXPECT_FALSE(ReleaseSemaphore(nullptr, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(previous, 5);
  SetLastError(kHandlesSentinel);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_EQ(GetLastError(), kHandlesSentinel);
}

TEST(Semaphore, ReleaseWakesAWaiter) {
  // The raw pointer is kept because the waiter needs the mutex, condition variable and count,
  // which the handle calls do not expose.
  auto* semaphore = new zibar::SSemaphore(0, 4);
  HANDLE h = zibar::RegisterHandle(semaphore);
  nerim::test::Gate waiting;
  int seen = -1;
  std::thread waiter([&] {
    std::unique_lock<std::mutex> lock(semaphore->mutex);
    // The gate opens while the mutex is held, and wait_for gives the mutex up only as it starts to
    // wait. A release that takes the mutex therefore cannot change the count before the waiter is
    // listening.
    waiting.Open();
    // The predicate covers spurious wake-ups. If the wake-up is lost, the wait ends after ten
    // seconds and seen stays -1.
    if (semaphore->cv.wait_for(lock, std::chrono::seconds(10), [&] { return semaphore->count > 0; })) {
      seen = semaphore->count;
    }
  });
  ASSERT_TRUE(waiting.Wait());
  // Three fits under the maximum of 4. The waiter reads the count without taking from it, so it
  // sees the full 3.
  EXPECT_TRUE(ReleaseSemaphore(h, 3, nullptr));
  // Joined before the close, because the waiter uses the semaphore's mutex until it returns.
  waiter.join();
  EXPECT_EQ(seen, 3);
  EXPECT_TRUE(CloseHandle(h));
}

TEST(CriticalSection, ZeroFilledRecordIsCreatedOnFirstEnterAndIsRecursive) {
  CRITICAL_SECTION section;
  std::memset(&section, 0, sizeof(section));

  LeaveCriticalSection(&section);  // nothing to leave: no effect
  EXPECT_EQ(section.mutex, nullptr);

  EnterCriticalSection(&section);
  EXPECT_NE(section.mutex, nullptr);
  // With a mutex that is not recursive, this line would hang the test.
  EnterCriticalSection(&section);  // the same thread again: does not block
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);

  DeleteCriticalSection(&section);
  // Deleting puts the record back to a null mutex, the same state the first enter started from,
  // which is why it can be used again below.
  EXPECT_EQ(section.mutex, nullptr);
  DeleteCriticalSection(&section);  // already deleted: no effect

  // Usable again after deletion, like a never-initialised record.
  EnterCriticalSection(&section);
  LeaveCriticalSection(&section);
  DeleteCriticalSection(&section);
}

// Two threads share a section (never initialised, or initialised first) and update plain
// counters under it, each entering twice; the recursion must keep the lock until the last leave.
TEST(CriticalSection, ExcludesOtherThreads) {
  for (bool initialise : {false, true}) {
    SCOPED_TRACE(initialise ? "initialised" : "lazily created");
    CRITICAL_SECTION section;
    // In the first pass this zero fill is the only set-up, so both threads may arrive together at
    // the enter that creates the mutex.
    std::memset(&section, 0, sizeof(section));
    if (initialise) InitializeCriticalSection(&section);
    constexpr int kRounds = 20000;
    // Plain integers on purpose: if both threads were ever inside together, an update could be
    // lost and the total would fall short.
    long inner = 0;
    long outer = 0;
    nerim::test::Gate start;
    auto worker = [&] {
      ASSERT_TRUE(start.Wait());
      for (int i = 0; i < kRounds; ++i) {
        EnterCriticalSection(&section);
        EnterCriticalSection(&section);
        ++inner;
        LeaveCriticalSection(&section);
        // Runs after one of the two leaves. If that leave already released the lock, this
        // increment would race with the other thread.
        ++outer;
        LeaveCriticalSection(&section);
      }
    };
    std::thread a(worker);
    std::thread b(worker);
    start.Open();
    a.join();
    b.join();
    // Two threads of 20000 rounds each must give 40000 in both counters.
    EXPECT_EQ(inner, 2 * kRounds);
    EXPECT_EQ(outer, 2 * kRounds);
    DeleteCriticalSection(&section);
  }
}

}  // namespace
