// One Direct3D 8 device per test, made and destroyed on the d3d game thread, in a data directory
// of its own, with headless windows posted through the event queue as the game view posts them.
#pragma once

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "D3dGameThread.h"
#include "NerimHost.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"
#include "d3d8.h"
#include "zd3d_device.h"
#include "zd3d_egl.h"
#include "zd3d_factory.h"
#include "zd3d_texture.h"

namespace nerim::test {

// Pixel of a B, G, R, A read-back.
struct Bgra {
  uint8_t b, g, r, a;
  bool operator==(const Bgra& o) const { return b == o.b && g == o.g && r == o.r && a == o.a; }
};
inline std::ostream& operator<<(std::ostream& os, const Bgra& p) {
  return os << "(b" << int(p.b) << " g" << int(p.g) << " r" << int(p.r) << " a" << int(p.a) << ")";
}

class DeviceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = &D3dGameThread::Get();
    ASSERT_EQ(game_->init().result, 1);
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    ZibarPlatform_Reset();
    zd3d::NerimUiHiresForget();
  }

  void TearDown() override {
    ReleaseDevice();
    if (windowPosted_) {
      auto pumped = game_->Post([] { ZibarPlatform_PumpEvents(5000); });
      NerimIOS_PostWindowLost(5000);
      pumped.get();
    }
    Game([] { zd3d::Egl_DetachWindow(); });
    ZibarPlatform_Reset();
    for (host::NativeWindow* w : windows_) host::NativeWindow_Destroy(w);
    zd3d::NerimUiHiresForget();
    cwd_.reset();
  }

  void Game(std::function<void()> fn) { game_->Run(std::move(fn)); }

  // The game view posts a headless window of this size; the game thread handles it.
  void PostWindow(int width, int height) {
    host::NativeWindow* w = host::NativeWindow_CreateHeadless(width, height);
    ASSERT_NE(w, nullptr);
    windows_.push_back(w);
    NerimIOS_PostWindow(w, width, height);
    windowPosted_ = true;
    Game([] { ZibarPlatform_PumpEvents(5000); });
  }

  // Creates the factory and the device on the game thread (width/height 0: from the window).
  HRESULT Create(UINT width, UINT height, BOOL autoDepth = TRUE, D3DPRESENT_PARAMETERS* used = nullptr) {
    D3DPRESENT_PARAMETERS pp;
    std::memset(&pp, 0, sizeof pp);
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = autoDepth;
    HRESULT hr = E_FAIL;
    Game([&] {
      d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
      hr = d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &pp, &dev_);
    });
    if (used) *used = pp;
    return hr;
  }

  void ReleaseDevice() {
    Game([this] {
      if (dev_) dev_->Release();
      if (d3d_) d3d_->Release();
      dev_ = nullptr;
      d3d_ = nullptr;
    });
  }

  zd3d::Device* device() { return static_cast<zd3d::Device*>(dev_); }

  // Game thread: the back buffer through ReadBackbuffer, top row first.
  std::vector<Bgra> ReadBack() {
    const uint32_t w = device()->pp.BackBufferWidth, h = device()->pp.BackBufferHeight;
    std::vector<Bgra> pixels(size_t{w} * h);
    EXPECT_TRUE(device()->ReadBackbuffer(reinterpret_cast<uint8_t*>(pixels.data()), w * 4));
    return pixels;
  }

  // Game thread: draws level 0 of texture over the whole back buffer, one texel a pixel when the
  // sizes agree (a pre-transformed quad, point sampling, the colour from the texture alone).
  void DrawTextureFullScreen(IDirect3DBaseTexture8* texture) {
    struct Vertex {
      float x, y, z, rhw, u, v;
    };
    const float w = float(device()->pp.BackBufferWidth), h = float(device()->pp.BackBufferHeight);
    const Vertex quad[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                            {w - 0.5f, -0.5f, 0, 1, 1, 0},
                            {-0.5f, h - 0.5f, 0, 1, 0, 1},
                            {w - 0.5f, h - 0.5f, 0, 1, 1, 1}};
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    dev_->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    dev_->SetTexture(0, texture);
    dev_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_TEX1);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
    dev_->SetTexture(0, nullptr);
  }

  D3dGameThread* game_ = nullptr;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* dev_ = nullptr;
  std::vector<host::NativeWindow*> windows_;
  bool windowPosted_ = false;
};

}  // namespace nerim::test
