// The model layer's rules, one case each, on the recording Direct3D 9 fake: where meshes land in
// the shared buffers and in what layout, which material a triangle group draws with, the clock
// throttle and the motion switches, shared poses, bone-bound meshes, the bounding box and picking,
// material overrides and the specular step, the model-local path, and the loads that must fail.
// Poses are checked against matrices worked out by hand.
#include <cstring>
#include <functional>

#include "GrannyMaterial.h"
#include "ModelFixture.h"

namespace nerim::test::models {
namespace {

// Tolerance for posed matrices and box corners. It absorbs float rounding but stays far below the
// differences the rules look for, such as 0.10 against 0.12 in the throttle rule.
constexpr float kEps = 1e-4f;

// Declared ahead because the two types need each other: a Rule's function takes the fixture by
// reference, and the fixture is parameterised by Rule.
class ModelRulesTest;

// One row of the table below. The name ends up in the GoogleTest test name, so it must be unique
// in the table and made of letters, digits and underscores. The check gets the running fixture.
struct Rule {
  const char* name;
  std::function<void(ModelRulesTest&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Rule's namespace.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Rule& rule, std::ostream* os) {
  *os << rule.name;
}

// The rules are lambdas, not members, so they cannot reach the protected parts of FakeModelTest.
// This class makes the parts they use public, by using-declarations and by thin forwarding
// methods.
class ModelRulesTest : public FakeModelTest, public ::testing::WithParamInterface<Rule> {
 public:
  using FakeModelTest::data_;
  using FakeModelTest::DeviceState;
  using FakeModelTest::dir_;
  using FakeModelTest::State;
  CGraphicThing* Load(const std::string& path, const gr2::File& model, const Files& more = {}) {
    return FakeModelTest::Load(path, model, more);
  }
  // Uses EXPECT because ASSERT needs a function returning void. A failed load is therefore
  // reported here but the rule goes on, so a caller must check for null before using the result.
  // The second check passes on null, so a missing resource is reported once.
  CGraphicThing* LoadScene(const std::string& folder = "m/") {
    CGraphicThing* thing = Load(folder + "scene.gr2", SceneFile(), SceneTextures(folder));
    EXPECT_NE(thing, nullptr);
    EXPECT_FALSE(thing && thing->IsEmpty());
    return thing;
  }
  // The instance goes into the fixture's list and is deleted in TearDown, so a rule must not
  // delete it itself.
  CGrannyModelInstance* Instance(CGraphicThing* thing, CGrannyModelInstance** owner = nullptr) {
    return FakeModelTest::Instance(thing, owner);
  }
  // Unlike ModelData::Thing, this takes no reference on the resource. It gives null when the path
  // has no resource or one of another kind.
  CGraphicImage* Image(const std::string& path) {
    CResource* r = data_.Manager().GetResourcePointer(path.c_str());
    return r && r->IsType(CGraphicImage::Type()) ? static_cast<CGraphicImage*>(r) : nullptr;
  }
  fake::Fake& Fake() { return fake_; }
};

D3DXMATRIX ModelRulesIdentity() {
  D3DXMATRIX m;
  D3DXMatrixIdentity(&m);
  return m;
}

// The ASSERT leaves this helper, not the calling rule, so a null matrix is reported and the rule
// carries on. Elements are compared row by row; with row vectors the translation sits in elements
// 12 to 14.
void ExpectMatrix(const D3DXMATRIX* actual, const float (&expected)[16]) {
  ASSERT_NE(actual, nullptr);
  const float* m = reinterpret_cast<const float*>(actual);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], kEps) << "element " << i;
}

struct Float3 {
  float x, y, z;
};

// The offset is in bytes, not vertices. Reading past the end gives zeros instead of a fault, so
// rules check the buffer's size first; otherwise an expected zero could pass on a short buffer.
// The copy avoids reading a float through a pointer that may be misaligned.
Float3 VertexAt(const std::vector<uint8_t>& bytes, size_t offset) {
  Float3 v{};
  if (offset + sizeof v <= bytes.size()) std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

// A one-bone model "slider" with a rigid strip on "root", and the animation moving "root" along x.
gr2::File SliderFile() {
  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  file.skeletons.push_back({"slider skeleton", {{"root"}}});
  const int red = AddTexturedMaterial(file, "red", "red.png");
  gr2::Mesh mesh{"plate", rigid};
  AddStrip(mesh, 0, 0, 1, 1, 2);
  // A group is material index, first triangle, triangle count. A strip of 2 columns has 2 * (2 -
  // 1) = 2 triangles, so this group covers the whole mesh.
  mesh.groups = {{0, 0, 2}};
  mesh.materials = {red};
  mesh.bones = {{"root"}};
  file.meshes = {mesh};
  file.models.push_back({"slider", 0, {0}});
  // The order of the animations matters: the rules pick them by index, 0 for the slide and 1 for
  // the held pose.
  file.animations.push_back(SlideAnimation("slider"));
  // Holds "root" at (5, 5, 5). The slide leaves y at 0, so a y other than 0 in a pose shows that
  // this motion still has a part in it.
  gr2::TrackGroup held{"slider"};
  held.tracks = {HeldTrack("root", 5, 5, 5)};
  file.animations.push_back({"held", 1, 1.0f / 30, {held}});
  return file;
}

// A rigid strip on a bone turned 45 degrees about z, whose binding box runs from (0, 0, 0) to
// (2, 1, 1).
gr2::File TiltedFile() {
  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  gr2::Bone tilted{"tilted"};
  // A quaternion holds the sine and cosine of half the angle: 45 degrees is pi / 4, so the half
  // angle is pi / 8, giving about (0, 0, 0.3827, 0.9239).
  tilted.local.orientation = {0, 0, std::sin(float(M_PI) / 8), std::cos(float(M_PI) / 8)};
  file.skeletons.push_back({"tilted skeleton", {tilted}});
  gr2::Mesh mesh{"plate", rigid};
  AddStrip(mesh, 0, 0, 1, 1, 2);
  // The box is larger than the strip, which ends at x = 1 and is flat, so a result reaching x = 2
  // or z = 1 must have come from the binding's box and not from the vertices.
  mesh.bones = {{"tilted", {0, 0, 0}, {2, 1, 1}}};
  file.meshes = {mesh};
  file.models.push_back({"tilted", 0, {0}});
  return file;
}

// Each entry runs as its own test on a fresh fixture, so archives, instances and the device do not
// carry over. Static members of the classes under test do, which is why the rules that change the
// pick ray or the specular translation set them again before they end. An ASSERT in a lambda ends
// that rule alone.
const Rule kRules[] = {
    {"RigidMeshesTakeVertexBases0And10InA30VertexBuffer",
     [](ModelRulesTest& t) {
       CGraphicThing* thing = t.LoadScene();
       ASSERT_TRUE(thing && thing->GetModelCount() == 1);
       const CGrannyModel* model = thing->GetModelPointer(0);
       ASSERT_EQ(model->GetMeshCount(), 3);
       // The strips have 10 and 20 vertices, so the second starts at 0 + 10. The skinned mesh is
       // counted apart from them: its 4 vertices go to the deform count and its base starts again
       // at 0.
       EXPECT_EQ(model->GetMeshPointer(0)->GetVertexBasePosition(), 0);
       EXPECT_EQ(model->GetMeshPointer(1)->GetVertexBasePosition(), 10);
       EXPECT_EQ(model->GetMeshPointer(2)->GetVertexBasePosition(), 0) << "the skinned mesh's deform base";
       // The index buffer, unlike the vertices, is shared by all three meshes: 24 indices, then
       // 54, then 6. The third mesh therefore starts at 78.
       EXPECT_EQ(model->GetMeshPointer(1)->GetIndexBasePosition(), 24);
       EXPECT_EQ(model->GetMeshPointer(2)->GetIndexBasePosition(), 24 + 54);
       EXPECT_EQ(model->GetRigidVertexCount(), 30);
       EXPECT_EQ(model->GetDeformVertexCount(), 4);
       EXPECT_EQ(model->GetVertexFormat(), 0x112u);
       const std::vector<uint8_t> vertices = fake::BufferBytes(model->GetPNTD3DVertexBuffer());
       // 30 vertices of 32 bytes, which is 960 bytes: the 4 skinned vertices are not part of this
       // buffer.
       ASSERT_EQ(vertices.size(), 30u * 32);
       const Float3 first = VertexAt(vertices, 10 * 32);
       EXPECT_FLOAT_EQ(first.x, 1.0f) << "the second mesh's first vertex";
       EXPECT_FLOAT_EQ(first.y, 0.0f);
       const std::vector<uint8_t> indices = fake::BufferBytes(model->GetD3DIndexBuffer());
       ASSERT_EQ(indices.size(), (24u + 54 + 6) * 2);
       uint16_t index = 0;
       // Indices are 16 bits wide, hence the factor 2. Position 24 + 54 + 4 = 82 is the fifth of
       // the skinned mesh's six indices.
       std::memcpy(&index, indices.data() + (24 + 54 + 4) * 2, 2);
       EXPECT_EQ(index, 3) << "indices stay relative to their mesh";
     }},
    {"TwoTextureCoordinateSetsMakeThe40ByteLayout",
     [](ModelRulesTest& t) {
       gr2::File file;
       const int layout = gr2::AddLayout(file, gr2::PNT3322Layout());
       file.skeletons.push_back({"s", {{"root"}}});
       const int red = AddTexturedMaterial(file, "red", "red.png");
       // Column counts of 5 and 10 give 10 and 20 vertices. Each strip also starts at x equal to
       // its column count, so a vertex read back from the shared buffer tells which mesh it
       // belongs to.
       for (int columns : {5, 10}) {
         gr2::Mesh mesh{"strip" + std::to_string(columns), layout};
         AddStrip(mesh, float(columns), 0, float(columns) + 1, 1, columns);
         // Two triangles for each gap between columns: 8 for the strip of 5 columns and 18 for the
         // strip of 10.
         mesh.groups = {{0, 0, 2 * (columns - 1)}};
         mesh.materials = {red};
         mesh.bones = {{"root"}};
         file.meshes.push_back(mesh);
       }
       file.models.push_back({"two", 0, {0, 1}});
       CGraphicThing* thing = t.Load("m/two.gr2", file, SceneTextures("m/"));
       ASSERT_TRUE(thing && !thing->IsEmpty());
       const CGrannyModel* model = thing->GetModelPointer(0);
       EXPECT_EQ(model->GetVertexFormat(), 0x312u);
       EXPECT_EQ(model->GetStaticVertexSize(), 40);
       const std::vector<uint8_t> vertices = fake::BufferBytes(model->GetPNTD3DVertexBuffer());
       ASSERT_EQ(vertices.size(), 30u * 40);
       EXPECT_FLOAT_EQ(VertexAt(vertices, 400).x, 10.0f) << "the second mesh starts at byte 10 x 40";
       float uv1[2] = {};
       // In this layout the second set follows 12 bytes of position, 12 of normal and 8 of the
       // first set, so it starts at byte 32 of the vertex. The vertex read is number 10, at byte
       // 400.
       std::memcpy(uv1, vertices.data() + 400 + 32, sizeof uv1);
       EXPECT_FLOAT_EQ(uv1[1], 0.5f) << "the second texture coordinates are kept";
       // Drawn at the stride of the layout written.
       t.State().BeginScene();
       CGrannyModelInstance* instance = t.Instance(thing);
       const D3DXMATRIX world = ModelRulesIdentity();
       // The pose has to be worked out before drawing, since the rigid meshes are placed by
       // matrices that Deform fills in.
       instance->Deform(&world);
       instance->RenderWithOneTexture();
       t.State().EndScene();
       EXPECT_EQ(t.DeviceState().strides[0], 40u);
     }},
    {"AModelWithoutNormalsLoadsInto32BytesAVertex",
     [](ModelRulesTest& t) {
       gr2::File file;
       // The layout names a position and one set of texture coordinates and leaves the normal out.
       const int layout = gr2::AddLayout(file, {{{10, "Position", 3}, {10, "TextureCoordinates0", 2}}});
       file.skeletons.push_back({"s", {{"root"}}});
       gr2::Mesh mesh{"bare", layout};
       AddStrip(mesh, 0, 0, 1, 1, 5);
       mesh.bones = {{"root"}};
       file.meshes = {mesh};
       file.models.push_back({"bare", 0, {0}});
       CGraphicThing* thing = t.Load("m/bare.gr2", file);
       ASSERT_TRUE(thing && !thing->IsEmpty());
       const CGrannyModel* model = thing->GetModelPointer(0);
       EXPECT_EQ(model->GetVertexFormat(), 0x102u);
       const std::vector<uint8_t> vertices = fake::BufferBytes(model->GetPNTD3DVertexBuffer());
       ASSERT_EQ(vertices.size(), 10u * 32);
       // Five columns make 10 vertices, so number 9 is the last one, at the strip's far corner (1,
       // 1). Reading it right shows that the 32-byte step held through the whole buffer.
       const Float3 last = VertexAt(vertices, 9 * 32);
       EXPECT_FLOAT_EQ(last.x, 1.0f);
       EXPECT_FLOAT_EQ(last.y, 1.0f);
       // The normal's place is bytes 12 to 23 of the vertex. The read ends at byte 312 of 320, so
       // the zero comes from the buffer and not from VertexAt's fallback for short buffers.
       EXPECT_EQ(VertexAt(vertices, 9 * 32 + 12).z, 0.0f) << "no normal: zeros";
     }},
    {"AGroupWithAMaterialIndexOutOfRangeDrawsWithEntry0",
     [](ModelRulesTest& t) {
       gr2::File file = SceneFile();
       // The 18 triangles are split into two halves. The second half asks for material 7 of a mesh
       // that binds one.
       file.meshes[1].groups = {{0, 0, 9}, {7, 9, 9}};  // "right": its only material is green
       CGraphicThing* thing = t.Load("m/groups.gr2", file, SceneTextures("m/"));
       ASSERT_TRUE(thing && !thing->IsEmpty());
       const CGrannyModel* model = thing->GetModelPointer(0);
       const auto& nodes = model->GetMeshPointer(1)->GetTriGroupNodeList(CGrannyMaterial::TYPE_DIFFUSE_PNT);
       // Both groups must be kept: an index out of range changes the material a group draws with,
       // but does not drop the group.
       ASSERT_EQ(nodes.size(), 2u);
       // The lists run from the last group to the first.
       EXPECT_EQ(nodes[0].idxPos, 24 + 27);
       EXPECT_EQ(nodes[0].mtrlIndex, 0) << "palette entry 0: red, although the mesh binds only green";
       EXPECT_EQ(nodes[1].idxPos, 24);
       EXPECT_EQ(nodes[1].mtrlIndex, 1);

       CGrannyModelInstance* instance = t.Instance(thing);
       const D3DXMATRIX world = ModelRulesIdentity();
       instance->Deform(&world);
       // The labels are taken from the palette's own textures, so the draws can be compared with
       // them by name. The checks against "null" below matter, since two missing textures would
       // otherwise look the same and the order could not be told.
       const std::string red =
           fake::Fake::Label(model->GetMaterialPalette().GetMaterialRef(0).GetD3DTexture(0));
       const std::string green =
           fake::Fake::Label(model->GetMaterialPalette().GetMaterialRef(1).GetD3DTexture(0));
       ASSERT_NE(red, "null");
       ASSERT_NE(green, "null");
       t.State().BeginScene();
       // The mark is the number of draws recorded so far. Reading from it on leaves out anything
       // drawn earlier.
       const size_t mark = t.Fake().DrawMark();
       instance->RenderWithOneTexture();
       t.State().EndScene();
       std::vector<std::string> textures;
       for (size_t i = mark; i < t.Fake().draws().size(); ++i)
         textures.push_back(t.Fake().draws()[i].texture);
       // Rigid meshes from the last to the first: "right" (its two groups), then "left".
       EXPECT_EQ(textures, (std::vector<std::string>{red, green, red}));
     }},
    {"TwoMeshesUsingOneMaterialShareItsEntry",
     [](ModelRulesTest& t) {
       gr2::File file = SceneFile();
       // Both meshes now bind red. Green is still in the file, but no mesh uses it, so it gets no
       // palette entry: the palette is built from the materials that meshes bind.
       file.meshes[1].materials = file.meshes[0].materials;
       CGraphicThing* thing = t.Load("m/shared.gr2", file, SceneTextures("m/"));
       ASSERT_TRUE(thing && !thing->IsEmpty());
       const CGrannyModel* model = thing->GetModelPointer(0);
       EXPECT_EQ(model->GetMaterialPalette().GetMaterialCount(), 2) << "red and the glass";
       for (int mesh : {0, 1})
         EXPECT_EQ(model->GetMeshPointer(mesh)->GetTriGroupNodeList(0).at(0).mtrlIndex, 0) << mesh;
     }},
    {"Update30SetsTheClockAt010And014ButNot012And240ActsAs120",
     [](ModelRulesTest& t) {
       CGraphicThing* thing = t.Load("m/slider.gr2", SliderFile(), SceneTextures("m/"));
       ASSERT_TRUE(thing && !thing->IsEmpty());
       const D3DXMATRIX world = ModelRulesIdentity();
       // Bone "root" is at x = the model clock.
       const auto poseAt = [&](CGrannyModelInstance* instance, unsigned frequency, float seconds) {
         instance->SetLocalTime(seconds);
         instance->Update(frequency);
         instance->DeformNoSkin(&world);
         return instance->GetBoneMatrixPointer(0)->_41;
       };
       CGrannyModelInstance* at30 = t.Instance(thing);
       at30->SetMotionPointer(thing->GetMotionPointer(0), 0, 1, 1);
       // With 120 ticks a second, frequency 30 gives slots of 4 ticks. 0.10 s is tick 12, which
       // opens the slot 12 to 15; 0.12 s is tick 14, still in it; 0.14 s is tick 16, in the next.
       // An accepted frame uses the exact time, 0.14, not the start of its slot.
       EXPECT_NEAR(poseAt(at30, 30, 0.10f), 0.10f, kEps);
       EXPECT_NEAR(poseAt(at30, 30, 0.12f), 0.10f, kEps) << "tick 14 is in the slot of tick 12";
       EXPECT_NEAR(poseAt(at30, 30, 0.14f), 0.14f, kEps);

       CGrannyModelInstance* at240 = t.Instance(thing);
       CGrannyModelInstance* at120 = t.Instance(thing);
       for (CGrannyModelInstance* instance : {at240, at120})
         instance->SetMotionPointer(thing->GetMotionPointer(0), 0, 1, 1);
       // 0.104 s is still tick 12, so it is held, while 0.109 s is tick 13 and passes. The times
       // must rise and both instances must see the same ones, since what each accepts depends on
       // its previous frame.
       for (float seconds : {0.10f, 0.104f, 0.109f, 0.5f}) {
         SCOPED_TRACE(seconds);
         EXPECT_EQ(poseAt(at240, 240, seconds), poseAt(at120, 120, seconds));
       }
       // Guards the comparison above, which would also hold if neither instance had moved.
       EXPECT_NEAR(poseAt(at240, 240, 0.5f), 0.5f, kEps);
       // A new instance is needed here: one that had already moved would keep its old pose, and
       // the expected 0 would not show.
       CGrannyModelInstance* still = t.Instance(thing);
       still->SetMotionPointer(thing->GetMotionPointer(0), 0, 1, 1);
       EXPECT_NEAR(poseAt(still, 0, 0.5f), 0.0f, kEps) << "frequency 0 does nothing";
     }},
    {"ChangeMotionPointerAt1StartsTheNewMotionAt07",
     [](ModelRulesTest& t) {
       CGraphicThing* thing = t.Load("m/slider.gr2", SliderFile(), SceneTextures("m/"));
       ASSERT_TRUE(thing && !thing->IsEmpty());
       CGrannyModelInstance* instance = t.Instance(thing);
       // The held motion comes first so that the change has something to replace. It keeps y at 5,
       // which the last check uses to see whether any of it is left.
       instance->SetMotionPointer(thing->GetMotionPointer(1), 0, 0, 1);
       instance->SetLocalTime(1.0f);
       instance->Update(120);
       // The new motion is dated 0.3 s before the clock: 1.0 - 0.3 = 0.7. After the next frame the
       // clock is 1.1, so the slide is 0.4 s in and the root is at x = 0.4.
       instance->ChangeMotionPointer(thing->GetMotionPointer(0), 1, 1);
       // The next frame, 0.1 s on.
       instance->UpdateLocalTime(0.1f);
       instance->Update(120);
       const D3DXMATRIX world = ModelRulesIdentity();
       instance->DeformNoSkin(&world);
       EXPECT_NEAR(instance->GetBoneMatrixPointer(0)->_41, 0.4f, kEps)
           << "started at 0.7: 0.3 s in, and the frame";
       EXPECT_NEAR(instance->GetBoneMatrixPointer(0)->_42, 0.0f, kEps) << "the old motion is gone at once";
     }},
    {"AnInstanceFollowingAnothersPoseIgnoresSetMotionPointer",
     [](ModelRulesTest& t) {
       CGraphicThing* thing = t.Load("m/slider.gr2", SliderFile(), SceneTextures("m/"));
       ASSERT_TRUE(thing && !thing->IsEmpty());
       CGrannyModelInstance* owner = t.Instance(thing);
       // The owner must exist first: the follower is linked through the address of the owner's
       // pointer, and then has no pose of its own.
       CGrannyModelInstance* follower = t.Instance(thing, &owner);
       owner->SetMotionPointer(thing->GetMotionPointer(0), 0, 1, 1);
       follower->SetMotionPointer(thing->GetMotionPointer(1), 0, 0, 1);  // would hold root at (5, 5, 5)
       const D3DXMATRIX world = ModelRulesIdentity();
       // The owner is posed before the follower reads the pose. The follower's own clock of 2.0
       // below must not show: the shared root stays at 0.5, not 2.
       owner->SetLocalTime(0.5f);
       owner->Update(120);
       owner->Deform(&world);
       D3DXMATRIX placed;
       D3DXMatrixTranslation(&placed, 0, 0, 7);
       follower->SetLocalTime(2.0f);
       follower->Update(120);
       follower->Deform(&placed);
       // Compares addresses, not values: both instances must hand out the same matrix in memory.
       EXPECT_EQ(follower->GetBoneMatrixPointer(0), owner->GetBoneMatrixPointer(0)) << "one pose";
       EXPECT_NEAR(follower->GetBoneMatrixPointer(0)->_41, 0.5f, kEps);
       EXPECT_NEAR(follower->GetBoneMatrixPointer(0)->_42, 0.0f, kEps);
       // Its rigid mesh follows the shared pose, placed by its own matrix.
       ExpectMatrix(follower->GetMeshMatrixPointer(0), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 7, 1});
     }},
    {"ARigidMeshBoundToBone5IsPlacedByThatBonesCompositeTimesTheWorld",
     [](ModelRulesTest& t) {
       gr2::File file;
       const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
       // The number after a name is the parent's index. Bone 5 hangs directly from bone 0, beside
       // the chain 1 to 4, so a mesh placed by following the chain would pick up the offset (9, 9,
       // 9).
       std::vector<gr2::Bone> bones = {{"b0"}, {"b1", 0}, {"b2", 1}, {"b3", 2}, {"b4", 3}, {"b5", 0}};
       bones[1].local.position = {9, 9, 9};  // a chain the mesh does not follow
       // Bone 5: a quarter turn about z, then (1, 2, 3).
       bones[5].local.position = {1, 2, 3};
       // A quarter turn about z: the half angle is 45 degrees, whose sine and cosine are both the
       // root of 0.5.
       bones[5].local.orientation = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
       file.skeletons.push_back({"six", bones});
       gr2::Mesh mesh{"badge", rigid};
       AddStrip(mesh, 0, 0, 1, 1, 2);
       mesh.bones = {{"b5"}};
       file.meshes = {mesh};
       file.models.push_back({"six", 0, {0}});
       CGraphicThing* thing = t.Load("m/six.gr2", file);
       ASSERT_TRUE(thing && !thing->IsEmpty());
       CGrannyModelInstance* instance = t.Instance(thing);
       D3DXMATRIX world;
       // The world's shift of 10 along x separates the two results: the mesh matrix has x = 1 + 10
       // = 11, while the bone's composite matrix stays in model space with x = 1.
       D3DXMatrixTranslation(&world, 10, 0, 0);
       instance->Deform(&world);
       // Rows: x goes to y, y to -x, and the bone's place plus the world's.
       ExpectMatrix(instance->GetMeshMatrixPointer(0), {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 11, 2, 3, 1});
       ExpectMatrix(instance->GetCompositeBoneMatrixPointer(5),
                    {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
       // Six bones have indices 0 to 5, so 6 is the first one out of range, and the answer is
       // null.
       EXPECT_EQ(instance->GetBoneMatrixPointer(6), nullptr);
     }},
    {"TheBoxHoldsAllEightCornersOfATurnedBoneBox",
     [](ModelRulesTest& t) {
       CGraphicThing* thing = t.Load("m/tilted.gr2", TiltedFile());
       ASSERT_TRUE(thing && !thing->IsEmpty());
       CGrannyModelInstance* instance = t.Instance(thing);
       const D3DXMATRIX world = ModelRulesIdentity();
       instance->DeformNoSkin(&world);
       D3DXVECTOR3 minimum, maximum;
       instance->GetBoundBox(&minimum, &maximum);
       // (0, 0, 0)-(2, 1, 1) turned 45 degrees: x' = r(x - y), y' = r(x + y). Its two opposite corners
       // alone would give x in [0, r], short of the mesh on both sides.
       const float r = std::sqrt(0.5f);
       // With r about 0.7071, the least x comes from corner (0, 1), at -r, and the greatest from
       // (2, 0), at 2r. The greatest y comes from (2, 1), at 3r. Three different corners set the
       // limits, so transforming two would not be enough.
       EXPECT_NEAR(minimum.x, -r, kEps);
       EXPECT_NEAR(maximum.x, 2 * r, kEps);
       EXPECT_NEAR(minimum.y, 0.0f, kEps);
       EXPECT_NEAR(maximum.y, 3 * r, kEps);
       EXPECT_NEAR(minimum.z, 0.0f, kEps);
       EXPECT_NEAR(maximum.z, 1.0f, kEps);
     }},
    {"APickRayThroughTheBoxHitsItAndOnePastItMisses",
     [](ModelRulesTest& t) {
       CGraphicThing* thing = t.Load("m/tilted.gr2", TiltedFile());
       ASSERT_TRUE(thing && !thing->IsEmpty());
       CGrannyModelInstance* instance = t.Instance(thing);
       const D3DXMATRIX world = ModelRulesIdentity();
       instance->DeformNoSkin(&world);
       // The pick ray is static and outlives this rule, so it is saved here and put back at the
       // end. The checks in between are EXPECTs, which do not return early and so cannot skip
       // that.
       const D3DXVECTOR3 origin = CGraphicBase::ms_vtPickRayOrig, direction = CGraphicBase::ms_vtPickRayDir;
       CGraphicBase::ms_vtPickRayDir = D3DXVECTOR3(0, 0, 1);
       // Turned back by 45 degrees, the ray's (0.3, 1.0) is about (0.92, 0.49) in the bone's
       // space, inside the box's 2 by 1. The ray starts 10 below the box and runs up along z.
       CGraphicBase::ms_vtPickRayOrig = D3DXVECTOR3(0.3f, 1.0f, -10.0f);
       float x = 0, y = 0, distance = 0;
       EXPECT_TRUE(instance->Intersect(&world, &x, &y, &distance));
       EXPECT_NEAR(x, 0.3f, kEps);
       EXPECT_NEAR(y, 1.0f, kEps);
       // The box lies between z = 0 and z = 1, so 10 is the distance to the near face and 11 to
       // the far one. Either is accepted.
       EXPECT_TRUE(distance == 10.0f || distance == 11.0f) << distance;
       D3DXMATRIX moved;
       // Shifted by 5, the box spans x from about 4.29 to 6.41, well away from the ray at 0.3.
       D3DXMatrixTranslation(&moved, 5, 0, 0);
       EXPECT_FALSE(instance->Intersect(&moved, &x, &y, &distance)) << "the box placed away from the ray";
       CGraphicBase::ms_vtPickRayOrig = origin;
       CGraphicBase::ms_vtPickRayDir = direction;
     }},
    {"IsInMatchesANameWithBackslashesAndCapitals",
     [](ModelRulesTest& t) {
       gr2::File file = SceneFile();
       file.materials[0].texture = "textures/hero/skin.dds";  // red's texture
       file.materials.push_back({"mask texture", "textures/hero/mask.tga"});
       // The map refers to the new texture entry by its index, which is the last one now that it
       // has been pushed. Materials that stand for textures and the materials using them share one
       // list, so nothing may be inserted before them.
       file.materials[1].maps.push_back({"Opacity", static_cast<int>(file.materials.size()) - 1});
       CGraphicThing* thing = t.Load("m/names.gr2", file, SceneTextures("m/"));
       ASSERT_TRUE(thing && !thing->IsEmpty());
       // The renamed textures are not among the files archived here. The model still loads, and
       // the matching below works on the names the material keeps.
       const CGrannyMaterial& red = thing->GetModelPointer(0)->GetMaterialPalette().GetMaterialRef(0);
       struct Case {
         const char* name;
         bool in;
         int slot;
       };
       const Case cases[] = {
           {"TEXTURES\\Hero\\SKIN.DDS", true, 0},
           {"textures/hero/skin.dds", true, 0},
           {"Textures\\Hero\\Mask.TGA", true, 1},
           {"textures/hero/skin", false, -1},
           {"red.png", false, -1},
       };
       for (const Case& c : cases) {
         SCOPED_TRACE(c.name);
         // Starts at -1 so that a miss can be told from a match in slot 0, the diffuse map; slot 1
         // is the opacity map. The whole name must match: leaving out the extension is a miss.
         int slot = -1;
         EXPECT_EQ(red.IsIn(c.name, &slot), c.in);
         EXPECT_EQ(slot, c.slot);
       }
     }},
    {"TranslateSpecularMatrixBringsXAndYBackTo0AtAMillion",
     [](ModelRulesTest&) {
       CGrannyMaterial::ms_v3SpecularTrans = D3DXVECTOR3(0, 0, 0);
       // 1999999 steps of 0.5 make 999999.5, one step short of the limit. Multiples of 0.5 of this
       // size are exact in a float, so the sums can be compared without a tolerance.
       for (int i = 0; i < 1999999; ++i) CGrannyMaterial::TranslateSpecularMatrix(0.5f, 0.5f, 0.0f);
       EXPECT_EQ(CGrannyMaterial::ms_v3SpecularTrans.x, 999999.5f);
       EXPECT_EQ(CGrannyMaterial::ms_matSpecular._41, 999999.5f);
       // This step reaches 1000000 exactly, and both axes go back to 0 in the translation and in
       // the matrix built from it.
       CGrannyMaterial::TranslateSpecularMatrix(0.5f, 0.5f, 0.0f);
       EXPECT_EQ(CGrannyMaterial::ms_v3SpecularTrans.x, 0.0f);
       EXPECT_EQ(CGrannyMaterial::ms_v3SpecularTrans.y, 0.0f);
       EXPECT_EQ(CGrannyMaterial::ms_v3SpecularTrans.z, 0.0f);
       EXPECT_EQ(CGrannyMaterial::ms_matSpecular._41, 0.0f);
       EXPECT_EQ(CGrannyMaterial::ms_matSpecular._42, 0.0f);
       CGrannyMaterial::TranslateSpecularMatrix(0.25f, 0.0f, 0.0f);
       EXPECT_EQ(CGrannyMaterial::ms_matSpecular._41, 0.25f);
       // Setting the translation does not touch the matrix. The step of zero that follows rebuilds
       // it, so both are at rest for whatever runs next in the process.
       CGrannyMaterial::ms_v3SpecularTrans = D3DXVECTOR3(0, 0, 0);
       CGrannyMaterial::TranslateSpecularMatrix(0, 0, 0);
     }},
    {"ReplacingTheImageOfATwoSidedMaterialGivesAOneSidedCopy",
     [](ModelRulesTest& t) {
       gr2::File file = SceneFile();
       file.materials[1].extendedLayout = gr2::AddLayout(file, {{{19, "Two-sided"}}});
       // Entry 1 of the file's list is the red material itself, and entry 0 its texture. The
       // palette has its own numbering, in which red is entry 0.
       file.materials[1].extended = {{"Two-sided", {1}}};
       CGraphicThing* thing = t.Load("m/two-sided.gr2", file, SceneTextures("m/"));
       ASSERT_TRUE(thing && !thing->IsEmpty());
       const CGrannyMaterialPalette& shared = thing->GetModelPointer(0)->GetMaterialPalette();
       CGrannyMaterial* modelRed = &shared.GetMaterialRef(0);
       CGraphicImage* oldImage = modelRed->GetImagePointer(0);
       ASSERT_TRUE(modelRed->IsTwoSided());
       ASSERT_NE(oldImage, nullptr);
       // Specular is turned on in the model's material first, so that the check for it being off
       // in the copy means something.
       modelRed->SetSpecularInfo(true, 0.5f, 1);

       CGrannyModelInstance* instance = t.Instance(thing);
       CGraphicImage* green = t.Image("m/green.png");
       ASSERT_NE(green, nullptr);
       // The image is found by its old texture name, ignoring case. The instance gets its own copy
       // of the matching entry; the other entries still point to the model's materials.
       instance->SetMaterialImagePointer("RED.PNG", green);
       const CGrannyMaterial& copy = instance->GetMaterialPalette().GetMaterialRef(0);
       EXPECT_NE(&copy, modelRed);
       EXPECT_FALSE(copy.IsTwoSided());
       EXPECT_FALSE(copy.IsSpecularEnabled());
       EXPECT_EQ(copy.GetImagePointer(0), green);
       EXPECT_EQ(copy.GetType(), modelRed->GetType());
       EXPECT_TRUE(modelRed->IsTwoSided()) << "the model's material is untouched";
       EXPECT_EQ(modelRed->GetImagePointer(0), oldImage);
       EXPECT_EQ(&instance->GetMaterialPalette().GetMaterialRef(1), &shared.GetMaterialRef(1))
           << "still shared";

       // Turned on in place without a name: the shared materials change for the model too.
       instance->SetSpecularInfo(nullptr, true, 0.25f);
       EXPECT_TRUE(shared.GetMaterialRef(1).IsSpecularEnabled());
       EXPECT_FLOAT_EQ(shared.GetMaterialRef(1).GetSpecularPower(), 0.25f);
       // A name no material uses makes no copies, so entry 1 is still the model's own.
       instance->SetMaterialImagePointer("nothing.dds", green);
       EXPECT_EQ(&instance->GetMaterialPalette().GetMaterialRef(1), &shared.GetMaterialRef(1));
     }},
    {"TheModelLocalPathFollowsModelsLoadedByRelativeNames",
     [](ModelRulesTest& t) {
       struct Case {
         const char* path;
         const char* localPath;  // afterwards
       };
       // The order of the rows matters, because the path is kept from one load to the next. The
       // second model has a drive letter and must leave the path of the first in place; the third
       // has no folder and must clear it.
       const Case cases[] = {
           {"pc/warrior/body.gr2", "pc\\warrior\\"},
           {"d:/ymir work/pc/body.gr2", "pc\\warrior\\"},
           {"plain.gr2", ""},
           {"pc/shaman/hair.gr2", "pc\\shaman\\"},
       };
       for (const Case& c : cases) {
         SCOPED_TRACE(c.path);
         std::string folder = c.path;
         // Keeps everything up to and including the last '/'. A name without one is erased from
         // position 0, which leaves an empty folder and puts the textures at the top of the
         // archive.
         folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
         CGraphicThing* thing = t.Load(c.path, SceneFile(), SceneTextures(folder));
         ASSERT_TRUE(thing && !thing->IsEmpty());
         EXPECT_EQ(GetModelLocalPath(), c.localPath);
         // Relative texture names are looked up beside a model loaded by a relative name.
         const CGraphicImage* image =
             thing->GetModelPointer(0)->GetMaterialPalette().GetMaterialRef(0).GetImagePointer(0);
         ASSERT_NE(image, nullptr);
         // A colon as second character marks a drive letter. Such a model's textures are not
         // looked up through the local path, so their names are not compared with it.
         if (c.path[1] != ':') {
           EXPECT_EQ(image->GetFileNameString(), std::string(c.localPath) + "red.png");
         }
       }
     }},
    {"ANullSecondAnimationFailsWithItsLineAndEmptiesTheResource",
     [](ModelRulesTest& t) {
       // The file is laid out by hand here, so that one pointer in the middle of the animation
       // list can be left unwritten.
       GrannyFileWriter w;
       const GrannyFileWriter::Ref root = w.Reserve(0, 148);
       w.SetRoot(root);
       // The number of animations, 3; the pointer to their array is written at offset 124 further
       // down. The array has 8 bytes for each entry, so entry i starts at i * 8.
       w.Write<int32_t>(root + 120, 3);
       const GrannyFileWriter::Ref animations = w.Reserve(0, 3 * 8);
       // Entry 1 is skipped and stays null. The entries on both sides are filled in, so the
       // failure must come from the gap, and the motion count of 0 at the end shows that a good
       // entry before it is not kept.
       for (uint32_t i : {0u, 2u}) {
         const GrannyFileWriter::Ref animation = w.Reserve(0, 56);
         w.WritePointer(animation, w.AppendText(0, "motion"));
         w.Write<float>(animation + 8, 1.0f);
         w.WritePointer(animations + i * 8, animation);
       }
       w.WritePointer(root + 124, animations);
       const std::vector<uint8_t> bytes = w.Bytes();
       t.data_.AddArchive(t.dir_, {{"m/motions.gr2", bytes}});
       // The capture has to start before Thing, since taking the reference there is what loads the
       // file.
       StderrCapture trace;
       CGraphicThing* thing = t.data_.Thing("m/motions.gr2");
       // A failed load still gives a resource: the path exists and its kind is known. The failure
       // is seen in its state and in its being empty, not in a null pointer.
       ASSERT_NE(thing, nullptr);
       EXPECT_NE(trace.Text().find("[GR2_LOAD] Null animation 1: m\\motions.gr2\n"), std::string::npos)
           << trace.Text();
       EXPECT_NE(trace.Text().find("[GR2_LOAD] Failed loading models/animations: m\\motions.gr2\n"),
                 std::string::npos);
       EXPECT_TRUE(thing->IsEmpty());
       EXPECT_EQ(thing->GetState(), CResource::STATE_ERROR);
       EXPECT_EQ(thing->GetMotionCount(), 0);
     }},
    {"AFileTheReaderRefusesIsNamedInTheLog",
     [](ModelRulesTest& t) {
       // Through the resource manager's model-file cache, and by the resource's own load.
       struct PlainThing : CGraphicThing {
         using CGraphicThing::CGraphicThing;
         using CGraphicThing::OnLoad;
       };
       gr2::File damaged = SceneFile();
       damaged.damage = gr2::Damage::UnfixedModelPointer;
       const std::vector<uint8_t> junk(200, 0x5A);
       // Two kinds of bad input: a well-formed scene with one pointer left unfixed, and 200 bytes
       // that are no model file at all.
       for (const std::vector<uint8_t>& bytes : {gr2::WriteFile(damaged), junk}) {
         SCOPED_TRACE(bytes.size());
         // The byte count is part of the name so that each round loads a path of its own, not the
         // resource the first one left in the manager.
         const std::string name = "m/refused" + std::to_string(bytes.size()) + ".gr2";
         t.data_.AddArchive(t.dir_, {{name, bytes}});
         StderrCapture trace;
         CGraphicThing* thing = t.data_.Thing(name);
         ASSERT_NE(thing, nullptr);
         EXPECT_EQ(thing->GetState(), CResource::STATE_ERROR);
         EXPECT_TRUE(thing->IsEmpty());
         // This resource is made directly and handed the bytes, so the manager has no part in its
         // load. The log must name the file on this way too.
         PlainThing plain("m\\plain.gr2");
         EXPECT_FALSE(plain.OnLoad(static_cast<int>(bytes.size()), bytes.data()));
         // The log shows the name with backslashes, although it was asked for with '/'.
         const std::string folded = "m\\refused" + std::to_string(bytes.size()) + ".gr2";
         EXPECT_NE(trace.Text().find("[GR2_LOAD] Invalid or damaged file: " + folded + "\n"),
                   std::string::npos)
             << trace.Text();
         EXPECT_NE(trace.Text().find("[GR2_LOAD] Invalid or damaged file: m\\plain.gr2\n"),
                   std::string::npos);
       }
     }},
    {"CopyMotionTakesTheOthersMotionAndClockAndFreesItsControl",
     [](ModelRulesTest& t) {
       CGraphicThing* thing = t.Load("m/slider.gr2", SliderFile(), SceneTextures("m/"));
       ASSERT_TRUE(thing && !thing->IsEmpty());
       const D3DXMATRIX world = ModelRulesIdentity();
       CGrannyModelInstance* near = t.Instance(thing);
       CGrannyModelInstance* far = t.Instance(thing);
       near->SetMotionPointer(thing->GetMotionPointer(0), 0, 1, 1);
       // Both clocks are brought to 0.5 before the copy, but only the first instance has a motion,
       // so whatever the second shows later was taken from the first.
       for (CGrannyModelInstance* instance : {near, far}) {
         instance->SetLocalTime(0.5f);
         instance->Update(120);
       }
       // The flag asks for the source's control to be freed. The copy keeps the motion's start, so
       // after another 0.1 s it is at 0.6, not at 0.1.
       far->CopyMotion(near, true);
       for (CGrannyModelInstance* instance : {near, far}) {
         instance->UpdateLocalTime(0.1f);
         instance->Update(120);
         instance->DeformNoSkin(&world);
       }
       EXPECT_NEAR(far->GetBoneMatrixPointer(0)->_41, 0.6f, kEps) << "0.5 s in, and the frame";
       EXPECT_NEAR(near->GetBoneMatrixPointer(0)->_41, 0.0f, kEps) << "its control is gone: the rest pose";
       far->CopyMotion(near, true);  // nothing left to copy
       far->UpdateLocalTime(0.1f);
       far->Update(120);
       far->DeformNoSkin(&world);
       // Copying from an instance that has lost its motion must leave the earlier copy running:
       // 0.6 plus one more frame of 0.1.
       EXPECT_NEAR(far->GetBoneMatrixPointer(0)->_41, 0.7f, kEps);
     }},
    {"AnInstanceHangsFromABoneOfAnother",
     [](ModelRulesTest& t) {
       CGraphicThing* thing = t.Load("m/slider.gr2", SliderFile(), SceneTextures("m/"));
       ASSERT_TRUE(thing && !thing->IsEmpty());
       CGrannyModelInstance* body = t.Instance(thing);
       CGrannyModelInstance* weapon = t.Instance(thing);
       EXPECT_FALSE(weapon->SetParentModelInstance(body, "hand")) << "no such bone";
       ASSERT_TRUE(weapon->SetParentModelInstance(body, "root"));
       // The weapon gets no motion of its own, so an x of 0.5 in its pose can only have come from
       // the body's bone.
       body->SetMotionPointer(thing->GetMotionPointer(0), 0, 1, 1);
       body->SetLocalTime(0.5f);
       body->Update(120);
       D3DXMATRIX placed;
       D3DXMatrixTranslation(&placed, 0, 3, 0);
       // The body is posed before the weapon, which takes its place from the body's current pose.
       // The body's shift of 3 along y must show in the body's mesh matrix and not in the
       // weapon's.
       body->Deform(&placed);
       const D3DXMATRIX world = ModelRulesIdentity();
       weapon->Deform(&world);
       // The weapon's root sits on the body's root bone, (0.5, 0, 0): bones are posed in model space,
       // and the world matrices place the meshes.
       ExpectMatrix(weapon->GetBoneMatrixPointer(0), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1});
       ExpectMatrix(weapon->GetMeshMatrixPointer(0), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1});
       ExpectMatrix(body->GetMeshMatrixPointer(0), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 3, 0, 1});
       weapon->SetParentModelInstance(body, 7);  // a bone the body does not have: placed by nothing
       // Posing again must drop the 0.5 left from the earlier attachment and put the root back at
       // the origin.
       weapon->Deform(&world);
       ExpectMatrix(weapon->GetBoneMatrixPointer(0), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
     }},
    {"ASharedDeformBufferIsWrittenAndDrawnOnlyWhenItHoldsTheModel",
     [](ModelRulesTest& t) {
       CGraphicThing* thing = t.LoadScene();
       ASSERT_TRUE(thing);
       // The scene's skinned mesh has 4 vertices, so one buffer is a vertex short and the other
       // just fits.
       CGraphicVertexBuffer small, enough;
       ASSERT_TRUE(
           small.Create(3, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT));
       ASSERT_TRUE(
           enough.Create(4, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT));
       const D3DXMATRIX world = ModelRulesIdentity();
       for (CGraphicVertexBuffer* buffer : {&small, &enough}) {
         const bool fits = buffer == &enough;
         SCOPED_TRACE(fits ? "four vertices" : "three vertices");
         // Made here and not through the fixture, because the buffers are local to this rule. The
         // instance has to be deleted before they are destroyed, while the fixture deletes its own
         // in TearDown, after they are gone.
         CGrannyModelInstance* instance = CGrannyModelInstance::New();
         instance->SetMainModelPointer(thing->GetModelPointer(0), buffer);
         EXPECT_EQ(instance->GetDeformBuffer(), buffer);
         StderrCapture trace;
         instance->Deform(&world);
         EXPECT_EQ(trace.Text().find("GRANNY DEFORM DYNAMIC BUFFER LOCK ERROR") != std::string::npos, !fits);
         float corner[3] = {};
         const std::vector<uint8_t> bytes = fake::BufferBytes(buffer->GetD3DVertexBuffer());
         // Byte 32 is the start of the second vertex, whose position is (-2, 0.5) once written. In
         // the buffer that is too small it must still be zero, which shows that nothing was
         // written, not even the vertices that would have fitted.
         std::memcpy(corner, bytes.data() + 32, sizeof corner);
         EXPECT_EQ(corner[0], fits ? -2.0f : 0.0f);
         EXPECT_EQ(corner[1], fits ? 0.5f : 0.0f);
         t.State().BeginScene();
         const size_t draws = t.Fake().DrawMark();
         // The blended pass draws the skinned glass mesh. It must be left out when its vertices
         // could not be written.
         instance->BlendRenderWithOneTexture();
         t.State().EndScene();
         EXPECT_EQ(t.Fake().DrawMark() - draws, fits ? 1u : 0u) << "the glass";
         CGrannyModelInstance::Delete(instance);
       }
     }},
    {"AModelWithoutMeshesGivesAnEmptyInstance",
     [](ModelRulesTest& t) {
       gr2::File file;
       // The -1 stands for no skeleton, and the mesh list is empty.
       file.models.push_back({"nothing", -1, {}});
       CGraphicThing* thing = t.Load("m/nothing.gr2", file);
       ASSERT_TRUE(thing && !thing->IsEmpty());
       ASSERT_EQ(thing->GetModelCount(), 1);
       CGrannyModelInstance* instance = t.Instance(thing);
       EXPECT_TRUE(instance->IsEmpty());
       const D3DXMATRIX world = ModelRulesIdentity();
       // Posing and drawing an empty instance must be harmless; the unchanged draw count below
       // confirms that nothing reached the device.
       instance->Deform(&world);
       t.State().BeginScene();
       const size_t draws = t.Fake().DrawMark();
       instance->RenderWithOneTexture();
       instance->RenderWithoutTexture();
       t.State().EndScene();
       EXPECT_EQ(t.Fake().DrawMark(), draws);
       // The starting values are deliberately not those of an empty box at the origin, so a result
       // written by GetBoundBox would show.
       D3DXVECTOR3 minimum(1, 1, 1), maximum(0, 0, 0);
       instance->GetBoundBox(&minimum, &maximum);
       EXPECT_EQ(minimum.x, 1.0f) << "no runtime instance without a skeleton: the box is left alone";
     }},
    {"ABufferTheDeviceRefusesFailsTheLoad",
     [](ModelRulesTest& t) {
       for (const char* call : {"CreateVertexBuffer", "CreateIndexBuffer"}) {
         SCOPED_TRACE(call);
         // The named device call fails from here until ClearFailures, so the two rounds test one
         // kind of buffer each.
         t.Fake().Fail(call, E_OUTOFMEMORY);
         StderrCapture trace;
         CGraphicThing* thing = t.Load(std::string("m/") + call + ".gr2", SceneFile(), SceneTextures("m/"));
         t.Fake().ClearFailures();
         ASSERT_NE(thing, nullptr);
         EXPECT_TRUE(thing->IsEmpty());
         EXPECT_NE(trace.Text().find("[GR2_LOAD] Failed loading models/animations"), std::string::npos);
       }
     }},
    {"GroupsAndIndicesOutsideTheMeshAndBonelessSkeletonsFailTheLoad",
     [](ModelRulesTest& t) {
       struct Case {
         const char* name;
         std::function<void(gr2::File&)> damage;
         const char* line;
       };
       // Each row damages a fresh copy of the scene in one way and gives the log line it must
       // cause. The first mesh has 10 vertices and 24 indices, so triangles 2 to 8 would need 27
       // indices, and 10 is the lowest index out of range.
       const Case cases[] = {
           {"group",
            [](gr2::File& f) {
              f.meshes[0].groups = {{0, 2, 7}};
            },
            "[GR2_LOAD] Mesh left: triangle group 0 passes its 24 indices\n"},
           {"negative group",
            [](gr2::File& f) {
              f.meshes[0].groups = {{0, -1, 2}};
            },
            "[GR2_LOAD] Mesh left: triangle group 0 passes its 24 indices\n"},
           {"index", [](gr2::File& f) { f.meshes[0].indices[5] = 10; },
            "[GR2_LOAD] Mesh left: index 10 is not below its 10 vertices\n"},
           {"boneless", [](gr2::File& f) { f.skeletons[0].bones.clear(); },
            "[GR2_LOAD] Invalid model, mesh bindings or skeleton\n"},
       };
       for (const Case& c : cases) {
         SCOPED_TRACE(c.name);
         gr2::File file = SceneFile();
         c.damage(file);
         const std::string path = std::string("m/") + c.name + ".gr2";
         StderrCapture trace;
         CGraphicThing* thing = t.Load(path, file, SceneTextures("m/"));
         ASSERT_NE(thing, nullptr);
         EXPECT_NE(trace.Text().find(c.line), std::string::npos) << trace.Text();
         EXPECT_NE(trace.Text().find("[GR2_LOAD] Failed loading models/animations"), std::string::npos);
         EXPECT_TRUE(thing->IsEmpty());
         // The whole model is dropped, not just the bad mesh, although the other two meshes are
         // sound.
         EXPECT_EQ(thing->GetModelCount(), 0);
       }
     }},
};

TEST_P(ModelRulesTest, Holds) {
  GetParam().check(*this);
}

INSTANTIATE_TEST_SUITE_P(Rules, ModelRulesTest, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<Rule>& info) {
                           // Makes the rule's name the end of the test's name, so a single rule
                           // can be run with a test filter.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace nerim::test::models
