#include "WindowManager.h"

#include <algorithm>

#include "Layer.h"
#include "NerimTrace.h"
#include "PythonUtils.h"
#include "ScriptHandle.h"

int g_bShowOverInWindowName = 0;

namespace UI {

namespace {

// Later layers are drawn later and picked first.
constexpr const char* kLayerNames[] = {"GAME", "UI_BOTTOM", "UI", "TOP_MOST", "CURTAIN"};

void RemoveAll(std::vector<CWindow*>& list, const CWindow* window) {
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
}

void AppendDescendants(const CWindow* window, std::vector<CWindow*>& out) {
  for (CWindow* child : window->GetChildren()) {
    if (child->GetParent() != window) continue;  // moved away while its removal is pending
    out.push_back(child);
    AppendDescendants(child, out);
  }
}

}  // namespace

CWindowManager::CWindowManager() {
  m_pRootWindow = new CWindow(nullptr);
  m_pRootWindow->SetName("root");
  m_pRootWindow->Show();
  for (const char* name : kLayerNames) {
    CWindow* layer = new CLayer(nullptr);
    layer->SetName(name);
    layer->Show();
    m_LayerWindowMap[name] = layer;
    m_pRootWindow->AddChild(layer);
    m_LayerWindowList.push_back(layer);
  }
  // Before the interpreter runs (the game's start-up) there is nothing to make it with; the first
  // call that needs it makes it then.
  if (Py_IsInitialized() && !gs_poEmptyTuple)
    gs_poEmptyTuple = CScriptObjectRef::Adopt(ZibarPy_BuildValue("()"));
}

CWindowManager::~CWindowManager() {
  // After the interpreter has stopped the tuple reads as empty: it went with the interpreter.
  gs_poEmptyTuple.Reset();
  m_poMouseHandler.Reset();
  __FreeWindows();
  for (CWindow* layer : m_LayerWindowList) delete layer;
  delete m_pRootWindow;
  m_pRootWindow = nullptr;
  m_LayerWindowList.clear();
  m_LayerWindowMap.clear();
}

void CWindowManager::Destroy() {
  m_destroyedWindows.clear();
  // The application's teardown: the windows hold images and fonts of the resources, which go
  // next, so the windows go now (the root and the layers stay, empty).
  __FreeWindows();
}

void CWindowManager::__FreeWindows() {
  for (CWindow* layer : m_LayerWindowList) {
    const std::vector<CWindow*> children = layer->GetChildren();
    for (CWindow* child : children) layer->DeleteChild(child);
  }
  for (CWindow** slot : {&m_pActiveWindow, &m_pPointWindow, &m_pLeftCaptureWindow, &m_pMiddleCaptureWindow,
                         &m_pRightCaptureWindow, &m_pLockWindow, &m_pWheelTopWindow})
    *slot = nullptr;
  m_ActiveWindowList.clear();
  m_LockWindowList.clear();
  m_PickAlwaysWindowList.clear();
  m_KeyCaptureWindowMap.clear();
  // Nothing can reach a freed window, a script's handle neither.
  std::unordered_set<CWindow*> windows;
  windows.swap(m_registeredWindows);
  for (CWindow* window : windows) {
    CScriptHandleRegistry::Instance().Unregister(window);
    delete window;
  }
  m_destroyedWindows.clear();
}

// ---- registration and destruction -----------------------------------------------------------

CWindow* CWindowManager::__FindLayer(const char* name) const {
  if (!name) return nullptr;
  const auto it = m_LayerWindowMap.find(name);
  return it == m_LayerWindowMap.end() ? nullptr : it->second;
}

CWindow* CWindowManager::__LayerToRegisterIn(const char* name) const {
  CWindow* layer = __FindLayer(name);
  if (!layer) TraceError("CWindowManager: no layer named \"%s\"; no window registered", name ? name : "");
  return layer;
}

void CWindowManager::__Adopt(CWindow* window, CWindow* layer) {
  m_registeredWindows.insert(window);
  layer->AddChild(window);
}

CWindow* CWindowManager::RegisterWindow(PyObject* handler, const char* layerName) {
  return RegisterAs<CWindow>(handler, layerName);
}

bool CWindowManager::IsRegisteredWindow(const CWindow* window) const {
  return m_registeredWindows.count(const_cast<CWindow*>(window)) != 0;
}

void CWindowManager::NotifyDestroyWindow(CWindow* window) {
  for (CWindow** slot : {&m_pActiveWindow, &m_pPointWindow, &m_pLeftCaptureWindow, &m_pMiddleCaptureWindow,
                         &m_pRightCaptureWindow, &m_pLockWindow, &m_pWheelTopWindow}) {
    if (*slot == window) *slot = nullptr;
  }
  RemoveAll(m_LockWindowList, window);
  RemoveAll(m_ActiveWindowList, window);
  RemoveAll(m_PickAlwaysWindowList, window);
  for (auto it = m_KeyCaptureWindowMap.begin(); it != m_KeyCaptureWindowMap.end();) {
    it = it->second == window ? m_KeyCaptureWindowMap.erase(it) : std::next(it);
  }
}

void CWindowManager::DestroyWindow(CWindow* window) {
  // The cleared window stays allocated for the run, and so does its script handle: scripts may
  // still call on a window they destroyed. The manager's teardown frees both.
  NotifyDestroyWindow(window);
  std::vector<CWindow*> descendants;
  AppendDescendants(window, descendants);
  if (CWindow* parent = window->GetParent()) parent->DeleteChild(window);
  window->Clear();
  // Its descendants are cleared with it: a lock, capture or point window among them would take
  // input for a window that is gone. (Clear has already handed on the focus of an active one.) One
  // that a handler moved elsewhere meanwhile lives on.
  for (CWindow* descendant : descendants)
    if (!__IsAlive(descendant)) NotifyDestroyWindow(descendant);
  m_destroyedWindows.insert(window);
}

// ---- tree and order --------------------------------------------------------------------------

void CWindowManager::SetParent(CWindow* window, CWindow* parent) {
  if (!window || !parent) return;
  CWindow* current = window->GetParent();
  if (current == parent) return;
  if (current) current->DeleteChild(window);
  parent->AddChild(window);
}

void CWindowManager::SetTop(CWindow* window) {
  if (CWindow* parent = window->GetParent()) parent->SetTop(window);
}

void CWindowManager::SetTopUIWindow() {
  if (m_pLockWindow) return;
  CWindow* layer = __FindLayer("UI");
  if (!layer) return;
  CWindow* top = layer->PickTopWindow(m_lMouseX, m_lMouseY);
  if (top) {
    if (CWindow* parent = top->GetParent()) parent->SetTop(top);
  }
  m_pWheelTopWindow = top;
}

void CWindowManager::SetPickAlways(CWindow* window) {
  m_PickAlwaysWindowList.push_back(window);
}

// ---- focus and lock --------------------------------------------------------------------------

bool CWindowManager::__IsAlive(const CWindow* window) const {
  for (const CWindow* w = window; w; w = w->GetParent())
    if (w == m_pRootWindow) return true;
  return false;
}

void CWindowManager::ActivateWindow(CWindow* window) {
  if (window && !__IsAlive(window)) return;
  RemoveAll(m_ActiveWindowList, window);
  if (window == m_pActiveWindow) return;
  if (CWindow* previous = m_pActiveWindow) {
    m_ActiveWindowList.push_back(previous);
    previous->OnKillFocus();
    // The handler destroyed the window to activate: the focus is given up, not handed to it.
    if (window && !__IsAlive(window)) {
      if (m_pActiveWindow == previous) m_pActiveWindow = nullptr;
      return;
    }
  }
  m_pActiveWindow = window;
  if (window) window->OnSetFocus();
}

void CWindowManager::DeactivateWindow() {
  CWindow* active = m_pActiveWindow;
  if (!active) return;
  active->OnKillFocus();
  // The handler may have moved the focus itself, or destroyed the window: that stands.
  if (m_pActiveWindow != active) return;
  if (m_ActiveWindowList.empty()) {
    m_pActiveWindow = nullptr;
    return;
  }
  m_pActiveWindow = m_ActiveWindowList.back();
  m_ActiveWindowList.pop_back();
  m_pActiveWindow->OnSetFocus();
}

void CWindowManager::LockWindow(CWindow* window) {
  if (window && !__IsAlive(window)) return;
  if (m_pActiveWindow) m_pActiveWindow->OnKillFocus();
  // The handler destroyed the window to lock: no lock, or nothing could be clicked any more.
  if (window && !__IsAlive(window)) return;
  RemoveAll(m_LockWindowList, window);
  if (m_pLockWindow) {
    if (m_pLockWindow == window) return;
    m_LockWindowList.push_back(m_pLockWindow);
  }
  m_pLockWindow = window;
}

void CWindowManager::UnlockWindow() {
  if (!m_pLockWindow) return;
  if (!m_LockWindowList.empty()) {
    m_pLockWindow = m_LockWindowList.back();
    m_LockWindowList.pop_back();
    return;
  }
  m_pLockWindow = nullptr;
  if (m_pActiveWindow) m_pActiveWindow->OnSetFocus();
}

// ---- attaching icon ---------------------------------------------------------------------------

void CWindowManager::AttachIcon(uint32_t type, uint32_t index, uint32_t slotNumber, uint8_t width,
                                uint8_t height) {
  m_bAttachingFlag = TRUE;
  m_dwAttachingType = type;
  m_dwAttachingIndex = index;
  m_dwAttachingSlotNumber = slotNumber;
  m_byAttachingIconWidth = width;
  m_byAttachingIconHeight = height;
}

void CWindowManager::__CallDeattachObject() {
  PyCallClassMemberFunc(m_poMouseHandler, "DeattachObject");
}

void CWindowManager::DeattachIcon() {
  m_bAttachingFlag = FALSE;
  __CallDeattachObject();
}

// ---- screen, mouse and picking ---------------------------------------------------------------

void CWindowManager::SetScreenSize(int64_t width, int64_t height) {
  m_lWidth = width;
  m_lHeight = height;
  for (CWindow* layer : m_LayerWindowList) layer->SetSize(width, height);
}

void CWindowManager::SetResolution(int width, int height) {
  if (width < 1 || height < 1) return;
  m_iVres = width;
  m_iHres = height;
}

float CWindowManager::GetAspect() const {
  return static_cast<float>(m_iVres) / static_cast<float>(m_iHres);
}

bool CWindowManager::IsDragging() const {
  const int64_t dx = m_lMouseX - m_lPressX, dy = m_lMouseY - m_lPressY;
  return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) > 9;
}

void CWindowManager::OnceIgnoreMouseLeftButtonUpEvent() {
  m_bOnceIgnoreMouseLeftButtonUpEvent = TRUE;
  m_dwIgnoreDeadline = timeGetTime() + 500;
}

void CWindowManager::__SetMousePosition(int64_t x, int64_t y) {
  if (m_iVres == 0 || m_iHres == 0) return;
  m_lMouseX = m_lWidth * x / m_iVres;
  m_lMouseY = m_lHeight * y / m_iHres;
}

CWindow* CWindowManager::__PickWindow(int64_t x, int64_t y) {
  if (m_pLockWindow) return m_pLockWindow->PickWindow(x, y);
  for (CWindow* window : m_PickAlwaysWindowList) {
    if (window->IsRendering() && window->IsIn(x, y)) return window;
  }
  for (size_t i = m_LayerWindowList.size(); i-- > 0;) {
    CWindow* layer = m_LayerWindowList[i];
    CWindow* picked = layer->PickWindow(x, y);
    if (picked && picked != layer) return picked;
  }
  return nullptr;
}

// ---- passes ----------------------------------------------------------------------------------

void CWindowManager::Update() {
  m_destroyedWindows.clear();
  m_pRootWindow->Update();
}

void CWindowManager::Render() {
  m_pRootWindow->Render();
}

}  // namespace UI
