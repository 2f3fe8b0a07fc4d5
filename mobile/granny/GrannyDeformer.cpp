// Mesh bindings (mesh bones to skeleton bones) and the deformer that skins vertices on the CPU.
#include <cstring>
#include <new>

#include "GrannyPose.h"
#include "GrannyRuntime.h"

using namespace ZibarGranny;

namespace {

constexpr const char* kDeformerSource = "GrannyDeformer";

bool IsPositionLike(const granny_data_type_definition* member) {
  return member && member->Type == GrannyReal32Member && GetElementCount(member) >= 3;
}

// The one source record the fast path reads and the one it writes.
struct SFastSource {
  float position[3];
  uint8_t weights[4];
  uint8_t indices[4];
  float normal[3];
  float uv[2];
};
static_assert(sizeof(SFastSource) == 40);

struct SFastDestination {
  float position[3];
  float normal[3];
  float uv[2];
};
static_assert(sizeof(SFastDestination) == 32);

// Adds one bone's share to the running sums, so the caller has to zero them first. Vectors
// multiply the 16-float matrix as rows: elements 12 to 14 are the translation, which normals leave
// out. The blended normal is not brought back to unit length.
void Accumulate(float weight, const float* m, const float position[3], const float normal[3],
                float outPosition[3], float outNormal[3]) {
  for (int j = 0; j < 3; ++j) {
    outPosition[j] +=
        weight * (position[0] * m[0 + j] + position[1] * m[4 + j] + position[2] * m[8 + j] + m[12 + j]);
    outNormal[j] += weight * (normal[0] * m[0 + j] + normal[1] * m[4 + j] + normal[2] * m[8 + j]);
  }
}

// With a remap table the vertex's bone number picks an entry and that entry picks the matrix: bone
// 2 with remap {5, 7, 9} gives matrix 9, at float 144. Without one the bone number picks the
// matrix directly. No range is checked here.
const float* BoneMatrix(const float* matrices, const int32_t* remap, uint32_t bone) {
  return matrices + 16 * static_cast<size_t>(remap ? remap[bone] : static_cast<int32_t>(bone));
}

// A straight loop over the fixed 40-byte record: four byte weights, four byte indices.
void DeformFast(const int32_t* remap, const float* matrices, int32_t count, const uint8_t* from,
                uint8_t* to) {
  for (int32_t v = 0; v < count; ++v) {
    SFastSource s;
    std::memcpy(&s, from + static_cast<size_t>(v) * sizeof s, sizeof s);
    SFastDestination d = {{0, 0, 0}, {0, 0, 0}, {s.uv[0], s.uv[1]}};
    for (int k = 0; k < 4; ++k) {
      // A zero weight skips the matrix lookup, so its index byte may hold anything. A vertex whose
      // four weights are all 0 ends at the origin with a zero normal.
      if (!s.weights[k]) continue;
      const float w = s.weights[k] / 255.0f;
      const float* m = BoneMatrix(matrices, remap, s.indices[k]);
      for (int j = 0; j < 3; ++j) {
        d.position[j] +=
            w * (s.position[0] * m[j] + s.position[1] * m[4 + j] + s.position[2] * m[8 + j] + m[12 + j]);
        d.normal[j] += w * (s.normal[0] * m[j] + s.normal[1] * m[4 + j] + s.normal[2] * m[8 + j]);
      }
    }
    std::memcpy(to + static_cast<size_t>(v) * sizeof d, &d, sizeof d);
  }
}

// The j-th bone weight as the deformer reads it; false when that type of weight is not read.
bool ReadWeight(const granny::mesh_deformer& d, const uint8_t* vertex, int j, float* weight) {
  const uint8_t* element = vertex + d.weightsOffset;
  switch (d.weightsType) {
    case GrannyReal32Member:
      std::memcpy(weight, element + j * 4, 4);
      return true;
    case GrannyUInt8Member:
    case GrannyNormalUInt8Member:
      *weight = element[j] / 255.0f;
      return true;
    case GrannyNormalUInt16Member: {
      uint16_t value;
      std::memcpy(&value, element + j * 2, 2);
      *weight = value / 65535.0f;
      return true;
    }
    default:
      return false;
  }
}

// Signed types are read as unsigned, so an Int8 of -1 gives bone 255, not a negative table index.
// The file walk compares indices in the same unsigned form, so the two must change together.
uint32_t ReadBoneIndex(const granny::mesh_deformer& d, const uint8_t* vertex, int j) {
  const uint8_t* element = vertex + d.indicesOffset;
  switch (d.indicesType) {
    case GrannyInt8Member:
    case GrannyUInt8Member:
      return element[j];
    case GrannyInt16Member:
    case GrannyUInt16Member: {
      uint16_t value;
      std::memcpy(&value, element + j * 2, 2);
      return value;
    }
    case GrannyInt32Member:
    case GrannyUInt32Member: {
      uint32_t value;
      std::memcpy(&value, element + j * 4, 4);
      return value;
    }
    default:
      return 0;
  }
}

// Handles other layouts by the offsets worked out in GrannyNewMeshDeformer, where -1 marks an
// absent member. Each vertex is blended into locals, then position and normal are stored, then the
// copy plan fills in the remaining members.
void DeformGeneral(const granny::mesh_deformer& d, const int32_t* remap, const float* matrices, int32_t count,
                   const uint8_t* from, uint8_t* to) {
  const bool normals = d.normalOffset >= 0 && d.destinationNormalOffset >= 0;
  for (int32_t v = 0; v < count; ++v) {
    const uint8_t* source = from + static_cast<size_t>(v) * d.sourceSize;
    uint8_t* destination = to + static_cast<size_t>(v) * d.destinationSize;
    float position[3], normal[3] = {0, 0, 0}, outPosition[3] = {0, 0, 0}, outNormal[3] = {0, 0, 0};
    std::memcpy(position, source + d.positionOffset, sizeof position);
    if (normals) std::memcpy(normal, source + d.normalOffset, sizeof normal);
    if (d.influenceCount == 0) {
      Accumulate(1.0f, BoneMatrix(matrices, remap, 0), position, normal, outPosition, outNormal);
    } else {
      for (int j = 0; j < d.influenceCount; ++j) {
        float weight = 0;
        // Indices without weights: the first index takes the full weight and the others none, so
        // the vertex follows one bone.
        if (d.weightsOffset < 0) {
          weight = j == 0 ? 1.0f : 0.0f;
        } else if (j >= d.weightsCount || !ReadWeight(d, source, j, &weight)) {
          // Fewer weights than indices: the influences without a weight count for nothing.
          continue;
        }
        if (weight == 0) continue;
        Accumulate(weight, BoneMatrix(matrices, remap, ReadBoneIndex(d, source, j)), position, normal,
                   outPosition, outNormal);
      }
    }
    std::memcpy(destination + d.destinationPositionOffset, outPosition, sizeof outPosition);
    if (d.destinationNormalOffset >= 0)
      std::memcpy(destination + d.destinationNormalOffset, outNormal, sizeof outNormal);
    // The plan leaves out Position and, when normals are deformed, Normal, so it does not
    // overwrite the results just stored.
    RunVertexCopyPlan(d.copyPlan, d.copyCount, source, destination);
  }
}

}  // namespace

// Looks up each mesh bone name in both skeletons and keeps the results as two parallel tables
// indexed by the mesh's own bone number. Returns null for a null mesh or when an allocation fails;
// a missing bone is not a failure and maps to bone 0.
granny_mesh_binding* GrannyNewMeshBinding(const granny_mesh* mesh, const granny_skeleton* fromSkeleton,
                                          const granny_skeleton* toSkeleton) {
  if (!mesh) return nullptr;
  const int32_t count = mesh->BoneBindingCount > 0 && mesh->BoneBindings ? mesh->BoneBindingCount : 0;
  // At least one slot, zeroed below, since DeformGeneral reads remap entry 0 for a vertex without
  // influences even when the mesh has no bindings.
  const size_t slots = count > 0 ? static_cast<size_t>(count) : 1;
  void* block = AlignedAlloc(sizeof(granny::mesh_binding), alignof(granny::mesh_binding));
  int32_t* fromIndices = static_cast<int32_t*>(AlignedAlloc(slots * sizeof(int32_t), 16));
  int32_t* toIndices = static_cast<int32_t*>(AlignedAlloc(slots * sizeof(int32_t), 16));
  if (!block || !fromIndices || !toIndices) {
    AlignedFree(block);
    AlignedFree(fromIndices);
    AlignedFree(toIndices);
    return nullptr;
  }
  std::memset(fromIndices, 0, slots * sizeof(int32_t));
  std::memset(toIndices, 0, slots * sizeof(int32_t));
  for (int32_t i = 0; i < count; ++i) {
    const char* name = mesh->BoneBindings[i].BoneName;
    int32_t index = 0;
    // A bone missing from the source skeleton is passed over without a message; a miss in the
    // target skeleton, whose table the getter hands out, is logged.
    fromIndices[i] = GrannyFindBoneByName(fromSkeleton, name, &index) ? index : 0;
    if (GrannyFindBoneByName(toSkeleton, name, &index)) {
      toIndices[i] = index;
    } else {
      Log(GrannyErrorLogMessage, GrannyMeshBindingLogMessage, kDeformerSource, __LINE__,
          "Unable to find bone \"%s\" (mesh \"%s\") in skeleton \"%s\"", TextOrEmpty(name),
          TextOrEmpty(mesh->Name), toSkeleton ? TextOrEmpty(toSkeleton->Name) : "");
      toIndices[i] = 0;
    }
  }
  // The binding stores the mesh and skeleton pointers as they come, and GrannyFreeMeshBinding
  // leaves them alone, so their owner must keep them alive as long as they are used through it.
  return new (block) granny::mesh_binding{mesh, fromSkeleton, toSkeleton, count, fromIndices, toIndices};
}

void GrannyFreeMeshBinding(granny_mesh_binding* binding) {
  if (!binding) return;
  AlignedFree(binding->fromIndices);
  AlignedFree(binding->toIndices);
  AlignedFree(binding);
}

// The table belongs to the binding and dies with it. It suits GrannyDeformVertices as boneRemap.
const int32_t* GrannyGetMeshBindingToBoneIndices(const granny_mesh_binding* binding) {
  return binding ? binding->toIndices : nullptr;
}

// Resolves both layouts once into offsets, types and a copy plan, so that deforming does no name
// lookups per vertex. Returns null when either layout lacks a usable Position or memory runs out.
granny_mesh_deformer* GrannyNewMeshDeformer(const granny_data_type_definition* sourceLayout,
                                            const granny_data_type_definition* destinationLayout,
                                            granny_deformation_type type) {
  int sourcePosition = 0, destinationPosition = 0;
  if (!IsPositionLike(FindMember(sourceLayout, "Position", &sourcePosition)) ||
      !IsPositionLike(FindMember(destinationLayout, "Position", &destinationPosition))) {
    Log(GrannyErrorLogMessage, GrannyDeformerLogMessage, kDeformerSource, __LINE__,
        "Deformer needs Real32[3] positions in both layouts");
    return nullptr;
  }
  void* block = AlignedAlloc(sizeof(granny::mesh_deformer), alignof(granny::mesh_deformer));
  if (!block) return nullptr;
  granny::mesh_deformer* d = new (block) granny::mesh_deformer{};
  d->kind = type;
  d->sourceSize = GetObjectSize(sourceLayout);
  d->destinationSize = GetObjectSize(destinationLayout);
  d->positionOffset = sourcePosition;
  d->destinationPositionOffset = destinationPosition;

  int sourceNormal = 0, destinationNormal = 0;
  // Normals are deformed when asked for and present in both layouts. Otherwise both offsets become
  // -1, and a destination Normal is left to the copy plan, which carries a source normal over
  // unskinned.
  const bool normals = type != GrannyDeformPosition &&
                       IsPositionLike(FindMember(sourceLayout, "Normal", &sourceNormal)) &&
                       IsPositionLike(FindMember(destinationLayout, "Normal", &destinationNormal));
  d->normalOffset = normals ? sourceNormal : -1;
  d->destinationNormalOffset = normals ? destinationNormal : -1;

  int offset = 0;
  if (const granny_data_type_definition* weights = FindMember(sourceLayout, "BoneWeights", &offset)) {
    d->weightsOffset = offset;
    d->weightsType = weights->Type;
    d->weightsCount = GetElementCount(weights);
  } else {
    d->weightsOffset = -1;
    d->weightsType = GrannyReal32Member;
  }
  if (const granny_data_type_definition* indices = FindMember(sourceLayout, "BoneIndices", &offset)) {
    d->indicesOffset = offset;
    d->indicesType = indices->Type;
    const int width = GetElementCount(indices);
    // Indices past the cap are ignored along with their weights, and the remaining weights are not
    // scaled up.
    d->influenceCount = width > kMaxInfluences ? kMaxInfluences : width;
  } else {
    d->indicesOffset = -1;
    d->indicesType = GrannyUInt8Member;
  }

  // The order matters: a count of 1 excludes Position alone, so Normal goes through the plan when
  // it is not deformed.
  const char* const excluded[] = {"Position", "Normal"};
  d->copyCount = BuildVertexCopyPlan(sourceLayout, destinationLayout, d->copyPlan, kDeformerCopyPlanSize,
                                     excluded, normals ? 2 : 1);

  // True only for the exact records that SFastSource and SFastDestination describe. The one
  // permitted copy step is the uv pair, 8 bytes from offset 32 to offset 24. Weights typed as
  // plain bytes go the general way, and so does a position-only deformer, whose normalOffset is
  // -1.
  d->fastLayout = d->sourceSize == 40 && d->positionOffset == 0 && d->weightsOffset == 12 &&
                  d->weightsType == GrannyNormalUInt8Member && d->weightsCount == 4 &&
                  d->indicesOffset == 16 && d->indicesType == GrannyUInt8Member && d->influenceCount == 4 &&
                  d->normalOffset == 20 && d->destinationSize == 32 && d->destinationPositionOffset == 0 &&
                  d->destinationNormalOffset == 12 && d->copyCount == 1 && d->copyPlan[0].directCopy == 8 &&
                  d->copyPlan[0].sourceOffset == 32 && d->copyPlan[0].destinationOffset == 24;
  return d;
}

void GrannyFreeMeshDeformer(granny_mesh_deformer* deformer) {
  AlignedFree(deformer);
}

// A null deformer, matrix array or buffer, or a count of 0 or less, returns without touching the
// destination; boneRemap may be null. The buffers must hold vertexCount records of the sizes the
// two layouts give.
void GrannyDeformVertices(const granny_mesh_deformer* deformer, const int32_t* boneRemap,
                          const float* matrices, int32_t vertexCount, const void* sourceVertices,
                          void* destinationVertices) {
  if (!deformer || !matrices || !sourceVertices || !destinationVertices || vertexCount <= 0) return;
  const uint8_t* from = static_cast<const uint8_t*>(sourceVertices);
  uint8_t* to = static_cast<uint8_t*>(destinationVertices);
  if (deformer->fastLayout)
    DeformFast(boneRemap, matrices, vertexCount, from, to);
  else
    DeformGeneral(*deformer, boneRemap, matrices, vertexCount, from, to);
}
