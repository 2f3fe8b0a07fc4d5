// The graphics core's device, made through CGraphicDevice::Create the way the application makes
// it: a headless window posted by the platform layer, an emulated Win32 window for the handle,
// two back buffers, windowed. Everything runs on the d3d game thread, in a data directory of its
// own (the Direct3D 9Ex fixture's set-up and tear-down). Binaries that use it link
// nerim::test_graphics.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Device9Fixture.h"
#include "GraphicDevice.h"
#include "windows.h"

namespace nerim::test {

class GraphicsDeviceTest : public Device9Test {
 protected:
  static constexpr const char* kWindowClass = "NerimGraphicsTest";

  void TearDown() override {
    Game([this] {
      graphics_.reset();
      if (hwnd_) DestroyWindow(hwnd_);
      hwnd_ = nullptr;
    });
    Device9Test::TearDown();
  }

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
      graphics_ = std::make_unique<CGraphicDevice>();
      graphics_->InitBackBufferCount(2);
      result = graphics_->Create(hwnd_, width, height, true, 32, 60);
    });
    width_ = static_cast<UINT>(width);
    height_ = static_cast<UINT>(height);
    return result;
  }

  // The back buffer as B, G, R, A, top row first (game thread).
  std::vector<uint8_t> ReadBack() const { return ReadBackBuffer(width_, height_); }
  Bgra At(const std::vector<uint8_t>& bgra, int x, int y) const {
    return Device9Test::At(bgra, width_, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
  }

  HWND hwnd_ = nullptr;
  std::unique_ptr<CGraphicDevice> graphics_;
};

}  // namespace nerim::test
