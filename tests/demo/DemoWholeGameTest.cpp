// The whole game, played by the input script (script 3) after the landed fight: the wolf's drop picked
// up, a chat line and a whisper to Elif typed in the chat board's edit line, key 1's skill, the keeper
// clicked and its answer "I want to buy" given, the merchant's first item bought and its shop left, Elif's
// shop clicked on the meadow, an item bought in her window and the window left, Baran's auction
// clicked and its window left. The servers' packets log holds each step's request with its fields
// after the landed ones, in the story's order; the game log holds what each step's window shows, in
// the same order, and no error; the session ends when the story does, the servers with it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "DemoSession.h"

// Named after the file: the room's sources may be built as one.
namespace demo_whole_game_test {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::RequestOf;

TEST(DemoWholeGameTest, TheStepsRequestsFollowTheLandedOnesInTheStorysOrder) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  ASSERT_TRUE(run.client.exited) << run.logText;
  EXPECT_EQ(run.client.exitCode, 0) << run.logText;
  const std::string all = ::testing::PrintToString(run.requests);
  // The landed part: the login, the entry, the fight on the wolf, its target dropped once it is gone.
  int at = -1;
  for (const char* landed : {"login 111 login3 id=demo", "game 10 enter-game", "game 61 target vid=2001",
                             "game 2 attack type=0 victim=2001", "game 61 target vid=0"}) {
    const int next = RequestOf(run, landed, at + 1);
    ASSERT_GT(next, at) << landed << "\n" << all;
    at = next;
  }
  // The steps, each with its fields: the drop's ground id (the servers' first), the chat's text, the
  // whisper's target, the quick slot's skill, the keeper's VID, the answer "I want to buy" (the second), the
  // shop's first position (bought twice), Elif's shop's entity VID, the item clicked in her window (the potion, item
  // 902), Baran's auction's entity VID and its id.
  const char* const kSteps[] = {
      "game 15 item-pickup vid=7001",
      "game 3 chat type=0 text=Hello!",
      "game 19 whisper to=Elif text=Hello!",
      "game 52 use-skill skill=1 ",
      "game 26 on-click vid=3001",
      "game 29 script-answer answer=1",
      "game 50 shop buy slot=0",
      "game 50 shop buy slot=0",
      "game 50 shop leave",
      "game 84 offlineshop sub=30 click-entity vid=5001",
      "game 84 offlineshop sub=5 buy-item shop=41 item=902 flag=0 price=4500",
      "game 84 offlineshop sub=29 close-shop-guest",
      "game 84 offlineshop sub=30 click-entity vid=5002",
      "game 84 offlineshop sub=26 auction-exit auction=1002",
  };
  for (const char* step : kSteps) {
    const int next = RequestOf(run, step, at + 1);
    ASSERT_GT(next, at) << step << "\n" << all;
    at = next;
  }
  // Each as often as listed (the merchant's first item is bought twice): a step that went out once more
  // would be answered once more.
  for (const char* step : kSteps) {
    const auto listed = std::count_if(std::begin(kSteps), std::end(kSteps),
                                      [&](const char* other) { return std::string(other) == step; });
    int sent = 0;
    for (int i = RequestOf(run, step); i >= 0; i = RequestOf(run, step, i + 1)) ++sent;
    EXPECT_EQ(sent, listed) << step;
  }
  EXPECT_EQ(all.find("unknown"), std::string::npos) << all;
}

TEST(DemoWholeGameTest, EachStepsWindowShowsItsAnswerInTheGameLog) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  // What the windows show, in the story's order: the items window, the chat board's line count grown
  // by the echo, the whisper sent, the skill bar's cool time, the dialogue and its
  // answers, the merchant's shop, the bought item and the yang, the shop's end, Elif's guest shop in
  // the market's window, the item clicked there and its sale, Baran's auction in its window.
  const char* const kLines[] = {
      "Nerim demo: the input script sees 2001 announced again at",
      "Nerim demo: the input script presses Z (pick up) by the wolf's drop",
      "Nerim demo: the items window shows cell 0: Kirmizi iksir",
      "Nerim demo: says Hello!",
      "Nerim demo: the input script sees the chat board hold",
      "Nerim demo: whispers Hello! to Elif",
      "Nerim demo: key 1 uses quick slot 0 (skill slot 1)",
      "Nerim demo: the skill bar's quick slot 0 cools down",
      "Nerim demo: the input script clicks Bekci (3001)",
      "Nerim demo: the quest dialogue opens",
      "Nerim demo: the quest dialogue offers 1. I will",
      "Nerim demo: the quest dialogue offers 2. I want to buy",
      "Nerim demo: the quest dialogue offers 3. Not now",
      "Nerim demo: answer 2 sent",
      "Nerim demo: the shop's tab 0 lists Uzun kilic  x1  500 yang, Avci yayi  x1  800 yang",
      "Nerim demo: the shop of 3002 opens with 2 tabs",
      "Nerim demo: the items window shows cell 1: Uzun kilic",
      "Nerim demo: the input script sees Uzun kilic in cell 1 and the yang go from 12345 to 11845",
      "Nerim demo: the input script sees Uzun kilic in cell 2 and the yang go from 11845 to 11345",
      "Nerim demo: the shop ends",
      "Nerim demo: the input script clicks Elif's shop (5001)",
      "Nerim demo: Elif's shop holds 3 items",
      "Nerim demo: the input script sees Elif's guest shop window list Uzun kilic for 1500 yang, Demir zirh "
      "for 3000 yang, Kirmizi iksir for 4500 yang",
      "Nerim demo: the input script clicks Kirmizi iksir (item 902) on line 2 of Elif's window",
      "Nerim demo: buying item 902 (Kirmizi iksir for 4500 yang)",
      "Nerim demo: item 902 left the shop",
      "Nerim demo: the market says \"Elif thanks you for your purchase\"",
      "Nerim demo: the input script sees Kirmizi iksir leave Elif's window",
      "Nerim demo: leaving Elif's market window",
      "Nerim demo: the input script clicks Baran's auction (5002)",
      "Nerim demo: the input script sees Baran's auction window read Ceren bids 2800 yang; Average 2700 yang",
      "Nerim demo: leaving Baran's market window",
      "Nerim demo: the input script is played, leaving",
      "Nerim demo: the loop ended after",
  };
  int at = -1;
  for (const char* line : kLines) {
    const int next = LineOf(run, line, at + 1);
    ASSERT_GT(next, at) << line << "\n" << run.logText;
    at = next;
  }
  // Elif's answer in her whisper box after the whisper.
  const int whispered = LineOf(run, "Nerim demo: whispers Hello! to Elif");
  EXPECT_GT(
      LineOf(run, "Nerim demo: the whisper box of Elif shows Elif : See my shop!", whispered),
      whispered)
      << run.logText;
  // "I want to buy" opens the shop, not the keeper's second dialogue.
  EXPECT_EQ(LineOf(run, "Nerim demo: the quest dialogue opens", LineOf(run, "answer 2 sent")), -1)
      << run.logText;
  EXPECT_EQ(LineOf(run, "Nerim demo: the input script gives up"), -1) << run.logText;
  EXPECT_EQ(LineOf(run, "Traceback"), -1) << run.logText;
  for (size_t i = 0; i < run.log.size(); ++i)
    EXPECT_TRUE(run.levels[i] != 'E' && run.levels[i] != 'F') << run.log[i];
}

// The story and what follows its end (Elif's voice, the keeper's trade, the chat log) end the session:
// the input script leaves once its last step is seen (no frame limit stands in for it, and no bound but
// the one against a hang), the client exits on its own and the servers end with its connection.
TEST(DemoWholeGameTest, TheSessionEndsWithTheStory) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  EXPECT_FALSE(run.client.timedOut) << run.logText;
  ASSERT_TRUE(run.client.exited) << run.logText;
  EXPECT_EQ(run.client.exitCode, 0) << run.logText;
  const int closed = LineOf(run, "Nerim demo: the input script sees Baran's auction window closed");
  ASSERT_GE(closed, 0) << run.logText;
  const int last = LineOf(run, "Nerim demo: the input script sees the chat log closed", closed);
  ASSERT_GT(last, closed) << run.logText;
  EXPECT_GT(LineOf(run, "Nerim demo: the input script is played, leaving", last), last) << run.logText;
  EXPECT_EQ(LineOf(run, "Nerim demo: the input script gives up"), -1) << run.logText;
  EXPECT_EQ(run.serversExit, 0) << run.serversOutput;
}

}  // namespace demo_whole_game_test
