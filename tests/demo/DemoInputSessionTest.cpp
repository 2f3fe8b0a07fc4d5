// The demo with its servers and the input script: the login, the character's loading and the game on
// the meadow, where the servers announce the main character, three monsters and an NPC. The input
// script plays a user through the world window's mouse handlers: a click on the ground walks the main
// character there, and clicks on the monster standing by the start target it, send the character to it
// and strike it until the servers' dead packet comes; the servers remove the dead monster (the client
// fades it out) and announce it again elsewhere. The servers' packets log holds the requests in their
// order. The script ends the run once its work is seen (the frame count only bounds it), and the
// servers end with the client's connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "DemoSession.h"

namespace {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::RequestOf;
using ::testing::HasSubstr;

TEST(DemoInputSessionTest, TheGameWalksAndTargetsWhereTheInputScriptClicks) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  ASSERT_TRUE(run.client.exited) << run.logText;
  EXPECT_EQ(run.client.exitCode, 0) << run.logText;
  EXPECT_GE(LineOf(run, "Nerim demo: the input script is played, leaving"), 0) << run.logText;
  EXPECT_EQ(run.serversExit, 0) << "the servers end with the client's connection\n" << run.serversOutput;
  EXPECT_THAT(run.serversOutput, HasSubstr("character 0 chosen\nin the game\n"));

  // The map the connection loaded, and every character the servers announced, made from its race
  // with its pictures.
  EXPECT_GE(LineOf(run, "Nerim demo: the world is demo_meadow"), 0) << run.logText;
  for (const char* actor :
       {"(1000, Aylin)", "(2001, Kurt)", "(2002, Sokak kopegi)", "(2003, Kurt)", "(3001, Bekci)"})
    EXPECT_GE(LineOf(run, std::string("CNetworkActorManager::__AppendCharacterManagerActor") + actor), 0)
        << actor << "\n"
        << run.logText;
  for (const char* picture : {"wolf.png", "stray_dog.png", "keeper.png"})
    EXPECT_EQ(LineOf(run, std::string("file not exist ") + picture), -1) << run.logText;
  // The quest the servers send at entry reaches the quest board through the quest list.
  EXPECT_GE(LineOf(run, "Nerim demo: the quest board lists Wolves on the meadow, Time left"), 0)
      << run.logText;
  // No script failed and nothing was logged at the error level.
  EXPECT_EQ(LineOf(run, "Traceback"), -1) << run.logText;
  for (size_t i = 0; i < run.log.size(); ++i)
    EXPECT_TRUE(run.levels[i] != 'E' && run.levels[i] != 'F') << run.log[i];

  // The input script: the ground clicked (its point under the pointer logged), the walk's end seen,
  // then the standing monster clicked. The last ground click counts: the script clicks again when a
  // slow machine stopped the walk at once.
  const int ground = nerim::test::LastLineOf(run, "Nerim demo: the input script clicks the ground at");
  const int walked = LineOf(run, "Nerim demo: the input script sees the walk end at");
  const int monster = LineOf(run, "Nerim demo: the input script clicks Kurt (2001)");
  ASSERT_GE(ground, 0) << run.logText;
  EXPECT_GT(walked, ground) << run.logText;
  EXPECT_GT(monster, walked) << run.logText;
  int groundX = 0, groundY = 0;
  const std::string& groundLine = run.log[static_cast<size_t>(ground)];
  ASSERT_EQ(std::sscanf(groundLine.c_str() + groundLine.find("): ("), "): (%d, %d)", &groundX, &groundY), 2)
      << groundLine;
  EXPECT_GT(std::hypot(groundX - 25600, groundY - 25600), 200.0) << "a walk, not a step: " << groundLine;

  // The requests in their order: the login, the choice, the entry, the state requests of the walk
  // toward the clicked point ending with the stop on it, then the target request for the monster
  // and the walk toward it.
  const std::vector<std::string>& requests = run.requests;
  const std::string all = ::testing::PrintToString(requests);
  const int login = RequestOf(run, "login 111 login3 id=demo password=(4 characters)");
  const int select = RequestOf(run, "game 6 select slot=0");
  const int enter = RequestOf(run, "game 10 enter-game");
  const int move = RequestOf(run, "game 7 move func=1", enter);
  const int target = RequestOf(run, "game 61 target vid=2001", move);
  EXPECT_GE(login, 0) << all;
  EXPECT_GT(select, login) << all;
  EXPECT_GT(enter, select) << all;
  ASSERT_GT(move, enter) << all;
  ASSERT_GT(target, move) << all;
  // The last stop before the target request: on the clicked point (to a few units: the last step is
  // taken in floating point). A stop may also come first, the character settling where it entered.
  int stop = -1;
  for (int i = target - 1; i > move && stop < 0; --i)
    if (requests[static_cast<size_t>(i)].rfind("game 7 move func=0", 0) == 0) stop = i;
  ASSERT_GT(stop, move) << all;
  int x = 0, y = 0;
  ASSERT_EQ(std::sscanf(requests[static_cast<size_t>(stop)].c_str(),
                        "game 7 move func=0 arg=%*d rot=%*d x=%d y=%d", &x, &y),
            2)
      << all;
  EXPECT_NEAR(x, groundX, 5) << all;
  EXPECT_NEAR(y, groundY, 5) << all;
  // Every state request between the first step and the stop heads the same way, toward the point
  // (a walk stopped at once, before the ground was clicked again, stays where it began).
  for (int i = move; i < stop; ++i) {
    int stepX = 0, stepY = 0;
    ASSERT_EQ(std::sscanf(requests[static_cast<size_t>(i)].c_str(),
                          "game 7 move func=%*d arg=%*d rot=%*d x=%d y=%d", &stepX, &stepY),
              2)
        << requests[static_cast<size_t>(i)];
    EXPECT_LE(std::hypot(groundX - stepX, groundY - stepY), std::hypot(groundX - 25600, groundY - 25600) + 5)
        << requests[static_cast<size_t>(i)];
  }
  // After the target request the character sets off toward the monster (26000, 25800).
  const int chase = RequestOf(run, "game 7 move func=1", target);
  EXPECT_GT(chase, target) << all;
  EXPECT_EQ(all.find("unknown"), std::string::npos) << all;
  EXPECT_EQ(all.find("password=demo"), std::string::npos) << "no password in the log";
}

// The position in text of each needle in turn, each searched after the one before; npos from the first
// one missing on.
std::vector<size_t> InOrder(const std::string& text, const std::vector<std::string>& needles) {
  std::vector<size_t> at;
  size_t from = 0;
  for (const std::string& needle : needles) {
    from = from == std::string::npos ? from : text.find(needle, from);
    at.push_back(from);
  }
  return at;
}

TEST(DemoInputSessionTest, TheClickedMonsterIsStruckUntilItDiesAndFadesOut) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  ASSERT_TRUE(run.client.exited) << run.logText;
  const std::vector<std::string>& requests = run.requests;
  const std::string all = ::testing::PrintToString(requests);

  // The servers' side: the monster's dead packet went out, then its removal, then its return elsewhere.
  const std::vector<size_t> told =
      InOrder(run.serversOutput, {"in the game\n", "monster 2001 dies\n", "monster 2001 removed\n",
                                  "monster 2001 announced again at ("});
  for (size_t i = 0; i < told.size(); ++i)
    EXPECT_NE(told[i], std::string::npos) << i << "\n" << run.serversOutput;
  EXPECT_EQ(run.serversOutput.find("monster 2002 dies"), std::string::npos) << run.serversOutput;

  // The requests: after the target request, blows on the clicked monster only, as many as it takes to
  // kill it (the servers count three); once it has faded out the player drops its target.
  const int target = RequestOf(run, "game 61 target vid=2001");
  ASSERT_GE(target, 0) << all;
  std::vector<int> blows;
  for (int i = 0; i < static_cast<int>(requests.size()); ++i) {
    if (requests[static_cast<size_t>(i)].rfind("game 2 attack", 0) != 0) continue;
    blows.push_back(i);
    EXPECT_EQ(requests[static_cast<size_t>(i)], "game 2 attack type=0 victim=2001") << all;
  }
  ASSERT_GE(blows.size(), 3u) << all;
  // The first blow lands in the character's first attack (a state request of function 3, its combo
  // step), which follows the target request.
  const int swing = RequestOf(run, "game 7 move func=3", target);
  EXPECT_GT(swing, target) << all;
  EXPECT_GT(blows.front(), swing) << all;
  EXPECT_GT(RequestOf(run, "game 61 target vid=0", blows.back()), blows.back()) << all;

  // The client's side: the target board falls with each blow to 0 (the dead packet follows that
  // board in the same answer); then the character leaves the world, fading out, and a new one comes
  // with the monster's return.
  const int clicked = LineOf(run, "Nerim demo: the input script clicks Kurt (2001)");
  ASSERT_GE(clicked, 0) << run.logText;
  int last = 101, boards = 0;
  for (int i = clicked; i < static_cast<int>(run.log.size()); ++i) {
    int vid = 0, percent = 0;
    if (std::sscanf(run.log[static_cast<size_t>(i)].c_str(), "Nerim demo: the target board shows %d at %d%%",
                    &vid, &percent) != 2)
      continue;
    EXPECT_EQ(vid, 2001) << run.log[static_cast<size_t>(i)];
    EXPECT_LE(percent, last) << run.log[static_cast<size_t>(i)];
    last = percent;
    ++boards;
  }
  EXPECT_GE(boards, 4) << "the target's board, then one after each blow\n" << run.logText;
  EXPECT_EQ(last, 0) << run.logText;
  const int beaten = LineOf(run, "Nerim demo: the input script sees 2001 beaten", clicked);
  const int dead = LineOf(run, "Nerim demo: the input script sees 2001 dead: ", beaten);
  const int fading = LineOf(run, "Nerim demo: the input script sees 2001 fading out", dead);
  const int faded = LineOf(run, "Nerim demo: the input script sees 2001 fade out", beaten);
  const int back = LineOf(run, "Nerim demo: the input script sees 2001 announced again at", faded);
  const int remade = LineOf(run, "CNetworkActorManager::__AppendCharacterManagerActor(2001, Kurt)", fading);
  const int left = LineOf(run, "Nerim demo: the input script is played, leaving", back);
  EXPECT_GT(beaten, clicked) << run.logText;
  ASSERT_GT(dead, beaten) << run.logText;
  EXPECT_GT(fading, dead) << run.logText;
  EXPECT_GT(faded, fading) << run.logText;
  EXPECT_GT(remade, fading) << run.logText;
  EXPECT_GT(back, faded) << run.logText;
  EXPECT_GT(left, back) << run.logText;
  EXPECT_EQ(LineOf(run, "Nerim demo: the input script gives up"), -1) << run.logText;

  // The death as the client shows it. Dead, the wolf stays in the world until the servers remove it,
  // and the world's pick, which takes no dead character, never shows it though the pointer stays on it
  // (the live wolf was picked at every click before). The removal comes three seconds after the death,
  // which a loaded machine spends in a few frames: one frame pointed at the dead wolf is enough.
  int pointed = -1, picked = -1;
  const std::string& deadLine = run.log[static_cast<size_t>(dead)];
  ASSERT_EQ(std::sscanf(deadLine.c_str() + deadLine.find("dead: "),
                        "dead: pointed at %d frames, picked in %d", &pointed, &picked),
            2)
      << deadLine;
  EXPECT_GE(pointed, 1) << deadLine;
  EXPECT_EQ(picked, 0) << deadLine;
  // Removed, it leaves the world's map but stays among the fading characters while its alpha falls
  // from 1 by 1.5 a second of the game's clock, which steps 16 and 17 ms a frame in turn: below 0 in
  // the 41st frame, so 40 frames fading (an instance deleted at once would show none), and only then
  // is it gone.
  int fadeFrames = -1;
  const std::string& fadedLine = run.log[static_cast<size_t>(faded)];
  ASSERT_EQ(std::sscanf(fadedLine.c_str() + fadedLine.find("fade out after "),
                        "fade out after %d frames fading", &fadeFrames),
            1)
      << fadedLine;
  EXPECT_NEAR(fadeFrames, 40, 1) << fadedLine;
}

}  // namespace

// The HUD's skill bar: the servers put the main character's two skills in quick slots 0 and 1, which
// the bar shows; once the wolf is back the input script presses key 1 through the world window's key
// handler, the bar uses quick slot 0 (player.RequestUseLocalQuickSlot), the use request of its skill
// (skill 1) goes out, and the slot's cool time runs.
TEST(DemoInputSessionTest, KeyOneUsesQuickSlotZerosSkill) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  const std::string all = ::testing::PrintToString(run.requests);
  EXPECT_GE(
      LineOf(run, "Nerim demo: the skill bar's quick slot 0 holds Triple Cut (skill 1, slot 1, grade 0)"), 0)
      << run.logText;
  EXPECT_GE(LineOf(run, "Nerim demo: the skill bar's quick slot 1 holds Lunge II (skill 2, slot 2, grade 1)"),
            0)
      << run.logText;
  const int back = LineOf(run, "Nerim demo: the input script sees 2001 announced again at");
  const int pressed = LineOf(run, "Nerim demo: the input script presses key 1 (quick slot 0)", back);
  const int used = LineOf(run, "Nerim demo: key 1 uses quick slot 0 (skill slot 1)", pressed);
  const int cooling = LineOf(run, "Nerim demo: the skill bar's quick slot 0 cools down", used);
  const int seen = LineOf(run, "Nerim demo: the input script sees quick slot 0's skill cool down", used);
  const int left = LineOf(run, "Nerim demo: the input script is played, leaving", seen);
  ASSERT_GT(pressed, back) << run.logText;
  EXPECT_GT(used, pressed) << run.logText;
  EXPECT_GT(cooling, used) << run.logText;
  EXPECT_GT(seen, used) << run.logText;
  EXPECT_GT(left, seen) << run.logText;
  // The use request of skill 1, after the fight's last request, and no use of the other skill.
  const int last = RequestOf(run, "game 61 target vid=0");
  ASSERT_GE(last, 0) << all;
  const int use = RequestOf(run, "game 52 use-skill skill=1 ", last);
  EXPECT_GT(use, last) << all;
  EXPECT_EQ(RequestOf(run, "game 52 use-skill skill=2 "), -1) << all;
}
