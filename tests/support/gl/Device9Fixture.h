// A Direct3D 9Ex factory and device made through Direct3DCreate9Ex on a headless window, on the
// d3d game thread, in a data directory of its own. Tests call the interfaces as a client would.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "D3dGameThread.h"
#include "D3d8Probe.h"
#include "NerimHost.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"
#include "d3d9.h"

namespace nerim::test {

inline ULONG RefCount(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

inline D3DPRESENT_PARAMETERS Settings(UINT width, UINT height) {
  D3DPRESENT_PARAMETERS pp;
  std::memset(&pp, 0, sizeof pp);
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D24S8;
  return pp;
}

class Device9Test : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = &D3dGameThread::Get();
    ASSERT_EQ(game_->init().result, 1);
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    ZibarPlatform_Reset();
    ForgetUiHires();
  }

  void TearDown() override {
    Game([this] {
      if (device_) device_->Release();
      if (factory_) factory_->Release();
      device_ = nullptr;
      factory_ = nullptr;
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

  // Posts a headless window, then makes the factory and a device with these settings.
  HRESULT Open(UINT width, UINT height, D3DPRESENT_PARAMETERS* settings = nullptr) {
    window_ = host::NativeWindow_CreateHeadless(static_cast<int>(width), static_cast<int>(height));
    if (!window_) return E_FAIL;
    NerimIOS_PostWindow(window_, static_cast<int>(width), static_cast<int>(height));
    Game([] { ZibarPlatform_PumpEvents(5000); });
    D3DPRESENT_PARAMETERS pp = settings ? *settings : Settings(width, height);
    HRESULT hr = E_FAIL;
    Game([&] {
      hr = Direct3DCreate9Ex(D3D_SDK_VERSION, &factory_);
      if (FAILED(hr)) return;
      hr = factory_->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, nullptr,
                                    D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, nullptr, &device_);
    });
    if (settings) *settings = pp;
    width_ = width;
    height_ = height;
    return hr;
  }

  // B, G, R, A of the back-buffer pixel (x, y), top row first (game thread).
  struct Bgra {
    int b, g, r, a;
  };
  static Bgra At(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t x, uint32_t y) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {bgra[i], bgra[i + 1], bgra[i + 2], bgra[i + 3]};
  }

  D3dGameThread* game_ = nullptr;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  host::NativeWindow* window_ = nullptr;
  IDirect3D9Ex* factory_ = nullptr;
  IDirect3DDevice9Ex* device_ = nullptr;
  UINT width_ = 0, height_ = 0;
};

}  // namespace nerim::test
