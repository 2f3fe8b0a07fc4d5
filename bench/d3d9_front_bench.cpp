// Cost of the Direct3D 9 front end and its bridge: one frame of 2,000 small draws with the state
// changes a user interface makes between them (a world transform every draw, a texture every 4th,
// blending every 8th) through IDirect3DDevice9, against the same frame drawn directly on the
// Direct3D 8 device underneath, in the same run, on a 16x16 headless window so that the CPU side
// dominates. Both frames end with glFinish.
//
// Counter "vs_d3d8": the front end's frame time over the direct one (goal: at most 1.2).
#include "d3d9_front_bench.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <chrono>

#include "NerimHost.h"
#include "ZibarPlatformIOS.h"
#include "d3d9.h"

namespace nerim::bench {
namespace {

using Clock = std::chrono::steady_clock;

class FrontBench {
 public:
  bool Open() {
    window_ = host::NativeWindow_CreateHeadless(kSize, kSize);
    if (!window_) return Fail("no window");
    NerimIOS_PostWindow(window_, kSize, kSize);
    ZibarPlatform_PumpEvents(5000);
    if (Direct3DCreate9Ex(D3D_SDK_VERSION, &factory_) != D3D_OK) return Fail("no factory");
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kSize;
    pp.BackBufferHeight = kSize;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    if (factory_->CreateDeviceEx(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                 nullptr, &device_) != D3D_OK) {
      return Fail("no device");
    }
    for (int i = 0; i < 4; ++i) {
      if (device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures_[i], nullptr) !=
          D3D_OK)
        return Fail("no texture");
      D3DLOCKED_RECT locked{};
      textures_[i]->LockRect(0, &locked, nullptr, 0);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
              Texel(i, x, y);
      textures_[i]->UnlockRect(0);
    }
    if (!DirectOpen()) return Fail("no Direct3D 8 textures");
    return true;
  }

  void Close() {
    DirectClose();
    for (IDirect3DTexture9* t : textures_)
      if (t) t->Release();
    if (device_) device_->Release();
    if (factory_) factory_->Release();
    if (window_) host::NativeWindow_Destroy(window_);
  }

  void FrontFrame() {
    IDirect3DDevice9* d = device_;
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetFVF(kFvf);
    for (int i = 0; i < kDraws; ++i) {
      d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(frame_.worlds[i % 16].data()));
      if (i % 4 == 0) d->SetTexture(0, textures_[(i / 4) % 4]);
      if (i % 8 == 0) {
        const bool blend = (i / 8) % 2 == 1;
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        d->SetRenderState(D3DRS_SRCBLEND, (i / 16) % 2 ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
        d->SetRenderState(D3DRS_DESTBLEND, (i / 16) % 2 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
      }
      d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, frame_.quads[i % 16].data(), sizeof(Vertex));
    }
    d->SetTexture(0, nullptr);
    glFinish();
  }

  void Direct() { DirectFrame(frame_); }
  const char* error() const { return error_; }

 private:
  bool Fail(const char* why) {
    error_ = why;
    return false;
  }

  host::NativeWindow* window_ = nullptr;
  IDirect3D9Ex* factory_ = nullptr;
  IDirect3DDevice9Ex* device_ = nullptr;
  IDirect3DTexture9* textures_[4] = {};
  FrameData frame_;
  const char* error_ = nullptr;
};

void BM_FrontFrameVsDirect3D8(benchmark::State& state) {
  FrontBench bench;
  if (!bench.Open()) {
    state.SkipWithError(bench.error());
    bench.Close();
    return;
  }
  bench.FrontFrame();  // the first frames build the programs
  bench.Direct();
  double front = 0, direct = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bench.FrontFrame();
    const auto t1 = Clock::now();
    bench.Direct();
    const auto t2 = Clock::now();
    front += std::chrono::duration<double>(t1 - t0).count();
    direct += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["vs_d3d8"] = direct > 0 ? front / direct : 0;
  state.counters["front_us_per_frame"] = 1e6 * front / static_cast<double>(state.iterations());
  state.counters["d3d8_us_per_frame"] = 1e6 * direct / static_cast<double>(state.iterations());
  bench.Close();
}
BENCHMARK(BM_FrontFrameVsDirect3D8)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace nerim::bench
