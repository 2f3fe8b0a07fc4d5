// The character previews in the application: the manager it owns, the textures given up over a lost
// device and made again once the device is reset, and the teardown that empties the previews.
#include <gtest/gtest.h>

#include <string>

#include "ApplicationFixture.h"
#include "RenderTargetManager.h"

namespace nerim::test::app {
namespace {

namespace fake = nerim::test::d3d9fake;

using RenderTargetApplicationTest = ApplicationTest;

TEST_F(RenderTargetApplicationTest, ALostDeviceGivesUpThePreviewTexturesAndMakesThemAgain) {
  app_->SetFrameSkip(false);
  CRenderTargetManager& targets = CRenderTargetManager::Instance();
  ASSERT_TRUE(targets.CreateRenderTarget(2, 64, 96));
  const std::shared_ptr<CRenderTarget> target = targets.GetRenderTarget(2);
  app_->Process();
  ASSERT_NE(target->GetTexture().GetRenderTexture(), nullptr);
  const std::string before = fake::Fake::Label(target->GetTexture().GetRenderTexture());

  fake_.cooperativeLevel() = D3DERR_DEVICELOST;
  app_->Process();
  EXPECT_EQ(target->GetTexture().GetRenderTexture(), nullptr);
  const size_t resetMark = fake_.Mark();
  fake_.cooperativeLevel() = D3DERR_DEVICENOTRESET;
  app_->Process();
  fake_.cooperativeLevel() = D3D_OK;
  ASSERT_NE(target->GetTexture().GetRenderTexture(), nullptr);
  EXPECT_NE(fake::Fake::Label(target->GetTexture().GetRenderTexture()), before);
  EXPECT_EQ(target->GetTexture().GetWidth(), 64u);
  // Made again after the reset, not before it.
  const std::vector<std::string> calls = fake_.Since(resetMark, {"ResetEx", "CreateTexture"});
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().rfind("ResetEx", 0), 0u) << testing::PrintToString(calls);
}

TEST_F(RenderTargetApplicationTest, TheTeardownEmptiesThePreviews) {
  CRenderTargetManager& targets = CRenderTargetManager::Instance();
  ASSERT_TRUE(targets.CreateRenderTarget(1, 32, 32));
  ASSERT_TRUE(targets.CreateRenderTarget(9, 32, 32));
  app_->Clear();
  app_->Destroy();
  EXPECT_EQ(targets.GetCount(), 0u);
  app_.reset();
}

}  // namespace
}  // namespace nerim::test::app
