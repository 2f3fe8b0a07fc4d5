// The championsleague module: its requests byte by byte through the fake game server (names cut to
// 24 characters), its refusals, and the battle figures of the player's own character, of another
// character by id and of none, read from real characters of the characters' test world.
#include <memory>
#include <string>

#include "FeatureWindowTest.h"
#include "PythonPlayer.h"
#include "characters/CharacterWorld.h"

namespace nerim::test::items {
namespace {

using ChampionsLeagueRequestTest = FeatureWindowTest;

TEST_F(ChampionsLeagueRequestTest, TheRequestsAsTheServerReadsThem) {
  EnterGame();
  const std::string longName(30, 'k');
  struct Case {
    std::string call;
    uint8_t header;
    std::string name;
    uint8_t subheader;
    uint32_t value;
    int64_t id;
  };
  const Case kCases[] = {
      {"championsleague.SearchPlayer('" + longName + "')", 150, std::string(24, 'k'), 0, 0, 0},
      {"championsleague.SearchPlayer('Elif')", 150, "Elif", 0, 0, 0},
      {"championsleague.GetTopClassification()", 151, "", 0, 20, 0},
      {"championsleague.LoadHistory('" + longName + "')", 152, std::string(24, 'k'), 0, 0, 0},
      {"championsleague.GetHistoryDetailsInfo(2 ** 40 + 5)", 153, "", 0, 0, (int64_t{1} << 40) + 5},
      {"championsleague.GetHistoryDetailsInfo(-3)", 153, "", 0, 0, -3},
      {"championsleague.StartQueue()", 154, "", 0, 0, 0},
      {"championsleague.StopQueue()", 154, "", 1, 0, 0},
      {"championsleague.AcceptBattle(3)", 154, "", 2, 3, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    ASSERT_TRUE(Script(c.call));
    const net::LeagueRequest request = net::ReadLeagueRequest(Request(net::LeagueRequestSize(c.header)));
    ASSERT_TRUE(request.valid);
    EXPECT_EQ(request.header, c.header);
    EXPECT_EQ(request.name, c.name);
    if (c.header == 150 || c.header == 152) EXPECT_TRUE(request.nameTerminated);
    EXPECT_EQ(request.subheader, c.subheader);
    EXPECT_EQ(request.value, c.value);
    EXPECT_EQ(request.id, c.id);
  }

  // Refused arguments answer None and send nothing: the next request is the ranking's.
  for (const char* call :
       {"championsleague.SearchPlayer(5)", "championsleague.LoadHistory()",
        "championsleague.GetHistoryDetailsInfo('x')", "championsleague.AcceptBattle(None)"})
    EXPECT_EQ(Call(call), "None") << call;
  ASSERT_TRUE(Script("championsleague.GetTopClassification()"));
  EXPECT_EQ(net::ReadLeagueRequest(Request(5)).header, 151);
  EXPECT_EQ(
      Call("championsleague.CHAMPION_LEAGUE_HISTORY_PLAYER, championsleague.CHAMPION_LEAGUE_HISTORY_COUNT, "
           "championsleague.CHAMPIONS_LEAGUE_CLASSIFICATION_COUNT, "
           "championsleague.CHAMPIONS_LEAGUE_MAX_POINTS, championsleague.CHAMPIONS_LEAGUE_TIME_OUT"),
      "(6, 10, 20, 100, 15)");
}

class BattleInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterFeatureModules();
    characters::CharacterWorld::Options options;
    options.playerDouble = false;
    world_ = std::make_unique<characters::CharacterWorld>(options);
    stream_ = std::make_unique<net::FedGameStream>();
    player_ = std::make_unique<CPythonPlayer>();
  }
  void TearDown() override {
    player_.reset();
    stream_.reset();
    world_.reset();
  }

  CInstanceBase* Character(DWORD vid, const int32_t (&values)[5]) {
    CInstanceBase* character = world_->Create(characters::CharacterWorld::Player(vid, 1000, 1000));
    EXPECT_NE(character, nullptr);
    if (character) character->SetBattleInfo(values);
    return character;
  }

  std::unique_ptr<characters::CharacterWorld> world_;
  std::unique_ptr<net::FedGameStream> stream_;
  std::unique_ptr<CPythonPlayer> player_;
};

TEST_F(BattleInfoTest, TheOwnCharacterAnotherByIdOrFiveZeros) {
  EXPECT_EQ(Call("championsleague.GetBattleInfo()"), "(0, 0, 0, 0, 0)") << "no main character yet";
  ASSERT_NE(Character(kMainVID, {1, 2, 3, 4, -5}), nullptr);
  ASSERT_NE(Character(200, {6, 7, 8, 9, 10}), nullptr);
  world_->manager().mainVID = kMainVID;
  player_->SetMainCharacterIndex(kMainVID);

  struct Case {
    const char* call;
    const char* answer;
  };
  const Case kCases[] = {
      {"championsleague.GetBattleInfo()", "(1, 2, 3, 4, -5)"},
      {"championsleague.GetBattleInfo(200)", "(6, 7, 8, 9, 10)"},
      {"championsleague.GetBattleInfo(100)", "(1, 2, 3, 4, -5)"},
      {"championsleague.GetBattleInfo(999)", "(0, 0, 0, 0, 0)"},
      {"championsleague.GetBattleInfo('200')", "None"},
      {"championsleague.GetBattleInfo(None)", "None"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;
}

}  // namespace
}  // namespace nerim::test::items
