#pragma once

// The desktop entry point's command-line switches and the command line the start-up script sees.
// Pure: the entry point carries out what these return (tests and the fuzz target call them).

#include <string>
#include <vector>

struct SStartupSwitch {
  enum EKind {
    PERFORCE_REVISION,  // write the program's ".version" file, quit
    LOCALE,             // write "locale.txt", quit
    TIMESTAMP,          // log the build banner, quit
    FORCE_SET_LOCALE,   // force the locale (name, path)
    INVALID_ARGUMENTS,  // "--force-set-locale" without its two values: the walk stops here
  };
  EKind kind;
  std::string name;
  std::string path;
};

// The switches among the arguments, in their order (an empty or null argument is skipped, any
// other argument ignored). INVALID_ARGUMENTS, when present, is the last entry.
std::vector<SStartupSwitch> ParseStartupSwitches(int argc, char** argv);
// Whether a switch of the list ends the program before the game starts.
bool StartupSwitchesQuit(const std::vector<SStartupSwitch>& switches);

// The longest text the "-cs" form may decode to: its decoding buffer.
constexpr size_t kMaxCommandLineDecoded = 1024;

// The text of the script constant __COMMAND_LINE__: "-cs a <base64>" (exactly three tokens) with the
// third token decoded, "-ncs a b ..." (three tokens or more) as "-cs a b ..." with nothing decoded,
// anything else as it stands. A third token too long for the decoding buffer is refused (logged) and
// the command line is kept as it stands.
std::string BuildCommandLineConstant(const char* commandLine);

// The build banner of "/timestamp".
std::string StartupBanner(bool testServer);
