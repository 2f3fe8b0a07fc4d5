// The player's input on the characters' test world over a small flat map, with the real player and
// the real character manager picking under the pointer: the pick ray is set each time as the
// application sets it (the camera's view, the perspective, the cursor's screen position), then a
// frame picks. Ground items and shop entities are doubles; requests are read from what the
// connection queued, record by record.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AbstractShopEntities.h"
#include "Camera.h"
#include "CameraManager.h"
#include "EffectManager.h"
#include "GraphicBase.h"
#include "InstanceBase.h"
#include "NetDoubles.h"
#include "Packet.h"
#include "PlayerFrames.h"
#include "PlayerScripts.h"
#include "PythonCharacterManager.h"
#include "PythonPlayer.h"
#include "PythonPlayerEventHandler.h"
#include "Screen.h"
#include "WindowManager.h"
#include "characters/CharacterWorld.h"
#include "writers/MapBuilder.h"

namespace nerim::test::player {
namespace player_input_test {

using characters::CharacterWorld;
using Calls = std::vector<std::string>;

constexpr DWORD kInputMainVID = 100;
constexpr float kGround = 1000.0f;  // the flat map's world height
// The main character's starting point in the server's coordinates. World positions have the same x
// and the negated y, which is why Aim and AimAtNothing flip the sign.
constexpr float kMainX = 5000.0f, kMainY = 5000.0f;
constexpr int kScreenWidth = 800, kScreenHeight = 600;
// The safe band covers x from 20000 up to but not including 21000, over the whole depth of the
// map. The refusal rows place the characters on either side of its upper end.
constexpr double kSafeFrom = 20000.0, kSafeTo = 21000.0;

// A one-by-one map at one height. The heights are scaled by 0.5, so 2 x 1000 is given to get a
// ground at 1000, the height the aiming counts from.
world::MapBuilder FlatInputMap() {
  world::MapBuilder map("input_map", 1, 1);
  map.heightScale = 0.5f;
  map.pictures = world::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  map.height = [](double, double) { return 2.0 * kGround; };
  // A safe band across the map.
  map.attribute = [](double x, double) -> uint8_t { return x >= kSafeFrom && x < kSafeTo ? 4 : 0; };
  return map;
}

// The requests queued, one record each (header first).
struct Record {
  BYTE header = 0;
  std::vector<uint8_t> bytes;
};

// Cuts the queued bytes into requests. There is no separator between them, so the size must follow
// from the header; a new kind of request sent by the player needs its own case here or the test
// fails at it. What was read before a failure is still returned.
std::vector<Record> Records(const net::Bytes& sent) {
  std::vector<Record> records;
  size_t at = 0;
  while (at < sent.size()) {
    const BYTE header = sent[at];
    size_t size = 0;
    switch (header) {
      case HEADER_CG_CHARACTER_MOVE:
        size = sizeof(TPacketCGState);
        break;
      case HEADER_CG_ATTACK:
        size = sizeof(TPacketCGAttack);
        break;
      case HEADER_CG_ITEM_PICKUP:
        size = sizeof(TPacketCGItemPickUp);
        break;
      case HEADER_CG_FISHING:
        size = sizeof(TPacketCGFishing);
        break;
      case HEADER_CG_ON_CLICK:
      case HEADER_CG_TARGET:
        size = sizeof(TPacketCGVID);
        break;
      case HEADER_CG_SHOOT:
        size = sizeof(TPacketCGShoot);
        break;
      case HEADER_CG_FLY_TARGETING:
        size = sizeof(TPacketCGFlyTargeting);
        break;
      case HEADER_CG_SYNC_POSITION:
        // The one request of varying length here: the two bytes after the header give its whole
        // size, low byte first, the header included. Bytes 13 and 1 mean 13 + 256 = 269. When they
        // are cut off the size is 0, which is reported below.
        size = at + 2 < sent.size() ? (sent[at + 1] | sent[at + 2] << 8) : 0;
        break;
      default:
        // Without a known size the start of the next request cannot be found, so reading stops
        // here.
        ADD_FAILURE() << "a request of header " << static_cast<int>(header);
        return records;
    }
    // A size of 0 must not pass: the position would not move and the loop would not end. The
    // second half keeps the copy below within the bytes queued.
    if (size == 0 || at + size > sent.size()) {
      ADD_FAILURE() << "a cut request of header " << static_cast<int>(header);
      return records;
    }
    records.push_back(Record{header, std::vector<uint8_t>(sent.begin() + at, sent.begin() + at + size)});
    at += size;
  }
  return records;
}

int Count(const std::vector<Record>& records, BYTE header) {
  return static_cast<int>(std::count_if(records.begin(), records.end(),
                                        [header](const Record& r) { return r.header == header; }));
}

// What lies on the ground and what is under the pointer are set apart from each other: a test
// fills items and picked itself, and picked stays until it is set back to 0. The close-item
// queries find nothing, so a pick-up here can only come from the pointer or a direct call.
class GroundItemsDouble : public net::RecordingGroundItems {
 public:
  struct Item {
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};
    std::string owner;
    DWORD vnum = 0;
  };
  void DeleteAllItems() override { items.clear(); }
  bool GetPickedItemID(DWORD* id) override {
    if (!picked) return false;
    *id = picked;
    return true;
  }
  bool GetGroundItemPosition(DWORD id, D3DXVECTOR3* position) override {
    const auto it = items.find(id);
    if (it == items.end()) return false;
    *position = it->second.position;
    return true;
  }
  bool GetCloseItem(const D3DXVECTOR3&, DWORD*, DWORD) override { return false; }
  bool GetCloseItemVector(const std::string&, const D3DXVECTOR3&, std::vector<DWORD>*) override {
    return false;
  }
  // Hands out a pointer into the held string. It is good only until that item is replaced or
  // removed, so a test must not change the item while the pointer is in use.
  bool GetOwnership(DWORD id, const char** owner) override {
    const auto it = items.find(id);
    if (it == items.end()) return false;
    *owner = it->second.owner.c_str();
    return true;
  }
  DWORD GetVirtualNumberOfGroundItem(DWORD id) override {
    const auto it = items.find(id);
    return it == items.end() ? 0 : it->second.vnum;
  }

  std::map<DWORD, Item> items;
  DWORD picked = 0;  // 0: none
};

// Says which shop is under the pointer and notes the ones asked to open. The other calls do
// nothing, so no shop state builds up.
class ShopEntitiesDouble : public IAbstractShopEntities {
 public:
  bool CheckPickedShopEntity(DWORD* vid) override {
    if (!picked) return false;
    *vid = picked;
    return true;
  }
  void SendOnClickShopEntity(DWORD vid) override { opened.push_back(vid); }
  void InsertEntity(DWORD, int, const char*, int, int) override {}
  void RemoveEntity(DWORD) override {}
  void DeleteEntities() override {}
  void RenderShopNames() override {}

  DWORD picked = 0;
  std::vector<DWORD> opened;
};

// The hunt's switch, which its command sets.
class HuntingPlayer : public CPythonPlayer {
 public:
  // Sets the member directly, so a test can hunt without going through the command and whatever
  // else it would start.
  void SetHunting(bool on) { m_bAutoHunt = on; }
};

class PlayerInputTest : public ::testing::Test {
 protected:
  // Builds the world first, since the rest works on its clock, map and application. The world's
  // player double is switched off because the real player is made here. The main character must
  // exist before its VID is given to the player; the frames and Settle at the end let it come to
  // rest and drop what the start recorded.
  void SetUp() override {
    CharacterWorld::Options options;
    options.playerDouble = false;
    options.map = FlatInputMap();
    options.warpX = 12800;
    options.warpY = 12800;
    world_ = std::make_unique<CharacterWorld>(options);
    manager_ = std::make_unique<CPythonCharacterManager>();
    stream_ = std::make_unique<net::FedGameStream>();
    windows_ = std::make_unique<UI::CWindowManager>();
    windows_->SetScreenSize(kScreenWidth, kScreenHeight);
    windows_->SetResolution(kScreenWidth, kScreenHeight);
    items_ = std::make_unique<GroundItemsDouble>();
    shops_ = std::make_unique<ShopEntitiesDouble>();
    chat_ = std::make_unique<net::RecordingChat>();
    player_ = std::make_unique<HuntingPlayer>();
    window_ = NewGameWindow();
    player_->SetGameWindow(window_);
    player_->SetName("hero");

    CInstanceBase::SCreateData data = CharacterWorld::Player(kInputMainVID, kMainX, kMainY);
    data.m_isMain = true;
    main_ = manager_->CreateInstance(data);
    ASSERT_NE(main_, nullptr);
    player_->SetMainCharacterIndex(kInputMainVID);

    CGraphicBase::SetPerspective(30.0f, static_cast<float>(kScreenWidth) / kScreenHeight, 100.0f, 50000.0f);
    Frames(3);
    world_->Advance(5000);
    Frames(1);
    Settle();
  }
  // The connection goes before ForgetEventHandlerTimes, so the move reported there is sent to
  // nobody. That call needs the world's clock, so the world must still stand; the characters and
  // the world go last.
  void TearDown() override {
    player_.reset();
    Py_XDECREF(window_);
    chat_.reset();
    shops_.reset();
    items_.reset();
    windows_.reset();
    stream_.reset();
    ForgetEventHandlerTimes(*world_);
    manager_.reset();
    world_.reset();
    TakeWindowCalls();
  }

  void Frame() { RunPlayerFrame(*world_, *manager_, *player_); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) Frame();
  }
  // Frames until the main character neither attacks nor walks; then everything recorded is dropped.
  void Settle() {
    // Waits at most 600 frames of 17 ms, about 10 seconds of game time, so a character that does
    // not come to rest cannot hang the test. Requests, window calls, chat lines and cursor changes
    // are lost here: read what you need before calling it.
    for (int i = 0; i < 600 && (main_->IsAttacking() || main_->IsWalking()); ++i) Frame();
    Frames(2);
    stream_->DropSent();
    TakeWindowCalls();
    chat_->TakeLines();
    world_->application().cursors.clear();
    world_->application().visibility.clear();
  }

  // The pick ray through the world point above a pixel position (the server's y), `up` over the
  // ground, from a camera south of it looking north and down; the pointer at the screen's centre.
  // A frame picks.
  void Aim(float x, float y, float up) {
    // For pixel position (5000, 5000) on the ground, the point looked at is (5000, -5000, 1000)
    // and the eye is at (5000, -5700, 1700), so the ray runs down at 45 degrees. The centre of the
    // screen looks straight along it, which makes the aimed point the one under the pointer.
    CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
    const D3DXVECTOR3 at(x, -y, kGround + up);
    const D3DXVECTOR3 eye = at + D3DXVECTOR3(0.0f, -700.0f, 700.0f);
    camera->SetViewParams(eye, at, D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    camera->SetEye(eye);
    // The view is updated before the cursor position is set, because the pick ray is built from
    // the view in force. With the two exchanged, the ray would belong to the camera's former
    // place.
    CGraphicBase::UpdateViewMatrix();
    windows_->RunMouseMove(kScreenWidth / 2, kScreenHeight / 2);
    CScreen::SetCursorPosition(kScreenWidth / 2, kScreenHeight / 2, kScreenWidth, kScreenHeight);
    Frame();
  }
  void AimAtGround(float x, float y) { Aim(x, y, 0.0f); }
  // Through the character's defending sphere (its height depends on the body).
  void AimAtCharacter(CInstanceBase& character) {
    D3DXVECTOR3 position;
    character.NEW_GetPixelPosition(&position);
    // Tries three heights and stops at the first one where the manager picks this very character;
    // another character in the way does not count. Each try runs a frame, so up to three frames
    // pass. A miss is reported without ending the test.
    for (float up : {100.0f, 150.0f, 60.0f}) {
      Aim(position.x, position.y, up);
      DWORD picked = 0;
      if (manager_->OLD_GetPickedInstanceVID(&picked) && picked == character.GetVirtualID()) return;
    }
    ADD_FAILURE() << "VID " << character.GetVirtualID() << " cannot be picked";
  }
  // Into the sky: nothing under the pointer.
  void AimAtNothing() {
    // The eye stands where aiming at the starting point would put it, but it looks up at 45
    // degrees, so the ray leaves the flat ground behind. The camera still faces north, which the
    // direction tests rely on.
    CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
    const D3DXVECTOR3 eye(kMainX, -kMainY - 700.0f, kGround + 700.0f);
    camera->SetViewParams(eye, eye + D3DXVECTOR3(0.0f, 100.0f, 100.0f), D3DXVECTOR3(0.0f, 0.0f, 1.0f));
    camera->SetEye(eye);
    CGraphicBase::UpdateViewMatrix();
    windows_->RunMouseMove(kScreenWidth / 2, kScreenHeight / 2);
    CScreen::SetCursorPosition(kScreenWidth / 2, kScreenHeight / 2, kScreenWidth, kScreenHeight);
    Frame();
  }

  // Two frames pass so the new character is updated before it is used or aimed at. A failed
  // creation is reported, but null is still returned, so callers check it themselves.
  CInstanceBase* Create(const CInstanceBase::SCreateData& data) {
    CInstanceBase* instance = manager_->CreateInstance(data);
    EXPECT_NE(instance, nullptr) << "VID " << data.m_dwVID;
    Frames(2);
    return instance;
  }
  CInstanceBase* Monster(DWORD vid, float x, float y) {
    return Create(
        CharacterWorld::Monster(vid, characters::kMonsterRace, static_cast<LONG>(x), static_cast<LONG>(y)));
  }

  // In the server's coordinates, with y positive, as AimAtGround takes them. The distance below
  // leaves the height out.
  D3DXVECTOR3 MainPosition() {
    D3DXVECTOR3 position;
    main_->NEW_GetPixelPosition(&position);
    return position;
  }
  float DistanceFromMain(float x, float y) {
    const D3DXVECTOR3 p = MainPosition();
    return std::hypot(p.x - x, p.y - y);
  }
  // Takes the requests out of the queue: a second call gives only what was sent since the first. A
  // call whose result is ignored serves to empty it.
  std::vector<Record> Sent() { return Records(stream_->TakeSent()); }

  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<CPythonCharacterManager> manager_;
  std::unique_ptr<net::FedGameStream> stream_;
  std::unique_ptr<UI::CWindowManager> windows_;
  std::unique_ptr<GroundItemsDouble> items_;
  std::unique_ptr<ShopEntitiesDouble> shops_;
  std::unique_ptr<net::RecordingChat> chat_;
  std::unique_ptr<HuntingPlayer> player_;
  PyObject* window_ = nullptr;
  CInstanceBase* main_ = nullptr;
};

using P = CPythonPlayer;

// ---- pointer buttons

TEST_F(PlayerInputTest, EachButtonFunctionDoesItsOwnThing) {
  // Near enough to be hit without walking first, so the auto row can expect an attack at once on
  // the press.
  CInstanceBase* near = Monster(200, kMainX + 100.0f, kMainY);
  ASSERT_NE(near, nullptr);
  Settle();

  // The aim runs before the press and the check right after it, with no frame in between: what is
  // checked is the direct effect of the press.
  struct Case {
    const char* what;
    int func;
    int state;
    std::function<void()> aim;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"smart: a press on the ground walks there", P::MBF_SMART, P::MBS_PRESS,
       [&] { AimAtGround(kMainX - 400.0f, kMainY); },
       [&] {
         EXPECT_TRUE(main_->IsWalking());
         EXPECT_TRUE(player_->IsSmartPressing());
       }},
      {"move: a press walks toward the pointer", P::MBF_MOVE, P::MBS_PRESS, [&] { AimAtNothing(); },
       [&] {
         EXPECT_TRUE(main_->IsWalking());
         EXPECT_TRUE(player_->IsMouseWalking());
       }},
      {"camera: a press begins the drag with the turning cursor", P::MBF_CAMERA, P::MBS_PRESS,
       [&] { AimAtNothing(); },
       [&] {
         // The drag changes the cursor and its visibility at the press. Both lists were emptied by
         // Settle, so they hold the calls of this press alone.
         EXPECT_TRUE(CCameraManager::Instance().GetCurrentCamera()->IsDraging());
         EXPECT_EQ(world_->application().cursors, (std::vector<int>{11}));
         EXPECT_EQ(world_->application().visibility, (Calls{"0 liar"}));
         EXPECT_FALSE(main_->IsWalking());
       }},
      {"attack: the main character attacks where it faces", P::MBF_ATTACK, P::MBS_PRESS,
       [&] { AimAtNothing(); }, [&] { EXPECT_TRUE(main_->IsAttacking()); }},
      {"skill: the character under the pointer becomes the target", P::MBF_SKILL, P::MBS_PRESS,
       [&] { AimAtCharacter(*near); },
       [&] {
         // The skill function only selects: the monster stands in reach, yet no attack may follow.
         EXPECT_EQ(player_->GetTargetVID(), 200u);
         EXPECT_FALSE(main_->IsAttacking());
       }},
      {"auto: a press on a monster in reach attacks it and keeps it for the repeat", P::MBF_AUTO,
       P::MBS_PRESS, [&] { AimAtCharacter(*near); },
       [&] {
         EXPECT_EQ(player_->GetAutoAttackTargetVID(), 200u);
         EXPECT_TRUE(main_->IsAttacking());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(player_->NEW_SetMouseFunc(P::MBT_LEFT, c.func));
    EXPECT_EQ(player_->NEW_GetMouseFunc(P::MBT_LEFT), c.func);
    // An earlier row may have walked away, and the aims are worked out for the starting point, so
    // the character is put back before aiming.
    main_->NEW_SetPixelPosition(D3DXVECTOR3(kMainX, kMainY, kGround));
    c.aim();
    // Drops what aiming recorded. The camera and the pointer do not move in these frames, so the
    // same thing stays picked for the press that follows.
    Settle();
    EXPECT_TRUE(player_->NEW_SetMouseState(P::MBT_LEFT, c.state));
    c.check();
    // Let go and start the next from rest.
    player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);
    player_->SetTarget(0, 1, false);
    player_->SetAutoAttackTargetVID(0);
    player_->__ClearReservedAction();
    Settle();
    EXPECT_FALSE(player_->IsSmartPressing());
    EXPECT_FALSE(player_->IsMouseWalking());
    EXPECT_FALSE(CCameraManager::Instance().GetCurrentCamera()->IsDraging());
  }
}

TEST_F(PlayerInputTest, ControlWithTheSmartButtonAttacksWithNothingPicked) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool attacks;
  } cases[] = {
      {"no control: the screen press walks", {}, false},
      {"left control", {29}, true},
      {"right control", {157}, true},
      {"left shift is no control", {42}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AimAtNothing();
    Settle();
    world_->application().keys = std::set<int>(c.keys.begin(), c.keys.end());
    player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS);
    // Exactly one of the two must happen: the same press into the sky either attacks or walks, and
    // only the control keys held decide which.
    EXPECT_EQ(main_->IsAttacking(), c.attacks);
    EXPECT_EQ(main_->IsWalking(), !c.attacks);
    player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);
    world_->application().keys.clear();
    Settle();
  }
}

TEST_F(PlayerInputTest, OtherButtonsAreRefusedAndChangeNothing) {
  // Buttons 0 to 2 exist. 3 is the first past the end, and -1 must not slip through a check of the
  // upper bound alone. The setters answer false, while the getter answers 0, so a caller cannot
  // tell a refusal from that number.
  for (int button : {3, 4, -1, 1000}) {
    SCOPED_TRACE(button);
    AimAtGround(kMainX - 400.0f, kMainY);
    EXPECT_FALSE(player_->NEW_SetMouseState(button, P::MBS_PRESS));
    EXPECT_FALSE(player_->NEW_SetMouseFunc(button, P::MBF_MOVE));
    EXPECT_EQ(player_->NEW_GetMouseFunc(button), 0);
    EXPECT_FALSE(main_->IsWalking());
    EXPECT_FALSE(player_->IsSmartPressing());
  }
  // The defaults stand.
  EXPECT_EQ(player_->NEW_GetMouseFunc(P::MBT_LEFT), P::MBF_SMART);
  EXPECT_EQ(player_->NEW_GetMouseFunc(P::MBT_RIGHT), P::MBF_CAMERA);
  EXPECT_EQ(player_->NEW_GetMouseFunc(2), P::MBF_CAMERA);
  EXPECT_TRUE(Sent().empty());
}

// ---- the ground

TEST_F(PlayerInputTest, AClickNearerThanTheMovableDistanceDoesNotMove) {
  // Remembered so that the effects made from here on can be looked through at the end: one of
  // their indices must belong to the registered picking effect.
  const int before = world_->effects().GetIndexCounter();
  player_->RegisterEffect(P::EFFECT_PICK, characters::kZididoroFile, true);
  struct Case {
    const char* what;
    float distance;
    float movable;  // 0: the default
    bool walks;
  } cases[] = {
      {"30 away with the default 40", 30.0f, 0.0f, false},
      {"60 away with the default 40", 60.0f, 0.0f, true},
      {"60 away with 100", 60.0f, 100.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set in each row, the default 40 included, so a distance from an earlier row cannot carry
    // over. A target 60 away is walked to at 40 and ignored at 100.
    player_->SetMovableGroundDistance(c.movable > 0.0f ? c.movable : 40.0f);
    const D3DXVECTOR3 start = MainPosition();
    // Aimed from where the character stands now, since the second row really moves it by 60. The
    // effects are counted after the aim's frame, so the difference is the click's own.
    AimAtGround(start.x + c.distance, start.y);
    const size_t effects = world_->effects().GetInstanceCount();
    player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);
    EXPECT_EQ(main_->IsWalking(), c.walks);
    // A walk shows the picking effect where it goes.
    EXPECT_EQ(world_->effects().GetInstanceCount(), effects + (c.walks ? 1 : 0));
    Settle();
    if (c.walks) {
      EXPECT_LT(DistanceFromMain(start.x + c.distance, start.y), 5.0f);
    }
  }
  bool shown = false;
  for (int index = before; index <= world_->effects().GetIndexCounter() + 1; ++index)
    shown = shown || world_->IsEffectOf(static_cast<DWORD>(index), characters::kZididoroFile);
  EXPECT_TRUE(shown);
}

TEST_F(PlayerInputTest, APressWhileTheCharacterCannotWalkIsReservedAndWalkedLater) {
  // An attack holds the character.
  AimAtNothing();
  // The attack locks the character, which makes the press and the click below fail to walk. Both
  // then leave a ground reservation, and the frames that follow retry it until the lock is gone.
  main_->NEW_Attack();
  Frame();
  ASSERT_TRUE(main_->isLock());

  AimAtGround(kMainX - 600.0f, kMainY);
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS);
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);  // the click cannot walk either
  EXPECT_EQ(player_->GetReservedAction().eType, P::RESERVED_TYPE_GROUND);
  EXPECT_FLOAT_EQ(player_->GetReservedAction().fDelay, 0.1f);
  EXPECT_FALSE(main_->IsWalking());

  int frames = 0;
  // The 600 frames are only a guard against hanging. The reservation must end by itself, and the
  // walk must start in the very frame that ends it, since it is checked without a further frame.
  while (player_->GetReservedAction().eType == P::RESERVED_TYPE_GROUND && frames < 600) {
    Frame();
    ++frames;
  }
  EXPECT_EQ(player_->GetReservedAction().eType, P::RESERVED_TYPE_NONE);
  EXPECT_FALSE(main_->isLock());
  EXPECT_TRUE(main_->IsWalking());
  Settle();
  EXPECT_LT(DistanceFromMain(kMainX - 600.0f, kMainY), 5.0f);
}

TEST_F(PlayerInputTest, PressingTheGroundEmptiesTheStoneQueue) {
  CInstanceBase* stone = Create(CharacterWorld::Stone(300, kMainX + 300, kMainY));
  ASSERT_NE(stone, nullptr);
  ASSERT_TRUE(player_->AutoFarmQuqueSet(true, 300));
  // Drops the line said when the stone joined, so the comparison below sees the clearing line
  // alone.
  chat_->TakeLines();
  AimAtGround(kMainX - 400.0f, kMainY);
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS);
  EXPECT_TRUE(player_->GetAutoFarmQueue().empty());
  EXPECT_EQ(chat_->TakeLines(), (Calls{"1|[Ravok Farm] Queue has been cleared.|0|0|"}));
  EXPECT_TRUE(main_->IsWalking());
  // An empty queue says nothing.
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS);
  EXPECT_TRUE(chat_->TakeLines().empty());
}

// ---- characters

TEST_F(PlayerInputTest, ACharacterOutOfReachIsReservedThenAttacked) {
  CInstanceBase* far = Monster(200, kMainX + 600.0f, kMainY);
  ASSERT_NE(far, nullptr);
  Settle();
  // At 600 the monster is out of reach. The press makes it the target, and after the click the
  // character holds a reservation on it in place of an attack.
  AimAtCharacter(*far);
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS);
  EXPECT_EQ(player_->GetTargetVID(), 200u);
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);
  ASSERT_EQ(player_->GetReservedAction().eType, P::RESERVED_TYPE_ACTOR);
  EXPECT_EQ(player_->GetReservedAction().dwTargetVID, 200u);
  EXPECT_FALSE(main_->IsAttacking());

  int frames = 0;
  // Each frame brings the character closer, and in the frame that brings it into reach the
  // reservation turns into an attack. The distance at that moment is under 200, so it did not
  // start hitting from where it stood.
  while (player_->GetReservedAction().eType == P::RESERVED_TYPE_ACTOR && frames < 600) {
    Frame();
    ++frames;
  }
  EXPECT_GT(frames, 5) << "it walked first";
  EXPECT_EQ(player_->GetReservedAction().eType, P::RESERVED_TYPE_NONE);
  EXPECT_TRUE(main_->IsAttacking());
  EXPECT_LT(DistanceFromMain(kMainX + 600.0f, kMainY), 200.0f);
  EXPECT_EQ(player_->GetTargetVID(), 200u);
}

TEST_F(PlayerInputTest, AReservedSkillWalksIntoItsRangeThenTargets) {
  CInstanceBase* far = Monster(200, kMainX + 800.0f, kMainY);
  CInstanceBase* other = Monster(201, kMainX, kMainY + 600.0f);
  ASSERT_NE(far, nullptr);
  ASSERT_NE(other, nullptr);
  Settle();
  // The range kept is a little short of the skill's above 100.
  struct Range {
    // Above 100 the kept range is 10 less than the given one: 300 becomes 290 and 101 becomes 91.
    // From 100 down it stays, so 101 ends up shorter than 100.
    DWORD given, kept;
  } ranges[] = {{300, 290}, {101, 91}, {100, 100}, {50, 50}};
  for (const Range& r : ranges) {
    player_->__ReserveUseSkill(200, 3, r.given);
    EXPECT_EQ(player_->GetReservedAction().dwRange, r.kept) << r.given;
  }

  player_->__ReserveUseSkill(200, 3, 300);
  int frames = 0;
  // Becoming the target marks the arrival. The distance must then lie between 250 and 290: inside
  // the kept range, and not far inside, since the walk ends as soon as the range is reached.
  while (player_->GetTargetVID() != 200 && frames < 600) {
    Frame();
    ++frames;
  }
  EXPECT_GT(frames, 5) << "it walked first";
  const float reached = DistanceFromMain(kMainX + 800.0f, kMainY);
  EXPECT_LT(reached, 290.0f);
  EXPECT_GT(reached, 250.0f);
  // No skill data here: the skill cannot be used, so the reservation waits.
  EXPECT_TRUE(player_->__IsReservedUseSkill(3));

  // Pressing on the skill's own target keeps it; on another character it gives way.
  AimAtCharacter(*far);
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS);
  EXPECT_TRUE(player_->__IsReservedUseSkill(3));
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);
  EXPECT_TRUE(player_->__IsReservedUseSkill(3));
  world_->Advance(3000);
  AimAtCharacter(*other);
  // The other monster is 600 away and out of reach, so the press puts an actor reservation in
  // place of the skill's and moves the target to 201.
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS);
  EXPECT_EQ(player_->GetReservedAction().eType, P::RESERVED_TYPE_ACTOR);
  EXPECT_EQ(player_->GetTargetVID(), 201u);
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);

  // A reserved character that goes ends the reservation.
  player_->__ReserveUseSkill(202, 3, 300);
  Frame();
  EXPECT_EQ(player_->GetReservedAction().eType, P::RESERVED_TYPE_NONE);
}

TEST_F(PlayerInputTest, AReservedActionOnACharacterEndsWithTheRightRefusal) {
  CInstanceBase* victim = Monster(200, kMainX + 100.0f, kMainY);
  ASSERT_NE(victim, nullptr);
  struct Case {
    const char* what;
    // The pairs stand 90 or 100 apart, so reach is not what decides. At 20950 and 21050 only the
    // main character is in the safe band, which ends below 21000; at 21080 and 20990 only the
    // victim is.
    float mainX, victimX;
    bool bow, dead;
    Calls calls;
    bool attacks;
  } cases[] = {
      {"in reach: attacked", kMainX, kMainX + 100, false, false, {}, true},
      {"the main character in the safe band",
       20950,
       21050,
       false,
       false,
       {"game.OnCannotAttack(100, 'IN_SAFE')"},
       false},
      {"the victim in it", 21080, 20990, false, false, {"game.OnCannotAttack(100, 'DEST_IN_SAFE')"}, false},
      {"a bow without arrows",
       kMainX,
       kMainX + 100,
       true,
       false,
       {"game.OnCannotShotError(100, 'EMPTY_ARROW')", "game.OnCannotShot(100, 'EMPTY_ARROW')"},
       false},
      {"a dead victim", kMainX, kMainX + 100, false, true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main_->NEW_SetPixelPosition(D3DXVECTOR3(c.mainX, kMainY, kGround));
    victim->NEW_SetPixelPosition(D3DXVECTOR3(c.victimX, kMainY, kGround));
    if (c.bow) main_->ChangeWeapon(characters::kBow);
    // The victim stays dead afterwards, so this row has to remain the last one.
    if (c.dead) victim->Die();
    Frames(2);
    Settle();
    player_->SetTarget(0, 1, false);
    // Reserves the victim directly, without pointer or walk, so a single frame decides. Whatever
    // the outcome, the reservation must be gone; the victim stays the target only when it is
    // attacked.
    player_->__ReserveClickActor(200);
    Frame();
    EXPECT_EQ(player_->GetReservedAction().eType, P::RESERVED_TYPE_NONE);
    EXPECT_EQ(TakeWindowCalls(), c.calls);
    EXPECT_EQ(main_->IsAttacking(), c.attacks);
    EXPECT_EQ(player_->GetTargetVID(), c.attacks ? 200u : 0u);
    if (c.bow) main_->ChangeWeapon(0);
    world_->Advance(3000);
  }
}

TEST_F(PlayerInputTest, AnNPCInReachGetsTheClickRequestAndOneOutOfReachIsReserved) {
  // The clicks' gap is one time for the process on the engine clock, which every world starts again:
  // far past whatever an earlier test's click left.
  world_->Advance((1u << 30) - world_->GameMs());
  Frames(2);
  CInstanceBase::SCreateData npc = CharacterWorld::Monster(400, characters::kShopRace, kMainX + 300, kMainY);
  // Monster data with its type changed, so the character is made as an NPC and a click asks for
  // its service in place of an attack.
  npc.m_bType = CActorInstance::TYPE_NPC;
  CInstanceBase* keeper = Create(npc);
  ASSERT_NE(keeper, nullptr);
  ASSERT_TRUE(keeper->IsNPC());
  // Clicks go out in the game phase only; entering it clears the player: the main character again.
  stream_->SetGamePhase();
  player_->SetMainCharacterIndex(kInputMainVID);
  Settle();
  AimAtCharacter(*keeper);
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);
  const std::vector<Record> sent = Sent();
  ASSERT_EQ(Count(sent, HEADER_CG_ON_CLICK), 1);
  EXPECT_EQ(player_->GetReservedAction().eType, P::RESERVED_TYPE_NONE);

  keeper->NEW_SetPixelPosition(D3DXVECTOR3(kMainX + 2000, kMainY, kGround));
  Frames(2);
  // Two seconds go by so that the missing request below comes from the distance and not from the
  // gap between clicks.
  world_->Advance(2000);
  AimAtCharacter(*keeper);
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);
  EXPECT_EQ(player_->GetReservedAction().eType, P::RESERVED_TYPE_ACTOR);
  EXPECT_EQ(Count(Sent(), HEADER_CG_ON_CLICK), 0);

  // Leave the gap where any later world's clock has passed it.
  world_->Advance((1u << 31) - 5000u);
  player_->__SendClickActorPacket(*keeper);
}

TEST_F(PlayerInputTest, AShopEntityOpensOnAClickAndAPressLeavesItAlone) {
  AimAtGround(kMainX - 400.0f, kMainY);
  // The ground lies under the same pointer, but a picked shop comes first: neither the press nor
  // the click may walk there.
  shops_->picked = 777;
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS);
  EXPECT_FALSE(main_->IsWalking());
  EXPECT_TRUE(shops_->opened.empty());
  player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);
  EXPECT_EQ(shops_->opened, (std::vector<DWORD>{777}));
  EXPECT_FALSE(main_->IsWalking());
}

// ---- ground items

TEST_F(PlayerInputTest, AReservedPickUpSendsOneStateBeforeThePickUp) {
  struct Case {
    const char* what;
    bool mounted;
    // Riding, the character reaches much farther than on foot, so the same item is asked for from
    // another distance.
    float reach;  // the pick-up goes out once the character is nearer than this
  } cases[] = {{"on foot", false, 20.0f}, {"riding", true, 110.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main_->NEW_SetPixelPosition(D3DXVECTOR3(kMainX, kMainY, kGround));
    if (c.mounted) main_->MountHorse(characters::kHorseRace);
    Frames(2);
    Settle();
    ASSERT_EQ(main_->IsMountingHorse(), c.mounted);
    const float itemX = kMainX + 600.0f;
    items_->items[77] = GroundItemsDouble::Item{D3DXVECTOR3(itemX, kMainY, kGround), "", 0};
    items_->picked = 77;
    AimAtGround(itemX, kMainY);
    // The item is 600 away, so the press and click only reserve it. The pointer's pick is taken
    // back afterwards, and what follows runs from the reservation alone.
    player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS);
    player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);
    items_->picked = 0;
    ASSERT_EQ(player_->GetReservedAction().eType, P::RESERVED_TYPE_ITEM);
    EXPECT_EQ(Count(Sent(), HEADER_CG_ITEM_PICKUP), 0);

    std::vector<Record> last;
    int pickUps = 0;
    bool paused = false;
    for (int i = 0; i < 600 && player_->GetReservedAction().eType == P::RESERVED_TYPE_ITEM; ++i) {
      Frame();
      // Replaced in each frame, so in the end it holds the requests of the last frame only. The
      // state must therefore go out in the same frame as the pick-up, directly before it.
      last = Sent();
      pickUps += Count(last, HEADER_CG_ITEM_PICKUP);
      // The connection counts state requests on the wall clock, which these frames outrun: the last
      // steps come after a real pause, as they would in a game.
      if (!paused && DistanceFromMain(itemX, kMainY) < c.reach + 60.0f) {
        std::this_thread::sleep_for(std::chrono::milliseconds(510));
        paused = true;
      }
    }
    ASSERT_EQ(pickUps, 1);
    const float distance = DistanceFromMain(itemX, kMainY);
    EXPECT_LT(distance, c.reach);
    EXPECT_GT(distance, c.reach - 40.0f) << "it stopped as soon as it was in reach";
    EXPECT_FALSE(main_->IsWalking());
    // Right before the pick-up of item 77: the state where the character stands (function 0,
    // argument 0).
    const auto found = std::find_if(last.begin(), last.end(),
                                    [](const Record& r) { return r.header == HEADER_CG_ITEM_PICKUP; });
    // The pick-up must exist and must not be the first request, otherwise there is no record
    // before it to look at.
    ASSERT_TRUE(found != last.end() && found != last.begin());
    const Record& state = *(found - 1);
    const Record& pickUp = *found;
    ASSERT_EQ(state.header, HEADER_CG_CHARACTER_MOVE);
    TPacketCGState decoded;
    // Copied into a real record, because a byte vector gives no promise about the alignment of a
    // structure read in place.
    std::memcpy(&decoded, state.bytes.data(), sizeof(decoded));
    EXPECT_EQ(decoded.bFunc, 0);
    EXPECT_EQ(decoded.bArg, 0);
    const D3DXVECTOR3 p = MainPosition();
    // Copies: the record's fields are packed.
    const int32_t x = decoded.lX, y = decoded.lY;
    EXPECT_NEAR(x, p.x, 2.0f);
    EXPECT_NEAR(y, p.y, 2.0f);
    ASSERT_EQ(pickUp.header, HEADER_CG_ITEM_PICKUP);
    TPacketCGItemPickUp request;
    std::memcpy(&request, pickUp.bytes.data(), sizeof(request));
    const DWORD item = request.vid;
    EXPECT_EQ(item, 77u);
  }
}

TEST_F(PlayerInputTest, APickUpInReachIsSentAtOnceAndOwnersAreChecked) {
  // Makes friend a party member, which is the only difference between that row's owner and the
  // stranger's.
  player_->AppendPartyMember(9, "friend");
  struct Case {
    const char* what;
    std::string owner;
    // Matters for a stranger's item: with a known number the script is told that it cannot be
    // picked up, while a number without a record is dropped without a word. Nothing is sent in
    // either case.
    DWORD vnum;
    bool sent;
    Calls calls;
  } cases[] = {
      {"anyone's", "", 0, true, {}},
      {"the player's own", "hero", 0, true, {}},
      {"a stranger's", "stranger", characters::kRod, false, {"game.OnCannotPickItem()"}},
      {"a party member's", "friend", characters::kRod, true, {}},
      {"a stranger's item of no table", "stranger", 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // At 50 the item is near enough for the press itself to send the request, so no reservation
    // may be left behind.
    items_->items[5] = GroundItemsDouble::Item{D3DXVECTOR3(kMainX + 50.0f, kMainY, kGround), c.owner, c.vnum};
    items_->picked = 5;
    AimAtGround(kMainX + 50.0f, kMainY);
    Sent();
    TakeWindowCalls();
    player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS);
    EXPECT_EQ(Count(Sent(), HEADER_CG_ITEM_PICKUP), c.sent ? 1 : 0);
    EXPECT_EQ(TakeWindowCalls(), c.calls);
    EXPECT_EQ(player_->GetReservedAction().eType, P::RESERVED_TYPE_NONE);
    player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);
    items_->picked = 0;
  }
  // An observer picks up nothing.
  player_->SetObserverMode(true);
  // Without an owner the item would be anyone's, so the observer mode alone holds the request
  // back.
  items_->items[5].owner = "";
  player_->SendClickItemPacket(5);
  EXPECT_EQ(Count(Sent(), HEADER_CG_ITEM_PICKUP), 0);
}

// ---- directions and keys

TEST_F(PlayerInputTest, ScreenDirectionsComeFromIntegerHalves) {
  // Up is 360, left 90, down 180 and right 270. The half sizes are whole numbers: 801 x 601 has
  // its centre at 400, 300. The upper right corner of 800 x 600 lies 400 to the right and 300 up,
  // 53.13 degrees off the top, so 360 - 53.13 = 306.87.
  struct Case {
    int width, height;
    float fx, fy, degrees;
  } cases[] = {
      {800, 600, 1.0f, 0.5f, 270.0f},  {800, 600, 0.5f, 0.0f, 360.0f}, {800, 600, 0.5f, 1.0f, 180.0f},
      {800, 600, 0.0f, 0.5f, 90.0f},   {801, 601, 1.0f, 0.5f, 270.0f}, {801, 601, 0.5f, 0.0f, 360.0f},
      {800, 600, 1.0f, 0.0f, 306.87f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " " << c.fx << "," << c.fy);
    windows_->SetScreenSize(c.width, c.height);
    float degrees = -1.0f;
    ASSERT_TRUE(player_->NEW_GetMouseDirRotation(c.fx, c.fy, &degrees));
    EXPECT_NEAR(degrees, c.degrees, 0.5f);
  }
}

TEST_F(PlayerInputTest, KeysWalkTheWayTheCameraLooksAndLettingGoStops) {
  AimAtNothing();  // the camera looks north (the server's -y)
  struct Case {
    const char* what;
    int key;
    float dx, dy;  // the sign of the way walked
  } cases[] = {
      {"up: away from the camera", 200, 0, -1},
      {"down: toward it", 208, 0, 1},
      {"left", 203, -1, 0},
      {"right", 205, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settle();
    const D3DXVECTOR3 start = MainPosition();
    player_->NEW_SetSingleDIKKeyState(c.key, true);
    EXPECT_TRUE(main_->IsWalking());
    Frames(20);
    // The step is measured along the expected way and across it. Twenty frames, about a third of a
    // second, must bring more than 50 along it and less than 20 sideways, so a walk in a slanted
    // direction fails.
    const D3DXVECTOR3 moved = MainPosition() - start;
    EXPECT_GT(moved.x * c.dx + moved.y * c.dy, 50.0f);
    EXPECT_LT(std::fabs(c.dx != 0.0f ? moved.y : moved.x), 20.0f);
    player_->NEW_SetSingleDIKKeyState(c.key, false);
    EXPECT_FALSE(main_->IsWalking());
  }
  // Two keys together, then one let go: the walk turns to the one still held.
  Settle();
  player_->NEW_SetSingleDirKeyState(P::DIR_UP, true);
  player_->NEW_SetSingleDirKeyState(P::DIR_RIGHT, true);
  EXPECT_TRUE(main_->IsWalking());
  // Letting one key go must not stop the character while the other is held; only the last release
  // does.
  player_->NEW_SetSingleDirKeyState(P::DIR_UP, false);
  EXPECT_TRUE(main_->IsWalking());
  player_->NEW_SetSingleDirKeyState(P::DIR_RIGHT, false);
  EXPECT_FALSE(main_->IsWalking());
  // Other keys and directions change nothing.
  player_->NEW_SetSingleDIKKeyState(30, true);
  player_->NEW_SetSingleDirKeyState(7, true);
  EXPECT_FALSE(main_->IsWalking());
}

TEST_F(PlayerInputTest, WalkingInADirectionRollsTheCameraByItsSide) {
  AimAtNothing();
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  struct Case {
    float direction;
    // The roll grows evenly with the angle between a vertical direction and a sideways one, up to
    // 0.5 s x 20 = 10. For 315 it is 45 / 90 x 10 = 5 and for 200 it is 20 / 90 x 10 = 2.2222. The
    // left half of the screen turns the other way.
    float roll;  // degrees, at half a second a frame and speed 20
  } cases[] = {{360.0f, 0.0f}, {270.0f, 10.0f}, {90.0f, -10.0f},
               {180.0f, 0.0f}, {315.0f, 5.0f},  {200.0f, 2.2222f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    world_->application().elapsed = 0.5f;
    // The roll as the camera's view gives it.
    camera->SetViewMatrix();
    const float before = camera->GetRoll();
    ASSERT_TRUE(player_->NEW_MoveToDirection(c.direction));
    camera->SetViewMatrix();
    float turned = camera->GetRoll() - before;
    // Brings the difference back between -180 and 180: from 355 to 5 the plain difference is -350,
    // which stands for a turn of 10.
    if (turned > 180.0f) turned -= 360.0f;
    if (turned < -180.0f) turned += 360.0f;
    EXPECT_NEAR(turned, c.roll, 0.05f);
    player_->NEW_Stop();
    Settle();
  }
  // The mobile control folds any angle and walks as the screen direction would.
  world_->application().elapsed = 0.0f;
  const D3DXVECTOR3 start = MainPosition();
  ASSERT_TRUE(player_->MoveToDirectionFromMobile(-90.0f));
  Frames(20);
  EXPECT_GT(MainPosition().x - start.x, 50.0f) << "-90 is 270: the screen's right";
  player_->NEW_Stop();
}

// ---- the camera button

TEST_F(PlayerInputTest, ACameraDragTurnsAndAPlainClickOpensTheMenu) {
  CInstanceBase* other =
      Create(CharacterWorld::Player(500, static_cast<LONG>(kMainX + 300), static_cast<LONG>(kMainY)));
  ASSERT_NE(other, nullptr);
  Settle();
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  camera->SetResistance(1.0f);
  struct Case {
    const char* what;
    // The pointer starts at the centre, x 400, so 460 is a drag of 60. A drag must not count as a
    // click on the character under the pointer: no target, no menu.
    int dragTo;  // pointer x the drag reaches; 0: no drag
    int cursorMode;
    DWORD target;
    Calls calls;
    std::vector<int> cursors;
    Calls visibility;
  } cases[] = {
      {"a plain click", 0, 0, 500, {"game.SetPCTargetBoard(500, 'player500')"}, {11, 0}, {"0 liar", "1"}},
      {"a drag", 460, 0, 0, {}, {11, 0}, {"0 liar", "1"}},
      {"a plain click with the game's cursor",
       0,
       1,
       500,
       {"game.SetPCTargetBoard(500, 'player500')"},
       {11, 0},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AimAtCharacter(*other);
    // Cleared in each row, so a target left by the row before cannot pass for the result of this
    // click.
    player_->SetTarget(0, 1, false);
    world_->Advance(3000);
    Settle();
    world_->application().cursorMode = c.cursorMode;
    player_->NEW_SetMouseState(P::MBT_RIGHT, P::MBS_PRESS);
    if (c.dragTo) {
      // The drag is given to the camera directly. The release then has to ask the camera whether
      // it was really dragged, since the player itself saw only a press and a click.
      POINT anchor{0, 0};
      ASSERT_TRUE(camera->Drag(c.dragTo, kScreenHeight / 2, &anchor));
    }
    player_->NEW_SetMouseState(P::MBT_RIGHT, P::MBS_CLICK);
    EXPECT_EQ(player_->GetTargetVID(), c.target);
    EXPECT_EQ(TakeWindowCalls(), c.calls);
    EXPECT_EQ(world_->application().cursors, c.cursors);
    // With the game's cursor the shape still changes on press and release, but the visibility is
    // left alone.
    EXPECT_EQ(world_->application().visibility, c.visibility);
    EXPECT_FALSE(camera->IsDraging());
  }
  world_->application().cursorMode = 0;
}

TEST_F(PlayerInputTest, TheQuickCameraAndTheResetEndADrag) {
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  AimAtNothing();
  Settle();
  struct Case {
    const char* what;
    std::function<void()> end;
    std::vector<int> cursors;
    Calls visibility;
  } cases[] = {
      {"the quick camera switched off",
       [&] { player_->SetQuickCameraMode(false); },
       {11, 0},
       {"0 liar", "1"}},
      {"the rotation reset", [&] { player_->NEW_ResetCameraRotation(); }, {11, 0}, {"0 liar", "1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_->application().cursors.clear();
    world_->application().visibility.clear();
    // The middle button starts the same camera drag as the right one. Ending it by either way
    // below must also give the cursor back, or it would stay in its turning shape with no release
    // to restore it.
    player_->NEW_SetMouseMiddleButtonState(P::MBS_PRESS);
    ASSERT_TRUE(camera->IsDraging());
    player_->SetQuickCameraMode(true);  // switching on does nothing here
    ASSERT_TRUE(camera->IsDraging());
    c.end();
    EXPECT_FALSE(camera->IsDraging());
    EXPECT_EQ(world_->application().cursors, c.cursors);
    EXPECT_EQ(world_->application().visibility, c.visibility);
  }
}

TEST_F(PlayerInputTest, ShiftClickingAStoneTogglesItInTheQueue) {
  CInstanceBase* stone =
      Create(CharacterWorld::Stone(300, static_cast<LONG>(kMainX + 300), static_cast<LONG>(kMainY)));
  CInstanceBase* other =
      Create(CharacterWorld::Player(500, static_cast<LONG>(kMainX - 300), static_cast<LONG>(kMainY)));
  ASSERT_NE(stone, nullptr);
  ASSERT_NE(other, nullptr);
  // Two kinds of stone exist, and the queue's handling is tested with either.
  ASSERT_TRUE(stone->IsStone() || stone->IsStoneV2());
  Settle();
  world_->application().keys = {42};
  const auto marked = [&] {
    // The mark is counted, not just looked for: a stone that joined must carry exactly one, and
    // after leaving none, so a second click must not add another.
    const std::vector<int> types = world_->AttachedEffectTypes(*stone);
    return std::count(types.begin(), types.end(), CInstanceBase::EFFECT_BOSS) == 1;
  };
  struct Case {
    const char* what;
    CInstanceBase* character;
    // The whole queue after the row. The rows build on each other: the second click works on the
    // stone the first one added, and the player in the third leaves the emptied queue alone even
    // with shift held.
    std::vector<DWORD> queue;
    bool marked;
    Calls chat;
    Calls window;
  } cases[] = {
      {"a stone joins", stone, {300}, true, {"1|[Fila de Ravoks] Alvo adicionado na fila.|0|0|"}, {}},
      {"again: it leaves", stone, {}, false, {"1|[Fila de Ravoks] Alvo removido da fila.|0|0|"}, {}},
      {"a player gets the menu", other, {}, false, {}, {"game.SetPCTargetBoard(500, 'player500')"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AimAtCharacter(*c.character);
    world_->Advance(3000);
    Settle();
    player_->NEW_SetMouseState(P::MBT_RIGHT, P::MBS_PRESS);
    player_->NEW_SetMouseState(P::MBT_RIGHT, P::MBS_CLICK);
    EXPECT_EQ(player_->GetAutoFarmQueue(), c.queue);
    EXPECT_EQ(marked(), c.marked);
    EXPECT_EQ(chat_->TakeLines(), c.chat);
    EXPECT_EQ(TakeWindowCalls(), c.window);
  }
  world_->application().keys.clear();
}

TEST_F(PlayerInputTest, TheStoneQueueKeepsItsLimit) {
  std::vector<CInstanceBase*> stones;
  for (DWORD i = 0; i < 4; ++i)
    stones.push_back(Create(CharacterWorld::Stone(300 + i, static_cast<LONG>(kMainX + 300 + 200 * i),
                                                  static_cast<LONG>(kMainY + 500))));
  chat_->TakeLines();
  // Three places are filled, and the fourth stone is refused with its own line after the three
  // joining ones.
  for (DWORD i = 0; i < 3; ++i) EXPECT_TRUE(player_->AutoFarmQuqueSet(true, 300 + i));
  EXPECT_FALSE(player_->AutoFarmQuqueSet(true, 303));
  const Calls chat = chat_->TakeLines();
  ASSERT_EQ(chat.size(), 4u);
  EXPECT_EQ(chat.back(), "1|[Fila de Ravoks] Limite de Alvos atingido.|0|0|");
  EXPECT_EQ(player_->GetAutoFarmQueue(), (std::vector<DWORD>{300, 301, 302}));
  // Removing the target stops and forgets it; the others keep their order.
  world_->Advance(3000);
  // The stone to remove is made the target first. Its removal must then clear the target as well,
  // or the character would go on with a stone no longer queued.
  player_->SetTarget(301, 1, false);
  ASSERT_EQ(player_->GetTargetVID(), 301u);
  EXPECT_TRUE(player_->AutoFarmQuqueSet(false, 301));
  EXPECT_EQ(player_->GetTargetVID(), 0u);
  EXPECT_EQ(player_->GetAutoFarmQueue(), (std::vector<DWORD>{300, 302}));
  // It has already left, so there is nothing to remove. The chat stays empty after both removals,
  // so even the successful one says nothing here; the line shown on a shift-click does not come
  // from this call with these arguments.
  EXPECT_FALSE(player_->AutoFarmQuqueSet(false, 301));
  EXPECT_TRUE(chat_->TakeLines().empty());
}

// ---- fishing

TEST_F(PlayerInputTest, FishingCancelsShareOneGapOf500Ms) {
  main_->ChangeWeapon(characters::kRod);
  Frames(2);
  main_->StartFishing(0.0f);
  // Casting takes a while, and the cancels only apply once the fishing motion has begun, hence the
  // bounded wait.
  for (int i = 0; i < 200 && !main_->GetGraphicThingInstanceRef().IsFishing(); ++i) Frame();
  ASSERT_TRUE(main_->GetGraphicThingInstanceRef().IsFishing());
  AimAtGround(kMainX - 400.0f, kMainY);
  Sent();
  struct Case {
    const char* what;
    // Milliseconds since the row before, while the gap counts from the last request sent. Refused
    // tries do not restart it: 300 + 150 + 100 = 550 lets the fourth row through. Then 499 is too
    // early and 1 more makes exactly 500, which is enough.
    uint32_t advance;
    std::function<void()> cancel;
    int requests;
  } cases[] = {
      {"a key", 0, [&] { player_->NEW_SetSingleDIKKeyState(200, true); }, 1},
      {"a press on the ground 300 ms later", 300,
       [&] { player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS); }, 0},
      {"the mobile control 150 ms later", 150, [&] { player_->MoveToDirectionFromMobile(90.0f); }, 0},
      {"a key 100 ms later (550 after the first)", 100, [&] { player_->NEW_SetSingleDIKKeyState(208, true); },
       1},
      {"the mobile control 499 ms later", 499, [&] { player_->MoveToDirectionFromMobile(90.0f); }, 0},
      {"a press 1 ms later", 1, [&] { player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_PRESS); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_->Advance(c.advance);
    c.cancel();
    // The release belongs to the row as well: it may neither send a second request nor start a
    // walk toward the ground aimed at.
    player_->NEW_SetMouseState(P::MBT_LEFT, P::MBS_CLICK);
    const std::vector<Record> sent = Sent();
    ASSERT_EQ(Count(sent, HEADER_CG_FISHING), c.requests);
    for (const Record& r : sent) {
      if (r.header == HEADER_CG_FISHING) {
        EXPECT_EQ(r.bytes[1], 0) << "a pull";
      }
    }
    EXPECT_FALSE(main_->IsWalking());
  }
  // The attack key while fishing pulls instead of attacking.
  world_->Advance(600);
  player_->SetAttackKeyState(true);
  EXPECT_EQ(Count(Sent(), HEADER_CG_FISHING), 1);
  // So does the fishing skill.
  EXPECT_TRUE(player_->__CheckSpecialSkill(P::SKILL_INDEX_FISHING));
  EXPECT_EQ(Count(Sent(), HEADER_CG_FISHING), 1);
}

// ---- backing away

TEST_F(PlayerInputTest, ABlockedHuntStepBacksOffAndPausesTwoSeconds) {
  CInstanceBase* victim = Monster(200, kMainX + 800.0f, kMainY);
  ASSERT_NE(victim, nullptr);
  world_->application().serverTimeStamp = 1000;
  Settle();
  // Facing 90 is toward growing x, where the monster stands, so backing off means going to a
  // smaller x.
  main_->SetRotation(90.0f);

  // Off: nothing.
  player_->OnAutoHuntBlocked();
  EXPECT_FALSE(main_->IsWalking());

  player_->SetHunting(true);
  player_->SetTarget(200, 1, false);
  // Gives the victim up in one call: its VID is kept as the abandoned one, the target is cleared
  // and the walk back by 500 starts.
  player_->OnAutoHuntBlocked();
  EXPECT_EQ(player_->GetAutoHuntAbandonedVictimVID(), 200u);
  EXPECT_EQ(player_->GetTargetVID(), 0u);
  EXPECT_TRUE(main_->IsWalking());
  Settle();
  EXPECT_NEAR(MainPosition().x, kMainX - 500.0f, 5.0f) << "backed away from the victim it faced";

  // Within the pause: nothing; after it, again.
  world_->application().serverTimeStamp = 1001;
  player_->OnAutoHuntBlocked();
  EXPECT_FALSE(main_->IsWalking());
  // The pause runs on the server's time in seconds: 1001 is one second after the first step and
  // too early, 1002 is exactly two and enough.
  world_->application().serverTimeStamp = 1002;
  player_->OnAutoHuntBlocked();
  EXPECT_TRUE(main_->IsWalking());
  player_->SetHunting(false);
}

TEST_F(PlayerInputTest, MovingBackwardsTurnsAroundAndWalksAwayFromTheFacing) {
  struct Case {
    float facing;
    // Facing 0 is toward growing y, 90 toward growing x and 270 toward smaller x. The walk goes
    // 500 the opposite way, so facing 270 ends at x + 500.
    float dx, dy;  // where it ends, from where it stood
  } cases[] = {{90.0f, -500.0f, 0.0f}, {0.0f, 0.0f, -500.0f}, {270.0f, 500.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    Settle();
    // Set after Settle, because the walk of the row before left the character turned the way it
    // went.
    main_->SetRotation(c.facing);
    const D3DXVECTOR3 start = MainPosition();
    player_->MoveBackwards();
    EXPECT_TRUE(main_->IsWalking());
    Settle();
    const D3DXVECTOR3 end = MainPosition();
    EXPECT_NEAR(end.x - start.x, c.dx, 5.0f);
    EXPECT_NEAR(end.y - start.y, c.dy, 5.0f);
  }
}

}  // namespace player_input_test
}  // namespace nerim::test::player
