/*
 * Turns the command line into data that other code acts on. ParseStartupSwitches makes a list of
 * switches for the entry point, and StartupSwitchesQuit tells from that list whether the game may
 * start. BuildCommandLineConstant works separately on the raw line and prepares the text the
 * scripts see.
 */
#include "StartupSwitches.h"

#include <cstring>

#include "NerimTrace.h"
#include "Util.h"
#include "Utils.h"

namespace {

// The build's date and compiler version as the banner has always shown them.
constexpr char kBuildDate[] = "Fri Dec  4 20:11:09 2026";
constexpr int kCompilerVersion = 17;

const char* CompilerName() {
#if defined(__clang__)
  return "clang";
#else
  return "gcc";
#endif
}

std::string Join(const std::vector<std::string>& tokens) {
  std::string joined;
  for (const std::string& token : tokens) {
    if (!joined.empty()) joined += ' ';
    joined += token;
  }
  return joined;
}

}  // namespace

std::vector<SStartupSwitch> ParseStartupSwitches(int argc, char** argv) {
  std::vector<SStartupSwitch> switches;
  // Starts at 0, because a WinMain command line does not carry the program name.
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (!arg || !*arg) continue;
    if (std::strcmp(arg, "--perforce-revision") == 0) {
      switches.push_back({SStartupSwitch::PERFORCE_REVISION, {}, {}});
    } else if (std::strcmp(arg, "--locale") == 0) {
      switches.push_back({SStartupSwitch::LOCALE, {}, {}});
    } else if (std::strncmp(arg, "/timestamp", 10) == 0) {
      // Only the first ten characters are compared, so "/timestamp=1" matches too.
      switches.push_back({SStartupSwitch::TIMESTAMP, {}, {}});
    } else if (std::strcmp(arg, "--force-set-locale") == 0) {
      // Both values must exist: with i = 0, argc = 3 passes and argc = 2 is refused.
      if (i + 2 >= argc || !argv[i + 1] || !argv[i + 2]) {
        switches.push_back({SStartupSwitch::INVALID_ARGUMENTS, {}, {}});
        break;
      }
      switches.push_back({SStartupSwitch::FORCE_SET_LOCALE, argv[i + 1], argv[i + 2]});
      // Steps over the two values so they are not read as switches themselves.
      i += 2;
    }
  }
  return switches;
}

// An empty list, or one that only forces the locale, lets the game start.
bool StartupSwitchesQuit(const std::vector<SStartupSwitch>& switches) {
  for (const SStartupSwitch& s : switches)
    if (s.kind != SStartupSwitch::FORCE_SET_LOCALE) return true;
  return false;
}

std::string BuildCommandLineConstant(const char* commandLine) {
  const std::string line = commandLine ? commandLine : "";
  std::vector<std::string> tokens;
  SplitLine(line.c_str(), " ", &tokens);

  // At 1367 characters the third token has 341 whole groups, 1023 bytes plus the terminator, which
  // just fits 1024. At 1368 it has 342 groups and needs 1027, so it is refused.
  if (tokens.size() == 3 && tokens[0] == "-cs") {
    // Only whole groups of four characters decode, to at most three bytes; then the terminator.
    if (tokens[2].size() / 4 * 3 + 1 > kMaxCommandLineDecoded) {
      TraceError("RunMainScript: the encoded command line (%zu characters) is too long; kept as it is",
                 tokens[2].size());
      return line;
    }
    char decoded[kMaxCommandLineDecoded];
    base64_decode(tokens[2].c_str(), decoded);
    // The assignment reads up to the first zero byte, so decoded data after one is dropped.
    tokens[2] = decoded;
    return Join(tokens);
  }
  if (tokens.size() >= 3 && tokens[0] == "-ncs") {
    tokens[0] = "-cs";
    return Join(tokens);
  }
  return line;
}

std::string StartupBanner(bool testServer) {
  std::string banner = testServer ? "RAVOK2 BINARY TEST VERSION " : "RAVOK2 BINARY DISTRIBUTE VERSION ";
  banner += kBuildDate;
  if (testServer) banner += ' ';
  banner += " ( ";
  banner += CompilerName();
  banner += " " + std::to_string(kCompilerVersion) + " Compiled )";
  return banner;
}
