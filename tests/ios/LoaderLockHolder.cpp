// A module whose initialiser never returns: the thread that loads it holds the loader's lock
// for good, as a thread in the middle of loading a library does when another one crashes.
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void HoldTheLoader() {
  // Tells the test through its pipe that the lock is held, then waits for the end.
  if (const char* fd = std::getenv("NERIM_LOADER_HELD_FD")) {
    const int out = std::atoi(fd);
    if (write(out, "x", 1) < 0) return;
  }
  for (;;) pause();
}

}  // namespace
