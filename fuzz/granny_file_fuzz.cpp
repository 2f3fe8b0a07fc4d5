// Arbitrary bytes as a converted .gr2 file. What the reader accepts is used as the model layer
// uses it: vertices and indices copied, materials searched, then (after sections 1, 2, 4 and 5 are
// given back) meshes bound and deformed and every animation played, sampled and moved. The image
// is copied into a block of exactly its size so that any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "granny.h"

namespace {

// Enough to reach every path without spending the run on one huge input.
constexpr int kMaxItems = 8;
constexpr int32_t kMaxElements = 1 << 16;

// Counts read by value: the records are packed, so a reference to one of their fields may be
// misaligned.
int32_t Capped(int32_t count, int32_t limit) {
  return count < limit ? count : limit;
}

granny_data_type_definition kTwoSided[] = {{GrannyInt32Member, "Two-sided", nullptr, 0, {}},
                                           {GrannyEndMember, nullptr, nullptr, 0, {}}};

void CopyMesh(const granny_mesh* mesh) {
  const int32_t vertices = GrannyGetMeshVertexCount(mesh);
  if (vertices > 0 && vertices <= kMaxElements) {
    std::vector<float> pnt(static_cast<size_t>(vertices) * 10);
    GrannyCopyMeshVertices(mesh, GrannyPNT3322VertexType, pnt.data());
  }
  const int32_t indices = GrannyGetMeshIndexCount(mesh);
  if (indices > 0 && indices <= kMaxElements) {
    std::vector<uint32_t> copy(indices);
    GrannyCopyMeshIndices(mesh, 4, copy.data());
    GrannyCopyMeshIndices(mesh, 2, copy.data());
  }
  const granny_triangle_group* groups = GrannyGetMeshTriangleGroups(mesh);
  volatile uint32_t sink = 0;  // everything read is summed, so that it is read
  for (int32_t g = 0; g < Capped(GrannyGetMeshTriangleGroupCount(mesh), kMaxElements); ++g)
    sink = sink + static_cast<uint32_t>(groups[g].TriCount);
  for (int32_t m = 0; m < Capped(mesh->MaterialBindingCount, kMaxItems); ++m) {
    const granny_material* material = mesh->MaterialBindings[m].Material;
    for (int type = GrannyAmbientColorTexture; type <= GrannyDisplacementTexture; ++type) {
      if (const granny_texture* texture =
              GrannyGetMaterialTextureByType(material, static_cast<granny_material_texture_type>(type)))
        sink = sink + static_cast<uint32_t>(texture->FromFileName ? texture->FromFileName[0] : 0);
    }
    if (!material) continue;
    int32_t twoSided = 0;
    granny_variant member;
    if (GrannyFindMatchingMember(material->ExtendedData.Type, material->ExtendedData.Object, "Two-sided",
                                 &member))
      GrannyConvertSingleObject(material->ExtendedData.Type, material->ExtendedData.Object, kTwoSided,
                                &twoSided);
  }
}

void AnimateModel(const granny_model* model, const granny_file_info* info) {
  granny_model_instance* instance = GrannyInstantiateModel(model);
  if (!instance) return;
  const granny_skeleton* skeleton = model->Skeleton;
  const int32_t bones = skeleton->BoneCount > 0 ? skeleton->BoneCount : 0;
  granny_local_pose* local = GrannyNewLocalPose(bones);
  granny_world_pose* world = GrannyNewWorldPose(bones);
  for (int a = 0; a < Capped(info->AnimationCount, kMaxItems); ++a) {
    granny_control* control = GrannyPlayControlledAnimation(0, info->Animations[a], instance);
    if (!control) continue;
    GrannySetControlLoopCount(control, a % 3 - 1);
    GrannySetControlSpeed(control, a % 2 ? -1.5f : 1.0f);
    GrannySetControlEaseIn(control, a % 2);
    GrannySetControlEaseInCurve(control, 0, 0.5f, 0, 0, 1, 1);
  }
  float placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (float clock : {0.0f, 0.37f, 2.9f, -1.25f}) {
    GrannySetModelClock(instance, clock);
    GrannySampleModelAnimationsAccelerated(instance, bones, nullptr, local, world);
    GrannyUpdateModelMatrix(instance, 0.1f, placement, placement, clock < 0);
  }

  // Skinned meshes deform every frame, long after the build freed the other sections.
  for (int32_t i = 0; i < Capped(model->MeshBindingCount, kMaxItems); ++i) {
    const granny_mesh* mesh = model->MeshBindings[i].Mesh;
    if (!mesh) continue;
    granny_mesh_binding* binding = GrannyNewMeshBinding(mesh, skeleton, skeleton);
    const int32_t vertices = GrannyGetMeshVertexCount(mesh);
    if (!GrannyMeshIsRigid(mesh) && vertices > 0 && vertices <= kMaxElements) {
      granny_mesh_deformer* deformer = GrannyNewMeshDeformer(
          GrannyGetMeshVertexType(mesh), GrannyPNT332VertexType, GrannyDeformPositionNormal);
      std::vector<float> out(static_cast<size_t>(vertices) * 8);
      GrannyDeformVertices(deformer, GrannyGetMeshBindingToBoneIndices(binding),
                           GrannyGetWorldPoseComposite4x4Array(world), vertices, GrannyGetMeshVertices(mesh),
                           out.data());
      GrannyFreeMeshDeformer(deformer);
    }
    GrannyFreeMeshBinding(binding);
  }
  GrannyFreeCompletedModelControls(instance);
  GrannyFreeModelInstance(instance);
  GrannyFreeLocalPose(local);
  GrannyFreeWorldPose(world);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  const std::vector<uint8_t> image(data, data + size);
  granny_file* file = GrannyReadEntireFileFromMemory(static_cast<int32_t>(size), image.data());
  if (!file) return 0;
  const granny_file_info* info = GrannyGetFileInfo(file);
  for (int i = 0; i < Capped(info->ModelCount, kMaxItems); ++i) {
    const granny_model* model = info->Models[i];
    if (!model) continue;
    for (int32_t m = 0; m < Capped(model->MeshBindingCount, kMaxItems); ++m) {
      if (const granny_mesh* mesh = model->MeshBindings[m].Mesh) CopyMesh(mesh);
    }
  }
  for (int section : {1, 2, 4, 5}) GrannyFreeFileSection(file, section);
  for (int i = 0; i < Capped(info->ModelCount, kMaxItems); ++i) {
    if (const granny_model* model = info->Models[i]) AnimateModel(model, info);
  }
  GrannyFreeFile(file);
  return 0;
}
