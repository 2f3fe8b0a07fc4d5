// A headless scene on the Direct3D emulation over Mesa, read back: a rider on its horse with a sword,
// a monster before it and a stone with its smoke, seen from above, over 60 fixed frames in which the
// rider strikes the monster, the monster dies, and the rider turns and walks; another monster walks
// near the rider and one far away. Each part's colour shows where the hand-worked projection puts it,
// the rider over its horse (the horse is drawn first), dust rises only near the main character, and
// the dead monster then fades out until UpdateDeleting answers false.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CameraManager.h"
#include "CharacterTestBase.h"
#include "GameSwitches.h"
#include "GrannyLODController.h"
#include "GraphicsFixture.h"
#include "Screen.h"
#include "StateManager.h"

namespace nerim::test::characters {

namespace character_scene_gl_test {

constexpr int kWidth = 200;
constexpr int kHeight = 150;
// World x from -400 to 400 and y from -300 to 300 fill the window, seen from above.
constexpr float kHalfWidth = 400.0f;
constexpr float kHalfHeight = 300.0f;

struct Pixel {
  int x, y;
};

// World axes: the server's y negated.
Pixel Project(float worldX, float worldY) {
  return {static_cast<int>((worldX + kHalfWidth) / (2 * kHalfWidth) * kWidth),
          static_cast<int>((kHalfHeight - worldY) / (2 * kHalfHeight) * kHeight)};
}

template <typename Pixel>
uint32_t Rgb(const Pixel& pixel) {
  return (uint32_t(pixel.r) << 16) | (uint32_t(pixel.g) << 8) | pixel.b;
}

}  // namespace character_scene_gl_test

class CharacterSceneGLTest : public GraphicsDeviceTest {
 protected:
  void SetUp() override {
    GraphicsDeviceTest::SetUp();
    ASSERT_EQ(Open(character_scene_gl_test::kWidth, character_scene_gl_test::kHeight),
              CGraphicDevice::CREATE_OK);
  }
  void TearDown() override {
    Game([this] {
      world_.reset();
      HAIR_COLOR_ENABLE = 0;
      USE_WEAPON_SPECULAR = 1;
      GrannyDestroySharedDeformBuffer();
    });
    GraphicsDeviceTest::TearDown();
  }

  std::vector<uint8_t> Draw() {
    using namespace character_scene_gl_test;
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
    // The manager's order: the stone, the monsters, the rider last.
    for (const auto& [vid, instance] : world_->manager().instances) instance->Render();
    CScreen::End();
    CScreen::Show(hwnd_);
    return ReadBack();
  }

  std::unique_ptr<CharacterWorld> world_;
};

TEST_F(CharacterSceneGLTest, ARiderAMonsterAndAStoneOverSixtyFrames) {
  using namespace character_scene_gl_test;
  std::vector<uint8_t> picture;
  D3DXVECTOR3 rider, monster, stone;
  float riderRotation = 0.0f;
  int hits = 0, nearDust = 0, farDust = 0, horseDust = 0, fadeFrames = 0;
  bool smoke = false, dead = false, faded = false;
  Game([&] {
    CharacterWorld::Options options;
    options.fakeDevice = false;
    world_ = std::make_unique<CharacterWorld>(options);
    HAIR_COLOR_ENABLE = 1;
    CInstanceBase::SetDustGap(40.0f);
    CInstanceBase::SetHorseDustGap(10.0f);
    // The sword in its own colour, without the worn items' specular shine.
    USE_WEAPON_SPECULAR = 0;
    world_->SetServerOffset(0);

    CInstanceBase::SCreateData riderData = CharacterWorld::Player(50, 0, 0);
    riderData.m_isMain = true;
    riderData.m_dwMountVnum = kHorseRace;
    riderData.m_dwWeapon = kSword;
    riderData.m_dwHair = 2;
    riderData.m_fRot = 90.0f;
    CInstanceBase* main = world_->Create(riderData);
    CInstanceBase::SCreateData monsterData = CharacterWorld::Monster(20, kAggressiveRace, 110, 0);
    monsterData.m_fRot = 270.0f;
    CInstanceBase* victim = world_->Create(monsterData);
    CInstanceBase::SCreateData stoneData = CharacterWorld::Stone(10, -250, 150);
    stoneData.m_kAffectFlags.Set(2, true);
    stoneData.m_kAffectFlags.Set(5, true);
    CInstanceBase* rock = world_->Create(stoneData);
    CInstanceBase* walker = world_->Create(CharacterWorld::Monster(30, kAggressiveRace, -250, -150));
    CInstanceBase* farWalker = world_->Create(CharacterWorld::Monster(40, kAggressiveRace, 3000, 0));
    ASSERT_TRUE(main && victim && rock && walker && farWalker);
    EventHandlerDouble handler;
    main->SetEventHandler(&handler);
    smoke = rock->GetStoneSmokeEffect() != 0 &&
            world_->IsEffectOf(rock->GetStoneSmokeEffect(), std::string(kSmokeFilePrefix) + "2.mse");

    const DWORD now = world_->ServerMs();
    walker->PushTCPState(now, D3DXVECTOR3(-250, -450, 0), 180.0f, CInstanceBase::FUNC_MOVE, 0);
    farWalker->PushTCPState(now, D3DXVECTOR3(3000, -300, 0), 180.0f, CInstanceBase::FUNC_MOVE, 0);

    for (int frame = 0; frame < 60; ++frame) {
      if (frame == 10) {
        EXPECT_TRUE(main->NEW_Attack(90.0f));
      }
      if (frame == 40) victim->Die();
      if (frame == 48) {
        main->SetWalkMode();
        EXPECT_TRUE(main->NEW_MoveToDirection(0.0f));
      }
      if (frame == 57) main->NEW_Stop();
      world_->Frame();
    }
    hits = handler.Count("OnHit");
    dead = victim->IsDead();
    for (int type : world_->AttachedEffectTypes(*walker)) nearDust += type == CInstanceBase::EFFECT_DUST;
    for (int type : world_->AttachedEffectTypes(*farWalker)) farDust += type == CInstanceBase::EFFECT_DUST;
    for (int type : world_->AttachedEffectTypes(*main)) horseDust += type == CInstanceBase::EFFECT_HORSE_DUST;
    main->GetGraphicThingInstanceRef().GetPixelPosition(&rider);
    victim->GetGraphicThingInstanceRef().GetPixelPosition(&monster);
    rock->GetGraphicThingInstanceRef().GetPixelPosition(&stone);
    riderRotation = main->GetRotation();
    picture = Draw();
    main->SetEventHandler(nullptr);

    // The dead monster fades out, 1.5 alpha a second.
    victim->DeleteBlendOut();
    while (fadeFrames < 200) {
      world_->Advance(world_->NextStep());
      ++fadeFrames;
      if (!victim->UpdateDeleting()) {
        faded = true;
        break;
      }
    }
  });
  ASSERT_EQ(picture.size(), size_t(kWidth * kHeight * 4));

  EXPECT_TRUE(smoke);
  EXPECT_GE(hits, 1);
  EXPECT_TRUE(dead);
  EXPECT_GT(nearDust, 0);
  EXPECT_EQ(farDust, 0);
  EXPECT_GT(horseDust, 0);
  EXPECT_NEAR(riderRotation, 0.0f, 0.5f);
  EXPECT_TRUE(faded);
  EXPECT_NEAR(fadeFrames, 41, 2);

  // The rider faces 0 (world -y): its hand, and the sword in it, 30 to the right of its spine.
  const struct {
    const char* name;
    float x, y;
    uint32_t colour;
  } kLooks[] = {
      {"the rider's hair, over its head", rider.x, rider.y, kHairColour & 0xFFFFFF},
      {"the rider's body around the hair", rider.x + 18.0f, rider.y, kBodyColour & 0xFFFFFF},
      {"the horse ahead of the rider", rider.x, rider.y - 50.0f, kHorseColour & 0xFFFFFF},
      {"the horse behind the rider", rider.x, rider.y + 50.0f, kHorseColour & 0xFFFFFF},
      {"the sword in the right hand", rider.x + 30.0f, rider.y, kWeaponColour & 0xFFFFFF},
      // Its table's colour (0x80FF4020) modulates its own.
      {"the dead monster", monster.x, monster.y, 0x203004},
      {"the stone", stone.x, stone.y, kStoneColour & 0xFFFFFF},
      {"the ground between", (rider.x + stone.x) / 2, (rider.y + stone.y) / 2, 0},
  };
  for (const auto& look : kLooks) {
    SCOPED_TRACE(look.name);
    const Pixel p = Project(look.x, look.y);
    const Bgra got = At(picture, p.x, p.y);
    EXPECT_NEAR(got.r, int((look.colour >> 16) & 0xFF), 10) << std::hex << Rgb(got);
    EXPECT_NEAR(got.g, int((look.colour >> 8) & 0xFF), 10) << std::hex << Rgb(got);
    EXPECT_NEAR(got.b, int(look.colour & 0xFF), 10) << std::hex << Rgb(got);
  }
}

}  // namespace nerim::test::characters
