// The render modes read back from the Direct3D emulation over headless Mesa: a body seen from above over
// a known background, drawn opaque, half and wholly faded, with a colour added or multiplied in, at the
// end of a fade to nothing, and lit under a material colour.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ActorDoubles.h"
#include "ActorWorld.h"
#include "GrannyLODController.h"
#include "GraphicsFixture.h"
#include "Screen.h"
#include "StateManager.h"
#include "writers/ActorBodyWriters.h"

namespace nerim::test::actor_render_gl_test {

// Two world units to a pixel on both axes (160 / 80 and 120 / 60), so the picture isn't stretched.
// Change the window and the half extents together.
constexpr int kWidth = 80;
constexpr int kHeight = 60;
// World x and y from -80 to 80 and -60 to 60 fill the window: the body's 40 units are 20 pixels.
constexpr float kHalfWidth = 80.0f;
constexpr float kHalfHeight = 60.0f;
// The background: (0, 128, 255).
constexpr float kBackground[3] = {0.0f, 128.0f / 255.0f, 1.0f};

struct Rgb {
  int r, g, b;
};

// The engine work of the set-up, the draws and the teardown runs inside Game(), and the tests
// compare colours outside it. Each test gets a fresh world, driver and actor, so a mode or colour
// set in one doesn't reach the next.
class ActorRenderGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kWidth, kHeight), CGraphicDevice::CREATE_OK);
    Game([this] {
      world_ = std::make_unique<ActorWorld>();
      const ActorRace race = MakeActorRace("d:/tolv work/actor/hero/");
      for (const auto& [name, bytes] : race.files)
        world_->Write(name, std::string(bytes.begin(), bytes.end()));
      // The race files must be written before this registers them as race 0, the number SetRace
      // takes below. A failed ASSERT here leaves only the lambda, but the fatal failure still
      // keeps the test body from running.
      ASSERT_TRUE(RegisterActorRaceFiles(world_->races(), 0, race));
      driver_ = std::make_unique<ActorFrameDriver>();
      // No hair: the top of the body shows in the middle.
      actor_ = std::make_unique<CActorInstance>();
      ASSERT_TRUE(actor_->SetRace(0));
      actor_->SetShape(0);
      actor_->SetLoopMotion(MOTION_WAIT);
      driver_->Add(actor_.get());
      driver_->Frame();
    });
  }
  void TearDown() override {
    Game([this] {
      // The actor goes first, while the driver and the world it was set up with still exist. The
      // shared deform buffer goes last, when no actor is left to draw.
      actor_.reset();
      driver_.reset();
      world_.reset();
      GrannyDestroySharedDeformBuffer();
    });
    GraphicsDeviceTest::TearDown();
  }

  // The pixel over the body's middle, drawn from above with depth testing, lighting as asked.
  Rgb DrawMiddle(bool lit = false) {
    CStateManager& state = CStateManager::Instance();
    D3DXMATRIX view, projection;
    D3DXMatrixIdentity(&view);
    // With an identity view this right-handed projection looks down -z. Depth is 0.5 - z / 2000,
    // so z = 1000 gives 0 and z = -1000 gives 1: the higher surface is nearer and wins the depth
    // test.
    D3DXMatrixOrthoOffCenterRH(&projection, -kHalfWidth, kHalfWidth, -kHalfHeight, kHalfHeight, -1000, 1000);
    EXPECT_TRUE(CScreen::Begin());
    state.SetTransform(D3DTS_VIEW, &view);
    state.SetTransform(D3DTS_PROJECTION, &projection);
    state.SetRenderState(D3DRS_ZENABLE, TRUE);
    state.SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    state.SetRenderState(D3DRS_LIGHTING, lit);
    // Without ambient light, a lit draw gets its brightness from the one directional light alone.
    state.SetRenderState(D3DRS_AMBIENT, 0);
    D3DMATERIAL9 material{};
    material.Diffuse = {1, 1, 1, 1};
    state.SetMaterial(&material);
    if (lit) {
      // Straight down, white.
      D3DLIGHT9 light{};
      light.Type = D3DLIGHT_DIRECTIONAL;
      light.Diffuse = {1, 1, 1, 1};
      // A face turned straight up meets this light head on and gets the full diffuse colour, so a
      // lit body under a white material can be compared with the plain skin colour.
      light.Direction = {0, 0, -1};
      state.SetLight(0, &light);
      CGraphicBase::ms_lpd3dDevice->LightEnable(0, TRUE);
    }
    CScreen::SetClearColor(kBackground[0], kBackground[1], kBackground[2], 1);
    CScreen::Clear();
    actor_->Render();
    CScreen::End();
    CScreen::Show(hwnd_);
    const std::vector<uint8_t> pixels = ReadBack();
    const Bgra p = At(pixels, kWidth / 2, kHeight / 2);
    return {p.r, p.g, p.b};
  }

  std::unique_ptr<ActorWorld> world_;
  std::unique_ptr<ActorFrameDriver> driver_;
  std::unique_ptr<CActorInstance> actor_;
};

constexpr Rgb kSkin = {(kActorBodySkinColour >> 16) & 0xFF, (kActorBodySkinColour >> 8) & 0xFF,
                       kActorBodySkinColour & 0xFF};
// kBackground in bytes; the two must change together.
constexpr Rgb kGround = {0, 128, 255};

void ExpectNear(const Rgb& got, const Rgb& expected, int tolerance = 6) {
  EXPECT_NEAR(got.r, expected.r, tolerance);
  EXPECT_NEAR(got.g, expected.g, tolerance);
  EXPECT_NEAR(got.b, expected.b, tolerance);
}

TEST_F(ActorRenderGLTest, RenderModesOverAKnownBackground) {
  const struct {
    const char* name;
    std::function<void(CActorInstance&)> set;
    Rgb expected;
  } kCases[] = {
      {"opaque", [](CActorInstance& a) { a.RestoreRenderMode(); }, kSkin},
      {"half faded",
       [](CActorInstance& a) {
         a.SetBlendRenderMode();
         a.SetAlphaValue(0.5f);
       },
       {(kSkin.r + kGround.r) / 2, (kSkin.g + kGround.g) / 2, (kSkin.b + kGround.b) / 2}},
      {"faded out: nothing",
       [](CActorInstance& a) {
         a.SetBlendRenderMode();
         a.SetAlphaValue(0.0f);
       },
       kGround},
      {"a colour added",
       [](CActorInstance& a) {
         // Adds 0.2 x 255 = 51 to red and 0.4 x 255 = 102 to green. The expected sums aren't
         // clamped, so the skin colour has to leave that much room below 255.
         a.SetAddColor(D3DXCOLOR(0.2f, 0.4f, 0.0f, 1.0f));
         a.SetAddRenderMode();
       },
       {kSkin.r + 51, kSkin.g + 102, kSkin.b}},
      {"a colour multiplied in",
       [](CActorInstance& a) {
         a.SetAddColor(D3DXCOLOR(0.5f, 1.0f, 0.25f, 1.0f));
         a.SetModulateRenderMode();
       },
       {kSkin.r / 2, kSkin.g, kSkin.b / 4}},
  };
  // The cases run in order on one actor, and no later entry sets the alpha again after "faded out"
  // makes it 0.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Rgb got{};
    Game([&] {
      c.set(*actor_);
      got = DrawMiddle();
    });
    ExpectNear(got, c.expected);
  }
}

TEST_F(ActorRenderGLTest, AFadeToNothingEndsBlendedAtZero) {
  Rgb halfway{}, end{};
  Game([&] {
    actor_->SetAlphaValue(1.0f);
    actor_->BlendAlphaValue(0.0f, 1.0f);
    driver_->RunFor(0.5f);
    halfway = DrawMiddle();
    // 1.1 s in all, past the end of the one-second fade.
    driver_->RunFor(0.6f);
    end = DrawMiddle();
    EXPECT_EQ(actor_->GetRenderMode(), CActorInstance::RENDER_MODE_BLEND);
    EXPECT_EQ(actor_->GetAlphaValue(), 0.0f);
  });
  // The fade advances in whole frames, so its alpha may be slightly off 0.5 here. A 0.017 s frame
  // is worth up to about 4 colour levels, hence the wider tolerance.
  ExpectNear(halfway, {(kSkin.r + kGround.r) / 2, (kSkin.g + kGround.g) / 2, (kSkin.b + kGround.b) / 2}, 12);
  ExpectNear(end, kGround);
}

TEST_F(ActorRenderGLTest, TheMaterialColourTintsTheLitBody) {
  Rgb white{}, green{};
  Game([&] {
    // White is drawn first because the material colour set next stays on the actor.
    white = DrawMiddle(true);
    actor_->SetMaterialColor(0x0000FF00u);
    green = DrawMiddle(true);
  });
  ExpectNear(white, kSkin);
  // The material colour multiplies the skin: green passes whole, red and blue drop to 0.
  ExpectNear(green, {0, kSkin.g, 0});
}

}  // namespace nerim::test::actor_render_gl_test
