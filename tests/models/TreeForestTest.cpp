// The tree wrapper, the forest and tree drawing on the recording Direct3D 9 fake: tree files from
// the writer in an archive, read through the pack manager, their buffers' bytes, the passes' draws
// and the states they leave behind.
#include <malloc.h>

#include <cstring>
#include <memory>

#include "ModelFixture.h"
#include "SpeedTreeForest.h"
#include "writers/TreeFileWriter.h"

#if defined(__SANITIZE_ADDRESS__)
#define NERIM_TREE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NERIM_TREE_TEST_ASAN 1
#endif
#endif
#ifdef NERIM_TREE_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

namespace nerim::test::models {
namespace {

namespace spt = nerim::test::spt;

constexpr const char* kOak = "trees/oak.spt";

// The fake device has no block decoder: the ".dds" names carry PNG bytes, which the image loader
// recognises by their content.
std::vector<uint8_t> SolidDds(uint32_t argb) {
  return SolidPng(argb);
}

// A tree of only leaves: one level of `count` cards of one cluster, all at the origin.
spt::Tree LeafOnlyTree(uint32_t count) {
  spt::Tree tree;
  spt::Leaves leaves;
  leaves.clusters = {{0, 0, 0, {0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0, -0.5f, -0.5f, 0, 0.5f, -0.5f}}};
  leaves.maps = {spt::Corners{0, 0, 1, 0, 1, 1, 0, 1}};
  spt::LeafLevel level;
  level.centres.assign(3 * count, 0.0f);
  level.mapIndices.assign(count, 0);
  level.clusterIndices.assign(count, 0);
  level.colorsPrecomputed.assign(count, 0xFF30C030u);
  leaves.levels = {level};
  tree.leaves = leaves;
  return tree;
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t offset) {
  float value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

// Bytes the heap has handed out and not taken back.
size_t HeapInUse() {
#ifdef NERIM_TREE_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}
#undef NERIM_TREE_TEST_ASAN

class TreeForestTest : public FakeModelTest {
 protected:
  void SetUp() override {
    FakeModelTest::SetUp();
    const float origin[3] = {0, 0, 0}, east[3] = {1, 0, 0};
    CSpeedTreeRT::SetCamera(origin, east);
    CSpeedTreeRT::SetTime(0);
    forest_ = std::make_unique<CSpeedTreeForestDirectX>();
    ASSERT_TRUE(forest_->SetRenderingDevice(CGraphicBase::ms_lpd3dDevice));
  }
  void TearDown() override {
    forest_.reset();
    FakeModelTest::TearDown();
  }

  // The tree file at `path` with the sample's textures beside it.
  void AddTree(const std::string& path, const spt::Tree& tree) {
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    data_.AddArchive(dir_, {{path, spt::WriteFile(tree)},
                            {dir + "bark.dds", SolidDds(0xFF804020u)},
                            {dir + "composite.dds", SolidDds(0xFF20A020u)},
                            {dir + "shadow.dds", SolidDds(0xFFFFFFFFu)}});
  }

  std::shared_ptr<CSpeedTreeWrapper> Place(float x, float y, float z, uint32_t key = 1,
                                           const char* path = kOak) {
    return forest_->CreateInstance(x, y, z, key, path);
  }

  std::vector<fake::Draw> DrawsSince(size_t mark) const {
    return {fake_.draws().begin() + mark, fake_.draws().end()};
  }
  static size_t CountType(const std::vector<fake::Draw>& draws, D3DPRIMITIVETYPE type) {
    size_t n = 0;
    for (const fake::Draw& d : draws) n += d.type == type;
    return n;
  }

  std::unique_ptr<CSpeedTreeForestDirectX> forest_;
};

TEST_F(TreeForestTest, OneKeyLoadsItsFileOnceAndEveryInstanceSharesIt) {
  AddTree(kOak, spt::SampleTree());
  const size_t buffersBefore = fake_.Count("CreateVertexBuffer");
  const size_t indexBuffersBefore = fake_.Count("CreateIndexBuffer");
  std::vector<std::shared_ptr<CSpeedTreeWrapper>> placed;
  for (int i = 0; i < 50; ++i) {
    placed.push_back(Place(float(i), 0, 0));
    ASSERT_TRUE(placed.back());
  }
  // Branches, fronds and two leaf levels: four buffers, made by the first call only.
  EXPECT_EQ(fake_.Count("CreateVertexBuffer") - buffersBefore, 4u);
  EXPECT_EQ(fake_.Count("CreateIndexBuffer") - indexBuffersBefore, 2u);
  ASSERT_EQ(forest_->GetMainTreeMap().size(), 1u);
  unsigned int count = 0;
  forest_->GetMainTreeMap().begin()->second->GetInstances(count);
  EXPECT_EQ(count, 50u);
  EXPECT_TRUE(placed[7]->IsInstance());
  EXPECT_EQ(placed[7]->GetPosition()[0], 7.0f);
  EXPECT_EQ(placed[7]->GetSpeedTree()->GetTreePosition()[0], 7.0f);

  // A key already in the map answers with its tree whatever file is named.
  std::shared_ptr<CSpeedTreeWrapper> other = Place(1, 2, 3, 1, "trees/missing.spt");
  ASSERT_TRUE(other);
  EXPECT_EQ(forest_->GetMainTreeMap().size(), 1u);

  forest_->DeleteInstance(nullptr);
  forest_->DeleteInstance(placed[0]);
  forest_->GetMainTreeMap().begin()->second->GetInstances(count);
  EXPECT_EQ(count, 50u);  // 51 placed, one deleted
}

TEST_F(TreeForestTest, AMissingOrBrokenFileGivesNoTreeAndIsTriedAgain) {
  StderrCapture err;
  EXPECT_FALSE(Place(0, 0, 0, 5, "trees/none.spt"));
  std::vector<uint8_t> broken = spt::WriteFile(spt::SampleTree());
  broken.resize(40);
  data_.AddArchive(dir_, {{"trees/broken.spt", broken}});
  EXPECT_FALSE(Place(0, 0, 0, 6, "trees/broken.spt"));
  EXPECT_TRUE(forest_->GetMainTreeMap().empty());
  AddTree("trees/late.spt", spt::SampleTree());
  EXPECT_TRUE(Place(0, 0, 0, 5, "trees/late.spt"));
}

TEST_F(TreeForestTest, BoundingSphereAndCollisionFollowThePosition) {
  AddTree(kOak, spt::SampleTree());
  std::shared_ptr<CSpeedTreeWrapper> tree = Place(10, 20, 30);
  ASSERT_TRUE(tree);
  D3DXVECTOR3 centre;
  float radius = 0;
  ASSERT_TRUE(tree->GetBoundingSphere(centre, radius));
  // Box (-2, -2, 0) to (2, 2, 8): half the height up, 0.45 of the diagonal sqrt(16 + 16 + 64).
  EXPECT_FLOAT_EQ(centre.z, 34.0f);
  EXPECT_FLOAT_EQ(centre.x, 10.0f);
  EXPECT_NEAR(radius, 0.45f * std::sqrt(96.0f), 1e-4f);
  // The sphere and an object of type 2: one collision instance.
  tree->UpdateCollisionData(nullptr);
  EXPECT_EQ(tree->GetCollisionInstanceCount(), 1u);
  float height = 0;
  EXPECT_FALSE(tree->OnGetObjectHeight(0, 0, &height));
  EXPECT_EQ(tree->GetType(), CGraphicObjectInstance::ID_TREE);

  tree->Transform();
  tree->CalculateBBox();
  EXPECT_FLOAT_EQ(tree->GetBBoxMin().x, 8.0f);
  EXPECT_FLOAT_EQ(tree->GetBBoxMax().y, 22.0f);
  EXPECT_FLOAT_EQ(tree->GetBBoxMax().z, 38.0f);
}

TEST_F(TreeForestTest, RenderDrawsEachPartOfEachShownInstance) {
  AddTree(kOak, spt::SampleTree());
  std::shared_ptr<CSpeedTreeWrapper> a = Place(0, 0, 0);
  std::shared_ptr<CSpeedTreeWrapper> b = Place(100, 0, 0);
  ASSERT_TRUE(a && b);
  const DWORD cullBefore = DeviceState().renderStates[D3DRS_CULLMODE];
  const DWORD alphaTestBefore = DeviceState().renderStates[D3DRS_ALPHATESTENABLE];

  size_t mark = fake_.DrawMark();
  CGraphicBase::ResetFaceCount();
  forest_->Render(CSpeedTreeForestDirectX::RENDER_ALL);
  std::vector<fake::Draw> draws = DrawsSince(mark);
  // Per instance: two branch strips and one frond strip of four indices, one leaf list of 4 cards;
  // no billboard for a tree with leaf levels.
  EXPECT_EQ(CountType(draws, D3DPT_TRIANGLESTRIP), 6u);
  EXPECT_EQ(CountType(draws, D3DPT_TRIANGLELIST), 2u);
  EXPECT_EQ(CountType(draws, D3DPT_TRIANGLEFAN), 0u);
  EXPECT_EQ(CGraphicBase::GetFaceCount(), 2u * (3 * 2 + 8));
  EXPECT_EQ(DeviceState().renderStates[D3DRS_CULLMODE], cullBefore);
  EXPECT_EQ(DeviceState().renderStates[D3DRS_ALPHATESTENABLE], alphaTestBefore);

  // The branch buffer: six vertices of 32 bytes, the file's positions and colours.
  ASSERT_EQ(draws[0].stride, 32u);
  ASSERT_EQ(draws[0].vertices.size(), 6u * 32);
  EXPECT_EQ(FloatAt(draws[0].vertices, 2 * 32 + 8), 3.0f);    // vertex 2's z
  EXPECT_EQ(FloatAt(draws[0].vertices, 4 * 32 + 0), -0.25f);  // vertex 4's x
  EXPECT_EQ(U32At(draws[0].vertices, 12), 0xFF804020u);

  // A hidden instance is skipped in every pass.
  b->Hide();
  mark = fake_.DrawMark();
  forest_->Render(CSpeedTreeForestDirectX::RENDER_ALL);
  EXPECT_EQ(DrawsSince(mark).size(), 4u);
}

TEST_F(TreeForestTest, LeafCardsAreTheCentresPlusTheCornerOffsets) {
  AddTree(kOak, spt::SampleTree());
  const float eye[3] = {0, -50, 5}, toward[3] = {0, 1, 0};
  CSpeedTreeRT::SetCamera(eye, toward);
  std::shared_ptr<CSpeedTreeWrapper> tree = Place(3, 4, 5);
  ASSERT_TRUE(tree);
  const size_t mark = fake_.DrawMark();
  forest_->Render(CSpeedTreeForestDirectX::RENDER_LEAVES);
  const std::vector<fake::Draw> draws = DrawsSince(mark);
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0].stride, 24u);
  ASSERT_EQ(draws[0].vertices.size(), 4u * 6 * 24);

  CSpeedTreeRT::SGeometry geometry;
  tree->GetSpeedTree()->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_LEAVES);
  const CSpeedTreeRT::SGeometry::SLeaf& leaves = geometry.m_sLeaves[0];
  ASSERT_EQ(leaves.m_usLeafCount, 4);
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int j = 0; j < 4; ++j)
    for (int v = 0; v < 6; ++v)
      for (int a = 0; a < 3; ++a) {
        const float want = leaves.m_pCenterCoords[3 * j + a] + leaves.m_pLeafCorners[j][4 * order[v] + a];
        EXPECT_FLOAT_EQ(FloatAt(draws[0].vertices, (j * 6 + v) * 24 + a * 4), want)
            << "leaf " << j << " vertex " << v << " axis " << a;
      }
  EXPECT_EQ(U32At(draws[0].vertices, 12), 0xFF30C030u);
  // The cards are uploaded with discard.
  const std::vector<DWORD> locks = fake::BufferLockFlags(DeviceState().streams[0]);
  ASSERT_FALSE(locks.empty());
  EXPECT_TRUE(locks.back() & D3DLOCK_DISCARD);
}

TEST_F(TreeForestTest, A1365LeafSlotDrawsAnd1366DrawNone) {
  for (uint32_t count : {1365u, 1366u}) {
    SCOPED_TRACE(count);
    const std::string path = "trees/leaves" + std::to_string(count) + ".spt";
    data_.AddArchive(dir_, {{path, spt::WriteFile(LeafOnlyTree(count))}});
    std::shared_ptr<CSpeedTreeWrapper> tree = Place(0, 0, 0, count, path.c_str());
    ASSERT_TRUE(tree);
    const size_t mark = fake_.DrawMark();
    forest_->Render(CSpeedTreeForestDirectX::RENDER_LEAVES);
    EXPECT_EQ(DrawsSince(mark).size(), count == 1365 ? 1u : 0u);
    forest_->DeleteInstance(tree);
  }
}

TEST_F(TreeForestTest, RenderWithoutTreesTouchesNoState) {
  const size_t mark = fake_.Mark();
  forest_->Render(CSpeedTreeForestDirectX::RENDER_ALL);
  EXPECT_TRUE(fake_.Since(mark).empty());
}

TEST_F(TreeForestTest, OnRenderDrawsNoLeavesAndTheBlockerIsSeeThrough) {
  AddTree(kOak, spt::SampleTree());
  std::shared_ptr<CSpeedTreeWrapper> tree = Place(0, 0, 0);
  ASSERT_TRUE(tree);
  size_t mark = fake_.DrawMark();
  tree->OnRender();
  std::vector<fake::Draw> draws = DrawsSince(mark);
  EXPECT_EQ(CountType(draws, D3DPT_TRIANGLESTRIP), 3u);
  EXPECT_EQ(CountType(draws, D3DPT_TRIANGLELIST), 0u);

  const DWORD factorBefore = DeviceState().renderStates[D3DRS_TEXTUREFACTOR];
  const DWORD blendBefore = DeviceState().renderStates[D3DRS_ALPHABLENDENABLE];
  const size_t calls = fake_.Mark();
  mark = fake_.DrawMark();
  tree->OnRenderPCBlocker();
  draws = DrawsSince(mark);
  EXPECT_EQ(CountType(draws, D3DPT_TRIANGLESTRIP), 3u);
  EXPECT_EQ(CountType(draws, D3DPT_TRIANGLELIST), 0u);
  const std::vector<std::string> factors = fake_.Since(calls, {"SetRenderState"});
  EXPECT_NE(std::find(factors.begin(), factors.end(),
                      "SetRenderState(" + std::to_string(D3DRS_TEXTUREFACTOR) + "," +
                          std::to_string(0x66FFFFFFu) + ")"),
            factors.end());
  EXPECT_EQ(DeviceState().renderStates[D3DRS_TEXTUREFACTOR], factorBefore);
  EXPECT_EQ(DeviceState().renderStates[D3DRS_ALPHABLENDENABLE], blendBefore);
  EXPECT_EQ(DeviceState().textureStageStates[1][D3DTSS_ALPHAOP], DWORD(D3DTOP_SELECTARG1));
}

// Damaged parts: colours missing become white, a missing coordinate set zeros, a part without
// positions builds nothing, and a level-1 strip longer than level 0's buffer is skipped.
TEST_F(TreeForestTest, DamagedPartsDrawOrSkipAsStated) {
  spt::Tree tree = spt::SampleTree();
  tree.branches->colors.clear();
  tree.branches->texCoords1.clear();
  tree.fronds->coords.clear();
  tree.fronds->vertexCount = 4;
  tree.branches->levels[1] = {{0, 1, 2, 3, 4, 5, 0, 1, 2, 3}};
  AddTree(kOak, tree);
  std::shared_ptr<CSpeedTreeWrapper> placed = Place(0, 0, 0);
  if (!placed) GTEST_SKIP() << "the runtime refuses this damage: " << CSpeedTreeRT::GetCurrentError();
  size_t mark = fake_.DrawMark();
  forest_->Render(CSpeedTreeForestDirectX::RENDER_BRANCHES | CSpeedTreeForestDirectX::RENDER_FRONDS);
  std::vector<fake::Draw> draws = DrawsSince(mark);
  ASSERT_EQ(draws.size(), 2u);  // the two branch strips; no frond buffers
  EXPECT_EQ(U32At(draws[0].vertices, 12), 0xFFFFFFFFu);
  EXPECT_EQ(FloatAt(draws[0].vertices, 32 + 24), 0.0f);
  EXPECT_EQ(FloatAt(draws[0].vertices, 32 + 28), 0.0f);

  // Far enough for level 1, whose 10-index strip passes the 8 indices of level 0.
  CSpeedTreeRT::SGeometry geometry;
  for (float lod = 1.0f; lod > 0.0f && geometry.m_sBranches.m_nLevel != 1; lod -= 0.05f) {
    placed->GetSpeedTree()->SetLodLevel(lod);
    placed->GetSpeedTree()->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_BRANCHES);
  }
  ASSERT_EQ(geometry.m_sBranches.m_nLevel, 1);
  mark = fake_.DrawMark();
  placed->SetupBranchForTreeType();
  placed->RenderBranches();
  EXPECT_EQ(DrawsSince(mark).size(), 0u);
}

// Without texture names the branch texture is a zero-length name: no image is asked for, and the
// branches draw with nothing bound; with names, the bark image beside the file is bound.
TEST_F(TreeForestTest, ABranchTextureOnlyWhenTheFileNamesOne) {
  spt::Tree bare = spt::SampleTree();
  bare.texts.reset();
  AddTree("trees/bare/oak.spt", bare);
  AddTree(kOak, spt::SampleTree());
  ASSERT_TRUE(Place(0, 0, 0, 1, "trees/bare/oak.spt"));
  size_t mark = fake_.DrawMark();
  forest_->Render(CSpeedTreeForestDirectX::RENDER_BRANCHES);
  std::vector<fake::Draw> draws = DrawsSince(mark);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].texture, "null");

  forest_->Clear();
  ASSERT_TRUE(Place(0, 0, 0, 2, kOak));
  mark = fake_.DrawMark();
  forest_->Render(CSpeedTreeForestDirectX::RENDER_BRANCHES);
  draws = DrawsSince(mark);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_NE(draws[0].texture, "null");
}

// Clear empties the forest; an instance still held keeps its tree file's resources and draws.
// The header's level count is only a claim: a small file that declares every possible branch
// level over one level of many strips costs memory by its size, not by that count times the strips.
TEST_F(TreeForestTest, StripTablesFollowTheLevelsThePartHolds) {
  constexpr int kStrips = 500;
  spt::Tree tree = spt::SampleTree();
  tree.header.branchLevels = 65535;
  tree.branches->levels = {std::vector<std::vector<uint16_t>>(kStrips, {0, 1, 2})};
  AddTree(kOak, tree);
  const size_t before = HeapInUse();
  std::shared_ptr<CSpeedTreeWrapper> placed = Place(0, 0, 0);
  ASSERT_TRUE(placed);
  const int64_t grown = static_cast<int64_t>(HeapInUse()) - static_cast<int64_t>(before);
  EXPECT_LT(grown, int64_t{8} << 20) << "the main tree and its instance together";

  // The one level the branches have still draws every strip.
  const size_t mark = fake_.DrawMark();
  forest_->Render(CSpeedTreeForestDirectX::RENDER_BRANCHES);
  EXPECT_EQ(CountType(DrawsSince(mark), D3DPT_TRIANGLESTRIP), static_cast<size_t>(kStrips));
}

// Leaf levels are asked for by a short: a header claiming every u16 level must not turn the levels a
// short cannot name into "the nearest level" and build a buffer for each of them.
TEST_F(TreeForestTest, LeafBuffersOnlyForTheLevelsTheFileHolds) {
  spt::Tree tree = spt::SampleTree();
  tree.header.leafLevels = 65535;
  AddTree(kOak, tree);
  const size_t before = fake_.Count("CreateVertexBuffer");
  ASSERT_TRUE(Place(0, 0, 0));
  EXPECT_EQ(fake_.Count("CreateVertexBuffer") - before, 4u) << "branches, fronds and the two leaf levels";
}

TEST_F(TreeForestTest, AnInstanceHeldPastClearStillDraws) {
  AddTree(kOak, spt::SampleTree());
  std::shared_ptr<CSpeedTreeWrapper> tree = Place(0, 0, 0);
  ASSERT_TRUE(tree);
  forest_->Clear();
  EXPECT_TRUE(forest_->GetMainTreeMap().empty());
  const size_t mark = fake_.DrawMark();
  tree->OnRender();
  EXPECT_EQ(DrawsSince(mark).size(), 3u);
  tree.reset();
}

}  // namespace
}  // namespace nerim::test::models
