#pragma once

// One loaded projectile script (.msf): the flight parameters and the effects (with their trails)
// that fly with the projectile. Made and owned by the flying manager; live projectiles only read it.
// The objects come from a pool with a lock of its own: the loading thread registers scripts while the
// game thread runs.

#include <d3dx9.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FlyingAttachData.h"

class CFlyingData {
 public:
  CFlyingData();
  virtual ~CFlyingData() = default;

  static CFlyingData* New();
  // Empties the data and returns it to the pool.
  static void Delete(CFlyingData* data);
  // Frees the pool (at shutdown).
  static void DestroySystem();

  // False when the file cannot be read or lacks initialvelocity or range. The effects the script
  // names are registered with the effect manager, when there is one.
  bool LoadScriptFile(const char* path);
  void Destroy();

  const std::string& GetFileName() const { return m_strFilename; }
  bool GetSpreading() const { return m_bSpreading; }
  bool GetMaintainParallel() const { return m_bMaintainParallel; }
  float GetInitialVelocity() const { return m_fInitVel; }
  float GetConeAngle() const { return m_fConeAngle; }
  float GetRollAngle() const { return m_fRollAngle; }
  const D3DXVECTOR3& GetAngularVelocity() const { return m_v3AngVel; }
  float GetGravity() const { return m_fGravity; }
  float GetBombRange() const { return m_fBombRange; }
  const std::string& GetBombEffectFileName() const { return m_strBombEffectName; }
  uint32_t GetBombEffectID() const { return m_dwBombEffectID; }
  bool GetHoming() const { return m_bIsHoming; }
  float GetHomingMaxAngle() const { return m_fHomingMaxAngle; }
  float GetHomingStartTime() const { return m_fHomingStartTime; }
  bool GetHitOnBackground() const { return m_bHitOnBackground; }
  bool GetHitOnAnotherMonster() const { return m_bHitOnAnotherMonster; }
  int GetPierceCount() const { return m_iPierceCount; }
  float GetRange() const { return m_fRange; }
  const D3DXVECTOR3& GetAccel() const { return m_v3Accel; }

  size_t GetAttachDataCount() const { return m_AttachDataVector.size(); }
  const TFlyingAttachData& GetAttachDataReference(size_t index) const { return m_AttachDataVector[index]; }

 private:
  void ReadAttachData(class CEffectScriptLoader& loader);

  std::string m_strFilename;
  bool m_bSpreading = false;
  bool m_bMaintainParallel = false;
  float m_fInitVel = 0.0f;
  float m_fConeAngle = 0.0f;
  float m_fRollAngle = 0.0f;
  D3DXVECTOR3 m_v3AngVel{0.0f, 0.0f, 0.0f};
  float m_fGravity = 0.0f;
  float m_fBombRange = 0.0f;
  std::string m_strBombEffectName;
  uint32_t m_dwBombEffectID = 0;
  bool m_bIsHoming = false;
  float m_fHomingMaxAngle = 0.0f;
  float m_fHomingStartTime = 0.0f;
  bool m_bHitOnBackground = false;
  bool m_bHitOnAnotherMonster = false;
  int m_iPierceCount = 0;
  float m_fRange = 0.0f;
  D3DXVECTOR3 m_v3Accel{0.0f, 0.0f, 0.0f};
  std::vector<TFlyingAttachData> m_AttachDataVector;
};
