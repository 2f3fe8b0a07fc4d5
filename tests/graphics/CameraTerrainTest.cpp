// The camera's terrain avoidance against a fake sloped terrain: the eye is lifted out of the
// ground behind it, kept two collision radii above the ground under it, and the collision state
// follows what the last picks met.
#include <gtest/gtest.h>

#include <cmath>

#include "CameraHelpers.h"
#include "FakeSlopedTerrain.h"

namespace nerim::test {
namespace {

constexpr float kReach = 100.0f;  // two collision radii

// A level camera at eye, looking along +y at a target 400 ahead.
void LevelAt(CCamera& camera, const D3DXVECTOR3& eye) {
  camera.SetViewParams(eye, eye + D3DXVECTOR3(0, 400, 0), {0, 0, 1});
}

TEST(CameraTerrainTest, WithoutABackgroundNothingIsMet) {
  ASSERT_EQ(IAbstractBackground::ms_singleton, nullptr);
  CCamera camera;
  LevelAt(camera, {0, -400, 100});
  camera.SetCameraState(CCamera::CAMERA_STATE_CANTGODOWN);
  camera.ProcessTerrainCollision();
  EXPECT_EQ(camera.GetCameraState(), CCamera::CAMERA_STATE_NORMAL);
  EXPECT_EQ(camera.GetEye(), D3DXVECTOR3(0, -400, 100));
}

// Ground rising toward -y: 0.25 per unit of x, 0.5 per unit of -y.
TEST(CameraTerrainTest, HighAboveTheSlopeBothRaysAreAskedAndMissed) {
  FakeSlopedTerrain terrain(0, 0.25f, -0.5f);
  CCamera camera;
  LevelAt(camera, {40, -400, 1000});
  camera.ProcessTerrainCollision();
  EXPECT_EQ(camera.GetCameraState(), CCamera::CAMERA_STATE_NORMAL);
  EXPECT_EQ(camera.GetEye(), D3DXVECTOR3(40, -400, 1000));
  ASSERT_EQ(terrain.picks.size(), 2u);
  EXPECT_TRUE(terrain.heights.empty());

  // From the target to 50 below the eye, then 100 straight down from the eye.
  const CRay& towardEye = terrain.picks[0].ray;
  ExpectNear(towardEye.start, {40, 0, 1000});
  ExpectNear(towardEye.end, {40, -400, 950});
  EXPECT_NEAR(towardEye.length, std::sqrt(400.0f * 400.0f + 50.0f * 50.0f), 1e-2f);
  const CRay& down = terrain.picks[1].ray;
  ExpectNear(down.start, {40, -400, 1000});
  ExpectNear(down.direction, {0, 0, -1}, 1e-6f);
  EXPECT_EQ(down.length, kReach);
  ExpectNear(down.end, {40, -400, 900});
}

// The eye 60 above the ground under it: pushed up to 100 above the point below it.
TEST(CameraTerrainTest, AnEyeCloseAboveTheSlopeIsKeptTwoRadiiAway) {
  FakeSlopedTerrain terrain(0, 0.25f, -0.5f);
  CCamera camera;
  LevelAt(camera, {40, -400, 270});  // the ground is at 210
  camera.ProcessTerrainCollision();
  ASSERT_EQ(terrain.picks.size(), 2u);
  EXPECT_FALSE(terrain.picks[0].hit);
  EXPECT_TRUE(terrain.picks[1].hit);
  EXPECT_TRUE(terrain.heights.empty());
  ExpectNear(camera.GetEye(), {40, -400, 310});
  EXPECT_EQ(camera.GetCameraState(), CCamera::CAMERA_STATE_CANTGODOWN);
  EXPECT_EQ(camera.GetPreviousCameraState(), CCamera::CAMERA_STATE_NORMAL);
}

// The eye inside the slope behind the target: lifted to 2r above the ground sampled at whole
// coordinates under it, then kept 2r away from the ground along its new down direction.
TEST(CameraTerrainTest, AnEyeInsideTheSlopeIsLiftedOut) {
  FakeSlopedTerrain terrain(0, 0.25f, -0.5f);
  CCamera camera;
  LevelAt(camera, {40.7f, -400.6f, 100});  // the ground is at 210.475
  camera.ProcessTerrainCollision();

  ASSERT_EQ(terrain.heights.size(), 1u);
  EXPECT_EQ(terrain.heights[0].x, 40.0f);
  EXPECT_EQ(terrain.heights[0].y, -401.0f);
  ASSERT_EQ(terrain.picks.size(), 2u);
  EXPECT_TRUE(terrain.picks[0].hit);
  const float lifted = terrain.HeightAt(40, -401) + kReach;
  ExpectNear(terrain.picks[1].ray.start, {40.7f, -400.6f, lifted});

  // The lifted eye, now looking down at the target, still has ground within 2r below it.
  const FakeSlopedTerrain::Pick& below = terrain.picks[1];
  ASSERT_TRUE(below.hit);
  ExpectNear(camera.GetEye(), below.point - kReach * below.ray.direction, 1e-2f);
  EXPECT_GT(camera.GetEye().z, terrain.HeightAt(camera.GetEye().x, camera.GetEye().y));
  EXPECT_EQ(camera.GetCameraState(), CCamera::CAMERA_STATE_CANTGODOWN);
}

TEST(CameraTerrainTest, UpdateKeepsTheEyeOutOfTheGroundAndALockedCameraOnlyNotes) {
  FakeSlopedTerrain terrain(0, 0, -0.5f);
  CCamera camera;
  LevelAt(camera, {0, -400, 100});
  camera.Update();
  EXPECT_GT(camera.GetEye().z, terrain.HeightAt(camera.GetEye().x, camera.GetEye().y) + 50);
  EXPECT_EQ(camera.GetCameraState(), CCamera::CAMERA_STATE_CANTGODOWN);

  CCamera locked;
  LevelAt(locked, {0, -400, 100});
  locked.Lock();
  terrain.picks.clear();
  locked.ProcessTerrainCollision();
  EXPECT_EQ(terrain.picks.size(), 2u);
  EXPECT_EQ(locked.GetEye(), D3DXVECTOR3(0, -400, 100));
  EXPECT_EQ(locked.GetCameraState(), CCamera::CAMERA_STATE_CANTGODOWN);
}

TEST(CameraTerrainTest, TheBackgroundLeavingTakesTheTerrainAway) {
  CCamera camera;
  LevelAt(camera, {0, -400, 100});
  {
    FakeSlopedTerrain terrain(0, 0, -0.5f);
    EXPECT_EQ(IAbstractBackground::ms_singleton, &terrain);
  }
  EXPECT_EQ(IAbstractBackground::ms_singleton, nullptr);
  camera.ProcessTerrainCollision();
  EXPECT_EQ(camera.GetEye(), D3DXVECTOR3(0, -400, 100));
}

}  // namespace
}  // namespace nerim::test
