// Cameras on their own: what a look derives, the pitch and roll rules, moves and zoom, the lock,
// drag and wheel input with its decay, and the camera manager's current and previous cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "CameraHelpers.h"
#include "CameraManager.h"

namespace nerim::test {
namespace {

// Exercises CCamera without a graphics device: a test places a camera with SetViewParams or Level,
// applies moves or input, and compares the derived values with ones worked out by hand or by D3DX.
// Direct moves show at once, while Wheel and Drag only queue a change that the next Update
// applies, so input tests must call Update before they look. Pitch is positive when the camera
// looks down, the opposite sign of Elevation. The maximum distance and the camera manager are
// shared between tests, so a test that changes them puts them back or accounts for what it leaves.
constexpr float kCameraDegrees = 0.017453292f;

void ExpectFinite(const D3DXMATRIX& m) {
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m.m[i / 4][i % 4])) << i;
}

void ExpectIdentity(const D3DXMATRIX& m, float tolerance = 1e-4f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i / 4][i % 4], i / 4 == i % 4 ? 1.0f : 0.0f, tolerance) << i;
}

// Bearing of the view on the ground, clockwise from +y, and its elevation, in degrees.
float Bearing(const CCamera& camera) {
  // The arguments are x before y, so that 0 lies along +y and a view along +x gives atan2(1, 0),
  // which is 90.
  return std::atan2(camera.GetView().x, camera.GetView().y) / kCameraDegrees;
}
float Elevation(const CCamera& camera) {
  // This needs a view of unit length, whose z is then the sine of the elevation.
  return std::asin(camera.GetView().z) / kCameraDegrees;
}

// A camera at that distance behind the origin, looking along +y, level.
void Level(CCamera& camera, float distance) {
  camera.SetViewParams({0, -distance, 0}, {0, 0, 0}, {0, 0, 1});
}

TEST(CameraTest, ANewCameraIsWorkedOutOnce) {
  CCamera camera;
  ExpectNear(camera.GetEye(), {0, 0.1f, 1});
  ExpectNear(camera.GetTarget(), {0, 0, 0});
  EXPECT_FALSE(camera.IsLock());
  EXPECT_EQ(camera.GetCameraState(), CCamera::CAMERA_STATE_NORMAL);
  EXPECT_NEAR(camera.GetDistance(), std::sqrt(1.01f), 1e-5f);
  ExpectNear(camera.GetView(), D3DXVECTOR3(0, -0.1f, -1) / std::sqrt(1.01f), 1e-5f);
  EXPECT_EQ(camera.GetTargetHeight(), 100.0f);
  ExpectFinite(camera.GetViewMatrix());
}

TEST(CameraTest, AnEyeOnTheYZeroPlaneIsMovedOffIt) {
  struct Case {
    D3DXVECTOR3 eye, stored;
  };
  // Only an exact zero is moved: -0.0f compares equal to 0 and becomes 0.1, while 0.01 is kept
  // although it is nearer the plane than the replacement value.
  for (const Case& c : {Case{{10, 0, 5}, {10, 0.1f, 5}}, Case{{10, -0.0f, 5}, {10, 0.1f, 5}},
                        Case{{10, 0.01f, 5}, {10, 0.01f, 5}}, Case{{0, -3, 0}, {0, -3, 0}}}) {
    SCOPED_TRACE(::testing::Message() << c.eye.x << "," << c.eye.y << "," << c.eye.z);
    CCamera camera;
    camera.SetViewParams(c.eye, {0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(camera.GetEye(), c.stored);
  }
  CCamera camera;
  camera.SetEye({10, 0, 5});
  EXPECT_EQ(camera.GetEye(), D3DXVECTOR3(10, 0, 5)) << "only SetViewParams moves it";
}

TEST(CameraTest, ALookDerivesPitchRollDistanceAndItsMatrices) {
  struct Case {
    const char* name;
    D3DXVECTOR3 eye, target;
    float pitch, roll, distance;
  };
  const float diagonal = 100 * std::sqrt(2.0f);
  // The roll is the bearing of the view: 90 toward +x, -90 toward -x. The level cases along x sit
  // at y = 5 because an eye at y = 0 would be shifted by 0.1, and the stored eye would no longer
  // match the one given to D3DXMatrixLookAtRH below.
  const Case cases[] = {
      {"down at 45 degrees, facing +y", {0, -100, 100}, {0, 0, 0}, 45, 0, diagonal},
      {"up at 45 degrees", {0, -100, -100}, {0, 0, 0}, -45, 0, diagonal},
      {"level, facing +x", {-100, 5, 0}, {0, 5, 0}, 0, 90, 100},
      {"level, facing -x", {100, 5, 0}, {0, 5, 0}, 0, -90, 100},
      {"level, facing -y", {0, 100, 0}, {0, 0, 0}, 0, 180, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCamera camera;
    camera.SetViewParams(c.eye, c.target, {0, 0, 1});
    EXPECT_NEAR(camera.GetPitch(), c.pitch, 1e-3f);
    EXPECT_NEAR(camera.GetRoll(), c.roll, 1e-3f);
    EXPECT_NEAR(camera.GetDistance(), c.distance, 1e-3f);

    D3DXVECTOR3 view = c.target - c.eye;
    D3DXVec3Normalize(&view, &view);
    ExpectNear(camera.GetView(), view, 1e-5f);
    // The up vector passed in is the world's, which is not perpendicular to a view pitched 45
    // degrees, so the camera has to derive its own.
    EXPECT_NEAR(D3DXVec3Dot(&camera.GetUp(), &camera.GetView()), 0.0f, 1e-5f);
    EXPECT_NEAR(D3DXVec3Length(&camera.GetCross()), 1.0f, 1e-5f);

    const D3DXVECTOR3 worldUp(0, 0, 1);
    D3DXMATRIX lookAt, product;
    D3DXMatrixLookAtRH(&lookAt, &c.eye, &c.target, &worldUp);
    for (int i = 0; i < 16; ++i)
      EXPECT_NEAR(camera.GetViewMatrix().m[i / 4][i % 4], lookAt.m[i / 4][i % 4], 1e-4f);
    D3DXMatrixMultiply(&product, &camera.GetViewMatrix(), &camera.GetInverseViewMatrix());
    ExpectIdentity(product);
    D3DXMATRIX billboard = camera.GetInverseViewMatrix();
    // A billboard takes only the camera's rotation, so the translation row is cleared. The rest
    // must match exactly, with no tolerance.
    billboard._41 = billboard._42 = billboard._43 = 0;
    EXPECT_EQ(camera.GetBillboardMatrix(), billboard);
  }
}

TEST(CameraTest, DegenerateLooksFallBackToFiniteValues) {
  CCamera onTarget;
  onTarget.SetViewParams({5, 5, 5}, {5, 5, 5}, {0, 0, 1});
  EXPECT_EQ(onTarget.GetView(), D3DXVECTOR3(0, 0, 1));
  EXPECT_EQ(onTarget.GetDistance(), 0.0f);
  ExpectFinite(onTarget.GetViewMatrix());
  ExpectIdentity(onTarget.GetInverseViewMatrix(), 0.0f);
  // Scaling the distance of an eye that sits on its target has no direction to follow.
  onTarget.SetDistance(300);
  onTarget.Zoom(2);
  // The current distance is 0, so a scale factor of new over old distance would be 300 / 0 in the
  // first call and 0 / 0 here.
  onTarget.SetDistance(0);
  EXPECT_EQ(onTarget.GetEye(), D3DXVECTOR3(5, 5, 5));
  ExpectFinite(onTarget.GetViewMatrix());

  CCamera straightDown;  // up parallel to the view
  straightDown.SetViewParams({0, 0.5f, 100}, {0, 0, 0}, {0, 0, 1});
  // The vertical view is reached in two steps, because SetViewParams would turn y = 0 into 0.1 and
  // tilt the view. SetEye stores the 0 as given.
  straightDown.SetEye({0, 0, 100});
  ExpectNear(straightDown.GetView(), {0, 0, -1}, 0.0f);
  // The cross product of parallel vectors is zero and cannot be normalised, so a length of 1 shows
  // that a substitute axis was used.
  EXPECT_NEAR(D3DXVec3Length(&straightDown.GetCross()), 1.0f, 1e-5f);
  EXPECT_NEAR(D3DXVec3Length(&straightDown.GetUp()), 1.0f, 1e-5f);
  ExpectFinite(straightDown.GetViewMatrix());
  ExpectFinite(straightDown.GetInverseViewMatrix());
  EXPECT_FALSE(std::isnan(straightDown.GetPitch()));
}

TEST(CameraTest, PitchStaysWithinEightyDegrees) {
  CCamera camera;
  Level(camera, 100);
  camera.RotateEyeAroundTarget(70, 0);
  EXPECT_NEAR(camera.GetPitch(), 70, 1e-3f);
  camera.RotateEyeAroundTarget(30, 0);  // only 10 of them
  EXPECT_NEAR(camera.GetPitch(), 80, 1e-3f);
  ExpectNear(camera.GetEye(), {0, -100 * std::cos(80 * kCameraDegrees), 100 * std::sin(80 * kCameraDegrees)});
  EXPECT_NEAR(camera.GetDistance(), 100, 1e-3f);
  // From 80 this would reach -120, so it is held at the lower limit.
  camera.Pitch(-200);
  EXPECT_NEAR(camera.GetPitch(), -80, 1e-3f);
  // At pitch -80 the view is (0, cos 80, sin 80), and the up vector perpendicular to it leans back
  // to about (0, -0.985, 0.174).
  ExpectNear(camera.GetUp(), {0, -std::sin(80 * kCameraDegrees), std::cos(80 * kCameraDegrees)}, 1e-5f);
}

// The roll just derived is increased by the turn until the next derivation, and wrapped once.
TEST(CameraTest, RollAddsTheTurnAndWrapsOnce) {
  CCamera camera;
  const D3DXVECTOR3 heading(std::sin(170 * kCameraDegrees), std::cos(170 * kCameraDegrees), 0);
  camera.SetViewParams(-100 * heading, {0, 0, 0}, {0, 0, 1});
  EXPECT_NEAR(camera.GetRoll(), 170, 1e-3f);

  camera.Roll(280);  // bearing 450 = 90, plus 280 is 370: 10
  EXPECT_NEAR(Bearing(camera), 90, 1e-3f);
  EXPECT_NEAR(camera.GetRoll(), 10, 1e-3f);
  // Deriving again drops the added turn: the roll goes from 10 back to the true bearing of 90.
  camera.SetViewMatrix();
  EXPECT_NEAR(camera.GetRoll(), 90, 1e-3f);

  camera.Roll(800);  // bearing 890 = 170, plus 800 is 970: one wrap leaves 610
  EXPECT_NEAR(camera.GetRoll(), 610, 1e-2f);
  // The turn starts from the view's bearing of 170, not from the 610 left in the roll, which has
  // no part in the result.
  camera.Roll(-200);  // bearing -30, minus 200 is -230: no wrap
  EXPECT_NEAR(camera.GetRoll(), -230, 1e-2f);
}

TEST(CameraTest, MovesShiftEyeAndTargetTogether) {
  struct Case {
    const char* name;
    std::function<void(CCamera&)> move;
    D3DXVECTOR3 delta;
  };
  // Looking down at 45 degrees toward +y: the cross vector is -x, the ground front +y.
  const Case cases[] = {
      {"Move",
       [](CCamera& c) {
         c.Move({1, 2, 3});
       },
       {1, 2, 3}},
      {"MoveAlongCross", [](CCamera& c) { c.MoveAlongCross(10); }, {-10, 0, 0}},
      {"MoveFront", [](CCamera& c) { c.MoveFront(10); }, {0, 10, 0}},
      {"MoveVertical", [](CCamera& c) { c.MoveVertical(10); }, {0, 0, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CCamera camera;
    // A pitched view tells the ground front from the view itself: 10 units along the view would
    // lower the camera by 7.07, whereas MoveFront must keep its height and go the full 10 along
    // +y.
    camera.SetViewParams({0, -100, 100}, {0, 0, 0}, {0, 0, 1});
    c.move(camera);
    ExpectNear(camera.GetEye(), D3DXVECTOR3(0, -100, 100) + c.delta);
    ExpectNear(camera.GetTarget(), c.delta);
    EXPECT_NEAR(camera.GetPitch(), 45, 1e-3f);
  }
}

TEST(CameraTest, ZoomAndSetDistanceScaleAlongTheView) {
  CCamera camera;
  camera.SetViewParams({0, -100, 100}, {0, 0, 0}, {0, 0, 1});
  camera.Zoom(2);
  ExpectNear(camera.GetEye(), {0, -200, 200});
  // Zoom takes a factor but SetDistance takes a length: the offset shrinks from 282.8 to 70.7, a
  // quarter of what it was.
  camera.SetDistance(50 * std::sqrt(2.0f));
  ExpectNear(camera.GetEye(), {0, -50, 50});
  EXPECT_NEAR(camera.GetDistance(), 50 * std::sqrt(2.0f), 1e-3f);
  ExpectNear(camera.GetTarget(), {0, 0, 0});
}

TEST(CameraTest, ALockedCameraIgnoresEveryMoveAndInput) {
  const std::function<void(CCamera&)> moves[] = {
      [](CCamera& c) {
        c.SetViewParams({1, 2, 3}, {4, 5, 6}, {0, 0, 1});
      },
      [](CCamera& c) {
        c.SetEye({1, 2, 3});
      },
      [](CCamera& c) {
        c.SetTarget({1, 2, 3});
      },
      [](CCamera& c) {
        c.Move({1, 2, 3});
      },
      [](CCamera& c) { c.MoveAlongCross(5); },
      [](CCamera& c) { c.MoveFront(5); },
      [](CCamera& c) { c.MoveVertical(5); },
      [](CCamera& c) { c.Zoom(2); },
      [](CCamera& c) { c.SetDistance(500); },
      [](CCamera& c) { c.RotateEyeAroundTarget(10, 10); },
      [](CCamera& c) { c.Update(); },
  };
  // One camera goes through all the moves, so the eye and target must still be exactly the
  // starting ones after each of them.
  CCamera camera;
  camera.SetViewParams({0, -1000, 100}, {0, 0, 0}, {0, 0, 1});
  camera.Lock();
  EXPECT_TRUE(camera.IsLock());
  int index = 0;
  for (const auto& move : moves) {
    SCOPED_TRACE(index++);
    move(camera);
    EXPECT_EQ(camera.GetEye(), D3DXVECTOR3(0, -1000, 100));
    EXPECT_EQ(camera.GetTarget(), D3DXVECTOR3(0, 0, 0));
  }

  POINT cursor = {7, 7};
  camera.BeginDrag(10, 10);
  // A locked camera leaves the cursor untouched at 7, unlike an unlocked one that is not dragging,
  // which still writes the position it was given.
  EXPECT_FALSE(camera.Drag(50, 50, &cursor));
  EXPECT_EQ(cursor.x, 7);
  EXPECT_FALSE(camera.IsDraging());
  EXPECT_FALSE(camera.EndDrag());
  // This must be discarded rather than kept for later, or the Update after Unlock would bring the
  // eye closer.
  camera.Wheel(100);
  camera.Unlock();
  EXPECT_FALSE(camera.IsDraging()) << "the drag begun while locked never started";
  const D3DXVECTOR3 eye = camera.GetEye();
  camera.Update();  // nothing was queued while locked
  ExpectNear(camera.GetEye(), eye, 1e-2f);
}

// A pending value of 3 becomes 1.5 after one update and 0 after the second (0.75 is below 1).
TEST(CameraTest, WheelStepsReplaceEachOtherAndDecay) {
  CCamera camera;
  Level(camera, 1000);
  camera.SetResistance(10);  // 3 per step
  camera.Wheel(1);
  // Were the steps added up, 6 would be pending and the first distance would be 994, not 997.
  camera.Wheel(1);
  for (float distance : {997.0f, 995.5f, 995.5f}) {
    camera.Update();
    EXPECT_NEAR(camera.GetDistance(), distance, 1e-2f);
  }
}

TEST(CameraTest, ZoomIsClampedAndSetsTheTargetHeight) {
  struct Case {
    float start;
    int steps;
    float distance, targetHeight;
  };
  // Without SetResistance a step is worth 0.3, and negative steps move away: 2499 + 3 = 2502 is
  // cut to 2500, and 201 - 3 = 198 is raised to 200. The target height falls evenly from 150 at
  // distance 200 to 100 at 2500, so 1350, which is 1150 of the 2300 between them, gives 125.
  const Case cases[] = {
      {2499, -10, 2500, 100},  // would reach 2502
      {201, 10, 200, 150},     // would reach 198
      {1350, 0, 1350, 125},    // half way
      {100, 0, 200, 150},      // too near without any input
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    CCamera camera;
    Level(camera, c.start);
    camera.Wheel(c.steps);
    camera.Update();
    EXPECT_NEAR(camera.GetDistance(), c.distance, 1e-2f);
    EXPECT_NEAR(camera.GetTargetHeight(), c.targetHeight, 1e-3f);
  }

  CCamera::SetCameraMaxDistance(4000);
  CCamera far;
  Level(far, 3000);
  far.Update();
  EXPECT_NEAR(far.GetDistance(), 3000, 1e-2f);
  // The limit is static and holds for every camera, so it goes back to the value the cases above
  // depend on.
  CCamera::SetCameraMaxDistance(2500);
}

TEST(CameraTest, DragsBecomePendingRotationAndTellClicksApart) {
  CCamera camera;
  Level(camera, 1000);
  POINT cursor = {0, 0};
  EXPECT_FALSE(camera.Drag(5, 6, &cursor)) << "not dragging";
  EXPECT_EQ(cursor.x, 5);
  EXPECT_EQ(cursor.y, 6);

  camera.BeginDrag(100, 100);
  EXPECT_TRUE(camera.IsDraging());
  ASSERT_TRUE(camera.Drag(120, 90, &cursor));
  EXPECT_EQ(cursor.x, 100) << "the cursor goes back to the anchor";
  EXPECT_EQ(cursor.y, 100);
  camera.Update();  // roll 0.3 x 20 = 6, pitch 0.3 x -10 = -3
  // A positive roll turns the view toward +x. The pitch of -3 tips it upward, hence the elevation
  // of +3 below.
  EXPECT_NEAR(Bearing(camera), 6, 1e-2f);
  EXPECT_NEAR(Elevation(camera), 3, 1e-2f);
  EXPECT_TRUE(camera.EndDrag());
  EXPECT_FALSE(camera.IsDraging());

  struct Case {
    int dx, dy;
    bool drag;
  };
  // Up to 3 pixels of movement is still a click, in either direction. Both axes count together,
  // since 3 and 3 make a drag though neither is enough alone. The first case also shows that the
  // 20 and -10 of the previous drag are forgotten.
  for (const Case& c :
       {Case{0, 0, false}, Case{3, 0, false}, Case{0, -3, false}, Case{4, 0, true}, Case{3, 3, true}}) {
    SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
    camera.BeginDrag(100, 100);
    camera.Drag(100 + c.dx, 100 + c.dy, &cursor);
    EXPECT_EQ(camera.EndDrag(), c.drag);
  }
}

TEST(CameraTest, OnTheGroundADragCannotPullTheEyeDown) {
  CCamera camera;
  Level(camera, 1000);
  camera.SetCameraState(CCamera::CAMERA_STATE_CANTGODOWN);
  POINT cursor;
  camera.BeginDrag(100, 100);
  // Moving 10 right and 10 up asks for a roll of 3 and a pitch of -3. The pitch would lower the
  // eye behind the target, so only the roll may survive.
  camera.Drag(110, 90, &cursor);
  camera.Update();
  EXPECT_NEAR(Elevation(camera), 0, 1e-3f) << "no pitch up";
  EXPECT_NEAR(Bearing(camera), 3, 1e-2f) << "the turn still happens";
  EXPECT_TRUE(camera.EndDrag()) << "the movement counts before the limit";

  camera.BeginDrag(100, 100);
  // Downward movement gives a pitch of +3, which raises the eye and tips the view down to -3.
  camera.Drag(100, 110, &cursor);
  camera.Update();
  EXPECT_NEAR(Elevation(camera), -3, 1e-2f) << "pitching down is free";
}

TEST(CameraTest, TheStateRemembersThePreviousOne) {
  CCamera camera;
  camera.SetCameraState(1);
  EXPECT_EQ(camera.GetCameraState(), 1);
  EXPECT_EQ(camera.GetPreviousCameraState(), 0);
  camera.SetCameraState(1);
  EXPECT_EQ(camera.GetPreviousCameraState(), 0) << "no change, nothing remembered";
  camera.SetCameraState(0);
  EXPECT_EQ(camera.GetPreviousCameraState(), 1);
}

TEST(CameraManagerTest, CamerasByNumberWithCurrentAndPrevious) {
  CCameraManager& manager = CCameraManager::Instance();
  for (BYTE number : {1, 2, 3}) EXPECT_FALSE(manager.AddCamera(number)) << int(number);
  EXPECT_TRUE(manager.AddCamera(201));
  EXPECT_FALSE(manager.AddCamera(201));

  manager.SetCurrentCamera(1);
  CCamera* first = manager.GetCurrentCamera();
  ASSERT_NE(first, nullptr);
  manager.SetCurrentCamera(2);
  EXPECT_EQ(manager.GetCurrentCameraNum(), 2);
  EXPECT_NE(manager.GetCurrentCamera(), first);
  // If the repeated call were recorded, camera 2 would become its own predecessor and the reset
  // below would stay on it.
  manager.SetCurrentCamera(2);  // the same camera: the previous one stays camera 1
  manager.ResetToPreviousCamera();
  EXPECT_EQ(manager.GetCurrentCameraNum(), 1);
  EXPECT_EQ(manager.GetCurrentCamera(), first);

  manager.SetCurrentCamera(250);  // never added
  // An unknown number is ignored and leaves the current camera in place, so there is still one to
  // return to when the scope below ends.
  EXPECT_EQ(manager.GetCurrentCameraNum(), 1);
  {
    ScopedCamera scoped(201);
    EXPECT_EQ(manager.GetCurrentCameraNum(), 201);
  }
  EXPECT_EQ(manager.GetCurrentCameraNum(), 1);
}

}  // namespace
}  // namespace nerim::test
