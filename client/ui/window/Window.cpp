/*
 * Implements the base node of the interface window tree: geometry, hit tests, the update and
 * render passes, key events, and the forwarding of events to a script object. The passes start at
 * a window and recurse through its child list, later children lying on top. Script handlers may
 * change the tree during a pass, so those walks go over a copy of the list and skip a child whose
 * m_pParent is no longer this window. Rectangles are kept unscaled: Render applies a window's
 * scale as a matrix, and the mouse functions undo it on the point before comparing. Changing a
 * window's position recomputes its rectangle and those of its descendants, then the amounts its
 * ancestors cut off when it is kept inside them.
 */
#include "Window.h"

#include <algorithm>
#include <cmath>

#include "GraphicBase.h"
#include "GraphicImageInstance.h"
#include "NerimTrace.h"
#include "PythonUtils.h"
#include "Screen.h"
#include "StateManager.h"
#include "Utils.h"
#include "WindowManager.h"

// Non-zero draws a white outline of each rendered window's rectangle, above the window's own
// drawing and below its children.
int g_bOutlineBoxEnable = 0;

namespace UI {

CScriptObjectRef gs_poEmptyTuple;

// The tuple is made at the first call that finds the interpreter running; the static reference
// keeps it, and the caller receives a reference of its own.
PyObject* BuildEmptyTuple() {
  if (!gs_poEmptyTuple && Py_IsInitialized())
    gs_poEmptyTuple = CScriptObjectRef::Adopt(ZibarPy_BuildValue("()"));
  return gs_poEmptyTuple.NewReference();
}

namespace {

// The children of every walk in progress, one range per walk, innermost last. A walk copies the
// list it goes over here, so handlers may change the lists; entries are read by index because a
// nested walk may move the storage. Game thread only.
std::vector<CWindow*> g_walkStack;

// Walks must end in the reverse order of their start, which scoping them as locals ensures. With 3
// children copied by an outer walk (entries 0 to 2), a nested walk over 2 more uses entries 3 and
// 4, and its end cuts the stack back to 3.
class ChildWalk {
 public:
  explicit ChildWalk(const std::vector<CWindow*>& children) : m_base(g_walkStack.size()) {
    g_walkStack.insert(g_walkStack.end(), children.begin(), children.end());
    m_end = g_walkStack.size();
  }
  // Shrinking a vector keeps its capacity, so once the stack has reached its deepest use, further
  // walks allocate nothing.
  ~ChildWalk() { g_walkStack.resize(m_base); }
  // A copy would cut the same range off the stack a second time.
  ChildWalk(const ChildWalk&) = delete;
  ChildWalk& operator=(const ChildWalk&) = delete;

  size_t size() const { return m_end - m_base; }
  CWindow* operator[](size_t i) const { return g_walkStack[m_base + i]; }

 private:
  size_t m_base;
  size_t m_end;
};

// The low 32 bits, as the rectangle arithmetic keeps them.
int32_t Low32(int64_t value) {
  // Going through unsigned makes the wrap explicit: 2147483648 becomes -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Interned once: these names are looked up for every shown window in every frame.
PyObject* InternedName(PyObject*& slot, const char* name) {
  // When interning fails the slot stays null, so the next call tries again; a name once made is
  // held for good.
  if (!slot) slot = PyString_InternFromString(name);
  return slot;
}
PyObject* g_onUpdateName = nullptr;
PyObject* g_onRenderName = nullptr;
PyObject* g_onAfterRenderName = nullptr;

void CallByName(const CWindowHandler& handler, PyObject*& slot, const char* name) {
  PyObject* nameObject = InternedName(slot, name);
  if (nameObject) {
    PyCallClassMemberFunc_ByPyString(handler, nameObject);
  } else {
    // The failed interning left a Python error set, which must not leak into the call by plain
    // name.
    PyErr_Clear();
    PyCallClassMemberFunc(handler, name);
  }
}

// Taken when the method returned a number other than 0.
bool CallNumberRule(const CWindowHandler& handler, const char* name) {
  // Starts at 0, and both tests must pass, so a call that fails counts as not taken.
  long result = 0;
  return PyCallClassMemberFunc(handler, name, &result) && result != 0;
}

template <typename... T>
bool CallNumberRule(const CWindowHandler& handler, const char* name, const zibarpy::CallArguments<T...>& args) {
  long result = 0;
  return PyCallClassMemberFunc(handler, name, args, &result) && result != 0;
}

// Taken when the method returned a non-number (None included) or a number other than 0.
bool CallTruthRule(const CWindowHandler& handler, const char* name) {
  bool result = false;
  return PyCallClassMemberFunc(handler, name, &result) && result;
}

// May be null, so callers test the result before using it.
CWindowManager* Manager() {
  return CWindowManager::ms_singleton;
}

}  // namespace

DWORD CWindow::Type() {
  static const DWORD type = GetCRC32("CWindow", 7);
  return type;
}

CWindow::CWindow(PyObject* handler) {
  // None counts as having no handler, so the rest of the class deals with one empty state.
  m_poHandler.Reset(handler == Py_None ? nullptr : handler);
}

CWindow::~CWindow() = default;

// ---- script methods ------------------------------------------------------------------------

bool CWindow::IsShow() {
  if (!m_bShow) return false;
  if (!m_isInsideRender) return true;
  // The render box holds the pixels cut from each side. A window 100 wide with 30 cut on the left
  // and 60 on the right still shows 10; with 40 and 60 nothing is left and it counts as hidden. A
  // width or height of 0 hides it here too. The sums are 64-bit so that two large cuts cannot
  // overflow.
  const int64_t cutX = static_cast<int64_t>(m_renderBox.left) + m_renderBox.right;
  const int64_t cutY = static_cast<int64_t>(m_renderBox.top) + m_renderBox.bottom;
  return cutX < m_lWidth && cutY < m_lHeight;
}

void CWindow::OnRender() {
  if (IsShow()) CallByName(m_poHandler, g_onRenderName, "OnRender");
}

void CWindow::OnAfterRender() {
  // Tested again because the window's own drawing or a child's handler may have hidden it since
  // the pass began.
  if (IsShow()) CallByName(m_poHandler, g_onAfterRenderName, "OnAfterRender");
}

void CWindow::OnUpdate() {
  if (IsShow()) CallByName(m_poHandler, g_onUpdateName, "OnUpdate");
}

void CWindow::OnSetFocus() {
  PyCallClassMemberFunc(m_poHandler, "OnSetFocus");
}

void CWindow::OnKillFocus() {
  PyCallClassMemberFunc(m_poHandler, "OnKillFocus");
}

void CWindow::OnMouseDrag(int64_t x, int64_t y) {
  PyCallClassMemberFunc(m_poHandler, "OnMouseDrag", ScriptArgs("(LL)", x, y));
}

void CWindow::OnMouseOverIn() {
  PyCallClassMemberFunc(m_poHandler, "OnMouseOverIn");
}

void CWindow::OnMouseOverOut() {
  PyCallClassMemberFunc(m_poHandler, "OnMouseOverOut");
}

void CWindow::OnDrop() {
  PyCallClassMemberFunc(m_poHandler, "OnDrop");
}

void CWindow::OnTop() {
  PyCallClassMemberFunc(m_poHandler, "OnTop");
}

void CWindow::OnIMEUpdate() {
  PyCallClassMemberFunc(m_poHandler, "OnIMEUpdate");
}

void CWindow::OnMoveWindow(int64_t x, int64_t y) {
  PyCallClassMemberFunc(m_poHandler, "OnMoveWindow", ScriptArgs("(LL)", x, y));
}

bool CWindow::OnIMETabEvent() {
  return CallNumberRule(m_poHandler, "OnIMETab");
}

bool CWindow::OnIMEReturnEvent() {
  return CallNumberRule(m_poHandler, "OnIMEReturn");
}

bool CWindow::OnIMEKeyDownEvent(int key) {
  return CallNumberRule(m_poHandler, "OnIMEKeyDown", ScriptArgs("(i)", key));
}

bool CWindow::OnIMEChangeCodePage() {
  return CallNumberRule(m_poHandler, "OnIMEChangeCodePage");
}

bool CWindow::OnIMEOpenCandidateListEvent() {
  return CallNumberRule(m_poHandler, "OnIMEOpenCandidateList");
}

bool CWindow::OnIMECloseCandidateListEvent() {
  return CallNumberRule(m_poHandler, "OnIMECloseCandidateList");
}

bool CWindow::OnIMEOpenReadingWndEvent() {
  return CallNumberRule(m_poHandler, "OnIMEOpenReadingWnd");
}

bool CWindow::OnIMECloseReadingWndEvent() {
  return CallNumberRule(m_poHandler, "OnIMECloseReadingWnd");
}

bool CWindow::OnMouseLeftButtonDown() {
  return CallNumberRule(m_poHandler, "OnMouseLeftButtonDown");
}

// Taken whatever the script answers: the method's result is not read.
bool CWindow::OnMouseLeftButtonUp() {
  PyCallClassMemberFunc(m_poHandler, "OnMouseLeftButtonUp");
  return true;
}

bool CWindow::OnMouseLeftButtonDoubleClick() {
  return CallNumberRule(m_poHandler, "OnMouseLeftButtonDoubleClick");
}

bool CWindow::OnMouseRightButtonDown() {
  return CallNumberRule(m_poHandler, "OnMouseRightButtonDown");
}

bool CWindow::OnMouseRightButtonUp() {
  return CallNumberRule(m_poHandler, "OnMouseRightButtonUp");
}

bool CWindow::OnMouseRightButtonDoubleClick() {
  return CallNumberRule(m_poHandler, "OnMouseRightButtonDoubleClick");
}

bool CWindow::OnMouseMiddleButtonDown() {
  return CallNumberRule(m_poHandler, "OnMouseMiddleButtonDown");
}

bool CWindow::OnMouseMiddleButtonUp() {
  return CallNumberRule(m_poHandler, "OnMouseMiddleButtonUp");
}

bool CWindow::OnMouseWheel(int delta) {
  return CallNumberRule(m_poHandler, "OnMouseWheel", ScriptArgs("(i)", delta));
}

bool CWindow::OnKeyDown(int key) {
  return CallNumberRule(m_poHandler, "OnKeyDown", ScriptArgs("(i)", key));
}

bool CWindow::OnKeyUp(int key) {
  return CallNumberRule(m_poHandler, "OnKeyUp", ScriptArgs("(i)", key));
}

bool CWindow::OnPressEscapeKey() {
  return CallNumberRule(m_poHandler, "OnPressEscapeKey");
}

bool CWindow::OnPressExitKey() {
  return CallNumberRule(m_poHandler, "OnPressExitKey");
}

// Under the truth rule a handler that returns None takes the event, whereas the number rule used
// for OnMouseWheel would let it pass on.
bool CWindow::OnMouseWheelButtonUp() {
  return CallTruthRule(m_poHandler, "OnMouseWheelButtonUp");
}

bool CWindow::OnMouseWheelButtonDown() {
  return CallTruthRule(m_poHandler, "OnMouseWheelButtonDown");
}

bool CWindow::OnIsType(DWORD type) {
  return type == Type();
}

// ---- clipping mask and rendering rectangle -------------------------------------------------

void CWindow::SetClippingMaskRect(const RECT& rect) {
  // The mask is pushed down to the present descendants. AddChild does not pass it on, so a child
  // added later needs it set again.
  m_bClippingMask = true;
  m_clippingMaskRect = rect;
  ChildWalk children(m_pChildList);
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i]->m_pParent == this) children[i]->SetClippingMaskRect(rect);
}

void CWindow::SetClippingMaskWindow(CWindow* window) {
  if (!window) return;
  m_bClippingMask = true;
  m_pClipWindow = window;
  ChildWalk children(m_pChildList);
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i]->m_pParent == this) children[i]->SetClippingMaskWindow(window);
}

void CWindow::iSetRenderingRect(int left, int top, int right, int bottom) {
  // Stored before the hook runs, so that an override reads the new values.
  m_renderingRect = {left, top, right, bottom};
  OnSetRenderingRect();
}

// The arguments are fractions of the current size, turned into pixel offsets: at width 200 a right
// of -0.25 becomes -50. CWindow::SetSize does not recompute them.
void CWindow::SetRenderingRect(float left, float top, float right, float bottom) {
  const float width = static_cast<float>(m_lWidth);
  const float height = static_cast<float>(m_lHeight);
  iSetRenderingRect(SaturatingCast<int>(width * left), SaturatingCast<int>(height * top),
                    SaturatingCast<int>(width * right), SaturatingCast<int>(height * bottom));
}

int CWindow::GetRenderingWidth() {
  // The offsets are added to the size, so a negative one crops: 200 + 0 - 50 gives 150. A crop
  // beyond the whole width gives 0, not a negative width.
  return static_cast<int>(std::max<int64_t>(0, m_lWidth + m_renderingRect.left + m_renderingRect.right));
}

int CWindow::GetRenderingHeight() {
  return static_cast<int>(std::max<int64_t>(0, m_lHeight + m_renderingRect.top + m_renderingRect.bottom));
}

// ---- tree ----------------------------------------------------------------------------------

void CWindow::AddChild(CWindow* child) {
  // A child taken back before its deferred removal ran, or listed already, is listed once, on top:
  // the walks in progress go over copies, so the list may change under them.
  m_pReserveChildList.erase(std::remove(m_pReserveChildList.begin(), m_pReserveChildList.end(), child),
                            m_pReserveChildList.end());
  m_pChildList.erase(std::remove(m_pChildList.begin(), m_pChildList.end(), child), m_pChildList.end());
  // The end of the list is the top: drawing goes forwards and picking backwards.
  m_pChildList.push_back(child);
  // A former parent may still list the child; the walks there skip it because of this pointer. The
  // child's rectangle is not recomputed here and stays as it was until its UpdateRect runs.
  child->m_pParent = this;
  // Must follow the parent assignment, since SetInsideRender does nothing for a window without a
  // parent.
  if (m_isInsideRender && !child->m_isInsideRender) child->SetInsideRender(m_isInsideRender);
}

void CWindow::DeleteChild(CWindow* child) {
  // During the child pass of Update the removal is only noted, and the next Update carries it out.
  // The child keeps its m_pParent on both paths; noting it twice is harmless, as the second erase
  // finds nothing.
  if (m_isUpdatingChildren) {
    m_pReserveChildList.push_back(child);
    return;
  }
  m_pChildList.erase(std::remove(m_pChildList.begin(), m_pChildList.end(), child), m_pChildList.end());
}

void CWindow::__RemoveReservedChildren() {
  if (m_pReserveChildList.empty()) return;
  std::vector<CWindow*> reserved;
  reserved.swap(m_pReserveChildList);
  for (CWindow* child : reserved)
    m_pChildList.erase(std::remove(m_pChildList.begin(), m_pChildList.end(), child), m_pChildList.end());
}

void CWindow::SetTop(CWindow* child) {
  // Windows without the float flag keep their place in the drawing order, and the call is silently
  // ignored.
  if (!child->IsFlag(FLAG_FLOAT)) return;
  const auto it = std::find(m_pChildList.begin(), m_pChildList.end(), child);
  if (it == m_pChildList.end()) {
    TraceError(" CWindow::SetTop - Failed to find child window\n");
    return;
  }
  m_pChildList.erase(it);
  m_pChildList.push_back(child);
  // Called last, when the order is final: the handler may change the list, and nothing here reads
  // it afterwards.
  child->OnTop();
}

CWindow* CWindow::GetRoot() {
  // Climbs while the parent is itself a window, so the result sits directly under a non-window
  // parent or has none.
  CWindow* window = this;
  while (window->m_pParent && window->m_pParent->IsWindow()) window = window->m_pParent;
  return window;
}

bool CWindow::IsChild(const CWindow* window, bool recursive) const {
  for (const CWindow* child : m_pChildList) {
    if (child->m_pParent != this) continue;  // moved away while its removal is pending
    if (child == window) return true;
    if (recursive && child->IsChild(window, true)) return true;
  }
  return false;
}

void CWindow::Clear() {
  m_pClipWindow = nullptr;
  // Taken out first: clearing a child may run focus handlers, which may touch this list.
  std::vector<CWindow*> children;
  children.swap(m_pChildList);
  m_pReserveChildList.clear();
  // A child that a handler has moved to another parent meanwhile, or destroyed, is not ours to clear.
  for (CWindow* child : children)
    if (child->m_pParent == this) child->Clear();
  // The parent may still list this window; with the link cut, its walks pass over it.
  m_pParent = nullptr;
  // Dropped before the deactivation below, so whatever that calls on this window no longer reaches
  // the script object.
  m_poHandler.Reset(nullptr);
  CWindowManager* manager = Manager();
  if (manager && manager->GetActivateWindow() == this) manager->DeactivateWindow();
  m_bShow = false;
}

void CWindow::Show() {
  m_bShow = true;
}

void CWindow::Hide() {
  CWindowManager* manager = Manager();
  // Focus is given up while m_bShow is still set, so code run by the deactivation sees the window
  // as not yet hidden. Show does not take the focus back.
  if (manager && manager->GetActivateWindow() == this) manager->DeactivateWindow();
  m_bShow = false;
}

bool CWindow::IsRendering() {
  // One hidden window on the way up is enough to hide this one.
  for (CWindow* window = this; window; window = window->m_pParent)
    if (!window->IsShow()) return false;
  return true;
}

// ---- geometry ------------------------------------------------------------------------------

void CWindow::SetPosition(int64_t x, int64_t y) {
  m_x = x;
  m_y = y;
  // This also moves the descendants' rectangles. The render boxes follow separately, and just for
  // windows kept inside their parent.
  UpdateRect();
  if (m_isInsideRender) UpdateRenderBoxRecursive();
}

void CWindow::SetSize(int64_t width, int64_t height) {
  m_lWidth = width;
  m_lHeight = height;
  // The top-left corner stays and the far edges move. Children's rectangles are not touched, so
  // centred or right-aligned children follow the new size at their next UpdateRect.
  m_rect.right = Low32(static_cast<int64_t>(m_rect.left) + width);
  m_rect.bottom = Low32(static_cast<int64_t>(m_rect.top) + height);
  if (m_isInsideRender) UpdateRenderBoxRecursive();
}

void CWindow::SetHorizontalAlign(uint32_t align) {
  m_horizontalAlign = align;
  UpdateRect();
  if (m_isInsideRender) UpdateRenderBoxRecursive();
}

void CWindow::SetVerticalAlign(uint32_t align) {
  m_verticalAlign = align;
  UpdateRect();
}

// 32-bit arithmetic on the truncated values; the sums wrap as 32-bit integers do.
bool CWindow::UpdateRect() {
  const int32_t x = Low32(m_x), y = Low32(m_y);
  const int32_t width = Low32(m_lWidth), height = Low32(m_lHeight);
  int64_t top = y;
  int64_t left = x;
  if (m_pParent) {
    const int32_t parentWidth = Low32(m_pParent->m_lWidth);
    const int32_t parentHeight = Low32(m_pParent->m_lHeight);
    if (m_verticalAlign == VERTICAL_ALIGN_CENTER) {
      // The difference is halved as a whole: parent height 300, height 101 and y 5 give 199 / 2 =
      // 99, so top is 104 within the parent.
      top = static_cast<int64_t>(y) + Low32(static_cast<int64_t>(parentHeight) - height) / 2;
    } else if (m_verticalAlign == VERTICAL_ALIGN_BOTTOM) {
      // y counts upwards from the parent's bottom edge to this window's top edge: parent height
      // 300 and y 40 give 260.
      top = static_cast<int64_t>(parentHeight) - y;
    }
    top += m_pParent->m_rect.top;
    if (m_horizontalAlign == HORIZONTAL_ALIGN_CENTER) {
      // Here the two halves are truncated separately, unlike the vertical case: parent width 100
      // and width 51 give 50 - 25 = 25, where halving the difference would give 24.
      left = static_cast<int64_t>(x) + parentWidth / 2 - width / 2;
    } else if (m_horizontalAlign == HORIZONTAL_ALIGN_RIGHT) {
      // A parent may have a negative width; its magnitude is what x is measured back from. Parent
      // width 200 or -200 with x 50 gives 150.
      const int32_t absWidth = parentWidth < 0 ? Low32(-static_cast<int64_t>(parentWidth)) : parentWidth;
      left = static_cast<int64_t>(absWidth) - x;
    }
    if (parentWidth >= 1) {
      left += m_pParent->m_rect.left;
    } else {
      // For a parent of zero or negative width the origin is worked out from its right edge: left
      // 100 and width -80 give right 20, and 20 + 80 is 100 again.
      left += static_cast<int64_t>(m_pParent->m_rect.right) - parentWidth;
    }
  }
  m_rect.top = Low32(top);
  m_rect.bottom = Low32(static_cast<int64_t>(m_rect.top) + height);
  m_rect.left = Low32(left);
  m_rect.right = Low32(static_cast<int64_t>(m_rect.left) + width);

  // This window's rectangle must be final by now, because the children compute theirs from it.
  ChildWalk children(m_pChildList);
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i]->m_pParent == this) children[i]->UpdateRect();
  OnChangePosition();
  return true;
}

void CWindow::UpdateRenderBox() {
  // A window of this name keeps the box it has and its update hook is not called, though
  // UpdateRenderBoxRecursive still goes on to its children.
  if (m_strName == "not_render_tooltip") return;
  // All zeros means nothing is cut, which is also the result when the window is not kept inside
  // its parent.
  RECT box{0, 0, 0, 0};
  if (m_isInsideRender && m_pParent) {
    const int64_t width = Low32(m_lWidth), height = Low32(m_lHeight);
    const int64_t parentWidth = Low32(m_pParent->m_lWidth), parentHeight = Low32(m_pParent->m_lHeight);
    const RECT& parent = m_pParent->m_renderBox;
    // The parent's own cut counts as well: with 15 pixels cut from the parent's left and this
    // window at x 5, 10 of its pixels are hidden.
    if (m_x < parent.left) box.left = Low32(parent.left - m_x);
    if (m_y < parent.top) box.top = Low32(parent.top - m_y);
    // Parent width 100 with 10 cut on the right shows up to 90. A child at x 70 with width 50 ends
    // at 120, so its cut is 10 + (120 - 100) = 30, leaving the 20 pixels from 70 to 90.
    if (m_x + width > parentWidth - parent.right)
      box.right = Low32(parent.right + (m_x + width - parentWidth));
    if (m_y + height > parentHeight - parent.bottom)
      box.bottom = Low32(parent.bottom + (m_y + height - parentHeight));
  }
  m_renderBox = box;
  OnUpdateRenderBox();
}

void CWindow::UpdateRenderBoxRecursive() {
  // Own box first: the children's boxes are computed from it.
  UpdateRenderBox();
  ChildWalk children(m_pChildList);
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i]->m_pParent == this) children[i]->UpdateRenderBoxRecursive();
}

void CWindow::SetInsideRender(BOOL flag) {
  if (!m_pParent) return;
  // A window already inside needs no second switching on, and it cannot be switched off while its
  // parent is inside. Switching off therefore has to start at the window whose parent is not.
  if (m_isInsideRender && (flag || m_pParent->m_isInsideRender)) return;
  m_isInsideRender = flag;
  UpdateRenderBox();
  ChildWalk children(m_pChildList);
  // The flag above is already set, so when switching off, the children pass the parent test and
  // follow.
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i]->m_pParent == this) children[i]->SetInsideRender(m_isInsideRender);
}

namespace {

// Where unscaling stops: far beyond any window's scaled extent (32-bit rectangles times the largest
// scale), and far from int64's ends, however deeply scaled windows nest.
constexpr float kFarCoordinate = 1e15f;

// A point into the unscaled space of window, about its top-left corner.
void Unscale(const CWindow& window, int64_t* x, int64_t* y) {
  const float scale = window.GetScale();
  const RECT& rect = window.GetRect();
  const auto unscale = [scale](int64_t value, LONG origin) {
    // Rectangle left 100, scale 2: a point at 160 is 60 away, 30 unscaled, so it becomes 130. The
    // clamp keeps the conversion back to an integer within range.
    const float offset = static_cast<float>(value - origin) / scale;
    return static_cast<int64_t>(std::clamp(offset, -kFarCoordinate, kFarCoordinate)) + origin;
  };
  *x = unscale(*x, rect.left);
  *y = unscale(*y, rect.top);
}

// The outermost scale first, as the drawing nests them.
void UnscaleFromTop(const CWindow* window, int64_t* x, int64_t* y) {
  if (!window) return;
  // Recurses to the root before undoing anything. With an outer window at 0 and an inner one at
  // 50, both scaled by 2, x 160 becomes 80 and then 50 + 30 / 2 = 65.
  UnscaleFromTop(window->GetParent(), x, y);
  // Skipping unscaled windows also spares the coordinates a trip through float, which holds
  // integers exactly only up to 2^24.
  if (window->GetScale() != 1.0f) Unscale(*window, x, y);
}

}  // namespace

void CWindow::NerimToLocal(int64_t* x, int64_t* y) const {
  // Starts at the parent, so this window's own scale stays in the point. That fits its rectangle,
  // whose top-left corner does not move under its own scale.
  UnscaleFromTop(m_pParent, x, y);
}

void CWindow::GetMouseLocalPosition(int64_t* x, int64_t* y) const {
  int64_t mouseX = 0, mouseY = 0;
  if (CWindowManager* manager = Manager()) manager->GetMousePosition(&mouseX, &mouseY);
  NerimToLocal(&mouseX, &mouseY);
  *x = mouseX - m_rect.left;
  *y = mouseY - m_rect.top;
}

bool CWindow::__IsInScaled(int64_t x, int64_t y) const {
  // The extent grows from the top-left corner: left 10, right 30 and scale 1.5 hit from 10 to 40,
  // both ends included. A negative width hits nothing.
  const int64_t width =
      static_cast<int64_t>(m_fScale * static_cast<float>(int64_t{m_rect.right} - m_rect.left));
  const int64_t height =
      static_cast<int64_t>(m_fScale * static_cast<float>(int64_t{m_rect.bottom} - m_rect.top));
  return m_rect.left <= x && x <= m_rect.left + width && m_rect.top <= y && y <= m_rect.top + height;
}

bool CWindow::IsIn() const {
  int64_t x = 0, y = 0;
  if (CWindowManager* manager = Manager()) manager->GetMousePosition(&x, &y);
  NerimToLocal(&x, &y);
  return IsIn(x, y);
}

CWindow* CWindow::PickWindow(int64_t x, int64_t y) {
  // The point arrives in the space this window's rectangle lies in; the children's rectangles lie
  // inside its scale, so that is undone first.
  if (m_fScale != 1.0f) Unscale(*this, &x, &y);
  // Goes over the live list from the top down, not over a copy, so nothing called in this loop may
  // change the list.
  for (size_t i = m_pChildList.size(); i-- > 0;) {
    CWindow* child = m_pChildList[i];
    // The rectangle first: most children miss, and IsShow is a virtual call. A child still listed
    // while its removal is pending belongs where a handler moved it, if anywhere.
    if (!(child->IsIn(x, y) || child->IsFlag(FLAG_IGNORE_SIZE) || child->m_lWidth < 0)) continue;
    if (child->m_pParent != this || !child->IsShow()) continue;
    if (CWindow* picked = child->PickWindow(x, y)) return picked;
  }
  // A window with this flag lets the point through itself, while its children could still be
  // picked above.
  return IsFlag(FLAG_NOT_PICK) ? nullptr : this;
}

CWindow* CWindow::PickTopWindow(int64_t x, int64_t y) {
  // Looks at direct children only, topmost first; one that may not be picked gives way to those
  // beneath it.
  for (size_t i = m_pChildList.size(); i-- > 0;) {
    CWindow* child = m_pChildList[i];
    if (child->m_pParent == this && child->IsShow() && child->IsIn(x, y) && !child->IsFlag(FLAG_NOT_PICK))
      return child;
  }
  return nullptr;
}

// ---- passes --------------------------------------------------------------------------------

void CWindow::Update() {
  if (!IsShow()) return;
  // Pending removals are applied before any script runs in this pass and before the children are
  // copied.
  __RemoveReservedChildren();
  OnUpdate();
  // Saved and put back, not simply cleared: if a handler updates this same window again, the inner
  // pass must not end the deferral while the outer one is still walking.
  const BOOL wasUpdating = m_isUpdatingChildren;
  m_isUpdatingChildren = TRUE;
  ChildWalk children(m_pChildList);
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i]->m_pParent == this) children[i]->Update();
  m_isUpdatingChildren = wasUpdating;
}

void CWindow::Render() {
  if (m_fScale == 1.0f || !IsShow()) {
    NerimRenderBody();
    return;
  }
  const float left = static_cast<float>(m_rect.left);
  const float top = static_cast<float>(m_rect.top);
  D3DXMATRIX toOrigin, scaling, back, matrix;
  // Together the three matrices map p to (p - corner) * scale + corner: with left 100 and scale 2,
  // 130 is drawn at 160, the exact reverse of Unscale.
  D3DXMatrixTranslation(&toOrigin, -left, -top, 0.0f);
  D3DXMatrixScaling(&scaling, m_fScale, m_fScale, 1.0f);
  D3DXMatrixTranslation(&back, left, top, 0.0f);
  D3DXMatrixMultiply(&matrix, &toOrigin, &scaling);
  D3DXMatrixMultiply(&matrix, &matrix, &back);

  CStateManager& state = CStateManager::Instance();
  D3DXMATRIX savedWorld, world;
  state.GetTransform(D3DTS_WORLD, &savedWorld);
  // This window's matrix is applied first and the ancestors' after it, so nested scales multiply.
  D3DXMatrixMultiply(&world, &matrix, &savedWorld);
  state.SetTransform(D3DTS_WORLD, &world);
  CGraphicBase::PushMatrix();
  CGraphicBase::MultMatrixLocal(&matrix);

  const float savedHalfPixel = g_fNerimHalfPixel;
  const float savedX = g_fNerimUIX, savedY = g_fNerimUIY, savedScale = g_fNerimUIS;
  g_fNerimHalfPixel = 0.0f;
  // The globals describe the same mapping as offset + scale * p. From offset 0 and scale 1, left
  // 100 with scale 2 gives offset -100 and scale 2, so 130 lands on 160. Both offsets need the
  // outer scale, so g_fNerimUIS must change last.
  g_fNerimUIX += g_fNerimUIS * left * (1.0f - m_fScale);
  g_fNerimUIY += g_fNerimUIS * top * (1.0f - m_fScale);
  g_fNerimUIS *= m_fScale;

  NerimRenderBody();

  // Everything replaced above is restored, matrix stack included; otherwise siblings drawn next
  // would inherit this scale.
  g_fNerimHalfPixel = savedHalfPixel;
  g_fNerimUIX = savedX;
  g_fNerimUIY = savedY;
  g_fNerimUIS = savedScale;
  CGraphicBase::PopMatrix();
  state.SetTransform(D3DTS_WORLD, &savedWorld);
}

RECT CWindow::__GetDrawnRect() const {
  double left = m_rect.left, top = m_rect.top;
  double right = left + static_cast<double>(m_lWidth), bottom = top + static_cast<double>(m_lHeight);
  // Applies this window's scale first and then each ancestor's going outwards, about their
  // unscaled corners, as the nested matrices do.
  for (const CWindow* window = this; window; window = window->m_pParent) {
    const double scale = window->m_fScale;
    if (scale == 1.0) continue;
    const double originX = window->m_rect.left, originY = window->m_rect.top;
    left = originX + scale * (left - originX);
    right = originX + scale * (right - originX);
    top = originY + scale * (top - originY);
    bottom = originY + scale * (bottom - originY);
  }
  const auto clamp = [](double value) {
    return static_cast<LONG>(std::clamp(value, -2147483648.0, 2147483647.0));
  };
  // Rounded outwards so that a partly covered pixel is not clipped: left 10, width 15 and scale
  // 1.5 end at 32.5, which becomes 33.
  return {clamp(std::floor(left)), clamp(std::floor(top)), clamp(std::ceil(right)), clamp(std::ceil(bottom))};
}

void CWindow::NerimRenderBody() {
  if (!IsShow()) return;
  const auto body = [this] {
    // Drawn before the children so that they appear on top.
    OnRender();
    if (g_bOutlineBoxEnable) {
      CScreen::SetDiffuseColor(1.0f, 1.0f, 1.0f, 1.0f);
      CScreen::RenderBox2d(static_cast<float>(m_rect.left), static_cast<float>(m_rect.top),
                           static_cast<float>(m_rect.right), static_cast<float>(m_rect.bottom), 0.0f);
    }
    ChildWalk children(m_pChildList);
    for (size_t i = 0; i < children.size(); ++i)
      if (children[i]->m_pParent == this) children[i]->Render();
  };
  if (m_bEnableScissorRect) {
    // Where the window is drawn, so that a scaled ancestor scales the clip too.
    RECT scissor = __GetDrawnRect();
    scissor.left = std::max<LONG>(scissor.left, 0);
    scissor.top = std::max<LONG>(scissor.top, 0);
    // The search stops at the nearest ancestor that clips, and the scissor becomes the overlap
    // with its rectangle.
    for (CWindow* ancestor = m_pParent; ancestor && ancestor->IsWindow(); ancestor = ancestor->m_pParent) {
      if (!ancestor->m_bEnableScissorRect) continue;
      const RECT outer = ancestor->__GetDrawnRect();
      scissor.left = std::max(scissor.left, outer.left);
      scissor.top = std::max(scissor.top, outer.top);
      scissor.right = std::min(scissor.right, outer.right);
      scissor.bottom = std::min(scissor.bottom, outer.bottom);
      break;
    }
    CStateManager& state = CStateManager::Instance();
    RECT saved{0, 0, 0, 0};
    // Clipping windows may nest, so the outer rectangle is kept and put back after the body.
    state.GetScissorRect(&saved);
    state.SaveRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    state.SetScissorRect(scissor);
    body();
    state.RestoreRenderState(D3DRS_SCISSORTESTENABLE);
    state.SetScissorRect(saved);
  } else {
    body();
  }
  // Runs after the scissor is restored, so this drawing lies over the children and is not cut by
  // this window's own clip.
  OnAfterRender();
}

// ---- keyboard walks ------------------------------------------------------------------------

CWindow* CWindow::RunKeyDownEvent(int key) {
  // The window itself comes before its children, then the topmost child first. Its own visibility
  // is not tested here; for a child, the parent's loop has done that.
  if (OnKeyDown(key)) return this;
  ChildWalk children(m_pChildList);
  for (size_t i = children.size(); i-- > 0;) {
    CWindow* child = children[i];
    if (child->m_pParent != this || !child->IsShow()) continue;
    if (CWindow* taker = child->RunKeyDownEvent(key)) return taker;
  }
  return nullptr;
}

bool CWindow::RunKeyUpEvent(int key) {
  if (OnKeyUp(key)) return true;
  ChildWalk children(m_pChildList);
  for (size_t i = children.size(); i-- > 0;) {
    CWindow* child = children[i];
    if (child->m_pParent != this || !child->IsShow()) continue;
    if (child->RunKeyUpEvent(key)) return true;
  }
  return false;
}

bool CWindow::RunPressEscapeKeyEvent() {
  {
    // Children come first, so the topmost, innermost window can take Escape before those
    // containing it. The braces end the walk, giving its stack range back before this window's own
    // handler runs.
    ChildWalk children(m_pChildList);
    for (size_t i = children.size(); i-- > 0;) {
      CWindow* child = children[i];
      if (child->m_pParent != this || !child->IsShow()) continue;
      if (child->RunPressEscapeKeyEvent()) return true;
    }
  }
  return OnPressEscapeKey();
}

bool CWindow::RunPressExitKeyEvent() {
  ChildWalk children(m_pChildList);
  for (size_t i = children.size(); i-- > 0;) {
    CWindow* child = children[i];
    if (child->m_pParent != this) continue;
    // Descends even into hidden children; only the child's own handler needs it shown, and that is
    // tested after the descent because handlers there may have hidden it. The window the walk
    // starts from is not asked itself.
    if (child->RunPressExitKeyEvent()) return true;
    if (child->IsShow() && child->OnPressExitKey()) return true;
  }
  return false;
}

bool CWindow::RunIMETabEvent() {
  // Checks the whole chain of ancestors, so the walk may start at any window, and a hidden child
  // refuses here instead of in its parent's loop.
  if (!IsRendering()) return false;
  if (OnIMETabEvent()) return true;
  ChildWalk children(m_pChildList);
  for (size_t i = children.size(); i-- > 0;) {
    CWindow* child = children[i];
    if (child->m_pParent == this && child->RunIMETabEvent()) return true;
  }
  return false;
}

bool CWindow::RunIMEReturnEvent() {
  if (!IsRendering()) return false;
  // Same order as the Tab walk: the window itself, then its children from the top down, ending at
  // the first that takes the key.
  if (OnIMEReturnEvent()) return true;
  ChildWalk children(m_pChildList);
  for (size_t i = children.size(); i-- > 0;) {
    CWindow* child = children[i];
    if (child->m_pParent == this && child->RunIMEReturnEvent()) return true;
  }
  return false;
}

}  // namespace UI
