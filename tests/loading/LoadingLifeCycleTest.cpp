// The loading thread's life cycle on the loader alone: begin, join and end in every order the game
// uses them and a few it must survive, seen through the two flags, the emoticon texts each join of a
// run registers (one run: twelve), the start-up sleep and the resource manager that the end tears
// down; a thread that cannot be created; and a login screen's script that registers emoticons of
// its own while the thread runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "PythonLoading.h"
#include "PythonNetworkStream.h"
#include "PythonResource.h"
#include "ScriptWorld.h"
#include "TempDir.h"
#include "VornPackManager.h"

namespace {

using nerim::test::ScopedCwd;
using nerim::test::TempDir;

std::vector<DWORD> g_sleeps;
void RecordSleep(DWORD milliseconds) {
  g_sleeps.push_back(milliseconds);
}

std::thread NoThread(void (*)()) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

class LoadingLifeCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    if (!CVornPackManager::ms_singleton) packs_ = std::make_unique<CVornPackManager>();
    resources_ = std::make_unique<CPythonResource>();
    network_ = std::make_unique<CPythonNetworkStream>();
    g_sleeps.clear();
    CPythonLoading::SetSleepFunction(RecordSleep);
  }
  void TearDown() override {
    CPythonLoading::SetSleepFunction(nullptr);
    CPythonLoading::SetThreadStartFunction(nullptr);
    network_.reset();
    resources_->Destroy();
    resources_.reset();
    packs_.reset();
    cwd_.reset();
  }

  size_t Emoticons() const { return network_->GetEmoticonStrings().size(); }

  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CVornPackManager> packs_;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<CPythonNetworkStream> network_;
};

TEST_F(LoadingLifeCycleTest, BeginJoinAndEndInEveryOrder) {
  enum Step { kBegin, kJoin, kEnd };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool started;
    bool joined;
    size_t emoticons;  // twelve per run of the thread
  };
  const Case kCases[] = {
      {"join before begin: no thread", {kJoin}, false, false, 0},
      {"end before begin", {kEnd}, false, false, 0},
      {"begin, join", {kBegin, kJoin}, true, true, 12},
      {"join twice", {kBegin, kJoin, kJoin}, true, true, 12},
      {"end after a join: both flags cleared", {kBegin, kJoin, kEnd}, false, false, 12},
      {"end without a join waits for the thread", {kBegin, kEnd}, false, false, 12},
      {"begin twice: one thread", {kBegin, kBegin, kJoin}, true, true, 12},
      {"begin after the end: a new thread", {kBegin, kEnd, kBegin, kJoin}, true, true, 24},
      {"join after the end: nothing to join", {kBegin, kEnd, kJoin}, false, false, 12},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    network_.reset();
    network_ = std::make_unique<CPythonNetworkStream>();
    g_sleeps.clear();
    size_t begins = 0;
    {
      CPythonLoading loading;
      EXPECT_FALSE(loading.IsStarted());
      EXPECT_FALSE(loading.IsJoined());
      testing::internal::CaptureStderr();
      for (Step step : c.steps) {
        if (step == kBegin) {
          EXPECT_TRUE(loading.BeginThreadLoading());
          ++begins;
        } else if (step == kJoin) {
          loading.JoinThreadLoading();
        } else {
          loading.EndThreadLoading();
        }
      }
      EXPECT_EQ(loading.IsStarted(), c.started);
      EXPECT_EQ(loading.IsJoined(), c.joined);
      if (c.joined) {
        EXPECT_EQ(Emoticons(), c.emoticons) << "visible right after the join";
      }
      // Destruction after any of these waits for a thread still running.
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Emoticons(), c.emoticons);
    // Every begin sleeps, also the one that finds the thread started.
    EXPECT_EQ(g_sleeps, std::vector<DWORD>(begins, 100));
  }
}

TEST_F(LoadingLifeCycleTest, TheEndTearsTheResourceManagerDown) {
  CResourceManager& manager = resources_->GetResourceManager();
  manager.RegisterResourceNewFunctionPointer("txt", [](const char* path) -> CResource* {
    struct Text : CResource {
      using CResource::CResource;
      bool OnLoad(int, const void*) override { return true; }
      void OnClear() override {}
      bool OnIsEmpty() const override { return false; }
      bool OnIsType(int) override { return false; }
    };
    return new Text(path);
  });
  ASSERT_NE(manager.GetResourcePointer("a.txt"), nullptr);
  ASSERT_EQ(manager.GetResourceCount(), 1u);
  CPythonLoading loading;
  ASSERT_TRUE(loading.BeginThreadLoading());
  loading.JoinThreadLoading();
  EXPECT_EQ(manager.GetResourceCount(), 1u) << "a join leaves the resources";
  testing::internal::CaptureStderr();
  loading.EndThreadLoading();
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(manager.GetResourceCount(), 0u);
  EXPECT_NE(log.find("CResourceManager::__DestroyDeletingResourceMap 0"), std::string::npos) << log;
}

TEST_F(LoadingLifeCycleTest, AThreadThatCannotBeMadeIsTracedAndBeginFails) {
  CPythonLoading::SetThreadStartFunction(NoThread);
  CPythonLoading loading;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(loading.BeginThreadLoading());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CPythonLoading::BeginThreadLoading - cannot create the loading thread: "),
            std::string::npos)
      << log;
  EXPECT_FALSE(loading.IsStarted());
  EXPECT_TRUE(g_sleeps.empty());
  loading.JoinThreadLoading();
  EXPECT_FALSE(loading.IsJoined());
  EXPECT_EQ(Emoticons(), 0u);

  // The next attempt, with threads to be had, starts it.
  CPythonLoading::SetThreadStartFunction(nullptr);
  EXPECT_TRUE(loading.BeginThreadLoading());
  loading.JoinThreadLoading();
  EXPECT_TRUE(loading.IsJoined());
  EXPECT_EQ(Emoticons(), 12u);
}

TEST_F(LoadingLifeCycleTest, AScriptRegistersEmoticonsWhileTheThreadRuns) {
  nerim::test::ScriptWorld& world = nerim::test::ScriptWorld::Get();
  ASSERT_TRUE(world.Run("import net"));
  std::vector<std::string> expected;
  {
    CPythonLoading loading;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loading.BeginThreadLoading());
    // The login screen's script goes on with the chat's list while the thread works.
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(world.Run("net.RegisterEmoticonString('(wave %d)' % " + std::to_string(i) + ")"));
      ASSERT_TRUE(world.Run("net.SendEmoticon(" + std::to_string(i) + ")"));
      expected.push_back("(wave " + std::to_string(i) + ")");
    }
    loading.JoinThreadLoading();
    testing::internal::GetCapturedStderr();
  }
  // The table's texts keep their numbers; the script's follow in its order.
  const std::vector<std::string>& texts = network_->GetEmoticonStrings();
  ASSERT_EQ(texts.size(), 12u + 20u);
  EXPECT_EQ(texts[0], "(sweat)");
  EXPECT_EQ(texts[10], "(?)");
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 12, texts.end()), expected);
}

TEST_F(LoadingLifeCycleTest, TheLoadersTextsTakeWhatRoomTheListHasLeft) {
  for (int i = 0; i < 120; ++i) network_->RegisterEmoticonString(("(own " + std::to_string(i) + ")").c_str());
  CPythonLoading loading;
  ASSERT_TRUE(loading.BeginThreadLoading());
  testing::internal::CaptureStderr();
  loading.JoinThreadLoading();
  const std::string log = testing::internal::GetCapturedStderr();
  const std::vector<std::string>& texts = network_->GetEmoticonStrings();
  ASSERT_EQ(texts.size(), 128u);
  EXPECT_EQ(texts[0], "(sweat)");
  EXPECT_EQ(texts[7], "(gloom)");
  EXPECT_EQ(texts[8], "(own 0)");
  EXPECT_NE(log.find("vector is full (size:128)"), std::string::npos) << log;
}

}  // namespace
