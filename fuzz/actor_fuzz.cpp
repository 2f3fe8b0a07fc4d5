// Fuzzed race and motion files behind a run of an actor: the input holds a race file and a motion file
// (each behind its 16-bit length), written to the scratch directory beside a fixed body, hair and
// animations; race 0 is made from them (the fixed motions and the fuzzed one under a fuzzed index) beside
// race 7, the body writers' own. Then every remaining byte picks the next call of two actors (race,
// shape, hair, refresh, the motion queue, moving, turning, pushes, mounting, life states, effects,
// collision tests, attack inputs and combos against each other, fly targets, worn items) while the frame
// driver runs 200 frames with the attacks tested, without a device, on the world's doubles: the fuzzed
// motion's events fire on the effect and flying managers and the game event manager.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ActorDoubles.h"
#include "ActorFuzzWorld.h"
#include "ActorInstance.h"
#include "GameEventManager.h"
#include "writers/ActorBodyWriters.h"
#include "writers/EffectScriptWriter.h"
#include "writers/RaceFileWriters.h"

namespace actor_fuzz {

constexpr const char* kFolder = "d:/tolv work/actor/fuzz/";
constexpr const char* kRaceFile = "d:/tolv work/actor/fuzz/fuzzed.msm";
constexpr const char* kMotionFile = "d:/tolv work/actor/fuzz/fuzzed.msa";
constexpr const char* kEffect = "d:/tolv work/effect/spark.mse";
constexpr int kFrames = 200;

struct World {
  void RegisterFixedMotions(CRaceData& raceData) const {
    for (const nerim::test::ActorMotion& motion : race.motions) {
      raceData.RegisterMotionMode(motion.mode);
      raceData.RegisterMotionData(motion.mode, motion.index, motion.file.c_str(), motion.percentage);
    }
  }

  nerim::fuzz::ActorFuzzWorld base{"actor-fuzz"};
  nerim::test::ActorRace race = nerim::test::MakeActorRace(kFolder);
  nerim::test::PhysicsWorldDouble physics;
  nerim::test::BackgroundDouble background;
  nerim::test::ObjectManagerDouble objects;
  nerim::test::RecordingFlyHandler fly;
  CGameEventManager events;
  nerim::test::ActorFrameDriver driver;

  World() {
    for (const auto& [name, bytes] : race.files)
      if (!nerim::fuzz::WriteFuzzFile(nerim::test::LooseDataName(name), bytes.data(), bytes.size()))
        std::abort();
    const std::string effect = "BoundingSphereRadius 0\n" + nerim::test::ParticleGroup();
    if (!nerim::fuzz::WriteFuzzFile(nerim::test::LooseDataName(kEffect), effect)) std::abort();
    base.effects.RegisterEffect(kEffect);
    // Race 7: the body writers' own race, made once.
    base.races.CreateRace(7);
    CRaceData* fixed = nullptr;
    if (!base.races.GetRaceDataPointer(7, &fixed) || !fixed->LoadRaceData(race.raceFile.c_str()))
      std::abort();
    RegisterFixedMotions(*fixed);
    base.races.CreateRace(0);
    physics.blocked = {D3DXVECTOR3(300, -300, 0)};
    physics.reach = 60.0f;
    background.blockedCells.insert({2, 2});
    background.attributeCells.push_back({{-1, -1}, 4});
    events.SetCenterPosition(0, 0, 0);
  }
};

// The input, read from the front; zero once it runs out.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
  uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  int Int() { return static_cast<int16_t>(Word()) * 8; }
  std::string Text(size_t length) {
    length = std::min(length, m_size - m_pos);
    std::string text(reinterpret_cast<const char*>(m_data + m_pos), length);
    m_pos += length;
    return text;
  }
  // Values that matter to times, speeds and angles: ordinary ones and the edges.
  float Float() {
    static const float kValues[] = {0.0f,
                                    1.0f,
                                    0.1f,
                                    -1.0f,
                                    2.5f,
                                    90.0f,
                                    359.0f,
                                    720.0f,
                                    -400.0f,
                                    1e-8f,
                                    1e9f,
                                    -1e9f,
                                    0.3f,
                                    1.1f,
                                    0.5f,
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN()};
    return kValues[Byte() % std::size(kValues)];
  }
  bool Done() const { return m_pos >= m_size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

void Step(Reader& in, CActorInstance* actors[2]) {
  const uint8_t op = in.Byte();
  CActorInstance& actor = *actors[op & 1];
  CActorInstance& other = *actors[(op & 1) ^ 1];
  switch ((op >> 1) % 47) {
    case 0:
      actor.SetRace(in.Byte() % 3 == 0 ? 7 : 0);
      break;
    case 1:
      actor.SetShape(in.Byte() % 3, in.Float());
      break;
    case 2:
      actor.SetHair(in.Byte() % 3, in.Float());
      break;
    case 3:
      actor.RefreshActorInstance();
      break;
    case 4:
      actor.InterceptOnceMotion(in.Byte(), in.Float(), in.Byte(), in.Float());
      break;
    case 5:
      actor.InterceptLoopMotion(in.Byte(), in.Float());
      break;
    case 6:
      actor.PushOnceMotion(in.Byte(), in.Float(), in.Float());
      break;
    case 7:
      actor.PushLoopMotion(in.Byte(), in.Float(), in.Float());
      break;
    case 8:
      actor.SetLoopMotion(in.Byte(), in.Float(), in.Float());
      break;
    case 9:
      actor.Move();
      break;
    case 10:
      in.Byte() & 1 ? actor.SetWalkMode() : actor.SetRunMode();
      break;
    case 11:
      actor.SetMoveSpeed(in.Float());
      break;
    case 12:
      actor.BlendRotation(in.Float(), in.Float());
      break;
    case 13:
      actor.SetRotation(in.Float());
      break;
    case 14:
      actor.SetAdvancingRotation(in.Float());
      break;
    case 15:
      actor.LookAt(static_cast<float>(in.Int()), static_cast<float>(in.Int()));
      break;
    case 16:
      actor.TEMP_Push(in.Int(), in.Int());
      break;
    case 17:
      actor.SetBlendingPosition(D3DXVECTOR3(static_cast<float>(in.Int()), static_cast<float>(in.Int()), 0),
                                in.Float());
      break;
    case 18: {
      // Onto the other actor, off, or onto itself (refused).
      const uint8_t which = in.Byte() % 3;
      actor.MountHorse(which == 0 ? &other : which == 1 ? nullptr : &actor);
      break;
    }
    case 19:
      actor.Die();
      break;
    case 20:
      actor.Revive();
      break;
    case 21:
      in.Byte() & 1 ? actor.Stun() : actor.SetFaint(in.Byte() & 1);
      break;
    case 22:
      actor.SetMotionMode(in.Byte() % 18);
      break;
    case 23:
      actor.AttachEffectByName(in.Byte() % 7, in.Byte() & 1 ? "Bip01 Spine2" : nullptr, kEffect);
      break;
    case 24: {
      const auto& effects = actor.GetAttachingEffects();
      if (!effects.empty()) actor.DettachEffect(effects.front().dwEffectIndex);
      break;
    }
    case 25:
      if (actor.TestActorCollision(other)) actor.AdjustDynamicCollisionMovement(&other);
      actor.TestPhysicsBlendingCollision(other);
      break;
    case 26:
      actor.SetPixelPosition(D3DXVECTOR3(static_cast<float>(in.Int()), static_cast<float>(in.Int()), 0));
      break;
    case 27:
      actor.SetActorType(in.Byte() % 12);
      break;
    case 28:
      actor.OnShootDamage();
      break;
    case 29:
      actor.BlendAlphaValue(in.Float(), in.Float());
      break;
    case 30:
      actor.SetSleep(in.Byte() & 1);
      break;
    case 31:
      actor.InputNormalAttackCommand(in.Float());
      break;
    case 32:
      actor.InputComboAttackCommand(in.Float());
      break;
    case 33:
      actor.ComboAttack(in.Byte(), in.Float(), in.Float());
      break;
    case 34:
      actor.NormalAttack(in.Float(), in.Float());
      break;
    case 35:
      actor.SetComboType(in.Byte() % 4);
      break;
    case 36:
      actor.SetAttackSpeed(in.Float());
      break;
    case 37:
      actor.SetReachScale(in.Float());
      break;
    case 38:
      actor.AttackingProcess(other);
      break;
    case 39: {
      // At the other actor, at a place, or none.
      const uint8_t which = in.Byte() % 3;
      if (which == 0)
        actor.SetFlyTarget(CFlyTarget(&other));
      else if (which == 1)
        actor.AddFlyTarget(
            CFlyTarget(D3DXVECTOR3(static_cast<float>(in.Int()), static_cast<float>(in.Int()), 0)));
      else
        actor.ClearFlyTarget();
      if (actor.GetFlyTargetQueueSize() > CActorInstance::kMaxQueuedFlyTargets) std::abort();
      break;
    }
    case 40:
      actor.SetBattleHitEffect(in.Byte() & 1 ? CEffectManager::GetEffectID(kEffect) : 0);
      break;
    case 41:
      // The other's owner, or another's.
      actor.SetVirtualID(in.Byte() % 3);
      other.SetOwner(in.Byte() % 3);
      break;
    case 42:
      actor.SetResistFallen(in.Byte() & 1);
      break;
    case 43:
      actor.SetFishingPosition(D3DXVECTOR3(static_cast<float>(in.Int()), static_cast<float>(in.Int()), 0));
      break;
    case 44: {
      // No item is known: the hands are emptied, whatever the part.
      const uint8_t part = in.Byte();
      actor.AttachWeapon(DWORD{in.Byte()}, DWORD{0}, DWORD{part % 8u});
      actor.AttachAcce(DWORD{in.Byte()}, DWORD{0}, DWORD{part % 8u});
      break;
    }
    case 45:
      actor.LookAtFlyTarget();
      break;
    default:
      in.Byte() & 1 ? actor.SetAddRenderMode() : actor.SetModulateRenderMode();
      actor.SetAddColor(D3DXCOLOR(in.Float(), in.Float(), in.Float(), 1.0f));
      break;
  }
}

}  // namespace actor_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static actor_fuzz::World* world = new actor_fuzz::World;  // kept to the end of the process
  if (size > (1u << 16)) return 0;
  actor_fuzz::Reader in(data, size);
  const std::string raceText = in.Text(in.Word());
  const std::string motionText = in.Text(in.Word());
  if (!nerim::fuzz::WriteFuzzFile(nerim::test::LooseDataName(actor_fuzz::kRaceFile), raceText)) return 0;
  if (!nerim::fuzz::WriteFuzzFile(nerim::test::LooseDataName(actor_fuzz::kMotionFile), motionText)) return 0;

  // Race 0 anew: the fuzzed race file, the fixed motions and the fuzzed one under a fuzzed index.
  CRaceData* raceData = nullptr;
  if (!world->base.races.GetRaceDataPointer(0, &raceData)) return 0;
  raceData->Destroy();
  raceData->LoadRaceData(actor_fuzz::kRaceFile);
  world->RegisterFixedMotions(*raceData);
  raceData->RegisterMotionMode(MOTION_MODE_GENERAL);
  raceData->RegisterMotionData(MOTION_MODE_GENERAL, in.Byte(), actor_fuzz::kMotionFile, in.Byte());

  {
    auto rider = std::make_unique<CActorInstance>();
    auto second = std::make_unique<CActorInstance>();
    CActorInstance* actors[2] = {rider.get(), second.get()};
    for (CActorInstance* actor : actors) {
      actor->SetRace(0);
      actor->SetShape(0);
      actor->SetHair(0);
      actor->RefreshActorInstance();
      actor->SetLoopMotion(MOTION_WAIT);
      actor->SetFlyEventHandler(&world->fly);
      world->driver.Add(actor);
    }
    world->driver.SetCollisions(true);
    world->driver.SetAttacks(true);
    for (int frame = 0; frame < actor_fuzz::kFrames; ++frame) {
      if (!in.Done()) actor_fuzz::Step(in, actors);
      world->driver.Frame(frame % 50 == 49 ? 700 : 0);
    }
    for (CActorInstance* actor : actors) {
      actor->MountHorse(nullptr);
      world->driver.Remove(actor);
    }
  }
  // Projectiles the events made name the actors as their owners.
  world->base.flying.DeleteAllInstances();
  world->base.effects.DeleteAllInstances();
  world->fly.events.clear();
  return 0;
}
