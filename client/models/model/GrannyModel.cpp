#include "GrannyModel.h"

#include <climits>
#include <cstring>

#include "GrannyDataType.h"
#include "NerimTrace.h"

namespace {

constexpr DWORD kStaticUsage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
// The members' union of a model whose meshes carry both texture coordinate sets.
constexpr uint32_t kPNT2Members = D3DFVF_XYZ | D3DFVF_NORMAL | 0x100 | 0x200;
// The buffer formats of the two static layouts: position, normal and one (32 bytes) or two (40
// bytes) texture coordinate sets. As a buffer format the members' union 0x312 would count three
// sets, 48 bytes a vertex.
constexpr DWORD kPNTBufferFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
constexpr DWORD kPNT2BufferFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2;

uint32_t LayoutFormat(const granny_data_type_definition* layout) {
  struct SBit {
    const char* name;
    uint32_t bit;
  };
  static const SBit kBits[] = {
      {"Position", D3DFVF_XYZ},
      {"Normal", D3DFVF_NORMAL},
      {"TextureCoordinates0", 0x100},
      {"TextureCoordinates1", 0x200},
  };
  uint32_t format = 0;
  for (const granny_data_type_definition* member = layout; member && member->Type != GrannyEndMember;
       ++member) {
    const char* name = member->Name;
    if (!name || !*name) continue;
    for (const SBit& bit : kBits)
      if (std::strcmp(name, bit.name) == 0) format |= bit.bit;
  }
  return format;
}

}  // namespace

CGrannyModel::CGrannyModel() = default;

CGrannyModel::~CGrannyModel() {
  Destroy();
}

void CGrannyModel::Destroy() {
  m_kMtrlPal.Clear();
  m_meshes.clear();
  m_pntVertexBuffer.Destroy();
  m_idxBuffer.Destroy();
  for (auto& byMesh : m_meshNodeLists)
    for (TMeshNodeList& list : byMesh) list.clear();
  m_pgrnModel = nullptr;
  m_deformVertexCount = m_rigidVertexCount = m_vertexCount = m_idxCount = 0;
  m_canDeformPNVertices = false;
  m_bHaveBlendThing = false;
  m_dwFvF = 0;
}

int CGrannyModel::GetMeshCount() const {
  return m_pgrnModel ? m_pgrnModel->MeshBindingCount : 0;
}

int CGrannyModel::GetStaticVertexSize() const {
  return m_dwFvF == kPNT2Members ? 40 : 32;
}

bool CGrannyModel::CreateFromGrannyModelPointer(granny_model* model) {
  m_pgrnModel = model;
  // A model that failed is left empty: its meshes would not match its Granny model's.
  if (!__LoadMeshes() || (m_rigidVertexCount > 0 && !__LoadVertices()) ||
      (m_idxCount > 0 && !__LoadIndices())) {
    Destroy();
    return false;
  }
  // Instances release their references; the model resource destroys the model itself.
  AddReference();
  return true;
}

bool CGrannyModel::__LoadMeshes() {
  static const char* const kInvalidModel = "[GR2_LOAD] Invalid model, mesh bindings or skeleton";
  if (!m_pgrnModel || m_pgrnModel->MeshBindingCount < 0) {
    TraceError("%s", kInvalidModel);
    return false;
  }
  const int meshCount = m_pgrnModel->MeshBindingCount;
  if (meshCount == 0) return true;
  // Mesh bindings fall back to bone 0 for a bone they do not find: the skeleton needs one.
  granny_skeleton* skeleton = m_pgrnModel->Skeleton;
  if (!m_pgrnModel->MeshBindings || !skeleton || skeleton->BoneCount < 1 || !skeleton->Bones) {
    TraceError("%s", kInvalidModel);
    return false;
  }

  m_meshes.clear();
  m_dwFvF = 0;
  int64_t rigid = 0, deform = 0, indices = 0;
  const granny_model_mesh_binding* bindings = m_pgrnModel->MeshBindings;
  for (int i = 0; i < meshCount; ++i) {
    granny_mesh* mesh = bindings[i].Mesh;
    const granny_vertex_data* data = mesh ? mesh->PrimaryVertexData : nullptr;
    // A vertex type that holds nothing leaves the count unbacked by any bytes of the file: the
    // buffers are sized from the count.
    if (!data || data->VertexCount < 0 ||
        (data->VertexCount > 0 && (!data->VertexType || ZibarGranny::GetObjectSize(data->VertexType) <= 0))) {
      TraceError("[GR2_LOAD] Mesh %d: missing mesh/PrimaryVertexData/VertexType", i);
      return false;
    }
    const bool isRigid = GrannyMeshIsRigid(mesh);
    const int64_t vertexCount = data->VertexCount;
    const int64_t indexCount = GrannyGetMeshIndexCount(mesh);
    if ((isRigid ? rigid : deform) + vertexCount > INT_MAX || indices + indexCount > INT_MAX ||
        rigid + deform + vertexCount > INT_MAX) {
      TraceError("[GR2_LOAD] Mesh %d: more vertices or indices than a model holds", i);
      return false;
    }

    auto prepared = std::make_unique<CGrannyMesh>();
    const int vertexBase = static_cast<int>(isRigid ? rigid : deform);
    if (!prepared->CreateFromGrannyMeshPointer(skeleton, mesh, vertexBase, static_cast<int>(indices),
                                               m_kMtrlPal))
      return false;
    if (!isRigid) m_canDeformPNVertices = true;
    if (prepared->IsBlend()) m_bHaveBlendThing = true;
    (isRigid ? rigid : deform) += vertexCount;
    indices += indexCount;
    m_dwFvF |= LayoutFormat(data->VertexType);
    m_meshes.push_back(std::move(prepared));
  }
  m_rigidVertexCount = static_cast<int>(rigid);
  m_deformVertexCount = static_cast<int>(deform);
  m_vertexCount = static_cast<int>(rigid + deform);
  m_idxCount = static_cast<int>(indices);

  // Each node went to the front of its list: the lists run from the last mesh to the first.
  for (int i = meshCount - 1; i >= 0; --i) {
    const CGrannyMesh* mesh = m_meshes[i].get();
    for (int material = 0; material < CGrannyMaterial::TYPE_MAX_NUM; ++material)
      if (!mesh->GetTriGroupNodeList(material).empty())
        m_meshNodeLists[mesh->GetType()][material].push_back({i, mesh});
  }

  if (m_dwFvF == kPNT2Members)
    for (auto& mesh : m_meshes) mesh->SetPNT2Mesh();
  return true;
}

// The buffer is sized by its format: it takes that of the layout written into it (32 or 40 bytes a
// vertex), not the meshes' union, which is smaller for a model without normals.
bool CGrannyModel::__LoadVertices() {
  const DWORD format = GetStaticVertexSize() == 40 ? kPNT2BufferFormat : kPNTBufferFormat;
  if (!m_pntVertexBuffer.Create(m_rigidVertexCount, format, kStaticUsage, D3DPOOL_DEFAULT)) return false;
  void* vertices = nullptr;
  if (!m_pntVertexBuffer.Lock(&vertices)) return false;
  for (auto& mesh : m_meshes) mesh->NEW_LoadVertices(vertices);
  m_pntVertexBuffer.Unlock();
  return true;
}

bool CGrannyModel::__LoadIndices() {
  if (!m_idxBuffer.Create(m_idxCount, D3DFMT_INDEX16)) return false;
  void* indices = nullptr;
  if (!m_idxBuffer.Lock(&indices)) return false;
  for (auto& mesh : m_meshes) mesh->LoadIndices(indices);
  m_idxBuffer.Unlock();
  return true;
}

bool CGrannyModel::CreateDeviceObjects() {
  if (m_rigidVertexCount > 0 && !m_pntVertexBuffer.CreateDeviceObjects()) return false;
  if (m_idxCount > 0 && !m_idxBuffer.CreateDeviceObjects()) return false;
  return true;
}

void CGrannyModel::DestroyDeviceObjects() {
  m_pntVertexBuffer.DestroyDeviceObjects();
  m_idxBuffer.DestroyDeviceObjects();
}

void CGrannyModel::DeformPNTVertices(void* destination, const float* matrices,
                                     const std::vector<granny_mesh_binding*>& bindings) const {
  for (size_t i = 0; i < m_meshes.size() && i < bindings.size(); ++i) {
    const CGrannyMesh& mesh = *m_meshes[i];
    if (mesh.CanDeformPNTVertices()) mesh.DeformPNTVertices(destination, matrices, bindings[i]);
  }
}
