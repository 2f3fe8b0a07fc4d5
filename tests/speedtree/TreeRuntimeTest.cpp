// Tree objects: model defaults and settings from the file, refused setters, Compute (scale, matrix,
// texture flip), instances, the level of detail from the camera distance, wind, camera and clock, and
// the process-wide switches.
#include <functional>
#include <string>
#include <vector>

#include "TreeTestSupport.h"

namespace nerim::test::speedtree {
namespace {

// Follows tree objects from construction through loading and Compute to instances and their
// release, and checks both the public answers and the model behind them. A tree holds a counted
// model that its instances share, while position and level of detail belong to each object. Some
// settings must be changed between loading and Compute, because Compute builds them into the
// geometry and later calls are refused with an error text. Camera, clock, lights, wind matrices
// and switches are process-wide, and changes to the camera or clock mark the models so that leaf
// corners are worked out again.
TEST_F(TreeTest, NewTreeObjectHasTheModelDefaults) {
  Tree tree(new CSpeedTreeRT);
  const SZibarSptModel& model = NewestModel();
  EXPECT_EQ(model.m_refCount, 1u);
  EXPECT_FALSE(model.m_loaded);
  EXPECT_EQ(std::vector<int>(model.m_lightingMethods, model.m_lightingMethods + 4),
            (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(model.m_windMethods, model.m_windMethods + 3), (std::vector<int>{2, 2, 2}));
  EXPECT_EQ(model.m_unusedSetting, 0.5f);
  EXPECT_EQ(model.m_localMatrixStart, 0u);
  EXPECT_EQ(model.m_localMatrixCount, 4u);
  EXPECT_EQ(model.m_leafRockingGroups, 3u);
  EXPECT_EQ(model.m_requestedSize, 0.0f);
  EXPECT_EQ(model.m_sizeScale, 1.0f);
  EXPECT_EQ(model.m_opaqueAlpha, 84.0f);
  EXPECT_EQ(model.m_lodNear, 100.0f);
  EXPECT_EQ(model.m_lodFar, 1100.0f);
  EXPECT_EQ(model.m_windStrength, 0.25f);
  EXPECT_TRUE(model.m_leafRocking);
  EXPECT_TRUE(model.m_leafCornersNeedUpdate);
  EXPECT_FALSE(model.m_textureFlip);

  EXPECT_EQ(Floats(tree->GetBranchMaterial(), 13),
            (std::vector<float>{1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Floats(tree->GetTreePosition(), 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(tree->GetLodLevel(), 1.0f);

  EXPECT_EQ(tree->MakeInstance(), nullptr);
  EXPECT_EQ(Error(), "CSpeedTreeRT::MakeInstance - tree must be computed first");
  EXPECT_FALSE(tree->Compute());
  EXPECT_EQ(Error(), "CSpeedTreeRT::Compute - no tree loaded");

  // Nothing is answered before Compute.
  SGeometry geometry;
  // Marker values that a request would overwrite, so finding them unchanged shows that GetGeometry
  // returned without touching the structure.
  geometry.m_sBranches.m_fAlphaTestValue = 7;
  geometry.m_sLeaves[0].m_bIsActive = true;
  tree->GetGeometry(geometry);
  EXPECT_EQ(geometry.m_sBranches.m_fAlphaTestValue, 7);
  EXPECT_TRUE(geometry.m_sLeaves[0].m_bIsActive);
}

TEST_F(TreeTest, SettingsComeFromTheHeader) {
  spt::Tree description = spt::SampleTree();
  spt::Header& h = description.header;
  // The values 3 and 9 are there to show that the numbers in the header reach the model unchanged,
  // with no clamping on the way.
  h.lightingMethods = {0, 1, 3, 9};
  h.windMethods = {1, 0, 2};
  h.unused80 = 0.75f;
  h.lodNear = 20;
  h.lodFar = 300;
  h.windStrength = 0.6f;
  h.leafRocking = 0;
  h.sizeVariance = 0.3f;
  Tree tree = Loaded(description);
  const SZibarSptModel& model = NewestModel();
  EXPECT_EQ(std::vector<int>(model.m_lightingMethods, model.m_lightingMethods + 4),
            (std::vector<int>{0, 1, 3, 9}));
  EXPECT_EQ(std::vector<int>(model.m_windMethods, model.m_windMethods + 3), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(model.m_unusedSetting, 0.75f);
  EXPECT_EQ(model.m_lodNear, 20.0f);
  EXPECT_EQ(model.m_lodFar, 300.0f);
  EXPECT_EQ(model.m_windStrength, 0.6f);
  EXPECT_FALSE(model.m_leafRocking);
  EXPECT_EQ(model.m_requestedSize, 8.0f);  // the size the geometry was made at: no scaling
  EXPECT_EQ(model.m_sizeVariance, 0.3f);
  // Entry 2 of the header's materials is the one for fronds.
  EXPECT_EQ(Floats(tree->GetFrondMaterial(), 13),
            std::vector<float>(h.materials[2].begin(), h.materials[2].end()));
}

TEST_F(TreeTest, LoadingKeepsSomeSettingsOfThePreviousModelAndResetsTheWindMatrices) {
  Tree tree(new CSpeedTreeRT);
  // These are set before any file is loaded. The local matrices 3 and 7 and the group count 5
  // survive the load, while the requested size 16 gives way to the file's 8.
  tree->SetLocalMatrices(3, 7);
  tree->SetNumLeafRockingGroups(5);
  tree->SetTreeSize(16, 1);
  // Spoils one element of a process-wide matrix. After the load it is 0 again and the last element
  // of that matrix is 1, as in an identity matrix, so loading a tree affects wind matrices that
  // other trees use too.
  ZibarSptGlobals().m_windMatrices[3][1] = 5;
  ASSERT_TRUE(LoadBytes(*tree, spt::WriteFile(spt::SampleTree())));
  const SZibarSptModel& model = NewestModel();
  EXPECT_EQ(model.m_localMatrixStart, 3u);
  EXPECT_EQ(model.m_localMatrixCount, 7u);
  EXPECT_EQ(model.m_leafRockingGroups, 5u);
  EXPECT_EQ(model.m_requestedSize, 8.0f);  // settings come from the new file
  EXPECT_EQ(ZibarSptGlobals().m_windMatrices[3][1], 0.0f);
  EXPECT_EQ(ZibarSptGlobals().m_windMatrices[3][15], 1.0f);
}

TEST_F(TreeTest, SettersAfterComputeAreRefused) {
  // The message serves three times: as the trace, as the expected error text, and as the name of
  // the call under test.
  struct Case {
    const char* message;
    std::function<void(CSpeedTreeRT&)> call;
  };
  const std::vector<Case> cases = {
      {"SetBranchLightingMethod() has no effect after Compute() has been called",
       [](CSpeedTreeRT& t) { t.SetBranchLightingMethod(CSpeedTreeRT::LIGHTING_DYNAMIC); }},
      {"SetLeafLightingMethod() has no effect after Compute() has been called",
       [](CSpeedTreeRT& t) { t.SetLeafLightingMethod(CSpeedTreeRT::LIGHTING_DYNAMIC); }},
      {"SetFrondLightingMethod() has no effect after Compute() has been called",
       [](CSpeedTreeRT& t) { t.SetFrondLightingMethod(CSpeedTreeRT::LIGHTING_DYNAMIC); }},
      {"SetBranchWindMethod() has no effect after Compute() has been called",
       [](CSpeedTreeRT& t) { t.SetBranchWindMethod(CSpeedTreeRT::WIND_CPU); }},
      {"SetLeafWindMethod() has no effect after Compute() has been called",
       [](CSpeedTreeRT& t) { t.SetLeafWindMethod(CSpeedTreeRT::WIND_CPU); }},
      {"SetFrondWindMethod() has no effect after Compute() has been called",
       [](CSpeedTreeRT& t) { t.SetFrondWindMethod(CSpeedTreeRT::WIND_CPU); }},
      {"SetLocalMatrices() has no effect after Compute() has been called",
       [](CSpeedTreeRT& t) { t.SetLocalMatrices(9, 9); }},
  };
  Tree tree = Computed(spt::SampleTree());
  const SZibarSptModel& model = NewestModel();
  Tree instance(tree->MakeInstance());
  // Runs the calls on the tree and on its instance, since both lead to the same computed model and
  // a change through either would reach the two.
  for (CSpeedTreeRT* object : {tree.get(), instance.get()}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.message);
      // Clears the text left by the call before, so a setter that says nothing cannot pass on an
      // old message.
      ZibarSptSetError(nullptr);
      c.call(*object);
      EXPECT_EQ(Error(), c.message);
    }
  }
  EXPECT_EQ(std::vector<int>(model.m_lightingMethods, model.m_lightingMethods + 3),
            (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(std::vector<int>(model.m_windMethods, model.m_windMethods + 3), (std::vector<int>{2, 2, 2}));
  // The refused call asked for 9 and 9, and the defaults 0 and 4 are still there, so the error
  // comes with no change to the model.
  EXPECT_EQ(model.m_localMatrixStart, 0u);
  EXPECT_EQ(model.m_localMatrixCount, 4u);
}

TEST_F(TreeTest, ComputeOnceOnAMainTreeOnly) {
  Tree tree = Computed(spt::SampleTree());
  EXPECT_FALSE(tree->Compute());
  EXPECT_EQ(Error(), "CSpeedTreeRT::Compute - tree already computed");
  Tree instance(tree->MakeInstance());
  ASSERT_NE(instance, nullptr);
  // The instance is expected to give the same text as the tree did above, so the old one has to be
  // cleared for the check to mean anything.
  ZibarSptSetError(nullptr);
  EXPECT_FALSE(instance->Compute());
  EXPECT_EQ(Error(), "CSpeedTreeRT::Compute - tree already computed");
  // An instance counts as computed from the start, because its model is, so loading into it is
  // refused and the shared model stays as it was.
  EXPECT_FALSE(LoadBytes(*instance, spt::WriteFile(spt::SampleTree())));
  EXPECT_EQ(Error(), "CSpeedTreeRT::LoadTree - tree already computed");
}

TEST_F(TreeTest, InstancesShareTheModelAndOutliveTheirParent) {
  Tree tree = Computed(spt::SampleTree());
  // Kept as a pointer so that the count can be read after the tree itself is gone. It stays valid
  // for as long as the instance holds its reference.
  SZibarSptModel* model = &NewestModel();
  tree->SetTreePosition(5, 6, 7);
  tree->SetLodLevel(0.25f);
  Tree instance(tree->MakeInstance());
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(model->m_refCount, 2u);
  EXPECT_EQ(SZibarSptModel::ms_pFirst, model);  // no new model
  // The position belongs to each object and starts at the origin, whatever the parent's is. The
  // level of detail is copied from the parent at the moment the instance is made.
  EXPECT_EQ(Floats(instance->GetTreePosition(), 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(instance->GetLodLevel(), 0.25f);

  SGeometry fromTree, fromInstance;
  tree->GetGeometry(fromTree);
  instance->GetGeometry(fromInstance);
  // Compares addresses and not values: both objects hand out the very same arrays, so nothing is
  // duplicated for an instance.
  EXPECT_EQ(fromTree.m_sBranches.m_pCoords, fromInstance.m_sBranches.m_pCoords);
  EXPECT_EQ(fromTree.m_sLeaves[0].m_pLeafCorners, fromInstance.m_sLeaves[0].m_pLeafCorners);

  // Releasing the parent takes the count from 2 to 1. The geometry must still be readable through
  // the instance, which now keeps the model alive alone.
  tree.reset();
  EXPECT_EQ(model->m_refCount, 1u);
  instance->GetGeometry(fromInstance);
  ASSERT_EQ(fromInstance.m_sBranches.m_usVertexCount, 6);
  EXPECT_EQ(fromInstance.m_sBranches.m_pCoords[15], 0.25f);
}

TEST_F(TreeTest, ModelsLinkIntoTheListAndLeaveIt) {
  auto count = [] {
    int n = 0;
    for (SZibarSptModel* model = SZibarSptModel::ms_pFirst; model; model = model->m_pNext) ++n;
    return n;
  };
  // Counts against a starting value, so models that exist for other reasons do not disturb the
  // test.
  const int before = count();
  Tree a(new CSpeedTreeRT), b(new CSpeedTreeRT), c(new CSpeedTreeRT);
  EXPECT_EQ(count(), before + 3);
  // Starts with the one made between the other two, so the unlinking has to join its neighbours.
  // The remaining two then go one at a time until the list is back at its starting length.
  b.reset();
  EXPECT_EQ(count(), before + 2);
  c.reset();
  EXPECT_EQ(count(), before + 1);
  a.reset();
  EXPECT_EQ(count(), before);
}

TEST_F(TreeTest, ComputeScalesToTheRequestedSize) {
  struct Case {
    const char* name;
    float headerSize;
    float requested;
    float scale;
  };
  // The scale is the requested size over the header's size: 16 / 8 = 2. A size of 0 on either side
  // gives 1, which also avoids a division by zero. The third row gives 8.000004 / 8 = 1.0000005,
  // close enough to 1 to be taken as exactly 1.
  const std::vector<Case> cases = {
      {"twice the size", 8, 16, 2},
      {"no size requested", 8, 0, 1},
      {"within a millionth of 1", 8, 8.000004f, 1},
      {"no header size", 0, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spt::Tree description = spt::SampleTree();
    description.header.treeSize = c.headerSize;
    description.header.fadeExponent = 1;
    // Adds the fixed billboard to the sample's flags, so that its corners are among the values to
    // be scaled.
    description.header.flags |= 4;
    description.billboard->fixedCorners = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    Tree tree = Loaded(description);
    SZibarSptModel& model = NewestModel();
    // Has to come after loading, which sets the requested size from the file, and before Compute,
    // which applies the scale.
    tree->SetTreeSize(c.requested, 0);
    ASSERT_TRUE(tree->Compute());
    EXPECT_EQ(model.m_sizeScale, c.scale);
    const float s = c.scale;

    float box[6];
    tree->GetBoundingBox(box);
    // Exact comparison works because the scales are 1 and 2 and the sample's coordinates have
    // exact binary values.
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{-2 * s, -2 * s, 0, 2 * s, 2 * s, 8 * s}));
    SGeometry geometry;
    tree->GetGeometry(geometry);
    EXPECT_EQ(Floats(geometry.m_sBranches.m_pCoords, 3), (std::vector<float>{-0.5f * s, 0, 0}));
    EXPECT_EQ(Floats(geometry.m_sFronds.m_pCoords, 3), (std::vector<float>{-1.5f * s, 0, 5 * s}));
    EXPECT_EQ(Floats(geometry.m_sLeaves[0].m_pCenterCoords, 3), (std::vector<float>{1 * s, 0, 5 * s}));
    // The cards' corners, not their angles.
    EXPECT_EQ(model.m_leafClusters[1].corners[1], 0.25f * s);
    EXPECT_EQ(model.m_leafClusters[1].azimuthOffset, 0.5f);
    EXPECT_EQ(model.m_billboard.halfWidth, 2 * s);
    EXPECT_EQ(model.m_billboard.top, 8 * s);
    EXPECT_EQ(model.m_billboard.fixedCorners[11], 12 * s);
  }
}

TEST_F(TreeTest, ComputeTransformsByTheMatrix) {
  // Row vectors: a quarter turn about z, then a move by (10, 20, 30).
  const float matrix[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
  spt::Tree description = spt::SampleTree();
  // Lighting method 0 is needed for the branch normals to be handed out at all. With the sample's
  // method 1 the pointer would be null.
  description.header.lightingMethods = {0, 0, 0, 0};
  description.branches->normals.assign(18, 0);
  description.branches->normals[0] = 1;  // vertex 0's normal (1, 0, 0)
  Tree tree = Computed(description, matrix);
  SGeometry geometry;
  tree->GetGeometry(geometry);
  // Vertex 0 at (-0.5, 0, 0) turns to (0, -0.5, 0) and moves to (10, 19.5, 30). The normal (1, 0,
  // 0) turns to (0, 1, 0) and takes no move. The leaf centre (1, 0, 5) turns to (0, 1, 5) and ends
  // at (10, 21, 35).
  EXPECT_EQ(Floats(geometry.m_sBranches.m_pCoords, 3), (std::vector<float>{10, 19.5f, 30}));
  EXPECT_EQ(Floats(geometry.m_sBranches.m_pNormals, 3), (std::vector<float>{0, 1, 0}));
  EXPECT_EQ(Floats(geometry.m_sLeaves[0].m_pCenterCoords, 3), (std::vector<float>{10, 21, 35}));
}

TEST_F(TreeTest, TextureFlipNegatesTExceptForUnflippedLeafMaps) {
  CSpeedTreeRT::SetTextureFlip(true);
  CSpeedTreeRT::SetDropToBillboard(true);
  Tree tree = Computed(spt::SampleTree());
  CSpeedTreeRT::SetTextureFlip(false);  // taken by Compute only
  tree->SetLodLevel(0);
  SGeometry geometry;
  // The explicit levels apply to branches, fronds and leaves, while the billboard still follows
  // the level of detail 0. One request therefore returns all the flipped coordinates together.
  tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_ALL, 0, 0, 0);
  // The first number of each pair stays and the second changes sign, so 0.5 becomes -0.5. The
  // -0.0f entries compare equal to 0, so they do not test the sign of zero.
  EXPECT_EQ(Floats(geometry.m_sBranches.m_pTexCoords0, 6),
            (std::vector<float>{0, -0.0f, 1, -0.0f, 0, -0.5f}));
  EXPECT_EQ(Floats(geometry.m_sBranches.m_pTexCoords1 + 10, 2), (std::vector<float>{1, -0.5f}));
  const SGeometry::SLeaf& leaves = geometry.m_sLeaves[0];
  ASSERT_EQ(leaves.m_usLeafCount, 4);
  EXPECT_EQ(Floats(leaves.m_pLeafMapTexCoords[0], 8), (std::vector<float>{0, -0.0f, 1, -0.0f, 1, -1, 0, -1}));
  // Map 1 is marked to keep its coordinates.
  EXPECT_EQ(Floats(leaves.m_pLeafMapTexCoords[1], 8),
            (std::vector<float>{0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f}));
  // Leaves 0 and 2 use the same map and get the same pointer, so the coordinates exist once for
  // each map and are not negated a second time for the later leaf.
  EXPECT_EQ(leaves.m_pLeafMapTexCoords[2], leaves.m_pLeafMapTexCoords[0]);
  ASSERT_TRUE(geometry.m_sBillboards[1].m_bIsActive);
  EXPECT_EQ(Floats(geometry.m_sBillboards[1].m_pTexCoords, 8),
            (std::vector<float>{0, -0.0f, 0.25f, -0.0f, 0.25f, -1, 0, -1}));
  // The model keeps the setting it was computed with, although the process-wide switch has been
  // turned off since.
  EXPECT_TRUE(NewestModel().m_textureFlip);
}

struct LodCase {
  const char* name;
  float nearDistance, farDistance;
  float distance;
  float level;
};

TEST_F(TreeTest, LevelOfDetailFromTheApproximateDistance) {
  // The level is (far - distance) / (far - near), held between 0 and 1, with the distance from an
  // approximate root that is a little too long. For 600 units it is (1100 - 607.5625) / 1000 =
  // 0.4924375. When near equals far the level is a plain step, and 100 units already falls beyond
  // a limit of 100, as it is taken for 103.0625.
  const std::vector<LodCase> cases = {
      {"600 units (607.5625 by the approximate root)", 100, 1100, 600, 0.4924375f},
      {"100 units (103.0625)", 100, 1100, 100, 0.9969375f},
      {"50 units", 100, 1100, 50, 1.0f},
      {"2000 units", 100, 1100, 2000, 0.0f},
      {"near equal to far, inside", 100, 100, 50, 1.0f},
      {"near equal to far, beyond", 100, 100, 600, 0.0f},
      {"near equal to far, 100 units is 103.0625", 100, 100, 100, 0.0f},
  };
  Tree tree = Computed(spt::SampleTree());
  tree->SetTreePosition(1000, -50, 20);
  for (const LodCase& c : cases) {
    SCOPED_TRACE(c.name);
    tree->SetLodLimits(c.nearDistance, c.farDistance);
    // Camera and tree differ in y alone, so the true distance is exactly the number in the row.
    const float camera[3] = {1000, -50 + c.distance, 20};
    CSpeedTreeRT::SetCamera(camera, nullptr);
    // Works from the stored camera position, so SetCamera has to come first.
    tree->ComputeLodLevel();
    EXPECT_FLOAT_EQ(tree->GetLodLevel(), c.level);
  }
}

TEST_F(TreeTest, WindStrengthKeepsTheRockingPhase) {
  Tree tree = Computed(spt::SampleTree());  // rocking frequency 1, strength 0.25
  SZibarSptModel& model = NewestModel();
  // The flag starts out set, so it is cleared by hand to show that the wind call sets it.
  model.m_leafCornersNeedUpdate = false;
  tree->SetWindStrength(0.5f, -1, -1);  // at time 0 the offset stays
  EXPECT_EQ(model.m_rockingPhaseOffset, 0.0f);
  EXPECT_EQ(model.m_windStrength, 0.5f);
  EXPECT_TRUE(model.m_leafCornersNeedUpdate);

  CSpeedTreeRT::SetTime(2);
  // The phase is offset + time x strength x frequency, here 0 + 2 x 0.5 x 1 = 1. At strength 0.75
  // the product becomes 1.5, so the offset has to drop to -0.5 for the phase to stay at 1 and the
  // leaves not to jump.
  const float phaseBefore = model.m_rockingPhaseOffset + 2 * model.m_windStrength * 1;
  tree->SetWindStrength(0.75f, -1, -1);
  EXPECT_FLOAT_EQ(model.m_rockingPhaseOffset, -0.5f);
  EXPECT_FLOAT_EQ(model.m_rockingPhaseOffset + 2 * 0.75f * 1, phaseBefore);
  // Values other than -1 stand in for the model's own old strength and offset: 0.5 x 2 + 0.25 =
  // 1.25 is the phase to keep, and taking off 1 x 2 leaves an offset of -0.75.
  tree->SetWindStrength(1, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(model.m_rockingPhaseOffset, 0.5f * 2 + 0.25f - 1 * 2);
}

TEST_F(TreeTest, CameraAndClockMarkTheModelsForACornerUpdate) {
  spt::Tree still = spt::SampleTree();
  still.header.leafRocking = 0;
  Tree rocking = Loaded(spt::SampleTree());
  // Each model is picked up right after its own load, before the next tree becomes the newest.
  SZibarSptModel& rockingModel = NewestModel();
  Tree quiet = Loaded(still);
  SZibarSptModel& quietModel = NewestModel();

  rockingModel.m_leafCornersNeedUpdate = quietModel.m_leafCornersNeedUpdate = false;
  // Time alone changes a card only through rocking, so the model with rocking off is left unmarked
  // and saves the work. A new camera direction turns all cards and marks both models.
  CSpeedTreeRT::SetTime(3);
  EXPECT_TRUE(rockingModel.m_leafCornersNeedUpdate);
  EXPECT_FALSE(quietModel.m_leafCornersNeedUpdate);
  EXPECT_EQ(ZibarSptGlobals().m_time, 3.0f);

  rockingModel.m_leafCornersNeedUpdate = quietModel.m_leafCornersNeedUpdate = false;
  const float up[3] = {0, 1, 0};
  CSpeedTreeRT::SetCamera(nullptr, up);
  EXPECT_TRUE(rockingModel.m_leafCornersNeedUpdate);
  EXPECT_TRUE(quietModel.m_leafCornersNeedUpdate);

  struct Case {
    const char* name;
    std::array<float, 3> direction;
    float azimuth, pitch;
  };
  // The forest hands over a column of view x projection: the pitch takes its z clamped to [-1, 1].
  const std::vector<Case> cases = {
      {"east", {1, 0, 0}, 0, 0},
      {"north", {0, 1, 0}, kPi / 2, 0},
      {"west", {-1, 0, 0}, kPi, 0},
      {"z above 1", {0, 0, 2}, 0, kPi / 2},
      {"z below -1", {1, 0, -5}, 0, -kPi / 2},
      {"half up", {0.5f, 0, 0.5f}, 0, kPi / 6},
  };
  const float eye[3] = {4, 5, 6};
  // The position is set once, and the calls in the loop pass null for it, so finding (4, 5, 6)
  // each time shows that null keeps the stored value.
  CSpeedTreeRT::SetCamera(eye, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSpeedTreeRT::SetCamera(nullptr, c.direction.data());
    EXPECT_FLOAT_EQ(ZibarSptGlobals().m_cameraAzimuth, c.azimuth);
    // The pitch is the arcsine of the clamped z, with no normalising first. The direction (0.5, 0,
    // 0.5) therefore gives asin(0.5) = pi/6, where its true slope would be pi/4, and z = 2 is
    // clamped to 1 and gives pi/2.
    EXPECT_FLOAT_EQ(ZibarSptGlobals().m_cameraPitch, c.pitch);
    EXPECT_EQ(Floats(ZibarSptGlobals().m_cameraPosition, 3), (std::vector<float>{4, 5, 6}));
  }
}

TEST_F(TreeTest, ProcessWideSlotsKeepWhatTheyAreGiven) {
  CSpeedTreeRT::SetNumWindMatrices(40);
  // A count of 40 is held to 32, while 7 is stored as it is.
  EXPECT_EQ(ZibarSptGlobals().m_windMatrixCount, 32u);
  CSpeedTreeRT::SetNumWindMatrices(7);
  EXPECT_EQ(ZibarSptGlobals().m_windMatrixCount, 7u);

  float light[16];
  for (int i = 0; i < 16; ++i) light[i] = static_cast<float>(i);
  CSpeedTreeRT::SetLightAttributes(2, light);
  CSpeedTreeRT::SetLightAttributes(3, nullptr);
  CSpeedTreeRT::SetLightAttributes(8, light);
  CSpeedTreeRT::SetLightState(2, true);
  CSpeedTreeRT::SetLightState(8, true);
  EXPECT_EQ(ZibarSptGlobals().m_lights[2][15], 15.0f);
  // The null pointer passed for light 3 leaves that light's values at 0.
  EXPECT_EQ(ZibarSptGlobals().m_lights[3][15], 0.0f);
  EXPECT_TRUE(ZibarSptGlobals().m_lightEnabled[2]);
  // Switched off again because the lights are process-wide and would stay on after this test.
  CSpeedTreeRT::SetLightState(2, false);

  CSpeedTreeRT::SetDropToBillboard(true);
  EXPECT_TRUE(ZibarSptGlobals().m_dropToBillboard);
  ZibarSptSetError("something");
  ZibarSptSetError(nullptr);
  // Setting a null error gives an empty text and not a null pointer, which is why the other tests
  // can clear the error this way and compare strings.
  EXPECT_STREQ(CSpeedTreeRT::GetCurrentError(), "");
}

}  // namespace
}  // namespace nerim::test::speedtree
