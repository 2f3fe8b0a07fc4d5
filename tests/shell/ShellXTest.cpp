// Apart from the other test sources: Xlib's macros (None, Success, Status) would clash with names
// that the test headers use.
#include "ShellXTest.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

namespace nerim::test {

// The calls used, from the system's libraries loaded here.
struct XTestInput::Calls {
  // Members are initialised in the order they are declared, so both handles have to stand above
  // the pointers that are looked up through them. A library that does not load leaves its handle
  // null.
  void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  // The type comes from the header's declaration, the address from the library at run time. A null
  // library or an unknown name gives a null pointer, which Complete() reports.
  template <typename F>
  static F Get(void* library, const char* name) {
    return reinterpret_cast<F>(library ? dlsym(library, name) : nullptr);
  }
  decltype(&XOpenDisplay) openDisplay = Get<decltype(&XOpenDisplay)>(xlib, "XOpenDisplay");
  decltype(&XCloseDisplay) closeDisplay = Get<decltype(&XCloseDisplay)>(xlib, "XCloseDisplay");
  decltype(&XDefaultRootWindow) rootWindow = Get<decltype(&XDefaultRootWindow)>(xlib, "XDefaultRootWindow");
  decltype(&XDefaultScreen) defaultScreen = Get<decltype(&XDefaultScreen)>(xlib, "XDefaultScreen");
  decltype(&XQueryTree) queryTree = Get<decltype(&XQueryTree)>(xlib, "XQueryTree");
  decltype(&XFetchName) fetchName = Get<decltype(&XFetchName)>(xlib, "XFetchName");
  decltype(&XFree) free = Get<decltype(&XFree)>(xlib, "XFree");
  decltype(&XStringToKeysym) stringToKeysym = Get<decltype(&XStringToKeysym)>(xlib, "XStringToKeysym");
  decltype(&XKeysymToKeycode) keysymToKeycode = Get<decltype(&XKeysymToKeycode)>(xlib, "XKeysymToKeycode");
  decltype(&XTranslateCoordinates) translateCoordinates =
      Get<decltype(&XTranslateCoordinates)>(xlib, "XTranslateCoordinates");
  decltype(&XSetInputFocus) setInputFocus = Get<decltype(&XSetInputFocus)>(xlib, "XSetInputFocus");
  decltype(&XSync) sync = Get<decltype(&XSync)>(xlib, "XSync");
  decltype(&XGetWindowAttributes) windowAttributes =
      Get<decltype(&XGetWindowAttributes)>(xlib, "XGetWindowAttributes");
  // The XTEST calls live in libXtst, not in libX11, hence the other handle.
  decltype(&XTestQueryExtension) queryExtension =
      Get<decltype(&XTestQueryExtension)>(xtst, "XTestQueryExtension");
  decltype(&XTestFakeKeyEvent) fakeKey = Get<decltype(&XTestFakeKeyEvent)>(xtst, "XTestFakeKeyEvent");
  decltype(&XTestFakeButtonEvent) fakeButton =
      Get<decltype(&XTestFakeButtonEvent)>(xtst, "XTestFakeButtonEvent");
  decltype(&XTestFakeMotionEvent) fakeMotion =
      Get<decltype(&XTestFakeMotionEvent)>(xtst, "XTestFakeMotionEvent");

  ~Calls() {
    if (xtst) dlclose(xtst);
    if (xlib) dlclose(xlib);
  }
  // One missing call makes the whole object unusable, because the methods call through these
  // pointers without testing them. A pointer added above has to be added here too.
  bool Complete() const {
    return openDisplay && closeDisplay && rootWindow && defaultScreen && queryTree && fetchName && free &&
           stringToKeysym && keysymToKeycode && translateCoordinates && setInputFocus && sync &&
           windowAttributes && queryExtension && fakeKey && fakeButton && fakeMotion;
  }
};

namespace {

// The class keeps its connection as a void pointer, so that the header can do without Xlib; this
// turns it back.
Display* Server(void* display) {
  return static_cast<Display*>(display);
}

}  // namespace

// display_ is set last, after the calls, the connection and the extension are all there. An early
// return leaves it null, and the methods then answer false or 0.
XTestInput::XTestInput(const std::string& display) : x_(new Calls) {
  if (!x_->Complete()) return;
  Display* server = x_->openDisplay(display.c_str());
  if (!server) return;
  int event = 0, error = 0, major = 0, minor = 0;
  if (!x_->queryExtension(server, &event, &error, &major, &minor)) {
    // The destructor closes only display_, which is not set yet, so this connection has to be
    // closed here.
    x_->closeDisplay(server);
    return;
  }
  display_ = server;
}

// The connection is closed through a pointer held in x_, so x_ goes after it; deleting x_ unloads
// the libraries.
XTestInput::~XTestInput() {
  if (display_) x_->closeDisplay(Server(display_));
  delete x_;
}

bool XTestInput::ok() const {
  return display_ != nullptr;
}

unsigned long XTestInput::Root() const {
  return display_ ? x_->rootWindow(Server(display_)) : 0;
}

unsigned long XTestInput::FindWindow(const std::string& title) {
  if (!display_) return 0;
  Display* server = Server(display_);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  Window found = 0;
  // Only the root's direct children are looked at, and the whole title must match. The server
  // lists them from the bottom of the stack up, so of two equal titles the lower window is found.
  if (x_->queryTree(server, x_->rootWindow(server), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (x_->fetchName(server, children[i], &name) && name) {
        if (title == name) found = children[i];
        x_->free(name);
      }
    }
    if (children) x_->free(children);
  }
  return found;
}

bool XTestInput::WindowSize(unsigned long window, int* width, int* height) {
  if (!display_ || !window) return false;
  XWindowAttributes attributes{};
  if (!x_->windowAttributes(Server(display_), window, &attributes)) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

// The name becomes a keysym, and the keysym the code of a physical key. On a US layout "plus" and
// "equal" share one key, so pressing "plus" without Shift types "=".
bool XTestInput::Key(const std::string& keysym, bool press) {
  if (!display_) return false;
  Display* server = Server(display_);
  const KeySym sym = x_->stringToKeysym(keysym.c_str());
  if (sym == NoSymbol) return false;
  const KeyCode code = x_->keysymToKeycode(server, sym);
  if (code == 0) return false;
  x_->fakeKey(server, code, press ? True : False, CurrentTime);
  // The wait sends the buffered request and lets the server handle it before the call returns,
  // which keeps presses and releases in the caller's order.
  x_->sync(server, False);
  return true;
}

bool XTestInput::Button(unsigned button, bool press) {
  if (!display_ || button < 1) return false;
  Display* server = Server(display_);
  x_->fakeButton(server, button, press ? True : False, CurrentTime);
  x_->sync(server, False);
  return true;
}

bool XTestInput::PressKey(const std::string& keysym) {
  return Key(keysym, true);
}

bool XTestInput::ReleaseKey(const std::string& keysym) {
  return Key(keysym, false);
}

bool XTestInput::MovePointer(unsigned long window, int x, int y) {
  if (!display_ || !window) return false;
  Display* server = Server(display_);
  int rootX = 0, rootY = 0;
  Window child = 0;
  // The faked motion takes root coordinates: for a window standing at (100, 50), the point (10,
  // 20) becomes (110, 70).
  if (!x_->translateCoordinates(server, window, x_->rootWindow(server), x, y, &rootX, &rootY, &child))
    return false;
  x_->fakeMotion(server, x_->defaultScreen(server), rootX, rootY, CurrentTime);
  x_->sync(server, False);
  return true;
}

bool XTestInput::PressButton(int button) {
  // Tested before the cast: -1 would become 4294967295 and pass the test for less than 1 in
  // Button().
  return button >= 1 && Button(static_cast<unsigned>(button), true);
}

bool XTestInput::ReleaseButton(int button) {
  return button >= 1 && Button(static_cast<unsigned>(button), false);
}

bool XTestInput::TurnWheel(int notches) {
  if (!display_) return false;
  // X reports each notch as a click of button 4 (away from the user) or 5 (toward).
  const unsigned button = notches > 0 ? 4 : 5;
  // Three notches toward the user are three pairs of press and release of button 5; zero notches
  // send nothing and still answer true.
  for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
    Button(button, true);
    Button(button, false);
  }
  return true;
}

bool XTestInput::SetFocus(unsigned long window) {
  if (!display_ || !window) return false;
  Display* server = Server(display_);
  // Should the window go away, the server hands the focus on to the window under the pointer.
  x_->setInputFocus(server, window, RevertToPointerRoot, CurrentTime);
  x_->sync(server, False);
  return true;
}

}  // namespace nerim::test
