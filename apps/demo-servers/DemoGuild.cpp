// The demo's guild. Entering the game, before the characters, the guilds' names: the main
// character's guild 10 "Prado" and the rival guild 11 "Colina"; then Prado's record, three grades, the
// four demo characters as members (sent out of grade order), a board comment, its experience and a war
// with Colina.
#include <iterator>
#include <memory>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "NetGuildPackets.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;
using test::net::Bytes;

constexpr uint32_t kRivalGuildID = 11;
constexpr uint32_t kFirstPID = 1001;  // the account's slots are 1001 on (DemoServers.cpp)
enum : uint8_t {
  kGuildMembers = 2,
  kGuildGrades = 3,
  kGuildInfo = 8,
  kGuildBoard = 9,
  kGuildExperience = 10,
  kGuildWar = 15,
  kGuildNames = 16,
};
enum : uint8_t { kWarOn = 6 };

class DemoGuild : public DemoFeature {
 public:
  // The guilds' names before the characters, so their tags are made with them.
  void BeforeCharacters(std::vector<Bytes>* out) override {
    out->push_back(
        packet::Guild(kGuildNames, packet::GuildNames({{kDemoGuildID, "Prado"}, {kRivalGuildID, "Colina"}})));
  }

  void OnEnterGame(std::vector<Bytes>* out) override {
    test::net::GuildInfoRecord info;
    info.memberCount = static_cast<uint16_t>(std::size(kDemoCharacters));
    info.maxMemberCount = 32;
    info.guildId = kDemoGuildID;
    info.masterPid = kFirstPID;
    info.experience = 8000;
    info.level = 3;
    info.name = "Prado";
    info.money = 125000;
    out->push_back(packet::Guild(kGuildInfo, packet::GuildInfo(info)));
    out->push_back(packet::Guild(
        kGuildGrades, packet::GuildGrades({{1, "Leader", 15}, {2, "Elder", 3}, {3, "Member", 0}})));
    // The grades of the four: the first leads, the next two are elders, the last a member. Sent last
    // first: the client keeps them in grade order.
    static constexpr uint8_t kGrades[] = {1, 2, 2, 3};
    std::vector<test::net::GuildMemberRecord> members;
    for (size_t i = std::size(kDemoCharacters); i-- > 0;) {
      const DemoCharacter& c = kDemoCharacters[i];
      members.push_back({kFirstPID + static_cast<uint32_t>(i), kGrades[i], static_cast<uint8_t>(i == 0),
                         c.job, c.level, 500u * c.level, c.name});
    }
    out->push_back(packet::Guild(kGuildMembers, packet::GuildMembers(members)));
    out->push_back(packet::Guild(kGuildBoard,
                                 packet::GuildComments({{1, kDemoCharacters[0].name, "Welcome to Prado!"}})));
    out->push_back(packet::Guild(kGuildExperience, packet::GuildExperience(3, 8000)));
    out->push_back(packet::Guild(kGuildWar, packet::GuildWar(kDemoGuildID, kRivalGuildID, 0, kWarOn)));
  }
};

}  // namespace

std::unique_ptr<DemoFeature> MakeDemoGuild() {
  return std::make_unique<DemoGuild>();
}

}  // namespace nerim::demo_servers
