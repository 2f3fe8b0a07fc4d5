// The updater screen's logic: texts, layout, speed estimate, buttons and the loading screen.
#include "NerimUpdaterView.h"

#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

using nerim::host::UpdaterFrame;
using nerim::host::UpdaterScene;

namespace {

const char* const kRetryTitle = "Tentar novamente";
const char* const kPlayTitle = "Jogar mesmo assim";
const char* const kFailedHeader = "Não foi possível atualizar";
const double kSpinnerSize = 37;  // the large activity indicator
const double kDetailPoints = 14;

UpdaterFrame Frame(double x, double y, double w, double h, bool visible = true) {
  UpdaterFrame f;
  f.x = x;
  f.y = y;
  f.w = w;
  f.h = h;
  f.visible = visible;
  return f;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 127 characters is cut off, so this suits only short numeric labels.
std::string Format(const char* format, ...) {
  char buffer[128];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

}  // namespace

// The data directory is copied in the initializer list because options is moved into the updater
// further down. An empty directory becomes ".", so that appending "/pack" does not point at the
// file system root. The scene's texts and logo size are set before the closing layout call, which
// paints the first picture.
NerimUpdaterView::NerimUpdaterView(int width, int height, NerimUpdaterOptions options, Done done,
                                   NerimUpdaterViewHost& host, std::unique_ptr<nerim::host::UpdaterPainter> painter,
                                   std::string displayName)
    : _data(options.dataDir.empty() ? "." : options.dataDir),
      _done(std::move(done)),
      _host(host),
      _painter(std::move(painter)),
      _width(width),
      _height(height),
      _alive(std::make_shared<bool>(true)) {
  _scene.titleText = displayName.empty() ? "Korrindal" : std::move(displayName);
  _scene.retryTitle = kRetryTitle;
  _scene.playTitle = kPlayTitle;
  int w = 0;
  int h = 0;
  if (_painter && _painter->imageSize("updater_logo", &w, &h) && w > 0 && h > 0) {
    _logoWidth = w;
    _logoHeight = h;
  }
  _updater = std::make_unique<NerimUpdater>(std::move(options), *this);
  layoutSubviews();
}

NerimUpdaterView::~NerimUpdaterView() {
  // The updater's thread is gone after this, so nothing reports into the fields below.
  _updater.reset();
  *_alive = false;
  _alive.reset();
}

// The task usually captures this, and it may still be queued when the view is destroyed. It
// therefore runs only if the weak flag can still be locked and is true; otherwise this is never
// touched.
void NerimUpdaterView::onMain(std::function<void()> task) {
  std::weak_ptr<bool> alive = _alive;
  _host.post([alive, task = std::move(task)] {
    if (auto live = alive.lock(); live && *live) task();
  });
}

// ---- Main thread ----------------------------------------------------------------------------

void NerimUpdaterView::start() {
  if (_finished || _removed) return;
  // False means that a run is already going or the updater has finished; the buttons then stay as
  // they are.
  if (!_updater->start()) return;
  // Any failure of this run reaches the main thread after this point.
  _retryShown = false;
  _playShown = false;
  _pressed = 0;
  layoutSubviews();
}

// Reached both from the play button and from the updater's own finish. The flag is set before
// _done is called, so the second arrival returns early and _done runs once.
void NerimUpdaterView::finishNow() {
  if (_finished) return;
  _finished = true;
  _updater->markFinished();
  if (_done) _done();
}

void NerimUpdaterView::showLoading() {
  if (_removed || _loading) return;
  _loading = true;
  _retryShown = false;
  _playShown = false;
  _pressed = 0;
  _dotCount = 0;
  setLoadingText();
  std::weak_ptr<bool> alive = _alive;
  // The callback checks the flag before it reads any field, since it can outlive the view. The
  // dots run 0, 1, 2, 3 and back to 0, one step each 0.4 s.
  _host.repeat(0.4, [this, alive] {
    auto live = alive.lock();
    if (!live || !*live || _removed) return false;
    _dotCount = (_dotCount + 1) % 4;
    ++_scene.spinnerStep;
    setLoadingText();
    layoutSubviews();
    return true;
  });
  layoutSubviews();
}

// Missing dots are filled with spaces, so the text keeps 13 characters: one dot gives
// "Carregando." and two spaces.
void NerimUpdaterView::setLoadingText() {
  std::string text = "Carregando";
  for (int position = 1; position <= 3; ++position) text += position <= _dotCount ? '.' : ' ';
  _scene.loadingTextText = text;
}

void NerimUpdaterView::setFrame(int width, int height) {
  _width = width;
  _height = height;
  layoutSubviews();
}

void NerimUpdaterView::setSafeArea(double left, double right) {
  _insetLeft = left;
  _insetRight = right;
  layoutSubviews();
}

// Dropping the painter turns later layouts into plain calculation without drawing, so reports that
// still arrive do no harm. The updater itself is not stopped here; that happens in the destructor.
void NerimUpdaterView::removeFromSuperview() {
  _removed = true;
  _pressed = 0;
  _painter.reset();
}

// Remembers which button the touch began on: 1 for retry, 2 for play, 0 for none.
bool NerimUpdaterView::touchDown(double x, double y) {
  _pressed = 0;
  if (_removed || _loading) return false;
  if (_scene.retry.contains(x, y)) _pressed = 1;
  else if (_scene.play.contains(x, y)) _pressed = 2;
  return _pressed != 0;
}

// A button acts only if the touch also ends on it. Sliding off cancels the action, yet the result
// is still true because the touch had been taken by the button.
bool NerimUpdaterView::touchUp(double x, double y) {
  int pressed = _pressed;
  _pressed = 0;
  if (pressed == 0 || _removed || _loading) return false;
  if (pressed == 1 && _scene.retry.contains(x, y)) start();
  else if (pressed == 2 && _scene.play.contains(x, y)) finishNow();
  return true;
}

void NerimUpdaterView::apply(const std::string& header, const std::string& file, const std::string& left,
                             const std::string& right, int64_t done, int64_t total) {
  // Paths and reasons come from the server: shown with their control characters escaped.
  using nerim::updater::Printable;
  _scene.headerText = Printable(header);
  _detailMultiline = false;
  _scene.detailText = Printable(file);
  _scene.leftText = Printable(left);
  _scene.rightText = Printable(right);
  if (total < 1) {
    _progress = 0;
    _scene.percentText.clear();
  } else {
    // Done beyond the total (a file grew meanwhile) or below 0 stays within the bar; the
    // product in 128 bits cannot overflow.
    int64_t permille = static_cast<int64_t>(static_cast<__int128>(std::max<int64_t>(done, 0)) * 1000 / total);
    permille = std::min<int64_t>(permille, 1000);
    _progress = permille / 1000.0;
    _scene.percentText = Format("%" PRId64 "%%", permille / 10);
  }
  layoutSubviews();
}

// Leaves the bar and percentage at the last reported progress. The play button is offered only
// when a "pack" directory exists under the data directory.
void NerimUpdaterView::showFailure(const std::string& reason) {
  if (_finished || _removed) return;
  _scene.headerText = kFailedHeader;
  _detailMultiline = true;
  _scene.detailText = nerim::updater::Printable(reason);
  _scene.leftText.clear();
  _scene.rightText.clear();
  _retryShown = true;
  _playShown = IsDirectory(_data + "/pack");
  layoutSubviews();
}

// Has to run after every change of text or state, because the detail height is measured from the
// text now in the scene. Without a painter there is no measuring function, and Layout falls back
// to one line.
void NerimUpdaterView::layoutSubviews() {
  NerimUpdaterLayoutInput in;
  in.width = _width;
  in.height = _height;
  in.insetLeft = _insetLeft;
  in.insetRight = _insetRight;
  in.loading = _loading;
  in.logoWidth = _logoWidth;
  in.logoHeight = _logoHeight;
  in.titleHidden = _logoWidth > 0;
  in.retryVisible = _retryShown;
  in.playVisible = _playShown;
  in.detailEmpty = _scene.detailText.empty();
  in.detailMultiline = _detailMultiline;
  in.progress = _progress;
  if (_painter) {
    in.detailHeight = [this](double width) {
      return _painter->textHeight(_scene.detailText, kDetailPoints, false, width);
    };
  }
  Layout(in, _scene);
  _scene.detailMultiline = _detailMultiline;
  if (_painter) _painter->paint(_scene);
}

// Computes every frame from the input alone and leaves the scene's texts untouched.
void NerimUpdaterView::Layout(const NerimUpdaterLayoutInput& in, UpdaterScene& s) {
  const double W = in.width;
  const double H = in.height;
  s.width = static_cast<int>(W);
  s.height = static_cast<int>(H);
  s.loading = in.loading;
  s.progress = in.progress;
  s.background = Frame(0, 0, W, H);

  const double x = std::max(in.insetLeft, 0.0) + 40;
  // The content column ends at 80% of the width, or 64% while loading. If that leaves under 320,
  // it runs to 24 short of the right inset instead: width 420 without insets gives 336 - 40 = 296,
  // so r becomes 396 and c 356.
  double r = W * (in.loading ? 0.64 : 0.8);
  if (r - x < 320) r = W - in.insetRight - 24;
  const double c = r - x;

  const bool logo = in.logoWidth > 0 && in.logoHeight > 0;
  // The logo takes 42% of the width but never more than the column, and its height follows the
  // image's proportions: 400 x 100 on a width of 1000 becomes 420 x 105.
  const double logoW = logo ? std::min(W * 0.42, c) : 0;
  const double logoH = logo ? logoW * in.logoHeight / std::max(in.logoWidth, 1) : 0;
  const double titleH = in.titleHidden ? 0 : 36;

  // Everything hidden, then shown by the screen in use.
  for (UpdaterFrame* f : {&s.panel, &s.header, &s.detail, &s.track, &s.fill, &s.percent, &s.left, &s.right, &s.retry,
                          &s.play, &s.spinner, &s.loadingText}) {
    *f = UpdaterFrame();
  }

  if (in.loading) {
    const double b = logoH + titleH + 22;
    // Centres the whole block: b for logo, title and spacing, a 52 high row with the spinner in
    // its middle, a gap of 12 and the 30 high text. The text thus starts at b + 64.
    const double top = (H - (b + 52 + 12 + 30)) / 2;
    s.logo = Frame(x + (c - logoW) / 2, top, logoW, logoH, logo);
    s.title = Frame(x, top + logoH, c, 36, !in.titleHidden);
    s.spinner = Frame(x + c / 2 - kSpinnerSize / 2, top + b + 26 - kSpinnerSize / 2, kSpinnerSize, kSpinnerSize);
    s.loadingText = Frame(x, top + b + 64, c, 30);
    return;
  }

  const int count = (in.retryVisible ? 1 : 0) + (in.playVisible ? 1 : 0);
  // The buttons' column and its gap are taken from the panel's width; with no button the panel
  // fills the whole column.
  const double column = count > 0 ? 190 : 0;
  const double gap = count > 0 ? 14 : 0;
  const double panelW = c - column - gap;
  const double d = panelW - 48;
  double e = 0;
  if (!in.detailEmpty) {
    e = 20;
    // A failure reason takes its measured height, rounded up and capped at 200; progress details
    // keep one line of 20.
    if (in.detailMultiline && in.detailHeight) e = std::ceil(std::min(in.detailHeight(d), 200.0));
  }
  // Leaves 18 below the bottom labels, as above the header. With e = 20 the bar starts at 84, the
  // labels end at 84 + 36 + 20 = 140, and the panel is 158 high.
  const double panelH = e == 0 ? 134 : e + 138;
  // On a low screen the block stays at least 8 from the top and overflows at the bottom instead.
  const double top = std::max((H - (logoH + titleH + 20 + panelH)) / 2, 8.0);

  s.logo = Frame(x + (c - logoW) / 2, top, logoW, logoH, logo);
  s.title = Frame(x, top + logoH, c, 36, !in.titleHidden);
  const double px = x;
  const double py = top + logoH + titleH + 20;
  s.panel = Frame(px, py, panelW, panelH);
  s.header = Frame(px + 24, py + 18, d, 28);
  s.detail = Frame(px + 24, py + 50, d, e, e != 0);
  const double y = e == 0 ? 60 : e + 64;
  s.track = Frame(px + 24, py + y, d, 26);
  const double progress = std::clamp(in.progress, 0.0, 1.0);
  // d can fall below zero on a very narrow screen; the fill's width must not.
  s.fill = Frame(px + 24, py + y, std::max(d, 0.0) * progress, 26);
  s.percent = s.track;
  s.left = Frame(px + 24, py + y + 36, d / 2, 20);
  s.right = Frame(px + 24 + d / 2, py + y + 36, d / 2, 20);

  // Each button takes a row of 52, 44 plus 8 of spacing, and the 4 splits that spacing evenly. In
  // a panel 158 high, two buttons start at 31 and 83 and end at 127, leaving 31 on both sides.
  double by = py + (panelH - count * 52) / 2 + 4;
  if (in.retryVisible) {
    s.retry = Frame(x + c - 190, by, 190, 44);
    by += 52;
  }
  if (in.playVisible) s.play = Frame(x + c - 190, by, 190, 44);
}

// ---- Updater thread -------------------------------------------------------------------------

void NerimUpdaterView::ui(const std::string& header, const std::string& file, const std::string& left,
                          const std::string& right, int64_t done, int64_t total) {
  // Everything is captured by value, as the caller's strings may be gone when the task runs.
  onMain([this, header, file, left, right, done, total] { apply(header, file, left, right, done, total); });
}

void NerimUpdaterView::received(int64_t length) { _received += length; }

void NerimUpdaterView::failed(const std::string& reason) {
  onMain([this, reason] { showFailure(reason); });
}

void NerimUpdaterView::finish() {
  onMain([this] { finishNow(); });
}

// The first call only sets the starting point and returns no text. Later calls measure the bytes
// received since the last sample, but only once a full second has passed; in between the old rate
// is reused with the new remaining count.
std::string NerimUpdaterView::speed(int64_t remaining, double now) {
  if (_speedTime == 0) {
    _speedTime = now;
    _speedReceived = _received;
    return std::string();
  }
  const double elapsed = now - _speedTime;
  if (elapsed >= 1.0) {
    const double rate = static_cast<double>(_received - _speedReceived) / elapsed;
    // Smooths jumps: after 1,000,000 bytes/s, a sample of 2,000,000 gives 1,300,000. A rate of 0
    // counts as no rate yet, so the next sample is taken whole.
    _bytesPerSecond = _bytesPerSecond == 0 ? rate : 0.7 * _bytesPerSecond + 0.3 * rate;
    _speedTime = now;
    _speedReceived = _received;
  }
  if (!(_bytesPerSecond > 0)) return std::string();
  // A rate near zero would give a time beyond what a 64-bit count holds.
  const double seconds = std::clamp(static_cast<double>(std::max<int64_t>(remaining, 0)) / _bytesPerSecond, 0.0, 1e12);
  return RateText(_bytesPerSecond) + "  ·  faltam " + TimeText(static_cast<int64_t>(seconds));
}

// Minutes round up below an hour, so 61 s reads "2 min" and 3599 s "60 min". From an hour on they
// round down: 3700 s reads "1 h 1 min".
std::string NerimUpdaterView::TimeText(int64_t seconds) {
  if (seconds < 60) return Format("%" PRId64 " s", seconds);
  if (seconds < 3600) return Format("%" PRId64 " min", (seconds + 59) / 60);
  return Format("%" PRId64 " h %" PRId64 " min", seconds / 3600, (seconds % 3600) / 60);
}

// Units are binary: 1048576 bytes/s reads "1.0 MB/s", and 1047000 still reads "1022 KB/s".
std::string NerimUpdaterView::RateText(double bytesPerSecond) {
  if (bytesPerSecond >= 1048576) return Format("%.1f MB/s", bytesPerSecond / 1048576);
  return Format("%.0f KB/s", bytesPerSecond / 1024);
}
