// Draws the updater screen's two bundle images at build time, our own art made of gradients and
// shapes: "updater_background" (JPEG, a dusk over ridges with embers) and "updater_logo" (PNG
// with alpha, an emblem and the name in block letters). Writes them as a C++ source holding the
// encoded bytes, which the host's bundle serves.
//
//   nerim_updater_art <output.cpp>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
  double r, g, b;
};

Rgb Mix(const Rgb& a, const Rgb& b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint8_t Byte(double v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// A small deterministic generator: the same images on every build.
struct Random {
  uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / 16777216.0;
  }
};

// ---- Background ------------------------------------------------------------------------------

constexpr int kBackgroundW = 640, kBackgroundH = 360;

// Height of a ridge line at x (0..1), as a share of the image height from the top.
double Ridge(double x, double base, double seed) {
  return base + 0.06 * std::sin(x * 5.1 + seed) + 0.035 * std::sin(x * 11.7 + seed * 2.3) +
         0.015 * std::sin(x * 29.3 + seed * 4.1);
}

std::vector<uint8_t> DrawBackground() {
  const Rgb skyTop{30, 18, 20}, skyLow{92, 46, 26}, glow{222, 132, 58};
  const Rgb farRidge{42, 24, 22}, nearRidge{20, 12, 12}, ground{12, 8, 8};
  std::vector<uint8_t> pixels(static_cast<size_t>(kBackgroundW) * kBackgroundH * 3);
  for (int y = 0; y < kBackgroundH; ++y) {
    for (int x = 0; x < kBackgroundW; ++x) {
      const double u = (x + 0.5) / kBackgroundW, v = (y + 0.5) / kBackgroundH;
      Rgb c = Mix(skyTop, skyLow, std::pow(v / 0.75, 1.6));
      // The last light low over the ridges, a little left of the middle.
      const double dx = (u - 0.38) * 1.6, dy = (v - 0.66) * 2.4;
      c = Mix(c, glow, 0.55 * std::exp(-(dx * dx + dy * dy) * 3.0));
      if (v > Ridge(u, 0.58, 1.3)) c = Mix(farRidge, skyLow, 0.18 * std::exp(-(v - 0.58) * 6));
      if (v > Ridge(u, 0.70, 4.7)) c = Mix(nearRidge, ground, (v - 0.70) / 0.30);
      // A soft darkening towards the edges keeps the panel readable.
      const double ex = u - 0.5, ey = v - 0.5;
      const double vignette = 1.0 - 0.45 * std::min(1.0, (ex * ex + ey * ey) * 2.2);
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kBackgroundW + x) * 3];
      p[0] = Byte(c.r * vignette);
      p[1] = Byte(c.g * vignette);
      p[2] = Byte(c.b * vignette);
    }
  }
  // Embers drifting up from the ridges.
  Random random{20240611u};
  for (int i = 0; i < 90; ++i) {
    const double cx = random.next() * kBackgroundW, cy = (0.25 + random.next() * 0.5) * kBackgroundH;
    const double radius = 0.8 + random.next() * 1.6, strength = 0.35 + random.next() * 0.6;
    for (int y = static_cast<int>(cy - 4); y <= static_cast<int>(cy + 4); ++y) {
      for (int x = static_cast<int>(cx - 4); x <= static_cast<int>(cx + 4); ++x) {
        if (x < 0 || y < 0 || x >= kBackgroundW || y >= kBackgroundH) continue;
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / radius;
        const double a = strength * std::exp(-d * d);
        uint8_t* p = &pixels[(static_cast<size_t>(y) * kBackgroundW + x) * 3];
        p[0] = Byte(p[0] + (255 - p[0]) * a);
        p[1] = Byte(p[1] + (190 - p[1]) * a * 0.8);
        p[2] = Byte(p[2] + (90 - p[2]) * a * 0.5);
      }
    }
  }
  return pixels;
}

// ---- Logo ------------------------------------------------------------------------------------

constexpr int kLogoW = 584, kLogoH = 140;
constexpr int kSamples = 4;  // per axis: edges are averaged over 16 samples

// Block letters, 5 by 7 cells, of the game's name.
struct Glyph {
  char letter;
  const char* rows[7];
};
const Glyph kGlyphs[] = {
    {'K', {"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"}},
    {'O', {".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."}},
    {'R', {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"}},
    {'I', {"XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "XXXXX"}},
    {'N', {"X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X", "X...X"}},
    {'D', {"XXXX.", "X...X", "X...X", "X...X", "X...X", "X...X", "XXXX."}},
    {'A', {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"}},
    {'L', {"X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"}},
};

const Glyph* Find(char letter) {
  for (const Glyph& g : kGlyphs)
    if (g.letter == letter) return &g;
  return nullptr;
}

// What covers one point of the logo: 0 nothing, 1 rim, 2 face.
int Shape(double x, double y) {
  // The emblem: a diamond with a rim, and a smaller diamond cut into its face.
  const double ex = 70, ey = 70;
  const double d = std::fabs(x - ex) + std::fabs(y - ey);
  if (d <= 50) {
    if (d >= 43) return 1;
    if (d <= 18 && d >= 13) return 1;
    return 2;
  }
  // The name, each cell a square with a rim around the letter.
  const char* const name = "KORRINDAL";
  const double cell = 8, gap = 8.5, left = 140, top = 70 - 3.5 * cell;
  const double letterW = 5 * cell + gap;
  const int index = static_cast<int>(std::floor((x - left) / letterW));
  int found = 0;
  for (int i = std::max(index - 1, 0); i <= index + 1 && name[i] != 0 && i < 9; ++i) {
    const Glyph* g = Find(name[i]);
    if (!g) continue;
    const double lx = x - (left + i * letterW), ly = y - top;
    for (int row = 0; row < 7; ++row) {
      for (int col = 0; col < 5; ++col) {
        if (g->rows[row][col] != 'X') continue;
        const double x0 = col * cell, y0 = row * cell;
        const double inside = std::min(std::min(lx - x0, x0 + cell - lx), std::min(ly - y0, y0 + cell - ly));
        if (inside >= 0) return 2;
        if (inside >= -2.2) found = 1;
      }
    }
  }
  return found;
}

std::vector<uint8_t> DrawLogo() {
  const Rgb faceTop{255, 226, 150}, faceBottom{186, 112, 34}, rim{52, 28, 14};
  std::vector<uint8_t> pixels(static_cast<size_t>(kLogoW) * kLogoH * 4);
  for (int y = 0; y < kLogoH; ++y) {
    for (int x = 0; x < kLogoW; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
          const int shape = Shape(px, py);
          if (shape == 0) continue;
          const Rgb c = shape == 2 ? Mix(faceTop, faceBottom, (py - 20) / 100) : rim;
          r += c.r;
          g += c.g;
          b += c.b;
          a += 1;
        }
      }
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kLogoW + x) * 4];
      if (a > 0) {
        p[0] = Byte(r / a);
        p[1] = Byte(g / a);
        p[2] = Byte(b / a);
      }
      p[3] = Byte(255 * a / (kSamples * kSamples));
    }
  }
  return pixels;
}

// ---- Output ----------------------------------------------------------------------------------

void Collect(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

void Emit(FILE* out, const char* symbol, const std::vector<uint8_t>& bytes) {
  std::fprintf(out, "extern const unsigned char %s[] = {", symbol);
  for (size_t i = 0; i < bytes.size(); ++i) std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", bytes[i]);
  std::fprintf(out, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s SAIDA.cpp\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> jpeg, png;
  const std::vector<uint8_t> background = DrawBackground();
  const std::vector<uint8_t> logo = DrawLogo();
  if (!stbi_write_jpg_to_func(Collect, &jpeg, kBackgroundW, kBackgroundH, 3, background.data(), 88) ||
      !stbi_write_png_to_func(Collect, &png, kLogoW, kLogoH, 4, logo.data(), kLogoW * 4)) {
    std::fprintf(stderr, "updater art: encoding failed\n");
    return 1;
  }
  const std::string path = argv[1];
  const std::string temporary = path + ".tmp";
  FILE* out = std::fopen(temporary.c_str(), "w");
  if (!out) {
    std::perror(temporary.c_str());
    return 1;
  }
  std::fprintf(out, "// Made by nerim_updater_art at build time; not edited by hand.\n");
  std::fprintf(out, "#include <cstddef>\n\nnamespace nerim::host {\n\n");
  Emit(out, "kUpdaterBackgroundJpg", jpeg);
  Emit(out, "kUpdaterLogoPng", png);
  std::fprintf(out, "extern const size_t kUpdaterBackgroundJpgSize = sizeof kUpdaterBackgroundJpg;\n");
  std::fprintf(out, "extern const size_t kUpdaterLogoPngSize = sizeof kUpdaterLogoPng;\n");
  std::fprintf(out, "\n}  // namespace nerim::host\n");
  const bool ok = std::fclose(out) == 0;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    std::remove(temporary.c_str());
    return 1;
  }
  return 0;
}
