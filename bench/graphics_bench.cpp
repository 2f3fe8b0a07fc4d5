// Cost of the graphics core over the Direct3D 9 device it drives, each measured against the same
// work issued directly to the device in the same run, on a 16x16 headless window with the device
// made through CGraphicDevice::Create:
//
// BM_StateCacheVsDirect: a frame of 2,000 render, texture-stage and sampler state sets of which
// 80 % repeat the value just set, through CStateManager. Goal: the cost of the 400 sets that
// reach the device through the cache at most 1.2 times the same 400 sets issued directly to the
// device ("vs_direct"). "frame_vs_direct" is the whole frame over the direct sets, "hit_ns" the
// cost of one repeated set.
//
// BM_ScreenPrimitivesVsDirect: a frame of 1,000 immediate 2D bars through CScreen (the ring of
// small vertex buffers, the cached states), against the same vertices written into a ring of the
// same buffers and drawn directly on the device. Both frames end with glFinish. Goal:
// "vs_direct" at most 1.2.
//
// Built on the null GL driver (NERIM_NULL_GL) the figures are the code's own; on Mesa the
// rasteriser's time is in both sides.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "Screen.h"
#include "StateManager.h"
#include "support/BenchGraphics.h"
#include "windows.h"

namespace nerim::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSize = 16;
constexpr int kStateSets = 2000;
constexpr int kPrimitives = 1000;

// The device the application's way: a posted headless window, a Win32 window for its handle.
class GraphicsBench {
 public:
  bool Open() { return gfx_.CheckDriver() && gfx_.CreateDevice(kSize, kSize, "NerimGraphicsBench"); }

  const char* error() const { return gfx_.error(); }

  // One device for the whole run, made on first use.
  static GraphicsBench* Get() {
    static GraphicsBench bench;
    static const bool ready = bench.Open();
    return ready ? &bench : nullptr;
  }

 private:
  BenchGraphics gfx_;
};

// ---- state sets ------------------------------------------------------------------------------------

// One set: a render state (stage < 0), a texture-stage state or a sampler state.
struct StateSet {
  enum Kind { kRender, kStage, kSampler } kind;
  DWORD stage;
  DWORD type;
  DWORD value;
};

// States whose values mean nothing until something draws with them: colours, references, masks.
constexpr std::array<D3DRENDERSTATETYPE, 8> kRenderStates = {
    D3DRS_ALPHAREF,   D3DRS_TEXTUREFACTOR, D3DRS_FOGCOLOR,    D3DRS_AMBIENT,
    D3DRS_STENCILREF, D3DRS_STENCILMASK,   D3DRS_BLENDFACTOR, D3DRS_STENCILWRITEMASK};
constexpr std::array<D3DTEXTURESTAGESTATETYPE, 3> kStageStates = {D3DTSS_CONSTANT, D3DTSS_BUMPENVMAT00,
                                                                  D3DTSS_BUMPENVLOFFSET};
constexpr std::array<D3DSAMPLERSTATETYPE, 2> kSamplerStates = {D3DSAMP_BORDERCOLOR, D3DSAMP_MAXMIPLEVEL};

// A frame of kStateSets: every fifth set changes a state (the value alternates between frames
// of even and odd parity, so each change is one in both frames), the other four set the value
// the last change just set.
std::vector<StateSet> Frame(int parity) {
  std::vector<StateSet> frame;
  StateSet last{};
  for (int i = 0; i < kStateSets; ++i) {
    if (i % 5 != 0) {
      frame.push_back(last);
      continue;
    }
    const int n = i / 5;
    const DWORD value = static_cast<DWORD>(parity * 1000 + n + 1);
    switch (n % 3) {
      case 0:
        last = {StateSet::kRender, 0, static_cast<DWORD>(kRenderStates[(n / 3) % kRenderStates.size()]),
                value};
        break;
      case 1:
        last = {StateSet::kStage, static_cast<DWORD>((n / 3) % 8),
                static_cast<DWORD>(kStageStates[(n / 3) % kStageStates.size()]), value};
        break;
      default:
        last = {StateSet::kSampler, static_cast<DWORD>((n / 3) % 8),
                static_cast<DWORD>(kSamplerStates[(n / 3) % kSamplerStates.size()]), value};
        break;
    }
    frame.push_back(last);
  }
  return frame;
}

void ThroughCache(const std::vector<StateSet>& frame) {
  CStateManager& state = CStateManager::Instance();
  for (const StateSet& s : frame) {
    switch (s.kind) {
      case StateSet::kRender:
        state.SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.type), s.value);
        break;
      case StateSet::kStage:
        state.SetTextureStageState(s.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s.type), s.value);
        break;
      case StateSet::kSampler:
        state.SetSamplerState(s.stage, static_cast<D3DSAMPLERSTATETYPE>(s.type), s.value);
        break;
    }
  }
}

// The changing sets only, straight to the device.
void Direct(IDirect3DDevice9* device, const std::vector<StateSet>& changes) {
  for (const StateSet& s : changes) {
    switch (s.kind) {
      case StateSet::kRender:
        device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.type), s.value);
        break;
      case StateSet::kStage:
        device->SetTextureStageState(s.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s.type), s.value);
        break;
      case StateSet::kSampler:
        device->SetSamplerState(s.stage, static_cast<D3DSAMPLERSTATETYPE>(s.type), s.value);
        break;
    }
  }
}

// Sets that repeat the value each state holds after the frame: every one is a cache hit.
std::vector<StateSet> Hits(const std::vector<StateSet>& frame) {
  std::vector<StateSet> finals;
  for (const StateSet& s : frame) {
    auto same = [&](const StateSet& f) { return f.kind == s.kind && f.stage == s.stage && f.type == s.type; };
    auto it = std::find_if(finals.begin(), finals.end(), same);
    if (it == finals.end()) {
      finals.push_back(s);
    } else {
      *it = s;
    }
  }
  std::vector<StateSet> hits;
  for (int i = 0; i < kStateSets * 4 / 5; ++i) hits.push_back(finals[static_cast<size_t>(i) % finals.size()]);
  return hits;
}

// Per iteration: the frame through the cache, then as many cache hits as the frame repeats
// (1,600, each setting the value its state holds), then the frame's 400 changes straight to the
// device. The cost of the sets that reach the device through the cache is the frame's time less
// the hits' time.
void BM_StateCacheVsDirect(benchmark::State& state) {
  if (!GraphicsBench::Get()) {
    state.SkipWithError("no graphics device");
    return;
  }
  const std::vector<StateSet> frames[2] = {Frame(0), Frame(1)};
  const std::vector<StateSet> hits[2] = {Hits(frames[0]), Hits(frames[1])};
  std::vector<StateSet> changes[2];
  for (int parity = 0; parity < 2; ++parity)
    for (int i = 0; i < kStateSets; i += 5) changes[parity].push_back(frames[parity][i]);
  IDirect3DDevice9* device = CGraphicBase::ms_lpd3dDevice;

  double frame = 0, hit = 0, direct = 0;
  int parity = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ThroughCache(frames[parity]);
    const auto t1 = Clock::now();
    ThroughCache(hits[parity]);
    const auto t2 = Clock::now();
    Direct(device, changes[parity]);
    const auto t3 = Clock::now();
    frame += std::chrono::duration<double>(t1 - t0).count();
    hit += std::chrono::duration<double>(t2 - t1).count();
    direct += std::chrono::duration<double>(t3 - t2).count();
    parity ^= 1;
  }
  const double frames_run = static_cast<double>(state.iterations());
  state.counters["vs_direct"] = direct > 0 ? (frame - hit) / direct : 0;
  state.counters["frame_vs_direct"] = direct > 0 ? frame / direct : 0;
  state.counters["frame_us"] = 1e6 * frame / frames_run;
  state.counters["direct_us"] = 1e6 * direct / frames_run;
  state.counters["hit_ns"] = 1e9 * hit / frames_run / static_cast<double>(hits[0].size());
  state.counters["device_sets"] = static_cast<double>(changes[0].size());
  state.SetLabel(std::string(kDriverLabel) + "; goal: vs_direct <= 1.2");
}
BENCHMARK(BM_StateCacheVsDirect)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// ---- immediate 2D primitives -----------------------------------------------------------------------

struct Bar {
  float sx, sy, ex, ey;
  DWORD colour;
};

std::vector<Bar> Bars() {
  std::vector<Bar> bars;
  for (int i = 0; i < kPrimitives; ++i) {
    const float x = static_cast<float>(i % 12), y = static_cast<float>((i / 12) % 12);
    bars.push_back({x, y, x + 4, y + 3, 0xFF000000u | static_cast<DWORD>(i * 2654435761u >> 8)});
  }
  return bars;
}

// The pixel-grid projection and the colour-only recipe, set once per frame on both sides.
void Interface() {
  CGraphicBase::SetOrtho2D(kSize, kSize, 1000);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  CStateManager::Instance().SetTransform(D3DTS_VIEW, &identity);
  CScreen::Identity();
  CScreen::SetColorOperation();
  CStateManager::Instance().SetRenderState(D3DRS_ZENABLE, FALSE);
}

void ScreenFrame(const std::vector<Bar>& bars) {
  CScreen::Begin();
  Interface();
  for (const Bar& bar : bars) {
    CScreen::SetDiffuseColor(bar.colour);
    CScreen::RenderBar2d(bar.sx, bar.sy, bar.ex, bar.ey, 0);
  }
  CScreen::End();
  glFinish();
}

// The same strips written by hand into a ring of write-only dynamic buffers with discard locks,
// drawn straight on the device; the states the screen's frame sets reach the device once.
class DirectBars {
 public:
  bool Open(IDirect3DDevice9* device) {
    device_ = device;
    for (IDirect3DVertexBuffer9*& buffer : ring_)
      if (FAILED(device->CreateVertexBuffer(4 * sizeof(SPDTVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                            CGraphicBase::PDT_FVF, D3DPOOL_DEFAULT, &buffer, nullptr)))
        return false;
    return true;
  }
  void Close() {
    for (IDirect3DVertexBuffer9*& buffer : ring_)
      if (buffer) buffer->Release();
  }

  void Frame(const std::vector<Bar>& bars) {
    CScreen::Begin();
    Interface();
    IDirect3DDevice9* d = device_;
    d->SetTexture(0, nullptr);
    d->SetTexture(1, nullptr);
    d->SetFVF(CGraphicBase::PDT_FVF);
    for (const Bar& bar : bars) {
      const SPDTVertex vertices[4] = {{{bar.sx, bar.sy, 0}, bar.colour, {0, 0}},
                                      {{bar.sx, bar.ey, 0}, bar.colour, {0, 0}},
                                      {{bar.ex, bar.sy, 0}, bar.colour, {0, 0}},
                                      {{bar.ex, bar.ey, 0}, bar.colour, {0, 0}}};
      IDirect3DVertexBuffer9* buffer = ring_[next_++ % ring_.size()];
      void* data = nullptr;
      if (FAILED(buffer->Lock(0, sizeof vertices, &data, D3DLOCK_DISCARD))) continue;
      std::memcpy(data, vertices, sizeof vertices);
      buffer->Unlock();
      d->SetStreamSource(0, buffer, 0, sizeof(SPDTVertex));
      d->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
    // Leave the cache's picture of the device true for the screen's next frame.
    d->SetStreamSource(0, nullptr, 0, 0);
    CStateManager::Instance().SetStreamSource(0, nullptr, 0);
    CScreen::End();
    glFinish();
  }

 private:
  IDirect3DDevice9* device_ = nullptr;
  std::array<IDirect3DVertexBuffer9*, CGraphicBase::PDT_VERTEXBUFFER_NUM> ring_{};
  size_t next_ = 0;
};

void BM_ScreenPrimitivesVsDirect(benchmark::State& state) {
  DirectBars direct;
  if (!GraphicsBench::Get() || !direct.Open(CGraphicBase::ms_lpd3dDevice)) {
    state.SkipWithError("no graphics device");
    direct.Close();
    return;
  }
  const std::vector<Bar> bars = Bars();
  ScreenFrame(bars);  // the first frames build the programs
  direct.Frame(bars);
  double screen = 0, raw = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    ScreenFrame(bars);
    const auto t1 = Clock::now();
    direct.Frame(bars);
    const auto t2 = Clock::now();
    screen += std::chrono::duration<double>(t1 - t0).count();
    raw += std::chrono::duration<double>(t2 - t1).count();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["vs_direct"] = raw > 0 ? screen / raw : 0;
  state.counters["screen_us_per_frame"] = 1e6 * screen / frames;
  state.counters["direct_us_per_frame"] = 1e6 * raw / frames;
  state.counters["screen_ns_per_primitive"] = 1e9 * screen / frames / kPrimitives;
  state.SetLabel(std::string(kDriverLabel) + "; goal: vs_direct <= 1.2");
  direct.Close();
}
BENCHMARK(BM_ScreenPrimitivesVsDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace nerim::bench
