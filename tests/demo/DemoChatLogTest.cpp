// The demo's chat and the boards around it, in the input-script session (each picture taken on the
// step that checks it, never after a guessed time): Baran's whisper, a name the whisper box had not
// shown, opens his conversation in the box; after the story Elif's voice shows the voice board while
// it plays, and the board goes once it has played; the chat log, opened by a click on the chat
// board's lines once the history holds more than the log shows, holds the lines the board has faded
// and goes back to the oldest on Page Up, to the newest on the wheel; the countries' flags stand
// beside the names, in the log and on Elif's name tag; a monster lying dead loses its tag while it is
// still in the world. And the servers' side: Elif whispers once, Baran answers the first talk line
// only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DemoFeatures.h"
#include "DemoSession.h"
#include "DemoWorld.h"
#include "NetFeaturePackets.h"
#include "NetPackets.h"
#include "Picture.h"
#include "writers/HudArtwork.h"

// Named after the file: the room's sources may be built as one.
namespace demo_chat_log_test {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::Picture;
using nerim::test::ReadLine;
using nerim::test::Rgb;
using nerim::test::net::Bytes;
namespace demo = nerim::demo_servers;
namespace packet = nerim::test::net::packet;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// The HUD's boards: their slate, dark and a little blue.
bool IsBoardSlate(const Rgb& c) {
  return c.b >= c.g && c.g >= c.r && c.b - c.r >= 10 && c.b - c.r <= 45 && std::max({c.r, c.g, c.b}) < 120;
}
// Text drawn light on a board: the talk lines' white, the shout's mint, the notice's cream.
bool IsLightText(const Rgb& c) {
  return std::min({c.r, c.g, c.b}) >= 150;
}
// The notice's cream (255, 230, 186), which no other line has.
bool IsNoticeCream(const Rgb& c) {
  return c.r >= 245 && c.g >= 215 && c.g <= 242 && c.b >= 170 && c.b <= 200;
}

// The picture a step asked for: its line, the client's line that saved it, the picture read.
void ReadStepPicture(const DemoSession& run, const std::string& name, Picture* picture) {
  const int asked = LineOf(run, "Nerim demo: the input script asks for the picture " + name);
  ASSERT_GE(asked, 0) << run.logText;
  const int saved = LineOf(run, "Picture of frame", asked);
  ASSERT_GT(saved, asked) << run.logText;
  EXPECT_NE(run.log[static_cast<size_t>(saved)].find(run.data.file(name)), std::string::npos)
      << run.log[static_cast<size_t>(saved)];
  ASSERT_TRUE(picture->Read(run.data.file(name))) << run.logText;
}

class DemoChatLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const DemoSession& run = nerim::test::InputScriptSession();
    ASSERT_TRUE(run.serversStarted);
    ASSERT_TRUE(run.client.exited) << run.logText;
  }
  const DemoSession& run() const { return nerim::test::InputScriptSession(); }
};

// Baran's whisper comes after the chat line (he heard it) into a window the box had not shown: the
// box now shows his conversation, his line with his country's flag, and none of Elif's lines with hers.
// The player's whisper to Elif brings her conversation back.
TEST_F(DemoChatLogTest, AWhisperFromANewNameOpensItsBox) {
  const int typed = LineOf(run(), "Nerim demo: the input script types Hello! in the chat board's edit line");
  ASSERT_GE(typed, 0) << run().logText;
  const int shows = LineOf(run(), "Nerim demo: the whisper box shows Baran", typed);
  ASSERT_GT(shows, typed) << run().logText;
  EXPECT_GT(LineOf(run(), "Nerim demo: the whisper box of Baran shows Baran : See my auction", shows), shows);
  const int seen = LineOf(run(), "Nerim demo: the input script sees the whisper box show Baran", shows);
  ASSERT_GT(seen, shows) << run().logText;
  const int whispered = LineOf(run(), "Nerim demo: whispers Hello! to Elif", seen);
  ASSERT_GT(whispered, seen) << run().logText;
  const int back = LineOf(run(), "Nerim demo: the whisper box shows Elif", seen);
  EXPECT_GT(back, seen) << run().logText;
  EXPECT_LT(back, whispered) << run().logText;

  Rect box;
  ASSERT_TRUE(ReadLine(run(), LineOf(run(), "Nerim demo: the whisper box stands at"), "stands at",
                       "stands at (%d, %d) %d x %d", &box.x, &box.y, &box.width, &box.height))
      << run().logText;
  Picture picture;
  ASSERT_NO_FATAL_FAILURE(ReadStepPicture(run(), "whisper.png", &picture));
  const int x1 = box.x + box.width, y1 = box.y + box.height;
  const uint32_t baran = nerim::test::CountryFlagColour(demo::kDemoChatSecondWhispererCountry);
  const uint32_t elif = nerim::test::CountryFlagColour("tr");
  ASSERT_NE(baran, 0u);
  ASSERT_NE(elif, 0u);
  EXPECT_GE(picture.CountColour(box.x, x1, box.y, y1, baran), 150) << "Baran's flag beside his name";
  EXPECT_EQ(picture.CountColour(box.x, x1, box.y, y1, elif), 0) << "none of Elif's lines";
  EXPECT_GE(picture.Count(box.x, x1, box.y, y1, IsLightText), 100) << "his line";
}

// Elif speaks once the story has ended: the voice board at the top right says so, and her name tag
// stands in view with her country's flag beside it; the board stays while her voice plays and three
// seconds after, so that a player reads it (her voice is a second long), then goes, and the next
// picture holds no board there.
TEST_F(DemoChatLogTest, TheVoiceBoardShowsWhileElifsVoicePlaysAndGoesAfter) {
  const int sale = LineOf(run(), "Nerim demo: the input script sees Baran's auction window closed");
  ASSERT_GE(sale, 0) << run().logText;
  const int speaks = LineOf(run(), "Nerim demo: Elif speaks (voice chat type 1), the voice board at", sale);
  ASSERT_GT(speaks, sale) << run().logText;
  Rect board;
  ASSERT_TRUE(ReadLine(run(), speaks, "the voice board at", "the voice board at (%d, %d) %d x %d", &board.x,
                       &board.y, &board.width, &board.height))
      << run().logText;
  const int seen = LineOf(run(), "Nerim demo: the input script sees the voice board say Elif speaks", speaks);
  ASSERT_GT(seen, speaks) << run().logText;
  int tagX = 0, tagY = 0;
  ASSERT_TRUE(ReadLine(run(), seen, "her tag at", "her tag at (%d, %d)", &tagX, &tagY)) << run().logText;
  const int goes = LineOf(run(), "Nerim demo: the voice board goes, Elif's", seen);
  ASSERT_GT(goes, seen) << run().logText;
  int packets = 0, frames = 0;
  double up = 0, afterVoice = 0;
  ASSERT_TRUE(ReadLine(run(), goes, "Elif's",
                       "Elif's %d packets played, the last %d frames ago; up %lf s, %lf s", &packets, &frames,
                       &up, &afterVoice))
      << run().logText;
  EXPECT_EQ(packets, 10) << "the whole voice under one board";
  EXPECT_GE(afterVoice, 3.0) << run().log[static_cast<size_t>(goes)];
  // Her voice: ten packets of a tenth of a second each.
  EXPECT_GE(up, 4.0) << run().log[static_cast<size_t>(goes)];
  const int after = LineOf(run(), "Nerim demo: the input script sees the voice board go", goes);
  ASSERT_GT(after, goes) << run().logText;

  Picture playing, played;
  ASSERT_NO_FATAL_FAILURE(ReadStepPicture(run(), "voice.png", &playing));
  ASSERT_NO_FATAL_FAILURE(ReadStepPicture(run(), "voice-after.png", &played));
  const int x1 = board.x + board.width, y1 = board.y + board.height, area = board.width * board.height;
  EXPECT_GT(playing.Count(board.x, x1, board.y, y1, IsBoardSlate), area / 2) << "the board";
  EXPECT_GE(playing.Count(board.x, x1, board.y, y1, IsLightText), 30) << "its text";
  EXPECT_LT(played.Count(board.x, x1, board.y, y1, IsBoardSlate), area / 10) << "no board";

  // Her tag: the flag left of her level and name, over the point its line stands on.
  EXPECT_GE(playing.CountColour(tagX - 90, tagX, tagY - 22, tagY + 4, nerim::test::CountryFlagColour("tr")),
            150)
      << "the flag on the tag at (" << tagX << ", " << tagY << ")";
  EXPECT_GE(playing.Count(tagX - 10, tagX + 40, tagY - 18, tagY + 2, IsLightText), 20)
      << "the name on the tag at (" << tagX << ", " << tagY << ")";
}

// The chat log: lines are typed until the history holds more than the log shows, the board's newest
// line is clicked and the log opens in its place with its newest lines, more than the board showed
// (the others had faded from it); Page Up goes back to the oldest (the servers' notice, in its cream),
// which the log first left out, the wheel forward to the newest; L closes it. Each line with a country stands
// beside its flag.
TEST_F(DemoChatLogTest, TheLogOpensOnTheBoardWithTheFadedLinesAndGoesBackToTheOldest) {
  Rect log;
  int lines = 0;
  ASSERT_TRUE(ReadLine(run(), LineOf(run(), "Nerim demo: the chat log stands at"), "stands at",
                       "stands at (%d, %d) %d x %d, %d lines", &log.x, &log.y, &log.width, &log.height,
                       &lines))
      << run().logText;
  ASSERT_GE(lines, 3);
  const int clicked = LineOf(run(), "Nerim demo: the input script clicks the chat board's");
  int board = 0, history = 0;
  ASSERT_TRUE(
      ReadLine(run(), clicked, "board's", "board's %d lines (the history holds %d)", &board, &history))
      << run().logText;
  EXPECT_GT(history, lines);
  EXPECT_LT(board, lines) << "the board had faded some";
  int first = 0, last = 0, count = 0;
  const int opens = LineOf(run(), "Nerim demo: the chat log opens", clicked);
  ASSERT_TRUE(ReadLine(run(), opens, "opens:", "opens: lines %d to %d of %d", &first, &last, &count))
      << run().logText;
  EXPECT_EQ(count, history);
  EXPECT_EQ(last, history) << "the newest";
  EXPECT_EQ(last - first + 1, lines);
  const int paged = LineOf(run(), "Nerim demo: the input script presses Page Up", opens);
  const int scrolls = LineOf(run(), "Nerim demo: the chat log scrolls", paged);
  ASSERT_TRUE(ReadLine(run(), scrolls, "scrolls:", "scrolls: lines %d to %d of %d", &first, &last, &count))
      << run().logText;
  EXPECT_EQ(first, 1) << "the oldest";
  EXPECT_EQ(last, lines);
  // The wheel turned toward the user: the newest again.
  const int wheel = LineOf(run(), "Nerim demo: the input script turns the wheel over the chat log", scrolls);
  ASSERT_TRUE(ReadLine(run(), LineOf(run(), "Nerim demo: the chat log scrolls", wheel),
                       "scrolls:", "scrolls: lines %d to %d of %d", &first, &last, &count))
      << run().logText;
  EXPECT_EQ(last, history);
  const int closes = LineOf(run(), "Nerim demo: the chat log closes", LineOf(run(), "presses L", wheel));
  EXPECT_GT(closes, wheel) << run().logText;

  Picture newest, oldest;
  ASSERT_NO_FATAL_FAILURE(ReadStepPicture(run(), "chatlog.png", &newest));
  ASSERT_NO_FATAL_FAILURE(ReadStepPicture(run(), "chatlog-back.png", &oldest));
  const int x1 = log.x + log.width, bottom = log.y + log.height;
  // Its rows under its title line, which holds the close line.
  const int step = (log.height - 8) / (lines + 1);
  for (const Picture* picture : {&newest, &oldest}) {
    SCOPED_TRACE(picture == &newest ? "the newest lines" : "back to the oldest");
    EXPECT_GT(picture->Count(log.x, x1, log.y, bottom, IsBoardSlate), log.width * log.height / 2)
        << "the panel";
    // Every row holds its line.
    for (int row = 0; row < lines; ++row) {
      const int y0 = log.y + 4 + (row + 1) * step;
      EXPECT_GE(picture->Count(log.x, x1, y0, y0 + step, IsLightText), 30) << "row " << row;
    }
    // The talk lines' flag (the main character's country) beside them.
    EXPECT_GE(picture->CountColour(log.x, log.x + 60, log.y, bottom, nerim::test::CountryFlagColour("tr")),
              150);
  }
  EXPECT_EQ(newest.Count(log.x, x1, log.y, bottom, IsNoticeCream), 0) << "the notice left out";
  EXPECT_GE(oldest.Count(log.x, x1, log.y + 4 + step, log.y + 4 + 2 * step, IsNoticeCream), 30)
      << "the notice on top";
  // The shout ("Elif: ...") beside its country's flag, second from the top once back at the oldest.
  EXPECT_GE(oldest.CountColour(log.x, log.x + 60, log.y + 4 + 2 * step, log.y + 4 + 3 * step,
                               nerim::test::CountryFlagColour("de")),
            150);
}

// The wolf beaten by the input script lies dead until the servers remove it: its tag goes as it dies
// (a dead character is no longer picked), while every character is still in the world, before the
// removal the script sees.
TEST_F(DemoChatLogTest, ADeadMonstersTagGoesWhileItLiesInTheWorld) {
  const int clicked = LineOf(run(), "Nerim demo: the input script clicks Kurt (2001)");
  const int removed = LineOf(run(), "Nerim demo: the input script sees 2001 dead", clicked);
  ASSERT_GE(clicked, 0) << run().logText;
  ASSERT_GT(removed, clicked) << run().logText;
  int shown = -1, characters = -1;
  for (int i = clicked; i >= 0 && shown < 0; --i)
    ReadLine(run(), i, "the name tags show", "the name tags show %d of %d", &shown, &characters);
  ASSERT_GT(shown, 0) << run().logText;
  bool went = false;
  for (int i = clicked; i < removed && !went; ++i) {
    int now = 0, of = 0;
    if (ReadLine(run(), i, "the name tags show", "the name tags show %d of %d", &now, &of))
      went = now == shown - 1 && of == characters;
  }
  EXPECT_TRUE(went) << "from " << shown << " of " << characters << "\n" << run().logText;
}

// The servers' side, on their own clock: Elif's whisper comes once, three seconds in; the player's
// first talk line brings Baran's whisper, the next ones do not.
TEST(DemoChatServersTest, ElifWhispersOnceAndBaranAnswersTheFirstTalkLine) {
  demo::DemoWorld world(demo::kDemoCharacters[0], 1);
  world.SetStoryClock(0);
  const uint32_t entered = demo::NowMs();
  world.EnterGamePackets();
  world.FeaturePackets();
  const Bytes elif = packet::Whisper(0, demo::kDemoChatWhisperer, demo::kDemoChatWhisper, 2, 0, "tr");
  int whispers = 0;
  for (uint32_t ms = 0; ms <= 65000; ms += 50) {
    std::vector<Bytes> out;
    world.Tick(entered + ms, &out);
    for (const Bytes& b : out) whispers += b == elif ? 1 : 0;
  }
  EXPECT_EQ(whispers, 1);

  const Bytes baran = packet::Whisper(0, demo::kDemoChatSecondWhisperer, demo::kDemoChatSecondWhisper, 1, 0,
                                      demo::kDemoChatSecondWhispererCountry);
  for (const int expected : {1, 0}) {
    Bytes stream = nerim::test::net::Writer().U8(3).U16(4 + 7).U8(0).Text("Hello!", 7).bytes;
    nerim::test::net::ClientRequest request;
    ASSERT_TRUE(nerim::test::net::TakeClientRequest(&stream, &request));
    std::vector<Bytes> out;
    world.OnRequest(request, &out);
    int found = 0;
    for (const Bytes& b : out) found += b == baran ? 1 : 0;
    EXPECT_EQ(found, expected);
  }
}

}  // namespace demo_chat_log_test
