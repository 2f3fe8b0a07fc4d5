// nerim-client: the game. The app shell opens the window (or runs headless), brings the data
// directory up to date and starts the game thread, which runs the client's entry point.
//
//   nerim-client [--picture FRAME FILE] [shell options]
//
// --picture saves a PNG of the back buffer as the FRAME-th drawn frame is presented, so a
// headless run shows what it drew. Every other option is the shell's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NerimAppShell.h"
#include "PythonApplication.h"

namespace {

bool ParseFrame(const char* text, unsigned* frame) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (!*text || *end || value == 0 || value > 1000000) return false;
  *frame = static_cast<unsigned>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> shellArgs;
  shellArgs.push_back(argv[0]);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--picture") != 0) {
      shellArgs.push_back(argv[i]);
      continue;
    }
    unsigned frame = 0;
    if (i + 2 >= argc || !ParseFrame(argv[i + 1], &frame)) {
      std::fprintf(stderr, "nerim-client: --picture takes a frame number (1 or more) and a file name\n");
      return 2;
    }
    CPythonApplication::RequestPicture(frame, argv[i + 2]);
    i += 2;
  }
  shellArgs.push_back(nullptr);
  return NerimShell_Main(static_cast<int>(shellArgs.size()) - 1, shellArgs.data());
}
