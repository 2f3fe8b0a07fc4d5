/*
 * Plays skeletal animations on model instances. Each playing control sits in a doubly linked list
 * on its instance and holds a counted reference to a binding, which pairs the tracks of one track
 * group with the bones of one skeleton. Setting the model clock moves every control's local clock
 * and loop index. Sampling then evaluates the bound curves at those clocks and sums them by
 * weight, and the model matrix update derives root motion from the same clocks, so the clock has
 * to be set first. Bindings are shared through a process-wide cache under one lock, while the
 * control lists are walked without it.
 */
#include "GrannyAnimation.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <unordered_map>

#include "GrannyPose.h"
#include "GrannyRuntime.h"

namespace ZibarGranny {

// Covers the reference counts, idle links and cached flags of the bindings as well as the cache's
// own fields.
std::mutex gs_kAnimationLock;

namespace {

constexpr const char* kAnimationSource = "GrannyAnimation";
// A control whose eased weight is not above this adds nothing to the pose or to root motion.
constexpr float kMinimumWeight = 0.001f;
constexpr float kPositionTolerance = 0.001f, kOrientationTolerance = 0.0001f, kScaleShearTolerance = 0.001f;
constexpr uint32_t kTrackGroupRootMotion = 1, kTrackGroupSorted = 2, kTrackGroupOtherRootMotion = 4;
constexpr double kLargestLoopIndex = 2147483647.0, kSmallestLoopIndex = -2147483648.0;

using BindingMap =
    std::unordered_map<SBindingKey, SAnimationBinding*, SBindingKeyHash, std::equal_to<SBindingKey>,
                       SAllocator<std::pair<const SBindingKey, SAnimationBinding*>>>;

// Guarded by gs_kAnimationLock.
struct SBindingCache {
  SBindingCache() { map.max_load_factor(1.0f); }
  BindingMap map;
  // Bindings without references that are still in the map, in order of release: the head was
  // released longest ago and is evicted first.
  SAnimationBinding* idleHead = nullptr;
  SAnimationBinding* idleTail = nullptr;
  int idleCount = 0;
};

// Never destroyed: the loading thread may still free files while the process exits.
SBindingCache& Cache() {
  static SBindingCache* cache =
      new (AlignedAlloc(sizeof(SBindingCache), alignof(SBindingCache))) SBindingCache;
  return *cache;
}

// The binding must already be out of the map and the idle list, since neither is touched here.
void FreeBinding(SAnimationBinding* binding) {
  AlignedFree(binding->entries);
  AlignedFree(binding);
}

void AppendIdle(SBindingCache& cache, SAnimationBinding* binding) {
  binding->previousIdle = cache.idleTail;
  binding->nextIdle = nullptr;
  (cache.idleTail ? cache.idleTail->nextIdle : cache.idleHead) = binding;
  cache.idleTail = binding;
  ++cache.idleCount;
}

// The binding must be on the list: a null neighbour is taken to mean that it is the head or the
// tail, so a call for an unlisted one with null links would empty the list.
void RemoveIdle(SBindingCache& cache, SAnimationBinding* binding) {
  (binding->previousIdle ? binding->previousIdle->nextIdle : cache.idleHead) = binding->nextIdle;
  (binding->nextIdle ? binding->nextIdle->previousIdle : cache.idleTail) = binding->previousIdle;
  binding->previousIdle = binding->nextIdle = nullptr;
  --cache.idleCount;
}

// The track that drives a bone: by halving when the group says its tracks are sorted by name.
const granny_transform_track* FindTrack(const granny_track_group* group, const char* boneName) {
  const granny_transform_track* tracks = group->TransformTracks;
  const int32_t count = tracks ? group->TransformTrackCount : 0;
  // Halving relies on the tracks being in strcmp order, which is by byte and case-sensitive; any
  // other order makes it miss tracks that exist.
  if (group->Flags & kTrackGroupSorted) {
    int32_t low = 0, high = count - 1;
    while (low <= high) {
      const int32_t middle = low + (high - low) / 2;
      const int order = std::strcmp(boneName, TextOrEmpty(tracks[middle].Name));
      if (order == 0) return &tracks[middle];
      if (order < 0)
        high = middle - 1;
      else
        low = middle + 1;
    }
    return nullptr;
  }
  // Unsorted groups are searched from the front, so the first of several tracks with the same name
  // wins.
  for (int32_t i = 0; i < count; ++i) {
    if (tracks[i].Name && std::strcmp(tracks[i].Name, boneName) == 0) return &tracks[i];
  }
  return nullptr;
}

// Makes one entry for each named bone that has a track, in ascending bone order. Bones without a
// track get no entry, so an entry's index is not its bone number. Returns null when memory runs
// out.
SAnimationBinding* BuildBinding(const granny_track_group* group, const granny_skeleton* skeleton) {
  const int32_t bones = skeleton && skeleton->Bones && skeleton->BoneCount > 0 ? skeleton->BoneCount : 0;
  void* block = AlignedAlloc(sizeof(SAnimationBinding), alignof(SAnimationBinding));
  // Room for one entry is requested even without bones, so that null here means a failed
  // allocation and not an empty request.
  void* entries = AlignedAlloc(sizeof(SBindingEntry) * (bones > 0 ? bones : 1), alignof(SBindingEntry));
  if (!block || !entries) {
    AlignedFree(block);
    AlignedFree(entries);
    return nullptr;
  }
  // Starts with one reference, which belongs to the caller, and already marked as cached:
  // AcquireBinding adds it to the map under the lock it is holding.
  SAnimationBinding* binding = new (block)
      SAnimationBinding{group, skeleton, 1, 1, 0, static_cast<SBindingEntry*>(entries), nullptr, nullptr};
  for (int32_t bone = 0; bone < bones; ++bone) {
    const char* name = skeleton->Bones[bone].Name;
    if (!name) continue;
    const granny_transform_track* track = FindTrack(group, name);
    if (!track) continue;
    SBindingEntry& entry = binding->entries[binding->entryCount++];
    entry.bone = bone;
    // These copies end with the iteration, so an entry must not keep their addresses.
    const granny_curve2 positionCurve = track->PositionCurve, orientationCurve = track->OrientationCurve,
                        scaleShearCurve = track->ScaleShearCurve;
    MakeCurve(&positionCurve, 3, &entry.position);
    MakeCurve(&orientationCurve, 4, &entry.orientation);
    MakeCurve(&scaleShearCurve, 9, &entry.scaleShear);
    // The mask records which channels differ from the identity by more than their tolerance.
    // SampleInstance merges it into the pose's flags but still sums all three channels.
    entry.mask = 0;
    if (!IsCurveIdentity(entry.position, c_afIdentityPosition, kPositionTolerance))
      entry.mask |= kHasPosition;
    if (!IsCurveIdentity(entry.orientation, c_afIdentityOrientation, kOrientationTolerance))
      entry.mask |= kHasOrientation;
    if (!IsCurveIdentity(entry.scaleShear, c_afIdentityScaleShear, kScaleShearTolerance))
      entry.mask |= kHasScaleShear;
    // SampleInstance aligns the signs of orientations with the reference, except for keyframed
    // curves.
    entry.keyframedOrientation = entry.orientation.kind == CURVE_KEYFRAMES;
    const STransform rest = ReadTransform(skeleton->Bones[bone].LocalTransform);
    GetOrientationReference(entry.orientation, rest.orientation, entry.referenceOrientation);
  }
  return binding;
}

// Finds or builds the binding and takes a reference, which ReleaseBinding must give back. Building
// happens under the lock, so two threads cannot build the same pair twice, but other users of the
// cache wait meanwhile.
SAnimationBinding* AcquireBinding(const granny_track_group* group, const granny_skeleton* skeleton) {
  std::lock_guard<std::mutex> lock(gs_kAnimationLock);
  SBindingCache& cache = Cache();
  const SBindingKey key{group, skeleton};
  if (auto found = cache.map.find(key); found != cache.map.end()) {
    SAnimationBinding* binding = found->second;
    // A count of 0 before the increment means the binding was idle; it has to leave the list or a
    // later eviction would free it while in use.
    if (binding->references++ == 0) RemoveIdle(cache, binding);
    return binding;
  }
  SAnimationBinding* binding = BuildBinding(group, skeleton);
  // A failed build is not recorded, so the next request tries again.
  if (binding) cache.map.emplace(key, binding);
  return binding;
}

// Gives back one reference. The last one parks a cached binding on the idle list, where
// AcquireBinding can revive it without matching tracks again.
void ReleaseBinding(SAnimationBinding* binding) {
  if (!binding) return;
  std::lock_guard<std::mutex> lock(gs_kAnimationLock);
  if (--binding->references > 0) return;
  // OnMemoryRangeFreed has already taken this binding out of the map, so nobody can find it again
  // and it goes at once.
  if (!binding->cached) {
    FreeBinding(binding);
    return;
  }
  SBindingCache& cache = Cache();
  AppendIdle(cache, binding);
  while (cache.idleCount > kMaxIdleBindings) {
    SAnimationBinding* oldest = cache.idleHead;
    RemoveIdle(cache, oldest);
    // The key is read from the binding, so the erase has to come before the free.
    cache.map.erase(SBindingKey{oldest->trackGroup, oldest->skeleton});
    FreeBinding(oldest);
  }
}

// Unlinks the control, gives back its binding and frees it. The instance must still exist, and a
// caller walking the list has to read next beforehand.
void DestroyControl(granny::control* control) {
  granny::model_instance* instance = control->instance;
  (control->previous ? control->previous->next : instance->first) = control->next;
  (control->next ? control->next->previous : instance->last) = control->previous;
  ReleaseBinding(control->binding);
  AlignedFree(control);
}

// A duration that leaves no room for loop arithmetic: not positive, not finite, or so short that
// the local clock lies beyond the range of loop indices. Such an animation is one pose at time 0.
bool IsDegenerate(float duration, float localClock) {
  // Written as a negation so that NaN counts as degenerate too.
  if (!(duration > 0) || !std::isfinite(duration)) return true;
  // For example, a clock of 3000 with a duration of 0.000001 gives 3e9 loops, above 2147483647, so
  // the animation is degenerate.
  const double loops = static_cast<double>(localClock) / duration;
  return !(std::fabs(loops) <= kLargestLoopIndex);
}

// Saturates, because converting a double outside the int32_t range is undefined behaviour.
int32_t ClampLoopIndex(double index) {
  if (index > kLargestLoopIndex) return INT32_MAX;
  if (index < kSmallestLoopIndex) return INT32_MIN;
  return static_cast<int32_t>(index);
}

// Adds the elapsed model time, scaled by speed, to the local clock and then moves whole loops from
// the clock into loopIndex. A degenerate duration leaves the clock unfolded.
void AdvanceControl(granny::control* c, float clock) {
  c->localClock += (clock - c->currentClock) * c->speed;
  c->currentClock = clock;
  const double duration = c->localDuration;
  if (IsDegenerate(c->localDuration, c->localClock)) return;
  double local = c->localClock;
  if (c->loopCount <= 0) {
    if (local < 0 || local >= duration) {
      // With duration 2, a clock of 5 gives floor(2.5) = 2 loops and becomes 1; a clock of -0.5
      // gives -1 loop and becomes 1.5, with loopIndex one lower.
      const double loops = std::floor(local / duration);
      local -= loops * duration;
      double index = c->loopIndex + loops;
      // Rounding in the division can leave the clock one loop off, so it is brought back into
      // range together with the index.
      if (local >= duration) {
        local -= duration;
        index += 1;
      } else if (local < 0) {
        local += duration;
        index -= 1;
      }
      c->localClock = static_cast<float>(local);
      c->loopIndex = ClampLoopIndex(index);
    }
    return;
  }
  // Loops that may still begin, in 64 bits so the subtraction cannot overflow. With loopCount 3,
  // loopIndex 0, duration 2 and a clock of 7, only 2 of the 3 whole loops are taken: the clock
  // becomes 3 in the last loop and stays past the end, where sampling clamps it.
  const int64_t loopsLeft = static_cast<int64_t>(c->loopCount) - 1 - c->loopIndex;
  if (local >= duration && loopsLeft > 0) {
    const double loops = std::fmin(std::floor(local / duration), static_cast<double>(loopsLeft));
    c->localClock = static_cast<float>(local - loops * duration);
    c->loopIndex = ClampLoopIndex(c->loopIndex + loops);
  } else if (local < 0 && c->loopIndex > 0) {
    // Running backwards stops at loop 0. With duration 2 and loopIndex 2, a clock of -0.5 becomes
    // 1.5 in loop 1; in loop 0 it would stay negative.
    const double loops = std::fmin(std::ceil(-local / duration), static_cast<double>(c->loopIndex));
    c->localClock = static_cast<float>(local + loops * duration);
    c->loopIndex = ClampLoopIndex(c->loopIndex - loops);
  }
}

// Cubic Bezier over four values, with d from 0 to 1. The values 0, 0, 1, 1 give 0.15625 at d =
// 0.25 and 0.5 at d = 0.5.
float EaseCurve(float d, const float values[4]) {
  const float e = 1 - d;
  return e * e * e * values[0] + 3 * e * e * d * values[1] + 3 * e * d * d * values[2] +
         d * d * d * values[3];
}

bool IsEndless(const granny::control* c) {
  return c->loopCount <= 0;
}

}  // namespace

// Drops the bindings whose track group or skeleton starts in the freed range. The cache is keyed
// by address, so an object later placed at the same address would otherwise be given the old
// binding. One still referenced only leaves the map; its last ReleaseBinding frees it.
void OnMemoryRangeFreed(const void* address, uint64_t length) {
  if (!address || length == 0) return;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(address);
  const auto inside = [begin, length](const void* pointer) {
    // One unsigned comparison tests both ends: with begin 100 and length 50, address 149 gives 49
    // and is inside, 150 gives 50 and is outside, and 90 wraps to a huge value.
    return reinterpret_cast<uintptr_t>(pointer) - begin < length;
  };
  std::lock_guard<std::mutex> lock(gs_kAnimationLock);
  SBindingCache& cache = Cache();
  for (auto it = cache.map.begin(); it != cache.map.end();) {
    SAnimationBinding* binding = it->second;
    if (!inside(binding->trackGroup) && !inside(binding->skeleton)) {
      ++it;
      continue;
    }
    it = cache.map.erase(it);
    binding->cached = 0;
    if (binding->references == 0) {
      RemoveIdle(cache, binding);
      FreeBinding(binding);
    }
  }
}

// Idle bindings count as cached too.
bool IsBindingCached(const granny_track_group* trackGroup, const granny_skeleton* skeleton) {
  std::lock_guard<std::mutex> lock(gs_kAnimationLock);
  return Cache().map.count(SBindingKey{trackGroup, skeleton}) != 0;
}

int GetIdleBindingCount() {
  std::lock_guard<std::mutex> lock(gs_kAnimationLock);
  return Cache().idleCount;
}

// Eases run on the model clock, not the local one, so speed and looping do not affect them. Where
// both ranges cover the clock, the ease-in decides.
float EaseMultiplier(const granny::control* c) {
  const float t = c->currentClock;
  if (c->easeIn && t <= c->easeInEnd) {
    if (t < c->easeInStart) return c->easeInValues[0];
    // Reached only when start and end both equal the clock; returning here avoids dividing by
    // zero.
    if (!(c->easeInEnd > c->easeInStart)) return 1;
    return EaseCurve((t - c->easeInStart) / (c->easeInEnd - c->easeInStart), c->easeInValues);
  }
  if (c->easeOut && t >= c->easeOutStart) {
    // Past this test the end is later than the start, so the division below is sound.
    if (t >= c->easeOutEnd) return c->easeOutValues[3];
    return EaseCurve((t - c->easeOutStart) / (c->easeOutEnd - c->easeOutStart), c->easeOutValues);
  }
  return 1;
}

// Adds each control's curves, times its eased weight, into the pose between the Begin and End
// calls. The sums are not divided by the total weight here; target.weight and contributions record
// what went in. It moves no clocks.
void SampleInstance(granny::model_instance* instance, int firstBone, int count, granny::local_pose* pose) {
  const granny_skeleton* skeleton = instance->model->Skeleton;
  BeginLocalPoseAccumulation(pose, firstBone, count);
  const int64_t end = static_cast<int64_t>(firstBone) + count;
  for (const granny::control* c = instance->first; c; c = c->next) {
    const float w = c->weight * EaseMultiplier(c);
    const SAnimationBinding* binding = c->binding;
    if (w <= kMinimumWeight || !binding) continue;
    const float duration = c->localDuration;
    float t = 0;
    // A finite control that has run past either end holds its first or last pose; a degenerate one
    // is sampled at 0.
    if (!IsDegenerate(duration, c->localClock)) t = std::fmin(std::fmax(c->localClock, 0.0f), duration);
    // Tells the curves whether another loop adjoins each end. With loopCount 3, loop 0 wraps only
    // after, loop 1 on both sides and loop 2 only before.
    const bool wrapBefore = IsEndless(c) || c->loopIndex > 0;
    const bool wrapAfter = IsEndless(c) || c->loopIndex < c->loopCount - 1;
    const float timeStep = c->animation->TimeStep;
    for (int32_t e = 0; e < binding->entryCount; ++e) {
      const SBindingEntry& entry = binding->entries[e];
      if (entry.bone < firstBone || entry.bone >= end) continue;
      float position[3], orientation[4], scaleShear[9];
      EvaluateCurve(entry.position, 3, wrapBefore, wrapAfter, duration, timeStep, t, c_afIdentityPosition,
                    position);
      EvaluateCurve(entry.orientation, 4, wrapBefore, wrapAfter, duration, timeStep, t,
                    c_afIdentityOrientation, orientation);
      EvaluateCurve(entry.scaleShear, 9, wrapBefore, wrapAfter, duration, timeStep, t, c_afIdentityScaleShear,
                    scaleShear);
      const float lengthSquared = orientation[0] * orientation[0] + orientation[1] * orientation[1] +
                                  orientation[2] * orientation[2] + orientation[3] * orientation[3];
      // Normalising first makes the control's weight alone decide its share; a zero quaternion
      // keeps scale 1 to avoid dividing by zero.
      float scale = lengthSquared > 0 ? 1.0f / std::sqrt(lengthSquared) : 1.0f;
      const float* reference = entry.referenceOrientation;
      // A quaternion and its negative are the same rotation but cancel when summed. With reference
      // (0, 0, 0, 1), an orientation of (0, 0, 0, -1) has dot product -1 and is flipped to match.
      if (!entry.keyframedOrientation && orientation[0] * reference[0] + orientation[1] * reference[1] +
                                                 orientation[2] * reference[2] +
                                                 orientation[3] * reference[3] <
                                             0)
        scale = -scale;
      SLocalPoseEntry& target = pose->entries[entry.bone];
      target.transform.flags |= entry.mask;
      for (int k = 0; k < 3; ++k) target.transform.position[k] += w * position[k];
      for (int k = 0; k < 4; ++k) target.transform.orientation[k] += w * scale * orientation[k];
      for (int k = 0; k < 9; ++k) target.transform.scaleShear[k] += w * scaleShear[k];
      target.weight += w;
      ++target.contributions;
    }
  }
  EndLocalPoseAccumulation(pose, firstBone, count, skeleton);
}

}  // namespace ZibarGranny

using namespace ZibarGranny;

// The instance keeps only the pointer, so the model must outlive it. A model without a skeleton is
// refused because later calls read the skeleton unchecked.
granny_model_instance* GrannyInstantiateModel(const granny_model* model) {
  if (!model || !model->Skeleton) return nullptr;
  void* block = AlignedAlloc(sizeof(granny::model_instance), alignof(granny::model_instance));
  return block ? new (block) granny::model_instance{model, nullptr, nullptr} : nullptr;
}

// Frees the controls still playing as well, so handles to them become invalid.
void GrannyFreeModelInstance(granny_model_instance* instance) {
  if (!instance) return;
  while (instance->first) DestroyControl(instance->first);
  AlignedFree(instance);
}

granny_skeleton* GrannyGetSourceSkeleton(const granny_model_instance* instance) {
  return instance ? instance->model->Skeleton : nullptr;
}

// Starts the first track group whose name matches the model's, ignoring case. The control belongs
// to the instance's list until it is freed; null means no match or no memory.
granny_control* GrannyPlayControlledAnimation(float startClock, const granny_animation* animation,
                                              granny_model_instance* instance) {
  if (!animation || !instance) return nullptr;
  const granny_model* model = instance->model;
  const granny_track_group* group = nullptr;
  for (int32_t i = 0; i < animation->TrackGroupCount && animation->TrackGroups && !group; ++i) {
    const granny_track_group* candidate = animation->TrackGroups[i];
    if (candidate && EqualsNoCase(candidate->Name, model->Name)) group = candidate;
  }
  if (!group) {
    Log(GrannyWarningLogMessage, GrannyAnimationBindingLogMessage, kAnimationSource, __LINE__,
        "Unable to find matching track_group for Model: \"%s\" in Animation: \"%s\"",
        TextOrEmpty(model->Name), TextOrEmpty(animation->Name));
    return nullptr;
  }
  // Allocated before the binding is acquired, so a failure on either side leaves no reference to
  // give back.
  void* block = AlignedAlloc(sizeof(granny::control), alignof(granny::control));
  if (!block) return nullptr;
  SAnimationBinding* binding = AcquireBinding(group, model->Skeleton);
  if (!binding) {
    AlignedFree(block);
    return nullptr;
  }
  granny::control* c = new (block) granny::control{};
  c->instance = instance;
  c->animation = animation;
  c->trackGroup = group;
  c->binding = binding;
  // Flags 1 and 3 pass, 5 does not. Entries are in ascending bone order, so looking at the first
  // is enough to know whether bone 0 is driven.
  c->accumulatesRootMotion =
      (group->Flags & (kTrackGroupRootMotion | kTrackGroupOtherRootMotion)) == kTrackGroupRootMotion &&
      binding->entryCount > 0 && binding->entries[0].bone == 0;
  c->currentClock = startClock;
  c->localDuration = animation->Duration;
  c->speed = 1.0f;
  c->weight = 1.0f;
  // The largest finite float: in practice the control does not complete until
  // GrannyCompleteControlAt sets a clock.
  c->completionClock = 3.4028235e38f;
  c->loopCount = (animation->Flags & 1) ? animation->DefaultLoopCount : 1;
  const float easeIn[4] = {0, 0, 1, 1}, easeOut[4] = {1, 1, 0, 0};
  std::memcpy(c->easeInValues, easeIn, sizeof easeIn);
  std::memcpy(c->easeOutValues, easeOut, sizeof easeOut);
  c->previous = instance->last;
  (instance->last ? instance->last->next : instance->first) = c;
  instance->last = c;
  return c;
}

// The clock is absolute: each control advances by the difference from its previous clock, or from
// its start clock the first time. Repeating a value changes nothing, and a lower one runs time
// backwards.
void GrannySetModelClock(granny_model_instance* instance, float clock) {
  if (!instance) return;
  for (granny::control* c = instance->first; c; c = c->next) AdvanceControl(c, clock);
}

void GrannyFreeControl(granny_control* control) {
  if (control) DestroyControl(control);
}

// Measured on the model clock. This only sets the mark; freeing takes one of the calls below.
void GrannyCompleteControlAt(granny_control* control, float clock) {
  if (control) control->completionClock = clock;
}

bool GrannyControlIsComplete(const granny_control* control) {
  return control && control->currentClock >= control->completionClock;
}

// After true the pointer is no longer valid; a null control gives false.
bool GrannyFreeControlIfComplete(granny_control* control) {
  if (!GrannyControlIsComplete(control)) return false;
  DestroyControl(control);
  return true;
}

// Frees nothing itself: GrannyFreeCompletedModelControls does so once the completion clock has
// passed as well.
void GrannyFreeControlOnceUnused(granny_control* control) {
  if (control) control->freeOnceComplete = 1;
}

void GrannyFreeCompletedModelControls(granny_model_instance* instance) {
  if (!instance) return;
  for (granny::control* c = instance->first; c;) {
    // Read first, because the control may be freed on the next line.
    granny::control* next = c->next;
    if (c->freeOnceComplete && GrannyControlIsComplete(c)) DestroyControl(c);
    c = next;
  }
}

int32_t GrannyGetControlLoopCount(const granny_control* control) {
  return control ? control->loopCount : 0;
}

// Zero or less loops without end. The current loopIndex is kept.
void GrannySetControlLoopCount(granny_control* control, int32_t loopCount) {
  if (control) control->loopCount = loopCount;
}

float GrannyGetControlSpeed(const granny_control* control) {
  return control ? control->speed : 0;
}

void GrannySetControlSpeed(granny_control* control, float speed) {
  if (control) control->speed = speed;
}

float GrannyGetControlLocalDuration(const granny_control* control) {
  return control ? control->localDuration : 0;
}

float GrannyGetControlRawLocalClock(const granny_control* control) {
  return control ? control->localClock : 0;
}

// Leaves loopIndex alone; a value outside the duration is folded only when the model clock is next
// set.
void GrannySetControlRawLocalClock(granny_control* control, float localClock) {
  if (control) control->localClock = localClock;
}

void GrannySetControlEaseIn(granny_control* control, bool on) {
  if (control) control->easeIn = on;
}

void GrannySetControlEaseOut(granny_control* control, bool on) {
  if (control) control->easeOut = on;
}

// Takes effect only while ease-in is switched on. Before startClock the multiplier holds c0; after
// endClock it is 1, whatever c3 is.
void GrannySetControlEaseInCurve(granny_control* control, float startClock, float endClock, float c0,
                                 float c1, float c2, float c3) {
  if (!control) return;
  control->easeInStart = startClock;
  control->easeInEnd = endClock;
  const float values[4] = {c0, c1, c2, c3};
  std::memcpy(control->easeInValues, values, sizeof values);
}

// Before startClock the multiplier is 1; from endClock on it holds c3.
void GrannySetControlEaseOutCurve(granny_control* control, float startClock, float endClock, float c0,
                                  float c1, float c2, float c3) {
  if (!control) return;
  control->easeOutStart = startClock;
  control->easeOutEnd = endClock;
  const float values[4] = {c0, c1, c2, c3};
  std::memcpy(control->easeOutValues, values, sizeof values);
}

void GrannySampleModelAnimationsAccelerated(granny_model_instance* instance, int32_t boneCount,
                                            const float* offset4x4, granny_local_pose* localPose,
                                            granny_world_pose* worldPose) {
  if (!instance || !localPose || !worldPose) return;
  const granny_skeleton* skeleton = instance->model->Skeleton;
  // The smallest count wins, so no array is overrun: 60 requested, 50 in the skeleton, 64 in the
  // local pose and 40 in the world pose give 40.
  int32_t n = boneCount;
  if (skeleton->BoneCount < n) n = skeleton->BoneCount;
  if (localPose->boneCount < n) n = localPose->boneCount;
  if (worldPose->boneCount < n) n = worldPose->boneCount;
  if (n < 1) return;
  SampleInstance(instance, 0, n, localPose);
  BuildWorldPose(skeleton, 0, n, localPose, offset4x4, worldPose);
}

// Places the model after the root motion of the last seconds of model time, averaged over the
// controls by weight. The clock must already have been advanced by that step, since the earlier
// time is computed backwards from the current one.
void GrannyUpdateModelMatrix(granny_model_instance* instance, float seconds, const float* modelMatrix4x4,
                             float* resultMatrix4x4, bool inverse) {
  if (!modelMatrix4x4 || !resultMatrix4x4) return;
  float translation[3] = {0, 0, 0}, rotation[3] = {0, 0, 0}, totalWeight = 0;
  for (const granny::control* c = instance ? instance->first : nullptr; c; c = c->next) {
    if (!c->accumulatesRootMotion) continue;
    const float w = c->weight * EaseMultiplier(c);
    if (!(w > kMinimumWeight)) continue;
    // The earlier time is not folded into the loop, so a step across a seam keeps its length: a
    // clock of 0.25 after a step of 0.5 starts at -0.25.
    float now = c->localClock, before = now - c->speed * seconds;
    const float duration = c->localDuration;
    // Cuts off motion before the first loop and after the last. With one loop of duration 2, a
    // step from 1.75 to 2.25 counts as 0.25.
    if (!IsEndless(c)) {
      if (c->loopIndex < 1) {
        now = std::fmax(now, 0.0f);
        before = std::fmax(before, 0.0f);
      }
      if (c->loopIndex >= c->loopCount - 1) {
        now = std::fmin(now, duration);
        before = std::fmin(before, duration);
      }
    }
    const float delta = now - before;
    // A control that did not move is left out of the total weight too, so it does not slow the
    // others down.
    if (delta == 0) continue;
    float moved[3] = {0, 0, 0}, turned[3] = {0, 0, 0};
    if (const granny_periodic_loop* loop = c->trackGroup->PeriodicLoop) {
      const granny_periodic_loop l = *loop;
      const float theta = delta * l.dAngle, cosine = std::cos(theta) - 1, sine = std::sin(theta);
      for (int k = 0; k < 3; ++k) {
        // An arc around Axis plus a climb along it; subtracting 1 from the cosine makes a zero
        // angle give zero movement.
        moved[k] = l.Radius * (cosine * l.BasisX[k] + sine * l.BasisY[k]) + delta * l.dZ * l.Axis[k];
        turned[k] = theta * l.Axis[k];
      }
    } else if (duration > 0 && std::isfinite(duration)) {
      float loopTranslation[3];
      std::memcpy(loopTranslation, c->trackGroup->LoopTranslation, sizeof loopTranslation);
      // The share of one loop's translation: 4 units over duration 2 with delta 0.5 give 1 unit.
      for (int k = 0; k < 3; ++k) moved[k] = loopTranslation[k] * delta / duration;
    }
    for (int k = 0; k < 3; ++k) {
      translation[k] += w * moved[k];
      rotation[k] += w * turned[k];
    }
    totalWeight += w;
  }
  // Turns the sums into an average; inverse negates both the translation and the rotation vector.
  // Without a contributor the factor is 0 and the model matrix comes out unchanged.
  const float factor = totalWeight > 0 ? (inverse ? -1.0f : 1.0f) / totalWeight : 0.0f;
  for (int k = 0; k < 3; ++k) {
    translation[k] *= factor;
    rotation[k] *= factor;
  }

  float motion[16];
  std::memcpy(motion, c_afIdentity4x4, sizeof motion);
  // The rotation vector is axis times angle, so its length is the angle in radians; a zero length
  // has no axis to divide out.
  const float angle =
      std::sqrt(rotation[0] * rotation[0] + rotation[1] * rotation[1] + rotation[2] * rotation[2]);
  if (angle > 0) {
    const float x = rotation[0] / angle, y = rotation[1] / angle, z = rotation[2] / angle;
    const float c = std::cos(angle), s = std::sin(angle), b = 1 - c;
    // Laid out for row vectors, like the translation in elements 12 to 14: a quarter turn about z
    // makes the first row (0, 1, 0).
    const float rows[3][3] = {{x * x * b + c, x * y * b + s * z, x * z * b - s * y},
                              {x * y * b - s * z, y * y * b + c, y * z * b + s * x},
                              {x * z * b + s * y, y * z * b - s * x, z * z * b + c}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) motion[i * 4 + j] = rows[i][j];
  }
  motion[12] = translation[0];
  motion[13] = translation[1];
  motion[14] = translation[2];

  // The motion applies in the model's own frame, before its placement.
  float result[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += motion[i * 4 + k] * modelMatrix4x4[k * 4 + j];
      result[i * 4 + j] = sum;
    }
  // Copied only when complete, so the result may be the same array as the model matrix.
  std::memcpy(resultMatrix4x4, result, sizeof result);
}
