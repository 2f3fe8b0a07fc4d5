#pragma once

// The cameras by number, with the current and the previous one. One manager lives for the whole
// process, built at program start with cameras 1, 2 and 3 and camera 1 current, so there always
// is a current camera. Game thread only.

#include <map>
#include <memory>

#include "Camera.h"
#include "Singleton.h"
#include "windows.h"

class CCameraManager : public CSingleton<CCameraManager> {
 public:
  CCameraManager();
  virtual ~CCameraManager();

  // False when the number exists already.
  bool AddCamera(BYTE number);
  // A number never added changes nothing.
  void SetCurrentCamera(BYTE number);
  // Out of line: whatever reaches the cameras links the manager's object, which builds it.
  CCamera* GetCurrentCamera() const;
  // There must be a previous camera (asserted); without one nothing changes.
  void ResetToPreviousCamera();
  // 0 when there is no current camera.
  BYTE GetCurrentCameraNum() const;

 private:
  std::map<BYTE, std::unique_ptr<CCamera>> m_CameraMap;
  CCamera* m_pCurrentCamera = nullptr;
  CCamera* m_pPreviousCamera = nullptr;
};
