#include "PythonApplication.h"

#include <cstring>

#include "AttributeInstance.h"
#include "CameraManager.h"
#include "CollisionInstance.h"
#include "DefaultFont.h"
#include "GrannyLODController.h"
#include "GrannyMaterial.h"
#include "GrannyModelInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicTextInstance.h"
#include "NerimCrash.h"
#include "NerimTrace.h"
#include "ScriptHandle.h"
#include "TextFileLoader.h"

CPythonApplication* CPythonApplication::ms_pInstance = nullptr;

namespace {

constexpr int kBlackBrush = 4;
constexpr DWORD kWindowedStyle = 0xCA0000;
constexpr DWORD kPopupStyle = 0x80000000;
constexpr int kIconResource = 100;
constexpr int kBlockedIconResource = 199;
constexpr int kCursorResource = 102;
constexpr UINT kSetIconMessage = 128;  // WM_SETICON
constexpr WPARAM kLargeIcon = 1;
constexpr DWORD kStickyKeysHotkeyFlags = 2 | 4;  // the hot key and its confirmation
constexpr int kAbortRuleLength = 108;
// The pictures of the models' specular pass.
constexpr char kSphereMap0[] = "d:/tolv work/special/spheremap.jpg";
constexpr char kSphereMap1[] = "d:/tolv work/special/spheremap01.jpg";

void RaiseCreateError(const char* key) {
  PyErr_SetString(PyExc_RuntimeError, key);
}

}  // namespace

CPythonApplication::CPythonApplication() {
  SetVornExceptionHandler();
  m_kTimer.UseCustomTime();
  ms_pInstance = this;
  m_dwServerTimeArrival = ELTimer_GetMSec();
  m_FlyingManager.SetFlyingBackground(&m_pyBackground);
  CCameraManager::Instance().AddCamera(CAMERA_EVENT);
  m_pyNetworkStream.SetNetworkActorManager(&m_kNetActorMgr);
  timeBeginPeriod(1);
}

CPythonApplication::~CPythonApplication() {
  m_pyNetworkStream.SetNetworkActorManager(nullptr);
  if (ms_pInstance == this) ms_pInstance = nullptr;
}

bool CPythonApplication::Create(PyObject*, const char* name, int width, int height, int) {
  const bool windowed = m_pySystem.IsWindowed();
  HWND otherWindow = FindWindowA(nullptr, name);

  m_dwWidth = width;
  m_dwHeight = height;

  if (!CMSWindow::Create(name, kBlackBrush, 0, windowed ? kWindowedStyle : kPopupStyle,
                         LoadIconA(GetInstance(), MAKEINTRESOURCEA(kIconResource)), kCursorResource)) {
    TraceError("CMSWindow::Create failed");
    RaiseCreateError("CREATE_WINDOW");
    return false;
  }
  if (m_pySystem.IsUseDefaultIME()) m_pyIME.UseDefaultIME();

  if (windowed) {
    m_isWindowed = true;
    AdjustSize(static_cast<int>(m_pySystem.GetWidth()), static_cast<int>(m_pySystem.GetHeight()));
    RECT client, window;
    GetClientRect(&client);
    GetWindowRect(&window);
    const int clientWidth = client.right - client.left;
    const int clientHeight = client.bottom - client.top;
    const int frame = (window.right - window.left) - clientWidth;
    int x = (frame >= -1 && frame <= 1) ? 0 : 1 - frame / 2;
    int y;
    if (otherWindow) {
      x = x - clientWidth + GetScreenWidth();
      y = GetScreenHeight() - clientHeight - 73;
    } else {
      y = m_pySystem.GetHeight() > 999 ? -10 : 0;
    }
    SetPosition(x, y);
  } else {
    m_isWindowed = false;
    m_isWindowFullScreenEnable = 1;
    __SetFullScreenWindow(GetWindowHandle(), m_dwWidth, m_dwHeight, m_pySystem.GetBPP());
  }

  if (!CreateCursors()) {
    TraceError("CMSWindow::Cursors Create Error");
    RaiseCreateError("\"CREATE_CURSOR\"");
    return false;
  }

  // A machine without audio still plays, silently: a failed start is only traced.
  if (!m_pySystem.IsNoSoundCard() && !m_SoundEngine.Initialize())
    TraceError("Failed to initialize sound manager!");
  m_SoundEngine.SetMusicVolume(m_pySystem.GetMusicVolume());
  m_SoundEngine.SetSoundVolume(static_cast<float>(m_pySystem.GetSoundVolume()) / 5.0f);

  if (!CreateDevice(static_cast<int>(m_pySystem.GetWidth()), static_cast<int>(m_pySystem.GetHeight()), true,
                    static_cast<int>(m_pySystem.GetBPP()), static_cast<int>(m_pySystem.GetFrequency())))
    return false;
  GrannyCreateSharedDeformBuffer();
  // Automatic tiling transforms the terrain on the processor exactly where the device cannot.
  m_pyBackground.ReserveSoftwareTilingEnable(m_pySystem.IsAutoTiling() ? !CGraphicBase::IsFastTNL()
                                                                       : m_pySystem.IsSoftwareTiling());

  SetVisibleMode(true);
  if (m_isWindowFullScreenEnable)
    SetWindowPos(GetWindowHandle(), HWND_TOP, 0, 0, m_dwWidth, m_dwHeight, SWP_SHOWWINDOW);

  if (!InitializeKeyboard(GetWindowHandle())) return false;

  m_pySystem.GetDisplaySettings();
  SetCursorMode(m_pySystem.IsSoftwareCursor() ? CURSOR_MODE_SOFTWARE : CURSOR_MODE_HARDWARE);

  if (!m_netDevice.Create()) {
    TraceError("NetDevice::Create failed");
    RaiseCreateError("\"CREATE_NETWORK\"");
    return false;
  }

  // Software vertex processing skins every model on the processor: the lowest detail only.
  if (!CGraphicBase::IsFastTNL()) CGrannyLODController::SetMinLODMode(true);
  m_pyItem.Create();
  DefaultFont_Startup();
  m_pyIME.Create(GetWindowHandle());
  m_pyIME.SetText("", 0);
  m_isTextInputCreated = true;
  // Edit lines draw their cursor where the buffer's stands.
  CGraphicTextInstance::SetInputCursorSource(&CPythonIME::GetInputCursorPosition);
  m_pyTextTail.Initialize();
  if (!m_kBadgeNotificationManager.Create()) {
    TraceError("CBadgeNotificationManager::Create - FAILURE");
    return false;
  }
  m_kLightManager.Initialize();
  CGraphicImageInstance::CreateSystem(32);

  STICKYKEYS stickyKeys{};
  stickyKeys.cbSize = sizeof stickyKeys;
  SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof stickyKeys, &stickyKeys, 0);
  m_dwStickyKeysFlags = stickyKeys.dwFlags;
  stickyKeys.dwFlags &= ~kStickyKeysHotkeyFlags;
  SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof stickyKeys, &stickyKeys, 0);

  CGrannyMaterial::CreateSphereMap(0, kSphereMap0);
  CGrannyMaterial::CreateSphereMap(1, kSphereMap1);
  return m_pyLoading.BeginThreadLoading();
}

bool CPythonApplication::CreateDevice(int width, int height, int windowed, int bpp, int frequency) {
  m_grpDevice.InitBackBufferCount(2);
  const int result = m_grpDevice.Create(GetWindowHandle(), width, height, windowed != 0, bpp, frequency);

  struct SFailure {
    int result;
    const char* trace;
    const char* error;
  };
  static const SFailure kFailures[] = {
      {CGraphicDevice::CREATE_NO_DIRECTX, "CreateDevice: DirectX 8.1 or greater required to run game",
       "CREATE_NO_DIRECTX"},
      {CGraphicDevice::CREATE_GET_DEV_CAPS, "CreateDevice: GetDevCaps failed", "GetDevCaps failed"},
      {CGraphicDevice::CREATE_GET_DEV_CAPS2, "CreateDevice: GetDevCaps2 failed", "GetDevCaps2 failed"},
      {CGraphicDevice::CREATE_DEVICE, "CreateDevice: GraphicDevice create failed", "CREATE_DEVICE"},
      {64, "CreateDevice: Enum & Detect failed", "CREATE_NO_APPROPRIATE_DEVICE"},
      {128, "CreateDevice: Enum & Detect failed", "CREATE_NO_APPROPRIATE_DEVICE"},
      {CGraphicDevice::CREATE_FORMAT, "CreateDevice: Change the screen format", "CREATE_FORMAT"},
  };
  if (result == CGraphicDevice::CREATE_OK || result == CGraphicDevice::CREATE_RETRY_DEFAULTS) return true;
  for (const SFailure& failure : kFailures) {
    if (result != failure.result) continue;
    TraceError("%s", failure.trace);
    RaiseCreateError(failure.error);
    return false;
  }
  if (result & CGraphicDevice::CREATE_OK) {
    if (result & CGraphicDevice::CREATE_SOFTWARE_TNL) CGrannyLODController::SetMinLODMode(true);
    return true;
  }
  TraceError("CreateDevice: Unknown Error!");
  RaiseCreateError("UNKNOWN_ERROR");
  return false;
}

void CPythonApplication::GetInfo(unsigned type, std::string* text) {
  if (type == 0)
    m_kChrMgr.GetInfo(text);
  else if (type == 1)
    m_kEftMgr.GetInfo(text);
  else if (type == 2)
    m_pyItem.GetInfo(text);
  else if (type == 3)
    m_pyTextTail.GetInfo(text);
}

void CPythonApplication::Clear() {
  // The game is ending: a loading thread still at work stops at its next step.
  m_pyLoading.StopThreadLoading();
  m_pyLoading.DropCachedMotions();
  // The settings' script handler answers only while the script host runs, and the host goes
  // before Destroy: the interface status is saved now, or never.
  m_pySystem.SaveInterfaceStatus();
  m_poMouseHandler.Reset();
  m_kWndMgr.SetMouseHandler(nullptr);
  m_pySystem.Clear();
  // The network client's handlers and phase windows go while the scripts can still collect them.
  m_pyNetworkStream.ReleaseScriptObjects();
  m_pyOskeltShop.ReleaseBoards();
  m_pyMessenger.SetMessengerHandler(nullptr);
  m_pyEventManager.SetInterfaceWindow(nullptr);
  m_kServerStateChecker.Create(nullptr);
  m_accountConnector.SetHandler(nullptr);
}

void CPythonApplication::Destroy() {
  // Objects that scripts destroyed while their arguments were read, before their pools go.
  CScriptHandleRegistry::Instance().FreeReleased();
  // Before any manager the loading thread writes is emptied.
  m_pyLoading.StopThreadLoading();
  m_pyLoading.DropCachedMotions();
  m_poMouseHandler.Reset();
  WebBrowser_Destroy();
  // Their effect instances go back while the effect manager still holds them.
  m_pyOskeltShop.DeleteEntities();

  CGrannyMaterial::DestroySphereMap();
  m_kWndMgr.Destroy();
  m_pySystem.SaveConfig();
  // After the windows, which reset the previews they own.
  m_kRenderTargetManager.Destroy();
  m_pySystem.SaveInterfaceStatus();

  // The dialogues' text lines hold the default font.
  m_pyEventManager.Destroy();
  m_FlyingManager.Destroy();
  m_pyMiniMap.Destroy();
  // The chat's lines and whisper windows hold fonts and flag pictures: before the resources go.
  m_pyChat.Destroy();
  m_kNetActorMgr.Destroy();
  m_kChrMgr.Destroy();
  // After the characters, which delete their own tags; the tags and bubbles hold fonts and pictures
  // too.
  m_pyTextTail.Destroy();
  m_RaceManager.Destroy();
  m_pyItem.Destroy();
  m_kItemMgr.Destroy();
  // Records hold icon pictures of the resources, which go below.
  m_pySkill.Destroy();
  m_strLocaleDataPath.clear();
  m_pyBackground.Destroy();
  m_kEftMgr.Destroy();
  m_kLightManager.Destroy();
  m_kBadgeNotificationManager.Destroy();

  DefaultFont_Cleanup();
  m_pyGraphic.Destroy();
  // The thing and actor instances still alive go with the resource owner's pools; their destructors
  // give back collision instances and deform buffers, so those pools are destroyed after them.
  m_pyRes.Destroy();
  m_kGuildMarkDownloader.Disconnect();
  DestroyCollisionInstanceSystem();
  GrannyDestroySharedDeformBuffer();

  CGrannyModelInstance::DestroySystem();
  CGraphicImageInstance::DestroySystem();
  m_grpDevice.Destroy();
  CAttributeInstance::DestroySystem();
  CTextFileLoader::DestroySystem();

  DestroyCursors();
  // The buffer's state outlives the application: it lets go of the window that goes now.
  CGraphicTextInstance::SetInputCursorSource(nullptr);
  m_isTextInputCreated = false;
  m_pyIME.Uninitialize();
  CMSApplication::Destroy();

  STICKYKEYS stickyKeys{};
  stickyKeys.cbSize = sizeof stickyKeys;
  stickyKeys.dwFlags = m_dwStickyKeysFlags;
  SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof stickyKeys, &stickyKeys, 0);

  m_pyLoading.EndThreadLoading();
}

void CPythonApplication::SetConnectData(const char* address, unsigned port) {
  m_strIP = address ? address : "";
  m_dwPort = port;
}

void CPythonApplication::GetConnectData(std::string& address, unsigned& port) const {
  address = m_strIP;
  port = m_dwPort;
}

void CPythonApplication::Abort() {
  Tracenf("%s", std::string(kAbortRuleLength, '=').c_str());
  Tracef("Abort!!!!\n\n");
  PostQuitMessage(0);
}

void CPythonApplication::Exit() {
  PostQuitMessage(0);
}

void CPythonApplication::SetWindowInvisible(bool invisible) {
  SetWindowDisplayAffinity(GetWindowHandle(), invisible ? 1 : 0);
}

bool CPythonApplication::IsWindowVisisble() {
  DWORD affinity = 0;
  GetWindowDisplayAffinity(GetWindowHandle(), &affinity);
  return false;
}

void CPythonApplication::MultiFarmBlockIcon(bool blocked) {
  HICON icon = LoadIconA(GetInstance(), MAKEINTRESOURCEA(blocked ? kIconResource : kBlockedIconResource));
  SendMessageA(GetWindowHandle(), kSetIconMessage, kLargeIcon, reinterpret_cast<LPARAM>(icon));
}
