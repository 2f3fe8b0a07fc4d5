// The application's part of the projectiles: the flying manager lives with the application, the game
// update steps the projectiles after the effects, the game render draws them, and the application's
// Destroy empties the manager (live projectiles, scripts, indices) before the effects go.
#include <gtest/gtest.h>

#include "ApplicationFixture.h"
#include "EffectManager.h"
#include "FlyTarget.h"
#include "FlyingManager.h"
#include "PythonBackground.h"

namespace nerim::test::app {
namespace {

using FlyApplicationTest = ApplicationTest;

TEST_F(FlyApplicationTest, TheManagerLivesWithTheApplicationAndTheGameFrameRunsIt) {
  ASSERT_NE(CFlyingManager::ms_singleton, nullptr);
  CFlyingManager& flying = CFlyingManager::Instance();
  // The background is the projectiles' terrain.
  EXPECT_EQ(flying.GetFlyingBackground(),
            static_cast<NerimFlyingBackground*>(CSingleton<CPythonBackground>::ms_singleton));
  dir_.write("fx/empty.mse", "BoundingSphereRadius 0\n");
  dir_.write("fx/shot.msf",
             "InitialVelocity 1000\nRange 500\nGroup AttachData\n{\n\tType 1\n\tAttachFile empty.mse\n}\n");
  ASSERT_TRUE(flying.RegisterIndexedFlyData(4, CFlyingManager::INDEX_FLY_TYPE_NORMAL, "fx/shot.msf"));
  ASSERT_NE(flying.CreateIndexedFlyingInstanceFlyTarget(4, D3DXVECTOR3(0, 0, 0),
                                                        CFlyTarget(D3DXVECTOR3(0, -9999, 0))),
            nullptr);

  // 500 units at 1,000 a second: the projectile ends in the game update that passes half a second
  // of the game clock, whose frames are 16 and 17 ms in turn.
  int frames = 0;
  while (flying.GetInstanceCount() > 0 && frames < 100) {
    g_now += 17;
    CTimer::Instance().Advance();
    app_->UpdateGame();
    app_->RenderGame();
    ++frames;
  }
  EXPECT_GE(frames, 30);
  EXPECT_LE(frames, 31);

  flying.CreateIndexedFlyingInstanceFlyTarget(4, D3DXVECTOR3(0, 0, 0), CFlyTarget(D3DXVECTOR3(0, -9999, 0)));
  ASSERT_EQ(flying.GetInstanceCount(), 1u);
  app_->Clear();
  app_->Destroy();
  EXPECT_EQ(flying.GetInstanceCount(), 0u);
  EXPECT_EQ(flying.GetFlyingDataCount(), 0u);
  CFlyingManager::SIndexFlyData entry;
  EXPECT_FALSE(flying.GetIndexFlyData(4, &entry));
  app_.reset();
  EXPECT_EQ(CFlyingManager::ms_singleton, nullptr);
}

}  // namespace
}  // namespace nerim::test::app
