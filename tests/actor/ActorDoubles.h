// What an actor meets in the world, as doubles for the actor tests, the fuzz target and the benchmark: a
// physics world with blocked points, a terrain with blocked cells and attribute bits, an object manager
// that records what it is asked, recording event and fly handlers; and the frame driver, which runs the
// game clock in 17 and 16 ms steps and calls each actor's per-frame operations in the order a character
// calls them (update: physics, rotation, combo, root motion, advancing spheres, attacks on the others,
// collisions with the others, motions; then every transform; then every deform).
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ActorInstance.h"
#include "BackgroundInterface.h"
#include "FlyEventHandler.h"
#include "ObjectManager.h"
#include "PhysicsWorld.h"
#include "RaceManager.h"
#include "Timer.h"
#include "writers/ActorBodyWriters.h"

namespace nerim::test {

// Blocked where a point lies within `reach` of a listed point, in x and y (world axes). Records the
// points it is asked about.
class PhysicsWorldDouble : public IPhysicsWorld {
 public:
  PhysicsWorldDouble() { ms_pWorld = this; }
  ~PhysicsWorldDouble() override {
    if (ms_pWorld == this) ms_pWorld = nullptr;
  }

  bool isPhysicalCollision(const D3DXVECTOR3& position) override {
    asked.push_back(position);
    for (const D3DXVECTOR3& point : blocked) {
      const float dx = position.x - point.x, dy = position.y - point.y;
      if (dx * dx + dy * dy <= reach * reach) return true;
    }
    return false;
  }

  std::vector<D3DXVECTOR3> blocked;
  float reach = 0.5f;
  std::vector<D3DXVECTOR3> asked;
};

// Cells of 100 units (server axes): blocked cells, and attribute bits per cell.
class BackgroundDouble : public IBackground {
 public:
  static std::pair<int, int> Cell(float x, float y) {
    return {static_cast<int>(std::floor(x / 100.0f)), static_cast<int>(std::floor(y / 100.0f))};
  }
  bool IsBlock(int x, int y) override {
    blockAsked.emplace_back(x, y);
    return blockedCells.count(Cell(static_cast<float>(x), static_cast<float>(y))) != 0;
  }
  bool IsAttrOn(float x, float y, BYTE attribute) override {
    attributeAsked.emplace_back(x, y);
    for (const auto& [cell, bits] : attributeCells)
      if (cell == Cell(x, y) && (bits & attribute)) return true;
    return false;
  }

  std::set<std::pair<int, int>> blockedCells;
  std::vector<std::pair<std::pair<int, int>, BYTE>> attributeCells;
  std::vector<std::pair<int, int>> blockAsked;
  std::vector<std::pair<float, float>> attributeAsked;
};

class ObjectManagerDouble : public IObjectManager {
 public:
  ObjectManagerDouble() { ms_ObjManager = this; }
  ~ObjectManagerDouble() override {
    if (ms_ObjManager == this) ms_ObjManager = nullptr;
  }
  void AdjustCollisionWithOtherObjects(CActorInstance* actor) override { adjusted.push_back(actor); }
  std::vector<CActorInstance*> adjusted;
};

// Every report with its state, as text ("OnMove") and values.
class RecordingEventHandler : public CActorInstance::IEventHandler {
 public:
  struct Record {
    std::string what;
    SState state;
    uint32_t value = 0;  // the motion index, the loop count, the skill or the affect
    uint32_t frame = 0;  // the driver's frame when it came
  };

  void OnSyncing(const SState& s) override { Add("OnSyncing", s); }
  void OnWaiting(const SState& s) override { Add("OnWaiting", s); }
  void OnMoving(const SState& s) override { Add("OnMoving", s); }
  void OnMove(const SState& s) override { Add("OnMove", s); }
  void OnStop(const SState& s) override { Add("OnStop", s); }
  void OnWarp(const SState& s) override { Add("OnWarp", s); }
  void OnSetAffect(UINT affect) override { Add("OnSetAffect", {}, affect); }
  void OnResetAffect(UINT affect) override { Add("OnResetAffect", {}, affect); }
  void OnClearAffects() override { Add("OnClearAffects", {}); }
  void OnAttack(const SState& s, WORD index) override { Add("OnAttack", s, index); }
  void OnUseSkill(const SState& s, UINT index, UINT loopCount) override {
    Add("OnUseSkill", s, index);
    records.back().value = loopCount;
    lastSkillIndex = index;
  }
  void OnHit(UINT skill, CActorInstance&, BOOL) override { Add("OnHit", {}, skill); }
  void OnChangeShape() override { Add("OnChangeShape", {}); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Record& r : records) names.push_back(r.what);
    return names;
  }

  std::vector<Record> records;
  uint32_t frame = 0;  // set by whoever drives the frames
  UINT lastSkillIndex = 0;

 private:
  void Add(const char* what, const SState& s, uint32_t value = 0) {
    records.push_back({what, s, value, frame});
  }
};

class RecordingFlyHandler : public IFlyEventHandler {
 public:
  void OnSetFlyTarget() override { events.push_back("OnSetFlyTarget"); }
  void OnShoot(uint32_t skill) override { events.push_back("OnShoot " + std::to_string(skill)); }
  std::vector<std::string> events;
};

// Registers the race of the body writers, its files written already, under `race` the way the start-up
// loader registers the player races (the race file, then every motion): false when the race file does
// not load.
inline bool RegisterActorRaceFiles(CRaceManager& races, DWORD race, const ActorRace& files) {
  races.CreateRace(race);
  CRaceData* data = nullptr;
  if (!races.GetRaceDataPointer(race, &data) || !data) return false;
  if (!data->LoadRaceData(files.raceFile.c_str())) return false;
  for (const ActorMotion& motion : files.motions) {
    data->RegisterMotionMode(motion.mode);
    data->RegisterMotionData(motion.mode, motion.index, motion.file.c_str(), motion.percentage);
  }
  return true;
}

// ---- the game clock and the frame driver -------------------------------------------------------

inline uint32_t g_actorClockMs = 0;
inline uint32_t ActorClock() {
  return g_actorClockMs;
}

class ActorFrameDriver {
 public:
  struct Entry {
    CActorInstance* actor = nullptr;
    BOOL isPC = TRUE;
  };

  // Installs the clock (at 1000 ms) and a game clock of its own when there is none.
  ActorFrameDriver() {
    g_actorClockMs = 1000;
    ELTimer_SetTimeSource(ActorClock);
    if (!CTimer::ms_singleton) timer_ = std::make_unique<CTimer>();
    // The game clock's start: a reading of 0 counts as none.
    g_actorClockMs += 1;
    CTimer::Instance().Advance();
  }
  ~ActorFrameDriver() {
    timer_.reset();
    ELTimer_SetTimeSource(nullptr);
  }
  ActorFrameDriver(const ActorFrameDriver&) = delete;
  ActorFrameDriver& operator=(const ActorFrameDriver&) = delete;

  void Add(CActorInstance* actor, BOOL isPC = TRUE) { entries_.push_back({actor, isPC}); }
  void Remove(CActorInstance* actor) {
    std::erase_if(entries_, [actor](const Entry& e) { return e.actor == actor; });
  }
  // Each actor tests the others and is kept out of them, as the character manager does.
  void SetCollisions(bool on) { collisions_ = on; }
  // Each actor that can check attacking tests its attack against the others, as characters do.
  void SetAttacks(bool on) { attacks_ = on; }

  // The next step of the game clock: 17 ms, then 16, and so on.
  uint32_t NextStep() const { return frames_ % 2 == 0 ? 17u : 16u; }
  float LastStepSeconds() const { return static_cast<float>(lastStepMs_) / 1000.0f; }

  // One frame; `extraMs` more on the clock stands for a stall before it.
  void Frame(uint32_t extraMs = 0) {
    lastStepMs_ = NextStep() + extraMs;
    g_actorClockMs += lastStepMs_;
    ++frames_;
    CTimer::Instance().Advance();
    for (const Entry& e : entries_) Update(e);
    for (const Entry& e : entries_) e.actor->INSTANCEBASE_Transform();
    for (const Entry& e : entries_) {
      e.actor->INSTANCEBASE_Deform();
      if (CActorInstance* horse = e.actor->GetHorseActorPointer()) horse->INSTANCEBASE_Deform();
    }
  }
  // Frames until the game clock has run at least `seconds` more.
  int RunFor(float seconds) {
    const uint32_t end = g_actorClockMs + static_cast<uint32_t>(std::lround(seconds * 1000.0f));
    int count = 0;
    while (static_cast<int32_t>(g_actorClockMs - end) < 0) {
      Frame();
      ++count;
    }
    return count;
  }

  int frames() const { return frames_; }
  uint32_t nowMs() const { return g_actorClockMs; }

 private:
  void Update(const Entry& e) {
    CActorInstance& actor = *e.actor;
    actor.PhysicsProcess();
    actor.RotationProcess();
    actor.ComboProcess();
    actor.AccumulationMovement();
    actor.UpdateAdvancingPointInstance();
    if (attacks_ && actor.CanCheckAttacking())
      for (const Entry& other : entries_)
        if (other.actor != e.actor) actor.AttackingProcess(*other.actor);
    if (collisions_)
      for (const Entry& other : entries_)
        if (other.actor != e.actor && actor.TestActorCollision(*other.actor))
          actor.AdjustDynamicCollisionMovement(other.actor);
    actor.MotionProcess(e.isPC);
    if (CActorInstance* horse = actor.GetHorseActorPointer()) horse->HORSE_MotionProcess(e.isPC);
  }

  std::unique_ptr<CTimer> timer_;
  std::vector<Entry> entries_;
  bool collisions_ = false;
  bool attacks_ = false;
  int frames_ = 0;
  uint32_t lastStepMs_ = 0;
};

}  // namespace nerim::test
