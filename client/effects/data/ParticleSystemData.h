#pragma once

// One particle element of an effect script: the emitter part and the particle part, read once from
// the script's "particle" group and shared by every running instance of the effect.
//
// Elements come from a pool; New and Delete take its lock, since the loading thread and the game
// thread both read effect scripts.

#include "EffectElementBase.h"
#include "EmitterProperty.h"
#include "ParticleProperty.h"
#include "Pool.h"

class CParticleSystemData : public CEffectElementBase {
 public:
  CParticleSystemData() = default;
  ~CParticleSystemData() override = default;

  static CParticleSystemData* New();
  static void Delete(CParticleSystemData* data);
  static void DestroySystem();
  // The objects the pool has made so far (statistics).
  static size_t GetPoolSlotCount();

  CEmitterProperty* GetEmitterPropertyPointer() { return &m_EmitterProperty; }
  CParticleProperty* GetParticlePropertyPointer() { return &m_ParticleProperty; }
  bool ChangeTexture(const char* path) { return m_ParticleProperty.SetTexture(path); }

 protected:
  void OnClear() override;
  bool OnIsData() override { return true; }
  bool OnLoadScript(CTextFileLoader& loader) override;

 private:
  bool LoadEmitter(CTextFileLoader& loader);
  bool LoadParticle(CTextFileLoader& loader);

  CEmitterProperty m_EmitterProperty;
  CParticleProperty m_ParticleProperty;
};
