// Geometry requests: the level of each part, fades by alpha-test values, billboards and 360-degree
// images, explicit levels, leaf cards turned to the camera and rocked (worked by hand), and what a
// part without colours, texture coordinates or coordinates gives.
#include <functional>
#include <string>
#include <vector>

#include "TreeTestSupport.h"

namespace nerim::test::speedtree {
namespace {

// Checks what GetGeometry writes into an SGeometry for small trees described in memory. The tests
// change a description, load and compute it, set the level of detail, camera or clock, make a
// request, and compare levels, alpha-test values, arrays and corners with numbers worked by hand.
// Alpha-test values run from 84, fully shown, to 255, faded out, and an inactive record carries
// -1. The camera, the clock and the billboard switch belong to the whole process and not to one
// tree, so they must be in place before the request that depends on them.
constexpr float kOpaque = 84.0f;
constexpr float kHalfway = 84.0f + (255.0f - 84.0f) / 2;  // 169.5

// One row of the level table: a change to the sample tree, the level of detail and billboard
// switch to apply, then the expected records. Leaves have two slots because two leaf levels can be
// visible at once during a fade. A level of -1 means that none is in use, and an inactive leaf
// slot also has the alpha-test value -1.
struct LevelCase {
  const char* name;
  std::function<void(spt::Tree&)> change;
  float lod;
  bool billboardLevel;
  int branchLevel, frondLevel;  // the levels in use
  float geometryAlpha;
  bool leaf0Active;
  int leaf0Level;
  float leaf0Alpha;
  bool leaf1Active;
  int leaf1Level;
  float leaf1Alpha;
  bool billboardShown;
  float billboardAlpha;
};

// With the leaves gone there is no leaf level to hold the billboard back, so the billboard shows
// even at level of detail 1.
void NoLeaves(spt::Tree& tree) {
  tree.leaves.reset();
}

void OneLeafLevel(spt::Tree& tree) {
  tree.leaves->levels.resize(1);
}

// The sample has two branch levels, so this adds a third and the farthest level becomes 2. One
// strip of two indices is enough, since the case looks at the level number and not at the strips.
void ThreeBranchLevels(spt::Tree& tree) {
  tree.branches->levels.push_back({{0, 1}});
}

// Leaf levels fade into each other over a tenth of the range on either side of a boundary.
std::function<void(spt::Tree&)> Fading(float sharpness, float exponent, bool oneLeafLevel = false) {
  // Captures by value because the returned function is called from the case table after the
  // arguments of this call are gone.
  return [=](spt::Tree& tree) {
    tree.header.leafLevelMode = 1;
    tree.header.fadeWidth = 0.1f;
    tree.header.fadeSharpness = sharpness;
    tree.header.fadeExponent = exponent;
    // With a single leaf level left, the boundary at 0.5 lies between that level and the
    // billboard, so the same fade settings then exercise the billboard and the branches too.
    if (oneLeafLevel) tree.leaves->levels.resize(1);
  };
}

// Leaves the sample as it is, so that rows without a change can go through the same call as the
// others.
void Keep(spt::Tree&) {}

TEST_F(TreeTest, LevelsFadesAndBillboardsFromTheLevelOfDetail) {
  const float off = -1;  // alpha-test value of an inactive record
  // The fade at a boundary of 0.5 with width 0.1 runs from 0.6 down to 0.4. At 0.55 a quarter of
  // it is done: level 0 gets 84 + 171 x 0.25 = 126.75 and level 1, three quarters faded out, gets
  // 84 + 171 x 0.75 = 212.25. Exponent 2 squares these shares to 0.0625 and 0.5625. With sharpness
  // 1 the middle of the fade still has level 0 at 84 and level 1 at 255.
  const std::vector<LevelCase> cases = {
      {"nearest", Keep, 1, false, 0, 0, kOpaque, true, 0, kOpaque, false, -1, off, false, off},
      {"nearest with the billboard level: leaf levels keep it away", Keep, 1, true, 0, 0, kOpaque, true, 0,
       kOpaque, false, -1, off, false, off},
      {"three branch levels, farthest", ThreeBranchLevels, 0, false, 2, 0, kOpaque, true, 1, kOpaque, false,
       -1, off, false, off},
      {"farthest without the billboard level", Keep, 0, false, 1, 0, kOpaque, true, 1, kOpaque, false, -1,
       off, false, off},
      {"farthest with the billboard level", Keep, 0, true, -1, -1, 255, false, -1, off, false, -1, off, true,
       kOpaque},
      {"no leaf levels: the billboard at every level of detail", NoLeaves, 1, true, -1, -1, 255, false, -1,
       off, false, -1, off, true, kOpaque},
      {"one leaf level, no fade width, farthest", OneLeafLevel, 0, true, -1, -1, 255, false, -1, off, false,
       -1, off, true, kOpaque},
      {"halfway between two leaf levels", Fading(0, 1), 0.5f, false, 1, 0, kOpaque, true, 0, kHalfway, true,
       1, kHalfway, false, off},
      {"nearer than halfway", Fading(0, 1), 0.55f, false, 0, 0, kOpaque, true, 0, 84 + 171 * 0.25f, true, 1,
       84 + 171 * 0.75f, false, off},
      {"nearer than halfway, exponent 2", Fading(0, 2), 0.55f, false, 0, 0, kOpaque, true, 0,
       84 + 171 * 0.0625f, true, 1, 84 + 171 * 0.5625f, false, off},
      {"sharpness 1: the upper level waits", Fading(1, 1), 0.5f, false, 1, 0, kOpaque, true, 0, kOpaque, true,
       1, 255, false, off},
      {"outside the fade", Fading(0, 1), 0.8f, false, 0, 0, kOpaque, true, 0, kOpaque, false, -1, off, false,
       off},
      {"one leaf level fading into the billboard", Fading(0, 1, true), 0.5f, true, 1, -1, kHalfway, true, 0,
       kHalfway, false, -1, off, true, kHalfway},
      {"always the first leaf level", [](spt::Tree& t) { t.header.leafLevelMode = 3; }, 0, false, 1, 0,
       kOpaque, true, 0, kOpaque, false, -1, off, false, off},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh description for each row keeps one row's change from reaching the next.
    spt::Tree description = spt::SampleTree();
    c.change(description);
    // The switch is process-wide and would carry over from the row before, so each row sets it,
    // also when the value is false.
    CSpeedTreeRT::SetDropToBillboard(c.billboardLevel);
    Tree tree = Computed(description);
    tree->SetLodLevel(c.lod);
    SGeometry geometry;
    tree->GetGeometry(geometry);
    EXPECT_EQ(geometry.m_sBranches.m_nLevel, c.branchLevel);
    EXPECT_EQ(geometry.m_sFronds.m_nLevel, c.frondLevel);
    // Branches and fronds share one expected value, since they fade together when the billboard
    // takes over. At full fade both give 255 with level -1, unlike an inactive leaf slot, which
    // gives -1.
    EXPECT_NEAR(geometry.m_sBranches.m_fAlphaTestValue, c.geometryAlpha, 1e-3);
    EXPECT_NEAR(geometry.m_sFronds.m_fAlphaTestValue, c.geometryAlpha, 1e-3);
    const SGeometry::SLeaf* leaves = geometry.m_sLeaves;
    EXPECT_EQ(leaves[0].m_bIsActive, c.leaf0Active);
    EXPECT_EQ(leaves[0].m_nLevel, c.leaf0Level);
    EXPECT_NEAR(leaves[0].m_fAlphaTestValue, c.leaf0Alpha, 1e-3);
    EXPECT_EQ(leaves[1].m_bIsActive, c.leaf1Active);
    EXPECT_EQ(leaves[1].m_nLevel, c.leaf1Level);
    EXPECT_NEAR(leaves[1].m_fAlphaTestValue, c.leaf1Alpha, 1e-3);
    EXPECT_EQ(geometry.m_sBillboards[0].m_bIsActive, c.billboardShown);
    // The camera looks down +x, at image F = 0 with q = 0: the second record shows it at the
    // billboard's alpha h, the first (image 1) is faded out.
    EXPECT_EQ(geometry.m_sBillboards[1].m_bIsActive, c.billboardShown);
    EXPECT_NEAR(geometry.m_sBillboards[1].m_fAlphaTestValue, c.billboardAlpha, 1e-3);
    // Active and visible are separate things here: the first record is active whenever the
    // billboard is, yet its value 255 hides it because the camera looks straight at the other
    // image.
    EXPECT_NEAR(geometry.m_sBillboards[0].m_fAlphaTestValue, c.billboardShown ? 255 : off, 1e-3);
  }
}

// A camera direction with the two images expected around its azimuth, their alpha-test values, and
// the four corners as x, y, z triples. Both records share the corners, so one array serves for the
// two.
struct ImageCase {
  const char* name;
  std::array<float, 3> direction;
  int firstImage, secondImage;
  float firstAlpha, secondAlpha;
  std::array<float, 12> corners;
};

TEST_F(TreeTest, BillboardImagesFollowTheCameraAzimuth) {
  // Four images from azimuth 0, h = 84 (the billboard level reached without a fade), sharpness 0.
  const std::vector<ImageCase> cases = {
      {"azimuth 0: F = 0", {1, 0, 0}, 1, 0, 255, kOpaque, {0, 2, 0, 0, -2, 0, 0, -2, 8, 0, 2, 8}},
      {"azimuth pi/2: F = 1", {0, 1, 0}, 2, 1, 255, kOpaque, {-2, 0, 0, 2, 0, 0, 2, 0, 8, -2, 0, 8}},
      {"azimuth pi/4: halfway between images 0 and 1",
       {1, 1, 0},
       1,
       0,
       kHalfway,
       kHalfway,
       {-1.41421354f, 1.41421354f, 0, 1.41421354f, -1.41421354f, 0, 1.41421354f, -1.41421354f, 8,
        -1.41421354f, 1.41421354f, 8}},
      {"azimuth -pi/2: F = 3", {0, -1, 0}, 0, 3, 255, kOpaque, {2, 0, 0, -2, 0, 0, -2, 0, 8, 2, 0, 8}},
  };
  // The switch and the level of detail 0 together bring the tree to its billboard. Without the
  // switch the farthest level would still be branches and leaves.
  CSpeedTreeRT::SetDropToBillboard(true);
  const spt::Tree description = spt::SampleTree();
  Tree tree = Computed(description);
  tree->SetLodLevel(0);
  // Four images stand a quarter turn apart, so F is the azimuth divided by pi/2, wrapped into 0 to
  // 4. The second record takes the image at the whole part of F and the first takes the next one:
  // azimuth -pi/2 gives F = 3, and the next image wraps round to 0. At pi/4, F = 0.5 and both
  // images stand at 84 + 171 / 2 = 169.5.
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A null position leaves the stored camera position alone, so only the direction changes
    // between the rows.
    CSpeedTreeRT::SetCamera(nullptr, c.direction.data());
    SGeometry geometry;
    tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_BILLBOARDS);
    const SGeometry::SBillboard& first = geometry.m_sBillboards[0];
    const SGeometry::SBillboard& second = geometry.m_sBillboards[1];
    ASSERT_TRUE(first.m_bIsActive);
    ASSERT_TRUE(second.m_bIsActive);
    const auto& images = description.billboard->images;
    EXPECT_EQ(Floats(first.m_pTexCoords, 8),
              std::vector<float>(images[c.firstImage].begin(), images[c.firstImage].end()));
    EXPECT_EQ(Floats(second.m_pTexCoords, 8),
              std::vector<float>(images[c.secondImage].begin(), images[c.secondImage].end()));
    EXPECT_FLOAT_EQ(first.m_fAlphaTestValue, c.firstAlpha);
    EXPECT_FLOAT_EQ(second.m_fAlphaTestValue, c.secondAlpha);
    // The card stands across the line of sight with half width 2 and height 8. Looking along +x
    // its edges are at y = 2 and y = -2, and at azimuth pi/4 each edge lies 2 x cos(pi/4) =
    // 1.41421 from the axis in both x and y.
    for (int i = 0; i < 12; ++i) {
      EXPECT_NEAR(first.m_pCoords[i], c.corners[i], 1e-5) << i;
      EXPECT_EQ(second.m_pCoords[i], first.m_pCoords[i]) << i;
    }
    // The corners are equal in value but each record has its own array, so a caller must not take
    // the pointers for one shared card.
    EXPECT_NE(second.m_pCoords, first.m_pCoords);
    EXPECT_FALSE(geometry.m_sFixedBillboard.m_bIsActive);
  }
}

TEST_F(TreeTest, BillboardWithoutImagesAndTheFixedBillboard) {
  spt::Tree description = spt::SampleTree();
  description.header.flags = 1 | 4;  // no 360-degree images, a fixed billboard
  description.billboard->fixedCorners = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  description.billboard->fixedTexCoords = {0, 0.5f, 1, 0.5f, 1, 1, 0, 1};
  CSpeedTreeRT::SetDropToBillboard(true);
  Tree tree = Computed(description);
  tree->SetLodLevel(0);
  SGeometry geometry;
  tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_BILLBOARDS);
  ASSERT_TRUE(geometry.m_sBillboards[0].m_bIsActive);
  // Without 360-degree images the one active record gets the full square from 0 to 1. There is no
  // second image to fade against, so it stands at the opaque value 84 and the second record stays
  // inactive.
  EXPECT_EQ(Floats(geometry.m_sBillboards[0].m_pTexCoords, 8), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
  EXPECT_FLOAT_EQ(geometry.m_sBillboards[0].m_fAlphaTestValue, kOpaque);
  EXPECT_FALSE(geometry.m_sBillboards[1].m_bIsActive);
  const SGeometry::SBillboard& fixed = geometry.m_sFixedBillboard;
  ASSERT_TRUE(fixed.m_bIsActive);
  // The fixed billboard keeps the corners and texture coordinates of the description, and does not
  // turn to the camera as the other records do.
  EXPECT_EQ(Floats(fixed.m_pCoords, 12), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(Floats(fixed.m_pTexCoords, 8), (std::vector<float>{0, 0.5f, 1, 0.5f, 1, 1, 0, 1}));
  EXPECT_FLOAT_EQ(fixed.m_fAlphaTestValue, kOpaque);

  // Nearer, the billboard goes and all three records are inactive.
  tree->SetLodLevel(1);
  tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_BILLBOARDS);
  EXPECT_FALSE(geometry.m_sBillboards[0].m_bIsActive);
  // The same SGeometry was filled with an active billboard just before, so null here shows that an
  // inactive record is cleared and does not keep its old pointers.
  EXPECT_EQ(geometry.m_sBillboards[0].m_pCoords, nullptr);
  EXPECT_FALSE(geometry.m_sFixedBillboard.m_bIsActive);
}

TEST_F(TreeTest, ExplicitLevels) {
  Tree tree = Computed(spt::SampleTree());
  // Level of detail 0 would not choose the nearest levels by itself, so getting level 0 back
  // further down shows that explicit arguments win over it. An argument of -1 leaves the choice to
  // the level of detail.
  tree->SetLodLevel(0);
  SGeometry geometry;

  // A leaf level equal to the count makes both slots inactive, as a chosen one does.
  tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_LEAVES, -1, -1, 2);
  EXPECT_FALSE(geometry.m_sLeaves[0].m_bIsActive);
  EXPECT_FALSE(geometry.m_sLeaves[1].m_bIsActive);
  EXPECT_EQ(geometry.m_sLeaves[0].m_pLeafCorners, nullptr);

  tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_ALL, 0, 0, 0);
  EXPECT_EQ(geometry.m_sBranches.m_nLevel, 0);
  EXPECT_EQ(geometry.m_sBranches.m_usStripCount, 2);
  EXPECT_EQ(geometry.m_sFronds.m_nLevel, 0);
  ASSERT_TRUE(geometry.m_sLeaves[0].m_bIsActive);
  EXPECT_EQ(geometry.m_sLeaves[0].m_nLevel, 0);
  EXPECT_EQ(geometry.m_sLeaves[0].m_usLeafCount, 4);
  // An explicit leaf level fills the first slot alone, at the opaque value and without a fade
  // partner in the second.
  EXPECT_FLOAT_EQ(geometry.m_sLeaves[0].m_fAlphaTestValue, kOpaque);
  EXPECT_FALSE(geometry.m_sLeaves[1].m_bIsActive);

  // A level beyond the part's levels has no strips; the vertex arrays are still given.
  tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_BRANCHES, 5);
  EXPECT_EQ(geometry.m_sBranches.m_nLevel, 5);
  EXPECT_EQ(geometry.m_sBranches.m_usStripCount, 0);
  EXPECT_EQ(geometry.m_sBranches.m_pStrips, nullptr);
  EXPECT_EQ(geometry.m_sBranches.m_usVertexCount, 6);

  // Parts not asked for are left as they are.
  geometry.m_sFronds.m_fAlphaTestValue = 7;
  // The values 7 and 9 are markers that the earlier requests did not give, so a write to either
  // part would show up below.
  geometry.m_sLeaves[0].m_nLevel = 9;
  tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_BRANCHES | CSpeedTreeRT::GEOMETRY_BILLBOARDS);
  EXPECT_EQ(geometry.m_sFronds.m_fAlphaTestValue, 7);
  EXPECT_EQ(geometry.m_sLeaves[0].m_nLevel, 9);
}

// One cluster with offsets a0 = pi/2, a1 = -pi/2 and phase pi/2, corner 0 at (1, 2, 3), one leaf.
spt::Tree CardTree(bool rocking, float amplitude) {
  spt::Tree tree;
  tree.header.leafRocking = rocking ? 1 : 0;
  tree.header.rockingAmplitude = amplitude;
  tree.header.rockingFrequency = 3;
  tree.header.windStrength = 1;
  tree.header.sizeFactors = {1, 2};
  spt::Leaves leaves;
  leaves.clusters = {{kPi / 2, -kPi / 2, kPi / 2, {1, 2, 3, 0, 0, 1, 0, 0, 0, 0, 0, 0}}};
  // Leaf 0 refers to map 0, so there has to be one entry, and its zero texture coordinates are not
  // looked at.
  leaves.maps = {spt::Corners{}};
  spt::LeafLevel level;
  level.centres = {10, 20, 30};
  level.mapIndices = {0};
  level.clusterIndices = {0};
  // Both levels are identical, so any difference between their cards comes from the size factors 1
  // and 2.
  leaves.levels = {level, level};
  tree.leaves = leaves;
  return tree;
}

// Expected place of the corner (1, 2, 3) after the card has turned to the camera and rocked,
// before any centre is added.
struct CardCase {
  const char* name;
  bool rocking;
  float amplitude;
  std::array<float, 3> direction;
  std::array<float, 3> corner0;
};

TEST_F(TreeTest, LeafCardsTurnToTheCameraAndRock) {
  // M = Rz(azimuth - pi + a0) Ry(pitch - a1) Rx(rock), turning column vectors. The row-vector
  // reading would give (-3, -1, 2) for the first case, the order Ry Rz (3, 1, 2).
  const std::vector<CardCase> cases = {
      {"rocking off, amplitude 0, camera down -x", false, 0, {-1, 0, 0}, {-2, 3, -1}},
      {"rocking on: amplitude pi/2, strength 1, phase pi/2 at time 0", true, kPi / 2, {-1, 0, 0}, {3, 2, -1}},
      {"rocking off turns by amplitude / 1200 x sin(phase)", false, 600 * kPi, {-1, 0, 0}, {3, 2, -1}},
      {"rocking off, amplitude 0, camera down +x", false, 0, {1, 0, 0}, {2, -3, -1}},
  };
  for (const CardCase& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree = Computed(CardTree(c.rocking, c.amplitude));
    CSpeedTreeRT::SetCamera(nullptr, c.direction.data());
    SGeometry geometry;
    // The explicit leaf level 0 makes the result independent of the level of detail.
    tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_LEAVES, -1, -1, 0);
    const SGeometry::SLeaf& leaves = geometry.m_sLeaves[0];
    ASSERT_EQ(leaves.m_usLeafCount, 1);
    const float* corners = leaves.m_pLeafCorners[0];
    EXPECT_NEAR(corners[0], c.corner0[0], 1e-5);
    EXPECT_NEAR(corners[1], c.corner0[1], 1e-5);
    EXPECT_NEAR(corners[2], c.corner0[2], 1e-5);
    // Each corner takes four floats in the result, against three in the description, and the
    // fourth is 0. A whole card is therefore 16 floats.
    EXPECT_EQ(corners[3], 0.0f);
    // The centre is handed over separately and is not part of the corners, which stay relative to
    // it.
    EXPECT_EQ(Floats(leaves.m_pCenterCoords, 3), (std::vector<float>{10, 20, 30}));

    // Level 1's cards are level 0's times its size factor.
    tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_LEAVES, -1, -1, 1);
    const float* bigger = geometry.m_sLeaves[0].m_pLeafCorners[0];
    // Reads the level 0 card through the pointer from the earlier request, so the cards of both
    // levels have to exist side by side.
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(bigger[i], 2 * corners[i]) << i;
  }
}

TEST_F(TreeTest, CornersUpdateOncePerChangeForAllInstances) {
  Tree tree = Computed(CardTree(true, kPi / 2));
  // Taken before the instance is made. The instance shares this model, so the flag seen here
  // stands for both objects.
  SZibarSptModel& model = NewestModel();
  Tree instance(tree->MakeInstance());
  const float west[3] = {-1, 0, 0};
  CSpeedTreeRT::SetCamera(nullptr, west);
  EXPECT_TRUE(model.m_leafCornersNeedUpdate);
  SGeometry geometry;
  tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_BRANCHES);  // only leaf requests update
  EXPECT_TRUE(model.m_leafCornersNeedUpdate);
  // The request goes through the instance, yet it clears the flag for the tree as well, because
  // the cards and the flag belong to the shared model.
  instance->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_LEAVES, -1, -1, 0);
  EXPECT_FALSE(model.m_leafCornersNeedUpdate);
  // This pointer is kept on purpose: after the clock moves, the new corners are read through it
  // again, which holds only while the update writes into the same storage.
  const float* corners = geometry.m_sLeaves[0].m_pLeafCorners[0];
  EXPECT_NEAR(corners[0], 3, 1e-5);

  // Time moves the rocking: at t = 1 the rock angle is pi/2 sin(3 + pi/2).
  CSpeedTreeRT::SetTime(1);
  EXPECT_TRUE(model.m_leafCornersNeedUpdate);
  tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_LEAVES, -1, -1, 0);
  // The angle is amplitude x sin(frequency x strength x time + phase), here with frequency 3 and
  // strength 1. It comes to about -1.555, which puts the corner near (-3.03, -1.95, -1), well away
  // from the (3, 2, -1) of time 0, so a skipped update cannot pass.
  const float rock = kPi / 2 * std::sin(3 + kPi / 2);
  // With M = Rz(pi/2) Ry(pi/2) Rx(rock): (1, 2, 3) -> (-(2 cos r - 3 sin r), 2 sin r + 3 cos r, -1),
  // so x = 3 sin r - 2 cos r.
  EXPECT_NEAR(corners[0], 3 * std::sin(rock) - 2 * std::cos(rock), 1e-5);
  EXPECT_NEAR(corners[1], 2 * std::sin(rock) + 3 * std::cos(rock), 1e-5);
  EXPECT_NEAR(corners[2], -1, 1e-5);
}

// The expected names must follow the order of the table in GivenArrays, since the two lists are
// compared element by element.
struct PartCase {
  const char* name;
  std::function<void(spt::Tree&)> change;
  std::vector<const char*> present;  // the arrays given for branches
};

// Turns the pointers of a part into a list of names, so that a mismatch prints which arrays are
// missing or extra. Null is the sole sign of an absent array.
std::vector<std::string> GivenArrays(const SGeometry::SIndexed& part) {
  std::vector<std::string> given;
  const std::vector<std::pair<const char*, const void*>> arrays = {
      {"colours", part.m_pColors},
      {"normals", part.m_pNormals},
      {"binormals", part.m_pBinormals},
      {"tangents", part.m_pTangents},
      {"coordinates", part.m_pCoords},
      {"texture set 0", part.m_pTexCoords0},
      {"texture set 1", part.m_pTexCoords1},
      {"wind weights", part.m_pWindWeights},
      {"wind matrix indices", part.m_pWindMatrixIndices}};
  for (const auto& [name, pointer] : arrays) {
    if (pointer) given.push_back(name);
  }
  return given;
}

TEST_F(TreeTest, AbsentArraysAreNullWhateverTheMethods) {
  // Fills the arrays that the sample's branches lack, sized for their six vertices: three floats
  // for each normal, binormal and tangent, one entry for each weight and index. Branches must
  // exist when it is called.
  auto full = [](spt::Tree& t) {
    spt::Indexed& b = *t.branches;
    b.normals.assign(18, 0);
    b.binormals.assign(18, 0);
    b.tangents.assign(18, 0);
    b.windWeights.assign(6, 1);
    b.windMatrixIndices.assign(6, 1);
  };
  // The methods decide which stored arrays are passed on. Lighting 1 gives colours and holds back
  // normals, lighting 0 does the reverse. Binormals and tangents come with lighting 0, or with
  // lighting 1 when the branch tangents bit is set. Wind 2 holds back the weights and matrix
  // indices, which wind 0 and 1 give. An array that is not stored stays null under these methods.
  const std::vector<PartCase> cases = {
      {"the sample: lighting 1, wind 2", Keep, {"colours", "coordinates", "texture set 0", "texture set 1"}},
      {"no colours",
       [](spt::Tree& t) { t.branches->colors.clear(); },
       {"coordinates", "texture set 0", "texture set 1"}},
      {"no second texture set",
       [](spt::Tree& t) { t.branches->texCoords1.clear(); },
       {"colours", "coordinates", "texture set 0"}},
      {"no texture sets",
       [](spt::Tree& t) { t.branches->texCoords0.clear(), t.branches->texCoords1.clear(); },
       {"colours", "coordinates"}},
      {"no coordinates",
       [](spt::Tree& t) { t.branches->coords.clear(); },
       {"colours", "texture set 0", "texture set 1"}},
      {"every array, lighting 1, wind 2", full, {"colours", "coordinates", "texture set 0", "texture set 1"}},
      {"every array, lighting 1 with branch tangents, wind 0",
       [&](spt::Tree& t) {
         full(t);
         t.branches->tangentsWhenLit = true;
         t.header.windMethods = {0, 0, 0};
       },
       {"colours", "binormals", "tangents", "coordinates", "texture set 0", "texture set 1", "wind weights",
        "wind matrix indices"}},
      {"every array, lighting 0, wind 1",
       [&](spt::Tree& t) {
         full(t);
         t.header.lightingMethods = {0, 0, 0, 0};
         t.header.windMethods = {1, 1, 1};
       },
       {"normals", "binormals", "tangents", "coordinates", "texture set 0", "texture set 1", "wind weights",
        "wind matrix indices"}},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.name);
    spt::Tree description = spt::SampleTree();
    c.change(description);
    Tree tree = Computed(description);
    SGeometry geometry;
    tree->GetGeometry(geometry);
    EXPECT_EQ(GivenArrays(geometry.m_sBranches),
              std::vector<std::string>(c.present.begin(), c.present.end()));
    // The count stays 6 in every row, also in the one whose coordinates are cleared, so a caller
    // has to test each pointer and not rely on the count.
    EXPECT_EQ(geometry.m_sBranches.m_usVertexCount, 6);
    if (geometry.m_sBranches.m_pCoords) {
      // Offset 15 is the last of the six vertices, at three floats each, so the end of the array
      // is checked.
      EXPECT_EQ(Floats(geometry.m_sBranches.m_pCoords + 15, 3), (std::vector<float>{0.25f, 0, 6}));
    }
  }

  // Fronds do not take the branch tangents bit.
  spt::Tree description = spt::SampleTree();
  full(description);
  // Copied after the arrays are filled, so the fronds hold the same data as the branches and a
  // difference in what is given comes from how fronds are treated.
  description.fronds = description.branches;
  description.fronds->tangentsWhenLit = true;
  Tree tree = Computed(description);
  SGeometry geometry;
  tree->GetGeometry(geometry);
  EXPECT_EQ(GivenArrays(geometry.m_sFronds),
            (std::vector<std::string>{"colours", "coordinates", "texture set 0", "texture set 1"}));
}

TEST_F(TreeTest, PartsWithoutVerticesAndStripsLongerAtLowerDetail) {
  spt::Tree description = spt::SampleTree();
  description.fronds.emplace();
  description.fronds->levels = {{{}}};                           // no vertices, one empty strip
  description.branches->levels[1] = {{0, 1, 2, 3, 4, 5, 4, 3}};  // level 1's strip longer than level 0's
  Tree tree = Computed(description);
  SGeometry geometry;
  // Asks for branch level 1 and frond level 0 explicitly, so the altered levels are returned
  // whatever the level of detail is.
  tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_ALL, 1, 0);
  EXPECT_EQ(geometry.m_sFronds.m_usVertexCount, 0);
  EXPECT_TRUE(GivenArrays(geometry.m_sFronds).empty());
  ASSERT_EQ(geometry.m_sFronds.m_usStripCount, 1);
  EXPECT_EQ(geometry.m_sFronds.m_pStripLengths[0], 0);
  EXPECT_EQ(geometry.m_sFronds.m_pStrips[0], nullptr);  // the index pool is empty
  ASSERT_EQ(geometry.m_sBranches.m_usStripCount, 1);
  EXPECT_EQ(geometry.m_sBranches.m_pStripLengths[0], 8);
  // Reads the last of the eight indices to show that the longer strip arrived whole.
  EXPECT_EQ(geometry.m_sBranches.m_pStrips[0][7], 3);
}

TEST_F(TreeTest, LeafColoursFollowTheLeafLightingMethod) {
  spt::Tree description = spt::SampleTree();
  spt::LeafLevel& level = description.leaves->levels[0];
  // Sized for the four leaves of level 0: one colour and one weight each, and three floats for
  // each normal.
  level.colors.assign(4, 0xFF0000FFu);
  level.normals.assign(12, 0);
  level.windWeights.assign(4, 0.5f);
  for (int method : {1, 0}) {
    SCOPED_TRACE(method);
    // Entry 1 is the method for leaves. The tree is built anew for each value because the method
    // is fixed once Compute has run.
    description.header.lightingMethods[1] = method;
    Tree tree = Computed(description);
    SGeometry geometry;
    tree->GetGeometry(geometry, CSpeedTreeRT::GEOMETRY_LEAVES);
    const SGeometry::SLeaf& leaves = geometry.m_sLeaves[0];
    ASSERT_NE(leaves.m_pColors, nullptr);
    // Method 0 passes on the colour set above. Method 1 gives a different one, so colours are
    // present either way and the value tells which source was used.
    EXPECT_EQ(leaves.m_pColors[3], method == 1 ? 0xFF30C030ul : 0xFF0000FFul);
    EXPECT_EQ(leaves.m_pNormals != nullptr, method == 0);
    EXPECT_EQ(leaves.m_pWindWeights, nullptr);  // wind method 2
    EXPECT_EQ(std::vector<uint8_t>(leaves.m_pLeafMapIndices, leaves.m_pLeafMapIndices + 4),
              (std::vector<uint8_t>{0, 1, 0, 1}));
    EXPECT_EQ(std::vector<uint8_t>(leaves.m_pLeafClusterIndices, leaves.m_pLeafClusterIndices + 4),
              (std::vector<uint8_t>{0, 1, 1, 0}));
    // Leaves of one cluster share its card.
    EXPECT_EQ(leaves.m_pLeafCorners[0], leaves.m_pLeafCorners[3]);
    EXPECT_NE(leaves.m_pLeafCorners[0], leaves.m_pLeafCorners[1]);
  }
}

}  // namespace
}  // namespace nerim::test::speedtree
