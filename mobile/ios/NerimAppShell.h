// The app shell: the program's entry, its one window and the launch sequence (updater, data
// directory, game thread), the life cycle as events for the game thread, and the game's in-app
// requests that arrive as URLs of the app's scheme "nerim".
#pragma once

#include <memory>
#include <string>

#include "NerimGameView.h"
#include "NerimHost.h"
#include "NerimMainIOS.h"
#include "NerimUpdaterView.h"

// The shell's settings: the data directory, the bundle's information keys and what this host
// answers for the device's services.
struct NerimShellSettings {
  std::string dataDir = ".";  // made absolute by NerimShell_Main
  std::string uiHeight;       // information key "NerimUiHeight"
  std::string patchServer;    // information key "NerimPatchServer"
  std::string displayName;    // the app's display name
  std::string fontFile;       // the updater screen's font; empty: the data directory's fonts
  std::string keychainDir;    // empty: the host's default
  bool headless = false;
  int width = 1280, height = 720;
  // The microphone permission as the system knows it, and what its prompt answers (there is no
  // prompt on this host).
  enum class Microphone { Undetermined, Denied, Granted };
  Microphone microphone = Microphone::Undetermined;
  bool microphoneAnswer = true;
  bool inputAvailable = true;
  bool help = false;  // --help: print the usage and start nothing
  // The loading screen goes after this long even when the game never says it has loaded.
  double loadingFallbackSeconds = 120;
};

// Reads the command line (argv[0] is the program). False with a message for a bad one.
bool NerimShell_ParseArguments(int argc, char** argv, NerimShellSettings* settings, std::string* error);
// The usage text: the program, the options it reads itself (programOptions, may be empty), then the
// shell's.
std::string NerimShell_Usage(const char* program, const std::string& programOptions);
// The whole app: window, updater, game. Returns only when the shell could not start or was asked
// for its usage (--help: printed on standard output, 0); a bad command line prints the error and
// the usage on standard error and returns 2. The game's end ends the process with WinMain's
// result. programOptions are named in the usage before the shell's.
int NerimShell_Main(int argc, char** argv);
int NerimShell_Main(int argc, char** argv, const char* programOptions);
// The same with settings already read.
int NerimShell_Run(NerimShellSettings settings);

// Ends the process with the code, on the main thread (written output is flushed first); with
// NerimIOS_ExitStatus's answer instead once the display was lost or the game has ended.
[[noreturn]] void NerimShell_Exit(int code);
// An alert with one "OK" button over the window, shown without waiting for it to be closed
// (logged when there is no display).
void NerimShell_Alert(const std::string& caption, const std::string& text);

// The device identifier for a seed: "MB" and five "-%02X" pairs of SHA-256(salt + seed).
std::string NerimDeviceId(const std::string& seed);
// The device's seed from the keychain, made and stored on first use; cached for the run.
std::string DeviceSeed();

// The play-and-record audio session; failures go to the console only.
void NerimActivateAudioSession();

class NerimViewController {
 public:
  explicit NerimViewController(const NerimShellSettings& settings);
  ~NerimViewController();

  // A root view of the window's size and the game view over it.
  void loadView();
  // The root view's new pixel size (the window was resized).
  void setRootBounds(int width, int height);
  void viewDidLayoutSubviews();
  void viewDidAppear();
  void launchGame();
  void hideLoading();
  void handleGameURL(const std::string& url);
  void requestMicrophone(bool asked);
  // Lets the updater view go at once (the process is ending).
  void forgetUpdater();

  NerimView* gameView() { return _gameView.get(); }
  NerimUpdaterView* updater() { return _updater.get(); }
  // The loading screen is up: the updater view shows it and has not been taken away yet
  // (hideLoading lets the view stay for its fade).
  bool loadingShown() const;
  bool microphoneAsked() const { return _microphoneAsked; }
  bool microphoneSettingsOpened() const { return _microphoneSettingsOpened; }
  NerimShellSettings::Microphone microphonePermission() const { return _settings.microphone; }

 private:
  class MainThread;
  NerimShellSettings _settings;
  std::unique_ptr<MainThread> _main;
  std::unique_ptr<NerimView> _gameView;
  std::shared_ptr<NerimUpdaterView> _updater;
  std::shared_ptr<NerimUpdaterView> _leaving;  // hidden by hideLoading, removed after its fade
  int _rootW = 0, _rootH = 0;
  bool _microphoneAsked = false;
  bool _microphoneSettingsOpened = false;
};

// The application delegate: the launch and the life cycle, fed by the host's event loop.
class NerimAppDelegate final : public nerim::host::ShellListener {
 public:
  explicit NerimAppDelegate(const NerimShellSettings& settings);
  bool didFinishLaunching();
  NerimViewController* controller() { return _controller.get(); }

  void resignActive() override;
  void becomeActive() override;
  void enterBackground() override;
  void enterForeground() override;
  void terminate() override;
  void touch(nerim::host::ShellTouchPhase phase, unsigned long long touch, float x, float y) override;
  void text(const std::string& utf8) override;
  void backspace() override;
  void key(int usage, bool down, bool repeat) override;
  void rightButton(bool down, float x, float y) override;
  void wheel(float notches, float x, float y) override;
  void resized(int width, int height) override;
  int idle() override;

 private:
  // The game view when it takes the keyboard and the mouse's other controls (not under the updater).
  NerimView* inputView();
  NerimShellSettings _settings;
  std::unique_ptr<NerimViewController> _controller;
};
