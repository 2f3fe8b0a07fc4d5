// A player's keyboard and mouse on an X display, through the server's own input: the XTEST
// extension fakes key and button presses, pointer moves and wheel turns, which the server delivers
// as it would a real device's (keys to the window with the focus, the mouse to the window under the
// pointer). Each press and release is its own call, so the caller decides how long a key is held.
// Works on any window of the display, another process's too (found by its title). Xlib and libXtst
// are loaded at run time: the tests link no X11 of their own.
#pragma once

#include <string>

namespace nerim::test {

class XTestInput {
 public:
  // Connects to the display (":1"); ok() tells whether it and the XTEST extension are there.
  explicit XTestInput(const std::string& display);
  ~XTestInput();
  XTestInput(const XTestInput&) = delete;
  XTestInput& operator=(const XTestInput&) = delete;

  bool ok() const;
  // The top-level window of that title (the X window id); 0 when none stands there.
  unsigned long FindWindow(const std::string& title);
  // The display's root window, where the focus goes when no window of ours should have it.
  unsigned long Root() const;
  // The window's size in pixels; false when it cannot be read.
  bool WindowSize(unsigned long window, int* width, int* height);

  // A key by its keysym's name ("z", "1", "plus", "KP_Add", "Page_Up", "Return", "BackSpace"): the
  // display's key that carries it, pressed or released as it stands (no Shift is added). False when
  // the keyboard has no such key.
  bool PressKey(const std::string& keysym);
  bool ReleaseKey(const std::string& keysym);
  // The pointer to (x, y) of the window's own area.
  bool MovePointer(unsigned long window, int x, int y);
  // Button 1 left, 2 middle, 3 right.
  bool PressButton(int button);
  bool ReleaseButton(int button);
  // The wheel turned by notches: positive away from the user (button 4), negative toward (5).
  bool TurnWheel(int notches);
  // Gives the window the keyboard focus, as a window manager or another program may.
  bool SetFocus(unsigned long window);

 private:
  struct Calls;
  bool Key(const std::string& keysym, bool press);
  bool Button(unsigned button, bool press);
  Calls* x_ = nullptr;
  void* display_ = nullptr;
};

}  // namespace nerim::test
