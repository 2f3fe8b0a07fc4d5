// The loading thread's race step over the player race tree of the writers: each of the eight races holds
// exactly the motions, percentages, combos and bones the loader's rules give it; a missing shape file
// leaves one race empty and a missing motion file is traced and never pinned; nothing is referenced
// before the select phase joins the thread, and every animation is kept loaded after it; a run after a
// stopped one registers them all again. The NPC list and race heights go to the race manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ActorTestHelpers.h"
#include "ActorWorld.h"
#include "GraphicThing.h"
#include "MotionKey.h"
#include "PythonLoading.h"
#include "PythonNetworkStream.h"
#include "RaceManager.h"
#include "ResourceManager.h"
#include "writers/RaceFileWriters.h"

namespace {

using namespace nerim::test;

// The motion file a motion data was read from: its sound script's name is "sound/" and the name past
// the resource root "d:/tolv work/", with ".mss" for ".msa".
std::string MotionFileOf(const CRaceMotionData* data) {
  std::string name = data->GetSoundScriptFileName();
  return "d:/tolv work/" + name.substr(6, name.size() - 6 - 4) + ".msa";
}

std::vector<RegisteredMotion> Registered(CRaceData* race) {
  std::vector<RegisteredMotion> motions;
  CRaceData::TMotionModeDataIterator it;
  for (bool more = race->CreateMotionModeIterator(it); more; more = race->NextMotionModeIterator(it))
    for (const auto& [index, variants] : it->second->MotionVectorMap)
      for (size_t v = 0; v < variants.size(); ++v)
        motions.push_back({it->first, index, static_cast<uint8_t>(v), MotionFileOf(variants[v].pMotionData),
                           variants[v].byPercentage});
  std::sort(motions.begin(), motions.end());
  return motions;
}

// Empties the world's managers when it goes, before the loader declared ahead of it tears the
// resources down.
struct ManagersEmptied {
  ActorWorld& world;
  ~ManagersEmptied() { world.EmptyManagers(); }
};

class LoadingRaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CPythonLoading::SetSleepFunction([](DWORD) {});
  }
  void TearDown() override { CPythonLoading::SetSleepFunction(nullptr); }

  // Runs the loading thread to its end.
  void RunLoader(CPythonLoading& loading) {
    ASSERT_TRUE(loading.BeginThreadLoading());
    loading.JoinThreadLoading();
  }

  ActorWorld world_;
};

TEST_F(LoadingRaceTest, EachRaceHoldsWhatTheRulesGiveIt) {
  world_.WritePlayerRaceTree();
  CPythonLoading loading;
  ManagersEmptied emptied{world_};
  const std::string trace = Traced([&] { RunLoader(loading); });
  EXPECT_FALSE(Contains(trace, "ERROR")) << trace.substr(0, 2000);

  const PlayerRaceTree& tree = GetPlayerRaceTree();
  for (const PlayerRace& expected : tree.races) {
    SCOPED_TRACE("race " + std::to_string(expected.race));
    EXPECT_TRUE(
        Contains(trace, "CRaceManager::CreateRace(dwRaceIndex=" + std::to_string(expected.race) + ")"));
    CRaceData* race = nullptr;
    ASSERT_TRUE(world_.races().GetRaceDataPointer(expected.race, &race));
    std::vector<RegisteredMotion> motions = expected.motions;
    std::sort(motions.begin(), motions.end());
    const std::vector<RegisteredMotion> registered = Registered(race);
    EXPECT_EQ(registered.size(), motions.size());
    for (size_t i = 0; i < std::min(registered.size(), motions.size()); ++i) {
      if (registered[i] == motions[i]) continue;
      ADD_FAILURE() << "first difference: registered " << registered[i].mode << "/" << registered[i].index
                    << "/" << int(registered[i].variant) << " " << registered[i].file << " "
                    << int(registered[i].percentage) << ", the rules " << motions[i].mode << "/"
                    << motions[i].index << "/" << int(motions[i].variant) << " " << motions[i].file << " "
                    << int(motions[i].percentage);
      break;
    }
    for (const auto& [key, steps] : expected.combos) {
      CRaceData::SComboAttackData* combo = nullptr;
      ASSERT_TRUE(race->GetComboDataPointer(key.first, key.second, &combo)) << key.first << "/" << key.second;
      EXPECT_EQ(std::vector<uint32_t>(combo->ComboIndexVector.begin(), combo->ComboIndexVector.end()), steps)
          << key.first << "/" << key.second;
      EXPECT_FALSE(race->GetComboDataPointer(key.first, key.second + 3, &combo));
    }
    for (DWORD part : {0u, 1u, 2u, 3u, 4u, 5u}) {
      const char* bone = nullptr;
      const bool has = race->GetAttachingBoneName(part, &bone);
      EXPECT_EQ(has, expected.bones.count(part) == 1) << part;
      if (has && expected.bones.count(part)) {
        EXPECT_EQ(std::string(bone), expected.bones.at(part)) << part;
      }
    }
    // The shape file was read too.
    ASSERT_NE(race->FindShape(1), nullptr);
    EXPECT_EQ(race->FindShape(1)->m_stModelFileName, expected.folder + "body.gr2");
  }

  // Spot checks of the rules themselves, read from the warrior.
  CRaceData* warrior = nullptr;
  ASSERT_TRUE(world_.races().GetRaceDataPointer(0, &warrior));
  CRaceMotionData* data = nullptr;
  ASSERT_TRUE(warrior->GetMotionDataPointer(MakeMotionKey(MOTION_MODE_GENERAL, 59), &data));
  EXPECT_EQ(MotionFileOf(data), "d:/tolv work/pc/warrior/skill/finish.msa");
  ASSERT_TRUE(warrior->GetMotionDataPointer(MakeMotionKey(MOTION_MODE_GENERAL, 74), &data));
  EXPECT_EQ(MotionFileOf(data), "d:/tolv work/pc/warrior/skill/finish.msa");
  ASSERT_TRUE(warrior->GetMotionDataPointer(MakeMotionKey(MOTION_MODE_GENERAL, 99), &data));
  EXPECT_EQ(MotionFileOf(data), "d:/tolv work/pc/warrior/skill/finish_2.msa");
  const CRaceData::TMotionVector* waits = nullptr;
  ASSERT_TRUE(warrior->GetMotionVectorPointer(MOTION_MODE_GENERAL, MOTION_WAIT, &waits));
  ASSERT_EQ(waits->size(), 2u);
  EXPECT_EQ((*waits)[0].byPercentage, 70);
  EXPECT_EQ((*waits)[1].byPercentage, 30);
  const CRaceData::TMotionVector* runs = nullptr;
  ASSERT_TRUE(warrior->GetMotionVectorPointer(MOTION_MODE_WEDDING_DRESS, MOTION_RUN, &runs));
  EXPECT_EQ(MotionFileOf((*runs)[0].pMotionData), "d:/tolv work/pc/warrior/wedding/walk.msa");
  CRaceData* assassin = nullptr;
  ASSERT_TRUE(world_.races().GetRaceDataPointer(5, &assassin));
  CRaceData::SComboAttackData* horseBow = nullptr;
  ASSERT_TRUE(assassin->GetComboDataPointer(MOTION_MODE_HORSE_BOW, 0, &horseBow));
  EXPECT_EQ(horseBow->ComboIndexVector, (std::vector<DWORD>{14, 0, 0}));
  CRaceData* shaman = nullptr;
  ASSERT_TRUE(world_.races().GetRaceDataPointer(3, &shaman));
  const CRaceData::TMotionVector* none = nullptr;
  EXPECT_FALSE(shaman->GetMotionVectorPointer(MOTION_MODE_GENERAL, 59, &none)) << "no first grade of skill 9";
  EXPECT_TRUE(shaman->GetMotionVectorPointer(MOTION_MODE_GENERAL, 84, &none));
}

// The game's end stops the thread at its next step; a run after it (the loader begun again in the same
// process) starts afresh and registers every race whole.
TEST_F(LoadingRaceTest, ARunAfterAStoppedOneRegistersEveryRace) {
  world_.WritePlayerRaceTree();
  CPythonLoading loading;
  ManagersEmptied emptied{world_};
  Traced([&] {
    ASSERT_TRUE(loading.BeginThreadLoading());
    loading.StopThreadLoading();
    EXPECT_TRUE(loading.IsJoined()) << "a stop joins as a join does";
    world_.EmptyManagers();
    loading.EndThreadLoading();
    RunLoader(loading);
  });
  for (const PlayerRace& expected : GetPlayerRaceTree().races) {
    SCOPED_TRACE("race " + std::to_string(expected.race));
    CRaceData* race = nullptr;
    ASSERT_TRUE(world_.races().GetRaceDataPointer(expected.race, &race));
    EXPECT_EQ(Registered(race).size(), expected.motions.size());
  }
}

TEST_F(LoadingRaceTest, NothingIsReferencedBeforeTheSelectPhaseAndAllIsPinnedAfterIt) {
  world_.WritePlayerRaceTree();
  const PlayerRaceTree& tree = GetPlayerRaceTree();
  {
    CPythonLoading loading;
    ManagersEmptied emptied{world_};
    CPythonNetworkStream network;
    ASSERT_TRUE(loading.BeginThreadLoading());
    loading.JoinThreadLoading();
    // Pointers only: every animation has its resource object, none loaded or referenced.
    for (const std::string& animation : tree.animations) {
      CResource* resource = world_.resources().GetResourcePointer(animation.c_str());
      ASSERT_NE(resource, nullptr) << animation;
      EXPECT_FALSE(resource->IsData()) << animation;
      EXPECT_EQ(resource->GetReferenceCount(), 0) << animation;
    }
    EXPECT_EQ(world_.resources().GetStaticCacheCount(), 0u);

    // The select phase: the join (done), the pins, the locale names.
    const std::string trace = Traced([&] { network.SetSelectPhase(); });
    EXPECT_TRUE(Contains(trace, "CPythonLoading::PinCachedMotions - 5 animations kept loaded")) << trace;
    EXPECT_EQ(world_.resources().GetStaticCacheCount(), tree.animations.size());
    for (const std::string& animation : tree.animations) {
      CResource* resource = world_.resources().GetResourcePointer(animation.c_str());
      EXPECT_TRUE(resource->IsData()) << animation;
      EXPECT_FALSE(resource->IsEmpty()) << animation;
      EXPECT_EQ(resource->GetReferenceCount(), 1) << "one reference for the run: " << animation;
    }
    // A second select phase pins nothing more.
    EXPECT_EQ(loading.PinCachedMotions(), 0u);
  }
  // The loader's end tore the resources down, the static cache with them.
  EXPECT_EQ(world_.resources().GetStaticCacheCount(), 0u);
}

TEST_F(LoadingRaceTest, MissingFiles) {
  // The sura woman has no shape file; no race has its digging motion, the one motion of its animation.
  world_.WritePlayerRaceTree([](const std::string& name) {
    return name == "msm/sura_w.msm" || name.find("/general/dig.msa") != std::string::npos;
  });
  CPythonLoading loading;
  ManagersEmptied emptied{world_};
  const std::string trace = Traced([&] { RunLoader(loading); });
  EXPECT_TRUE(Contains(trace, "CPythonLoading::__LoadRace - race 6: LoadRaceData(msm/sura_w.msm) ERROR"))
      << trace;
  for (const PlayerRace& expected : GetPlayerRaceTree().races) {
    SCOPED_TRACE("race " + std::to_string(expected.race));
    CRaceData* race = nullptr;
    ASSERT_TRUE(world_.races().GetRaceDataPointer(expected.race, &race));
    const std::vector<RegisteredMotion> registered = Registered(race);
    if (expected.race == 6) {
      EXPECT_TRUE(registered.empty());
      continue;
    }
    EXPECT_EQ(registered.size(), expected.motions.size() - 1);
    EXPECT_TRUE(Contains(trace, "CRaceData::RegisterMotionData - LoadMotionData(c_szFileName=" +
                                    expected.folder + "general/dig.msa) ERROR"));
    // The motions after the missing one are registered.
    const CRaceData::TMotionVector* motions = nullptr;
    EXPECT_TRUE(race->GetMotionVectorPointer(MOTION_MODE_GENERAL, 50 + 1, &motions));
  }
  EXPECT_EQ(loading.PinCachedMotions(), 4u);
  EXPECT_EQ(world_.resources().GetStaticCacheCount(), 4u);
}

TEST_F(LoadingRaceTest, NpcNamesAndHeightsGoToTheRaceManager) {
  world_.Write("npclist.txt", "101\tgolem\n0\tgolem\tstone golem\n102\tguard\n");
  world_.Write("race_height.txt", "101\t150\n101\t90\n");
  world_.Write("d:/tolv work/monster/stonegolem/golem.msm", RaceFileText());
  CPythonLoading loading;
  ManagersEmptied emptied{world_};
  Traced([&] { RunLoader(loading); });
  EXPECT_EQ(world_.races().GetRaceHeight(101), 150.0f);
  EXPECT_EQ(world_.races().GetRaceHeight(102), 0.0f);
  CRaceData* race = nullptr;
  // The alias's folder (its blanks removed), the race's own file name.
  EXPECT_TRUE(world_.races().GetRaceDataPointer(101, &race));
  const std::string trace = Traced([&] { EXPECT_FALSE(world_.races().GetRaceDataPointer(102, &race)); });
  EXPECT_TRUE(Contains(trace, "LOAD MSMFILE[d:/tolv work/monster/guard/guard.msm]")) << trace;
}

}  // namespace
