// Images on the real Direct3D emulation (headless Mesa): an atlas and a sub-image of it read by
// path through the resource manager from an archive and drawn by a clipped, tinted plain
// instance, a turned and mirrored expanded instance and a mark cell, then read back; DDS files
// through the emulation's loader at each quality level; textures made again after a device loss.
#include <cstdio>

#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicMarkInstance.h"
#include "GraphicsFixture.h"
#include "ImageFixture.h"
#include "Screen.h"
#include "StateManager.h"

namespace nerim::test {
namespace {

// The draw test fits three things into this target: the plain quad at 0..32 both ways, the turned
// atlas at x 32..64, and the mark at y 34..46. Making it smaller would push sampled pixels out of
// the picture.
constexpr int kImageGLWidth = 64;
constexpr int kImageGLHeight = 48;

class ImageGLTest : public GraphicsDeviceTest {
 protected:
  // The base fixture has to be up before Open can create the device at the size that the pixel
  // positions below assume.
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kImageGLWidth, kImageGLHeight), CGraphicDevice::CREATE_OK);
  }
  // The image data goes first, on the game thread, because the device must still exist while
  // textures are released. The quality level is then reset so that one set by a test does not
  // reach the next.
  void TearDown() override {
    Game([this] { data_.Close(); });
    CGraphicImageTexture::ResetTextureQuality();
    GraphicsDeviceTest::TearDown();
  }

  // The quality level the next texture works out, through the option file.
  void SetQuality(int level) {
    // The level is written before the reset, so the next texture that needs a level finds this one
    // in the file. Call it before the image is first loaded, since a texture already made keeps
    // its levels.
    dir_.write("nerim-textures.cfg", std::to_string(level) + "\n");
    CGraphicImageTexture::ResetTextureQuality(dir_.file("no-meminfo").c_str());
  }

  // The tolerance of 3 absorbs rounding in the blend: a half tint of 255 may come back as 127 or
  // 128. Alpha is not compared.
  void ExpectColour(const std::vector<uint8_t>& pixels, int x, int y, int r, int g, int b) {
    SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
    const Bgra p = At(pixels, x, y);
    EXPECT_NEAR(p.r, r, 3);
    EXPECT_NEAR(p.g, g, 3);
    EXPECT_NEAR(p.b, b, 3);
  }

  ImageData data_;
};

TEST_F(ImageGLTest, AtlasSubImageExpandedAndMarkInstancesDrawTheirRegions) {
  // Four 16 by 12 cells in two rows, counted row by row. Cell 3 starts at x = (3 % 2) * 16 = 16
  // and y = (3 / 2) * 12 = 12, and is yellow.
  RgbaImage marks(32, 24);
  const uint32_t cells[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
  for (int i = 0; i < 4; ++i)
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint32_t c = cells[i];
        marks.set((i % 2) * 16 + x, (i / 2) * 12 + y, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
      }
  // The sub-image takes x 16..32 and y 0..16 of the 32 by 32 atlas, which is exactly its green top
  // right quadrant.
  const ImageFiles files = {
      {"ui/atlas.png", WritePng(QuadrantImage(32, 32, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu))},
      {"ui/green.sub", TextBytes("title subimage\nversion 2.0\nimage atlas.png\nleft 16\ntop 0\nright 32\n"
                                 "bottom 16\n")},
      {"guild/marks.png", WritePng(marks)},
  };
  std::vector<uint8_t> pixels;
  // A failed ASSERT leaves just this lambda, not the test. The pixels then stay empty, and the
  // size check after the call stops the test before any pixel is indexed.
  Game([&] {
    data_.Open(dir_, files);
    CGraphicImageInstance* plain = CGraphicImageInstance::New();
    plain->SetImagePointer(data_.Image("ui/green.sub"));
    plain->SetScale(2, 2);  // 0..32 both ways
    plain->SetDiffuseColor(1, 0.5f, 1, 1);
    CGraphicExpandedImageInstance* turned = CGraphicExpandedImageInstance::New();
    turned->SetImagePointer(data_.Image("ui/atlas.png"));
    turned->SetPosition(32, 0);
    // A turned quad is mirrored about its own centre, so with its 32 by 32 size it still covers x
    // 32..64. Without a rotation, a negative scale would instead extend it to the left of its
    // position.
    turned->SetRotation(90);
    turned->SetScale(-1, 1);
    CGraphicMarkInstance* mark = CGraphicMarkInstance::New();
    mark->SetImageFileName("guild/marks.png");
    mark->Load();
    mark->SetIndex(3);
    mark->SetPosition(0, 34);
    // These checks come before the scene is begun, so an image that failed to load cannot leave a
    // scene open.
    ASSERT_FALSE(plain->IsEmpty());
    ASSERT_FALSE(turned->IsEmpty());
    ASSERT_FALSE(mark->IsEmpty());

    ASSERT_TRUE(CScreen::Begin());
    // One unit is one pixel here, so the positions given to the instances are also the positions
    // read back.
    CGraphicBase::SetOrtho2D(float(kImageGLWidth), float(kImageGLHeight), 1000.0f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    CStateManager::Instance().SetTransform(D3DTS_VIEW, &identity);
    CScreen::Identity();
    // With the depth test off, a quad cannot be hidden by depth values, and the draw order alone
    // decides.
    CStateManager::Instance().SetRenderState(D3DRS_ZENABLE, FALSE);
    CScreen::SetClearColor(0, 0, 0, 1);
    CScreen::Clear();
    // The right edge cuts the plain quad from 32 to 20 pixels wide. The bottom of 100 lies below
    // the quad and cuts nothing.
    const RECT clip{0, 0, 20, 100};
    plain->Render(&clip);
    turned->Render();
    mark->Render();
    CScreen::End();
    CScreen::Show(hwnd_);
    pixels = ReadBack();

    // Each instance goes back to the pool of its own class, here while the images it refers to
    // still exist.
    CGraphicImageInstance::Delete(plain);
    CGraphicExpandedImageInstance::Delete(turned);
    CGraphicMarkInstance::Delete(mark);
  });
  ASSERT_EQ(pixels.size(), size_t(kImageGLWidth * kImageGLHeight * 4));
  // The green quadrant, tinted to half its green, cut at x = 20.
  ExpectColour(pixels, 10, 8, 0, 128, 0);
  // This row tells the sub-image from the whole atlas: stretched over the same quad, the atlas
  // would show its blue quadrant here.
  ExpectColour(pixels, 10, 26, 0, 128, 0);
  // Inside the unclipped quad but past the clip edge, so the clear colour must remain.
  ExpectColour(pixels, 25, 8, 0, 0, 0);
  // The atlas turned a quarter clockwise after its mirroring: white, green / blue, red.
  ExpectColour(pixels, 40, 8, 255, 255, 255);
  // Mirroring turns red, green / blue, white into green, red / white, blue. The clockwise quarter
  // turn then brings white to the top left and green to the top right.
  ExpectColour(pixels, 56, 8, 0, 255, 0);
  ExpectColour(pixels, 40, 24, 0, 0, 255);
  ExpectColour(pixels, 56, 24, 255, 0, 0);
  // Mark 3: the second cell of the second row.
  ExpectColour(pixels, 8, 40, 255, 255, 0);
  // Just right of the 16 pixel cell. A mark that drew its whole 32 pixel sheet would colour this
  // pixel.
  ExpectColour(pixels, 22, 40, 0, 0, 0);
}

// What the emulation made of one file: level count, top level, and the size the texture reports.
struct Made {
  // The zeros double as the answer for an image without a texture, and no case below expects them.
  DWORD levels = 0;
  UINT width = 0, height = 0;
  // The size in the file, which stays 256 even where the largest level made is 128.
  unsigned reportedWidth = 0, reportedHeight = 0;
};

Made Examine(CGraphicImage* image) {
  Made m;
  if (!image || image->IsEmpty()) return m;
  const CGraphicTexture& texture = image->GetTextureReference();
  IDirect3DTexture9* d3d = texture.GetD3DTexture();
  if (!d3d) return m;
  m.levels = d3d->GetLevelCount();
  D3DSURFACE_DESC desc{};
  d3d->GetLevelDesc(0, &desc);
  m.width = desc.Width;
  m.height = desc.Height;
  m.reportedWidth = texture.GetWidth();
  m.reportedHeight = texture.GetHeight();
  return m;
}

TEST_F(ImageGLTest, DdsFilesThroughTheEmulationAtEachQualityLevel) {
  const RgbaImage big = QuadrantImage(256, 256, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu);
  const std::vector<uint8_t> dxt5 = WriteDds(DdsLayout::DXT5, MipChain(big));  // 9 levels
  DdsHeaderFields cube = DdsFields(DdsLayout::DXT5, 256, 256, 9);
  // Marks the header as a cube map, while the data behind it is still the one chain of a flat
  // image.
  cube.caps2 = 0xFE00;
  // The header announces 3 levels although the whole chain of 9 follows it. Dropping the top one
  // must therefore lower the count to 2, not 8.
  const std::vector<uint8_t> rgb = DdsFile(DdsLayout::R8G8B8, DdsFields(DdsLayout::R8G8B8, 256, 256, 3), big);
  const RgbaImage small = SolidImage(16, 16, 0xFF204060u);
  const std::vector<uint8_t> rgb5 =
      DdsFile(DdsLayout::R8G8B8, DdsFields(DdsLayout::R8G8B8, 16, 16, 5), small);
  DdsHeaderFields noFlag = DdsFields(DdsLayout::R8G8B8, 16, 16, 5);
  // Clears the flag that declares the level count valid. The count of 5 stays in the header, yet
  // one level is expected.
  noFlag.flags &= ~0x20000u;
  const std::vector<uint8_t> png = WritePng(big);

  struct Case {
    const char* name;
    int quality;
    const char* path;
    std::vector<uint8_t> bytes;
    Made made;
  };
  // Made holds level count, top level size and reported size. At level 0, the 9 levels of bark.dds
  // lose the 256 one, giving 8 levels from 128 down. Paths differ per case because the manager
  // finds a resource by its path.
  const Case kCases[] = {
      {"level 0 drops the top level", 0, "q0/tree/bark.dds", dxt5, {8, 128, 128, 256, 256}},
      {"level 0 keeps interface art", 0, "q0/ui/bark.dds", dxt5, {9, 256, 256, 256, 256}},
      {"level 0 keeps cube maps",
       0,
       "q0/tree/cube.dds",
       DdsFile(DdsLayout::DXT5, cube, big),
       {9, 256, 256, 256, 256}},
      {"level 0, uncompressed: the count drops too", 0, "q0/tree/rgb.dds", rgb, {2, 128, 128, 256, 256}},
      {"level 0, PNG: one level", 0, "q0/tree/bark.png", png, {1, 256, 256, 256, 256}},
      {"level 1: one level", 1, "q1/tree/bark.dds", dxt5, {1, 256, 256, 256, 256}},
      {"level 2: the file's chain", 2, "q2/tree/bark.dds", dxt5, {9, 256, 256, 256, 256}},
      {"level 2, uncompressed with its count", 2, "q2/tree/rgb5.dds", rgb5, {5, 16, 16, 16, 16}},
      {"level 2, uncompressed without the flag",
       2,
       "q2/tree/rgb1.dds",
       DdsFile(DdsLayout::R8G8B8, noFlag, small),
       {1, 16, 16, 16, 16}},
  };
  ImageFiles files;
  for (const Case& c : kCases) files.push_back({c.path, c.bytes});
  Game([&] { data_.Open(dir_, files); });
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The level has to be in place before the reference below, as asking for an image does not
    // load it.
    SetQuality(c.quality);
    Made made;
    Game([&] {
      CGraphicImage* image = data_.Image(c.path);
      ASSERT_NE(image, nullptr);
      image->AddReference();
      made = Examine(image);
      image->Release();
    });
    EXPECT_EQ(made.levels, c.made.levels);
    EXPECT_EQ(made.width, c.made.width);
    EXPECT_EQ(made.height, c.made.height);
    EXPECT_EQ(made.reportedWidth, c.made.reportedWidth);
    EXPECT_EQ(made.reportedHeight, c.made.reportedHeight);
  }
}

TEST_F(ImageGLTest, TexturesAreReadAgainAfterADeviceLoss) {
  const RgbaImage img = SolidImage(64, 64, 0xFF336699u);
  const ImageFiles files = {
      {"tree/bark.dds", WriteDds(DdsLayout::DXT1, MipChain(img))},
      {"ui/button.png", WritePng(img)},
      {"ui/button.sub", TextBytes("title subimage\nversion 2.0\nimage button.png\nright 8\nbottom 8\n")},
  };
  SetQuality(2);
  Game([&] {
    data_.Open(dir_, files);
    const char* const kPaths[] = {"tree/bark.dds", "ui/button.png", "ui/button.sub"};
    // The references are held across the loss and given back one by one after the textures are
    // made again.
    for (const char* path : kPaths) data_.Image(path)->AddReference();
    for (const char* path : kPaths) {
      SCOPED_TRACE(path);
      CGraphicImage* image = data_.Image(path);
      ASSERT_GT(Examine(image).levels, 0u);
      // When the loop reaches button.sub, its parent has already lost its texture, yet the
      // sub-image must still show levels: it lets go of the texture in its own call.
      image->DestroyDeviceObjects();
      EXPECT_EQ(image->GetTextureReference().GetD3DTexture(), nullptr);
    }
    // Parents first, as the resource manager restores them.
    for (const char* path : kPaths) {
      SCOPED_TRACE(path);
      CGraphicImage* image = data_.Image(path);
      EXPECT_TRUE(image->CreateDeviceObjects());
      const Made after = Examine(image);
      // The sub-image is 8 by 8 but reports 64, the width of the parent's texture that it shares.
      EXPECT_EQ(after.reportedWidth, 64u);
      // The 64 pixel DDS chain runs 64, 32, 16, 8, 4, 2, 1, which level 2 keeps whole. The PNG and
      // its sub-image have one level.
      EXPECT_EQ(after.levels, std::string(path) == "tree/bark.dds" ? 7u : 1u);
      image->Release();
    }
    EXPECT_EQ(data_.Image("ui/button.sub")->GetTextureReference().GetD3DTexture(),
              data_.Image("ui/button.png")->GetTextureReference().GetD3DTexture());
  });
}

TEST_F(ImageGLTest, OnlyFilesStbCannotReadAskForTheQualityLevel) {
  // The option file must be absent at the start, because its appearance is what shows that a level
  // was worked out.
  std::remove(dir_.file("nerim-textures.cfg").c_str());
  CGraphicImageTexture::ResetTextureQuality(dir_.file("no-meminfo").c_str());
  const RgbaImage img = SolidImage(4, 4, 0xFFFFFFFFu);
  Game([&] {
    data_.Open(dir_, {{"a.png", WritePng(img)}, {"b.dds", WriteDds(DdsLayout::DXT1, {img})}});
    // The PNG has to come first: the DDS file creates the option file, after which its absence
    // could no longer be checked.
    CGraphicImage* png = data_.Image("a.png");
    png->AddReference();
    EXPECT_FALSE(png->IsEmpty());
    EXPECT_FALSE(dir_.exists("nerim-textures.cfg"));
    CGraphicImage* dds = data_.Image("b.dds");
    dds->AddReference();
    EXPECT_FALSE(dds->IsEmpty());
    EXPECT_EQ(dir_.read("nerim-textures.cfg"), "2\n");
    png->Release();
    dds->Release();
  });
}

}  // namespace
}  // namespace nerim::test
