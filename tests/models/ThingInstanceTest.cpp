// Thing instances and their level-of-detail controllers on the recording Direct3D 9 fake: the level
// chosen from the camera, the minimum-detail mode, the shared deform buffers by size class, a slot
// registered again while its controller draws, a weapon on a bone across a level switch, the clock
// with its delay and speed, the passes of an instance never deformed, and the bounding sphere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "AttributeData.h"
#include "CameraManager.h"
#include "GrannyLODController.h"
#include "GraphicThingInstance.h"
#include "ModelFixture.h"
#include "writers/AttributeFileWriter.h"

namespace nerim::test::models {
namespace {

// A model of `vertices` skinned vertices (quads of AddSkinnedQuad, side by side), on the scene's
// two-bone skeleton, with the scene's motions.
gr2::File SkinnedFile(int vertices) {
  gr2::File file = SceneFile();
  const int skinned = gr2::AddLayout(file, gr2::SkinnedPWNTLayout());
  gr2::Mesh mesh{"many", skinned};
  for (int quad = 0; quad < vertices / 4; ++quad) {
    gr2::Mesh one;
    AddSkinnedQuad(one);
    for (uint32_t index : one.indices)
      mesh.indices.push_back(index + static_cast<uint32_t>(mesh.vertices.size()));
    mesh.vertices.insert(mesh.vertices.end(), one.vertices.begin(), one.vertices.end());
  }
  mesh.groups = {{0, 0, static_cast<int>(mesh.indices.size() / 3)}};
  mesh.materials = {file.meshes[2].materials[0]};
  mesh.bones = {{"root"}, {"arm"}};
  file.meshes = {mesh};
  file.models = {{"scene", 0, {0}}};
  return file;
}

// A weapon: one rigid strip on its own one-bone skeleton.
gr2::File WeaponFile() {
  gr2::File file;
  const int rigid = gr2::AddLayout(file, gr2::PNT332Layout());
  file.skeletons.push_back({"weapon skeleton", {{"grip"}}});
  const int red = AddTexturedMaterial(file, "red", "red.png");
  gr2::Mesh blade{"blade", rigid};
  AddStrip(blade, 0, 0, 1, 0.1f, 2);
  blade.groups = {{0, 0, 2}};
  blade.materials = {red};
  blade.bones = {{"grip"}};
  file.meshes = {blade};
  file.models.push_back({"weapon", 0, {0}});
  return file;
}

// The scene model with a box around each bone binding, so that its bounds are not a point.
gr2::File BoxedSceneFile() {
  gr2::File file = SceneFile();
  for (gr2::Mesh& mesh : file.meshes)
    for (gr2::BoneBinding& binding : mesh.bones) {
      binding.boxMin = {-3.0f, -0.5f, -0.1f};
      binding.boxMax = {3.0f, 1.0f, 0.1f};
    }
  return file;
}

size_t PooledBuffers() {
  size_t count = 0;
  for (int k = 0; k < 9; ++k) count += GrannySharedDeformBufferCount(k);
  return count;
}

class ThingTest : public FakeModelTest {
 protected:
  void SetUp() override {
    FakeModelTest::SetUp();
    timer_ = std::make_unique<CTimer>();
    // The clock's start (a reading of 0 would count as no start): the first frame counts from here.
    g_fakeNow += 1;
    timer_->Advance();
    camera_ = CCameraManager::Instance().GetCurrentCamera();
    ASSERT_NE(camera_, nullptr);
  }
  void TearDown() override {
    for (CGraphicThingInstance* thing : things_) CGraphicThingInstance::Delete(thing);
    things_.clear();
    for (CGraphicThing* thing : loaded_) thing->Release();
    CGrannyLODController::SetMinLODMode(false);
    GrannyDestroySharedDeformBuffer();
    timer_.reset();
    FakeModelTest::TearDown();
  }

  CGraphicThing* Keep(CGraphicThing* thing) {
    if (thing) loaded_.push_back(thing);
    return thing;
  }

  // A thing instance with one part of three levels of the scene model and its motions.
  CGraphicThingInstance* ThreeLevels() {
    CGraphicThingInstance* thing = CGraphicThingInstance::New();
    things_.push_back(thing);
    thing->ReserveModelInstance(1);
    thing->ReserveModelThing(1);
    for (int level = 0; level < 3; ++level) {
      CGraphicThing* model = Keep(Load("d:/ymir/level" + std::to_string(level) + ".gr2", BoxedSceneFile(),
                                       level == 0 ? SceneTextures("d:/ymir/") : Files{}));
      EXPECT_NE(model, nullptr);
      if (level == 0)
        thing->RegisterModelThing(0, model);
      else
        thing->RegisterLODThing(0, model);
    }
    EXPECT_TRUE(thing->SetModelInstance(0, 0, 0));
    return thing;
  }

  // The camera's eye at that distance from the origin along y, its target far off (beyond 500).
  void EyeAt(float distance) {
    camera_->SetViewParams(D3DXVECTOR3(0.0f, -distance, 0.0f), D3DXVECTOR3(0.0f, -distance - 5000.0f, 0.0f),
                           D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  }

  // The position of the current level in the part's list (0 the lowest detail).
  static int Level(CGraphicThingInstance* thing, int part = 0) {
    const CGrannyLODController* controller = thing->GetLODControllerPointer(part);
    const auto& instances = controller->GetModelInstances();
    for (size_t i = 0; i < instances.size(); ++i)
      if (instances[i] == controller->GetModelInstance()) return static_cast<int>(i);
    return -1;
  }

  void Frame(float seconds) {
    g_fakeNow += static_cast<uint32_t>(std::lround(seconds * 1000.0f));
    timer_->Advance();
  }

  std::unique_ptr<CTimer> timer_;
  CCamera* camera_ = nullptr;
  std::vector<CGraphicThingInstance*> things_;
  std::vector<CGraphicThing*> loaded_;
};

TEST_F(ThingTest, TheLevelFollowsTheEyeDistance) {
  CGraphicThingInstance* thing = ThreeLevels();
  ASSERT_EQ(thing->GetLODControllerPointer(0)->GetModelInstances().size(), 3u);
  EXPECT_EQ(thing->GetLODControllerPointer(0)->GetLODLimit(), 5000.0f) << "a small model";
  const struct {
    float eye;
    int level;
    unsigned rate;
  } kCases[] = {{400, 2, 110}, {1000, 1, 100}, {2000, 0, 80}, {3000, 0, 60}, {9000, 0, 30}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.eye);
    EyeAt(c.eye);
    thing->UpdateLODLevel();
    EXPECT_EQ(Level(thing), c.level);
    EXPECT_EQ(thing->GetLODControllerPointer(0)->GetUpdateRate(), c.rate);
  }
  // A camera looking at a point near the object: full detail at the full rate.
  camera_->SetViewParams(D3DXVECTOR3(0.0f, -3000.0f, 0.0f), D3DXVECTOR3(100.0f, 100.0f, 0.0f),
                         D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  thing->UpdateLODLevel();
  EXPECT_EQ(Level(thing), 2);
  EXPECT_EQ(thing->GetLODControllerPointer(0)->GetUpdateRate(), 120u);

  // The minimum-detail mode: the lowest level, but a near target still gets full detail.
  CGrannyLODController::SetMinLODMode(true);
  EyeAt(400);
  thing->UpdateLODLevel();
  EXPECT_EQ(Level(thing), 0);
  camera_->SetViewParams(D3DXVECTOR3(0.0f, -400.0f, 0.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f),
                         D3DXVECTOR3(0.0f, 0.0f, 1.0f));
  thing->UpdateLODLevel();
  EXPECT_EQ(Level(thing), 2);
}

TEST_F(ThingTest, OneLevelNeverSwitchesAndAKeyKeepsItsFirstMotion) {
  CGraphicThing* model = Keep(Load("d:/ymir/one.gr2", SceneFile()));
  CGraphicThingInstance* thing = CGraphicThingInstance::New();
  things_.push_back(thing);
  thing->ReserveModelInstance(1);
  thing->ReserveModelThing(1);
  thing->RegisterModelThing(0, model);
  ASSERT_TRUE(thing->SetModelInstance(0, 0, 0));
  CGrannyLODController* controller = thing->GetLODControllerPointer(0);
  const CGrannyModelInstance* only = controller->GetModelInstance();
  EyeAt(9000);
  thing->UpdateLODLevel();
  EXPECT_EQ(controller->GetModelInstance(), only);
  EXPECT_EQ(controller->GetUpdateRate(), 120u);

  // A second motion under a used key is not taken: "idle" (motion 0 of the first file) stays.
  gr2::File walkFile = SceneFile();
  walkFile.animations = {walkFile.animations[1]};
  CGraphicThing* idle = Keep(Load("d:/ymir/idle.gr2", SceneFile()));
  thing->RegisterMotionThing(7, idle);
  thing->RegisterMotionThing(7, Keep(Load("d:/ymir/walk.gr2", walkFile)));
  CGraphicThing* registered = nullptr;
  ASSERT_TRUE(thing->GetMotionThingPointer(7, &registered));
  EXPECT_EQ(registered, idle);
  EXPECT_FALSE(thing->SetMotion(8)) << "an unknown key";
}

TEST_F(ThingTest, SharedDeformBuffersBySizeClass) {
  GrannyCreateSharedDeformBuffer();
  const size_t pooled = PooledBuffers();
  ASSERT_EQ(pooled, 140u);
  const size_t class4500 = GrannySharedDeformBufferCount(8);

  // 4,600 vertices: past the largest class, made as 5,000 and deleted when given back.
  CGraphicThing* big = Keep(Load("d:/ymir/big.gr2", SkinnedFile(4600), SceneTextures("d:/ymir/")));
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(big->GetModelPointer(0)->GetDeformVertexCount(), 4600);
  {
    CGrannyLODController controller;
    controller.AddModel(big, 0);
    ASSERT_NE(controller.GetDeformVertexBuffer(), nullptr);
    EXPECT_EQ(controller.GetDeformVertexBuffer()->GetVertexCount(), 5000u);
    EXPECT_EQ(PooledBuffers(), pooled);
  }
  EXPECT_EQ(PooledBuffers(), pooled) << "not pooled";
  EXPECT_EQ(GrannySharedDeformBufferCount(8), class4500);

  // 40 vertices come from the 500 class and go back to it.
  CGraphicThing* small = Keep(Load("d:/ymir/small.gr2", SkinnedFile(40)));
  {
    CGrannyLODController controller;
    controller.AddModel(small, 0);
    EXPECT_EQ(controller.GetDeformVertexBuffer()->GetVertexCount(), 500u);
    EXPECT_EQ(GrannySharedDeformBufferCount(0), 39u);
  }
  EXPECT_EQ(GrannySharedDeformBufferCount(0), 40u);

  // A later level larger than the first: every level moves to the larger buffer before the old one
  // goes back, and deforming all of them stays within it.
  {
    CGrannyLODController controller;
    controller.AddModel(small, 0);
    controller.AddModel(Keep(Load("d:/ymir/middle.gr2", SkinnedFile(1200))), 0);
    EXPECT_EQ(controller.GetDeformVertexBuffer()->GetVertexCount(), 1500u);
    EXPECT_EQ(GrannySharedDeformBufferCount(0), 40u) << "the old buffer went back";
    for (CGrannyModelInstance* instance : controller.GetModelInstances())
      EXPECT_EQ(instance->GetDeformBuffer(), controller.GetDeformVertexBuffer());
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    controller.DeformAll(&identity);
  }

  // A model without deformable vertices takes the empty buffer, which is neither pooled nor deleted.
  CGraphicThing* rigid = Keep(Load("d:/ymir/rigid.gr2", WeaponFile()));
  for (int round = 0; round < 2; ++round) {
    CGrannyLODController controller;
    controller.AddModel(rigid, 0);
    ASSERT_NE(controller.GetDeformVertexBuffer(), nullptr);
    EXPECT_EQ(controller.GetDeformVertexBuffer()->GetVertexCount(), 0u);
  }
  EXPECT_EQ(PooledBuffers(), pooled);

  GrannyDestroySharedDeformBuffer();
  EXPECT_EQ(PooledBuffers(), 0u);
}

// The accessory part's scaling centre: 18 left of the "Bip01 Spine2" bone and at y = -40 whatever
// the bone's own y, or the bone itself with the centre flag.
TEST_F(ThingTest, TheAccessoryScalesAboutItsCentre) {
  struct Probe : CGraphicThingInstance {
    const D3DXMATRIX& Scaling() const { return m_matAcceScale; }
  };
  gr2::File file = BoxedSceneFile();
  file.skeletons[0].bones[1].name = "Bip01 Spine2";
  file.animations = {file.animations[1]};  // "walk": the bone at (0, 0.5, 0)
  file.animations[0].groups[0].tracks[1].name = "Bip01 Spine2";
  for (gr2::Mesh& mesh : file.meshes)
    for (gr2::BoneBinding& binding : mesh.bones)
      if (binding.name && *binding.name == "arm") binding.name = "Bip01 Spine2";
  CGraphicThing* model = Keep(Load("d:/ymir/body.gr2", file));
  Probe probe;
  probe.ReserveModelInstance(1);
  probe.ReserveModelThing(1);
  probe.RegisterModelThing(0, model);
  ASSERT_TRUE(probe.SetModelInstance(0, 0, 0));
  probe.RegisterMotionThing(0, model);
  ASSERT_TRUE(probe.SetMotion(0));
  EyeAt(400);
  Frame(0.1f);
  probe.Update();
  probe.Deform();
  for (unsigned char centreFlag : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(centreFlag));
    probe.SetAcceScale(D3DXVECTOR3(2.0f, 2.0f, 2.0f), centreFlag);
    probe.RecalcAccePositionMatrixFromBoneMatrix();
    const D3DXVECTOR3 centre = centreFlag ? D3DXVECTOR3(0.0f, 0.5f, 0.0f) : D3DXVECTOR3(-18.0f, -40.0f, 0.0f);
    D3DXVECTOR3 fixed;
    D3DXVec3TransformCoord(&fixed, &centre, &probe.Scaling());
    EXPECT_NEAR(fixed.x, centre.x, 1e-3f);
    EXPECT_NEAR(fixed.y, centre.y, 1e-3f);
    const D3DXVECTOR3 away = centre + D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    D3DXVECTOR3 scaled;
    D3DXVec3TransformCoord(&scaled, &away, &probe.Scaling());
    EXPECT_NEAR(scaled.x, centre.x + 2.0f, 1e-3f);
    EXPECT_NEAR(scaled.y, centre.y + 2.0f, 1e-3f);
  }
}

TEST_F(ThingTest, ASlotRegisteredAgainWhileItsControllerDraws) {
  CGraphicThingInstance* thing = ThreeLevels();
  thing->SetPosition(0.0f, 0.0f, 0.0f);
  thing->Transform();
  // The slot's things go, and a resource left without references is cleared at once (its models
  // destroyed); the controller keeps its own references and draws on.
  CResource::SetDeleteImmediately(true);
  thing->RegisterModelThing(0, nullptr);
  for (CGraphicThing* model : loaded_) model->Release();
  loaded_.clear();
  thing->Deform();
  const size_t draws = fake_.DrawMark();
  thing->Render();
  EXPECT_GT(fake_.DrawMark(), draws);
  // Binding the part again from the empty slot leaves it without levels.
  EXPECT_TRUE(thing->SetModelInstance(0, 0, 0));
  EXPECT_FALSE(thing->GetLODControllerPointer(0)->isModelInstance());
  CResource::SetDeleteImmediately(false);
}

TEST_F(ThingTest, AWeaponStaysOnItsBoneAcrossALevelSwitch) {
  CGraphicThingInstance* body = ThreeLevels();
  gr2::File walkFile = SceneFile();
  walkFile.animations = {walkFile.animations[1]};  // "walk" as the motion resource's motion 0
  CGraphicThing* walk = Keep(Load("d:/ymir/walk.gr2", walkFile));
  body->RegisterMotionThing(1, walk);
  CGraphicThingInstance* weapon = CGraphicThingInstance::New();
  things_.push_back(weapon);
  weapon->ReserveModelInstance(1);
  weapon->ReserveModelThing(1);
  weapon->RegisterModelThing(0, Keep(Load("d:/ymir/weapon.gr2", WeaponFile())));
  ASSERT_TRUE(weapon->SetModelInstance(0, 0, 0));
  body->AttachModelInstance(0, "arm", *weapon, 0);

  body->RegisterMotionThing(2, Keep(Load("d:/ymir/idle.gr2", SceneFile())));
  int arm = -1;
  ASSERT_TRUE(body->FindBoneIndex(0, "arm", &arm));
  // "walk" holds "arm" at (0, 0.5, 0), "idle" at rest: after the switch the weapon must follow the
  // new level's bone, not stay where the old level left it.
  const struct {
    float eye;
    int level;
    uint32_t motion;
    float armY;
  } kViews[] = {{400.0f, 2, 1, 0.5f}, {2000.0f, 0, 2, 0.0f}};
  for (const auto& view : kViews) {
    SCOPED_TRACE(view.eye);
    ASSERT_TRUE(body->SetMotion(view.motion));
    EyeAt(view.eye);
    Frame(0.1f);
    body->Update();
    weapon->Update();
    ASSERT_EQ(Level(body), view.level);
    body->Transform();
    body->Deform();
    weapon->Deform();
    D3DXMATRIX* bone = nullptr;
    D3DXMATRIX* grip = nullptr;
    ASSERT_TRUE(body->GetBoneMatrix(0, arm, &bone));
    ASSERT_TRUE(weapon->GetBoneMatrix(0, 0, &grip));
    EXPECT_NEAR(bone->_42, view.armY, 1e-4f) << "the motion carries over to the new level";
    EXPECT_NEAR(grip->_41, bone->_41, 1e-4f);
    EXPECT_NEAR(grip->_42, bone->_42, 1e-4f);
    EXPECT_NEAR(grip->_43, bone->_43, 1e-4f);
  }

  // Detached, the weapon keeps its own pose; attached again and its holder deleted, it lets go of
  // the holder's deleted bones.
  const auto gripY = [&] {
    weapon->Deform();
    D3DXMATRIX* grip = nullptr;
    return weapon->GetBoneMatrix(0, 0, &grip) ? grip->_42 : -1.0f;
  };
  ASSERT_TRUE(body->SetMotion(1));
  Frame(0.1f);
  body->Update();
  body->Deform();
  body->DetachModelInstance(0, *weapon, 0);
  EXPECT_NEAR(gripY(), 0.0f, 1e-4f);
  body->AttachModelInstance(0, "arm", *weapon, 0);
  EXPECT_NEAR(gripY(), 0.5f, 1e-4f);
  things_.erase(std::find(things_.begin(), things_.end(), body));
  CGraphicThingInstance::Delete(body);
  EXPECT_NEAR(gripY(), 0.0f, 1e-4f);
}

// Every level of an attached part hangs from its holder, not only the current one: after a level
// switch and the holder's clearing, no level keeps the holder's deleted instance, neither to read
// it (AddressSanitizer) nor to follow whatever instance the pool hands that slot to next.
TEST_F(ThingTest, NoLevelOfAnAttachedPartKeepsAClearedHolder) {
  CGraphicThing* scene = Keep(Load("d:/ymir/holder.gr2", SceneFile(), SceneTextures("d:/ymir/")));
  CGraphicThing* weapon = Keep(Load("d:/ymir/weapon.gr2", WeaponFile()));
  ASSERT_TRUE(scene && weapon);
  D3DXMATRIX world;
  D3DXMatrixIdentity(&world);

  CGrannyLODController part;
  part.AddModel(weapon, 0);
  part.AddModel(weapon, 0);
  ASSERT_EQ(part.GetModelInstances().size(), 2u);
  CGrannyModelInstance* first = part.GetModelInstance();
  CGrannyModelInstance* second =
      part.GetModelInstances()[0] == first ? part.GetModelInstances()[1] : part.GetModelInstances()[0];
  uintptr_t heldAt = 0;
  {
    CGrannyLODController holder;
    holder.AddModel(scene, 0);
    heldAt = reinterpret_cast<uintptr_t>(holder.GetModelInstance());
    holder.AttachModelInstance(&part, "arm");
    part.SetCurrentModelInstance(second);
    holder.Clear();
    part.DeformAll(&world);
  }

  // The freed slot comes back first: a new holder there, walking, has "arm" at (0, 0.5, 0).
  CGrannyLODController next;
  next.AddModel(scene, 0);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(next.GetModelInstance()), heldAt);
  next.SetMotionPointer(scene->GetMotionPointer(1), 0.0f, 0, 1.0f);
  next.UpdateTime(0.1f);
  next.Deform(&world);
  int arm = -1;
  ASSERT_TRUE(next.GetModelInstance()->GetBoneIndexByName("arm", &arm));
  ASSERT_NEAR(next.GetModelInstance()->GetBoneMatrixPointer(arm)->_42, 0.5f, 1e-4f);

  part.SetCurrentModelInstance(first);
  part.DeformAll(&world);
  for (CGrannyModelInstance* level : {first, second}) {
    const D3DXMATRIX* grip = level->GetBoneMatrixPointer(0);
    ASSERT_NE(grip, nullptr);
    EXPECT_NEAR(grip->_42, 0.0f, 1e-4f) << "a level follows a holder it was never attached to";
  }
}

TEST_F(ThingTest, TheClockTakesTheDelayAndTheSpeed) {
  CGraphicThingInstance* thing = ThreeLevels();
  EyeAt(400);
  thing->InsertDelay(0.5f);
  const float expected[] = {0.0f, 0.0f, 0.1f, 0.3f};
  for (float local : expected) {
    Frame(0.2f);
    thing->Update();
    EXPECT_NEAR(thing->GetLocalTime(), local, 1e-5f);
  }
  // Speed 2: a 0.2 s frame moves the clock 0.4 s; the average moves a quarter of the way.
  thing->SetSpeedFactor(2.0f);
  const float average = thing->GetAverageSecondElapsed();
  Frame(0.2f);
  thing->Update();
  EXPECT_NEAR(thing->GetSecondElapsed(), 0.4f, 1e-5f);
  EXPECT_NEAR(thing->GetAverageSecondElapsed(), average + (0.4f - average) * 0.25f, 1e-5f);
}

TEST_F(ThingTest, NeverDeformedItDrawsOnlyItsShadowAndBlocker) {
  CGraphicThingInstance* thing = ThreeLevels();
  const struct {
    const char* pass;
    void (CGraphicObjectInstance::*run)();
    bool draws;
  } kPasses[] = {{"blend", &CGraphicObjectInstance::BlendRender, false},
                 {"shadow map", &CGraphicObjectInstance::RenderToShadowMap, false},
                 {"shadow", &CGraphicObjectInstance::RenderShadow, true},
                 {"blocker", &CGraphicObjectInstance::RenderPCBlocker, true}};
  size_t draws = fake_.DrawMark();
  EXPECT_TRUE(thing->Render());
  EXPECT_EQ(fake_.DrawMark(), draws) << "opaque";
  for (const auto& p : kPasses) {
    SCOPED_TRACE(p.pass);
    draws = fake_.DrawMark();
    (thing->*p.run)();
    EXPECT_EQ(fake_.DrawMark() > draws, p.draws);
  }
}

TEST_F(ThingTest, TheBoundingSphereIsKeptInModelSpace) {
  CGraphicThingInstance* thing = ThreeLevels();
  thing->SetPosition(1000.0f, 2000.0f, 0.0f);
  thing->Transform();
  D3DXVECTOR3 centre;
  float radius = 0.0f;
  ASSERT_TRUE(thing->GetBoundingSphere(centre, radius));
  EXPECT_GT(radius, 50.0f);
  D3DXVECTOR3 low, high;
  thing->GetBoundingAABB(low, high);
  EXPECT_LT(high.x, 100.0f) << "the box stays in model space";
  D3DXVECTOR3 again;
  float radiusAgain = 0.0f;
  thing->GetBoundingSphere(again, radiusAgain);
  EXPECT_EQ(again, centre);
  EXPECT_EQ(radiusAgain, radius);
}

TEST_F(ThingTest, AttributeFilesLoadThroughTheResourceManager) {
  nerim::test::attr::File file;
  file.heights.resize(1);
  nerim::test::attr::AddFloor(file.heights[0], -100.0f, -100.0f, 100.0f, 100.0f, 100.0f);
  data_.AddArchive(dir_, {{"d:/ymir/house.mdatr", nerim::test::attr::WriteFile(file)}});
  CResource* resource = data_.Manager().GetResourcePointer("d:/ymir/house.mdatr");
  ASSERT_NE(resource, nullptr);
  ASSERT_TRUE(resource->IsType(CAttributeData::Type()));
  resource->AddReference();
  EXPECT_EQ(static_cast<CAttributeData*>(resource)->GetHeightDataCount(), 1u);
  resource->Release();
}

}  // namespace
}  // namespace nerim::test::models
