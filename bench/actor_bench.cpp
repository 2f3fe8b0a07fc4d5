// Actors against the same work in plain code, timed in pairs in the same run (support/FramePairs.h):
// "ratio" is the median of the pairs' ratios.
//
// BM_ActorFrames: 200 actors of a player race (a 1,000-vertex skinned body; half waiting with their two
// variants, half running by root motion) through the frame driver, against the same 200 thing
// instances driven directly: SetMotion on a timer (the waits' variants alternating), the same
// root-motion translation added in plain code, then update, transform and deform. Goal: ratio <= 1.25.
// Beside: the heap allocations of a frame on each side (the model runtime makes one control for each
// motion started, on both sides alike).
//
// BM_ActorCollisions: 200 running actors within 800 units of each other, TestActorCollision and
// AdjustDynamicCollisionMovement for every ordered pair, against a plain loop over arrays of the same
// sphere segments with the same distance, box and segment tests and the same push-back. Goal:
// ratio <= 1.5, not met: about 2.6 is the floor of the actor's rules per pair (the other's death, kind
// and ground attribute, the choice of defending or body spheres by what this actor plays, the mount
// chain, the attack, door, building, object and stone rules and the 5-unit cut), read from a 1.9 KB
// actor through its list of point instances and their sphere vectors, where the plain loop reads two
// arrays.
//
// BM_ActorBytes: the heap bytes an actor holds after SetRace of a player race (its motion registrations
// are its own), and after its shape.
//
// BM_ActorHits: one attacker swinging an attack of three hit windows of eight weapon positions (an arc
// of 120 degrees, 400 units long) through 100 victims of two defending spheres within 300 units,
// AttackingProcess per victim per frame, against a plain loop over arrays doing the same sweeps,
// cylinder tests and hit bookkeeping (16 victims a window). The attack starts again every 0.7 s. Goal:
// ratio <= 1.5. Beside: the heap allocations of a frame's tests after warm-up (none: the hit lists keep
// their storage).
//
// BM_ActorDrawing: 100 actors with a sword and its trail, half opaque and half at alpha 0.5, drawn
// (OnRender and RenderTrace) against the same thing instances drawn with the same states set directly
// and the same trails. Goal: ratio <= 1.2; actor_bench_mesa gives the Mesa figure beside. Beside: the
// heap allocations of the bodies' drawing (none) and of the trails' (their curve fits' work arrays).

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ActorDoubles.h"
#include "ActorInstance.h"
#include "ActorResourceKinds.h"
#include "CollisionInstance.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "FlyingManager.h"
#include "GrannyLODController.h"
#include "GraphicThing.h"
#include "GraphicThingInstance.h"
#include "ItemData.h"
#include "ModelResourceKinds.h"
#include "RaceManager.h"
#include "ResourceManager.h"
#include "StateManager.h"
#include "WeaponTrace.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"
#include "writers/ActorBodyWriters.h"
#include "writers/GameTableWriters.h"
#include "writers/RaceFileWriters.h"

namespace {

using nerim::bench::BenchGraphics;
using nerim::bench::TimeFramePairs;

constexpr int kActors = 200;
constexpr int kBoxes = 42;  // 1,008 skinned vertices
constexpr DWORD kRace = 0;
constexpr const char* kFolder = "d:/tolv work/actor/bench/";
constexpr float kDegreesToRadians = 0.017453292f;

// The battle: victims, the attacker's race, its attack, and the drawn actors.
constexpr int kVictims = 100;
constexpr int kDrawn = 100;
constexpr DWORD kBattleRace = 1;
constexpr WORD kAttackIndex = MOTION_NORMAL_ATTACK;
constexpr float kAttackRestart = 0.7f;
constexpr float kHitFrameSeconds = 0.016f;
constexpr size_t kMaxWindowVictims = 16;
constexpr const char* kBattleFolder = "d:/tolv work/actor/battle/";
constexpr const char* kSwordModel = "d:/tolv work/item/sword.gr2";

// One weapon position of the plain side's copy of the attack.
struct PlainSweep {
  float time = 0.0f;
  D3DXVECTOR3 inner, outer;
};
struct PlainVictim {
  bool dead = false;
  float invisibleUntil = 0.0f;  // game clock seconds
  D3DXVECTOR3 position;
  CDynamicSphereInstance spheres[2];
};
struct PlainWindowHits {
  std::vector<std::pair<int, float>> victims;  // victim index, not hit again before
};

// The attack: three windows of eight positions sweeping an arc from -60 to 60 degrees, 400 units out.
std::string BattleAttackText() {
  std::string windows;
  for (int w = 0; w < 3; ++w) {
    std::string positions;
    for (int k = 0; k < 8; ++k) {
      const float angle = (-60.0f + 120.0f * static_cast<float>(k) / 7.0f) * kDegreesToRadians;
      const float time = 0.1f + 0.2f * static_cast<float>(w) + 0.02f * static_cast<float>(k);
      char entry[160];
      std::snprintf(entry, sizeof entry, "%s%g 0 0 100 %g %g 100", positions.empty() ? "" : " ", time,
                    400.0f * std::sin(angle), -400.0f * std::cos(angle));
      positions += entry;
    }
    char name[16];
    std::snprintf(name, sizeof name, "HitData%02d", w);
    windows += nerim::test::GroupText(name, {{"AttackingStartTime", "0"},
                                             {"AttackingEndTime", "1"},
                                             {"AttackingBone", "\"equip_right_hand\""},
                                             {"WeaponLength", "100"},
                                             {"HitPosition", positions}});
  }
  // Hitting type 0: the hits are counted and kept, with no reaction to draw out the frame.
  return nerim::test::GroupText("AttackingData",
                                {{"AttackType", "0"},
                                 {"HittingType", "0"},
                                 {"StiffenTime", "0"},
                                 {"InvisibleTime", "10"},
                                 {"ExternalForce", "0"},
                                 {"HitLimitCount", "0"},
                                 {"MotionType", "1"},
                                 {"HitDataCount", "3"}},
                                {}, windows);
}

// One thing instance of the plain side: its motions by key, when the current one ends, where it is.
struct PlainBody {
  CGraphicThingInstance* thing = nullptr;
  bool running = false;
  uint8_t variant = 0;
  float motionEnd = 0.0f;
  float rotation = 0.0f;
  D3DXVECTOR3 position{0, 0, 0};
};

class ActorBench {
 public:
  static ActorBench* Get() { return nerim::bench::OpenOnce<ActorBench>("actor_bench"); }
  const char* Error() const { return gfx_.error(); }

  ~ActorBench() {
    actors_.clear();
    crowd_.clear();
    drawnActors_.clear();
    victims_.clear();
    attacker_.reset();
    if (sword_) CItemData::Delete(sword_);
    for (PlainBody& body : plain_) CGraphicThingInstance::Delete(body.thing);
    for (CGraphicThing* thing : things_) thing->Release();
    driver_.reset();
    if (races_) races_->Destroy();
    if (flying_) flying_->Destroy();
    if (effects_) effects_->Destroy();
    races_.reset();
    flying_.reset();
    effects_.reset();
    GrannyDestroySharedDeformBuffer();
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.CreateDevice(256, 256, "NerimActorBench")) return false;
    gfx_.CreatePacks().SetSearchMode(false);
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterActorResourceKinds();
    gfx_.CreateResources();
    effects_ = std::make_unique<CEffectManager>();
    flying_ = std::make_unique<CFlyingManager>();
    races_ = std::make_unique<CRaceManager>();

    nerim::test::ActorRaceOptions options;
    options.boxes = kBoxes;
    options.lodLevels = false;  // every body drawn at its full 1,008 vertices
    race_ = nerim::test::MakeActorRace(kFolder, options);
    for (const auto& [name, bytes] : race_.files)
      gfx_.dir().write(nerim::test::LooseDataName(name), std::string(bytes.begin(), bytes.end()));
    if (!nerim::test::RegisterActorRaceFiles(*races_, kRace, race_))
      return gfx_.Fail("the race did not load");
    driver_ = std::make_unique<nerim::test::ActorFrameDriver>();
    nerim::bench::LookAt(D3DXVECTOR3(0.0f, -2500.0f, 1500.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f));
    return OpenFrames() && OpenCollisions() && OpenBattle() && OpenDrawing();
  }

  // ---- frames ----------------------------------------------------------------------------------

  void ActorFrame() { driver_->Frame(); }

  void PlainFrame() {
    nerim::test::g_actorClockMs += driver_->NextStep();
    CTimer::Instance().Advance();
    for (PlainBody& body : plain_) {
      CGraphicThingInstance& thing = *body.thing;
      const float now = thing.GetLocalTime();
      if (!body.running && now > body.motionEnd) {
        // The next wait, the other variant.
        body.variant ^= 1;
        thing.SetMotion(MakeMotionKey(1, MOTION_WAIT, body.variant), 0.5f, 0, 1.0f);
        body.motionEnd = now + 1.0f;
      }
      if (body.running) {
        D3DXMATRIX placement;
        D3DXMatrixRotationZ(&placement, body.rotation * kDegreesToRadians);
        thing.UpdateTransform(&placement, thing.GetAverageSecondElapsed());
        body.position += D3DXVECTOR3(placement._41, placement._42, placement._43);
      }
      thing.SetRotation(body.rotation);
    }
    for (PlainBody& body : plain_) {
      body.thing->Update();
      body.thing->SetPosition(body.position);
      body.thing->Transform();
    }
    for (PlainBody& body : plain_) body.thing->Deform();
  }

  size_t ActorCount() const { return actors_.size(); }

  // ---- collisions ------------------------------------------------------------------------------

  void ActorCollisions() {
    for (CActorInstance* a : colliding_)
      for (CActorInstance* b : colliding_) {
        if (a == b) continue;
        a->TestActorCollision(*b);
        a->AdjustDynamicCollisionMovement(b);
      }
  }

  void PlainCollisions() {
    for (size_t i = 0; i < spheres_.size(); ++i)
      for (size_t j = 0; j < spheres_.size(); ++j) {
        if (i == j) continue;
        PlainTest(i, j);
        PlainAdjust(i, j);
      }
  }

  int colliding_pairs = 0;

  // ---- hits -----------------------------------------------------------------------------------

  void ActorHits(uint64_t* allocations) {
    nerim::test::g_actorClockMs += 16;
    CTimer::Instance().Advance();
    attacker_->__SetLocalTime(attacker_->GetLocalTime() + kHitFrameSeconds);
    const CActorInstance::SCurrentMotionNode& node = attacker_->GetCurrentMotionNode();
    if (attacker_->GetLocalTime() - node.fStartTime > kAttackRestart)
      attacker_->InterceptOnceMotion(kAttackIndex, 0.0f, 0, 1.0f);
    nerim::bench::CountAllocationsOf(allocations, [&] {
      for (auto& victim : victims_) actorHits_ += attacker_->AttackingProcess(*victim);
    });
  }

  void PlainHits() {
    plainTime_ += kHitFrameSeconds;
    plainNow_ += kHitFrameSeconds;
    if (plainTime_ > kAttackRestart) {
      plainTime_ = 0.0f;
      for (PlainWindowHits& window : plainHitLists_) window.victims.clear();
    }
    const float t = plainTime_, e = kHitFrameSeconds, reach = 1.0f;
    for (int v = 0; v < kVictims; ++v) {
      const PlainVictim& victim = plainVictims_[static_cast<size_t>(v)];
      // The same gates: a dead or invisible victim, a splash area in its time.
      if (victim.dead || (victim.invisibleUntil > 0.0f && plainNow_ < victim.invisibleUntil)) continue;
      if (plainSplashEnd_ > plainNow_) continue;
      const D3DXVECTOR3 gap = victim.position - attackerPosition_;
      if (gap.x * gap.x + gap.y * gap.y + gap.z * gap.z >= 90000.0f) continue;
      for (size_t w = 0; w < plainWindows_.size(); ++w) {
        const std::vector<PlainSweep>& sweeps = plainWindows_[w];
        if (sweeps.empty() || sweeps.front().time > t || sweeps.back().time < t - e) continue;
        PlainWindowHits& hits = plainHitLists_[w];
        const auto known = std::find_if(hits.victims.begin(), hits.victims.end(),
                                        [v](const std::pair<int, float>& entry) { return entry.first == v; });
        if (known != hits.victims.end() && plainNow_ < known->second) continue;
        bool touched = false;
        // The sweeps in time order: those of this frame's span.
        for (const PlainSweep& sweep : sweeps) {
          if (sweep.time > t || touched) break;
          if (sweep.time < t - e) continue;
          CDynamicSphereInstance swing;
          D3DXVECTOR3 outer = sweep.outer;
          outer.x = sweep.inner.x + (outer.x - sweep.inner.x) * reach;
          outer.y = sweep.inner.y + (outer.y - sweep.inner.y) * reach;
          D3DXVec3TransformCoord(&swing.v3LastPosition, &sweep.inner, &attackerRotation_);
          D3DXVec3TransformCoord(&swing.v3Position, &outer, &attackerRotation_);
          swing.v3LastPosition += attackerPosition_;
          swing.v3Position += attackerPosition_;
          swing.fRadius = 20.0f;
          for (const CDynamicSphereInstance& sphere : victim.spheres)
            if (PlainCylinders(swing, sphere)) {
              touched = true;
              break;
            }
        }
        if (!touched) continue;
        if (known == hits.victims.end()) hits.victims.emplace_back(v, plainNow_ + 10.0f);
        if (hits.victims.size() > 1 && hits.victims.size() > kMaxWindowVictims) break;
        ++plainHits_;
        break;
      }
    }
  }

  int actorHits_ = 0;
  int plainHits_ = 0;

  // ---- drawing --------------------------------------------------------------------------------

  void ActorDrawing(uint64_t* bodyAllocations, uint64_t* trailAllocations) {
    CStateManager::Instance().BeginScene();
    nerim::bench::CountAllocationsOf(bodyAllocations, [&] {
      for (CActorInstance* actor : drawn_) actor->Render();
    });
    nerim::bench::CountAllocationsOf(trailAllocations, [&] {
      for (CActorInstance* actor : drawn_) actor->RenderTrace();
    });
    CStateManager::Instance().EndScene();
  }

  void PlainDrawing() {
    CStateManager& state = CStateManager::Instance();
    state.BeginScene();
    for (CActorInstance* actor : drawn_) {
      CGraphicThingInstance& thing = *actor;
      D3DMATERIAL9 material;
      state.GetMaterial(&material);
      material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
      state.SetMaterial(&material);
      state.SaveRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      const bool blended = actor->GetRenderMode() == CActorInstance::RENDER_MODE_BLEND;
      state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      state.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
      state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      if (blended) {
        state.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        state.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        state.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        state.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        state.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        state.SetRenderState(D3DRS_TEXTUREFACTOR, 0x80FFFFFFu);
        state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        thing.RenderWithOneTexture();
        thing.BlendRenderWithOneTexture();
        state.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
        state.RestoreRenderState(D3DRS_SRCBLEND);
        state.RestoreRenderState(D3DRS_DESTBLEND);
      } else {
        state.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        state.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        state.SaveRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        thing.RenderWithOneTexture();
        state.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
        state.SaveRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        state.SaveRenderState(D3DRS_ALPHAREF, 0);
        state.SaveRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        thing.BlendRenderWithOneTexture();
        state.RestoreRenderState(D3DRS_ALPHATESTENABLE);
        state.RestoreRenderState(D3DRS_ALPHAREF);
        state.RestoreRenderState(D3DRS_ALPHAFUNC);
      }
      state.RestoreRenderState(D3DRS_CULLMODE);
      state.SetMaterial(&material);
    }
    for (CActorInstance* actor : drawn_)
      for (CWeaponTrace* trail : actor->GetWeaponTraces()) trail->Render();
    state.EndScene();
  }

 private:
  bool OpenFrames() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-1200.0f, 1200.0f);
    std::uniform_real_distribution<float> turn(0.0f, 360.0f);
    for (int i = 0; i < kActors; ++i) {
      const D3DXVECTOR3 at(spread(random), spread(random), 0.0f);
      const float rotation = turn(random);
      const bool running = i % 2 == 1;

      auto actor = std::make_unique<CActorInstance>();
      if (!actor->SetRace(kRace)) return gfx_.Fail("SetRace failed");
      actor->SetShape(0);
      actor->RefreshActorInstance();
      actor->SetPixelPosition(at);
      actor->SetRotation(rotation);
      actor->SetAdvancingRotation(rotation);
      actor->SetLoopMotion(MOTION_WAIT);
      if (running) actor->Move();
      driver_->Add(actor.get());
      actors_.push_back(std::move(actor));

      PlainBody body;
      body.thing = CGraphicThingInstance::New();
      body.thing->ReserveModelInstance(1);
      body.thing->ReserveModelThing(1);
      body.thing->RegisterModelThing(0, Thing("body.gr2"));
      if (!body.thing->SetModelInstance(0, 0, 0)) return gfx_.Fail("no plain body");
      body.thing->RegisterMotionThing(MakeMotionKey(1, MOTION_WAIT, 0), Thing("wait.gr2"));
      body.thing->RegisterMotionThing(MakeMotionKey(1, MOTION_WAIT, 1), Thing("wait_1.gr2"));
      body.thing->RegisterMotionThing(MakeMotionKey(1, MOTION_RUN, 0), Thing("run.gr2"));
      body.running = running;
      body.rotation = rotation;
      body.position = at;
      body.thing->SetMotion(MakeMotionKey(1, running ? MOTION_RUN : MOTION_WAIT, 0), 0.15f, 0, 1.0f);
      body.motionEnd = 1.0f;
      plain_.push_back(body);
    }
    return true;
  }

  bool OpenCollisions() {
    // Running actors of their own on a disc of radius 390: every pair within 800 units.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    nerim::test::ActorFrameDriver* driver = driver_.get();
    for (int i = 0; i < kActors; ++i) {
      auto actor = std::make_unique<CActorInstance>();
      if (!actor->SetRace(kRace)) return gfx_.Fail("SetRace failed");
      actor->SetShape(0);
      actor->RefreshActorInstance();
      const float r = 390.0f * std::sqrt(unit(random)), a = 6.2831853f * unit(random);
      actor->SetPixelPosition(D3DXVECTOR3(r * std::cos(a), r * std::sin(a), 0.0f));
      actor->SetAdvancingRotation(360.0f * unit(random));
      actor->SetLoopMotion(MOTION_WAIT);
      actor->Move();
      colliding_.push_back(actor.get());
      crowd_.push_back(std::move(actor));
    }
    // Two frames of their own: the spheres' centres where the actors stand, their advance along the
    // run.
    for (auto& actor : crowd_) driver->Add(actor.get());
    for (auto& actor : actors_) driver->Remove(actor.get());
    driver->Frame();
    driver->Frame();
    for (auto& actor : crowd_) driver->Remove(actor.get());
    for (auto& actor : actors_) driver->Add(actor.get());
    for (CActorInstance* actor : colliding_) {
      actor->AccumulationMovement();
      actor->UpdateAdvancingPointInstance();
      const CActorInstance::SCollisionPointInstance& body = actor->GetBodyPointInstances().front();
      spheres_.push_back(body.SphereInstanceVector.front());
      movements_.push_back(actor->GetMovementVectorRef());
      positions_.push_back(actor->GetPosition());
    }
    for (CActorInstance* a : colliding_)
      for (CActorInstance* b : colliding_)
        if (a != b && a->TestActorCollision(*b)) ++colliding_pairs;
    return true;
  }

  // The battle race: the body writers' with two defending spheres and the attack; the attacker at the
  // origin facing -y, the victims in its arc within 280 units.
  bool OpenBattle() {
    nerim::test::ActorRaceOptions options;
    options.defendingSpheres = 2;
    nerim::test::ActorRace race = nerim::test::MakeActorRace(kBattleFolder, options);
    const std::string motion = std::string(kBattleFolder) + "attack.msa";
    race.files[motion] = std::vector<uint8_t>();
    const std::string text = nerim::test::MotionFileText(
        {{"MotionFileName", "\"" + std::string(kBattleFolder) + "run.gr2\""}, {"MotionDuration", "1"}},
        BattleAttackText());
    race.files[motion].assign(text.begin(), text.end());
    race.motions.push_back({1, kAttackIndex, motion, 0});
    for (const auto& [name, bytes] : race.files)
      gfx_.dir().write(nerim::test::LooseDataName(name), std::string(bytes.begin(), bytes.end()));
    if (!nerim::test::RegisterActorRaceFiles(*races_, kBattleRace, race)) return gfx_.Fail("no battle race");
    CRaceData* data = nullptr;
    if (!races_->GetRaceDataPointer(kBattleRace, &data)) return gfx_.Fail("no battle race");
    data->RegisterAttachingBoneName(CActorInstance::PART_WEAPON, "equip_right_hand");

    std::mt19937 random(13);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    attacker_ = NewBattleActor(D3DXVECTOR3(0, 0, 0), 0.0f);
    for (int i = 0; i < kVictims; ++i) {
      const float r = 60.0f + 220.0f * unit(random), a = (-60.0f + 120.0f * unit(random)) * kDegreesToRadians;
      victims_.push_back(NewBattleActor(D3DXVECTOR3(r * std::sin(a), -r * std::cos(a), 0), 180.0f));
    }
    // Two frames place every sphere where its actor stands.
    driver_->Add(attacker_.get());
    for (auto& victim : victims_) driver_->Add(victim.get());
    driver_->Frame();
    driver_->Frame();
    driver_->Remove(attacker_.get());
    for (auto& victim : victims_) driver_->Remove(victim.get());
    if (!attacker_->InterceptOnceMotion(kAttackIndex, 0.0f, 0, 1.0f)) return gfx_.Fail("no attack");

    // The plain side's copies.
    attackerPosition_ = attacker_->GetPosition();
    D3DXMatrixRotationZ(&attackerRotation_, 0.0f);
    for (const NRaceData::SHitData& hit :
         attacker_->GetCurrentMotionData()->GetMotionAttackDataPointer()->HitDataContainer) {
      std::vector<PlainSweep> sweeps;
      for (const auto& [time, sphere] : hit.mapHitPosition)
        sweeps.push_back({time, sphere.v3LastPosition, sphere.v3Position});
      plainWindows_.push_back(sweeps);
    }
    plainHitLists_.resize(plainWindows_.size());
    for (auto& victim : victims_) {
      PlainVictim plain;
      plain.position = victim->GetPosition();
      size_t i = 0;
      for (const auto& instance : victim->GetDefendingPointInstances())
        for (const CDynamicSphereInstance& sphere : instance.SphereInstanceVector)
          if (i < 2) plain.spheres[i++] = sphere;
      if (i != 2) return gfx_.Fail("a victim without its two spheres");
      plainVictims_.push_back(plain);
    }
    return true;
  }

  std::unique_ptr<CActorInstance> NewBattleActor(const D3DXVECTOR3& at, float rotation) {
    auto actor = std::make_unique<CActorInstance>();
    actor->SetActorType(CActorInstance::TYPE_ENEMY);
    if (!actor->SetRace(kBattleRace)) return actor;
    actor->SetShape(0);
    actor->RefreshActorInstance();
    actor->SetPixelPosition(at);
    actor->SetRotation(rotation);
    actor->SetLoopMotion(MOTION_WAIT);
    return actor;
  }

  // Actors of the battle race holding a sword whose trail has samples of a swing; half faded to 0.5.
  bool OpenDrawing() {
    for (const auto& [name, bytes] : nerim::test::ItemModelFiles(kSwordModel, 6, 6, 100, 0xFFC0C0C0u))
      gfx_.dir().write(nerim::test::LooseDataName(name), std::string(bytes.begin(), bytes.end()));
    sword_ = CItemData::New();
    sword_->SetDefaultItemData("icon.tga", kSwordModel);
    CItemData::SItemTable_r156 record{};
    record.dwVnum = 1;
    record.bType = CItemData::ITEM_TYPE_WEAPON;
    record.bSubType = CItemData::WEAPON_SWORD;
    sword_->SetItemTableData(&record);
    for (int i = 0; i < kDrawn; ++i) {
      auto actor = NewBattleActor(D3DXVECTOR3(static_cast<float>(i % 10) * 100.0f - 450.0f,
                                              static_cast<float>(i / 10) * 100.0f - 450.0f, 0),
                                  static_cast<float>(i * 36 % 360));
      actor->AttachWeapon(CActorInstance::PART_MAIN, CActorInstance::PART_WEAPON, sword_);
      if (actor->GetWeaponTraces().size() != 1) return gfx_.Fail("no trail");
      actor->InterceptOnceMotion(kAttackIndex, 0.0f, 0, 1.0f);
      if (i % 2) {
        actor->SetBlendRenderMode();
        actor->SetAlphaValue(0.5f);
      } else {
        actor->SetAlphaValue(1.0f);
      }
      drawn_.push_back(actor.get());
      drawnActors_.push_back(std::move(actor));
    }
    for (CActorInstance* actor : drawn_) driver_->Add(actor);
    for (auto& actor : actors_) driver_->Remove(actor.get());
    for (int frame = 0; frame < 6; ++frame) driver_->Frame();
    for (CActorInstance* actor : drawn_) driver_->Remove(actor);
    for (auto& actor : actors_) driver_->Add(actor.get());
    for (CActorInstance* actor : drawn_)
      if (actor->GetWeaponTraces().front()->GetBaseHistory().size() < 2)
        return gfx_.Fail("a trail without samples");
    return true;
  }

  // The swing's cylinder test, as the actor's: a box reject and the closest points of the two segments,
  // heights flattened.
  static bool PlainCylinders(CDynamicSphereInstance a, CDynamicSphereInstance b) {
    a.v3Position.z = a.v3LastPosition.z = b.v3Position.z = b.v3LastPosition.z = 0.0f;
    return PlainDetect(a, b);
  }

  CGraphicThing* Thing(const std::string& name) {
    CResource* resource =
        CResourceManager::Instance().GetResourcePointer((std::string(kFolder) + name).c_str());
    if (!resource || !resource->IsType(CGraphicThing::Type())) return nullptr;
    resource->AddReference();
    things_.push_back(static_cast<CGraphicThing*>(resource));
    return things_.back();
  }

  // The plain copies of the actor tests: the distance gate, the box reject and the segment test, the
  // approach rule.
  void PlainTest(size_t i, size_t j) {
    const D3DXVECTOR3 gap = positions_[i] - positions_[j];
    if (gap.x * gap.x + gap.y * gap.y + gap.z * gap.z > 640000.0f) return;
    const CDynamicSphereInstance& a = spheres_[i];
    const CDynamicSphereInstance& b = spheres_[j];
    if (!PlainDetect(a, b)) return;
    const D3DXVECTOR3 now = a.v3Position - b.v3Position, before = a.v3LastPosition - b.v3Position;
    plainApproaches_ += now.x * now.x + now.y * now.y <= before.x * before.x + before.y * before.y;
  }

  static bool PlainDetect(const CDynamicSphereInstance& a, const CDynamicSphereInstance& b) {
    for (int axis = 0; axis < 3; ++axis) {
      const float aLow = std::min(a.v3Position[axis], a.v3LastPosition[axis]) - a.fRadius;
      const float aHigh = std::max(a.v3Position[axis], a.v3LastPosition[axis]) + a.fRadius;
      const float bLow = std::min(b.v3Position[axis], b.v3LastPosition[axis]) - b.fRadius;
      const float bHigh = std::max(b.v3Position[axis], b.v3LastPosition[axis]) + b.fRadius;
      if (bHigh < aLow || aHigh < bLow) return false;
    }
    D3DXVECTOR3 pa, pb;
    IntersectLineSegments(a.v3LastPosition, a.v3Position, b.v3LastPosition, b.v3Position, pa, pb);
    const D3DXVECTOR3 d = pa - pb;
    const float reach = a.fRadius + b.fRadius;
    return reach * reach >= d.x * d.x + d.y * d.y + d.z * d.z;
  }

  // The movement cut to 5, then slid out of the other's sphere sideways and cut to 5 again.
  void PlainAdjust(size_t i, size_t j) {
    D3DXVECTOR3& movement = movements_[i];
    CDynamicSphereInstance& s = spheres_[i];
    const CDynamicSphereInstance& o = spheres_[j];
    float length = std::sqrt(movement.x * movement.x + movement.y * movement.y + movement.z * movement.z);
    if (length > 5.0f) movement *= 5.0f / length;
    const D3DXVECTOR3 toCentre = s.v3Position - o.v3Position;
    const float g = toCentre.x * toCentre.x + toCentre.y * toCentre.y + toCentre.z * toCentre.z;
    const float h = o.fRadius + s.fRadius;
    if (g >= h * h) return;
    const D3DXVECTOR3 v = s.v3Position - s.v3LastPosition;
    const D3DXVECTOR3 n(v.y, -v.x, 0.0f);
    const float k = toCentre.x * n.x + toCentre.y * n.y + toCentre.z * n.z;
    const float disc = k * k - 4.0f * (h * h - g);
    if (disc <= 0.0f) return;
    const float root = std::sqrt(disc);
    const float t1 = (k - root) * 0.5f, t2 = (k + root) * 0.5f;
    const D3DXVECTOR3 adjust = n * ((std::fabs(t2) < std::fabs(t1) ? t2 : t1) * 0.5f);
    movement += adjust;
    s.v3Position += adjust;
    length = std::sqrt(movement.x * movement.x + movement.y * movement.y + movement.z * movement.z);
    if (length > 5.0f) {
      movement *= 5.0f / length;
      s.v3Position = s.v3LastPosition + movement;
    }
  }

  BenchGraphics gfx_;
  std::unique_ptr<CEffectManager> effects_;
  std::unique_ptr<CFlyingManager> flying_;
  std::unique_ptr<CRaceManager> races_;
  nerim::test::ActorRace race_;
  std::unique_ptr<nerim::test::ActorFrameDriver> driver_;
  std::vector<std::unique_ptr<CActorInstance>> actors_;
  std::vector<PlainBody> plain_;
  std::vector<CGraphicThing*> things_;
  std::vector<std::unique_ptr<CActorInstance>> crowd_;
  std::vector<CActorInstance*> colliding_;
  std::vector<CDynamicSphereInstance> spheres_;
  std::vector<D3DXVECTOR3> movements_;
  std::vector<D3DXVECTOR3> positions_;
  int plainApproaches_ = 0;

  std::unique_ptr<CActorInstance> attacker_;
  std::vector<std::unique_ptr<CActorInstance>> victims_;
  D3DXVECTOR3 attackerPosition_{0, 0, 0};
  D3DXMATRIX attackerRotation_;
  std::vector<std::vector<PlainSweep>> plainWindows_;
  std::vector<PlainWindowHits> plainHitLists_;
  std::vector<PlainVictim> plainVictims_;
  float plainTime_ = 0.0f;
  float plainNow_ = 0.0f;
  float plainSplashEnd_ = 0.0f;

  CItemData* sword_ = nullptr;
  std::vector<std::unique_ptr<CActorInstance>> drawnActors_;
  std::vector<CActorInstance*> drawn_;
};

void BM_ActorFrames(benchmark::State& state) {
  ActorBench* bench = ActorBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or actors");
    return;
  }
  // Warm-up: every wait has changed variant a few times.
  for (int i = 0; i < 240; ++i) bench->ActorFrame(), bench->PlainFrame();
  uint64_t actorAllocations = 0, plainAllocations = 0;
  const auto times = TimeFramePairs(
      state, [&] { nerim::bench::CountAllocationsOf(&actorAllocations, [&] { bench->ActorFrame(); }); },
      [&] { nerim::bench::CountAllocationsOf(&plainAllocations, [&] { bench->PlainFrame(); }); });
  const double frames = static_cast<double>(state.iterations());
  nerim::bench::ReportFramePairs(state, times, "actors_ms", "plain_ms");
  state.counters["actor_allocs_per_frame"] = static_cast<double>(actorAllocations) / frames;
  state.counters["plain_allocs_per_frame"] = static_cast<double>(plainAllocations) / frames;
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_ActorFrames)->Unit(benchmark::kMillisecond)->Iterations(300);

void BM_ActorCollisions(benchmark::State& state) {
  ActorBench* bench = ActorBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or actors");
    return;
  }
  uint64_t allocations = 0;
  const auto times = TimeFramePairs(
      state, [&] { nerim::bench::CountAllocationsOf(&allocations, [&] { bench->ActorCollisions(); }); },
      [&] { bench->PlainCollisions(); });
  nerim::bench::ReportFramePairs(state, times, "actors_ms", "plain_ms");
  state.counters["pairs"] = static_cast<double>(bench->ActorCount() * (bench->ActorCount() - 1));
  state.counters["colliding_pairs"] = bench->colliding_pairs;
  state.counters["allocs_per_pass"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ActorCollisions)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_ActorBytes(benchmark::State& state) {
  ActorBench* bench = ActorBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or actors");
    return;
  }
  constexpr int kCount = 50;
  double raced = 0, shaped = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<CActorInstance>> actors;
    const size_t start = mallinfo2().uordblks;
    for (int i = 0; i < kCount; ++i) actors.push_back(std::make_unique<CActorInstance>());
    const size_t constructed = mallinfo2().uordblks;
    for (auto& actor : actors) actor->SetRace(kRace);
    const size_t afterRace = mallinfo2().uordblks;
    for (auto& actor : actors) actor->SetShape(0);
    const size_t afterShape = mallinfo2().uordblks;
    raced = static_cast<double>(afterRace - constructed) / kCount;
    shaped = static_cast<double>(afterShape - afterRace) / kCount;
    state.counters["object_bytes"] = static_cast<double>(sizeof(CActorInstance));
    state.counters["construction_heap_bytes"] = static_cast<double>(constructed - start) / kCount;
  }
  state.counters["set_race_heap_bytes"] = raced;
  state.counters["set_shape_heap_bytes"] = shaped;
}
BENCHMARK(BM_ActorBytes)->Iterations(1);

void BM_ActorHits(benchmark::State& state) {
  ActorBench* bench = ActorBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or actors");
    return;
  }
  uint64_t warm = 0;
  for (int i = 0; i < 120; ++i) bench->ActorHits(&warm), bench->PlainHits();
  bench->actorHits_ = bench->plainHits_ = 0;
  uint64_t allocations = 0;
  const auto times = TimeFramePairs(
      state, [&] { bench->ActorHits(&allocations); }, [&] { bench->PlainHits(); });
  nerim::bench::ReportFramePairs(state, times, "actors_ms", "plain_ms");
  const double frames = static_cast<double>(state.iterations());
  state.counters["actor_hits_per_frame"] = bench->actorHits_ / frames;
  state.counters["plain_hits_per_frame"] = bench->plainHits_ / frames;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / frames;
}
BENCHMARK(BM_ActorHits)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_ActorDrawing(benchmark::State& state) {
  ActorBench* bench = ActorBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or actors");
    return;
  }
  uint64_t bodies = 0, trails = 0, plain = 0;
  for (int i = 0; i < 10; ++i) bench->ActorDrawing(&bodies, &trails), bench->PlainDrawing();
  bodies = trails = 0;
  const auto times = TimeFramePairs(
      state, [&] { bench->ActorDrawing(&bodies, &trails); },
      [&] { nerim::bench::CountAllocationsOf(&plain, [&] { bench->PlainDrawing(); }); });
  nerim::bench::ReportFramePairs(state, times, "actors_ms", "plain_ms");
  const double frames = static_cast<double>(state.iterations());
  // The trails' curve fits allocate their work arrays at each build, on both sides alike.
  state.counters["body_allocs_per_frame"] = static_cast<double>(bodies) / frames;
  state.counters["trail_allocs_per_frame"] = static_cast<double>(trails) / frames;
  state.counters["plain_allocs_per_frame"] = static_cast<double>(plain) / frames;
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_ActorDrawing)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace
