#pragma once

// A light element of a running effect: keeps its light in the light manager up to date (range over
// time, position along the element's path) until its passes are done or the effect is deactivated.

#include <cstdint>

#include "EffectElementBaseInstance.h"
#include "SimpleLightData.h"

class CLightInstance : public CEffectElementBaseInstance {
 public:
  CLightInstance() { Initialize(); }
  ~CLightInstance() override = default;

  static CLightInstance* New();
  static void Delete(CLightInstance* instance);
  static void DestroySystem();
  static size_t GetPoolSlotCount();

  uint32_t GetLightIndex() const { return m_LightID; }

 protected:
  void OnSetDataPointer(CEffectElementBase* data) override;
  void OnInitialize() override { m_LightID = 0; }
  void OnDestroy() override;
  bool OnUpdate(float elapsed) override;
  void OnRender() override {}

 private:
  bool EndLight();

  uint32_t m_LightID = 0;
  CLightData* m_pData = nullptr;
  int m_iLoopCount = 0;
};
