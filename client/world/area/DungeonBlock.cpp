/*
 * Loads a dungeon model as one instance per model, poses the instances under the block's world
 * matrix, and draws their rigid meshes in a two-texture pass and a shadow pass.
 * BuildBoundingSphere has to follow Load, which leaves the sphere at zero. Update has to run
 * before collision shapes are added, because they are placed by the world matrix. Both passes read
 * each model's own static buffer, while deformation goes to the buffer the instances share.
 */
#include "DungeonBlock.h"

#include <algorithm>

#include "AttributeInstance.h"
#include "GraphicThing.h"
#include "NerimTrace.h"
#include "ResourceManager.h"
#include "StateManager.h"
#include "StateSaver.h"

namespace DungeonBlockFile {

// The rigid meshes of a dungeon model are written with two texture coordinate sets.
constexpr UINT kStaticStride = 40;
constexpr unsigned kUpdateRate = 30;

void BindStaticBuffer(CGrannyModel* model, bool* bound) {
  IDirect3DVertexBuffer9* buffer = model ? model->GetPNTD3DVertexBuffer() : nullptr;
  *bound = buffer != nullptr;
  // The stride must match the declaration both passes set: position 12 bytes, normal 12 and two
  // coordinate pairs of 8 each make 40.
  if (buffer) CStateManager::Instance().SetStreamSource(0, buffer, kStaticStride);
}

}  // namespace DungeonBlockFile

// ---- the model instance's shadow pass

void CDungeonModelInstance::RenderDungeonBlockShadow() {
  // Leaving before the saver exists means an empty instance touches no device state.
  if (IsEmpty()) return;
  CStateManager& state = CStateManager::Instance();
  CStateSaver saved(state);
  state.SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
  saved.SaveTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  saved.SaveTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  saved.SaveTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  saved.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  saved.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
  // Zero times source plus frame times source: white leaves a pixel as it was, and a later stage
  // that brings the source to 0.5 halves it.
  saved.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_SRCCOLOR);

  state.SetVertexDeclaration(CGraphicBase::ms_pnt2VS);
  bool bound = false;
  DungeonBlockFile::BindStaticBuffer(GetModel(), &bound);
  if (bound) RenderMeshNodeListWithoutTexture(CGrannyMesh::TYPE_RIGID, CGrannyMaterial::TYPE_BLEND_PNT);
}

// ---- the block

CDungeonBlock::CDungeonBlock() = default;

CDungeonBlock::~CDungeonBlock() {
  __Destroy();
  // Destroyed after the instances, which were given its address in Load.
  m_kDeformableVertexBuffer.Destroy();
}

void CDungeonBlock::__Destroy() {
  // The instances go before the model they point at.
  for (CDungeonModelInstance* instance : m_ModelInstanceContainer) delete instance;
  m_ModelInstanceContainer.clear();
  if (m_pThing) {
    CGraphicThing* thing = m_pThing;
    m_pThing = nullptr;
    thing->Release();
  }
  m_v3Center = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_fRadius = 0.0f;
}

// The block is emptied first, so a failed load leaves no instances of the previous model behind.
bool CDungeonBlock::Load(const char* fileName) {
  __Destroy();

  CResource* resource =
      CResourceManager::ms_singleton ? CResourceManager::Instance().GetResourcePointer(fileName) : nullptr;
  // The type check makes the downcast valid. A missing or different resource leaves the pointer
  // null, which counts as zero models below.
  if (resource && resource->IsType(CGraphicThing::Type())) {
    m_pThing = static_cast<CGraphicThing*>(resource);
    m_pThing->AddReference();
  }
  const int modelCount = m_pThing ? m_pThing->GetModelCount() : 0;
  if (modelCount < 1) {
    TraceError("CDungeonBlock::Load(filename=%s) - model count is %d\n", fileName ? fileName : "",
               modelCount);
    return false;
  }

  // Every instance skins into the one buffer, one after the other: it must hold the largest model,
  // not merely the last one attached.
  int largest = 0;
  for (int i = 0; i < modelCount; ++i) {
    CGrannyModel* model = m_pThing->GetModelPointer(i);
    auto* instance = new CDungeonModelInstance;
    // The instance gets only the buffer's address here; the vertices are allocated after the loop,
    // once the largest count is known. Models of 300, 1200 and 500 vertices give a buffer of 1200.
    instance->SetMainModelPointer(model, &m_kDeformableVertexBuffer);
    m_ModelInstanceContainer.push_back(instance);
    largest = std::max(largest, model->GetVertexCount());
  }
  m_kDeformableVertexBuffer.Destroy();
  if (largest > 0)
    m_kDeformableVertexBuffer.Create(largest, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DUSAGE_DYNAMIC,
                                     D3DPOOL_DEFAULT);
  return true;
}

void CDungeonBlock::Update() {
  // The world matrix must be current before the loop, since each instance deforms by it.
  Transform();
  for (CDungeonModelInstance* instance : m_ModelInstanceContainer) {
    instance->Update(DungeonBlockFile::kUpdateRate);
    instance->UpdateLocalTime(0.0f);
    instance->Deform(&m_worldMatrix);
  }
}

void CDungeonBlock::Render() {
  CStateManager& state = CStateManager::Instance();
  for (CDungeonModelInstance* instance : m_ModelInstanceContainer) {
    if (instance->IsEmpty()) continue;
    state.SetVertexDeclaration(CGraphicBase::ms_pnt2VS);
    bool bound = false;
    DungeonBlockFile::BindStaticBuffer(instance->GetModel(), &bound);
    // A model without a static buffer is skipped, so it is not drawn from the stream the previous
    // instance bound.
    if (bound)
      instance->RenderMeshNodeListWithTwoTexture(CGrannyMesh::TYPE_RIGID, CGrannyMaterial::TYPE_BLEND_PNT);
  }
}

void CDungeonBlock::BuildBoundingSphere() {
  D3DXVECTOR3 minimum(0.0f, 0.0f, 0.0f), maximum(0.0f, 0.0f, 0.0f);
  // Each box starts afresh: the last instance's is the one kept.
  for (CDungeonModelInstance* instance : m_ModelInstanceContainer) instance->GetBoundBox(&minimum, &maximum);
  m_v3Center = (minimum + maximum) * 0.5f;
  const D3DXVECTOR3 diagonal = maximum - minimum;
  // A box from (0, 0, 0) to (600, 800, 0) has a diagonal of 1000, giving a radius of 500 + 150 =
  // 650 around (300, 400, 0).
  m_fRadius = D3DXVec3Length(&diagonal) * 0.5f + kBoundingSphereMargin;
}

bool CDungeonBlock::GetBoundingSphere(D3DXVECTOR3& centre, float& radius) {
  D3DXVec3TransformCoord(&centre, &m_v3Center, &m_worldMatrix);
  // Only the centre goes through the world matrix; the radius stays in model units, so scale in
  // the matrix does not change it.
  radius = m_fRadius;
  return true;
}

void CDungeonBlock::OnRenderShadow() {
  for (CDungeonModelInstance* instance : m_ModelInstanceContainer) instance->RenderDungeonBlockShadow();
}

void CDungeonBlock::OnUpdateCollisionData(const std::vector<CStaticCollisionData>* shapes) {
  if (!shapes) return;
  for (const CStaticCollisionData& shape : *shapes) AddCollision(&shape, &m_worldMatrix);
}

void CDungeonBlock::OnUpdateHeighInstance(CAttributeInstance* instance) {
  SetHeightInstance(instance);
}

bool CDungeonBlock::OnGetObjectHeight(float x, float y, float* height) {
  // Without a height instance the answer is false and the caller's height is left unwritten.
  return m_pHeightAttributeInstance && m_pHeightAttributeInstance->GetHeight(x, y, height);
}
