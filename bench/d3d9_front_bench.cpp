// Cost of the Direct3D 9 front end and its bridge: one frame of 2,000 small draws with the state
// changes a user interface makes between them (a world transform every draw, a texture every 4th,
// blending every 8th) through IDirect3DDevice9, against the same frame drawn directly on the
// Direct3D 8 device underneath, in the same run, on a 16x16 headless window. Both frames end with
// glFinish.
//
// d3d9_front_bench runs on the null GL driver, where the time is the emulation's own: goal
// "vs_d3d8" at most 1.15. d3d9_front_bench_mesa runs the same on Mesa: goal at most 1.2.
//
// Counters: "vs_d3d8" the front end's frame time over the direct one; "front_us_per_frame" and
// "d3d8_us_per_frame"; "front_ns_per_draw" and "d3d8_ns_per_draw"; on the null driver
// "front_gl_calls_per_draw" and "d3d8_gl_calls_per_draw" (the same calls are expected).
#include "d3d9_front_bench.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "NerimHost.h"
#include "ZibarPlatformIOS.h"
#include "d3d9.h"
#if NERIM_NULL_GL
#include "NullGl.h"
#endif

namespace nerim::bench {
namespace {

using Clock = std::chrono::steady_clock;
#if NERIM_NULL_GL
constexpr const char* kLabel = "null GL; goal: vs_d3d8 <= 1.15";
uint64_t GlCalls() {
  return nerim::nullgl::TotalCalls();
}
#else
constexpr const char* kLabel = "Mesa; goal: vs_d3d8 <= 1.2";
#endif

class FrontBench {
 public:
  bool Open() {
#if NERIM_NULL_GL
    // A system GL library in the process would mean Mesa's time is in the figures.
    loaded_ = nerim::nullgl::SystemGlLibrary();
    if (!loaded_.empty()) return Fail(loaded_.c_str());
#endif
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

  void Direct() {
    DirectFrame(frame_);
  }
  const char* error() const {
    return error_;
  }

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
  std::string loaded_;
  const char* error_ = nullptr;
};

void BM_FrontFrameVsDirect3D8(benchmark::State& state) {
  FrontBench bench;
  if (!bench.Open()) {
    state.SkipWithError(bench.error());
    bench.Close();
    return;
  }
  state.SetLabel(kLabel);
  bench.FrontFrame();  // the first frames build the programs
  bench.Direct();
  double front = 0, direct = 0;
  [[maybe_unused]] uint64_t frontCalls = 0, directCalls = 0;
  for (auto _ : state) {
#if NERIM_NULL_GL
    const uint64_t c0 = GlCalls();
#endif
    const auto t0 = Clock::now();
    bench.FrontFrame();
    const auto t1 = Clock::now();
#if NERIM_NULL_GL
    const uint64_t c1 = GlCalls();
#endif
    bench.Direct();
    const auto t2 = Clock::now();
#if NERIM_NULL_GL
    frontCalls += c1 - c0;
    directCalls += GlCalls() - c1;
#endif
    front += std::chrono::duration<double>(t1 - t0).count();
    direct += std::chrono::duration<double>(t2 - t1).count();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["vs_d3d8"] = direct > 0 ? front / direct : 0;
  state.counters["front_us_per_frame"] = 1e6 * front / frames;
  state.counters["d3d8_us_per_frame"] = 1e6 * direct / frames;
  state.counters["front_ns_per_draw"] = 1e9 * front / (frames * kDraws);
  state.counters["d3d8_ns_per_draw"] = 1e9 * direct / (frames * kDraws);
#if NERIM_NULL_GL
  state.counters["front_gl_calls_per_draw"] = static_cast<double>(frontCalls) / (frames * kDraws);
  state.counters["d3d8_gl_calls_per_draw"] = static_cast<double>(directCalls) / (frames * kDraws);
#endif
  bench.Close();
}
BENCHMARK(BM_FrontFrameVsDirect3D8)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace nerim::bench
