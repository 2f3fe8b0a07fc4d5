// What the draw path keeps from one draw to the next, and what must end it: attribute pointers
// at a stream's origin (draws reach their vertices by first vertex), the view x projection x clip
// product the world multiplies, each stage's sampler, the uniforms a program has uploaded, the
// scissor box.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "ScissorNative.h"
#include "zd3d_buffer.h"

namespace nerim::test::draw {
namespace {

constexpr int kReuseW = 32, kReuseH = 32;
using DrawReuseTest = DrawTest;

// A pre-transformed vertex followed by pad bytes: the same layout at a larger stride.
template <int kPad>
struct Padded {
  TLVertex v;
  uint8_t pad[kPad];
};

template <int kPad>
std::array<Padded<kPad>, 4> PaddedQuad(const std::array<TLVertex, 4>& quad) {
  std::array<Padded<kPad>, 4> out{};
  for (int i = 0; i < 4; ++i) out[i].v = quad[i];
  return out;
}

// An 8x8 square whose top-left pixel is (x, y), in one colour.
std::array<TLVertex, 4> Square(int x, int y, uint32_t colour) {
  const float fx = static_cast<float>(x) - 0.5f, fy = static_cast<float>(y) - 0.5f;
  return TLQuad(fx, fy, fx + 8, fy + 8, colour, colour, colour, colour);
}

uint64_t AttribOffset(GLuint slot) {
  void* pointer = nullptr;
  glGetVertexAttribPointerv(slot, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
  return reinterpret_cast<uintptr_t>(pointer);
}

// Draws from caller memory at several strides, one after another: every square lands where its
// own vertices say, and at an unchanged stride the attribute pointers stay where they were (the
// ring moves the vertices, the first-vertex argument follows them).
TEST_P(DrawReuseTest, CallerMemoryAtChangingStrides) {
  Open(kReuseW, kReuseH, kReuseW, kReuseH);
  struct Draw {
    int x, y;
    uint32_t colour;
    int pad;  // bytes after each vertex
  };
  const Draw draws[] = {{0, 0, 0xFFFF0000, 0},  {8, 0, 0xFF00FF00, 0},   {16, 0, 0xFF0000FF, 4},
                        {24, 0, 0xFFFFFF00, 8}, {0, 8, 0xFFFF00FF, 0},   {8, 8, 0xFF00FFFF, 4},
                        {16, 8, 0xFFFFFFFF, 4}, {24, 8, 0xFF808080, 0}};
  std::vector<uint8_t> pixels;
  game_->Run([&] {
    PlainState();
    dev_->SetVertexShader(kFvfTL);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    uint64_t lastOffset = ~0ull;
    int lastPad = -1;
    for (const Draw& d : draws) {
      SCOPED_TRACE(std::to_string(d.x) + "," + std::to_string(d.y));
      const auto quad = Square(d.x, d.y, d.colour);
      if (d.pad == 0) {
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
      } else if (d.pad == 4) {
        const auto padded = PaddedQuad<4>(quad);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, padded.data(), sizeof(Padded<4>));
      } else {
        const auto padded = PaddedQuad<8>(quad);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, padded.data(), sizeof(Padded<8>));
      }
      // The pool gives every draw a buffer of its own: only the ring and the arena keep pointers.
      if (GetParam() != 1 && d.pad == lastPad) {
        EXPECT_EQ(AttribOffset(0), lastOffset);
      }
      lastOffset = AttribOffset(0);
      lastPad = d.pad;
    }
    pixels = ReadBack();
  });
  for (const Draw& d : draws) {
    const C4 c = FromD3D(d.colour);
    EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, d.x + 4, d.y + 4), ToBytes(c), 0)) << d.x << "," << d.y;
  }
  EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, 4, 20), {0, 0, 0, 255}, 0)) << "nothing below";
}

// Whatever moved the attribute pointers since the last draw from a stream's origin, the next one
// points them again: an indexed draw from caller memory (its start folded into the offsets), a
// stranger's GL calls after which the mirror is reset, a declaration deleted and a new one made
// under the same handle over the same stride.
TEST_P(DrawReuseTest, PointersAreRestoredAfterAnythingMovedThem) {
  Open(kReuseW, kReuseH, kReuseW, kReuseH);
  std::vector<uint8_t> pixels;
  game_->Run([&] {
    PlainState();
    dev_->SetVertexShader(kFvfTL);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const auto red = Square(0, 0, 0xFFFF0000);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, red.data(), sizeof(TLVertex));

    std::vector<TLVertex> indexed(8);
    const auto green = Square(8, 0, 0xFF00FF00);
    std::copy(green.begin(), green.end(), indexed.begin() + 4);
    const uint16_t indices[6] = {4, 5, 6, 6, 5, 7};
    dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 8, 2, indices, D3DFMT_INDEX16, indexed.data(),
                                 sizeof(TLVertex));
    const auto blue = Square(16, 0, 0xFF0000FF);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, blue.data(), sizeof(TLVertex));

    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    dev_->mirror.Reset();
    dev_->boundFramebuffer = -1;
    dev_->dirtyFlags |= zd3d::DirtyRaster | zd3d::DirtyViewport;
    const auto yellow = Square(24, 0, 0xFFFFFF00);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, yellow.data(), sizeof(TLVertex));

    // Two declarations of one 20-byte vertex: position then colour, colour then position.
    const DWORD positionFirst[] = {0x20000000, 0x40020000 | 0, 0x40040000 | 5, 0x50010000, 0xFFFFFFFF};
    const DWORD colourFirst[] = {0x20000000, 0x40040000 | 5, 0x40020000 | 0, 0x50010000, 0xFFFFFFFF};
    struct Vertex {
      float x, y, z;
      uint32_t colour;
      uint32_t unused;
    };
    struct SwappedVertex {
      uint32_t colour;
      float x, y, z;
      uint32_t unused;
    };
    // Clip space of the 32x32 target: the square (0, 8)-(8, 16), then (8, 8)-(16, 16).
    const Vertex cyan[4] = {{-1, 0.5f, 0.5f, 0xFF00FFFF, 0},
                            {-0.5f, 0.5f, 0.5f, 0xFF00FFFF, 0},
                            {-1, 0, 0.5f, 0xFF00FFFF, 0},
                            {-0.5f, 0, 0.5f, 0xFF00FFFF, 0}};
    const SwappedVertex magenta[4] = {{0xFFFF00FF, -0.5f, 0.5f, 0.5f, 0},
                                      {0xFFFF00FF, 0, 0.5f, 0.5f, 0},
                                      {0xFFFF00FF, -0.5f, 0, 0.5f, 0},
                                      {0xFFFF00FF, 0, 0, 0.5f, 0}};
    DWORD handle = 0;
    ASSERT_EQ(dev_->CreateVertexShader(positionFirst, nullptr, &handle, 0), D3D_OK);
    dev_->SetVertexShader(handle);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, cyan, sizeof(Vertex));
    dev_->SetVertexShader(kFvfTL);
    ASSERT_EQ(dev_->DeleteVertexShader(handle), D3D_OK);
    const DWORD deleted = handle;
    ASSERT_EQ(dev_->CreateVertexShader(colourFirst, nullptr, &handle, 0), D3D_OK);
    EXPECT_EQ(handle, deleted) << "the free handle is taken again";
    dev_->SetVertexShader(handle);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, magenta, sizeof(SwappedVertex));
    dev_->SetVertexShader(kFvfTL);
    dev_->DeleteVertexShader(handle);
    pixels = ReadBack();
  });
  const Rgba want[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, 8 * i + 4, 4), want[i], 0)) << i;
  EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, 4, 12), {0, 255, 255, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, 12, 12), {255, 0, 255, 255}, 0));
}

// The world is multiplied by a kept view x projection x clip product: after every change that
// enters that product (and after one that does not), the uploaded matrix is the one computed
// from scratch.
TEST_P(DrawReuseTest, KeptProductFollowsEveryChangeThatEntersIt) {
  Open(kReuseW, kReuseH, kReuseW, kReuseH);
  game_->Run([&] {
    PlainState();
    dev_->SetVertexShader(kFvfColor);
    const ColorVertex triangle[3] = {{-1, -1, 0.5f, 0xFFFFFFFF}, {1, -1, 0.5f, 0xFFFFFFFF}, {0, 1, 0.5f, 0xFFFFFFFF}};
    const auto uploaded = [&] {
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColorVertex));
      std::array<float, 16> m{};
      glGetUniformfv(dev_->curProgram->program, dev_->curProgram->uMVP, m.data());
      return m;
    };
    const auto fromScratch = [&] {
      dev_->clipValid = false;
      dev_->wvpValid = false;
      dev_->curProgram->transformSerial = dev_->transformSerial - 1;
      dev_->uniformProgram = nullptr;  // the serials are compared again
      return uploaded();
    };
    IDirect3DTexture8* target = nullptr;
    IDirect3DSurface8* surface = nullptr;
    const auto set = [&](D3DTRANSFORMSTATETYPE type, const M4& m) {
      const D3DMATRIX d = ToD3D(m);
      dev_->SetTransform(type, &d);
    };
    const auto multiply = [&](D3DTRANSFORMSTATETYPE type, const M4& m) {
      const D3DMATRIX d = ToD3D(m);
      dev_->MultiplyTransform(type, &d);
    };
    struct Change {
      const char* name;
      std::function<void()> apply;
    };
    const Change changes[] = {
        {"world", [&] { set(D3DTS_WORLD, RotY(0.3f)); }},
        {"view", [&] { set(D3DTS_VIEW, Translate(0.1f, -0.2f, 1.0f)); }},
        {"projection", [&] { set(D3DTS_PROJECTION, Scale(0.5f, 0.8f, 0.25f)); }},
        {"view multiplied", [&] { multiply(D3DTS_VIEW, RotY(-0.2f)); }},
        {"projection multiplied", [&] { multiply(D3DTS_PROJECTION, Translate(0.0f, 0.1f, 0.0f)); }},
        {"world again", [&] { set(D3DTS_WORLD, Scale(0.9f, 1.1f, 1.0f)); }},
        {"viewport",
         [&] {
           const D3DVIEWPORT8 vp{4, 2, 20, 24, 0.0f, 1.0f};
           dev_->SetViewport(&vp);
         }},
        {"render-target texture (flipped)", [&] { RenderToNewTexture(16, 16, &target, &surface); }},
        {"back buffer", [&] { RenderToBackBuffer(); }},
        {"default states", [&] {
           dev_->SetDefaultStates();
           PlainState();
           dev_->SetVertexShader(kFvfColor);
         }}};
    std::array<float, 16> previous = uploaded();
    for (const Change& change : changes) {
      SCOPED_TRACE(change.name);
      change.apply();
      const std::array<float, 16> kept = uploaded();
      EXPECT_NE(kept, previous) << "the change must show in the matrix";
      EXPECT_EQ(kept, fromScratch());
      previous = kept;
    }
    if (surface) surface->Release();
    if (target) target->Release();
  });
}

// Each stage's sampler follows its own sampling states: changed, the stage gets another sampler;
// changed back, the first one again.
TEST_P(DrawReuseTest, StageSamplerFollowsItsStates) {
  Open(kReuseW, kReuseH, kReuseW, kReuseH);
  game_->Run([&] {
    PlainState();
    IDirect3DTexture8* texture = MakePatternTexture(2, 2, [](int, int) { return 0xFF808080u; });
    dev_->SetTexture(0, texture);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetVertexShader(kFvfTL);
    const auto quad = Square(0, 0, 0xFFFFFFFF);
    const auto boundWrapS = [&](GLint* sampler) {
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
      glActiveTexture(GL_TEXTURE0);
      dev_->mirror.activeUnit = -1;
      glGetIntegerv(GL_SAMPLER_BINDING, sampler);
      GLint wrap = 0;
      glGetSamplerParameteriv(static_cast<GLuint>(*sampler), GL_TEXTURE_WRAP_S, &wrap);
      return wrap;
    };
    GLint clamp = 0, wrap = 0, again = 0;
    dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    EXPECT_EQ(boundWrapS(&clamp), GL_CLAMP_TO_EDGE);
    dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
    EXPECT_EQ(boundWrapS(&wrap), GL_REPEAT);
    EXPECT_NE(wrap, clamp);
    dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    EXPECT_EQ(boundWrapS(&again), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(again, clamp);
    dev_->SetTexture(0, nullptr);
    texture->Release();
  });
}

// A transformed, textured vertex (the user interface's kind).
constexpr DWORD kFvfColorTex = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
struct ColorTexVertex {
  float x, y, z;
  uint32_t diffuse;
  float u, v;
};
// A quad of 8x8 pixels on the 32x32 target around the world's origin, one colour, one texture
// coordinate everywhere.
std::array<ColorTexVertex, 4> WorldQuad(uint32_t colour, float u, float v) {
  return {{{-0.25f, 0.25f, 0.5f, colour, u, v},
           {0.25f, 0.25f, 0.5f, colour, u, v},
           {-0.25f, -0.25f, 0.5f, colour, u, v},
           {0.25f, -0.25f, 0.5f, colour, u, v}}};
}
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kGrey = 0xFF808080u;

// Between two draws that move the world (the way a user interface draws one element after the
// other), one more state changes: the second draw shows it, the first did not. The draws keep
// their program unless the state enters the key, so what the draw path kept from the first draw
// (uploaded uniforms, samplers, the scissor answer, raster state) must give way to exactly this
// change.
TEST_P(DrawReuseTest, StateSetBetweenWorldMovesTakesEffect) {
  Open(kReuseW, kReuseH, kReuseW, kReuseH);
  struct Case {
    const char* name;
    float u;                      // texture coordinate u of every vertex (v is 0.5)
    std::function<void()> scene;  // the state both draws start from
    std::function<void()> change;
    Rgba first, second;           // at the first draw's centre (8, 8), at the second's
    int x = 24, y = 24;           // the second draw's centre
  };
  D3DMATERIAL8 material{};
  material.Ambient = {1, 1, 1, 1};
  material.Diffuse = {0, 0, 0, 1};
  IDirect3DTexture8* redGreen = nullptr;
  IDirect3DTexture8* blue = nullptr;
  IDirect3DTexture8* painted = nullptr;  // red until a case paints it blue
  const auto textured = [&] {
    dev_->SetTexture(0, redGreen);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  };
  const auto lit = [&] {
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev_->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    dev_->SetRenderState(D3DRS_AMBIENT, 0xFF404040u);
    dev_->SetMaterial(&material);
  };
  const auto transform = [&](D3DTRANSFORMSTATETYPE type, const M4& m) {
    const D3DMATRIX d = ToD3D(m);
    dev_->SetTransform(type, &d);
  };
  const Case cases[] = {
      {"texture factor", 0.25f,
       [&] {
         dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
         dev_->SetRenderState(D3DRS_TEXTUREFACTOR, kGreen);
       },
       [&] { dev_->SetRenderState(D3DRS_TEXTUREFACTOR, kRed); }, {0, 255, 0, 255}, {255, 0, 0, 255}},
      {"ambient", 0.25f, lit, [&] { dev_->SetRenderState(D3DRS_AMBIENT, 0xFF808080u); }, {64, 64, 64, 255},
       {128, 128, 128, 255}},
      {"material", 0.25f, lit,
       [&] {
         D3DMATERIAL8 glowing = material;
         glowing.Emissive = {0.5f, 0, 0, 0};
         dev_->SetMaterial(&glowing);
       },
       {64, 64, 64, 255}, {192, 64, 64, 255}},
      {"alpha reference", 0.25f,
       [&] {
         dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
         dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL);  // the quad's alpha is 255
         dev_->SetRenderState(D3DRS_ALPHAREF, 0xFF);
       },
       [&] { dev_->SetRenderState(D3DRS_ALPHAREF, 0xC0); }, {128, 128, 128, 255}, {0, 0, 0, 255}},
      {"fog colour", 0.25f,
       [&] {
         dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
         dev_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
         dev_->SetRenderState(D3DRS_FOGSTART, F2DW(-2.0f));
         dev_->SetRenderState(D3DRS_FOGEND, F2DW(-1.0f));  // everything lies beyond: all fog
         dev_->SetRenderState(D3DRS_FOGCOLOR, kRed);
       },
       [&] { dev_->SetRenderState(D3DRS_FOGCOLOR, kBlue); }, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {"view", 0.25f, [] {}, [&] { transform(D3DTS_VIEW, Translate(-0.25f, 0.25f, 0)); }, {128, 128, 128, 255},
       {128, 128, 128, 255}, 20, 20},
      {"viewport", 0.25f, [] {},
       [&] {
         const D3DVIEWPORT8 vp{16, 16, 16, 16, 0.0f, 1.0f};
         dev_->SetViewport(&vp);
       },
       {128, 128, 128, 255}, {128, 128, 128, 255}, 28, 28},
      {"texture matrix", 0.25f,
       [&] {
         textured();
         dev_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
       },
       // Two coordinates read (u, v, 1): the third row moves them.
       [&] { transform(D3DTS_TEXTURE0, {1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1}); }, {255, 0, 0, 255},
       {0, 255, 0, 255}},
      {"border colour", 1.5f,
       [&] {
         textured();
         dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_BORDER);
         dev_->SetTextureStageState(0, D3DTSS_BORDERCOLOR, kRed);
       },
       [&] { dev_->SetTextureStageState(0, D3DTSS_BORDERCOLOR, kBlue); }, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {"sampler addressing", 1.25f,
       [&] {
         textured();
         dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
       },
       [&] { dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP); }, {0, 255, 0, 255},
       {255, 0, 0, 255}},
      {"sampler filter", 0.5f,
       [&] {
         textured();
         dev_->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
       },
       [&] { dev_->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR); }, {0, 255, 0, 255},
       {128, 128, 0, 255}},
      {"another texture", 0.25f, textured, [&] { dev_->SetTexture(0, blue); }, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {"texture contents", 0.25f,
       [&] {
         dev_->SetTexture(0, painted);
         dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
       },
       [&] {
         D3DLOCKED_RECT locked{};
         ASSERT_EQ(painted->LockRect(0, &locked, nullptr, 0), D3D_OK);
         *static_cast<uint32_t*>(locked.pBits) = kBlue;
         painted->UnlockRect(0);
       },
       {255, 0, 0, 255}, {0, 0, 255, 255}},
      {"clear with colour writes limited", 0.25f,
       [&] { dev_->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED); },
       [&] {
         const D3DRECT corner = {28, 0, 32, 4};
         dev_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
       },
       {128, 0, 0, 255}, {128, 0, 0, 255}},
      {"blending", 0.25f,
       [&] {
         dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
         dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
       },
       [&] { dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE); }, {128, 128, 128, 255}, {0, 0, 0, 255}},
      {"scissor rectangle", 0.25f, [] {},
       [&] {
         const int32_t rect[4] = {0, 0, 16, 16};
         NerimNativeSetScissor(static_cast<IDirect3DDevice8*>(dev_), rect, true);
       },
       {128, 128, 128, 255}, {0, 0, 0, 255}},
  };
  game_->Run([&] {
    redGreen = MakePatternTexture(2, 1, [](int i, int) { return i == 0 ? kRed : kGreen; });
    blue = MakePatternTexture(1, 1, [](int, int) { return kBlue; });
    painted = MakePatternTexture(1, 1, [](int, int) { return kRed; });
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      dev_->SetDefaultStates();
      PlainState();
      dev_->SetVertexShader(kFvfColorTex);
      c.scene();
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
      const auto quad = WorldQuad(kGrey, c.u, 0.5f);
      transform(D3DTS_WORLD, Translate(-0.5f, 0.5f, 0));
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(ColorTexVertex));
      transform(D3DTS_WORLD, Translate(0.5f, -0.5f, 0));
      c.change();
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(ColorTexVertex));
      NerimNativeForgetScissor(static_cast<IDirect3DDevice8*>(dev_));
      const auto pixels = ReadBack();
      EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, 8, 8), c.first, 2)) << "first draw";
      EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, c.x, c.y), c.second, 2)) << "second draw";
    }
    dev_->SetTexture(0, nullptr);
    redGreen->Release();
    blue->Release();
    painted->Release();
  });
}

// A world set while another program draws reaches the first program when it draws again, and a
// scissor box that Clear set in between does not stay for the next draw.
TEST_P(DrawReuseTest, WhatOtherProgramsAndClearsDidInBetweenDoesNotStick) {
  Open(kReuseW, kReuseH, kReuseW, kReuseH);
  std::vector<uint8_t> pixels;
  game_->Run([&] {
    PlainState();
    const auto world = [&](const M4& m) {
      const D3DMATRIX d = ToD3D(m);
      dev_->SetTransform(D3DTS_WORLD, &d);
    };
    const auto grey = WorldQuad(kGrey, 0, 0);
    const auto tlRed = Square(0, 24, kRed);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->SetVertexShader(kFvfColorTex);
    world(Translate(-0.5f, 0.5f, 0));
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, grey.data(), sizeof(ColorTexVertex));
    dev_->SetVertexShader(kFvfTL);  // another program, which reads no world
    world(Translate(0.5f, -0.5f, 0));
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, tlRed.data(), sizeof(TLVertex));
    dev_->SetVertexShader(kFvfColorTex);
    const auto white = WorldQuad(0xFFFFFFFFu, 0, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, white.data(), sizeof(ColorTexVertex));

    // The right half scissored; a clear of the top-left corner in between sets a box of its own.
    const int32_t rightHalf[4] = {16, 0, 32, 32};
    NerimNativeSetScissor(static_cast<IDirect3DDevice8*>(dev_), rightHalf, true);
    world(Scale(4, 4, 1));  // the whole target
    const auto blueAll = WorldQuad(kBlue, 0, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, blueAll.data(), sizeof(ColorTexVertex));
    const D3DRECT corner = {0, 0, 4, 4};
    dev_->Clear(1, &corner, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
    const auto redAll = WorldQuad(kRed, 0, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, redAll.data(), sizeof(ColorTexVertex));
    NerimNativeForgetScissor(static_cast<IDirect3DDevice8*>(dev_));
    pixels = ReadBack();
  });
  EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, 8, 8), {128, 128, 128, 255}, 2));
  EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, 4, 28), {255, 0, 0, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, 24, 24), {255, 0, 0, 255}, 0))
      << "the white quad moved, then red";
  EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, 20, 8), {255, 0, 0, 255}, 0)) << "red in the scissored half";
  EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, 2, 2), {0, 255, 0, 255}, 0)) << "the cleared corner";
  EXPECT_TRUE(Near(PixelAt(pixels, kReuseW, 8, 12), {0, 0, 0, 255}, 0)) << "outside both boxes";
}

INSTANTIATE_TEST_SUITE_P(Modes, DrawReuseTest, ::testing::Values(0, 1, 2), ModeName);

}  // namespace
}  // namespace nerim::test::draw
