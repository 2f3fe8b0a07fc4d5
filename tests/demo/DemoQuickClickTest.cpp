// Quick clicks in the demo's game (input script 4): each pressed and released in the frame the pointer
// reaches its point, before the world has picked under it, as a short click comes between two frames
// of a loaded machine. They act as the same clicks spread over frames do: on the ground the character
// walks there; on the keeper, the pointer coming from the wolf by the start, which the world had
// picked, the dialogue opens and the wolf is left alone; on the wolf, some way off by then, the
// character goes to it and strikes. The answer "I want to buy", clicked as a user does (its release some
// frames after its press), ends in the dialogue: the merchant's shop opens and the character stays
// where it stood, as it does in the whole game's session. The keeper clicked again (once the client's
// second between two clicks on a character has passed: a click sooner is not sent), its answer "I
// will" opens the atlas on the mark it names, until "[ done ]".
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DemoFeatures.h"
#include "DemoSession.h"
#include "Picture.h"

// Named after the file: the room's sources may be built as one.
namespace demo_quick_click_test {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::RequestOf;

const DemoSession& QuickClickSession() {
  static const std::unique_ptr<DemoSession> session =
      // The step pictures in the data directory, where the client runs.
      nerim::test::RunDemoSession({}, 0,
                                  {{"NERIM_DEMO_INPUT_SCRIPT", "4"}, {"NERIM_DEMO_STEP_PICTURES", "."}});
  return *session;
}

// The session ran to the script's end.
void ExpectPlayed(const DemoSession& run) {
  ASSERT_TRUE(run.serversStarted);
  ASSERT_TRUE(run.client.exited) << run.logText;
  EXPECT_EQ(run.client.exitCode, 0) << run.logText;
  EXPECT_EQ(LineOf(run, "Traceback"), -1) << run.logText;
}

// The two numbers after `after` in the log line at `line`.
bool PairAfter(const DemoSession& run, int line, const std::string& after, double* a, double* b) {
  if (line < 0) return false;
  const std::string& text = run.log[static_cast<size_t>(line)];
  const size_t at = text.find(after);
  return at != std::string::npos && std::sscanf(text.c_str() + at + after.size(), "%lf, %lf", a, b) == 2;
}

TEST(DemoQuickClickTest, OnTheGroundTheCharacterWalksThere) {
  const DemoSession& run = QuickClickSession();
  ExpectPlayed(run);
  const int clicked = LineOf(run, "Nerim demo: the input script quick-clicks the ground at");
  const int ended = LineOf(run, "Nerim demo: the input script sees the walk end at", clicked);
  double groundX = 0, groundY = 0, endX = 0, endY = 0;
  ASSERT_TRUE(PairAfter(run, clicked, "): (", &groundX, &groundY)) << run.logText;
  ASSERT_TRUE(PairAfter(run, ended, "walk end at (", &endX, &endY)) << run.logText;
  EXPECT_GT(std::hypot(groundX - 25600, groundY - 25600), 200.0) << "a walk, not a step\n" << run.logText;
  EXPECT_LT(std::hypot(endX - groundX, endY - groundY), 50.0) << "the walk ends on the clicked ground\n"
                                                              << run.logText;
}

TEST(DemoQuickClickTest, OnTheKeeperItsDialogueOpensAndTheWolfIsLeftAlone) {
  const DemoSession& run = QuickClickSession();
  ExpectPlayed(run);
  // The pointer comes from the wolf, which the world had picked under it.
  const int clicked = LineOf(run, "Nerim demo: the input script quick-clicks Bekci (3001)");
  ASSERT_GE(clicked, 0) << run.logText;
  EXPECT_NE(run.log[static_cast<size_t>(clicked)].find("the world's pick on 2001"), std::string::npos)
      << run.log[static_cast<size_t>(clicked)];
  EXPECT_GT(LineOf(run, "Nerim demo: the quest dialogue opens", clicked), clicked) << run.logText;
  // The click on the keeper, and no blow before the shop is left.
  const std::string all = ::testing::PrintToString(run.requests);
  const int keeper = RequestOf(run, "game 26 on-click vid=3001");
  const int left = RequestOf(run, "game 50 shop leave", keeper);
  ASSERT_GT(keeper, 0) << all;
  ASSERT_GT(left, keeper) << all;
  const int blow = RequestOf(run, "game 2 attack");
  EXPECT_TRUE(blow < 0 || blow > left) << all;
}

TEST(DemoQuickClickTest, TheAnswersClickEndsInTheDialogueAndTheCharacterStays) {
  const DemoSession& run = QuickClickSession();
  ExpectPlayed(run);
  const int answered = LineOf(run, "Nerim demo: the input script answers I want to buy");
  ASSERT_GE(answered, 0) << run.logText;
  EXPECT_GT(LineOf(run, "Nerim demo: the input script releases the answer on its bar", answered), answered)
      << run.logText;
  EXPECT_GT(LineOf(run, "Nerim demo: answer 2 sent", answered), answered) << run.logText;
  const int seen = LineOf(run, "Nerim demo: the input script sees the shop of 3002 open", answered);
  double atX = 0, atY = 0, beforeX = 0, beforeY = 0;
  ASSERT_TRUE(PairAfter(run, seen, "the character at (", &atX, &atY)) << run.logText;
  ASSERT_TRUE(PairAfter(run, seen, "after the answer at (", &beforeX, &beforeY)) << run.logText;
  EXPECT_EQ(atX, beforeX) << run.log[static_cast<size_t>(seen)];
  EXPECT_EQ(atY, beforeY) << run.log[static_cast<size_t>(seen)];
  // No walk from the answer until the shop is left.
  const std::string all = ::testing::PrintToString(run.requests);
  const int answer = RequestOf(run, "game 29 script-answer answer=1");
  const int left = RequestOf(run, "game 50 shop leave", answer);
  ASSERT_GE(answer, 0) << all;
  ASSERT_GT(left, answer) << all;
  const int walk = RequestOf(run, "game 7 move func=1", answer);
  EXPECT_TRUE(walk < 0 || walk > left) << all;
}

TEST(DemoQuickClickTest, OnAMonsterSomeWayOffTheCharacterTargetsAndStrikesIt) {
  const DemoSession& run = QuickClickSession();
  ExpectPlayed(run);
  const int clicked = LineOf(run, "Nerim demo: the input script quick-clicks Kurt (2001)");
  ASSERT_GE(clicked, 0) << run.logText;
  const std::string& line = run.log[static_cast<size_t>(clicked)];
  int off = 0;
  ASSERT_EQ(std::sscanf(line.c_str() + line.find("), ", line.find(" at (")) + 3, "%d units off", &off), 1)
      << line;
  EXPECT_GT(off, 400) << "some way off: the character walks to it\n" << line;
  EXPECT_GT(LineOf(run, "Nerim demo: the input script sees 2001 struck", clicked), clicked) << run.logText;
  EXPECT_GT(LineOf(run, "Nerim demo: the input script is played, leaving", clicked), clicked) << run.logText;
  // The requests after the shop was left: the wolf targeted, then a blow on it.
  const std::string all = ::testing::PrintToString(run.requests);
  const int left = RequestOf(run, "game 50 shop leave");
  const int target = RequestOf(run, "game 61 target vid=", left);
  ASSERT_GT(left, 0) << all;
  ASSERT_GT(target, left) << all;
  EXPECT_EQ(run.requests[static_cast<size_t>(target)], "game 61 target vid=2001") << all;
  EXPECT_GT(RequestOf(run, "game 2 attack type=0 victim=2001", target), target) << all;
}

// The keeper again: "I will" brings its second dialogue ("I marked it on your map"), whose map signal
// opens the atlas; "[ done ]" closes the dialogue and the atlas with it (the quest leaves nothing open
// by itself). M then opens the atlas, whose picture shows the mark where the signal lies (the meadow's
// 51200 units across the atlas picture): colours unlike those around it, not hidden under the guild
// area's mark.
TEST(DemoQuickClickTest, TheKeepersMarkShowsOnTheAtlasWhichItsDialogueLeavesClosed) {
  const DemoSession& run = QuickClickSession();
  ExpectPlayed(run);
  const int answered = LineOf(run, "Nerim demo: the input script answers I will on its bar");
  ASSERT_GE(answered, 0) << run.logText;
  const int opened = LineOf(run, "Nerim demo: the atlas opens on the keeper's mark", answered);
  ASSERT_GT(opened, answered) << run.logText;
  const int done = LineOf(run, "Nerim demo: the input script clicks [ done ]", opened);
  ASSERT_GT(done, opened) << run.logText;
  const int closed = LineOf(run, "Nerim demo: the atlas closes", done);
  EXPECT_GT(closed, done) << run.logText;
  const int seen = LineOf(run, "Nerim demo: the input script sees the dialogue and the atlas closed", closed);
  ASSERT_GT(seen, closed) << run.logText;
  const int pressed = LineOf(run, "Nerim demo: the input script presses M: the atlas opens", seen);
  ASSERT_GT(pressed, seen) << run.logText;
  int x = 0, y = 0, width = 0, height = 0;
  const std::string& line = run.log[static_cast<size_t>(pressed)];
  const char* at = line.c_str() + line.find("picture at (");
  ASSERT_EQ(std::sscanf(at, "picture at (%d, %d) %d x %d", &x, &y, &width, &height), 4) << line;
  ASSERT_GT(LineOf(run, "Nerim demo: the input script asks for the picture atlas.png", pressed), pressed)
      << run.logText;
  EXPECT_GT(LineOf(run, "Nerim demo: the atlas closes", pressed), pressed) << "M closes it\n" << run.logText;

  ASSERT_GT(LineOf(run, "Nerim demo: the input script asks for the picture atlas-later.png", pressed), pressed)
      << run.logText;

  constexpr double kMeadow = 51200;
  const int markX = x + static_cast<int>(nerim::demo_servers::kDemoQuestSignalX / kMeadow * width);
  const int markY = y + static_cast<int>(nerim::demo_servers::kDemoQuestSignalY / kMeadow * height);
  ASSERT_LT(markX + 4, x + width);
  ASSERT_LT(markY + 4, y + height);
  const auto near = [](const nerim::test::Rgb& a, const nerim::test::Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 30;
  };
  // The mark is animated, a colour of its own each of its frames, one of which is close to the meadow's
  // sand: of the two pictures, half a second apart, at least one shows it.
  std::string seenIn;
  for (const char* name : {"atlas.png", "atlas-later.png"}) {
    nerim::test::Picture picture;
    ASSERT_TRUE(picture.Read(run.data.file(name))) << run.logText;
    // The colours around the mark's own square (the atlas's meadow there, and the guild area's mark
    // beside it): the mark's pixels have none of them.
    std::vector<nerim::test::Rgb> around;
    for (int py = markY - 14; py <= markY + 14; ++py)
      for (int px = markX - 14; px <= markX + 14; ++px) {
        if (std::max(std::abs(px - markX), std::abs(py - markY)) < 8) continue;
        const nerim::test::Rgb c = picture.At(px, py);
        bool known = false;
        for (const nerim::test::Rgb& m : around) known = known || near(c, m);
        if (!known) around.push_back(c);
      }
    int marked = 0;
    for (int py = markY - 3; py <= markY + 3; ++py)
      for (int px = markX - 3; px <= markX + 3; ++px) {
        bool known = false;
        for (const nerim::test::Rgb& m : around) known = known || near(picture.At(px, py), m);
        marked += known ? 0 : 1;
      }
    const nerim::test::Rgb middle = picture.At(markX, markY);
    if (marked >= 30) return;
    seenIn += std::string(name) + ": " + std::to_string(marked) + " of 49 pixels, its middle (" +
              std::to_string(middle.r) + ", " + std::to_string(middle.g) + ", " + std::to_string(middle.b) + "), " +
              std::to_string(around.size()) + " colours around; ";
  }
  ADD_FAILURE() << "no mark at (" << markX << ", " << markY << "): " << seenIn;
}

// The whole game's session (script 3) answers "I want to buy" likewise: the click ends on the answer, and no
// walk comes before the merchant's first item is bought.
TEST(DemoQuickClickTest, InTheWholeGameTheAnswerIsFollowedByNoWalk) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ExpectPlayed(run);
  const int answered = LineOf(run, "Nerim demo: the input script answers I want to buy");
  ASSERT_GE(answered, 0) << run.logText;
  EXPECT_GT(LineOf(run, "Nerim demo: the input script releases the answer on its bar", answered), answered)
      << run.logText;
  const std::string all = ::testing::PrintToString(run.requests);
  const int answer = RequestOf(run, "game 29 script-answer answer=1");
  const int bought = RequestOf(run, "game 50 shop buy", answer);
  ASSERT_GE(answer, 0) << all;
  ASSERT_GT(bought, answer) << all;
  const int walk = RequestOf(run, "game 7 move func=1", answer);
  EXPECT_TRUE(walk < 0 || walk > bought) << all;
}

}  // namespace demo_quick_click_test
