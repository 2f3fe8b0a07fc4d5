// DIB bars on the Direct3D fake: the cut into blocks of at most 256 x 256 with power-of-two
// textures, the colour-keyed upload, the clipped quad of a block, the failures and their traces;
// and the text bar's font.
#include <cstring>
#include <string>
#include <vector>

#include "TextBar.h"
#include "TextFixture.h"

namespace nerim::test {
namespace {

using graphics::StderrCapture;

// Checks bars against worked values. Blocks() flattens a bar's blocks into plain values that can
// be compared and printed, and Texel() reads a texture back; the rest comes from the calls
// recorded after a mark and from the fake device's state. Create must come first, since it makes
// the DIB and the blocks. Pixels written straight into the DIB wait there for Invalidate, while
// ClearBar and TextOutA bring the textures up to date themselves.
struct Block {
  RECT rect;
  DWORD width, height;
};

bool operator==(const Block& a, const Block& b) {
  return a.rect.left == b.rect.left && a.rect.top == b.rect.top && a.rect.right == b.rect.right &&
         a.rect.bottom == b.rect.bottom && a.width == b.width && a.height == b.height;
}

std::ostream& operator<<(std::ostream& out, const Block& b) {
  return out << "(" << b.rect.left << "," << b.rect.top << "," << b.rect.right << "," << b.rect.bottom << " "
             << b.width << "x" << b.height << ")";
}

// Keeps the bar's own order, so a comparison also checks that blocks run left to right and then
// down.
std::vector<Block> Blocks(const CDibBar& bar) {
  std::vector<Block> out;
  for (const auto& block : bar.GetBlocks())
    out.push_back({block->GetRect(), block->GetTextureWidth(), block->GetTextureHeight()});
  return out;
}

// Reads one 32-bit texel of level 0; x and y are not checked and must lie inside the texture. A
// failed lock gives 0xDEADBEEF, a value no test here expects.
uint32_t Texel(IDirect3DTexture9* texture, int x, int y) {
  D3DLOCKED_RECT locked{};
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) return 0xDEADBEEF;
  const uint32_t texel = *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) +
                                                            size_t(y) * size_t(locked.Pitch) + size_t(x) * 4);
  texture->UnlockRect(0);
  return texel;
}

using DibBarTest = FakeTextTest;

// Each texture side is the smallest power of two that holds the block's side. A width of 300 is
// cut into 256 and 44, so the textures are 256 and 64 wide, and a height of 20 needs 32.
TEST_F(DibBarTest, BarsAreCutIntoPowerOfTwoBlocks) {
  const struct {
    DWORD width, height;
    std::vector<Block> blocks;
  } kCases[] = {
      {256, 256, {{{0, 0, 256, 256}, 256, 256}}},
      {200,
       600,
       {{{0, 0, 200, 256}, 256, 256}, {{0, 256, 200, 512}, 256, 256}, {{0, 512, 200, 600}, 256, 128}}},
      {300, 20, {{{0, 0, 256, 20}, 256, 32}, {{256, 0, 300, 20}, 64, 32}}},
      {512,
       300,
       {{{0, 0, 256, 256}, 256, 256},
        {{256, 0, 512, 256}, 256, 256},
        {{0, 256, 256, 300}, 256, 64},
        {{256, 256, 512, 300}, 256, 64}}},
      {1, 1, {{{0, 0, 1, 1}, 1, 1}}},
      {3, 5, {{{0, 0, 3, 5}, 4, 8}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
    CDibBar bar;
    const size_t mark = fake_.Mark();
    ASSERT_TRUE(bar.Create(nullptr, c.width, c.height));
    EXPECT_EQ(Blocks(bar), c.blocks);
    for (const std::string& call : fake_.Since(mark, {"CreateTexture"}))
      EXPECT_NE(call.find(",0," + std::to_string(D3DUSAGE_DYNAMIC) + "," + std::to_string(D3DFMT_A8R8G8B8) +
                          "," + std::to_string(D3DPOOL_DEFAULT) + ","),
                std::string::npos)
          << call;
  }
}

TEST_F(DibBarTest, PaintedPixelsBecomeOpaqueAndBlackStaysTransparent) {
  CDibBar bar;
  ASSERT_TRUE(bar.Create(nullptr, 300, 20));
  uint32_t* pixels = static_cast<uint32_t*>(bar.GetDib().GetPointer());
  pixels[0] = 0x00000001;               // blue 1, alpha 0
  pixels[1] = 0x00000000;               // untouched
  pixels[2] = 0x00FF00FF;               // magenta
  pixels[19 * 300 + 299] = 0x00102030;  // the corner of the partial block
  ASSERT_EQ(bar.GetBlocks().size(), 2u);
  IDirect3DTexture9* first = bar.GetBlocks()[0]->GetD3DTexture();
  IDirect3DTexture9* second = bar.GetBlocks()[1]->GetD3DTexture();
  EXPECT_EQ(Texel(first, 0, 0), 0u) << "nothing is uploaded before the bar is invalidated";

  // Black is the colour key: it uploads as 0, while even a single step of blue gets alpha 0xFF
  // although its alpha in the DIB is 0.
  bar.Invalidate();
  EXPECT_EQ(Texel(first, 0, 0), 0xFF000001u);
  EXPECT_EQ(Texel(first, 1, 0), 0u);
  EXPECT_EQ(Texel(first, 2, 0), 0xFFFF00FFu);
  // Column 299 of the DIB is column 299 - 256 = 43 of the second block.
  EXPECT_EQ(Texel(second, 43, 19), 0xFF102030u);
  EXPECT_EQ(Texel(second, 50, 25), 0u);  // beyond the DIB: never written, transparent

  bar.ClearBar();
  EXPECT_EQ(pixels[2], 0u);
  EXPECT_EQ(Texel(first, 2, 0), 0u);
  EXPECT_EQ(Texel(second, 43, 19), 0u);
}

TEST_F(DibBarTest, BlocksDrawTheirQuadCutToTheClipRectangle) {
  CDibBar bar;
  ASSERT_TRUE(bar.Create(nullptr, 256, 256));
  ASSERT_TRUE(CStateManager::Instance().BeginScene());
  // With the bar at x = 10 the quad runs from 10 - 0.5 = 9.5 to 10 + 256 - 0.5 = 265.5. A clip
  // ending at 138 leaves 128 of the 256 columns, hence 137.5 and u = 0.5. A clip starting at 300
  // misses the block, so there is no draw call.
  const struct {
    RECT clip;
    bool clipped;
    bool drawn;
    float x0, x1, u1;
  } kCases[] = {
      {{0, 0, 0, 0}, false, true, 9.5f, 265.5f, 1.0f},
      {{0, 0, 138, 1000}, true, true, 9.5f, 137.5f, 0.5f},  // ends halfway across the block
      {{300, 0, 400, 1000}, true, false, 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.clip.right);
    // The cases share one bar and nothing takes a clip off again, so the unclipped case has to
    // come first.
    if (c.clipped) bar.SetClipRect(c.clip);
    const size_t mark = fake_.Mark();
    bar.Render(10, 20);
    const std::vector<std::string> draws = fake_.Since(mark, {"DrawIndexedPrimitive"});
    ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    EXPECT_EQ(DeviceState().textures[0], bar.GetBlocks()[0]->GetD3DTexture());
    const std::vector<uint8_t> bytes = d3d9fake::BufferBytes(DeviceState().streams[0]);
    ASSERT_GE(bytes.size(), 4 * sizeof(SPDTVertex));
    SPDTVertex v[4];
    std::memcpy(v, bytes.data(), sizeof v);
    EXPECT_FLOAT_EQ(v[0].position.x, c.x0);
    EXPECT_FLOAT_EQ(v[0].position.y, 19.5f);
    EXPECT_FLOAT_EQ(v[3].position.x, c.x1);
    EXPECT_FLOAT_EQ(v[3].position.y, 275.5f);
    EXPECT_FLOAT_EQ(v[0].texCoord.x, 0.0f);
    EXPECT_FLOAT_EQ(v[3].texCoord.x, c.u1);
    EXPECT_FLOAT_EQ(v[3].texCoord.y, 1.0f);
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
  }
  CStateManager::Instance().EndScene();
}

TEST_F(DibBarTest, FailuresAreTracedAndLeaveOutWhatFailed) {
  {
    StderrCapture trace;
    CDibBar bar;
    EXPECT_FALSE(bar.Create(nullptr, 0, 10));
    EXPECT_TRUE(bar.GetBlocks().empty());
    EXPECT_NE(trace.Text().find(" Failed to create CDibBar\n"), std::string::npos);
  }
  {
    StderrCapture trace;
    // The last argument lets one creation through: 200 x 600 needs three textures and the second
    // one fails, yet Create still succeeds.
    fake_.Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, d3d9fake::Times::Once, 1);
    CDibBar bar;
    ASSERT_TRUE(bar.Create(nullptr, 200, 600));
    EXPECT_EQ(bar.GetBlocks().size(), 2u);  // the second block is dropped
    EXPECT_NE(trace.Text().find("Failed to create block texture 256, 256\n"), std::string::npos);
  }
  {
    CDibBar bar;
    ASSERT_TRUE(bar.Create(nullptr, 64, 64));
    StderrCapture trace;
    // The block covers 64 x 64, so this rectangle lies wholly outside it.
    bar.GetBlocks()[0]->InvalidateRect(RECT{100, 100, 200, 200});
    fake_.Fail("LockRect", D3DERR_INVALIDCALL);
    bar.Invalidate();
    EXPECT_NE(trace.Text().find("InvalidateRect() - Strange rect"), std::string::npos);
    EXPECT_NE(trace.Text().find("InvalidateRect() - Failed to LockRect"), std::string::npos);
  }
}

TEST_F(DibBarTest, TextBarsMakeTheirFontAndUploadAfterEveryText) {
  CTextBar bar(18, true);
  ASSERT_TRUE(bar.Create(nullptr, 300, 20));
  ASSERT_EQ(gdi_.fonts().size(), 1u);
  const LOGFONTA& font = gdi_.fonts()[0];
  // The bar asks for the size as given, where the glyph atlas asks for twice its size.
  EXPECT_EQ(font.lfHeight, 18);
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_EQ(font.lfItalic, 0);
  EXPECT_EQ(font.lfCharSet, 1);
  EXPECT_EQ(font.lfQuality, ANTIALIASED_QUALITY);
  // Marked after Create, so that only the locks made by the text are counted.
  const size_t mark = fake_.Mark();
  bar.TextOutA(0, 0, "text");
  EXPECT_EQ(LocksSince(mark), 2u);  // both blocks
}

}  // namespace
}  // namespace nerim::test
