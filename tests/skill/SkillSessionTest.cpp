// A buff NPC casting through the fake game server in the game phase: the skill the server names is
// looked up in the registry (read from a description file), its level picks the grade, the grade its
// motion (while the upgraded skill effects are on), and the character manager plays it on the NPC;
// an unknown skill fails the record (the next one is still read), an NPC that is not here plays
// nothing, and a motion that cannot start is logged.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameSwitches.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetSession.h"
#include "PythonSkill.h"
#include "writers/SkillFileWriters.h"

namespace nerim::test::skill {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace packet = net::packet;

constexpr DWORD kBuffVID = 12;
constexpr DWORD kBuffSkill = 94;

class BuffNPCSessionTest : public net::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    upgrade_ = SKILL_EFFECT_UPGRADE_ENABLE;
    skills_ = std::make_unique<CPythonSkill>();
    SkillDescLine line;
    line.vnum = std::to_string(kBuffSkill);
    line.job = "SHAMAN";
    line.name = "Kutsama";
    line.motion = "10";
    line.gradeMotions = "4";
    dir_->write("locale/tr/SkillDesc.txt", SkillDescText({line}));
    ASSERT_TRUE(skills_->RegisterSkillDesc("locale/tr/SkillDesc.txt"));
    characters_.live.insert(kBuffVID);
    server_ = std::make_unique<net::FakePeer>();
    ASSERT_TRUE(EnterGame(*server_));
    characters_.TakeCalls();
  }
  void TearDown() override {
    server_.reset();
    skills_.reset();
    SKILL_EFFECT_UPGRADE_ENABLE = upgrade_;
    NetTest::TearDown();
  }

  // The packets delivered; the log they left.
  std::string Deliver(const std::vector<net::Bytes>& packets) {
    net::Bytes bytes;
    for (const net::Bytes& p : packets) bytes.insert(bytes.end(), p.begin(), p.end());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(NetTest::Deliver(*server_, bytes));
    return testing::internal::GetCapturedStderr();
  }

  int upgrade_ = 0;
  std::unique_ptr<CPythonSkill> skills_;
  net::RecordingCharacterManager characters_;
  std::unique_ptr<net::FakePeer> server_;
};

TEST_F(BuffNPCSessionTest, TheLevelPicksTheGradeAndTheGradeItsMotion) {
  struct Case {
    uint32_t level;
    int upgrade;
    const char* call;
  };
  const Case kCases[] = {
      {19, 1, "UseSkill(12, 94, 10, 1, false)"}, {20, 1, "UseSkill(12, 94, 35, 1, false)"},
      {30, 1, "UseSkill(12, 94, 60, 1, false)"}, {40, 1, "UseSkill(12, 94, 85, 1, false)"},
      {255, 1, "UseSkill(12, 94, 85, 1, false)"}, {40, 0, "UseSkill(12, 94, 10, 1, false)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << ", upgrade " << c.upgrade);
    SKILL_EFFECT_UPGRADE_ENABLE = c.upgrade;
    const std::string log = Deliver({packet::BuffNPCUseSkill(kBuffSkill, kBuffVID, c.level)});
    EXPECT_THAT(characters_.TakeCalls(), ElementsAre(c.call));
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  }
}

TEST_F(BuffNPCSessionTest, UnknownSkillsAbsentNPCsAndMotionsThatCannotStart) {
  SKILL_EFFECT_UPGRADE_ENABLE = 1;
  // An unknown skill fails its record; the next record is read on the next frame.
  std::string log = Deliver({packet::BuffNPCUseSkill(95, kBuffVID, 20), packet::BuffNPCUseSkill(kBuffSkill, kBuffVID, 20)});
  EXPECT_THAT(log, HasSubstr("does not handle this header (header: 165(0xA5))"));
  EXPECT_THAT(characters_.TakeCalls(), ElementsAre("UseSkill(12, 94, 35, 1, false)"));

  log = Deliver({packet::BuffNPCUseSkill(kBuffSkill, 13, 20)});
  EXPECT_THAT(characters_.TakeCalls(), IsEmpty()) << "no character of that VID";
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

  characters_.useSkill = false;
  log = Deliver({packet::BuffNPCUseSkill(kBuffSkill, kBuffVID, 0)});
  EXPECT_THAT(characters_.TakeCalls(), ElementsAre("UseSkill(12, 94, 10, 1, false)"));
  EXPECT_THAT(log, HasSubstr("CPythonPlayer::UseBuffNPCSkill(94) - ERROR"));

  // After a locale reload empties the registry, the skill is unknown.
  skills_->Destroy();
  log = Deliver({packet::BuffNPCUseSkill(kBuffSkill, kBuffVID, 0)});
  EXPECT_THAT(log, HasSubstr("header: 165"));
  EXPECT_THAT(characters_.TakeCalls(), IsEmpty());
}

}  // namespace
}  // namespace nerim::test::skill
