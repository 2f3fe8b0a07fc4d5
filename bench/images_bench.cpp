// Cost of image instances over the Direct3D 9 device they drive, on a 64x64 headless window with
// the device made through CGraphicDevice::Create and the atlas read through the pack manager and
// the resource manager:
//
// BM_ImageInstancesVsDirect: a frame of 1,000 instances of one 64x64 atlas image, each with its own
// position, scale, tint and (for two in three) a clip rectangle that cuts it or leaves it whole,
// drawn with CGraphicImageInstance::Render. Against it, the same clipped quads written by hand into
// a ring of write-only dynamic buffers with discard locks and drawn directly on the device, the
// texture, index buffer and FVF set once. Both frames end with glFinish. Goal: "vs_direct" (the
// instances' frame over the direct frame) at most 1.3.
//
// Built on the null GL driver (NERIM_NULL_GL) the figures are the code's own; on Mesa the
// rasteriser's time is in both sides.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "GraphicImageInstance.h"
#include "Screen.h"
#include "StateManager.h"
#include "support/BenchGraphics.h"
#include "windows.h"
#include "writers/ImageWriters.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSize = 64;
constexpr int kInstances = 1000;

// One instance's settings.
struct Placement {
  float x, y, sx, sy;
  float r, g, b, a;
  bool clipped;
  RECT clip;
};

std::vector<Placement> Placements() {
  std::vector<Placement> out;
  for (int i = 0; i < kInstances; ++i) {
    const uint32_t h = uint32_t(i) * 2654435761u;
    Placement p{};
    p.x = float(int(h % 48) - 8);
    p.y = float(int((h >> 8) % 48) - 8);
    p.sx = 0.25f + float((h >> 16) % 4) * 0.25f;
    p.sy = p.sx;
    p.r = float(h & 0xFF) / 255.0f;
    p.g = float((h >> 4) & 0xFF) / 255.0f;
    p.b = 1.0f;
    p.a = 0.5f + float((h >> 12) & 0x7F) / 255.0f;
    p.clipped = i % 3 != 0;
    p.clip = {LONG(h % 24), LONG((h >> 5) % 24), LONG(24 + (h >> 10) % 40), LONG(24 + (h >> 15) % 40)};
    out.push_back(p);
  }
  return out;
}

// The quad an instance of a w x h image over the whole texture draws, clipped as the instances
// clip; false when the clip leaves nothing.
bool Quad(const Placement& p, float w, float h, DWORD colour, SPDTVertex (&v)[4]) {
  float x0 = p.x, y0 = p.y, x1 = p.sx * w + p.x, y1 = p.sy * h + p.y;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  if (p.clipped) {
    const float l = float(p.clip.left), t = float(p.clip.top), r = float(p.clip.right),
                b = float(p.clip.bottom);
    if (x1 < l || x0 > r || y1 < t || y0 > b) return false;
    const float width = x1 - x0, height = y1 - y0;
    if (x0 < l) u0 = (l - x0) / width, x0 = l;
    if (x1 > r) u1 = 1 - (x1 - r) / width, x1 = r;
    if (y0 < t) v0 = (t - y0) / height, y0 = t;
    if (y1 > b) v1 = 1 - (y1 - b) / height, y1 = b;
  }
  v[0] = {{x0, y0, 0}, colour, {u0, v0}};
  v[1] = {{x1, y0, 0}, colour, {u1, v0}};
  v[2] = {{x0, y1, 0}, colour, {u0, v1}};
  v[3] = {{x1, y1, 0}, colour, {u1, v1}};
  return true;
}

DWORD Colour(const Placement& p) {
  auto c = [](float v) { return DWORD(v >= 1 ? 255 : v <= 0 ? 0 : DWORD(v * 255 + 0.5f)); };
  return c(p.a) << 24 | c(p.r) << 16 | c(p.g) << 8 | c(p.b);
}

// The device, the atlas and the instances, made once for the run.
class ImagesBench {
 public:
  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.CreateDevice(kSize, kSize, "NerimImagesBench")) return false;

    test::PlovArchiveWriter writer;
    writer.Add("ui/atlas.png", test::WritePng(test::QuadrantImage(kSize, kSize, 0xFFFF0000u, 0xFF00FF00u,
                                                                  0xFF0000FFu, 0xFFFFFFFFu)));
    if (!writer.WriteTo(gfx_.dir().file("ui.plv"))) return gfx_.Fail("no archive");
    if (!gfx_.CreatePacks().RegisterPack(gfx_.dir().file("ui.plv").c_str(), "*"))
      return gfx_.Fail("archive refused");
    CResource* atlas = gfx_.CreateResources().GetResourceManager().GetResourcePointer("ui/atlas.png");
    if (!atlas || !atlas->IsType(CGraphicImage::Type())) return gfx_.Fail("no atlas");
    atlas_ = static_cast<CGraphicImage*>(atlas);

    placements_ = Placements();
    for (const Placement& p : placements_) {
      CGraphicImageInstance* instance = CGraphicImageInstance::New();
      instance->SetImagePointer(atlas_);
      instance->SetPosition(p.x, p.y);
      instance->SetScale(p.sx, p.sy);
      instance->SetDiffuseColor(p.r, p.g, p.b, p.a);
      instances_.push_back(instance);
    }
    if (atlas_->IsEmpty()) return gfx_.Fail("atlas did not load");
    return true;
  }

  static ImagesBench* Get() {
    static ImagesBench bench;
    static const bool ready = bench.Open();
    return ready ? &bench : nullptr;
  }

  const std::vector<Placement>& placements() const { return placements_; }
  const std::vector<CGraphicImageInstance*>& instances() const { return instances_; }
  CGraphicImage* atlas() const { return atlas_; }

 private:
  BenchGraphics gfx_;
  CGraphicImage* atlas_ = nullptr;
  std::vector<Placement> placements_;
  std::vector<CGraphicImageInstance*> instances_;
};

// The interface pass's states, set once per frame on both sides.
void Interface() {
  CGraphicBase::SetOrtho2D(kSize, kSize, 1000);
  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  CStateManager::Instance().SetTransform(D3DTS_VIEW, &identity);
  CScreen::Identity();
  CStateManager& state = CStateManager::Instance();
  state.SetRenderState(D3DRS_ZENABLE, FALSE);
  state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
}

void InstancesFrame(const ImagesBench& bench) {
  CScreen::Begin();
  Interface();
  const std::vector<Placement>& placements = bench.placements();
  const std::vector<CGraphicImageInstance*>& instances = bench.instances();
  for (size_t i = 0; i < instances.size(); ++i)
    instances[i]->Render(placements[i].clipped ? &placements[i].clip : nullptr);
  CScreen::End();
  glFinish();
}

class DirectQuads {
 public:
  bool Open(IDirect3DDevice9* device, const ImagesBench& bench) {
    device_ = device;
    for (IDirect3DVertexBuffer9*& buffer : ring_)
      if (FAILED(device->CreateVertexBuffer(4 * sizeof(SPDTVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                            CGraphicBase::PDT_FVF, D3DPOOL_DEFAULT, &buffer, nullptr)))
        return false;
    const float w = float(bench.atlas()->GetWidth()), h = float(bench.atlas()->GetHeight());
    for (const Placement& p : bench.placements()) {
      std::array<SPDTVertex, 4> quad;
      SPDTVertex v[4];
      if (!Quad(p, w, h, Colour(p), v)) continue;
      std::memcpy(quad.data(), v, sizeof v);
      quads_.push_back(quad);
    }
    texture_ = bench.atlas()->GetTextureReference().GetD3DTexture();
    return texture_ != nullptr;
  }
  void Close() {
    for (IDirect3DVertexBuffer9*& buffer : ring_)
      if (buffer) buffer->Release();
  }

  void Frame() {
    CScreen::Begin();
    Interface();
    IDirect3DDevice9* d = device_;
    d->SetTexture(0, texture_);
    d->SetTexture(1, nullptr);
    d->SetFVF(CGraphicBase::PDT_FVF);
    d->SetIndices(CGraphicBase::ms_alpd3dDefIB[CGraphicBase::DEFAULT_IB_FILL_RECT]);
    for (const std::array<SPDTVertex, 4>& quad : quads_) {
      IDirect3DVertexBuffer9* buffer = ring_[next_++ % ring_.size()];
      void* data = nullptr;
      if (FAILED(buffer->Lock(0, sizeof(SPDTVertex) * 4, &data, D3DLOCK_DISCARD))) continue;
      std::memcpy(data, quad.data(), sizeof(SPDTVertex) * 4);
      buffer->Unlock();
      d->SetStreamSource(0, buffer, 0, sizeof(SPDTVertex));
      d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    // Leave the cache's picture of the device true for the instances' next frame.
    d->SetStreamSource(0, nullptr, 0, 0);
    CStateManager::Instance().SetStreamSource(0, nullptr, 0);
    CScreen::End();
    glFinish();
  }

  size_t count() const { return quads_.size(); }

 private:
  IDirect3DDevice9* device_ = nullptr;
  IDirect3DTexture9* texture_ = nullptr;
  std::array<IDirect3DVertexBuffer9*, CGraphicBase::PDT_VERTEXBUFFER_NUM> ring_{};
  std::vector<std::array<SPDTVertex, 4>> quads_;
  size_t next_ = 0;
};

void BM_ImageInstancesVsDirect(benchmark::State& state) {
  ImagesBench* bench = ImagesBench::Get();
  DirectQuads direct;
  if (!bench || !direct.Open(CGraphicBase::ms_lpd3dDevice, *bench)) {
    state.SkipWithError("no graphics device or atlas");
    direct.Close();
    return;
  }
  InstancesFrame(*bench);  // the first frames build the programs
  direct.Frame();
  double instances = 0, raw = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    InstancesFrame(*bench);
    const auto t1 = Clock::now();
    direct.Frame();
    const auto t2 = Clock::now();
    instances += std::chrono::duration<double>(t1 - t0).count();
    raw += std::chrono::duration<double>(t2 - t1).count();
  }
  const double frames = double(state.iterations());
  state.counters["vs_direct"] = raw > 0 ? instances / raw : 0;
  state.counters["instances_us_per_frame"] = 1e6 * instances / frames;
  state.counters["direct_us_per_frame"] = 1e6 * raw / frames;
  state.counters["quads_drawn"] = double(direct.count());
  state.SetLabel(std::string(kDriverLabel) + "; goal: vs_direct <= 1.3");
  direct.Close();
}
BENCHMARK(BM_ImageInstancesVsDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace nerim::bench
