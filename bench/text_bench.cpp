// Cost of text instances and of the glyph atlas, on a 256x256 headless window with the device made
// through CGraphicDevice::Create, fonts from Debian's Liberation Sans (fonts-liberation2) under the
// face name "arial":
//
// BM_TextLinesVsDirect: a frame of 500 lines of 40 characters with colour tags, each line laid out
// again (its text alternates between two variants whose glyphs are already in the atlas) and
// drawn with CGraphicTextInstance::Update and Render. Against it, the same glyph quads, built once,
// submitted directly on the Direct3D 9 device: a texture and one DrawPrimitiveUP per line. Both
// frames end with glFinish. Goal: "vs_direct" (the texts' frame over the direct frame, the median
// over the iterations) at most 2.5; "vs_direct_total" is the ratio of the summed times and
// "texts_ns_per_glyph" the texts' frame per glyph.
//
// BM_FirstUseGlyphs: 2,000 distinct characters rendered into a new atlas (GDI rasterising at twice
// the size, the 4-bit conversion, the page uploads), against the GDI emulation drawing the same
// 2,000 characters with a new font of the same size into a DIB. Reports "atlas_glyphs_per_s",
// "gdi_glyphs_per_s" and their ratio "vs_gdi" (no goal: the figure is reported).
//
// Built on the null GL driver (NERIM_NULL_GL) the figures are the code's own; on Mesa the
// rasteriser's time is in both sides.
#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GraphicFontTexture.h"
#include "GraphicText.h"
#include "GraphicTextInstance.h"
#include "Screen.h"
#include "StateManager.h"
#include "Util.h"
#include "support/BenchGraphics.h"
#include "support/FramePairs.h"
#include "windows.h"

namespace nerim::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSize = 256;
constexpr int kLines = 500;
constexpr int kDistinctGlyphs = 2000;

// 40 visible characters in four runs, two of them coloured; variant 0 and 1 differ in their
// letters and colours.
std::string LineText(int line, int variant) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,";
  uint32_t h = uint32_t(line * 2 + variant) * 2654435761u + 12345u;
  auto run = [&](int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
      h = h * 1103515245u + 12345u;
      out += kAlphabet[(h >> 16) % (sizeof kAlphabet - 1)];
    }
    return out;
  };
  const char* colours[2][2] = {{"|cFFFF8040", "|cFF40FF40"}, {"|cFF4080FF", "|cFFFFFF00"}};
  return colours[variant][0] + run(10) + "|r" + run(10) + colours[variant][1] + run(10) + "|r" + run(10);
}

// The device, the font and the lines, made once for the run.
class TextBench {
 public:
  // The pools and resources go before the device, in the shutdown order.
  ~TextBench() {
    if (font_) font_->Release();
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.InstallFonts() || !gfx_.CreateDevice(kSize, kSize, "NerimTextBench")) return false;

    gfx_.CreatePacks();
    CResource* font = gfx_.CreateResources().GetResourceManager().GetResourcePointer("arial:12.fnt");
    if (!font || !font->IsType(CGraphicText::Type())) return gfx_.Fail("no font kind");
    font_ = static_cast<CGraphicText*>(font);
    font_->AddReference();
    if (font_->IsEmpty()) return gfx_.Fail("font did not load");

    for (int i = 0; i < kLines; ++i) {
      CGraphicTextInstance* text = CGraphicTextInstance::New();
      text->SetTextPointer(font_);
      text->SetColor(0xFFFFFFFF);
      text->SetPosition(float(i % 4 * 60), float(i / 4 % 30 * 8));
      for (int variant = 0; variant < 2; ++variant) {
        texts_[variant].push_back(LineText(i, variant));
        text->SetValue(texts_[variant].back().c_str());
        text->Update();  // the glyphs go into the atlas now
        if (!text->IsUpdated() || text->GetCharacterInfomations().size() != 40) return gfx_.Fail("layout");
      }
      lines_.push_back(text);
    }
    return true;
  }

  static TextBench* Get() {
    static TextBench bench;
    static const bool ready = bench.Open();
    return ready ? &bench : nullptr;
  }

  const std::vector<CGraphicTextInstance*>& lines() const { return lines_; }
  const std::string& text(int variant, size_t line) const { return texts_[variant][line]; }
  CGraphicText* font() const { return font_; }

 private:
  BenchGraphics gfx_;
  CGraphicText* font_ = nullptr;
  std::vector<CGraphicTextInstance*> lines_;
  std::vector<std::string> texts_[2];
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

void TextsFrame(const TextBench& bench, int variant) {
  CScreen::Begin();
  Interface();
  const std::vector<CGraphicTextInstance*>& lines = bench.lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    lines[i]->SetValue(bench.text(variant, i).c_str());
    lines[i]->Update();
    lines[i]->Render();
  }
  CScreen::End();
  glFinish();
}

struct SVertex {
  float x, y, z;
  DWORD color;
  float u, v;
};

// The glyph quads of every line of both variants, as the texts draw them, drawn straight on the
// device.
class DirectGlyphs {
 public:
  bool Open(IDirect3DDevice9* device, TextBench& bench) {
    device_ = device;
    CGraphicFontTexture* atlas = bench.font()->GetFontTexturePointer();
    for (int variant = 0; variant < 2; ++variant) {
      for (size_t i = 0; i < bench.lines().size(); ++i) {
        CGraphicTextInstance* text = bench.lines()[i];
        text->SetValue(bench.text(variant, i).c_str());
        text->Update();
        Line line;
        float x = std::floor(text->GetPosition().x), y = std::floor(text->GetPosition().y + 1.0f);
        const auto& glyphs = text->GetCharacterInfomations();
        for (size_t g = 0; g < glyphs.size(); ++g) {
          const SCharacterInfomation* info = glyphs[g];
          atlas->SelectTexture(DWORD(info->index));
          line.texture = atlas->GetD3DTexture();
          const DWORD c = text->GetColors()[g];
          const float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x0 + info->width, y1 = y0 + info->height;
          const SVertex quad[6] = {
              {x0, y0, 0, c, info->left, info->top},    {x0, y1, 0, c, info->left, info->bottom},
              {x1, y0, 0, c, info->right, info->top},   {x1, y0, 0, c, info->right, info->top},
              {x0, y1, 0, c, info->left, info->bottom}, {x1, y1, 0, c, info->right, info->bottom}};
          line.vertices.insert(line.vertices.end(), quad, quad + 6);
          x += info->advance;
        }
        lines_[variant].push_back(std::move(line));
      }
    }
    return !lines_[0].empty();
  }

  void Frame(int variant) {
    CScreen::Begin();
    Interface();
    IDirect3DDevice9* d = device_;
    d->SetFVF(CGraphicBase::PDT_FVF);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (const Line& line : lines_[variant]) {
      d->SetTexture(0, line.texture);
      d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(line.vertices.size() / 3), line.vertices.data(),
                         sizeof(SVertex));
    }
    // Leave the cache's picture of the device true for the texts' next frame.
    CStateManager& state = CStateManager::Instance();
    d->SetTexture(0, state.GetTexture(0));
    d->SetFVF(state.GetFVF());
    d->SetRenderState(D3DRS_SRCBLEND, state.GetRenderState(D3DRS_SRCBLEND));
    d->SetRenderState(D3DRS_DESTBLEND, state.GetRenderState(D3DRS_DESTBLEND));
    state.SetStreamSource(0, nullptr, 0);
    CScreen::End();
    glFinish();
  }

  size_t glyphs() const {
    size_t n = 0;
    for (const Line& line : lines_[0]) n += line.vertices.size() / 6;
    return n;
  }

 private:
  struct Line {
    IDirect3DBaseTexture9* texture = nullptr;
    std::vector<SVertex> vertices;
  };
  IDirect3DDevice9* device_ = nullptr;
  std::vector<Line> lines_[2];
};

void BM_TextLinesVsDirect(benchmark::State& state) {
  TextBench* bench = TextBench::Get();
  DirectGlyphs direct;
  if (!bench || !direct.Open(CGraphicBase::ms_lpd3dDevice, *bench)) {
    state.SkipWithError("no graphics device or font");
    return;
  }
  TextsFrame(*bench, 0);  // the first frames build the programs
  direct.Frame(0);
  int variant = 1;  // both sides draw the same variant; it alternates between iterations
  const FramePairTimes times = TimeFramePairs(
      state, [&] { TextsFrame(*bench, variant); },
      [&] {
        direct.Frame(variant);
        variant ^= 1;
      });
  const double frames = double(state.iterations());
  state.counters["vs_direct"] = times.median;
  state.counters["vs_direct_total"] = times.Total();
  state.counters["texts_us_per_frame"] = 1e6 * times.first / frames;
  state.counters["direct_us_per_frame"] = 1e6 * times.second / frames;
  state.counters["glyphs_per_frame"] = double(direct.glyphs());
  // Per glyph, the steadier figure of the texts' own cost: the direct frame's cold copy swings with
  // what else the machine's memory is doing.
  state.counters["texts_ns_per_glyph"] =
      1e9 * times.first / frames / double(std::max<size_t>(direct.glyphs(), 1));
  state.SetLabel(std::string(kDriverLabel) + "; goal: vs_direct <= 2.5");
}
BENCHMARK(BM_TextLinesVsDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The GDI emulation's own rate: a new font of the atlas's size draws the same characters into a
// DIB as large as an atlas page.
double GdiFirstUse(const std::vector<wchar_t>& characters) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1024, -1024, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  SelectObject(dc, bitmap);
  LOGFONTA logFont{};
  logFont.lfHeight = 24;
  logFont.lfWeight = FW_NORMAL;
  logFont.lfQuality = ANTIALIASED_QUALITY;
  std::strcpy(logFont.lfFaceName, "arial");
  const auto t0 = Clock::now();
  HFONT font = CreateFontIndirectA(&logFont);
  HGDIOBJ previous = SelectObject(dc, font);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(0, 0, 0));
  int x = 0, y = 0;
  for (wchar_t c : characters) {
    SIZE size{};
    GetTextExtentPoint32W(dc, &c, 1, &size);
    if (x + size.cx + 2 >= 1024) x = 0, y = (y + 30) % 990;
    TextOutW(dc, x, y, &c, 1);
    x += size.cx + 2;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  SelectObject(dc, previous);
  DeleteObject(font);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return seconds;
}

double AtlasFirstUse(const std::vector<wchar_t>& characters) {
  const auto t0 = Clock::now();
  CGraphicFontTexture atlas;
  if (!atlas.Create("arial", 12, false)) return -1;
  for (wchar_t c : characters) atlas.GetCharacterInfomation(1252, c);
  atlas.UpdateTexture();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_FirstUseGlyphs(benchmark::State& state) {
  if (!TextBench::Get()) {
    state.SkipWithError("no graphics device or font");
    return;
  }
  std::vector<wchar_t> characters;
  for (int i = 0; i < kDistinctGlyphs; ++i) characters.push_back(wchar_t(0x21 + i));
  double atlas = 0, gdi = 0;
  for (auto _ : state) {
    const double a = AtlasFirstUse(characters);
    if (a < 0) {
      state.SkipWithError("atlas not made");
      return;
    }
    atlas += a;
    gdi += GdiFirstUse(characters);
  }
  const double runs = double(state.iterations());
  const double atlasRate = atlas > 0 ? runs * kDistinctGlyphs / atlas : 0;
  const double gdiRate = gdi > 0 ? runs * kDistinctGlyphs / gdi : 0;
  state.counters["atlas_glyphs_per_s"] = atlasRate;
  state.counters["gdi_glyphs_per_s"] = gdiRate;
  state.counters["vs_gdi"] = gdiRate > 0 ? atlasRate / gdiRate : 0;
  state.SetLabel(kDriverLabel);
}
BENCHMARK(BM_FirstUseGlyphs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace nerim::bench
