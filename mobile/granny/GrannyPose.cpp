/*
 * Turns weighted sums of bone transforms into a local pose, and that pose into world and skinning
 * matrices. BeginLocalPoseAccumulation zeroes the entries, the sums and their weights are expected
 * to be added next, and EndLocalPoseAccumulation normalizes them, filling weakly weighted bones
 * from the skeleton's rest transforms. BuildWorldPose then makes a matrix of each entry, chains it
 * to the parent's and derives the composite. Matrices act on row vectors, with the translation in
 * elements 12 to 14, so the left factor of a product applies first.
 */
#include "GrannyPose.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "GrannyRuntime.h"

namespace ZibarGranny {

const float c_afIdentity4x4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const float c_afIdentityPosition[3] = {0, 0, 0};
// Quaternions are stored x, y, z, w, so the identity has its 1 last.
const float c_afIdentityOrientation[4] = {0, 0, 0, 1};
const float c_afIdentityScaleShear[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

namespace {

// With flags at 0 BuildCompositeMatrix ignores scaleShear; it is still set to the identity so that
// the value means the same with or without the flag.
STransform IdentityTransform() {
  STransform transform;
  transform.flags = 0;
  std::memcpy(transform.position, c_afIdentityPosition, sizeof transform.position);
  std::memcpy(transform.orientation, c_afIdentityOrientation, sizeof transform.orientation);
  std::memcpy(transform.scaleShear, c_afIdentityScaleShear, sizeof transform.scaleShear);
  return transform;
}

// The end of bones first .. first + count - 1, cut to the limits.
int RangeEnd(int first, int count, int limit, int otherLimit = INT32_MAX) {
  // Added in 64 bits so that a huge count, such as INT32_MAX for "all the rest", cannot overflow.
  // First 5 and count 100 with a limit of 60 give 60; a negative count gives an end before first,
  // and the callers' loops do nothing.
  int64_t end = static_cast<int64_t>(first) + count;
  if (end > limit) end = limit;
  if (end > otherLimit) end = otherLimit;
  return static_cast<int>(end);
}

}  // namespace

// A bytewise copy, which relies on both types having the same layout.
STransform ReadTransform(const granny_transform& transform) {
  STransform copy;
  std::memcpy(&copy, &transform, sizeof copy);
  return copy;
}

// Clears sums, weights and flags. An all-zero quaternion is no rotation, so these entries are not
// a usable pose until EndLocalPoseAccumulation has run over the same bones.
void BeginLocalPoseAccumulation(granny::local_pose* pose, int first, int count) {
  if (!pose || first < 0) return;
  const int end = RangeEnd(first, count, pose->boneCount);
  for (int i = first; i < end; ++i) std::memset(&pose->entries[i], 0, sizeof pose->entries[i]);
}

// Turns each entry's weighted sum into an average. It changes the entries in place, so it belongs
// once at the end of an accumulation.
void EndLocalPoseAccumulation(granny::local_pose* pose, int first, int count,
                              const granny_skeleton* skeleton) {
  if (!pose || !skeleton || first < 0) return;
  const float threshold = pose->fillThreshold;
  const int end = RangeEnd(first, count, pose->boneCount, skeleton->BoneCount);
  for (int i = first; i < end; ++i) {
    SLocalPoseEntry& entry = pose->entries[i];
    STransform& t = entry.transform;
    const STransform rest = ReadTransform(skeleton->Bones[i].LocalTransform);
    // Too little weight is topped up with the rest transform. With a threshold of 0.2 and a weight
    // of 0.05, fill is 0.15, and after the division by 0.2 the result is a quarter animation and
    // three quarters rest. At or above the threshold the rest transform has no part.
    if (entry.weight < threshold) {
      const float fill = threshold - entry.weight;
      t.flags |= rest.flags;
      for (int k = 0; k < 3; ++k) t.position[k] += fill * rest.position[k];
      float dot = 0;
      for (int k = 0; k < 4; ++k) dot += t.orientation[k] * rest.orientation[k];
      // A quaternion and its negative are the same rotation. Adding the rest orientation on the
      // same side as the sum keeps the two from cancelling.
      const float signedFill = dot < 0 ? -fill : fill;
      for (int k = 0; k < 4; ++k) t.orientation[k] += signedFill * rest.orientation[k];
      for (int k = 0; k < 9; ++k) t.scaleShear[k] += fill * rest.scaleShear[k];
      entry.weight = threshold;
    }
    // Reached only when the threshold itself is not positive, since smaller weights were raised to
    // it above. It keeps the division below from dividing by zero.
    if (entry.weight <= 0) {
      t = rest;
      continue;
    }
    const float inverse = 1.0f / entry.weight;
    for (int k = 0; k < 3; ++k) t.position[k] *= inverse;
    for (int k = 0; k < 9; ++k) t.scaleShear[k] *= inverse;
    // The orientation is not multiplied by inverse: scaling to unit length removes the weight as
    // well.
    const float length = std::sqrt(t.orientation[0] * t.orientation[0] + t.orientation[1] * t.orientation[1] +
                                   t.orientation[2] * t.orientation[2] + t.orientation[3] * t.orientation[3]);
    if (length > 0) {
      for (int k = 0; k < 4; ++k) t.orientation[k] /= length;
    } else {
      // Opposite rotations can sum to zero, which has no direction to normalize.
      std::memcpy(t.orientation, c_afIdentityOrientation, sizeof t.orientation);
    }
  }
}

// Scale and shear apply first, then rotation, then translation. The orientation must have unit
// length, or the rotation part is distorted. For a quarter turn about z (z = w = 0.7071) the first
// row of r becomes 0, 1, 0: the x axis turns onto y.
void BuildCompositeMatrix(const STransform& transform, float out[16]) {
  const float x = transform.orientation[0], y = transform.orientation[1], z = transform.orientation[2],
              w = transform.orientation[3];
  const float r[3][3] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
      {2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)},
      {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)},
  };
  const float* s = transform.scaleShear;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // scaleShear is read transposed, since it is laid out for column vectors and out for row
      // vectors: s[1] = 0.5 adds half of a point's y to its x before the rotation.
      out[i * 4 + j] = (transform.flags & kHasScaleShear)
                           ? s[0 * 3 + i] * r[0][j] + s[1 * 3 + i] * r[1][j] + s[2 * 3 + i] * r[2][j]
                           : r[i][j];
    }
    out[i * 4 + 3] = 0;
  }
  out[12] = transform.position[0];
  out[13] = transform.position[1];
  out[14] = transform.position[2];
  out[15] = 1;
}

// Takes the fourth column of both inputs as 0, 0, 0, 1 without reading it from a, which saves a
// quarter of the products.
void MultiplyAffine4x4(float out[16], const float a[16], const float b[16]) {
  // Four columns at a time (the fourth is then set), which the compiler turns into vector work.
  float result[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      result[i * 4 + j] =
          a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j];
  // The fourth row also carries b's translation.
  for (int j = 0; j < 4; ++j) result[12 + j] += b[12 + j];
  result[3] = result[7] = result[11] = 0;
  result[15] = 1;
  // Written through a temporary, so out may be the same array as a or b.
  std::memcpy(out, result, sizeof result);
}

// Parents must come before their children in the array. When first is above 0, parents below it
// are read from worldPose as an earlier call left them, so they have to be up to date already.
void BuildWorldPose(const granny_skeleton* skeleton, int first, int count,
                    const granny::local_pose* localPose, const float* offset4x4,
                    granny::world_pose* worldPose) {
  if (!skeleton || !localPose || !worldPose || first < 0) return;
  const int end =
      RangeEnd(first, count, skeleton->BoneCount,
               localPose->boneCount < worldPose->boneCount ? localPose->boneCount : worldPose->boneCount);
  // The offset reaches root bones directly and the others through their parents; null means no
  // offset.
  const float* root = offset4x4 ? offset4x4 : c_afIdentity4x4;
  for (int i = first; i < end; ++i) {
    const granny_bone& bone = skeleton->Bones[i];
    float local[16], inverseWorld[16];
    BuildCompositeMatrix(localPose->entries[i].transform, local);
    const int parent = bone.ParentIndex;
    // A parent that comes later in the array has no world matrix yet: the bone counts as a root.
    const float* parentWorld = parent >= 0 && parent < i ? worldPose->world + parent * 16 : root;
    float* world = worldPose->world + i * 16;
    // Local first, then parent: a bone moved by (1, 0, 0) under an unrotated, unscaled parent at
    // (0, 2, 0) ends at (1, 2, 0).
    MultiplyAffine4x4(world, local, parentWorld);
    std::memcpy(inverseWorld, bone.InverseWorld4x4, sizeof inverseWorld);
    // The composite carries a point from the skeleton's rest space into the bone's space and on to
    // its posed place, which is what skinning needs.
    MultiplyAffine4x4(worldPose->composite + i * 16, inverseWorld, world);
  }
}

}  // namespace ZibarGranny

using namespace ZibarGranny;

// The comparison is case sensitive, and the first of several equal names wins.
bool GrannyFindBoneByName(const granny_skeleton* skeleton, const char* name, int32_t* boneIndex) {
  if (!skeleton || !name) return false;
  const int32_t count = skeleton->BoneCount > 0 ? skeleton->BoneCount : 0;
  for (int32_t i = 0; i < count; ++i) {
    const char* boneName = skeleton->Bones[i].Name;
    if (boneName && std::strcmp(boneName, name) == 0) {
      if (boneIndex) *boneIndex = i;
      return true;
    }
  }
  // On a miss the index is the bone count, one past the last bone, so it must not be used to
  // address a bone. With a null skeleton or name it is left unwritten.
  if (boneIndex) *boneIndex = count;
  return false;
}

granny_local_pose* GrannyNewLocalPose(int32_t boneCount) {
  if (boneCount < 0) boneCount = 0;
  void* block = AlignedAlloc(sizeof(granny::local_pose), alignof(granny::local_pose));
  // Room for at least one entry, so that a pose without bones does not ask for zero bytes.
  void* entries = AlignedAlloc(sizeof(SLocalPoseEntry) * (boneCount > 0 ? boneCount : 1), 16);
  if (!block || !entries) {
    AlignedFree(block);
    AlignedFree(entries);
    return nullptr;
  }
  granny::local_pose* pose =
      new (block) granny::local_pose{boneCount, 0.2f, static_cast<SLocalPoseEntry*>(entries)};
  // A new pose holds identity transforms with weight 0, so it can be read before any accumulation.
  for (int32_t i = 0; i < boneCount; ++i) pose->entries[i] = {IdentityTransform(), 0, 0};
  return pose;
}

void GrannyFreeLocalPose(granny_local_pose* pose) {
  if (!pose) return;
  // The entries go first, because their address is stored in the block freed next.
  AlignedFree(pose->entries);
  AlignedFree(pose);
}

granny_world_pose* GrannyNewWorldPose(int32_t boneCount) {
  if (boneCount < 0) boneCount = 0;
  const size_t matrices = boneCount > 0 ? static_cast<size_t>(boneCount) : 1;
  void* block = AlignedAlloc(sizeof(granny::world_pose), alignof(granny::world_pose));
  float* world = static_cast<float*>(AlignedAlloc(matrices * 16 * sizeof(float), 16));
  float* composite = static_cast<float*>(AlignedAlloc(matrices * 16 * sizeof(float), 16));
  if (!block || !world || !composite) {
    AlignedFree(block);
    AlignedFree(world);
    AlignedFree(composite);
    return nullptr;
  }
  // Runs over matrices, not boneCount, so even a pose without bones has one identity matrix in
  // each array.
  for (size_t i = 0; i < matrices; ++i) {
    std::memcpy(world + i * 16, c_afIdentity4x4, sizeof c_afIdentity4x4);
    std::memcpy(composite + i * 16, c_afIdentity4x4, sizeof c_afIdentity4x4);
  }
  return new (block) granny::world_pose{boneCount, world, composite};
}

void GrannyFreeWorldPose(granny_world_pose* pose) {
  if (!pose) return;
  AlignedFree(pose->world);
  AlignedFree(pose->composite);
  AlignedFree(pose);
}

// The pointer leads into the pose's own storage: BuildWorldPose overwrites it and
// GrannyFreeWorldPose ends its life.
float* GrannyGetWorldPose4x4(granny_world_pose* pose, int32_t boneIndex) {
  if (!pose || boneIndex < 0 || boneIndex >= pose->boneCount) return nullptr;
  return pose->world + boneIndex * 16;
}

float* GrannyGetWorldPoseComposite4x4(granny_world_pose* pose, int32_t boneIndex) {
  if (!pose || boneIndex < 0 || boneIndex >= pose->boneCount) return nullptr;
  return pose->composite + boneIndex * 16;
}

// One block of 16 floats per bone, in bone order.
float* GrannyGetWorldPoseComposite4x4Array(granny_world_pose* pose) {
  return pose ? pose->composite : nullptr;
}
