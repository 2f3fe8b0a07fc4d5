#pragma once

// The root of the retained interface. A window is bound to one script object, its handler, which
// receives the window's events as method calls by name; windows form a tree that the window
// manager owns (it creates, parents, destroys and routes input to them). This class holds one
// window's geometry (local position, alignment, screen rectangle, its own scale, render box,
// rendering rectangle, scissor, clipping mask), showing and picking, the update and render passes
// and the keyboard walks. Game thread only.
//
// A handler may add, raise, move or destroy windows while a pass or walk is running: every walk
// over the children goes over a copy of the list and skips the entries that left it meanwhile,
// and a destroyed window is only cleared, never freed during the run.

#include <Python.h>
#include <windows.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ScriptObjectRef.h"

// While not 0 every window draws its outline (a script switch).
extern int g_bOutlineBoxEnable;

namespace UI {

// The empty argument tuple that every script call without arguments passes. The window manager
// makes it when the interpreter already runs; in the game's start-up the manager comes first, and
// BuildEmptyTuple makes it on its first call instead. BuildEmptyTuple answers it with one more
// reference; null while no interpreter runs (a call with no tuple passes no arguments).
extern CScriptObjectRef gs_poEmptyTuple;
PyObject* BuildEmptyTuple();

// A window's script object. The window kinds call it through the call helpers, which hold the
// object for the call (PyCallClassMemberFunc(m_poHandler, "OnTop"), with ScriptArgs for
// arguments); Get() is the object while it lives, borrowed and valid only until script code runs
// next (any allocation may), so it is for comparing and handing on, never for a call.
//
// Weak: scripts destroy a window from its object's __del__, which a counted reference would never
// let run; a call whose object has gone is skipped.
class CWindowHandler : public CScriptWeakRef {};

// A number of a script's, truncated toward zero and held in T's range (NaN is 0): scales and
// fractions from scripts become sizes without an undefined conversion.
template <typename T>
T SaturatingCast(float value) {
  if (!(value == value)) return 0;
  if (value <= static_cast<float>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (value >= static_cast<float>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(value);
}

class CWindow {
 public:
  enum EFlag : uint32_t {
    FLAG_MOVABLE = 1,
    FLAG_LIMIT = 2,
    FLAG_DRAGABLE = 8,
    FLAG_ATTACH = 16,
    FLAG_RESTRICT_X = 32,
    FLAG_RESTRICT_Y = 64,
    FLAG_NOT_CAPTURE = 128,
    FLAG_FLOAT = 256,
    FLAG_NOT_PICK = 512,
    FLAG_IGNORE_SIZE = 1024,
    FLAG_RTL = 2048,
    FLAG_TOUCH_NATIVE = 0x10000000,
    FLAG_SINGLE_TOUCH = 0x20000000,
  };

  enum EHorizontalAlign : uint32_t { HORIZONTAL_ALIGN_LEFT, HORIZONTAL_ALIGN_CENTER, HORIZONTAL_ALIGN_RIGHT };
  enum EVerticalAlign : uint32_t { VERTICAL_ALIGN_TOP, VERTICAL_ALIGN_CENTER, VERTICAL_ALIGN_BOTTOM };

  // The CRC-32 of "CWindow", worked out once.
  static DWORD Type();

  // The handler may be null (None is no handler too); the window refers to it weakly, so the
  // script decides how long it lives.
  explicit CWindow(PyObject* handler);
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  // ---- virtual operations, in their slot order ----
  // Frees the window's own lists; child windows are not touched.
  virtual ~CWindow();
  // Shown, and for a window inside render, not cut away entirely by its parent.
  virtual bool IsShow();
  virtual void OnRender();
  virtual void OnAfterRender();
  virtual void OnUpdateRenderBox() {}
  virtual void OnUpdate();
  virtual void OnChangePosition() {}
  virtual void OnSetFocus();
  virtual void OnKillFocus();
  virtual void OnMouseDrag(int64_t x, int64_t y);
  virtual void OnMouseOverIn();
  virtual void OnMouseOverOut();
  virtual void OnMouseOver() {}
  virtual void OnDrop();
  virtual void OnTop();
  virtual void OnIMEUpdate();
  virtual void OnMoveWindow(int64_t x, int64_t y);
  // The event operations below answer whether the window took the event: the script's method
  // returned a number other than 0 (the truth rule of the wheel buttons also takes any
  // non-number, None included; the left-button release is always taken).
  virtual bool OnIMETabEvent();
  virtual bool OnIMEReturnEvent();
  virtual bool OnIMEKeyDownEvent(int key);
  virtual bool OnIMEChangeCodePage();
  virtual bool OnIMEOpenCandidateListEvent();
  virtual bool OnIMECloseCandidateListEvent();
  virtual bool OnIMEOpenReadingWndEvent();
  virtual bool OnIMECloseReadingWndEvent();
  virtual bool OnMouseLeftButtonDown();
  virtual bool OnMouseLeftButtonUp();
  virtual bool OnMouseLeftButtonDoubleClick();
  virtual bool OnMouseRightButtonDown();
  virtual bool OnMouseRightButtonUp();
  virtual bool OnMouseRightButtonDoubleClick();
  virtual bool OnMouseMiddleButtonDown();
  virtual bool OnMouseMiddleButtonUp();
  virtual bool OnMouseWheel(int delta);
  virtual bool OnKeyDown(int key);
  virtual bool OnKeyUp(int key);
  virtual bool OnPressEscapeKey();
  virtual bool OnPressExitKey();
  virtual void SetColor(DWORD) {}
  virtual bool OnIsType(DWORD type);
  // False only for the layer windows, where GetRoot stops.
  virtual bool IsWindow() { return true; }
  // Enables the clipping mask on this window and every descendant.
  virtual void SetClippingMaskRect(const RECT& rect);
  // The same with a window whose rectangle the clipping subclasses copy each update; null is
  // ignored.
  virtual void SetClippingMaskWindow(CWindow* window);
  virtual bool OnMouseWheelButtonUp();
  virtual bool OnMouseWheelButtonDown();
  virtual void iSetRenderingRect(int left, int top, int right, int bottom);
  // Fractions of the window's size.
  virtual void SetRenderingRect(float left, float top, float right, float bottom);
  virtual int GetRenderingWidth();
  virtual int GetRenderingHeight();
  virtual void OnSetRenderingRect() {}

  bool IsType(DWORD type) { return OnIsType(type); }

  // ---- tree ----
  // Appends child as the topmost child; a child under an inside-render window renders inside too.
  void AddChild(CWindow* child);
  // Removes every occurrence of child, or, while the children are being updated, at the start of
  // the next update.
  void DeleteChild(CWindow* child);
  // Raises a "float" child above its siblings.
  void SetTop(CWindow* child);
  CWindow* GetParent() const { return m_pParent; }
  // The window just below a layer (itself when it has no parent).
  CWindow* GetRoot();
  bool IsChild(const CWindow* window, bool recursive = false) const;
  const std::vector<CWindow*>& GetChildren() const { return m_pChildList; }
  size_t GetChildCount() const { return m_pChildList.size(); }
  // Detaches and clears every child, drops the parent and the handler, gives up the focus, hides.
  void Clear();
  // The script object while it lives, borrowed; null once the script let it go or Clear ran.
  PyObject* GetHandler() const { return m_poHandler.Get(); }

  void Show();
  void Hide();
  // This window and every ancestor answer IsShow.
  bool IsRendering();

  void SetName(const char* name) { m_strName = name ? name : ""; }
  const std::string& GetName() const { return m_strName; }
  // A second name beside it: the whisper partner of a chat line window (chat.CreateWhisper).
  void SetSecondName(const char* name) { m_strSecondName = name ? name : ""; }
  const std::string& GetSecondName() const { return m_strSecondName; }

  void AddFlag(uint32_t flag) { m_dwFlag |= flag; }
  void RemoveFlag(uint32_t flag) { m_dwFlag &= ~flag; }
  bool IsFlag(uint32_t flag) const { return (m_dwFlag & flag) != 0; }
  uint32_t GetFlags() const { return m_dwFlag; }

  // ---- geometry ----
  void SetPosition(int64_t x, int64_t y);
  void GetPosition(int64_t* x, int64_t* y) const {
    *x = m_x;
    *y = m_y;
  }
  int64_t GetPositionX() const { return m_x; }
  int64_t GetPositionY() const { return m_y; }
  void SetSize(int64_t width, int64_t height);
  int64_t GetWidth() const { return m_lWidth; }
  int64_t GetHeight() const { return m_lHeight; }
  void SetHorizontalAlign(uint32_t align);
  void SetVerticalAlign(uint32_t align);
  // Recomputes the screen rectangle of this window and every descendant.
  bool UpdateRect();
  const RECT& GetRect() const { return m_rect; }
  // The range of a window's own scale: picking divides and multiplies UI coordinates by it.
  static constexpr float kMinScale = 1.0f / 64.0f;
  static constexpr float kMaxScale = 64.0f;
  // Values not above 0, and NaN, become 1; the others are held to kMinScale .. kMaxScale.
  void SetScale(float scale) {
    m_fScale = scale > 0.0f ? (scale < kMinScale ? kMinScale : scale > kMaxScale ? kMaxScale : scale) : 1.0f;
  }
  float GetScale() const { return m_fScale; }
  void SetLimitBias(int left, int right, int top, int bottom) { m_limitBias = {left, top, right, bottom}; }
  const RECT& GetLimitBias() const { return m_limitBias; }

  void UpdateRenderBox();
  void UpdateRenderBoxRecursive();
  void SetInsideRender(BOOL flag);
  BOOL IsInsideRender() const { return m_isInsideRender; }
  void GetRenderBox(RECT* box) const { *box = m_renderBox; }
  const RECT& GetRenderingRect() const { return m_renderingRect; }

  // A point of the screen in the unscaled space of this window's parent.
  void NerimToLocal(int64_t* x, int64_t* y) const;
  // The window manager's mouse position relative to this window's top-left corner.
  void GetMouseLocalPosition(int64_t* x, int64_t* y) const;
  // The point lies in the rectangle as this window's own scale draws it, edges included.
  bool IsIn(int64_t x, int64_t y) const {
    if (m_fScale != 1.0f) return __IsInScaled(x, y);
    return m_rect.left <= x && x <= m_rect.right && m_rect.top <= y && y <= m_rect.bottom;
  }
  // The same for the mouse, taken into the parent's unscaled space.
  bool IsIn() const;
  // The deepest shown descendant under the point (given in this window's parent's space), else
  // this window, else null for a "not_pick" window.
  CWindow* PickWindow(int64_t x, int64_t y);
  // The topmost shown child under the point that may be picked; it does not descend.
  CWindow* PickTopWindow(int64_t x, int64_t y);

  // ---- passes ----
  void Update();
  void Render();
  void NerimRenderBody();

  void EnableScissorRect() { m_bEnableScissorRect = true; }
  void DisableScissorRect() { m_bEnableScissorRect = false; }
  bool IsScissorRectEnabled() const { return m_bEnableScissorRect; }
  bool IsClippingMaskEnabled() const { return m_bClippingMask; }
  CWindow* GetClippingMaskWindow() const { return m_pClipWindow; }
  const RECT& GetClippingMaskRect() const { return m_clippingMaskRect; }

  // ---- keyboard walks (this window first or last, then the children from the topmost) ----
  // The window that took the key, or null.
  CWindow* RunKeyDownEvent(int key);
  bool RunKeyUpEvent(int key);
  bool RunPressEscapeKeyEvent();
  bool RunPressExitKeyEvent();
  bool RunIMETabEvent();
  bool RunIMEReturnEvent();

 protected:
  // The scissor rectangle as drawn: this window's rectangle with its own and its ancestors'
  // scales applied.
  RECT __GetDrawnRect() const;
  void __RemoveReservedChildren();
  bool __IsInScaled(int64_t x, int64_t y) const;

  // What picking and the passes read of every window comes first, in one cache line.
  RECT m_rect{0, 0, 0, 0};
  float m_fScale = 1.0f;
  uint32_t m_dwFlag = 0;
  int64_t m_lWidth = 0;
  int64_t m_lHeight = 0;
  bool m_bShow = false;
  bool m_bEnableScissorRect = false;
  BOOL m_isInsideRender = FALSE;
  RECT m_renderBox{0, 0, 0, 0};
  std::vector<CWindow*> m_pChildList;
  CWindow* m_pParent = nullptr;
  CWindowHandler m_poHandler;

  std::string m_strName;
  std::string m_strSecondName;
  uint32_t m_horizontalAlign = HORIZONTAL_ALIGN_LEFT;
  uint32_t m_verticalAlign = VERTICAL_ALIGN_TOP;
  int64_t m_x = 0;
  int64_t m_y = 0;
  RECT m_limitBias{0, 0, 0, 0};
  RECT m_renderingRect{0, 0, 0, 0};
  BOOL m_isUpdatingChildren = FALSE;
  std::vector<CWindow*> m_pReserveChildList;
  bool m_bClippingMask = false;
  CWindow* m_pClipWindow = nullptr;
  RECT m_clippingMaskRect{0, 0, 0, 0};
};

}  // namespace UI
