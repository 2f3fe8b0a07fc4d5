/*
 * Runs the shell in a child process against a patch server of its own, and brings what the game
 * saw back to the test as lines of a text file. RunShellWith publishes the channels, sets WinMain,
 * parses the arguments and runs the shell. Inside the game, PumpUntil and WaitForMessage work the
 * message queue under a time limit and Note appends lines, which ProbeLines reads once the child
 * has ended. Xvfb owns an X server from Start to its destructor; KillXServer ends one abruptly,
 * found by its display.
 */
#include "ShellTestSupport.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "NerimAppShell.h"
#include "PatchChannel.h"
#include "PatchServer.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

extern char** environ;

namespace nerim::test {
namespace {

const std::string kPack = std::string(3000, 'p') + "fim";
const std::string kUi = "ui do celular\n";

std::vector<ChannelFile> PcFiles() { return {{"pack\\common.dat", kPack}, {"Config.ini", "[pc]\nwidth=1024\n"}}; }
std::vector<ChannelFile> MobileFiles() { return {{"mobile/ui.dat", kUi}}; }

}  // namespace

// The same files as PcFiles and MobileFiles, under their paths on disk. Config.ini's text is
// written out in both places and must be changed in both.
std::vector<std::pair<std::string, std::string>> PublishedFiles() {
  return {{"pack/common.dat", kPack}, {"Config.ini", "[pc]\nwidth=1024\n"}, {"mobile/ui.dat", kUi}};
}

ChildResult RunShell(const std::vector<std::string>& args, const std::function<int()>& winMain, int timeoutMs) {
  return RunShellWith(
      args, winMain, [](NerimShellSettings&) {}, timeoutMs);
}

ChildResult RunShellWith(const std::vector<std::string>& args, const std::function<int()>& winMain,
                         const std::function<void(NerimShellSettings&)>& adjust, int timeoutMs) {
  return RunInChild(
      [&] {
        // Lives until NerimShell_Run returns, so it can answer for the whole update.
        PatchServer server;
        PublishChannel(server, "", "7", PcFiles());
        PublishChannel(server, "mobile/", "3", MobileFiles());
        UpcallFakes::SetWinMain(winMain);
        std::vector<std::string> all = {"nerim", "--patch-server", server.base()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        NerimShellSettings settings;
        std::string error;
        if (!NerimShell_ParseArguments(static_cast<int>(argv.size()), argv.data(), &settings, &error))
          return 2;
        // After parsing, so a change made here wins over the command line.
        adjust(settings);
        return NerimShell_Run(settings);
      },
      timeoutMs);
}

void Note(const std::string& line) {
  // A relative path: ProbeLines finds the file only if the data directory is the working directory
  // by now. Closing it on each call keeps the lines written so far even if the process dies later.
  std::ofstream out("probe.txt", std::ios::app);
  out << line << "\n";
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    // Looked at only after done() has said no, so a condition met during the last pump still
    // counts.
    if (std::chrono::steady_clock::now() > deadline) return false;
    ZibarPlatform_PumpEvents(20);
  }
  return true;
}

bool WaitForMessage(uint32_t message, int64_t wParam, std::vector<GameMsg>* seen, int timeoutMs) {
  bool found = false;
  return PumpUntil(
      [&] {
        GameMsg m;
        // Stops at the match, which is thus the last entry in seen; later messages stay queued. A
        // wait for WM_SIZE with wParam 1 reads and drops a WM_SIZE with 0.
        while (!found && ZibarPlatform_PeekMessage(&m.message, &m.wParam, &m.lParam, true)) {
          if (seen) seen->push_back(m);
          found = m.message == message && (wParam < 0 || m.wParam == static_cast<uint64_t>(wParam));
        }
        if (!found) ZibarPlatform_MarkCursorRead();  // lets a held button message through
        return found;
      },
      timeoutMs);
}

void PushEvent(const SDL_Event& event) {
  SDL_Event copy = event;
  SDL_PushEvent(&copy);
}

void PushWindowEvent(uint8_t windowEvent) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = windowEvent;
  PushEvent(e);
}

std::vector<std::string> ProbeLines(const std::string& dir) {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(dir + "/probe.txt"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Xvfb::Start(std::string* why) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return *why = "pipe", false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // dup2 clears close-on-exec
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char program[] = "Xvfb", displayFd[] = "-displayfd", three[] = "3", noTcp[] = "-nolisten", tcp[] = "tcp",
       screen[] = "-screen", zero[] = "0";
  std::string geometry = geometry_;
  char* argv[] = {program, displayFd, three, noTcp, tcp, screen, zero, geometry.data(), nullptr};
  const int err = posix_spawn(&pid_, kXvfb, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With our write end open, read would never report the end of the pipe if the server died early.
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    // Keeps the destructor from signalling a process that was never started.
    pid_ = -1;
    return *why = "Xvfb did not start", false;
  }
  // The wait for the display number is bounded for a server that hangs, not for a slow one: a loaded
  // machine has been seen to take more than 15 s.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The number may come in pieces, so reading goes on to the newline: "99\n" becomes ":99". The
  // time limit starts anew for each piece.
  while (number.find('\n') == std::string::npos && poll(&p, 1, 120000) > 0) {
    char c[16];
    const ssize_t n = read(fds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) return *why = "Xvfb reported no display", false;
  display_ = ":" + number.substr(0, number.find('\n'));
  return true;
}

Xvfb::~Xvfb() {
  // kill with -1 would signal every process this user may signal. The wait after it reaps the
  // server.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

bool KillXServer(const std::string& display) {
  if (display.size() < 2 || display[0] != ':') return false;
  // The server's process, as its own socket reports it.
  const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
  sockaddr_un address{};
  // Equal length is refused too, as the closing zero needs a byte.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ucred peer{};
  socklen_t size = sizeof peer;
  // A pid of 0 would make kill hit our own process group, and 1 is init.
  const bool known = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 1;
  close(fd);
  return known && kill(peer.pid, SIGKILL) == 0;
}

}  // namespace nerim::test
