// Races loaded by two threads at once, as the data-loading thread and the game thread do: one race
// asked for by both is kept once, and races sharing a folder's motion list and motion files (read
// through the text reader's one cache, their effects registered with the effect manager) load whole
// on both threads while a third registers names and heights and reads them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ActorTestHelpers.h"
#include "MotionKey.h"
#include "RaceManager.h"
#include "UiDriver.h"
#include "writers/EffectScriptWriter.h"
#include "writers/RaceFileWriters.h"

namespace {

using namespace nerim::test;

constexpr int kRounds = 16;
constexpr int kRacesEach = 12;

class RaceThreadsTest : public ::testing::Test {
 protected:
  // A folder "shared" with a motion list of lines motions, each file with an effect event.
  void WriteSharedFolder(int lines) {
    const std::string folder = "d:/tolv work/monster/shared/";
    world_.Write("d:/tolv work/effect/pc/hit.mse", "BoundingSphereRadius 0\n" + ParticleGroup());
    std::vector<MotionListLine> list;
    for (int i = 0; i < lines; ++i) {
      const std::string file = "m" + std::to_string(i) + ".msa";
      list.push_back({"GENERAL", i % 2 ? "WAIT" : "FRONT_DAMAGE", file, 50});
      world_.Write(folder + file,
                   MotionFileText({}, MotionEventDataGroup({EventGroup(0, 1), EventGroup(1, 5)})));
    }
    world_.Write(folder + "motlist.txt", MotionListText(list));
  }
  // A race named name whose folder is "shared".
  void AddRace(DWORD race, const std::string& name) {
    world_.Write("d:/tolv work/monster/shared/" + name + ".msm", RaceFileText());
    world_.races().RegisterRaceSrcName(name.c_str(), "shared");
    world_.races().RegisterRaceName(race, name.c_str());
  }

  ActorWorld world_;
};

TEST_F(RaceThreadsTest, TwoThreadsAskingForOneRaceKeepOneCopy) {
  WriteSharedFolder(6);
  for (int r = 0; r < kRounds; ++r) AddRace(1000 + r, "twice" + std::to_string(r));

  std::vector<CRaceData*> first(kRounds), second(kRounds);
  for (int r = 0; r < kRounds; ++r) {
    Gate go;
    std::thread other([&] {
      go.Wait();
      world_.races().GetRaceDataPointer(1000 + r, &second[r]);
    });
    go.Open();
    world_.races().GetRaceDataPointer(1000 + r, &first[r]);
    other.join();
  }
  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE(r);
    ASSERT_NE(first[r], nullptr);
    EXPECT_EQ(first[r], second[r]);
    CRaceData* kept = nullptr;
    ASSERT_TRUE(world_.races().GetRaceDataPointer(1000 + r, &kept));
    EXPECT_EQ(kept, first[r]);
    const CRaceData::TMotionVector* waits = nullptr;
    ASSERT_TRUE(kept->GetMotionVectorPointer(MOTION_MODE_GENERAL, MOTION_WAIT, &waits));
    EXPECT_EQ(waits->size(), 3u);
  }
}

TEST_F(RaceThreadsTest, RacesSharingMotionFilesLoadOnBothThreads) {
  WriteSharedFolder(10);
  for (int i = 0; i < 2 * kRacesEach; ++i) AddRace(2000 + i, "mob" + std::to_string(i));

  Gate go;
  std::vector<CRaceData*> races(2 * kRacesEach, nullptr);
  auto load = [&](int from) {
    go.Wait();
    for (int i = from; i < from + kRacesEach; ++i) world_.races().GetRaceDataPointer(2000 + i, &races[i]);
  };
  std::thread a(load, 0), b(load, kRacesEach);
  // A third thread registers further names and heights and reads them back.
  float heights = 0.0f;
  std::thread c([&] {
    go.Wait();
    for (int i = 0; i < 200; ++i) {
      world_.races().RegisterRaceName(5000 + i, ("late" + std::to_string(i)).c_str());
      world_.races().RegisterRaceSrcName(("late" + std::to_string(i)).c_str(), "shared");
      world_.races().SetRaceHeight(5000 + i, static_cast<float>(i));
      heights += world_.races().GetRaceHeight(5000 + i / 2);
    }
  });
  go.Open();
  a.join();
  b.join();
  c.join();

  EXPECT_EQ(heights, 9900.0f);  // the sum of i / 2 for i below 200
  for (int i = 0; i < 2 * kRacesEach; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(races[i], nullptr);
    const CRaceData::TMotionVector* motions = nullptr;
    ASSERT_TRUE(races[i]->GetMotionVectorPointer(MOTION_MODE_GENERAL, MOTION_DAMAGE, &motions));
    ASSERT_EQ(motions->size(), 5u);
    const NMotionEvent::SMotionEventData* event = nullptr;
    ASSERT_TRUE((*motions)[4].pMotionData->GetMotionEventDataPointer(1, &event));
    EXPECT_EQ(event->iType, NMotionEvent::MOTION_EVENT_TYPE_SOUND);
    ASSERT_TRUE(races[i]->GetMotionVectorPointer(MOTION_MODE_GENERAL, MOTION_SPAWN, &motions));
    EXPECT_EQ(motions->size(), 1u);
  }
  EXPECT_EQ(world_.effects().GetEffectDataCount(), 1u);
}

TEST_F(RaceThreadsTest, ThePathNameAndItsFullPathsOnTwoThreads) {
  // The chrmgr module sets the path on the game thread while the loading thread may ask for full paths.
  Gate go;
  std::vector<std::string> seen;
  std::thread other([&] {
    go.Wait();
    for (int i = 0; i < 500; ++i) seen.emplace_back(world_.races().GetFullPathFileName("a.msa"));
  });
  go.Open();
  for (int i = 0; i < 500; ++i) {
    world_.races().SetPathName(i % 2 ? "d:/one/" : "d:/two/");
    const std::string full = world_.races().GetFullPathFileName(".local.msa");
    EXPECT_EQ(full, ".local.msa");
  }
  other.join();
  for (const std::string& path : seen)
    EXPECT_TRUE(path == "a.msa" || path == "d:/one/a.msa" || path == "d:/two/a.msa") << path;
}

}  // namespace
