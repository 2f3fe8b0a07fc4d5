// The frame the Direct3D benchmarks draw, in plain numbers: both sides of d3d9_front_bench and the
// device side of d3d_draw_bench. The Direct3D 8 and 9 headers cannot share a source file, so the
// Direct3D 8 frame lives in d3d9_front_bench_direct.cpp.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace nerim::bench {

constexpr int kDraws = 2000;
constexpr int kSize = 16;
constexpr uint32_t kFvf = 0x002 | 0x040 | 0x100;  // XYZ, DIFFUSE, TEX1

struct Vertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};

// Per draw a world matrix and a small quad; the texture changes every 4th draw, blending every 8th.
struct FrameData {
  std::array<std::array<float, 16>, 16> worlds;
  std::array<std::array<Vertex, 4>, 16> quads;
  FrameData() {
    for (int i = 0; i < 16; ++i) {
      const float a = 0.1f * i, c = std::cos(a), s = std::sin(a);
      worlds[i] = {c * 0.5f, s * 0.5f, 0, 0, -s * 0.5f,        c * 0.5f, 0, 0,
                   0,        0,        1, 0, 0.05f * i - 0.4f, 0.3f,     0, 1};
      const uint32_t colour = 0xFF000000u | (0x10u * i) << 16 | 0x80u << 8 | (0xF0u - 0x08u * i);
      quads[i] = {{{-0.1f, 0.1f, 0.5f, colour, 0, 0},
                   {0.1f, 0.1f, 0.5f, colour, 1, 0},
                   {-0.1f, -0.1f, 0.5f, colour, 0, 1},
                   {0.1f, -0.1f, 0.5f, colour, 1, 1}}};
    }
  }
};

// Texel (x, y) of texture i of 4 (8x8, A8R8G8B8).
inline uint32_t Texel(int i, int x, int y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 30 + i * 10) << 16 | static_cast<uint32_t>(y * 30) << 8;
}

// The frame on the one Direct3D 8 device (zd3d::g_device), with textures of its own. Steady: the
// same draws without the state changes between them.
bool DirectOpen();
void DirectFrame(const FrameData& frame, bool steady = false);
void DirectClose();

}  // namespace nerim::bench
