#pragma once

// An eye/target/up camera with a right-handed look-at view and what other code derives from it:
// the inverse view, a billboard matrix, pitch, roll and distance, and two rays that keep the eye
// out of the terrain. Drags and wheel steps become pending rotation and zoom that Update applies
// and lets decay over a few frames. A locked camera ignores every move. Game thread only.

#include "Ray.h"
#include "d3dx9.h"
#include "windows.h"

class CCamera {
 public:
  enum {
    CAMERA_STATE_NORMAL = 0,
    // The terrain collision moved or touched the eye: the camera cannot go lower.
    CAMERA_STATE_CANTGODOWN = 1,
  };

  static float CAMERA_MIN_DISTANCE;
  static float CAMERA_MAX_DISTANCE;
  static void SetCameraMaxDistance(float distance);

  CCamera();
  virtual ~CCamera() = default;

  // ---- placing
  void SetViewParams(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, const D3DXVECTOR3& up);
  void SetEye(const D3DXVECTOR3& eye);
  void SetTarget(const D3DXVECTOR3& target);
  void Move(const D3DXVECTOR3& delta);
  void MoveAlongCross(float distance);
  void MoveFront(float distance);
  void MoveVertical(float distance);
  void Zoom(float factor);
  void SetDistance(float distance);
  void RotateEyeAroundTarget(float pitchDegrees, float rollDegrees);
  void Pitch(float degrees) { RotateEyeAroundTarget(degrees, 0.0f); }
  void Roll(float degrees) { RotateEyeAroundTarget(0.0f, degrees); }
  // Recomputes everything derived from eye, target and up.
  void SetViewMatrix();

  void Lock() { m_bLock = true; }
  void Unlock() { m_bLock = false; }
  bool IsLock() const { return m_bLock; }

  // ---- input, applied by Update
  void SetResistance(float value) { m_fResistance = value * 0.3f; }
  void Wheel(int delta);
  void BeginDrag(int x, int y);
  // Turns the offset from the anchor into pending roll and pitch and puts the anchor into cursor
  // (the caller moves the cursor back where the drag began); false while not dragging.
  bool Drag(int x, int y, POINT* cursor);
  bool IsDraging() const;
  // Whether the gesture moved at least 1 in total: a drag rather than a click.
  bool EndDrag();

  // ---- per frame
  void Update();
  void ProcessTerrainCollision();

  void SetCameraState(int state);
  int GetCameraState() const { return m_iCameraState; }
  int GetPreviousCameraState() const { return m_iPreviousCameraState; }

  float GetTargetHeight() const { return m_fTargetHeight; }
  void SetTargetHeight(float height) { m_fTargetHeight = height; }

  float GetPitch() const { return m_fPitch; }
  float GetRoll() const { return m_fRoll; }
  float GetDistance() const { return m_fDistance; }
  const D3DXVECTOR3& GetEye() const { return m_v3Eye; }
  const D3DXVECTOR3& GetTarget() const { return m_v3Target; }
  const D3DXVECTOR3& GetUp() const { return m_v3Up; }
  const D3DXVECTOR3& GetView() const { return m_v3View; }
  const D3DXVECTOR3& GetCross() const { return m_v3Cross; }
  const D3DXMATRIX& GetViewMatrix() const { return m_matView; }
  const D3DXMATRIX& GetInverseViewMatrix() const { return m_matInverseView; }
  const D3DXMATRIX& GetBillboardMatrix() const { return m_matBillboard; }

 private:
  // Moves eye and target together, then re-derives.
  void Shift(const D3DXVECTOR3& delta);
  // eye = target + (eye - target) x factor, when unlocked and factor is not 1.
  void ScaleEyeDistance(float factor);

  int m_iCameraState = CAMERA_STATE_NORMAL;
  int m_iPreviousCameraState = CAMERA_STATE_NORMAL;
  bool m_bLock = false;

  D3DXVECTOR3 m_v3Eye;
  D3DXVECTOR3 m_v3Target;
  D3DXVECTOR3 m_v3Up;
  D3DXVECTOR3 m_v3View;
  D3DXVECTOR3 m_v3Cross;

  D3DXMATRIX m_matView;
  D3DXMATRIX m_matInverseView;
  D3DXMATRIX m_matBillboard;

  float m_fPitch = 0.0f;
  float m_fRoll = 0.0f;
  float m_fDistance = 0.0f;

  CRay m_kEyeToGroundRay;
  CRay m_kTargetToEyeRay;
  float m_fCollisionRadius = 50.0f;
  float m_fTargetHeight = 100.0f;

  bool m_bDrag = false;
  POINT m_ptAnchor = {-1, -1};
  float m_fDragX = 0.0f;
  float m_fDragY = 0.0f;

  float m_fPendingRoll = 0.0f;
  float m_fPendingZoom = 0.0f;
  float m_fPendingPitch = 0.0f;
  float m_fResistance = 0.3f;
  bool m_bProcessTerrainCollision = true;
};
