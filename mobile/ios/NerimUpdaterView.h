// The updater screen: progress of the update, a failure with retry (and play when game data
// exists), then a loading screen while the game starts. The logic (layout, texts, speed estimate,
// buttons) is here; the host's painter draws the scene it lays out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "NerimHostUpdaterView.h"
#include "NerimUpdater.h"

// What the view needs of the shell's main thread.
class NerimUpdaterViewHost {
 public:
  virtual ~NerimUpdaterViewHost() = default;
  // Runs the task on the main thread later; callable from any thread, never waits for it.
  virtual void post(std::function<void()> task) = 0;
  // Calls tick on the main thread every `seconds` until it returns false.
  virtual void repeat(double seconds, std::function<bool()> tick) = 0;
};

// Everything the layout depends on.
struct NerimUpdaterLayoutInput {
  double width = 0, height = 0;
  double insetLeft = 0, insetRight = 0;  // safe area
  bool loading = false;
  int logoWidth = 0, logoHeight = 0;  // 0: no logo image
  bool titleHidden = false;
  bool retryVisible = false, playVisible = false;
  bool detailEmpty = true;
  bool detailMultiline = false;
  // Height the multi-line detail needs at a width (the panel's inner width); null: 20.
  std::function<double(double width)> detailHeight;
  double progress = 0;
};

class NerimUpdaterView final : public NerimUpdaterReporter {
 public:
  using Done = std::function<void()>;

  // Main thread. options.dataDir is the data directory; the painter draws every change.
  // displayName: the app's display name, the title when there is no logo ("Korrindal" if empty).
  NerimUpdaterView(int width, int height, NerimUpdaterOptions options, Done done, NerimUpdaterViewHost& host,
                   std::unique_ptr<nerim::host::UpdaterPainter> painter, std::string displayName = {});
  // Ends a run in progress (waits for the updater thread); nothing is reported afterwards.
  ~NerimUpdaterView() override;
  NerimUpdaterView(const NerimUpdaterView&) = delete;
  NerimUpdaterView& operator=(const NerimUpdaterView&) = delete;

  // ---- Main thread ----
  // Starts a run unless one runs or the view finished; hides retry and play. The retry action.
  void start();
  // Switches to the loading screen.
  void showLoading();
  // New view size in points (the window resized).
  void setFrame(int width, int height);
  void setSafeArea(double left, double right);
  // Lays the elements out and paints.
  void layoutSubviews();
  // Stops the loading-text timer and lets the painter go (the window is free for the game).
  void removeFromSuperview();
  // Touches in view coordinates; buttons act on touch-up inside. True when a button took it.
  bool touchDown(double x, double y);
  bool touchUp(double x, double y);

  bool running() const { return _updater->running(); }
  bool isFinished() const { return _finished; }
  bool isLoading() const { return _loading; }
  bool isRemoved() const { return _removed; }
  // The last laid-out scene.
  const nerim::host::UpdaterScene& scene() const { return _scene; }
  NerimUpdater& updater() { return *_updater; }

  // ---- Updater thread (NerimUpdaterReporter) ----
  void ui(const std::string& header, const std::string& file, const std::string& left, const std::string& right,
          int64_t done, int64_t total) override;
  void received(int64_t length) override;
  std::string speed(int64_t remaining, double now) override;
  void failed(const std::string& reason) override;
  // From any thread: on the main thread, once, marks the view finished and calls the done
  // callback (the run is done, or the player chose to play).
  void finish() override;

  // The header alone (empty file, left and right texts, no bar).
  void ui(const std::string& header) { ui(header, "", "", "", 0, 0); }

  // Frames of every element for the given input (the scene's frames; texts untouched).
  static void Layout(const NerimUpdaterLayoutInput& in, nerim::host::UpdaterScene& scene);
  // The remaining-time text for whole seconds ("59 s", "2 min", "3 h 59 min").
  static std::string TimeText(int64_t seconds);
  // The rate text ("2.0 MB/s", "300 KB/s").
  static std::string RateText(double bytesPerSecond);

 private:
  void finishNow();
  void apply(const std::string& header, const std::string& file, const std::string& left, const std::string& right,
             int64_t done, int64_t total);
  void showFailure(const std::string& reason);
  void setLoadingText();
  void onMain(std::function<void()> task);

  std::string _data;
  Done _done;
  NerimUpdaterViewHost& _host;
  std::unique_ptr<nerim::host::UpdaterPainter> _painter;  // null once removed

  // Main thread only.
  bool _finished = false, _loading = false, _removed = false;
  bool _retryShown = false, _playShown = false;
  bool _detailMultiline = false;
  double _progress = 0;
  int _dotCount = 0;
  int _width, _height;
  double _insetLeft = 0, _insetRight = 0;
  int _logoWidth = 0, _logoHeight = 0;
  int _pressed = 0;  // the button a touch went down on: 1 retry, 2 play
  nerim::host::UpdaterScene _scene;

  // Updater thread only (the HTTP client's progress callback and speed()).
  int64_t _received = 0;
  int64_t _speedReceived = 0;
  double _speedTime = 0;
  double _bytesPerSecond = 0;

  // Cleared on destruction so that tasks already handed to the main thread do nothing.
  std::shared_ptr<bool> _alive;
  std::unique_ptr<NerimUpdater> _updater;  // last: its thread reports into the fields above
};
