/*
 * Plays one light element by holding an index into the light manager's table. Setting the data
 * registers a light and stores its index; updates look the light up again through that index and
 * write range, colours and position to it. Index 0 means there is no light, and an update then
 * reports the element as finished. Instances come from one pool through New and go back through
 * Delete.
 */
#include "LightInstance.h"

#include <cstring>

#include "LightManager.h"
#include "Pool.h"

namespace {

CDynamicPool<CLightInstance> g_lightInstancePool;

}  // namespace

CLightInstance* CLightInstance::New() {
  return g_lightInstancePool.Alloc();
}

void CLightInstance::Delete(CLightInstance* instance) {
  if (!instance) return;
  instance->Destroy();
  g_lightInstancePool.Free(instance);
}

void CLightInstance::DestroySystem() {
  g_lightInstancePool.Destroy();
}

size_t CLightInstance::GetPoolSlotCount() {
  return g_lightInstancePool.GetSlotCount();
}

void CLightInstance::OnSetDataPointer(CEffectElementBase* data) {
  // The old light goes first, because the next line drops the only record of its index.
  OnDestroy();
  m_LightID = 0;
  m_pData = static_cast<CLightData*>(data);
  m_iLoopCount = m_pData->GetLoopCount();
  D3DLIGHT9 light;
  std::memset(&light, 0, sizeof light);
  m_pData->InitializeLight(light);
  // Without the application's light manager the element plays without a light.
  if (CLightManager::ms_singleton)
    CLightManager::Instance().RegisterLight(LIGHT_TYPE_DYNAMIC, &m_LightID, light);
}

void CLightInstance::OnDestroy() {
  if (m_LightID != 0 && CLightManager::ms_singleton) CLightManager::Instance().DeleteLight(m_LightID);
}

bool CLightInstance::EndLight() {
  OnDestroy();
  m_LightID = 0;
  m_iLoopCount = 1;
  return false;
}

bool CLightInstance::OnUpdate(float) {
  if (m_LightID == 0) return false;
  if (!isActive()) return EndLight();
  if (m_fLocalTime >= m_pData->GetDuration()) {
    if (!m_pData->isLoop()) return EndLight();
    // A count of 2 plays two passes; 0 steps to -1 and below, so it loops on.
    if (--m_iLoopCount == 0) return EndLight();
    // Subtracting keeps the overshoot: 2.1 s into a 2 s light continues at 0.1 s.
    m_fLocalTime -= m_pData->GetDuration();
  }
  CLight* light = CLightManager::Instance().GetLight(m_LightID);
  if (!light) return true;
  const D3DXCOLOR& ambient = m_pData->GetAmbientColor();
  const D3DXCOLOR& diffuse = m_pData->GetDiffuseColor();
  light->SetAmbientColor(ambient.r, ambient.g, ambient.b, ambient.a);
  light->SetDiffuseColor(diffuse.r, diffuse.g, diffuse.b, diffuse.a);
  float range;
  m_pData->GetRange(m_fLocalTime, range);
  light->SetRange(range);
  D3DXVECTOR3 position;
  m_pData->GetPosition(m_fLocalTime, position);
  if (m_pLocalMatrix) D3DXVec3TransformCoord(&position, &position, m_pLocalMatrix);
  light->SetPosition(position.x, position.y, position.z);
  return true;
}
