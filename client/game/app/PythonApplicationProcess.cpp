// The main loop and the frame: fixed clock steps, the update and render passes, lost-device
// handling, statistics, the view-distance adaptation, catching up and sleeping.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "Camera.h"
#include "CameraManager.h"
#include "GameSwitches.h"
#include "GrannyMaterial.h"
#include "GraphicTextInstance.h"
#include "NerimTestLogin.h"
#include "NerimTrace.h"
#include "PythonApplication.h"
#include "PythonBackground.h"
#include "PythonUtils.h"
#include "ResourceManager.h"
#include "ScriptHandle.h"
#include "Utils.h"
#include "ZibarTouch_mobile.h"
#include "zd3d_egl.h"

float MIN_FOG = 2400.0f;

namespace {

constexpr DWORD kStatisticsWindowMs = 1000;
constexpr DWORD kCatchUpLagMs = 500;
constexpr DWORD kSkipBufferingMs = 3000;
constexpr DWORD kHeavyFrameFaces = 5000;
constexpr float kFullViewDistance = 25600.0f;
constexpr float kMinAveragedRenderMs = 16.0f;

void SystemSleep(DWORD milliseconds) {
  Sleep(milliseconds);
}

CPythonApplication::TSleepFunc gs_pfnSleep = SystemSleep;

// The picture a headless run asked for; set before the game thread starts.
unsigned gs_uPictureFrame = 0;
std::string gs_strPicturePath;

}  // namespace

void CPythonApplication::SetSleepFunction(TSleepFunc sleep) {
  gs_pfnSleep = sleep ? sleep : SystemSleep;
}

void CPythonApplication::RequestPicture(unsigned frame, const std::string& path) {
  gs_uPictureFrame = frame;
  gs_strPicturePath = path;
}

bool CPythonApplication::RequestFramePicture(const std::string& path) {
  if (!IsInsideDataDirectory(path.c_str())) {
    TraceError("Refused picture path outside the data directory (%s)", path.c_str());
    return false;
  }
  m_strFramePicturePath = path;
  return true;
}

void CPythonApplication::Loop() {
  while (true) {
    if (IsUserMovingMainWindow()) {
      POINT cursor;
      if (GetCursorPos(&cursor)) {
        RECT window;
        GetWindowRect(&window);
        SetPosition(window.left + cursor.x - m_InitialMouseMovingPoint.x,
                    window.top + cursor.y - m_InitialMouseMovingPoint.y);
        // Read again after the move: where the cursor is kept relative to the window, as on this
        // platform, moving the window moved it too, and the next turn would move the window again.
        if (!GetCursorPos(&m_InitialMouseMovingPoint)) m_InitialMouseMovingPoint = cursor;
      } else {
        SetUserMovingMainWindow(false);
      }
    }
    if (IsMessage()) {
      if (!MessageProcess()) return;
    } else {
      Process();
    }
  }
}

bool CPythonApplication::Process() {
  // No module function is halfway through an object here: what scripts destroyed while their
  // arguments were read goes now.
  CScriptHandleRegistry::Instance().FreeReleased();
  NerimMobileTestLogin_Process();
  ELTimer_SetFrameMSec();
  const DWORD frameStart = ELTimer_GetMSec();
  SFrameCounters& c = m_kFrame;
  if (!c.started) {
    c.started = true;
    c.checkTime = frameStart;
    c.nextFrameTime = frameStart;
  }

  // Statistics of the last second.
  if (ELTimer_GetMSec() - c.checkTime > kStatisticsWindowMs) {
    m_dwUpdateFPS = c.updateFrames;
    m_dwRenderFPS = c.renderFrames;
    m_dwLoad = c.load;
    m_dwFaceCount = c.faces / std::max<DWORD>(1, c.renderFrames);
    c.checkTime = ELTimer_GetMSec();
    c.updateFrames = c.renderFrames = c.faces = c.load = 0;
  }

  m_kTimer.Advance();
  m_fGlobalTime = m_kTimer.GetCurrentSecond();
  m_fGlobalElapsedTime = m_kTimer.GetElapsedSecond();
  if (m_bChampionLeagueQueue) {
    m_kTimer.m_bChampionLeagueTime = true;
    m_fChampionLeagueQueue = m_kTimer.m_fChampionLeagueTime;
  }
  const DWORD frameStep = m_kTimer.GetElapsedMilliecond();
  c.nextFrameTime += frameStep;

  // The network pass: the game connection, the mark server's uploader and downloader, the login
  // connection, then voice chat, which sends what it captured through the game connection.
  m_pyNetworkStream.Process();
  m_kGuildMarkUploader.Process();
  m_kGuildMarkDownloader.Process();
  m_accountConnector.Process();
  m_voiceChat.Process();
  const DWORD updateStart = ELTimer_GetMSec();
  UpdateKeyboard();
  POINT cursor;
  if (GetCursorPos(&cursor)) {
    ScreenToClient(GetWindowHandle(), &cursor);
    OnMouseMove(cursor.x, cursor.y);
  }
  __UpdateCamera();
  CResourceManager::Instance().Update();
  OnCameraUpdate();
  OnMouseUpdate();
  OnUIUpdate();
  m_dwCurUpdateTime = ELTimer_GetMSec() - updateStart;

  bool behind = false;
  bool skipDrawing = false;
  const DWORD now = ELTimer_GetMSec();
  if (now > c.nextFrameTime) {
    behind = true;
    const DWORD lag = now - c.nextFrameTime;
    if (lag >= kCatchUpLagMs) {
      const int amount = static_cast<int>(static_cast<float>(lag) / static_cast<float>(frameStep) *
                                          static_cast<float>(frameStep));
      c.nextFrameTime += static_cast<DWORD>(amount);
      std::printf("FrameSkip Adjusting... %d\n", amount);
      std::fflush(stdout);
      m_kTimer.Adjust(amount);
    }
    // A frame a script asked a picture of is drawn however late it is.
    skipDrawing = !m_isFrameSkipDisable && m_strFramePicturePath.empty();
  }

  if (!skipDrawing) {
    CGrannyMaterial::TranslateSpecularMatrix(static_cast<float>(g_specularSpd),
                                             static_cast<float>(g_specularSpd), 0.0f);
    const DWORD renderStart = ELTimer_GetMSec();
    bool draw;
    if (m_isMinimizedWnd) {
      draw = false;
    } else if (CScreen::IsLostDevice()) {
      // The render targets' textures go and come back with the shadow texture, before it.
      m_pyBackground.ReleaseCharacterShadowTexture();
      m_kRenderTargetManager.ReleaseRenderTargetTextures();
      draw = CScreen::RestoreDevice();
      if (draw) {
        m_kRenderTargetManager.CreateRenderTargetTextures();
        m_pyBackground.CreateCharacterShadowTexture();
      }
    } else {
      draw = true;
    }

    if (!IsActive()) SkipRenderBuffering(kSkipBufferingMs);

    if (!draw) {
      SkipRenderBuffering(kSkipBufferingMs);
    } else {
      m_kCullingManager.Update();
      if (CScreen::Begin()) {
        CScreen::ClearDepthBuffer();
        m_pyGraphic.SetInterfaceRenderState();
        OnUIRender();
        OnMouseRender();
        CScreen::End();
        ++c.drawnFrames;
        if (gs_uPictureFrame != 0 && c.drawnFrames == gs_uPictureFrame)
          __SavePicture(gs_uPictureFrame, gs_strPicturePath);
        if (!m_strFramePicturePath.empty()) {
          __SavePicture(c.drawnFrames, m_strFramePicturePath);
          m_strFramePicturePath.clear();
        }
        CScreen::Show(nullptr);
        __AfterRender(renderStart);
      }
    }
  }

  if (!behind) {
    const DWORD clock = ELTimer_GetMSec();
    if (c.nextFrameTime > clock && c.nextFrameTime - clock >= 1) {
      const DWORD rest = c.nextFrameTime - clock;
      c.load -= rest;
      gs_pfnSleep(rest);
    }
  }

  ++c.updateFrames;
  c.load += ELTimer_GetMSec() - frameStart;
  return true;
}

void CPythonApplication::__AfterRender(DWORD renderStart) {
  SFrameCounters& c = m_kFrame;
  const DWORD end = ELTimer_GetMSec();

  DWORD renderTime = end - renderStart;
  const DWORD limiterWait = zd3d::Egl_LimitWaitMs();
  renderTime = renderTime > limiterWait + 1 ? renderTime - limiterWait : 1;
  m_dwCurRenderTime = renderTime;

  if (!c.renderRangeStarted) {
    c.renderRangeStarted = true;
    c.renderRangeStart = end;
  }
  c.renderRangeTime += renderTime;
  ++c.renderRangeFrames;
  if (end - c.renderRangeStart > kStatisticsWindowMs) {
    m_fAveRenderTime = static_cast<float>(static_cast<double>(c.renderRangeTime) / c.renderRangeFrames);
    c.renderRangeStart = ELTimer_GetMSec();
    c.renderRangeTime = 0;
    c.renderRangeFrames = 0;
  }

  const DWORD faces = CGraphicBase::GetFaceCount();
  CGraphicBase::ResetFaceCount();
  c.faces += faces;

  float distance = kFullViewDistance;
  if (faces > kHeavyFrameFaces) {
    const float r = static_cast<float>(renderTime);
    // The deadline is a point on the wrapping clock: "past" is a signed difference.
    if (static_cast<int32_t>(end - m_dwBufSleepSkipTime) > 0) {
      float& b = c.bufferedRenderTime;
      if (b < r) {
        const float step = std::max(0.5f, (r - b) / 30.0f);
        b = (b * (100.0f - step) + (r + 5.0f) * step) / 100.0f;
      } else {
        b = (b * 99.5f + r * 0.5f) / 100.0f;
      }
      b = std::min(b, 100.0f);
      m_fAveRenderTime = b;
    }

    m_qwTotalFaces += faces;
    m_qwTotalRenderTime += renderTime;
    m_fFaceSpeed = m_qwTotalRenderTime ? static_cast<float>(m_qwTotalFaces / m_qwTotalRenderTime) : 0.0f;

    if (m_iForceSightRange != -1) {
      distance = static_cast<float>(m_iForceSightRange);
    } else {
      float& a = c.viewDistanceAverage;
      a = (a * 99.7f + std::max(r, kMinAveragedRenderMs) * 0.3f) / 100.0f;
      distance = static_cast<float>(
          (kFullViewDistance - static_cast<double>(MIN_FOG)) * (1000.0f / a) / 60.0 + MIN_FOG);
      distance = std::max(distance, MIN_FOG);
    }
  }
  m_fViewDistance = distance;
  m_pyBackground.SetViewDistanceSet(CPythonBackground::DISTANCE0, distance);
  ++c.renderFrames;
}

void CPythonApplication::__SavePicture(unsigned frame, const std::string& path) {
  // Through the screenshot's read-back, which checks the back buffer's format. The command line's
  // path is the user's own, so it may lie outside the data directory; a script's was checked.
  if (m_pyGraphic.SaveRenderTargetPicture(path.c_str()))
    Tracenf("Picture of frame %u saved: %s", frame, path.c_str());
  else
    TraceError("Picture of frame %u could not be saved: %s", frame, path.c_str());
}

void CPythonApplication::UpdateGame() {
  POINT cursor;
  GetMousePosition(&cursor);  // the ground items' cursor

  int64_t x = 0, y = 0;
  m_kWndMgr.GetMousePosition(&x, &y);
  CGraphicTextInstance::Hyperlink_UpdateMousePos(static_cast<int>(x), static_cast<int>(y));
  m_pyChat.UpdateMousePos(static_cast<int>(x), static_cast<int>(y));
  const float fov = m_pySystem.IsExtendedFOV() ? 75.0f : 30.0f;
  CGraphicBase::SetPerspective(fov, m_kWndMgr.GetAspect(), 100.0f, m_pyBackground.GetFarClip());
  CScreen::BuildViewFrustum();

  m_kRenderTargetManager.UpdateModels();
  // The world streams around the main character (around the application's centre, which the warp and the
  // scripts set, while there is none), and the game events follow it.
  D3DXVECTOR3 position;
  m_pyPlayer.NEW_GetMainActorPosition(&position);
  m_pyBackground.Update(position.x, position.y, position.z);
  m_kGameEventManager.SetCenterPosition(position.x, position.y, position.z);
  m_kGameEventManager.Update();
  m_pyOskeltShop.UpdateEntities();
  m_kChrMgr.Update();
  m_kEftMgr.Update();
  m_kEftMgr.UpdateSound();
  m_FlyingManager.Update();
  m_pyItem.Update(cursor);
  m_pyPlayer.Update();
  m_pyPlayer.NEW_GetMainActorPosition(&position);
  SetCenterPosition(position.x, position.y, position.z);
}

void CPythonApplication::RenderGame() {
  m_kRenderTargetManager.RenderBackgrounds();
  const float fov = m_pySystem.IsExtendedFOV() ? 75.0f : 30.0f;
  CGraphicBase::SetPerspective(fov, m_kWndMgr.GetAspect(), 100.0f, m_pyBackground.GetFarClip());
  m_pyMiniMap.UpdateFieldOfView();
  // Shows what the view holds and hides the rest before the world is deformed and drawn.
  m_kCullingManager.Process();
  m_kChrMgr.Deform();
  m_kRenderTargetManager.DeformModels();
  m_pyBackground.RenderCharacterShadowToTexture();

  // The scripts pop the pushed state through the graphics module.
  m_pyGraphic.SetGameRenderState();
  m_pyGraphic.PushState();

  int64_t x = 0, y = 0;
  m_kWndMgr.GetMousePosition(&x, &y);
  m_pyGraphic.SetCursorPosition(static_cast<int>(x), static_cast<int>(y));

  m_pyBackground.RenderSky();
  m_pyBackground.RenderBeforeLensFlare();
  m_pyBackground.RenderCloud();
  m_pyBackground.BeginEnvironment();
  m_pyBackground.Render();
  m_pyBackground.SetCharacterDirLight();
  m_kChrMgr.Render();
  m_kRenderTargetManager.RenderModels();
  m_pyBackground.SetBackgroundDirLight();
  m_pyBackground.RenderWater();
  m_pyBackground.RenderSnow();
  m_pyBackground.RenderEffect();
  m_pyBackground.EndEnvironment();
  m_kEftMgr.Render();
  m_pyOskeltShop.RenderEntities();
  m_pyItem.Render();
  m_FlyingManager.Render();
  m_pyBackground.BeginEnvironment();
  m_pyBackground.RenderPCBlocker();
  m_pyBackground.EndEnvironment();
  m_pyBackground.RenderAfterLensFlare();
}

void CPythonApplication::SkipRenderBuffering(DWORD milliseconds) {
  m_dwBufSleepSkipTime = ELTimer_GetMSec() + milliseconds;
}

void CPythonApplication::SetMinFog(float fog) {
  MIN_FOG = fog;
}

void CPythonApplication::GetRenderTime(float* average, DWORD* current) const {
  *average = m_fAveRenderTime;
  *current = m_dwCurRenderTime;
}

void CPythonApplication::SetServerTime(time_t serverTime) {
  m_dwServerTimeArrival = ELTimer_GetMSec();
  m_tServerTime = serverTime;
  m_tServerTimeArrivalWall = std::time(nullptr);
}

time_t CPythonApplication::GetServerTime() {
  return m_tServerTime + static_cast<time_t>(ELTimer_GetMSec() - m_dwServerTimeArrival);
}

time_t CPythonApplication::GetServerTimeStamp() {
  return std::time(nullptr) + m_tServerTime - m_tServerTimeArrivalWall;
}

void CPythonApplication::ResetChampionLeagueTime() {
  m_bChampionLeagueQueue = false;
  m_fChampionLeagueQueue = 0.0f;
  m_kTimer.ResetChampionLeagueTime();
}

void CPythonApplication::OnCameraUpdate() {
  if (!m_pyBackground.IsMapReady()) return;
  if (CCamera* camera = CCameraManager::Instance().GetCurrentCamera()) camera->Update();
}

void CPythonApplication::OnUIUpdate() {
  ZibarTouch_Update();
  m_kWndMgr.Update();
}

void CPythonApplication::OnUIRender() {
  m_kWndMgr.Render();
}

void CPythonApplication::OnMouseUpdate() {
  if (!m_poMouseHandler) return;
  int64_t x = 0, y = 0;
  m_kWndMgr.GetMousePosition(&x, &y);
  PyCallClassMemberFunc(m_poMouseHandler, "Update", ScriptArgs("(ii)", static_cast<int>(x), static_cast<int>(y)));
}

void CPythonApplication::OnMouseRender() {
  PyCallClassMemberFunc(m_poMouseHandler, "Render");
}
