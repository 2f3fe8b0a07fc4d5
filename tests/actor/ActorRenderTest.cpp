// The actor's drawing on the recording Direct3D 9 fake: each render mode leaves every state it saved as
// it found it (culling included) and the material white, draws or not, and sets the stages it names;
// the colour bytes, the material and add colours, the alpha fade's end; the direction lines; the
// shadow along the mount chain; the debug shapes; the specular skins.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "ActorScene.h"
#include "ActorTestHelpers.h"
#include "CameraManager.h"
#include "GrannyLODController.h"
#include "GrannyMaterialPalette.h"
#include "GrannyModelInstance.h"
#include "StateManager.h"

namespace nerim::test::actor_render_test {

using A = CActorInstance;

const D3DRENDERSTATETYPE kSavedStates[] = {D3DRS_CULLMODE,  D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,
                                           D3DRS_DESTBLEND, D3DRS_ALPHATESTENABLE,  D3DRS_ALPHAREF,
                                           D3DRS_ALPHAFUNC, D3DRS_ZENABLE,          D3DRS_LIGHTING};

class ActorRenderTest : public ActorSceneTest {
 protected:
  void SetUp() override {
    ActorSceneTest::SetUp();
    AddRace(kHero);
    AddRace(kMonster);
    CStateManager& state = CStateManager::Instance();
    // States unlike any the drawing sets, to see them come back.
    state.SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    state.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    state.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    state.SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    state.SetRenderState(D3DRS_ALPHAREF, 77);
    state.SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
    state.SetRenderState(D3DRS_ZENABLE, TRUE);
    state.SetRenderState(D3DRS_LIGHTING, TRUE);
  }

  std::array<DWORD, std::size(kSavedStates)> DeviceStates() const {
    std::array<DWORD, std::size(kSavedStates)> values{};
    for (size_t i = 0; i < values.size(); ++i)
      values[i] = fake_.device()->state().renderStates[kSavedStates[i]];
    return values;
  }
  size_t Draws(size_t mark) const { return fake_.draws().size() - mark; }
  // The draws of a render, and the states after it.
  size_t Render(CActorInstance& actor) {
    CStateManager::Instance().BeginScene();
    const size_t mark = fake_.draws().size();
    actor.Render();
    const size_t draws = Draws(mark);
    CStateManager::Instance().EndScene();
    return draws;
  }
};

TEST_F(ActorRenderTest, EveryModeLeavesTheStatesItSavedAndTheMaterialWhite) {
  ActorProbe* actor = NewActor(kHero);
  driver_->Frame();
  const struct {
    const char* name;
    int mode;
    float alpha;
    bool draws;
    DWORD textureFactor;  // 0: not looked at
    DWORD stage1;         // the second stage's colour operation during the draw (set, left disabled after)
  } kCases[] = {
      {"opaque", A::RENDER_MODE_DIFFUSE, 0.0f, true, 0, D3DTOP_DISABLE},
      {"blended at full alpha draws opaque", A::RENDER_MODE_BLEND, 1.0f, true, 0, D3DTOP_DISABLE},
      {"blended at half", A::RENDER_MODE_BLEND, 0.5f, true, 0x80FFFFFFu, D3DTOP_DISABLE},
      {"blended at a quarter", A::RENDER_MODE_BLEND, 0.25f, true, 0x40FFFFFFu, D3DTOP_DISABLE},
      {"faded out", A::RENDER_MODE_BLEND, 0.0f, false, 0, D3DTOP_DISABLE},
      {"an added colour", A::RENDER_MODE_ADD, 1.0f, true, 0xFF336600u, D3DTOP_ADD},
      {"a multiplied colour", A::RENDER_MODE_MODULATE, 1.0f, true, 0xFF336600u, D3DTOP_MODULATE},
  };
  actor->SetAddColor(D3DXCOLOR(0.2f, 0.4f, 0.0f, 0.5f));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    actor->SetAlphaValue(c.alpha);
    if (c.mode == A::RENDER_MODE_DIFFUSE) actor->RestoreRenderMode();
    if (c.mode == A::RENDER_MODE_BLEND) actor->SetBlendRenderMode();
    if (c.mode == A::RENDER_MODE_ADD) actor->SetAddRenderMode();
    if (c.mode == A::RENDER_MODE_MODULATE) actor->SetModulateRenderMode();
    ASSERT_EQ(actor->GetRenderMode(), c.mode);
    const auto before = DeviceStates();
    const size_t mark = fake_.Mark();
    EXPECT_EQ(Render(*actor) > 0, c.draws);
    EXPECT_EQ(DeviceStates(), before);
    for (size_t i = 0; i < before.size(); ++i)
      EXPECT_EQ(CStateManager::Instance().GetRenderState(kSavedStates[i]), before[i]) << kSavedStates[i];
    const D3DMATERIAL9& material = fake_.device()->state().material;
    EXPECT_EQ(material.Diffuse.r, 1.0f);
    EXPECT_EQ(material.Diffuse.g, 1.0f);
    EXPECT_EQ(material.Diffuse.b, 1.0f);
    EXPECT_EQ(material.Diffuse.a, 1.0f);
    // Culling was off for the draw.
    if (c.draws) {
      const std::vector<std::string> culls = fake_.Since(mark, {"SetRenderState"});
      EXPECT_NE(std::find(culls.begin(), culls.end(), "SetRenderState(22,1)"), culls.end());
    }
    if (c.textureFactor)
      EXPECT_EQ(fake_.device()->state().renderStates[D3DRS_TEXTUREFACTOR], c.textureFactor);
    if (c.draws) {
      const std::vector<std::string> stages = fake_.Since(mark, {"SetTextureStageState"});
      const std::string op = "SetTextureStageState(1,1," + std::to_string(c.stage1) + ")";
      EXPECT_TRUE(c.stage1 == D3DTOP_DISABLE || std::find(stages.begin(), stages.end(), op) != stages.end())
          << op;
    }
    EXPECT_EQ(fake_.device()->state().textureStageStates[1][D3DTSS_COLOROP], D3DTOP_DISABLE);
  }
}

TEST_F(ActorRenderTest, ColoursAndTheFadesEnd) {
  ActorProbe* actor = NewActor(kHero);
  // The material colour keeps its alpha.
  actor->SetMaterialColor(0x00FF0000u);
  EXPECT_EQ(actor->GetMaterialColor(), 0xFFFF0000u);
  actor->m_dwMtrlColor = 0x80FFFFFFu;
  actor->SetMaterialColor(0x00FF0000u);
  EXPECT_EQ(actor->GetMaterialColor(), 0x80FF0000u);
  // The added colour keeps only red, green and blue.
  actor->SetAddColor(D3DXCOLOR(0.25f, 0.5f, 1.5f, 0.0f));
  EXPECT_EQ(actor->GetAddColor(), D3DXCOLOR(0.25f, 0.5f, 1.5f, 1.0f));
  // Colour bytes: clamped, rounded.
  const struct {
    float alpha;
    DWORD factor;
  } kBytes[] = {{0.5f, 0x80FFFFFFu}, {0.001f, 0x00FFFFFFu}, {0.999f, 0xFFFFFFFFu}, {0.998f, 0xFEFFFFFFu}};
  driver_->Frame();
  actor->SetBlendRenderMode();
  for (const auto& c : kBytes) {
    SCOPED_TRACE(c.alpha);
    actor->SetAlphaValue(c.alpha);
    Render(*actor);
    EXPECT_EQ(fake_.device()->state().renderStates[D3DRS_TEXTUREFACTOR], c.factor);
  }

  // BlendAlphaValue(0, 1) from 1: blended on the way, and at the end still blended, at 0, drawing nothing.
  actor->RestoreRenderMode();
  actor->SetAlphaValue(1.0f);
  actor->BlendAlphaValue(0.0f, 1.0f);
  driver_->RunFor(0.5f);
  EXPECT_EQ(actor->GetRenderMode(), A::RENDER_MODE_BLEND);
  EXPECT_NEAR(actor->GetAlphaValue(), 0.5f, 0.05f);
  EXPECT_GT(Render(*actor), 0u);
  driver_->RunFor(0.6f);
  EXPECT_EQ(actor->GetRenderMode(), A::RENDER_MODE_BLEND);
  EXPECT_EQ(actor->GetAlphaValue(), 0.0f);
  EXPECT_EQ(Render(*actor), 0u);
  // Fading back in ends in the mode it started from; the added mode set meanwhile is kept for the end.
  actor->BlendAlphaValue(1.0f, 0.2f);
  actor->SetAddRenderMode();
  driver_->RunFor(0.3f);
  EXPECT_EQ(actor->GetRenderMode(), A::RENDER_MODE_ADD);
  EXPECT_EQ(actor->GetAlphaValue(), 1.0f);
}

TEST_F(ActorRenderTest, TheMaterialColourIsTheDrawsDiffuse) {
  ActorProbe* actor = NewActor(kHero);
  driver_->Frame();
  actor->m_dwMtrlColor = 0x80FFFFFFu;
  actor->SetMaterialColor(0x00FF4000u);
  // The render sets the material twice, the colour before its draws and white after: with the second
  // refused, the device keeps the first.
  fake_.Fail("SetMaterial", E_FAIL, nerim::test::d3d9fake::Times::Once, 1);
  const size_t mark = fake_.Mark();
  EXPECT_GT(Render(*actor), 0u);
  fake_.ClearFailures();
  EXPECT_EQ(fake_.Since(mark, {"SetMaterial"}).size(), 2u);
  const D3DMATERIAL9& seen = fake_.device()->state().material;
  EXPECT_FLOAT_EQ(seen.Diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(seen.Diffuse.g, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(seen.Diffuse.b, 0.0f);
  EXPECT_FLOAT_EQ(seen.Diffuse.a, 128.0f / 255.0f);
}

TEST_F(ActorRenderTest, DirectionLines) {
  ActorProbe* actor = NewActor(kHero);
  actor->SetPixelPosition(D3DXVECTOR3(100, -200, 0));
  actor->SetRotation(90);
  actor->SetAdvancingRotation(0);
  driver_->Frame();
  A::ShowDirectionLine(true);
  ASSERT_TRUE(A::IsDirLine());
  const size_t mark = fake_.draws().size();
  const auto before = DeviceStates();
  CStateManager::Instance().BeginScene();
  actor->Render();
  CStateManager::Instance().EndScene();
  A::ShowDirectionLine(false);
  EXPECT_EQ(DeviceStates(), before);
  std::vector<nerim::test::d3d9fake::Draw> lines;
  for (size_t i = mark; i < fake_.draws().size(); ++i)
    if (fake_.draws()[i].type == D3DPT_LINELIST) lines.push_back(fake_.draws()[i]);
  ASSERT_EQ(lines.size(), 2u);
  // Position, colour, texture coordinates: the advancing direction (0) yellow, the facing (90) cyan.
  const struct {
    D3DXVECTOR3 end;
    DWORD colour;
  } kLines[] = {{D3DXVECTOR3(100, -400, 0), 0xFFFFFF00u}, {D3DXVECTOR3(300, -200, 0), 0xFF00FFFFu}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(lines[i].stride, 24u);
    ASSERT_GE(lines[i].vertices.size(), 48u);
    float start[3], end[3];
    DWORD colour = 0;
    std::memcpy(start, lines[i].vertices.data(), sizeof start);
    std::memcpy(&colour, lines[i].vertices.data() + 12, sizeof colour);
    std::memcpy(end, lines[i].vertices.data() + 24, sizeof end);
    EXPECT_NEAR(start[0], 100.0f, 1e-3f);
    EXPECT_NEAR(start[1], -200.0f, 1e-3f);
    EXPECT_NEAR(end[0], kLines[i].end.x, 1e-3f);
    EXPECT_NEAR(end[1], kLines[i].end.y, 1e-3f);
    EXPECT_EQ(colour, kLines[i].colour);
  }
}

TEST_F(ActorRenderTest, AHorseFadingBelowHalfCastsNoShadowWhileItsRiderDoes) {
  ActorProbe* rider = NewActor(kHero);
  ActorProbe* horse = NewActor(kMonster, A::TYPE_HORSE, false);
  rider->MountHorse(horse);
  driver_->Frame();
  auto shadowDraws = [&] {
    CStateManager::Instance().BeginScene();
    const size_t mark = fake_.draws().size();
    rider->RenderToShadowMap();
    const size_t draws = fake_.draws().size() - mark;
    CStateManager::Instance().EndScene();
    return draws;
  };
  // What each casts alone.
  CStateManager::Instance().BeginScene();
  size_t mark = fake_.draws().size();
  static_cast<CGraphicObjectInstance*>(rider)->RenderToShadowMap();
  const size_t riderAlone = fake_.draws().size() - mark;
  mark = fake_.draws().size();
  horse->RenderToShadowMap();
  const size_t horseAlone = fake_.draws().size() - mark;
  CStateManager::Instance().EndScene();
  ASSERT_GT(riderAlone, 0u);
  ASSERT_GT(horseAlone, 0u);
  const struct {
    const char* name;
    float riderAlpha, horseAlpha;
    bool rider, horse;
  } kCases[] = {
      {"both shown", 1.0f, 1.0f, true, true},
      {"the horse at half", 1.0f, 0.5f, true, true},
      {"the horse fading below half", 1.0f, 0.49f, true, false},
      {"the rider fading below half: neither", 0.4f, 1.0f, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    rider->SetBlendRenderMode();
    rider->SetAlphaValue(c.riderAlpha);
    horse->SetBlendRenderMode();
    horse->SetAlphaValue(c.horseAlpha);
    EXPECT_EQ(shadowDraws(), (c.rider ? riderAlone : 0) + (c.horse ? horseAlone : 0));
  }
  rider->MountHorse(nullptr);
}

TEST_F(ActorRenderTest, CollisionShapesAreDrawnAndTheStatesComeBack) {
  ActorProbe* actor = NewActor(kHero);
  driver_->Frame();
  const auto before = DeviceStates();
  const size_t mark = fake_.draws().size();
  CStateManager::Instance().BeginScene();
  actor->RenderCollisionData();
  CStateManager::Instance().EndScene();
  EXPECT_EQ(DeviceStates(), before);
  // The bounding sphere, one defending and one body sphere: a circle of 50 segments each.
  EXPECT_EQ(fake_.draws().size() - mark, 150u);
}

TEST_F(ActorRenderTest, SpecularSkins) {
  ActorProbe* actor = NewActor(kHero);
  const CGrannyMaterialPalette& body =
      actor->GetLODControllerPointer(A::PART_MAIN)->GetModelInstance()->GetMaterialPalette();
  const CGrannyMaterialPalette& hair =
      actor->GetLODControllerPointer(A::PART_HAIR)->GetModelInstance()->GetMaterialPalette();
  ASSERT_FALSE(body.GetMaterialRef(0).IsSpecularEnabled());
  // The shape's first skin, named with '\\' for '/', on the part.
  actor->SetSpecularInfo(TRUE, A::PART_MAIN, 0.7f);
  EXPECT_TRUE(body.GetMaterialRef(0).IsSpecularEnabled());
  EXPECT_FLOAT_EQ(body.GetMaterialRef(0).GetSpecularPower(), 0.7f);
  // The hair has none of the shape's skins; forced, all its materials.
  actor->SetSpecularInfo(TRUE, A::PART_HAIR, 0.7f);
  EXPECT_FALSE(hair.GetMaterialRef(0).IsSpecularEnabled());
  actor->SetSpecularInfoForce(TRUE, A::PART_HAIR, 0.2f);
  EXPECT_TRUE(hair.GetMaterialRef(0).IsSpecularEnabled());
  EXPECT_FLOAT_EQ(hair.GetMaterialRef(0).GetSpecularPower(), 0.2f);
  actor->SetSpecularInfo(FALSE, A::PART_MAIN, 0.0f);
  EXPECT_FALSE(body.GetMaterialRef(0).IsSpecularEnabled());
  // Without a race: nothing to name.
  CActorInstance raceless;
  raceless.SetSpecularInfo(TRUE, A::PART_MAIN, 0.9f);
}

}  // namespace nerim::test::actor_render_test
