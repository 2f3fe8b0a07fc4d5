// Sub-image files read through the pack manager on the recording fake: the parent each names (by
// version), the rectangle, the files that fail, parents that loop back, and the texture shared
// with the parent across a device loss.
#include "FakeGraphics.h"
#include "GraphicSubImage.h"
#include "ImageFixture.h"

namespace nerim::test::graphics {
namespace {

using ::testing::HasSubstr;

// Puts the title line in front of a body. Cases about the title itself write their whole text
// instead.
std::string Sub(const std::string& body) {
  return "title subimage\n" + body;
}

// Each test packs its files with Open, loads sub-images with Load, which holds a reference to
// each, and gives them back with ReleaseAll before it ends. TearDown does not release them.
class SubImageTest : public FakeGraphicsTest {
 protected:
  void SetUp() override {
    FakeGraphicsTest::SetUp();
    ASSERT_EQ(Create(), CGraphicDevice::CREATE_OK);
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
  }
  // Undoes SetUp in reverse: the data is closed while the working folder is still the temporary
  // one, then the folder is put back, and the base fixture goes last.
  void TearDown() override {
    data_.Close();
    cwd_.reset();
    FakeGraphicsTest::TearDown();
  }

  // Takes the list by value because it adds the parents to it. All four are the same 64 by 32
  // opaque green image, so only the file name can tell which one a sub-image picked.
  void Open(ImageFiles files) {
    const std::vector<uint8_t> tga = WriteTga(SolidImage(64, 32, 0xFF00FF00u));
    files.push_back({"ui/game/bar.tga", tga});
    files.push_back({"ui/game/my bar.tga", tga});
    files.push_back({"d:/tolv work/ui/bar.tga", tga});
    files.push_back({"bar.tga", tga});
    data_.Open(dir_, files);
  }

  // The sub-image of a path, loaded.
  CGraphicSubImage* Load(const std::string& path) {
    CResource* r = data_.Get(path);
    // EXPECT_NE reports but does not stop the function, so the null has to be caught again on the
    // next line before it is used.
    EXPECT_NE(r, nullptr);
    if (!r) return nullptr;
    EXPECT_TRUE(r->IsType(CGraphicSubImage::Type()));
    // This reference keeps the resource alive for the test and is the one ReleaseAll gives back.
    r->AddReference();
    held_.push_back(r);
    return static_cast<CGraphicSubImage*>(r);
  }

  // The list is emptied after the releases, so a second call cannot release the same resources
  // twice.
  void ReleaseAll() {
    for (CResource* r : held_) r->Release();
    held_.clear();
  }

  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  ImageData data_;
  std::vector<CResource*> held_;
};

// A table of files, all put into one pack and then loaded one by one. Version 2.0 looks for the
// parent in the sub-image's own folder; other versions, or none, look under the fixed search path.
// A file that fails has neither parent nor rectangle.
TEST_F(SubImageTest, FilesNameTheirParentAndRectangle) {
  struct Case {
    const char* name;
    const char* path;
    std::string text;
    int state;
    // Written with backslashes although the files are packed with forward slashes: the path is
    // compared in the form the parent reports.
    const char* parent;  // file name of the parent, or null for none
    RECT rect;
  };
  const std::string rect = "left 1\ntop 2\nright 33\nbottom 18\n";
  const Case kCases[] = {
      {"version 2.0: beside the file",
       "ui/game/a.sub",
       Sub("version 2.0\nimage bar.tga\n" + rect),
       CResource::STATE_EXIST,
       "ui\\game\\bar.tga",
       {1, 2, 33, 18}},
      {"other versions: the search path",
       "ui/game/b.sub",
       Sub("version 1.0\nimage bar.tga\n" + rect),
       CResource::STATE_EXIST,
       "d:\\tolv work\\ui\\bar.tga",
       {1, 2, 33, 18}},
      {"no version",
       "ui/game/c.sub",
       Sub("image bar.tga\n" + rect),
       CResource::STATE_EXIST,
       "d:\\tolv work\\ui\\bar.tga",
       {1, 2, 33, 18}},
      {"version 2.0 without a folder",
       "d.sub",
       Sub("version 2.0\nimage bar.tga\n" + rect),
       CResource::STATE_EXIST,
       "bar.tga",
       {1, 2, 33, 18}},
      {"title and values fold, tabs and blank lines",
       "ui/game/e.sub",
       "\n  TITLE\tSubImage  \r\n\r\nVersion 2.0\nIMAGE Bar.TGA\n\n" + rect,
       CResource::STATE_EXIST,
       "ui\\game\\bar.tga",
       {1, 2, 33, 18}},
      {"quoted value",
       "ui/game/f.sub",
       Sub("version 2.0\nimage \"my bar.tga\"\n" + rect),
       CResource::STATE_EXIST,
       "ui\\game\\my bar.tga",
       {1, 2, 33, 18}},
      {"last value wins, missing ones are 0",
       "ui/game/g.sub",
       Sub("version 2.0\nimage bar.tga\nleft 4\nleft 8\ntop x\nbottom 99999999999\n"),
       CResource::STATE_EXIST,
       "ui\\game\\bar.tga",
       {8, 0, 0, 2147483647}},
      {"unknown keys are ignored",
       "ui/game/h.sub",
       Sub("version 2.0\nimage bar.tga\ncolour red\n" + rect),
       CResource::STATE_EXIST,
       "ui\\game\\bar.tga",
       {1, 2, 33, 18}},
      {"a third token fails the file",
       "ui/game/i.sub",
       Sub("version 2.0\nimage bar.tga extra\n" + rect),
       CResource::STATE_ERROR,
       nullptr,
       {0, 0, 0, 0}},
      {"a lone token fails the file",
       "ui/game/j.sub",
       Sub("version 2.0\nimage\n" + rect),
       CResource::STATE_ERROR,
       nullptr,
       {0, 0, 0, 0}},
      {"wrong title",
       "ui/game/k.sub",
       "title image\nversion 2.0\nimage bar.tga\n" + rect,
       CResource::STATE_ERROR,
       nullptr,
       {0, 0, 0, 0}},
      {"no title",
       "ui/game/l.sub",
       "version 2.0\nimage bar.tga\n" + rect,
       CResource::STATE_ERROR,
       nullptr,
       {0, 0, 0, 0}},
      {"parent that does not load: loaded, empty",
       "ui/game/m.sub",
       Sub("version 2.0\nimage none.tga\n" + rect),
       CResource::STATE_EXIST,
       "ui\\game\\none.tga",
       {1, 2, 33, 18}},
      {"parent of no image kind",
       "ui/game/n.sub",
       Sub("version 2.0\nimage bar.wav\n" + rect),
       CResource::STATE_EXIST,
       nullptr,
       {1, 2, 33, 18}},
      {"path too long to keep",
       "ui/game/o.sub",
       Sub("version 2.0\nimage " + std::string(250, 'x') + ".tga\n"),
       CResource::STATE_ERROR,
       nullptr,
       {0, 0, 0, 0}},
  };
  ImageFiles files;
  for (const Case& c : kCases) files.push_back({c.path, TextBytes(c.text)});
  Open(files);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Collects what loading prints for this case alone, so that a wrong state is reported together
    // with the reason given for it.
    StderrCapture trace;
    CGraphicSubImage* sub = Load(c.path);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetState(), c.state) << trace.Text();
    CGraphicImage* parent = sub->GetParentImage();
    if (c.parent) {
      ASSERT_NE(parent, nullptr);
      EXPECT_STREQ(parent->GetFileName(), c.parent);
      // A parent that did not load is still attached and still has its name, so the sub-image has
      // to follow it in being empty. Its texture width is then 0, otherwise 64: the width of the
      // whole texture, not the 32 of the rectangle.
      EXPECT_EQ(sub->IsEmpty(), parent->IsEmpty());
      EXPECT_EQ(sub->GetTextureReference().GetD3DTexture(), parent->GetTextureReference().GetD3DTexture());
      EXPECT_EQ(sub->GetTextureReference().GetWidth(), parent->IsEmpty() ? 0u : 64u);
    } else {
      EXPECT_EQ(parent, nullptr);
      EXPECT_TRUE(sub->IsEmpty());
    }
    // In the "last value wins" case left is 4 and then 8, so 8 stays; "top x" is no number and
    // gives 0; right is absent and gives 0; the bottom is too large for the field and stops at
    // 2147483647.
    const RECT& r = sub->GetRectReference();
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.top, c.rect.top);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
  EXPECT_TRUE(static_cast<CGraphicSubImage*>(data_.Get("ui/game/m.sub"))->IsEmpty());
  // A missing "right" leaves the width negative: nothing clamps it.
  EXPECT_EQ(static_cast<CGraphicSubImage*>(data_.Get("ui/game/g.sub"))->GetWidth(), -8);
  ReleaseAll();
}

// A parent is refused if following the parents from it comes back to the sub-image being loaded.
// The file still counts as loaded, but without a parent it has no texture and is empty.
TEST_F(SubImageTest, ParentsThatLeadBackAreRefused) {
  Open({
      {"ui/self.sub", TextBytes(Sub("version 2.0\nimage self.sub\nright 4\n"))},
      {"ui/a.sub", TextBytes(Sub("version 2.0\nimage b.sub\nright 4\n"))},
      {"ui/b.sub", TextBytes(Sub("version 2.0\nimage a.sub\nright 4\n"))},
  });
  // Has to be in place before the loads, since the message checked at the end is printed while
  // they run.
  StderrCapture trace;
  CGraphicSubImage* self = Load("ui/self.sub");
  EXPECT_EQ(self->GetState(), CResource::STATE_EXIST);
  EXPECT_EQ(self->GetParentImage(), nullptr);
  EXPECT_TRUE(self->IsEmpty());
  // Only the reference taken by Load. Had the sub-image become its own parent, it would also hold
  // itself and never reach zero.
  EXPECT_EQ(self->GetReferenceCount(), 1);

  // Loading a brings in b, and b then names a. The link that would close the loop is the one
  // dropped, so a keeps b as parent while b has none, and both are empty.
  CGraphicSubImage* a = Load("ui/a.sub");
  CGraphicSubImage* b = static_cast<CGraphicSubImage*>(data_.Get("ui/b.sub"));
  EXPECT_EQ(a->GetParentImage(), b);
  EXPECT_EQ(b->GetParentImage(), nullptr);
  EXPECT_TRUE(a->IsEmpty());
  EXPECT_THAT(trace.Text(), HasSubstr("leads back to itself"));
  ReleaseAll();
}

// A chain of two: inner takes its texture from outer, and outer takes it from the image. Loading
// inner alone is enough to load the other two.
TEST_F(SubImageTest, ASubImageOfASubImageSharesTheSameTexture) {
  Open({
      {"ui/outer.sub",
       TextBytes(Sub("version 2.0\nimage game/bar.tga\nleft 32\ntop 0\nright 64\nbottom 32\n"))},
      {"ui/inner.sub", TextBytes(Sub("version 2.0\nimage outer.sub\nleft 40\ntop 8\nright 48\nbottom 16\n"))},
  });
  CGraphicSubImage* inner = Load("ui/inner.sub");
  CGraphicSubImage* outer = static_cast<CGraphicSubImage*>(data_.Get("ui/outer.sub"));
  ASSERT_EQ(inner->GetParentImage(), outer);
  CGraphicImage* bar = data_.Image("ui/game/bar.tga");
  IDirect3DTexture9* texture = bar->GetTextureReference().GetD3DTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(inner->GetTextureReference().GetD3DTexture(), texture);
  // Its rectangle is in the texture's pixels, not inside the parent's.
  EXPECT_EQ(inner->GetRectReference().left, 40);
  // 48 - 40. Were the rectangle counted from the parent's left edge at 32, it would start at 72,
  // outside a texture 64 wide.
  EXPECT_EQ(inner->GetWidth(), 8);

  // After a device loss the parent is made again first, then the sub-images share the new texture.
  for (CGraphicImage* image : {static_cast<CGraphicImage*>(inner), static_cast<CGraphicImage*>(outer), bar})
    image->DestroyDeviceObjects();
  EXPECT_EQ(inner->GetTextureReference().GetD3DTexture(), nullptr);
  // Losing the device's texture does not make the image empty: its loaded description is still
  // there, and the texture can be made again from it.
  EXPECT_FALSE(inner->IsEmpty());
  // The order matters: a sub-image makes no texture of its own but takes its parent's, so the
  // image must have its new one before outer, and outer before inner.
  for (CGraphicImage* image : {bar, static_cast<CGraphicImage*>(outer), static_cast<CGraphicImage*>(inner)})
    EXPECT_TRUE(image->CreateDeviceObjects());
  IDirect3DTexture9* restored = bar->GetTextureReference().GetD3DTexture();
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(inner->GetTextureReference().GetD3DTexture(), restored);
  EXPECT_EQ(inner->GetTextureReference().GetWidth(), 64u);

  // Cleared, a sub-image lets its parent go and holds no texture.
  const int barRefs = bar->GetReferenceCount();
  outer->Clear();
  EXPECT_EQ(outer->GetTextureReference().GetD3DTexture(), nullptr);
  // Exactly one reference is given back, the one outer held on its parent. Without this the image
  // would stay loaded for as long as the program runs.
  EXPECT_EQ(bar->GetReferenceCount(), barRefs - 1);
  ReleaseAll();
}

}  // namespace
}  // namespace nerim::test::graphics
