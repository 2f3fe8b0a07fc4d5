// The camera's pitch ceiling and the camera return, each update after the gestures.
#include <gmock/gmock.h>

#include <cmath>
#include <string>
#include <vector>

#include "TouchScene.h"

namespace nerim::test::touch {
namespace {

using ::testing::ElementsAre;

class TouchCameraTest : public TouchScene {
 protected:
  // The camera looking down at the pitch, 1000 from its target.
  static void LookDownAt(float degrees) {
    const float r = degrees * 3.14159265f / 180.0f;
    Camera().SetViewParams(D3DXVECTOR3(0.0f, -1000.0f * std::cos(r), 1000.0f * std::sin(r)),
                           D3DXVECTOR3(0.0f, 0.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  }
  // The camera calls without the corrections that round to nothing: over a shown map the camera's
  // own update may leave the pitch a hair over the ceiling, which the next update takes back.
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    for (const std::string& call : camera_)
      if (call.find("Rotate(-0.00)") == std::string::npos && call.find("Rotate(0.00)") == std::string::npos)
        steps.push_back(call);
    return steps;
  }
};

TEST_F(TouchCameraTest, APitchAboveFiftyIsBroughtBackEachUpdateUnlessTheCameraIsLocked) {
  LookDownAt(60.0f);
  ASSERT_NEAR(Camera().GetPitch(), 60.0f, 0.01f);
  Frames(2);
  EXPECT_THAT(Steps(), ElementsAre("1 Rotate(-10.00)"));
  EXPECT_NEAR(Camera().GetPitch(), 50.0f, 0.01f);

  LookDownAt(70.0f);
  Camera().Lock();
  Frames(1);
  Camera().Unlock();
  EXPECT_THAT(Steps(), ElementsAre("1 Rotate(-10.00)")) << "a locked camera keeps its pitch";
}

TEST_F(TouchCameraTest, WithoutAShownMapThereIsNoCameraToTurn) {
  Background().Destroy();
  LookDownAt(60.0f);
  NerimIOS_PostTouch(0, 1, 250, 150);
  Frames(1);
  NerimIOS_PostTouch(1, 1, 250, 200);
  Frames(2);
  EXPECT_THAT(camera_, ElementsAre()) << "neither the drag nor the pitch ceiling";
  EXPECT_NEAR(Camera().GetPitch(), 60.0f, 0.01f);
}

TEST_F(TouchCameraTest, ADragStepKeepsThePitchBetweenTwoAndFifty) {
  LookDownAt(45.0f);
  NerimIOS_PostTouch(0, 1, 250, 150);
  Frames(1);
  NerimIOS_PostTouch(1, 1, 250, 200);  // 50 pixels down: 6 degrees wanted, 5 allowed
  Frames(1);
  NerimIOS_PostTouch(1, 1, 250, 0);  // 200 up: -24 degrees wanted, down to 26
  Frames(1);
  LookDownAt(10.0f);
  NerimIOS_PostTouch(1, 1, 250, -100);  // 100 up: -12 wanted, 8 allowed
  Frames(1);
  EXPECT_THAT(Steps(), ElementsAre("2 Rotate(5.00)", "3 Rotate(-24.00)", "4 Rotate(-8.00)"));
  EXPECT_NEAR(Camera().GetPitch(), 2.0f, 0.01f);
}

TEST_F(TouchCameraTest, WithCameraReturnOnTheEndOfADragSteersBackToTheReturnPitch) {
  dir_.write("touch.cfg", "CAMERA_RETURN 1\nRETURN_PITCH 20\n");
  LookDownAt(30.0f);
  NerimIOS_PostTouch(0, 1, 250, 150);
  Frames(1);
  NerimIOS_PostTouch(1, 1, 250, 170);  // down 2.4 degrees: 32.4
  Frames(2);
  NerimIOS_PostTouch(2, 1, 250, 170);
  Frames(1);
  // 12.4 to go: 12% of what is left each update, the last step whole once under 0.2 degrees.
  ASSERT_THAT(camera_, ElementsAre("2 Rotate(2.40)", "4 Rotate(-1.49)"));
  camera_.clear();
  int frames = 0;
  while (std::fabs(Camera().GetPitch() - 20.0f) > 1e-3f && frames < 100) {
    Frames(1);
    ++frames;
  }
  EXPECT_NEAR(Camera().GetPitch(), 20.0f, 1e-3f);
  EXPECT_GT(frames, 20);
  EXPECT_LT(frames, 40);
  camera_.clear();
  Frames(3);
  EXPECT_THAT(camera_, ElementsAre()) << "the return has ended";
}

TEST_F(TouchCameraTest, AReturnPitchAboveTheCeilingKeepsTheReturnRunning) {
  dir_.write("touch.cfg", "RETURN_PITCH 60\n");  // the file's value is taken as it is
  LookDownAt(49.0f);
  ZibarTouch_StartCameraReturn();
  Frames(3);
  // 12% of the 11 degrees to go passes the ceiling; from then on the ceiling pulls back to 50
  // before each step.
  EXPECT_THAT(camera_, ElementsAre("1 Rotate(1.32)", "2 Rotate(-0.32)", "2 Rotate(1.20)", "3 Rotate(-1.20)",
                                   "3 Rotate(1.20)"));
  Frames(50);
  EXPECT_EQ(camera_.back(), "53 Rotate(1.20)") << "still steering";
}

TEST_F(TouchCameraTest, ALockedCameraEndsTheReturn) {
  LookDownAt(40.0f);
  ZibarTouch_StartCameraReturn();
  Camera().Lock();
  Frames(1);
  Camera().Unlock();
  Frames(2);
  EXPECT_THAT(camera_, ElementsAre());
}

}  // namespace
}  // namespace nerim::test::touch
