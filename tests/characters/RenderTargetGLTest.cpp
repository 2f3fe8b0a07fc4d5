// Character previews on the Direct3D emulation over Mesa, read back: a 128 x 256 render-target
// window showing the fixture's player race over a background picture, the window's insets cutting
// quad and texture alike, the textures made again after a device loss, and a target made in the
// middle of a frame leaving that frame's picture alone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CameraManager.h"
#include "CharacterTestBase.h"
#include "GameSwitches.h"
#include "GrannyLODController.h"
#include "GraphicsFixture.h"
#include "PythonGraphic.h"
#include "RenderTargetManager.h"
#include "Screen.h"
#include "StateManager.h"
#include "UiRenderTarget.h"
#include "writers/ImageWriters.h"

namespace nerim::test::characters {

namespace render_target_gl_test {

// The window covers x from 100 to 228 and y from 20 to 276, which leaves screen to its left and 24
// rows below it for the checks outside.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 300;
constexpr int kLeft = 100;
constexpr int kTop = 20;
constexpr int kWidth = 128;
constexpr int kHeight = 256;
constexpr int kIndex = 3;
constexpr const char* kBackground = "d:/tolv work/ui/preview/background.png";
// ARGB: red and blue 160, green 0, so it cannot be taken for the black of the cleared screen.
constexpr uint32_t kBackgroundColour = 0xFFA000A0u;

}  // namespace render_target_gl_test

// Device work runs in lambdas given to Game. An ASSERT in such a lambda leaves just the lambda, so
// results travel out in locals that the test body checks afterwards.
class RenderTargetGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    using namespace render_target_gl_test;
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kScreenWidth, kScreenHeight), CGraphicDevice::CREATE_OK);
    Game([this] {
      using namespace render_target_gl_test;
      CharacterWorld::Options options;
      // The world must use the device opened above and not the recording fake, or there would be
      // no pixels to read back.
      options.fakeDevice = false;
      world_ = std::make_unique<CharacterWorld>(options);
      // A global switch; TearDown sets it back to 0 so that it does not leak into other tests.
      HAIR_COLOR_ENABLE = 1;
      world_->Write(kBackground, WritePng(SolidImage(16, 16, kBackgroundColour)));
      graphic_ = std::make_unique<CPythonGraphic>();
      manager_ = std::make_unique<CRenderTargetManager>();
      window_ = std::make_unique<UI::CUiRenderTarget>(nullptr);
      // The size has to be set before Preview binds the window, because the target is made at the
      // window's size at that moment.
      window_->SetSize(kWidth, kHeight);
      window_->SetPosition(kLeft, kTop);
      window_->Show();
    });
  }
  void TearDown() override {
    Game([this] {
      // Taken down in the reverse order of creation: a dying window resets the preview it owns, so
      // the target manager must outlive it, and the models must go before their world.
      window_.reset();
      manager_.reset();
      graphic_.reset();
      world_.reset();
      HAIR_COLOR_ENABLE = 0;
      GrannyDestroySharedDeformBuffer();
    });
    GraphicsDeviceTest::TearDown();
  }

  // Frames until a new model has faded in; the last picture.
  std::vector<uint8_t> Settle() {
    std::vector<uint8_t> picture;
    // 40 frames of 17 ms give the fade 680 ms; each picture replaces the one before.
    for (int i = 0; i < 40; ++i) picture = Frame();
    return picture;
  }

  // The window binds its target and the preview shows the player race over the background.
  std::shared_ptr<CRenderTarget> Preview() {
    using namespace render_target_gl_test;
    // Binding makes the target when the index is still free. The checks here are EXPECT because a
    // function that returns a value cannot use ASSERT; callers test the returned pointer instead.
    EXPECT_TRUE(window_->SetRenderTarget(kIndex));
    std::shared_ptr<CRenderTarget> target = manager_->GetRenderTarget(kIndex);
    if (!target) return nullptr;
    target->SelectModel(0, false);
    EXPECT_NE(target->GetModel(), nullptr);
    EXPECT_TRUE(target->CreateBackground(kBackground, kScreenWidth, kScreenHeight));
    return target;
  }

  // One frame in the application's order: the models turn, then between Begin and End the
  // backgrounds, the deforms, the models, and the interface pass drawing the window.
  std::vector<uint8_t> Frame(uint32_t ms = 17) {
    world_->Advance(ms);
    // Turning comes before deforming and drawing, so the picture shows the rotation that belongs
    // to this frame's time.
    manager_->UpdateModels();
    EXPECT_TRUE(CScreen::Begin());
    CScreen::SetClearColor(0, 0, 0, 1);
    CScreen::Clear();
    // Backgrounds go into the targets first, and the models are then drawn over them.
    manager_->RenderBackgrounds();
    graphic_->SetGameRenderState();
    CStateManager& state = CStateManager::Instance();
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
    state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    state.SetRenderState(D3DRS_ZENABLE, TRUE);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    manager_->DeformModels();
    manager_->RenderModels();
    graphic_->SetInterfaceRenderState();
    // Without the depth test, nothing the model passes left in the depth buffer can reject the
    // window's quad.
    state.SetRenderState(D3DRS_ZENABLE, FALSE);
    window_->Render();
    CScreen::End();
    CScreen::Show(hwnd_);
    return ReadBack();
  }

  // Within 12 of the colour on each channel.
  static bool Near(const Bgra& got, uint32_t argb) {
    // Masks the low byte, so callers shift the wanted channel down: 0xFFA000A0 >> 16 gives 0xA0 =
    // 160, which accepts 148 to 172. Alpha is not compared.
    const auto close = [](int a, uint32_t b) { return std::abs(a - int(b & 0xFF)) <= 12; };
    return close(got.r, argb >> 16) && close(got.g, argb >> 8) && close(got.b, argb);
  }

  // Held by pointer because they can be made only once the device is open, and have to be released
  // inside Game while it still is.
  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<CPythonGraphic> graphic_;
  std::unique_ptr<CRenderTargetManager> manager_;
  std::unique_ptr<UI::CUiRenderTarget> window_;
};

TEST_F(RenderTargetGLTest, AWindowShowsTheRaceOverItsBackground) {
  using namespace render_target_gl_test;
  std::vector<uint8_t> picture;
  unsigned textureWidth = 0, textureHeight = 0;
  Game([&] {
    std::shared_ptr<CRenderTarget> target = Preview();
    ASSERT_TRUE(target);
    textureWidth = target->GetTexture().GetWidth();
    textureHeight = target->GetTexture().GetHeight();
    // Without auto rotation the model is held at angle 0, so the picture does not depend on how
    // much time has passed.
    target->SetAutoRotate(false);
    // The first frame places the window's rectangle; the model fades in over the next ones.
    picture = Settle();
  });
  // Fails when the lambda left early and picture stayed empty, before At reads from it.
  ASSERT_EQ(picture.size(), size_t(kScreenWidth * kScreenHeight * 4));
  EXPECT_EQ(textureWidth, unsigned(kWidth)) << "the target has the window's own size";
  EXPECT_EQ(textureHeight, unsigned(kHeight));

  // The points lie a few pixels inside or outside the window's borders, so rounding at an edge
  // does not matter. Colour 0 is the black of the cleared screen.
  const struct {
    const char* name;
    int x, y;
    uint32_t colour;
  } kLooks[] = {
      {"the body in the middle of the window", kLeft + kWidth / 2, kTop + kHeight / 2, kBodyColour},
      {"the background at the window's top left", kLeft + 4, kTop + 4, kBackgroundColour},
      {"the background at the window's bottom right", kLeft + kWidth - 5, kTop + kHeight - 5,
       kBackgroundColour},
      {"the background beside the body", kLeft + 8, kTop + kHeight / 2, kBackgroundColour},
      {"the screen left of the window", kLeft - 10, kTop + kHeight / 2, 0},
      {"the screen below the window", kLeft + kWidth / 2, kTop + kHeight + 10, 0},
  };
  for (const auto& look : kLooks) {
    SCOPED_TRACE(look.name);
    const Bgra got = At(picture, look.x, look.y);
    EXPECT_TRUE(Near(got, look.colour)) << got.r << " " << got.g << " " << got.b;
  }
}

TEST_F(RenderTargetGLTest, InsetsCutQuadAndTextureAlike) {
  using namespace render_target_gl_test;
  std::vector<uint8_t> whole, cut;
  // These are insets from the window's sides and not coordinates: what remains is x from 110 to
  // 198 and y from 40 to 236.
  const RECT box{10, 20, 30, 40};
  Game([&] {
    std::shared_ptr<CRenderTarget> target = Preview();
    ASSERT_TRUE(target);
    target->SetAutoRotate(false);
    whole = Settle();
    target->SetRenderingBox(box);
    // One frame is enough here, since the model has already faded in and does not turn.
    cut = Frame();
  });
  ASSERT_EQ(cut.size(), whole.size());
  // Inside the cut quad every pixel shows what the whole quad showed there; outside it, the screen.
  int inside = 0, outside = 0, insideSame = 0, outsideBlack = 0;
  for (int y = kTop; y < kTop + kHeight; y += 3) {
    for (int x = kLeft; x < kLeft + kWidth; x += 3) {
      // The area surely inside is shrunk by a pixel on each side: x from 111 to 196, y from 41 to
      // 234. The ring between it and the area surely outside is skipped, because rounding decides
      // those pixels.
      const bool in = x >= kLeft + box.left + 1 && x < kLeft + kWidth - box.right - 1 &&
                      y >= kTop + box.top + 1 && y < kTop + kHeight - box.bottom - 1;
      const bool onEdge = !in && x >= kLeft + box.left - 1 && x <= kLeft + kWidth - box.right &&
                          y >= kTop + box.top - 1 && y <= kTop + kHeight - box.bottom;
      if (onEdge) continue;
      const Bgra a = At(whole, x, y), b = At(cut, x, y);
      if (in) {
        ++inside;
        insideSame += std::abs(a.r - b.r) <= 12 && std::abs(a.g - b.g) <= 12 && std::abs(a.b - b.b) <= 12;
      } else {
        ++outside;
        outsideBlack += b.r < 8 && b.g < 8 && b.b < 8;
      }
    }
  }
  // Keeps the equalities below from passing on no samples. With steps of 3 there are 29 x 65 =
  // 1885 points inside and 1718 outside.
  EXPECT_GT(inside, 500);
  EXPECT_GT(outside, 200);
  EXPECT_EQ(insideSame, inside);
  EXPECT_EQ(outsideBlack, outside);
}

TEST_F(RenderTargetGLTest, ALostDeviceMakesTheTexturesAgain) {
  using namespace render_target_gl_test;
  std::vector<uint8_t> picture;
  bool releasedEmpty = false, madeAgain = false;
  Game([&] {
    std::shared_ptr<CRenderTarget> target = Preview();
    ASSERT_TRUE(target);
    target->SetAutoRotate(false);
    Frame();
    manager_->ReleaseRenderTargetTextures();
    // The target object outlives its texture, so the pointer held here stays valid through the
    // loss.
    releasedEmpty = target->GetTexture().GetRenderTexture() == nullptr;
    // Drawing without textures draws nothing and breaks nothing.
    Frame();
    manager_->CreateRenderTargetTextures();
    madeAgain = target->GetTexture().GetRenderTexture() != nullptr;
    // No second Preview: the target kept its model and background, and just the surfaces were made
    // anew.
    picture = Settle();
  });
  EXPECT_TRUE(releasedEmpty);
  EXPECT_TRUE(madeAgain);
  EXPECT_TRUE(Near(At(picture, kLeft + kWidth / 2, kTop + kHeight / 2), kBodyColour));
  EXPECT_TRUE(Near(At(picture, kLeft + 4, kTop + 4), kBackgroundColour));
}

TEST_F(RenderTargetGLTest, ATargetMadeInsideAFrameLeavesTheBackBufferAlone) {
  using namespace render_target_gl_test;
  std::vector<uint8_t> picture;
  D3DVIEWPORT9 before{}, after{};
  bool made = false;
  Game([&] {
    EXPECT_TRUE(CScreen::Begin());
    // As bytes this is about 64, 128 and 191, three different values, so swapped channels or a
    // stray clear would show.
    CScreen::SetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    CScreen::Clear();
    // In Direct3D 9, binding a render target resets the viewport to the whole surface. A viewport
    // smaller than the screen reveals whether creation put the caller's back.
    graphic_->SetViewport(10, 10, 100, 100);
    CGraphicBase::ms_lpd3dDevice->GetViewport(&before);
    made = manager_->CreateRenderTarget(7, 64, 64);
    CGraphicBase::ms_lpd3dDevice->GetViewport(&after);
    graphic_->RestoreViewport();
    CScreen::End();
    CScreen::Show(hwnd_);
    picture = ReadBack();
  });
  EXPECT_TRUE(made);
  EXPECT_EQ(after.X, before.X);
  EXPECT_EQ(after.Width, before.Width);
  EXPECT_EQ(after.Height, before.Height);
  // One point outside the small viewport, one inside it and within the first 64 x 64 pixels, and
  // one near the far corner.
  for (const auto& [x, y] : {std::pair{5, 5}, std::pair{50, 50}, std::pair{300, 280}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    const Bgra got = At(picture, x, y);
    EXPECT_NEAR(got.r, 64, 3);
    EXPECT_NEAR(got.g, 128, 3);
    EXPECT_NEAR(got.b, 191, 3);
  }
}

TEST_F(RenderTargetGLTest, ModelRenderOffHidesTheModelAndHoldsItsTurn) {
  using namespace render_target_gl_test;
  std::vector<uint8_t> picture;
  // Starts at a value the model should not have, so a lambda that left early cannot pass as
  // rotation 0.
  float rotation = -1.0f;
  Game([&] {
    std::shared_ptr<CRenderTarget> target = Preview();
    ASSERT_TRUE(target);
    target->SetModelRender(false);
    // At sixty degrees a second these 500 ms alone would turn the model by 30 degrees.
    Frame(500);
    picture = Settle();
    rotation = target->GetModel()->GetRotation();
  });
  EXPECT_EQ(rotation, 0.0f);
  // The same pixel shows the body in the first test; here the background has to show through.
  EXPECT_TRUE(Near(At(picture, kLeft + kWidth / 2, kTop + kHeight / 2), kBackgroundColour));
}

}  // namespace nerim::test::characters
