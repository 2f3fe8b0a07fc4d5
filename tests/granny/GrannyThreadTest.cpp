// The loading thread reads and frees files while the game thread starts and destroys controls
// and logs: the binding cache and the log channel are shared under their locks.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "GrannyRuntime.h"
#include "GrannyTestSupport.h"
#include "UiDriver.h"

namespace nerim::test::granny {
namespace {

// Both loops run this many rounds: the callback is cleared in round 10 and the threads meet in
// round 20.
constexpr int kRounds = 40;

TEST(GrannyThreadTest, LoadingThreadFreesFilesWhileTheGameThreadAnimates) {
  LogRecorder log;
  const std::vector<uint8_t> image = gr2::WriteFile(HeroFile());
  std::vector<uint8_t> damaged = image;
  // Only the copy is altered, so each loader round has one image that loads and one that is
  // refused with a message.
  PutU32(damaged, 32, 6);  // an old revision: refused with a message

  // Stays loaded for the whole test, because the instance and the animation played below point
  // into it; the loader frees only files it read itself.
  FilePtr own = Read(image);
  ASSERT_NE(own, nullptr);
  granny_file_info* info = GrannyGetFileInfo(own.get());
  granny_model_instance* instance = GrannyInstantiateModel(info->Models[0]);

  // `started` holds the loader back until the game thread is about to loop, and `halfway` keeps
  // the game thread from finishing before the loader has done rounds 0 to 20.
  Gate started, halfway, finished;
  std::atomic<int> loaded{0};
  std::thread loader([&] {
    if (!started.Wait()) return;
    for (int round = 0; round < kRounds; ++round) {
      granny_file* file = GrannyReadEntireFileFromMemory(static_cast<int32_t>(image.size()), image.data());
      if (file) {
        ++loaded;
        for (int section : {1, 2, 4, 5}) GrannyFreeFileSection(file, section);
        GrannyFreeFile(file);
      }
      GrannyReadEntireFileFromMemory(static_cast<int32_t>(damaged.size()), damaged.data());
      if (round == kRounds / 2) halfway.Open();
    }
    finished.Open();
  });

  started.Open();
  granny_local_pose* local = GrannyNewLocalPose(2);
  granny_world_pose* world = GrannyNewWorldPose(2);
  for (int round = 0; round < kRounds; ++round) {
    if (round == kRounds / 2 && !halfway.Wait()) {
      ADD_FAILURE() << "the loading thread never got halfway";
      // Leaves the loop, not the test: returning with the thread still joinable would end the
      // process in std::terminate.
      break;
    }
    // The control starts at `round` and is sampled half a unit later, for example 3 and 3.5.
    granny_control* control =
        GrannyPlayControlledAnimation(static_cast<float>(round), info->Animations[0], instance);
    EXPECT_NE(control, nullptr);
    GrannySetModelClock(instance, round + 0.5f);
    GrannySampleModelAnimationsAccelerated(instance, 2, nullptr, local, world);
    GrannyFreeControl(control);
    ZibarGranny::Log(GrannyWarningLogMessage, GrannyAnimationBindingLogMessage, "test", round, "game %d",
                     round);
    if (round == kRounds / 4) {
      const granny_log_callback callback = {nullptr, nullptr};
      GrannySetLogCallback(&callback);
    }
  }
  EXPECT_TRUE(finished.Wait());
  loader.join();
  GrannyFreeLocalPose(local);
  GrannyFreeWorldPose(world);
  GrannyFreeModelInstance(instance);

  EXPECT_EQ(loaded.load(), kRounds);
  // Until the game thread cleared the callback, both threads' messages arrived whole.
  for (const std::string& text : log.Texts()) {
    const bool known =
        text.rfind("game ", 0) == 0 ||
        text == "Granny file revision 6 / type tag 0x80000039 is not current (convert it with gr2conv)";
    EXPECT_TRUE(known) << text;
  }
  EXPECT_FALSE(log.Texts().empty());
}

}  // namespace
}  // namespace nerim::test::granny
