// The landed player using a skill whose record comes from the files (the description file and the
// skill table in the characters fixture's data directory): the target it needs and its range, the SP
// its formula asks at the slot's power, the requests, and the cool time its formula gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "InstanceBase.h"
#include "NetDoubles.h"
#include "NetScripts.h"
#include "Packet.h"
#include "PythonPlayer.h"
#include "PythonSkill.h"
#include "characters/CharacterWorld.h"
#include "writers/SkillFileWriters.h"

namespace nerim::test::skill {
namespace {

using characters::CharacterWorld;
using ::testing::ElementsAre;

constexpr DWORD kMainVID = 100;
constexpr DWORD kMonsterVID = 200;
constexpr DWORD kSlot = 3;
constexpr DWORD kSkill = 4;
constexpr LONG kHomeX = 5000, kHomeY = 5000;

class SkillUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CharacterWorld::Options options;
    options.playerDouble = false;
    world_ = std::make_unique<CharacterWorld>(options);
    skills_ = std::make_unique<CPythonSkill>();
    SkillDescLine line;
    line.vnum = std::to_string(kSkill);
    line.job = "WARRIOR";
    line.name = "Saldiri";
    line.attributes = "NEED_TARGET|ATTACK_SKILL";
    line.motion = "1";  // the fixture races have skill motions 1 and 2
    line.affects[0] = {"%.0f", "", ""};
    SkillTableLine table;
    table.vnum = std::to_string(kSkill);
    table.pointPoly = "k * 100";
    table.needSP = "40 + k * 10";
    table.coolTime = "12 - 4 * k";
    table.targetRange = "500";
    world_->Write("locale/tr/SkillDesc.txt", Bytes(SkillDescText({line})));
    world_->Write("locale/common/SkillTable.txt", Bytes(SkillTableText({table})));
    ASSERT_TRUE(skills_->RegisterSkillDesc("locale/tr/SkillDesc.txt"));
    ASSERT_TRUE(skills_->RegisterSkillTable("locale/common/SkillTable.txt"));

    stream_ = std::make_unique<net::FedGameStream>();
    player_ = std::make_unique<CPythonPlayer>();
    window_ = net::NewRecorder("game");
    player_->SetGameWindow(window_);
    ASSERT_NE(world_->Create(CharacterWorld::Player(kMainVID, kHomeX, kHomeY)), nullptr);
    world_->manager().mainVID = kMainVID;
    player_->SetMainCharacterIndex(kMainVID);
    ASSERT_NE(world_->Create(CharacterWorld::Monster(kMonsterVID, 101, kHomeX + 300, kHomeY)), nullptr);
    player_->SetStatus(CPythonPlayer::POINT_HP, 1000);
    player_->SetStatus(CPythonPlayer::POINT_CASTING_SPEED, 100);
    player_->SetSkill(kSlot, kSkill);
    player_->SetSkillLevel_(kSkill, 0, 20);  // power 0.5
    world_->Frames(2);
    world_->Advance(5000);
    stream_->DropSent();
    net::TakeCalls();
  }
  void TearDown() override {
    player_.reset();
    Py_XDECREF(window_);
    stream_.reset();
    skills_.reset();
    world_.reset();
    net::TakeCalls();
  }

  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
  // The headers of what the connection queued, taken.
  std::vector<BYTE> SentHeaders(DWORD* usedSkill, DWORD* usedTarget) {
    const net::Bytes bytes = stream_->TakeSent();
    std::vector<BYTE> headers;
    for (size_t at = 0; at < bytes.size();) {
      headers.push_back(bytes[at]);
      if (bytes[at] == HEADER_CG_USE_SKILL && at + sizeof(TPacketCGUseSkill) <= bytes.size()) {
        TPacketCGUseSkill use;
        std::memcpy(&use, &bytes[at], sizeof use);
        *usedSkill = use.dwVnum;
        *usedTarget = use.dwTargetVID;
      }
      const size_t size = bytes[at] == HEADER_CG_USE_SKILL ? sizeof(TPacketCGUseSkill) : sizeof(TPacketCGState);
      at += size;
    }
    return headers;
  }

  std::unique_ptr<CharacterWorld> world_;
  std::unique_ptr<CPythonSkill> skills_;
  std::unique_ptr<net::FedGameStream> stream_;
  std::unique_ptr<CPythonPlayer> player_;
  PyObject* window_ = nullptr;
};

TEST_F(SkillUseTest, ATargetEnoughSPAndTheCoolTimeOfTheFormulas) {
  // No target: the skill needs one.
  player_->SetStatus(CPythonPlayer::POINT_SP, 1000);
  player_->ClickSkillSlot(kSlot);
  EXPECT_THAT(net::TakeCalls(), ElementsAre("game.OnCannotUseSkill(100, 'NEED_TARGET')"));

  // 40 + 0.5 * 10 = 45 SP: 44 is short.
  player_->SetTarget(kMonsterVID, 1, false);
  ASSERT_EQ(player_->GetTargetVID(), kMonsterVID);
  net::TakeCalls();
  player_->SetStatus(CPythonPlayer::POINT_SP, 44);
  player_->ClickSkillSlot(kSlot);
  EXPECT_THAT(net::TakeCalls(), ElementsAre("game.OnCannotUseSkill(100, 'NOT_ENOUGH_SP')"));
  stream_->DropSent();

  player_->SetStatus(CPythonPlayer::POINT_SP, 45);
  player_->ClickSkillSlot(kSlot);
  DWORD skill = 0, target = 0;
  EXPECT_THAT(SentHeaders(&skill, &target), ElementsAre(HEADER_CG_CHARACTER_MOVE, HEADER_CG_USE_SKILL));
  EXPECT_EQ(skill, kSkill);
  EXPECT_EQ(target, kMonsterVID);
  // 12 - 4 * 0.5 = 10 seconds at a casting speed of 100.
  EXPECT_THAT(net::TakeCalls(), ElementsAre("game.RunUseSkillEvent(3, 10.0)"));
  EXPECT_FLOAT_EQ(player_->GetSkillCoolTime(kSlot), 10.0f);

  world_->Advance(9000);
  EXPECT_FALSE(player_->__CheckSkillUsable(kSlot));
  EXPECT_THAT(net::TakeCalls(), ElementsAre("game.OnCannotUseSkill(100, 'WAIT_COOLTIME')"));
  world_->Advance(1100);
  EXPECT_TRUE(player_->__CheckSkillUsable(kSlot)) << "ten seconds later";
}

TEST_F(SkillUseTest, ARangeFromTheTableAndARecordGoneWithAReload) {
  player_->SetStatus(CPythonPlayer::POINT_SP, 1000);
  CPythonSkill::SSkillData* data = nullptr;
  ASSERT_TRUE(skills_->GetSkillData(kSkill, &data));
  EXPECT_EQ(data->GetTargetRange(), 500u);

  // A monster beyond the range: the walk is reserved, nothing is used yet.
  ASSERT_NE(world_->Create(CharacterWorld::Monster(201, 101, kHomeX + 1500, kHomeY)), nullptr);
  world_->Frames(1);
  player_->SetTarget(201, 1, false);
  net::TakeCalls();
  stream_->DropSent();
  player_->ClickSkillSlot(kSlot);
  DWORD skill = 0, target = 0;
  for (BYTE header : SentHeaders(&skill, &target)) EXPECT_NE(header, HEADER_CG_USE_SKILL);
  EXPECT_EQ(player_->GetReservedAction().eType, CPythonPlayer::RESERVED_TYPE_SKILL);

  // The registry emptied (a locale reload that has not refilled it): the player finds no data.
  skills_->Destroy();
  player_->SetTarget(kMonsterVID, 1, false);
  stream_->DropSent();
  player_->ClickSkillSlot(kSlot);
  EXPECT_TRUE(stream_->TakeSent().empty());
}

}  // namespace
}  // namespace nerim::test::skill
