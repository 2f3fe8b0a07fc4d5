// The model instance's draw passes: skinned meshes from the deform buffer in use, then rigid meshes
// from the model's static buffer, each mesh through its list of triangle groups of one material
// type.
#include "GrannyModelInstance.h"
#include "StateManager.h"

namespace {

constexpr UINT kPNTStride = 32;

}  // namespace

bool CGrannyModelInstance::__SetStream(IDirect3DVertexBuffer9* buffer, UINT stride) {
  if (!buffer) return false;
  CStateManager::Instance().SetStreamSource(0, buffer, stride);
  return true;
}

// A shared deform buffer smaller than the model is not drawn from: its draws would read past it.
static IDirect3DVertexBuffer9* DeformStream(const CGraphicVertexBuffer* buffer, const CGrannyModel& model) {
  if (!buffer || buffer->GetVertexCount() < static_cast<unsigned>(model.GetDeformVertexCount()))
    return nullptr;
  return buffer->GetD3DVertexBuffer();
}

// The static buffer holds rigid vertices in the layout they were written in (40 bytes for models
// with two texture coordinate sets), so that is its stride.
void CGrannyModelInstance::RenderWithOneTexture() {
  if (IsEmpty()) return;
  CStateManager::Instance().SetVertexDeclaration(ms_pntVS);
  if (__SetStream(DeformStream(GetDeformBuffer(), *m_pModel), kPNTStride))
    RenderMeshNodeListWithOneTexture(CGrannyMesh::TYPE_DEFORM, CGrannyMaterial::TYPE_DIFFUSE_PNT);
  if (__SetStream(m_pModel->GetPNTD3DVertexBuffer(), m_pModel->GetStaticVertexSize()))
    RenderMeshNodeListWithOneTexture(CGrannyMesh::TYPE_RIGID, CGrannyMaterial::TYPE_DIFFUSE_PNT);
}

void CGrannyModelInstance::BlendRenderWithOneTexture() {
  if (IsEmpty()) return;
  CStateManager::Instance().SetVertexDeclaration(ms_pntVS);
  if (__SetStream(DeformStream(GetDeformBuffer(), *m_pModel), kPNTStride))
    RenderMeshNodeListWithOneTexture(CGrannyMesh::TYPE_DEFORM, CGrannyMaterial::TYPE_BLEND_PNT);
  if (__SetStream(m_pModel->GetPNTD3DVertexBuffer(), m_pModel->GetStaticVertexSize()))
    RenderMeshNodeListWithOneTexture(CGrannyMesh::TYPE_RIGID, CGrannyMaterial::TYPE_BLEND_PNT);
}

void CGrannyModelInstance::RenderWithoutTexture() {
  if (IsEmpty()) return;
  CStateManager& state = CStateManager::Instance();
  state.SetVertexDeclaration(ms_pntVS);
  state.SetTexture(0, nullptr);
  state.SetTexture(1, nullptr);
  if (__SetStream(DeformStream(GetDeformBuffer(), *m_pModel), kPNTStride)) {
    RenderMeshNodeListWithoutTexture(CGrannyMesh::TYPE_DEFORM, CGrannyMaterial::TYPE_DIFFUSE_PNT);
    RenderMeshNodeListWithoutTexture(CGrannyMesh::TYPE_DEFORM, CGrannyMaterial::TYPE_BLEND_PNT);
  }
  if (__SetStream(m_pModel->GetPNTD3DVertexBuffer(), m_pModel->GetStaticVertexSize())) {
    RenderMeshNodeListWithoutTexture(CGrannyMesh::TYPE_RIGID, CGrannyMaterial::TYPE_DIFFUSE_PNT);
    RenderMeshNodeListWithoutTexture(CGrannyMesh::TYPE_RIGID, CGrannyMaterial::TYPE_BLEND_PNT);
  }
}

namespace {

// Walks the meshes of one list: indices and world transform per mesh, then `draw` per triangle
// group of that material type.
template <typename TDraw>
void ForEachGroup(const CGrannyModel& model, const std::vector<D3DXMATRIX>& meshMatrices,
                  CGrannyMesh::EType meshType, CGrannyMaterial::EType materialType, TDraw draw) {
  CStateManager& state = CStateManager::Instance();
  IDirect3DIndexBuffer9* indices = model.GetD3DIndexBuffer();
  for (const CGrannyModel::SMeshNode& node : model.GetMeshNodeList(meshType, materialType)) {
    const CGrannyMesh& mesh = *node.pMesh;
    const int base = mesh.GetVertexBasePosition();
    const UINT vertexCount = static_cast<UINT>(mesh.GetVertexCount());
    state.SetIndices(indices, static_cast<UINT>(base));
    state.SetTransform(D3DTS_WORLD, &meshMatrices[node.iMesh]);
    for (const CGrannyMesh::STriGroupNode& group : mesh.GetTriGroupNodeList(materialType)) {
      if (group.triCount <= 0) continue;
      draw(group, [&] {
        CGraphicBase::ms_faceCount += static_cast<uint32_t>(group.triCount);
        state.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, 0, vertexCount, static_cast<UINT>(group.idxPos),
                                   static_cast<UINT>(group.triCount));
      });
    }
  }
}

}  // namespace

void CGrannyModelInstance::RenderMeshNodeListWithOneTexture(CGrannyMesh::EType meshType,
                                                            CGrannyMaterial::EType materialType) {
  if (IsEmpty()) return;
  ForEachGroup(*m_pModel, m_meshMatrices, meshType, materialType, [&](const auto& group, const auto& drawIt) {
    CGrannyMaterial& material = m_kMtrlPal.GetMaterialRef(group.mtrlIndex);
    material.ApplyRenderState();
    drawIt();
    material.RestoreRenderState();
  });
}

// The caller binds the buffer and the declaration (dungeon blocks use the 40-byte layout).
void CGrannyModelInstance::RenderMeshNodeListWithTwoTexture(CGrannyMesh::EType meshType,
                                                            CGrannyMaterial::EType materialType) {
  if (IsEmpty()) return;
  CStateManager& state = CStateManager::Instance();
  ForEachGroup(*m_pModel, m_meshMatrices, meshType, materialType, [&](const auto& group, const auto& drawIt) {
    const CGrannyMaterial& material = m_kMtrlPal.GetMaterialRef(group.mtrlIndex);
    state.SetTexture(0, material.GetD3DTexture(0));
    state.SetTexture(1, material.GetD3DTexture(1));
    drawIt();
  });
}

void CGrannyModelInstance::RenderMeshNodeListWithoutTexture(CGrannyMesh::EType meshType,
                                                            CGrannyMaterial::EType materialType) {
  if (IsEmpty()) return;
  ForEachGroup(*m_pModel, m_meshMatrices, meshType, materialType,
               [](const auto&, const auto& drawIt) { drawIt(); });
}
