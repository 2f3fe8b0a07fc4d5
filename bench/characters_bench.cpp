// Characters against the same work in plain code, timed in pairs in the same run (support/FramePairs.h):
// "ratio" is the median of the pairs' ratios.
//
// BM_CharacterFrames: 100 characters of a monster race (a 2,016-vertex skinned body on a 30-bone
// skeleton) on the characters fixture's small map, each following a server state every second (a wait
// 150 units from where it stands, so it walks there and stops, in turn), with Update, Transform, Deform
// and Render per frame; against 100 plain structs, each with an actor of the same race, that pop the
// same due states from a vector, compute the same distances and turns, ask the map the same heights and
// shadow colours, and make the same actor calls in the same order. Goal: ratio <= 1.3. Beside: the heap
// allocations of a frame on each side (the model runtime makes one control for each motion started, on
// both sides alike) and the bytes a character holds.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AngleHelpers.h"
#include "GrannyLODController.h"
#include "InstanceBase.h"
#include "PythonBackground.h"
#include "Screen.h"
#include "characters/CharacterWorld.h"
#include "support/AllocationCount.h"
#include "support/BenchGraphics.h"
#include "support/BenchScene.h"
#include "support/FramePairs.h"

namespace {

using nerim::bench::BenchGraphics;
using nerim::bench::TimeFramePairs;
using nerim::test::characters::CharacterWorld;

constexpr int kCharacters = 100;
constexpr int kBoxes = 84;  // 2,016 skinned vertices
constexpr int kBones = 30;
constexpr DWORD kRace = 900;
constexpr int kStateEveryFrames = 60;
constexpr float kStep = 150.0f;

// The server's states of one character: a wait `kStep` along x from where it stood, back and forth.
struct Schedule {
  D3DXVECTOR3 home;
  int phase;
  D3DXVECTOR3 Next(int frame) const {
    const bool out = ((frame + phase) / kStateEveryFrames) % 2 == 0;
    return home + D3DXVECTOR3(out ? kStep : 0.0f, 0.0f, 0.0f);
  }
  bool Due(int frame) const { return (frame + phase) % kStateEveryFrames == 0; }
};

// One state of the plain side: when it plays, where, and facing.
struct PlainState {
  DWORD due = 0;
  D3DXVECTOR3 position{0, 0, 0};
  float rotation = 0.0f;
};

// The plain side: an actor and the few numbers a character keeps to follow the server.
struct PlainCharacter {
  std::unique_ptr<CActorInstance> actor;
  std::vector<PlainState> states;
  D3DXVECTOR3 source{0, 0, 0}, destination{0, 0, 0};
  float destinationRotation = 0.0f;
  bool going = false;
  int rotating = DEGREE_DIRECTION_SAME;
  float rotationSpeed = 1200.0f;
};

float Distance2d(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

float Bearing(const D3DXVECTOR3& from, const D3DXVECTOR3& to) {
  D3DXVECTOR3 way(std::floor(to.x - from.x), std::floor(from.y - to.y), 0.0f);
  D3DXVec3Normalize(&way, &way);
  float degrees = std::acos(-way.y) * 57.29578f;
  if (way.x < 0.0f) degrees = 360.0f - degrees;
  return std::fmod(degrees, 360.0f);
}

class CharacterBench {
 public:
  static CharacterBench* Get() { return nerim::bench::OpenOnce<CharacterBench>("characters_bench"); }
  const char* Error() const { return gfx_.error() ? gfx_.error() : error_; }

  ~CharacterBench() {
    for (PlainCharacter& plain : plain_) plain.actor.reset();
    world_.reset();
    GrannyDestroySharedDeformBuffer();
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    if (!gfx_.CreateDevice(256, 256, "NerimCharacterBench")) return false;
    CharacterWorld::Options options;
    options.fakeDevice = false;
    options.effects = false;
    nerim::test::world::MapBuilder map("bench_map", 1, 1);
    map.heightScale = 0.5f;
    map.pictures = nerim::test::world::MapBuilder::Pictures::kPng;
    map.shadowTexture = false;
    map.miniMap = false;
    map.height = [](double x, double) { return 2000.0 + x / 100.0; };
    options.map = map;
    options.warpX = 12800;
    options.warpY = 12800;
    world_ = std::make_unique<CharacterWorld>(std::move(options));
    world_->player().record = false;
    world_->manager().recordLookups = false;
    world_->tails().record = false;
    if (!world_->RegisterRace(kRace, nerim::test::characters::MakeCharacterRaceFiles(
                                         kRace, "d:/tolv work/character/bench/", kBoxes, kBones)))
      return Fail("the race did not load");
    world_->SetServerOffset(0);
    nerim::bench::LookAt(D3DXVECTOR3(12800.0f, -12800.0f - 2500.0f, 2500.0f),
                         D3DXVECTOR3(12800.0f, -12800.0f, 0.0f));

    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-1200.0f, 1200.0f);
    for (int i = 0; i < kCharacters; ++i) {
      const D3DXVECTOR3 home(12800.0f + spread(random), 12800.0f + spread(random), 0.0f);
      schedules_.push_back({home, i * 7});
      CInstanceBase::SCreateData data = CharacterWorld::Monster(
          static_cast<DWORD>(100 + i), kRace, static_cast<LONG>(home.x), static_cast<LONG>(home.y));
      CInstanceBase* character = world_->Create(data);
      if (!character) return Fail("a character was not made");
      characters_.push_back(character);

      PlainCharacter plain;
      plain.actor = std::make_unique<CActorInstance>();
      plain.actor->SetActorType(CActorInstance::TYPE_ENEMY);
      if (!plain.actor->SetRace(kRace)) return Fail("SetRace failed");
      plain.actor->SetShape(0);
      plain.actor->RefreshActorInstance();
      plain.actor->SetCurPixelPosition(D3DXVECTOR3(home.x, home.y, Background().GetHeight(home.x, home.y)));
      plain.actor->SetLoopMotion(MOTION_WAIT);
      plain.actor->SetMoveSpeed(1.0f);
      plain.actor->SetAttackSpeed(1.0f);
      plain.actor->RegisterBoundingSphere();
      plain_.push_back(std::move(plain));
    }
    bytesPerCharacter_ = MeasureBytes();
    return true;
  }

  // ---- frames

  void CharacterFrame() {
    PushStates(characterFrame_++, [&](int i, const D3DXVECTOR3& at) {
      characters_[static_cast<size_t>(i)]->PushTCPState(world_->ServerMs(), at, 90.0f,
                                                        CInstanceBase::FUNC_WAIT, 0);
    });
    world_->Advance(world_->NextStep());
    CScreen::Begin();
    for (CInstanceBase* character : characters_) character->Update();
    for (CInstanceBase* character : characters_) character->Transform();
    for (CInstanceBase* character : characters_) character->Deform();
    for (CInstanceBase* character : characters_) character->Render();
    CScreen::End();
  }

  void PlainFrame() {
    PushStates(plainFrame_++, [&](int i, const D3DXVECTOR3& at) {
      plain_[static_cast<size_t>(i)].states.push_back({world_->ServerMs(), at, 90.0f});
    });
    // The plain side runs on the same clock as the characters: each pair shares a frame's time.
    CPythonBackground& map = Background();
    CScreen::Begin();
    for (PlainCharacter& plain : plain_) {
      CActorInstance& actor = *plain.actor;
      PlainStates(plain, map);
      actor.PhysicsProcess();
      actor.RotationProcess();
      actor.ComboProcess();
      actor.AccumulationMovement();
      if (actor.IsMovement()) {
        D3DXVECTOR3 at = actor.NEW_GetCurPixelPositionRef();
        at.z = map.GetHeight(at.x, at.y);
        actor.SetCurPixelPosition(at);
        actor.SetMaterialColor(map.GetShadowMapColor(at.x, at.y));
      }
      actor.UpdateAdvancingPointInstance();
      PlainMovement(plain, map);
      actor.MotionProcess(FALSE);
    }
    for (PlainCharacter& plain : plain_) plain.actor->INSTANCEBASE_Transform();
    for (PlainCharacter& plain : plain_) plain.actor->INSTANCEBASE_Deform();
    for (PlainCharacter& plain : plain_) plain.actor->Render();
    CScreen::End();
  }

  double bytesPerCharacter() const { return bytesPerCharacter_; }
  // The characters walking now, on each side (the two follow the same states).
  int WalkingCharacters() const {
    int walking = 0;
    for (CInstanceBase* character : characters_) walking += character->IsWalking();
    return walking;
  }
  int WalkingPlain() const {
    int walking = 0;
    for (const PlainCharacter& plain : plain_) walking += plain.actor->IsMoving();
    return walking;
  }

 private:
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  CPythonBackground& Background() { return world_->background(); }

  template <typename Push>
  void PushStates(int frame, Push push) {
    for (int i = 0; i < kCharacters; ++i)
      if (schedules_[static_cast<size_t>(i)].Due(frame))
        push(i, schedules_[static_cast<size_t>(i)].Next(frame));
  }

  void PlainStates(PlainCharacter& plain, CPythonBackground& map) {
    CActorInstance& actor = *plain.actor;
    const DWORD now = world_->ServerMs();
    while (!plain.states.empty() && static_cast<int32_t>(now - plain.states.front().due) >= 0) {
      const PlainState state = plain.states.front();
      plain.states.erase(plain.states.begin());
      const D3DXVECTOR3 current = actor.NEW_GetCurPixelPositionRef();
      if (Distance2d(current, state.position) > 1.0f) {
        actor.NEW_SetSrcPixelPosition(current);
        actor.NEW_SetDstPixelPosition(state.position);
        actor.EnableSkipCollision();
        plain.destinationRotation = state.rotation;
        plain.going = true;
        if (!actor.IsMoving()) actor.Move();
      } else {
        plain.going = false;
        if (!actor.IsWaiting()) actor.Stop(0.15f);
        actor.SetCurPixelPosition(D3DXVECTOR3(state.position.x, state.position.y,
                                              map.GetHeight(state.position.x, state.position.y)));
        actor.SetAdvancingRotation(state.rotation);
        actor.SetRotation(state.rotation);
      }
    }
  }

  void PlainAdvance(PlainCharacter& plain, float rotation) {
    CActorInstance& actor = *plain.actor;
    const float turn = GetDegreeDifference(actor.GetRotation(), rotation);
    plain.rotationSpeed = turn > 45.0f ? 1200.0f : 500.0f;
    actor.SetAdvancingRotation(rotation);
    plain.rotating = GetRotatingDirection(actor.GetRotation(), actor.GetAdvancingRotation());
  }

  void PlainMovement(PlainCharacter& plain, CPythonBackground& map) {
    CActorInstance& actor = *plain.actor;
    const D3DXVECTOR3 current = actor.NEW_GetCurPixelPositionRef();
    const D3DXVECTOR3 movement = actor.GetMovementVectorRef();
    const D3DXVECTOR3 source = actor.NEW_GetSrcPixelPositionRef();
    const D3DXVECTOR3 destination = actor.NEW_GetDstPixelPositionRef();
    const float path = Distance2d(destination, source);
    const float walked = Distance2d(current, source);
    if (plain.going && actor.IsMoving()) {
      PlainAdvance(plain, Bearing(current, destination));
      if (path - walked < -100.0f) {
        actor.NEW_SetSrcPixelPosition(current);
        PlainAdvance(plain, Bearing(current, destination));
      } else {
        const D3DXVECTOR3 next(current.x + movement.x, current.y - movement.y, current.z);
        if (walked <= path && path <= Distance2d(next, source)) {
          actor.DisableSkipCollision();
          plain.going = false;
          actor.BlockMovement();
          actor.SetCurPixelPosition(
              D3DXVECTOR3(destination.x, destination.y, map.GetHeight(destination.x, destination.y)));
          PlainAdvance(plain, plain.destinationRotation);
          actor.BlendRotation(plain.destinationRotation, 0.1f);
          if (!actor.IsWaiting()) actor.Stop(0.15f);
        }
      }
    }
    if (actor.IsMoving() || actor.IsUsingMovingSkill()) {
      float rotation = actor.GetRotation();
      const float advancing = actor.GetAdvancingRotation();
      const int direction = GetRotatingDirection(rotation, advancing);
      if (plain.rotating != DEGREE_DIRECTION_SAME) {
        const float elapsed = actor.GetSecondElapsed();
        if (direction == DEGREE_DIRECTION_RIGHT)
          rotation = std::fmod(rotation - plain.rotationSpeed * elapsed + 360.0f, 360.0f);
        else if (direction == DEGREE_DIRECTION_LEFT)
          rotation = std::fmod(rotation + plain.rotationSpeed * elapsed, 360.0f);
        if (plain.rotating != GetRotatingDirection(rotation, advancing)) {
          plain.rotating = DEGREE_DIRECTION_SAME;
          rotation = advancing;
        }
        actor.SetRotation(rotation);
      }
    }
  }

  // The heap bytes of one more character after its creation, and its object.
  double MeasureBytes() {
    const size_t before = mallinfo2().uordblks;
    CInstanceBase* character = world_->Create(CharacterWorld::Monster(99, kRace, 12800, 12800));
    const size_t after = mallinfo2().uordblks;
    world_->Delete(character);
    return static_cast<double>(after - before);
  }

  BenchGraphics gfx_;
  std::unique_ptr<CharacterWorld> world_;
  std::vector<Schedule> schedules_;
  std::vector<CInstanceBase*> characters_;
  std::vector<PlainCharacter> plain_;
  // Each side's frames: a pair plays the same frame's states at the same clock.
  int characterFrame_ = 0;
  int plainFrame_ = 0;
  double bytesPerCharacter_ = 0;
  const char* error_ = nullptr;
};

void BM_CharacterFrames(benchmark::State& state) {
  CharacterBench* bench = CharacterBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device or characters");
    return;
  }
  // Warm-up: every character has walked out and back a few times; the queues have their room.
  for (int i = 0; i < 360; ++i) bench->CharacterFrame(), bench->PlainFrame();
  uint64_t characterAllocations = 0, plainAllocations = 0;
  const auto times = TimeFramePairs(
      state,
      [&] { nerim::bench::CountAllocationsOf(&characterAllocations, [&] { bench->CharacterFrame(); }); },
      [&] { nerim::bench::CountAllocationsOf(&plainAllocations, [&] { bench->PlainFrame(); }); });
  const double frames = static_cast<double>(state.iterations());
  nerim::bench::ReportFramePairs(state, times, "characters_ms", "plain_ms");
  state.counters["character_allocs_per_frame"] = static_cast<double>(characterAllocations) / frames;
  state.counters["plain_allocs_per_frame"] = static_cast<double>(plainAllocations) / frames;
  state.counters["object_bytes"] = static_cast<double>(sizeof(CInstanceBase));
  state.counters["heap_bytes_per_character"] = bench->bytesPerCharacter();
  state.counters["walking_characters"] = bench->WalkingCharacters();
  state.counters["walking_plain"] = bench->WalkingPlain();
  state.SetLabel(nerim::bench::kDriverLabel);
}
BENCHMARK(BM_CharacterFrames)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
