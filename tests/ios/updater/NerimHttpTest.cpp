// The updater's HTTP client against our patch server: request form, status rules, resume rule
// and failure texts.
#include "NerimHttp.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <vector>

#include "PatchServer.h"
#include "TempDir.h"

namespace {

using nerim::test::PatchServer;
using nerim::test::TempDir;
using Fault = PatchServer::Fault;

// The exception a call throws (name, reason); {"", ""} when it returned.
std::pair<std::string, std::string> Thrown(const std::function<void()>& call) {
  // Only NerimUpdateError is turned into a value here. Another exception type passes through and
  // fails the test, so a pair with an empty name really means that the call returned.
  try {
    call();
  } catch (const NerimUpdateError& e) {
    return {e.name(), e.reason()};
  }
  return {"", ""};
}

// GoogleTest builds a new fixture for each TEST_F, so server files, rules and the directory never
// carry over between tests. They do carry over between the rows of one test's table, which is why
// the loops below clear or overwrite them.
class NerimHttpTest : public ::testing::Test {
 protected:
  // Only the request timeout is shortened, to 400 ms; the other fields keep their defaults.
  NerimHttp::Timeouts Fast() const {
    NerimHttp::Timeouts t;
    t.request = std::chrono::milliseconds(400);
    return t;
  }
  // The path is appended without any encoding, so a test can pass on a raw space and see it
  // refused.
  std::string Url(const std::string& path) const { return server.base() + path; }

  PatchServer server;
  TempDir dir;
};

// The calls are not wrapped in Thrown, because undecodable bytes must give an empty text and not
// an exception. By the text alone, a caller cannot tell such a body from an empty one.
TEST_F(NerimHttpTest, TextDropsAByteOrderMarkAndRefusesBadUtf8) {
  struct Case {
    const char* name;
    std::string body, text;
  };
  // The overlong row holds C0 AF, whose payload bits would give 0x2F, a plain slash. UTF-8 allows
  // only the shortest form, so the pair must be rejected and not decoded.
  const Case kCases[] = {
      {"plain", "ol\xC3\xA1", "ol\xC3\xA1"},
      {"byte-order mark", "\xEF\xBB\xBFol\xC3\xA1", "ol\xC3\xA1"},
      {"only a byte-order mark", "\xEF\xBB\xBF", ""},
      {"two bytes are kept", "\xC3\xA1", "\xC3\xA1"},
      {"undecodable", "ol\xFF", ""},
      {"overlong form", "\xC0\xAF", ""},
      {"empty", "", ""},
  };
  NerimHttp http;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.put("doc.txt", c.body);
    EXPECT_EQ(http.text(Url("doc.txt")), c.text);
  }
}

// A 404 gets its own exception name with the bare URL as reason, so callers can tell a missing
// document from a failing server. Other bad statuses share kNerimFailed and put the status number
// in the reason.
TEST_F(NerimHttpTest, TextStatusesHaveTheirOwnFailures) {
  NerimHttp http;
  EXPECT_EQ(Thrown([&] { http.text(Url("missing.json")); }),
            std::make_pair(std::string(kNerimNotFound), Url("missing.json")));
  server.put("busy.json", "{}");
  server.rule("busy.json", {Fault::Status, 503});
  EXPECT_EQ(Thrown([&] { http.text(Url("busy.json")); }),
            std::make_pair(std::string(kNerimFailed), "HTTP 503 em " + Url("busy.json")));
  // A body that breaks off after a 200 is no text.
  server.put("long.txt", std::string(4000, 'a'));
  // The server stops after 100 of the 4000 bytes. The status was already good by then, so the
  // client has to notice the short body itself.
  server.rule("long.txt", {Fault::Break, 0, 100});
  const auto broken = Thrown([&] { http.text(Url("long.txt")); });
  EXPECT_EQ(broken.first, kNerimFailed);
  EXPECT_FALSE(broken.second.empty());
}

TEST_F(NerimHttpTest, TextBodiesAreCappedWhetherTheirLengthIsAnnouncedOrNot) {
  // A small cap keeps the bodies small; the client's own cap is checked last.
  constexpr int64_t kCap = 64 * 1024;
  // The cap is inclusive: 65536 bytes pass and 65537 are refused.
  const std::string most(static_cast<size_t>(kCap), 'a');
  const std::string tooMuch = most + "a";
  struct Case {
    const char* name;
    const std::string* body;
    Fault fault;
    bool refused;
  };
  // An announced length can be judged from the header, while an open-ended body has to be counted
  // as it arrives. Both ways must end in the same failure text. The endless row uses the body that
  // fits, so its excess comes from the fault alone.
  const Case kCases[] = {
      {"announced, at the cap", &most, Fault::None, false},
      {"announced, past the cap", &tooMuch, Fault::None, true},
      {"open-ended, at the cap", &most, Fault::NoLength, false},
      {"open-ended, past the cap", &tooMuch, Fault::NoLength, true},
      {"open-ended, without end", &most, Fault::Endless, true},
  };
  NerimHttp http(NerimHttp::Timeouts{}, kCap);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Without this, the previous row's rule would still apply to the same name. Clearing the
    // requests also leaves just the last row's request for the check after the loop.
    server.clearRules();
    server.clearRequests();
    server.put("big.json", *c.body);
    if (c.fault != Fault::None) server.rule("big.json", {c.fault});
    std::string text;
    const auto thrown = Thrown([&] { text = http.text(Url("big.json")); });
    if (c.refused) {
      EXPECT_EQ(thrown, std::make_pair(std::string(kNerimFailed), "resposta grande demais em " + Url("big.json")));
    } else {
      EXPECT_EQ(thrown.first, "");
      EXPECT_EQ(text.size(), most.size());
    }
  }
  // An endless body was cut short, not read to its end.
  ASSERT_EQ(server.requests().size(), 1u);
  // The endless row ran last, so entry 0 is its request. The bound is far above the 64 KiB cap
  // because the server may have sent bytes that were still in socket buffers when the client gave
  // up.
  EXPECT_LT(server.requests()[0].bodySent, size_t{32} << 20);

  // The client's own cap is 8 MiB: a body announced one byte longer is refused unread.
  EXPECT_EQ(NerimHttp::kMaxTextBytes, int64_t{8} << 20);
  // The endless rule is still set on big.json and would hide the announced length that this check
  // needs.
  server.clearRules();
  server.put("big.json", std::string(static_cast<size_t>(NerimHttp::kMaxTextBytes) + 1, 'a'));
  NerimHttp standard;
  EXPECT_EQ(Thrown([&] { standard.text(Url("big.json")); }),
            std::make_pair(std::string(kNerimFailed), "resposta grande demais em " + Url("big.json")));
}

// The limit applies to the whole file on disk, not to the bytes of one transfer. With 1000 bytes
// present and 2000 still to come, the total of 3000 breaks a limit of 2500. A limit of -1 switches
// the check off.
TEST_F(NerimHttpTest, DownloadsNeverGrowPastTheirLimit) {
  const std::string file(3000, 'f');
  server.put("f.bin", file);
  struct Case {
    const char* name;
    std::string before;
    Fault fault;
    int64_t limit;
    bool tooLarge;
    std::string after;
  };
  const Case kCases[] = {
      {"exactly the limit", "", Fault::None, 3000, false, file},
      {"announced past the limit: nothing is taken", "", Fault::None, 2999, true, ""},
      {"the rest announced past the limit", file.substr(0, 1000), Fault::None, 2500, true,
       file.substr(0, 1000)},
      {"open-ended past the limit", "", Fault::NoLength, 2000, true, file.substr(0, 0)},
      {"without end", file.substr(0, 100), Fault::Endless, 3000, true, file.substr(0, 100)},
      {"no limit", "", Fault::None, -1, false, file},
  };
  NerimHttp http;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.clearRules();
    if (c.fault != Fault::None) server.rule("f.bin", {c.fault});
    const std::string path = dir.file("f.bin.part");
    // A part file left by the previous row would turn this download into a resume. An empty
    // `before` therefore means no file at all, not an empty one.
    std::remove(path.c_str());
    if (!c.before.empty()) dir.write("f.bin.part", c.before);
    const auto thrown = Thrown([&] { http.download(Url("f.bin"), path, c.limit); });
    if (c.tooLarge) {
      EXPECT_EQ(thrown, std::make_pair(std::string(kNerimTooLarge),
                                       std::string("arquivo maior que o esperado: f.bin.part")));
      // Whatever arrived before the limit stays; the file never passes it.
      EXPECT_LE(static_cast<int64_t>(dir.read("f.bin.part").size()), c.limit);
      // For refused rows `after` is only a required prefix: the bytes present before the call must
      // survive, and how many more were added before the stop is left open.
      EXPECT_EQ(dir.read("f.bin.part").substr(0, c.after.size()), c.after);
    } else {
      EXPECT_EQ(thrown.first, "");
      EXPECT_EQ(dir.read("f.bin.part"), c.after);
    }
  }
}

// The top level must be an object, and nothing may follow it, as the "{} x" row shows. Malformed
// UTF-8 is reported with the same reason as broken JSON.
TEST_F(NerimHttpTest, JsonAcceptsOnlyAnObject) {
  struct Case {
    const char* body;
    bool object;
  };
  const Case kCases[] = {{"{}", true}, {"\xEF\xBB\xBF{\"a\":[1,2]}", true}, {"[1,2]", false}, {"\"text\"", false},
                         {"", false},  {"{", false},                           {"{} x", false}, {"ol\xFF", false}};
  NerimHttp http;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.body);
    server.put("x.json", c.body);
    const auto thrown = Thrown([&] { http.json(Url("x.json")); });
    if (c.object)
      EXPECT_EQ(thrown.first, "");
    else
      EXPECT_EQ(thrown, std::make_pair(std::string(kNerimFailed), "resposta inválida em " + Url("x.json")));
  }
}

TEST_F(NerimHttpTest, OnlyHttpAndHttpsAddressesAreAsked) {
  NerimHttp http;
  // The rows with a space and with gopher carry the live server's port. If the client sent them
  // despite the bad form or scheme, the request would show up in the server's list, which is
  // checked once after the loop.
  const std::string kBad[] = {"",
                              "not a url",
                              "ftp://127.0.0.1/x",
                              "file:///etc/passwd",
                              "http://",
                              Url("a b.json"),
                              "gopher://127.0.0.1:" + std::to_string(server.port()) + "/x"};
  for (const std::string& url : kBad) {
    SCOPED_TRACE(url);
    EXPECT_EQ(Thrown([&] { http.text(url); }), std::make_pair(std::string(kNerimFailed), "endereço inválido: " + url));
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NerimHttpTest, NoAnswerIsATimeOutAndNoServerIsAFailure) {
  NerimHttp http(Fast());
  server.put("slow.json", "{}");
  server.rule("slow.json", {Fault::StallEarly});
  EXPECT_EQ(Thrown([&] { http.text(Url("slow.json")); }),
            std::make_pair(std::string(kNerimFailed), std::string("tempo de espera esgotado")));

  // A port nobody listens on: the transport's own text, never an empty one.
  int closedPort;
  {
    // The port comes from a server that is destroyed at the end of this block, before the request
    // is made, so no fixed port number has to be assumed free.
    PatchServer gone;
    closedPort = gone.port();
  }
  const auto thrown = Thrown([&] { http.text("http://127.0.0.1:" + std::to_string(closedPort) + "/x.json"); });
  EXPECT_EQ(thrown.first, kNerimFailed);
  EXPECT_FALSE(thrown.second.empty());
}

TEST_F(NerimHttpTest, DownloadsResumeAfterTheBytesAlreadyThere) {
  std::string file(3000, '\0');
  // Neighbouring bytes differ, so data from a wrong offset shows: byte 0 is 0, while byte 1000 is
  // 7000 mod 256 = 88.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<char>(i * 7);
  server.put("big.bin", file);
  struct Case {
    const char* name;
    std::string before;
    PatchServer::Rule rule;
    std::string range;
    std::pair<std::string, std::string> thrown;
    std::string after;
  };
  // A part file of n bytes asks for "bytes=n-", and no file sends no Range at all. The complete
  // file asks from 3000, past its last byte 2999, hence the 416. In the 200 row the old bytes are
  // all 'z', so any that were wrongly kept would be visible. Failed rows leave the file as it was.
  const Case kCases[] = {
      {"no file yet", "", {}, "", {"", ""}, file},
      {"206 appends", file.substr(0, 1000), {}, "bytes=1000-", {"", ""}, file},
      {"200 rewrites from byte 0", std::string(1000, 'z'), {Fault::IgnoreRange}, "bytes=1000-", {"", ""}, file},
      {"416 fails with the file name", file, {}, "bytes=3000-", {kNerimFailed, "HTTP 416 em big.bin"}, file},
      {"404 is a failure, not a missing document", "abc", {Fault::Status, 404}, "bytes=3-",
       {kNerimFailed, "HTTP 404 em big.bin"}, "abc"},
  };
  NerimHttp http;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.clearRules();
    server.clearRequests();
    if (c.rule.fault != Fault::None) server.rule("big.bin", c.rule);
    const std::string path = dir.file("big.bin.part");
    std::remove(path.c_str());
    if (!c.before.empty()) dir.write("big.bin.part", c.before);
    int64_t progress = 0;
    // The callback holds a reference to a variable of this loop pass, so each pass must install
    // its own before it downloads with the shared client.
    http.setProgress([&](int64_t n) { progress += n; });
    EXPECT_EQ(Thrown([&] { http.download(Url("big.bin"), path); }), c.thrown);
    // Exactly one request per call: the client does not retry on its own, not even after a 416.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].range, c.range);
    EXPECT_EQ(dir.read("big.bin.part"), c.after);
    if (c.thrown.first.empty()) {
      // Progress counts bytes received by this call, not the file size: 3000 - 1000 = 2000 for the
      // resumed row, but the full 3000 when the server ignored the range.
      const bool whole = c.range.empty() || c.rule.fault == Fault::IgnoreRange;
      EXPECT_EQ(progress, static_cast<int64_t>(file.size() - (whole ? 0 : c.before.size())));
    }
  }
}

TEST_F(NerimHttpTest, DownloadFailuresNameTheirCause) {
  server.put("a.bin", std::string(5000, 'a'));
  // /dev/full opens normally and then fails each write with "no space left", so it reaches the
  // write failure. The missing directory further down fails earlier, at the open.
  NerimHttp http;
  // A disk that takes nothing.
  EXPECT_EQ(Thrown([&] { http.download(Url("a.bin"), "/dev/full"); }),
            std::make_pair(std::string(kNerimFailed), std::string("falha ao gravar (espaço cheio?)")));
  // A destination that cannot be opened.
  EXPECT_EQ(Thrown([&] { http.download(Url("a.bin"), dir.file("no/such/dir/a.bin.part")); }),
            std::make_pair(std::string(kNerimFailed), std::string("não foi possível gravar a.bin.part")));
  // A body that breaks off keeps what arrived, for the next call to resume.
  server.rule("a.bin", {Fault::Break, 0, 1200, 1});
  const auto thrown = Thrown([&] { http.download(Url("a.bin"), dir.file("a.bin.part")); });
  EXPECT_EQ(thrown.first, kNerimFailed);
  EXPECT_EQ(dir.read("a.bin.part"), std::string(1200, 'a'));
  EXPECT_EQ(Thrown([&] { http.download(Url("a.bin"), dir.file("a.bin.part")); }).first, "");
  EXPECT_EQ(dir.read("a.bin.part"), std::string(5000, 'a'));
}

// Runs a program (argument vector, no shell); its standard output goes to outFd when >= 0.
pid_t Spawn(const std::vector<std::string>& args, int outFd) {
  // The pointers refer to the strings in args, which stay alive for the whole call. The first
  // argument must be a full path, since posix_spawn does not search PATH, and the list must end in
  // a null pointer.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate made as descriptor 1 is not close-on-exec, so the child gets the pipe as its
  // output even though the original descriptor closes.
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawn returns an error number and leaves pid unspecified on failure, so it is set back
  // to -1 for the callers' checks.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

TEST_F(NerimHttpTest, HttpsRefusesACertificateItCannotVerify) {
  const std::string openssl = "/usr/bin/openssl";
  if (access(openssl.c_str(), X_OK) != 0) GTEST_SKIP() << "no openssl to play a TLS server";
  // A self-signed certificate for 127.0.0.1: everything matches but nobody vouches for it.
  const pid_t made = Spawn({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", dir.file("k.pem"),
                            "-out", dir.file("c.pem")},
                           -1);
  ASSERT_GT(made, 0);
  int status = 0;
  // The key and certificate files are complete only once this process has ended; the server
  // started below loads both.
  ASSERT_EQ(waitpid(made, &status, 0), made);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  // Port 0 lets the system choose a free port, which is why the real number has to be read from
  // the output.
  const pid_t tls = Spawn({openssl, "s_server", "-accept", "127.0.0.1:0", "-cert", dir.file("c.pem"), "-key",
                           dir.file("k.pem"), "-www", "-naccept", "1"},
                          out[1]);
  // While the parent holds its own copy of the write end, read would never report the end of
  // output if the server died early.
  close(out[1]);
  ASSERT_GT(tls, 0);
  // Its port, from the "ACCEPT 127.0.0.1:<port>" line.
  std::string said;
  int port = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The loop has a total limit of 20 seconds; poll returns at least once a second so that the
  // limit is checked even when nothing is printed.
  while (port == 0 && std::chrono::steady_clock::now() < until) {
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char chunk[256];
    const ssize_t n = read(out[0], chunk, sizeof chunk);
    if (n <= 0) break;
    said.append(chunk, static_cast<size_t>(n));
    const size_t at = said.find("ACCEPT 127.0.0.1:");
    // The newline must have arrived too, because a chunk may end inside the number and "4321"
    // could be the start of "43210". The marker is 17 characters long, so the digits start there.
    if (at != std::string::npos && said.find('\n', at) != std::string::npos) port = std::atoi(said.c_str() + at + 17);
  }
  close(out[0]);
  if (port > 0) {
    NerimHttp http;
    const auto thrown = Thrown([&] { http.text("https://127.0.0.1:" + std::to_string(port) + "/x.json"); });
    EXPECT_EQ(thrown.first, kNerimFailed);
    // The word is required because a refused connection would also give kNerimFailed without
    // saying anything about verification.
    EXPECT_NE(thrown.second.find("certificate"), std::string::npos) << thrown.second;
  }
  // The server is stopped and reaped before the port is asserted: ASSERT_GT returns from the test
  // on failure and would leave the process running.
  kill(tls, SIGTERM);
  waitpid(tls, &status, 0);
  ASSERT_GT(port, 0) << said;
}

}  // namespace
