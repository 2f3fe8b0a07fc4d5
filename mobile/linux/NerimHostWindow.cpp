// Native windows of this host. Only the headless kind exists so far: Mesa's surfaceless platform
// offers pbuffer configurations only, so a headless window's surface is a pbuffer of its size.
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>
#include <unordered_set>

#include "NerimHost.h"

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

namespace nerim::host {

enum class WindowKind { kHeadless };

struct NativeWindow {
  WindowKind kind = WindowKind::kHeadless;
  int width = 0;
  int height = 0;
};

namespace {

// Live windows, so that a stale or foreign handle is refused instead of read.
std::mutex g_windowsLock;
std::unordered_set<const void*> g_windows;  // guarded by g_windowsLock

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

void NativeWindow_Destroy(NativeWindow* window) {
  if (!window) return;
  {
    std::lock_guard<std::mutex> lock(g_windowsLock);
    if (g_windows.erase(window) == 0) return;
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
  EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  return display == EGL_NO_DISPLAY ? nullptr : display;
}

int NativeWindow_EglSurfaceType() {
  return EGL_PBUFFER_BIT;
}

void* NativeWindow_CreateEglSurface(void* display, void* config, const void* window) {
  NativeWindow copy;
  if (!Lookup(window, &copy)) return nullptr;
  const EGLint attributes[] = {EGL_WIDTH, copy.width, EGL_HEIGHT, copy.height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, attributes);
  return surface == EGL_NO_SURFACE ? nullptr : surface;
}

}  // namespace nerim::host
