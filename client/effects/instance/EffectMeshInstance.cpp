/*
 * Plays and draws one mesh element of an effect. Setting the data pointer fetches the mesh
 * resource and builds one texture animation for each of its meshes; OnUpdate then advances the
 * shared mesh frame and the texture frames, and OnRender draws the current frame of each mesh.
 * Entry i of the texture list belongs to mesh i throughout. Without a usable mesh resource the
 * list stays empty, which makes both OnUpdate and OnRender stop early.
 */
#include "EffectMeshInstance.h"

#include <algorithm>
#include <cmath>

#include "EffectHelpers.h"
#include "GraphicBase.h"
#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "GraphicTexture.h"
#include "Pool.h"
#include "ResourceManager.h"
#include "StateManager.h"

namespace {

CDynamicPool<CEffectMeshInstance> g_effectMeshInstancePool;

}  // namespace

CEffectMeshInstance* CEffectMeshInstance::New() {
  return g_effectMeshInstancePool.Alloc();
}

void CEffectMeshInstance::Delete(CEffectMeshInstance* instance) {
  if (!instance) return;
  // Clean-up comes before the slot is freed, because the pool may hand the slot out again.
  instance->Destroy();
  g_effectMeshInstancePool.Free(instance);
}

void CEffectMeshInstance::DestroySystem() {
  g_effectMeshInstancePool.Destroy();
}

size_t CEffectMeshInstance::GetPoolSlotCount() {
  return g_effectMeshInstancePool.GetSlotCount();
}

// Runs from the destructor and at the start of OnSetDataPointer, so it has to work on an instance
// that is already empty. The image lists can contain null entries, and these are passed to Delete
// as well.
void CEffectMeshInstance::OnDestroy() {
  for (STextureInstance& texture : m_TextureInstanceVector)
    for (CGraphicImageInstance* image : texture.TextureInstanceVector) CGraphicImageInstance::Delete(image);
  m_TextureInstanceVector.clear();
  m_roMesh.SetPointer(nullptr);
  m_pEffectMesh = nullptr;
}

void CEffectMeshInstance::OnSetDataPointer(CEffectElementBase* data) {
  // Releases the images and mesh of an earlier binding, so an instance can be given new data
  // directly.
  OnDestroy();
  m_pMeshScript = static_cast<CEffectMeshScript*>(data);
  CResource* resource = CResourceManager::Instance().GetResourcePointer(m_pMeshScript->GetMeshFileName());
  // The type is checked before the cast because the file name comes from the script and may name
  // another kind of resource. That case is handled like a missing file.
  m_pEffectMesh =
      resource && resource->IsType(CEffectMesh::Type()) ? static_cast<CEffectMesh*>(resource) : nullptr;
  if (!m_pEffectMesh) return;
  // The counted reference stands behind the raw m_pEffectMesh used for access; OnDestroy clears
  // the two together.
  m_roMesh.SetPointer(m_pEffectMesh);

  m_MeshFrameController.Clear();
  // A negative count would turn into a huge unsigned one: -1 would become 4294967295 frames.
  m_MeshFrameController.SetMaxFrame(static_cast<uint32_t>(std::max(0, m_pEffectMesh->GetFrameCount())));
  m_MeshFrameController.SetFrameTime(m_pMeshScript->GetMeshAnimationFrameDelay());
  m_MeshFrameController.SetLoopFlag(m_pMeshScript->isMeshAnimationLoop());
  m_MeshFrameController.SetLoopCount(m_pMeshScript->GetMeshAnimationLoopCount());
  m_MeshFrameController.SetStartFrame(0);

  m_TextureInstanceVector.resize(m_pEffectMesh->GetMeshCount());
  for (uint32_t i = 0; i < m_TextureInstanceVector.size(); ++i) {
    CEffectMeshScript::SMeshData* element;
    std::vector<CGraphicImage*>* textures = m_pEffectMesh->GetTextureVectorPointer(i);
    // Skipping leaves an entry without images in place, so the later entries still line up with
    // their meshes.
    if (!m_pMeshScript->GetMeshDataPointer(i, &element) || !textures) continue;
    STextureInstance& instance = m_TextureInstanceVector[i];
    instance.TextureFrameController.Clear();
    instance.TextureFrameController.SetMaxFrame(static_cast<uint32_t>(textures->size()));
    instance.TextureFrameController.SetFrameTime(element->fTextureAnimationFrameDelay);
    instance.TextureFrameController.SetLoopFlag(element->bTextureAnimationLoopEnable);
    instance.TextureFrameController.SetStartFrame(element->dwTextureAnimationStartFrame);
    for (CGraphicImage* image : *textures) {
      // A texture no image kind serves keeps its frame but draws with what stage 0 holds.
      CGraphicImageInstance* imageInstance = nullptr;
      if (image) {
        imageInstance = CGraphicImageInstance::New();
        imageInstance->SetImagePointer(image);
      }
      instance.TextureInstanceVector.push_back(imageInstance);
    }
  }
}

// True while at least one mesh has a texture animation active at this mesh frame; an empty list
// gives false.
bool CEffectMeshInstance::isActiveTexture(uint32_t frame) const {
  for (const STextureInstance& texture : m_TextureInstanceVector)
    if (texture.TextureFrameController.isActive(frame)) return true;
  return false;
}

// Returns false once nothing is left to play. The tests look at the state before the step, so the
// call that reaches the end still returns true and the next one reports it.
bool CEffectMeshInstance::OnUpdate(float elapsed) {
  if (!isActive()) return false;
  if (!m_MeshFrameController.isActive()) return false;
  if (m_TextureInstanceVector.empty()) return false;
  if (!isActiveTexture(m_MeshFrameController.GetCurrentFrame())) return false;
  m_MeshFrameController.Update(elapsed);
  // Read again after the step, so the textures are judged against the new mesh frame.
  const uint32_t frame = m_MeshFrameController.GetCurrentFrame();
  for (STextureInstance& texture : m_TextureInstanceVector)
    if (texture.TextureFrameController.isActive(frame)) texture.TextureFrameController.Update(elapsed);
  return true;
}

// Supplies the orientation only: OnRender overwrites the translation, including what the inverse
// view brings in. Types without a case get the identity.
void CEffectMeshInstance::BillboardMatrix(uint32_t mesh, D3DXMATRIX& matrix) const {
  D3DXMatrixIdentity(&matrix);
  switch (m_pMeshScript->GetBillboardType(mesh)) {
    case 1: {
      D3DXMATRIX inverseView, rotation;
      D3DXMatrixInverse(&inverseView, nullptr, &CGraphicBase::GetViewMatrix());
      // The angle is 90 radians, as the effect tools have always drawn it.
      D3DXMatrixRotationX(&rotation, 90.0f);
      // The X rotation applies first, then the camera's orientation. As 90 radians is 14 full
      // turns plus about 2.035, the tilt comes to roughly 116.6 degrees.
      matrix = rotation * inverseView;
      break;
    }
    case 2: {
      D3DXMATRIX inverseView;
      D3DXMatrixInverse(&inverseView, nullptr, &CGraphicBase::GetViewMatrix());
      // Only the X and Y parts follow the camera; the third row and column stay those of the
      // identity, so the mesh's Z axis keeps its direction.
      matrix._11 = inverseView._11;
      matrix._12 = inverseView._12;
      matrix._21 = inverseView._21;
      matrix._22 = inverseView._22;
      break;
    }
    case 3: {
      const float elapsed = NerimEffect_ElapsedSecond();
      D3DXVECTOR3 now, before;
      m_pMeshScript->GetPosition(m_fLocalTime, now);
      m_pMeshScript->GetPosition(m_fLocalTime - elapsed, before);
      D3DXVECTOR3 d = now - before;
      // Below a step of about 0.032 units (the square root of 0.001) the direction is unreliable,
      // so the mesh keeps the identity orientation.
      if (D3DXVec3LengthSq(&d) <= 0.001f) break;
      D3DXVec3Normalize(&d, &d);
      D3DXQUATERNION q;
      // The rotation sought takes the mesh's -Y axis to the direction of travel, so moving along
      // -Y needs none.
      if (d == D3DXVECTOR3(0.0f, -1.0f, 0.0f)) break;
      if (d == D3DXVECTOR3(0.0f, 1.0f, 0.0f)) {
        // For +Y the general formula would divide by zero, as s is 0; a half turn about Z does the
        // job.
        q = D3DXQUATERNION(0.0f, 0.0f, 1.0f, 0.0f);
      } else {
        // Half-angle form of the shortest rotation. For d = (1, 0, 0), s is about 1.414 and q is
        // (0, 0, 0.707, 0.707): a quarter turn about Z, which takes -Y to +X.
        const float s = std::sqrt(2.0f * (1.0f - d.y));
        q = D3DXQUATERNION(-d.z / s, 0.0f, d.x / s, s / 2.0f);
      }
      D3DXMatrixRotationQuaternion(&matrix, &q);
      break;
    }
    default:
      break;
  }
}

void CEffectMeshInstance::OnRender() {
  if (!isActive() || !m_MeshFrameController.isActive()) return;
  const uint32_t frame = m_MeshFrameController.GetCurrentFrame();
  if (!isActiveTexture(frame) || !m_pEffectMesh || m_pEffectMesh->GetMeshCount() == 0) return;
  CStateManager& states = CStateManager::Instance();

  for (uint32_t j = 0; j < m_pEffectMesh->GetMeshCount() && j < m_TextureInstanceVector.size(); ++j) {
    const STextureInstance& texture = m_TextureInstanceVector[j];
    if (!texture.TextureFrameController.isActive(frame)) continue;
    CEffectMesh::SEffectMeshData* mesh = m_pEffectMesh->GetMeshDataPointer(j);

    D3DXMATRIX world;
    BillboardMatrix(j, world);
    // Set either way for each mesh, because the state left by the previous mesh would otherwise
    // carry over.
    if (m_pMeshScript->isBlendingEnable(j)) {
      states.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      states.SetRenderState(D3DRS_SRCBLEND, m_pMeshScript->GetBlendingSrcType(j));
      states.SetRenderState(D3DRS_DESTBLEND, m_pMeshScript->GetBlendingDestType(j));
    } else {
      states.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    D3DXVECTOR3 position;
    m_pMeshScript->GetPosition(m_fLocalTime, position);
    world._41 = position.x;
    world._42 = position.y;
    world._43 = position.z;
    // Multiplied last, so the scripted position is relative to the effect and moves and turns with
    // it.
    if (m_pLocalMatrix) world = world * *m_pLocalMatrix;
    states.SetTransform(D3DTS_WORLD, &world);

    uint8_t colorOperation;
    if (m_pMeshScript->GetColorOperationType(j, &colorOperation))
      states.SetTextureStageState(0, D3DTSS_COLOROP, colorOperation);

    // The frame comes from the mesh-wide controller, so it is checked against this mesh's own list
    // before use.
    const bool hasFrame = frame < mesh->EffectFrameDataVector.size();
    D3DXCOLOR colour(1.0f, 1.0f, 1.0f, 1.0f);
    m_pMeshScript->GetColorFactor(j, &colour);
    TTimeEventTableFloat* alphaKeys;
    float alpha = 1.0f;
    if (m_pMeshScript->GetTimeTableAlphaPointer(j, &alphaKeys) && !alphaKeys->empty())
      alpha = GetTimeEventBlendValue(m_fLocalTime, *alphaKeys);
    if (hasFrame) alpha *= mesh->EffectFrameDataVector[frame].fVisibility;
    // Replaces the alpha of the colour factor. A scripted alpha of 0.5 with a frame visibility of
    // 0.4 gives 0.2.
    colour.a = alpha;
    states.SetRenderState(D3DRS_TEXTUREFACTOR, NerimEffect_PackColor(colour));

    const uint32_t textureFrame = texture.TextureFrameController.GetCurrentFrame();
    if (textureFrame < texture.TextureInstanceVector.size() && texture.TextureInstanceVector[textureFrame]) {
      IDirect3DTexture9* d3dTexture =
          texture.TextureInstanceVector[textureFrame]->GetTextureReference().GetD3DTexture();
      if (d3dTexture) states.SetTexture(0, d3dTexture);
    }

    // Position and one texture coordinate set, with no vertex colour; this must agree with the
    // layout of SPTVertex, whose size is the stride below.
    states.SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    // A mesh file without frames draws nothing.
    if (!hasFrame) continue;
    const CEffectMesh::SEffectFrameData& vertexFrame = mesh->EffectFrameDataVector[frame];
    // Vertices are stored unindexed, three to a triangle, so dwIndexCount is the number read: 36
    // make 12 triangles. A shorter array would be read past its end.
    if (vertexFrame.dwIndexCount == 0 || vertexFrame.pVertices.size() < vertexFrame.dwIndexCount) continue;
    states.DrawPrimitiveUP(D3DPT_TRIANGLELIST, vertexFrame.dwIndexCount / 3, vertexFrame.pVertices.data(),
                           sizeof(SPTVertex));
  }
}
