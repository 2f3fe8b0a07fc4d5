// The graphics core's device, made through CGraphicDevice::Create the way the application makes
// it: a headless window posted by the platform layer, an emulated Win32 window for the handle,
// two back buffers, windowed. Everything runs on the d3d game thread, in a data directory of its
// own. Binaries that use it link nerim::test_graphics.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "D3d8Probe.h"
#include "D3dGameThread.h"
#include "GraphicDevice.h"
#include "NerimHost.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"
#include "windows.h"

namespace nerim::test {

class GraphicsDeviceTest : public ::testing::Test {
 protected:
  static constexpr const char* kWindowClass = "NerimGraphicsTest";

  void SetUp() override {
    game_ = &D3dGameThread::Get();
    ASSERT_EQ(game_->init().result, 1);
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    ZibarPlatform_Reset();
    ForgetUiHires();
  }

  void TearDown() override {
    Game([this] {
      device_.reset();
      if (hwnd_) DestroyWindow(hwnd_);
      hwnd_ = nullptr;
      DetachWindow();
    });
    if (window_) {
      auto pumped = game_->Post([] { ZibarPlatform_PumpEvents(5000); });
      NerimIOS_PostWindowLost(5000);
      pumped.get();
      host::NativeWindow_Destroy(window_);
      window_ = nullptr;
    }
    ZibarPlatform_Reset();
    ForgetUiHires();
    cwd_.reset();
  }

  void Game(std::function<void()> fn) { game_->Run(std::move(fn)); }

  // Posts a headless window of that size, makes a Win32 window for its handle and creates the
  // device on it; the result of Create.
  int Open(int width, int height) {
    window_ = host::NativeWindow_CreateHeadless(width, height);
    if (!window_) return -1;
    NerimIOS_PostWindow(window_, width, height);
    int result = -1;
    Game([&] {
      ZibarPlatform_PumpEvents(5000);
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.lpszClassName = kWindowClass;
      RegisterClassA(&wc);
      hwnd_ = CreateWindowExA(0, kWindowClass, "graphics", WS_OVERLAPPEDWINDOW, 0, 0, width, height, nullptr,
                              nullptr, nullptr, nullptr);
      device_ = std::make_unique<CGraphicDevice>();
      device_->InitBackBufferCount(2);
      result = device_->Create(hwnd_, width, height, true, 32, 60);
    });
    width_ = width;
    height_ = height;
    return result;
  }

  // The back buffer as B, G, R, A, top row first (game thread).
  std::vector<uint8_t> ReadBack() const {
    return ReadBackBuffer(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_));
  }

  struct Bgra {
    int b, g, r, a;
  };
  Bgra At(const std::vector<uint8_t>& bgra, int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
    return {bgra[i], bgra[i + 1], bgra[i + 2], bgra[i + 3]};
  }

  D3dGameThread* game_ = nullptr;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  host::NativeWindow* window_ = nullptr;
  HWND hwnd_ = nullptr;
  std::unique_ptr<CGraphicDevice> device_;
  int width_ = 0, height_ = 0;
};

}  // namespace nerim::test
