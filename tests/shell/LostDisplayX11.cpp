// The lost display test's X side. Apart from the other test sources: Xlib's macros (None, Success,
// Status) would clash with names that the test headers use.
#include "LostDisplayX11.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace nerim::test {

namespace {

// The calls used, from the library SDL loads: the tests link no X11 of their own.
struct Xlib {
  // Must stay the first member: members are initialised in declaration order, and each pointer
  // below calls Get, which reads this handle.
  void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  template <typename F>
  F Get(const char* name) const {
    // Without the library every pointer becomes null, as does one whose symbol is not found, so
    // Complete must pass before a call goes through them.
    return reinterpret_cast<F>(library ? dlsym(library, name) : nullptr);
  }
  decltype(&XOpenDisplay) openDisplay = Get<decltype(&XOpenDisplay)>("XOpenDisplay");
  decltype(&XCloseDisplay) closeDisplay = Get<decltype(&XCloseDisplay)>("XCloseDisplay");
  decltype(&XDefaultRootWindow) rootWindow = Get<decltype(&XDefaultRootWindow)>("XDefaultRootWindow");
  decltype(&XQueryTree) queryTree = Get<decltype(&XQueryTree)>("XQueryTree");
  decltype(&XFetchName) fetchName = Get<decltype(&XFetchName)>("XFetchName");
  decltype(&XFree) free = Get<decltype(&XFree)>("XFree");
  decltype(&XDestroyWindow) destroyWindow = Get<decltype(&XDestroyWindow)>("XDestroyWindow");
  decltype(&XSync) sync = Get<decltype(&XSync)>("XSync");
  ~Xlib() {
    if (library) dlclose(library);
  }
  bool Complete() const {
    return openDisplay && closeDisplay && rootWindow && queryTree && fetchName && free && destroyWindow &&
           sync;
  }
};

}  // namespace

bool DestroyWindowTitled(const std::string& display, const std::string& title) {
  const Xlib x;
  if (!x.Complete()) return false;
  Display* server = x.openDisplay(display.c_str());
  if (!server) return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (x.queryTree(server, x.rootWindow(server), &root, &parent, &children, &count)) {
    // Looks only at the root's direct children and stops at the first match, so a second window of
    // the same title stays.
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (x.fetchName(server, children[i], &name) && name) {
        if (title == name) found = children[i];
        // XFetchName allocates the name for its caller, so it is freed whether or not it matched.
        x.free(name);
      }
    }
    if (children) x.free(children);
  }
  if (found) {
    x.destroyWindow(server, found);
    // Xlib buffers requests; this round trip has the server handle the destroy before the function
    // returns.
    x.sync(server, False);
  }
  x.closeDisplay(server);
  return found != 0;
}

bool KillXServer(const std::string& display) {
  // Takes local displays only: ":5" leads to /tmp/.X11-unix/X5, while ":" and "host:5" are
  // refused.
  if (display.size() < 2 || display[0] != ':') return false;
  // The server's process, as its own socket reports it.
  const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
  sockaddr_un address{};
  // A path as long as sun_path is refused too, as the copy below needs a byte for the terminating
  // null.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ucred peer{};
  socklen_t size = sizeof peer;
  // The peer's credentials exist only once connected, hence the order. A pid of 0 would make kill
  // signal the test's own process group, and 1 is init.
  const bool known = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 1;
  close(fd);
  return known && kill(peer.pid, SIGKILL) == 0;
}

}  // namespace nerim::test
