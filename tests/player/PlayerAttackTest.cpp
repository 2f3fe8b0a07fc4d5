// The basic attack on the characters' test world with the real player: the bow's checks and its
// reach, the attack direction from the keys, the mobile control and the camera, the automatic
// repeat attack's reservation, the shared click throttle and the character menu.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "InstanceBase.h"
#include "NetDoubles.h"
#include "PlayerScripts.h"
#include "PythonPlayer.h"
#include "Timer.h"
#include "WindowManager.h"
#include "characters/CharacterWorld.h"
#include "writers/MapBuilder.h"

namespace nerim::test::player {
namespace {

using characters::CharacterWorld;
using AttackCalls = std::vector<std::string>;

constexpr DWORD kAttackMainVID = 100;

// The engine clock when the click test last ended: the click throttle is one time for the whole
// run, and the tests' clock goes on (and wraps) from test to test.
uint32_t g_attackLastClickClock = 0;

// The player with its direction keys in the test's hands (the input that sets them joins later).
class KeyedPlayer : public CPythonPlayer {
 public:
  void HoldKeys(bool left, bool right, bool up, bool down) {
    m_isLeft = left;
    m_isRight = right;
    m_isUp = up;
    m_isDown = down;
    m_isDirKey = left || right || up || down;
  }
};

class PlayerAttackTest : public ::testing::Test {
 protected:
  virtual CharacterWorld::Options WorldOptions() { return {}; }

  void SetUp() override {
    CharacterWorld::Options options = WorldOptions();
    options.playerDouble = false;
    world_ = std::make_unique<CharacterWorld>(options);
    stream_ = std::make_unique<net::FedGameStream>();
    windows_ = std::make_unique<UI::CWindowManager>();
    windows_->SetScreenSize(800, 600);
    player_ = std::make_unique<KeyedPlayer>();
    window_ = NewGameWindow();
    player_->SetGameWindow(window_);
    main_ = world_->Create(CharacterWorld::Player(kAttackMainVID, 1000, 1000));
    ASSERT_NE(main_, nullptr);
    world_->manager().mainVID = kAttackMainVID;
    player_->SetMainCharacterIndex(kAttackMainVID);
    near_ = world_->Create(CharacterWorld::Monster(200, 101, 1200, 1000));
    far_ = world_->Create(CharacterWorld::Monster(201, 101, 9000, 1000));
    ASSERT_NE(near_, nullptr);
    ASSERT_NE(far_, nullptr);
    world_->Frames(2);  // the characters' defending spheres in place
    g_bNerimAtkDir = false;
    g_fNerimAtkRot = 0.0f;
    world_->Advance(5000);
    stream_->DropSent();
    TakeWindowCalls();
  }
  void TearDown() override {
    g_bNerimAtkDir = false;
    g_fNerimAtkRot = 0.0f;
    player_.reset();
    Py_XDECREF(window_);
    windows_.reset();
    stream_.reset();
    world_.reset();
    TakeWindowCalls();
  }

  void PutArrows(DWORD vnum) {
    packet_item item{};
    item.vnum = vnum;
    item.count = vnum ? 50 : 0;
    player_->SetItemData(SItemPos(INVENTORY, CPythonPlayer::ARROW_SLOT), item);
  }
  // Frames until the main character's last attack has ended.
  void SettleAttack() {
    for (int i = 0; i < 400 && main_->IsAttacking(); ++i) {
      world_->Advance(world_->NextStep());
      world_->Frame();
    }
    world_->Frames(5);
  }

  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<net::FedGameStream> stream_;
  std::unique_ptr<UI::CWindowManager> windows_;
  std::unique_ptr<KeyedPlayer> player_;
  PyObject* window_ = nullptr;
  CInstanceBase* main_ = nullptr;
  CInstanceBase* near_ = nullptr;
  CInstanceBase* far_ = nullptr;
};

TEST_F(PlayerAttackTest, TheBowShootsOnlyWithArrowsATargetAndReach) {
  main_->ChangeWeapon(characters::kBow);
  ASSERT_TRUE(main_->IsBowMode());
  CActorInstance& actor = main_->GetGraphicThingInstanceRef();

  // No target and nothing under the pointer.
  player_->NEW_Attack();
  EXPECT_EQ(TakeWindowCalls(), (AttackCalls{"game.OnCannotUseSkill(100, 'NEED_TARGET')"}));

  player_->SetTarget(200, 1, false);
  struct Case {
    const char* what;
    DWORD arrow;
    AttackCalls calls;
    bool shoots;  // the main character turns toward the victim to shoot
  } cases[] = {
      {"an empty arrow cell",
       0,
       {"game.OnCannotShotError(100, 'EMPTY_ARROW')", "game.OnCannotShot(100, 'EMPTY_ARROW')"},
       false},
      {"a potion in the arrow cell",
       characters::kPotion,
       {"game.OnCannotShotError(100, 'EMPTY_ARROW')", "game.OnCannotShot(100, 'EMPTY_ARROW')"},
       false},
      {"arrows", characters::kArrow, {}, true},
      {"a quiver", characters::kQuiver, {}, true},
  };
  for (const Case& c : cases) {
    main_->SetRotation(0.0f);
    TakeWindowCalls();
    PutArrows(c.arrow);
    player_->NEW_Attack();
    EXPECT_EQ(TakeWindowCalls(), c.calls) << c.what;
    // The victim stands to the east.
    EXPECT_FLOAT_EQ(actor.GetTargetRotation(), c.shoots ? 90.0f : 0.0f) << c.what;
  }

  // A target out of the bow's reach: the attack waits as a reservation on it.
  world_->Advance(3000);
  player_->SetTarget(201, 1, false);
  ASSERT_EQ(player_->GetTargetVID(), 201u);
  player_->__ClearReservedAction();
  main_->SetRotation(0.0f);
  player_->NEW_Attack();
  EXPECT_FLOAT_EQ(actor.GetTargetRotation(), 0.0f);
  EXPECT_EQ(player_->GetReservedAction().eType, CPythonPlayer::RESERVED_TYPE_ACTOR);
  EXPECT_EQ(player_->GetReservedAction().dwTargetVID, 201u);

  // A dead target is no victim.
  near_->Die();
  world_->Advance(3000);
  player_->SetTarget(200, 1, true);
  TakeWindowCalls();
  player_->NEW_Attack();
  EXPECT_EQ(TakeWindowCalls(), (AttackCalls{"game.OnCannotUseSkill(100, 'NEED_TARGET')"}));
}

// A flat one-cell map whose western half (x below 12800) is a safe zone.
class PlayerAttackSafeZoneTest : public PlayerAttackTest {
 protected:
  CharacterWorld::Options WorldOptions() override {
    world::MapBuilder map("player_safe_map", 1, 1);
    map.pictures = world::MapBuilder::Pictures::kPng;
    map.shadowTexture = false;
    map.miniMap = false;
    map.attribute = [](double x, double) -> uint8_t { return x < 12800.0 ? 4 : 0; };
    CharacterWorld::Options options;
    options.map = map;
    options.warpX = 12800;
    options.warpY = 12800;
    return options;
  }
};

TEST_F(PlayerAttackSafeZoneTest, NoShotFromOrIntoASafeZone) {
  // The fixture's main character and monsters stand far off this map's zones: these stand near
  // the line between the halves.
  CInstanceBase* safeShooter = world_->Create(CharacterWorld::Player(110, 12500, 12800));
  CInstanceBase* shooter = world_->Create(CharacterWorld::Player(111, 13100, 12800));
  ASSERT_NE(world_->Create(CharacterWorld::Monster(210, 101, 13300, 12800)), nullptr);
  ASSERT_NE(world_->Create(CharacterWorld::Monster(211, 101, 12300, 12800)), nullptr);
  ASSERT_NE(safeShooter, nullptr);
  ASSERT_NE(shooter, nullptr);
  world_->Frames(2);
  ASSERT_TRUE(safeShooter->IsInSafe());
  ASSERT_FALSE(shooter->IsInSafe());
  PutArrows(characters::kArrow);
  struct Case {
    const char* what;
    DWORD main, victim;
    AttackCalls calls;
  } cases[] = {
      {"from a safe zone", 110, 210, {"game.OnCannotShot(110, 'IN_SAFE')"}},
      {"into a safe zone", 111, 211, {"game.OnCannotShot(111, 'DEST_IN_SAFE')"}},
      {"outside", 111, 210, {}},
  };
  for (const Case& c : cases) {
    world_->manager().mainVID = c.main;
    player_->SetMainCharacterIndex(c.main);
    CInstanceBase& main = *player_->NEW_GetMainActorPtr();
    main.ChangeWeapon(characters::kBow);
    TakeWindowCalls();
    EXPECT_EQ(player_->__CanShot(main, *player_->NEW_FindActorPtr(c.victim)), c.calls.empty()) << c.what;
    EXPECT_EQ(TakeWindowCalls(), c.calls) << c.what;
  }
}

TEST_F(PlayerAttackTest, TheAttackDirectionComesFromKeysTheMobileControlAndTheCamera) {
  CCamera* camera = world_->cameras().GetCurrentCamera();
  ASSERT_NE(camera, nullptr);
  CActorInstance& actor = main_->GetGraphicThingInstanceRef();
  struct Row {
    const char* what;
    bool left, right, up, down;
    float mobile;  // below 0: the mobile control is off
    bool turned;   // the camera turned before the attack
    float screen;  // the direction on the screen: up 360, left 90, down 180, right 270
  } rows[] = {
      {"up", false, false, true, false, -1.0f, false, 360.0f},
      {"left", true, false, false, false, -1.0f, false, 90.0f},
      {"right", false, true, false, false, -1.0f, false, 270.0f},
      {"down", false, false, false, true, -1.0f, false, 180.0f},
      // On the 800 x 600 screen left and up is (-400, -300): acos(0.6) = 53.13 degrees.
      {"left and up", true, false, true, false, -1.0f, false, 53.13f},
      {"right and down", false, true, false, true, -1.0f, false, 233.13f},
      {"left wins over right", true, true, false, false, -1.0f, false, 90.0f},
      {"keys with the mobile control: its angle", false, false, true, false, 40.0f, false, 40.0f},
      {"the mobile control without keys", false, false, false, false, 300.0f, false, 300.0f},
      {"the mobile angle 0", false, false, false, false, 0.0f, false, 0.0f},
      {"up with the camera turned", false, false, true, false, -1.0f, true, 360.0f},
      {"the mobile angle with the camera turned", false, false, false, false, 10.0f, true, 10.0f},
  };
  for (const Row& r : rows) {
    SettleAttack();
    if (r.turned) camera->Roll(30.0f);
    // The camera's rotation r becomes the character's 540 - r: 180 for an unturned camera.
    const float roll = camera->GetRoll();
    ASSERT_EQ(roll != 0.0f, r.turned) << r.what;
    const float expected = std::fmod(r.screen + std::fmod(540.0f - roll, 360.0f) + 360.0f, 360.0f);
    player_->HoldKeys(r.left, r.right, r.up, r.down);
    g_bNerimAtkDir = r.mobile >= 0.0f;
    g_fNerimAtkRot = r.mobile >= 0.0f ? r.mobile : 0.0f;
    player_->NEW_Attack();
    EXPECT_TRUE(main_->IsAttacking()) << r.what;
    EXPECT_NEAR(actor.GetAdvancingRotation(), expected, 0.01f) << r.what;
    if (r.turned) camera->Roll(-roll);
  }

  // No key and no mobile control: the way the character already faces.
  SettleAttack();
  player_->HoldKeys(false, false, false, false);
  g_bNerimAtkDir = false;
  const float facing = main_->GetRotation();
  player_->NEW_Attack();
  EXPECT_TRUE(main_->IsAttacking());
  EXPECT_NEAR(actor.GetAdvancingRotation(), facing, 0.01f);

  // Nothing while the private shop is open.
  SettleAttack();
  player_->OpenPrivateShop();
  player_->NEW_Attack();
  EXPECT_FALSE(main_->IsAttacking());
  player_->ClosePrivateShop();
}

TEST_F(PlayerAttackTest, TargetLocksHoldAcrossTheClockWrapping) {
  struct Step {
    const char* what;
    uint32_t to;  // the game clock's milliseconds (the engine clock's in this world)
    DWORD vid;
    DWORD expected;
  } steps[] = {
      // The lock end of a player never targeting (0) lies 2^31 - 1000 ahead of this clock: no lock.
      {"past 2^31 ms with no lock", 0x80000000u + 1000u, 200, 200},
      {"500 ms before the wrap", 0xFFFFFFFFu - 499u, 201, 201},
      {"100 ms after the wrap: locked", 100u, 200, 201},
      {"past the lock", 600u, 200, 200},
  };
  for (const Step& s : steps) {
    world_->Advance(s.to - ELTimer_GetMSec());
    ASSERT_EQ(CTimer::Instance().GetCurrentMillisecond(), s.to) << s.what;
    player_->SetTarget(s.vid, 0, false);
    EXPECT_EQ(player_->GetTargetVID(), s.expected) << s.what;
  }
}

TEST_F(PlayerAttackTest, AttacksAreRefusedInTheStatesThatForbidThem) {
  struct Case {
    const char* what;
    std::function<void(KeyedPlayer&)> set, reset;
    bool expected;
  } cases[] = {
      {"on foot", [](KeyedPlayer&) {}, [](KeyedPlayer&) {}, true},
      {"in an emotion", [](KeyedPlayer& p) { p.StartEmotionProcess(); },
       [](KeyedPlayer& p) { p.EndEmotionProcess(); }, false},
      {"with the private shop open", [](KeyedPlayer& p) { p.OpenPrivateShop(); },
       [](KeyedPlayer& p) { p.ClosePrivateShop(); }, false},
      {"observing", [](KeyedPlayer& p) { p.SetObserverMode(true); },
       [](KeyedPlayer& p) { p.SetObserverMode(false); }, false},
      {"holding a fishing rod", [this](KeyedPlayer&) { main_->ChangeWeapon(characters::kRod); },
       [this](KeyedPlayer&) { main_->ChangeWeapon(0); }, false},
  };
  for (const Case& c : cases) {
    c.set(*player_);
    EXPECT_EQ(player_->__CanAttack(), c.expected) << c.what;
    c.reset(*player_);
  }
  // The riding skill's level counts only on a new mount, which no mount of this client is: a horse
  // with the skill at level 10 still lets the character decide.
  player_->SetSkill(CPythonPlayer::SKILL_SLOT_HORSE, 130);
  player_->SetSkillLevel(CPythonPlayer::SKILL_SLOT_HORSE, 10);
  main_->MountHorse(characters::kHorseRace);
  ASSERT_TRUE(main_->IsMountingHorse());
  EXPECT_FALSE(main_->IsNewMount());
  ASSERT_TRUE(main_->CanAttack());
  EXPECT_TRUE(player_->__CanAttack());
}

TEST_F(PlayerAttackTest, TheRepeatAttackReservesItsVictimUntilItDies) {
  player_->SetAutoAttackTargetVID(200);
  player_->__Update_AutoAttack();
  EXPECT_EQ(player_->GetReservedAction().eType, CPythonPlayer::RESERVED_TYPE_ACTOR);
  EXPECT_EQ(player_->GetReservedAction().dwTargetVID, 200u);
  EXPECT_EQ(player_->GetAutoAttackTargetVID(), 200u);

  near_->Die();
  player_->__ClearReservedAction();
  player_->__Update_AutoAttack();
  EXPECT_EQ(player_->GetAutoAttackTargetVID(), 0u);
  EXPECT_EQ(player_->GetReservedAction().eType, CPythonPlayer::RESERVED_TYPE_NONE);

  player_->SetAutoAttackTargetVID(999);
  player_->__Update_AutoAttack();
  EXPECT_EQ(player_->GetAutoAttackTargetVID(), 0u) << "a victim that left";
}

TEST_F(PlayerAttackTest, ClicksShareOneThrottleAndTheMenuIsForPlayersOnly) {
  CInstanceBase::SCreateData npcData = CharacterWorld::Monster(300, 101, 1100, 1000);
  npcData.m_bType = CActorInstance::TYPE_NPC;
  CInstanceBase* npc = world_->Create(npcData);
  CInstanceBase* other = world_->Create(CharacterWorld::Player(301, 1100, 1100));
  ASSERT_NE(npc, nullptr);
  ASSERT_NE(other, nullptr);
  // The game phase clears the player: the main character again.
  stream_->SetGamePhase();
  player_->SetMainCharacterIndex(kAttackMainVID);
  stream_->DropSent();
  // Past what an earlier run of this test left.
  const uint32_t pastLastClick = g_attackLastClickClock + 2000u - ELTimer_GetMSec();
  if (static_cast<int32_t>(pastLastClick) > 0) world_->Advance(pastLastClick);
  struct Step {
    const char* what;
    uint32_t advance;
    CInstanceBase* character;
    bool sent;
  } steps[] = {
      {"a first click", 0, npc, true},
      {"500 ms later", 500, npc, false},
      {"another character 900 ms after the first", 400, other, false},
      {"1000 ms after the first", 100, other, true},
  };
  for (const Step& s : steps) {
    world_->Advance(s.advance);
    player_->__SendClickActorPacket(*s.character);
    const net::Bytes sent = stream_->TakeSent();
    EXPECT_EQ(!sent.empty(), s.sent) << s.what;
    if (!sent.empty()) {
      EXPECT_EQ(sent[0], HEADER_CG_ON_CLICK) << s.what;
      ASSERT_GE(sent.size(), 5u) << s.what;
      EXPECT_EQ(sent[1] | sent[2] << 8 | sent[3] << 16 | sent[4] << 24,
                static_cast<int>(s.character->GetVirtualID()))
          << s.what;
    }
  }

  g_attackLastClickClock = ELTimer_GetMSec();

  TakeWindowCalls();
  player_->OpenCharacterMenu(301);
  player_->OpenCharacterMenu(300);
  player_->OpenCharacterMenu(200);
  player_->OpenCharacterMenu(999);
  EXPECT_EQ(TakeWindowCalls(), (AttackCalls{"game.SetPCTargetBoard(301, 'player301')"}));
}

}  // namespace
}  // namespace nerim::test::player
