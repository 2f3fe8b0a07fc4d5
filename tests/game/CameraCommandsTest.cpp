// The scripts' camera commands as the frames apply them: the zoom factor, the movie commands (the
// same steps as the plain ones unless the special camera mode moves the camera with Scroll Lock),
// the lock that stops them, and a camera setting that ends every step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "ApplicationFixture.h"
#include "Camera.h"
#include "CameraManager.h"

// Scroll Lock toggled on while set; the emulation never reports it toggled.
bool g_scrollLockOn = false;

extern "C" SHORT __real_GetKeyState(int virtualKey);
extern "C" SHORT __wrap_GetKeyState(int virtualKey) {
  const SHORT state = __real_GetKeyState(virtualKey);
  return virtualKey == VK_SCROLL && g_scrollLockOn ? static_cast<SHORT>(state | 1) : state;
}

namespace nerim::test::app {
namespace {

using A = CPythonApplication;

struct Change {
  float distanceRatio;  // distance after a frame over distance before
  float roll;           // degrees a frame
  float pitch;          // degrees a frame
};

// The camera's roll reading carries the turn just made until it is derived again (the camera's own
// rule), and each frame places the camera from that reading: a roll step alone turns it twice a
// frame (a zoom after it in the same frame derives the roll again before the next frame reads it).
constexpr float kRollTurn = 2.0f;

class CameraCommandsTest : public ApplicationTest {
 protected:
  // What one frame does to the camera after the commands.
  Change OneFrame(const std::function<void(A&)>& commands) {
    app_->SetCamera(1000.0f, 20.0f, 10.0f, 0.0f);
    app_->Process();
    commands(*app_);
    const float distance = Current().GetDistance(), roll = Current().GetRoll(), pitch = Current().GetPitch();
    app_->Process();
    return {Current().GetDistance() / distance, Current().GetRoll() - roll, Current().GetPitch() - pitch};
  }
  // Every step stopped.
  void Stop() {
    app_->RotateCamera(0);
    app_->PitchCamera(0);
    app_->ZoomCamera(0);
  }
};

TEST_F(CameraCommandsTest, EachCommandSetsItsStepForEveryFrameUntilChanged) {
  struct Case {
    const char* name;
    std::function<void(A&)> commands;
    Change change;
  };
  const Case kCases[] = {
      {"zoom out: a factor of 1.05", [](A& a) { a.ZoomCamera(1); }, {1.05f, 0, 0}},
      {"zoom in: 0.95", [](A& a) { a.ZoomCamera(-1); }, {0.95f, 0, 0}},
      {"zoom 0: a factor of 1, which changes nothing", [](A& a) { a.ZoomCamera(0); }, {1, 0, 0}},
      {"twice the speed", [](A& a) { a.SetCameraSpeed(200), a.ZoomCamera(1); }, {1.1f, 0, 0}},
      {"speed 0 stops the zoom", [](A& a) { a.SetCameraSpeed(0), a.ZoomCamera(1); }, {1, 0, 0}},
      {"rotation", [](A& a) { a.RotateCamera(-1); }, {1, -1.5f * kRollTurn, 0}},
      {"pitch", [](A& a) { a.PitchCamera(1); }, {1, 0, 1.5f}},
      {"movie rotation", [](A& a) { a.MovieRotateCamera(1); }, {1, 1.5f * kRollTurn, 0}},
      {"movie pitch", [](A& a) { a.MoviePitchCamera(-1); }, {1, 0, -1.5f}},
      {"movie zoom", [](A& a) { a.MovieZoomCamera(1); }, {1.05f, 0, 0}},
      {"movie rotation at half speed",
       [](A& a) { a.SetCameraSpeed(50), a.MovieRotateCamera(1); },
       {1, 0.75f * kRollTurn, 0}},
      {"movie zoom at half speed", [](A& a) { a.SetCameraSpeed(50), a.MovieZoomCamera(-1); }, {0.975f, 0, 0}},
      // Without Scroll Lock the special mode's movie commands are the plain ones.
      {"special mode without Scroll Lock",
       [](A& a) { a.EnableSpecialCameraMode(), a.MoviePitchCamera(1), a.MovieZoomCamera(1); },
       {1.05f, 0, 1.5f}},
      {"the movie reset leaves the steps",
       [](A& a) { a.MovieRotateCamera(1), a.MovieResetCamera(); },
       {1, 1.5f * kRollTurn, 0}},
      {"a camera setting ends every step",
       [](A& a) {
         a.RotateCamera(1), a.PitchCamera(1), a.ZoomCamera(1);
         IAbstractApplication::SCameraSetting s;
         s.distance = 1000.0f;
         s.pitch = 20.0f;
         a.SetCameraSetting(s);
       },
       {1, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Change got = OneFrame(c.commands);
    EXPECT_NEAR(got.distanceRatio, c.change.distanceRatio, 1e-3f);
    EXPECT_NEAR(got.roll, c.change.roll, 1e-2f);
    EXPECT_NEAR(got.pitch, c.change.pitch, 1e-2f);
    // The step holds for the next frame too.
    const float distance = Current().GetDistance();
    app_->Process();
    EXPECT_NEAR(Current().GetDistance() / distance, c.change.distanceRatio, 1e-3f) << "the next frame";
    Stop();
    app_->SetCameraSpeed(100);
  }
}

TEST_F(CameraCommandsTest, ALockedCameraTakesNoCommand) {
  const std::function<void(A&)> kCommands[] = {
      [](A& a) { a.RotateCamera(1); },
      [](A& a) { a.PitchCamera(1); },
      [](A& a) { a.ZoomCamera(1); },
      [](A& a) { a.MovieRotateCamera(1); },
      [](A& a) { a.MoviePitchCamera(1); },
      [](A& a) { a.MovieZoomCamera(1); },
      [](A& a) { a.SetCamera(500.0f, 40.0f, 90.0f, 0.0f); },
  };
  for (size_t i = 0; i < std::size(kCommands); ++i) {
    SCOPED_TRACE(i);
    const Change got = OneFrame([&](A& a) {
      Current().Lock();
      kCommands[i](a);
      Current().Unlock();
    });
    EXPECT_NEAR(got.distanceRatio, 1.0f, 1e-4f);
    EXPECT_NEAR(got.roll, 0.0f, 1e-3f);
    EXPECT_NEAR(got.pitch, 0.0f, 1e-3f);
  }
}

TEST_F(CameraCommandsTest, InSpecialModeWithScrollLockTheMovieCommandsSlideTheCamera) {
  struct Case {
    const char* name;
    std::function<void(A&)> commands;
    float sideways, forward, up;  // the target's slide in the first frame, along the camera's axes
  };
  // Each speed adds to its total every frame, and the camera is moved by the totals.
  const Case kCases[] = {
      {"rotation slides sideways: speed -6 x 1.5", [](A& a) { a.MovieRotateCamera(1); }, -9.0f, 0, 0},
      {"pitch slides forward", [](A& a) { a.MoviePitchCamera(-1); }, 0, 9.0f, 0},
      {"zoom slides up: (1 - 1.05) x 200", [](A& a) { a.MovieZoomCamera(1); }, 0, 0, -10.0f},
      {"at twice the speed", [](A& a) { a.SetCameraSpeed(200), a.MovieZoomCamera(-1); }, 0, 0, 20.0f},
  };
  app_->EnableSpecialCameraMode();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    g_scrollLockOn = true;
    app_->SetCamera(1000.0f, 20.0f, 10.0f, 0.0f);
    app_->Process();
    const D3DXVECTOR3 start = Current().GetTarget();
    const D3DXVECTOR3 cross = Current().GetCross();
    D3DXVECTOR3 front(Current().GetView().x, Current().GetView().y, 0.0f);
    D3DXVec3Normalize(&front, &front);
    c.commands(*app_);
    g_scrollLockOn = false;  // read by the command only
    for (int frame = 1; frame <= 2; ++frame) {
      app_->Process();
      const D3DXVECTOR3 slide = Current().GetTarget() - start;
      EXPECT_NEAR(D3DXVec3Dot(&slide, &cross), frame * c.sideways, 1e-2f) << frame;
      EXPECT_NEAR(D3DXVec3Dot(&slide, &front), frame * c.forward, 1e-2f) << frame;
      EXPECT_NEAR(slide.z, frame * c.up, 1e-2f) << frame;
    }
    EXPECT_NEAR(Current().GetDistance(), 1000.0f, 0.5f) << "no zoom step";
    EXPECT_NEAR(Current().GetPitch(), 20.0f, 1e-2f) << "no pitch step";

    // The movie reset stops the slide and puts the camera back on its centre.
    app_->MovieResetCamera();
    app_->Process();
    const D3DXVECTOR3 back = Current().GetTarget() - start;
    EXPECT_NEAR(D3DXVec3Length(&back), 0.0f, 1e-2f);
    app_->SetCameraSpeed(100);
  }
}

}  // namespace
}  // namespace nerim::test::app
