#include "NerimCrash.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "NerimHost.h"
#include "NerimMainIOS.h"

namespace {

constexpr int kHandledSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxFrames = 48;
// The helper that resolves the frames of a crash gets this long before the report goes on
// without it (it may hang on a lock another thread held when the process crashed).
constexpr int kHelperMs = 3000;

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

void WriteAllToCrashLog(int fd, const char* data, size_t size) {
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
    WriteAllToCrashLog(fd, "\n", 1);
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
  WriteAllToCrashLog(CrashDescriptor(), line.c_str(), line.size());
}

// Outside a signal: every line through the log writer (file and system log).
void LogBacktrace(const char* message) {
  Frames frames;
  _Unwind_Backtrace(CollectFrame, &frames);
  __android_log_print(7, "ZibarMobil", "%s", message);
  for (int i = 0; i < frames.count; ++i) {
    FrameLine line;
    FormatFrame(line, i, frames.pcs[i]);
    __android_log_print(7, "ZibarMobil", "%s", line.c_str());
  }
}

// The interrupted code's instruction address, 0 when the context does not tell.
uintptr_t InterruptedPc(const void* context) {
  if (!context) return 0;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
  return 0;
#endif
}

// The helper process: a copy of the crashed process with only the crashing thread, so the
// unwinder and the loader's symbol lookup, neither of them safe in a signal handler, run
// outside it. It hands the frame lines back through the pipe, one per line.
[[noreturn]] void ResolveFramesInHelper(int out) {
  alarm(kHelperMs / 1000 + 1);  // a lock that never comes free ends the helper, not the report
  Frames frames;
  _Unwind_Backtrace(CollectFrame, &frames);
  for (int i = 0; i < frames.count; ++i) {
    FrameLine line;
    FormatFrame(line, i, frames.pcs[i]);
    line.EndLine();
    WriteAllToCrashLog(out, line.c_str(), line.size());
  }
  _exit(0);
}

// Milliseconds of the monotonic clock.
long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The frames of the crashing thread, written from the handler with nothing but async-signal-safe
// calls: a forked helper resolves them; the handler copies its lines into the log. When the
// helper gives nothing, the raw address of the interrupted code stands for them.
void WriteCrashFrames(const void* context) {
  int lines = 0;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) == 0) {
    // A raw fork: no fork handlers run in a process that may be in the middle of anything.
    const long pid = syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0);
    if (pid == 0) {
      close(pipeFds[0]);
      ResolveFramesInHelper(pipeFds[1]);
    }
    close(pipeFds[1]);
    if (pid > 0) {
      char pending[sizeof(FrameLine)];
      size_t have = 0;
      const long long deadline = NowMs() + kHelperMs;
      for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0) break;
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t n = read(pipeFds[0], pending + have, sizeof pending - 1 - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the helper is done
        have += static_cast<size_t>(n);
        // Every whole line goes to the log as it comes.
        size_t start = 0;
        for (size_t i = 0; i < have; ++i) {
          if (pending[i] != '\n') continue;
          pending[i] = 0;
          WriteCrashLine(pending + start);
          ++lines;
          start = i + 1;
        }
        for (size_t i = start; i < have; ++i) pending[i - start] = pending[i];
        have -= start;
        if (have == sizeof pending - 1) have = 0;  // no line is that long: drop it
      }
      kill(static_cast<pid_t>(pid), SIGKILL);
      while (waitpid(static_cast<pid_t>(pid), nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    close(pipeFds[0]);
  }
  if (lines == 0) {
    FrameLine line;
    line.Add("  #").Decimal(0, 2).Add(' ').Pointer(reinterpret_cast<void*>(InterruptedPc(context)));
    WriteCrashLine(line.c_str());
  }
}

void CrashHandler(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  // Only a fault raised by the kernel carries an address; a sent signal's fields mean other things.
  const void* address = nullptr;
  if (info && info->si_code > 0 && signal != SIGABRT) address = info->si_addr;
  SafeText<64> message;
  message.Add("COKME sinyal=").Decimal(signal).Add(" adres=").Pointer(address);
  StartOnNewLine(CrashDescriptor());
  WriteCrashLine(message.c_str());
  // A short line for the system log, through its socket (the log writer is not signal-safe).
  nerim::host::SystemLogFromSignal("ZibarMobil", message.c_str());
  WriteCrashFrames(context);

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
  // The calls of the crash path get bound here too, not first inside a signal.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) == 0) {
    pollfd p{fds[0], POLLIN, 0};
    poll(&p, 1, 0);
    close(fds[0]);
    close(fds[1]);
  }
  waitpid(-1 - static_cast<pid_t>(getpid()), nullptr, WNOHANG);  // a group that has no children
  kill(getpid(), 0);
  nerim::host::PrepareSystemLogFromSignal();
  errno = 0;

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
  LogBacktrace(message ? message : "");
}

}  // extern "C"
