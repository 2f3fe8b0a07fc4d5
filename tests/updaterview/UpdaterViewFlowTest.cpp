// The updater view driven by the real updater against the test patch server: progress, failure,
// retry and play.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NerimUpdaterView.h"
#include "PatchChannel.h"
#include "PatchServer.h"
#include "TempDir.h"
#include "TestHost.h"

using nerim::host::UpdaterScene;
using nerim::test::PatchServer;
using nerim::test::PublishChannel;
using nerim::test::RecordingPainter;
using nerim::test::TempDir;
using nerim::test::TestHost;

namespace {

// Runs the view end to end: a local patch server publishes channels, the view's updater downloads
// them into a temporary directory, and the painter appends each scene it paints to a vector. A
// test publishes or sets a fault rule first, then builds the view, starts it and pumps the host
// until a scene or the done counter shows the outcome. The updater works on its own thread, so its
// reports take effect when the host runs them on the test's thread. Destroying the view must stop
// that thread and silence its late reports.
class FlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data.write("nerim-update.cfg", "server=" + server.base() + "\n");
    PublishChannel(server, "mobile/", "3", {{"mobile/ui.png", "mobile bytes"}});
  }
  // Published per test rather than in SetUp, so a test can start with no such channel on the
  // server. The 200000-byte file gives the transfer enough size to report progress and to be
  // interrupted.
  void PublishPc() {
    PublishChannel(server, "", "7",
                   {{"Config.ini", "[x]\n"}, {"pack/a.dat", std::string(200000, 'a')}, {"pack/b.dat", "bbbb"}});
  }
  std::unique_ptr<NerimUpdaterView> Make() {
    NerimUpdaterOptions options;
    options.dataDir = data.path();
    options.timeouts.request = std::chrono::milliseconds(5000);
    options.retryDelay = std::chrono::milliseconds(0);
    // Reports 1 TiB free (2 to the 40th bytes), so the result does not depend on the disk of the
    // machine running the test.
    options.freeSpace = [](const std::string&) { return std::optional<int64_t>(int64_t{1} << 40); };
    return std::make_unique<NerimUpdaterView>(
        1280, 720, options,
        [this] {
          // Counted rather than flagged, so a second call of the callback shows up as 2.
          ++done;
          doneThread = std::this_thread::get_id();
        },
        host, std::make_unique<RecordingPainter>(&scenes), "Nerim Teste");
  }
  // Taps the middle of a button. A failed ASSERT here returns from Press only, and the calling
  // test goes on.
  void Press(NerimUpdaterView& view, const nerim::host::UpdaterFrame& button) {
    ASSERT_TRUE(button.visible);
    const double x = button.x + button.w / 2;
    const double y = button.y + button.h / 2;
    ASSERT_TRUE(view.touchDown(x, y));
    ASSERT_TRUE(view.touchUp(x, y));
  }

  // The views hold pointers into these members and are locals of the test bodies, so they are
  // destroyed before the fixture is.
  TempDir data;
  PatchServer server;
  TestHost host;
  std::vector<UpdaterScene> scenes;
  int done = 0;
  std::thread::id doneThread;
};

TEST_F(FlowTest, ASuccessfulRunShowsProgressAndFinishesOnTheMainThread) {
  PublishPc();
  auto view = Make();
  EXPECT_EQ(view->scene().titleText, "Nerim Teste");
  view->start();
  // Runs the host's queued work on this thread, which is why the callback's thread can be compared
  // with the test's own.
  ASSERT_TRUE(host.runUntil([&] { return done > 0; }));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(doneThread, std::this_thread::get_id());
  EXPECT_TRUE(view->isFinished());
  EXPECT_EQ(data.read("pack/b.dat"), "bbbb");

  bool searching = false;
  bool downloading = false;
  // The final scene no longer shows the earlier phases, so they are looked for in the recorded
  // ones. Both flags are needed: without them the checks inside the loop would pass if no download
  // scene was ever painted.
  for (const UpdaterScene& s : scenes) {
    if (s.headerText == "Procurando atualizações...") searching = true;
    if (s.headerText.rfind("Baixando atualização", 0) == 0) {
      downloading = true;
      EXPECT_FALSE(s.detailText.empty());
      EXPECT_NE(s.leftText.find(" de "), std::string::npos);
      EXPECT_GE(s.progress, 0);
      EXPECT_LE(s.progress, 1);
    }
  }
  EXPECT_TRUE(searching);
  EXPECT_TRUE(downloading);
  const UpdaterScene& last = view->scene();
  EXPECT_EQ(last.headerText, "Pronto.");
  EXPECT_EQ(last.percentText, "100%");
  // Exact equality: at 100% the fill must cover the whole track, not merely come close.
  EXPECT_EQ(last.fill.w, last.track.w);
  EXPECT_FALSE(last.retry.visible);

  // The loading screen comes after the finished run; neither showing nor removing it may call the
  // callback again.
  view->showLoading();
  EXPECT_EQ(view->scene().loadingTextText, "Carregando   ");
  view->removeFromSuperview();
  EXPECT_EQ(done, 1);
}

TEST_F(FlowTest, RetryAfterAFailureRunsAgainAndFinishes) {
  server.rule("Builds/builds_index.json", PatchServer::Rule(PatchServer::Fault::Status, 404));
  auto view = Make();
  view->start();
  // The updater thread may fail on the 404 before start() returns, so the run is seen through
  // the failure it reports, not through running().
  ASSERT_TRUE(host.runUntil([&] { return view->scene().retry.visible; }));
  // A copy, because the scene changes as soon as the retry starts and the button's frame is still
  // needed for the press.
  const UpdaterScene failed = view->scene();
  EXPECT_EQ(failed.headerText, "Não foi possível atualizar");
  EXPECT_EQ(failed.detailText, server.base() + "Builds/builds_index.json") << "a missing index names its URL";
  EXPECT_TRUE(failed.detailMultiline);
  EXPECT_FALSE(failed.play.visible) << "no game data yet";
  EXPECT_FALSE(view->running());
  EXPECT_EQ(done, 0);

  // The server must be repaired before the press, since the touch itself starts the new run.
  server.clearRules();
  PublishPc();
  Press(*view, failed.retry);
  // Checked before the host is pumped again, so the press itself must have hidden the button.
  EXPECT_FALSE(view->scene().retry.visible) << "the buttons go when a run starts";
  ASSERT_TRUE(host.runUntil([&] { return done > 0; }));
  EXPECT_EQ(done, 1);
  EXPECT_EQ(data.read("pack/b.dat"), "bbbb");
  EXPECT_EQ(view->scene().headerText, "Pronto.");
}

TEST_F(FlowTest, PlayWithExistingGameDataSkipsTheFailedUpdate) {
  // An empty pack directory is enough for the view to count game data as present and offer play.
  ASSERT_EQ(mkdir(data.file("pack").c_str(), 0755), 0);
  PublishPc();
  server.rule("Builds/7/pack/a.dat", PatchServer::Rule(PatchServer::Fault::Corrupt));
  auto view = Make();
  view->start();
  ASSERT_TRUE(host.runUntil([&] { return view->scene().play.visible; }));
  const UpdaterScene failed = view->scene();
  EXPECT_EQ(failed.detailText, "arquivo corrompido no download: pack/a.dat");
  EXPECT_TRUE(failed.retry.visible);
  EXPECT_LT(failed.retry.y, failed.play.y);

  Press(*view, failed.play);
  // No pumping between the press and this check: the touch calls the callback directly.
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(view->updater().finished());
  // Once finished, the view ignores a further start.
  view->start();
  EXPECT_FALSE(view->running());
}

TEST_F(FlowTest, TheViewCanGoInTheMiddleOfADownload) {
  PublishPc();
  server.rule("Builds/7/pack/a.dat", PatchServer::Rule(PatchServer::Fault::Stall, 0, 1000));
  auto view = Make();
  view->start();
  // Waits until the server has the request, so the view is destroyed during the transfer and not
  // before it began.
  ASSERT_TRUE(server.waitForRequest("Builds/7/pack/a.dat"));
  view.reset();  // ends the transfer and waits for the updater's thread
  host.drain();  // whatever it reported before does nothing now
  EXPECT_EQ(done, 0);
}

}  // namespace
