// Poses and skinning against matrices worked out by hand: world matrices of a bone chain, local
// pose accumulation and its rest-pose fill, mesh bindings, and the deformer's fast and general
// paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "GrannyPose.h"
#include "GrannyTestSupport.h"

namespace nerim::test::granny {
namespace {

using ZibarGranny::STransform;

// Every bone sits one unit along its parent's x axis, so where it ends up depends on the turns
// above it. A bone's own turn moves its children but not its own origin.
gr2::Bone ChainBone(const char* name, int parent, float turn) {
  gr2::Bone bone{name, parent};
  bone.local.flags = 3;
  bone.local.position = {1, 0, 0};
  bone.local.orientation = TurnAboutZ(turn);
  return bone;
}

// root at (1, 0, 0); bone 1 one unit further and turned a quarter about z; bone 2 one unit on.
gr2::File ChainFile() {
  // The tip's local (1, 0, 0) is turned by the bend to (0, 1, 0) and added to the bend's (2, 0,
  // 0), which puts it at (2, 1, 0).
  gr2::File file;
  file.skeletons.push_back(
      {"chain", {ChainBone("root", -1, 0), ChainBone("bend", 0, kQuarterTurn), ChainBone("tip", 1, 0)}});
  file.models.push_back({"chain", 0, {}});
  return file;
}

// Owns both poses and frees them at the end of the test. It must not be copied: two owners would
// free the same poses twice.
struct PoseSet {
  granny_local_pose* local;
  granny_world_pose* world;
  explicit PoseSet(int bones) : local(GrannyNewLocalPose(bones)), world(GrannyNewWorldPose(bones)) {}
  ~PoseSet() {
    GrannyFreeLocalPose(local);
    GrannyFreeWorldPose(world);
  }
  // Sending the zero point through the matrix leaves just the translation, elements 12 to 14,
  // since points are row vectors here.
  Vec3 Origin(int bone) const { return TransformPoint({0, 0, 0}, GrannyGetWorldPose4x4(world, bone)); }
};

TEST(GrannyPoseTest, ABoneChainPlacesTheTipByHand) {
  FilePtr file = Read(gr2::WriteFile(ChainFile()));
  ASSERT_NE(file, nullptr);
  granny_model_instance* instance = GrannyInstantiateModel(GrannyGetFileInfo(file.get())->Models[0]);
  PoseSet poses(3);
  // No control: every bone takes its rest transform.
  GrannySampleModelAnimationsAccelerated(instance, 3, nullptr, poses.local, poses.world);
  // The bend stands at 1 + 1 = 2 on x, not moved by its own turn; the tip is the first bone to
  // feel it.
  ExpectNear(poses.Origin(0), {1, 0, 0});
  ExpectNear(poses.Origin(1), {2, 0, 0});
  ExpectNear(poses.Origin(2), {2, 1, 0});
  // The tip's x axis points along y after the bend.
  ExpectNear(TransformPoint({1, 0, 0}, GrannyGetWorldPose4x4(poses.world, 2)), {2, 2, 0});

  // An offset matrix places the whole chain.
  const float offset[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
  // Sampling again into the same poses must replace the former result. The offset's last row moves
  // by 5 along z and reaches the tip through the root: (2, 1, 0) becomes (2, 1, 5).
  GrannySampleModelAnimationsAccelerated(instance, 3, offset, poses.local, poses.world);
  ExpectNear(poses.Origin(2), {2, 1, 5});
  GrannyFreeModelInstance(instance);
}

// A world matrix is built on the parent's, which has to be finished first, so a parent counts only
// if its index is lower than the bone's own. Otherwise the bone is placed by the offset alone, as
// a root is, and a parent cycle can't make the builder read a matrix that isn't ready.
TEST(GrannyPoseTest, ParentsLaterInTheArrayCountAsRoots) {
  gr2::File description = ChainFile();
  description.skeletons[0].bones[1].parent = 2;  // after itself
  description.skeletons[0].bones[2].parent = 2;  // itself
  FilePtr file = Read(gr2::WriteFile(description));
  ASSERT_NE(file, nullptr);
  const granny_skeleton* skeleton = GrannyGetFileInfo(file.get())->Models[0]->Skeleton;
  PoseSet poses(3);
  // Begin followed directly by End gives the rest pose: no bone has collected weight, so each is
  // filled from the skeleton. The two numbers are the first bone and a count.
  ZibarGranny::BeginLocalPoseAccumulation(poses.local, 0, 3);
  ZibarGranny::EndLocalPoseAccumulation(poses.local, 0, 3, skeleton);
  const float offset[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 7, 0, 1};
  ZibarGranny::BuildWorldPose(skeleton, 0, 3, poses.local, offset, poses.world);
  // The local (1, 0, 0) plus the offset's 7 along y. Had bone 1 been placed under another bone,
  // its x would be 2.
  ExpectNear(poses.Origin(1), {1, 7, 0});
  ExpectNear(poses.Origin(2), {1, 7, 0});
  ZibarGranny::BuildWorldPose(skeleton, 0, 3, poses.local, nullptr, poses.world);
  ExpectNear(poses.Origin(0), {1, 0, 0});
  ExpectNear(poses.Origin(2), {1, 0, 0});
}

TEST(GrannyPoseTest, CompositeMatricesUseScaleShearOnlyWhenFlagged) {
  STransform t{};
  // The quaternion for a turn about z holds the sine and cosine of half the angle. The transform
  // starts zeroed, so flags is 0 for the first matrix, and position and orientation must work
  // without any flag.
  t.orientation[2] = std::sin(kQuarterTurn / 2);
  t.orientation[3] = std::cos(kQuarterTurn / 2);
  t.position[0] = 3;
  const float stretch[9] = {2, 0, 0, 0, 1, 0, 0, 0, 1};  // doubles x before the turn
  std::memcpy(t.scaleShear, stretch, sizeof stretch);
  float m[16];
  ZibarGranny::BuildCompositeMatrix(t, m);
  // With the flag unset the stretch is ignored: (1, 0, 0) turns to (0, 1, 0) and moves by 3 along
  // x. With it set, x is first doubled, so the turned point is (0, 2, 0) and the result (3, 2, 0).
  ExpectNear(TransformPoint({1, 0, 0}, m), {3, 1, 0});
  t.flags = ZibarGranny::kHasScaleShear;
  ZibarGranny::BuildCompositeMatrix(t, m);
  ExpectNear(TransformPoint({1, 0, 0}, m), {3, 2, 0});
  // The fourth column stays 0, 0, 0, 1, which the affine product relies on.
  EXPECT_EQ(m[3], 0);
  EXPECT_EQ(m[15], 1);

  // out = a x b, with out standing for either.
  float a[16], b[16];
  std::memcpy(a, m, sizeof m);
  std::memcpy(b, ZibarGranny::c_afIdentity4x4, sizeof b);
  b[13] = 4;
  // Points are row vectors, so the left matrix acts first: (3, 2, 0), then 4 more along y. As a is
  // also the output, each row's inputs must be read before that row is overwritten.
  ZibarGranny::MultiplyAffine4x4(a, a, b);
  ExpectNear(TransformPoint({1, 0, 0}, a), {3, 6, 0});
}

TEST(GrannyPoseTest, AccumulationFillsFromTheRestPoseBelowTheThreshold) {
  FilePtr file = Read(gr2::WriteFile(ChainFile()));
  ASSERT_NE(file, nullptr);
  const granny_skeleton* skeleton = GrannyGetFileInfo(file.get())->Models[0]->Skeleton;
  granny_local_pose* pose = GrannyNewLocalPose(3);
  // The threshold is the least weight a bone should have at the end; what is missing is taken from
  // the rest pose. A new pose starts with unit transforms, and Begin sets them to zero so that
  // weighted sums can be added.
  EXPECT_FLOAT_EQ(pose->fillThreshold, 0.2f);
  EXPECT_EQ(pose->entries[2].transform.orientation[3], 1);
  ZibarGranny::BeginLocalPoseAccumulation(pose, 0, 3);
  EXPECT_EQ(pose->entries[2].transform.orientation[3], 0);

  // Bone 0: nothing came; bone 1: 0.1 of a position (5, 0, 0) and no turn.
  ZibarGranny::SLocalPoseEntry& bend = pose->entries[1];
  // Adds by hand what a control of weight 0.1 would: every value is already multiplied by the
  // weight, the unit turn gives 0.1 in w alone, and the unit scale gives 0.1 on the diagonal. The
  // weight itself is summed beside them.
  bend.transform.position[0] = 0.1f * 5;
  bend.transform.orientation[3] = 0.1f;
  for (int k : {0, 4, 8}) bend.transform.scaleShear[k] = 0.1f;
  bend.weight = 0.1f;
  ZibarGranny::EndLocalPoseAccumulation(pose, 0, 3, skeleton);

  const ZibarGranny::SLocalPoseEntry& root = pose->entries[0];
  // The whole 0.2 came from the rest pose, so dividing by it returns the rest transform, along
  // with its flags.
  EXPECT_FLOAT_EQ(root.weight, 0.2f);
  EXPECT_EQ(root.transform.flags, 3u);
  EXPECT_FLOAT_EQ(root.transform.position[0], 1);
  EXPECT_FLOAT_EQ(root.transform.orientation[3], 1);
  // (0.1 x 5 + 0.1 x 1) / 0.2, and half of a quarter turn blended in before normalising.
  EXPECT_FLOAT_EQ(bend.transform.position[0], 3);
  // With s and c both about 0.707, the sum (0.071, 0.171) in z and w has length 0.185 and becomes
  // (0.383, 0.924), an eighth of a turn. The quaternion is scaled by its length and not by the
  // weight.
  const float c = std::cos(kQuarterTurn / 2), s = std::sin(kQuarterTurn / 2);
  const float length = std::sqrt(0.1f * s * 0.1f * s + (0.1f + 0.1f * c) * (0.1f + 0.1f * c));
  EXPECT_NEAR(bend.transform.orientation[2], 0.1f * s / length, 1e-6f);
  EXPECT_NEAR(bend.transform.orientation[3], (0.1f + 0.1f * c) / length, 1e-6f);
  EXPECT_FLOAT_EQ(bend.transform.scaleShear[0], 1);

  // With no threshold an entry without weight is the rest transform itself.
  pose->fillThreshold = 0;
  // Covers bone 1 alone: first bone 1, count 1. With a threshold of 0 nothing is filled in and the
  // weight stays 0, so the sums can't be divided by it; the rest transform is taken directly.
  ZibarGranny::BeginLocalPoseAccumulation(pose, 1, 1);
  ZibarGranny::EndLocalPoseAccumulation(pose, 1, 1, skeleton);
  EXPECT_FLOAT_EQ(bend.transform.orientation[2], s);
  EXPECT_EQ(bend.weight, 0);
  GrannyFreeLocalPose(pose);
}

TEST(GrannyPoseTest, PosesAndBoneLookupAreSafeAtTheirEdges) {
  // A negative count is treated as 0, so the pose exists and must still be freed.
  granny_local_pose* empty = GrannyNewLocalPose(-3);
  EXPECT_EQ(empty->boneCount, 0);
  GrannyFreeLocalPose(empty);
  GrannyFreeLocalPose(nullptr);
  granny_world_pose* world = GrannyNewWorldPose(2);
  EXPECT_NE(GrannyGetWorldPose4x4(world, 1), nullptr);
  // Index 2 equals the bone count, the first one out of range. The getters return null for it
  // instead of an address past the array.
  EXPECT_EQ(GrannyGetWorldPose4x4(world, 2), nullptr);
  EXPECT_EQ(GrannyGetWorldPose4x4(world, -1), nullptr);
  EXPECT_EQ(GrannyGetWorldPoseComposite4x4(world, 2), nullptr);
  EXPECT_EQ(GrannyGetWorldPoseComposite4x4(nullptr, 0), nullptr);
  EXPECT_EQ(GrannyGetWorldPoseComposite4x4Array(world), GrannyGetWorldPoseComposite4x4(world, 0));
  // Element 16 starts the second matrix, so 20 and 21 are the first two elements of its second
  // row, 0 and 1 in a unit matrix.
  EXPECT_EQ(GrannyGetWorldPoseComposite4x4Array(world)[20], 0);  // second matrix starts as the unit
  EXPECT_EQ(GrannyGetWorldPoseComposite4x4Array(world)[21], 1);
  GrannyFreeWorldPose(world);
  // A world pose without bones still holds one unit matrix, so code that takes the array can read
  // bone 0.
  granny_world_pose* none = GrannyNewWorldPose(0);
  EXPECT_EQ(GrannyGetWorldPoseComposite4x4Array(none)[0], 1);  // bone 0 to fall back on
  GrannyFreeWorldPose(none);

  FilePtr file = Read(gr2::WriteFile(ChainFile()));
  const granny_skeleton* skeleton = GrannyGetFileInfo(file.get())->Models[0]->Skeleton;
  // The -5 is a value the lookup doesn't produce, so the last check can tell "not written" from
  // "not found".
  int32_t index = -5;
  EXPECT_TRUE(GrannyFindBoneByName(skeleton, "tip", &index));
  EXPECT_EQ(index, 2);
  // Names are compared with case. A failed search writes the bone count, here 3, so the index must
  // not be used without looking at the return value; null arguments leave it untouched.
  EXPECT_FALSE(GrannyFindBoneByName(skeleton, "Tip", &index));
  EXPECT_EQ(index, 3);
  index = -5;
  EXPECT_FALSE(GrannyFindBoneByName(nullptr, "tip", &index));
  EXPECT_FALSE(GrannyFindBoneByName(skeleton, nullptr, &index));
  EXPECT_EQ(index, -5);
}

TEST(GrannyPoseTest, AMeshBoneMissingFromTheSkeletonBindsToBoneZeroWithOneError) {
  gr2::File description = HeroFile();
  // Skeleton indices are 1 for "arm" and 0 for "root". The missing "ghost" also gets 0, so the
  // index array can't tell it from a real match and the log line is the one sign of it.
  description.meshes[0].bones = {{"arm"}, {"ghost"}, {"root"}};
  FilePtr file = Read(gr2::WriteFile(description));
  ASSERT_NE(file, nullptr);
  const granny_model* model = GrannyGetFileInfo(file.get())->Models[0];
  LogRecorder log;
  granny_mesh_binding* binding =
      GrannyNewMeshBinding(model->MeshBindings[0].Mesh, model->Skeleton, model->Skeleton);
  ASSERT_NE(binding, nullptr);
  const int32_t* indices = GrannyGetMeshBindingToBoneIndices(binding);
  EXPECT_EQ(std::vector<int32_t>(indices, indices + 3), (std::vector<int32_t>{1, 0, 0}));
  const std::vector<LogLine> lines = log.Lines();
  // The same skeleton is passed for both sides, yet the missing bone must be reported once and not
  // once for each.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Unable to find bone \"ghost\" (mesh \"body\") in skeleton \"hero skeleton\"");
  EXPECT_EQ(lines[0].type, GrannyErrorLogMessage);
  EXPECT_EQ(lines[0].origin, GrannyMeshBindingLogMessage);
  GrannyFreeMeshBinding(binding);

  // A mesh without bones still has one index, 0.
  binding = GrannyNewMeshBinding(model->MeshBindings[1].Mesh, model->Skeleton, nullptr);
  // The array is never empty, so callers may read its first entry without asking for the number of
  // bones. The skeleton for the second side may be null.
  EXPECT_EQ(GrannyGetMeshBindingToBoneIndices(binding)[0], 0);
  GrannyFreeMeshBinding(binding);
  EXPECT_EQ(GrannyNewMeshBinding(nullptr, model->Skeleton, model->Skeleton), nullptr);
  EXPECT_EQ(GrannyGetMeshBindingToBoneIndices(nullptr), nullptr);
}

// Matrices for the skinning cases: bone 0 the unit, bone 1 a quarter turn about z, bone 2 a move
// up by 10.
struct Matrices {
  // Each row of four is the image of an axis, and the last row is the translation. In bone 1, x
  // goes to (0, 1, 0) and y to (-1, 0, 0).
  float m[3][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                    {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                    {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 10, 0, 1}};
  // The deformer takes one flat run of floats, 16 for each bone, in index order.
  const float* data() const { return &m[0][0]; }
};

// The layout comes from the mesh in the file, so the file is kept beside it and must live as long.
// The vertex bytes are a copy.
struct Skinned {
  std::vector<uint8_t> bytes;
  granny_data_type_definition* layout;
  FilePtr file;
};

// One mesh of the given layout and vertices, read back from a file.
Skinned MeshOf(const gr2::Layout& layout, const std::vector<gr2::Values>& vertices) {
  gr2::File description = HeroFile();
  description.meshes[0].layout = gr2::AddLayout(description, layout);
  description.meshes[0].vertices = vertices;
  // Vertices refer to these bones by position in the list, so three names are needed for the cases
  // that use index 2.
  description.meshes[0].bones = {{"root"}, {"arm"}, {"root"}};
  Skinned mesh;
  mesh.file = Read(gr2::WriteFile(description));
  // EXPECT and not ASSERT, because an ASSERT returns without a value and can't be used in a
  // function that returns one.
  EXPECT_NE(mesh.file, nullptr);
  const granny_mesh* m = GrannyGetFileInfo(mesh.file.get())->Models[0]->MeshBindings[0].Mesh;
  mesh.layout = GrannyGetMeshVertexType(m);
  const uint8_t* bytes = static_cast<const uint8_t*>(GrannyGetMeshVertices(m));
  // The vertex size comes from the layout read back from the file, so any padding or change of
  // member widths is counted in.
  mesh.bytes.assign(bytes, bytes + ZibarGranny::GetObjectSize(mesh.layout) * vertices.size());
  return mesh;
}

std::vector<float> Deform(const Skinned& mesh, granny_deformation_type kind, const int32_t* remap = nullptr,
                          bool* fast = nullptr) {
  granny_mesh_deformer* deformer = GrannyNewMeshDeformer(mesh.layout, GrannyPNT332VertexType, kind);
  EXPECT_NE(deformer, nullptr);
  if (fast) *fast = deformer->fastLayout;
  const int count = static_cast<int>(mesh.bytes.size() / ZibarGranny::GetObjectSize(mesh.layout));
  // A destination vertex is eight floats: position, normal and two texture coordinates. The 99
  // marks places the deformer didn't write.
  std::vector<float> out(count * 8, 99.0f);
  // The temporary matrices live until the end of this statement, which is long enough because the
  // call uses them at once. A null remap means that the vertex indices pick the matrices directly.
  GrannyDeformVertices(deformer, remap, Matrices().data(), count, mesh.bytes.data(), out.data());
  GrannyFreeMeshDeformer(deformer);
  return out;
}

Vec3 PositionOf(const std::vector<float>& out, int vertex) {
  return {out[vertex * 8], out[vertex * 8 + 1], out[vertex * 8 + 2]};
}

Vec3 NormalOf(const std::vector<float>& out, int vertex) {
  return {out[vertex * 8 + 3], out[vertex * 8 + 4], out[vertex * 8 + 5]};
}

const std::vector<gr2::Values> kTurnCases = {
    // On the turned bone alone; split evenly with the unturned one; all weights zero.
    {{"Position", {1, 0, 0}},
     {"BoneWeights", {1, 0, 0, 0}},
     {"BoneIndices", {1, 0, 0, 0}},
     {"Normal", {1, 0, 0}},
     {"TextureCoordinates0", {0.25, 0.5}}},
    {{"Position", {1, 0, 0}},
     {"BoneWeights", {0.5, 0.5, 0, 0}},
     {"BoneIndices", {0, 1, 0, 0}},
     {"Normal", {1, 0, 0}}},
    {{"Position", {1, 0, 0}},
     {"BoneWeights", {0, 0, 0, 0}},
     {"BoneIndices", {1, 1, 0, 0}},
     {"Normal", {1, 0, 0}}},
};

TEST(GrannyDeformTest, TheFastLayoutTurnsAndSplitsByHand) {
  const Skinned mesh = MeshOf(gr2::SkinnedPWNTLayout(), kTurnCases);
  bool fast = false;
  // Starts from false and is set from the deformer, so the check below proves that this layout and
  // kind did select the fast path.
  const std::vector<float> out = Deform(mesh, GrannyDeformPositionNormal, nullptr, &fast);
  EXPECT_TRUE(fast);
  ExpectNear(PositionOf(out, 0), {0, 1, 0});
  ExpectNear(NormalOf(out, 0), {0, 1, 0});
  EXPECT_EQ(out[6], 0.25f);
  EXPECT_EQ(out[7], 0.5f);
  // Bytes 128 and 128 of 255: a shade over one half each.
  ExpectNear(PositionOf(out, 1), {128 / 255.0f, 128 / 255.0f, 0});
  // Weights are used as stored and not brought to a sum of 1. All zero therefore collapses the
  // vertex to the origin, and 0.5, stored as byte 128, gives 128 / 255 = 0.502 on each axis
  // instead of an exact half.
  ExpectNear(PositionOf(out, 2), {0, 0, 0});
  ExpectNear(NormalOf(out, 2), {0, 0, 0});
}

// The same data with one member more is deformed by the general path, to the same result.
TEST(GrannyDeformTest, FastAndGeneralPathsDeformAlike) {
  gr2::Layout general = gr2::SkinnedPWNTLayout();
  // One extra member is enough to make the layout differ from the one the fast path is written
  // for, while the members used in deforming stay the same.
  general.members.push_back({10, "Tangent", 3});
  const Skinned fastMesh = MeshOf(gr2::SkinnedPWNTLayout(), kTurnCases),
                generalMesh = MeshOf(general, kTurnCases);
  bool fast = true;
  const std::vector<float> a = Deform(fastMesh, GrannyDeformPositionNormal);
  const std::vector<float> b = Deform(generalMesh, GrannyDeformPositionNormal, nullptr, &fast);
  EXPECT_FALSE(fast);
  ASSERT_EQ(a.size(), b.size());
  // Goes over all eight floats of each vertex, so the copied texture coordinates must agree as
  // well as the deformed values.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-6f) << i;

  // Through a remap: index 1 takes matrix 2.
  const int32_t remap[3] = {0, 2, 1};
  // Vertex 0 has its full weight on index 1, which the remap sends to matrix 2: the position moves
  // to (1, 10, 0). The normal takes the matrix's axes without its translation and stays (1, 0, 0).
  const std::vector<float> moved = Deform(generalMesh, GrannyDeformPositionNormal, remap);
  ExpectNear(PositionOf(moved, 0), {1, 10, 0});
  ExpectNear(NormalOf(moved, 0), {1, 0, 0});
}

// The expected points follow from moving (1, 0, 0). Six influences put the whole weight on the
// last, so a reader that stopped at four would give the origin. Without weights the first index
// counts fully and the others are ignored. Weights of a type that isn't read count as zero and
// give the origin, which differs from having no weights at all.
TEST(GrannyDeformTest, GeneralLayoutsReadTheirWeightAndIndexTypes) {
  // Float weights split exactly; 16-bit weights and indices with six influences; no weights at
  // all; no indices at all (moved rigidly by bone 0 through the remap); fewer weights than indices.
  struct Case {
    const char* name;
    gr2::Layout layout;
    gr2::Values vertex;
    Vec3 expected;
  } cases[] = {
      {"float weights",
       {{{10, "Position", 3}, {10, "BoneWeights", 2}, {19, "BoneIndices", 2}}},
       {{"Position", {1, 0, 0}}, {"BoneWeights", {0.5, 0.5}}, {"BoneIndices", {0, 1}}},
       {0.5f, 0.5f, 0}},
      {"six 16-bit influences",
       {{{18, "BoneWeights", 6}, {16, "BoneIndices", 6}, {10, "Position", 3}}},
       {{"Position", {1, 0, 0}}, {"BoneWeights", {0, 0, 0, 0, 0, 1}}, {"BoneIndices", {0, 0, 0, 0, 0, 2}}},
       {1, 10, 0}},
      {"no weights: the first influence alone",
       {{{10, "Position", 3}, {12, "BoneIndices", 3}}},
       {{"Position", {1, 0, 0}}, {"BoneIndices", {1, 2, 2}}},
       {0, 1, 0}},
      {"no indices: rigid by bone 0 through the remap",
       {{{10, "Position", 3}, {14, "BoneWeights", 4}}},
       {{"Position", {1, 0, 0}}, {"BoneWeights", {0.5, 0.5, 0, 0}}},
       {0, 1, 0}},
      {"fewer weights than indices",
       {{{10, "Position", 3}, {14, "BoneWeights", 1}, {12, "BoneIndices", 4}}},
       {{"Position", {1, 0, 0}}, {"BoneWeights", {1}}, {"BoneIndices", {1, 2, 2, 2}}},
       {0, 1, 0}},
      {"weights of a type not read",
       {{{10, "Position", 3}, {15, "BoneWeights", 2}, {12, "BoneIndices", 2}}},
       {{"Position", {1, 0, 0}}, {"BoneWeights", {1, 1}}, {"BoneIndices", {1, 2}}},
       {0, 0, 0}},
  };
  // A vertex without indices uses index 0, and the remap sends that to matrix 1: (1, 0, 0) becomes
  // (0, 1, 0). Ignoring the remap would leave the vertex where it was.
  const int32_t remap[3] = {1, 1, 2};  // bone 0 takes the turn
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Skinned mesh = MeshOf(c.layout, {c.vertex});
    // The case name decides this: the remap is passed when the name contains "remap". Renaming a
    // case can change what it tests.
    const bool remapped = std::string(c.name).find("remap") != std::string::npos;
    ExpectNear(PositionOf(Deform(mesh, GrannyDeformPositionNormal, remapped ? remap : nullptr), 0),
               c.expected);
  }
}

// Positions only: the normal is not deformed; the copy plan carries the source's normal over as
// it does any member the deformer leaves alone.
TEST(GrannyDeformTest, KindOneDeformsNoNormals) {
  const Skinned mesh = MeshOf(gr2::SkinnedPWNTLayout(), kTurnCases);
  granny_mesh_deformer* deformer =
      GrannyNewMeshDeformer(mesh.layout, GrannyPNT332VertexType, GrannyDeformPosition);
  // The source layout is the fast one, but the fast path also needs a kind that deforms normals,
  // so this deformer takes the general path. The offset of -1 says that there is no normal to
  // deform.
  EXPECT_FALSE(deformer->fastLayout);
  EXPECT_EQ(deformer->destinationNormalOffset, -1);
  GrannyFreeMeshDeformer(deformer);
  const std::vector<float> out = Deform(mesh, GrannyDeformPosition);
  ExpectNear(PositionOf(out, 0), {0, 1, 0});
  ExpectNear(NormalOf(out, 0), {1, 0, 0});  // as stored, not turned

  // Into a layout without normals nothing but position and texture coordinates is written.
  granny_data_type_definition noNormal[] = {GrannyPNT332VertexType[0], GrannyPNT332VertexType[2],
                                            GrannyPNT332VertexType[3]};
  // The kind asks for normals but the destination has none, so the deformer must drop them and not
  // fail. A destination vertex is now five floats, with the texture coordinates directly after the
  // position.
  deformer = GrannyNewMeshDeformer(mesh.layout, noNormal, GrannyDeformPositionNormal);
  float out2[3][5];
  std::fill(&out2[0][0], &out2[0][0] + 15, 99.0f);
  GrannyDeformVertices(deformer, nullptr, Matrices().data(), 3, mesh.bytes.data(), out2);
  // A normal written at its usual place, floats 3 to 5, would overwrite the texture coordinates
  // expected here and run into the next vertex.
  EXPECT_EQ(std::vector<float>(out2[0], out2[0] + 5),
            (std::vector<float>{out[0], out[1], out[2], 0.25f, 0.5f}));
  GrannyFreeMeshDeformer(deformer);
}

TEST(GrannyDeformTest, DeformersNeedFloatPositionsInBothLayouts) {
  // Right number of components with the wrong type; the layout below it has the right type with
  // one component too few. Both must be refused, since the deformer reads and writes three 32-bit
  // floats.
  granny_data_type_definition halfPositions[] = {{GrannyReal16Member, "Position", nullptr, 3, {}},
                                                 {GrannyEndMember, nullptr, nullptr, 0, {}}};
  granny_data_type_definition shortPositions[] = {{GrannyReal32Member, "Position", nullptr, 2, {}},
                                                  {GrannyEndMember, nullptr, nullptr, 0, {}}};
  // The cast gives the null the same pointer type as the two arrays, without which the type of the
  // list can't be deduced.
  for (granny_data_type_definition* layout :
       {halfPositions, shortPositions, static_cast<granny_data_type_definition*>(nullptr)}) {
    LogRecorder log;
    EXPECT_EQ(GrannyNewMeshDeformer(layout, GrannyPNT332VertexType, GrannyDeformPositionNormal), nullptr);
    EXPECT_EQ(GrannyNewMeshDeformer(GrannyPNT332VertexType, layout, GrannyDeformPositionNormal), nullptr);
    const std::vector<LogLine> lines = log.Lines();
    // One message for each of the two calls: a bad layout is refused as source and as destination
    // alike.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Deformer needs Real32[3] positions in both layouts");
    EXPECT_EQ(lines[0].origin, GrannyDeformerLogMessage);
  }
  // Nothing to do is done quietly.
  GrannyDeformVertices(nullptr, nullptr, Matrices().data(), 1, halfPositions, halfPositions);
  GrannyFreeMeshDeformer(nullptr);
}

}  // namespace
}  // namespace nerim::test::granny
