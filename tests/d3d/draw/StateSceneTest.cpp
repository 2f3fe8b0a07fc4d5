// Drawing states the graphics core relies on, drawn through the Direct3D 8 device into small
// targets, read back and compared with the Direct3D formulas computed here: stencil test and
// operations, depth bias, colour-write mask, texture-coordinate transforms, generated texture
// coordinates, spot lights, specular towards a viewer at infinity, material colours from vertex
// colours. The stream modes are SceneTest's concern; these scenes run on the default ring.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "DrawFixture.h"

namespace nerim::test::draw {
namespace {

constexpr int kS = 32;
using StateSceneTest = DrawTest;

// A pre-transformed rectangle covering pixels [x0, x1) x [y0, y1) at depth z.
std::array<TLVertex, 4> PixelRect(int x0, int y0, int x1, int y1, uint32_t colour, float z = 0.5f) {
  auto quad = TLQuad(x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, colour, colour, colour, colour);
  for (TLVertex& v : quad) v.z = z;
  return quad;
}

void DrawRect(zd3d::Device* dev, const std::array<TLVertex, 4>& quad) {
  dev->SetVertexShader(kFvfTL);
  dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
}

// a FUNC b, D3DCMPFUNC.
bool Compare(DWORD func, float a, float b) {
  switch (func) {
    case D3DCMP_NEVER:
      return false;
    case D3DCMP_LESS:
      return a < b;
    case D3DCMP_EQUAL:
      return a == b;
    case D3DCMP_LESSEQUAL:
      return a <= b;
    case D3DCMP_GREATER:
      return a > b;
    case D3DCMP_NOTEQUAL:
      return a != b;
    case D3DCMP_GREATEREQUAL:
      return a >= b;
    default:
      return true;
  }
}

uint8_t StencilOp(DWORD op, uint8_t s, uint8_t ref) {
  switch (op) {
    case D3DSTENCILOP_ZERO:
      return 0;
    case D3DSTENCILOP_REPLACE:
      return ref;
    case D3DSTENCILOP_INCRSAT:
      return s == 255 ? 255 : s + 1;
    case D3DSTENCILOP_DECRSAT:
      return s == 0 ? 0 : s - 1;
    case D3DSTENCILOP_INVERT:
      return static_cast<uint8_t>(~s);
    case D3DSTENCILOP_INCR:
      return static_cast<uint8_t>(s + 1);
    case D3DSTENCILOP_DECR:
      return static_cast<uint8_t>(s - 1);
    default:
      return s;
  }
}

// Triangle-list indices of an (n + 1) x (n + 1) vertex grid, rows first.
std::vector<uint16_t> GridIndices(int n) {
  std::vector<uint16_t> indices;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const auto at = [n](int x, int y) { return static_cast<uint16_t>(y * (n + 1) + x); };
      for (uint16_t k : {at(i, j), at(i + 1, j), at(i, j + 1), at(i, j + 1), at(i + 1, j), at(i + 1, j + 1)})
        indices.push_back(k);
    }
  }
  return indices;
}

void AddTriangles(RefRaster* ref, const std::vector<Screen>& s, const std::vector<RefRaster::Attr>& a,
                  const std::vector<uint16_t>& indices) {
  for (size_t t = 0; t + 2 < indices.size(); t += 3)
    ref->Add(s[indices[t]], a[indices[t]], s[indices[t + 1]], a[indices[t + 1]], s[indices[t + 2]],
             a[indices[t + 2]]);
}

void SetTransforms(zd3d::Device* dev, const M4& world, const M4& view, const M4& projection) {
  const D3DMATRIX w = ToD3D(world), v = ToD3D(view), p = ToD3D(projection);
  dev->SetTransform(D3DTS_WORLD, &w);
  dev->SetTransform(D3DTS_VIEW, &v);
  dev->SetTransform(D3DTS_PROJECTION, &p);
}

// A coordinate that lands this close to a texel boundary may fall on either side of it.
bool NearTexelEdge(float coordinate, int texels) {
  const float t = coordinate * texels;
  return std::fabs(t - std::round(t)) < 0.05f;
}
// Texel index of a wrapped coordinate.
int Wrap(float coordinate, int texels) {
  const float f = coordinate - std::floor(coordinate);
  return std::min(static_cast<int>(f * texels), texels - 1);
}

// ---- stencil ----------------------------------------------------------------------------------

// A sequence of rectangles through every comparison and operation (fail, depth-fail and pass
// paths, read and write masks, wrapping and saturating counts), simulated on the CPU. The
// stencil values are then made visible: one pass per value the CPU expects, drawing only where
// the stencil equals it.
TEST_P(StateSceneTest, StencilTestAndOperations) {
  Open(kS, kS, kS, kS);
  struct Draw {
    int x0, y0, x1, y1;
    float z;
    bool depth;
    DWORD func, ref, mask, writeMask, fail, zfail, pass;
  };
  const Draw draws[] = {
      {0, 0, 20, 20, 0.5f, true, D3DCMP_ALWAYS, 3, 0xFF, 0xFF, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_REPLACE},
      // Behind the first where they overlap: the depth-fail path, wrapping down.
      {10, 10, 30, 30, 0.7f, true, D3DCMP_ALWAYS, 0, 0xFF, 0xFF, D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR,
       D3DSTENCILOP_INCRSAT},
      {5, 5, 25, 15, 0.5f, false, D3DCMP_LESS, 1, 0xFF, 0x0F, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_INVERT},
      {0, 20, 32, 32, 0.5f, false, D3DCMP_NOTEQUAL, 0, 0x0F, 0xFF, D3DSTENCILOP_INCRSAT, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_INCR},
      {20, 0, 32, 10, 0.5f, false, D3DCMP_GREATER, 200, 0xFF, 0xFF, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_DECRSAT},
      {26, 12, 32, 20, 0.5f, false, D3DCMP_EQUAL, 1, 0x01, 0xF0, D3DSTENCILOP_INVERT, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_ZERO},
      {0, 0, 6, 6, 0.5f, false, D3DCMP_LESSEQUAL, 3, 0xFF, 0xFF, D3DSTENCILOP_ZERO, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_INCR},
      {14, 0, 20, 4, 0.5f, false, D3DCMP_GREATEREQUAL, 4, 0xFF, 0xFF, D3DSTENCILOP_ZERO, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_REPLACE},
      {0, 26, 8, 32, 0.5f, false, D3DCMP_NEVER, 0, 0xFF, 0xFF, D3DSTENCILOP_INCRSAT, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_ZERO},
      // Counting past either end: 0 wraps to 255 and back, 255 saturates.
      {20, 10, 25, 20, 0.5f, false, D3DCMP_ALWAYS, 0, 0xFF, 0xFF, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_DECR},
      {20, 10, 23, 20, 0.5f, false, D3DCMP_ALWAYS, 0, 0xFF, 0xFF, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_INCR},
      {24, 10, 25, 15, 0.5f, false, D3DCMP_ALWAYS, 0, 0xFF, 0xFF, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_INCRSAT},
      // The read mask decides: 13 & 5 equals 5, 12 & 5 does not.
      {5, 5, 20, 15, 0.5f, false, D3DCMP_EQUAL, 5, 0x05, 0xFF, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP,
       D3DSTENCILOP_REPLACE},
  };

  std::array<uint8_t, kS * kS> stencil{};
  std::array<float, kS * kS> depth;
  depth.fill(1.0f);
  for (const Draw& d : draws) {
    for (int y = d.y0; y < d.y1; ++y) {
      for (int x = d.x0; x < d.x1; ++x) {
        uint8_t& s = stencil[y * kS + x];
        DWORD op = d.pass;
        if (!Compare(d.func, static_cast<float>(d.ref & d.mask), static_cast<float>(s & d.mask))) {
          op = d.fail;
        } else if (d.depth && !Compare(D3DCMP_LESSEQUAL, d.z, depth[y * kS + x])) {
          op = d.zfail;
        } else if (d.depth) {
          depth[y * kS + x] = d.z;
        }
        const uint8_t next = StencilOp(op, s, static_cast<uint8_t>(d.ref));
        s = static_cast<uint8_t>((s & ~d.writeMask) | (next & d.writeMask));
      }
    }
  }
  const std::set<uint8_t> values(stencil.begin(), stencil.end());
  ASSERT_GE(values.size(), 9u) << "the sequence should leave many different values";
  ASSERT_EQ(values.count(255), 1u);
  const auto palette = [](uint8_t v) { return 0xFF000000u | uint32_t{v} << 16 | uint32_t{255u - v} << 8; };

  std::vector<uint8_t> pixels;
  game_->Run([&] {
    PlainState();
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    dev_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    for (const Draw& d : draws) {
      dev_->SetRenderState(D3DRS_ZENABLE, d.depth);
      dev_->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
      dev_->SetRenderState(D3DRS_STENCILFUNC, d.func);
      dev_->SetRenderState(D3DRS_STENCILREF, d.ref);
      dev_->SetRenderState(D3DRS_STENCILMASK, d.mask);
      dev_->SetRenderState(D3DRS_STENCILWRITEMASK, d.writeMask);
      dev_->SetRenderState(D3DRS_STENCILFAIL, d.fail);
      dev_->SetRenderState(D3DRS_STENCILZFAIL, d.zfail);
      dev_->SetRenderState(D3DRS_STENCILPASS, d.pass);
      DrawRect(dev_, PixelRect(d.x0, d.y0, d.x1, d.y1, 0xFF808080, d.z));
    }
    // The clear leaves the stencil alone; every pixel then gets the colour of its value.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev_->SetRenderState(D3DRS_STENCILMASK, 0xFF);
    dev_->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFF);
    dev_->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    dev_->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    for (uint8_t v : values) {
      dev_->SetRenderState(D3DRS_STENCILREF, v);
      DrawRect(dev_, PixelRect(0, 0, kS, kS, palette(v)));
    }
    EXPECT_TRUE(dev_->hasStencil);
    pixels = ReadBack();
  });
  for (int y = 0; y < kS; ++y) {
    for (int x = 0; x < kS; ++x) {
      const uint8_t v = stencil[y * kS + x];
      EXPECT_TRUE(Near(PixelAt(pixels, kS, x, y), {v, 255 - v, 0, 255}, 0))
          << x << "," << y << " stencil " << +v;
    }
  }
}

// ---- depth bias -------------------------------------------------------------------------------

// D3DRS_ZBIAS pulls a polygon towards the viewer by that many steps of the depth buffer: a
// coplanar decal wins with a bias of 1; one 8 steps behind loses with 4 and wins with 12; with the
// bias back at 0 a coplanar polygon loses again.
TEST_P(StateSceneTest, DepthBias) {
  Open(kS, kS, kS, kS);
  const float step = 1.0f / (1 << 24);  // one step of the 24-bit depth buffer
  struct Decal {
    int x0, y0, x1, y1;
    float z;
    DWORD bias;
    bool wins;
  };
  const Decal decals[] = {{10, 0, 20, 32, 0.5f, 1, true},
                          {20, 0, 32, 16, 0.5f + 8 * step, 4, false},
                          {20, 16, 32, 32, 0.5f + 8 * step, 12, true},
                          {0, 0, 10, 32, 0.5f, 0, false}};
  std::vector<uint8_t> pixels;
  game_->Run([&] {
    PlainState();
    dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DrawRect(dev_, PixelRect(0, 0, kS, kS, 0xFFFF0000, 0.5f));
    for (const Decal& d : decals) {
      dev_->SetRenderState(D3DRS_ZBIAS, d.bias);
      DrawRect(dev_, PixelRect(d.x0, d.y0, d.x1, d.y1, 0xFF00FF00, d.z));
    }
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    pixels = ReadBack();
  });
  for (const Decal& d : decals) {
    for (int y = d.y0; y < d.y1; y += 3) {
      for (int x = d.x0; x < d.x1; x += 3) {
        EXPECT_TRUE(Near(PixelAt(pixels, kS, x, y), d.wins ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255}, 0))
            << x << "," << y << " bias " << d.bias;
      }
    }
  }
}

// ---- colour-write mask ------------------------------------------------------------------------

// On a target with alpha each channel, alpha included, is written only when enabled; a clear
// writes every channel whatever the mask; on the back buffer (no alpha) only the enabled colour
// channels change.
TEST_P(StateSceneTest, ColourWriteMask) {
  Open(kS, kS, kS, kS);
  constexpr int kRt = 16;
  struct Step {
    bool clear;
    int x0, y0, x1, y1;
    uint32_t colour;
    DWORD mask;
  };
  const Step steps[] = {
      {true, 0, 0, kRt, kRt, 0x80204060, 0xF},
      {false, 0, 0, 8, kRt, 0xFFFFFFFF, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE},
      {true, 8, 8, kRt, kRt, 0x10305070, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE},
      // The mask is back after the clear, though its state did not change.
      {false, 8, 0, kRt, kRt, 0xFF000000, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_BLUE},
      {false, 0, 0, kRt, 8, 0x00000000, D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_ALPHA},
      {false, 0, 0, kRt, kRt, 0xFFFFFFFF, 0},
  };
  // ARGB as written into RGBA bytes, channel by channel.
  std::vector<Rgba> want(kRt * kRt);
  for (const Step& st : steps) {
    const C4 c = FromD3D(st.colour);
    const Rgba bytes = ToBytes(c);
    for (int y = st.y0; y < st.y1; ++y)
      for (int x = st.x0; x < st.x1; ++x)
        for (int ch = 0; ch < 4; ++ch)
          if (st.clear || (st.mask & (1u << ch))) want[y * kRt + x][ch] = bytes[ch];
  }

  std::vector<uint8_t> target, back, window;
  game_->Run([&] {
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* surface = nullptr;
    RenderToNewTexture(kRt, kRt, &texture, &surface);
    PlainState();
    for (const Step& st : steps) {
      dev_->SetRenderState(D3DRS_COLORWRITEENABLE, st.mask);
      if (st.clear) {
        const D3DRECT rect = {st.x0, st.y0, st.x1, st.y1};
        dev_->Clear(1, &rect, D3DCLEAR_TARGET, st.colour, 1.0f, 0);
      } else {
        DrawRect(dev_, PixelRect(st.x0, st.y0, st.x1, st.y1, st.colour));
      }
    }
    target = ReadTexture(texture, kRt, kRt);

    RenderToBackBuffer();
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF402010, 1.0f, 0);
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_ALPHA);
    DrawRect(dev_, PixelRect(0, 0, 16, kS, 0x00FFFFFF));
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_ALPHA);
    DrawRect(dev_, PixelRect(16, 0, kS, kS, 0xFFFFFFFF));
    back = ReadBack();
    window = ReadWindow();
    surface->Release();
    texture->Release();
  });
  for (int y = 0; y < kRt; ++y)
    for (int x = 0; x < kRt; ++x)
      EXPECT_TRUE(Near(PixelAt(target, kRt, x, y), want[y * kRt + x], 0, true)) << x << "," << y;
  for (int y = 0; y < kS; y += 5) {
    EXPECT_TRUE(Near(PixelAt(back, kS, 7, y), {0x40, 0xFF, 0x10, 255}, 0)) << y;
    EXPECT_TRUE(Near(PixelAt(back, kS, 23, y), {0x40, 0x20, 0x10, 255}, 0)) << y;
    // The window's own alpha (where it has one) stays opaque: the back buffer has no alpha.
    EXPECT_EQ(PixelAt(window, kS, 7, y)[3], 255) << y;
  }
}

// ---- texture-coordinate transforms --------------------------------------------------------------

// Each stage's coordinates go through its own texture matrix. Two-component coordinates enter as
// (u, v, 1, 0), so the matrix's third row moves them; with D3DTTFF_PROJECTED the third output
// component divides them per pixel. Stage 0 (red and green of texture A) scales and scrolls;
// stage 1 adds texture B's blue through a matrix of its own, plain on the left half and projected
// on the right.
TEST_P(StateSceneTest, TextureCoordinateTransforms) {
  Open(kS, kS, kS, kS);
  constexpr int kT = 4;
  auto texelA = [](int i, int j) -> uint32_t {
    return 0xFF000000u | static_cast<uint32_t>(40 + 60 * i) << 16 | static_cast<uint32_t>(30 + 60 * j) << 8;
  };
  auto texelB = [](int i, int j) -> uint32_t {
    return 0xFF000000u | static_cast<uint32_t>(8 + 15 * (i + kT * j));
  };
  const M4 stage0 = {2, 0, 0, 0, 0, 1.5f, 0, 0, 0.25f, -0.125f, 1, 0, 0, 0, 0, 1};
  const M4 stage1Plain = {-1, 0, 0, 0, 0, 3, 0, 0, 0.1f, 0.2f, 1, 0, 0, 0, 0, 1};
  const M4 stage1Projected = {1, 0, 0.5f, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::vector<uint8_t> pixels;
  game_->Run([&] {
    IDirect3DTexture8* a = MakePatternTexture(kT, kT, texelA);
    IDirect3DTexture8* b = MakePatternTexture(kT, kT, texelB);
    PlainState();
    dev_->SetTexture(0, a);
    dev_->SetTexture(1, b);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    dev_->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    const D3DMATRIX m0 = ToD3D(stage0), m1 = ToD3D(stage1Plain), m1p = ToD3D(stage1Projected);
    dev_->SetTransform(D3DTS_TEXTURE0, &m0);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);

    dev_->SetTransform(D3DTS_TEXTURE1, &m1);
    dev_->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    const auto left = TLQuad(-0.5f, -0.5f, 15.5f, kS - 0.5f, 0, 0, 0, 0);
    dev_->SetVertexShader(kFvfTL);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, left.data(), sizeof(TLVertex));

    dev_->SetTransform(D3DTS_TEXTURE1, &m1p);
    dev_->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    const auto right = TLQuad(15.5f, -0.5f, kS - 0.5f, kS - 0.5f, 0, 0, 0, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, right.data(), sizeof(TLVertex));
    EXPECT_EQ(dev_->curKey.stage[1].projected, 1);
    pixels = ReadBack();

    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    a->Release();
    b->Release();
  });
  // (u, v, 1, 0) through a row-major matrix; the third output component divides when projected.
  auto apply = [](const M4& m, float u, float v, bool projected) {
    float x = u * m[0] + v * m[4] + m[8], y = u * m[1] + v * m[5] + m[9];
    if (projected) {
      const float w = u * m[2] + v * m[6] + m[10];
      x /= w, y /= w;
    }
    return std::array<float, 2>{x, y};
  };
  int judged = 0;
  for (int y = 0; y < kS; ++y) {
    for (int x = 0; x < kS; ++x) {
      const bool rightHalf = x >= 16;
      const float u = (x - (rightHalf ? 16 : 0) + 0.5f) / 16.0f, v = (y + 0.5f) / kS;
      const auto c0 = apply(stage0, u, v, false);
      const auto c1 = apply(rightHalf ? stage1Projected : stage1Plain, u, v, rightHalf);
      if (NearTexelEdge(c0[0], kT) || NearTexelEdge(c0[1], kT) || NearTexelEdge(c1[0], kT) ||
          NearTexelEdge(c1[1], kT))
        continue;
      ++judged;
      const C4 ta = FromD3D(texelA(Wrap(c0[0], kT), Wrap(c0[1], kT)));
      const C4 tb = FromD3D(texelB(Wrap(c1[0], kT), Wrap(c1[1], kT)));
      EXPECT_TRUE(Near(PixelAt(pixels, kS, x, y), ToBytes({ta.r, ta.g, tb.b, 1}), 1)) << x << "," << y;
    }
  }
  EXPECT_GT(judged, kS * kS / 2);
}

// ---- generated texture coordinates --------------------------------------------------------------

// Camera-space normal, position and reflection vector as texture coordinates of an unlit quad with
// tilted normals under a rotated world, each through a texture matrix (generated coordinates enter
// as (x, y, z, 1)). The texture's texels name their own column and row, so the colour read back
// tells which texel each pixel sampled.
TEST_P(StateSceneTest, GeneratedTextureCoordinates) {
  Open(kS, kS, kS, kS);
  constexpr int kT = 8;
  auto texel = [](int i, int j) -> uint32_t {
    return 0xFF000000u | static_cast<uint32_t>(16 + 32 * i) << 16 | static_cast<uint32_t>(16 + 32 * j) << 8;
  };
  const M4 world = Mul(RotY(0.4f), Translate(0.1f, 0, 0));
  const M4 view = Translate(0, 0, 4);
  const M4 projection = Scale(0.5f, 0.5f, 0.1f);
  const V3 normals[4] = {Normalize({-0.5f, 0.4f, -1}), Normalize({0.6f, 0.3f, -1}),
                         Normalize({-0.3f, -0.6f, -1}), Normalize({0.4f, -0.5f, -1})};
  NormalVertex quad[4] = {{-1.8f, 1.8f, 0, 0, 0, 0},
                          {1.8f, 1.8f, 0, 0, 0, 0},
                          {-1.8f, -1.8f, 0, 0, 0, 0},
                          {1.8f, -1.8f, 0, 0, 0, 0}};
  for (int i = 0; i < 4; ++i) quad[i].nx = normals[i].x, quad[i].ny = normals[i].y, quad[i].nz = normals[i].z;
  struct Mode {
    const char* name;
    DWORD index;
    M4 matrix;
  };
  const Mode modes[] = {
      {"camera-space normal",
       D3DTSS_TCI_CAMERASPACENORMAL,
       {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 1}},
      {"camera-space position",
       D3DTSS_TCI_CAMERASPACEPOSITION,
       {0.6f, 0, 0, 0, 0, 0.6f, 0, 0, 0, 0, 0, 0, 0.1f, 0.2f, 0, 1}},
      {"camera-space reflection vector",
       D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR,
       {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 1}},
  };
  const M4 worldView = Mul(world, view);
  const M4 wvp = Mul(worldView, projection);
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    std::vector<uint8_t> pixels;
    game_->Run([&] {
      IDirect3DTexture8* texture = MakePatternTexture(kT, kT, texel);
      PlainState();
      SetTransforms(dev_, world, view, projection);
      dev_->SetTexture(0, texture);
      dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
      dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      dev_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, mode.index);
      dev_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      const D3DMATRIX m = ToD3D(mode.matrix);
      dev_->SetTransform(D3DTS_TEXTURE0, &m);
      dev_->SetVertexShader(kFvfNormal);
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex));
      EXPECT_EQ(dev_->curKey.stage[0].texGen, mode.index >> 16);
      pixels = ReadBack();
      dev_->SetTexture(0, nullptr);
      texture->Release();
    });

    RefRaster ref;
    std::vector<Screen> s;
    std::vector<RefRaster::Attr> a;
    for (const NormalVertex& vx : quad) {
      const V3 ep = TransformPoint({vx.x, vx.y, vx.z}, worldView);
      const V3 en = TransformNormal({vx.nx, vx.ny, vx.nz}, worldView);
      V3 g = en;
      if (mode.index == D3DTSS_TCI_CAMERASPACEPOSITION) g = ep;
      if (mode.index == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR) {
        const V3 eye = Normalize(ep);  // from the eye to the vertex
        g = eye - en * (2 * Dot(en, eye));
      }
      const M4& t = mode.matrix;
      a.push_back(
          {g.x * t[0] + g.y * t[4] + g.z * t[8] + t[12], g.x * t[1] + g.y * t[5] + g.z * t[9] + t[13]});
      s.push_back(ToScreen({vx.x, vx.y, vx.z}, wvp, 0, 0, kS, kS));
    }
    ref.AddStrip(s, a);
    int judged = 0;
    for (int y = 0; y < kS; ++y) {
      for (int x = 0; x < kS; ++x) {
        RefRaster::Attr c;
        if (!ref.Interpolate(static_cast<float>(x), static_cast<float>(y), &c, 0.01f)) continue;
        if (NearTexelEdge(c[0], kT) || NearTexelEdge(c[1], kT)) continue;
        ++judged;
        const Rgba want = ToBytes(FromD3D(texel(Wrap(c[0], kT), Wrap(c[1], kT))));
        EXPECT_TRUE(Near(PixelAt(pixels, kS, x, y), want, 1)) << x << "," << y;
      }
    }
    EXPECT_GT(judged, kS * kS / 3);
  }
}

// ---- lights -----------------------------------------------------------------------------------

// Two spot lights over a finely divided plane: the inner cone at full strength, the falloff
// between the cones, nothing outside the outer cone or beyond the range, attenuation by distance,
// and the light's ambient part attenuated like its diffuse part.
TEST_P(StateSceneTest, SpotLights) {
  Open(kS, kS, kS, kS);
  constexpr int kCells = 8;
  const M4 world = RotY(0.2f);
  const M4 view = Translate(0, 0, 4);
  const M4 projection = Scale(0.45f, 0.45f, 0.1f);
  D3DMATERIAL8 material{};
  material.Diffuse = {0.9f, 0.8f, 0.7f, 1.0f};
  material.Ambient = {0.6f, 0.6f, 0.6f, 1.0f};
  const uint32_t ambient = 0xFF101010;
  D3DLIGHT8 warm{};
  warm.Type = D3DLIGHT_SPOT;
  warm.Diffuse = {0.9f, 0.6f, 0.3f, 1};
  warm.Ambient = {0.2f, 0.1f, 0.0f, 1};
  warm.Position = {0, 0, -2.5f};
  warm.Direction = {0.1f, -0.1f, 1.0f};
  warm.Range = 2.7f;  // cuts into the falloff zone
  warm.Attenuation0 = 0.8f;
  warm.Attenuation1 = 0.1f;
  warm.Attenuation2 = 0.02f;
  warm.Theta = 0.5f;
  warm.Phi = 1.0f;
  warm.Falloff = 1.5f;
  D3DLIGHT8 cold = warm;
  cold.Diffuse = {0.1f, 0.3f, 0.8f, 1};
  cold.Ambient = {0, 0, 0.1f, 1};
  cold.Position = {1.5f, 1.5f, -1.0f};
  cold.Direction = {-1.0f, -1.0f, 0.8f};
  cold.Range = 100.0f;
  cold.Attenuation0 = 1.0f;
  cold.Attenuation1 = 0;
  cold.Attenuation2 = 0;
  cold.Theta = 0.3f;
  cold.Phi = 0.9f;
  cold.Falloff = 1.0f;

  std::vector<NormalVertex> vertices;
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i <= kCells; ++i)
      vertices.push_back({-2.0f + 4.0f * i / kCells, 2.0f - 4.0f * j / kCells, 0, 0, 0, -1});
  const std::vector<uint16_t> indices = GridIndices(kCells);
  std::vector<uint8_t> pixels;
  game_->Run([&] {
    PlainState();
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev_->SetRenderState(D3DRS_AMBIENT, ambient);
    SetTransforms(dev_, world, view, projection);
    dev_->SetMaterial(&material);
    dev_->SetLight(0, &warm);
    dev_->SetLight(1, &cold);
    dev_->LightEnable(0, TRUE);
    dev_->LightEnable(1, TRUE);
    dev_->SetVertexShader(kFvfNormal);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(vertices.size()),
                                 static_cast<UINT>(indices.size() / 3), indices.data(), D3DFMT_INDEX16,
                                 vertices.data(), sizeof(NormalVertex));
    EXPECT_EQ(dev_->curKey.lightType[0], D3DLIGHT_SPOT);
    EXPECT_EQ(dev_->curKey.lightType[1], D3DLIGHT_SPOT);
    pixels = ReadBack();
  });

  const M4 worldView = Mul(world, view);
  const M4 wvp = Mul(worldView, projection);
  std::vector<Screen> s;
  std::vector<RefRaster::Attr> a;
  int dark = 0, full = 0;
  for (const NormalVertex& vx : vertices) {
    const V3 ep = TransformPoint({vx.x, vx.y, vx.z}, worldView);
    const V3 en = Normalize(TransformNormal({vx.nx, vx.ny, vx.nz}, worldView));
    const LitVertex lit = LightVertex(ep, en, material, ambient, {warm, cold}, view, true, false);
    a.push_back({lit.diffuse.r, lit.diffuse.g, lit.diffuse.b});
    s.push_back(ToScreen({vx.x, vx.y, vx.z}, wvp, 0, 0, kS, kS));
    dark += lit.diffuse.r < 0.07f;
    full += lit.diffuse.r > 0.5f;
  }
  // The scene reaches both ends: vertices outside every cone and vertices in the warm inner cone.
  EXPECT_GT(dark, 5);
  EXPECT_GT(full, 0);
  RefRaster ref;
  AddTriangles(&ref, s, a, indices);
  int inside = 0;
  for (int y = 1; y < kS; y += 2) {
    for (int x = 1; x < kS; x += 2) {
      RefRaster::Attr v;
      if (!ref.Interpolate(static_cast<float>(x), static_cast<float>(y), &v, 0.02f)) continue;
      ++inside;
      EXPECT_TRUE(Near(PixelAt(pixels, kS, x, y), ToBytes({v[0], v[1], v[2], 1}), 4)) << x << "," << y;
    }
  }
  EXPECT_GT(inside, 100);
}

// Specular without a local viewer: the viewer lies at infinity towards -z of camera space, so a
// light shining straight ahead gives its brightest highlight on a surface facing the viewer.
TEST_P(StateSceneTest, SpecularTowardsAViewerAtInfinity) {
  Open(kS, kS, kS, kS);
  const M4 view = Translate(0, 0, 4);
  const M4 projection = Scale(0.5f, 0.5f, 0.1f);
  D3DMATERIAL8 material{};
  material.Diffuse = {0.3f, 0.3f, 0.3f, 1.0f};
  material.Specular = {0.6f, 0.7f, 0.5f, 1.0f};
  material.Power = 8.0f;
  D3DLIGHT8 headOn{};
  headOn.Type = D3DLIGHT_DIRECTIONAL;
  headOn.Diffuse = {0.5f, 0.5f, 0.5f, 1};
  headOn.Specular = {1, 1, 1, 1};
  headOn.Direction = {0, 0, 1};
  // The top-left vertex faces the viewer; the others turn away by different amounts.
  NormalVertex quad[4] = {
      {-2, 2, 0, 0, 0, -1}, {2, 2, 0, 0.6f, 0, -1}, {-2, -2, 0, 0, 0.4f, -1}, {2, -2, 0, -0.3f, -0.3f, -1}};
  std::vector<uint8_t> pixels;
  game_->Run([&] {
    PlainState();
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    dev_->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    dev_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    SetTransforms(dev_, Identity(), view, projection);
    dev_->SetMaterial(&material);
    dev_->SetLight(0, &headOn);
    dev_->LightEnable(0, TRUE);
    dev_->SetVertexShader(kFvfNormal);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex));
    EXPECT_EQ(dev_->curKey.localViewer, 0);
    pixels = ReadBack();
  });
  const M4 wvp = Mul(view, projection);
  RefRaster ref;
  std::vector<Screen> s;
  std::vector<RefRaster::Attr> a;
  for (const NormalVertex& vx : quad) {
    const V3 ep = TransformPoint({vx.x, vx.y, vx.z}, view);
    const V3 en = Normalize(TransformNormal({vx.nx, vx.ny, vx.nz}, view));
    const LitVertex lit = LightVertex(ep, en, material, 0, {headOn}, view, false, true);
    a.push_back(
        {lit.diffuse.r + lit.specular.r, lit.diffuse.g + lit.specular.g, lit.diffuse.b + lit.specular.b});
    s.push_back(ToScreen({vx.x, vx.y, vx.z}, wvp, 0, 0, kS, kS));
  }
  // Facing the viewer: the whole specular colour on top of the diffuse.
  EXPECT_NEAR(a[0][1], 0.3f * 0.5f + 0.7f, 1e-4f);
  ref.AddStrip(s, a);
  for (int y = 1; y < kS; y += 3) {
    for (int x = 1; x < kS; x += 3) {
      RefRaster::Attr v;
      ASSERT_TRUE(ref.Interpolate(static_cast<float>(x), static_cast<float>(y), &v, -0.01f)) << x << "," << y;
      EXPECT_TRUE(Near(PixelAt(pixels, kS, x, y), ToBytes(Clamp({v[0], v[1], v[2], 1})), 4)) << x << "," << y;
    }
  }
  // The pixel next to the vertex that faces the viewer carries the highlight.
  EXPECT_GT(PixelAt(pixels, kS, 0, 0)[1], 200);
}

// ---- material colours from vertex colours -------------------------------------------------------

// With D3DRS_COLORVERTEX the material's diffuse, ambient, specular and emissive colours come from
// the vertex colours named by their source states; a source whose vertex colour the layout lacks
// falls back to the material, and without D3DRS_COLORVERTEX every colour is the material's. The
// alpha drawn is the diffuse source's alpha (drawn into a target with alpha).
TEST_P(StateSceneTest, MaterialColoursFromVertexColours) {
  Open(kS, kS, kS, kS);
  constexpr int kRt = 30;  // three bands of 10 pixels
  const M4 view = Translate(0, 0, 4);
  const M4 projection = Scale(1.0f / 3, 1.0f / 3, 0.1f);  // x -3..3 and y -3..3 fill the target
  D3DMATERIAL8 material{};
  material.Diffuse = {0.5f, 0.4f, 0.3f, 0.75f};
  material.Ambient = {0.2f, 0.3f, 0.4f, 1.0f};
  material.Specular = {0.3f, 0.3f, 0.5f, 1.0f};
  material.Emissive = {0.1f, 0.0f, 0.05f, 1.0f};
  material.Power = 6.0f;
  const uint32_t ambient = 0xFF404040;
  D3DLIGHT8 sun{};
  sun.Type = D3DLIGHT_DIRECTIONAL;
  sun.Diffuse = {0.7f, 0.7f, 0.6f, 1};
  sun.Specular = {0.8f, 0.8f, 0.8f, 1};
  sun.Ambient = {0.1f, 0.1f, 0.1f, 1};
  sun.Direction = {0.2f, -0.3f, 1.0f};

  struct LitColourVertex {
    float x, y, z, nx, ny, nz;
    uint32_t diffuse, specular;
  };
  struct LitDiffuseVertex {
    float x, y, z, nx, ny, nz;
    uint32_t diffuse;
  };
  constexpr DWORD kFvfBoth = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR;
  constexpr DWORD kFvfDiffuse = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE;
  const uint32_t diffuse[4] = {0x80C86432, 0xFF3296C8, 0xC0A0A0A0, 0x40FF8000};
  const uint32_t specular[4] = {0x201E3C14, 0x60143C1E, 0xA0281428, 0xE00A0A3C};
  const V3 normals[4] = {{0, 0, -1}, {0.3f, 0.2f, -1}, {-0.2f, 0.3f, -1}, {0.1f, -0.4f, -1}};
  // Band b covers x from -3 + 2b to -1 + 2b.
  auto corners = [&](int band) {
    std::array<V3, 4> p = {V3{-3.0f + 2 * band, 3, 0}, V3{-1.0f + 2 * band, 3, 0},
                           V3{-3.0f + 2 * band, -3, 0}, V3{-1.0f + 2 * band, -3, 0}};
    return p;
  };
  struct Band {
    bool colourVertex;
    bool hasSpecular;
  };
  const Band bands[3] = {{true, true}, {true, false}, {false, true}};
  const DWORD sources[4] = {D3DMCS_COLOR1, D3DMCS_COLOR2, D3DMCS_COLOR1, D3DMCS_COLOR2};  // D, A, S, E

  std::vector<uint8_t> pixels;
  game_->Run([&] {
    IDirect3DTexture8* texture = nullptr;
    IDirect3DSurface8* surface = nullptr;
    RenderToNewTexture(kRt, kRt, &texture, &surface);
    PlainState();
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    dev_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    dev_->SetRenderState(D3DRS_AMBIENT, ambient);
    dev_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, sources[0]);
    dev_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, sources[1]);
    dev_->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, sources[2]);
    dev_->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, sources[3]);
    SetTransforms(dev_, Identity(), view, projection);
    dev_->SetMaterial(&material);
    dev_->SetLight(0, &sun);
    dev_->LightEnable(0, TRUE);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    for (int b = 0; b < 3; ++b) {
      dev_->SetRenderState(D3DRS_COLORVERTEX, bands[b].colourVertex);
      const auto p = corners(b);
      if (bands[b].hasSpecular) {
        LitColourVertex v[4];
        for (int i = 0; i < 4; ++i)
          v[i] = {p[i].x, p[i].y, p[i].z, normals[i].x, normals[i].y, normals[i].z, diffuse[i], specular[i]};
        dev_->SetVertexShader(kFvfBoth);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitColourVertex));
      } else {
        LitDiffuseVertex v[4];
        for (int i = 0; i < 4; ++i)
          v[i] = {p[i].x, p[i].y, p[i].z, normals[i].x, normals[i].y, normals[i].z, diffuse[i]};
        dev_->SetVertexShader(kFvfDiffuse);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitDiffuseVertex));
      }
    }
    pixels = ReadTexture(texture, kRt, kRt);
    RenderToBackBuffer();
    surface->Release();
    texture->Release();
  });

  const M4 wvp = Mul(view, projection);
  for (int b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    const auto p = corners(b);
    std::vector<Screen> s;
    std::vector<RefRaster::Attr> a;
    for (int i = 0; i < 4; ++i) {
      // The material this vertex is lit with.
      D3DMATERIAL8 m = material;
      D3DCOLORVALUE* colours[4] = {&m.Diffuse, &m.Ambient, &m.Specular, &m.Emissive};
      for (int k = 0; k < 4 && bands[b].colourVertex; ++k) {
        const bool fromSpecular = sources[k] == D3DMCS_COLOR2;
        if (fromSpecular && !bands[b].hasSpecular) continue;
        const C4 c = FromD3D(fromSpecular ? specular[i] : diffuse[i]);
        *colours[k] = {c.r, c.g, c.b, c.a};
      }
      const V3 ep = TransformPoint(p[i], view);
      const V3 en = Normalize(TransformNormal(normals[i], view));
      const LitVertex lit = LightVertex(ep, en, m, ambient, {sun}, view, true, true);
      a.push_back({lit.diffuse.r + lit.specular.r, lit.diffuse.g + lit.specular.g,
                   lit.diffuse.b + lit.specular.b, lit.diffuse.a});
      // The render target is 30 pixels wide: the projection's -3..3 spans it.
      s.push_back(ToScreen(p[i], wvp, 0, 0, kRt, kRt));
    }
    RefRaster ref;
    ref.AddStrip(s, a);
    int inside = 0;
    for (int y = 1; y < kRt; y += 2) {
      for (int x = 10 * b; x < 10 * b + 10; ++x) {
        RefRaster::Attr v;
        if (!ref.Interpolate(static_cast<float>(x), static_cast<float>(y), &v, 0.02f)) continue;
        ++inside;
        EXPECT_TRUE(Near(PixelAt(pixels, kRt, x, y), ToBytes(Clamp({v[0], v[1], v[2], v[3]})), 4, true))
            << x << "," << y;
      }
    }
    EXPECT_GT(inside, 60);
  }
}

INSTANTIATE_TEST_SUITE_P(Ring, StateSceneTest, ::testing::Values(0), ModeName);

}  // namespace
}  // namespace nerim::test::draw
