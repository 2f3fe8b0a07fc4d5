/*
 * Binds a Granny mesh to a skeleton, sorts its triangle groups by material type and writes its
 * vertices and indices into buffers the caller supplies. CreateFromGrannyMeshPointer checks the
 * data, then builds the binding, a deformer if the mesh is not rigid, and the draw lists. Rigid
 * vertices are written by NEW_LoadVertices, the others by DeformPNTVertices. The vertex and index
 * bases given at creation place all later writes, so the buffer layout must be settled first.
 */
#include "GrannyMesh.h"

#include <algorithm>

#include "NerimTrace.h"

namespace {

// Eight floats for position, normal and one texture coordinate pair take 32 bytes; a second pair
// adds 8.
constexpr int kPNTVertexSize = 32;
constexpr int kPNT2VertexSize = 40;

const char* MeshName(const granny_mesh* mesh) {
  return mesh && mesh->Name ? mesh->Name : "";
}

}  // namespace

CGrannyMesh::~CGrannyMesh() {
  Destroy();
}

// Frees the binding and deformer but not the Granny mesh, which is only pointed to. The vertex
// type goes back to GrannyPNT332VertexType, so SetPNT2Mesh has to be called again before a new
// creation.
void CGrannyMesh::Destroy() {
  if (m_pgrnMeshDeformer) GrannyFreeMeshDeformer(m_pgrnMeshDeformer);
  if (m_pgrnMeshBinding) GrannyFreeMeshBinding(m_pgrnMeshBinding);
  m_pgrnMeshDeformer = nullptr;
  m_pgrnMeshBinding = nullptr;
  m_pgrnMesh = nullptr;
  m_pgrnMeshType = GrannyPNT332VertexType;
  m_mtrlIndexVector.clear();
  for (TTriGroupNodeList& list : m_triGroupLists) list.clear();
  m_vertexBasePos = 0;
  m_indexBasePos = 0;
  m_canDeformPNTVertex = false;
  m_isBlend = false;
}

int CGrannyMesh::GetVertexCount() const {
  return GrannyGetMeshVertexCount(m_pgrnMesh);
}

int CGrannyMesh::GetIndexCount() const {
  return GrannyGetMeshIndexCount(m_pgrnMesh);
}

int CGrannyMesh::GetStaticVertexSize() const {
  return m_pgrnMeshType == GrannyPNT3322VertexType ? kPNT2VertexSize : kPNTVertexSize;
}

// Call this before CreateFromGrannyMeshPointer: the deformer is built for the vertex type held at
// that moment.
void CGrannyMesh::SetPNT2Mesh() {
  m_pgrnMeshType = GrannyPNT3322VertexType;
}

bool CGrannyMesh::__CheckTopology() const {
  const int indexCount = GetIndexCount();
  const int groupCount = GrannyGetMeshTriangleGroupCount(m_pgrnMesh);
  const granny_triangle_group* groups = GrannyGetMeshTriangleGroups(m_pgrnMesh);
  for (int i = 0; groups && i < groupCount; ++i) {
    const int64_t first = groups[i].TriFirst, count = groups[i].TriCount;
    // The 64-bit sum cannot overflow on bad file values. With 30 indices, 2 triangles starting at
    // triangle 9 need (9 + 2) * 3 = 33, so the group is refused.
    if (first < 0 || count < 0 || (first + count) * 3 > indexCount) {
      TraceError("[GR2_LOAD] Mesh %s: triangle group %d passes its %d indices", MeshName(m_pgrnMesh), i,
                 indexCount);
      return false;
    }
  }
  if (indexCount <= 0) return true;
  // Every index is drawn from the mesh's own vertices.
  std::vector<uint32_t> indices(static_cast<size_t>(indexCount), 0);
  GrannyCopyMeshIndices(m_pgrnMesh, 4, indices.data());
  const int vertexCount = GetVertexCount();
  const uint32_t largest = *std::max_element(indices.begin(), indices.end());
  // Testing the count first keeps a negative one from turning into a huge unsigned limit.
  if (vertexCount <= 0 || largest >= static_cast<uint32_t>(vertexCount)) {
    TraceError("[GR2_LOAD] Mesh %s: index %u is not below its %d vertices", MeshName(m_pgrnMesh), largest,
               vertexCount);
    return false;
  }
  return true;
}

bool CGrannyMesh::CreateFromGrannyMeshPointer(granny_skeleton* skeleton, granny_mesh* mesh, int vertexBase,
                                              int indexBase, CGrannyMaterialPalette& palette) {
  const granny_vertex_data* vertexData = mesh ? mesh->PrimaryVertexData : nullptr;
  if (!skeleton || !mesh || !vertexData || vertexData->VertexCount < 0 ||
      (vertexData->VertexCount > 0 && !vertexData->VertexType) || mesh->BoneBindingCount < 0 ||
      mesh->MaterialBindingCount < 0 || (mesh->MaterialBindingCount > 0 && !mesh->MaterialBindings)) {
    TraceError("[GR2_LOAD] Invalid mesh data or bindings");
    return false;
  }

  m_pgrnMesh = mesh;
  m_vertexBasePos = vertexBase;
  m_indexBasePos = indexBase;
  // __CheckTopology reads m_pgrnMesh, so the mesh is stored first. A failure from here on leaves
  // the members set until Destroy.
  if (!__CheckTopology()) return false;

  m_pgrnMeshBinding = GrannyNewMeshBinding(mesh, skeleton, skeleton);
  if (!m_pgrnMeshBinding) {
    TraceError("[GR2_LOAD] GrannyNewMeshBinding failed");
    return false;
  }

  if (!GrannyMeshIsRigid(mesh)) {
    m_canDeformPNTVertex = true;
    m_pgrnMeshDeformer =
        GrannyNewMeshDeformer(GrannyGetMeshVertexType(mesh), m_pgrnMeshType, GrannyDeformPositionNormal);
    if (!m_pgrnMeshDeformer) {
      TraceError("[GR2_LOAD] GrannyNewMeshDeformer failed");
      return false;
    }
  }

  const int materialCount = mesh->MaterialBindingCount;
  const granny_material_binding* bindings = mesh->MaterialBindings;
  for (int i = 0; i < materialCount; ++i) {
    const int index = palette.RegisterMaterial(bindings[i].Material);
    m_mtrlIndexVector.push_back(index);
    if (palette.GetMaterialRef(index).GetType() == CGrannyMaterial::TYPE_BLEND_PNT) m_isBlend = true;
  }

  const int groupCount = GrannyGetMeshTriangleGroupCount(mesh);
  const granny_triangle_group* groups = GrannyGetMeshTriangleGroups(mesh);
  if (materialCount > 0 && groups) {
    for (int i = 0; i < groupCount; ++i) {
      const int32_t material = groups[i].MaterialIndex;
      // Palette entry 0 exists here, since a materialCount above 0 means at least one material was
      // registered.
      const int32_t entry = material >= 0 && material < materialCount ? m_mtrlIndexVector[material] : 0;
      // The start is an index position but the size is a triangle count: with indexBase 300 and
      // TriFirst 10 the node starts at 330.
      const STriGroupNode node = {indexBase + groups[i].TriFirst * 3, groups[i].TriCount, entry};
      m_triGroupLists[palette.GetMaterialRef(entry).GetType()].push_back(node);
    }
    // Each node went to the front of its list: the lists run from the last group to the first.
    for (TTriGroupNodeList& list : m_triGroupLists) std::reverse(list.begin(), list.end());
  }
  return true;
}

void CGrannyMesh::LoadIndices(void* destination) const {
  // Indices are written as 16-bit values, so base 300 starts at byte 600. They stay relative to
  // the mesh's own first vertex.
  GrannyCopyMeshIndices(m_pgrnMesh, 2, static_cast<uint8_t*>(destination) + m_indexBasePos * 2);
}

void CGrannyMesh::NEW_LoadVertices(void* destination) const {
  if (m_canDeformPNTVertex) return;
  GrannyCopyMeshVertices(
      m_pgrnMesh, m_pgrnMeshType,
      static_cast<uint8_t*>(destination) + static_cast<size_t>(m_vertexBasePos) * GetStaticVertexSize());
}

// Needs a non-rigid mesh, since only those get a deformer. The binding passed in, not the mesh's
// own, maps its bones to the matrices.
void CGrannyMesh::DeformPNTVertices(void* destination, const float* matrices,
                                    const granny_mesh_binding* binding) const {
  GrannyDeformVertices(
      m_pgrnMeshDeformer, GrannyGetMeshBindingToBoneIndices(binding), matrices, GetVertexCount(),
      GrannyGetMeshVertices(m_pgrnMesh),
      static_cast<uint8_t*>(destination) + static_cast<size_t>(m_vertexBasePos) * kPNTVertexSize);
}
