// The actor tests' world: the room's data directory and managers (ActorWorld) on the recording
// Direct3D 9 fake, so that models, skins and images load; the race of the body writers registered under
// a race number the way the start-up loader registers the player races (the race file, then every
// motion); actors made on it; and the frame driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActorDoubles.h"
#include "ActorInstance.h"
#include "ActorWorld.h"
#include "FakeD3D9.h"
#include "GrannyLODController.h"
#include "GraphicDevice.h"
#include "writers/ActorBodyWriters.h"
#include "writers/RaceFileWriters.h"

namespace nerim::test {

// Writes the race's files and registers it under `race`: false when the race file does not load.
inline bool RegisterActorRace(const ActorWorld& world, CRaceManager& races, DWORD race,
                              const ActorRace& files) {
  for (const auto& [name, bytes] : files.files) world.Write(name, std::string(bytes.begin(), bytes.end()));
  return RegisterActorRaceFiles(races, race, files);
}

// The actor with its inner state open to the tests.
class ActorProbe : public CActorInstance {
 public:
  using CActorInstance::__GetEventHandlerRef;
  using CActorInstance::__IsHiding;
  using CActorInstance::__OnMoving;
  using CActorInstance::__OnUseSkill;
  using CActorInstance::__ShowEvent;
  using CActorInstance::m_adwPartItemID;
  using CActorInstance::m_AttachingEffectList;
  using CActorInstance::m_bEffectInitialized;
  using CActorInstance::m_BodyPointInstanceList;
  using CActorInstance::m_DefendingPointInstanceList;
  using CActorInstance::m_dwMtrlColor;
  using CActorInstance::m_eRace;
  using CActorInstance::m_HitDataMap;
  using CActorInstance::m_iFishingEffectID;
  using CActorInstance::m_isHiding;
  using CActorInstance::m_isMain;
  using CActorInstance::m_isParalysis;
  using CActorInstance::m_isResistFallen;
  using CActorInstance::m_isSleep;
  using CActorInstance::m_isWalking;
  using CActorInstance::m_kPPosDst;
  using CActorInstance::m_MotionDeque;
  using CActorInstance::m_v3Movement;
  using CActorInstance::m_worldMatrix;
};

// Feeds the variant draws from a list, then 0.
inline std::vector<long> g_actorVariantDraws;
inline long FedVariantRandom() {
  if (g_actorVariantDraws.empty()) return 0;
  const long value = g_actorVariantDraws.front();
  g_actorVariantDraws.erase(g_actorVariantDraws.begin());
  return value;
}
inline std::vector<int> g_actorShakeDraws;
inline int FedShakeRandom() {
  if (g_actorShakeDraws.empty()) return 0;
  const int value = g_actorShakeDraws.front();
  g_actorShakeDraws.erase(g_actorShakeDraws.begin());
  return value;
}

class ActorSceneTest : public ::testing::Test {
 protected:
  static constexpr DWORD kHero = 0;       // a player race
  static constexpr DWORD kMonster = 101;  // the same body as a monster race
  inline static const char* const kFolder = "d:/tolv work/actor/hero/";

  void SetUp() override {
    ASSERT_EQ(device_.Create(reinterpret_cast<HWND>(0x5A5A0), 64, 48, true, 32, 60),
              CGraphicDevice::CREATE_OK);
    world_ = std::make_unique<ActorWorld>();
    g_actorVariantDraws.clear();
    g_actorShakeDraws.clear();
    CActorInstance::SetRandomSources(FedVariantRandom, FedShakeRandom);
    driver_ = std::make_unique<ActorFrameDriver>();
  }
  void TearDown() override {
    actors_.clear();
    driver_.reset();
    CActorInstance::SetRandomSources(nullptr, nullptr);
    world_.reset();
    GrannyDestroySharedDeformBuffer();
    device_.Destroy();
  }

  // The body writers' race under that number.
  void AddRace(DWORD race, const ActorRaceOptions& options = {}, const std::string& folder = kFolder) {
    ASSERT_TRUE(RegisterActorRace(*world_, world_->races(), race, MakeActorRace(folder, options)));
  }

  // Frames until the condition holds, at most `limit`; whether it came.
  bool RunUntil(const std::function<bool()>& done, int limit = 1000) {
    for (int frame = 0; frame < limit; ++frame) {
      if (done()) return true;
      driver_->Frame();
    }
    return done();
  }

  // One more motion of the race, its animation `seconds` long: written beside the race's files and
  // registered as the next variant of the mode and index. Actors made before do not know it.
  void AddMotion(DWORD race, WORD mode, WORD index, const std::string& name, float seconds,
                 const std::string& groups = "", BYTE percentage = 0, const std::string& folder = kFolder) {
    const std::string animation = folder + name + ".gr2";
    const std::vector<uint8_t> bytes = gr2::WriteFile(ActorAnimation("body", {name, seconds}));
    world_->Write(animation, std::string(bytes.begin(), bytes.end()));
    const std::string motion = folder + name + ".msa";
    world_->Write(motion, MotionFileText({{"MotionFileName", "\"" + animation + "\""},
                                          {"MotionDuration", std::to_string(seconds)}},
                                         groups));
    CRaceData* data = nullptr;
    ASSERT_TRUE(world_->races().GetRaceDataPointer(race, &data));
    data->RegisterMotionMode(mode);
    ASSERT_NE(data->RegisterMotionData(mode, index, motion.c_str(), percentage), nullptr);
  }

  // A new actor of the race (shape 0, hair 0, collision shapes), standing at the origin and waiting;
  // the driver runs it.
  ActorProbe* NewActor(DWORD race, UINT type = CActorInstance::TYPE_PC, bool drive = true) {
    actors_.push_back(std::make_unique<ActorProbe>());
    ActorProbe* actor = actors_.back().get();
    actor->SetActorType(type);
    EXPECT_TRUE(actor->SetRace(race));
    actor->SetShape(0);
    if (actor->GetModelInstanceCount() > CActorInstance::PART_HAIR) actor->SetHair(0);
    actor->RefreshActorInstance();
    actor->SetLoopMotion(MOTION_WAIT);
    if (drive) driver_->Add(actor, type == CActorInstance::TYPE_PC);
    return actor;
  }

  // Declared first: the factory comes from the fake while it lives.
  d3d9fake::Fake fake_;
  CGraphicDevice device_;
  std::unique_ptr<ActorWorld> world_;
  std::unique_ptr<ActorFrameDriver> driver_;
  std::vector<std::unique_ptr<ActorProbe>> actors_;
};

}  // namespace nerim::test
