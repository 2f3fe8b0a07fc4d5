// The one door from the platform logic to the host system. Everything below it (SDL2, syslog,
// pthread specifics) is a stand-in for the device's frameworks; another host implements the
// same functions.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nerim::host {

// ---- System log --------------------------------------------------------------------------
// Sends "tag: text" to the system log; error selects the error type, else the default type.
void SystemLog(bool error, const char* tag, const char* text);

// Replaces the system-log destination (tests observe lines through it); null restores syslog.
using SystemLogSink = void (*)(bool error, const char* tag, const char* text);
void SetSystemLogSink(SystemLogSink sink);

// From a signal handler: sends "tag: text" to the system log as an error, with nothing but
// async-signal-safe calls (one datagram to the system log's socket, no sink). Lines longer than
// 480 bytes are cut.
void SystemLogFromSignal(const char* tag, const char* text);
// Outside any signal, before SystemLogFromSignal may run: binds the calls it makes.
void PrepareSystemLogFromSignal();
// The socket SystemLogFromSignal writes to (tests name one of their own); null: the system's.
void SetSystemLogSocket(const char* path);

// ---- Threads -----------------------------------------------------------------------------
// Names the calling thread (shown by debuggers and crash reports).
void SetCurrentThreadName(const char* name);

// ---- Game controllers --------------------------------------------------------------------
// One connected controller, as the host's game-controller service sees it. Ids are not reused
// while the service is being observed.
using GamepadId = int;

// The extended gamepad profile's controls. A control the controller lacks reads as released / 0.
struct GamepadValues {
  bool a = false, b = false, x = false, y = false;
  bool leftShoulder = false, rightShoulder = false;
  bool leftTriggerPressed = false, rightTriggerPressed = false;  // trigger value >= 0.5
  bool leftThumb = false, rightThumb = false;
  bool menu = false, options = false, home = false;
  bool dpadUp = false, dpadDown = false, dpadLeft = false, dpadRight = false;
  float leftX = 0, leftY = 0;  // -1 to 1; stick y: up is positive, as the service reports it
  float rightX = 0, rightY = 0;
  float leftTrigger = 0, rightTrigger = 0;  // 0 to 1
};

// Callbacks run on the UI thread, never under a host lock: they may call the functions below.
struct GamepadObserver {
  void (*connected)(GamepadId id) = nullptr;     // a controller appeared (any profile)
  void (*disconnected)(GamepadId id) = nullptr;  // gone (a host may still list it meanwhile)
  void (*changed)(GamepadId id) = nullptr;       // a value of an extended gamepad changed
};

// Starts watching controllers (starting the service when needed); notifications arrive on the
// UI thread, from HandleHostEvent. Controllers already connected are listed by
// Gamepad_Connected() and get no connected notification. Returns false when the host has no
// game-controller service.
bool Gamepad_Observe(const GamepadObserver& observer);
// Stops watching and closes every controller.
void Gamepad_StopObserving();
// Every connected controller, in the order they connected.
std::vector<GamepadId> Gamepad_Connected();
bool Gamepad_HasExtendedProfile(GamepadId id);
// Empty for an unknown id.
std::string Gamepad_VendorName(GamepadId id);
// False (out untouched) for an unknown id or a controller without the extended profile.
bool Gamepad_Read(GamepadId id, GamepadValues* out);

// The UI thread's event loop hands every host event here (an SDL_Event* on this host).
// Returns true when the event was a game-controller event and has been handled.
bool HandleHostEvent(const void* event);

// ---- Native windows ----------------------------------------------------------------------
// What the Direct3D emulation draws into: an opaque handle with a pixel size, posted to the
// game thread like the game view's layer. The host chooses the EGL display that serves its
// windows and how a window becomes an EGL surface, so the emulation stays host-neutral.
// EGL handles are passed as void* (EGLDisplay, EGLConfig, EGLSurface) to keep EGL out of here.
struct NativeWindow;

// A window without a display (tests, CI): its surface is an off-screen buffer of its size.
// Null for a size below 1 pixel.
NativeWindow* NativeWindow_CreateHeadless(int width, int height);
// Forgets the window; surfaces made for it must be destroyed first. Null is ignored.
void NativeWindow_Destroy(NativeWindow* window);
// False (outputs untouched) for a handle that is not a live window of this host.
bool NativeWindow_GetSize(const void* window, int* width, int* height);

// A window of an X11 display (an SDL window's): `display` is the X11 Display*, `xid` the X11
// window id. The first one makes the host's EGL display the X11 platform display of `display`.
// Null for a size below 1 pixel or a null display.
NativeWindow* NativeWindow_CreateX11(void* display, unsigned long xid, int width, int height);
// A new pixel size for a live window (the window was resized); ignored for a size below 1.
void NativeWindow_SetSize(NativeWindow* window, int width, int height);

// The EGL display of the host's windows (not yet initialised), or null when the host has none.
void* NativeWindow_EglDisplay();
// The EGL_SURFACE_TYPE bit a configuration needs to make surfaces for the host's windows.
int NativeWindow_EglSurfaceType();
// Makes the surface for a live window of this host; null (EGL_NO_SURFACE) on failure: EGL's
// error tells why, and is left untouched for a handle the host does not know.
void* NativeWindow_CreateEglSurface(void* display, void* config, const void* window);

// ---- App shell: the one window, its event loop and the system services -------------------
struct ShellOptions {
  bool headless = false;  // no display: a headless window of width x height
  int width = 1280, height = 720;
  std::string title;
};

// Touch phases as the game view posts them.
enum class ShellTouchPhase { Began = 0, Moved = 1, Ended = 2, Cancelled = 3 };

// What the event loop reports; every call on the main thread, never under a host lock.
class ShellListener {
 public:
  virtual ~ShellListener() = default;
  virtual void resignActive() = 0;     // the window lost the focus
  virtual void becomeActive() = 0;     // the window got the focus
  virtual void enterBackground() = 0;  // minimised (or hidden)
  virtual void enterForeground() = 0;  // restored
  virtual void terminate() = 0;        // the user closed the window: the loop goes on until Shell_Stop
  // One touch: `touch` identifies the platform touch for as long as it lasts (a finger of one
  // touch device, or the left mouse button); x, y in window pixels.
  virtual void touch(ShellTouchPhase phase, unsigned long long touch, float x, float y) = 0;
  virtual void text(const std::string& utf8) = 0;  // typed text while text input runs
  virtual void backspace() = 0;                    // the on-screen keyboard's delete key
  // A key of the window's keyboard, which stands in for the device's hardware keyboard: every
  // press, repeat (a key held down) and release, by the key's USB HID usage (keyboard page; SDL's
  // scancodes are these numbers), whether or not text input runs. Backspace and Return come only
  // this way: the text input gets their characters from the key.
  virtual void key(int usage, bool down, bool repeat) = 0;
  // The right mouse button at x, y (window pixels).
  virtual void rightButton(bool down, float x, float y) = 0;
  // The wheel turned by notches (positive away from the user) with the pointer at x, y.
  virtual void wheel(float notches, float x, float y) = 0;
  virtual void resized(int width, int height) = 0;  // the window's new pixel size
  // Runs the main thread's queued work; returns ms until more work is due, -1 for none.
  virtual int idle() = 0;
};

// Starts the host's event system and makes the window: an SDL window on the X11 display unless
// headless. False (with the reason in *error) when neither can be made.
bool Shell_Open(const ShellOptions& options, std::string* error);
// The window as the game thread gets it (a live NativeWindow), and its pixel size.
NativeWindow* Shell_NativeWindow();
bool Shell_PixelSize(int* width, int* height);
// The SDL_Window* of the shell; null when headless.
void* Shell_SdlWindow();
// A window that lies over the whole shell window, as a view above the game view: drawing in it
// hides what the game draws underneath until it is destroyed. It follows the shell window's
// size. Returned as an SDL_Window* to draw into; null when headless or it cannot be made.
// One at a time.
void* Shell_CreateOverlay();
// Destroys it (null is ignored); the game's drawing shows again.
void Shell_DestroyOverlay(void* overlay);
// Whether an overlay is open.
bool Shell_HasOverlay();
// Runs the event loop on the calling (main) thread until Shell_Stop; returns its code.
int Shell_Run(ShellListener& listener);
// Wakes the loop so that it calls idle() soon; any thread.
void Shell_Wake();
// Ends Shell_Run with this code once the current event is handled; any thread.
void Shell_Stop(int code);
// Destroys the window and stops the event system.
void Shell_Close();
// Starts or stops text input (the on-screen keyboard of the device): typed characters then arrive
// as text; keys arrive as keys either way.
void Shell_SetTextInput(bool on);
// The clipboard's text, empty when it holds none.
std::string Shell_ClipboardText();
// A short medium-strength rumble on every connected controller that can rumble.
void Shell_Rumble();
// A dialog with buttons (at least one) over the window, shown without stopping the event loop:
// the call returns at once and `answered` gets the chosen button's index, or `cancel` when it
// was closed otherwise or there is no display to show it on. `answered` runs on a thread of the
// dialog's own (at once on the caller's when there is no display); dialogs show one at a time.
// A dialog still open when the process ends goes with it (see Shell_EndAlerts).
void Shell_ShowAlert(const std::string& title, const std::string& message,
                     const std::vector<std::string>& buttons, int cancel,
                     std::function<void(int chosen)> answered);
// Dialogs asked for and not yet answered; any thread.
int Shell_OpenAlerts();
// As the process ends: closes the dialogs still open (and those still waiting to show) without
// answering them, waiting at most two seconds for them to go. Any thread; later dialogs are
// answered with their cancel button at once.
void Shell_EndAlerts();
// What became of the X display under the shell window.
enum class DisplayTrouble {
  Error,           // an X error about something other than the shell window: reported, then ignored
  WindowLost,      // the shell window was destroyed under the client (its X errors say so)
  ConnectionLost,  // the connection to the X server is gone
};
// Hears the display's troubles once the shell window is open on X11; `text` is a line for the game
// log. Error runs inside Xlib's error handler, on the thread that met it (20 reports a run at most),
// and must make no X call. WindowLost runs once, on a thread of its own. ConnectionLost runs once,
// inside Xlib's I/O error handler on the thread that met it, and must end the process there with
// _exit (Xlib lets no such handler return, and the other threads still run); if it returns, the host
// ends the process with status 1. Without a handler (null) the troubles go to the system log.
using DisplayTroubleHandler = void (*)(DisplayTrouble trouble, const char* text);
void Shell_SetDisplayTroubleHandler(DisplayTroubleHandler handler);
// The mouse pointer over the shell window, by kind (the host's system cursors).
enum class PointerShape { Hidden, Arrow, Crosshair, Hand, No, SizeAll, SizeWE, SizeNS, SizeNWSE };
// Shows the shape (or hides the pointer); main thread. False when there is no window to show it
// over (headless, or before Shell_Open) or the host has no such cursor.
bool Shell_SetCursor(PointerShape shape);
// The shape last set over the current window; Arrow when none was set.
PointerShape Shell_Cursor();
// Hands an address to the desktop's opener ("xdg-open"), run with an argument vector without a
// shell and not waited for. False when it could not be started.
bool OpenWithSystem(const std::string& url);

// ---- Bundle: the app's own resources -----------------------------------------------------
// A resource by name and type ("updater_logo", "png"); false when the bundle has none.
bool Bundle_Resource(const std::string& name, const std::string& type, const unsigned char** bytes,
                     size_t* size);
// A bundle image decoded to 8-bit RGBA rows, top row first.
struct BundleImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;
};
bool Bundle_Image(const std::string& name, const std::string& type, BundleImage* image);

// ---- Keychain: small secrets kept by the host, outside the data directory -------------------
// Items are files readable by the user only, in `dir` (made with mode 0700 when missing);
// by default "$XDG_DATA_HOME/nerim-keychain" (or "$HOME/.local/share/nerim-keychain"; each only
// when it is an absolute path).
void Keychain_SetDirectory(const std::string& dir);
// The directory items live in; empty when there is none (no directory set, no usable
// XDG_DATA_HOME or HOME), and then every item call fails with a system-log line.
std::string Keychain_Directory();
// The item's data, false when there is none or it cannot be read.
bool Keychain_Find(const std::string& service, const std::string& account, std::string* data);
// Stores a new item (an existing one is left as it is); false when it could not be written.
bool Keychain_Add(const std::string& service, const std::string& account, const std::string& data);

}  // namespace nerim::host
