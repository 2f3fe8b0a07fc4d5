// A bridge factory and context on a headless window, made and destroyed on the d3d game thread.
// Tests reach into the bridge's records (NerimBridgeInternal.h) only to count references and
// Direct3D 8 objects, never to drive behaviour.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "D3dGameThread.h"
#include "NerimBridge.h"
#include "NerimBridgeInternal.h"
#include "NerimHost.h"
#include "TempDir.h"
#include "ZibarPlatformIOS.h"
#include "d3d8.h"
#include "zd3d_device.h"
#include "zd3d_egl.h"

namespace nerim::test::bridge {

namespace nb = nerim::bridge;

inline int32_t Refs(nb::Resource* r) { return r->refs.load(); }

// How many references a Direct3D 8 object has besides the caller's probe: AddRef then Release.
inline ULONG ObjectRefs(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

class BridgeTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override {
    game_ = &D3dGameThread::Get();
    ASSERT_EQ(game_->init().result, 1);
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    zd3d::NerimUiHiresForget();
    ZibarPlatform_Reset();
    window_ = host::NativeWindow_CreateHeadless(kWidth, kHeight);
    ASSERT_NE(window_, nullptr);
    NerimIOS_PostWindow(window_, kWidth, kHeight);
    Game([] { ZibarPlatform_PumpEvents(5000); });
    HRESULT hr = E_FAIL;
    Game([&] {
      factory_ = nb::CreateFactory();
      ASSERT_NE(factory_, nullptr);
      pp_ = DefaultPresentation();
      hr = nb::CreateContext(factory_, 0, D3DDEVTYPE_HAL, nullptr, 0x40, &pp_, &ctx_);
    });
    ASSERT_EQ(hr, D3D_OK);
    ASSERT_NE(ctx_, nullptr);
  }

  void TearDown() override {
    Game([this] {
      if (ctx_) {
        // Every resource a test made must be gone by now: only the two device targets remain.
        EXPECT_EQ(LiveObjects(), ctx_->depthStencil ? 2u : 1u);
        nb::DestroyContext(ctx_);
      }
      nb::DestroyFactory(factory_);
      ctx_ = nullptr;
      factory_ = nullptr;
      EXPECT_EQ(zd3d::g_device, nullptr) << "the Direct3D 8 device outlived its context";
      zd3d::Egl_DetachWindow();
    });
    if (window_) {
      auto pumped = game_->Post([] { ZibarPlatform_PumpEvents(5000); });
      NerimIOS_PostWindowLost(5000);
      pumped.get();
      host::NativeWindow_Destroy(window_);
    }
    ZibarPlatform_Reset();
    zd3d::NerimUiHiresForget();
    cwd_.reset();
  }

  static nb::Presentation DefaultPresentation() {
    nb::Presentation pp{};
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return pp;
  }

  void Game(std::function<void()> fn) { game_->Run(std::move(fn)); }

  zd3d::Device* dev() { return static_cast<zd3d::Device*>(ctx_->device); }

  size_t LiveObjects() {
    std::lock_guard<std::mutex> guard(ctx_->objectsMutex);
    return ctx_->objects.size();
  }

  // Unlit, untextured, no depth, no culling.
  void PlainState() {
    dev()->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev()->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev()->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev()->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  }

  // The back buffer (game thread) as B, G, R, A, top row first.
  std::vector<uint8_t> ReadBack() {
    std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    EXPECT_TRUE(dev()->ReadBackbuffer(bgra.data(), kWidth * 4));
    return bgra;
  }
  static uint32_t PixelAt(const std::vector<uint8_t>& bgra, int x, int y) {
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * kWidth + x) * 4];
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }

  D3dGameThread* game_ = nullptr;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  host::NativeWindow* window_ = nullptr;
  nb::Factory* factory_ = nullptr;
  nb::Context* ctx_ = nullptr;
  nb::Presentation pp_{};
};

}  // namespace nerim::test::bridge
