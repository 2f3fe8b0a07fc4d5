#pragma once

// The owner of the interface's window tree: a root, five layers under it and every window the
// scripts register. It keeps what no single window can hold (the focus and its history, the
// modal lock and its stack, a capture window per mouse button, the window under the mouse, the
// keys held down and who took them, the wheel-top window, the icon dragged by the mouse, the
// screen size and the input resolution), finds the window under a point, and routes mouse,
// wheel, key and text input to the windows. Game thread only; handlers it calls may change its
// state (focus, lock, destruction) while an event is being routed.
//
// A destroyed window is detached and cleared but stays allocated until the teardown, so a
// pointer still held by a running walk keeps referring to a window object, and a script's handle
// to it (ScriptHandle.h) stays usable; the teardown frees both.

#include <Python.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "ScriptObjectRef.h"
#include "Singleton.h"
#include "Window.h"

// While not 0 a mouse move traces the name of the window under the mouse (a script switch).
extern int g_bShowOverInWindowName;

namespace UI {

class CSlotWindow;
class CGridSlotWindow;
class CTextLine;
class CImageBox;
class CMarkBox;
class CExpandedImageBox;
class CAniImageBox;
class CButton;
class CRadioButton;
class CToggleButton;
class CDragButton;
class CBox;
class CBar;
class CLine;
class CBar3D;
class CNumberLine;
class CUiRenderTarget;

class CWindowManager : public CSingleton<CWindowManager> {
 public:
  CWindowManager();
  ~CWindowManager() override;
  // The application's teardown: forgets the windows destroyed since the last update and frees
  // every registered window (they hold resources that go next); the root and the layers stay.
  void Destroy();

  // ---- registration ----
  // A new hidden window of the base kind bound to handler, topmost in the named layer ("GAME",
  // "UI_BOTTOM", "UI", "TOP_MOST", "CURTAIN"); null, with an error line, for any other name.
  CWindow* RegisterWindow(PyObject* handler, const char* layerName);
  // The same for any window kind (constructed from its handler); each kind's register operation
  // is this.
  template <typename TWindow>
  TWindow* RegisterAs(PyObject* handler, const char* layerName) {
    CWindow* layer = __LayerToRegisterIn(layerName);
    if (!layer) return nullptr;
    TWindow* window = new TWindow(handler);
    __Adopt(window, layer);
    return window;
  }
  // One per window kind the scripts build with.
  CSlotWindow* RegisterSlotWindow(PyObject* handler, const char* layerName);
  CGridSlotWindow* RegisterGridSlotWindow(PyObject* handler, const char* layerName);
  CTextLine* RegisterTextLine(PyObject* handler, const char* layerName);
  CImageBox* RegisterImageBox(PyObject* handler, const char* layerName);
  CMarkBox* RegisterMarkBox(PyObject* handler, const char* layerName);
  CExpandedImageBox* RegisterExpandedImageBox(PyObject* handler, const char* layerName);
  CAniImageBox* RegisterAniImageBox(PyObject* handler, const char* layerName);
  CButton* RegisterButton(PyObject* handler, const char* layerName);
  CRadioButton* RegisterRadioButton(PyObject* handler, const char* layerName);
  CToggleButton* RegisterToggleButton(PyObject* handler, const char* layerName);
  CDragButton* RegisterDragButton(PyObject* handler, const char* layerName);
  CBox* RegisterBox(PyObject* handler, const char* layerName);
  CBar* RegisterBar(PyObject* handler, const char* layerName);
  CLine* RegisterLine(PyObject* handler, const char* layerName);
  CBar3D* RegisterBar3D(PyObject* handler, const char* layerName);
  CNumberLine* RegisterNumberLine(PyObject* handler, const char* layerName);
  CUiRenderTarget* RegisterRenderTarget(PyObject* handler, const char* layerName);
  // True for a window that a register operation made (destroyed ones included: they stay
  // usable). What a script passes as a window handle is checked here before it is used.
  bool IsRegisteredWindow(const CWindow* window) const;

  // ---- destruction ----
  // Forgets every reference to the window (focus, lock, captures, point, wheel-top, the lists
  // and the key map).
  void NotifyDestroyWindow(CWindow* window);
  void DestroyWindow(CWindow* window);

  // ---- tree and order ----
  void SetParent(CWindow* window, CWindow* parent);
  void SetTop(CWindow* window);
  // Raises the top-level window of the "UI" layer under the mouse and makes it the wheel-top one.
  void SetTopUIWindow();
  void SetPickAlways(CWindow* window);
  CWindow* GetRootWindow() const { return m_pRootWindow; }
  // One of the five layers by name, or null.
  CWindow* GetLayer(const char* name) const { return __FindLayer(name); }

  // ---- focus and lock ----
  // A window that is not alive (not in the tree: destroyed, or under a destroyed window), or that
  // the kill-focus handler of the window losing the focus destroys, does not become active or the
  // lock: a dead lock window would take all input.
  void ActivateWindow(CWindow* window);
  void DeactivateWindow();
  CWindow* GetActivateWindow() const { return m_pActiveWindow; }
  CWindow* FindActiveWindow() const { return m_pActiveWindow; }
  void LockWindow(CWindow* window);
  // Undoes one level of locking, whoever asks.
  void UnlockWindow();
  CWindow* GetLockWindow() const { return m_pLockWindow; }
  CWindow* GetPointWindow() const { return m_pPointWindow; }
  CWindow* GetWheelTopWindow() const { return m_pWheelTopWindow; }

  // ---- attaching icon ----
  void AttachIcon(uint32_t type, uint32_t index, uint32_t slotNumber, uint8_t width, uint8_t height);
  void SetAttachingFlag(BOOL flag) { m_bAttachingFlag = flag; }
  void DeattachIcon();
  BOOL IsAttaching() const { return m_bAttachingFlag; }
  uint32_t GetAttachingType() const { return m_dwAttachingType; }
  uint32_t GetAttachingIndex() const { return m_dwAttachingIndex; }
  uint32_t GetAttachingSlotNumber() const { return m_dwAttachingSlotNumber; }
  void GetAttachingIconSize(uint8_t* width, uint8_t* height) const {
    *width = m_byAttachingIconWidth;
    *height = m_byAttachingIconHeight;
  }

  // ---- screen and mouse ----
  // The interface's coordinate space, also every layer's size.
  void SetScreenSize(int64_t width, int64_t height);
  int64_t GetScreenWidth() const { return m_lWidth; }
  int64_t GetScreenHeight() const { return m_lHeight; }
  // The input coordinate space (the client area); ignored unless both are at least 1.
  void SetResolution(int width, int height);
  int GetResolutionWidth() const { return m_iVres; }
  int GetResolutionHeight() const { return m_iHres; }
  float GetAspect() const;
  void GetMousePosition(int64_t* x, int64_t* y) const {
    *x = m_lMouseX;
    *y = m_lMouseY;
  }
  bool IsDragging() const;
  // The next left-button release within 500 ms is dropped.
  void OnceIgnoreMouseLeftButtonUpEvent();
  // Receives "DeattachObject"; None or null is none. Held counted while it is the handler (scripts
  // hand over temporaries, and nothing collects a handler on purpose); released when replaced,
  // and with the manager.
  void SetMouseHandler(PyObject* handler) { m_poMouseHandler.Reset(handler == Py_None ? nullptr : handler); }
  PyObject* GetMouseHandler() const { return m_poMouseHandler.Get(); }
  void SetWheelTopWindow(CWindow* window) { m_pWheelTopWindow = window; }
  void ClearWheelTopWindow() { m_pWheelTopWindow = nullptr; }
  // The window at a point of the interface, or null.
  CWindow* __PickWindow(int64_t x, int64_t y);

  // ---- the temporary block of keyboard and mouse input (quest camera scenes) ----
  void SetInputBlock(bool block, DWORD time) {
    m_bInputBlock = block;
    m_dwInputBlockTime = time;
  }
  bool IsInputBlocked() const { return m_bInputBlock != 0; }
  DWORD GetInputBlockTime() const { return m_dwInputBlockTime; }

  // ---- frame passes ----
  void Update();
  void Render();

  // ---- input routing (positions in the input resolution) ----
  void RunMouseMove(int64_t x, int64_t y);
  void RunMouseLeftButtonDown(int64_t x, int64_t y);
  void RunMouseLeftButtonUp(int64_t x, int64_t y);
  void RunMouseLeftButtonDoubleClick(int64_t x, int64_t y);
  void RunMouseRightButtonDown(int64_t x, int64_t y);
  void RunMouseRightButtonUp(int64_t x, int64_t y);
  void RunMouseMiddleButtonDown(int64_t x, int64_t y);
  void RunMouseMiddleButtonUp(int64_t x, int64_t y);
  // Each answers whether a window took the event.
  bool RunMouseWheel(int16_t delta);
  bool OnMouseWheelButtonUp();
  bool OnMouseWheelButtonDown();

  void RunKeyDown(int key);
  void RunKeyUp(int key);
  void RunPressEscapeKey();
  void RunPressExitKey();

  void RunIMEUpdate();
  void RunIMETabEvent();
  void RunIMEReturnEvent();
  void RunIMEKeyDown(int key);
  void RunChangeCodePage();
  void RunOpenCandidate();
  void RunCloseCandidate();
  void RunOpenReading();
  void RunCloseReading();

 private:
  CWindow* __FindLayer(const char* name) const;
  void __FreeWindows();
  // The same, with an error line when there is no such layer.
  CWindow* __LayerToRegisterIn(const char* name) const;
  void __Adopt(CWindow* window, CWindow* layer);
  // The input point in interface coordinates becomes the mouse position.
  void __SetMousePosition(int64_t x, int64_t y);
  bool __IsDestroyed(CWindow* window) const { return window && m_destroyedWindows.count(window) != 0; }
  // In the tree: the root, or a window whose parents lead to it.
  bool __IsAlive(const CWindow* window) const;
  void __CallDeattachObject();
  // The lock window's event, else the active window's when it is rendering.
  template <typename TAnswer>
  void __ToLockOrActive(TAnswer (CWindow::*event)());

  int64_t m_lWidth = 0;
  int64_t m_lHeight = 0;
  int m_iHres = 0;  // resolution height
  int m_iVres = 0;  // resolution width
  int64_t m_lMouseX = 0;
  int64_t m_lMouseY = 0;
  int64_t m_lPickedX = 0;  // grab offset
  int64_t m_lPickedY = 0;
  int64_t m_lPressX = 0;
  int64_t m_lPressY = 0;
  BOOL m_bOnceIgnoreMouseLeftButtonUpEvent = FALSE;
  DWORD m_dwIgnoreDeadline = 0;
  CScriptObjectRef m_poMouseHandler;
  BOOL m_bAttachingFlag = FALSE;
  uint32_t m_dwAttachingType = 0;
  uint32_t m_dwAttachingIndex = 0;
  uint32_t m_dwAttachingSlotNumber = 0;
  uint8_t m_byAttachingIconWidth = 0;
  uint8_t m_byAttachingIconHeight = 0;
  CWindow* m_pActiveWindow = nullptr;
  std::vector<CWindow*> m_ActiveWindowList;  // focus history, oldest first
  CWindow* m_pLockWindow = nullptr;
  CWindow* m_pWheelTopWindow = nullptr;
  std::vector<CWindow*> m_LockWindowList;  // lock stack, oldest first
  CWindow* m_pPointWindow = nullptr;
  CWindow* m_pLeftCaptureWindow = nullptr;
  CWindow* m_pRightCaptureWindow = nullptr;
  CWindow* m_pMiddleCaptureWindow = nullptr;
  std::map<int, CWindow*> m_KeyCaptureWindowMap;
  std::unordered_set<CWindow*> m_destroyedWindows;
  std::vector<CWindow*> m_PickAlwaysWindowList;
  CWindow* m_pRootWindow = nullptr;
  std::vector<CWindow*> m_LayerWindowList;
  std::map<std::string, CWindow*> m_LayerWindowMap;
  uint8_t m_bInputBlock = 0;
  DWORD m_dwInputBlockTime = 0;

  // Every window a register operation made; freed with the manager.
  std::unordered_set<CWindow*> m_registeredWindows;
  // The name last traced by the over-window switch.
  std::string m_strLastOverInName;
};

}  // namespace UI
