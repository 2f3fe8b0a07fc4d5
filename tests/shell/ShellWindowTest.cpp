// The shell with a real SDL window on an X server of our own (Xvfb): the window reaches the game
// thread, the keyboard focus stays on it when the loading screen goes, and an injected finger, the
// mouse, typed text, backspace and the clipboard arrive as the game view posts them.
#include <EGL/egl.h>
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "IOSBridge.h"
#include "NerimHost.h"
#include "NerimMainQueue.h"
#include "ShellTestSupport.h"
#include "TempDir.h"
#include "WindowMessages.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"

namespace {

using nerim::test::GameMsg;
using nerim::test::Note;
using nerim::test::PumpUntil;
using nerim::test::PushEvent;
using nerim::test::TempDir;
using nerim::test::WaitForMessage;

// The fingers down (ended touches stay in the shared state until their slot is needed).
std::vector<SZibarTouch> Down() {
  std::vector<SZibarTouch> down;
  for (int i = 0; i < ZibarInput_GetTouchCount(); ++i) {
    SZibarTouch t{};
    if (ZibarInput_GetTouch(i, &t) && t.phase < 2) down.push_back(t);
  }
  return down;
}

std::string TouchLine() {
  const auto down = Down();
  if (down.size() != 1) return "touches " + std::to_string(down.size());
  return "touch " + std::to_string(down[0].id) + " " + std::to_string(static_cast<int>(down[0].x)) + " " +
         std::to_string(static_cast<int>(down[0].y));
}

bool OverlayOpen() {
  bool open = false;
  NerimMain_Sync([&] { open = nerim::host::Shell_HasOverlay(); });
  return open;
}

int WindowGame() {
  int width = 0, height = 0;
  const bool live = nerim::host::NativeWindow_GetSize(ZibarPlatform_GetWindow(), &width, &height);
  Note(std::string(live ? "window " : "no window ") + std::to_string(width) + "x" + std::to_string(height));
  Note("audio output " + std::to_string(IOSBridge_HasAudioOutput()));
  // The loading screen lies over the game's window until the game says it has loaded.
  Note(OverlayOpen() ? "loading over the game" : "no loading screen");
  IOSBridge_OpenURL("nerim://carregado");
  Note(PumpUntil([] { return !OverlayOpen(); }) ? "loading gone" : "loading stays");
  // The loading screen held the focus: had it taken the focus with it, the shell window would
  // report a late loss, and the game would drop the finger put down below.
  Note(nerim::test::KeyboardFocusOnShellWindow() ? "keyboard focus on the window"
                                                 : "keyboard focus elsewhere");

  // The window kind the Direct3D emulation gets: the X11 display and a real window surface.
  EGLDisplay display = nerim::host::NativeWindow_EglDisplay();
  EGLint major = 0, minor = 0, count = 0;
  EGLConfig config = nullptr;
  const EGLint attributes[] = {EGL_SURFACE_TYPE, nerim::host::NativeWindow_EglSurfaceType(), EGL_NONE};
  if (display && eglInitialize(display, &major, &minor) &&
      eglChooseConfig(display, attributes, &config, 1, &count) && count == 1) {
    void* surface = nerim::host::NativeWindow_CreateEglSurface(display, config, ZibarPlatform_GetWindow());
    Note(surface ? "egl window surface" : "no egl surface " + std::to_string(eglGetError()));
    if (surface) eglDestroySurface(display, surface);
    eglTerminate(display);
  } else {
    Note("no egl display");
  }

  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "x");
  PushEvent(text);  // before the keyboard is wanted: dropped

  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.touchId = 5;
  finger.tfinger.fingerId = 9;
  finger.tfinger.x = 0.25f;
  finger.tfinger.y = 0.5f;
  PushEvent(finger);
  PumpUntil([] { return Down().size() == 1; });
  Note(TouchLine());
  finger.type = SDL_FINGERUP;
  PushEvent(finger);
  PumpUntil([] { return Down().empty(); });

  SDL_Event mouse{};
  mouse.type = SDL_MOUSEBUTTONDOWN;
  mouse.button.button = SDL_BUTTON_LEFT;
  mouse.button.x = 10;
  mouse.button.y = 20;
  PushEvent(mouse);
  PumpUntil([] { return Down().size() == 1; });
  Note("mouse " + TouchLine());
  mouse.type = SDL_MOUSEBUTTONUP;
  PushEvent(mouse);
  PumpUntil([] { return Down().empty(); });

  ZibarPlatform_ShowKeyboard(1);
  std::snprintf(text.text.text, sizeof text.text.text, "ok");
  PushEvent(text);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
  key.key.keysym.sym = SDLK_BACKSPACE;
  PushEvent(key);
  std::vector<GameMsg> seen;
  Note(WaitForMessage(WM_KEYDOWN, 8, &seen) ? "backspace" : "missing: backspace");
  std::string chars;
  for (const GameMsg& m : seen) {
    if (m.message == WM_CHAR) chars += static_cast<char>(m.wParam);
  }
  Note("text " + chars);

  NerimMain_Sync([] { SDL_SetClipboardText("hello"); });
  char buffer[4] = {};
  const int n = IOSBridge_GetClipboard(buffer, sizeof buffer);
  Note("clipboard " + std::to_string(n) + " " + buffer);

  // The game's cursors become SDL system cursors over the window; hidden, the pointer goes. Asked
  // before any message box opens: SDL shows the pointer for a box (from the box's own thread, at
  // whatever moment that thread gets to it) and puts back on closing what it found.
  using nerim::host::PointerShape;
  const auto pointer = [](PointerShape wanted, int shown) {
    return PumpUntil([&] {
      bool reached = false;
      NerimMain_Sync(
          [&] { reached = nerim::host::Shell_Cursor() == wanted && SDL_ShowCursor(SDL_QUERY) == shown; });
      return reached;
    });
  };
  IOSBridge_SetCursor(IOS_CURSOR_SIZE_NS);
  Note(pointer(PointerShape::SizeNS, SDL_ENABLE) ? "pointer size ns" : "pointer not changed");
  IOSBridge_SetCursor(IOS_CURSOR_HIDDEN);
  Note(pointer(PointerShape::Hidden, SDL_DISABLE) ? "pointer hidden" : "pointer not hidden");
  IOSBridge_SetCursor(IOS_CURSOR_HAND);
  Note(pointer(PointerShape::Hand, SDL_ENABLE) ? "pointer hand" : "pointer not shown");

  // A message box of the game stays open while the main loop goes on: the clipboard read after
  // it is answered (a modal dialog would hold it until someone closed the box).
  ZibarPlatform_ShowMessage("Aviso", "Sem rede");
  PumpUntil([] { return nerim::host::Shell_OpenAlerts() == 1; });
  NerimMain_Sync([] { SDL_SetClipboardText("again"); });
  char more[6] = {};
  IOSBridge_GetClipboard(more, sizeof more);
  // Still open: the box was really shown (SDL's box needs the X server's core fonts).
  Note(std::string(nerim::host::Shell_OpenAlerts() == 1 ? "clipboard with the alert open " : "no alert ") +
       more);
  return 5;
}

TEST(ShellWindowTest, TheSdlWindowFingersTextAndClipboardReachTheGame) {
  if (access(nerim::test::kXvfb, X_OK) != 0)
    GTEST_SKIP() << "Xvfb is not installed; the window test needs it";
  nerim::test::Xvfb server;
  std::string why;
  ASSERT_TRUE(server.Start(&why)) << why;
  TempDir data, keychain;
  setenv("DISPLAY", server.display().c_str(), 1);
  // A sound server named: the window has an audio output (without one, or a sound card, it has none).
  setenv("PULSE_SERVER", "unix:/nonexistent/native", 1);
  const auto result = nerim::test::RunShell(
      {"--size", "640x360", "--data", data.path(), "--keychain", keychain.path()}, WindowGame);
  unsetenv("PULSE_SERVER");
  unsetenv("DISPLAY");
  ASSERT_TRUE(result.exited) << "signal " << result.signal << (result.timedOut ? " (timed out)" : "");
  EXPECT_EQ(result.exitCode, 5);
  // The game ended with its message box open: the box went with it.
  EXPECT_FALSE(result.leftRunning) << "a process of the game outlived it";
  EXPECT_EQ(nerim::test::ProbeLines(data.path()),
            (std::vector<std::string>{"window 640x360", "audio output 1", "loading over the game",
                                      "loading gone", "keyboard focus on the window", "egl window surface",
                                      "touch 0 160 180", "mouse touch 1 10 20", "backspace", "text ok",
                                      "clipboard 3 hel", "pointer size ns", "pointer hidden", "pointer hand",
                                      "clipboard with the alert open again"}));
}

}  // namespace
