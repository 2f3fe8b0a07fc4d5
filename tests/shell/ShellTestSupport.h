// Running the whole shell in a forked child (it ends its process when the game ends), with our
// own patch server inside the child, and the game-thread side of a test WinMain.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ChildProcess.h"

union SDL_Event;
struct NerimShellSettings;

namespace nerim::test {

struct GameMsg {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};

// Runs NerimShell_Main with args in a child whose WinMain is winMain; the child serves both
// update channels from a patch server of its own and passes "--patch-server" itself.
ChildResult RunShell(const std::vector<std::string>& args, const std::function<int()>& winMain,
                     int timeoutMs = 60000);
// The same, with the settings read from args changed by adjust (in the child, just before the
// shell runs) for what the command line does not reach.
ChildResult RunShellWith(const std::vector<std::string>& args, const std::function<int()>& winMain,
                         const std::function<void(NerimShellSettings&)>& adjust, int timeoutMs = 60000);

// ---- Game thread (inside winMain; the working directory is the data directory) ----
// Appends one line to "probe.txt".
void Note(const std::string& line);
// Pumps and reads messages until one matches (wParam < 0: any); every message read is added to
// *seen when given. False when none came within the time.
bool WaitForMessage(uint32_t message, int64_t wParam, std::vector<GameMsg>* seen = nullptr, int timeoutMs = 10000);
// Pumps until the condition holds; false when it did not within the time.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000);
// Whether the X server's keyboard focus is on the shell's window, asked on the main thread (a round
// trip, so it is the server's answer of now).
bool KeyboardFocusOnShellWindow();
// Asks the top-level window of that title on the X display to close, as a window manager's close
// button does; false when no such window stands there.
bool CloseWindowTitled(const std::string& display, const std::string& title);
// Destroys the top-level window of that title on the X display outright (what a desktop's "close
// window" tool does); false when no such window stands there.
bool DestroyWindowTitled(const std::string& display, const std::string& title);
// Kills the X server of the display (":N") with SIGKILL, found through its socket; false when there
// is no such server.
bool KillXServer(const std::string& display);
// Hands an event to the shell's event loop, as the window system would.
void PushEvent(const SDL_Event& event);
void PushWindowEvent(uint8_t windowEvent);

// The lines of "probe.txt" in dir.
std::vector<std::string> ProbeLines(const std::string& dir);

// An X server on a display number it picks itself (reported through a pipe once it listens);
// stopped when the object goes.
constexpr const char* kXvfb = "/usr/bin/Xvfb";
class Xvfb {
 public:
  explicit Xvfb(std::string geometry = "1024x768x24") : geometry_(std::move(geometry)) {}
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;
  ~Xvfb();
  bool Start(std::string* why);
  const std::string& display() const { return display_; }

 private:
  std::string geometry_;
  int pid_ = -1;
  std::string display_;
};

// The files both channels publish (path in the data directory, bytes).
std::vector<std::pair<std::string, std::string>> PublishedFiles();

}  // namespace nerim::test
