#include "ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace nerim::test {

ChildResult RunInChild(const std::function<int()>& body, int timeoutMs) {
  std::fflush(stdout);
  std::fflush(stderr);
  ChildResult r;
  pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    // A group of its own, so that what the body leaves running ends with it (SDL shows an X11
    // message box from a process of its own, which outlives a game that exits with the box open).
    setpgid(0, 0);
    int code = 99;
    try {
      code = body();
    } catch (...) {
      code = 98;
    }
    _exit(code);
  }
  setpgid(pid, pid);  // the child does the same: either may come first

  // Wait on a pidfd so the time-out needs no polling loop.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int n;
    do {
      n = poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    close(pidfd);
    if (n == 0) {
      kill(pid, SIGKILL);
      r.timedOut = true;
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.leftRunning = kill(-pid, 0) == 0;
  kill(-pid, SIGKILL);
  if (WIFEXITED(status)) {
    r.exited = true;
    r.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signaled = true;
    r.signal = WTERMSIG(status);
  }
  return r;
}

int ExecProgram(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  return 127;
}

}  // namespace nerim::test
