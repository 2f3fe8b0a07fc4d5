#pragma once

// Dynamic lights of running effects: the manager hands out indices (a freed index is reused first)
// and keeps one record per light. Nothing sets these records on the device; deleting a light does
// switch the device light at its index off. Game thread only.

#include <d3d9.h>

#include <cstdint>
#include <deque>
#include <map>

#include "GraphicBase.h"
#include "Pool.h"
#include "Singleton.h"

class CLightBase {
 public:
  virtual ~CLightBase() = default;
};

enum ELightType { LIGHT_TYPE_STATIC, LIGHT_TYPE_DYNAMIC };

class CLight : public CGraphicBase, public CLightBase {
 public:
  CLight() { Clear(); }
  ~CLight() override = default;

  void Clear();
  void SetParameter(uint32_t index, const D3DLIGHT9& light);

  uint32_t GetIndex() const { return m_dwIndex; }
  const D3DLIGHT9& GetLight() const { return m_d3dLight; }
  bool isChanged() const { return m_isChanged != 0; }
  void SetChanged(bool changed) { m_isChanged = changed ? 1 : 0; }

  // Each setter marks the light changed only when a value differs.
  void SetDiffuseColor(float r, float g, float b, float a = 1.0f);
  void SetAmbientColor(float r, float g, float b, float a = 1.0f);
  void SetRange(float range);
  void SetPosition(float x, float y, float z);

 private:
  uint32_t m_dwIndex = 0;
  D3DLIGHT9 m_d3dLight;
  unsigned char m_isChanged = 1;
};

class CLightManager : public CGraphicBase, public CLightBase, public CSingleton<CLightManager> {
 public:
  CLightManager() = default;
  ~CLightManager() override;

  void Initialize();
  void Destroy();

  void RegisterLight(ELightType type, uint32_t* index, D3DLIGHT9& light);
  void DeleteLight(uint32_t index);
  CLight* GetLight(uint32_t index);
  size_t GetLightCount() const { return m_LightMap.size(); }

 private:
  // Switches the device light off and gives the light back to the pool.
  void ReleaseLight(CLight* light);

  std::deque<uint32_t> m_NonUsingLightIDDeque;
  std::map<uint32_t, CLight*> m_LightMap;
  uint32_t m_dwBaseIndex = 1;
  CDynamicPool<CLight> m_LightPool;
};
