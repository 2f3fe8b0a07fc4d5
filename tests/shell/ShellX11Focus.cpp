// The X server's keyboard focus, for the window test. Apart from the other test sources: Xlib's
// macros (None, Success, Status) would clash with names that the test headers use.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "NerimHost.h"
#include "NerimMainQueue.h"
#include "ShellTestSupport.h"

namespace nerim::test {

// Xlib comes from the library SDL loaded; the tests link no X11 of their own.
bool KeyboardFocusOnShellWindow() {
  bool on = false;
  NerimMain_Sync([&] {
    auto* window = static_cast<SDL_Window*>(nerim::host::Shell_SdlWindow());
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    using GetInputFocus = int (*)(Display*, Window*, int*);
    auto getInputFocus = reinterpret_cast<GetInputFocus>(x11 ? dlsym(x11, "XGetInputFocus") : nullptr);
    if (getInputFocus && window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
      Window focus = 0;
      int revert = 0;
      getInputFocus(info.info.x11.display, &focus, &revert);
      on = focus == info.info.x11.window;
    }
    if (x11) dlclose(x11);
  });
  return on;
}

}  // namespace nerim::test
