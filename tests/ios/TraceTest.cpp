// The engine's trace functions: what each writes to standard error, in how many pieces, and how
// the log thread turns pieces into game-log lines.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "LogCapture.h"
#include "NerimMainIOS.h"
#include "NerimTrace.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"

namespace {

using nerim::test::GameLogLine;
using nerim::test::LogCapture;
using nerim::test::TempDir;

// Standard error replaced by a packet socket: every write(2) arrives as one message, so a test
// sees exactly the pieces a call wrote.
class StderrPackets {
 public:
  StderrPackets() {
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_) != 0) return;
    saved_ = dup(STDERR_FILENO);
    dup2(fds_[0], STDERR_FILENO);
  }
  ~StderrPackets() {
    Restore();
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  bool ok() const { return saved_ >= 0; }
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      ssize_t n = recv(fds_[1], buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n < 0) break;
      out.emplace_back(buffer.data(), static_cast<size_t>(n));
    }
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
  int saved_ = -1;
};

TEST(TraceTest, EachCallWritesItsTextInOnePiece) {
  const std::string y5000(5000, 'y');
  const std::string z3000(3000, 'z');
  struct Case {
    const char* name;
    std::function<void()> call;
    std::vector<std::string> pieces;
  };
  const Case kCases[] = {
      {"TraceError", [] { TraceError("x=%d", 5); }, {"x=5\n"}},
      {"Tracenf", [] { Tracenf("%s-%s", "a", "b"); }, {"a-b\n"}},
      {"Lognf", [] { Lognf(3, "n=%u", 9u); }, {"n=9\n"}},
      {"Tracef has no newline", [] { Tracef("%d", 7); }, {"7"}},
      {"Tracen", [] { Tracen("linha"); }, {"linha\n"}},
      {"Tracen of null", [] { Tracen(nullptr); }, {"\n"}},
      {"Trace has no newline", [] { Trace("t"); }, {"t"}},
      {"Trace of null", [] { Trace(nullptr); }, {}},
      {"Logn", [] { Logn(1, "z"); }, {"z\n"}},
      {"LogBox with caption", [] { LogBox("texto", "Erro"); }, {"Erro: texto\n"}},
      {"LogBox without caption", [] { LogBox("texto"); }, {"texto\n"}},
      {"LogBox with null text", [] { LogBox(nullptr, "Erro", nullptr); }, {"Erro: \n"}},
      {"LogBox with nothing", [] { LogBox(nullptr); }, {"\n"}},
      {"LogBoxf is cut at its buffer",
       [&] { LogBoxf("%s", y5000.c_str()); },
       {std::string(4095, 'y') + "\n"}},
      {"TraceError has no limit", [&] { TraceError("%s", z3000.c_str()); }, {z3000 + "\n"}},
      {"newlines inside stay", [] { TraceError("a\nb"); }, {"a\nb\n"}},
      {"SetLogLevel and OpenLogFile write nothing",
       [] {
         SetLogLevel(1);
         OpenLogFile(true);
       },
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StderrPackets packets;
    ASSERT_TRUE(packets.ok());
    c.call();
    packets.Restore();
    EXPECT_EQ(packets.Messages(), c.pieces);
  }
}

// Pieces of one thread make one log line; the line ends only at the newline.
TEST(TraceTest, PiecesBecomeOneGameLogLine) {
  TempDir dir;
  LogCapture capture;
  nerim::test::ChildResult r = nerim::test::RunInChild([&] {
    ZibarPlatform_Reset();
    NerimIOS_PostQuit();  // the game thread ends at once; only the log thread matters here
    NerimIOS_StartGame(dir.path().c_str());
    Tracef("a");
    Tracef("%s", "b");
    Tracen("c");
    TraceError("d\ne");
    return nerim::test::WaitForFileText(dir.file("nerim-ios.log"), "NerimGame: e\n") ? 0 : 1;
  });
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.exitCode, 0);

  std::vector<std::string> gameLines;
  for (const GameLogLine& line : nerim::test::ParseGameLog(dir.read("nerim-ios.log"))) {
    if (line.tag != "NerimGame") continue;
    EXPECT_EQ(line.level, 'I');
    gameLines.push_back(line.text);
  }
  EXPECT_EQ(gameLines, (std::vector<std::string>{"abc", "d", "e"}));
}

}  // namespace
