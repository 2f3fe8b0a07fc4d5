// The fixed text fields of the Game phase's records, each filled to its width without a NUL (one
// letter repeated): every handler passes on what the client's copy of the field holds, its width
// less the terminator's byte, and a locale-formatted text stays within its field too. A few fields
// keep their whole width, as their records say. Every record is followed by a ping that must be
// answered.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AbstractGuild.h"
#include "NetGamePackets.h"
#include "NetLoadingPackets.h"
#include "NetRecordTable.h"
#include "PythonLocale.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

// Registered as the guild while it lives: its texts recorded ("SetGradeData(1, 'name')",
// "SetGradeName(2, 'name')", "RegisterComment(1, 'writer', 'text')", "RegisterMember(9, 'name')",
// "RegisterGuildName(7, 'name')"), and the guild's own name as "Info('name')" when it has one.
class RecordingGuild : public IAbstractGuild {
 public:
  Strings TakeCalls() {
    if (info_.szGuildName[0]) calls_.push_back(std::string("Info('") + info_.szGuildName + "')");
    info_ = TGuildInfo{};
    Strings out;
    out.swap(calls_);
    return out;
  }

  bool IsDoingGuildWar() override { return false; }
  bool GetGuildName(DWORD, std::string*) override { return false; }
  bool GetMemberDataPtrByPID(DWORD, SGuildMemberData**) override { return false; }
  bool IsMainPlayer(DWORD) override { return false; }
  void EnableGuild() override {}
  TGuildInfo& GetGuildInfoRef() override { return info_; }
  SGuildSkillData& GetGuildSkillDataRef() override { return skills_; }
  void SetGuildMoney(DWORD) override {}
  void SetGuildEXP(BYTE, DWORD) override {}
  void SetGradeData(BYTE grade, const SGuildGradeData& data) override {
    Note("SetGradeData(" + std::to_string(grade) + ", '" + data.strName + "')");
  }
  void SetGradeName(BYTE grade, const char* name) override {
    Note("SetGradeName(" + std::to_string(grade) + ", '" + name + "')");
  }
  void SetGradeAuthority(BYTE, BYTE) override {}
  void ClearComment() override {}
  void RegisterComment(DWORD id, const char* writer, const char* text) override {
    Note("RegisterComment(" + std::to_string(id) + ", '" + writer + "', '" + text + "')");
  }
  void RegisterMember(SGuildMemberData& member) override {
    Note("RegisterMember(" + std::to_string(member.dwPID) + ", '" + member.strName + "')");
  }
  void RegisterMemberList(std::vector<SGuildMemberData>& members) override {
    for (SGuildMemberData& member : members) RegisterMember(member);
  }
  void ChangeGuildMemberGrade(DWORD, BYTE) override {}
  void ChangeGuildMemberGeneralFlag(DWORD, BYTE) override {}
  void RemoveMember(DWORD) override {}
  void RegisterGuildName(DWORD id, const char* name) override {
    Note("RegisterGuildName(" + std::to_string(id) + ", '" + name + "')");
  }
  void StartGuildWar(DWORD) override {}
  void EndGuildWar(DWORD) override {}
  void LeaveGuild() override {}

 private:
  void Note(const std::string& call) { calls_.push_back(call); }
  Strings calls_;
  TGuildInfo info_;
  SGuildSkillData skills_;
};

class NetTextFieldTest : public NetRecordTableTest {
 protected:
  void SetUp() override {
    NetRecordTableTest::SetUp();
    characters_.players = {200};
    // Skill 1's name is longer than any field it is formatted into.
    locale_.SetNameFinder(CPythonLocale::NAME_SKILL, [](unsigned long vnum, std::string* name) {
      if (vnum != 1) return false;
      *name = std::string(40, 'S');
      return true;
    });
  }

  // Everything the connection told anybody since the last look, one call a line.
  std::string Observed() {
    std::string all;
    for (const Strings& calls : {TakeCalls(), player_.TakeCalls(), characters_.TakeCalls(), chat_.TakeLines(),
                                 shop_.TakeCalls(), quests_.TakeCalls(), minimap_.TakeCalls(), ground_.TakeCalls(),
                                 guild_.TakeCalls()}) {
      for (const std::string& call : calls) all += call + "\n";
    }
    return all;
  }

  CPythonLocale locale_;
  RecordingChat chat_;
  RecordingShop shop_;
  RecordingQuest quests_;
  RecordingMiniMap minimap_;
  RecordingGroundItems ground_;
  RecordingGuild guild_;
};

// A field of width bytes, all of the letter (no NUL).
std::string Full(char letter, size_t width) {
  return std::string(width, letter);
}

TEST_F(NetTextFieldTest, AFieldFilledToItsWidthKeepsItsWidthLessOne) {
  struct Case {
    const char* name;
    Bytes record;
    char letter;  // the field's letter; the record's other texts have none of it
    size_t kept;  // how many of it reach the game
  };
  Bytes tab = Writer().U32(8).U8(1).Text(Full('A', 32), 32).U8(0).bytes;
  for (int i = 0; i < 40; ++i) {
    const Bytes item = packet::ShopItem(1, 5);
    tab.insert(tab.end(), item.begin(), item.end());
  }
  ItemShopLog log;
  log.text1 = Full('a', 25);
  log.text2 = Full('b', 21);
  log.text3 = Full('c', 20);
  const Bytes questFields = Writer()
                                .U8(1)
                                .Text(Full('T', 31), 31)
                                .Text(Full('C', 17), 17)
                                .U32(60)
                                .Text(Full('W', 17), 17)
                                .U32(3)
                                .Text(Full('I', 25), 25)
                                .bytes;
  const Bytes rank =
      Writer().U8(226).Text(Full('r', 25), 25).U32(1).U32(2).U32(3).U32(4).U64(5).U8(6).Text(Full('x', 14), 14).U32(7).bytes;
  const Case kCases[] = {
      // chat and whispers
      {"a whisper's sender (25)", packet::Whisper(0, Full('n', 25), "hi", 1, 0, "de"), 'n', 24},
      {"a whisper's country code (3)", packet::Whisper(0, "Ann", "hi", 1, 0, Full('q', 3)), 'q', 2},
      {"a chat line's country code (3)", packet::Chat(0, 0, "hi", 1, 0, Full('q', 3)), 'q', 2},
      {"a speaker's country code (3)", packet::Chat(0, 200, "leader: hi", 1, 0, Full('q', 3)), 'q', 2},
      // shops and quests
      {"a shop tab's name (32)", packet::Shop(10, tab), 'A', 31},
      {"a private shop's sign (33)", packet::ShopSign(5, Full('s', 33)), 's', 32},
      {"a quest's title (31)", packet::QuestInfo(12, 0x7F, questFields), 'T', 30},
      {"a quest's clock name (17)", packet::QuestInfo(12, 0x7F, questFields), 'C', 16},
      {"a quest's counter name (17)", packet::QuestInfo(12, 0x7F, questFields), 'W', 16},
      {"a quest's icon file (25)", packet::QuestInfo(12, 0x7F, questFields), 'I', 24},
      {"a quest title formatted past its field",
       packet::QuestInfo(7, 0x02, Writer().Text("[SN;1]", 31).bytes), 'S', 30},
      {"a quest's question (65)", packet::QuestConfirm(Full('u', 65), 1, 2), 'u', 64},
      // guilds
      {"a grade's name in the grade list (9)",
       packet::Guild(3, Writer().U8(1).U8(1).Text(Full('g', 9), 9).U8(0x0F).bytes), 'g', 8},
      {"a grade's new name (9)", packet::Guild(6, Writer().U8(2).Text(Full('h', 9), 9).bytes), 'h', 8},
      {"a grade's name formatted past its field", packet::Guild(6, Writer().U8(2).Text("[SN;1]", 9).bytes),
       'S', 8},
      {"a comment's writer (25)",
       packet::Guild(9, Writer().U8(1).U32(1).Text(Full('w', 25), 25).Text("t", 51).bytes), 'w', 24},
      {"a comment's text (51)",
       packet::Guild(9, Writer().U8(1).U32(1).Text("w", 25).Text(Full('t', 51), 51).bytes), 't', 50},
      {"an invitation's guild name (14)", packet::Guild(14, Writer().U32(42).Text(Full('v', 14), 14).bytes), 'v',
       13},
      {"a member's name (25)", packet::Guild(2, packet::GuildMember(9, 1, Full('m', 25))), 'm', 24},
      // the guild's names keep all 13 bytes of their fields
      {"the guild's own name (13, kept whole)",
       packet::Guild(8, Writer().U16(1).U16(2).U32(3).U32(4).U32(5).U8(6).Text(Full('o', 13), 13).U8(0).U32(7).U8(0).bytes),
       'o', 13},
      {"another guild's name (13, kept whole)", packet::Guild(16, Writer().U32(7).Text(Full('k', 13), 13).bytes),
       'k', 13},
      // the map, the ground and the game window
      {"an NPC mark's name (25)", packet::NpcMarks({NpcMark{1, Full('p', 25), 10, 20}}), 'p', 24},
      {"a target mark's name (33)", packet::TargetCreate(5, Full('e', 33), 0, 1), 'e', 32},
      {"a ground item's owner (25)", packet::ItemOwnership(5, Full('o', 25)), 'o', 24},
      {"a lover's name (25)", Writer().U8(131).Text(Full('l', 25), 25).U8(90).bytes, 'l', 24},
      {"a killer's name (25)",
       Writer().U8(218).U8(1).U8(2).U8(3).Text(Full('K', 25), 25).Text("v", 25).bytes, 'K', 24},
      {"a victim's name (25)",
       Writer().U8(218).U8(1).U8(2).U8(3).Text("k", 25).Text(Full('V', 25), 25).bytes, 'V', 24},
      {"a party member's name (25)", Writer().U8(78).U32(5).Text(Full('P', 25), 25).bytes, 'P', 24},
      // item shop, calendar and feature windows
      {"a purchase log's first text (25)", packet::ItemShop(1, Writer().U32(1).Raw(packet::ItemShopLogRecord(log)).bytes),
       'a', 24},
      {"a purchase log's second text (21)",
       packet::ItemShop(1, Writer().U32(1).Raw(packet::ItemShopLogRecord(log)).bytes), 'b', 20},
      {"a purchase log's third text (20)",
       packet::ItemShop(1, Writer().U32(1).Raw(packet::ItemShopLogRecord(log)).bytes), 'c', 19},
      {"an event's status text (25)",
       packet::EventManager(1, Writer().U16(7).U8(1).U32(0).Text(Full('E', 25), 25).U32(1000).bytes), 'E', 24},
      {"a captcha challenge (4096)", packet::Fixed(237, Writer().Text(Full('c', 4096), 4096).bytes), 'c', 4095},
      {"a rank entry's name (25)", rank, 'r', 24},
      {"a rank entry's text (14)", rank, 'x', 13},
      {"an effect file (128)", packet::SpecificEffect(200, Full('f', 128)), 'f', 127},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string log = Handle(c.record);
    const std::string seen = Observed() + log;
    EXPECT_NE(seen.find(std::string(c.kept, c.letter)), std::string::npos) << seen;
    EXPECT_EQ(seen.find(std::string(c.kept + 1, c.letter)), std::string::npos) << seen;
  }
}

}  // namespace
}  // namespace nerim::test::net
