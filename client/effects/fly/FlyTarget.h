#pragma once

// What a projectile flies at: a targetable object (an actor) or a fixed position. A target that
// points at an object is registered in the object's set for as long as it does, so that the object
// can turn every such target into a position target (NotifyTargetClear) before it goes away: no
// projectile is left holding a dangling object. Game thread only.

#include <d3dx9.h>

#include <set>

class CFlyTarget;

// An object projectiles can follow. Before it goes away it calls ClearFlyTargeter, which tells every
// registered target (NotifyTargetClear) and empties the set; for an implementation that forgets, the
// destructor here still detaches the targets, which then keep the last position they read.
class IFlyTargetableObject {
 public:
  IFlyTargetableObject() = default;
  IFlyTargetableObject(const IFlyTargetableObject&) = delete;
  IFlyTargetableObject& operator=(const IFlyTargetableObject&) = delete;
  virtual ~IFlyTargetableObject();

  virtual D3DXVECTOR3 OnGetFlyTargetPosition() = 0;
  virtual void OnShootDamage() = 0;

  // Turns every registered target into a position target at the object's last position.
  void ClearFlyTargeter();

 protected:
  friend class CFlyTarget;
  std::set<CFlyTarget*> m_FlyTargeterSet;
};

class CFlyTarget {
 public:
  enum EType {
    TYPE_NONE = 0,
    TYPE_OBJECT = 1,
    TYPE_POSITION = 2,
  };

  CFlyTarget();
  explicit CFlyTarget(IFlyTargetableObject* object);
  explicit CFlyTarget(const D3DXVECTOR3& position);
  CFlyTarget(const CFlyTarget& other);
  CFlyTarget& operator=(const CFlyTarget& other);
  virtual ~CFlyTarget();

  void Clear();
  // Called by the object as it goes away: the target keeps its last position. The object empties
  // its set itself.
  void NotifyTargetClear();

  // Refreshed from the object for an object target.
  const D3DXVECTOR3& GetFlyTargetPosition();
  bool IsObject() const { return m_eType == TYPE_OBJECT; }
  bool IsPosition() const { return m_eType == TYPE_POSITION; }
  bool IsValidTarget() const { return m_eType != TYPE_NONE; }
  IFlyTargetableObject* GetFlyTarget() const { return m_pFlyTarget; }
  EType GetType() const { return m_eType; }

 private:
  friend class IFlyTargetableObject;
  void ForgetObject();
  void LeaveObject();
  void EnterObject();

  D3DXVECTOR3 m_v3FlyTargetPosition{0.0f, 0.0f, 0.0f};
  IFlyTargetableObject* m_pFlyTarget = nullptr;  // not owned
  EType m_eType = TYPE_NONE;
};
