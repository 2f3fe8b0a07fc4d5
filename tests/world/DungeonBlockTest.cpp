// Dungeon blocks on the recording Direct3D 9 fake: a block of three models of 300, 100 and 200
// vertices skins all three into one buffer that holds the largest and draws them; its culling
// sphere comes from the last model's box; it answers as a thing instance; and the shadow pass and
// the area's dungeon pass leave the device's states as they promise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "AreaObjects.h"
#include "AreaScene.h"
#include "DungeonBlock.h"
#include "FakeD3D9.h"
#include "MapOutdoor.h"
#include "WorldScene.h"

namespace {

using nerim::test::AreaScene;
using nerim::test::CapturedLog;
using nerim::test::FlatAreaMap;
namespace w = nerim::test::world;
namespace area = nerim::test::area;
namespace fake = nerim::test::d3d9fake;

// Size in bytes of one skinned vertex in the block's shared buffer. The position is read from its
// first 12 bytes, and the buffer for 300 vertices must be 300 * 32 = 9600 bytes.
constexpr UINT kDeformStride = 32;

// Copies the position out with memcpy, so the byte vector needs no particular alignment. The index
// is not checked: callers assert the buffer's size first.
D3DXVECTOR3 PositionAt(const std::vector<uint8_t>& bytes, size_t vertex) {
  D3DXVECTOR3 p;
  std::memcpy(&p, bytes.data() + vertex * kDeformStride, sizeof p);
  return p;
}

class DungeonBlockTest : public testing::Test {
 protected:
  // The block goes into the map before Install writes the map out, since Load reads the written
  // files. A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(scene_.created());
    area::AddTestObjects(map_);
    map_.Place(area::Object(area::kBlockCrc, 1000, -2000));
    ASSERT_TRUE(scene_.Install(map_));
  }

  // Returns a reference to the device's live state, which changes with later calls. A test that
  // needs an earlier state must copy it.
  const fake::DeviceState& Device() { return scene_.fake().device()->state(); }

  AreaScene scene_;
  w::MapBuilder map_ = FlatAreaMap();
};

// The vertex counts 300, 100 and 200 put the largest model first, so a buffer sized by the last
// model, or one that shrinks as models are added, would be caught.
TEST_F(DungeonBlockTest, ThreeModelsShareOneBufferThatHoldsTheLargest) {
  CDungeonBlock block;
  ASSERT_TRUE(block.Load(area::kBlockFile.c_str()));
  const std::vector<CDungeonModelInstance*>& instances = block.GetModelInstances();
  ASSERT_EQ(instances.size(), 3u);
  EXPECT_EQ(instances[0]->GetModel()->GetVertexCount(), 300) << "in file order";
  EXPECT_EQ(instances[1]->GetModel()->GetVertexCount(), 100);
  EXPECT_EQ(instances[2]->GetModel()->GetVertexCount(), 200);
  EXPECT_EQ(block.GetDeformableVertexBuffer().GetVertexCount(), 300u) << "the largest, not the last";
  for (CDungeonModelInstance* instance : instances)
    EXPECT_EQ(instance->GetDeformBuffer(), &block.GetDeformableVertexBuffer());

  // The block is moved before it is skinned, yet the positions expected below do not contain 1000,
  // 2000 or 300.
  block.SetPosition(1000.0f, 2000.0f, 300.0f);
  const std::string log = CapturedLog([&] { block.Update(); });
  EXPECT_EQ(log.find("GRANNY DEFORM DYNAMIC BUFFER LOCK ERROR"), std::string::npos) << log;

  // One after the other into the same buffer (in model space; the world matrix places the draws): the
  // last model's 196 skinned vertices at its start, the first model's beyond them.
  const std::vector<uint8_t> bytes =
      fake::BufferBytes(block.GetDeformableVertexBuffer().GetD3DVertexBuffer());
  // Fatal, because the reads below go up to vertex 250, whose bytes start at 8000.
  ASSERT_EQ(bytes.size(), 300u * kDeformStride);
  const D3DXVECTOR3 last = PositionAt(bytes, 0);
  EXPECT_NEAR(last.x, -100.0f, 1e-2);
  EXPECT_NEAR(last.y, -100.0f, 1e-2);
  EXPECT_NEAR(last.z, 0.0f, 1e-2);
  // Vertex 250 lies past the 200 vertices of the last model, so only the first model can have
  // written it. Its x is -300 + 600 * 250 / 295, about 208.5.
  const D3DXVECTOR3 first = PositionAt(bytes, 250);
  EXPECT_NEAR(first.x, -300.0f + 600.0f * 250.0f / 295.0f, 1e-2);
  EXPECT_NEAR(first.y, -300.0f, 1e-2);

  // Drawn: each model's two-texture quad from its static buffer.
  const size_t mark = scene_.fake().DrawMark();
  block.Render();
  ASSERT_EQ(scene_.fake().DrawMark() - mark, 3u);
  for (size_t i = mark; i < scene_.fake().draws().size(); ++i) {
    // A stride of 40 instead of kDeformStride's 32 shows that the quads are not read from the
    // skinned buffer.
    EXPECT_EQ(scene_.fake().draws()[i].stride, 40u);
    EXPECT_NE(scene_.fake().draws()[i].texture, "null");
  }
}

// The last model's box measures 200 x 200 x 50 with its centre at z 25. The first model reaches
// out to -300, so a sphere built from it would have a larger radius.
TEST_F(DungeonBlockTest, ItsSphereComesFromTheLastModelsBoxAndItAnswersAsAThing) {
  CDungeonBlock block;
  ASSERT_TRUE(block.Load(area::kBlockFile.c_str()));
  block.SetPosition(1000.0f, 2000.0f, 300.0f);
  block.Update();
  block.BuildBoundingSphere();
  const D3DXVECTOR3& centre = block.GetLocalCenter();
  EXPECT_NEAR(centre.x, 0.0f, 1e-3);
  EXPECT_NEAR(centre.y, 0.0f, 1e-3);
  EXPECT_NEAR(centre.z, 25.0f, 1e-3);
  // Half the box's diagonal plus 150: sqrt(82500) / 2 is about 143.6, which gives 293.6. The next
  // line checks the same result as a plain number.
  EXPECT_NEAR(block.GetRadius(), 150.0f + std::sqrt(200.0f * 200.0f * 2 + 50.0f * 50.0f) / 2, 1e-2);
  EXPECT_NEAR(block.GetRadius(), 293.6f, 0.05f);
  D3DXVECTOR3 world;
  float radius = 0;
  EXPECT_TRUE(block.GetBoundingSphere(world, radius));
  EXPECT_NEAR(world.x, 1000.0f, 1e-2);
  EXPECT_NEAR(world.y, 2000.0f, 1e-2);
  // The local centre's height is added to the block's: 300 + 25.
  EXPECT_NEAR(world.z, 325.0f, 1e-2);

  CGraphicThingInstance thing;
  EXPECT_EQ(block.GetType(), thing.GetType());

  // A failed load leaves a block without models. Its sphere is then the bare margin, and updating
  // and drawing it must do nothing instead of reaching for a last model.
  CDungeonBlock empty;
  std::string log = CapturedLog([&] { EXPECT_FALSE(empty.Load("d:/tolv work/zone/block/missing.gr2")); });
  EXPECT_NE(
      log.find("CDungeonBlock::Load(filename=d:/tolv work/zone/block/missing.gr2) - model count is 0\n"),
      std::string::npos)
      << log;
  empty.BuildBoundingSphere();
  EXPECT_EQ(empty.GetRadius(), CDungeonBlock::kBoundingSphereMargin);
  const size_t mark = scene_.fake().DrawMark();
  empty.Update();
  empty.Render();
  empty.RenderShadow();
  EXPECT_EQ(scene_.fake().DrawMark(), mark) << "a block without models draws nothing";
}

TEST_F(DungeonBlockTest, ObjectPickingPassesOverABlockWithItsFloor) {
  // On a map that does not say it is a dungeon the picking walks the blocks too: they answer as thing
  // instances and have height data, but no model to pick.
  CArea* area = scene_.Load(map_);
  ASSERT_EQ(area->GetDungeonBlockVector().size(), 1u);
  CDungeonBlock* block = area->GetDungeonBlockVector()[0];
  // Without height data the block could be passed over for that reason alone, and the check below
  // would prove less.
  ASSERT_TRUE(block->IsObjectHeight());
  const D3DXVECTOR3& at = block->GetPosition();
  // The ray starts 5000 above the block's position and points straight down.
  CMapOutdoor::FGetPickingPoint pick(D3DXVECTOR3(at.x, at.y, at.z + 5000.0f), D3DXVECTOR3(0, 0, -1));
  // The functor is called directly on the block and keeps its result in itself, so a fresh one
  // starts with nothing picked.
  pick(block);
  EXPECT_FALSE(pick.m_bPicked);
  CArea::Delete(area);
}

TEST_F(DungeonBlockTest, TheShadowPassPutsBackWhatItSaves) {
  CArea* area = scene_.Load(map_);
  ASSERT_EQ(area->GetDungeonBlockVector().size(), 1u);
  CDungeonBlock* block = area->GetDungeonBlockVector()[0];

  CStateManager& state = CStateManager::Instance();
  // Each saved state starts with a value other than the one the pass sets, so a state that is not
  // put back shows up. Blending, for example, is off here and on in the pass.
  state.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
  state.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  state.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  state.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  state.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  state.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  state.SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000);
  // A copy, not a reference: a reference would follow the live state and be compared with itself.
  const fake::DeviceState before = Device();

  const size_t mark = scene_.fake().Mark();
  const size_t drawMark = scene_.fake().DrawMark();
  block->RenderShadow();
  EXPECT_EQ(scene_.fake().DrawMark() - drawMark, 3u);
  const std::vector<std::string> calls =
      scene_.fake().Since(mark, {"SetRenderState", "SetTextureStageState", "DrawIndexedPrimitive"});
  // A call that was not made yields the end of the list, which is not before the first draw, so
  // the comparison below fails for it too.
  const auto at = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  const auto firstDraw =
      std::find_if(calls.begin(), calls.end(),
                   [](const std::string& c) { return c.rfind("DrawIndexedPrimitive", 0) == 0; }) -
      calls.begin();
  // The frame is multiplied by white from the texture factor while the quads draw.
  for (const char* set : {"SetRenderState(60,4294967295)", "SetTextureStageState(0,2,3)",
                          "SetTextureStageState(0,1,2)", "SetTextureStageState(0,4,1)",
                          "SetRenderState(27,1)", "SetRenderState(19,1)", "SetRenderState(20,3)"}) {
    // In Direct3D's numbering, source blend 1 is ZERO and destination blend 3 is SRCCOLOR: the
    // result is the frame's colour times the source colour, and white leaves it unchanged.
    SCOPED_TRACE(set);
    EXPECT_LT(at(set), firstDraw);
  }

  const fake::DeviceState& after = Device();
  for (D3DRENDERSTATETYPE rs : {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND, D3DRS_DESTBLEND})
    EXPECT_EQ(after.renderStates[rs], before.renderStates[rs]) << rs;
  for (D3DTEXTURESTAGESTATETYPE ts : {D3DTSS_COLORARG1, D3DTSS_COLOROP, D3DTSS_ALPHAOP})
    EXPECT_EQ(after.textureStageStates[0][ts], before.textureStageStates[0][ts]) << ts;
  // The factor was 0xFF000000 before the pass and stays white after it, so code drawing later must
  // set its own.
  EXPECT_EQ(after.renderStates[D3DRS_TEXTUREFACTOR], 0xFFFFFFFFu) << "set, not saved";
  CArea::Delete(area);
}

TEST_F(DungeonBlockTest, TheDungeonPassDrawsEveryBlockWithTwoTexturesAndEndsStageOne) {
  CArea* area = scene_.Load(map_);
  const size_t drawMark = scene_.fake().DrawMark();
  area->RenderDungeon();
  EXPECT_EQ(scene_.fake().DrawMark() - drawMark, 3u);
  const fake::DeviceState& after = Device();
  EXPECT_NE(after.textures[0], nullptr);
  EXPECT_NE(after.textures[1], nullptr) << "the second map of the quads";
  EXPECT_EQ(after.textureStageStates[0][D3DTSS_COLOROP], DWORD(D3DTOP_SELECTARG1));
  EXPECT_EQ(after.textureStageStates[0][D3DTSS_COLORARG1], DWORD(D3DTA_TEXTURE));
  EXPECT_EQ(after.textureStageStates[0][D3DTSS_ALPHAOP], DWORD(D3DTOP_SELECTARG1));
  // The second texture stays bound after the pass. Disabling the stage is what keeps it out of
  // later draws.
  EXPECT_EQ(after.textureStageStates[1][D3DTSS_COLOROP], DWORD(D3DTOP_DISABLE));
  EXPECT_EQ(after.textureStageStates[1][D3DTSS_ALPHAOP], DWORD(D3DTOP_DISABLE));
  CArea::Delete(area);
}

}  // namespace
