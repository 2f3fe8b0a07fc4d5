// Character previews on the recording Direct3D fake: the manager's creation rules, the preview's
// model, camera placement, turning and zoom, the quad of an empty rectangle, the passes without
// surfaces after a failed re-create, the render-target window's ownership, and the renderTarget and
// wndMgr rows from Python 2.7 scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "CameraManager.h"
#include "CharacterTestBase.h"
#include "EffectManager.h"
#include "FakeD3D9.h"
#include "GameSwitches.h"
#include "PythonGraphic.h"
#include "PythonWindowManagerModule.h"
#include "RenderTargetManager.h"
#include "ScriptWorld.h"
#include "UiRenderTarget.h"
#include "WindowManager.h"
#include "writers/ImageWriters.h"

namespace nerim::test::characters {

namespace render_target_test {

// Straight-line distance, used to measure zoom without fixing where the eye ends up.
float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  const D3DXVECTOR3 d = a - b;
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace render_target_test

// The manager is made anew for each test after the world is up, and released before the world
// goes, since its targets hold models that live in that world.
class RenderTargetTest : public CharacterTest {
 protected:
  void SetUp() override {
    CharacterTest::SetUp();
    HAIR_COLOR_ENABLE = 1;
    manager_ = std::make_unique<CRenderTargetManager>();
  }
  void TearDown() override {
    manager_.reset();
    HAIR_COLOR_ENABLE = 0;
    CharacterTest::TearDown();
  }

  // A target at index with a model of race.
  std::shared_ptr<CRenderTarget> Preview(int index, DWORD race) {
    // The index must still be free: creation refuses a taken one, and the EXPECT reports it.
    EXPECT_TRUE(manager_->CreateRenderTarget(index, 128, 256));
    std::shared_ptr<CRenderTarget> target = manager_->GetRenderTarget(index);
    // Not forced, so a race the target already shows would keep its model.
    if (target) target->SelectModel(race, false);
    return target;
  }

  std::unique_ptr<CRenderTargetManager> manager_;
};

TEST_F(RenderTargetTest, CreationRefusesBadIndicesSizesAndTakenIndices) {
  // Indices start at 1, and both sides must be positive; the four refusals leave no entry behind,
  // as the count shows.
  EXPECT_FALSE(manager_->CreateRenderTarget(0, 100, 100));
  EXPECT_FALSE(manager_->CreateRenderTarget(-3, 100, 100));
  EXPECT_FALSE(manager_->CreateRenderTarget(5, 0, 100));
  EXPECT_FALSE(manager_->CreateRenderTarget(5, 100, -1));
  EXPECT_EQ(manager_->GetCount(), 0u);
  ASSERT_TRUE(manager_->CreateRenderTarget(5, 100, 80));
  // Held so that the later lookup can be compared with the same object.
  const std::shared_ptr<CRenderTarget> first = manager_->GetRenderTarget(5);
  EXPECT_FALSE(manager_->CreateRenderTarget(5, 40, 40)) << "twice";
  EXPECT_EQ(manager_->GetRenderTarget(5), first) << "the first is kept";
  // Still 100 x 80: the refused second call did not resize the target to 40 x 40.
  EXPECT_EQ(first->GetTexture().GetWidth(), 100u);
  EXPECT_EQ(first->GetTexture().GetHeight(), 80u);
  EXPECT_EQ(manager_->GetRenderTarget(6), nullptr);
  // A window size beyond what the device can hold (its caps say 4096) is refused, not asked of it.
  const size_t textures = world().fake()->Count("CreateTexture");
  // One past the limit in width, then far past it in height; the number of CreateTexture calls
  // shows that the device was not even asked.
  EXPECT_FALSE(manager_->CreateRenderTarget(7, 4097, 64));
  EXPECT_FALSE(manager_->CreateRenderTarget(7, 64, 100000));
  EXPECT_EQ(world().fake()->Count("CreateTexture"), textures);
  // The limit itself is allowed.
  EXPECT_TRUE(manager_->CreateRenderTarget(7, 4096, 16));
}

TEST_F(RenderTargetTest, ATextureTheDeviceRefusesMakesNoTarget) {
  // A failure is armed for one call: the next CreateTexture is refused and later ones succeed.
  world().fake()->Fail("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
  const std::string traced = Traced([&] { EXPECT_FALSE(manager_->CreateRenderTarget(2, 64, 32)); });
  EXPECT_TRUE(Contains(traced, "RenderTarget texture failed")) << traced;
  EXPECT_TRUE(Contains(traced, "Could not create CGraphicRenderTargetTexture 64x32")) << traced;
  EXPECT_EQ(manager_->GetRenderTarget(2), nullptr);
  // The other half of creation: the texture is made and its depth surface refused. This must not
  // leave a half-built target on the index, which the last line shows by creating it successfully.
  world().fake()->Fail("CreateDepthStencilSurface", D3DERR_OUTOFVIDEOMEMORY);
  EXPECT_FALSE(manager_->CreateRenderTarget(2, 64, 32));
  EXPECT_TRUE(manager_->CreateRenderTarget(2, 64, 32)) << "the device answers again";
}

TEST_F(RenderTargetTest, ANewTargetClearsItsOwnTextureOnly) {
  const size_t mark = world().fake()->Mark();
  ASSERT_TRUE(manager_->CreateRenderTarget(1, 64, 64));
  // Bound, cleared, and the previous targets bound again, in that order.
  const std::vector<std::string> calls =
      world().fake()->Since(mark, {"SetRenderTarget", "SetDepthStencilSurface", "Clear"});
  // Colour target and depth surface are bound, the clear follows, then both are bound back. If the
  // clear came outside that bracket it would wipe the caller's picture.
  ASSERT_EQ(calls.size(), 5u) << testing::PrintToString(calls);
  // rfind with position 0 tests for a prefix. The recorded text includes the arguments, so two
  // binds of different surfaces differ as strings.
  EXPECT_EQ(calls[0].rfind("SetRenderTarget(", 0), 0u);
  EXPECT_EQ(calls[2].rfind("Clear(", 0), 0u);
  EXPECT_EQ(calls[3].rfind("SetRenderTarget(", 0), 0u);
  EXPECT_NE(calls[0], calls[3]) << "the texture's surface, then the saved one";
}

TEST_F(RenderTargetTest, SelectingTheSameRaceKeepsTheModelUnlessForced) {
  std::shared_ptr<CRenderTarget> target = Preview(1, 0);
  ASSERT_TRUE(target && target->GetModel());
  CInstanceBase* first = target->GetModel();
  target->SelectModel(0, false);
  // Same race, not forced: the very same instance stays, so whatever was put on it is kept.
  EXPECT_EQ(target->GetModel(), first);
  target->SelectModel(0, true);
  // The forced model is checked by its state and not against first, whose address may be in use
  // again once the old model is freed.
  ASSERT_NE(target->GetModel(), nullptr);
  EXPECT_TRUE(target->GetModel()->IsAlwaysRender());
  target->SelectModel(kMonsterRace, false);
  EXPECT_EQ(target->GetModel()->GetRace(), kMonsterRace);
  // The old model goes even though no new one can be built, so callers have to expect a null model
  // after selecting.
  target->SelectModel(4242, false);
  EXPECT_EQ(target->GetModel(), nullptr) << "a race without data leaves no model";
}

TEST_F(RenderTargetTest, TheCameraIsPlacedByRaceOnCameraTwoAndTheCurrentOneComesBack) {
  CCameraManager& cameras = world().cameras();
  const BYTE current = cameras.GetCurrentCameraNum();
  // If camera 2 were current already, the later checks that the current camera came back would
  // prove nothing.
  ASSERT_NE(current, 2);
  std::shared_ptr<CRenderTarget> target = Preview(1, 0);
  ASSERT_TRUE(target && target->GetModel());
  // Race 0 gets a fixed placement: the eye 1000 in front and 600 up, looking at a point 95 above
  // the ground.
  EXPECT_EQ(target->GetEye(), D3DXVECTOR3(0.0f, -1000.0f, 600.0f));
  EXPECT_EQ(target->GetTarget(), D3DXVECTOR3(0.0f, 0.0f, 95.0f));
  EXPECT_EQ(cameras.GetCurrentCameraNum(), current);
  // Switched by hand to read what the preview left on camera 2, then back.
  cameras.SetCurrentCamera(2);
  EXPECT_FLOAT_EQ(cameras.GetCurrentCamera()->GetTargetHeight(), 110.0f);
  cameras.ResetToPreviousCamera();

  // Above the playable races the frame follows the model's height over the scale.
  target->SelectModel(kMonsterRace, false);
  // The height is read before any scaling, so the same h serves the checks after SetScale.
  const float h = target->GetModel()->GetGraphicThingInstanceRef().GetHeight();
  ASSERT_GT(h, 0.0f);
  // The eye backs away in proportion to the height and looks at the middle of the model.
  EXPECT_FLOAT_EQ(target->GetEye().y, -8.9f * h);
  EXPECT_FLOAT_EQ(target->GetEye().z, 0.0f);
  EXPECT_FLOAT_EQ(target->GetTarget().z, 0.5f * h);
  // Half the height over a scale of 2 is a quarter: 0.5 h / 2 = 0.25 h.
  target->SetScale(2.0f);
  EXPECT_FLOAT_EQ(target->GetTarget().z, 0.25f * h) << "a visible model is rebuilt with the scale";
  EXPECT_EQ(cameras.GetCurrentCameraNum(), current);

  // A scale of 0 or less would divide by it: the previous one stays.
  for (float bad : {0.0f, -1.0f, NAN}) {
    target->SetScale(bad);
    EXPECT_FLOAT_EQ(target->GetScale(), 2.0f) << bad;
    EXPECT_FLOAT_EQ(target->GetTarget().z, 0.25f * h) << bad;
  }
}

TEST_F(RenderTargetTest, TurningIsSixtyDegreesASecondKeptBelowAFullTurn) {
  std::shared_ptr<CRenderTarget> target = Preview(1, 0);
  ASSERT_TRUE(target && target->GetModel());
  struct Case {
    const char* name;
    float from;
    uint32_t ms;
    float to;
  };
  // 1.5 s at 60 degrees is 90; 358 + 3 = 361 wraps to 1; 7.5 s is 450, which leaves 90; ten
  // minutes are 36000 degrees, exactly 100 turns, so 30 stays 30. The long frames need a true
  // remainder, as taking off a single 360 would not be enough.
  const Case kCases[] = {
      {"1.5 s turn 90 degrees", 0.0f, 1500, 90.0f},
      {"358 and 3 more give 1", 358.0f, 50, 1.0f},
      {"a 7.5 s frame turns one and a quarter times, no more", 0.0f, 7500, 90.0f},
      {"a 10 minute frame still ends inside a turn", 30.0f, 600000, 30.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The rotation carries over between rows, so each one sets its own start before the clock
    // moves.
    target->SetRotation(c.from);
    world().Advance(c.ms);
    target->UpdateModel();
    EXPECT_NEAR(target->GetRotation(), c.to, 0.01f);
    // The angle kept by the target and the one given to the model have to agree.
    EXPECT_NEAR(target->GetModel()->GetRotation(), c.to, 0.01f);
  }
}

TEST_F(RenderTargetTest, ModelRenderOffOrAutoRotationOffHoldsTheModelAtZero) {
  std::shared_ptr<CRenderTarget> target = Preview(1, 0);
  ASSERT_TRUE(target && target->GetModel());
  target->SetRotation(45.0f);
  target->SetModelRender(false);
  world().Advance(1000);
  target->UpdateModel();
  EXPECT_EQ(target->GetModel()->GetRotation(), 0.0f);
  // The model faces front, but the target remembers 45 and can go on from there.
  EXPECT_EQ(target->GetRotation(), 45.0f) << "the turn waits";
  target->SetModelRender(true);
  target->SetAutoRotate(false);
  world().Advance(1000);
  target->UpdateModel();
  EXPECT_EQ(target->GetModel()->GetRotation(), 0.0f);
  // Hidden: nothing runs.
  target->SetAutoRotate(true);
  // Rendering and auto rotation are both on again, so an update that ran would show 45 + 60 = 105.
  target->SetVisibility(false);
  world().Advance(1000);
  target->UpdateModel();
  EXPECT_EQ(target->GetRotation(), 45.0f);
}

TEST_F(RenderTargetTest, ModelRenderOffStillDrawsThePreviewAffects) {
  CPythonGraphic graphic;
  std::shared_ptr<CRenderTarget> target = Preview(1, 0);
  ASSERT_TRUE(target && target->GetModel());
  target->SetRenderingRect(RECT{0, 0, 128, 256});
  d3d9fake::Fake& fake = *world().fake();
  // Runs one frame's steps and returns the draws of RenderModels alone, as the mark is taken after
  // update and deform. Effects are updated after the models, and before anything is drawn.
  const auto drawsOfAPass = [&] {
    world().Advance(17);
    manager_->UpdateModels();
    world().effects().Update();
    manager_->DeformModels();
    const size_t mark = fake.DrawMark();
    manager_->RenderModels();
    return fake.DrawMark() - mark;
  };
  // The number of draws for the model alone, the baseline for the last check.
  const size_t model = drawsOfAPass();
  EXPECT_GT(model, 0u);
  target->SetModelRender(false);
  EXPECT_EQ(drawsOfAPass(), 0u) << "no model, no affects: nothing";
  // The affect is attached while the model is not drawn; the instance is still there to carry it.
  target->GetModel()->AttachWikiAffect(CInstanceBase::EFFECT_HIT);
  ASSERT_FALSE(target->GetModel()->GetWikiAffects().empty());
  // Its particles come at ten a second.
  for (int i = 0; i < 30; ++i) drawsOfAPass();
  EXPECT_GT(drawsOfAPass(), 0u) << "the affect is drawn without the model";
  EXPECT_EQ(target->GetModel()->GetRotation(), 0.0f);
  target->SetModelRender(true);
  // More than the baseline: the affect is drawn in addition to the model and not in its place.
  EXPECT_GT(drawsOfAPass(), model) << "model and affect";
}

TEST_F(RenderTargetTest, WithoutItsSurfacesAfterAFailedRecreateAPreviewLeavesTheDeviceAlone) {
  constexpr const char* kBackground = "d:/tolv work/ui/preview/background.png";
  world().Write(kBackground, WritePng(SolidImage(16, 16, 0xFFA000A0u)));
  CPythonGraphic graphic;
  std::shared_ptr<CRenderTarget> target = Preview(1, 0);
  ASSERT_TRUE(target && target->GetModel());
  ASSERT_TRUE(target->CreateBackground(kBackground, 128, 256));
  target->SetRenderingRect(RECT{0, 0, 128, 256});
  d3d9fake::Fake& fake = *world().fake();
  // The background and model passes of a frame: the target switches and clears asked of the device,
  // and the draws.
  struct Asked {
    // Target switches and clears together. These are the calls that would hit the back buffer if a
    // preview without surfaces went ahead.
    size_t calls;
    size_t draws;
  };
  const auto passes = [&] {
    world().Advance(17);
    manager_->UpdateModels();
    manager_->DeformModels();
    // Marked after update and deform, so what is counted comes from the two drawing passes.
    const size_t mark = fake.Mark();
    const size_t draws = fake.DrawMark();
    manager_->RenderBackgrounds();
    manager_->RenderModels();
    return Asked{fake.Since(mark, {"SetRenderTarget", "SetDepthStencilSurface", "Clear"}).size(),
                 fake.DrawMark() - draws};
  };
  // Shows that the preview draws at all; without this, the zero counts below would mean little.
  ASSERT_GT(passes().draws, 0u);
  // The two ways a re-create can fail: no texture at all, or a texture without its depth surface.
  for (const char* refused : {"CreateTexture", "CreateDepthStencilSurface"}) {
    SCOPED_TRACE(refused);
    manager_->ReleaseRenderTargetTextures();
    // Armed between release and re-create, so that the refusal hits the re-create and is used up
    // by it.
    fake.Fail(refused, D3DERR_OUTOFVIDEOMEMORY);
    manager_->CreateRenderTargetTextures();
    const Asked none = passes();
    EXPECT_EQ(none.calls, 0u) << "the back buffer is neither cleared nor unbound";
    EXPECT_EQ(none.draws, 0u);
    // The second attempt meets no refusal. A failed re-create leaves the target in the manager,
    // ready to be tried again.
    manager_->CreateRenderTargetTextures();
    const Asked again = passes();
    EXPECT_GT(again.calls, 0u) << "made again, it draws again";
    EXPECT_GT(again.draws, 0u);
  }
}

TEST_F(RenderTargetTest, ZoomMovesTheEyeAlongItsLine) {
  std::shared_ptr<CRenderTarget> target = Preview(1, 0);
  ASSERT_TRUE(target);
  // From (0, -1000, 600) to (0, 0, 95) this is the root of 1000² + 505², about 1120.
  const float before = render_target_test::Distance(target->GetEye(), target->GetTarget());
  // The argument is a factor on the distance: 1 changes nothing, 0.5 halves it to about 560.
  target->Zoom(1.0f);
  EXPECT_FLOAT_EQ(render_target_test::Distance(target->GetEye(), target->GetTarget()), before);
  target->Zoom(0.5f);
  EXPECT_NEAR(render_target_test::Distance(target->GetEye(), target->GetTarget()), before / 2, 0.01f);
  // Zoom moves the eye and leaves the point looked at where it was.
  EXPECT_EQ(target->GetTarget(), D3DXVECTOR3(0.0f, 0.0f, 95.0f));
}

TEST_F(RenderTargetTest, TheQuadCoversTheRectangleAndAnEmptyOneDrawsNothing) {
  ASSERT_TRUE(manager_->CreateRenderTarget(1, 100, 50));
  std::shared_ptr<CRenderTarget> target = manager_->GetRenderTarget(1);
  d3d9fake::Fake& fake = *world().fake();
  // No width, no height, and both sides reversed.
  for (const RECT& empty : {RECT{10, 10, 10, 60}, RECT{10, 10, 110, 10}, RECT{110, 60, 10, 10}}) {
    target->SetRenderingRect(empty);
    const size_t draws = fake.DrawMark();
    target->RenderTexture();
    EXPECT_EQ(fake.DrawMark(), draws)
        << empty.left << "," << empty.top << "," << empty.right << "," << empty.bottom;
  }
  // A 100 x 50 rectangle with insets 10, 5, 20 and 10 leaves x from 20 to 90 and y from 25 to 60.
  // Half a pixel is taken off each position, which in Direct3D 9 lines texels up with pixels:
  // 19.5, 24.5, 89.5 and 59.5.
  target->SetRenderingRect(RECT{10, 20, 110, 70});
  target->SetRenderingBox(RECT{10, 5, 20, 10});
  const size_t draws = fake.DrawMark();
  target->RenderTexture();
  ASSERT_EQ(fake.DrawMark(), draws + 1);
  const d3d9fake::Draw& draw = fake.draws().back();
  ASSERT_EQ(draw.vertices.size(), 4 * sizeof(SPDTVertex));
  // Copied out of the recorded bytes, which need not be aligned for a vertex.
  SPDTVertex v[4];
  std::memcpy(v, draw.vertices.data(), sizeof v);
  // Top-left, top-right, bottom-left, bottom-right; the insets cut quad and texture alike.
  EXPECT_FLOAT_EQ(v[0].position.x, 19.5f);
  EXPECT_FLOAT_EQ(v[0].position.y, 24.5f);
  EXPECT_FLOAT_EQ(v[3].position.x, 89.5f);
  EXPECT_FLOAT_EQ(v[3].position.y, 59.5f);
  // The insets over the size: 10/100 and 5/50 are 0.1, (100 - 20)/100 and (50 - 10)/50 are 0.8.
  // Cutting the texture by the same share keeps the picture from being squeezed into the smaller
  // quad.
  EXPECT_FLOAT_EQ(v[0].texCoord.x, 0.1f);
  EXPECT_FLOAT_EQ(v[0].texCoord.y, 0.1f);
  EXPECT_FLOAT_EQ(v[3].texCoord.x, 0.8f);
  EXPECT_FLOAT_EQ(v[3].texCoord.y, 0.8f);
  // Opaque white, so the texture's colours come through untinted.
  EXPECT_EQ(v[1].diffuse, 0xFFFFFFFFu);
}

TEST_F(RenderTargetTest, AWindowResetsThePreviewOnlyWhileItOwnsTheTarget) {
  auto first = std::make_unique<UI::CUiRenderTarget>(nullptr);
  auto second = std::make_unique<UI::CUiRenderTarget>(nullptr);
  first->SetSize(90, 120);
  second->SetSize(30, 30);
  // The index is free, so this call creates the target; the next window to bind index 4 finds it
  // there.
  ASSERT_TRUE(first->SetRenderTarget(4));
  std::shared_ptr<CRenderTarget> target = manager_->GetRenderTarget(4);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->GetTexture().GetWidth(), 90u) << "made at the window's own size";
  EXPECT_EQ(target->GetOwnerWindow(), first.get());
  // The second window binds the same target (not a new one at its size) and takes it over.
  ASSERT_TRUE(second->SetRenderTarget(4));
  EXPECT_EQ(manager_->GetRenderTarget(4), target);
  // The last window to bind is the owner, and ownership decides whose destruction resets the
  // preview.
  EXPECT_EQ(target->GetOwnerWindow(), second.get());
  target->SelectModel(0, false);
  first.reset();
  EXPECT_NE(target->GetModel(), nullptr) << "not the first window's to reset";
  // The owner's end takes the model and clears the owner pointer, which would otherwise dangle.
  second.reset();
  EXPECT_EQ(target->GetModel(), nullptr);
  EXPECT_EQ(target->GetOwnerWindow(), nullptr);

  // A window too small for a texture leaves its index unset.
  UI::CUiRenderTarget empty(nullptr);
  const std::string traced = Traced([&] { EXPECT_FALSE(empty.SetRenderTarget(9)); });
  EXPECT_TRUE(Contains(traced, "CRenderTargetManager could not create the texture. w 0 h 0")) << traced;
  // -1 means unbound; the index is not kept when its target could not be made.
  EXPECT_EQ(empty.GetRenderTargetIndex(), -1);
}

TEST_F(RenderTargetTest, RemoveResetsTheModelAndAWindowOnThatIndexThenDrawsNothing) {
  UI::CUiRenderTarget window(nullptr);
  window.SetSize(64, 64);
  // Shown, so that drawing nothing later comes from the missing target and not from a hidden
  // window.
  window.Show();
  ASSERT_TRUE(window.SetRenderTarget(3));
  // This reference keeps the object alive past its removal, so its state can still be looked at.
  std::shared_ptr<CRenderTarget> held = manager_->GetRenderTarget(3);
  held->SelectModel(0, false);
  // Gives the reset an affect to let go of, along with the model.
  held->GetModel()->AttachWikiAffect(1);
  manager_->RemoveRenderTarget(3);
  EXPECT_EQ(manager_->GetRenderTarget(3), nullptr);
  EXPECT_EQ(held->GetModel(), nullptr) << "reset before it left the map; alive while held";
  const size_t draws = world().fake()->DrawMark();
  // The window still carries index 3 and has to cope with the manager having no target there.
  window.Render();
  EXPECT_EQ(world().fake()->DrawMark(), draws);
  // Destroy on a manager that is already empty must work too.
  manager_->Destroy();
  EXPECT_EQ(manager_->GetCount(), 0u);
}

// ---- the modules from Python 2.7 ----

class RenderTargetScriptTest : public RenderTargetTest {
 protected:
  void SetUp() override {
    RenderTargetTest::SetUp();
    windows_ = std::make_unique<UI::CWindowManager>();
    // The scripts register windows with a handler object; an empty class is enough for these
    // tests.
    ASSERT_TRUE(Run("import renderTarget, wndMgr\nclass H(object):\n    pass\nhandler = H()\n"));
  }
  void TearDown() override {
    // Windows go before the target manager, because a window that owns a target resets it as it
    // dies.
    windows_.reset();
    RenderTargetTest::TearDown();
  }
  static bool Run(const std::string& code) { return ScriptWorld::Get().Run(code); }
  // repr() of the expression's value, "TypeError" when it raises one.
  static std::string Call(const std::string& expression) {
    // The script catches TypeError alone; any other exception makes Run fail and gives "<failed>",
    // which matches no expected answer.
    if (!Run("try:\n    r = repr(" + expression + ")\nexcept TypeError:\n    r = 'TypeError'\n"))
      return "<failed>";
    return ScriptWorld::Get().Eval("r");
  }
  std::unique_ptr<UI::CWindowManager> windows_;
};

TEST_F(RenderTargetScriptTest, FreeIndicesAndAbsentTargets) {
  // With 1 and 2 taken, the search from 1 has to step over both.
  ASSERT_TRUE(manager_->CreateRenderTarget(1, 8, 8));
  ASSERT_TRUE(manager_->CreateRenderTarget(2, 8, 8));
  struct Case {
    const char* call;
    const char* answer;
  };
  // GetFreeIndex takes a first index and an end that is not tried itself; with nothing free it
  // answers the first plus 20, so the empty ranges from 5 and 9 give 25 and 29. On an absent index
  // the setters do nothing and answer None, while wrong argument counts or types raise TypeError.
  const Case kCases[] = {
      {"renderTarget.GetFreeIndex(1, 4)", "3"},
      {"renderTarget.GetFreeIndex(5, 5)", "25"},
      {"renderTarget.GetFreeIndex(9, 2)", "29"},
      {"renderTarget.IsShow(99)", "0"},
      {"renderTarget.IsShow(1)", "1"},
      {"renderTarget.SetMotionIndex(99, 1)", "None"},
      {"renderTarget.SetArmor(99, 1)", "None"},
      {"renderTarget.SelectModel(99, 0)", "None"},
      {"renderTarget.GetFreeIndex(1)", "TypeError"},
      {"renderTarget.SelectModel('1', 0)", "TypeError"},
      {"renderTarget.SetModelV3Eye(1, 0.0, 1.0)", "TypeError"},
      {"renderTarget.IsShow()", "TypeError"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;
  ASSERT_TRUE(manager_->CreateRenderTarget(3, 8, 8));
  // Index 4 is still free, but the end is excluded: 1, 2 and 3 are taken, so the answer is 1 + 20
  // = 21.
  EXPECT_EQ(Call("renderTarget.GetFreeIndex(1, 4)"), "21") << "every index taken";
}

TEST_F(RenderTargetScriptTest, DressingNeedsAVisibleModelWhileSelectingDoesNot) {
  ASSERT_TRUE(manager_->CreateRenderTarget(1, 64, 64));
  std::shared_ptr<CRenderTarget> target = manager_->GetRenderTarget(1);
  ASSERT_TRUE(Run("renderTarget.SetVisibility(1, False)\nrenderTarget.SelectModel(1, 0)\n"));
  ASSERT_NE(target->GetModel(), nullptr) << "a hidden target still builds its model";
  // The shape before any dressing, compared while hidden and again once shown.
  const DWORD shape = target->GetModel()->GetShape();
  // On a hidden target the call answers None like a successful one, so the shape has to be checked
  // to see that nothing changed.
  EXPECT_EQ(Call("renderTarget.SetArmor(1, " + std::to_string(kArmorB) + ")"), "None");
  EXPECT_EQ(target->GetModel()->GetShape(), shape);
  EXPECT_EQ(Call("renderTarget.SetMotionIndex(1, 1)"), "None");
  EXPECT_EQ(Call("renderTarget.IsShow(1)"), "0");
  EXPECT_EQ(Call("renderTarget.SetHair(1, 5, True)"), "None");
  EXPECT_EQ(target->GetModel()->GetPartData(CActorInstance::PART_HAIR), 0u);

  ASSERT_TRUE(Run("renderTarget.SetVisibility(1, True)"));
  EXPECT_EQ(Call("renderTarget.SetArmor(1, " + std::to_string(kArmorB) + ")"), "None");
  // The same call as before; visibility is the one thing that differs.
  EXPECT_NE(target->GetModel()->GetShape(), shape);
  // The flag: the value is the hair part itself; without it, an item whose value 3 is the part.
  const struct {
    // The rows run in order on one model. Setting 5 in between makes sure that the next item
    // really changes the part, and the last two rows expect the 1 left by the row before them.
    std::string call;
    DWORD hair;
  } kHair[] = {
      {"renderTarget.SetHair(1, 5, True)", 5},
      {"renderTarget.SetHair(1, " + std::to_string(kArmorB) + ")", 2},
      {"renderTarget.SetHair(1, 5, True)", 5},
      {"renderTarget.SetHair(1, " + std::to_string(kArmorA) + ", False)", 1},
      {"renderTarget.SetHair(1, 424242)", 1},    // no such item: no change
      {"renderTarget.SetHair(1, 2, 'yes')", 1},  // a flag that is no flag counts as false: item 2 is absent
  };
  for (const auto& c : kHair) {
    EXPECT_EQ(Call(c.call), "None") << c.call;
    EXPECT_EQ(target->GetModel()->GetPartData(CActorInstance::PART_HAIR), c.hair) << c.call;
  }
  // An answer of 0 reports a motion that could not be set, unlike the None a hidden target gives.
  EXPECT_EQ(Call("renderTarget.SetMotionIndex(1, 4242)"), "0") << "a motion the race lacks";

  // Zoom: one step is the camera zoom speed (0.05 by default); ten steps in halve the distance.
  const float before = render_target_test::Distance(target->GetEye(), target->GetTarget());
  EXPECT_EQ(Call("renderTarget.Zoom(1, 0)"), "None");
  EXPECT_FLOAT_EQ(render_target_test::Distance(target->GetEye(), target->GetTarget()), before);
  // Negative steps go in: ten steps of 0.05 take 0.5 off the factor 1, so half the distance is
  // left.
  EXPECT_EQ(Call("renderTarget.Zoom(1, -10)"), "None");
  EXPECT_NEAR(render_target_test::Distance(target->GetEye(), target->GetTarget()), before / 2, 0.05f);

  EXPECT_EQ(Call("renderTarget.ResetModel(1)"), "None");
  EXPECT_EQ(target->GetModel(), nullptr);
}

TEST_F(RenderTargetScriptTest, TheWindowRowsBindATargetAtTheWindowsSize) {
  // The size is set before binding, as the target takes it over; b is an ordinary window for
  // comparison.
  ASSERT_TRUE(
      Run("w = wndMgr.RegisterRenderTarget(handler, 'UI')\n"
          "wndMgr.SetWindowSize(w, 120, 200)\n"
          "b = wndMgr.Register(handler, 'UI')\n"
          "wndMgr.SetWindowSize(b, 50, 50)\n"));
  // No error and no target: the call tells the kinds of window apart and ignores the wrong one.
  EXPECT_EQ(Call("wndMgr.SetRenderTarget(b, 6)"), "None");
  EXPECT_EQ(manager_->GetRenderTarget(6), nullptr) << "another kind of window is left alone";
  EXPECT_EQ(Call("wndMgr.SetRenderTarget(w, 6)"), "None");
  std::shared_ptr<CRenderTarget> target = manager_->GetRenderTarget(6);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->GetTexture().GetWidth(), 120u);
  EXPECT_EQ(target->GetTexture().GetHeight(), 200u);
  // A missing index is accepted with None and makes nothing; the count below shows that 6 is still
  // the only target.
  EXPECT_EQ(Call("wndMgr.SetRenderTarget(w)"), "None");
  EXPECT_EQ(Call("wndMgr.SetRenderTarget(w, 0)"), "None") << "index 0 makes nothing";
  EXPECT_EQ(manager_->GetCount(), 1u);

  // Remove while the window still draws that index: the window finds none and draws nothing.
  ASSERT_TRUE(Run("renderTarget.SelectModel(6, 0)\nrenderTarget.Remove(6)\nwndMgr.Show(w)\n"));
  // The target held here outlives its removal but has lost its model.
  EXPECT_EQ(target->GetModel(), nullptr);
  const size_t draws = world().fake()->DrawMark();
  // Draws through the window manager, so the shown window w is reached the way a real frame
  // reaches it.
  windows_->Render();
  EXPECT_EQ(world().fake()->DrawMark(), draws);
  EXPECT_EQ(Call("renderTarget.Destroy()"), "None");
  EXPECT_EQ(manager_->GetCount(), 0u);
}

}  // namespace nerim::test::characters
