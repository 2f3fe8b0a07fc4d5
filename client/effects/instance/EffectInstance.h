#pragma once

// One running effect in the scene: a scene object made from one effect data, with one element
// instance per element, placed by a global matrix that its owner sets. Game thread only.

#include <d3dx9.h>

#include <cstdint>
#include <vector>

#include "EffectData.h"
#include "EffectMeshInstance.h"
#include "GraphicObjectInstance.h"
#include "LightInstance.h"
#include "ParticleSystemInstance.h"

class CEffectInstance : public CGraphicObjectInstance {
 public:
  typedef std::vector<CParticleSystemInstance*> TParticleInstanceVector;
  typedef std::vector<CEffectMeshInstance*> TMeshInstanceVector;
  typedef std::vector<CLightInstance*> TLightInstanceVector;

  CEffectInstance();
  ~CEffectInstance() override;

  static CEffectInstance* New();
  static void Delete(CEffectInstance* instance);
  // Frees the pools of effect instances and of their particle, mesh and light instances.
  static void DestroySystem();
  static size_t GetPoolSlotCount();

  void Clear();
  void SetEffectDataPointer(CEffectData* data);
  CEffectData* GetEffectDataPointer() const { return m_pkEftData; }
  void SetGlobalMatrix(const D3DXMATRIX& matrix) { m_matGlobal = matrix; }
  const D3DXMATRIX& GetGlobalMatrix() const { return m_matGlobal; }

  bool isAlive() const { return m_isAlive != 0; }
  void SetDeactive();
  void UpdateSound();
  uint32_t GetSoundFrame() const { return m_dwFrame; }
  uint8_t GetOptionMask() const { return m_byOptionMask; }
  bool IsHiddenByEffectOption() const;
  bool LessRenderOrder(const CEffectInstance* other) const { return m_pkEftData < other->m_pkEftData; }

  // Marks the instance and its elements as drawn alone (the preview).
  void SetPreview();
  bool isPreview() const { return m_isPreview != 0; }

  const TParticleInstanceVector& GetParticleInstances() const { return m_ParticleInstanceVector; }
  const TMeshInstanceVector& GetMeshInstances() const { return m_MeshInstanceVector; }
  const TLightInstanceVector& GetLightInstances() const { return m_LightInstanceVector; }

  uint32_t GetType() const override { return ID_EFFECT; }
  bool GetBoundingSphere(D3DXVECTOR3& centre, float& radius) override;
  void OnRender() override;
  void OnBlendRender() override {}
  void OnRenderToShadowMap() override {}
  void OnRenderShadow() override {}
  void OnRenderPCBlocker() override {}
  void OnUpdate() override;
  void OnUpdateCollisionData(const std::vector<CStaticCollisionData>*) override {}
  void OnUpdateHeighInstance(CAttributeInstance*) override {}
  bool OnGetObjectHeight(float, float, float*) override { return false; }

 private:
  void DeleteElements();

  int m_isAlive = 0;
  uint32_t m_dwFrame = 0;
  uint8_t m_byOptionMask = 0;
  D3DXMATRIX m_matGlobal;
  CEffectData* m_pkEftData = nullptr;
  TParticleInstanceVector m_ParticleInstanceVector;
  TMeshInstanceVector m_MeshInstanceVector;
  TLightInstanceVector m_LightInstanceVector;
  const std::vector<NSound::SSoundInstance>* m_pSoundInstanceVector = nullptr;
  float m_fBoundingSphereRadius = 0.0f;
  D3DXVECTOR3 m_v3BoundingSpherePosition{0.0f, 0.0f, 0.0f};
  float m_fLastTime = 0.0f;
  uint8_t m_isPreview = 0;
};
