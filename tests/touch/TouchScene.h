// The application object on the recording Direct3D 9 fake (the application core's fixture) with
// the gesture engine in its frame, and a scene of windows bound to recording script handlers on a
// 320 x 240 interface whose input resolution is the same:
//   game     the whole screen, in the "GAME" layer (the game area)
//   button   (10,10) 60x30, a plain window;  other (10,60) 60x30, another one
//   touchy   (100,10) 60x30, taps, long presses and their cancel
//   dropper  (200,10) 60x30, long presses; a drag after one drops where the finger lets go
//   native   (10,100) 60x30, touch-native
//   single   (100,100) 60x30, plain, single-tap (the double-tap gate passes it)
//   broken   (200,100) 60x30, taps, whose handler raises
//   slots    (100,200) 64x32, a slot window: slot 0 at (0,0) holds an item, slot 1 at (32,0) is
//            empty; its script takes slot taps, long presses and item drags
// Touches go through the platform's event queue; a frame is the window messages then the
// application's Process, whose update runs the engine. Every line a handler logs and every camera
// call is kept with the number of the frame it came in.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "BackgroundWorld.h"
#include "Camera.h"
#include "CameraManager.h"
#include "SlotWindow.h"
#include "TouchWorld.h"
#include "Window.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"
#include "ZibarTouch_mobile.h"

namespace nerim::test::touch {

class TouchScene : public app::WorldApplicationTest {
 protected:
  void SetUp() override {
    WorldApplicationTest::SetUp();
    if (HasFatalFailure()) return;
    // The camera gestures act over a shown map.
    WarpTo(12800, 12800);
    probe_->Hide();
    app_->SetFrameSkip(false);
    ZibarTouch_Reset();
    SetMonotonic(&app::g_now);
    ASSERT_TRUE(
        RunScript("game, button, other = Recorder('game'), Recorder('button'), Recorder('other')\n"
                  "touchy, dropper = Touchy('touchy'), Dropper('dropper')\n"
                  "native, single, broken = Recorder('native'), Recorder('single'), Broken('broken')\n"
                  "slots = Slots('slots')\n"));
    Add("game", "GAME", 0, 0, 320, 240);
    Add("button", "UI", 10, 10, 60, 30);
    Add("other", "UI", 10, 60, 60, 30);
    Add("touchy", "UI", 100, 10, 60, 30);
    Add("dropper", "UI", 200, 10, 60, 30);
    Add("native", "UI", 10, 100, 60, 30)->AddFlag(UI::CWindow::FLAG_TOUCH_NATIVE);
    Add("single", "UI", 100, 100, 60, 30)->AddFlag(UI::CWindow::FLAG_SINGLE_TOUCH);
    Add("broken", "UI", 200, 100, 60, 30);
    auto* slots = UI::CWindowManager::Instance().RegisterAs<UI::CSlotWindow>(Main("slots"), "UI");
    Place(slots, 100, 200, 64, 32);
    slots->AppendSlot(0, 0, 0, 32, 32);
    slots->AppendSlot(1, 32, 0, 32, 32);
    slots->SetSlot(0, 27, 1, 1, nullptr, D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f));
    // A camera looking down at 30 degrees.
    Camera().SetViewParams(D3DXVECTOR3(0.0f, -866.0f, 500.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f),
                           D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    TakeLog();
    TakeCameraCalls();
  }

  void TearDown() override {
    ZibarTouch_Reset();
    SetMonotonic(nullptr);
    WorldApplicationTest::TearDown();
  }

  UI::CWindow* Add(const char* name, const char* layer, int x, int y, int width, int height) {
    UI::CWindow* window = UI::CWindowManager::Instance().RegisterWindow(Main(name), layer);
    Place(window, x, y, width, height);
    return window;
  }
  static void Place(UI::CWindow* window, int x, int y, int width, int height) {
    window->SetPosition(x, y);
    window->SetSize(width, height);
    window->UpdateRect();
    window->Show();
  }

  static CCamera& Camera() { return *CCameraManager::Instance().GetCurrentCamera(); }

  // ---- what a scenario does ----
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      while (app_->IsMessage())
        if (!app_->MessageProcess()) break;
      app_->Process();
      ++frame_;
      for (const std::string& line : TakeLog()) events_.push_back(std::to_string(frame_) + " " + line);
      for (const std::string& call : TakeCameraCalls())
        camera_.push_back(std::to_string(frame_) + " " + call);
    }
  }
  // The start time of the touch in the input state.
  static uint32_t StartOf(int id) {
    SZibarTouch touch{};
    for (int i = 0; i < ZibarInput_GetTouchCount(); ++i)
      if (ZibarInput_GetTouch(i, &touch) && touch.id == id) return static_cast<uint32_t>(touch.startTime);
    ADD_FAILURE() << "no touch " << id;
    return 0;
  }
  // The next update sees the touch exactly this old.
  static void Age(int id, uint32_t milliseconds) {
    const uint32_t at = StartOf(id) + milliseconds;
    ASSERT_GE(at, app::g_now) << "the clock only goes forward";
    app::g_now = at;
  }

  int frame_ = 0;
  Lines events_;
  Lines camera_;
};

}  // namespace nerim::test::touch
