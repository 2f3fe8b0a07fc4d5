// The resource manager's model-file cache with the real model runtime: a file whose parse took 2 ms
// or more stays with the cache whole and is lent to its resource; a quick one belongs to its
// resource, which gives back every section but 0 and 3, and its instances still animate and draw
// from what is left.
#include <cstring>

#include "GrannyFile.h"
#include "ModelFixture.h"

namespace nerim::test::models {
namespace {

// The engine clock moves on by g_step milliseconds at every read.
uint32_t g_stepped = 0;
uint32_t g_step = 0;
uint32_t SteppingClock() {
  return g_stepped += g_step;
}

class ModelFileCacheTest : public FakeModelTest {
 protected:
  void TearDown() override {
    FakeModelTest::TearDown();
    g_step = 0;
  }

  static bool Kept(const CGraphicThing* thing, int section) {
    const granny_file* file = thing->GetGrannyFilePointer();
    return file && section < file->SectionCount && file->Sections[section] != nullptr;
  }
};

TEST_F(ModelFileCacheTest, ASlowFileIsLentWholeAndAQuickOneKeepsSections0And3) {
  Files files = SceneTextures("m/");
  files.emplace_back("m/slow.gr2", gr2::WriteFile(SceneFile()));
  files.emplace_back("m/quick.gr2", gr2::WriteFile(SceneFile()));
  data_.AddArchive(dir_, files);
  ELTimer_SetTimeSource(SteppingClock);

  g_step = 3;
  CGraphicThing* slow = data_.Thing("m/slow.gr2");
  ASSERT_TRUE(slow && !slow->IsEmpty());
  EXPECT_TRUE(slow->IsBorrowed());
  EXPECT_EQ(data_.Manager().GetModelFileCacheCount(), 1u);
  for (int section : {0, 1, 2, 3}) EXPECT_TRUE(Kept(slow, section)) << section;

  g_step = 0;
  CGraphicThing* quick = data_.Thing("m/quick.gr2");
  ASSERT_TRUE(quick && !quick->IsEmpty());
  EXPECT_FALSE(quick->IsBorrowed());
  EXPECT_EQ(data_.Manager().GetModelFileCacheCount(), 1u);
  EXPECT_TRUE(Kept(quick, 0));
  EXPECT_TRUE(Kept(quick, 3));
  for (int section : {1, 2, 4, 5}) EXPECT_FALSE(Kept(quick, section)) << section;

  // The quick file's instances animate and draw: "walk" moves the glass's left side down by 1.
  D3DXMATRIX world;
  D3DXMatrixIdentity(&world);
  for (CGraphicThing* thing : {slow, quick}) {
    SCOPED_TRACE(thing->GetFileName());
    CGrannyModelInstance* instance = Instance(thing);
    instance->SetMotionPointer(thing->GetMotionPointer(1), 0, 0, 1);
    instance->SetLocalTime(0.1f);
    instance->Update(120);
    instance->Deform(&world);
    const std::vector<uint8_t> skinned = fake::BufferBytes(instance->GetDeformBuffer()->GetD3DVertexBuffer());
    ASSERT_EQ(skinned.size(), 4u * 32);
    float first[3];
    std::memcpy(first, skinned.data(), sizeof first);
    EXPECT_FLOAT_EQ(first[0], -2.0f);
    EXPECT_FLOAT_EQ(first[1], -1.5f);
    float last[3];
    std::memcpy(last, skinned.data() + 3 * 32, sizeof last);
    EXPECT_FLOAT_EQ(last[1], 1.0f) << "the right side on the arm: 0.5 + 0.5";

    ASSERT_TRUE(State().BeginScene());
    const size_t draws = fake_.DrawMark();
    instance->RenderWithOneTexture();
    instance->BlendRenderWithOneTexture();
    State().EndScene();
    ASSERT_EQ(fake_.DrawMark() - draws, 3u);
    // The rigid meshes' vertices, from the buffer made before the sections went.
    const fake::Draw& left = fake_.draws()[draws + 1];
    ASSERT_EQ(left.vertices.size(), 10u * 32);
    float corner[3];
    std::memcpy(corner, left.vertices.data() + 9 * 32, sizeof corner);
    EXPECT_FLOAT_EQ(corner[0], -1.0f);
    EXPECT_FLOAT_EQ(corner[1], 1.0f);
  }
}

}  // namespace
}  // namespace nerim::test::models
