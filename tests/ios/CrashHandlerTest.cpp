// The crash handler and backtraces: each crash runs in a child that dies of it; the parent reads
// the game log the child left.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LogCapture.h"
#include "NerimCrash.h"
#include "NerimHost.h"
#include "NerimMainIOS.h"
#include "TempDir.h"

namespace {

using nerim::test::ChildResult;
using nerim::test::GameLogLine;
using nerim::test::TempDir;

volatile uintptr_t g_badAddress = 0;  // read at run time, so no compiler sees the fault coming

__attribute__((noinline, no_sanitize("address", "undefined"))) void Touch(uintptr_t address) {
  *reinterpret_cast<volatile int*>(address) = 1;
}

volatile bool g_forever = true;

__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  if (!g_forever) return frame[0];
  return Recurse(depth + 1) + frame[0];
}

void* OverflowWithSignalStack(void*) {
  NerimIOS_EnsureSignalStack();
  Recurse(0);
  return nullptr;
}

void* OverflowWithoutSignalStack(void*) {
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  Recurse(0);
  return nullptr;
}

__attribute__((noinline)) int Deep(int depth, const std::function<void()>& atBottom) {
  if (depth == 0) {
    atBottom();
    return 0;
  }
  volatile int keep = depth;
  return Deep(depth - 1, atBottom) + keep;
}

// A run-time sanitizer may have installed its own handlers; the crash handler must find the
// default actions as the old ones, so the process dies of the signal itself.
void DefaultActions() {
  for (int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) signal(s, SIG_DFL);
}

// Runs a crashing body in a child with the game log open and the handler installed.
ChildResult Crash(const TempDir& dir, const std::function<void()>& body, bool install = true) {
  const std::string path = dir.file("nerim-ios.log");
  return nerim::test::RunInChild([&] {
    DefaultActions();
    NerimIOS_OpenLogFile(path.c_str());
    if (install) SetVornExceptionHandler();
    body();
    return 0;
  });
}

const std::regex kFrame(R"(  #(\d\d) (\S.*\+0x[0-9a-f]+ .*|0x[0-9a-f]+))");

// The report's frame lines: numbered from 0, at most 48, in one of the two forms.
void ExpectFrames(const std::vector<GameLogLine>& lines, size_t first) {
  ASSERT_GT(lines.size(), first);
  EXPECT_LE(lines.size() - first, 48u);
  bool resolved = false;
  for (size_t i = first; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i].text, m, kFrame)) << lines[i].raw;
    EXPECT_EQ(std::stoi(m[1]), static_cast<int>(i - first));
    resolved = resolved || lines[i].text.find("+0x") != std::string::npos;
  }
  EXPECT_TRUE(resolved) << "no frame resolved to an image";
}

std::string PointerText(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

TEST(CrashHandlerTest, CrashesAreReportedAndTheProcessDiesOfTheSignal) {
  const long page = sysconf(_SC_PAGESIZE);
  void* guarded = mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(guarded, MAP_FAILED);
  const uintptr_t guardedAddress = reinterpret_cast<uintptr_t>(guarded) + 8;

  struct Case {
    const char* name;
    std::function<void()> crash;
    int signal;
    std::string address;  // as "%p" prints it
  };
  const Case kCases[] = {
      {"null dereference", [] { Touch(g_badAddress); }, SIGSEGV, PointerText(nullptr)},
      {"protected page", [&] { Touch(guardedAddress); }, SIGSEGV,
       PointerText(reinterpret_cast<void*>(guardedAddress))},
      {"abort", [] { abort(); }, SIGABRT, "(nil)"},
      {"sent SIGBUS", [] { raise(SIGBUS); }, SIGBUS, "(nil)"},
      {"sent SIGFPE", [] { raise(SIGFPE); }, SIGFPE, "(nil)"},
      {"sent SIGILL", [] { raise(SIGILL); }, SIGILL, "(nil)"},
      {"handler installed twice",
       [] {
         SetVornExceptionHandler();
         Touch(g_badAddress);
       },
       SIGSEGV, "(nil)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ChildResult r = Crash(dir, c.crash);
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.signaled);
    EXPECT_EQ(r.signal, c.signal);

    std::vector<GameLogLine> lines = nerim::test::ParseGameLog(dir.read("nerim-ios.log"));
    ASSERT_FALSE(lines.empty());
    for (const GameLogLine& line : lines) {
      EXPECT_TRUE(line.wellFormed) << line.raw;
      EXPECT_EQ(line.level, 'F');
      EXPECT_EQ(line.tag, "ZibarMobil");
    }
    EXPECT_EQ(lines[0].text, "COKME sinyal=" + std::to_string(c.signal) + " adres=" + c.address);
    ExpectFrames(lines, 1);
  }
  munmap(guarded, page);
}

TEST(CrashHandlerTest, ReportCarriesTheLocalTime) {
  auto secondOfDay = [] {
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  };
  TempDir dir;
  const int before = secondOfDay();
  Crash(dir, [] { Touch(g_badAddress); });
  const int after = secondOfDay();
  std::vector<GameLogLine> lines = nerim::test::ParseGameLog(dir.read("nerim-ios.log"));
  ASSERT_FALSE(lines.empty());
  const int written = lines[0].hour * 3600 + lines[0].minute * 60 + lines[0].second;
  if (before <= after) {
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
  }
}

// A crash inside the log writer, while it holds the log lock and the file's own lock: the report
// takes neither, so it is written and the process still dies.
TEST(CrashHandlerTest, CrashInsideALogWriteIsStillReported) {
  TempDir dir;
  ChildResult r = Crash(dir, [] {
    nerim::test::LogCapture quiet;  // the system log must not see the bad tag first
    g_badAddress = 8;
    NerimIOS_LogWrite(4, reinterpret_cast<const char*>(g_badAddress), "texto");
  });
  EXPECT_FALSE(r.timedOut);
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGSEGV);
  const std::string log = dir.read("nerim-ios.log");
  EXPECT_NE(log.find(" F/ZibarMobil: COKME sinyal=11 adres=0x8\n"), std::string::npos) << log;
}

// A line cut short by the crash (written by another thread) does not swallow the report's first line.
TEST(CrashHandlerTest, ReportStartsOnALineOfItsOwn) {
  TempDir dir;
  ChildResult r = Crash(dir, [] {
    NerimIOS_LogWrite(4, "T", "inteira");
    const char partial[] = "12:00:00.000 I/T: corta";
    if (write(NerimIOS_LogFileDescriptor(), partial, sizeof partial - 1) < 0) return;
    Touch(g_badAddress);
  });
  EXPECT_TRUE(r.signaled);
  std::vector<GameLogLine> lines = nerim::test::ParseGameLog(dir.read("nerim-ios.log"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "inteira");
  EXPECT_EQ(lines[1].text, "corta");
  EXPECT_EQ(lines[2].text, "COKME sinyal=11 adres=(nil)");
  ExpectFrames(lines, 3);
}

// The crash line reaches the system log through its socket, never through the log writer's
// system-log path (not signal-safe); the frames go only to the file.
TEST(CrashHandlerTest, ReportSendsOneShortLineToTheSystemLogSocket) {
  TempDir dir;
  static int s_sinkFd = -1;
  s_sinkFd = open(dir.file("system.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(s_sinkFd, 0);
  const std::string socketPath = dir.file("log.sock");
  const int syslogSocket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(syslogSocket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(syslogSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  ChildResult r = Crash(dir, [&] {
    nerim::host::SetSystemLogSocket(socketPath.c_str());
    nerim::host::SetSystemLogSink([](bool, const char*, const char* text) {
      if (write(s_sinkFd, text, strlen(text)) < 0) return;
    });
    NerimIOS_LogWrite(4, "T", "antes");
    Touch(g_badAddress);
  });
  close(s_sinkFd);
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(dir.read("system.log"), "antes");
  EXPECT_NE(dir.read("nerim-ios.log").find("COKME sinyal=11"), std::string::npos);

  std::vector<std::string> datagrams;
  char buffer[1024];
  for (ssize_t n; (n = recv(syslogSocket, buffer, sizeof buffer, MSG_DONTWAIT)) >= 0;)
    datagrams.emplace_back(buffer, static_cast<size_t>(n));
  close(syslogSocket);
  ASSERT_EQ(datagrams.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      datagrams[0],
      std::regex(R"(<11>org\.nerim\.client\.game\[\d+\]: ZibarMobil: COKME sinyal=11 adres=\(nil\))")))
      << datagrams[0];
}

// Another thread holds the loader's lock (it is loading a library) when the process crashes:
// the symbol lookup that would wait for it runs in a helper, so the report still ends, with the
// raw address of the crash, and the process dies of the signal.
TEST(CrashHandlerTest, ReportEndsWhenTheLoaderIsBusyElsewhere) {
  TempDir dir;
  ChildResult r = Crash(dir, [] {
    int held[2];
    if (pipe(held) != 0) return;
    setenv("NERIM_LOADER_HELD_FD", std::to_string(held[1]).c_str(), 1);
    std::thread([] { dlopen(NERIM_LOADER_LOCK_HOLDER, RTLD_NOW); }).detach();
    char c;
    if (read(held[0], &c, 1) != 1) return;
    Touch(g_badAddress);
  });
  EXPECT_FALSE(r.timedOut) << "the handler waited for the loader";
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGSEGV);
  std::vector<GameLogLine> lines = nerim::test::ParseGameLog(dir.read("nerim-ios.log"));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "COKME sinyal=11 adres=(nil)");
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].wellFormed) << lines[i].raw;
    EXPECT_TRUE(std::regex_match(lines[i].text, kFrame)) << lines[i].raw;
  }
}

// A handler that was there before is restored and takes the re-raised signal.
TEST(CrashHandlerTest, PreviousHandlerRunsAfterTheReport) {
  TempDir dir;
  ChildResult r = Crash(
      dir,
      [] {
        signal(SIGSEGV, [](int) { _exit(42); });
        SetVornExceptionHandler();
        Touch(g_badAddress);
      },
      false);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exitCode, 42);
  EXPECT_NE(dir.read("nerim-ios.log").find("COKME sinyal=11 adres=(nil)"), std::string::npos);
}

// Before the game log exists the report goes to standard error, in the same line format.
TEST(CrashHandlerTest, WithoutGameLogTheReportGoesToStandardError) {
  TempDir dir;
  const std::string path = dir.file("stderr.txt");
  ChildResult r = nerim::test::RunInChild([&] {
    DefaultActions();
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, STDERR_FILENO);
    SetVornExceptionHandler();
    Touch(g_badAddress);
    return 0;
  });
  EXPECT_TRUE(r.signaled);
  std::vector<GameLogLine> lines = nerim::test::ParseGameLog(nerim::test::ReadFile(path));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].raw.substr(12), " F/ZibarMobil: COKME sinyal=11 adres=(nil)");
}

// A stack overflow leaves no stack for the handler: only a thread with an alternate signal stack
// gets its report written.
TEST(CrashHandlerTest, StackOverflowIsReportedOnTheAlternateStack) {
  struct Case {
    const char* name;
    bool alternateStack;
  };
  for (const Case& c : {Case{"with alternate stack", true}, Case{"without", false}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ChildResult r = Crash(dir, [&] {
      pthread_attr_t attributes;
      pthread_attr_init(&attributes);
      pthread_attr_setstacksize(&attributes, 512 * 1024);
      pthread_t thread;
      pthread_create(&thread, &attributes,
                     c.alternateStack ? OverflowWithSignalStack : OverflowWithoutSignalStack, nullptr);
      pthread_join(thread, nullptr);
    });
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(r.signaled);
    EXPECT_EQ(r.signal, SIGSEGV);
    const std::string log = dir.read("nerim-ios.log");
    if (c.alternateStack) {
      std::vector<GameLogLine> lines = nerim::test::ParseGameLog(log);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0].text.rfind("COKME sinyal=11 adres=0x", 0), 0u) << lines[0].raw;
      ExpectFrames(lines, 1);
      EXPECT_EQ(lines.size(), 49u);  // the overflowed stack is deeper than the report
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

TEST(CrashHandlerTest, SignalStackIsGivenOncePerThreadAndKept) {
  auto current = [] {
    stack_t s{};
    sigaltstack(nullptr, &s);
    return s;
  };
  std::vector<char> own(256 * 1024);
  stack_t first{}, second{}, kept{};
  // Each thread puts back what it had (a sanitizer may have given it a stack of its own).
  std::thread([&] {
    const stack_t original = current();
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, nullptr);
    NerimIOS_EnsureSignalStack();
    first = current();
    NerimIOS_EnsureSignalStack();
    second = current();
    if (!(original.ss_flags & SS_DISABLE)) sigaltstack(&original, nullptr);
  }).join();
  std::thread([&] {
    const stack_t original = current();
    stack_t ownStack{};
    ownStack.ss_sp = own.data();
    ownStack.ss_size = own.size();
    sigaltstack(&ownStack, nullptr);
    NerimIOS_EnsureSignalStack();
    kept = current();
    if (original.ss_flags & SS_DISABLE) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
    } else {
      sigaltstack(&original, nullptr);
    }
  }).join();

  EXPECT_FALSE(first.ss_flags & SS_DISABLE);
  EXPECT_GE(first.ss_size, 64u * 1024);
  EXPECT_EQ(second.ss_sp, first.ss_sp);
  EXPECT_EQ(kept.ss_sp, own.data());  // a big enough stack the thread already had is kept
}

TEST(CrashHandlerTest, BacktraceCalledNormallyGoesThroughTheLogWriter) {
  TempDir dir;
  nerim::test::LogCapture capture;
  bool ok = false;
  std::string bytes = nerim::test::RunWithGameLog(
      dir.path(),
      [&] {
        ZibarLogBacktrace("rota de teste");
        // Deeper than the report: it stops at 48 frames.
        Deep(80, [] { ZibarLogBacktrace("fundo"); });
        int errors = 0;
        for (const auto& line : capture.LinesWithTag("ZibarMobil")) errors += line.error;
        NerimIOS_LogWrite(4, "count", std::to_string(errors).c_str());
      },
      &ok);
  ASSERT_TRUE(ok);
  std::vector<GameLogLine> lines = nerim::test::ParseGameLog(bytes);
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines.back().tag, "count");
  const int systemErrors = std::stoi(lines.back().text);
  lines.pop_back();
  EXPECT_EQ(systemErrors, static_cast<int>(lines.size()));  // every line reached the system log too

  size_t deep = 0;
  while (deep < lines.size() && lines[deep].text != "fundo") ++deep;
  ASSERT_LT(deep, lines.size());
  std::vector<GameLogLine> first(lines.begin(), lines.begin() + static_cast<long>(deep));
  std::vector<GameLogLine> second(lines.begin() + static_cast<long>(deep), lines.end());
  for (const GameLogLine& line : lines) {
    EXPECT_EQ(line.level, 'F');
    EXPECT_EQ(line.tag, "ZibarMobil");
  }
  EXPECT_EQ(first[0].text, "rota de teste");
  ExpectFrames(first, 1);
  ExpectFrames(second, 1);
  EXPECT_EQ(second.size(), 49u);
}

}  // namespace
