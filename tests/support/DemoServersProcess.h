// The demo servers (nerim-demo-servers) as a child process of a test: started with their options,
// their ports read from the first line they print, and their end awaited with a bound (killed when it
// does not come). Their other output goes to a file the test may read.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"

namespace nerim::test {

struct DemoServersProcess {
  pid_t pid = -1;
  int loginPort = 0, gamePort = 0, markPort = 0;
  std::string output;  // what they printed, read once they ended

  // Starts the servers with args; false (nothing left running) when no ports came within timeoutMs.
  bool Start(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 10000) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      std::vector<std::string> words = {program};
      words.insert(words.end(), args.begin(), args.end());
      _exit(ExecProgram(words));
    }
    close(fds[1]);
    out_ = fds[0];
    // The first line: "login PORT game PORT mark PORT".
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (output.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (!ReadSome(50)) break;
    }
    if (std::sscanf(output.c_str(), "login %d game %d mark %d", &loginPort, &gamePort, &markPort) != 3) {
      Stop(0);
      return false;
    }
    return true;
  }

  // Waits up to timeoutMs for the servers to end (then kills them); their exit status, or -1 when
  // they had to be killed or ended by a signal.
  int Stop(int timeoutMs) {
    if (pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    pid_t done = 0;
    for (;;) {
      ReadSome(0);
      done = waitpid(pid, &status, WNOHANG);
      if (done != 0 || std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int result = -1;
    if (done == pid) {
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    while (ReadSome(0)) {
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
    pid = -1;
    return result;
  }

  ~DemoServersProcess() { Stop(0); }

 private:
  // Reads what the servers printed, waiting up to waitMs for some; false at the end of their output.
  bool ReadSome(int waitMs) {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return true;
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof(buffer));
    if (n <= 0) return false;
    output.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int out_ = -1;
};

}  // namespace nerim::test
