#include "NerimCrash.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "NerimMainIOS.h"

namespace {

constexpr int kHandledSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxFrames = 48;

// Filled once by SetVornExceptionHandler, read by the handler.
struct sigaction s_oldActions[NSIG];
// Seconds east of UTC when the handler was installed: the handler cannot call localtime.
std::atomic<long> s_utcOffset{0};

// The platform layer's log shim of this file: everything it logs is part of a crash report.
__attribute__((format(printf, 3, 4))) int __android_log_print(int, const char*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  NerimIOS_LogVPrint(7, "ZibarMobil", format, args);
  va_end(args);
  return 1;
}

// A fixed-size text built without the C library's formatting, so it may run in a signal handler.
// Output that does not fit is cut.
template <size_t N>
class SafeText {
 public:
  const char* c_str() const { return text_; }
  size_t size() const { return size_; }

  SafeText& Add(const char* s) {
    if (s) {
      while (*s) Put(*s++);
    }
    return *this;
  }
  SafeText& Add(char c) {
    Put(c);
    return *this;
  }
  // Decimal, zero-padded to minWidth digits, like "%0*d".
  SafeText& Decimal(long long value, int minWidth = 1) {
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
    if (value < 0) Put('-');
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    for (int pad = n; pad < minWidth; ++pad) Put('0');
    while (n > 0) Put(digits[--n]);
    return *this;
  }
  // Lower-case hexadecimal without leading zeros, like "%zx".
  SafeText& Hex(uintptr_t value) {
    char digits[2 * sizeof value];
    int n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    while (n > 0) Put(digits[--n]);
    return *this;
  }
  // Ends the text with a newline, in place of its last character when it is full.
  SafeText& EndLine() {
    if (size_ + 1 >= N) size_ = N - 2;
    text_[size_++] = '\n';
    text_[size_] = 0;
    return *this;
  }
  // Like the C library's "%p": "(nil)" for null, else "0x" and the hexadecimal.
  SafeText& Pointer(const void* p) {
    if (!p) return Add("(nil)");
    return Add("0x").Hex(reinterpret_cast<uintptr_t>(p));
  }

 private:
  void Put(char c) {
    if (size_ + 1 < N) {
      text_[size_++] = c;
      text_[size_] = 0;
    }
  }

  char text_[N] = {0};
  size_t size_ = 0;
};

// ---- Frames --------------------------------------------------------------------------------

struct Frames {
  uintptr_t pcs[kMaxFrames];
  int count = 0;
  int visited = 0;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* arg) {
  Frames* frames = static_cast<Frames*>(arg);
  // A broken stack can make the unwinder go round without end; zero addresses are skipped.
  if (++frames->visited > 16 * kMaxFrames) return _URC_END_OF_STACK;
  uintptr_t pc = _Unwind_GetIP(context);
  if (pc == 0) return _URC_NO_REASON;
  frames->pcs[frames->count++] = pc;
  return frames->count >= kMaxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

using FrameLine = SafeText<1024>;

void FormatFrame(FrameLine& line, int index, uintptr_t pc) {
  line.Add("  #").Decimal(index, 2).Add(' ');
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(pc), &info) && info.dli_fname) {
    line.Add(info.dli_fname)
        .Add("+0x")
        .Hex(pc - reinterpret_cast<uintptr_t>(info.dli_fbase))
        .Add(' ')
        .Add(info.dli_sname ? info.dli_sname : "");
  } else {
    line.Pointer(reinterpret_cast<void*>(pc));
  }
}

// ---- Signal-safe log line ------------------------------------------------------------------

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

int CrashDescriptor() {
  int fd = NerimIOS_LogFileDescriptor();
  return fd < 0 ? STDERR_FILENO : fd;  // before the game log exists
}

// A line that another thread was writing when the process crashed may be cut short; the report
// starts on a line of its own.
void StartOnNewLine(int fd) {
  struct stat info {};
  char last = '\n';
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
    WriteAll(fd, "\n", 1);
}

// One log line in the game log's format, written with write(2) straight to the log file: no
// lock, no allocation, no stdio, so a crash inside the log writer itself is still reported.
// The system log is not signal-safe and is left out here.
void WriteCrashLine(const char* text) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  long long local = static_cast<long long>(now.tv_sec) + s_utcOffset.load(std::memory_order_relaxed);
  long long day = ((local % 86400) + 86400) % 86400;
  SafeText<1200> line;
  line.Decimal(day / 3600, 2)
      .Add(':')
      .Decimal(day / 60 % 60, 2)
      .Add(':')
      .Decimal(day % 60, 2)
      .Add('.')
      .Decimal(now.tv_nsec / 1000000, 3)
      .Add(" F/ZibarMobil: ")
      .Add(text)
      .EndLine();
  WriteAll(CrashDescriptor(), line.c_str(), line.size());
}

void LogBacktrace(const char* message, bool inSignalHandler) {
  Frames frames;
  _Unwind_Backtrace(CollectFrame, &frames);
  if (inSignalHandler) {
    StartOnNewLine(CrashDescriptor());
    WriteCrashLine(message);
  } else {
    __android_log_print(7, "ZibarMobil", "%s", message);
  }
  for (int i = 0; i < frames.count; ++i) {
    FrameLine line;
    FormatFrame(line, i, frames.pcs[i]);
    if (inSignalHandler) {
      WriteCrashLine(line.c_str());
    } else {
      __android_log_print(7, "ZibarMobil", "%s", line.c_str());
    }
  }
}

void CrashHandler(int signal, siginfo_t* info, void*) {
  const int savedErrno = errno;
  // Only a fault raised by the kernel carries an address; a sent signal's fields mean other things.
  const void* address = nullptr;
  if (info && info->si_code > 0 && signal != SIGABRT) address = info->si_addr;
  SafeText<64> message;
  message.Add("COKME sinyal=").Decimal(signal).Add(" adres=").Pointer(address);
  LogBacktrace(message.c_str(), true);

  // The old action takes the signal again once this handler returns: the default one ends the
  // process with the same signal.
  sigaction(signal, &s_oldActions[signal], nullptr);
  raise(signal);
  errno = savedErrno;
}

bool IsOurs(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == CrashHandler;
}

}  // namespace

extern "C" {

void SetVornExceptionHandler(void) {
  // First uses resolve lazily bound functions and load the unwinder's tables; do them here,
  // outside any signal.
  Frames warm;
  _Unwind_Backtrace(CollectFrame, &warm);
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&SetVornExceptionHandler), &info);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (write(-1, "", 0) < 0) errno = 0;

  time_t seconds = now.tv_sec;
  tm local{};
  if (localtime_r(&seconds, &local)) s_utcOffset.store(local.tm_gmtoff, std::memory_order_relaxed);

  struct sigaction action {};
  action.sa_sigaction = CrashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int signal : kHandledSignals) {
    struct sigaction old {};
    if (sigaction(signal, &action, &old) != 0) continue;
    // Installed twice, the handler must not save itself as the old action: it would then take
    // its own re-raised signal without end.
    if (!IsOurs(old)) s_oldActions[signal] = old;
  }
}

void ZibarLogBacktrace(const char* message) {
  LogBacktrace(message ? message : "", false);
}

}  // extern "C"
