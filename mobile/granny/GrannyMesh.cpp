// Read-only mesh accessors, index and vertex copies, and material textures by usage.
#include <cstring>

#include "GrannyDataType.h"
#include "GrannyFileWalk.h"
#include "GrannyRuntime.h"
#include "granny.h"

using namespace ZibarGranny;

namespace {

// Capacity of the plan array that GrannyCopyMeshVertices keeps on the stack; the same number is
// passed to BuildVertexCopyPlan as its limit.
constexpr int kMeshCopyPlanSize = 64;

// Lets the accessors below treat a null mesh and a mesh without a topology as one case.
const granny_topology* TopologyOf(const granny_mesh* mesh) {
  return mesh ? mesh->PrimaryTopology : nullptr;
}

// Decides which index array is used. GrannyGetMeshIndexCount and GrannyCopyMeshIndices both ask
// here, so a buffer sized from the count fits what the copy writes. A positive Index16Count with a
// null Indices16 falls back to the other array.
bool HasIndices16(const granny_topology* topology) {
  return topology->Index16Count > 0 && topology->Indices16;
}

// Which usage names supply which texture kind; a name may supply two.
struct SUsage {
  granny_material_texture_type type;
  const char* name;
};

// Row order does not matter, because SuppliesTexture only asks whether a matching row exists.
// "BaseColor" has two rows and so answers for both ambient and diffuse.
const SUsage kUsages[] = {
    {GrannyAmbientColorTexture, "Ambient Color"},
    {GrannyAmbientColorTexture, "Umgebungsfarbe"},
    {GrannyAmbientColorTexture, "BaseColor"},
    {GrannyAmbientColorTexture, "ambience"},
    {GrannyAmbientColorTexture, "ambient"},
    {GrannyDiffuseColorTexture, "color"},
    {GrannyDiffuseColorTexture, "Diffuse Color"},
    {GrannyDiffuseColorTexture, "RenderMaterial"},
    {GrannyDiffuseColorTexture, "Streufarben"},
    {GrannyDiffuseColorTexture, "BaseColor"},
    {GrannyDiffuseColorTexture, "diffuse"},
    {GrannySpecularColorTexture, "specularColor"},
    {GrannySpecularColorTexture, "Specular Color"},
    {GrannySpecularColorTexture, "Specular Level"},
    {GrannySpecularColorTexture, "Glanzfarben"},
    {GrannySpecularColorTexture, "Specularity"},
    {GrannySpecularColorTexture, "specular"},
    {GrannySelfIlluminationTexture, "incandescence"},
    {GrannySelfIlluminationTexture, "Self-Illumination"},
    {GrannySelfIlluminationTexture, "Luminosity"},
    {GrannySelfIlluminationTexture, "radiance"},
    {GrannyOpacityTexture, "Opacity"},
    {GrannyOpacityTexture, "Transparency"},
    {GrannyBumpTexture, "normalCamera"},
    {GrannyBumpTexture, "Bump"},
    {GrannyBumpTexture, "Relief"},
    {GrannyBumpTexture, "3D-Verschiebung"},
    {GrannyBumpTexture, "normspec"},
    {GrannyReflectionTexture, "Reflection"},
    {GrannyReflectionTexture, "Reflexion"},
    {GrannyReflectionTexture, "ReflectionImage"},
    {GrannyReflectionTexture, "reflectivity"},
    {GrannyRefractionTexture, "Refraction"},
    {GrannyRefractionTexture, "Refraktion"},
    {GrannyRefractionTexture, "RefractionImage"},
    {GrannyRefractionTexture, "index_of_refraction"},
    {GrannyDisplacementTexture, "Displacement"},
};

// A texture type without a row in kUsages matches no usage name, so a search for it finds nothing.
bool SuppliesTexture(const char* usage, granny_material_texture_type type) {
  for (const SUsage& row : kUsages) {
    if (row.type == type && EqualsNoCase(row.name, usage)) return true;
  }
  return false;
}

// Depth first through the maps; `depth` is 1 for the material a map names directly.
granny_texture* FindAnyTexture(const granny_material* material, int depth) {
  if (!material) return nullptr;
  // The material's own texture wins over its maps. It is tested before the depth limit, so a
  // material at depth 16 can still supply a texture although its maps are not followed.
  if (material->Texture) return material->Texture;
  // Keeps the search within the levels that WalkFile has checked, and also ends it when materials
  // refer back to each other.
  if (depth >= kMaxMapSearchDepth) return nullptr;
  const granny_material_map* maps = material->Maps;
  for (int i = 0; i < material->MapCount && maps; ++i) {
    // The usage of these inner maps is not looked at: the first texture found in map order is
    // taken.
    if (granny_texture* texture = FindAnyTexture(maps[i].Material, depth + 1)) return texture;
  }
  return nullptr;
}

}  // namespace

// Zero or one bone binding counts as rigid, and so does a null mesh; two or more bindings do not.
bool GrannyMeshIsRigid(const granny_mesh* mesh) {
  return !mesh || mesh->BoneBindingCount < 2;
}

int32_t GrannyGetMeshVertexCount(const granny_mesh* mesh) {
  return mesh && mesh->PrimaryVertexData ? mesh->PrimaryVertexData->VertexCount : 0;
}

granny_data_type_definition* GrannyGetMeshVertexType(const granny_mesh* mesh) {
  return mesh && mesh->PrimaryVertexData ? mesh->PrimaryVertexData->VertexType : nullptr;
}

void* GrannyGetMeshVertices(const granny_mesh* mesh) {
  return mesh && mesh->PrimaryVertexData ? mesh->PrimaryVertexData->Vertices : nullptr;
}

// The number of indices, not bytes: a caller of GrannyCopyMeshIndices needs this count times
// bytesPerIndex bytes.
int32_t GrannyGetMeshIndexCount(const granny_mesh* mesh) {
  const granny_topology* topology = TopologyOf(mesh);
  if (!topology) return 0;
  return HasIndices16(topology) ? topology->Index16Count : topology->IndexCount;
}

int32_t GrannyGetMeshTriangleGroupCount(const granny_mesh* mesh) {
  const granny_topology* topology = TopologyOf(mesh);
  return topology ? topology->GroupCount : 0;
}

granny_triangle_group* GrannyGetMeshTriangleGroups(const granny_mesh* mesh) {
  const granny_topology* topology = TopologyOf(mesh);
  return topology ? topology->Groups : nullptr;
}

// Copies the indices one by one, widening or narrowing each to bytesPerIndex. A width other than
// 1, 2 or 4 leaves the destination untouched.
void GrannyCopyMeshIndices(const granny_mesh* mesh, int32_t bytesPerIndex, void* destination) {
  const granny_topology* topology = TopologyOf(mesh);
  if (!topology || !destination || (bytesPerIndex != 4 && bytesPerIndex != 2 && bytesPerIndex != 1)) return;
  const bool narrow = HasIndices16(topology);
  const int32_t count = narrow ? topology->Index16Count : topology->IndexCount;
  if (!narrow && !topology->Indices) return;
  uint8_t* to = static_cast<uint8_t*>(destination);
  for (int32_t i = 0; i < count; ++i) {
    // Both source arrays go through one 32-bit value, so the width of the source and that of the
    // destination are independent.
    const uint32_t index = narrow ? topology->Indices16[i] : topology->Indices[i];
    // Narrower widths keep the low bits.
    if (bytesPerIndex == 4) {
      std::memcpy(to + i * 4, &index, 4);
    } else if (bytesPerIndex == 2) {
      // Index 70000 becomes 4464 here (70000 - 65536), so two bytes suit only meshes whose indices
      // stay below 65536.
      const uint16_t low = static_cast<uint16_t>(index);
      std::memcpy(to + i * 2, &low, 2);
    } else {
      // With one byte, index 300 becomes 44.
      to[i] = static_cast<uint8_t>(index);
    }
  }
}

// Converts vertices from the mesh's own layout to the caller's. The plan is built once from the
// two type definitions and then run for each vertex, so the layouts are not compared again per
// vertex. The destination must hold the vertex count times the size of one object of the requested
// layout.
void GrannyCopyMeshVertices(const granny_mesh* mesh, const granny_data_type_definition* layout,
                            void* destination) {
  const granny_data_type_definition* sourceType = GrannyGetMeshVertexType(mesh);
  const uint8_t* from = static_cast<const uint8_t*>(GrannyGetMeshVertices(mesh));
  const int32_t count = GrannyGetMeshVertexCount(mesh);
  // The three accessors answer null or 0 for a null mesh or missing vertex data, so this one test
  // covers those cases too.
  if (!destination || !layout || !sourceType || !from || count <= 0) return;
  SVertexCopyOp plan[kMeshCopyPlanSize];
  const int steps = BuildVertexCopyPlan(sourceType, layout, plan, kMeshCopyPlanSize, nullptr, 0);
  const int sourceStride = GetObjectSize(sourceType), destinationStride = GetObjectSize(layout);
  uint8_t* to = static_cast<uint8_t*>(destination);
  // The offsets are multiplied as size_t because an int product could overflow: 70 million
  // vertices of 32 bytes make 2.24 billion, above the int limit of 2,147,483,647.
  for (int32_t i = 0; i < count; ++i)
    RunVertexCopyPlan(plan, steps, from + static_cast<size_t>(i) * sourceStride,
                      to + static_cast<size_t>(i) * destinationStride);
}

// Goes through the material's maps in order and searches below those whose usage supplies the
// type. The material's own Texture is not considered, only what its maps lead to.
granny_texture* GrannyGetMaterialTextureByType(const granny_material* material,
                                               granny_material_texture_type type) {
  if (!material || !material->Maps) return nullptr;
  for (int i = 0; i < material->MapCount; ++i) {
    const granny_material_map& map = material->Maps[i];
    if (!map.Usage || !SuppliesTexture(map.Usage, type)) continue;
    // A matching map without a texture below it does not end the search; a later map with a
    // fitting usage may still supply one.
    if (granny_texture* texture = FindAnyTexture(map.Material, 1)) return texture;
  }
  return nullptr;
}
