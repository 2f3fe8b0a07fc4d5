// What the X server's errors do to the client. Xlib's own handlers print the error and call exit(),
// which runs the static destructors while the game thread, the loading thread and the sound threads
// still run. Here an error about the shell window (destroyed under the client, as when its display
// goes) is told once, from a thread of its own, so that the game can end in order; other errors are
// reported and ignored; the loss of the connection (Xlib's I/O error, whose handler Xlib lets never
// return) is told on the thread that met it, where the app shell ends the process without running
// any destructor.
#include "NerimHostXErrors.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "NerimHost.h"

namespace nerim::host {
namespace x_errors {

constexpr int kMostReports = 20;

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IOErrorHandler = int (*)(Display*);

// The calls used, from the X11 library SDL loaded (the shell links no X11 of its own).
struct Calls {
  ErrorHandler (*setErrorHandler)(ErrorHandler) = nullptr;
  IOErrorHandler (*setIOErrorHandler)(IOErrorHandler) = nullptr;
  int (*getErrorText)(Display*, int, char*, int) = nullptr;
  char* (*displayString)(Display*) = nullptr;
};

const Calls* Load() {
  static const Calls loaded = [] {
    Calls x;
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library) return x;
    x.setErrorHandler = reinterpret_cast<decltype(x.setErrorHandler)>(dlsym(library, "XSetErrorHandler"));
    x.setIOErrorHandler =
        reinterpret_cast<decltype(x.setIOErrorHandler)>(dlsym(library, "XSetIOErrorHandler"));
    x.getErrorText = reinterpret_cast<decltype(x.getErrorText)>(dlsym(library, "XGetErrorText"));
    x.displayString = reinterpret_cast<decltype(x.displayString)>(dlsym(library, "XDisplayString"));
    return x;
  }();
  const bool complete =
      loaded.setErrorHandler && loaded.setIOErrorHandler && loaded.getErrorText && loaded.displayString;
  return complete ? &loaded : nullptr;
}

// Read by the handlers on whatever thread meets an error.
std::atomic<DisplayTroubleHandler> g_handler{nullptr};
std::atomic<unsigned long> g_window{0};   // the shell window; 0: none is watched
std::atomic<unsigned long> g_overlay{0};  // the overlay over it; 0: none
std::atomic<bool> g_windowLost{false};
std::atomic<bool> g_connectionLost{false};
std::atomic<int> g_reports{0};
// The process that installed the handlers: a dialog's process forked from it keeps them.
std::atomic<pid_t> g_process{0};

void Tell(DisplayTrouble trouble, const char* text) {
  if (DisplayTroubleHandler handler = g_handler.load()) {
    handler(trouble, text);
    return;
  }
  SystemLog(trouble != DisplayTrouble::Error, "NerimHost", text);
}

// Makes no request: the error's text comes from the library's own tables.
std::string Describe(Display* display, const XErrorEvent& error) {
  char name[160] = "";
  if (const Calls* x = Load()) x->getErrorText(display, error.error_code, name, sizeof name);
  char text[320];
  std::snprintf(text, sizeof text, "%s, pedido %u.%u, recurso 0x%lx", name[0] ? name : "?",
                static_cast<unsigned>(error.request_code), static_cast<unsigned>(error.minor_code),
                error.resourceid);
  return text;
}

int OnError(Display* display, XErrorEvent* error) {
  if (getpid() != g_process.load()) return 0;
  const unsigned long resource = error->resourceid;
  const bool shellWindow = resource != 0 && (resource == g_window.load() || resource == g_overlay.load());
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (shellWindow && gone) {
    if (g_windowLost.exchange(true)) return 0;
    const std::string text = "a tela foi perdida: a janela foi destruida (" + Describe(display, *error) + ")";
    // Out of Xlib's handler: whoever hears it may wake the event loop, which talks to the server.
    try {
      std::thread([text] { Tell(DisplayTrouble::WindowLost, text.c_str()); }).detach();
    } catch (const std::system_error&) {
      Tell(DisplayTrouble::WindowLost, text.c_str());
    }
    return 0;
  }
  // Once the window is gone, what still draws into it meets errors: expected.
  if (g_windowLost.load()) return 0;
  const int report = g_reports.load();
  if (report > kMostReports) return 0;
  g_reports.store(report + 1);
  if (report < kMostReports) {
    Tell(DisplayTrouble::Error, ("erro do X ignorado: " + Describe(display, *error)).c_str());
  } else {
    Tell(DisplayTrouble::Error, "erros do X: os seguintes nao sao mais relatados");
  }
  return 0;
}

int OnIOError(Display* display) {
  if (getpid() != g_process.load()) _exit(1);
  // One thread tells; any other that meets the loss meanwhile waits for the end it brings.
  if (g_connectionLost.exchange(true)) {
    for (;;) pause();
  }
  const Calls* x = Load();
  const char* name = x && display ? x->displayString(display) : nullptr;
  const std::string text = std::string("a tela foi perdida: a conexao com o servidor X") +
                           (name && name[0] ? " " : "") + (name ? name : "") + " caiu";
  Tell(DisplayTrouble::ConnectionLost, text.c_str());
  _exit(1);
}

}  // namespace x_errors

void Shell_SetDisplayTroubleHandler(DisplayTroubleHandler handler) {
  x_errors::g_handler.store(handler);
}

void XErrors_Watch(unsigned long window) {
  using namespace x_errors;
  const Calls* x = Load();
  if (!x || window == 0) return;
  // A new window after a closed one starts afresh; the same shell's window under a new id does not.
  if (g_window.exchange(window) == 0) {
    g_windowLost.store(false);
    g_reports.store(0);
  }
  g_process.store(getpid());
  x->setErrorHandler(OnError);
  x->setIOErrorHandler(OnIOError);
}

void XErrors_WatchOverlay(unsigned long window) {
  x_errors::g_overlay.store(window);
}

void XErrors_Forget() {
  x_errors::g_window.store(0);
  x_errors::g_overlay.store(0);
}

}  // namespace nerim::host
