// An actor drawn on the Direct3D emulation over headless Mesa and read back: it runs for a second by the
// root motion of its animation (300 units a second, facing +x), driven frame by frame, and the body is
// then drawn where that took it, seen from above.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ActorDoubles.h"
#include "ActorWorld.h"
#include "GrannyLODController.h"
#include "GraphicsFixture.h"
#include "Screen.h"
#include "StateManager.h"
#include "writers/ActorBodyWriters.h"

namespace nerim::test::actor_scene_gl_test {

constexpr int kWidth = 200;
constexpr int kHeight = 150;
// World x from -400 to 400 and y from -300 to 300 fill the window, seen from above.
constexpr float kHalfWidth = 400.0f;
constexpr float kHalfHeight = 300.0f;

struct Pixel {
  int x, y;
};
Pixel Project(float x, float y) {
  return {static_cast<int>((x + kHalfWidth) / (2 * kHalfWidth) * kWidth),
          static_cast<int>((kHalfHeight - y) / (2 * kHalfHeight) * kHeight)};
}

class ActorSceneGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(kWidth, kHeight), CGraphicDevice::CREATE_OK);
  }
  void TearDown() override {
    Game([this] {
      actor_.reset();
      driver_.reset();
      world_.reset();
      GrannyDestroySharedDeformBuffer();
    });
    GraphicsDeviceTest::TearDown();
  }

  std::vector<uint8_t> Draw() {
    CStateManager& state = CStateManager::Instance();
    D3DXMATRIX view, projection;
    D3DXMatrixIdentity(&view);
    D3DXMatrixOrthoOffCenterRH(&projection, -kHalfWidth, kHalfWidth, -kHalfHeight, kHalfHeight, -1000, 1000);
    EXPECT_TRUE(CScreen::Begin());
    state.SetTransform(D3DTS_VIEW, &view);
    state.SetTransform(D3DTS_PROJECTION, &projection);
    state.SetRenderState(D3DRS_ZENABLE, FALSE);
    state.SetRenderState(D3DRS_LIGHTING, FALSE);
    state.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    CScreen::SetClearColor(0, 0, 0, 1);
    CScreen::Clear();
    actor_->Render();
    CScreen::End();
    CScreen::Show(hwnd_);
    return ReadBack();
  }

  std::unique_ptr<ActorWorld> world_;
  std::unique_ptr<ActorFrameDriver> driver_;
  std::unique_ptr<CActorInstance> actor_;
};

TEST_F(ActorSceneGLTest, AnActorThatRanForOneSecondIsDrawnWhereItsRootMotionTookIt) {
  const float start = -150.0f;
  float ran = 0.0f;
  D3DXVECTOR3 position;
  std::vector<uint8_t> before, after;
  Game([&] {
    world_ = std::make_unique<ActorWorld>();
    const ActorRace race = MakeActorRace("d:/tolv work/actor/hero/");
    for (const auto& [name, bytes] : race.files) world_->Write(name, std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(RegisterActorRaceFiles(world_->races(), 0, race));
    driver_ = std::make_unique<ActorFrameDriver>();
    actor_ = std::make_unique<CActorInstance>();
    ASSERT_TRUE(actor_->SetRace(0));
    actor_->SetShape(0);
    actor_->SetPixelPosition(D3DXVECTOR3(start, 0, 0));
    actor_->SetRotation(90);
    actor_->SetAdvancingRotation(90);
    actor_->SetLoopMotion(MOTION_WAIT);
    driver_->Add(actor_.get());
    driver_->Frame();
    before = Draw();

    actor_->SetRunMode();
    actor_->Move();
    const float from = actor_->GetLocalTime();
    driver_->RunFor(1.0f);
    ran = actor_->GetLocalTime() - from;
    actor_->GetPixelPosition(&position);
    after = Draw();
  });
  ASSERT_EQ(after.size(), size_t(kWidth * kHeight * 4));

  // Rate x time along +x, give or take the blend of the first frame and the frames' average.
  const float expected = start + 300.0f * ran;
  EXPECT_NEAR(position.x, expected, 12.0f);
  const struct {
    const char* name;
    const std::vector<uint8_t>* pixels;
    float x;
    bool body;
  } kLooks[] = {{"the start, before", &before, start, true},
                {"the end, before", &before, expected, false},
                {"the start, after", &after, start, false},
                {"the end, after", &after, expected, true},
                {"half way, after", &after, (start + expected) / 2, false}};
  const uint32_t skin = kActorBodySkinColour;
  for (const auto& look : kLooks) {
    SCOPED_TRACE(look.name);
    const Pixel p = Project(look.x, 0);
    const Bgra got = At(*look.pixels, p.x, p.y);
    EXPECT_NEAR(got.r, look.body ? int((skin >> 16) & 0xFF) : 0, 8);
    EXPECT_NEAR(got.g, look.body ? int((skin >> 8) & 0xFF) : 0, 8);
    EXPECT_NEAR(got.b, look.body ? int(skin & 0xFF) : 0, 8);
  }
  // The body's 40 units across, no more: 30 units off its centre the ground shows.
  for (float off : {-30.0f, 30.0f}) {
    const Pixel p = Project(expected + off, 0);
    EXPECT_EQ(At(after, p.x, p.y).r, 0);
  }
}

}  // namespace nerim::test::actor_scene_gl_test
