#pragma once

// The running form of one element of an effect: its start delay, its local clock (seconds since it
// started) and its active flag. Particle, mesh and light instances derive from it.

#include <d3dx9.h>

#include "EffectElementBase.h"

class CEffectElementBaseInstance {
 public:
  CEffectElementBaseInstance() = default;
  virtual ~CEffectElementBaseInstance() = default;

  void Initialize();
  void Destroy();

  void SetDataPointer(CEffectElementBase* data);
  void SetLocalMatrixPointer(const D3DXMATRIX* matrix) { m_pLocalMatrix = matrix; }

  // Whether the element is alive; a waiting element counts as alive.
  bool Update(float elapsed);
  void Render();

  bool isActive() const { return m_isActive != 0; }
  void SetDeactive() { m_isActive = 0; }
  void SetPreview(bool preview) { m_isPreview = preview ? 1 : 0; }
  bool isPreview() const { return m_isPreview != 0; }
  bool isStarted() const { return m_isStarted != 0; }
  float GetLocalTime() const { return m_fLocalTime; }

 protected:
  virtual void OnSetDataPointer(CEffectElementBase* data) = 0;
  virtual void OnInitialize() = 0;
  virtual void OnDestroy() = 0;
  virtual bool OnUpdate(float elapsed) = 0;
  virtual void OnRender() = 0;

  unsigned char m_isPreview = 0;
  const D3DXMATRIX* m_pLocalMatrix = nullptr;
  unsigned char m_isActive = 1;
  float m_fLocalTime = 0.0f;
  float m_fRemainingStartTime = 0.0f;
  unsigned char m_isStarted = 0;
  CEffectElementBase* m_pBase = nullptr;
};
