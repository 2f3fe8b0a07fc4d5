// Starting the game: the start sequence, the game thread around WinMain, the capture of standard
// output and error by the log thread, and the log file across starts. NerimIOS_StartGame takes
// over descriptors 1 and 2 for good, so each start runs in a child; the child writes what it saw
// to a report file and the parent checks it with the game log.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "LogCapture.h"
#include "NerimMainIOS.h"
#include "NerimTrace.h"
#include "TempDir.h"
#include "UiDriver.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

// CPython's global flags, declared by hand so that the test does not need the Python headers. The
// start has to set both to 1 before WinMain runs; StartInChild reports them from there.
extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

using nerim::test::GameLogLine;
using nerim::test::LogCapture;
using nerim::test::TempDir;
using nerim::test::UpcallFakes;

// What a child saw, as "key=value" lines; a key may repeat.
using Report = std::multimap<std::string, std::string>;

std::string One(const Report& report, const std::string& key) {
  auto it = report.find(key);
  return it == report.end() ? "<none>" : it->second;
}

// A multimap keeps equal keys in the order they were inserted, and the report file is written and
// read back in that order. So the "call" and "system" values come out in the order the child added
// them, on which checks such as calls.back() depend.
std::vector<std::string> All(const Report& report, const std::string& key) {
  std::vector<std::string> out;
  auto [from, to] = report.equal_range(key);
  for (auto it = from; it != to; ++it) out.push_back(it->second);
  return out;
}

// Thread ids of this process.
std::set<std::string> Tasks() {
  // Linux lists each thread of a process as a directory named after its id in /proc/self/task. The
  // dot test skips "." and "..".
  std::set<std::string> out;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') out.insert(entry->d_name);
    closedir(dir);
  }
  return out;
}

std::string TaskName(const std::string& tid) {
  // If the thread has ended in the meantime the file cannot be opened and the name stays empty,
  // which matches no thread searched for. The kernel keeps 15 characters of a name, enough for
  // "NerimGame".
  std::ifstream in("/proc/self/task/" + tid + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// A bounded wait for a change of the process's thread list (which nothing signals).
bool WaitForTask(const std::function<bool()>& done) {
  // The steady clock does not jump when the system time is set, so the limit is a true 60 seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The condition is tested before the deadline, so one that already holds returns true at once.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// One start of the game, described for StartInChild. The callbacks run in the child, so what they
// change in captured variables does not reach the parent; only the report and files do.
struct GameRun {
  // Borrowed: the string behind it must live until StartInChild returns. Null is a valid value and
  // is passed on as it is.
  const char* dataDir = nullptr;  // as passed to NerimIOS_StartGame
  std::string chdirFirst;         // the child's working directory before the start
  bool quitFirst = false;         // a destroy request instead of the window
  int screenWidth = 2532, screenHeight = 1170;
  int winMainResult = 0;
  std::function<void()> inWinMain;          // on the game thread, inside WinMain
  std::function<void(Report&)> afterStart;  // on the child's main thread, right after the start
  std::function<void(Report&)> atExit;      // in IOSBridge_GameExited, on the game thread
};

// Starts the game in a child and waits there until the game thread is done (IOSBridge_GameExited,
// or, after a destroy request, the thread's end). Returns the child's report.
Report StartInChild(const GameRun& run, const LogCapture& capture, const std::string& reportPath) {
  // Runs one whole start in a child and carries the findings over in a file. Inside, the main
  // thread posts the window, starts the game and waits; the WinMain fake records the state of the
  // game thread; the exit fake opens the gate. Then the main thread adds the recorded calls and
  // system log lines and writes everything out. The parent checks the exit code and reads the file
  // back.
  nerim::test::ChildResult r = nerim::test::RunInChild([&] {
    Report report;
    ZibarPlatform_Reset();
    UpcallFakes::Clear();
    // Opened by the exit fake on the game thread and awaited by the main thread below, so the
    // report is read only after the game thread has finished adding to it.
    nerim::test::Gate exited;
    UpcallFakes::SetWinMain([&] {
      char name[32] = {0};
      pthread_getname_np(pthread_self(), name, sizeof name);
      report.emplace("thread", name);
      pthread_attr_t attributes;
      size_t stackSize = 0;
      int detached = -1;
      // pthread_getattr_np fills the attributes with what the running thread really has, and they
      // must be destroyed afterwards. If it fails, the stack is reported as 0 and the thread as
      // not detached, so the checks fail.
      if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_getdetachstate(&attributes, &detached);
        pthread_attr_destroy(&attributes);
      }
      report.emplace("stack", std::to_string(stackSize));
      report.emplace("detached", std::to_string(detached == PTHREAD_CREATE_DETACHED));
      stack_t signalStack{};
      // With a null first argument this only queries. The alternate signal stack belongs to a
      // single thread, so it has to be asked for here on the game thread.
      sigaltstack(nullptr, &signalStack);
      // A disabled stack is reported as size 0, which fails the minimum size check.
      report.emplace("signalStack",
                     (signalStack.ss_flags & SS_DISABLE) ? "0" : std::to_string(signalStack.ss_size));
      report.emplace("pyFlags",
                     std::to_string(Py_NoSiteFlag) + "," + std::to_string(Py_IgnoreEnvironmentFlag));
      char cwd[4096] = {0};
      report.emplace("cwd", getcwd(cwd, sizeof cwd) ? cwd : "?");
      report.emplace("dataPath", ZibarPlatform_GetDataPath());
      struct stat out {
      }, err{};
      fstat(STDOUT_FILENO, &out);
      fstat(STDERR_FILENO, &err);
      // Both descriptors must be pipes, and the same one: equal inodes mean that output and error
      // arrive at the log thread through one queue, in the order they were written.
      report.emplace("captured", std::to_string(S_ISFIFO(out.st_mode) && S_ISFIFO(err.st_mode) &&
                                                out.st_ino == err.st_ino));
      struct sigaction pipeAction {};
      // A null new action makes this a plain query of the current handler.
      sigaction(SIGPIPE, nullptr, &pipeAction);
      report.emplace("sigpipeIgnored", std::to_string(pipeAction.sa_handler == SIG_IGN));
      if (run.inWinMain) run.inWinMain();
      return run.winMainResult;
    });
    UpcallFakes::SetGameExited([&](int) {
      // atExit may still add to the report, so it has to finish before the gate opens and the main
      // thread goes through the report.
      if (run.atExit) run.atExit(report);
      exited.Open();
    });

    if (!run.chdirFirst.empty() && chdir(run.chdirFirst.c_str()) != 0) return 3;
    // Only its address matters, as a non-null stand for the window's layer. Static, so that the
    // address stays valid for as long as the game thread may hold it.
    static int layer;
    // Posted before the start, so the game thread finds its window waiting. With quitFirst none is
    // posted, and the thread stays waiting until the destroy request.
    if (!run.quitFirst) NerimIOS_PostWindow(&layer, run.screenWidth, run.screenHeight);
    NerimIOS_StartGame(run.dataDir);
    // The report has no lock, and WinMain may be filling it on the game thread at this moment. An
    // afterStart that adds to it therefore belongs with quitFirst, where WinMain does not run.
    if (run.afterStart) run.afterStart(report);

    if (run.quitFirst) {
      // The game thread returns without a word: find it by its name while it waits for the
      // window, post the destroy request and wait until the thread is gone.
      std::string game;
      if (!WaitForTask([&] {
            for (const std::string& tid : Tasks())
              if (TaskName(tid) == "NerimGame") game = tid;
            return !game.empty();
          }))
        return 4;
      NerimIOS_PostQuit();
      // The id found above must vanish from the thread list; the thread is detached and cannot be
      // joined.
      if (!WaitForTask([&] { return Tasks().count(game) == 0; })) return 4;
      report.emplace("gameThreadGone", "1");
    } else if (!exited.Wait(60000)) {
      return 5;
    }

    for (const nerim::test::UpcallRecord& call : UpcallFakes::Calls())
      report.emplace("call", call.name + "(" + call.args + ")");
    for (const nerim::test::SystemLogLine& line : capture.Lines())
      report.emplace("system", std::string(line.error ? "E|" : "-|") + line.tag + "|" + line.text);
    std::ofstream out(reportPath);
    // One line per entry, so a value must not contain a line break, and a key must not contain
    // "=".
    for (const auto& [key, value] : report) out << key << "=" << value << "\n";
    return out ? 0 : 6;
  });
  Report report;
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. The parent goes on to
  // read whatever report there is.
  EXPECT_TRUE(r.exited) << "signal " << r.signal << (r.timedOut ? " (timed out)" : "");
  EXPECT_EQ(r.exitCode, 0) << "3: chdir, 4: game thread did not end, 5: game did not exit, 6: report";
  std::ifstream in(reportPath);
  std::string line;
  while (std::getline(in, line)) {
    // Split at the first "=" only, because values such as "NERIM_CLIENT_DATA path=..." contain
    // more of them.
    size_t eq = line.find('=');
    if (eq != std::string::npos) report.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return report;
}

std::vector<std::string> TextsWithTag(const std::vector<GameLogLine>& lines, const std::string& tag) {
  std::vector<std::string> out;
  for (const GameLogLine& line : lines)
    if (line.tag == tag) out.push_back(line.text);
  return out;
}

class StartGameTest : public ::testing::Test {
 protected:
  TempDir data_;
  TempDir scratch_;     // the report and anything that is not the data directory
  LogCapture capture_;  // inherited by the children: keeps their lines out of the real system log
  // Built from scratch_, so it must stay declared after it: members are initialized in the order
  // of declaration.
  std::string report_ = scratch_.file("report.txt");
};

TEST_F(StartGameTest, RunsWinMainOnTheGameThreadAndHandsOnItsResult) {
  for (int code : {0, 7, -1}) {
    SCOPED_TRACE("WinMain returns " + std::to_string(code));
    // A new directory for each code. In a used one the settings would already be fitted, the
    // aspect line would be missing and the count of five client lines below would not hold.
    TempDir data;
    data.write("pack/root.plov", "x");
    data.write("ravok2.cfg", "WIDTH\t1280\r\nHEIGHT\t720\r\n");
    GameRun run;
    run.dataDir = data.path().c_str();
    run.winMainResult = code;
    Report report = StartInChild(run, capture_, report_);

    EXPECT_EQ(One(report, "thread"), "NerimGame");
    // At least 16 MiB of stack, and below at least 64 KiB for the signal stack. A start may give
    // more, hence the lower bounds.
    EXPECT_GE(std::stoul(One(report, "stack")), 16u * 1024 * 1024);
    EXPECT_EQ(One(report, "detached"), "1");
    EXPECT_GE(std::stoul(One(report, "signalStack")), 64u * 1024);
    EXPECT_EQ(One(report, "pyFlags"), "1,1");
    // getcwd returns a path with its links resolved, so this equality needs a TempDir path without
    // symbolic links.
    EXPECT_EQ(One(report, "cwd"), data.path());
    EXPECT_EQ(One(report, "dataPath"), data.path());
    EXPECT_EQ(One(report, "captured"), "1");
    EXPECT_EQ(One(report, "sigpipeIgnored"), "1");

    std::vector<std::string> calls = All(report, "call");
    auto called = [&](const std::string& call) { return std::count(calls.begin(), calls.end(), call); };
    EXPECT_EQ(called("ZibarGdi_SetFontDirectory(" + data.path() + "/fonts)"), 1);
    EXPECT_EQ(called("WinMain(null,null,\"\",1)"), 1);
    EXPECT_EQ(called("IOSBridge_GameExited(" + std::to_string(code) + ")"), 1);
    // Nothing may be called after the exit call: it is the last one recorded, and it carries
    // WinMain's result unchanged, even when negative.
    EXPECT_EQ(calls.back(), "IOSBridge_GameExited(" + std::to_string(code) + ")");

    // The fit ran before WinMain.
    EXPECT_EQ(data.read("ravok2.cfg"), "WIDTH\t\t\t\t\t\t1558\r\nHEIGHT\t\t\t\t\t\t720\r\n");

    std::vector<GameLogLine> lines = nerim::test::ParseGameLog(data.read("nerim-ios.log"));
    for (const GameLogLine& line : lines) EXPECT_TRUE(line.wellFormed) << line.raw;
    std::vector<std::string> client = TextsWithTag(lines, "NerimClient");
    // The count is asserted before the lines are taken by position. The order is part of the
    // check: start, data path, pack directory, aspect, exit.
    ASSERT_EQ(client.size(), 5u);
    // The pattern has the form of the compiler's __DATE__ and __TIME__, where a day below 10 is
    // padded with a space instead of a zero; hence [ \d] before the second digit.
    EXPECT_TRUE(std::regex_match(
        client[0], std::regex(R"(NERIM_CLIENT_START build=\w{3} [ \d]\d \d{4} \d\d:\d\d:\d\d \(iOS\))")))
        << client[0];
    EXPECT_EQ(client[1], "NERIM_CLIENT_DATA path=" + data.path());
    EXPECT_EQ(client[2], "NERIM_CLIENT_PACK_DIR ok=1");
    EXPECT_EQ(client[3], "NERIM_CLIENT_ASPECT screen=2532x1170 resolution=1558x720 (was 1280x720)");
    EXPECT_EQ(client[4], "NERIM_CLIENT_EXIT code=" + std::to_string(code));
    for (const GameLogLine& line : lines) {
      if (line.tag == "NerimClient") {
        EXPECT_EQ(line.level, 'I');
      }
    }
  }
}

// The whole text must match, arguments included, so asking for "IOSBridge_GameExited(0)" does not
// find an exit with another code.
bool Called(const Report& report, const std::string& call) {
  for (const std::string& c : All(report, "call"))
    if (c == call) return true;
  return false;
}

// The error lines ("E|tag|text") the system log got.
std::vector<std::string> SystemErrors(const Report& report) {
  // StartInChild marks error lines with "E|" and the others with "-|". The mark is cut off here,
  // which leaves "tag|text" to compare with the expected lists.
  std::vector<std::string> out;
  for (const std::string& line : All(report, "system"))
    if (line.rfind("E|", 0) == 0) out.push_back(line.substr(2));
  return out;
}

TEST_F(StartGameTest, BadDataDirectoriesAreLoggedAndTheGameStillStarts) {
  struct Case {
    const char* name;
    // An empty return value means that the preparation failed; the loop asserts against it before
    // it starts a child.
    std::function<std::string(const TempDir&)> prepare;  // returns the data directory
    bool logFile;
    std::vector<std::string> errors;  // the error lines in order; @ stands for the data directory
    bool firstLaunch;                 // the data directory was entered without settings: they are made
  };
  const Case kCases[] = {
      {"missing data directory",
       [](const TempDir& d) { return d.file("nao-existe"); },
       false,
       {"NerimClient|NERIM_CLIENT_LOG_FALHOU path=@/nerim-ios.log errno=2 (No such file or directory)",
        "NerimClient|NERIM_CLIENT_DATA_MISSING path=@",
        "NerimClient|NERIM_CLIENT_PACK_DIR ok=0 errno=2 (No such file or directory)"},
       false},
      {"data directory is a file",
       [](const TempDir& d) {
         // A path below a regular file gives errno 20 for the log. The pack line still expects
         // errno 2: the data directory could not be entered, so "pack" is looked up in the empty
         // working directory.
         d.write("arquivo", "x");
         return d.file("arquivo");
       },
       false,
       {"NerimClient|NERIM_CLIENT_LOG_FALHOU path=@/nerim-ios.log errno=20 (Not a directory)",
        "NerimClient|NERIM_CLIENT_DATA_MISSING path=@",
        "NerimClient|NERIM_CLIENT_PACK_DIR ok=0 errno=2 (No such file or directory)"},
       false},
      {"no pack directory",
       [](const TempDir& d) { return d.path(); },
       true,
       {"NerimClient|NERIM_CLIENT_PACK_DIR ok=0 errno=2 (No such file or directory)"},
       true},
      {"pack is a file",
       [](const TempDir& d) {
         // Here the data directory is entered, so "pack" is found but is no directory: errno 20
         // instead of 2.
         d.write("pack", "x");
         return d.path();
       },
       true,
       {"NerimClient|NERIM_CLIENT_PACK_DIR ok=0 errno=20 (Not a directory)"},
       true},
      {"settings that cannot be read",
       [](const TempDir& d) {
         d.write("pack/a", "x");
         d.write("nerim-ui-height", "720");
         // A dangling link: the name exists but cannot be opened. The wish above gives a height,
         // yet the fit must neither make new settings nor log anything.
         if (symlink(d.file("nowhere").c_str(), d.file("ravok2.cfg").c_str()) != 0) return std::string();
         return d.path();
       },
       true,
       {},
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir base;
    TempDir empty;  // the working directory before the start: no "pack" in it
    const std::string dataDir = c.prepare(base);
    ASSERT_FALSE(dataDir.empty());
    GameRun run;
    run.dataDir = dataDir.c_str();
    // Starting from a known empty directory fixes the errno of the pack line and gives a place to
    // look for files written outside the data directory.
    run.chdirFirst = empty.path();
    Report report = StartInChild(run, capture_, report_);

    EXPECT_TRUE(Called(report, "WinMain(null,null,\"\",1)"));
    EXPECT_TRUE(Called(report, "IOSBridge_GameExited(0)"));
    std::vector<std::string> expected;
    // The directory is new for each case, so its path can be put in for @ only here.
    for (std::string e : c.errors) expected.push_back(std::regex_replace(e, std::regex("@"), dataDir));
    // Compared through the system log because two of the cases have no log file. Equality of the
    // whole list also rules out extra errors.
    EXPECT_EQ(SystemErrors(report), expected);
    EXPECT_EQ(base.exists("nerim-ios.log"), c.logFile);
    std::vector<std::string> aspect;
    for (const std::string& line : All(report, "system"))
      if (line.find("ASPECT") != std::string::npos) aspect.push_back(line);
    if (c.firstLaunch) {
      // The settings the game would take without the file (1024x768), fitted to the screen.
      EXPECT_EQ(base.read("ravok2.cfg"), "WIDTH\t\t\t\t\t\t1662\r\nHEIGHT\t\t\t\t\t\t768\r\n");
      EXPECT_EQ(aspect, std::vector<std::string>{
                            "-|NerimClient|NERIM_CLIENT_ASPECT screen=2532x1170 resolution=1662x768 (was 1024x768)"});
    } else {
      // The failed fit leaves no trace but its silence, and no settings outside the data directory.
      EXPECT_TRUE(aspect.empty()) << aspect[0];
      // If the data directory was not entered, the working directory is still this one, and a fit
      // by relative path would have left its file here.
      EXPECT_FALSE(empty.exists("ravok2.cfg"));
    }
  }
}

// Three readings must agree for each case: the argument of the exit call, NerimIOS_ExitStatus and
// the last client line in the log. A display lost during WinMain replaces its result of 0; one
// lost after the end changes nothing.
TEST_F(StartGameTest, TheExitLineGivesTheStatusTheProcessEndsWith) {
  struct Case {
    const char* name;
    int winMainResult;
    bool lostInGame;     // the display is lost while WinMain runs
    bool lostAfterward;  // ... or once the game has ended
    int status;          // the exit line's, IOSBridge_GameExited's and NerimIOS_ExitStatus's
  };
  const Case kCases[] = {
      {"the game's own end", 7, false, false, 7},
      {"the display lost in the game", 0, true, false, kNerimExitDisplayLost},
      {"the display lost once the game has ended", 0, false, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir data;
    GameRun run;
    run.dataDir = data.path().c_str();
    run.winMainResult = c.winMainResult;
    if (c.lostInGame) run.inWinMain = [] { NerimIOS_DisplayLost(); };
    run.atExit = [&c](Report& report) {
      // This runs inside IOSBridge_GameExited, when the status has already been handed on, so the
      // late loss must not alter it.
      if (c.lostAfterward) NerimIOS_DisplayLost();
      // The argument must not come back as the answer: the first case passes 99 and expects 7, the
      // last passes 3 and expects 0.
      report.emplace("exitStatus", std::to_string(NerimIOS_ExitStatus(c.lostAfterward ? 3 : 99)));
    };
    Report report = StartInChild(run, capture_, report_);

    const std::string status = std::to_string(c.status);
    EXPECT_TRUE(Called(report, "IOSBridge_GameExited(" + status + ")"));
    EXPECT_EQ(One(report, "exitStatus"), status);
    std::vector<std::string> client =
        TextsWithTag(nerim::test::ParseGameLog(data.read("nerim-ios.log")), "NerimClient");
    ASSERT_FALSE(client.empty());
    EXPECT_EQ(client.back(), "NERIM_CLIENT_EXIT code=" + status);
  }
}

TEST_F(StartGameTest, NullDataDirectoryMeansTheWorkingDirectory) {
  GameRun run;
  run.dataDir = nullptr;
  run.chdirFirst = data_.path();
  Report report = StartInChild(run, capture_, report_);

  EXPECT_EQ(One(report, "cwd"), data_.path());
  // Null becomes "." in the data path, the font directory and the logged path, while the working
  // directory stays the one the child chose.
  EXPECT_EQ(One(report, "dataPath"), ".");
  EXPECT_TRUE(Called(report, "ZibarGdi_SetFontDirectory(./fonts)"));
  std::vector<std::string> client =
      TextsWithTag(nerim::test::ParseGameLog(data_.read("nerim-ios.log")), "NerimClient");
  ASSERT_GE(client.size(), 2u);
  EXPECT_EQ(client[1], "NERIM_CLIENT_DATA path=.");
}

TEST_F(StartGameTest, DestroyRequestBeforeTheWindowEndsTheGameThreadQuietly) {
  GameRun run;
  run.dataDir = data_.path().c_str();
  run.quitFirst = true;
  Report report = StartInChild(run, capture_, report_);

  EXPECT_EQ(One(report, "gameThreadGone"), "1");
  EXPECT_FALSE(Called(report, "WinMain(null,null,\"\",1)"));
  // Searched by name without the code, so an exit call with any status would be found.
  for (const std::string& call : All(report, "call"))
    EXPECT_EQ(call.find("IOSBridge_GameExited"), std::string::npos);
  EXPECT_EQ(data_.read("nerim-ios.log").find("NERIM_CLIENT_EXIT"), std::string::npos);
}

TEST_F(StartGameTest, EachStartKeepsThePreviousLogAsAnterior) {
  for (const char* word : {"primeira", "segunda", "terceira"}) {
    SCOPED_TRACE(word);
    GameRun run;
    run.dataDir = data_.path().c_str();
    run.inWinMain = [word] { Tracen(word); };
    // Read before the start, since the start moves this text to the ".anterior" file. In the first
    // round neither file exists, and the two reads must agree on that as well.
    std::string previous = data_.read("nerim-ios.log");
    StartInChild(run, capture_, report_);

    // The third round shows that the older copy is replaced: it equals the log of the second start
    // alone and does not grow.
    EXPECT_EQ(data_.read("nerim-ios.log.anterior"), previous);
    std::vector<GameLogLine> lines = nerim::test::ParseGameLog(data_.read("nerim-ios.log"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].text.rfind("NERIM_CLIENT_START ", 0), 0u);
    // Only this round's word may be in the new log; an appended log would hold the earlier ones
    // too.
    EXPECT_EQ(TextsWithTag(lines, "NerimGame"), std::vector<std::string>{word});
  }
}

TEST_F(StartGameTest, SecondStartInTheSameProcessIsIgnored) {
  TempDir other;
  GameRun run;
  run.dataDir = data_.path().c_str();
  // Called on the main thread right after the first start, with another directory, so that any
  // effect of the second call would show there.
  run.afterStart = [&](Report&) { NerimIOS_StartGame(other.path().c_str()); };
  Report report = StartInChild(run, capture_, report_);

  EXPECT_FALSE(other.exists("nerim-ios.log"));
  // A second start that opened the log again would have moved the first log to this name.
  EXPECT_FALSE(data_.exists("nerim-ios.log.anterior"));
  std::vector<std::string> calls = All(report, "call");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "WinMain(null,null,\"\",1)"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ZibarGdi_SetFontDirectory(" + data_.path() + "/fonts)"),
            1);
  std::vector<GameLogLine> lines = nerim::test::ParseGameLog(data_.read("nerim-ios.log"));
  int starts = 0;
  bool ignored = false;
  for (const GameLogLine& line : lines) {
    // The comparison yields 0 or 1. The space and "build=" in the prefix keep the
    // NERIM_CLIENT_START_REPETIDO line out of the count.
    starts += line.text.rfind("NERIM_CLIENT_START build=", 0) == 0;
    if (line.text == "NERIM_CLIENT_START_REPETIDO path=" + other.path() + " (ignorado)")
      ignored = line.level == 'W';
  }
  EXPECT_EQ(starts, 1);
  EXPECT_TRUE(ignored);
}

// ---- The log thread ----------------------------------------------------------------------------

TEST_F(StartGameTest, StandardOutputAndErrorBecomeGameLines) {
  GameRun run;
  run.dataDir = data_.path().c_str();
  run.inWinMain = [] {
    // The expected order below needs this line to reach the pipe before the stderr text. The C
    // library buffers stdout fully on a pipe by default, so the order holds only with a smaller
    // buffer unit.
    std::printf("saida %d\n", 1);
    std::fprintf(stderr, "erro\ncom duas linhas\n");
    std::fputs("sem fim de linha", stdout);  // still written when the game ends
  };
  StartInChild(run, capture_, report_);

  std::vector<GameLogLine> lines = nerim::test::ParseGameLog(data_.read("nerim-ios.log"));
  std::vector<std::string> game;
  for (const GameLogLine& line : lines) {
    // The start's own client lines share the log; only what the game printed is compared.
    if (line.tag != "NerimGame") continue;
    EXPECT_EQ(line.level, 'I');
    game.push_back(line.text);
  }
  EXPECT_EQ(game, (std::vector<std::string>{"saida 1", "erro", "com duas linhas", "sem fim de linha"}));
  // Everything the engine wrote is in the log before its exit line.
  ASSERT_FALSE(lines.empty());
  // The exit line must come last, after the unfinished text has been flushed and written as a line
  // of its own.
  EXPECT_EQ(lines.back().text, "NERIM_CLIENT_EXIT code=0");
}

TEST_F(StartGameTest, LongRunsWithoutNewlineAreWrittenInPieces) {
  const size_t cap = kNerimMaxPendingLine;
  // The edge case: a line of exactly the limit must come out as one piece, and the newline after
  // it must not add an empty line.
  const std::string run1 = std::string(cap, 'a');            // exactly the limit, then newline
  const std::string run2 = std::string(2 * cap + 100, 'b');  // two full pieces and a rest
  GameRun run;
  run.dataDir = data_.path().c_str();
  run.inWinMain = [&] {
    std::string bytes = run1 + "\n" + run2 + "\nfim\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  };
  StartInChild(run, capture_, report_);

  std::vector<std::string> game =
      TextsWithTag(nerim::test::ParseGameLog(data_.read("nerim-ios.log")), "NerimGame");
  // run2 comes out as cap + cap + 100 characters. The "fim" line shows that normal splitting
  // resumes after the rest.
  EXPECT_EQ(game, (std::vector<std::string>{run1, std::string(cap, 'b'), std::string(cap, 'b'),
                                            std::string(100, 'b'), "fim"}));
}

// The write ends closed: the log thread writes a last line without newline and ends.
TEST_F(StartGameTest, EndOfInputWritesTheLastUnfinishedLine) {
  GameRun run;
  run.dataDir = data_.path().c_str();
  // Without a window the game thread only waits, so nothing but this test writes to the pipe, and
  // afterStart may add to the report.
  run.quitFirst = true;
  run.afterStart = [&](Report& report) {
    Tracef("resto sem newline");
    struct stat pipeInfo {};
    // Standard error is a write end of the pipe; its inode identifies the other descriptors of the
    // same pipe.
    fstat(STDERR_FILENO, &pipeInfo);
    // A reader sees the end of input only when every write end is closed, so descriptors 1 and 2
    // are not enough if there are duplicates. The access mode check spares the read end, which the
    // log thread still needs.
    for (int fd = 0; fd < 1024; ++fd) {
      struct stat info {};
      if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode) && info.st_ino == pipeInfo.st_ino &&
          (fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY)
        close(fd);
    }
    // The newline in the awaited text shows that the line was completed, not merely begun. The
    // wait must come before the child goes on to end the game thread.
    report.emplace("seen", nerim::test::WaitForFileText(data_.file("nerim-ios.log"), "NerimGame: resto sem newline\n")
                               ? "1"
                               : "0");
  };
  Report report = StartInChild(run, capture_, report_);
  EXPECT_EQ(One(report, "seen"), "1");
  // Exactly one entry: the pending text is written once at the end of input and not repeated when
  // the child ends.
  EXPECT_EQ(TextsWithTag(nerim::test::ParseGameLog(data_.read("nerim-ios.log")), "NerimGame"),
            std::vector<std::string>{"resto sem newline"});
}

TEST_F(StartGameTest, LinesOfManyThreadsStayWholeAndNoneIsLostAtTheEnd) {
  constexpr int kThreads = 6;
  constexpr int kLines = 120;
  GameRun run;
  run.dataDir = data_.path().c_str();
  // WinMain returns as soon as its threads are done; the shell's exit follows at once.
  run.inWinMain = [] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kLines; ++i) {
          // Even lines go through Tracen as finished text, odd ones through TraceError with a
          // format, so both paths compete for the log.
          if (i % 2) {
            TraceError("fio %d linha %d %s", t, i, std::string(100, '-').c_str());
          } else {
            Tracen(("fio " + std::to_string(t) + " linha " + std::to_string(i) + " " + std::string(100, '-'))
                       .c_str());
          }
        }
      });
    }
    // After the joins all lines have been handed over, but the log thread may still have many to
    // write; the exit must wait for them.
    for (std::thread& thread : threads) thread.join();
  };
  StartInChild(run, capture_, report_);

  std::vector<std::string> game =
      TextsWithTag(nerim::test::ParseGameLog(data_.read("nerim-ios.log")), "NerimGame");
  std::set<std::string> seen(game.begin(), game.end());
  std::set<std::string> expected;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kLines; ++i)
      expected.insert("fio " + std::to_string(t) + " linha " + std::to_string(i) + " " +
                      std::string(100, '-'));
  // 6 threads with 120 lines make 720. The size catches lines written twice, which the set would
  // hide; the set catches lost, torn or mixed ones. The order between threads is left open.
  EXPECT_EQ(game.size(), expected.size());
  EXPECT_EQ(seen, expected);
}

}  // namespace
