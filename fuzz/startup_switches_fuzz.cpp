// Arbitrary command lines through the entry point's parsing: split into arguments, the switches
// taken from them, and the command line the start-up script sees (with its Base64 form).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "StartupSwitches.h"
#include "Utils.h"
#include "zibar_kernel.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, line.find('\0'));

  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back(0);
  int argc = 0;
  char** argv = CommandLineToArgv(buffer.data(), &argc);
  if (argv) {
    const std::vector<SStartupSwitch> switches = ParseStartupSwitches(argc, argv);
    for (size_t i = 0; i < switches.size(); ++i)
      Check(switches[i].kind != SStartupSwitch::INVALID_ARGUMENTS || i + 1 == switches.size());
    GlobalFree(argv);
  }

  const std::string constant = BuildCommandLineConstant(line.c_str());
  // Nothing grows beyond the line itself: joining takes blanks away, decoding shrinks.
  Check(constant.size() <= line.size() + 1);
  return 0;
}
