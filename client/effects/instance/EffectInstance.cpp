/*
 * Builds a running effect from its data, steps it and draws it. SetEffectDataPointer creates one
 * pooled instance per particle, mesh and light element, all reading the same global matrix.
 * OnUpdate advances them by the game time passed and decides whether the effect is still alive;
 * OnRender sets the shared blend states once around all the drawing. Clear returns the elements to
 * their pools and must come before the object takes new data.
 */
#include "EffectInstance.h"

#include "EffectHelpers.h"
#include "EffectManager.h"
#include "Pool.h"
#include "SoundEngine.h"
#include "StateManager.h"

namespace {

CDynamicPool<CEffectInstance> g_effectInstancePool;

}  // namespace

CEffectInstance::CEffectInstance() {
  D3DXMatrixIdentity(&m_matGlobal);
}

CEffectInstance::~CEffectInstance() {
  DeleteElements();
}

CEffectInstance* CEffectInstance::New() {
  return g_effectInstancePool.Alloc();
}

void CEffectInstance::Delete(CEffectInstance* instance) {
  if (!instance) return;
  // Clearing first gives the elements back to their own pools and leaves a blank object for the
  // next Alloc.
  instance->Clear();
  g_effectInstancePool.Free(instance);
}

void CEffectInstance::DestroySystem() {
  // The destructor of an effect instance hands its elements back to the three pools below, so this
  // pool goes before them.
  g_effectInstancePool.Destroy();
  CParticleSystemInstance::DestroySystem();
  CEffectMeshInstance::DestroySystem();
  CLightInstance::DestroySystem();
}

size_t CEffectInstance::GetPoolSlotCount() {
  return g_effectInstancePool.GetSlotCount();
}

void CEffectInstance::DeleteElements() {
  for (CParticleSystemInstance* instance : m_ParticleInstanceVector)
    CParticleSystemInstance::Delete(instance);
  m_ParticleInstanceVector.clear();
  for (CEffectMeshInstance* instance : m_MeshInstanceVector) CEffectMeshInstance::Delete(instance);
  m_MeshInstanceVector.clear();
  for (CLightInstance* instance : m_LightInstanceVector) CLightInstance::Delete(instance);
  m_LightInstanceVector.clear();
}

void CEffectInstance::Clear() {
  CGraphicObjectInstance::Clear();
  DeleteElements();
  m_isAlive = 0;
  m_dwFrame = 0;
  m_byOptionMask = 0;
  m_pkEftData = nullptr;
  m_pSoundInstanceVector = nullptr;
  m_fBoundingSphereRadius = 0.0f;
  m_v3BoundingSpherePosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_isPreview = 0;
  ReleaseAlwaysHidden();
  D3DXMatrixIdentity(&m_matGlobal);
}

// Expects non-null data and a cleared instance: the elements are appended, so a second call
// without Clear would double them.
void CEffectInstance::SetEffectDataPointer(CEffectData* data) {
  m_isAlive = 1;
  m_pkEftData = data;
  m_byOptionMask = CEffectManager::GetEffectOptionMask(data->GetFileName());
  // Starting from the current time keeps the first update from counting the time before this
  // effect existed.
  m_fLastTime = NerimEffect_GameSecond();
  m_fBoundingSphereRadius = data->GetBoundingSphereRadius();
  m_v3BoundingSpherePosition = data->GetBoundingSpherePosition();
  // Radius and centre must be set by now, as GetBoundingSphere reports them. An effect with radius
  // 0 is not registered.
  if (m_fBoundingSphereRadius > 0.0f) RegisterBoundingSphere();

  for (size_t i = 0; i < data->GetParticleCount(); ++i) {
    CParticleSystemInstance* instance = CParticleSystemInstance::New();
    instance->SetDataPointer(data->GetParticlePointer(i));
    // Elements hold the matrix's address, so one SetGlobalMatrix call moves them all.
    instance->SetLocalMatrixPointer(&m_matGlobal);
    m_ParticleInstanceVector.push_back(instance);
  }
  for (size_t i = 0; i < data->GetMeshCount(); ++i) {
    CEffectMeshInstance* instance = CEffectMeshInstance::New();
    instance->SetDataPointer(data->GetMeshPointer(i));
    instance->SetLocalMatrixPointer(&m_matGlobal);
    m_MeshInstanceVector.push_back(instance);
  }
  for (size_t i = 0; i < data->GetLightCount(); ++i) {
    CLightInstance* instance = CLightInstance::New();
    instance->SetDataPointer(data->GetLightPointer(i));
    instance->SetLocalMatrixPointer(&m_matGlobal);
    m_LightInstanceVector.push_back(instance);
  }
  // Points into the data's own vector, so the data must outlive this use; null lets UpdateSound
  // skip an effect without sounds.
  m_pSoundInstanceVector = data->GetSoundInstanceVector().empty() ? nullptr : &data->GetSoundInstanceVector();
}

// Only flags the elements. The effect itself stays alive until OnUpdate finds that no element is.
void CEffectInstance::SetDeactive() {
  for (CParticleSystemInstance* instance : m_ParticleInstanceVector) instance->SetDeactive();
  for (CEffectMeshInstance* instance : m_MeshInstanceVector) instance->SetDeactive();
  for (CLightInstance* instance : m_LightInstanceVector) instance->SetDeactive();
}

// Reaches only elements that already exist, so it has to follow SetEffectDataPointer.
void CEffectInstance::SetPreview() {
  m_isPreview = 1;
  for (CParticleSystemInstance* instance : m_ParticleInstanceVector) instance->SetPreview(true);
  for (CEffectMeshInstance* instance : m_MeshInstanceVector) instance->SetPreview(true);
  for (CLightInstance* instance : m_LightInstanceVector) instance->SetPreview(true);
}

bool CEffectInstance::IsHiddenByEffectOption() const {
  return CEffectManager::IsEffectOptionHidden(m_byOptionMask);
}

bool CEffectInstance::GetBoundingSphere(D3DXVECTOR3& centre, float& radius) {
  // The offset is added without the matrix's rotation or scale: a translation of (100, 200, 0) and
  // an offset of (0, 0, 50) give (100, 200, 50).
  centre = D3DXVECTOR3(m_matGlobal._41, m_matGlobal._42, m_matGlobal._43) + m_v3BoundingSpherePosition;
  radius = m_fBoundingSphereRadius;
  return true;
}

void CEffectInstance::OnUpdate() {
  Transform();
  const float now = NerimEffect_GameSecond();
  // Measured from this effect's own last update, so after a pause the whole gap arrives in one
  // step: 10.0 to 10.5 passes 0.5.
  const float elapsed = now - m_fLastTime;
  bool alive = false;
  // The |= operator does not short-circuit, so every element is stepped even once one is known to
  // be alive. With no elements at all, the effect is dead after its first update.
  for (CParticleSystemInstance* instance : m_ParticleInstanceVector) alive |= instance->Update(elapsed);
  for (CEffectMeshInstance* instance : m_MeshInstanceVector) alive |= instance->Update(elapsed);
  for (CLightInstance* instance : m_LightInstanceVector) alive |= instance->Update(elapsed);
  m_isAlive = alive ? 1 : 0;
  m_fLastTime = now;
}

void CEffectInstance::OnRender() {
  // Hiding stops only the drawing; OnUpdate still runs. Returning before the first save keeps
  // saves and restores paired.
  if (IsHiddenByEffectOption()) return;
  CStateManager& states = CStateManager::Instance();
  states.SaveSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_NONE);
  states.SaveSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
  states.SaveRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  states.SaveRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  states.SaveRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  states.SaveRenderState(D3DRS_ALPHATESTENABLE, FALSE);
  states.SaveRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  states.SaveRenderState(D3DRS_ZWRITEENABLE, FALSE);

  // Colour and alpha are both the texture multiplied by the texture factor, so a factor alpha of 0
  // makes an element invisible under the alpha blend.
  states.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
  states.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
  states.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  states.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
  states.SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
  states.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  states.SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);

  // Lights are stepped in OnUpdate but have no part in this pass.
  for (CParticleSystemInstance* instance : m_ParticleInstanceVector) instance->Render();
  for (CEffectMeshInstance* instance : m_MeshInstanceVector) instance->Render();

  states.RestoreSamplerState(0, D3DSAMP_MINFILTER);
  states.RestoreSamplerState(0, D3DSAMP_MAGFILTER);
  states.RestoreRenderState(D3DRS_ALPHABLENDENABLE);
  states.RestoreRenderState(D3DRS_SRCBLEND);
  states.RestoreRenderState(D3DRS_DESTBLEND);
  states.RestoreRenderState(D3DRS_ALPHATESTENABLE);
  states.RestoreRenderState(D3DRS_CULLMODE);
  states.RestoreRenderState(D3DRS_ZWRITEENABLE);
}

void CEffectInstance::UpdateSound() {
  if (m_pSoundInstanceVector && SoundEngine::ms_singleton)
    SoundEngine::Instance().UpdateSoundInstance(m_matGlobal._41, m_matGlobal._42, m_matGlobal._43, m_dwFrame,
                                                m_pSoundInstanceVector, false);
  // Advances even without sounds or a sound engine, so it counts calls; the first call passes
  // frame 0.
  ++m_dwFrame;
}
