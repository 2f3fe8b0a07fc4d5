// Draws forwarded through the bridge: the vertex-format rule, base vertex through SetIndices,
// declarations with skipped dwords, and the stream and index bindings that draws from caller
// memory leave behind. Pixels are read back from the device.
#include <cstring>
#include <vector>

#include "BridgeFixture.h"

namespace nerim::test::bridge {
namespace {

using nerim::d3d9::VertexElement;

// Sends draws through the bridge and judges them by result codes, by the bindings left afterwards
// and by pixels read back from the device. A vertex format or declaration has to be set before a
// draw, and streams and indices too when the draw uses buffers. Bindings hold references of their
// own, so tests unbind before their last release, unless a draw from caller memory has already
// dropped the binding. This vertex is 20 bytes, already in screen space, and its field order must
// stay in step with kFvfTL.
struct TLVertex {
  float x, y, z, rhw;
  uint32_t colour;
};
// Position with rhw takes 16 bytes and the colour 4, which is the sizeof(TLVertex) passed as the
// stride.
constexpr uint32_t kFvfTL = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

// Two rectangles (left half red, right half green), four vertices each, as triangle lists.
std::vector<TLVertex> TwoRects(float w, float h) {
  const uint32_t red = 0xFFFF0000, green = 0xFF00FF00;
  // Corners run top left, top right, bottom left, bottom right, so indices 0, 1, 2, 2, 1, 3 cover
  // one rectangle. Red is vertices 0 to 3 and green 4 to 7, which makes a base vertex of 4 select
  // the green one.
  return {{0, 0, 0.5f, 1, red},      {w / 2, 0, 0.5f, 1, red},   {0, h, 0.5f, 1, red},   {w / 2, h, 0.5f, 1, red},
          {w / 2, 0, 0.5f, 1, green}, {w, 0, 0.5f, 1, green},     {w / 2, h, 0.5f, 1, green}, {w, h, 0.5f, 1, green}};
}

TEST_F(BridgeTest, DrawNeedsAVertexFormat) {
  Game([&] {
    EXPECT_EQ(nb::Draw(ctx_, D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    const TLVertex v[3] = {};
    EXPECT_EQ(nb::DrawUP(ctx_, D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex)), D3DERR_INVALIDCALL);
    const uint16_t idx[3] = {0, 1, 2};
    EXPECT_EQ(nb::DrawIndexedUP(ctx_, D3DPT_TRIANGLELIST, 0, 3, 1, idx, D3DFMT_INDEX16, v, sizeof(TLVertex)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::DrawIndexed(ctx_, D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);

    // With the format in place, the refusals that follow come from the arguments: no primitives,
    // no vertex data, a zero stride and no index data.
    ASSERT_EQ(nb::SetFVF(ctx_, kFvfTL), D3D_OK);
    EXPECT_EQ(nb::Draw(ctx_, D3DPT_TRIANGLELIST, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::DrawUP(ctx_, D3DPT_TRIANGLELIST, 1, nullptr, sizeof(TLVertex)), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::DrawUP(ctx_, D3DPT_TRIANGLELIST, 1, v, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::DrawIndexedUP(ctx_, D3DPT_TRIANGLELIST, 0, 3, 1, nullptr, D3DFMT_INDEX16, v, sizeof(TLVertex)),
              D3DERR_INVALIDCALL);

    // With a format and a stream the draw reaches the device.
    nb::Resource* vb = nullptr;
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, sizeof(v), 0, kFvfTL, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(nb::BindStream(ctx_, 0, vb, 0, sizeof(TLVertex)), D3D_OK);
    ASSERT_EQ(nb::Begin(ctx_), D3D_OK);
    // The device's draw counter shows that the call was forwarded; a D3D_OK alone would not prove
    // it.
    const uint64_t draws = zd3d::g_stats.draws;
    EXPECT_EQ(nb::Draw(ctx_, D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    EXPECT_GT(zd3d::g_stats.draws, draws);
    ASSERT_EQ(nb::End(ctx_), D3D_OK);
    // The stream holds a reference to the buffer, so it is unbound before the release to let the
    // buffer go before TearDown counts objects.
    ASSERT_EQ(nb::BindStream(ctx_, 0, nullptr, 0, 0), D3D_OK);
    nb::Release(vb);
  });
}

TEST_F(BridgeTest, BaseVertexTravelsInSetIndices) {
  Game([&] {
    PlainState();
    const std::vector<TLVertex> verts = TwoRects(kWidth, kHeight);
    nb::Resource* vb = nullptr;
    nb::Resource* ib = nullptr;
    const uint32_t vbBytes = static_cast<uint32_t>(verts.size() * sizeof(TLVertex));
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, vbBytes, 0, kFvfTL, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::IndexBuffer, 12, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    void* data = nullptr;
    // Offset 0 and size 0 ask for the whole buffer, which the copy fills with 8 * 20 = 160 bytes.
    ASSERT_EQ(nb::LockBuffer(vb, 0, 0, &data, 0), D3D_OK);
    std::memcpy(data, verts.data(), vbBytes);
    ASSERT_EQ(nb::UnlockBuffer(vb), D3D_OK);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(nb::LockBuffer(ib, 0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof(indices));
    ASSERT_EQ(nb::UnlockBuffer(ib), D3D_OK);

    ASSERT_EQ(nb::SetFVF(ctx_, kFvfTL), D3D_OK);
    ASSERT_EQ(nb::BindStream(ctx_, 0, vb, 0, sizeof(TLVertex)), D3D_OK);
    ASSERT_EQ(nb::BindIndices(ctx_, ib), D3D_OK);
    // These are refused before anything is drawn: a negative base vertex, then zero primitives,
    // then zero vertices.
    EXPECT_EQ(nb::DrawIndexed(ctx_, D3DPT_TRIANGLELIST, -1, 0, 4, 0, 2), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(nb::DrawIndexed(ctx_, D3DPT_TRIANGLELIST, 4, 0, 4, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(nb::DrawIndexed(ctx_, D3DPT_TRIANGLELIST, 4, 0, 0, 0, 2), D3DERR_INVALIDCALL);

    // Blue is neither rectangle's colour, so an untouched half can be told from a drawn one.
    ASSERT_EQ(nb::Clear(ctx_, 0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
    ASSERT_EQ(nb::Begin(ctx_), D3D_OK);
    // The same six indices, shifted onto the right rectangle by the base vertex.
    ASSERT_EQ(nb::DrawIndexed(ctx_, D3DPT_TRIANGLELIST, 4, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(nb::End(ctx_), D3D_OK);
    EXPECT_EQ(dev()->baseVertexIndex, 4u);
    std::vector<uint8_t> pixels = ReadBack();
    // PixelAt drops the alpha, so the clear colour 0xFF0000FF reads as 0x0000FF. The samples at x
    // 16 and 48 lie in the middle of each half.
    EXPECT_EQ(PixelAt(pixels, kWidth / 4, kHeight / 2), 0x0000FFu) << "left half stays the clear colour";
    EXPECT_EQ(PixelAt(pixels, 3 * kWidth / 4, kHeight / 2), 0x00FF00u);

    ASSERT_EQ(nb::Begin(ctx_), D3D_OK);
    // Base 0 after base 4 shows that the earlier shift does not stick: the left rectangle now
    // turns red.
    ASSERT_EQ(nb::DrawIndexed(ctx_, D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    ASSERT_EQ(nb::End(ctx_), D3D_OK);
    pixels = ReadBack();
    EXPECT_EQ(PixelAt(pixels, kWidth / 4, kHeight / 2), 0xFF0000u);

    nb::ClearBindings(ctx_);
    nb::Release(vb);
    nb::Release(ib);
  });
}

TEST_F(BridgeTest, DeclarationWithASkippedDwordDraws) {
  Game([&] {
    PlainState();
    // Untransformed vertices of 20 bytes under identity transforms: the colour sits at 16,
    // after one unused dword (red) at 12.
    struct Wide {
      float x, y, z;
      uint32_t unused;
      uint32_t colour;
    };
    const uint32_t cyan = 0xFF00FFFF, red = 0xFFFF0000;
    // Two triangles cover the whole view from -1 to 1, so the centre pixel is certain to be drawn.
    const Wide wide[6] = {{-1, 1, 0.5f, red, cyan},  {1, 1, 0.5f, red, cyan}, {-1, -1, 0.5f, red, cyan},
                          {-1, -1, 0.5f, red, cyan}, {1, 1, 0.5f, red, cyan}, {1, -1, 0.5f, red, cyan}};
    // The position ends at byte 12 and the colour starts at 16. Direct3D 8 declarations carry no
    // offsets, so the gap has to be turned into an explicit skip of one dword.
    const VertexElement decl[] = {{0, 0, 2, 0, 0, 0}, {0, 16, 4, 0, 10, 0}, {0xFF, 0, 17, 0, 0, 0}};
    nb::Resource* d = nullptr;
    ASSERT_EQ(nb::CreateDeclaration(ctx_, decl, 3, &d), D3D_OK);
    ASSERT_EQ(nb::BindDeclaration(ctx_, d), D3D_OK);
    ASSERT_EQ(nb::Clear(ctx_, 0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(nb::Begin(ctx_), D3D_OK);
    ASSERT_EQ(nb::DrawUP(ctx_, D3DPT_TRIANGLELIST, 2, wide, sizeof(Wide)), D3D_OK);
    ASSERT_EQ(nb::End(ctx_), D3D_OK);
    const std::vector<uint8_t> pixels = ReadBack();
    // If the skip were lost, the colour would be read from byte 12 and the pixel would be red,
    // 0xFF0000.
    EXPECT_EQ(PixelAt(pixels, kWidth / 2, kHeight / 2), 0x00FFFFu);
    ASSERT_EQ(nb::BindDeclaration(ctx_, nullptr), D3D_OK);
    nb::Release(d);
  });
}

TEST_F(BridgeTest, DrawsFromCallerMemoryDropStreamZeroAndIndices) {
  Game([&] {
    nb::Resource* vb = nullptr;
    nb::Resource* ib = nullptr;
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::VertexBuffer, 64, 0, kFvfTL, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(nb::CreateBuffer(ctx_, nb::Kind::IndexBuffer, 64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    ASSERT_EQ(nb::SetFVF(ctx_, kFvfTL), D3D_OK);
    const TLVertex v[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {8, 0, 0.5f, 1, 0xFFFFFFFF}, {0, 8, 0.5f, 1, 0xFFFFFFFF}};
    const uint16_t idx[3] = {0, 1, 2};
    nb::Resource* out = nullptr;
    uint32_t offset = 0, stride = 0;

    ASSERT_EQ(nb::BindStream(ctx_, 0, vb, 0, sizeof(TLVertex)), D3D_OK);
    ASSERT_EQ(nb::Begin(ctx_), D3D_OK);
    EXPECT_EQ(nb::DrawUP(ctx_, D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertex)), D3D_OK);
    ASSERT_EQ(nb::GetStream(ctx_, 0, &out, &offset, &stride), D3D_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(stride, 0u);
    // The count of 1 is the test's own reference, so the draw released the binding's reference as
    // well as clearing the slot.
    EXPECT_EQ(Refs(vb), 1);

    // The draw above emptied stream 0, so it is bound again to give the indexed draw both bindings
    // to drop.
    ASSERT_EQ(nb::BindStream(ctx_, 0, vb, 0, sizeof(TLVertex)), D3D_OK);
    ASSERT_EQ(nb::BindIndices(ctx_, ib), D3D_OK);
    EXPECT_EQ(nb::DrawIndexedUP(ctx_, D3DPT_TRIANGLELIST, 0, 3, 1, idx, D3DFMT_INDEX16, v, sizeof(TLVertex)),
              D3D_OK);
    ASSERT_EQ(nb::End(ctx_), D3D_OK);
    ASSERT_EQ(nb::GetStream(ctx_, 0, &out, &offset, &stride), D3D_OK);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(nb::GetIndices(ctx_, &out), D3D_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Refs(ib), 1);
    // The device's own binding must be gone too, not just the one that the bridge reports.
    EXPECT_EQ(dev()->indices, nullptr);
    // And with no index buffer kept, an indexed draw is refused.
    EXPECT_EQ(nb::DrawIndexed(ctx_, D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);

    nb::Release(vb);
    nb::Release(ib);
  });
}

}  // namespace
}  // namespace nerim::test::bridge
