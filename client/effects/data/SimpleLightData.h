#pragma once

// The light element of an effect script: a point light whose range varies over its local time,
// with its colours, attenuation and passes.

#include <d3d9.h>
#include <d3dx9.h>

#include "EffectElementBase.h"

class CLightData : public CEffectElementBase {
 public:
  CLightData() { OnClear(); }
  ~CLightData() override = default;

  static CLightData* New();
  static void Delete(CLightData* data);
  static void DestroySystem();
  // The objects the pool has made so far (statistics).
  static size_t GetPoolSlotCount();

  float GetDuration() const { return m_fDuration; }
  float GetMaxRange() const { return m_fMaxRange; }
  bool isLoop() const { return m_bLoopFlag != 0; }
  int GetLoopCount() const { return m_iLoopCount; }
  const D3DXCOLOR& GetAmbientColor() const { return m_cAmbient; }
  const D3DXCOLOR& GetDiffuseColor() const { return m_cDiffuse; }
  float GetAttenuation(int term) const { return m_fAttenuation[term]; }
  const TTimeEventTableFloat& GetRangeKeys() const { return m_TimeEventTableRange; }

  // The maximum range scaled by the range keys at the time (the maximum itself without keys); never
  // below 0.
  void GetRange(float time, float& range) const;
  // A new light instance's record: a point light at the path's start, range at time 0. The other
  // members stay as the caller set them.
  void InitializeLight(D3DLIGHT9& light) const;

 protected:
  void OnClear() override;
  bool OnIsData() override { return true; }
  bool OnLoadScript(CTextFileLoader& loader) override;

 private:
  float m_fMaxRange;
  float m_fDuration;
  TTimeEventTableFloat m_TimeEventTableRange;
  D3DXCOLOR m_cAmbient;
  D3DXCOLOR m_cDiffuse;
  int m_bLoopFlag;
  int m_iLoopCount;
  float m_fAttenuation[3];
};
