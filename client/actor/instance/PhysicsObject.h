#pragma once

// The knock-back of an actor. A push of some force along a direction is worked out at once, step by
// step against friction (and against the world, which may block the way), into the whole displacement
// it causes; the actor then slides there over two seconds along an ease-out curve in x and y. Server
// pushes set the displacement directly. Each actor owns one. Game thread only.

#include "d3dx9.h"

class CActorInstance;

// A value running from a start to an end over a duration, fast at first and slowing down: the speed
// falls linearly. Interpolate steps it; once the time runs out value and previous value are 0, so the
// last change read is 0.
class CEaseOutInterpolation {
 public:
  CEaseOutInterpolation();
  virtual ~CEaseOutInterpolation();

  void Initialize();
  // A duration closer to 0 than the float epsilon becomes 0.01 s. Always true.
  bool Setup(float start, float end, float duration);
  void Interpolate(float elapsed);
  bool isPlaying() const { return m_fRemainingTime > 0.0f; }
  float GetValue() const { return m_fValue; }
  // The change of the last step.
  float GetChangingValue() const { return m_fValue - m_fLastValue; }

 private:
  float m_fRemainingTime = 0.0f;
  float m_fValue = 0.0f;
  float m_fSpeed = 0.0f;
  float m_fAcceleration = 0.0f;
  float m_fStartValue = 0.0f;
  float m_fLastValue = 0.0f;
};

class CPhysicsObject {
 public:
  static constexpr int kMaxPushSteps = 100;
  static constexpr float kPushSeconds = 2.0f;

  CPhysicsObject();
  virtual ~CPhysicsObject();

  // Mass 1, friction 0.3, no push; the owner stays.
  void Initialize();
  void SetActorInstance(CActorInstance* owner) { m_pActorInstance = owner; }

  // Pushes from base along the direction set before. The way is stepped at most 100 times; a blocked
  // point anywhere on it cancels the push (Initialize). Then the displacement is eased out over two
  // seconds and the object manager keeps the owner out of other actors.
  void IncreaseExternalForce(const D3DXVECTOR3& base, float force);
  // A push to a known displacement over the duration.
  void SetLastPosition(const D3DXVECTOR3& position, float duration);
  void GetLastPosition(D3DXVECTOR3* position) const { *position = m_v3LastPosition; }
  void SetDirection(const D3DXVECTOR3& direction) { m_v3Direction = direction; }
  const D3DXVECTOR3& GetDirection() const { return m_v3Direction; }

  void Update(float elapsed);
  // The changes in x and y of the last update.
  float GetXMovement() const { return m_xPushingPosition.GetChangingValue(); }
  float GetYMovement() const { return m_yPushingPosition.GetChangingValue(); }
  bool isBlending() const;

  float GetMass() const { return m_fMass; }
  float GetFriction() const { return m_fFriction; }
  const D3DXVECTOR3& GetVelocity() const { return m_v3Velocity; }

 private:
  float m_fMass = 1.0f;
  float m_fFriction = 0.3f;
  D3DXVECTOR3 m_v3Direction = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  D3DXVECTOR3 m_v3Acceleration = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  D3DXVECTOR3 m_v3Velocity = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  D3DXVECTOR3 m_v3LastPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);  // the displacement of the push
  CEaseOutInterpolation m_xPushingPosition;
  CEaseOutInterpolation m_yPushingPosition;
  CActorInstance* m_pActorInstance = nullptr;  // the owner, not owned
};
