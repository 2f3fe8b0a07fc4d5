#pragma once

// Screen waving for the player near a heavy blow: the scripts give the player's position each frame
// (eventMgr.Update), and a screen-waving motion event of any actor within the event's range of it
// shakes the screen. The application owns the one instance. Game thread only.

#include "MotionEvent.h"
#include "Screen.h"
#include "Singleton.h"
#include "d3dx9.h"

class CActorInstance;

class CGameEventManager : public CSingleton<CGameEventManager>, public CScreen {
 public:
  CGameEventManager() = default;
  ~CGameEventManager() override = default;

  // The player's position, given in server axes.
  void SetCenterPosition(float x, float y, float z);
  // World axes (y negated).
  const D3DXVECTOR3& GetCenterPosition() const { return m_kCenterPosition; }
  // Nothing to do each frame.
  void Update();

  // Shakes the screen when the actor stands within the event's range of the player.
  void ProcessEventScreenWaving(CActorInstance* actor,
                                const NMotionEvent::SMotionEventDataScreenWaving* event);

 private:
  D3DXVECTOR3 m_kCenterPosition = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
};
