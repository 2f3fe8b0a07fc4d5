// The application's part of the data-loading thread: Create starts it as its last step (after its
// start-up sleep, taken through the loader's replaceable sleep), the select phase, Clear and the
// start of Destroy join it, the end of Destroy ends it; a thread that cannot be made fails Create.
#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "ApplicationFixture.h"
#include "PythonLoading.h"
#include "PythonNetworkStream.h"

namespace nerim::test::app {
namespace {

std::thread NoThread(void (*)()) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

class LoadingApplicationTest : public ApplicationTest {
 protected:
  // A new application object whose thread is left running after Create.
  void Recreate() {
    app_->Clear();
    app_->Destroy();
    app_.reset();
    app_ = std::make_unique<CPythonApplication>();
    ASSERT_TRUE(app_->Create(nullptr, "nerim-test", kWidth, kHeight, 1));
    hwnd_ = app_->GetWindowHandle();
  }
  static CPythonLoading& Loading() { return CPythonLoading::Instance(); }
};

TEST_F(LoadingApplicationTest, CreateStartsTheThreadLastAfterItsSleep) {
  EXPECT_EQ(g_loaderSleeps, std::vector<DWORD>{100});
  EXPECT_TRUE(Loading().IsStarted());
  EXPECT_TRUE(Loading().IsJoined());  // by the fixture
  EXPECT_EQ(CPythonNetworkStream::Instance().GetEmoticonStrings().size(), 12u);
  EXPECT_EQ(CPythonNetworkStream::Instance().GetEmoticonStrings()[10], "(?)");
}

TEST_F(LoadingApplicationTest, ClearJoinsAndDestroyEndsTheThread) {
  Recreate();
  EXPECT_TRUE(Loading().IsStarted());
  app_->Clear();
  EXPECT_TRUE(Loading().IsJoined());
  EXPECT_EQ(CPythonNetworkStream::Instance().GetEmoticonStrings().size(), 12u);
  app_->Destroy();
  EXPECT_FALSE(Loading().IsStarted());
  EXPECT_FALSE(Loading().IsJoined());
  EXPECT_EQ(CResourceManager::Instance().GetResourceCount(), 0u);
  app_.reset();
}

TEST_F(LoadingApplicationTest, DestroyWithoutClearJoinsFirst) {
  Recreate();
  app_->Destroy();
  EXPECT_FALSE(Loading().IsStarted());
  EXPECT_EQ(CPythonNetworkStream::Instance().GetEmoticonStrings().size(), 12u) << "the thread ran to its end";
  app_.reset();
}

TEST_F(LoadingApplicationTest, TheSelectPhaseJoinsTheThread) {
  Recreate();
  CPythonNetworkStream::Instance().SetSelectPhase();
  EXPECT_TRUE(Loading().IsJoined());
  EXPECT_EQ(CPythonNetworkStream::Instance().GetEmoticonStrings().size(), 12u);
}

TEST_F(LoadingApplicationTest, AThreadThatCannotBeMadeFailsCreate) {
  app_->Clear();
  app_->Destroy();
  app_.reset();
  CPythonLoading::SetThreadStartFunction(NoThread);
  app_ = std::make_unique<CPythonApplication>();
  testing::internal::CaptureStderr();
  const bool created = app_->Create(nullptr, "nerim-test", kWidth, kHeight, 1);
  const std::string log = testing::internal::GetCapturedStderr();
  CPythonLoading::SetThreadStartFunction(nullptr);
  EXPECT_FALSE(created);
  EXPECT_NE(log.find("CPythonLoading::BeginThreadLoading - cannot create the loading thread"),
            std::string::npos)
      << log;
  EXPECT_FALSE(Loading().IsStarted());
}

}  // namespace
}  // namespace nerim::test::app
