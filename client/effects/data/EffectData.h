#pragma once

// One loaded effect script (.mse): a bounding sphere, the element data of its particle, mesh and
// light groups in script order, and the sounds it plays frame by frame (from the sound script that
// goes with the effect's path). Created and owned by the effect manager; running effects only read
// it.
//
// Effect data and the element data come from pools under locks: the loading thread registers
// effects while the game thread runs.

#include <d3dx9.h>

#include <string>
#include <vector>

#include "EffectMesh.h"
#include "ParticleSystemData.h"
#include "SimpleLightData.h"
#include "SoundData.h"

class CEffectData {
 public:
  CEffectData() = default;
  virtual ~CEffectData() = default;

  static CEffectData* New();
  // Returns the element data to their pools, then the object to its own.
  static void Delete(CEffectData* data);
  // Frees the pools of effect, particle, mesh and light data (at shutdown).
  static void DestroySystem();
  // The objects the pool has made so far (statistics).
  static size_t GetPoolSlotCount();

  bool LoadScript(const char* path);
  // Reads a sound script into the sound list; an unreadable one leaves the list as it was.
  bool LoadSoundScriptData(const char* path);

  size_t GetParticleCount() const { return m_vec_pParticleSystemData.size(); }
  CParticleSystemData* GetParticlePointer(size_t index) const;
  size_t GetMeshCount() const { return m_vec_pMeshScript.size(); }
  CEffectMeshScript* GetMeshPointer(size_t index) const { return m_vec_pMeshScript[index]; }
  size_t GetLightCount() const { return m_vec_pLightData.size(); }
  CLightData* GetLightPointer(size_t index) const { return m_vec_pLightData[index]; }

  const std::vector<NSound::SSoundInstance>& GetSoundInstanceVector() const { return m_SoundInstanceVector; }
  float GetBoundingSphereRadius() const { return m_fBoundingSphereRadius; }
  const D3DXVECTOR3& GetBoundingSpherePosition() const { return m_v3BoundingSpherePosition; }
  const char* GetFileName() const { return m_strFileName.c_str(); }

  // The sound script that goes with an effect script's normalised path; empty when it has none.
  static std::string SoundScriptPathOf(const std::string& fileName);

 protected:
  virtual CParticleSystemData* AllocParticle();
  virtual CEffectMeshScript* AllocMesh();
  virtual CLightData* AllocLight();

 private:
  void Clear();

  std::vector<CParticleSystemData*> m_vec_pParticleSystemData;
  std::vector<CEffectMeshScript*> m_vec_pMeshScript;
  std::vector<CLightData*> m_vec_pLightData;
  std::vector<NSound::SSoundInstance> m_SoundInstanceVector;
  float m_fBoundingSphereRadius = 0.0f;
  D3DXVECTOR3 m_v3BoundingSpherePosition{0.0f, 0.0f, 0.0f};
  std::string m_strFileName;
};
