// Clocks, sleeping, the last error, debug output, system answers, modules, global memory, the
// registry stubs and the secure-CRT calls, each called the way the engine calls them.
#include <fenv.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "gtest/gtest.h"
#include "windows.h"

namespace {

// Truncates to whole milliseconds: 2 s and 999999 ns give 2000. The clock test compares this with
// GetTickCount64 without slack, so rounding up here could put "before" ahead of a tick that was
// taken after it.
uint64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The sleep test needs this finer unit because truncated milliseconds can hide a short wait: from
// 1.9 ms to 6.8 ms they read 6 - 1 = 5, although only 4.9 ms passed.
uint64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// ---- Clocks ----

TEST(Clocks, AreMonotonicMillisecondsInEveryWidth) {
  for (int round = 0; round < 1000; ++round) {
    // The order of these five reads carries the test. The 64-bit tick must lie between the two
    // direct clock reads, and each 32-bit clock is compared with the one read just before it, so
    // swapping two lines would break the inequalities.
    const uint64_t before = MonotonicMs();
    const uint64_t tick64 = GetTickCount64();
    const DWORD tick = GetTickCount();
    const DWORD mm = timeGetTime();
    const uint64_t after = MonotonicMs();
    ASSERT_LE(before, tick64);
    ASSERT_LE(tick64, after);
    // The 32-bit clocks are the low half of the same count, taken a moment later.
    ASSERT_LE(static_cast<DWORD>(tick - static_cast<DWORD>(tick64)), static_cast<DWORD>(after - tick64));
    // The subtraction is done in 32 bits, so it survives the counter's wrap: with tick at
    // 0xFFFFFFFF and mm at 0 the difference is 1, where a plain mm >= tick would fail.
    ASSERT_LE(static_cast<DWORD>(mm - tick), static_cast<DWORD>(after - tick64));
  }
}

TEST(Clocks, NeverGoBackwards) {
  ULONGLONG last = GetTickCount64();
  for (int i = 0; i < 100000; ++i) {
    const ULONGLONG now = GetTickCount64();
    // Equal readings are allowed, since many passes of this tight loop fall within the same
    // millisecond.
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(Clocks, TimerPeriodCallsSucceed) {
  EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeBeginPeriod(1));
  EXPECT_EQ(static_cast<MMRESULT>(TIMERR_NOERROR), timeEndPeriod(1));
}

TEST(SleepCall, ZeroReturns) {
  const uint64_t start = MonotonicMs();
  Sleep(0);
  // Only guards against a zero sleep turning into a real wait.
  EXPECT_LT(MonotonicMs() - start, 1000u);
}

// Written from a signal handler, hence an atomic. Relaxed order is enough because only the count
// matters and no other data is published through it.
std::atomic<int> g_signals{0};
void CountSignal(int) {
  g_signals.fetch_add(1, std::memory_order_relaxed);
}

// A timer aimed at this thread fires every millisecond while Sleep(5) runs, so the sleep is
// interrupted several times and must resume each time until the whole 5 ms have passed.
TEST(SleepCall, InterruptedBySignalsStillLastsItsWholeTime) {
  // The handler and timer are set up in a child so they don't disturb the other tests. The
  // lambda's return value arrives as exitCode: 10 to 12 mean the set-up failed, 2 that no signal
  // arrived, 3 that the sleep was too short, and 0 success.
  const nerim::test::ChildResult result = nerim::test::RunInChild([] {
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: nanosleep sees EINTR
    if (sigaction(SIGUSR1, &action, nullptr) != 0) return 10;

    sigevent event{};
    // Delivery is aimed at one kernel thread id. A signal sent to the process as a whole could be
    // handled by another thread, and the Sleep under test would then run undisturbed.
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGUSR1;
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return 11;
    itimerspec every{};
    // it_value sets the first expiry and it_interval the repeats. A zero it_value would leave the
    // timer disarmed, and a zero it_interval would fire it only once.
    every.it_value.tv_nsec = 1000000;
    every.it_interval.tv_nsec = 1000000;
    if (timer_settime(timer, 0, &every, nullptr) != 0) return 12;

    // The timer is already running here, so the handler may have counted signals before the sleep.
    // Taking the difference leaves those out.
    const int signalsBefore = g_signals.load();
    const uint64_t start = MonotonicNs();
    Sleep(5);
    const uint64_t elapsed = MonotonicNs() - start;
    const int signalsDuring = g_signals.load() - signalsBefore;

    // An all-zero it_value disarms the timer before it is deleted.
    itimerspec off{};
    timer_settime(timer, 0, &off, nullptr);
    timer_delete(timer);
    // Checked before the elapsed time, because a full-length sleep proves nothing about resuming
    // if no signal interrupted it.
    if (signalsDuring < 1) return 2;
    if (elapsed < 5000000u) return 3;
    return 0;
  });
  // The exit code means something only if the child ended by itself, so this check is fatal and
  // comes first. The last check below also catches the set-up codes 10 to 12, which have no
  // message of their own.
  ASSERT_TRUE(result.exited) << "signal " << result.signal << (result.timedOut ? " (timed out)" : "");
  EXPECT_NE(2, result.exitCode) << "no signal reached the sleeping thread";
  EXPECT_NE(3, result.exitCode) << "Sleep(5) returned early after a signal";
  EXPECT_EQ(0, result.exitCode);
}

// ---- Last error ----

TEST(LastError, BelongsToEachThread) {
  // The two promises force one interleaving: this thread sets 111, the other reads its own value
  // and sets 222, this one checks for 111 and sets 333, then the other looks again. One value
  // shared by both threads would fail at the first check here.
  SetLastError(111);
  std::promise<void> threadSet;
  std::promise<void> mainSet;
  // Both start at values the checks don't expect, so an assignment that never ran would show up.
  DWORD atStart = 0xFFFFFFFF, afterMainChanged = 0;
  std::thread other([&] {
    atStart = GetLastError();
    SetLastError(222);
    threadSet.set_value();
    mainSet.get_future().wait();
    afterMainChanged = GetLastError();
  });
  threadSet.get_future().wait();
  // This must stay a non-fatal EXPECT. An ASSERT returning here would destroy a thread that is
  // still joinable, which ends the program, and the other thread would still be waiting for
  // mainSet.
  EXPECT_EQ(111u, GetLastError()) << "the other thread's SetLastError reached this thread";
  SetLastError(333);
  mainSet.set_value();
  other.join();
  EXPECT_EQ(0u, atStart) << "a new thread starts with last error 0";
  EXPECT_EQ(222u, afterMainChanged);
  EXPECT_EQ(333u, GetLastError());
}

// ---- Debug output ----

TEST(DebugOutput, WritesOneDebugLineTaggedForThePlatformLayer) {
  nerim::test::TempDir dir;
  bool ok = false;
  const std::string log = nerim::test::RunWithGameLog(
      dir.path(),
      [] {
        OutputDebugStringA("textura perdida: terrain.dds");
        OutputDebugStringA(nullptr);
      },
      &ok);
  ASSERT_TRUE(ok);
  // Lines under other tags may share the log, so only those with the platform layer's tag are
  // counted. The null string must still produce its own line with empty text.
  std::vector<nerim::test::GameLogLine> mine;
  for (const nerim::test::GameLogLine& line : nerim::test::ParseGameLog(log)) {
    if (line.tag == "ZibarMobil") mine.push_back(line);
  }
  // Fatal because the checks below index both elements.
  ASSERT_EQ(2u, mine.size()) << log;
  EXPECT_EQ('D', mine[0].level);
  EXPECT_EQ("textura perdida: terrain.dds", mine[0].text);
  EXPECT_EQ('D', mine[1].level);
  EXPECT_EQ("", mine[1].text);
}

// ---- System and version information ----

TEST(SystemInfo, DescribesAnArm64MachineWithTheHostsProcessors) {
  SYSTEM_INFO info;
  // The fill makes the zero checks below meaningful: a field the call forgot to write would read
  // as 0xCC bytes, not 0.
  std::memset(&info, 0xCC, sizeof(info));
  GetSystemInfo(&info);
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  // Capped at 63 because shifting a 64-bit one by 64 is undefined. Eight processors give the mask
  // 0xFF; a machine with 64 or more is expected to show the low 63 bits set.
  const long bits = processors < 63 ? processors : 63;
  EXPECT_EQ(PROCESSOR_ARCHITECTURE_ARM64, info.wProcessorArchitecture);
  EXPECT_EQ(0, info.wReserved);
  EXPECT_EQ(static_cast<DWORD>(sysconf(_SC_PAGESIZE)), info.dwPageSize);
  EXPECT_EQ(reinterpret_cast<LPVOID>(0x10000), info.lpMinimumApplicationAddress);
  EXPECT_EQ(reinterpret_cast<LPVOID>(0x7FFFFFFFFFFFull), info.lpMaximumApplicationAddress);
  EXPECT_EQ(static_cast<DWORD_PTR>((uint64_t{1} << bits) - 1), info.dwActiveProcessorMask);
  EXPECT_EQ(static_cast<DWORD>(processors), info.dwNumberOfProcessors);
  EXPECT_EQ(0u, info.dwProcessorType);
  EXPECT_EQ(65536u, info.dwAllocationGranularity);
  EXPECT_EQ(0, info.wProcessorLevel);
  EXPECT_EQ(0, info.wProcessorRevision);
  GetSystemInfo(nullptr);  // no crash
}

TEST(VersionInfo, AnswersWindows10Build19045AndClearsTheRecord) {
  struct Case {
    const char* name;
    DWORD size;
  };
  const Case kCases[] = {{"basic record", sizeof(OSVERSIONINFOA)},
                         {"extended record", sizeof(OSVERSIONINFOEXA)}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The record sits in a larger buffer: nothing past its size may change.
    unsigned char buffer[sizeof(OSVERSIONINFOEXA) + 32];
    std::memset(buffer, 0xAB, sizeof(buffer));
    auto* info = reinterpret_cast<OSVERSIONINFOA*>(buffer);
    // The caller states the record's size before the call, and that size decides how much is
    // filled in: the basic record or the extended one.
    info->dwOSVersionInfoSize = c.size;
    ASSERT_EQ(TRUE, GetVersionExA(info));
    EXPECT_EQ(c.size, info->dwOSVersionInfoSize);
    EXPECT_EQ(10u, info->dwMajorVersion);
    EXPECT_EQ(0u, info->dwMinorVersion);
    EXPECT_EQ(19045u, info->dwBuildNumber);
    EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), info->dwPlatformId);
    // Covers the service pack text and, for the extended record, the fields after it. The buffer
    // began as 0xAB, so zeros here were written by the call.
    for (size_t i = offsetof(OSVERSIONINFOA, szCSDVersion); i < c.size; ++i) ASSERT_EQ(0, buffer[i]) << i;
    for (size_t i = c.size; i < sizeof(buffer); ++i) ASSERT_EQ(0xAB, buffer[i]) << i;
  }
}

// A size field below the record would have the call write outside the caller's memory.
TEST(VersionInfo, RefusesARecordSmallerThanItsLayout) {
  // 0 and 3 are smaller than the size field itself, 20 covers just the five DWORDs before the
  // text, and the last is one byte short of the basic record.
  for (DWORD size : {0u, 3u, 20u, static_cast<DWORD>(sizeof(OSVERSIONINFOA) - 1)}) {
    SCOPED_TRACE(size);
    unsigned char buffer[sizeof(OSVERSIONINFOA)];
    std::memset(buffer, 0xAB, sizeof(buffer));
    std::memcpy(buffer, &size, sizeof(size));
    // Reset on each pass so that the error left by the previous size can't satisfy the check.
    SetLastError(0);
    EXPECT_EQ(FALSE, GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(buffer)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    // Starts after the size field, which the test wrote itself. A refused call must leave the rest
    // of the record as it was.
    for (size_t i = sizeof(DWORD); i < sizeof(buffer); ++i) ASSERT_EQ(0xAB, buffer[i]) << i;
  }
  EXPECT_EQ(FALSE, GetVersionExA(nullptr));
}

TEST(SystemDirectory, IsTruncatedToTheBufferButReportsItsLength) {
  struct Case {
    const char* name;
    UINT size;
    const char* text;
  };
  // The path has 11 characters, so 12 bytes just hold it with its terminator, while 5 bytes hold
  // "/sys" and the terminator. The return value stays 11 even when the text is cut, so a result
  // not below the buffer size means truncation.
  const Case kCases[] = {{"room", 64, "/system/lib"}, {"exact", 12, "/system/lib"}, {"short", 5, "/sys"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char buffer[64];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(11u, GetSystemDirectoryA(buffer, c.size));
    EXPECT_STREQ(c.text, buffer);
  }
  EXPECT_EQ(0u, GetSystemDirectoryA(nullptr, 64));
}

TEST(LocaleInfo, AnswersTurkishWithItsBufferRules) {
  struct Case {
    const char* name;
    LCID locale;
    LCTYPE type;
    bool withBuffer;
    int size;
    int result;
    const char* text;  // null: buffer untouched
  };
  // Results count the terminator: "TRK" gives 4 and "1254" gives 5. A size of 0 or a null buffer
  // returns the needed length and writes nothing, a buffer that is too short returns 0 and is left
  // alone, and an unlisted type answers with an empty string, counted as 1.
  const Case kCases[] = {
      {"language abbreviation", LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, true, 16, 4, "TRK"},
      {"default code page", LOCALE_USER_DEFAULT, LOCALE_IDEFAULTCODEPAGE, true, 16, 5, "1254"},
      {"ANSI code page", LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, true, 16, 5, "1254"},
      {"locale ignored", 0x0409, LOCALE_SABBREVLANGNAME, true, 16, 4, "TRK"},
      {"exact fit", LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, true, 5, 5, "1254"},
      {"one byte short", LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, true, 4, 0, nullptr},
      {"size query", LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, true, 0, 5, nullptr},
      {"no buffer", LOCALE_USER_DEFAULT, LOCALE_SABBREVLANGNAME, false, 16, 4, nullptr},
      {"other type", LOCALE_USER_DEFAULT, 0x00000002, true, 16, 1, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char buffer[16];
    std::memset(buffer, 'x', sizeof(buffer));
    SetLastError(0);
    EXPECT_EQ(c.result, GetLocaleInfoA(c.locale, c.type, c.withBuffer ? buffer : nullptr, c.size));
    if (c.text) {
      EXPECT_STREQ(c.text, buffer);
    } else {
      EXPECT_EQ(std::string(16, 'x'), std::string(buffer, 16));
    }
    if (c.result == 0) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
    }
  }
}

TEST(KeyboardLayout, IsTurkishQ) {
  char name[KL_NAMELENGTH + 4];
  std::memset(name, 'x', sizeof(name));
  EXPECT_EQ(TRUE, GetKeyboardLayoutNameA(name));
  EXPECT_STREQ("0000041F", name);
}

// ---- Modules and memory ----

TEST(Modules, NothingLoads) {
  SetLastError(0);
  EXPECT_EQ(nullptr, LoadLibraryA("d3d9.dll"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), GetLastError());
  // A caller that ignores the failed load passes its null module on, so lookup and release must
  // both accept null.
  EXPECT_EQ(nullptr, GetProcAddress(nullptr, "Direct3DCreate9"));
  EXPECT_EQ(TRUE, FreeLibrary(nullptr));
}

TEST(GlobalMemory, ZeroInitGivesZeroedWritableBlocks) {
  constexpr size_t kSize = 4096;
  // Dirty a block of the same size first, so a reused chunk would show through.
  HGLOBAL dirty = GlobalAlloc(GMEM_FIXED, kSize);
  ASSERT_NE(nullptr, dirty);
  std::memset(dirty, 0xAA, kSize);
  GlobalFree(dirty);

  // All three flag sets contain the zero-init bit; GHND adds movable and GPTR is fixed.
  for (UINT flags : {static_cast<UINT>(GMEM_ZEROINIT), static_cast<UINT>(GHND), static_cast<UINT>(GPTR)}) {
    SCOPED_TRACE(flags);
    HGLOBAL block = GlobalAlloc(flags, kSize);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    // The handle is the address itself, even for a movable block, so locking changes nothing and
    // the pointer can stand in for the handle.
    EXPECT_EQ(block, bytes);
    for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(0, bytes[i]) << i;
    std::memset(bytes, 0x55, kSize);  // the whole requested size is the caller's
    EXPECT_EQ(TRUE, GlobalUnlock(block));
    EXPECT_EQ(nullptr, GlobalFree(block));
  }
}

TEST(GlobalMemory, EdgeSizesAndNull) {
  // An empty block still needs a non-null handle, because null is how a failed allocation is
  // reported.
  HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(nullptr, GlobalFree(empty));
  EXPECT_EQ(nullptr, GlobalFree(nullptr));
  SetLastError(0);
  // A size this close to the top of the range must fail cleanly: rounding it up to a multiple of
  // 16 would wrap to 0 and could yield a tiny block for a huge request.
  EXPECT_EQ(nullptr, GlobalAlloc(GMEM_FIXED, SIZE_MAX - 8));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY), GetLastError());
}

// ---- Registry ----

TEST(Registry, FindsNothingAndStoresNothing) {
  HKEY const kPlaceholder = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x1234));
  HKEY key = kPlaceholder;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nerim", 0, KEY_READ, &key));
  EXPECT_EQ(nullptr, key);
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, nullptr));

  key = kPlaceholder;
  DWORD disposition = 77;
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Nerim", 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition));
  EXPECT_EQ(nullptr, key);
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegCreateKeyExA(HKEY_CURRENT_USER, "x", 0, nullptr, 0, KEY_WRITE, nullptr, nullptr, nullptr));

  // Recognisable starting values: a failed query must leave the type, the size and the data as the
  // caller had them.
  DWORD type = 99, size = 4;
  BYTE data[4] = {1, 2, 3, 4};
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryValueExA(kPlaceholder, "MachineId", nullptr, &type, data, &size));
  EXPECT_EQ(99u, type);
  EXPECT_EQ(4u, size);
  EXPECT_EQ(1, data[0]);
  EXPECT_EQ(4, data[3]);

  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegSetValueExA(kPlaceholder, "MachineId", 0, REG_BINARY, data, sizeof(data)));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(kPlaceholder));
}

// ---- Secure CRT ----

TEST(SecureCrt, MemcpySTruthTable) {
  struct Case {
    const char* name;
    bool dst;
    size_t dstSize;
    bool src;
    size_t count;
    errno_t result;
    const char* after;  // the 8 destination bytes afterwards
  };
  // A count of 0 succeeds before the pointers are looked at, even when both are null. On failure
  // the whole stated destination size is cleared, not the count: size 2 with count 3 zeroes two
  // bytes and leaves the other six.
  const Case kCases[] = {
      {"copies", true, 8, true, 3, 0, "abcxxxxx"},
      {"exact fit", true, 3, true, 3, 0, "abcxxxxx"},
      {"count 0 copies nothing", true, 8, true, 0, 0, "xxxxxxxx"},
      {"count 0 with nothing given", false, 0, false, 0, 0, "xxxxxxxx"},
      {"too small: destination cleared", true, 2, true, 3, EINVAL, "\0\0xxxxxx"},
      {"no source: destination cleared", true, 4, false, 3, EINVAL, "\0\0\0\0xxxx"},
      {"no destination", false, 8, true, 3, EINVAL, "xxxxxxxx"},
      {"size 0: nothing cleared", true, 0, true, 3, EINVAL, "xxxxxxxx"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char dst[8];
    std::memset(dst, 'x', sizeof(dst));
    EXPECT_EQ(c.result, memcpy_s(c.dst ? dst : nullptr, c.dstSize, c.src ? "abcdef" : nullptr, c.count));
    // Compared as 8 explicit bytes, because the expected text contains zeros at which a C string
    // comparison would stop.
    EXPECT_EQ(std::string(c.after, 8), std::string(dst, 8));
  }
}

TEST(SecureCrt, StrncpySTruthTable) {
  struct Case {
    const char* name;
    bool dst;
    size_t dstSize;
    const char* src;
    size_t count;
    errno_t result;
    const char* text;  // null: destination untouched
  };
  // The copied length is the smaller of count and the source's length, and the terminator must fit
  // too: "hello" needs 6 bytes, so size 5 gives ERANGE and an empty string. With _TRUNCATE the
  // copy is cut to size - 1 characters and still reports success.
  const Case kCases[] = {
      {"whole source", true, 8, "hello", 5, 0, "hello"},
      {"count cuts the source", true, 8, "hello", 3, 0, "hel"},
      {"count past a short source", true, 8, "hi", 100, 0, "hi"},
      {"fits with its terminator", true, 6, "hello", 5, 0, "hello"},
      {"no room for the terminator", true, 5, "hello", 5, ERANGE, ""},
      {"count larger than the room", true, 5, "hello world", 10, ERANGE, ""},
      {"source unterminated within count", true, 4, "abcdef", 3, 0, "abc"},
      {"truncate a long source", true, 6, "hello world", _TRUNCATE, 0, "hello"},
      {"truncate a short source", true, 6, "hey", _TRUNCATE, 0, "hey"},
      {"truncate into one byte", true, 1, "hey", _TRUNCATE, 0, ""},
      {"no source", true, 8, nullptr, 3, EINVAL, ""},
      {"no destination", false, 8, "hello", 5, EINVAL, nullptr},
      {"size 0", true, 0, "hello", 5, EINVAL, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char dst[16];
    std::memset(dst, 'x', sizeof(dst));
    EXPECT_EQ(c.result, strncpy_s(c.dst ? dst : nullptr, c.dstSize, c.src, c.count));
    if (c.text) {
      EXPECT_STREQ(c.text, dst);
    } else {
      EXPECT_EQ(std::string(16, 'x'), std::string(dst, 16));
    }
    // Nothing past the destination's size is touched.
    for (size_t i = c.dstSize; i < sizeof(dst) && c.dst; ++i) ASSERT_EQ('x', dst[i]) << i;
  }
}

TEST(SecureCrt, SnprintfSLimitsToCountOrSizeAndReportsTheFullLength) {
  struct Case {
    const char* name;
    size_t size;
    size_t count;
    const char* text;
  };
  // The text holds at most the smaller of count and size - 1 characters: size 4 with count 10
  // leaves "42-". The result is 9, the length of "42-abcdef", in every row, so callers must
  // compare it with their limits to notice a cut.
  const Case kCases[] = {
      {"room", 16, _TRUNCATE, "42-abcdef"},
      {"size cuts", 4, _TRUNCATE, "42-"},
      {"count cuts", 16, 3, "42-"},
      {"count past size", 4, 10, "42-"},
      {"count 0", 16, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    char buffer[32];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(9, _snprintf_s(buffer, c.size, c.count, "%d-%s", 42, "abcdef"));
    EXPECT_STREQ(c.text, buffer);
    for (size_t i = c.size; i < sizeof(buffer); ++i) ASSERT_EQ('x', buffer[i]) << i;
  }
  // With no buffer and size 0 the call only measures.
  EXPECT_EQ(9, _snprintf_s(nullptr, 0, _TRUNCATE, "%d-%s", 42, "abcdef"));
}

TEST(SecureCrt, ControlfpMasksAndLeavesTheFloatingPointStateAlone) {
  struct Case {
    unsigned value, mask, result;
  };
  // The result is simply value & mask, with no state remembered between calls: the third row drops
  // the rounding bits because the mask covers precision alone, and a zero mask gives 0.
  const Case kCases[] = {{_PC_24, _MCW_PC, _PC_24},
                         {_RC_CHOP, _MCW_RC, _RC_CHOP},
                         {_PC_24 | _RC_CHOP, _MCW_PC, _PC_24},
                         {0xFFFFFFFFu, _MCW_EM, _MCW_EM},
                         {_PC_53, 0, 0}};
  const int rounding = fegetround();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(c.result, _controlfp(c.value, c.mask));
    // The _RC_CHOP row would switch the thread to rounding toward zero if the call reached the
    // real floating-point state.
    EXPECT_EQ(rounding, fegetround());
  }
}

// ---- Character stepping ----

TEST(CharStepping, StepsOneByteInEveryCodePage) {
  const char text[] = "a\x81\x41";  // a lead byte of a double-byte page steps alone here
  for (WORD codePage : {static_cast<WORD>(CP_ACP), static_cast<WORD>(949), static_cast<WORD>(CP_UTF8)}) {
    SCOPED_TRACE(codePage);
    EXPECT_EQ(text + 1, CharNextExA(codePage, text, 0));
    // Code page 949 is double-byte, so a step that honoured lead bytes would take 0x81 and 0x41
    // together and land on text + 3.
    EXPECT_EQ(text + 2, CharNextExA(codePage, text + 1, 0));
    EXPECT_EQ(text + 3, CharNextExA(codePage, text + 2, 0));
    EXPECT_EQ(text + 3, CharNextExA(codePage, text + 3, 0)) << "the terminator is not stepped over";
    EXPECT_EQ(text + 2, CharPrevExA(codePage, text, text + 3, 0));
    EXPECT_EQ(text, CharPrevExA(codePage, text, text + 1, 0));
    // Stepping back from the start stays at the start, so a backward loop must test for the start
    // itself rather than wait for the pointer to pass it.
    EXPECT_EQ(text, CharPrevExA(codePage, text, text, 0));
  }
  EXPECT_EQ(0, lstrlenA(nullptr));
  EXPECT_EQ(3, lstrlenA(text));
}

}  // namespace
