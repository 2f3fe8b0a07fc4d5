// The material passes on the recording Direct3D 9 fake: what each pass sets on the device for its
// draw, and that every state it saved is back afterwards (the diffuse and specular pairs, with and
// without alpha blending, one- and two-sided), also across whole instance draws.
#include <array>
#include <set>
#include <tuple>

#include "GrannyMaterial.h"
#include "ModelFixture.h"

namespace nerim::test::models {
namespace {

// Set by the specular pass without saving: stage 1's arguments and operations (the operations go
// back to "disable", which is also their default) and the texture factor.
const std::set<std::pair<int, int>> kStage1Unsaved = {{1, D3DTSS_COLORARG1},
                                                      {1, D3DTSS_COLORARG2},
                                                      {1, D3DTSS_COLOROP},
                                                      {1, D3DTSS_ALPHAARG1},
                                                      {1, D3DTSS_ALPHAOP}};

// The fake device's state at one moment, indexed directly by the Direct3D enumerators: the stage
// states run up to 32 and the sampler states up to 13, hence the sizes 33 and 14.
struct Snapshot {
  std::array<DWORD, 256> render;
  std::array<std::array<DWORD, 33>, 8> stage;
  std::array<std::array<DWORD, 14>, 8> sampler;
  // Plain pointers without a reference, good for comparing identity only.
  std::array<IDirect3DBaseTexture9*, 8> textures;
};

// Gives each test an open scene, a sphere map in slot 1 and known starting states, and compares
// snapshots taken around a pass.
class MaterialStateTest : public FakeModelTest {
 protected:
  void SetUp() override {
    FakeModelTest::SetUp();
    // The lambda adds the sphere map's picture to the scene's textures, so that it can be found
    // when CreateSphereMap asks for it below.
    thing_ = Load("m/scene.gr2", SceneFile(), [] {
      Files files = SceneTextures("m/");
      files.emplace_back("m/sphere.png", SolidPng(0xFFFFFFFFu));
      return files;
    }());
    ASSERT_TRUE(thing_ && !thing_->IsEmpty());
    // Slot 1 is the index that the tests hand to their materials and that SphereTexture reads; the
    // three must agree.
    CGrannyMaterial::CreateSphereMap(1, "m/sphere.png");
    ASSERT_TRUE(State().BeginScene());
    // Values other than the defaults, so that a pass that forgets one shows.
    State().SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    State().SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    State().SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    State().SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    // The specular pass switches this to WRAP, so CLAMP makes a missing restore visible.
    State().SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  }
  void TearDown() override {
    State().EndScene();
    FakeModelTest::TearDown();
  }

  // Reads the fake device itself and copies the arrays by value: the reference follows later
  // changes, while a snapshot has to stay as it was.
  Snapshot Take() {
    const fake::DeviceState& d = DeviceState();
    return {d.renderStates, d.textureStageStates, d.samplerStates, d.textures};
  }

  // Every state that `during` changed from `before` is back in `after`, but the unsaved ones.
  void ExpectRestored(const Snapshot& before, const Snapshot& during, const Snapshot& after) {
    for (int rs = 0; rs < 256; ++rs) {
      // A state that the pass left alone is skipped, so the loop looks only at what was set for
      // the draw. The texture factor is set without being saved and can't be expected back.
      if (rs == D3DRS_TEXTUREFACTOR || during.render[rs] == before.render[rs]) continue;
      EXPECT_EQ(after.render[rs], before.render[rs]) << "render state " << rs;
    }
    for (int s = 0; s < 8; ++s) {
      for (int type = 0; type < 33; ++type) {
        if (during.stage[s][type] == before.stage[s][type] || kStage1Unsaved.count({s, type})) continue;
        EXPECT_EQ(after.stage[s][type], before.stage[s][type]) << "stage " << s << " state " << type;
      }
      for (int type = 0; type < 14; ++type) {
        if (during.sampler[s][type] == before.sampler[s][type]) continue;
        EXPECT_EQ(after.sampler[s][type], before.sampler[s][type]) << "sampler " << s << " state " << type;
      }
    }
    // The loop above leaves these two out, because they go to a fixed value and not to the earlier
    // one: stage 1 has to end up disabled after either pass.
    EXPECT_EQ(after.stage[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(after.stage[1][D3DTSS_ALPHAOP], static_cast<DWORD>(D3DTOP_DISABLE));
  }

  IDirect3DBaseTexture9* SphereTexture() {
    return CGrannyMaterial::ms_akSphereMapInstance[1].GetTexturePointer()->GetD3DTexture();
  }

  CGraphicThing* thing_ = nullptr;
};

// Takes a snapshot before the pass, one while it is applied and one after its restore. The middle
// one shows what a draw would see and also tells ExpectRestored which states to compare.
TEST_F(MaterialStateTest, EveryPassPutsBackWhatItSaved) {
  struct Case {
    const char* name;
    bool specular;
    bool blending;
    bool twoSided;
    // What the draw sees.
    bool sphereOnStage1;
    // The cull mode during the draw. SetUp chose CW, so NONE can only come from the two-sided
    // pass.
    DWORD cull;
  };
  // Blending decides which pass a specular material takes: off gives the sphere map on stage 1, on
  // gives the diffuse pass. Two-sidedness takes effect in the diffuse pass only, so the fourth row
  // keeps CW.
  const Case cases[] = {
      {"diffuse", false, false, false, false, D3DCULL_CW},
      {"diffuse two-sided", false, false, true, false, D3DCULL_NONE},
      {"specular", true, false, false, true, D3DCULL_CW},
      {"specular two-sided: not applied without blending", true, false, true, true, D3DCULL_CW},
      {"specular with blending: the diffuse pass", true, true, false, false, D3DCULL_CW},
      {"specular with blending, two-sided", true, true, true, false, D3DCULL_NONE},
  };
  g_fSpecularColor = D3DXCOLOR(1.0f, 0.5f, 0.0f, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The red material, made two-sided or not by the extended data of a file of its own.
    gr2::File file = SceneFile();
    if (c.twoSided) {
      file.materials[1].extendedLayout = gr2::AddLayout(file, {{{19, "Two-sided"}}});
      file.materials[1].extended = {{"Two-sided", {1}}};
    }
    // The row's index goes into the name, m/case0.gr2 to m/case5.gr2, so that no row gets a file
    // loaded for an earlier one.
    CGraphicThing* thing = Load("m/case" + std::to_string(&c - cases) + ".gr2", file);
    ASSERT_TRUE(thing && !thing->IsEmpty());
    // A reference into the loaded model's own palette, so the specular settings below change that
    // material and not a copy.
    CGrannyMaterial& material = thing->GetModelPointer(0)->GetMaterialPalette().GetMaterialRef(0);
    // Fatal, because with the wrong kind of material the rest of the row would check something
    // else.
    ASSERT_EQ(material.IsTwoSided(), c.twoSided);
    // The power becomes the alpha of the texture factor: 0.5 * 255 rounds to 128, or 0x80. With
    // the colour (1, 0.5, 0) set above, that gives 0x80FF8000.
    material.SetSpecularInfo(c.specular, 0.5f, 1);
    // Has to come before ApplyRenderState, which picks its pass by this state, and before the
    // first snapshot, so that it counts as the starting point.
    State().SetRenderState(D3DRS_ALPHABLENDENABLE, c.blending ? TRUE : FALSE);

    const Snapshot before = Take();
    material.ApplyRenderState();
    const Snapshot during = Take();
    material.RestoreRenderState();
    const Snapshot after = Take();

    EXPECT_EQ(during.textures[0], material.GetD3DTexture(0));
    EXPECT_EQ(during.render[D3DRS_CULLMODE], c.cull);
    if (c.sphereOnStage1) {
      EXPECT_EQ(during.textures[1], SphereTexture());
      EXPECT_EQ(during.stage[1][D3DTSS_TEXCOORDINDEX],
                static_cast<DWORD>(D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR));
      EXPECT_EQ(during.stage[1][D3DTSS_TEXTURETRANSFORMFLAGS], static_cast<DWORD>(D3DTTFF_COUNT2));
      EXPECT_EQ(during.stage[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_MODULATEALPHA_ADDCOLOR));
      EXPECT_EQ(during.sampler[1][D3DSAMP_ADDRESSU], static_cast<DWORD>(D3DTADDRESS_WRAP));
      EXPECT_EQ(during.stage[0][D3DTSS_ALPHAARG2], static_cast<DWORD>(D3DTA_TFACTOR));
      // Alpha: the power; red, green, blue: the specular colour.
      EXPECT_EQ(during.render[D3DRS_TEXTUREFACTOR], 0x80FF8000u);
    } else {
      EXPECT_EQ(during.stage[1][D3DTSS_TEXCOORDINDEX], 1u) << "stage 1 is left alone";
      // SELECTARG1 is the value from SetUp, so the diffuse pass has not touched stage 0's colour
      // operation either.
      EXPECT_EQ(during.stage[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_SELECTARG1));
    }
    ExpectRestored(before, during, after);
  }
  // The colour is a global and outlives the fixture, so it is cleared for the tests that follow.
  g_fSpecularColor = D3DXCOLOR(0, 0, 0, 0);
  State().SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

// The same promise over complete instance draws, where several materials are applied and restored
// one after another.
TEST_F(MaterialStateTest, WholeDrawsOfSpecularTwoSidedMaterialsLeaveTheStatesAsTheyFoundThem) {
  gr2::File file = SceneFile();
  file.materials[3].extendedLayout = gr2::AddLayout(file, {{{19, "Two-sided"}}});
  file.materials[3].extended = {{"Two-sided", {1}}};  // green
  CGraphicThing* thing = Load("m/shiny.gr2", file, SceneTextures("m/"));
  ASSERT_TRUE(thing && !thing->IsEmpty());
  CGrannyModelInstance* instance = Instance(thing);
  SMaterialData data;
  data.isSpecularEnable = 1;
  data.fSpecularPower = 0.75f;
  data.bSphereMapIndex = 1;
  instance->SetMaterialData(nullptr, data);
  D3DXMATRIX world;
  D3DXMatrixIdentity(&world);
  instance->Deform(&world);

  // Without blending the specular pass runs, with it the diffuse one, so both kinds of restore are
  // covered.
  for (BOOL blending : {FALSE, TRUE}) {
    SCOPED_TRACE(blending);
    State().SetRenderState(D3DRS_ALPHABLENDENABLE, blending);
    const Snapshot before = Take();
    const size_t draws = fake_.DrawMark();
    instance->RenderWithOneTexture();
    instance->BlendRenderWithOneTexture();
    // Makes sure that the comparison means something: had nothing been drawn, unchanged states
    // would prove nothing.
    EXPECT_EQ(fake_.DrawMark() - draws, 3u) << "left, right and the glass";
    const Snapshot after = Take();
    // There is no snapshot from the middle of the draws, so every state is compared here, changed
    // or not, apart from those set without saving.
    for (int rs = 0; rs < 256; ++rs) {
      if (rs == D3DRS_TEXTUREFACTOR) continue;
      EXPECT_EQ(after.render[rs], before.render[rs]) << "render state " << rs;
    }
    for (int s = 0; s < 8; ++s) {
      for (int type = 0; type < 33; ++type) {
        if (kStage1Unsaved.count({s, type})) continue;
        EXPECT_EQ(after.stage[s][type], before.stage[s][type]) << "stage " << s << " state " << type;
      }
      for (int type = 0; type < 14; ++type)
        EXPECT_EQ(after.sampler[s][type], before.sampler[s][type]) << "sampler " << s << " state " << type;
    }
  }
  State().SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}

}  // namespace
}  // namespace nerim::test::models
