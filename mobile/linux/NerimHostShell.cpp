// The app shell's window and event loop on SDL2: an SDL window on the X11 display, or no video
// at all when headless (the events subsystem still carries the loop, so the same events can be
// injected); the window's events become the shell's life cycle, touches, keys, the right button,
// the wheel and text.
#include <SDL.h>
#include <SDL_syswm.h>
#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "NerimHost.h"
#include "NerimHostXErrors.h"

namespace nerim::host {
namespace {

// The shell's state: made and used on the main thread, except where marked.
struct Shell {
  bool open = false;
  bool headless = false;
  SDL_Window* window = nullptr;
  NativeWindow* native = nullptr;
  unsigned long xid = 0;  // the X11 window behind native
  int width = 0, height = 0;  // pixels
  bool minimised = false;
  bool textInput = false;
  bool mouseDown = false;  // the left button, reported as touch 0
  bool rightDown = false;
  float pointerX = 0, pointerY = 0;  // where the mouse was last seen over the window
  SDL_Window* overlay = nullptr;  // the child window over it, when one is open
  unsigned long overlayXid = 0;
};
Shell g_shell;

// The few Xlib calls the overlay needs, from the X11 library SDL itself loaded (the shell links
// no X11 of its own).
struct Xlib {
  Window (*createSimpleWindow)(Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                               unsigned long) = nullptr;
  int (*mapRaised)(Display*, Window) = nullptr;
  int (*destroyWindow)(Display*, Window) = nullptr;
  int (*flush)(Display*) = nullptr;
  int (*getInputFocus)(Display*, Window*, int*) = nullptr;
  int (*setInputFocus)(Display*, Window, int, Time) = nullptr;
};

const Xlib* LoadXlib() {
  static const Xlib loaded = [] {
    Xlib x;
    void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!library) library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!library) return x;
    x.createSimpleWindow =
        reinterpret_cast<decltype(x.createSimpleWindow)>(dlsym(library, "XCreateSimpleWindow"));
    x.mapRaised = reinterpret_cast<decltype(x.mapRaised)>(dlsym(library, "XMapRaised"));
    x.destroyWindow = reinterpret_cast<decltype(x.destroyWindow)>(dlsym(library, "XDestroyWindow"));
    x.flush = reinterpret_cast<decltype(x.flush)>(dlsym(library, "XFlush"));
    x.getInputFocus = reinterpret_cast<decltype(x.getInputFocus)>(dlsym(library, "XGetInputFocus"));
    x.setInputFocus = reinterpret_cast<decltype(x.setInputFocus)>(dlsym(library, "XSetInputFocus"));
    return x;
  }();
  const bool complete = loaded.createSimpleWindow && loaded.mapRaised && loaded.destroyWindow &&
                        loaded.flush && loaded.getInputFocus && loaded.setInputFocus;
  return complete ? &loaded : nullptr;
}

Display* ShellDisplay() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!g_shell.window || !SDL_GetWindowWMInfo(g_shell.window, &info) || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  return info.info.x11.display;
}

// Events of the overlay (a window of its own for SDL) are not the shell window's life cycle.
bool IsShellWindowEvent(const SDL_Event& e) {
  if (!g_shell.window || e.window.windowID == 0) return true;
  return e.window.windowID == SDL_GetWindowID(g_shell.window);
}

std::atomic<uint32_t> g_wakeEvent{0};  // SDL user event type, 0 before Shell_Open
std::atomic<bool> g_wakePending{false};
std::atomic<bool> g_stop{false};
std::atomic<int> g_openAlerts{0};
std::atomic<bool> g_alertsEnded{false};  // set once, as the process ends
std::atomic<int> g_stopCode{0};

// Finger keys keep bit 63 set, so they never meet the mouse's key 0.
unsigned long long FingerKey(SDL_TouchID device, SDL_FingerID finger) {
  return (1ull << 63) | ((static_cast<unsigned long long>(device) << 32) ^ static_cast<uint32_t>(finger));
}

void UpdateSize() {
  int w = 0, h = 0;
  if (g_shell.window) SDL_GetWindowSizeInPixels(g_shell.window, &w, &h);
  if (w < 1 || h < 1) return;
  g_shell.width = w;
  g_shell.height = h;
  NativeWindow_SetSize(g_shell.native, w, h);
  // Through SDL, so the renderer drawing into the overlay takes the new size too.
  if (g_shell.overlay) SDL_SetWindowSize(g_shell.overlay, w, h);
}

// The window lost the focus: no release of what is held will come to it. The left button's touch
// ends as cancelled and the right button goes up before the focus is reported, so that nothing
// stays held in the game.
void ReleaseButtons(ShellListener& listener) {
  if (g_shell.mouseDown) {
    g_shell.mouseDown = false;
    listener.touch(ShellTouchPhase::Cancelled, 0, g_shell.pointerX, g_shell.pointerY);
  }
  if (g_shell.rightDown) {
    g_shell.rightDown = false;
    listener.rightButton(false, g_shell.pointerX, g_shell.pointerY);
  }
}

void Dispatch(const SDL_Event& e, ShellListener& listener) {
  // Queued work runs where its wake-up stands among the events, so work queued before an
  // event (text input switched on, then typed text) is done before that event.
  if (e.type == g_wakeEvent.load() && e.type != 0) {
    g_wakePending = false;
    listener.idle();
    return;
  }
  if (HandleHostEvent(&e)) return;
  switch (e.type) {
    case SDL_QUIT:
      listener.terminate();
      break;
    case SDL_WINDOWEVENT:
      if (!IsShellWindowEvent(e)) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          listener.becomeActive();
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          ReleaseButtons(listener);
          listener.resignActive();
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
          if (!g_shell.minimised) {
            g_shell.minimised = true;
            listener.enterBackground();
          }
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
          if (g_shell.minimised) {
            g_shell.minimised = false;
            listener.enterForeground();
          }
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          UpdateSize();
          listener.resized(g_shell.width, g_shell.height);
          break;
        default:
          break;
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const ShellTouchPhase phase = e.type == SDL_FINGERDOWN   ? ShellTouchPhase::Began
                                    : e.type == SDL_FINGERUP ? ShellTouchPhase::Ended
                                                             : ShellTouchPhase::Moved;
      // Finger positions come normalised to the window.
      listener.touch(phase, FingerKey(e.tfinger.touchId, e.tfinger.fingerId), e.tfinger.x * g_shell.width,
                     e.tfinger.y * g_shell.height);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      // Mouse events that SDL makes up from touches were already seen as fingers.
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      g_shell.pointerX = static_cast<float>(e.button.x);
      g_shell.pointerY = static_cast<float>(e.button.y);
      if (e.button.button == SDL_BUTTON_RIGHT) {
        if (e.type == SDL_MOUSEBUTTONDOWN) {
          g_shell.rightDown = true;
          listener.rightButton(true, g_shell.pointerX, g_shell.pointerY);
        } else if (g_shell.rightDown) {
          g_shell.rightDown = false;
          listener.rightButton(false, g_shell.pointerX, g_shell.pointerY);
        }
        break;
      }
      if (e.button.button != SDL_BUTTON_LEFT) break;
      if (e.type == SDL_MOUSEBUTTONDOWN) {
        g_shell.mouseDown = true;
        listener.touch(ShellTouchPhase::Began, 0, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      } else if (g_shell.mouseDown) {
        g_shell.mouseDown = false;
        listener.touch(ShellTouchPhase::Ended, 0, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      }
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      g_shell.pointerX = static_cast<float>(e.motion.x);
      g_shell.pointerY = static_cast<float>(e.motion.y);
      if (!g_shell.mouseDown) break;
      listener.touch(ShellTouchPhase::Moved, 0, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      break;
    case SDL_TEXTINPUT:
      if (g_shell.textInput && e.text.text[0]) listener.text(e.text.text);
      break;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      // Only the vertical turn; a "flipped" wheel reports it the other way round.
      float notches = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) break;
      g_shell.pointerX = static_cast<float>(e.wheel.mouseX);
      g_shell.pointerY = static_cast<float>(e.wheel.mouseY);
      listener.wheel(notches, g_shell.pointerX, g_shell.pointerY);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Whichever of our windows has the keyboard (the loading screen's overlay may), the keys are
      // the game's.
      if (e.key.keysym.scancode == SDL_SCANCODE_UNKNOWN) break;
      listener.key(static_cast<int>(e.key.keysym.scancode), e.type == SDL_KEYDOWN, e.key.repeat != 0);
      break;
    default:
      break;
  }
}

}  // namespace

bool Shell_Open(const ShellOptions& options, std::string* error) {
  if (g_shell.open) return true;
  const int width = options.width > 0 ? options.width : 1280;
  const int height = options.height > 0 ? options.height : 720;
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!options.headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  const Uint32 systems = options.headless ? SDL_INIT_EVENTS : SDL_INIT_EVENTS | SDL_INIT_VIDEO;
  if (SDL_InitSubSystem(systems) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  g_stop = false;
  g_wakePending = false;
  g_shell = Shell{};
  g_shell.headless = options.headless;
  if (options.headless) {
    g_shell.native = NativeWindow_CreateHeadless(width, height);
    g_shell.width = width;
    g_shell.height = height;
  } else {
    g_shell.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                      height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!g_shell.window || !SDL_GetWindowWMInfo(g_shell.window, &info) || info.subsystem != SDL_SYSWM_X11) {
      if (error) *error = g_shell.window ? "a janela SDL nao e uma janela X11" : SDL_GetError();
      if (g_shell.window) SDL_DestroyWindow(g_shell.window);
      g_shell.window = nullptr;
      SDL_QuitSubSystem(systems);
      return false;
    }
    SDL_GetWindowSizeInPixels(g_shell.window, &g_shell.width, &g_shell.height);
    g_shell.xid = info.info.x11.window;
    g_shell.native = NativeWindow_CreateX11(info.info.x11.display, g_shell.xid, g_shell.width, g_shell.height);
    XErrors_Watch(g_shell.xid);
  }
  if (!g_shell.native) {
    if (error) *error = "janela sem tamanho";
    Shell_Close();
    return false;
  }
  // Text input waits until the game asks for the keyboard.
  SDL_StopTextInput();
  g_wakeEvent = SDL_RegisterEvents(1);
  g_shell.open = true;
  return true;
}

NativeWindow* Shell_NativeWindow() {
  // A renderer that needed another kind of window made SDL recreate it under a new X11 id.
  if (g_shell.window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(g_shell.window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.window != g_shell.xid) {
      NativeWindow_Destroy(g_shell.native);
      g_shell.xid = info.info.x11.window;
      g_shell.native = NativeWindow_CreateX11(info.info.x11.display, g_shell.xid, g_shell.width, g_shell.height);
      XErrors_Watch(g_shell.xid);
    }
  }
  return g_shell.native;
}

bool Shell_PixelSize(int* width, int* height) {
  if (!g_shell.native) return false;
  if (width) *width = g_shell.width;
  if (height) *height = g_shell.height;
  return true;
}

void* Shell_SdlWindow() { return g_shell.window; }

void* Shell_CreateOverlay() {
  if (g_shell.overlay) return nullptr;
  const Xlib* x = LoadXlib();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!x || !g_shell.window || !SDL_GetWindowWMInfo(g_shell.window, &info) || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  Display* display = info.info.x11.display;
  // A child covers its parent wherever it lies: the game's surface stays the shell window's.
  const Window child =
      x->createSimpleWindow(display, info.info.x11.window, 0, 0, static_cast<unsigned>(g_shell.width),
                            static_cast<unsigned>(g_shell.height), 0, 0, 0);
  if (!child) return nullptr;
  x->mapRaised(display, child);
  x->flush(display);
  SDL_Window* overlay = SDL_CreateWindowFrom(reinterpret_cast<const void*>(child));
  if (!overlay) {
    x->destroyWindow(display, child);
    x->flush(display);
    return nullptr;
  }
  g_shell.overlay = overlay;
  g_shell.overlayXid = child;
  XErrors_WatchOverlay(child);
  return overlay;
}

void Shell_DestroyOverlay(void* overlay) {
  if (!overlay || overlay != g_shell.overlay) return;
  XErrors_WatchOverlay(0);
  SDL_DestroyWindow(g_shell.overlay);  // a window SDL did not make stays, SDL only lets go of it
  if (const Xlib* x = LoadXlib(); x) {
    if (Display* display = ShellDisplay()) {
      // Where no window manager runs, the overlay's renderer left the keyboard focus on the overlay,
      // to revert to nothing: destroyed there, the focus would go nowhere, the shell window would
      // report it lost (the game then drops every key and finger held) and no key would reach it.
      Window focus = 0;
      int revert = 0;
      x->getInputFocus(display, &focus, &revert);
      if (focus == g_shell.overlayXid) x->setInputFocus(display, g_shell.xid, RevertToParent, CurrentTime);
      x->destroyWindow(display, g_shell.overlayXid);
      x->flush(display);
    }
  }
  g_shell.overlay = nullptr;
  g_shell.overlayXid = 0;
}

bool Shell_HasOverlay() {
  return g_shell.overlay != nullptr;
}

int Shell_Run(ShellListener& listener) {
  while (!g_stop) {
    g_wakePending = false;
    const int timeout = listener.idle();
    if (g_stop) break;
    SDL_Event e;
    const int got = timeout < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout);
    if (!got) continue;
    do {
      Dispatch(e, listener);
    } while (!g_stop && SDL_PollEvent(&e));
  }
  return g_stopCode;
}

void Shell_Wake() {
  const uint32_t type = g_wakeEvent;
  if (type == 0 || type == static_cast<uint32_t>(-1)) return;
  if (g_wakePending.exchange(true)) return;  // one wake-up is enough until the loop runs
  SDL_Event e{};
  e.type = type;
  SDL_PushEvent(&e);
}

void Shell_Stop(int code) {
  g_stopCode = code;
  g_stop = true;
  g_wakePending = false;
  Shell_Wake();
}

void Shell_Close() {
  XErrors_Forget();
  Shell_DestroyOverlay(g_shell.overlay);
  NativeWindow_Destroy(g_shell.native);
  if (g_shell.window) SDL_DestroyWindow(g_shell.window);
  g_wakeEvent = 0;
  SDL_QuitSubSystem(g_shell.headless ? SDL_INIT_EVENTS : SDL_INIT_EVENTS | SDL_INIT_VIDEO);
  g_shell = Shell{};
}

void Shell_SetTextInput(bool on) {
  g_shell.textInput = on;
  if (on) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
  }
}

std::string Shell_ClipboardText() {
  if (!g_shell.window || !SDL_HasClipboardText()) return {};
  char* text = SDL_GetClipboardText();
  std::string result = text ? text : "";
  SDL_free(text);
  return result;
}

void Shell_Rumble() {
  for (GamepadId id : Gamepad_Connected()) {
    if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(id)) SDL_GameControllerRumble(pad, 0x8000, 0x8000, 80);
  }
}

void Shell_ShowAlert(const std::string& title, const std::string& message,
                     const std::vector<std::string>& buttons, int cancel,
                     std::function<void(int chosen)> answered) {
  SDL_Window* window = g_shell.window;
  if (!window || buttons.empty() || g_alertsEnded) {
    if (answered) answered(cancel);
    return;
  }
  // SDL's dialog runs a loop of its own until it is closed: on the main thread it would hold
  // back every event, queued task and clipboard read the game waits for.
  ++g_openAlerts;
  std::thread([window, title, message, buttons, cancel, answered = std::move(answered)] {
    static std::mutex showing;  // one dialog at a time, in the order they were asked for
    std::lock_guard<std::mutex> hold(showing);
    if (g_alertsEnded) {  // the game is going: nobody is left to answer
      --g_openAlerts;
      return;
    }
    std::vector<SDL_MessageBoxButtonData> data(buttons.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
      data[i].flags = static_cast<int>(i) == cancel ? SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT : 0;
      data[i].buttonid = static_cast<int>(i);
      data[i].text = buttons[i].c_str();
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = window;
    box.title = title.c_str();
    box.message = message.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) != 0 || chosen < 0) chosen = cancel;
    const bool ended = g_alertsEnded;
    --g_openAlerts;
    if (answered && !ended) answered(chosen);
  }).detach();
}

namespace {

// The program this process runs, as /proc shows it for a process.
std::string ExecutableOf(const std::string& proc) {
  char path[PATH_MAX];
  const ssize_t n = readlink((proc + "/exe").c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// The parent's process id from /proc/<pid>/stat; -1 when unreadable. The command name, in
// parentheses, may hold spaces and parentheses itself: the fields after it are read from its last ')'.
pid_t ParentOf(const std::string& proc) {
  FILE* file = std::fopen((proc + "/stat").c_str(), "r");
  if (!file) return -1;
  char line[512];
  const size_t n = std::fread(line, 1, sizeof line - 1, file);
  std::fclose(file);
  line[n] = '\0';
  const char* close = std::strrchr(line, ')');
  char state = 0;
  int parent = -1;
  if (!close || std::sscanf(close + 1, " %c %d", &state, &parent) != 2) return -1;
  return pid_t(parent);
}

}  // namespace

void Shell_EndAlerts() {
  g_alertsEnded = true;
  if (g_openAlerts.load() == 0) return;
  // SDL shows its X11 box from a child process running this same program (forked, never
  // executing anything else), which would stay up after the game is gone. Children that run
  // other programs (a browser opening a link) are left alone.
  const std::string self = ExecutableOf("/proc/self");
  const pid_t me = getpid();
  if (DIR* dir = opendir("/proc")) {
    while (const dirent* entry = readdir(dir)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      const std::string proc = std::string("/proc/") + entry->d_name;
      if (ParentOf(proc) == me && !self.empty() && ExecutableOf(proc) == self) kill(pid_t(pid), SIGTERM);
    }
    closedir(dir);
  }
  // The dialogs' threads collect their boxes and count down; queued dialogs never show. The bound is
  // generous: on a busy machine a killed box may take seconds to be collected.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (g_openAlerts.load() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

int Shell_OpenAlerts() {
  return g_openAlerts.load();
}

}  // namespace nerim::host
