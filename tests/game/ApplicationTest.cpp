// The application object on the recording Direct3D 9 fake with the test's clock: the loop's fixed
// steps, sleeps and statistics, the catch-up of a stalled frame, the view distance of heavy frames,
// drawing stopped while minimised or while the device is lost; double clicks, the counted capture
// and the input block of quest camera scenes; the cameras and the camera file; the cursors; and the
// teardown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ApplicationFixture.h"
#include "Camera.h"
#include "CameraManager.h"

namespace nerim::test::app {
namespace {

using ::testing::ElementsAre;
using Events = std::vector<std::string>;

// ---- the loop ----------------------------------------------------------------------------------

TEST_F(ApplicationTest, FramesFollowTheFixedStepsAndSleepTheRest) {
  // This frame sleeps too, which is why 62 sleeps are expected below for a loop of 61.
  app_->Process();  // the game clock starts from the engine clock
  const float start = app_->GetGlobalTime();
  for (int i = 0; i < 61; ++i) app_->Process();

  // Nothing takes time here, so every frame sleeps its whole step: 17 and 16 ms in turn.
  ASSERT_EQ(g_sleeps.size(), 62u);
  // The turns start with 17 ms at index 0, so even indices are 17 and odd ones 16.
  for (size_t i = 0; i < g_sleeps.size(); ++i) EXPECT_EQ(g_sleeps[i], i % 2 == 0 ? 17u : 16u) << i;
  // Counts the frames after start, indices 1 to 61: 30 even ones of 17 ms and 31 odd ones of 16
  // ms, 1006 ms together. The last one is odd, hence the elapsed time of 0.016 on the next line.
  EXPECT_NEAR(app_->GetGlobalTime() - start, (30 * 17 + 31 * 16) / 1000.0, 1e-3);
  EXPECT_NEAR(app_->GetGlobalElapsedTime(), 0.016, 1e-6);
  EXPECT_EQ(Presents(), 62u);

  // The second's statistics come out once more than 1000 ms have passed: after 61 frames (1007 ms).
  EXPECT_EQ(app_->GetUpdateFPS(), 61u);
  // Sixty frames make 30 x 17 + 30 x 16 = 990 ms, which is not yet a second. The 61st brings 1007,
  // so the 62nd frame publishes a count of 61.
  EXPECT_EQ(app_->GetRenderFPS(), 61u);
  EXPECT_EQ(app_->GetLoad(), 0u) << "the sleeps are not load";
}

TEST_F(ApplicationTest, AFrame520MsLateCatchesUpAndSkipsItsDrawing) {
  // A few frames on time first, so that the stall is the only lateness in the loop.
  for (int i = 0; i < 3; ++i) app_->Process();
  bool stall = true;
  // Runs inside Process, in the update pass, so the time is lost before the loop decides whether
  // to draw. The flag limits it to one frame; otherwise the next frame would be late as well.
  probe_->onUpdate = [&] {
    if (!stall) return;
    stall = false;
    // The frame is due one step after its start: 520 ms past that.
    g_now += CTimer::Instance().GetElapsedMilliecond() + 520;
  };
  const size_t presents = Presents();
  const size_t sleeps = g_sleeps.size();
  ::testing::internal::CaptureStdout();
  app_->Process();
  const float stalled = app_->GetGlobalTime();
  // Ends the capture before the other checks. The number printed is the lateness past the due
  // time, not the whole length of the frame.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "FrameSkip Adjusting... 520\n");
  EXPECT_EQ(Presents(), presents) << "a late frame draws nothing";
  EXPECT_EQ(g_sleeps.size(), sleeps) << "and does not sleep";

  // The game clock jumped with the catch-up; the next frame is on time again.
  app_->Process();
  // The jump is not yet in stalled; it shows with the next frame, whose difference is the 520 ms
  // caught up plus one normal step.
  EXPECT_NEAR(app_->GetGlobalTime() - stalled, 0.520 + app_->GetGlobalElapsedTime(), 1e-3);
  EXPECT_EQ(Presents(), presents + 1);
  EXPECT_EQ(g_sleeps.size(), sleeps + 1);

  // With frame skipping off a late frame still draws.
  app_->SetFrameSkip(false);
  // 40 ms is longer than either step of 16 or 17 ms, so each frame from here on is late and has no
  // time left to sleep.
  probe_->onUpdate = [] { g_now += 40; };
  app_->Process();
  EXPECT_EQ(Presents(), presents + 2);
  EXPECT_EQ(g_sleeps.size(), sleeps + 1);
}

// A script's picture: the frame its update leads to is drawn and saved even when the loop is behind,
// once; a file outside the data directory is refused and changes nothing.
TEST_F(ApplicationTest, AScriptsPictureDrawsItsLateFrameOnceInsideTheDataDirectoryOnly) {
  for (int i = 0; i < 3; ++i) app_->Process();
  bool asked = false;
  std::string picture;
  // Asks from the update pass, before the same frame's drawing is decided. Clearing the name makes
  // it one request per Process, so a later frame without a name shows the ordinary skipping.
  probe_->onUpdate = [&] {
    if (!picture.empty()) asked = app_->RequestFramePicture(picture);
    picture.clear();
    g_now += CTimer::Instance().GetElapsedMilliecond() + 40;  // every frame late, none caught up
  };
  ::testing::internal::CaptureStdout();
  // An absolute path, a parent directory, a path that goes down and then climbs out further, and a
  // directory without a file name.
  for (const char* outside :
       {"/tmp/nerim-picture.png", "../picture.png", "shots/../../picture.png", "shots/"}) {
    // Read again for each path, so that one failure does not upset the rows after it.
    const size_t presents = Presents();
    picture = outside;
    app_->Process();
    EXPECT_FALSE(asked) << outside;
    EXPECT_EQ(Presents(), presents) << outside << ": a late frame draws nothing";
  }
  EXPECT_FALSE(std::filesystem::exists("/tmp/nerim-picture.png"));

  const size_t presents = Presents();
  picture = "shot.png";
  app_->Process();
  EXPECT_TRUE(asked);
  EXPECT_EQ(Presents(), presents + 1) << "the picture's frame is drawn";
  // The name is relative, and the fixture has made its own directory the current one, so the
  // picture lands there.
  EXPECT_TRUE(std::filesystem::exists(dir_.file("shot.png")));
  app_->Process();
  EXPECT_EQ(Presents(), presents + 1) << "the next late frame skips its drawing again";
  ::testing::internal::GetCapturedStdout();
}

TEST_F(ApplicationTest, TheViewDistanceFollowsTheRenderTimeOfHeavyFramesOnly) {
  app_->SetFrameSkip(false);  // every frame draws, however long it takes
  uint32_t faces = 0, renderMs = 0;
  // Runs while the frame is drawn: the clock moves on by renderMs, which the loop then measures as
  // its render time, and the face count decides whether the frame is heavy.
  probe_->onRender = [&] {
    FaceCounter::Set(faces);
    g_now += renderMs;
  };
  // Runs count frames of the same load and returns the view distance after the last one. The hook
  // holds references to faces and renderMs, so setting them here is enough.
  const auto frames = [&](uint32_t f, uint32_t ms, int count) {
    faces = f;
    renderMs = ms;
    ::testing::internal::CaptureStdout();  // the catch-ups of slow frames
    for (int i = 0; i < count; ++i) app_->Process();
    ::testing::internal::GetCapturedStdout();
    return app_->GetViewDistance();
  };

  // 5000 is the last count that is still light: even 80 ms a frame leaves the distance alone.
  EXPECT_FLOAT_EQ(frames(5000, 80, 20), 25600.0f) << "light frames keep the full distance";
  // From 5001 faces the average counts: a render time under 16 ms counts as 16, and at 16 ms the
  // distance is (25600 - 2400) x 1000 / 16 / 60 + 2400.
  EXPECT_NEAR(frames(5001, 10, 50), 26566.67f, 0.1f);
  // More faces at the same render time give the same distance: 23200 x 1000 / 16 / 60 + 2400 =
  // 26566.67. Past the limit the time matters, not the number of faces.
  EXPECT_NEAR(frames(9000, 16, 50), 26566.67f, 0.1f);

  // Slow frames shorten it slowly, never below the minimum.
  float last = app_->GetViewDistance();
  // By the formula above an average of 100 ms would give 23200 x 1000 / 100 / 60 + 2400 = 6266.67.
  // The average moves slowly, so the distance has to be shorter after each round of 30 frames.
  for (int i = 0; i < 10; ++i) {
    const float now = frames(6000, 100, 30);
    EXPECT_LT(now, last);
    EXPECT_GE(now, MIN_FOG);
    last = now;
  }
  EXPECT_LT(last, 20000.0f);
  // One frame is enough, although hundreds of slow heavy ones came before: a light frame does not
  // use the average.
  EXPECT_FLOAT_EQ(frames(4000, 100, 1), 25600.0f) << "a light frame has the full distance at once";

  app_->SetForceSightRange(5000);
  // The forced range replaces the computed distance for heavy frames; the light frame on the next
  // line ignores it.
  EXPECT_FLOAT_EQ(frames(6000, 1, 3), 5000.0f);
  EXPECT_FLOAT_EQ(frames(100, 1, 1), 25600.0f);

  // The face speed: every heavy frame's faces over its render time, in whole faces a millisecond.
  EXPECT_GT(app_->GetFaceSpeed(), 0.0f);
}

TEST_F(ApplicationTest, NothingIsDrawnWhileMinimisedOrWhileTheDeviceIsLost) {
  app_->Process();
  size_t presents = Presents();
  // A wParam of 1 is SIZE_MINIMIZED, and the 0 sent further down is SIZE_RESTORED.
  Message(WM_SIZE, 1, 0);
  for (int i = 0; i < 3; ++i) app_->Process();
  EXPECT_EQ(Presents(), presents);
  Message(WM_SIZE, 0, At(kWidth, kHeight));
  app_->Process();
  // The increment keeps presents in step with the fake, so the part about the lost device starts
  // from the right count.
  EXPECT_EQ(Presents(), ++presents);

  // The fake now reports a lost device. Process may still be called, but presents nothing until
  // the level is D3D_OK again, and then the very next frame is drawn.
  fake_.cooperativeLevel() = D3DERR_DEVICELOST;
  for (int i = 0; i < 3; ++i) app_->Process();
  EXPECT_EQ(Presents(), presents);
  fake_.cooperativeLevel() = D3D_OK;
  app_->Process();
  EXPECT_EQ(Presents(), presents + 1);
}

// ---- input -------------------------------------------------------------------------------------

struct DoubleClickCase {
  const char* name;
  // Time from the first release to the second press. The clock stands still between a press and
  // its release, so it is also the time between the two presses.
  DWORD gapMs;
  int dx, dy;
  // The event expected for the second press.
  const char* second;
};

TEST_F(ApplicationTest, TwoPressesMakeADoubleClickWithin299MsAnd4Pixels) {
  // The first row sits on both limits at once, and each other row breaks one of them. The -5 shows
  // that the distance counts in either direction.
  const DoubleClickCase kCases[] = {
      {"299 ms, 4 pixels", 299, 4, 4, "double click"},
      {"300 ms", 300, 0, 0, "left down"},
      {"5 pixels across", 100, 5, 0, "left down"},
      {"5 pixels down", 100, 0, -5, "left down"},
  };
  for (const DoubleClickCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Keeps the first press of a row from pairing with the last one of the row before.
    g_now += 10000;
    Message(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 60));
    Message(WM_LBUTTONUP, 0, At(50, 60));
    g_now += c.gapMs;
    // The message is a plain WM_LBUTTONDOWN again, not WM_LBUTTONDBLCLK: the application finds the
    // double click itself from time and position.
    Message(WM_LBUTTONDOWN, MK_LBUTTON, At(50 + c.dx, 60 + c.dy));
    Message(WM_LBUTTONUP, 0, At(50 + c.dx, 60 + c.dy));
    EXPECT_THAT(probe_->Take(), ElementsAre("left down", "left up", c.second, "left up"));
  }

  // A third quick press after a double click is a press again.
  g_now += 10000;
  // The presses are 100 ms apart at one point, so the third is close enough to the second to pair
  // with it. It must not, because the double click has used up the second press.
  for (int i = 0; i < 3; ++i) {
    Message(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 60));
    Message(WM_LBUTTONUP, 0, At(50, 60));
    g_now += 100;
  }
  EXPECT_THAT(probe_->Take(),
              ElementsAre("left down", "left up", "double click", "left up", "left down", "left up"));
}

TEST_F(ApplicationTest, TheCaptureEndsWithTheLastButtonReleasedEvenAfterALostRelease) {
  Message(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
  // As in Windows, wParam names the buttons that are down once the event has happened, so a
  // release leaves out its own button.
  Message(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, At(10, 10));
  EXPECT_EQ(app_->GetMouseCaptureCount(), 2);
  Message(WM_LBUTTONUP, MK_RBUTTON, At(10, 10));
  EXPECT_EQ(GetCapture(), hwnd_) << "the right button still holds it";
  Message(WM_RBUTTONUP, 0, At(10, 10));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(app_->GetMouseCaptureCount(), 0);

  // A press whose release never came: the next release with no button down ends the capture.
  g_now += 10000;
  Message(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
  // Past the double-click time, so the second press is an ordinary one.
  g_now += 1000;
  Message(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
  // Two presses and one release would leave a count of 1. The wParam of 0 says that no button is
  // down, and that ends the capture.
  Message(WM_LBUTTONUP, 0, At(10, 10));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(app_->GetMouseCaptureCount(), 0);
  // Empties the record, so that the last check sees just its own events.
  probe_->Take();

  // A release while the capture is elsewhere reaches no window.
  g_now += 1000;
  Message(WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
  ReleaseCapture();
  Message(WM_LBUTTONUP, 0, At(10, 10));
  EXPECT_THAT(probe_->Take(), ElementsAre("left down"));
}

TEST_F(ApplicationTest, TheInputBlockDropsPressesAndKeysFor30000Ms) {
  UI::CWindowManager& manager = UI::CWindowManager::Instance();
  const uint32_t began = g_now;
  // The fixture's clock stands behind ELTimer_GetMSec, so the block starts exactly at began.
  manager.SetInputBlock(true, ELTimer_GetMSec());
  // Presses and releases both buttons and one key, so each kind of input meets the block.
  const auto inputs = [&] {
    Message(WM_LBUTTONDOWN, MK_LBUTTON, At(30, 30));
    Message(WM_RBUTTONDOWN, MK_RBUTTON, At(30, 30));
    app_->OnKeyDown(30);
    app_->OnKeyUp(30);
    Message(WM_RBUTTONUP, 0, At(30, 30));
    Message(WM_LBUTTONUP, 0, At(30, 30));
  };
  inputs();
  // Releases may still get through, such as "left up" or "key up 30"; an event with "down" in it
  // fails the match.
  for (const std::string& event : probe_->Take())
    EXPECT_THAT(event, ::testing::HasSubstr(" up")) << "dropped";

  // The limit itself still blocks; one millisecond later, below, the input passes.
  g_now = began + 30000;
  app_->OnKeyDown(30);
  EXPECT_TRUE(probe_->Take().empty()) << "30000 ms still block";
  EXPECT_TRUE(manager.IsInputBlocked());

  g_now = began + 30001;
  inputs();
  EXPECT_FALSE(manager.IsInputBlocked()) << "the first event after the block ends it";
  // IsSupersetOf ignores the order and allows further events, such as the button releases.
  EXPECT_THAT(probe_->Take(),
              ::testing::IsSupersetOf(Events{"left down", "right down", "key down 30", "key up 30"}));
}

TEST_F(ApplicationTest, EscapeGoesToTheWindowsAsEscapeAndAsAKey) {
  // One press of key 1 yields two events, the escape first and then the ordinary key.
  app_->OnKeyDown(1);
  EXPECT_THAT(probe_->Take(), ElementsAre("escape", "key down 1"));
}

// ---- cameras -----------------------------------------------------------------------------------

TEST_F(ApplicationTest, TheCentreKeepsItsYFlippedAndTheCameraFileRoundTrips) {
  app_->SetCenterPosition(10.0f, 20.0f, 30.0f);
  D3DXVECTOR3 centre;
  app_->GetCenterPosition(&centre);
  EXPECT_EQ(centre, D3DXVECTOR3(10.0f, 20.0f, 30.0f));

  // Reading the centre back gives 20 again, so the flipped y shows only in the file, as -20. The z
  // written there is the centre's 30 plus the camera's target height.
  app_->SaveCameraSetting("camera.txt");
  char expected[64];
  std::snprintf(expected, sizeof expected, "CenterPos 10.000000 -20.000000 %f\n",
                30.0f + Current().GetTargetHeight());
  // Compares just the first line, cut to the length of the expected text, so the lines after it
  // are not checked here.
  EXPECT_EQ(dir_.read("camera.txt").substr(0, std::strlen(expected)), expected);

  struct FileCase {
    const char* name;
    const char* text;
    bool loads;
  };
  // The first row has no text and loads the file saved above, so it must stay first: the other
  // rows overwrite that file.
  const FileCase kFiles[] = {
      {"written", nullptr, true},
      {"keys in another case", "centerpos 1 2 3\nCAMERASETTING 1500 20 45\ncmrpos 0 0 0\n", true},
      {"no cmrpos", "CenterPos 1 2 3\nCameraSetting 1500 20 45\n", false},
      {"cmrpos of two numbers", "CenterPos 1 2 3\nCameraSetting 1500 20 45\nCmrPos 1 2\n", false},
      {"centre of two numbers", "CenterPos 1 2\nCameraSetting 1500 20 45\nCmrPos 1 2 3\n", false},
  };
  for (const FileCase& f : kFiles) {
    SCOPED_TRACE(f.name);
    if (f.text) dir_.write("camera.txt", f.text);
    EXPECT_EQ(app_->LoadCameraSetting("camera.txt"), f.loads);
    // Leaves the event camera that a successful load selects, so each row starts from the default
    // one.
    app_->SetDefaultCamera();
  }
  EXPECT_FALSE(app_->LoadCameraSetting("no-such-file.txt"));

  // A loaded file is an event camera.
  dir_.write("camera.txt", "CenterPos 1 2 3\nCameraSetting 1500 20 45\nCmrPos 0 0 0\n");
  ASSERT_TRUE(app_->LoadCameraSetting("camera.txt"));
  EXPECT_EQ(CCameraManager::Instance().GetCurrentCameraNum(), CPythonApplication::CAMERA_EVENT);
  EXPECT_EQ(app_->GetCameraMode(), CPythonApplication::CAMERA_MODE_STAND);
  EXPECT_NEAR(Current().GetDistance(), 1500.0f, 0.5f);
  app_->SetDefaultCamera();
  EXPECT_EQ(CCameraManager::Instance().GetCurrentCameraNum(), CPythonApplication::CAMERA_DEFAULT);
}

TEST_F(ApplicationTest, RotationStepsFollowTheCameraSpeedAndTheLock) {
  app_->SetCamera(1500.0f, 20.0f, 10.0f, 0.0f);
  // Lets the new camera setting take effect before any rotation is measured.
  app_->Process();
  // Returns how far the camera turned in exactly one frame with the given direction.
  const auto rotationAfterAFrame = [&](int direction) {
    const float before = app_->GetRotation();
    app_->RotateCamera(direction);
    app_->Process();
    return app_->GetRotation() - before;
  };
  const float normal = rotationAfterAFrame(1);
  EXPECT_GT(normal, 0.0f);
  app_->SetCameraSpeed(200);
  EXPECT_NEAR(rotationAfterAFrame(-1), -2.0f * normal, 1e-3) << "twice the speed, the other way";
  EXPECT_NEAR(rotationAfterAFrame(0), 0.0f, 1e-3) << "direction 0 stops it";

  // The direction of 1 passed below turned the camera before, so the missing step comes from the
  // lock.
  Current().Lock();
  app_->SetCameraSpeed(100);
  EXPECT_NEAR(rotationAfterAFrame(1), 0.0f, 1e-3) << "a locked camera takes no steps";
  Current().Unlock();
}

TEST_F(ApplicationTest, ABlendIsHalfWayAfterHalfItsTimeAndHoldsTheTarget) {
  IAbstractApplication::SCameraSetting from;
  from.distance = 1000.0f;
  from.pitch = 10.0f;
  // A copy with another distance, so the distance is the one value that the blend changes.
  IAbstractApplication::SCameraSetting to = from;
  to.distance = 2000.0f;
  app_->Process();  // the game clock starts from the engine clock
  app_->SetEventCamera(from);
  app_->BlendEventCamera(to, 2.0f);
  const float start = app_->GetGlobalTime();

  while (app_->GetGlobalTime() - start < 1.0f) app_->Process();
  // The loop stops at the first frame at or past one second, so the expected distance uses the
  // time really reached: t = 1.01 gives 1000 + 1000 x 1.01 / 2 = 1505.
  const float t = app_->GetGlobalTime() - start;
  EXPECT_NEAR(Current().GetDistance(), 1000.0f + 1000.0f * t / 2.0f, 1.0f);
  // The camera stays locked during the blend; going back to the default camera unlocks it, as
  // checked at the end.
  EXPECT_TRUE(Current().IsLock());

  while (app_->GetGlobalTime() - start < 2.5f) app_->Process();
  // Half a second past the end of the blend, the distance has stopped at the target and not run
  // on.
  EXPECT_NEAR(Current().GetDistance(), 2000.0f, 0.5f);
  app_->SetDefaultCamera();
  EXPECT_FALSE(Current().IsLock());
}

TEST_F(ApplicationTest, ASecondEventCameraKeepsTheSavedDefault) {
  app_->SetCamera(1234.0f, 15.0f, 30.0f, 0.0f);
  app_->Process();
  // Read from the camera after a frame, as the value the default camera must come back with.
  const float distance = Current().GetDistance();
  IAbstractApplication::SCameraSetting a, b;
  a.distance = 800.0f;
  b.distance = 900.0f;
  app_->SetEventCamera(a);
  // Called while the event camera is already current. Were the default saved again here,
  // SetDefaultCamera would bring back 800 instead of the distance read above.
  app_->SetEventCamera(b);
  EXPECT_NEAR(Current().GetDistance(), 900.0f, 0.5f);
  app_->SetDefaultCamera();
  EXPECT_EQ(CCameraManager::Instance().GetCurrentCameraNum(), CPythonApplication::CAMERA_DEFAULT);
  EXPECT_NEAR(Current().GetDistance(), distance, 0.5f);
}

// ---- cursors and teardown ----------------------------------------------------------------------

TEST_F(ApplicationTest, TheCursorReturnsToTheLastBaseCursor) {
  using A = CPythonApplication;
  struct Case {
    const char* name;
    // Set one after the other. A 0 stands for going back to the last base cursor, which is why the
    // first case ends on the attack shape.
    std::vector<int> numbers;
    int after;
  };
  // Talk is not a base cursor, so the 0 after it skips back over it; attack and normal are.
  const Case kCases[] = {
      {"attack, talk, back", {A::CURSOR_SHAPE_ATTACK, A::CURSOR_SHAPE_TALK, 0}, A::CURSOR_SHAPE_ATTACK},
      {"talk, normal, back", {A::CURSOR_SHAPE_TALK, A::CURSOR_SHAPE_NORMAL, 0}, A::CURSOR_SHAPE_NORMAL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Gives each case the same base cursor to start from, whatever the case before left behind.
    app_->SetCursorNum(A::CURSOR_SHAPE_NORMAL);
    for (int n : c.numbers) EXPECT_TRUE(app_->SetCursorNum(n));
    EXPECT_EQ(app_->GetCursorNum(), c.after);
  }

  // A refused number changes nothing, so the cursor is still the one from the last case.
  EXPECT_FALSE(app_->SetCursorNum(99)) << "the hardware cursor has no such shape";
  EXPECT_EQ(app_->GetCursorNum(), A::CURSOR_SHAPE_NORMAL);
  app_->SetCursorMode(A::CURSOR_MODE_SOFTWARE);
  EXPECT_TRUE(app_->SetCursorNum(99)) << "the scripts draw a software cursor";
  EXPECT_EQ(app_->GetCursorNum(), 99);
}

TEST_F(ApplicationTest, TeardownSavesTheSettingsAndUnregistersEveryManager) {
  EXPECT_EQ(IAbstractApplication::ms_singleton, app_.get());
  EXPECT_EQ(CPythonApplication::ms_pInstance, app_.get());
  for (bool registered : {CTimer::ms_singleton != nullptr, CMovieMan::ms_singleton != nullptr,
                          UI::CWindowManager::ms_singleton != nullptr,
                          CPythonGraphic::ms_singleton != nullptr, CPythonResource::ms_singleton != nullptr,
                          CPythonLocale::ms_singleton != nullptr, CPythonSystem::ms_singleton != nullptr,
                          CSingleton<CPythonOskeltShop>::ms_singleton != nullptr,
                          IAbstractOskeltShop::ms_singleton != nullptr,
                          CSingleton<CPythonSkill>::ms_singleton != nullptr, IAbstractSkill::ms_singleton != nullptr,
                          CPythonMiniMap::ms_singleton != nullptr, IAbstractMiniMap::ms_singleton != nullptr,
                          IAbstractWorldMiniMap::ms_singleton != nullptr,
                          CSingleton<VoiceChat>::ms_singleton != nullptr,
                          IAbstractVoiceChat::ms_singleton != nullptr})
    EXPECT_TRUE(registered);
  ASSERT_NE(fake_.device(), nullptr);
  // Emptied first, so whatever is read from the file later must have been written by the teardown.
  dir_.write("ravok2.cfg", "");

  app_->Clear();
  app_->Destroy();
  EXPECT_EQ(fake_.device(), nullptr) << "the device is released";
  EXPECT_FALSE(IsWindow(hwnd_)) << "the window is destroyed";
  // rfind from position 0 returns 0 only when the file begins with this text. The numbers are the
  // fixture's kWidth and kHeight; later settings are not compared.
  EXPECT_EQ(dir_.read("ravok2.cfg").rfind("WIDTH\t\t\t\t\t\t320\nHEIGHT\t\t\t\t\t\t240\n", 0), 0u);

  // Clear and Destroy release the device and the window; the registrations are checked after the
  // object itself is gone. TearDown then finds app_ empty and skips its own calls.
  app_.reset();
  EXPECT_EQ(IAbstractApplication::ms_singleton, nullptr);
  EXPECT_EQ(CPythonApplication::ms_pInstance, nullptr);
  // The list is built anew here, so it reads the pointers as they are after the reset.
  for (bool registered : {CTimer::ms_singleton != nullptr, CMovieMan::ms_singleton != nullptr,
                          UI::CWindowManager::ms_singleton != nullptr,
                          CPythonGraphic::ms_singleton != nullptr, CPythonResource::ms_singleton != nullptr,
                          CPythonLocale::ms_singleton != nullptr, CPythonSystem::ms_singleton != nullptr,
                          CSingleton<CPythonOskeltShop>::ms_singleton != nullptr,
                          IAbstractOskeltShop::ms_singleton != nullptr,
                          CSingleton<CPythonSkill>::ms_singleton != nullptr, IAbstractSkill::ms_singleton != nullptr,
                          CPythonMiniMap::ms_singleton != nullptr, IAbstractMiniMap::ms_singleton != nullptr,
                          IAbstractWorldMiniMap::ms_singleton != nullptr,
                          CSingleton<VoiceChat>::ms_singleton != nullptr,
                          IAbstractVoiceChat::ms_singleton != nullptr})
    EXPECT_FALSE(registered);
}

}  // namespace
}  // namespace nerim::test::app
