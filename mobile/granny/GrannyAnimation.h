// Animation: model instances and their controls, the bindings between track groups and skeletons
// (shared through a cache), sampling into local poses, and root motion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "GrannyCurve.h"
#include "granny.h"

namespace ZibarGranny {

// One bone that a track drives, with its curves decoded once.
struct SBindingEntry {
  int32_t bone;
  uint32_t mask;  // the curves that are not the identity: bit 0 position, 1 orientation, 2 scale-shear
  uint8_t keyframedOrientation;
  float referenceOrientation[4];
  SCurve position, orientation, scaleShear;
};

// The tracks of one track group matched to the bones of one skeleton. Entries never change after
// the build; references, the cached flag and the idle links are guarded by gs_kAnimationLock.
struct SAnimationBinding {
  const granny_track_group* trackGroup;
  const granny_skeleton* skeleton;
  int32_t references;
  uint8_t cached;  // set while the cache map holds it
  int32_t entryCount;
  SBindingEntry* entries;
  SAnimationBinding* previousIdle;
  SAnimationBinding* nextIdle;
};

struct SBindingKey {
  const granny_track_group* trackGroup;
  const granny_skeleton* skeleton;
  bool operator==(const SBindingKey&) const = default;
};

struct SBindingKeyHash {
  size_t operator()(const SBindingKey& key) const {
    const size_t tg = reinterpret_cast<size_t>(key.trackGroup), sk = reinterpret_cast<size_t>(key.skeleton);
    return tg ^ (sk + 0x9e3779b9 + (tg << 6) + (tg >> 2));
  }
};

// Bindings no control uses that the cache keeps for reuse.
constexpr int kMaxIdleBindings = 1024;

// Guards the binding cache: its map, its idle list, and every binding's count and cached flag.
extern std::mutex gs_kAnimationLock;

// Drops the cached bindings whose track group or skeleton lies in freed file memory.
void OnMemoryRangeFreed(const void* address, uint64_t length);

float EaseMultiplier(const granny::control* control);
// Blends every control of the instance into bones first .. first + count - 1 of the pose.
void SampleInstance(granny::model_instance* instance, int firstBone, int count, granny::local_pose* pose);

// What the cache holds, for tests and diagnostics.
bool IsBindingCached(const granny_track_group* trackGroup, const granny_skeleton* skeleton);
int GetIdleBindingCount();

}  // namespace ZibarGranny

namespace granny {

struct model_instance {
  const granny_model* model;
  control* first;
  control* last;
};

struct control {
  model_instance* instance;
  control* previous;
  control* next;
  const granny_animation* animation;
  const granny_track_group* trackGroup;
  ZibarGranny::SAnimationBinding* binding;
  uint8_t accumulatesRootMotion;
  uint8_t easeIn;
  uint8_t easeOut;
  uint8_t freeOnceComplete;
  float currentClock;  // the model clock of the last update
  float localClock;
  float localDuration;
  float speed;
  float weight;
  float completionClock;
  int32_t loopIndex;
  int32_t loopCount;  // 0 or less: endless
  float easeInStart, easeInEnd;
  float easeInValues[4];
  float easeOutStart, easeOutEnd;
  float easeOutValues[4];
};

}  // namespace granny
