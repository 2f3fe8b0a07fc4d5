#pragma once

// The one application object: the main window and its message loop, the keyboard state, and the
// owner of every game manager, which it constructs in a fixed order and destroys in the reverse
// one. It creates the window and the devices for the start-up script (app.Create), runs the main
// loop with its fixed clock steps (app.Loop), turns window messages into input events for the
// window manager, drives the game camera and keeps the cursor set. Game thread only.

#include <Python.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>

#include "AbstractApplication.h"
#include "AccountConnector.h"
#include "BadgeNotificationManager.h"
#include "CullingManager.h"
#include "EffectManager.h"
#include "FlyingManager.h"
#include "GameEventManager.h"
#include "GraphicDevice.h"
#include "GuildMarkDownloader.h"
#include "GuildMarkManager.h"
#include "GuildMarkUploader.h"
#include "InputKeyboard.h"
#include "ItemManager.h"
#include "LightManager.h"
#include "MSApplication.h"
#include "NerimPlatformStubs.h"
#include "NetDevice.h"
#include "NetworkActorManager.h"
#include "PythonAcce.h"
#include "PythonBackground.h"
#include "PythonCharacterManager.h"
#include "PythonChat.h"
#include "PythonCubeRenewal.h"
#include "PythonEventManager.h"
#include "PythonExchange.h"
#include "PythonGraphic.h"
#include "PythonGuild.h"
#include "PythonIME.h"
#include "PythonItem.h"
#include "PythonLoading.h"
#include "PythonLocale.h"
#include "PythonMessenger.h"
#include "PythonMiniMap.h"
#include "PythonNetworkStream.h"
#include "PythonNonPlayer.h"
#include "PythonOskeltShop.h"
#include "PythonPlayer.h"
#include "PythonQuest.h"
#include "PythonResource.h"
#include "PythonSafeBox.h"
#include "PythonShop.h"
#include "PythonSkill.h"
#include "PythonSwitchbot.h"
#include "PythonSystem.h"
#include "PythonTextTail.h"
#include "PythonWiki.h"
#include "RaceManager.h"
#include "RenderTargetManager.h"
#include "ScriptObjectRef.h"
#include "ServerStateChecker.h"
#include "SoundEngine.h"
#include "Timer.h"
#include "VoiceChat.h"
#include "WindowManager.h"

class CCamera;

class CPythonApplication : public CMSApplication, public CInputKeyboard, public IAbstractApplication {
 public:
  // Cursor numbers (the app module's cursor constants).
  enum ECursorShape {
    CURSOR_SHAPE_NORMAL,
    CURSOR_SHAPE_ATTACK,
    CURSOR_SHAPE_TARGET,
    CURSOR_SHAPE_TALK,
    CURSOR_SHAPE_CANT_GO,
    CURSOR_SHAPE_PICK,
    CURSOR_SHAPE_DOOR,
    CURSOR_SHAPE_CHAIR,
    CURSOR_SHAPE_MAGIC,
    CURSOR_SHAPE_BUY,
    CURSOR_SHAPE_SELL,
    CURSOR_SHAPE_CAMERA_ROTATE,
    CURSOR_SHAPE_HSIZE,
    CURSOR_SHAPE_VSIZE,
    CURSOR_SHAPE_HVSIZE,
    CURSOR_COUNT,
  };
  enum ECursorMode { CURSOR_MODE_HARDWARE, CURSOR_MODE_SOFTWARE };
  enum ECameraMode { CAMERA_MODE_NORMAL, CAMERA_MODE_STAND, CAMERA_MODE_BLEND };
  enum { CAMERA_DEFAULT = 1, CAMERA_EVENT = 101 };

  static constexpr float c_fDefaultCameraRotateSpeed = 1.5f;
  static constexpr float c_fDefaultCameraPitchSpeed = 1.5f;
  static constexpr float c_fDefaultCameraZoomSpeed = 0.05f;

  CPythonApplication();
  ~CPythonApplication() override;

  static CPythonApplication* ms_pInstance;

  // ---- creation and teardown ----
  // The script object and the windowed argument are not used: the settings decide.
  bool Create(PyObject* poSelf, const char* name, int width, int height, int windowed);
  bool CreateDevice(int width, int height, int windowed, int bpp, int frequency);
  // Before the script host goes: stops and joins the loading thread, saves the interface status
  // while the scripts can still answer, releases the mouse handlers (the application's and the
  // window manager's) and the settings' script handler.
  void Clear();
  // Saves the settings, empties the managers in their order, destroys the device and the window.
  void Destroy();

  // The locale whose game tables LoadLocaleData loaded completely (empty until one did, and again
  // once Destroy has emptied them).
  const std::string& GetLocaleDataPath() const { return m_strLocaleDataPath; }
  void SetLocaleDataPath(const std::string& path) { m_strLocaleDataPath = path; }

  int GetWidth() const { return m_dwWidth; }
  int GetHeight() const { return m_dwHeight; }
  // The script object asked to update and draw the mouse and told of cursor changes; None or null
  // is none. Held counted while it is the handler (scripts hand over temporaries, and nothing
  // collects a handler on purpose); released when replaced, by Clear and with the application.
  void SetMouseHandler(PyObject* handler) { m_poMouseHandler.Reset(handler == Py_None ? nullptr : handler); }
  PyObject* GetMouseHandler() const { return m_poMouseHandler.Get(); }
  void SetConnectData(const char* address, unsigned port);
  void GetConnectData(std::string& address, unsigned& port) const;
  void Abort();
  void Exit();
  void SetWindowInvisible(bool invisible);
  bool IsWindowVisisble();
  void MultiFarmBlockIcon(bool blocked);

  // ---- main loop and frame pacing ----
  void Loop();
  bool Process();
  void UpdateGame();
  void RenderGame();

  void SkipRenderBuffering(DWORD milliseconds) override;
  void SetFrameSkip(bool enable) { m_isFrameSkipDisable = !enable; }
  void SetFPS(int fps) { m_iFPS = fps; }
  void SetForceSightRange(int range) { m_iForceSightRange = range; }
  void SetMinFog(float fog);

  float GetGlobalTime() override { return m_fGlobalTime; }
  float GetGlobalElapsedTime() override { return m_fGlobalElapsedTime; }
  void SetServerTime(time_t serverTime) override;
  time_t GetServerTime();
  time_t GetServerTimeStamp() override;
  void StartChampionLeagueQueue() { m_bChampionLeagueQueue = true; }
  void ResetChampionLeagueTime();
  float GetChampionLeagueQueue() const { return m_fChampionLeagueQueue; }

  DWORD GetUpdateFPS() const { return m_dwUpdateFPS; }
  DWORD GetRenderFPS() const { return m_dwRenderFPS; }
  DWORD GetFaceCount() const { return m_dwFaceCount; }
  DWORD GetLoad() const { return m_dwLoad; }
  // The statistics line of one kind appended to text (0: the characters, 1: the effects, 2: the ground
  // items, 3: the name tags); any other kind leaves the text as it was.
  void GetInfo(unsigned type, std::string* text);
  DWORD GetUpdateTime() const { return m_dwCurUpdateTime; }
  void GetRenderTime(float* average, DWORD* current) const;
  float GetFaceSpeed() const { return m_fFaceSpeed; }
  // Frames drawn and presented since the first frame.
  unsigned GetDrawnFrames() const { return m_kFrame.drawnFrames; }
  // The distance the view-distance adaptation chose last (25600 at the start); the background
  // takes it as its view-distance set 0 after each drawn frame.
  float GetViewDistance() const { return m_fViewDistance; }

  void OnCameraUpdate();
  void OnUIUpdate();
  void OnUIRender();
  void OnMouseUpdate();
  void OnMouseRender();

  // What the loop sleeps with; tests put a clock of their own behind the engine clock and this.
  typedef void (*TSleepFunc)(DWORD milliseconds);
  static void SetSleepFunction(TSleepFunc sleep);
  // A PNG of the back buffer, read back just before the frame that makes the drawn-frame count
  // reach frame is presented (headless runs that show what the client drew). 0 switches it off.
  static void RequestPicture(unsigned frame, const std::string& path);
  // A PNG of the frame the current update leads to, read back as it is presented: a script's shot of
  // a moment of its own, so the frame is drawn even when the loop is behind. The file must lie inside
  // the data directory; false (and nothing asked) otherwise.
  bool RequestFramePicture(const std::string& path);

  // ---- window procedure and input events ----
  LRESULT WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;
  void GetMousePosition(POINT* point) override;

  void OnMouseMove(int x, int y);
  void OnMouseLeftButtonDown(int x, int y);
  void OnMouseLeftButtonUp(int x, int y);
  void OnMouseLeftButtonDoubleClick(int x, int y);
  void OnMouseRightButtonDown(int x, int y);
  void OnMouseRightButtonUp(int x, int y);
  bool OnMouseWheelEvent(short delta);
  void OnMouseWheel(int delta);
  void OnKeyDown(int key) override;
  void OnKeyUp(int key) override;
  void OnIMEKeyDown(int virtualKey);

  void RunIMEUpdate() override;
  void RunIMETabEvent() override;
  void RunIMEReturnEvent() override;
  void RunIMEChangeCodePage() override;
  void RunIMEOpenCandidateListEvent() override;
  void RunIMECloseCandidateListEvent() override;
  void RunIMEOpenReadingWndEvent() override;
  void RunIMECloseReadingWndEvent() override;
  // The keyboard state's answer, for the layers below.
  bool IsPressed(int key) override { return CInputKeyboard::IsPressed(key); }
  // The window's: in the foreground.
  bool IsActive() override { return CMSWindow::IsActive(); }
  void RunPressExitKey();

  void SetUserMovingMainWindow(bool moving);
  bool IsUserMovingMainWindow() const { return m_isUserMovingMainWindow; }
  // Mouse presses that took the capture and are not released yet.
  int GetMouseCaptureCount() const { return m_iMouseCaptureCount; }

  // ---- camera ----
  void SetCenterPosition(float x, float y, float z) override;
  void GetCenterPosition(D3DXVECTOR3* position) const override;
  // The centre at a global position: its map-local place at the map's height there.
  void SetGlobalCenterPosition(LONG x, LONG y);
  void GetCamera(float* distance, float* pitch, float* rotation, float* height);
  void SetCamera(float distance, float pitch, float rotation, float targetHeight);
  float GetRotation();
  float GetPitch();
  bool IsLockCurrentCamera();
  void RotateCamera(int direction);
  void PitchCamera(int direction);
  void ZoomCamera(int direction);
  void MovieRotateCamera(int direction);
  void MoviePitchCamera(int direction);
  void MovieZoomCamera(int direction);
  void MovieResetCamera();
  void SetCameraSpeed(int percent);
  // The zoom step of one wheel notch (the camera speed percentage applied).
  float GetCameraZoomSpeed() const { return m_fCameraZoomSpeed; }
  void EnableSpecialCameraMode() { m_dwCameraMode = 1; }
  void SetCameraSetting(const SCameraSetting& setting);
  void SetEventCamera(const SCameraSetting& setting) override;
  void BlendEventCamera(const SCameraSetting& setting, float seconds) override;
  void SetDefaultCamera() override;
  void SaveCameraSetting(const char* fileName);
  bool LoadCameraSetting(const char* fileName);
  int GetCameraMode() const { return m_iCameraMode; }

  // ---- cursors ----
  bool CreateCursors();
  void DestroyCursors();
  void SetCursorVisible(int visible, bool liarCursor = false) override;
  int GetCursorVisible() const { return m_bCursorVisible; }
  bool GetLiarCursorOn() const { return m_bLiarCursorOn; }
  int GetCursorMode() const override { return m_iCursorMode; }
  int GetCursorNum() const { return m_iCursorNum; }
  bool SetCursorNum(int number) override;
  void SetCursorMode(int mode);

  // ---- web page (on this platform it opens outside the client) ----
  bool IsWebPageMode();
  void ShowWebPage(const char* url, const RECT& rect);
  void MoveWebPage(const RECT& rect);
  void HideWebPage();

 protected:
  // The frame's camera step.
  void __UpdateCamera();
  void __SetFullScreenWindow(HWND hwnd, DWORD width, DWORD height, DWORD bpp);
  void __MinimizeFullScreenWindow(HWND hwnd, DWORD width, DWORD height);
  void __ResetCameraWhenMinimize();
  // The platform's pointer after a cursor change: the current cursor's shape, or hidden.
  void __ShowSystemCursor();

 private:
  // The managers, in their construction order (the reverse is their destruction order).
  CTimer m_kTimer;
  CLightManager m_kLightManager;
  SoundEngine m_SoundEngine;
  CFlyingManager m_FlyingManager;         // projectiles; the background is their terrain
  CRaceManager m_RaceManager;             // races: the loading thread registers into it as well
  CGameEventManager m_kGameEventManager;  // screen waving near the main character
  CItemManager m_kItemMgr;                // the item table (LoadLocaleData)
  CMovieMan m_kMovieMan;
  UI::CWindowManager m_kWndMgr;
  CServerStateChecker m_kServerStateChecker;  // network client: the channel states
  CEffectManager m_kEftMgr;  // before the settings, whose loading hands it the effect options
  CPythonCharacterManager m_kChrMgr;  // the characters: the loading thread registers their tables
  CNetworkActorManager m_kNetActorMgr;  // the announced actors, after the manager it fills; the
                                        // game connection calls it
  CPythonGraphic m_pyGraphic;
  CCullingManager m_kCullingManager;       // the scene's culling: made after the graphics object
  CPythonNetworkStream m_pyNetworkStream;  // network client: the game connection
  CBadgeNotificationManager m_kBadgeNotificationManager;  // the unread-whisper badge (disabled here)
  CPythonPlayer m_pyPlayer;                // the local player
  CPythonIME m_pyIME;                      // the text input: the buffer and its events to the windows
  CPythonItem m_pyItem;                    // the ground items and the item sounds
  CPythonShop m_pyShop;                    // the shop window's tabs and the private shop's stock
  CPythonExchange m_pyExchange;            // the running trade's two sides
  CPythonChat m_pyChat;                    // the chat history, boards and whisper windows
  CPythonTextTail m_pyTextTail;            // the name tags and speech bubbles
  CPythonNonPlayer m_kNonPlayer;           // the monster table (LoadLocaleData)
  CPythonMiniMap m_pyMiniMap;              // the minimap and the atlas
  CPythonEventManager m_pyEventManager;    // the quest dialogues: their sets and text lines
  // The world: the map, its environment records, the property registry and the forest. Made before
  // the settings, which hand it their shadow levels as they load.
  CPythonBackground m_pyBackground;
  CPythonSkill m_pySkill;  // the skill registry (LoadLocaleData)
  CPythonOskeltShop m_pyOskeltShop;  // the shop add-on: its boards and what it keeps
  CPythonResource m_pyRes;
  CPythonQuest m_pyQuest;          // the player's quest list
  CPythonMessenger m_pyMessenger;  // the friends and the guild's other members, with their handler
  CPythonAcce m_pyAcce;    // the accessory combination window
  CPythonSafeBox m_pySafeBox;  // the safebox's and the item mall's slots
  CPythonGuild m_pyGuild;  // the player's guild, other guilds' names
  CPythonWiki m_pyWiki;    // the encyclopedia: LoadLocaleData fills it before the monster table
  CPythonLocale m_pyLocale;
  CPythonSwitchbot m_pySwitchbot;
  CGuildMarkManager m_kGuildMarkManager;  // the guild mark images (makes the folder "mark")
  CGuildMarkDownloader m_kGuildMarkDownloader;  // the mark server: marks and symbols downloaded
  CGuildMarkUploader m_kGuildMarkUploader;      // the mark server: a guild's mark or symbol uploaded
  CAccountConnector m_accountConnector;  // network client: the login connection
  CGraphicDevice m_grpDevice;
  CNetworkDevice m_netDevice;
  CPythonSystem m_pySystem;
  CRenderTargetManager m_kRenderTargetManager;  // the character previews of the render-target windows
  CPythonCubeRenewal m_pyCubeRenewal;  // the crafting window's recipes and its handler
  // The data-loading thread: after the resource owner, so it is ended before the owner its teardown
  // uses.
  CPythonLoading m_pyLoading;
  VoiceChat m_voiceChat;  // the game's voice chat over the voice engine

  // What the quest camera scenes' input block drops: true while it holds (an expired block is
  // cleared here).
  bool __IsInputBlocked();
  void __TakeCapture(HWND hwnd);
  // The release of a captured button; false when the capture is not the window's.
  bool __ReleaseCapture(HWND hwnd, WPARAM buttonsHeld);
  void __ClientSize(int* width, int* height);
  void __DoubleClickTest(int x, int y, LPARAM lParam);
  // Render timing, the statistics face count and the view distance, once a frame is drawn.
  void __AfterRender(DWORD renderStart);
  void __SavePicture(unsigned frame, const std::string& path);

  bool __LoadCameraSettingFile(const char* fileName, SCameraSetting* setting);

  // ---- window and state ----
  int m_dwWidth = 800;
  int m_dwHeight = 600;
  bool m_isWindowed = false;
  int m_isWindowFullScreenEnable = 0;
  bool m_isMinimizedWnd = true;  // no drawing until the first restore
  bool m_isFrameSkipDisable = false;
  std::string m_strFramePicturePath;  // the script's shot of the next drawn frame, when not empty
  CScriptObjectRef m_poMouseHandler;
  std::string m_strIP;
  unsigned m_dwPort = 0;
  DWORD m_dwStickyKeysFlags = 0;
  std::string m_strLocaleDataPath;

  // ---- clocks and statistics ----
  float m_fGlobalTime = 0.0f;
  float m_fGlobalElapsedTime = 0.0f;
  DWORD m_dwUpdateFPS = 0;
  DWORD m_dwRenderFPS = 0;
  DWORD m_dwFaceCount = 0;  // per drawn frame, last window
  DWORD m_dwLoad = 0;
  DWORD m_dwCurUpdateTime = 0;
  DWORD m_dwCurRenderTime = 0;
  float m_fAveRenderTime = 0.0f;
  float m_fFaceSpeed = 0.0f;
  // Faces and render time of the heavy frames since the start: 64 bits, so they never wrap.
  uint64_t m_qwTotalFaces = 0;
  uint64_t m_qwTotalRenderTime = 0;
  DWORD m_dwBufSleepSkipTime = 0;  // the buffered render time is frozen until then
  int m_iForceSightRange = -1;
  int m_iFPS = 60;
  float m_fViewDistance = 25600.0f;
  time_t m_tServerTime = 0;
  DWORD m_dwServerTimeArrival = 0;
  time_t m_tServerTimeArrivalWall = 0;
  bool m_bChampionLeagueQueue = false;
  float m_fChampionLeagueQueue = 0.0f;

  // The loop's counters, started by the first frame.
  struct SFrameCounters {
    bool started = false;
    DWORD checkTime = 0;
    DWORD updateFrames = 0;
    DWORD renderFrames = 0;
    DWORD faces = 0;
    DWORD load = 0;
    DWORD nextFrameTime = 0;
    DWORD renderRangeTime = 0;
    DWORD renderRangeFrames = 0;
    bool renderRangeStarted = false;
    DWORD renderRangeStart = 0;
    float bufferedRenderTime = 0.0f;
    float viewDistanceAverage = 16.0f;
    unsigned drawnFrames = 0;  // every drawn frame since the start (the picture's count)
  } m_kFrame;

  // ---- input ----
  bool m_isUserMovingMainWindow = false;
  POINT m_InitialMouseMovingPoint{0, 0};
  DWORD m_dwLButtonDownTime = 0;
  WORD m_wLastPressX = 0;
  WORD m_wLastPressY = 0;
  int m_iMouseCaptureCount = 0;
  // From Create's text-input step on, the text messages go to the text input (before it, and after
  // Destroy, to the default procedure).
  bool m_isTextInputCreated = false;

  // ---- camera ----
  D3DXVECTOR3 m_v3CenterPosition{0.0f, 0.0f, 0.0f};  // y stored negated
  int m_iCameraMode = CAMERA_MODE_NORMAL;
  SCameraSetting m_kDefaultCameraSetting;
  SCameraSetting m_kEventCameraSetting;
  SCameraSetting m_kTargetCameraSetting;
  float m_fBlendCameraStartTime = 0.0f;
  float m_fBlendCameraBlendTime = 0.0f;
  float m_fRotationSpeed = 0.0f;            // roll step
  float m_fPitchSpeed = 0.0f;               // pitch step
  float m_fZoomSpeed = 0.0f;                // zoom factor
  D3DXVECTOR3 m_kCmrPos{0.0f, 0.0f, 0.0f};  // up, view and cross totals
  D3DXVECTOR3 m_kCmrSpd{0.0f, 0.0f, 0.0f};  // up, view and cross speeds
  float m_fCameraRotateSpeed = c_fDefaultCameraRotateSpeed;
  float m_fCameraPitchSpeed = c_fDefaultCameraPitchSpeed;
  float m_fCameraZoomSpeed = c_fDefaultCameraZoomSpeed;
  DWORD m_dwCameraMode = 0;  // special camera mode

  // ---- cursors ----
  std::map<int, HANDLE> m_CursorHandleMap;
  int m_bCursorVisible = 1;
  bool m_bLiarCursorOn = false;
  int m_iCursorMode = CURSOR_MODE_HARDWARE;
  HCURSOR m_hCurrentCursor = nullptr;
  int m_iCursorNum = CURSOR_SHAPE_NORMAL;
  int m_iContinuousCursorNum = CURSOR_SHAPE_NORMAL;
};

// The setting of a camera file ("CenterPos", "CameraSetting" and "CmrPos" lines, keys in any
// letter case); false when the file is missing or a line does not hold three values.
bool ReadCameraSettingFile(const char* fileName, IAbstractApplication::SCameraSetting* setting);

// Loads the locale's game tables (app.LoadLocaleData): the encyclopedia's files (once, and before
// the monster table, whose records it sorts), the item list and table, the item descriptions, the
// locale texts, the item scales, the monster table, the skill descriptions and table, the insult
// list, the guild building list, the shining table and the monster scales, in that order, after
// emptying the item, monster and skill tables. A failure of the item table, the locale texts, the
// item scales, the monster table, either skill file or the monster scales stops it with false; the
// other files are traced and skipped. The locale of the last complete load answers true at once.
// Game thread only.
bool LoadLocaleData(const char* localePath);

// The minimum view distance the adaptation keeps (app.SetMinFog).
extern float MIN_FOG;
