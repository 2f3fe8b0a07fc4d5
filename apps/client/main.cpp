// nerim-client: the game. The app shell opens the window (or runs headless), brings the data
// directory up to date and starts the game thread, which runs the client's entry point.
//
//   nerim-client [--picture FRAME FILE] [shell options]
//
// --picture saves a PNG of the back buffer as the FRAME-th drawn frame is presented, so a
// headless run shows what it drew. Every other option is the shell's; --help prints them all.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "NerimAppShell.h"
#include "PythonApplication.h"

namespace {

const char kPictureUsage[] = "[--picture QUADRO ARQUIVO]";

bool ParseFrame(const char* text, unsigned* frame) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (!*text || *end || value == 0 || value > 1000000) return false;
  *frame = static_cast<unsigned>(value);
  return true;
}

// The game runs in the data directory: a relative file name means the one the user sees here.
std::string FromWorkingDirectory(const char* path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? std::string(path) : absolute.string();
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
      std::fprintf(stderr, "--picture: esperado o numero do quadro (1 ou mais) e o nome do arquivo\n%s",
                   NerimShell_Usage(argv[0], kPictureUsage).c_str());
      return 2;
    }
    CPythonApplication::RequestPicture(frame, FromWorkingDirectory(argv[i + 2]));
    i += 2;
  }
  shellArgs.push_back(nullptr);
  return NerimShell_Main(static_cast<int>(shellArgs.size()) - 1, shellArgs.data(), kPictureUsage);
}
