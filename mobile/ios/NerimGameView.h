// The game view: the window the engine draws into and the source of touches, typed text, the
// hardware keyboard's keys and a mouse's right button and wheel, posted to the game thread; and the
// flags it shares with the app shell and the bridge.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class NerimViewController;

// Shared with the app shell and the bridge; written on the main thread.
extern NerimViewController* g_controller;
extern std::atomic<bool> g_gameStarted;
extern std::atomic<bool> g_windowAllowed;
extern std::atomic<bool> g_windowPosted;
extern int g_renderW, g_renderH;  // main thread only; 0, 0: the native size

class NerimView {
 public:
  // layer: the native window handle the game thread draws to. scale: pixels per point.
  explicit NerimView(void* layer, double scale = 1.0);

  void* layer() const { return _layer; }
  // The host made a new native window for the same view (before the window is posted).
  void setLayer(void* layer) { _layer = layer; }
  // The view's bounds in points (the shell lays the view out over its root view).
  void setBounds(double width, double height);
  double boundsWidth() const { return _boundsW; }
  double boundsHeight() const { return _boundsH; }
  // Bounds times the scale, each rounded to the nearest integer.
  void pixelSize(double* width, double* height) const;

  // The layer's contents scale for the bridge's render size: the drawable it asks for is the
  // bounds times this scale. No surface of this host can take it: an EGL window surface on X11
  // is always its window's pixel size (there is no layer the system scales), and a headless
  // window's pbuffer is sized once when it is made. The picture has the render size all the
  // same: the Direct3D device draws into an off-screen back buffer of that size whenever the
  // surface differs from it and scales it onto the surface when it presents.
  void applyRenderSize();
  double contentsScale() const { return _contentsScale; }

  // Posts the window once the game may have it, and later size changes.
  void layoutSubviews();

  // A platform touch is known by a key that identifies it while it lasts.
  struct Touch {
    uint64_t key;
    double x, y;  // points in the view
  };
  int idForTouch(uint64_t key, bool create);
  // phase 0 began, 1 moved, 2 ended, 3 cancelled.
  void post(const std::vector<Touch>& touches, int phase);

  // On-screen keyboard input.
  void insertText(const std::string& utf8);
  void deleteBackward();

  // A key of the hardware keyboard by its USB HID usage; a key the game has no code for is dropped.
  void pressKey(int usage, bool down, bool repeat);
  // A pointer device's right button and vertical wheel (notches, positive away from the user), at
  // x, y in points.
  void rightButton(bool down, double x, double y);
  void scrollWheel(double notches, double x, double y);

  bool keyboardWanted() const { return _keyboardWanted; }
  void setKeyboardWanted(bool wanted) { _keyboardWanted = wanted; }
  bool canBecomeFirstResponder() const { return _keyboardWanted; }
  // Starts (or stops) the host's text input, standing for the on-screen keyboard.
  bool becomeFirstResponder();
  void resignFirstResponder();
  bool isFirstResponder() const { return _firstResponder; }

 private:
  void* _layer;
  double _scale;
  double _boundsW = 0, _boundsH = 0;
  double _contentsScale;
  std::unordered_map<uint64_t, int> _touchIds;
  int32_t _nextTouchId = 0;
  double _postedW = 0, _postedH = 0;  // _postedPixels
  bool _keyboardWanted = false;
  bool _firstResponder = false;
};

// A hardware keyboard's key as the game knows it: the Win32 virtual key (the sided one for Shift,
// Ctrl and Alt) and the DirectInput scan code (0x80 set for the extended keys).
struct NerimKeyCode {
  int virtualKey = 0;
  int scanCode = 0;
};
// The key of a USB HID keyboard usage (the numbering the device's keyboard reports); false for a
// usage without one.
bool NerimKeyForUsage(int usage, NerimKeyCode* out);

// What takes web addresses out of the app (the system's opener by default; tests replace it).
using NerimSystemOpener = std::function<void(const std::string& url)>;
void NerimShell_SetSystemOpener(NerimSystemOpener opener);

// The URL as the bridge makes it from a text: the text itself when it is a valid URL, else the
// text percent-encoded with the characters allowed in a query; empty when neither is valid.
std::string NerimMakeURL(const std::string& text);
// The URL's scheme and host in lower case (empty when it has none).
std::string NerimURLScheme(const std::string& url);
std::string NerimURLHost(const std::string& url);

bool NerimValidUtf8(const std::string& text);
// UTF-8 to UTF-16 units; invalid sequences become U+FFFD.
std::vector<uint16_t> NerimUtf16(const std::string& utf8);
