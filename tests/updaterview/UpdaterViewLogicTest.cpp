// The updater view's logic without the network: layout, percent, speed text, failure buttons,
// touches and the loading screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "NerimUpdaterView.h"
#include "TempDir.h"
#include "TestHost.h"

using nerim::host::UpdaterFrame;
using nerim::host::UpdaterScene;
using nerim::test::RecordingPainter;
using nerim::test::TempDir;
using nerim::test::TestHost;

namespace {

// Checks the view's own logic with no server: the static layout and text functions are called
// directly, and the other tests call the updater's report methods by hand. Those reports are
// queued on the host, so a test calls drain before it looks at the scene, and tick to move the
// loading timer. Expected values are written out as literals, which pins the layout's spacing and
// the exact wording of the texts.
struct Box {
  double x, y, w, h;
};

// The tolerance absorbs rounding in fractional frames such as a fill of 936 × 0.45 = 421.2. The
// element must also be visible, so a correct frame on a hidden element fails.
void ExpectFrame(const UpdaterFrame& f, const Box& b, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_TRUE(f.visible);
  EXPECT_NEAR(f.x, b.x, 1e-9);
  EXPECT_NEAR(f.y, b.y, 1e-9);
  EXPECT_NEAR(f.w, b.w, 1e-9);
  EXPECT_NEAR(f.h, b.h, 1e-9);
}

TEST(UpdaterViewLayout, FramesForSeveralWindows) {
  struct Case {
    const char* name;
    NerimUpdaterLayoutInput in;
    double detailNeeds;  // what the multi-line detail measures
    // Elements in neither list are not checked, so a case names just those its input affects.
    std::vector<std::pair<const char*, Box>> frames;
    std::vector<const char*> hidden;
  };
  auto input = [](double w, double h) {
    NerimUpdaterLayoutInput in;
    in.width = w;
    in.height = h;
    return in;
  };
  std::vector<Case> cases;
  {
    // The block is a 36-high title, a gap of 20 and the 134-high panel, 190 in all, centred at
    // (720 - 190) / 2 = 265. The panel's 134 is 18 + 28 header + 14 + 26 track + 10 + 20 text line
    // + 18.
    Case c{"header only, 1280x720", input(1280, 720), 0, {}, {}};
    c.in.progress = 0.45;
    c.frames = {{"title", {40, 265, 984, 36}},  {"panel", {40, 321, 984, 134}},   {"header", {64, 339, 936, 28}},
                {"track", {64, 381, 936, 26}},  {"fill", {64, 381, 421.2, 26}},   {"percent", {64, 381, 936, 26}},
                {"left", {64, 417, 468, 20}},   {"right", {532, 417, 468, 20}}};
    c.hidden = {"detail", "retry", "play", "spinner", "loadingText", "logo"};
    cases.push_back(c);
  }
  {
    // The measured 33.4 is rounded up to 34, and the panel grows by that plus a gap of 4: 134 + 38
    // = 172. The buttons take their room from the panel's width, 780 + 14 + 190 = 984, and the
    // pair (44 + 8 + 44) is centred on the panel at y 388.
    Case c{"failure with both buttons, 1280x720", input(1280, 720), 33.4, {}, {}};
    c.in.detailEmpty = false;
    c.in.detailMultiline = true;
    c.in.retryVisible = c.in.playVisible = true;
    c.frames = {{"panel", {40, 302, 780, 172}}, {"detail", {64, 352, 732, 34}}, {"track", {64, 400, 732, 26}},
                {"retry", {834, 340, 190, 44}}, {"play", {834, 392, 190, 44}}};
    cases.push_back(c);
  }
  {
    // The left edge is the inset plus the margin, 44 + 40 = 84. The two lower texts share the
    // track's 300 equally, so the right one starts at 108 + 150 = 258.
    Case c{"narrow with safe area, 500x400", input(500, 400), 0, {}, {}};
    c.in.insetLeft = c.in.insetRight = 44;
    c.in.detailEmpty = false;  // one line: 20 high whatever it measures
    c.frames = {{"panel", {84, 149, 348, 158}},  {"detail", {108, 199, 300, 20}}, {"track", {108, 233, 300, 26}},
                {"left", {108, 269, 150, 20}},   {"right", {258, 269, 150, 20}}};
    cases.push_back(c);
  }
  {
    // The detail is cut from 500 to 200, giving a panel of 134 + 4 + 200 = 338. Centring would put
    // the title at (200 - 394) / 2 = -97, so the top is held at 8 and the panel starts at 8 + 36 +
    // 20 = 64. The content may run off the bottom.
    Case c{"tall failure clamps the top and the detail, 800x200", input(800, 200), 500, {}, {}};
    c.in.detailEmpty = false;
    c.in.detailMultiline = true;
    c.in.retryVisible = true;
    c.frames = {{"panel", {40, 64, 396, 338}}, {"detail", {64, 114, 348, 200}}, {"retry", {450, 211, 190, 44}}};
    c.hidden = {"play"};
    cases.push_back(c);
  }
  {
    // The logo keeps its 2:1 shape when scaled, and logo, spinner and loading text share the
    // centre line x = 429.6.
    Case c{"loading with a logo, 1280x720", input(1280, 720), 0, {}, {}};
    c.in.loading = true;
    c.in.logoWidth = 400;
    c.in.logoHeight = 200;
    c.in.titleHidden = true;
    c.frames = {{"logo", {160.8, 167.6, 537.6, 268.8}},
                {"spinner", {429.6 - 18.5, 484.4 - 18.5, 37, 37}},
                {"loadingText", {40, 522.4, 779.2, 30}}};
    c.hidden = {"title", "panel", "track", "retry", "play"};
    cases.push_back(c);
  }

  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double needs = c.detailNeeds;
    // Stands in for text measurement and ignores its argument. The height is captured by value, so
    // the function does not refer back to the case.
    c.in.detailHeight = [needs](double) { return needs; };
    UpdaterScene s;
    NerimUpdaterView::Layout(c.in, s);
    const std::vector<std::pair<const char*, const UpdaterFrame*>> named = {
        {"title", &s.title},   {"panel", &s.panel},   {"header", &s.header},         {"detail", &s.detail},
        {"track", &s.track},   {"fill", &s.fill},     {"percent", &s.percent},       {"left", &s.left},
        {"right", &s.right},   {"retry", &s.retry},   {"play", &s.play},             {"spinner", &s.spinner},
        {"logo", &s.logo},     {"loadingText", &s.loadingText}};
    // An unknown name is reported as a failure and yields the background frame, so a typo in a
    // table never leads to a null dereference.
    auto find = [&](const std::string& name) -> const UpdaterFrame* {
      for (const auto& [n, f] : named)
        if (name == n) return f;
      ADD_FAILURE() << "no element " << name;
      return &s.background;
    };
    for (const auto& [name, box] : c.frames) ExpectFrame(*find(name), box, name);
    for (const char* name : c.hidden) EXPECT_FALSE(find(name)->visible) << name;
  }
}

class ViewTest : public ::testing::Test {
 protected:
  // No update configuration is written here and the title is empty, which makes the view fall back
  // to its default title.
  std::unique_ptr<NerimUpdaterView> Make(int w = 1280, int h = 720) {
    NerimUpdaterOptions options;
    options.dataDir = data.path();
    return std::make_unique<NerimUpdaterView>(w, h, options, [this] { ++done; }, host,
                                              std::make_unique<RecordingPainter>(&scenes), "");
  }
  TempDir data;
  TestHost host;
  std::vector<UpdaterScene> scenes;
  int done = 0;
};

TEST_F(ViewTest, ProgressSetsThePercentAndTheBar) {
  auto view = Make();
  EXPECT_EQ(view->scene().titleText, "Korrindal");
  struct Case {
    int64_t done, total;
    const char* percent;
    double progress;
  };
  // Progress is cut to thousandths and the percent to whole numbers, so 1 of 3 gives 0.333 and
  // "33%", and 999 of 1000 stays at "99%". A total of zero or less gives no percent text, and
  // values outside the range are clamped. In the last case done × 1000 would not fit in 64 bits,
  // yet the result must be exactly half.
  const Case cases[] = {{450, 1000, "45%", 0.45}, {0, 0, "", 0},      {999, 1000, "99%", 0.999},
                        {1, 3, "33%", 0.333},     {5, -1, "", 0},      {1500, 1000, "100%", 1.0},
                        {-20, 1000, "0%", 0},     {int64_t{1} << 60, (int64_t{1} << 61), "50%", 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
    view->ui("Baixando", "pack/a.dat", "l", "r", c.done, c.total);
    EXPECT_EQ(view->scene().percentText, "") << "nothing changes before the main thread runs";
    host.drain();
    const UpdaterScene& s = view->scene();
    EXPECT_EQ(s.percentText, c.percent);
    EXPECT_DOUBLE_EQ(s.progress, c.progress);
    EXPECT_NEAR(s.fill.w, s.track.w * c.progress, 1e-9);
    EXPECT_EQ(s.headerText, "Baixando");
    EXPECT_EQ(s.detailText, "pack/a.dat");
    EXPECT_FALSE(s.detailMultiline);
    EXPECT_EQ(s.leftText, "l");
    EXPECT_EQ(s.rightText, "r");
    // The check for an empty percent text before the drain depends on this reset; otherwise the
    // previous case's text would still be there.
    view->ui("Baixando", "pack/a.dat", "l", "r", 0, 0);  // back to an empty bar between cases
    host.drain();
  }
  EXPECT_EQ(scenes.back().percentText, "") << "every change is painted";
}

TEST_F(ViewTest, SpeedTextFollowsTheSmoothedRate) {
  auto view = Make();
  const int64_t MiB = 1048576;
  struct Step {
    int64_t received;  // bytes that arrive before the call
    double now;
    int64_t remaining;
    const char* text;
  };
  // The steps share one view and build on each other, so their order matters. A new rate is taken
  // once a full second has passed since the last sample, the first as it is and later ones as 0.7
  // × old + 0.3 × new. The last step therefore gives 0.7 × 1.7 = 1.19, shown as 1.2. Remaining
  // time is the bytes left over the rate: 61 s shows as 2 min.
  const Step steps[] = {
      {0, 100.0, 10 * MiB, ""},                                 // first call: sample only
      {0, 100.5, 10 * MiB, ""},                                 // no rate yet
      {2 * MiB, 101.0, 59 * 2 * MiB, "2.0 MB/s  ·  faltam 59 s"},  // 2 MiB in 1 s
      {0, 101.5, 61 * 2 * MiB, "2.0 MB/s  ·  faltam 2 min"},     // under 1 s: the same rate
      {0, 101.6, 14370 * 2 * MiB, "2.0 MB/s  ·  faltam 3 h 59 min"},
      {MiB, 102.0, 0, "1.7 MB/s  ·  faltam 0 s"},               // 0.7 × 2 + 0.3 × 1 MiB/s
      {0, 103.0, -5, "1.2 MB/s  ·  faltam 0 s"},                // nothing came; remaining below 0
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.now);
    view->received(s.received);
    EXPECT_EQ(view->speed(s.remaining, s.now), s.text);
  }

  // A fresh view has no sample or rate carried over from the steps above.
  auto slow = Make();
  EXPECT_EQ(slow->speed(0, 10.0), "");
  slow->received(300 * 1024);
  EXPECT_EQ(slow->speed(300 * 1024 * 30, 11.0), "300 KB/s  ·  faltam 30 s");
  // A rate near zero and a huge remainder give a long time, never an overflow.
  auto crawl = Make();
  EXPECT_EQ(crawl->speed(0, 1.0), "");
  crawl->received(1);
  // About 1e-9 bytes per second against 2 to the 62nd bytes is some 4.6e27 seconds, far beyond a
  // 64-bit integer, so the seconds must be limited before they are converted.
  EXPECT_NE(crawl->speed(int64_t{1} << 62, 1e9).find(" h "), std::string::npos);
}

TEST(UpdaterViewTexts, TimeAndRate) {
  // Below an hour minutes round up, so 61 s is 2 min and 3599 s is 60 min. From an hour on they
  // round down: 14370 s is 3 h 59.5 min and shows 59. Hours do not roll over into days.
  const std::pair<int64_t, const char*> times[] = {{0, "0 s"},       {59, "59 s"},       {60, "1 min"},
                                                   {61, "2 min"},    {3599, "60 min"},   {3600, "1 h 0 min"},
                                                   {14370, "3 h 59 min"}, {90061, "25 h 1 min"}};
  for (const auto& [seconds, text] : times) {
    EXPECT_EQ(NerimUpdaterView::TimeText(seconds), text) << seconds;
  }
  // The unit changes at exactly 1048576, so one byte less still reads 1024 KB/s. 1.25 is exact in
  // binary, and the tie goes to the even digit, 1.2.
  const std::pair<double, const char*> rates[] = {
      {0.0, "0 KB/s"}, {300 * 1024.0, "300 KB/s"}, {1048575.0, "1024 KB/s"}, {1048576.0, "1.0 MB/s"},
      {2 * 1048576.0, "2.0 MB/s"}, {1.25 * 1048576.0, "1.2 MB/s"}};
  for (const auto& [rate, text] : rates) {
    EXPECT_EQ(NerimUpdaterView::RateText(rate), text) << rate;
  }
}

TEST_F(ViewTest, FailureShowsRetryAndPlayOnlyWithGameData) {
  // The order counts: the directory made in the second pass stays for the rest of the test, so the
  // pass without it must come first.
  for (bool pack : {false, true}) {
    SCOPED_TRACE(pack ? "with pack" : "without pack");
    if (pack) {
      ASSERT_EQ(mkdir(data.file("pack").c_str(), 0755), 0);
    }
    auto view = Make();
    // Fills both lower texts first, so that finding them empty later proves the failure cleared
    // them.
    view->ui("Baixando", "pack/a.dat", "1.0 MB de 2.0 MB", "rápido", 1, 2);
    view->failed("HTTP 404 em http://127.0.0.1/x\nsegunda linha");
    host.drain();
    const UpdaterScene& s = view->scene();
    EXPECT_EQ(s.headerText, "Não foi possível atualizar");
    EXPECT_EQ(s.detailText, "HTTP 404 em http://127.0.0.1/x\\x0asegunda linha") << "shown escaped, wrapped";
    EXPECT_TRUE(s.detailMultiline);
    EXPECT_EQ(s.detail.h, 34) << "two lines of 17 measured";
    EXPECT_EQ(s.leftText, "");
    EXPECT_EQ(s.rightText, "");
    EXPECT_TRUE(s.retry.visible);
    EXPECT_EQ(s.retryTitle, "Tentar novamente");
    EXPECT_EQ(s.play.visible, pack);
    if (pack) {
      EXPECT_EQ(s.playTitle, "Jogar mesmo assim");
      EXPECT_EQ(s.play.x, s.retry.x);
      // 52 is the button height of 44 plus the gap of 8.
      EXPECT_EQ(s.play.y, s.retry.y + 52) << "retry above play";
    }
  }
}

TEST_F(ViewTest, PlayActsOnTouchUpInsideAndFinishesOnce) {
  ASSERT_EQ(mkdir(data.file("pack").c_str(), 0755), 0);
  auto view = Make();
  view->failed("sem rede");
  host.drain();
  // Copied, so the touch points stay valid whatever later happens to the scene.
  const UpdaterFrame play = view->scene().play;
  ASSERT_TRUE(play.visible);
  const double cx = play.x + play.w / 2;
  const double cy = play.y + play.h / 2;

  // Down inside, up outside: nothing. Down outside, up inside: nothing.
  EXPECT_TRUE(view->touchDown(cx, cy));
  // The release is still reported as handled, because it ends a press that began on the button,
  // though it triggers no action.
  EXPECT_TRUE(view->touchUp(cx, cy + 200));
  EXPECT_FALSE(view->touchDown(5, 5));
  // Without a press that began on a button, a release over one is not handled.
  EXPECT_FALSE(view->touchUp(cx, cy));
  EXPECT_EQ(done, 0);

  EXPECT_TRUE(view->touchDown(cx, cy));
  EXPECT_TRUE(view->touchUp(cx, cy));
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(view->isFinished());
  EXPECT_TRUE(view->updater().finished());

  // Play has already finished the view, so neither this queued report nor the start after it may
  // raise the count above 1.
  view->finish();  // a late report of the updater
  host.drain();
  view->start();  // no run after the view finished
  EXPECT_FALSE(view->running());
  EXPECT_EQ(done, 1);
}

TEST_F(ViewTest, LoadingTextCyclesAndStopsWithTheView) {
  auto view = Make();
  view->showLoading();
  const UpdaterScene& s = view->scene();
  EXPECT_TRUE(view->isLoading());
  EXPECT_FALSE(s.panel.visible);
  EXPECT_FALSE(s.retry.visible);
  EXPECT_TRUE(s.spinner.visible);
  // Dots and spaces always add up to three, which keeps the text at 13 characters while the dots
  // cycle.
  EXPECT_EQ(s.loadingTextText, "Carregando   ");
  ASSERT_EQ(host.timers(), 1u);
  EXPECT_DOUBLE_EQ(host.intervals()[0], 0.4);
  view->showLoading();
  EXPECT_EQ(host.timers(), 1u) << "one timer however often it is asked";

  // Five ticks cover the whole cycle of four and the first step of the next, which shows the wrap
  // from three dots back to none.
  const char* cycle[] = {"Carregando.  ", "Carregando.. ", "Carregando...", "Carregando   ", "Carregando.  "};
  for (const char* text : cycle) {
    host.tick();
    EXPECT_EQ(view->scene().loadingTextText, text);
    EXPECT_EQ(scenes.back().loadingTextText, text);
  }
  // Buttons take no touch on the loading screen.
  EXPECT_FALSE(view->touchDown(0, 0));

  // Taken before the removal, so a paint caused by the removal itself would be noticed as well.
  const size_t painted = scenes.size();
  view->removeFromSuperview();
  host.tick();
  EXPECT_EQ(host.timers(), 0u);
  EXPECT_EQ(scenes.size(), painted) << "nothing is painted once removed";
  view.reset();
  EXPECT_EQ(done, 0);
}

TEST_F(ViewTest, ReportsAfterTheViewIsGoneDoNothing) {
  auto view = Make();
  view->showLoading();
  view->ui("Baixando", "a", "", "", 1, 2);
  view->failed("x");
  view->finish();
  view.reset();
  const size_t painted = scenes.size();
  // The three reports are still queued and the host does run them; they must find the view gone,
  // and so neither paint nor call the callback.
  EXPECT_EQ(host.drain(), 3u);
  host.tick();
  EXPECT_EQ(host.timers(), 0u);
  EXPECT_EQ(scenes.size(), painted);
  EXPECT_EQ(done, 0);
}

}  // namespace
