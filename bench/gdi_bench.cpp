// A 64-character line measured and drawn with warm glyph caches, the way the engine's text bar
// and font texture use GDI every frame. Each iteration also renders the same 64 glyphs with
// FreeType alone (load and render, which is what the glyph cache saves); the reported time is
// ours alone (manual time), "glyphs/s" is our rate and "vs_freetype" our time over FreeType's.
// Goal: vs_freetype at most 1.5.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "TempDir.h"
#include "windows.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
constexpr int kPixels = 16;
const std::wstring kLine = L"The quick brown fox jumps over the lazy dog. Ağaç ışık ÇĞİÖŞÜ 01";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_GdiMeasureAndDrawLine(benchmark::State& state) {
  if (kLine.size() != 64) {
    state.SkipWithError("the line must hold 64 characters");
    return;
  }
  nerim::test::TempDir data;
  std::filesystem::create_directories(data.file("fonts"));
  std::filesystem::copy_file(kFontFile, data.file("fonts/arial.ttf"));
  ZibarGdi_SetFontDirectory(data.file("fonts").c_str());

  LOGFONTA logFont{};
  logFont.lfHeight = -kPixels;
  logFont.lfWeight = FW_NORMAL;
  std::snprintf(logFont.lfFaceName, sizeof(logFont.lfFaceName), "Arial");
  HFONT font = CreateFontIndirectA(&logFont);
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = 640;
  info.bmiHeader.biHeight = -24;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFontFile, 0, &face) != 0) {
    state.SkipWithError("FreeType cannot open the font");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, kPixels);

  const int count = static_cast<int>(kLine.size());
  SIZE size{};
  GetTextExtentPoint32W(dc, kLine.c_str(), count, &size);  // warms the glyph cache
  TextOutW(dc, 0, 0, kLine.c_str(), count);
  if (size.cx <= 0) state.SkipWithError("the font was not found");

  double ours = 0;
  double freetype = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    GetTextExtentPoint32W(dc, kLine.c_str(), count, &size);
    TextOutW(dc, 0, 0, kLine.c_str(), count);
    benchmark::DoNotOptimize(size);
    const auto t1 = Clock::now();
    for (wchar_t c : kLine) {
      if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_NO_BITMAP) == 0)
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
    const auto t2 = Clock::now();
    ours += Seconds(t1 - t0);
    freetype += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  state.counters["glyphs/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);
  state.counters["vs_freetype"] = freetype > 0 ? ours / freetype : 0;

  FT_Done_Face(face);
  FT_Done_FreeType(library);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ZibarGdi_SetFontDirectory(nullptr);
}
BENCHMARK(BM_GdiMeasureAndDrawLine)->UseManualTime();

}  // namespace
