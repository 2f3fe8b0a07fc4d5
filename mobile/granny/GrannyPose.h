// Local and world poses, composite matrices, mesh bindings and deformers (row-vector matrices:
// a point is a row multiplied on the left, the translation is the fourth row).
#pragma once

#include <cstdint>

#include "GrannyDataType.h"
#include "granny.h"

namespace ZibarGranny {

// The same 68 bytes as granny_transform, in the runtime's own aligned memory.
struct STransform {
  uint32_t flags;
  float position[3];
  float orientation[4];
  float scaleShear[9];
};
static_assert(sizeof(STransform) == sizeof(granny_transform));

struct SLocalPoseEntry {
  STransform transform;
  float weight;  // accumulated weight
  int32_t contributions;
};
static_assert(sizeof(SLocalPoseEntry) == 76);

constexpr uint32_t kHasPosition = 1, kHasOrientation = 2, kHasScaleShear = 4;

extern const float c_afIdentity4x4[16];
extern const float c_afIdentityPosition[3];
extern const float c_afIdentityOrientation[4];
extern const float c_afIdentityScaleShear[9];

STransform ReadTransform(const granny_transform& transform);

void BeginLocalPoseAccumulation(granny::local_pose* pose, int first, int count);
// Fills bones below the pose's fill threshold from the skeleton's rest pose and averages the rest.
void EndLocalPoseAccumulation(granny::local_pose* pose, int first, int count,
                              const granny_skeleton* skeleton);

void BuildCompositeMatrix(const STransform& transform, float out[16]);
// out = a x b for affine matrices; out may be a or b.
void MultiplyAffine4x4(float out[16], const float a[16], const float b[16]);
void BuildWorldPose(const granny_skeleton* skeleton, int first, int count,
                    const granny::local_pose* localPose, const float* offset4x4,
                    granny::world_pose* worldPose);

constexpr int kDeformerCopyPlanSize = 32;
constexpr int kMaxInfluences = 8;

}  // namespace ZibarGranny

namespace granny {

struct local_pose {
  int32_t boneCount;
  float fillThreshold;
  ZibarGranny::SLocalPoseEntry* entries;
};

// Both arrays always hold at least one matrix, so bone 0 is always there to fall back on.
struct world_pose {
  int32_t boneCount;
  float* world;      // 16 floats per bone
  float* composite;  // 16 floats per bone: inverse rest world x world, the skinning matrix
};

struct mesh_binding {
  const granny_mesh* mesh;
  const granny_skeleton* fromSkeleton;
  const granny_skeleton* toSkeleton;
  int32_t boneCount;     // the mesh's bone bindings
  int32_t* fromIndices;  // at least one element, the first 0
  int32_t* toIndices;
};

struct mesh_deformer {
  int32_t kind;  // GrannyDeformPosition: positions only
  int32_t sourceSize, destinationSize;
  int32_t positionOffset, normalOffset, weightsOffset, indicesOffset;  // in the source; -1 when absent
  int32_t weightsType, indicesType;
  int32_t weightsCount;    // elements of the bone weights
  int32_t influenceCount;  // elements of the bone indices (1..8), 0 without them
  int32_t destinationPositionOffset, destinationNormalOffset;  // normal -1 when not deformed
  bool fastLayout;
  int32_t copyCount;
  ZibarGranny::SVertexCopyOp copyPlan[ZibarGranny::kDeformerCopyPlanSize];
};

}  // namespace granny
