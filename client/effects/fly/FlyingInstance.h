#pragma once

// One live projectile. Launched by the flying manager from a start position toward a target, each
// step it accelerates, falls, may turn toward its target, moves, places the effects and trails that
// fly with it, and tests for its end: out of range, at its target, at another actor on its way, or at
// the scenery or the ground. It tells its event handler, plays its bomb effect and answers false;
// the manager then destroys it. Pooled. Game thread only.

#include <d3dx9.h>

#include <cstdint>
#include <set>
#include <vector>

#include "FlyTarget.h"

class CFlyingData;
class CFlyTrace;
class IActorInstance;
class IFlyEventHandler;

class CFlyingInstance {
 public:
  struct TAttachEffectInstance {
    int iAttachIndex = 0;
    uint32_t dwEffectInstanceIndex = 0;
    CFlyTrace* pFlyTrace = nullptr;  // owned, back to its pool on Destroy
  };

  CFlyingInstance();
  virtual ~CFlyingInstance();

  static CFlyingInstance* New();
  // Destroys the projectile and returns it to the pool; null is ignored.
  static void Delete(CFlyingInstance* instance);
  static void DestroySystem();

  void Create(CFlyingData* data, const D3DXVECTOR3& start, const CFlyTarget& target, bool applyDamage);
  // False when the projectile has ended (its bomb effect, if any, already played).
  bool Update();
  void Render();
  void Destroy();

  void SetEventHandler(IFlyEventHandler* handler) { m_pHandler = handler; }
  void SetOwner(IActorInstance* owner) { m_pOwner = owner; }
  void SetSkillType(uint32_t skill) { m_dwSkillIndex = skill; }
  void SetSerialNumber(int serial) { m_iSerialNumber = serial; }

  int GetSerialNumber() const { return m_iSerialNumber; }
  bool IsAlive() const { return m_bAlive; }
  const D3DXVECTOR3& GetPosition() const { return m_v3Position; }
  const D3DXVECTOR3& GetVelocity() const { return m_v3Velocity; }
  const D3DXQUATERNION& GetRotation() const { return m_qRot; }
  float GetRemainRange() const { return m_fRemainRange; }
  int GetPierceLeft() const { return m_iPierceCount; }
  const CFlyTarget& GetFlyTarget() const { return m_FlyTarget; }
  IFlyEventHandler* GetEventHandler() const { return m_pHandler; }
  IActorInstance* GetOwner() const { return m_pOwner; }
  uint32_t GetSkillType() const { return m_dwSkillIndex; }
  const std::vector<TAttachEffectInstance>& GetAttachEffects() const { return m_vecAttachEffectInstance; }

  // Rotating v by the unit quaternion q, and the shortest turn from unit vector a to unit vector b.
  static D3DXVECTOR3 Rotate(const D3DXQUATERNION& q, const D3DXVECTOR3& v);
  static D3DXQUATERNION ShortestArc(const D3DXVECTOR3& a, const D3DXVECTOR3& b);

 private:
  void BuildAttachInstance();
  void UpdateAttachInstance();
  void AdjustDirectionForHoming(const D3DXVECTOR3& target);
  void ClearAttachInstance();
  void Reset();
  // Ends the projectile at its position with its bomb effect; false, for Update to return.
  bool Explode();
  void PlayBombEffect();

  int m_iSerialNumber = 0;
  CFlyingData* m_pData = nullptr;  // not owned
  D3DXQUATERNION m_qRot{0.0f, 0.0f, 0.0f, 1.0f};
  float m_fStartTime = 0.0f;
  bool m_bAlive = false;
  bool m_bTargetHitApplyDamage = false;
  int m_iPierceCount = 0;
  uint32_t m_dwSkillIndex = 0;
  D3DXVECTOR3 m_v3Position{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 m_v3Velocity{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 m_v3LocalVelocity{0.0f, 0.0f, 0.0f};
  D3DXVECTOR3 m_v3Accel{0.0f, 0.0f, 0.0f};
  float m_fRemainRange = 0.0f;
  CFlyTarget m_FlyTarget;
  D3DXQUATERNION m_qAttachRotation{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<TAttachEffectInstance> m_vecAttachEffectInstance;
  IFlyEventHandler* m_pHandler = nullptr;  // not owned
  IActorInstance* m_pOwner = nullptr;      // not owned
  int m_bTargetHitted = 0;
  std::set<IActorInstance*> m_HittedObjectSet;
};
