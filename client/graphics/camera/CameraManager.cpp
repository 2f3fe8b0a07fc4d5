/*
 * Owns the cameras in a map keyed by number and tracks the current and previous ones by plain
 * pointer. Those pointers stay valid because no method removes or replaces a camera.
 */
#include "CameraManager.h"

#include <cassert>

// The process's one camera manager: there is a current camera from program start on.
static CCameraManager aCameraManager;

CCameraManager::CCameraManager() {
  AddCamera(1);
  AddCamera(2);
  AddCamera(3);
  SetCurrentCamera(1);
}

CCameraManager::~CCameraManager() = default;

bool CCameraManager::AddCamera(BYTE number) {
  // An existing number keeps its camera; only a new entry gets one.
  auto [it, added] = m_CameraMap.try_emplace(number);
  if (added) it->second = std::make_unique<CCamera>();
  return added;
}

void CCameraManager::SetCurrentCamera(BYTE number) {
  auto it = m_CameraMap.find(number);
  if (it == m_CameraMap.end()) return;
  CCamera* camera = it->second.get();
  // Choosing the current camera again leaves the previous one remembered.
  if (camera != m_pCurrentCamera) m_pPreviousCamera = m_pCurrentCamera;
  m_pCurrentCamera = camera;
}

CCamera* CCameraManager::GetCurrentCamera() const {
  return m_pCurrentCamera;
}

void CCameraManager::ResetToPreviousCamera() {
  assert(m_pPreviousCamera);
  if (!m_pPreviousCamera) return;
  m_pCurrentCamera = m_pPreviousCamera;
  // Only one step back is kept, so a second reset needs a camera switch in between.
  m_pPreviousCamera = nullptr;
}

BYTE CCameraManager::GetCurrentCameraNum() const {
  for (const auto& [number, camera] : m_CameraMap)
    if (camera.get() == m_pCurrentCamera) return number;
  return 0;
}
