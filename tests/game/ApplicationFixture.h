// The application object created on the recording Direct3D 9 fake, in a data directory of its own,
// with the engine clock and the loop's sleep driven by the test: a frame takes no time unless the
// test says so, and a sleep moves the clock on. A probe window over the whole interface records
// the events the window manager hands it and runs the test's hooks in the update and render passes.
// Create starts the data-loading thread as the game does (its start-up sleep noted, not slept); the
// fixture joins it right after, so the tests' own work meets no second thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActorResourceKinds.h"
#include "CameraManager.h"
#include "EffectResourceKinds.h"
#include "FakeD3D9.h"
#include "GraphicResourceKinds.h"
#include "ModelResourceKinds.h"
#include "PythonApplication.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

namespace nerim::test::app {

// The camera manager's current camera.
inline CCamera& Current() {
  return *CCameraManager::Instance().GetCurrentCamera();
}

inline uint32_t g_now = 0;
inline std::vector<DWORD> g_sleeps;

inline uint32_t Now() {
  return g_now;
}
inline void FakeSleep(DWORD milliseconds) {
  g_sleeps.push_back(milliseconds);
  g_now += milliseconds;
}

// The loader's start-up sleep: noted apart from the loop's sleeps, which the tests count.
inline std::vector<DWORD> g_loaderSleeps;
inline void FakeLoaderSleep(DWORD milliseconds) {
  g_loaderSleeps.push_back(milliseconds);
}

// Sets the faces drawn in this frame, as the world's drawing would count them.
struct FaceCounter : CGraphicBase {
  static void Set(uint32_t faces) { ms_faceCount = faces; }
};

class ProbeWindow : public UI::CWindow {
 public:
  explicit ProbeWindow(PyObject* handler) : UI::CWindow(handler) {}

  void OnUpdate() override {
    if (onUpdate) onUpdate();
  }
  void OnRender() override {
    if (onRender) onRender();
  }
  bool OnMouseLeftButtonDown() override { return Note("left down"); }
  bool OnMouseLeftButtonUp() override { return Note("left up"); }
  bool OnMouseLeftButtonDoubleClick() override { return Note("double click"); }
  bool OnMouseRightButtonDown() override { return Note("right down"); }
  bool OnMouseRightButtonUp() override { return Note("right up"); }
  bool OnKeyDown(int key) override { return Note("key down " + std::to_string(key)); }
  bool OnKeyUp(int key) override { return Note("key up " + std::to_string(key)); }
  bool OnPressEscapeKey() override { return Note("escape"); }

  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
  }

  std::function<void()> onUpdate;
  std::function<void()> onRender;
  std::vector<std::string> events;

 private:
  bool Note(const std::string& event) {
    events.push_back(event);
    return true;
  }
};

class ApplicationTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override {
    ZibarPlatform_Reset();
    ZibarInput_Reset();
    UpcallFakes::Clear();
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    dir_.write("ravok2.cfg",
               "WIDTH " + std::to_string(kWidth) + "\nHEIGHT " + std::to_string(kHeight) + "\n");
    g_now = 1000000;
    g_sleeps.clear();
    g_loaderSleeps.clear();
    ELTimer_SetTimeSource(Now);
    CPythonApplication::SetSleepFunction(FakeSleep);
    CPythonLoading::SetSleepFunction(FakeLoaderSleep);
    packs_ = std::make_unique<CVornPackManager>();
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterWorldResourceKinds();
    RegisterActorResourceKinds();

    app_ = std::make_unique<CPythonApplication>();
    ASSERT_TRUE(app_->Create(nullptr, "nerim-test", kWidth, kHeight, 1));
    ASSERT_TRUE(CPythonLoading::Instance().IsStarted());
    CPythonLoading::Instance().JoinThreadLoading();
    hwnd_ = app_->GetWindowHandle();
    Message(WM_SIZE, 0, MAKELPARAM(kWidth, kHeight));  // restored: the loop draws

    UI::CWindowManager& manager = UI::CWindowManager::Instance();
    manager.SetScreenSize(kWidth, kHeight);
    manager.SetResolution(kWidth, kHeight);
    probe_ = manager.RegisterAs<ProbeWindow>(nullptr, "UI");
    probe_->SetSize(kWidth, kHeight);
    probe_->UpdateRect();
    probe_->Show();
    app_->OnMouseMove(100, 100);
    g_now += 10000;  // well past the double-click time of the start
  }

  void TearDown() override {
    if (app_) {
      app_->Clear();
      app_->Destroy();
      app_.reset();
    }
    packs_.reset();
    CPythonApplication::SetSleepFunction(nullptr);
    CPythonLoading::SetSleepFunction(nullptr);
    ELTimer_SetTimeSource(nullptr);
    cwd_.reset();
    ZibarPlatform_Reset();
  }

  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) {
    return app_->WindowProcedure(hwnd_, message, wParam, lParam);
  }
  static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
  size_t Presents() const { return fake_.Count("Present"); }

  // Declared first: the factory comes from the fake while it lives.
  d3d9fake::Fake fake_;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CVornPackManager> packs_;
  std::unique_ptr<CPythonApplication> app_;
  HWND hwnd_ = nullptr;
  ProbeWindow* probe_ = nullptr;
};

}  // namespace nerim::test::app
