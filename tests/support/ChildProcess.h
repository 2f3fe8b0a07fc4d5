// Runs a piece of a test in a forked child with a time-out: for code that takes over the
// process (standard output and error, signal handlers, process exit) or must crash.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nerim::test {

struct ChildResult {
  bool exited = false;    // ended by exit/_exit
  int exitCode = -1;      // when exited
  bool signaled = false;  // ended by a signal
  int signal = 0;         // when signaled
  bool timedOut = false;  // killed after the time-out
  bool leftRunning = false;  // some process of the child's group outlived it
};

// Forks; the child runs body and _exits with its result (or whatever body does to the
// process). The parent waits at most timeoutMs, then kills the child.
// Call it while the test process runs no other thread.
ChildResult RunInChild(const std::function<int()>& body, int timeoutMs = 120000);

// Replaces the process with the program args[0] given args; returns 127 only when it cannot.
int ExecProgram(std::vector<std::string> args);

}  // namespace nerim::test
