// The draw methods' contracts and the draw path's state handling: argument checks, start vertex,
// stream 0 after drawing from caller memory, the mirror keeping redundant GL calls away, samplers,
// keys and uniform uploads by serial, declarations with several streams, drawing off the thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "DrawFixture.h"
#include "LogCapture.h"
#include "zd3d_buffer.h"

namespace nerim::test::draw {
namespace {

constexpr int kW = 32, kH = 32;
using DrawApiTest = DrawTest;

IDirect3DVertexBuffer8* MakeVertexBuffer(zd3d::Device* dev, const void* vertices, UINT bytes, DWORD fvf) {
  IDirect3DVertexBuffer8* vb = nullptr;
  EXPECT_EQ(dev->CreateVertexBuffer(bytes, 0, fvf, D3DPOOL_MANAGED, &vb), D3D_OK);
  BYTE* data = nullptr;
  EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
  std::memcpy(data, vertices, bytes);
  vb->Unlock();
  return vb;
}

// The start vertex selects the vertices drawn, from a buffer GL holds (drawn from its own start)
// and from a streaming one (its vertices copied into the ring).
TEST_P(DrawApiTest, StartVertexSelectsTheVerticesDrawn) {
  Open(kW, kH, kW, kH);
  // Vertices 0..9 would cover the top half in red; 10..15 (a strip of 4 triangles) the bottom in green.
  std::vector<TLVertex> v(16);
  for (int i = 0; i < 10; ++i) v[i] = {(i & 1) ? 31.5f : -0.5f, (i / 2) * 4.0f - 0.5f, 0.5f, 1, 0xFFFF0000, 0, 0};
  for (int i = 0; i < 6; ++i)
    v[10 + i] = {(i & 1) ? 31.5f : -0.5f, 15.5f + (i / 2) * 8.0f, 0.5f, 1, 0xFF00FF00, 0, 0};
  for (const bool streaming : {false, true}) {
    SCOPED_TRACE(streaming ? "streaming" : "resident");
    std::vector<uint8_t> pixels;
    game_->Run([&] {
      PlainState();
      IDirect3DVertexBuffer8* vb = MakeVertexBuffer(dev_, v.data(), 16 * sizeof(TLVertex), kFvfTL);
      if (streaming) {
        // Written two frames apart: streaming.
        dev_->Present(nullptr, nullptr, nullptr, nullptr);
        dev_->Present(nullptr, nullptr, nullptr, nullptr);
        BYTE* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        vb->Unlock();
      }
      EXPECT_EQ(static_cast<zd3d::VertexBuffer*>(vb)->core.Streaming(), streaming);
      dev_->SetVertexShader(kFvfTL);
      dev_->SetStreamSource(0, vb, sizeof(TLVertex));
      dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
      EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 10, 4), D3D_OK);
      pixels = ReadBack();
      dev_->SetStreamSource(0, nullptr, 0);
      vb->Release();
    });
    for (int y = 1; y < kH; y += 3) {
      const Rgba want = y >= 16 ? Rgba{0, 255, 0, 255} : Rgba{0, 0, 0, 255};
      EXPECT_TRUE(Near(PixelAt(pixels, kW, 10, y), want, 0)) << y;
    }
  }
}

TEST_P(DrawApiTest, ArgumentChecksAndNothingToDraw) {
  Open(kW, kH, kW, kH);
  game_->Run([&] {
    PlainState();
    const auto quad = TLQuad(0, 0, 8, 8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    IDirect3DVertexBuffer8* vb = MakeVertexBuffer(dev_, quad.data(), sizeof quad, kFvfTL);
    dev_->SetVertexShader(kFvfTL);
    dev_->SetStreamSource(0, vb, sizeof(TLVertex));
    const uint64_t draws = zd3d::g_stats.draws;
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 0), D3D_OK);
    EXPECT_EQ(dev_->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(7), 0, 2), D3D_OK);
    EXPECT_EQ(dev_->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(0), 2, quad.data(), sizeof(TLVertex)), D3D_OK);
    EXPECT_EQ(zd3d::g_stats.draws, draws) << "nothing was prepared";

    // Indexed: no index buffer; reading past its end (also with a start that would wrap in 32 bits).
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(dev_->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, idx, sizeof idx);
    ib->Unlock();
    dev_->SetIndices(ib, 0);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 3), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 4, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0x80000000u, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0xFFFFFFFEu, 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(zd3d::g_stats.draws, draws);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
    EXPECT_EQ(zd3d::g_stats.draws, draws + 1);

    dev_->SetIndices(nullptr, 0);
    dev_->SetStreamSource(0, nullptr, 0);
    ib->Release();
    vb->Release();
  });
}

// After drawing from caller memory stream 0 is empty with stride 0, and its buffer released,
// whatever the draw did (also for an unknown primitive type).
TEST_P(DrawApiTest, DrawingFromCallerMemoryReleasesStreamZero) {
  Open(kW, kH, kW, kH);
  game_->Run([&] {
    PlainState();
    const auto quad = TLQuad(0, 0, 8, 8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    dev_->SetVertexShader(kFvfTL);
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(kind);
      IDirect3DVertexBuffer8* vb = MakeVertexBuffer(dev_, quad.data(), sizeof quad, kFvfTL);
      dev_->SetStreamSource(0, vb, sizeof(TLVertex));
      if (kind == 0) dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
      if (kind == 1) dev_->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(9), 2, quad.data(), sizeof(TLVertex));
      if (kind == 2)
        dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, idx, D3DFMT_INDEX16, quad.data(), sizeof(TLVertex));
      IDirect3DVertexBuffer8* out = reinterpret_cast<IDirect3DVertexBuffer8*>(1);
      UINT stride = 99;
      EXPECT_EQ(dev_->GetStreamSource(0, &out, &stride), D3D_OK);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(stride, 0u);
      EXPECT_EQ(vb->Release(), 0u) << "the device let go of its reference";
    }
    // A stride without a buffer goes as well.
    dev_->SetStreamSource(0, nullptr, 32);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    IDirect3DVertexBuffer8* out = nullptr;
    UINT stride = 99;
    EXPECT_EQ(dev_->GetStreamSource(0, &out, &stride), D3D_OK);
    EXPECT_EQ(stride, 0u);
  });
}

// The mirror: an unchanged state costs no GL call (GL keeps what a stranger set behind its back),
// a changed one is applied; BOTHSRCALPHA ignores the destination factor; depth without a
// depth-stencil surface stays off.
TEST_P(DrawApiTest, RasterStateGoesThroughTheMirror) {
  Open(kW, kH, kW, kH);
  game_->Run([&] {
    PlainState();
    const auto quad = TLQuad(0, 0, 8, 8, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF, 0x80FFFFFF);
    dev_->SetVertexShader(kFvfTL);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE);

    glBlendFunc(GL_ZERO, GL_ZERO);  // a stranger
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(src, GL_ZERO) << "nothing changed, so nothing was sent";

    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_DESTCOLOR);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_SRC_ALPHA);
    EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);

    // Depth asked for while no depth-stencil surface is set: no test, no error.
    IDirect3DSurface8* back = nullptr;
    dev_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    ASSERT_EQ(dev_->SetRenderTarget(back, nullptr), D3D_OK);
    back->Release();
    dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
    const uint64_t draws = zd3d::g_stats.draws;
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    EXPECT_EQ(zd3d::g_stats.draws, draws + 1);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  });
}

IDirect3DTexture8* MakeTexture(zd3d::Device* dev, uint32_t colour) {
  IDirect3DTexture8* texture = nullptr;
  EXPECT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  D3DLOCKED_RECT locked{};
  EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + j * locked.Pitch)[i] = colour;
  texture->UnlockRect(0);
  return texture;
}

// Samplers are shared by stages with the same sampling states; anisotropy enters the sampler only
// when the GL offers it (both paths forced through g_glcaps).
TEST_P(DrawApiTest, SamplersAreSharedAndFollowTheAnisotropyCapability) {
  Open(kW, kH, kW, kH);
  game_->Run([&] {
    PlainState();
    IDirect3DTexture8* a = MakeTexture(dev_, 0xFF808080);
    IDirect3DTexture8* b = MakeTexture(dev_, 0xFF404040);
    dev_->SetTexture(0, a);
    dev_->SetTexture(1, b);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    for (int stage = 0; stage < 2; ++stage) {
      dev_->SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_ANISOTROPIC);
      dev_->SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
      dev_->SetTextureStageState(stage, D3DTSS_MAXANISOTROPY, 8);
    }
    const auto quad = TLQuad(0, 0, 8, 8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    dev_->SetVertexShader(kFvfTL);

    zd3d::g_glcaps.aniso = false;
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    EXPECT_EQ(dev_->samplers.size(), 1u);
    // Both textures were uploaded by this draw (uploads bind on unit 0): each stage still reads its own.
    EXPECT_TRUE(Near(PixelAt(ReadBack(), kW, 4, 4), {0x20, 0x20, 0x20, 255}, 1));
    GLint s0 = 0, s1 = 0;
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_SAMPLER_BINDING, &s0);
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_SAMPLER_BINDING, &s1);
    dev_->mirror.activeUnit = -1;
    EXPECT_NE(s0, 0);
    EXPECT_EQ(s0, s1);
    EXPECT_EQ(dev_->samplers.begin()->first >> 15, 1u) << "no anisotropy without the capability";
    GLint minFilter = 0;
    glGetSamplerParameteriv(static_cast<GLuint>(s0), GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR);

    zd3d::g_glcaps.aniso = true;
    zd3d::g_glcaps.maxAniso = 4.9f;
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    EXPECT_EQ(dev_->samplers.size(), 2u);
    bool found = false;
    for (const auto& entry : dev_->samplers) found |= (entry.first >> 15) == 4;
    EXPECT_TRUE(found) << "MAXANISOTROPY 8 limited by the GL maximum 4.9, truncated";
    while (glGetError() != GL_NO_ERROR) {
    }

    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    a->Release();
    b->Release();
  });
}

// A texture re-locked after a draw that left another unit active uploads into itself: the upload
// makes its unit active even though the mirror already has the texture bound there.
TEST_P(DrawApiTest, RelockedTextureUploadsIntoItselfWhateverUnitIsActive) {
  Open(kW, kH, kW, kH);
  game_->Run([&] {
    PlainState();
    IDirect3DTexture8* a = MakeTexture(dev_, 0xFF808080);
    IDirect3DTexture8* b = MakeTexture(dev_, 0xFFFFFFFF);
    dev_->SetTexture(0, a);
    dev_->SetTexture(1, b);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    const auto quad = TLQuad(0, 0, 8, 8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    dev_->SetVertexShader(kFvfTL);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    EXPECT_TRUE(Near(PixelAt(ReadBack(), kW, 4, 4), {0x80, 0x80, 0x80, 255}, 1));
    EXPECT_EQ(dev_->mirror.activeUnit, 1);

    D3DLOCKED_RECT locked{};
    ASSERT_EQ(a->LockRect(0, &locked, nullptr, 0), D3D_OK);
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + j * locked.Pitch)[i] = 0xFF204060;
    a->UnlockRect(0);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex));
    EXPECT_TRUE(Near(PixelAt(ReadBack(), kW, 4, 4), {0x20, 0x40, 0x60, 255}, 1));

    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    a->Release();
    b->Release();
  });
}

// A change of the light list makes a new key and uploads the lights; a change of a light's colour
// keeps the program and only uploads; switching to points rebuilds the key.
TEST_P(DrawApiTest, KeysAndUniformsFollowTheirChanges) {
  Open(kW, kH, kW, kH);
  game_->Run([&] {
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 1, 1, 1};
    dev_->SetMaterial(&material);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 0, 0, 1};
    light.Direction = {0, 0, 1};
    dev_->SetLight(0, &light);
    const NormalVertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}, {-1, -1, 0.5f, 0, 0, -1},
                                  {1, -1, 0.5f, 0, 0, -1}};
    dev_->SetVertexShader(kFvfNormal);
    auto draw = [&] { dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(NormalVertex)); };
    auto centre = [&] {
      const std::vector<uint8_t> pixels = ReadBack();
      return PixelAt(pixels, kW, 16, 16);
    };

    draw();
    EXPECT_EQ(dev_->curKey.lighting, 1);
    EXPECT_EQ(dev_->curKey.lightCount, 0);
    const zd3d::FFProgram* unlit = dev_->curProgram;

    dev_->LightEnable(0, TRUE);
    draw();
    EXPECT_EQ(dev_->curKey.lightCount, 1);
    EXPECT_NE(dev_->curProgram, unlit);
    const zd3d::FFProgram* lit = dev_->curProgram;
    EXPECT_EQ(lit->lightSerial, dev_->lightSerial);
    EXPECT_TRUE(Near(centre(), {255, 0, 0, 255}, 2));

    const size_t programs = dev_->ffCache.Size();
    light.Diffuse = {0, 0, 1, 1};
    dev_->SetLight(0, &light);
    draw();
    EXPECT_EQ(dev_->curProgram, lit);
    EXPECT_EQ(dev_->ffCache.Size(), programs);
    EXPECT_EQ(lit->lightSerial, dev_->lightSerial);
    EXPECT_TRUE(Near(centre(), {0, 0, 255, 255}, 2));

    dev_->DrawPrimitiveUP(D3DPT_POINTLIST, 4, quad, sizeof(NormalVertex));
    EXPECT_EQ(dev_->curKey.pointList, 1);
    draw();
    EXPECT_EQ(dev_->curKey.pointList, 0);
    EXPECT_EQ(dev_->curProgram, lit) << "back to the cached program of the same key";
  });
}

// A declaration over two streams: stream 1 with stride 0 cannot be drawn; stream 0 with stride 0
// takes the declaration's own stream-0 size.
TEST_P(DrawApiTest, DeclarationsOverTwoStreams) {
  Open(kW, kH, kW, kH);
  std::vector<uint8_t> pixels;
  game_->Run([&] {
    PlainState();
    const DWORD decl[] = {0x20000000,                          // stream 0
                          0x40020000 | 0,                      // FLOAT3 position
                          0x20000001,                          // stream 1
                          0x40040000 | 5,                      // D3DCOLOR diffuse
                          0xFFFFFFFF};
    DWORD handle = 0;
    ASSERT_EQ(dev_->CreateVertexShader(decl, nullptr, &handle, 0), D3D_OK);
    const float positions[4][3] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
    const uint32_t colours[4] = {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00};
    IDirect3DVertexBuffer8* p = MakeVertexBuffer(dev_, positions, sizeof positions, 0);
    IDirect3DVertexBuffer8* c = MakeVertexBuffer(dev_, colours, sizeof colours, 0);
    dev_->SetVertexShader(handle);
    dev_->SetStreamSource(0, p, 12);
    dev_->SetStreamSource(1, c, 0);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const uint64_t draws = zd3d::g_stats.draws;
    dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    EXPECT_EQ(PixelAt(ReadBack(), kW, 16, 16), (Rgba{0, 0, 0, 255})) << "stream 1 stride 0: skipped";
    EXPECT_EQ(zd3d::g_stats.draws, draws + 1);

    dev_->SetStreamSource(0, p, 0);
    dev_->SetStreamSource(1, c, 4);
    dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    pixels = ReadBack();

    // Deleted while current: the handle finds no layout any more and nothing is drawn.
    EXPECT_EQ(dev_->DeleteVertexShader(handle), D3D_OK);
    const uint64_t before = zd3d::g_stats.draws;
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(zd3d::g_stats.draws, before);
    dev_->SetStreamSource(0, nullptr, 0);
    dev_->SetStreamSource(1, nullptr, 0);
    p->Release();
    c->Release();
  });
  EXPECT_EQ(PixelAt(pixels, kW, 16, 16), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(PixelAt(pixels, kW, 3, 28), (Rgba{0, 255, 0, 255}));
}

// Off the render thread a draw is skipped after one warning per device; stream 0 is still let go.
TEST_P(DrawApiTest, DrawsOffTheRenderThreadAreSkippedWithOneWarning) {
  Open(kW, kH, kW, kH);
  LogCapture log;
  const auto quad = TLQuad(0, 0, 8, 8, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  const uint64_t draws = zd3d::g_stats.draws;
  std::thread other([&] {
    dev_->SetVertexShader(kFvfTL);
    EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TLVertex)), D3D_OK);
    EXPECT_EQ(dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
  });
  other.join();
  EXPECT_EQ(zd3d::g_stats.draws, draws);
  int warnings = 0;
  for (const auto& line : log.Lines())
    if (line.text.find("cizim cagrisi cizim ipligi disindan - atlandi") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
}


INSTANTIATE_TEST_SUITE_P(Ring, DrawApiTest, ::testing::Values(0), ModeName);

}  // namespace
}  // namespace nerim::test::draw
