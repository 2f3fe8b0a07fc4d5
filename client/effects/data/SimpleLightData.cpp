/*
 * Loads a point light from an effect script and turns it into a Direct3D light record, with the
 * light objects drawn from a mutex-guarded pool. Colours, maximum range and attenuation are
 * required, while duration, looping and range keys have defaults. The range keys are factors on
 * the maximum range, so the two are combined whenever a range is asked for.
 */
#include "SimpleLightData.h"

#include <mutex>

#include "Pool.h"

namespace {

const char kLightDataSource[] = "client/EffectLib/SimpleLightData";

CDynamicPool<CLightData> g_lightDataPool;
std::mutex g_lightDataPoolMutex;

bool RejectLightData(int check) {
  EffectReaderReject(kLightDataSource, check);
  return false;
}

D3DCOLORVALUE ColorValue(const D3DXCOLOR& c) {
  D3DCOLORVALUE value;
  value.r = c.r;
  value.g = c.g;
  value.b = c.b;
  value.a = c.a;
  return value;
}

}  // namespace

CLightData* CLightData::New() {
  std::lock_guard<std::mutex> lock(g_lightDataPoolMutex);
  CLightData* data = g_lightDataPool.Alloc();
  // Delete returns a light without clearing it, so a reused one would otherwise still carry the
  // values of its former script.
  data->Clear();
  return data;
}

void CLightData::Delete(CLightData* data) {
  if (!data) return;
  std::lock_guard<std::mutex> lock(g_lightDataPoolMutex);
  g_lightDataPool.Free(data);
}

void CLightData::DestroySystem() {
  std::lock_guard<std::mutex> lock(g_lightDataPoolMutex);
  g_lightDataPool.Destroy();
}

void CLightData::OnClear() {
  m_fMaxRange = 300.0f;
  m_fDuration = 1.0f;
  m_TimeEventTableRange.clear();
  m_cAmbient = D3DXCOLOR(0.5f, 0.5f, 0.5f, 1.0f);
  m_cDiffuse = D3DXCOLOR(0.0f, 0.0f, 0.0f, 1.0f);
  m_bLoopFlag = 0;
  m_iLoopCount = 0;
  // Direct3D divides by the sum of these terms times distance to the power 0, 1 and 2. With 0, 0.1
  // and 0, a light at distance 20 is scaled by 1 / (0.1 x 20) = 0.5.
  m_fAttenuation[0] = 0.0f;
  m_fAttenuation[1] = 0.1f;
  m_fAttenuation[2] = 0.0f;
}

bool CLightData::OnLoadScript(CTextFileLoader& loader) {
  if (!GetTokenFiniteFloat(loader, "duration", &m_fDuration)) m_fDuration = 1.0f;
  BOOL loop = FALSE;
  m_bLoopFlag = loader.GetTokenBoolean("loopflag", &loop) ? loop : 0;
  if (!loader.GetTokenInteger("loopcount", &m_iLoopCount)) m_iLoopCount = 0;
  if (!GetTokenFiniteColor(loader, "ambientcolor", &m_cAmbient)) return RejectLightData(114);
  if (!GetTokenFiniteColor(loader, "diffusecolor", &m_cDiffuse)) return RejectLightData(121);
  if (!GetTokenFiniteFloat(loader, "maxrange", &m_fMaxRange)) return RejectLightData(128);
  if (!GetTokenFiniteFloat(loader, "attenuation0", &m_fAttenuation[0])) return RejectLightData(135);
  if (!GetTokenFiniteFloat(loader, "attenuation1", &m_fAttenuation[1])) return RejectLightData(142);
  if (!GetTokenFiniteFloat(loader, "attenuation2", &m_fAttenuation[2])) return RejectLightData(149);
  // No range keys is a valid state: GetRange then answers the plain maximum.
  if (!GetTokenTimeEventFloat(loader, "timeeventrange", &m_TimeEventTableRange))
    m_TimeEventTableRange.clear();
  return true;
}

void CLightData::GetRange(float time, float& range) const {
  if (m_TimeEventTableRange.empty()) {
    range = m_fMaxRange;
    return;
  }
  // With a maximum of 300 and keys (0, 0) and (1, 1), time 0.5 gives 0.5 x 300 = 150. A negative
  // key value would give a negative range, hence the floor below.
  range = GetTimeEventBlendValue(time, m_TimeEventTableRange) * m_fMaxRange;
  if (range < 0.0f) range = 0.0f;
}

void CLightData::InitializeLight(D3DLIGHT9& light) const {
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = ColorValue(m_cDiffuse);
  light.Ambient = ColorValue(m_cAmbient);
  light.Attenuation0 = m_fAttenuation[0];
  light.Attenuation1 = m_fAttenuation[1];
  light.Attenuation2 = m_fAttenuation[2];
  D3DXVECTOR3 position;
  GetPosition(0.0f, position);
  light.Position = position;
  // Time 0 comes before a first key set later, and that key's factor then applies from the start.
  GetRange(0.0f, light.Range);
}

size_t CLightData::GetPoolSlotCount() {
  std::lock_guard<std::mutex> lock(g_lightDataPoolMutex);
  return g_lightDataPool.GetSlotCount();
}
