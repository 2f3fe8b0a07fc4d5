// The re-creatable buffers and textures on the recording fake: what each makes on the device, the
// flags it locks with, how it gives its device object up and makes it again, and the stb_image
// upload into a texture.
#include <cstring>

#include "FakeGraphics.h"
#include "GraphicImageTexture.h"
#include "GraphicIndexBuffer.h"
#include "GraphicVertexBuffer.h"
#include "writers/ImageWriters.h"

namespace nerim::test::graphics {
namespace {

using ::testing::ElementsAre;

// COM offers no call that reads the count, so a balanced AddRef and Release is used: Release
// returns the count left, which is the count from before the call. The object must not be null.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// Each test starts with a device already created on the recording fake. Tests take a mark, act,
// then compare the calls recorded after the mark as text, arguments included, so a changed
// argument shows up as a changed string.
class TextureWrapperTest : public FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // device.
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
  }

  // Calls of one name since a mark.
  std::vector<std::string> Since(size_t mark, const std::string& name) { return fake_.Since(mark, {name}); }

  // The texels of a texture's level 0 as 0xAARRGGBB, read through its own lock.
  static std::vector<uint32_t> Texels(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    texture->GetLevelDesc(0, &desc);
    D3DLOCKED_RECT locked{};
    std::vector<uint32_t> texels;
    // A refused lock gives an empty vector, so callers must check the size before they index into
    // it.
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) return texels;
    for (UINT y = 0; y < desc.Height; ++y) {
      // Rows are stepped by Pitch, which may be larger than four bytes times the width; the texels
      // themselves are taken as four bytes each, so this reader does not suit 16-bit formats.
      const uint8_t* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
      for (UINT x = 0; x < desc.Width; ++x) {
        uint32_t v;
        // The bytes lie in memory as B, G, R, A, which a little-endian load turns into 0xAARRGGBB.
        std::memcpy(&v, row + x * 4, 4);
        texels.push_back(v);
      }
    }
    texture->UnlockRect(0);
    return texels;
  }
};

// The callers lock to fill: a read-only lock, whatever the usage, would keep the new vertices
// from the GPU.
TEST_F(TextureWrapperTest, VertexBuffersLockForWritingWhateverTheUsage) {
  struct Case {
    const char* name;
    DWORD usage;
  };
  const Case kCases[] = {
      {"write-only", D3DUSAGE_WRITEONLY},
      {"dynamic", D3DUSAGE_DYNAMIC},
      {"dynamic and write-only", D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY},
      {"write-only points", D3DUSAGE_WRITEONLY | D3DUSAGE_POINTS},
      {"static and readable", 0},
      {"points", D3DUSAGE_POINTS},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CGraphicVertexBuffer vb;
    const size_t mark = fake_.Mark();
    ASSERT_TRUE(vb.Create(10, CGraphicBase::PDT_FVF, c.usage, D3DPOOL_DEFAULT));
    EXPECT_EQ(vb.GetVertexCount(), 10u);
    // Ten vertices of 24 bytes make 240. 322 is the FVF, 0x142: position (12 bytes), diffuse
    // colour (4) and one texture coordinate pair (8). The 0 after it is D3DPOOL_DEFAULT.
    EXPECT_THAT(Since(mark, "CreateVertexBuffer"),
                ElementsAre("CreateVertexBuffer(240," + std::to_string(c.usage) + ",322,0,null)"));
    void* data = nullptr;
    ASSERT_TRUE(vb.Lock(&data));
    EXPECT_TRUE(vb.Unlock());
    ASSERT_TRUE(vb.LockRange(3, &data));
    EXPECT_TRUE(vb.Unlock());
    const std::string label = fake::Fake::Label(vb.GetD3DVertexBuffer());
    // The arguments are offset, size and flags. A size of 0 locks the whole buffer, and
    // LockRange(3) asks for 3 x 24 = 72 bytes. Flags of 0 mean neither D3DLOCK_READONLY nor
    // D3DLOCK_DISCARD, for each usage in the table.
    EXPECT_THAT(Since(mark, label + ".Lock"), ElementsAre(label + ".Lock(0,0,0)", label + ".Lock(0,72,0)"));
  }
}

TEST_F(TextureWrapperTest, VertexBufferIsMadeAgainFromWhatItRemembers) {
  CGraphicVertexBuffer vb;
  size_t mark = fake_.Mark();
  ASSERT_TRUE(vb.Create(4, D3DFVF_XYZ | D3DFVF_NORMAL, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED));
  const std::vector<std::string> first = Since(mark, "CreateVertexBuffer");
  // Position and normal are 24 bytes, so four vertices take 96; 8 is D3DUSAGE_WRITEONLY, 18 the
  // FVF (2 | 16) and 1 D3DPOOL_MANAGED.
  EXPECT_THAT(first, ElementsAre("CreateVertexBuffer(96,8,18,1,null)"));

  EXPECT_FALSE(vb.CreateDeviceObjects());  // one exists
  vb.DestroyDeviceObjects();
  EXPECT_EQ(vb.GetD3DVertexBuffer(), nullptr);
  void* data = nullptr;
  // With the device object gone, Lock and Unlock report failure, so an owner must check the result
  // before writing through the pointer.
  EXPECT_FALSE(vb.Lock(&data));
  EXPECT_FALSE(vb.Unlock());
  mark = fake_.Mark();
  ASSERT_TRUE(vb.CreateDeviceObjects());
  // CreateDeviceObjects takes no arguments, so an equal call string shows that count, FVF, usage
  // and pool all outlived DestroyDeviceObjects.
  EXPECT_EQ(Since(mark, "CreateVertexBuffer"), first);

  // A refused creation leaves no buffer; a count below one makes nothing.
  fake_.Fail("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
  // The wrapper still holds the buffer made above, so the null pointer checked next also shows
  // that a failed Create does not keep the old one.
  EXPECT_FALSE(vb.Create(4, D3DFVF_XYZ, 0, D3DPOOL_DEFAULT));
  EXPECT_EQ(vb.GetD3DVertexBuffer(), nullptr);
  EXPECT_FALSE(vb.Lock(&data));
  mark = fake_.Mark();
  EXPECT_FALSE(vb.Create(0, D3DFVF_XYZ, 0, D3DPOOL_DEFAULT));
  EXPECT_TRUE(Since(mark, "CreateVertexBuffer").empty());
}

TEST_F(TextureWrapperTest, IndexBuffersOfBothWidths) {
  struct Case {
    D3DFORMAT format;
    const char* create;
  };
  // Six indices take 12 bytes at 16 bits and 24 at 32 bits; 101 and 102 are the two format values.
  // Create is given just count and format, so the usage 8 (write-only) and pool 0 (default) come
  // from the wrapper.
  for (const Case& c : {Case{D3DFMT_INDEX16, "CreateIndexBuffer(12,8,101,0,null)"},
                        Case{D3DFMT_INDEX32, "CreateIndexBuffer(24,8,102,0,null)"}}) {
    SCOPED_TRACE(c.create);
    CGraphicIndexBuffer ib;
    size_t mark = fake_.Mark();
    ASSERT_TRUE(ib.Create(6, c.format));
    EXPECT_THAT(Since(mark, "CreateIndexBuffer"), ElementsAre(c.create));
    void* data = nullptr;
    ASSERT_TRUE(ib.Lock(&data));
    ib.Unlock();
    const std::string label = fake::Fake::Label(ib.GetD3DIndexBuffer());
    EXPECT_THAT(Since(mark, label + ".Lock"), ElementsAre(label + ".Lock(0,0,0)"));

    ib.DestroyDeviceObjects();
    EXPECT_EQ(ib.GetD3DIndexBuffer(), nullptr);
    EXPECT_FALSE(ib.Lock(&data));
    mark = fake_.Mark();
    ASSERT_TRUE(ib.CreateDeviceObjects());
    // The same string again means the index width was remembered; falling back to 16 bits would
    // halve the size in the second case.
    EXPECT_THAT(Since(mark, "CreateIndexBuffer"), ElementsAre(c.create));
  }
}

TEST_F(TextureWrapperTest, StbUploadSwapsRedAndBlueAndKeepsAlphaWhereTheFileHasIt) {
  RgbaImage img(3, 2);
  // Pure red must arrive as 0xFFFF0000; without the swap it would read 0xFF0000FF. The mixed texel
  // 200, 100, 50, 64 becomes 0x40C86432, where each channel differs, so any mix-up of channels
  // shows.
  img.set(0, 0, 255, 0, 0, 255);
  img.set(1, 0, 0, 255, 0, 128);
  img.set(2, 0, 0, 0, 255, 0);
  img.set(0, 1, 10, 20, 30, 255);
  img.set(1, 1, 200, 100, 50, 64);
  img.set(2, 1, 255, 255, 255, 255);
  const RgbaImage grey = SolidImage(4, 4, 0x80404040u);
  const RgbaImage solid = SolidImage(16, 16, 0xFF3060C0u);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const RgbaImage* pixels;
    D3DFORMAT format;
    int tolerance;
  };
  // The number given to a writer is its channel count: with 3 the alpha in img is dropped, and the
  // texture must then use the X8 format. JPEG is lossy, so it gets a single-colour image and a
  // tolerance of 3 per channel.
  const Case kCases[] = {
      {"PNG with alpha", WritePng(img, 4), &img, D3DFMT_A8R8G8B8, 0},
      {"TGA with alpha", WriteTga(img, 4), &img, D3DFMT_A8R8G8B8, 0},
      {"PNG without alpha", WritePng(img, 3), &img, D3DFMT_X8R8G8B8, 0},
      {"BMP", WriteBmp(img, 3), &img, D3DFMT_X8R8G8B8, 0},
      {"JPEG", WriteJpeg(solid), &solid, D3DFMT_X8R8G8B8, 3},
      {"grey PNG with alpha", WritePng(grey, 2), &grey, D3DFMT_A8R8G8B8, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CGraphicImageTexture texture;
    const size_t mark = fake_.Mark();
    ASSERT_TRUE(texture.CreateFromSTB(unsigned(c.bytes.size()), c.bytes.data()));
    EXPECT_FALSE(texture.IsEmpty());
    EXPECT_EQ(texture.GetWidth(), unsigned(c.pixels->width));
    EXPECT_EQ(texture.GetHeight(), unsigned(c.pixels->height));
    // After width and height come one mip level, usage 0, the format and the default pool.
    EXPECT_THAT(Since(mark, "CreateTexture"), ElementsAre("CreateTexture(" + std::to_string(c.pixels->width) +
                                                          "," + std::to_string(c.pixels->height) + ",1,0," +
                                                          std::to_string(c.format) + ",0,null)"));
    const std::vector<uint32_t> texels = Texels(texture.GetD3DTexture());
    ASSERT_EQ(texels.size(), size_t(c.pixels->width) * size_t(c.pixels->height));
    for (int y = 0; y < c.pixels->height; ++y) {
      for (int x = 0; x < c.pixels->width; ++x) {
        SCOPED_TRACE(::testing::Message() << "texel " << x << "," << y);
        const uint32_t got = texels[size_t(y) * size_t(c.pixels->width) + size_t(x)];
        uint32_t want = ArgbOf(c.pixels->at(x, y));
        // Files without alpha decode opaque.
        if (c.format == D3DFMT_X8R8G8B8) want |= 0xFF000000u;
        // Channels are compared one by one so that the tolerance applies to each; on the whole
        // word, one step of red would count as 65536.
        for (int shift : {0, 8, 16, 24}) {
          EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), c.tolerance)
              << "shift " << shift;
        }
      }
    }
  }
}

TEST_F(TextureWrapperTest, StbUploadFailuresLeaveTheTextureAsItWas) {
  const std::vector<uint8_t> png = WritePng(SolidImage(4, 4, 0xFF00FF00u));
  const std::vector<uint8_t> junk = {'D', 'D', 'S', ' ', 1, 2, 3, 4, 5, 6, 7, 8};
  CGraphicImageTexture texture;

  size_t mark = fake_.Mark();
  EXPECT_FALSE(texture.CreateFromSTB(unsigned(junk.size()), junk.data()));
  // Undecodable bytes must fail before the device is asked for a texture.
  EXPECT_TRUE(Since(mark, "CreateTexture").empty());

  // Counted before the upload because CreateTexture succeeds here and LockRect then fails; an
  // unchanged count shows the half-made texture was released.
  const int live = fake_.LiveObjects();
  fake_.Fail("LockRect", D3DERR_INVALIDCALL);
  EXPECT_FALSE(texture.CreateFromSTB(unsigned(png.size()), png.data()));
  EXPECT_EQ(fake_.LiveObjects(), live);  // the new texture went again
  EXPECT_TRUE(texture.IsEmpty());
  EXPECT_EQ(texture.GetD3DTexture(), nullptr);

  // An injected failure is spent by the call it hits: the same upload succeeds further down with
  // nothing reset in between.
  fake_.Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_FALSE(texture.CreateFromSTB(unsigned(png.size()), png.data()));
  EXPECT_TRUE(texture.IsEmpty());

  // A texture that already holds one makes no other from a file.
  ASSERT_TRUE(texture.CreateFromSTB(unsigned(png.size()), png.data()));
  IDirect3DTexture9* held = texture.GetD3DTexture();
  mark = fake_.Mark();
  EXPECT_FALSE(texture.CreateFromMemoryFile(unsigned(png.size()), png.data(), D3DFMT_UNKNOWN, 0));
  EXPECT_EQ(texture.GetD3DTexture(), held);
  EXPECT_TRUE(Since(mark, "CreateTexture").empty());
}

TEST_F(TextureWrapperTest, SharingTakesAReferenceAndKeepsTheSize) {
  const std::vector<uint8_t> png = WritePng(SolidImage(8, 4, 0xFF0000FFu));
  CGraphicImageTexture source;
  ASSERT_TRUE(source.CreateFromSTB(unsigned(png.size()), png.data()));
  IDirect3DTexture9* d3d = source.GetD3DTexture();
  // Later counts are compared with this one, not with a fixed number, so the test does not depend
  // on how many references the source itself holds.
  const ULONG refs = References(d3d);

  {
    CGraphicImageTexture sharer;
    sharer.CreateFromTexturePointer(&source);
    EXPECT_EQ(sharer.GetD3DTexture(), d3d);
    EXPECT_EQ(sharer.GetWidth(), 8u);
    EXPECT_EQ(sharer.GetHeight(), 4u);
    EXPECT_FALSE(sharer.IsEmpty());
    // The sharer owns one reference of its own, and its destructor gives it back at the end of
    // this block. Without that reference, the source could free a texture the sharer still uses.
    EXPECT_EQ(References(d3d), refs + 1);
  }
  EXPECT_EQ(References(d3d), refs);

  // From a texture that has none: no texture, no size, and yet not empty.
  CGraphicImageTexture nothing, sharer;
  sharer.CreateFromTexturePointer(&nothing);
  EXPECT_EQ(sharer.GetD3DTexture(), nullptr);
  EXPECT_EQ(sharer.GetWidth(), 0u);
  // IsEmpty therefore does not promise a device texture; code that needs one has to check
  // GetD3DTexture.
  EXPECT_FALSE(sharer.IsEmpty());

  // Giving the device texture up keeps the size and the empty flag.
  source.DestroyDeviceObjects();
  EXPECT_EQ(source.GetD3DTexture(), nullptr);
  EXPECT_EQ(source.GetWidth(), 8u);
  EXPECT_FALSE(source.IsEmpty());
}

TEST_F(TextureWrapperTest, AnEmptyTextureIsDynamicAndMadeAgainAfterALoss) {
  CGraphicImageTexture texture;
  size_t mark = fake_.Mark();
  ASSERT_TRUE(texture.Create(32, 16, D3DFMT_A4R4G4B4, D3DX_FILTER_POINT));
  const std::vector<std::string> made = Since(mark, "CreateTexture");
  // 512 is D3DUSAGE_DYNAMIC, 26 is D3DFMT_A4R4G4B4 and the 0 after it the default pool. Direct3D 9
  // wants default-pool resources released before a device reset, hence the destroy and re-create
  // steps below.
  EXPECT_THAT(made, ElementsAre("CreateTexture(32,16,1,512,26,0,null)"));
  EXPECT_FALSE(texture.IsEmpty());

  int pitch = 0;
  void* bits = nullptr;
  mark = fake_.Mark();
  ASSERT_TRUE(texture.Lock(&pitch, &bits));
  EXPECT_NE(bits, nullptr);
  // A4R4G4B4 has two bytes a texel, so a row of 32 is 64 bytes.
  EXPECT_EQ(pitch, 64);
  texture.Unlock();
  const std::string label = fake::Fake::Label(texture.GetD3DTexture());
  // No name filter here: the lock and unlock must be the sole calls recorded, in this order, with
  // a null rectangle for the whole level and no flags.
  EXPECT_THAT(fake_.Since(mark), ElementsAre(label + ".LockRect(0,null,0)", label + ".UnlockRect(0)"));

  mark = fake_.Mark();
  texture.SetTextureStage(2);
  EXPECT_THAT(fake_.Since(mark, {"SetTexture"}), ElementsAre("SetTexture(2," + label + ")"));

  texture.DestroyDeviceObjects();
  EXPECT_FALSE(texture.Lock(&pitch, &bits));
  mark = fake_.Mark();
  ASSERT_TRUE(texture.CreateDeviceObjects());
  // Size, usage and format survive DestroyDeviceObjects, but the texels do not come from the
  // wrapper's arguments, so an owner has to fill the new texture itself.
  EXPECT_EQ(Since(mark, "CreateTexture"), made);

  // Unlike DestroyDeviceObjects, Destroy also clears the size and sets the empty flag.
  texture.Destroy();
  EXPECT_TRUE(texture.IsEmpty());
  EXPECT_EQ(texture.GetWidth(), 0u);
  EXPECT_EQ(texture.GetD3DTexture(), nullptr);
}

}  // namespace
}  // namespace nerim::test::graphics
