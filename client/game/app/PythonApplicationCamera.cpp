// The game camera: placed each frame around the centre point or a quest scene's event camera,
// with the rotation, pitch and zoom the scripts ask for, the scripted movie moves, and the camera
// file.
#include <cstdio>
#include <cstdlib>

#include "Camera.h"
#include "CameraManager.h"
#include "PythonApplication.h"
#include "TextFileLoader.h"
#include "Util.h"

namespace {

// Turns script calls into stored camera state and applies it in a per-frame step. Rotate, pitch,
// zoom and movie calls only store speeds; __UpdateCamera places the camera at the centre point, at
// an event setting or on a blend between two settings, then adds the speeds and the accumulated
// offset and updates the sound listener. An event scene saves the default view and switches
// cameras; a blend also locks the camera against script calls until SetDefaultCamera.
constexpr int kScrollLockKey = 145;
constexpr DWORD kCameraDragSkipBufferingMs = 3000;
constexpr DWORD kNormalFileAttributes = 128;

CCamera* CurrentCamera() {
  return CCameraManager::Instance().GetCurrentCamera();
}

// The low bit of GetKeyState is the toggle state, so holding the key down does not matter.
bool ScrollLockOn() {
  return (GetKeyState(kScrollLockKey) & 1) != 0;
}

}  // namespace

void CPythonApplication::__UpdateCamera() {
  CCamera* camera = CurrentCamera();
  if (!camera) return;

  // NORMAL and STAND read distance, pitch and roll back from the camera, so values given through
  // SetCamera carry over while the point looked at is set anew.
  switch (m_iCameraMode) {
    case CAMERA_MODE_NORMAL:
      CGraphicBase::SetPositionCamera(m_v3CenterPosition.x, m_v3CenterPosition.y,
                                      m_v3CenterPosition.z + camera->GetTargetHeight(), camera->GetDistance(),
                                      camera->GetPitch(), camera->GetRoll());
      break;
    case CAMERA_MODE_STAND:
      CGraphicBase::SetPositionCamera(m_kEventCameraSetting.x, m_kEventCameraSetting.y,
                                      m_kEventCameraSetting.z + camera->GetTargetHeight(),
                                      camera->GetDistance(), camera->GetPitch(), camera->GetRoll());
      break;
    case CAMERA_MODE_BLEND: {
      // After the blend time s stays at the target and the mode stays BLEND, so the camera holds
      // there. A blend time of 0 skips the division below.
      const float t = m_kTimer.GetCurrentSecond() - m_fBlendCameraStartTime;
      SCameraSetting s = m_kTargetCameraSetting;
      if (t < m_fBlendCameraBlendTime) {
        // One second into a four-second blend f is 0.25, so a distance going from 1000 to 2000 is
        // 1250. Angles are mixed as plain numbers: 350 to 10 is 180 halfway.
        const float f = t / m_fBlendCameraBlendTime;
        const SCameraSetting& a = m_kEventCameraSetting;
        const SCameraSetting& b = m_kTargetCameraSetting;
        auto mix = [f](float from, float to) { return from + (to - from) * f; };
        s.x = mix(a.x, b.x);
        s.y = mix(a.y, b.y);
        s.z = mix(a.z, b.z);
        s.up = mix(a.up, b.up);
        s.view = mix(a.view, b.view);
        s.cross = mix(a.cross, b.cross);
        s.rot = mix(a.rot, b.rot);
        s.pitch = mix(a.pitch, b.pitch);
        s.distance = mix(a.distance, b.distance);
      }
      // BlendEventCamera locked the camera; the lock is lifted for this placement only, so script
      // calls between frames still find it locked.
      camera->Unlock();
      CGraphicBase::SetPositionCamera(s.x, s.y, s.z, s.distance, s.pitch, s.rot);
      camera->MoveVertical(s.up);
      camera->MoveFront(s.view);
      camera->MoveAlongCross(s.cross);
      camera->Lock();
      break;
    }
    default:
      break;
  }

  if (m_fRotationSpeed != 0.0f) camera->Roll(m_fRotationSpeed);
  if (m_fPitchSpeed != 0.0f) camera->Pitch(m_fPitchSpeed);
  if (m_fZoomSpeed != 0.0f) camera->Zoom(m_fZoomSpeed);

  // Speeds add up in m_kCmrPos per frame, not per second: a z speed of -12 gives an offset of -36
  // after three frames.
  if (m_kCmrSpd.y != 0.0f) m_kCmrPos.y += m_kCmrSpd.y;
  if (m_kCmrSpd.z != 0.0f) m_kCmrPos.z += m_kCmrSpd.z;
  if (m_kCmrSpd.x != 0.0f) m_kCmrPos.x += m_kCmrSpd.x;

  // The base position was set anew above, so the whole offset is applied here, not just this
  // frame's step.
  if (m_kCmrPos.y != 0.0f) camera->MoveFront(m_kCmrPos.y);
  if (m_kCmrPos.z != 0.0f) camera->MoveAlongCross(m_kCmrPos.z);
  if (m_kCmrPos.x != 0.0f) camera->MoveVertical(m_kCmrPos.x);

  if (camera->IsDraging()) SkipRenderBuffering(kCameraDragSkipBufferingMs);
  // The sound listener follows the centre and the camera's view.
  m_SoundEngine.SetListenerPosition(m_v3CenterPosition.x, m_v3CenterPosition.y, m_v3CenterPosition.z);
  const D3DXVECTOR3& view = camera->GetView();
  const D3DXVECTOR3& up = camera->GetUp();
  m_SoundEngine.SetListenerOrientation(view.x, view.y, view.z, up.x, up.y, up.z);
  m_SoundEngine.Update();
}

// y is stored with its sign flipped and GetCenterPosition flips it back: (100, 200, 0) is kept as
// (100, -200, 0). Direct readers of m_v3CenterPosition get the flipped value.
void CPythonApplication::SetCenterPosition(float x, float y, float z) {
  m_v3CenterPosition = D3DXVECTOR3(x, -y, z);
}

void CPythonApplication::GetCenterPosition(D3DXVECTOR3* position) const {
  *position = D3DXVECTOR3(m_v3CenterPosition.x, -m_v3CenterPosition.y, m_v3CenterPosition.z);
}

// The height returned is the z of the point looked at, not the target height that SetCamera takes.
// Without a camera all values are 0.
void CPythonApplication::GetCamera(float* distance, float* pitch, float* rotation, float* height) {
  CCamera* camera = CurrentCamera();
  *distance = camera ? camera->GetDistance() : 0.0f;
  *pitch = camera ? camera->GetPitch() : 0.0f;
  *rotation = camera ? camera->GetRoll() : 0.0f;
  *height = camera ? camera->GetTarget().z : 0.0f;
}

// Keeps the point looked at and changes the view around it; a locked camera, as during a blend, is
// left alone.
void CPythonApplication::SetCamera(float distance, float pitch, float rotation, float targetHeight) {
  CCamera* camera = CurrentCamera();
  if (!camera || camera->IsLock()) return;
  const D3DXVECTOR3& target = camera->GetTarget();
  CGraphicBase::SetPositionCamera(target.x, target.y, target.z, distance, pitch, rotation);
  camera->SetTargetHeight(targetHeight);
}

float CPythonApplication::GetRotation() {
  CCamera* camera = CurrentCamera();
  return camera ? camera->GetRoll() : 0.0f;
}

float CPythonApplication::GetPitch() {
  CCamera* camera = CurrentCamera();
  return camera ? camera->GetPitch() : 0.0f;
}

bool CPythonApplication::IsLockCurrentCamera() {
  CCamera* camera = CurrentCamera();
  return camera && camera->IsLock();
}

// The speed holds until another call replaces it, so a turn goes on until direction 0 is sent.
void CPythonApplication::RotateCamera(int direction) {
  if (IsLockCurrentCamera()) return;
  m_fRotationSpeed = m_fCameraRotateSpeed * static_cast<float>(direction);
}

void CPythonApplication::PitchCamera(int direction) {
  if (IsLockCurrentCamera()) return;
  m_fPitchSpeed = m_fCameraPitchSpeed * static_cast<float>(direction);
}

// The zoom speed is centred on 1: with m_fCameraZoomSpeed at 0.05, directions 1, 0 and -1 give
// 1.05, 1.0 and 0.95. Only a stored 0.0 makes __UpdateCamera skip Zoom.
void CPythonApplication::ZoomCamera(int direction) {
  if (IsLockCurrentCamera()) return;
  m_fZoomSpeed = 1.0f + m_fCameraZoomSpeed * static_cast<float>(direction);
}

// With m_dwCameraMode set (not the same field as m_iCameraMode), Scroll Lock turns rotation into a
// sideways move: a rotate speed of 2 and direction 1 give -12 per frame.
void CPythonApplication::MovieRotateCamera(int direction) {
  if (IsLockCurrentCamera()) return;
  const float v = m_fCameraRotateSpeed * static_cast<float>(direction);
  if (m_dwCameraMode && ScrollLockOn())
    m_kCmrSpd.z = v * -6.0f;
  else
    m_fRotationSpeed = v;
}

void CPythonApplication::MoviePitchCamera(int direction) {
  if (IsLockCurrentCamera()) return;
  const float v = m_fCameraPitchSpeed * static_cast<float>(direction);
  if (m_dwCameraMode && ScrollLockOn())
    m_kCmrSpd.y = v * -6.0f;
  else
    m_fPitchSpeed = v;
}

void CPythonApplication::MovieZoomCamera(int direction) {
  if (IsLockCurrentCamera()) return;
  // The vertical move uses 1 - v to take the centre value out again, so direction 0 stops it and a
  // zoom speed of 0.05 gives about -10 per frame.
  const float v = 1.0f + m_fCameraZoomSpeed * static_cast<float>(direction);
  if (m_dwCameraMode && ScrollLockOn())
    m_kCmrSpd.x = (1.0f - v) * 200.0f;
  else
    m_fZoomSpeed = v;
}

void CPythonApplication::MovieResetCamera() {
  if (IsLockCurrentCamera() || !m_dwCameraMode) return;
  m_kCmrSpd = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_kCmrPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

// 100 gives the default speeds, 150 one and a half times them. A turn already running keeps its
// speed until the next call that sets it.
void CPythonApplication::SetCameraSpeed(int percent) {
  m_fCameraRotateSpeed = c_fDefaultCameraRotateSpeed * static_cast<float>(percent) / 100.0f;
  m_fCameraPitchSpeed = c_fDefaultCameraPitchSpeed * static_cast<float>(percent) / 100.0f;
  m_fCameraZoomSpeed = c_fDefaultCameraZoomSpeed * static_cast<float>(percent) / 100.0f;
}

void CPythonApplication::SetCameraSetting(const SCameraSetting& s) {
  CCamera* camera = CurrentCamera();
  if (camera) {
    CGraphicBase::SetPositionCamera(s.x, s.y, s.z, s.distance, s.pitch, s.rot);
    if (s.view != 0.0f) camera->MoveFront(s.view);
    if (s.cross != 0.0f) camera->MoveAlongCross(s.cross);
    if (s.up != 0.0f) camera->MoveVertical(s.up);
  }
  // Cleared even without a camera, so that motion from the previous view does not go on in the new
  // one.
  m_fZoomSpeed = m_fRotationSpeed = m_fPitchSpeed = 0.0f;
  m_kCmrPos = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
  m_kCmrSpd = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

void CPythonApplication::SetEventCamera(const SCameraSetting& s) {
  CCameraManager& cameras = CCameraManager::Instance();
  // Saved only when leaving the default camera; a second event scene would otherwise overwrite the
  // view SetDefaultCamera returns to.
  if (cameras.GetCurrentCameraNum() == CAMERA_DEFAULT) {
    CCamera* camera = cameras.GetCurrentCamera();
    SCameraSetting& saved = m_kDefaultCameraSetting;
    saved.x = m_v3CenterPosition.x;
    saved.y = m_v3CenterPosition.y;
    saved.z = m_v3CenterPosition.z + camera->GetTargetHeight();
    saved.up = m_kCmrPos.x;
    saved.view = m_kCmrPos.y;
    saved.cross = m_kCmrPos.z;
    saved.rot = camera->GetRoll();
    saved.pitch = camera->GetPitch();
    saved.distance = camera->GetDistance();
  }
  cameras.SetCurrentCamera(CAMERA_EVENT);
  if (cameras.GetCurrentCameraNum() != CAMERA_EVENT) return;
  SetCameraSetting(s);
  // Serves as the STAND position and as the start of a later blend.
  m_kEventCameraSetting = s;
  m_iCameraMode = CAMERA_MODE_STAND;
}

// Only records the blend, which __UpdateCamera carries out. It starts from the setting last given
// to SetEventCamera, so that call comes first.
void CPythonApplication::BlendEventCamera(const SCameraSetting& s, float seconds) {
  m_iCameraMode = CAMERA_MODE_BLEND;
  m_fBlendCameraStartTime = m_kTimer.GetCurrentSecond();
  m_fBlendCameraBlendTime = seconds;
  m_kTargetCameraSetting = s;
  if (CCamera* camera = CurrentCamera()) camera->Lock();
}

void CPythonApplication::SetDefaultCamera() {
  m_iCameraMode = CAMERA_MODE_NORMAL;
  m_fBlendCameraStartTime = 0.0f;
  m_fBlendCameraBlendTime = 0.0f;
  // Unlocked before the switch, because afterwards CurrentCamera would return the default camera
  // and the event camera would stay locked.
  if (CCamera* camera = CurrentCamera()) camera->Unlock();
  CCameraManager& cameras = CCameraManager::Instance();
  if (cameras.GetCurrentCameraNum() == CAMERA_DEFAULT) return;
  cameras.SetCurrentCamera(CAMERA_DEFAULT);
  SetCameraSetting(m_kDefaultCameraSetting);
}

void CPythonApplication::SaveCameraSetting(const char* fileName) {
  CCamera* camera = CurrentCamera();
  SCameraSetting s;
  s.x = m_v3CenterPosition.x;
  s.y = m_v3CenterPosition.y;
  s.z = m_v3CenterPosition.z + (camera ? camera->GetTargetHeight() : 0.0f);
  s.up = m_kCmrPos.x;
  s.view = m_kCmrPos.y;
  s.cross = m_kCmrPos.z;
  s.distance = camera ? camera->GetDistance() : 0.0f;
  s.pitch = camera ? camera->GetPitch() : 0.0f;
  s.rot = camera ? camera->GetRoll() : 0.0f;

  FILE* file = std::fopen(fileName, "w");
  // A file that cannot be opened is given up without a report to the caller.
  if (!file) return;
  SetFileAttributesA(fileName, kNormalFileAttributes);
  PrintfTabs(file, 0, "CenterPos %f %f %f\n", s.x, s.y, s.z);
  PrintfTabs(file, 0, "CameraSetting %f %f %f\n", s.distance, s.pitch, s.rot);
  PrintfTabs(file, 0, "CmrPos %f %f %f\n", s.up, s.view, s.cross);
  // ReadCameraSettingFile does not use this line. Its values are cut toward zero, so -12.9 is
  // written as -12.
  PrintfTabs(file, 0, "Line \"x;%d|y;%d|z;%d|distance;%d|pitch;%d|rot;%d|up;%d|view;%d|cross;%d\"\n",
             static_cast<int>(s.x), static_cast<int>(s.y), static_cast<int>(s.z),
             static_cast<int>(s.distance), static_cast<int>(s.pitch), static_cast<int>(s.rot),
             static_cast<int>(s.up), static_cast<int>(s.view), static_cast<int>(s.cross));
  std::fclose(file);
}

bool CPythonApplication::LoadCameraSetting(const char* fileName) {
  SCameraSetting s;
  if (!ReadCameraSettingFile(fileName, &s)) return false;
  SetEventCamera(s);
  return true;
}

// Every entry is checked before anything is written, so on false the caller's setting is
// unchanged. The number order must match SaveCameraSetting: "CameraSetting 1500 30 90" is
// distance, pitch, rot.
bool ReadCameraSettingFile(const char* fileName, IAbstractApplication::SCameraSetting* setting) {
  CTextFileLoader loader;
  if (!loader.Load(fileName)) return false;

  D3DXVECTOR3 center(0.0f, 0.0f, 0.0f);
  const CTokenVector* camera = nullptr;
  const CTokenVector* position = nullptr;
  if (!loader.GetTokenVector3("centerpos", &center)) return false;
  if (!loader.GetTokenVector("camerasetting", &camera) || camera->size() != 3) return false;
  if (!loader.GetTokenVector("cmrpos", &position) || position->size() != 3) return false;

  setting->x = center.x;
  setting->y = center.y;
  setting->z = center.z;
  setting->up = static_cast<float>(std::atof((*position)[0].c_str()));
  setting->view = static_cast<float>(std::atof((*position)[1].c_str()));
  setting->cross = static_cast<float>(std::atof((*position)[2].c_str()));
  setting->distance = static_cast<float>(std::atof((*camera)[0].c_str()));
  setting->pitch = static_cast<float>(std::atof((*camera)[1].c_str()));
  setting->rot = static_cast<float>(std::atof((*camera)[2].c_str()));
  return true;
}
