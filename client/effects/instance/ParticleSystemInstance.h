#pragma once

// The running form of one particle element: emits particles as the emitter part says, ages, animates
// and moves them as the particle part says, keeps them in one bucket per texture frame, and draws
// them (batched when the colour operation allows it). Game thread only.

#include <d3dx9.h>

#include <list>
#include <vector>

#include "EffectElementBaseInstance.h"
#include "ParticleInstance.h"
#include "ParticleSystemData.h"

class CGraphicImageInstance;

class CParticleSystemInstance : public CEffectElementBaseInstance {
 public:
  typedef std::list<CParticleInstance*> TParticleInstanceList;

  // Live particles of one element at the most, whatever the script's cap says: far above what an
  // effect shows, far below what one step could allocate.
  static constexpr int kMaxLiveParticles = 100000;

  CParticleSystemInstance() { Initialize(); }
  ~CParticleSystemInstance() override { OnDestroy(); }

  static CParticleSystemInstance* New();
  static void Delete(CParticleSystemInstance* instance);
  // Frees this pool and the particle pool (at shutdown).
  static void DestroySystem();
  static size_t GetPoolSlotCount();

  void CreateParticles(float elapsed);
  int GetParticleCount() const { return m_dwCurrentEmissionCount; }
  float GetEmissionCarry() const { return m_fEmissionResidue; }
  const std::vector<TParticleInstanceList>& GetBuckets() const { return m_ParticleInstanceListVector; }

  // One pass over the buckets with a renderer (see ParticleRenderer.h).
  template <typename TRenderer>
  void ForEachParticleRendering(TRenderer& renderer);

 protected:
  void OnSetDataPointer(CEffectElementBase* data) override;
  void OnInitialize() override;
  void OnDestroy() override;
  bool OnUpdate(float elapsed) override;
  void OnRender() override;

 private:
  size_t TextureCount() const { return m_ImageInstanceVector.size(); }

  float m_fEmissionResidue = 0.0f;
  int m_dwCurrentEmissionCount = 0;
  int m_iLoopCount = 0;
  std::vector<TParticleInstanceList> m_ParticleInstanceListVector;
  // One per texture; null where the texture has no image (nothing of that frame is drawn).
  std::vector<CGraphicImageInstance*> m_ImageInstanceVector;
  CParticleSystemData* m_pData = nullptr;
  CParticleProperty* m_pParticleProperty = nullptr;
  CEmitterProperty* m_pEmitterProperty = nullptr;
};
