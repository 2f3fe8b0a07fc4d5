// Native windows of this host. Headless: Mesa's surfaceless platform offers pbuffer
// configurations only, so a headless window's surface is a pbuffer of its size. X11 (the shell's
// SDL window): the X11 platform display and real window surfaces.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>
#include <unordered_set>

#include "NerimHost.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif
#ifndef EGL_PLATFORM_X11_KHR
#define EGL_PLATFORM_X11_KHR 0x31D5
#endif

namespace nerim::host {

enum class WindowKind { kHeadless, kX11 };

struct NativeWindow {
  WindowKind kind = WindowKind::kHeadless;
  int width = 0;
  int height = 0;
  void* display = nullptr;  // X11 Display*
  unsigned long xid = 0;    // X11 window id
};

namespace {

// Live windows, so that a stale or foreign handle is refused instead of read.
std::mutex g_windowsLock;
std::unordered_set<const void*> g_windows;  // guarded by g_windowsLock
void* g_x11Display = nullptr;                // guarded by g_windowsLock; the first X11 window's

bool Lookup(const void* window, NativeWindow* out) {
  std::lock_guard<std::mutex> lock(g_windowsLock);
  if (!window || g_windows.count(window) == 0) return false;
  *out = *static_cast<const NativeWindow*>(window);
  return true;
}

}  // namespace

NativeWindow* NativeWindow_CreateHeadless(int width, int height) {
  if (width < 1 || height < 1) return nullptr;
  auto* window = new NativeWindow{WindowKind::kHeadless, width, height};
  std::lock_guard<std::mutex> lock(g_windowsLock);
  g_windows.insert(window);
  return window;
}

NativeWindow* NativeWindow_CreateX11(void* display, unsigned long xid, int width, int height) {
  if (!display || width < 1 || height < 1) return nullptr;
  auto* window = new NativeWindow{WindowKind::kX11, width, height, display, xid};
  std::lock_guard<std::mutex> lock(g_windowsLock);
  g_windows.insert(window);
  if (!g_x11Display) g_x11Display = display;
  return window;
}

void NativeWindow_SetSize(NativeWindow* window, int width, int height) {
  if (width < 1 || height < 1) return;
  std::lock_guard<std::mutex> lock(g_windowsLock);
  if (g_windows.count(window) == 0) return;
  window->width = width;
  window->height = height;
}

void NativeWindow_Destroy(NativeWindow* window) {
  if (!window) return;
  {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    if (g_windows.erase(window) == 0) return;
    if (window->kind == WindowKind::kX11 && window->display == g_x11Display) {
      g_x11Display = nullptr;
      for (const void* other : g_windows) {
        const auto* live = static_cast<const NativeWindow*>(other);
        if (live->kind == WindowKind::kX11) g_x11Display = live->display;
      }
    }
  }
  delete window;
}

bool NativeWindow_GetSize(const void* window, int* width, int* height) {
  NativeWindow copy;
  if (!Lookup(window, &copy)) return false;
  if (width) *width = copy.width;
  if (height) *height = copy.height;
  return true;
}

void* NativeWindow_EglDisplay() {
  void* x11 = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    x11 = g_x11Display;
  }
  if (x11) {
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, x11, nullptr);
    return display == EGL_NO_DISPLAY ? nullptr : display;
  }
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  return display == EGL_NO_DISPLAY ? nullptr : display;
}

int NativeWindow_EglSurfaceType() {
  std::lock_guard<std::mutex> lock(g_windowsLock);
  return g_x11Display ? EGL_WINDOW_BIT : EGL_PBUFFER_BIT;
}

void* NativeWindow_CreateEglSurface(void* display, void* config, const void* window) {
  NativeWindow copy;
  if (!Lookup(window, &copy)) return nullptr;
  if (copy.kind == WindowKind::kX11) {
    unsigned long xid = copy.xid;  // the X11 platform takes a pointer to the Window
    EGLSurface surface = eglCreatePlatformWindowSurface(display, config, &xid, nullptr);
    return surface == EGL_NO_SURFACE ? nullptr : surface;
  }
  const EGLint attributes[] = {EGL_WIDTH, copy.width, EGL_HEIGHT, copy.height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, attributes);
  return surface == EGL_NO_SURFACE ? nullptr : surface;
}

}  // namespace nerim::host
