// What the draw path keeps from one draw to the next, and what must end it: attribute pointers
// at a stream's origin (draws reach their vertices by first vertex), the view x projection x clip
// product the world multiplies, each stage's sampler.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "DrawFixture.h"
#include "zd3d_buffer.h"

namespace nerim::test::draw {
namespace {

constexpr int kW = 32, kH = 32;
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
  Open(kW, kH, kW, kH);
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
    EXPECT_TRUE(Near(PixelAt(pixels, kW, d.x + 4, d.y + 4), ToBytes(c), 0)) << d.x << "," << d.y;
  }
  EXPECT_TRUE(Near(PixelAt(pixels, kW, 4, 20), {0, 0, 0, 255}, 0)) << "nothing below";
}

// Whatever moved the attribute pointers since the last draw from a stream's origin, the next one
// points them again: an indexed draw from caller memory (its start folded into the offsets), a
// stranger's GL calls after which the mirror is reset, a declaration deleted and a new one made
// under the same handle over the same stride.
TEST_P(DrawReuseTest, PointersAreRestoredAfterAnythingMovedThem) {
  Open(kW, kH, kW, kH);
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
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Near(PixelAt(pixels, kW, 8 * i + 4, 4), want[i], 0)) << i;
  EXPECT_TRUE(Near(PixelAt(pixels, kW, 4, 12), {0, 255, 255, 255}, 0));
  EXPECT_TRUE(Near(PixelAt(pixels, kW, 12, 12), {255, 0, 255, 255}, 0));
}

// The world is multiplied by a kept view x projection x clip product: after every change that
// enters that product (and after one that does not), the uploaded matrix is the one computed
// from scratch.
TEST_P(DrawReuseTest, KeptProductFollowsEveryChangeThatEntersIt) {
  Open(kW, kH, kW, kH);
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
  Open(kW, kH, kW, kH);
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

INSTANTIATE_TEST_SUITE_P(Modes, DrawReuseTest, ::testing::Values(0, 1, 2), ModeName);

}  // namespace
}  // namespace nerim::test::draw
