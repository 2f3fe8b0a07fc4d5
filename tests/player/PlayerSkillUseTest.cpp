// Skill use by the real player on the characters' test world with a small map (a safe band and a
// blocked band), over a skill-data double: the usability checks and their order, target choice and
// ranges, reservations, extra targets, the requests read from what the connection queued (split by
// header), cool times, guild and special skills.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AbstractGuild.h"
#include "AbstractSkill.h"
#include "InstanceBase.h"
#include "NetDoubles.h"
#include "Packet.h"
#include "PlayerScripts.h"
#include "PythonPlayer.h"
#include "characters/CharacterWorld.h"
#include "writers/MapBuilder.h"

namespace nerim::test::player {
namespace {

using characters::CharacterWorld;

constexpr DWORD kUseMainVID = 100;
constexpr DWORD kUseSlot = 3;
constexpr DWORD kUseSkill = 40;
constexpr UINT kUseMotion = 1;  // the fixture races have skill motions 1 and 2
constexpr LONG kHomeX = 5000, kHomeY = 5000;
constexpr LONG kSafeX = 20500;     // inside the safe band
constexpr LONG kBlockedX = 22050;  // inside the blocked band

// One skill's data, every answer a field.
struct SkillUseData : IAbstractSkillData {
  DWORD type = 1;
  bool canUse = true, standing = false, toggle = false, charge = false, needTarget = false;
  bool changeDirection = false, autoSearch = false, needCorpse = false, onlyAlliance = false;
  bool forMe = false, onlyGuildWar = false, attack = false, horse = false, needBow = false;
  bool emptyBottle = false, poisonBottle = false, useHP = false, ifNotEnough = false, weaponOK = true;
  bool fan = false, circle = false, moving = false, noMotion = false;
  DWORD targetRange = 0, targetCount = 0, coolTime = 10;
  int needSP = 50;
  DWORD GetType() override { return type; }
  bool IsCanUseSkill() override { return canUse; }
  bool IsStandingSkill() override { return standing; }
  bool IsToggleSkill() override { return toggle; }
  bool IsChargeSkill() override { return charge; }
  bool IsNeedTarget() override { return needTarget; }
  bool CanChangeDirection() override { return changeDirection; }
  bool IsAutoSearchTarget() override { return autoSearch; }
  bool IsNeedCorpse() override { return needCorpse; }
  bool IsOnlyForAlliance() override { return onlyAlliance; }
  bool CanUseForMe() override { return forMe; }
  bool IsOnlyForGuildWar() override { return onlyGuildWar; }
  bool IsAttackSkill() override { return attack; }
  bool IsHorseSkill() override { return horse; }
  bool IsNeedBow() override { return needBow; }
  bool IsNeedEmptyBottle() override { return emptyBottle; }
  bool IsNeedPoisonBottle() override { return poisonBottle; }
  bool IsUseHPSkill() override { return useHP; }
  bool CanUseIfNotEnough() override { return ifNotEnough; }
  bool CanUseWeaponType(DWORD) override { return weaponOK; }
  bool IsFanRange() override { return fan; }
  bool IsCircleRange() override { return circle; }
  bool IsMovingSkill() override { return moving; }
  bool IsNoMotion() override { return noMotion; }
  DWORD GetTargetRange() override { return targetRange; }
  DWORD GetTargetCount(float) override { return targetCount; }
  DWORD GetSkillMotionIndex(int) override { return kUseMotion; }
  DWORD GetMotionLoopCount(float) override { return 1; }
  int GetNeedSP(float) override { return needSP; }
  DWORD GetSkillCoolTime(float) override { return coolTime; }
};

class SkillUseRegistry : public IAbstractSkill {
 public:
  std::map<DWORD, SkillUseData> skills;
  bool GetSkillData(DWORD index, IAbstractSkillData** data) override {
    const auto found = skills.find(index);
    if (found == skills.end()) return false;
    *data = &found->second;
    return true;
  }
};

class SkillUseGuild : public IAbstractGuild {
 public:
  bool atWar = false;
  bool IsDoingGuildWar() override { return atWar; }
};

// The player with the right button's function open to the tests.
class SkillUsePlayer : public CPythonPlayer {
 public:
  void SetRightButton(int func) { m_aeMBFButton[MBT_RIGHT] = func; }
};

// One queued request: its header and its bytes.
struct Request {
  BYTE header = 0;
  net::Bytes bytes;
  DWORD U32(size_t offset) const {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<DWORD>(bytes[offset + 3]) << 24;
  }
};

size_t RequestSize(BYTE header) {
  switch (header) {
    case HEADER_CG_CHARACTER_MOVE:
      return sizeof(TPacketCGState);
    case HEADER_CG_USE_SKILL:
      return sizeof(TPacketCGUseSkill);
    case HEADER_CG_ADD_FLY_TARGETING:
    case HEADER_CG_FLY_TARGETING:
      return sizeof(TPacketCGFlyTargeting);
    case HEADER_CG_TARGET:
      return sizeof(TPacketCGVID);
    case HEADER_CG_GUILD:
      return sizeof(TPacketCGGuildUseSkill);
    default:
      return 0;
  }
}

// A map cell with a safe band (attribute 4) and a blocked band (attribute 1) across it.
world::MapBuilder SkillUseMap() {
  world::MapBuilder map("skill_use_map", 1, 1);
  map.pictures = world::MapBuilder::Pictures::kPng;
  map.shadowTexture = false;
  map.miniMap = false;
  map.attribute = [](double x, double) -> uint8_t {
    if (x >= 20000 && x < 21000) return 4;
    if (x >= 22000 && x < 22100) return 1;
    return 0;
  };
  return map;
}

class PlayerSkillUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharacterWorld::Options options;
    options.playerDouble = false;
    options.map = SkillUseMap();
    options.warpX = 12800;
    options.warpY = 12800;
    world_ = std::make_unique<CharacterWorld>(options);
    stream_ = std::make_unique<net::FedGameStream>();
    player_ = std::make_unique<SkillUsePlayer>();
    window_ = NewGameWindow();
    player_->SetGameWindow(window_);
    MakeMain(CharacterWorld::Player(kUseMainVID, kHomeX, kHomeY));
    player_->SetStatus(CPythonPlayer::POINT_HP, 1000);
    player_->SetStatus(CPythonPlayer::POINT_SP, 1000);
    player_->SetStatus(CPythonPlayer::POINT_CASTING_SPEED, 100);
    LearnSkill(1);
    world_->Advance(5000);
    Fresh();
  }
  void TearDown() override {
    player_.reset();
    Py_XDECREF(window_);
    stream_.reset();
    world_.reset();
    TakeWindowCalls();
  }

  // The main character made again (another weapon, a horse, another place).
  void MakeMain(const CInstanceBase::SCreateData& data) {
    if (main_) world_->Delete(main_);
    main_ = world_->Create(data);
    ASSERT_NE(main_, nullptr);
    world_->manager().mainVID = kUseMainVID;
    player_->SetMainCharacterIndex(kUseMainVID);
    world_->Frames(2);
  }
  CInstanceBase* Monster(DWORD vid, LONG x, LONG y) {
    CInstanceBase* monster = world_->Create(CharacterWorld::Monster(vid, 101, x, y));
    EXPECT_NE(monster, nullptr);
    return monster;
  }
  // The skill in its slot at a level, with its cool time cleared.
  void LearnSkill(DWORD level) {
    player_->NEW_ClearSkillData(true);
    player_->SetSkill(kUseSlot, kUseSkill);
    player_->SetSkillLevel(kUseSlot, level);
  }
  SkillUseData& Skill() { return registry_.skills[kUseSkill]; }
  void Target(DWORD vid) {
    world_->Advance(3000);  // past any target lock
    player_->SetTarget(vid, 1, false);
    ASSERT_EQ(player_->GetTargetVID(), vid);
  }
  void SetDash(bool on) {
    CAffectFlagContainer flags;
    flags.Set(CPythonPlayer::AFFECT_DASH, on);
    main_->SetAffectFlagContainer(flags);
  }
  // A new connection (its state-request filter counts per connection) and empty logs.
  void Fresh() {
    stream_.reset();
    stream_ = std::make_unique<net::FedGameStream>();
    TakeWindowCalls();
    chat_.TakeLines();
  }
  std::vector<Request> Requests() {
    const net::Bytes bytes = stream_->TakeSent();
    std::vector<Request> out;
    for (size_t at = 0; at < bytes.size();) {
      const size_t size = RequestSize(bytes[at]);
      if (size == 0 || at + size > bytes.size()) {
        ADD_FAILURE() << "unexpected request " << int(bytes[at]) << " at " << at;
        break;
      }
      out.push_back({bytes[at], net::Bytes(bytes.begin() + at, bytes.begin() + at + size)});
      at += size;
    }
    return out;
  }
  std::vector<BYTE> Headers(const std::vector<Request>& requests) {
    std::vector<BYTE> out;
    for (const Request& r : requests) out.push_back(r.header);
    return out;
  }
  static std::string Refusal(const char* reason) {
    return std::string("game.OnCannotUseSkill(100, '") + reason + "')";
  }

  SkillUseRegistry registry_;
  SkillUseGuild guild_;
  net::RecordingChat chat_;
  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<net::FedGameStream> stream_;
  std::unique_ptr<SkillUsePlayer> player_;
  PyObject* window_ = nullptr;
  CInstanceBase* main_ = nullptr;
};

constexpr BYTE kMove = HEADER_CG_CHARACTER_MOVE;
constexpr BYTE kUse = HEADER_CG_USE_SKILL;
constexpr BYTE kAdd = HEADER_CG_ADD_FLY_TARGETING;

TEST_F(PlayerSkillUseTest, TheSkillMotionStartsOnceAndIsReportedOnce) {
  Monster(200, kHomeX + 300, kHomeY);
  Skill().needTarget = true;
  Skill().targetRange = 500;
  Target(200);
  Fresh();
  EXPECT_TRUE(player_->__UseSkill(kUseSlot));
  const std::vector<Request> sent = Requests();
  ASSERT_EQ(Headers(sent), (std::vector<BYTE>{kMove, kUse}));
  EXPECT_EQ(sent[0].bytes[1], 0x80 | kUseMotion) << "the skill's state report";
  EXPECT_EQ(sent[1].U32(1), kUseSkill);
  EXPECT_EQ(sent[1].U32(5), 200u);
  EXPECT_TRUE(main_->IsUsingSkill());
  EXPECT_EQ(TakeWindowCalls(), (std::vector<std::string>{"game.RunUseSkillEvent(3, 10.0)"}));
  EXPECT_EQ(player_->GetReservedAction().eType, CPythonPlayer::RESERVED_TYPE_NONE);
}

}  // namespace
}  // namespace nerim::test::player
