// Closing or destroying a window of another process, for the run command's and the lost display's
// tests. Apart from the other test sources: Xlib's macros (None, Success, Status) would clash with
// names that the test headers use.
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "ShellTestSupport.h"

namespace nerim::test {

namespace {

// The calls used, from the library SDL loads: the tests link no X11 of their own.
struct Xlib {
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  template <typename F>
  F Get(const char* name) const {
    return reinterpret_cast<F>(library ? dlsym(library, name) : nullptr);
  }
  decltype(&XOpenDisplay) openDisplay = Get<decltype(&XOpenDisplay)>("XOpenDisplay");
  decltype(&XCloseDisplay) closeDisplay = Get<decltype(&XCloseDisplay)>("XCloseDisplay");
  decltype(&XDefaultRootWindow) rootWindow = Get<decltype(&XDefaultRootWindow)>("XDefaultRootWindow");
  decltype(&XQueryTree) queryTree = Get<decltype(&XQueryTree)>("XQueryTree");
  decltype(&XFetchName) fetchName = Get<decltype(&XFetchName)>("XFetchName");
  decltype(&XFree) free = Get<decltype(&XFree)>("XFree");
  decltype(&XInternAtom) internAtom = Get<decltype(&XInternAtom)>("XInternAtom");
  decltype(&XSendEvent) sendEvent = Get<decltype(&XSendEvent)>("XSendEvent");
  decltype(&XDestroyWindow) destroyWindow = Get<decltype(&XDestroyWindow)>("XDestroyWindow");
  decltype(&XSync) sync = Get<decltype(&XSync)>("XSync");
  ~Xlib() {
    if (library) dlclose(library);
  }
  bool Complete() const {
    return openDisplay && closeDisplay && rootWindow && queryTree && fetchName && free && internAtom &&
           sendEvent && destroyWindow && sync;
  }
};

// Runs act on the top-level window of that title on the display, from a connection of our own;
// false when no such window stands there.
template <typename Act>
bool WithWindowTitled(const std::string& display, const std::string& title, Act act) {
  const Xlib x;
  if (!x.Complete()) return false;
  Display* server = x.openDisplay(display.c_str());
  if (!server) return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (x.queryTree(server, x.rootWindow(server), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (x.fetchName(server, children[i], &name) && name) {
        if (title == name) found = children[i];
        x.free(name);
      }
    }
    if (children) x.free(children);
  }
  if (found) {
    act(x, server, found);
    x.sync(server, False);
  }
  x.closeDisplay(server);
  return found != 0;
}

}  // namespace

bool CloseWindowTitled(const std::string& display, const std::string& title) {
  return WithWindowTitled(display, title, [](const Xlib& x, Display* server, Window window) {
    // What a window manager sends for its close button.
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.internAtom(server, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x.internAtom(server, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    x.sendEvent(server, window, False, NoEventMask, &event);
  });
}

bool DestroyWindowTitled(const std::string& display, const std::string& title) {
  return WithWindowTitled(
      display, title, [](const Xlib& x, Display* server, Window window) { x.destroyWindow(server, window); });
}

}  // namespace nerim::test
