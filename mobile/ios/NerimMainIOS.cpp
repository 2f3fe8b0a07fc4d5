#include "NerimMainIOS.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "IOSBridge.h"
#include "NerimHost.h"
#include "NerimUpcalls.h"
#include "ZibarPlatformIOS.h"

// The embedded CPython 2.7's start-up flags (set before WinMain starts the interpreter).
extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

// ---- Log writer ----------------------------------------------------------------------------

// Guards g_logFile and every write to it. Plain, not recursive; the writer takes no other lock.
std::mutex g_logLock;
FILE* g_logFile = nullptr;     // guarded by g_logLock; never closed
std::atomic<int> g_logFd{-1};  // g_logFile's descriptor, for the crash handler (which takes no lock)

char LevelLetter(int level) {
  static const char kLetters[] = "VDIWEF";
  return level >= 2 && level <= 7 ? kLetters[level - 2] : '?';
}

// ---- Start state ---------------------------------------------------------------------------

constexpr size_t kGameThreadStack = 16u * 1024 * 1024;
constexpr int kLogChunk = 1024;
// How long the game thread waits at its end for the log thread to write out what is in the pipe.
constexpr int kLogDrainTimeoutMs = 2000;

std::atomic<bool> g_started{false};

// How the process ends, settled once by whichever comes first: the game's end (its exit line's
// status in g_endStatus) or the lost display.
enum ProcessEnd : int { kEndOpen, kEndGameEnded, kEndDisplayLost };
std::atomic<int> g_end{kEndOpen};
std::atomic<int> g_endStatus{0};  // written before g_end becomes kEndGameEnded
std::string g_dataDir;  // written once by NerimIOS_StartGame before any thread reads it
bool g_inDataDir = false;  // the working directory is the data directory; written before the game thread
int logPipe[2] = {-1, -1};

// The log thread's side of the pipe. The thread reads and writes out each chunk under `lock`, so
// a holder of `lock` that sees the pipe empty knows every byte written before is in the log. Never
// destroyed: the thread runs until the process is gone, and an exit() writes lines of its own while
// the statics go.
struct LogReader {
  std::mutex lock;
  std::condition_variable progress;  // a chunk was written out, or the input ended
  std::string pending;               // guarded by lock: the line without its newline yet
  bool running = false;              // guarded by lock
};
LogReader& g_reader = *new LogReader;

void WritePendingLine() {  // g_reader.lock held
  NerimIOS_LogWrite(4, "NerimGame", g_reader.pending.c_str());
  g_reader.pending.clear();
}

void AppendChunk(const char* data, size_t size) {  // g_reader.lock held
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      WritePendingLine();
      continue;
    }
    // A run without a newline is written in pieces rather than kept without limit.
    if (g_reader.pending.size() >= static_cast<size_t>(kNerimMaxPendingLine)) WritePendingLine();
    g_reader.pending.push_back(data[i]);
  }
}

void* logThread(void*) {
  NerimIOS_EnsureSignalStack();
  nerim::host::SetCurrentThreadName("NerimLog");
  const int fd = logPipe[0];
  char chunk[kLogChunk];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    std::lock_guard<std::mutex> hold(g_reader.lock);
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    AppendChunk(chunk, static_cast<size_t>(n));
    g_reader.progress.notify_all();
  }
  // End of input: a last line without a newline is still written.
  std::lock_guard<std::mutex> hold(g_reader.lock);
  if (!g_reader.pending.empty()) WritePendingLine();
  g_reader.running = false;
  g_reader.progress.notify_all();
  return nullptr;
}

// Waits (bounded) until the log thread has written out everything that is in the pipe, and
// writes a last unfinished line too: the process ends right after the game thread.
void DrainLogPipe() {
  std::unique_lock<std::mutex> hold(g_reader.lock);
  if (!g_reader.running) return;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLogDrainTimeoutMs);
  for (;;) {
    int waiting = 0;
    if (ioctl(logPipe[0], FIONREAD, &waiting) != 0 || waiting <= 0 || !g_reader.running) break;
    if (g_reader.progress.wait_until(hold, deadline) == std::cv_status::timeout) break;
  }
  if (!g_reader.pending.empty()) WritePendingLine();
}

// Standard output and standard error go into a pipe that the log thread turns into log lines.
// The thread is started before the descriptors are replaced: without a reader the first 64 KiB
// of output would block every writer.
void CaptureStandardStreams() {
  if (pipe(logPipe) != 0) {
    int err = errno;
    __android_log_print_ios(6, nullptr, "NERIM_CLIENT_LOG_PIPE_FALHOU errno=%d (%s)", err,
                            std::strerror(err));
    return;
  }
  fcntl(logPipe[0], F_SETFD, FD_CLOEXEC);
  fcntl(logPipe[1], F_SETFD, FD_CLOEXEC);
  fcntl(logPipe[0], F_SETFL, fcntl(logPipe[0], F_GETFL) | O_NONBLOCK);
  {
    std::lock_guard<std::mutex> hold(g_reader.lock);
    g_reader.running = true;
  }
  pthread_t thread;
  int err = pthread_create(&thread, nullptr, logThread, nullptr);
  if (err != 0) {
    {
      std::lock_guard<std::mutex> hold(g_reader.lock);
      g_reader.running = false;
    }
    close(logPipe[0]);
    close(logPipe[1]);
    logPipe[0] = logPipe[1] = -1;
    __android_log_print_ios(6, nullptr, "NERIM_CLIENT_LOG_PIPE_FALHOU errno=%d (%s)", err,
                            std::strerror(err));
    return;
  }
  pthread_detach(thread);
  dup2(logPipe[1], STDOUT_FILENO);
  dup2(logPipe[1], STDERR_FILENO);
}

void FitResolution(const char* dir, int screenWidth, int screenHeight, bool makeMissing);

void* gameThread(void*) {
  nerim::host::SetCurrentThreadName("NerimGame");
  NerimIOS_EnsureSignalStack();

  ZibarPlatform_Init();
  if (ZibarPlatform_IsDestroyRequested()) return nullptr;

  const int width = ZibarPlatform_GetScreenWidth();
  const int height = ZibarPlatform_GetScreenHeight();
  // No settings file is made outside the data directory.
  if (width > 0 && height > 0) FitResolution(".", width, height, g_inDataDir);

  Py_NoSiteFlag = 1;
  Py_IgnoreEnvironmentFlag = 1;
  char commandLine[1] = {0};
  const int result = WinMain(nullptr, nullptr, commandLine, 1);

  // The exit line gives the status the process ends with: a game that ended because its display
  // was lost ends with the lost display's.
  g_endStatus.store(result);
  int open = kEndOpen;
  g_end.compare_exchange_strong(open, kEndGameEnded);
  const int code = NerimIOS_ExitStatus(result);

  // What the engine wrote last is in the log before its exit line, and before the shell ends
  // the process.
  std::fflush(stdout);
  std::fflush(stderr);
  DrainLogPipe();
  __android_log_print_ios(4, nullptr, "NERIM_CLIENT_EXIT code=%d", code);
  IOSBridge_GameExited(code);
  return nullptr;
}

// ---- Resolution fit ------------------------------------------------------------------------

// A decimal number with an optional sign; parsing stops at the first other character.
// Out-of-range values saturate.
int ParseDecimal(const char* p, const char* end) {
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  long long value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(value > INT_MAX ? INT_MAX : value);
}

// The value after a settings key: blanks and tabs skipped, 0 when no digits follow.
int SettingValue(const std::string& line, size_t keyLength) {
  const char* p = line.data() + keyLength;
  const char* end = line.data() + line.size();
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  return ParseDecimal(p, end);
}

// One decimal integer (leading white space skipped); 0 when the file is missing or holds none.
int ReadUiHeight(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  int c;
  while ((c = std::fgetc(f)) != EOF && (c == ' ' || (c >= '\t' && c <= '\r'))) {
  }
  bool negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = std::fgetc(f);
  }
  long long value = 0;
  for (; c != EOF && c >= '0' && c <= '9'; c = std::fgetc(f)) {
    if (value <= INT_MAX) value = value * 10 + (c - '0');
  }
  std::fclose(f);
  if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file through a temporary file in the same directory, so a failed write leaves
// the old settings whole. Returns 0, or the errno of the step that failed.
int ReplaceFile(const std::string& path, const std::string& bytes, mode_t mode) {
  const std::string temporary = path + ".tmp";
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  fchmod(fd, mode);
  int err = 0;
  if (!WriteAll(fd, bytes.data(), bytes.size()) || fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) unlink(temporary.c_str());
  return err;
}

// The client settings' screen size when the game finds no settings file.
constexpr int kDefaultSettingsWidth = 1024;
constexpr int kDefaultSettingsHeight = 768;

// The fit of dir/"ravok2.cfg". Without the file (a first launch), makeMissing fits the size the game
// would take and writes it as the file's WIDTH and HEIGHT lines (the game writes the rest when it
// ends); anything else that cannot be read is left alone.
void FitResolution(const char* dir, int screenWidth, int screenHeight, bool makeMissing) {
  if (screenWidth <= 0 || screenHeight <= 0) return;
  const std::string base = dir ? dir : ".";
  const std::string path = base + "/ravok2.cfg";

  std::vector<std::string> lines;
  int oldWidth = 0;
  int oldHeight = 0;
  mode_t mode = 0644;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    struct stat info {};
    if (fstat(fileno(in), &info) == 0) mode = info.st_mode & 07777;
    char* raw = nullptr;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&raw, &capacity, in)) > 0) {
      std::string line(raw, static_cast<size_t>(length));
      if (line.back() == '\n') line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.starts_with("HEIGHT")) oldHeight = SettingValue(line, 6);
      if (line.starts_with("WIDTH")) oldWidth = SettingValue(line, 5);
      lines.push_back(std::move(line));
    }
    std::free(raw);
    std::fclose(in);
  } else {
    struct stat there {};
    // A dangling link or a file that cannot be opened is not a missing file.
    if (errno != ENOENT || !makeMissing || lstat(path.c_str(), &there) == 0) return;
    lines = {"WIDTH", "HEIGHT"};
    oldWidth = kDefaultSettingsWidth;
    oldHeight = kDefaultSettingsHeight;
  }

  const int wished = ReadUiHeight(base + "/nerim-ui-height");
  const int newHeight = wished >= 480 && wished <= screenHeight ? wished : oldHeight;
  if (newHeight <= 0) return;
  // Rounded up to an even width; unsigned 32-bit like the settings' own arithmetic.
  const uint32_t quotient = static_cast<uint32_t>(newHeight) * static_cast<uint32_t>(screenWidth) /
                            static_cast<uint32_t>(screenHeight);
  const int newWidth = static_cast<int>((quotient + 1u) & 0x7FFFFFFEu);
  if (newWidth == oldWidth && newHeight == oldHeight) return;

  std::string bytes;
  for (const std::string& line : lines) {
    if (line.starts_with("WIDTH")) {
      bytes += "WIDTH\t\t\t\t\t\t" + std::to_string(newWidth);
    } else if (line.starts_with("HEIGHT")) {
      bytes += "HEIGHT\t\t\t\t\t\t" + std::to_string(newHeight);
    } else {
      bytes += line;
    }
    bytes += "\r\n";
  }
  if (int err = ReplaceFile(path, bytes, mode)) {
    __android_log_print_ios(6, nullptr, "NERIM_CLIENT_ASPECT_FALHOU path=%s errno=%d (%s)", path.c_str(), err,
                            std::strerror(err));
    return;
  }
  __android_log_print_ios(4, nullptr, "NERIM_CLIENT_ASPECT screen=%dx%d resolution=%dx%d (was %dx%d)",
                          screenWidth, screenHeight, newWidth, newHeight, oldWidth, oldHeight);
}

}  // namespace

// ---- Log writer ----------------------------------------------------------------------------

extern "C" {

void NerimIOS_OpenLogFile(const char* path) {
  if (!path) return;
  std::lock_guard<std::mutex> hold(g_logLock);
  if (g_logFile) return;
  const std::string previous = std::string(path) + ".anterior";
  std::rename(path, previous.c_str());
  // Readable too: the crash handler looks at the last byte to start its report on a new line.
  g_logFile = std::fopen(path, "w+");
  if (!g_logFile) return;
  fcntl(fileno(g_logFile), F_SETFD, FD_CLOEXEC);
  g_logFd.store(fileno(g_logFile), std::memory_order_release);
}

int NerimIOS_LogWrite(int level, const char* tag, const char* text) {
  if (!tag) tag = "";
  if (!text) text = "";
  if (std::strncmp(text, "importing from ", 15) == 0) return 1;

  nerim::host::SystemLog(level > 5, tag, text);

  std::lock_guard<std::mutex> hold(g_logLock);
  if (g_logFile) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    std::fprintf(g_logFile, "%02d:%02d:%02d.%03d %c/%s: %s\n", local.tm_hour, local.tm_min, local.tm_sec,
                 static_cast<int>(now.tv_nsec / 1000000), LevelLetter(level), tag, text);
    std::fflush(g_logFile);
  }
  return 1;
}

int NerimIOS_LogVPrint(int level, const char* tag, const char* format, va_list args) {
  char buffer[2048];
  buffer[0] = 0;
  if (format) std::vsnprintf(buffer, sizeof buffer, format, args);
  return NerimIOS_LogWrite(level, tag, buffer);
}

int __android_log_print_ios(int level, const char*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  NerimIOS_LogVPrint(level, "NerimClient", format, args);
  va_end(args);
  return 1;
}

// ---- Start ---------------------------------------------------------------------------------

void NerimIOS_StartGame(const char* dataDir) {
  const char* dir = dataDir ? dataDir : ".";
  // A second start would run a second engine in the same process.
  if (g_started.exchange(true)) {
    __android_log_print_ios(5, nullptr, "NERIM_CLIENT_START_REPETIDO path=%s (ignorado)", dir);
    return;
  }
  g_dataDir = dir;

  const std::string logPath = g_dataDir + "/nerim-ios.log";
  NerimIOS_OpenLogFile(logPath.c_str());
  const int logErr = errno;

  std::fflush(stdout);
  std::fflush(stderr);
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  CaptureStandardStreams();

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  __android_log_print_ios(4, nullptr, "NERIM_CLIENT_START build=%s %s (iOS)", __DATE__, __TIME__);
  if (NerimIOS_LogFileDescriptor() < 0) {
    __android_log_print_ios(6, nullptr, "NERIM_CLIENT_LOG_FALHOU path=%s errno=%d (%s)", logPath.c_str(),
                            logErr, std::strerror(logErr));
  }
  NerimIOS_SetDataPath(g_dataDir.c_str());

  g_inDataDir = chdir(g_dataDir.c_str()) == 0;
  if (!g_inDataDir) {
    __android_log_print_ios(6, nullptr, "NERIM_CLIENT_DATA_MISSING path=%s", g_dataDir.c_str());
  }
  ZibarGdi_SetFontDirectory((g_dataDir + "/fonts").c_str());
  __android_log_print_ios(4, nullptr, "NERIM_CLIENT_DATA path=%s", g_dataDir.c_str());

  if (DIR* pack = opendir("pack")) {
    closedir(pack);
    __android_log_print_ios(4, nullptr, "NERIM_CLIENT_PACK_DIR ok=1");
  } else {
    int err = errno;
    __android_log_print_ios(6, nullptr, "NERIM_CLIENT_PACK_DIR ok=0 errno=%d (%s)", err, std::strerror(err));
  }

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kGameThreadStack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int err = pthread_create(&thread, &attributes, gameThread, nullptr);
  pthread_attr_destroy(&attributes);
  if (err != 0) {
    __android_log_print_ios(6, nullptr, "NERIM_CLIENT_THREAD_FALHOU errno=%d (%s)", err, std::strerror(err));
  }
}

}  // extern "C"

void NerimIOS_DisplayLost() {
  int open = kEndOpen;
  g_end.compare_exchange_strong(open, kEndDisplayLost);
}

int NerimIOS_ExitStatus(int code) {
  switch (g_end.load()) {
    case kEndDisplayLost:
      return kNerimExitDisplayLost;
    case kEndGameEnded:
      return g_endStatus.load();
    default:
      return code;
  }
}

void NerimIOS_FlushLog() {
  std::fflush(stdout);
  std::fflush(stderr);
  DrainLogPipe();
}

int NerimIOS_LogFileDescriptor() {
  return g_logFd.load(std::memory_order_acquire);
}

// ---- Resolution fit ------------------------------------------------------------------------

void NerimIOS_FitResolution(const char* dir, int screenWidth, int screenHeight) {
  FitResolution(dir, screenWidth, screenHeight, true);
}

// ---- Alternate signal stacks ---------------------------------------------------------------

namespace {

constexpr size_t kSignalStackSize = 64 * 1024;

// This thread's alternate signal stack, released when the thread ends (never while it lives).
struct SignalStack {
  bool checked = false;
  void* mapping = nullptr;  // guard page + stack
  size_t mappingSize = 0;
  stack_t previous{};  // what the thread had before (restored at its end)

  ~SignalStack() {
    if (!mapping) return;
    stack_t current{};
    char* stackBase = static_cast<char*>(mapping) + (mappingSize - kSignalStackSize);
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == stackBase) {
      if (previous.ss_flags & SS_DISABLE) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
      } else {
        previous.ss_flags = 0;
        sigaltstack(&previous, nullptr);
      }
    }
    munmap(mapping, mappingSize);
  }
};

thread_local SignalStack t_signalStack;

}  // namespace

void NerimIOS_EnsureSignalStack() {
  SignalStack& s = t_signalStack;
  if (s.checked) return;
  s.checked = true;
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0) return;
  // A big enough stack that someone else gave the thread is kept.
  if (!(current.ss_flags & SS_DISABLE) && current.ss_size >= kSignalStackSize) return;

  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = kSignalStackSize + page;
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return;
  mprotect(mapping, page, PROT_NONE);  // an overflow of the handler faults instead of corrupting memory
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(mapping) + page;
  stack.ss_size = kSignalStackSize;
  stack.ss_flags = 0;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(mapping, size);
    return;
  }
  s.mapping = mapping;
  s.mappingSize = size;
  s.previous = current;
}
