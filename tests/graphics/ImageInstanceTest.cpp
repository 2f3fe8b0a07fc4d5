// Image resources and their instances on the recording fake, with the images read through the
// pack manager from a generated archive: the quad each instance streams (corners, texture window,
// colour), the clip rules, the draw and the states around it, the pools, and the mark cells.
#include <cmath>
#include <cstring>

#include "FakeGraphics.h"
#include "GraphicExpandedImageInstance.h"
#include "GraphicImageInstance.h"
#include "GraphicMarkInstance.h"
#include "ImageFixture.h"

namespace nerim::test::graphics {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The streamed vertex without its z, which Streamed checks to be 0 before dropping it.
struct Vertex {
  float x, y, u, v;
  DWORD colour;
};

class ImageInstanceTest : public FakeGraphicsTest {
 protected:
  // The device comes first because images need it for their textures. The working directory then
  // moves into the temporary one before the archive is written and registered.
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    // Four cells of 16 by 12 in a row and two rows, so mark indices 0 to 7 lie on the sheet.
    RgbaImage sheet(64, 24);
    data_.Open(dir_, {
                         {"ui/bar.png", WritePng(SolidImage(32, 16, 0xFF808080u))},
                         {"ui/wide.png", WritePng(SolidImage(64, 32, 0xFF808080u))},
                         {"ui/sheet.png", WritePng(sheet)},
                         {"ui/narrow.png", WritePng(SolidImage(8, 12, 0xFFFFFFFFu))},
                         {"ui/bad.png", TextBytes("not an image")},
                         {"ui/part.sub", TextBytes("title subimage\nversion 2.0\nimage wide.png\n"
                                                   "left 16\ntop 8\nright 48\nbottom 24\n")},
                     });
    // Counted after Open but before an image is loaded, so what is above this number later belongs
    // to images.
    deviceObjects_ = fake_.LiveObjects();
  }
  // Images are torn down while the fake device still exists, and the working directory is left
  // before its directory goes away. The half-pixel offset is a global that a test changes, so it
  // is put back for the next one.
  void TearDown() override {
    data_.Close();
    cwd_.reset();
    g_fNerimHalfPixel = 0.0f;
    FakeGraphicsTest::TearDown();
  }

  // Null is reported as a failure but still returned, because an ASSERT cannot be used in a
  // function that returns a value.
  CGraphicImage* Image(const char* path) {
    CGraphicImage* image = data_.Image(path);
    EXPECT_NE(image, nullptr) << path;
    return image;
  }

  // The four vertices of the buffer bound as stream 0.
  std::vector<Vertex> Streamed() {
    // This reads what the device has bound now, so it shows the last quad drawn. After a Render
    // that drew nothing it would still give the quad before it.
    const std::vector<uint8_t> bytes = fake::BufferBytes(DeviceState().streams[0]);
    std::vector<Vertex> vertices;
    // Stops early when the buffer is too short for four vertices. ExpectQuad then fails on the
    // count instead of reading past the end.
    for (size_t i = 0; i < 4 && (i + 1) * sizeof(SPDTVertex) <= bytes.size(); ++i) {
      SPDTVertex v;
      std::memcpy(&v, bytes.data() + i * sizeof v, sizeof v);
      EXPECT_EQ(v.position.z, 0.0f);
      vertices.push_back({v.position.x, v.position.y, v.texCoord.x, v.texCoord.y, v.diffuse});
    }
    return vertices;
  }

  TempDir dir_;
  // Declared after dir_ so that it is also destroyed before it.
  std::unique_ptr<ScopedCwd> cwd_;
  ImageData data_;
  int deviceObjects_ = 0;  // what the device made for itself
};

// Corners as top-left, top-right, bottom-left, bottom-right, with the texture window's edges.
void ExpectQuad(const std::vector<Vertex>& got, float x0, float y0, float x1, float y1, float u0, float v0,
                float u1, float v1) {
  // Leaves the function on a wrong count, since the loop below indexes four vertices. The colours
  // in want are fillers and are not compared.
  ASSERT_EQ(got.size(), 4u);
  const Vertex want[4] = {{x0, y0, u0, v0, 0}, {x1, y0, u1, v0, 0}, {x0, y1, u0, v1, 0}, {x1, y1, u1, v1, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(::testing::Message() << "vertex " << i);
    EXPECT_NEAR(got[size_t(i)].x, want[i].x, 1e-4);
    EXPECT_NEAR(got[size_t(i)].y, want[i].y, 1e-4);
    EXPECT_NEAR(got[size_t(i)].u, want[i].u, 1e-5);
    EXPECT_NEAR(got[size_t(i)].v, want[i].v, 1e-5);
  }
}

TEST_F(ImageInstanceTest, EveryImageKindIsAnImageResource) {
  // None of these files is in the archive: the kind follows from the extension alone, whatever its
  // case, as b.TGA shows.
  for (const char* path : {"a.png", "b.TGA", "c.dds", "d.jpg", "e.bmp", "f.mse", "g.sub"}) {
    SCOPED_TRACE(path);
    CResource* r = data_.Get(path);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsType(CGraphicImage::Type()));
    // A sub-image counts as both kinds, so the check for the image type above holds for it as
    // well.
    EXPECT_EQ(r->IsType(CGraphicSubImage::Type()), std::string(path) == "g.sub");
    EXPECT_EQ(r->GetState(), CResource::STATE_EMPTY);  // asking loads nothing
  }
  StderrCapture trace;
  // An extension with no registered kind gives null and a message, in which the path is written
  // with a backslash.
  EXPECT_EQ(data_.Get("sound/hit.wav"), nullptr);
  EXPECT_THAT(trace.Text(), HasSubstr("NOT SUPPORT FILE sound\\hit.wav"));
}

TEST_F(ImageInstanceTest, APlainQuadIsPlacedScaledAndDrawnWithTheStatesItNeeds) {
  CGraphicImage* bar = Image("ui/bar.png");
  // An instance on the stack does not come from the pool. Its destructor runs at the end of the
  // test body, before TearDown closes the image data.
  CGraphicImageInstance instance;
  instance.SetImagePointer(bar);
  ASSERT_FALSE(instance.IsEmpty());
  EXPECT_EQ(instance.GetWidth(), 32);
  EXPECT_EQ(instance.GetHeight(), 16);
  instance.SetPosition(10, 20);
  instance.SetScale(2, 1);
  // Out-of-range parts are clamped: 2 becomes FF and -1 becomes 00. The 0.5 becomes 80, which with
  // full alpha gives FFFF0080.
  instance.SetDiffuseColor(2, -1, 0.5f, 1);

  CStateManager::Instance().BeginScene();
  size_t mark = fake_.Mark();
  instance.Render();
  // The scale applies to the size and not to the position: 10 + 32 * 2 = 74 across and 20 + 16 =
  // 36 down.
  ExpectQuad(Streamed(), 10, 20, 74, 36, 0, 0, 1, 1);
  EXPECT_EQ(Streamed()[0].colour, 0xFFFF0080u);
  const std::string ib = fake::Fake::Label(CGraphicBase::ms_alpd3dDefIB[CGraphicBase::DEFAULT_IB_FILL_RECT]);
  const std::string texture = fake::Fake::Label(bar->GetTextureReference().GetD3DTexture());
  // SetRenderState is in the filter so that its absence is checked too. FVF 322 is position,
  // diffuse colour and one texture coordinate set (2 + 64 + 256). The draw is a triangle list of 4
  // vertices and 2 triangles.
  EXPECT_THAT(
      fake_.Since(mark, {"SetIndices", "SetTexture", "SetFVF", "DrawIndexedPrimitive", "SetRenderState"}),
      ElementsAre("SetIndices(" + ib + ")", "SetTexture(0," + texture + ")", "SetFVF(322)",
                  "DrawIndexedPrimitive(4,0,0,4,0,2)"));
  // Drawn again, only the vertices and the draw reach the device.
  mark = fake_.Mark();
  instance.Render();
  EXPECT_THAT(fake_.Since(mark, {"SetIndices", "SetTexture", "SetFVF", "DrawIndexedPrimitive"}),
              ElementsAre("DrawIndexedPrimitive(4,0,0,4,0,2)"));

  // The global half-pixel offset moves every corner.
  g_fNerimHalfPixel = 0.5f;
  instance.Render();
  // The offset is subtracted, so 10 becomes 9.5 and 74 becomes 73.5, while the texture window
  // stays whole.
  ExpectQuad(Streamed(), 9.5f, 19.5f, 73.5f, 35.5f, 0, 0, 1, 1);
  CStateManager::Instance().EndScene();
}

TEST_F(ImageInstanceTest, ClipRectanglesCutTheQuadAndItsTextureWindow) {
  CGraphicImageInstance instance;
  instance.SetImagePointer(Image("ui/bar.png"));
  instance.SetPosition(10, 20);
  instance.SetScale(2, 1);  // x 10..74, y 20..36
  struct Case {
    const char* name;
    RECT clip;
    bool drawn;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  };
  // The window shrinks in step with the quad. For a clip from 26 to 58, u runs from (26 - 10) / 64
  // = 0.25 to (58 - 10) / 64 = 0.75. Edges count as touching: a clip starting at 74 still draws a
  // quad of no width, and one starting at 75 draws nothing.
  const Case kCases[] = {
      {"right edge", {0, 0, 42, 100}, true, 10, 20, 42, 36, 0, 0, 0.5f, 1},
      {"all four", {26, 24, 58, 32}, true, 26, 24, 58, 32, 0.25f, 0.25f, 0.75f, 0.75f},
      {"around it", {0, 0, 100, 100}, true, 10, 20, 74, 36, 0, 0, 1, 1},
      {"touching at its right edge", {74, 0, 100, 100}, true, 74, 20, 74, 36, 1, 0, 1, 1},
      {"touching at its bottom", {0, 36, 100, 100}, true, 10, 36, 74, 36, 0, 1, 1, 1},
      {"one past its right edge", {75, 0, 100, 100}, false},
      {"left of it", {0, 0, 9, 100}, false},
      {"below it", {0, 37, 100, 100}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const size_t mark = fake_.Mark();
    instance.Render(&c.clip);
    // Whether it drew is taken from the call log, since the stream still holds the previous quad
    // after a Render that was clipped away.
    const bool drew = !fake_.Since(mark, {"DrawIndexedPrimitive"}).empty();
    EXPECT_EQ(drew, c.drawn);
    if (drew) ExpectQuad(Streamed(), c.x0, c.y0, c.x1, c.y1, c.u0, c.v0, c.u1, c.v1);
  }
}

TEST_F(ImageInstanceTest, ASubImageSelectsItsRectangleOfTheParentTexture) {
  CGraphicImageInstance instance;
  instance.SetImagePointer(Image("ui/part.sub"));
  ASSERT_FALSE(instance.IsEmpty());
  EXPECT_EQ(instance.GetWidth(), 32);
  EXPECT_EQ(instance.GetHeight(), 16);
  instance.Render();
  // The rectangle 16..48 by 8..24 on the 64 by 32 parent gives 0.25 to 0.75 both ways. The quad
  // itself has the rectangle's size, 32 by 16.
  ExpectQuad(Streamed(), 0, 0, 32, 16, 0.25f, 0.25f, 0.75f, 0.75f);
  // The sub-image has no texture of its own, it shares the parent's.
  EXPECT_EQ(instance.GetTexturePointer()->GetD3DTexture(),
            Image("ui/wide.png")->GetTextureReference().GetD3DTexture());
}

TEST_F(ImageInstanceTest, ImagesThatDidNotLoadDrawNothing) {
  struct Case {
    const char* path;
    const char* trace;
  };
  for (const Case& c :
       {Case{"ui/missing.png", "CResource::Load file not exist ui\\missing.png"},
        Case{"ui/bad.png", "CGraphicImage::OnLoad: CreateFromMemoryFile: texture not found(ui\\bad.png)"}}) {
    SCOPED_TRACE(c.path);
    CGraphicImageInstance instance;
    // The capture has to start before SetImagePointer, because setting the image is what loads it
    // and reports the failure.
    StderrCapture trace;
    instance.SetImagePointer(Image(c.path));
    EXPECT_THAT(trace.Text(), HasSubstr(c.trace));
    EXPECT_TRUE(instance.IsEmpty());
    EXPECT_EQ(instance.GetWidth(), 0);
    EXPECT_EQ(instance.GetHeight(), 0);
    const size_t mark = fake_.Mark();
    instance.Render();
    // No filter here: an empty instance must not make a single device call.
    EXPECT_TRUE(fake_.Since(mark).empty());
  }
  CGraphicImageInstance none;
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_EQ(none.GetTexturePointer(), nullptr);
  none.Render();
}

TEST_F(ImageInstanceTest, SettingTheHeldImageAgainKeepsItAndThePoolRecyclesInstances) {
  CGraphicImage* bar = Image("ui/bar.png");
  CGraphicImageInstance* instance = CGraphicImageInstance::New();
  instance->SetImagePointer(bar);
  instance->SetImagePointer(bar);
  // Two sets count as one reference. Releasing first and adding again would also end at 1 but
  // would pass through 0 and queue the image for deletion, which the next check rules out.
  EXPECT_EQ(bar->GetReferenceCount(), 1);
  EXPECT_EQ(data_.Manager().GetDeletingCount(), 0u);  // never released on the way
  EXPECT_TRUE(instance->IsType(CGraphicImageInstance::Type()));
  EXPECT_FALSE(instance->IsType(CGraphicExpandedImageInstance::Type()));

  instance->SetPosition(5, 6);
  // Delete gives back the image as well as the slot. At no references the image is queued for
  // deletion, not destroyed at once, so bar can still be used below.
  CGraphicImageInstance::Delete(instance);
  EXPECT_EQ(bar->GetReferenceCount(), 0);
  EXPECT_EQ(data_.Manager().GetDeletingCount(), 1u);

  // The slot comes back with the defaults.
  CGraphicImageInstance* again = CGraphicImageInstance::New();
  EXPECT_EQ(again, instance);
  EXPECT_TRUE(again->IsEmpty());
  again->SetImagePointer(bar);
  again->Render();
  // Neither the position 5, 6 set before the Delete nor another old setting may show in the reused
  // slot.
  ExpectQuad(Streamed(), 0, 0, 32, 16, 0, 0, 1, 1);
  EXPECT_EQ(Streamed()[0].colour, 0xFFFFFFFFu);

  // Tearing the pool down releases what its instances hold.
  CGraphicImageInstance::CreateSystem(32);
  EXPECT_EQ(CGraphicImageInstance::ms_kPool.GetInitCapacity(), 32u);
  // The instance in again is never deleted by hand, so the count of 0 shows that the teardown
  // released its image. The pointer must not be used after this.
  CGraphicImageInstance::DestroySystem();
  EXPECT_EQ(bar->GetReferenceCount(), 0);
  EXPECT_EQ(CGraphicImageInstance::ms_kPool.GetSlotCount(), 0u);
  // The pool is shared by the whole program, so it is set up again for the tests that follow.
  CGraphicImageInstance::CreateSystem(64);
}

// ---- expanded instances ----------------------------------------------------------------------

class ExpandedImageTest : public ImageInstanceTest {
 protected:
  void SetUp() override {
    ImageInstanceTest::SetUp();
    instance_ = CGraphicExpandedImageInstance::New();
    instance_->SetImagePointer(Image("ui/wide.png"));  // 64 x 32
  }
  void TearDown() override {
    // The instance goes back before the base closes the image data, which empties the pools.
    CGraphicExpandedImageInstance::Delete(instance_);
    ImageInstanceTest::TearDown();
  }
  CGraphicExpandedImageInstance* instance_ = nullptr;
};

TEST_F(ExpandedImageTest, RenderingRectanglesAndInsetsGrowAndCutQuadAndTexture) {
  struct Case {
    const char* name;
    std::function<void(CGraphicExpandedImageInstance&)> set;
    float x0, y0, x1, y1, u0, v0, u1, v1;
  };
  // A rendering rectangle grows the quad outward and a render box cuts it inward, and the texture
  // window follows both. Fractions are of the image size and lose their decimals: 0.26 * 64 =
  // 16.64 adds 16 pixels, so x1 = 90 and u1 = 80 / 64 = 1.25. Likewise -0.26 * 32 takes 8 off the
  // bottom.
  const Case kCases[] = {
      {"plain", [](auto&) {}, 10, 20, 74, 52, 0, 0, 1, 1},
      {"left half cropped by fraction", [](auto& i) { i.SetRenderingRect(-0.5f, 0, 0, 0); }, 42, 20, 74, 52,
       0.5f, 0, 1, 1},
      {"fractions truncate", [](auto& i) { i.SetRenderingRect(0, 0, 0.26f, -0.26f); }, 10, 20, 90, 44, 0, 0,
       1.25f, 0.75f},
      {"pixels grow each side", [](auto& i) { i.iSetRenderingRect(4, 2, 8, 16); }, 6, 18, 82, 68, -4 / 64.0f,
       -2 / 32.0f, 72 / 64.0f, 48 / 32.0f},
      {"insets cut inward",
       [](auto& i) {
         i.SetRenderBox({8, 4, 16, 8});
       },
       18, 24, 58, 44, 8 / 64.0f, 4 / 32.0f, 48 / 64.0f, 24 / 32.0f},
      {"both",
       [](auto& i) {
         // The two add up: 8 cropped and 8 inset move the left edge from 10 to 26 and u0 to 16 /
         // 64.
         i.iSetRenderingRect(-8, 0, 0, 0);
         i.SetRenderBox({8, 0, 0, 0});
       },
       26, 20, 74, 52, 16 / 64.0f, 0, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The instance is shared by the cases, so both settings go back to zero before each one.
    instance_->iSetRenderingRect(0, 0, 0, 0);
    instance_->SetRenderBox({0, 0, 0, 0});
    instance_->SetPosition(10, 20);
    c.set(*instance_);
    instance_->Render();
    ExpectQuad(Streamed(), c.x0, c.y0, c.x1, c.y1, c.u0, c.v0, c.u1, c.v1);
  }

  // A clip rectangle takes the plain path: only the clip cuts.
  instance_->iSetRenderingRect(4, 4, 4, 4);
  instance_->SetRenderBox({8, 8, 8, 8});
  const RECT rightHalf{42, 0, 200, 200};
  instance_->Render(&rightHalf);
  // Neither the growth of 4 nor the insets of 8 show: the top and bottom stay at 20 and 52, and
  // the left edge is the clip's 42.
  ExpectQuad(Streamed(), 42, 20, 74, 52, 0.5f, 0, 1, 1);
  const RECT missed{75, 0, 200, 200};
  const size_t mark = fake_.Mark();
  instance_->Render(&missed);
  EXPECT_TRUE(fake_.Since(mark, {"DrawIndexedPrimitive"}).empty());
}

TEST_F(ExpandedImageTest, RotationTurnsAboutTheOriginAndIgnoresTheInsetsPlacement) {
  instance_->SetPosition(10, 20);
  instance_->SetRotation(90);
  instance_->SetRenderBox({8, 0, 0, 0});
  const RECT clip{0, 0, 1, 1};  // a turned quad is never clipped
  instance_->Render(&clip);
  // Centre (42, 36); half sizes 32 x 16; turned clockwise on screen.
  std::vector<Vertex> v = Streamed();
  ASSERT_EQ(v.size(), 4u);
  // Turning clockwise with y downward maps an offset (x, y) from the centre to (-y, x). The top
  // left (-32, -16) becomes (16, -32), which is (58, 4) from the centre (42, 36). The inset of 8
  // moves no corner.
  const float want[4][2] = {{58, 4}, {58, 68}, {26, 4}, {26, 68}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(v[size_t(i)].x, want[i][0], 1e-3);
    EXPECT_NEAR(v[size_t(i)].y, want[i][1], 1e-3);
  }
  EXPECT_NEAR(v[0].u, 8 / 64.0f, 1e-6);  // the texture window keeps the insets
  // The mouse test knows nothing of the turn.
  EXPECT_TRUE(instance_->IsMouseOverIn(73, 51));
  // This point lies within the turned quad, x 26..58 and y 4..68, but below the unturned one,
  // which ends at y = 52.
  EXPECT_FALSE(instance_->IsMouseOverIn(30, 60));
  EXPECT_FALSE(instance_->IsMouseOverIn(75, 30));

  // An origin set by hand replaces the centre.
  instance_->SetRenderBox({0, 0, 0, 0});
  // The origin is the offset from the position to the point the quad is centred on and turns
  // about. At 0, 0 that point is the position (10, 20) itself, so half a turn takes the bottom
  // right corner from (42, 36) to (-22, 4).
  instance_->SetOrigin(0, 0);
  instance_->SetRotation(180);
  instance_->Render();
  v = Streamed();
  EXPECT_NEAR(v[3].x, 10 - 32, 1e-3);
  EXPECT_NEAR(v[3].y, 20 - 16, 1e-3);
}

TEST_F(ExpandedImageTest, MirroringCullsTheOtherSideForOneDraw) {
  struct Case {
    float sx, sy;
    bool mirrored;
  };
  // One negative scale reverses the winding, so the quad would be culled unless the mode is
  // switched. Two cancel out, and a zero beside a negative does not count as mirrored.
  for (const Case& c :
       {Case{-1, 1, true}, Case{1, -1, true}, Case{-1, -1, false}, Case{1, 1, false}, Case{0, -1, false}}) {
    SCOPED_TRACE(::testing::Message() << c.sx << "," << c.sy);
    instance_->SetScale(c.sx, c.sy);
    const size_t mark = fake_.Mark();
    instance_->Render();
    std::vector<std::string> want;
    // State 22 is the cull mode, 3 culls counter-clockwise and 2 clockwise. The old mode must
    // return after the draw, or the next unmirrored quad would vanish.
    if (c.mirrored) want.push_back("SetRenderState(22,3)");
    want.push_back("DrawIndexedPrimitive(4,0,0,4,0,2)");
    if (c.mirrored) want.push_back("SetRenderState(22,2)");
    EXPECT_EQ(fake_.Since(mark, {"SetRenderState", "DrawIndexedPrimitive"}), want);
    EXPECT_EQ(CStateManager::Instance().GetRenderState(D3DRS_CULLMODE), DWORD(D3DCULL_CW));
  }
  instance_->SetScale(-1, 1);
  instance_->SetPosition(10, 0);
  instance_->Render();
  // Without a rotation the mirrored quad extends left from its position, 10 - 64 = -54, and its u
  // still starts at 0 on the position's side.
  ExpectQuad(Streamed(), 10, 0, -54, 32, 0, 0, 1, 1);
}

TEST_F(ExpandedImageTest, BlendModesAreSetForTheDrawAndPutBack) {
  struct Case {
    int mode;
    std::vector<std::string> calls;
  };
  const std::string draw = "DrawIndexedPrimitive(4,0,0,4,0,2)";
  // States 19 and 20 are the source and destination blend. Modes 1 and 2 use inverse destination
  // colour and one, mode 3 uses zero and source colour. The pair put back is source alpha and its
  // inverse. Values outside 1 to 3 leave the blending as it is.
  const Case kCases[] = {
      {0, {draw}},
      {1,
       {"SetRenderState(19,10)", "SetRenderState(20,2)", draw, "SetRenderState(19,5)",
        "SetRenderState(20,6)"}},
      {2,
       {"SetRenderState(19,10)", "SetRenderState(20,2)", draw, "SetRenderState(19,5)",
        "SetRenderState(20,6)"}},
      {3,
       {"SetRenderState(19,1)", "SetRenderState(20,3)", draw, "SetRenderState(19,5)",
        "SetRenderState(20,6)"}},
      {4, {draw}},
      {-1, {draw}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    instance_->SetRenderingMode(c.mode);
    const size_t mark = fake_.Mark();
    instance_->Render();
    EXPECT_EQ(fake_.Since(mark, {"SetRenderState", "DrawIndexedPrimitive"}), c.calls);
  }
}

TEST_F(ExpandedImageTest, SizesOriginAndResets) {
  EXPECT_TRUE(instance_->IsType(CGraphicExpandedImageInstance::Type()));
  EXPECT_TRUE(instance_->IsType(CGraphicImageInstance::Type()));
  instance_->SetScale(1.5f, 0.5f);
  EXPECT_EQ(instance_->GetScaledWidth(), 96);
  EXPECT_EQ(instance_->GetScaledHeight(), 16);
  // Gives a scaled width of exactly half a pixel.
  instance_->SetScale(0.5f / 64, 1);
  EXPECT_EQ(instance_->GetScaledWidth(), 1);  // 0.5 rounds up

  // Nothing to measure or crop without an image; absurd fractions stay defined.
  CGraphicExpandedImageInstance* empty = CGraphicExpandedImageInstance::New();
  EXPECT_EQ(empty->GetScaledWidth(), 0);
  EXPECT_FALSE(empty->IsMouseOverIn(0, 0));
  empty->SetImagePointer(Image("ui/wide.png"));
  // Converting such floats to int is undefined in C++, so they must be dealt with before that. The
  // test asks for four vertices and does not say where they lie.
  empty->SetRenderingRect(NAN, INFINITY, -INFINITY, 1e30f);
  empty->Render();
  EXPECT_EQ(Streamed().size(), 4u);
  CGraphicExpandedImageInstance::Delete(empty);

  // Destroy puts everything back, scale included.
  instance_->SetRotation(45);
  instance_->SetRenderingMode(1);
  instance_->Destroy();
  EXPECT_TRUE(instance_->IsEmpty());
  instance_->SetImagePointer(Image("ui/bar.png"));
  instance_->Render();
  // The rotation, the blend mode and the tiny scale from above are all gone: the smaller image is
  // drawn at its own size from 0, 0.
  ExpectQuad(Streamed(), 0, 0, 32, 16, 0, 0, 1, 1);
}

// ---- mark instances ----------------------------------------------------------------------------

TEST_F(ImageInstanceTest, MarksAreSixteenByTwelveCellsCountedRowByRow) {
  CGraphicMarkInstance* mark = CGraphicMarkInstance::New();
  // Naming a file is not enough: there is no size until Load has fetched the image.
  EXPECT_EQ(mark->GetWidth(), 0);
  mark->SetImageFileName("ui/sheet.png");  // 64 x 24: four cells a row
  mark->Load();
  ASSERT_FALSE(mark->IsEmpty());
  EXPECT_EQ(mark->GetWidth(), 16);
  EXPECT_EQ(mark->GetHeight(), 12);
  // With four cells a row, index 5 is column 5 % 4 = 1 and row 5 / 4 = 1, so its cell starts at
  // 16, 12 on the sheet.
  mark->SetIndex(5);
  mark->SetPosition(100, 50);
  mark->SetScale(2);
  mark->SetDiffuseColor(1, 0, 0, 0.5f);
  const size_t before = fake_.Mark();
  mark->Render();
  // A mark is shifted by half a pixel even though this test leaves g_fNerimHalfPixel alone: 100
  // becomes 99.5. The 16 by 12 cell at scale 2 then ends at 131.5 and 73.5.
  ExpectQuad(Streamed(), 99.5f, 49.5f, 131.5f, 73.5f, 16 / 64.0f, 12 / 24.0f, 32 / 64.0f, 24 / 24.0f);
  EXPECT_EQ(Streamed()[0].colour, 0x80FF0000u);
  EXPECT_TRUE(fake_.Since(before, {"SetRenderState"}).empty());

  // A sheet narrower than a cell draws nothing, yet has a mark's size.
  mark->SetImageFileName("ui/narrow.png");
  mark->Load();
  // The sheet is 8 pixels wide, so 8 / 16 gives no whole cell in a row and an index has no column.
  // The reported width is the fixed cell width, not the sheet's.
  EXPECT_EQ(mark->GetWidth(), 16);
  const size_t narrow = fake_.Mark();
  mark->Render();
  EXPECT_TRUE(fake_.Since(narrow, {"DrawIndexedPrimitive"}).empty());

  // An unknown kind of file is reported and changes nothing.
  StderrCapture trace;
  mark->SetImageFileName("guild/mark.wav");
  mark->Load();
  EXPECT_THAT(trace.Text(), HasSubstr("CGraphicMarkinstance::Load - [guild/mark.wav] NOT EXIST"));
  // The failed Load keeps the sheet loaded before it, which the reference count of 1 below
  // confirms.
  EXPECT_FALSE(mark->IsEmpty());
  CGraphicImage* narrowImage = Image("ui/narrow.png");
  EXPECT_EQ(narrowImage->GetReferenceCount(), 1);
  CGraphicMarkInstance::Delete(mark);
  EXPECT_EQ(narrowImage->GetReferenceCount(), 0);
  CGraphicMarkInstance* again = CGraphicMarkInstance::New();
  EXPECT_TRUE(again->IsEmpty());
  // The file name is part of the reset too, so a recycled mark cannot load the previous user's
  // file.
  EXPECT_TRUE(again->GetImageFileName().empty());
  CGraphicMarkInstance::Delete(again);
}

TEST_F(ImageInstanceTest, ShutdownEmptiesEveryInstancePoolBeforeTheResourcesGo) {
  // These instances are left undeleted on purpose: Close has to release their images for them.
  CGraphicImageInstance::New()->SetImagePointer(Image("ui/bar.png"));
  CGraphicExpandedImageInstance::New()->SetImagePointer(Image("ui/part.sub"));
  CGraphicMarkInstance* mark = CGraphicMarkInstance::New();
  mark->SetImageFileName("ui/sheet.png");
  mark->Load();
  EXPECT_GT(CGraphicImageInstance::ms_kPool.GetSlotCount(), 0u);
  EXPECT_GT(CGraphicExpandedImageInstance::ms_kPool.GetSlotCount(), 0u);
  EXPECT_GT(CGraphicMarkInstance::ms_kPool.GetSlotCount(), 0u);
  // TearDown calls Close again, which works because the first call leaves its pointers null.
  data_.Close();
  EXPECT_EQ(CGraphicImageInstance::ms_kPool.GetSlotCount(), 0u);
  EXPECT_EQ(CGraphicExpandedImageInstance::ms_kPool.GetSlotCount(), 0u);
  EXPECT_EQ(CGraphicMarkInstance::ms_kPool.GetSlotCount(), 0u);
  // Back to the count taken in SetUp, so the images of all three pools gave up their textures.
  EXPECT_EQ(fake_.LiveObjects(), deviceObjects_);  // no texture left
}

TEST_F(ImageInstanceTest, NoWriteOnlyBufferIsEverLockedReadOnly) {
  CGraphicImageInstance plain;
  plain.SetImagePointer(Image("ui/bar.png"));
  CGraphicExpandedImageInstance expanded;
  expanded.SetImagePointer(Image("ui/part.sub"));
  // Two draws a round and twice as many rounds as there are buffers take the rotation past every
  // buffer more than once.
  for (int i = 0; i < 2 * CGraphicBase::PDT_VERTEXBUFFER_NUM; ++i) {
    plain.Render();
    expanded.Render();
  }
  for (IDirect3DVertexBuffer9* buffer : CGraphicBase::ms_alpd3dPDTVB) {
    const std::vector<DWORD> flags = fake::BufferLockFlags(buffer);
    // A buffer without a recorded lock would pass the loop below unchecked, so each one must have
    // been used.
    EXPECT_FALSE(flags.empty());
    // Direct3D 9 does not allow a read-only lock on a buffer created write-only.
    for (DWORD f : flags) EXPECT_EQ(f & D3DLOCK_READONLY, 0u);
  }
}

}  // namespace
}  // namespace nerim::test::graphics
