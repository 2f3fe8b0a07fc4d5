// The actor tests' battles: attack motion texts (hit windows of weapon sweeps, combo input windows,
// splash areas and every event kind), a race of the body writers for each attacker, victims of a
// monster race with every damage, knock-down and stand-up motion, and an event handler that notes the
// victim's state at each hit.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ActorScene.h"
#include "writers/RaceFileWriters.h"

namespace nerim::test {

// ---- motion texts ---------------------------------------------------------------------------------

// One weapon position of a hit window: at that elapsed attack time the weapon lies from the inner point
// to the outer one, in the attacker's model space (forward is -y).
struct HitSweep {
  float time = 0.0f;
  D3DXVECTOR3 inner = D3DXVECTOR3(0, 0, 100);
  D3DXVECTOR3 outer = D3DXVECTOR3(0, -500, 100);
};

struct HitWindow {
  float start = 0.0f;
  float end = 0.0f;
  std::vector<HitSweep> sweeps;
};

// A thrust straight ahead from the chest to `reach` units out, at `count` times `step` apart from start.
inline HitWindow Thrust(float start, float reach = 500.0f, int count = 8, float step = 0.02f) {
  HitWindow window;
  window.start = start;
  window.end = start + step * static_cast<float>(count - 1);
  for (int i = 0; i < count; ++i)
    window.sweeps.push_back(
        {start + step * static_cast<float>(i), D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(0, -reach, 100)});
  return window;
}

// Three windows of eight positions: 0.10 to 0.24 s, 0.30 to 0.44 s and 0.50 to 0.64 s.
inline std::vector<HitWindow> ThreeThrusts(float reach = 500.0f) {
  return {Thrust(0.10f, reach), Thrust(0.30f, reach), Thrust(0.50f, reach)};
}

struct AttackPlan {
  int motionType = 1;  // 1 normal attack, 2 combo, others skills
  int attackType = 0;
  int hittingType = 2;  // 1 knock down, 2 damage
  float stiffen = 0.0f;
  float invisible = 10.0f;
  float force = 0.0f;
  int hitLimit = 0;
  std::vector<HitWindow> windows = ThreeThrusts();
};

inline std::string BattleNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

inline std::string BattlePoint(const D3DXVECTOR3& p) {
  return BattleNumber(p.x) + " " + BattleNumber(p.y) + " " + BattleNumber(p.z);
}

inline std::string AttackingText(const AttackPlan& plan) {
  std::string windows;
  for (size_t i = 0; i < plan.windows.size(); ++i) {
    const HitWindow& window = plan.windows[i];
    std::string positions;
    for (const HitSweep& sweep : window.sweeps)
      positions += (positions.empty() ? "" : " ") + BattleNumber(sweep.time) + " " +
                   BattlePoint(sweep.inner) + " " + BattlePoint(sweep.outer);
    char name[16];
    std::snprintf(name, sizeof name, "HitData%02u", static_cast<unsigned>(i));
    windows += GroupText(name, {{"AttackingStartTime", BattleNumber(window.start)},
                                {"AttackingEndTime", BattleNumber(window.end)},
                                {"AttackingBone", "\"equip_right_hand\""},
                                {"WeaponLength", "100"},
                                {"HitPosition", positions}});
  }
  return GroupText("AttackingData",
                   {{"AttackType", std::to_string(plan.attackType)},
                    {"HittingType", std::to_string(plan.hittingType)},
                    {"StiffenTime", BattleNumber(plan.stiffen)},
                    {"InvisibleTime", BattleNumber(plan.invisible)},
                    {"ExternalForce", BattleNumber(plan.force)},
                    {"HitLimitCount", std::to_string(plan.hitLimit)},
                    {"MotionType", std::to_string(plan.motionType)},
                    {"HitDataCount", std::to_string(plan.windows.size())}},
                   {}, windows);
}

// The combo input window: input taken after `start`, the next step at `next`, none after `end`.
inline std::string ComboInputText(float start, float next, float end) {
  return GroupText("ComboInputData", {{"PreInputTime", BattleNumber(start)},
                                      {"DirectInputTime", BattleNumber(next)},
                                      {"InputLimitTime", BattleNumber(end)}});
}

// A splash area: one sphere of the radius at the offset, from `at` for `lasting` seconds.
struct SplashPlan {
  float at = 0.1f;
  float lasting = 0.5f;
  float radius = 300.0f;
  D3DXVECTOR3 offset = D3DXVECTOR3(0, 0, 100);
  int attackType = 0;
  int hittingType = 2;
  int hitLimit = 0;
  float invisible = 10.0f;
  bool hitProcess = true;
};

// An event group of the type at the starting time with its keys changed; the splash area's sphere as
// its child.
inline std::string EventText(unsigned index, int type, float startingTime,
                             const std::map<std::string, std::string>& changes = {},
                             const std::string& children = "") {
  ScriptKeys keys = {{"MotionEventType", std::to_string(type)}, {"StartingTime", BattleNumber(startingTime)}};
  for (const auto& key : MotionEventKeys(type)) keys.push_back(key);
  char name[16];
  std::snprintf(name, sizeof name, "Event%02u", index);
  return GroupText(name, keys, changes, children);
}

inline std::string SplashEventText(unsigned index, const SplashPlan& plan) {
  return EventText(index, 4, plan.at,
                   {{"DuringTime", BattleNumber(plan.lasting)},
                    {"EnableHitProcess", plan.hitProcess ? "1" : "0"},
                    {"AttackType", std::to_string(plan.attackType)},
                    {"HittingType", std::to_string(plan.hittingType)},
                    {"StiffenTime", "0"},
                    {"InvisibleTime", BattleNumber(plan.invisible)},
                    {"ExternalForce", "0"},
                    {"HitLimitCount", std::to_string(plan.hitLimit)},
                    {"CollisionType", "2"},
                    {"SphereDataCount", "1"}},
                   GroupText("SphereData00", {{"Radius", BattleNumber(plan.radius)},
                                              {"Position", BattlePoint(plan.offset)}}));
}

// The start of a frame k event: halfway into it, clear of the rounding at the frame's edge.
inline float FrameTime(int frame) {
  return (static_cast<float>(frame) + 0.5f) / 60.0f;
}

// ---- handlers ---------------------------------------------------------------------------------------

// What a victim looked like as the attacker reported the hit.
struct HitRecord {
  const CActorInstance* victim = nullptr;
  UINT skill = 0;
  BOOL sendFlag = FALSE;
  int frame = 0;
  WORD motion = 0;           // the victim's motion index after its reaction
  std::vector<WORD> queued;  // the indices of its reserved motions
  bool pushed = false;
  bool dead = false;
  bool shaking = false;
};

class HitRecordingHandler : public RecordingEventHandler {
 public:
  void SetDriver(const ActorFrameDriver* driver) { driver_ = driver; }
  void OnHit(UINT skill, CActorInstance& victim, BOOL sendFlag) override {
    RecordingEventHandler::OnHit(skill, victim, sendFlag);
    HitRecord hit;
    hit.victim = &victim;
    hit.skill = skill;
    hit.sendFlag = sendFlag;
    hit.frame = driver_ ? driver_->frames() : 0;
    hit.motion = GetMotionIndexOfKey(victim.GetCurrentMotionNode().dwMotionKey);
    for (const auto& node : victim.GetReservedMotions())
      hit.queued.push_back(GetMotionIndexOfKey(node.dwMotionKey));
    hit.pushed = victim.IsPushing();
    hit.dead = victim.IsDead();
    hit.shaking = victim.GetShakeTime() != 0;
    hits.push_back(hit);
  }
  int HitsOn(const CActorInstance* victim) const {
    int count = 0;
    for (const HitRecord& hit : hits) count += hit.victim == victim;
    return count;
  }
  std::vector<HitRecord> hits;

 private:
  const ActorFrameDriver* driver_ = nullptr;
};

// ---- the scene --------------------------------------------------------------------------------------

class BattleSceneTest : public ActorSceneTest {
 protected:
  static constexpr DWORD kHugeMonster = 2291;
  static constexpr DWORD kAttackerVid = 1;

  void SetUp() override {
    ActorSceneTest::SetUp();
    // Victims of a monster race with every reaction, and a huge one; players of the hero race.
    AddRace(kHero);
    for (DWORD race : {kMonster, kHugeMonster}) {
      AddRace(race);
      AddMotion(race, 1, MOTION_DAMAGE_BACK, "damage_back", 0.5f);
      AddMotion(race, 1, MOTION_DAMAGE_FLYING_BACK, "damage_flying_back", 1.0f);
      AddMotion(race, 1, MOTION_STAND_UP_BACK, "stand_up_back", 1.0f);
    }
    driver_->SetAttacks(true);
    handler_.SetDriver(driver_.get());
  }

  // A race of its own for an attacker, with one motion of the index (its text's groups given).
  DWORD AttackerRace(WORD index, const std::string& groups, float seconds = 1.0f) {
    const DWORD race = nextRace_++;
    AddRace(race);
    AddMotion(race, 1, index, "attack_" + std::to_string(race), seconds, groups);
    return race;
  }

  // A victim of the race standing `distance` units ahead of an attacker at the origin facing rotation 0
  // (along -y), turned to `rotation`.
  ActorProbe* Victim(DWORD race, float distance, float rotation = 180.0f,
                     UINT type = CActorInstance::TYPE_ENEMY, float across = 0.0f) {
    ActorProbe* victim = NewActor(race, type);
    victim->SetVirtualID(100 + static_cast<DWORD>(actors_.size()));
    victim->SetPixelPosition(D3DXVECTOR3(across, -distance, 0));
    victim->SetRotation(rotation);
    return victim;
  }

  // A monster: a player actor of a race from 8 on would be polymorphed, its motions slowed to 1.1 s.
  ActorProbe* Attacker(DWORD race) {
    ActorProbe* attacker = NewActor(race, CActorInstance::TYPE_ENEMY);
    attacker->SetVirtualID(kAttackerVid);
    attacker->SetEventHandler(&handler_);
    return attacker;
  }

  HitRecordingHandler handler_;
  DWORD nextRace_ = 200;
};

}  // namespace nerim::test
