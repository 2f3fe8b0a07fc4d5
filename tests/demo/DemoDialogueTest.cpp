// The keeper's dialogue, its quest and its trade. On the servers' side: the dialogues' lines end
// between words before the client's own letter limit, and a colour holds a whole line; Elif's whispers
// fit a line of the whisper box; the quest ends when its clock runs out; the trade waits for the
// player, whose accept completes it and whose leave ends it (the keeper offering it once more), and
// the request reader frames the trade's requests. In the input script's session, pictures taken on their events: the dialogue once its last
// line is typed (its lines drawn, the name in its colour, the answers top down in their order), and
// the trade window once it shows the keeper's offer accepted (both sides, the buttons, clear of what
// the player clicks in the world); the input script's click on Accept sends the trade request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DemoFeatures.h"
#include "DemoSession.h"
#include "DemoWorld.h"
#include "EnteredDemoWorld.h"
#include "NetDemoPackets.h"
#include "NetFeaturePackets.h"
#include "NetGamePackets.h"
#include "NetPackets.h"
#include "Picture.h"

// Named after the file: the room's sources may be built as one.
namespace demo_dialogue_test {

using nerim::test::DemoSession;
using nerim::test::EnteredDemoWorld;
using nerim::test::LineOf;
using nerim::test::Picture;
using nerim::test::RequestOf;
using nerim::test::Rgb;
using nerim::test::net::Bytes;
using nerim::test::net::ClientRequest;
using nerim::test::net::Writer;
namespace demo = nerim::demo_servers;
namespace packet = nerim::test::net::packet;

// ---- the servers ----


Bytes Joined(const std::vector<Bytes>& records) {
  Bytes all;
  for (const Bytes& b : records) all.insert(all.end(), b.begin(), b.end());
  return all;
}

// Where record stands in all from from on, or npos.
size_t Find(const Bytes& all, const Bytes& record, size_t from = 0) {
  if (record.empty() || all.size() < record.size()) return std::string::npos;
  for (size_t i = from; i + record.size() <= all.size(); ++i)
    if (std::equal(record.begin(), record.end(), all.begin() + static_cast<std::ptrdiff_t>(i))) return i;
  return std::string::npos;
}

// The text of the first dialogue script (45: u16 size, the skin, two bytes, the text) among records.
std::string ScriptText(const std::vector<Bytes>& records) {
  for (const Bytes& b : records)
    if (!b.empty() && b[0] == 45 && b.size() >= 6) return std::string(b.begin() + 6, b.end());
  return "";
}

// A dialogue text's lines as the client types them: the letters between line breaks, and whether a
// colour changed between two letters of one line (the client gives a line the colour of its last
// letter, so such a line shows in one colour only).
struct TypedLine {
  std::string letters;
  bool colourChangesInside = false;
};
std::vector<TypedLine> TypedLines(const std::string& text) {
  std::vector<TypedLine> lines(1);
  bool colourPending = false;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '[') {
      if (colourPending && !lines.back().letters.empty()) lines.back().colourChangesInside = true;
      colourPending = false;
      lines.back().letters += text[i++];
      continue;
    }
    const size_t end = text.find(']', i);
    if (end == std::string::npos) break;
    std::string name = text.substr(i + 1, end - i - 1);
    name = name.substr(0, name.find(' '));
    if (!name.empty() && name[0] == '/') name.erase(0, 1);
    if (name == "ENTER") {
      lines.emplace_back();
      colourPending = false;
    } else if (name == "COLOR" || name == "COLOR256") {
      colourPending = true;
    }
    i = end + 1;
  }
  if (lines.back().letters.empty()) lines.pop_back();
  return lines;
}

// The client breaks a dialogue's line by itself at its 30th letter: the servers' lines end before.
constexpr size_t kClientLetterLimit = 30;

TEST(DemoDialogueTest, TheKeepersDialoguesEndTheirLinesBetweenWordsAndColourWholeLines) {
  EnteredDemoWorld world;
  const std::string first = ScriptText(world.Answer(Writer().U8(26).U32(demo::kNpcVID).bytes));
  const std::string second = ScriptText(world.Answer(Bytes{29, demo::kDemoQuestAnswerAccept}));
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  for (const std::string& text : {first, second}) {
    SCOPED_TRACE(text);
    for (const TypedLine& line : TypedLines(text)) {
      EXPECT_LT(line.letters.size(), kClientLetterLimit) << line.letters;
      EXPECT_FALSE(line.letters.empty());
      EXPECT_NE(line.letters.front(), ' ') << line.letters;
      EXPECT_NE(line.letters.back(), ' ') << line.letters;
      EXPECT_FALSE(line.colourChangesInside) << line.letters;
    }
  }
  // The keeper's name on the first line, alone in its colour.
  const std::vector<TypedLine> lines = TypedLines(first);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].letters, demo::kNpcName);
  EXPECT_EQ(first.rfind("[COLOR256", 0), 0u) << first;
}

// The room's 640x360 screen gives the whisper box 217 pixels, which the chat font fills with about 24
// letters: each whisperer's name and text stay on one line of it.
TEST(DemoDialogueTest, TheWhispersFitOneLineOfTheWhisperBox) {
  constexpr size_t kWhisperBoxLetters = 22;
  const std::pair<const char*, const char*> kWhispers[] = {
      {demo::kDemoChatWhisperer, demo::kDemoChatWhisper},
      {demo::kDemoChatWhisperer, demo::kDemoChatWhisperAnswer},
      {demo::kDemoChatSecondWhisperer, demo::kDemoChatSecondWhisper}};
  for (const auto& [name, text] : kWhispers) {
    const std::string line = std::string(name) + " : " + text;
    EXPECT_LE(line.size(), kWhisperBoxLetters) << line;
  }
}

TEST(DemoDialogueTest, TheQuestEndsWhenItsClockRunsOut) {
  EnteredDemoWorld world;
  const Bytes end = demo::DemoQuestEnd();
  ASSERT_EQ(end, packet::QuestInfo(demo::kDemoQuestIndex, 0x01, Bytes{0}));
  const uint32_t clockMs = demo::kDemoQuestSeconds * 1000;
  EXPECT_EQ(Find(world.Ticks(0, clockMs - 100), end), std::string::npos);
  // The world counts from its entry, a little after the ticks' start: the end within a second.
  ASSERT_LT(world.EnteringMs(), 1000u);
  const Bytes after = world.Ticks(clockMs - 50, clockMs + 1000);
  const size_t at = Find(after, end);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(Find(after, end, at + 1), std::string::npos) << "ended once";
  EXPECT_EQ(Find(world.Ticks(clockMs + 1050, clockMs + 5000), end), std::string::npos);
}

// The trade requests (27, 14 bytes): sub-header, a 64-bit argument, the display slot, an item
// position (window, cell).
Bytes TradeRequest(uint8_t subheader, uint64_t argument = 0) {
  return Writer().U8(27).U8(subheader).U64(argument).U8(0).U8(1).U16(65535).bytes;
}
const Bytes kAccept = TradeRequest(4), kLeave = TradeRequest(5);

// The keeper's offer, three seconds after the story's last step (leaving Baran's auction).
Bytes OfferedTrade(EnteredDemoWorld* world) {
  world->Answer(Writer().U8(84).U16(8).U8(26).U32(demo::kDemoAuctionID).bytes);
  return world->Ticks(50, 4000);
}

TEST(DemoDialogueTest, TheTradeWaitsForThePlayerWhoseAcceptCompletesIt) {
  EnteredDemoWorld world;
  // Before the offer an accept finds no trade.
  EXPECT_TRUE(world.Answer(kAccept).empty());
  const Bytes offer = OfferedTrade(&world);
  const Bytes end = packet::Exchange(5, 1, 0);
  size_t at = 0;
  for (const Bytes& record : {packet::Exchange(0, 1, demo::kNpcVID), packet::Exchange(3, 0, 250000),
                              packet::Exchange(4, 0, 1)}) {
    at = Find(offer, record, at);
    ASSERT_NE(at, std::string::npos);
  }
  // However long the player takes, the trade stays open.
  EXPECT_EQ(Find(offer, end), std::string::npos);
  EXPECT_EQ(Find(world.Ticks(4050, 60000), end), std::string::npos);

  // Both have accepted: the player's accept shows, the keeper's sword (its socket and attribute) and
  // armour come into the first free cells, its gold into the player's, and the trade ends.
  nerim::test::net::ItemRecord sword;
  sword.cell = 0;
  sword.vnum = demo::kSwordVnum;
  sword.sockets[0] = 28030;
  sword.attributeTypes[0] = 1;
  sword.attributeValues[0] = 500;
  nerim::test::net::ItemRecord armour;
  armour.cell = 1;
  armour.vnum = demo::kArmourVnum;
  const std::vector<Bytes> expected = {packet::Exchange(4, 1, 1), packet::ItemSet(sword), packet::ItemSet(armour),
                                       packet::PointChange(demo::kMainVID, 11, 250000, 12345 + 250000), end};
  EXPECT_EQ(world.Answer(kAccept), expected);
  // The trade is over: nothing answers a second accept or a leave.
  EXPECT_TRUE(world.Answer(kAccept).empty());
  EXPECT_TRUE(world.Answer(kLeave).empty());
}

// The player's leave ends the trade with nothing moved; the keeper offers it once more a little later,
// and that offer waits for the player as the first did (a leave then is the last word).
TEST(DemoDialogueTest, ThePlayersLeaveEndsTheTradeWithNothingMovedAndTheKeeperAsksOnceMore) {
  EnteredDemoWorld world;
  OfferedTrade(&world);
  const Bytes start = packet::Exchange(0, 1, demo::kNpcVID), end = packet::Exchange(5, 1, 0);
  EXPECT_EQ(world.Answer(kLeave), std::vector<Bytes>{end});
  EXPECT_TRUE(world.Answer(kAccept).empty());
  // The offer again, kDemoTradeAgainMs after the leave (the last tick was at 4000 ms), not sooner.
  constexpr uint32_t kAgainMs = 4000 + demo::kDemoTradeAgainMs;
  EXPECT_EQ(Find(world.Ticks(4050, kAgainMs - 50), start), std::string::npos);
  const Bytes again = world.Ticks(kAgainMs, kAgainMs + 1000);
  size_t at = 0;
  for (const Bytes& record : {start, packet::Exchange(3, 0, 250000), packet::Exchange(4, 0, 1)}) {
    at = Find(again, record, at);
    ASSERT_NE(at, std::string::npos);
  }
  EXPECT_EQ(Find(world.Ticks(kAgainMs + 1050, kAgainMs + 30000), end), std::string::npos) << "it waits";
  // A second leave ends it for good: no third offer.
  EXPECT_EQ(world.Answer(kLeave), std::vector<Bytes>{end});
  EXPECT_EQ(Find(world.Ticks(kAgainMs + 30050, kAgainMs + 60000), start), std::string::npos);
}

// Accepted the second time, the offer moves over as the first would have.
TEST(DemoDialogueTest, TheKeepersSecondOfferIsTakenByTheAccept) {
  EnteredDemoWorld world;
  OfferedTrade(&world);
  world.Answer(kLeave);
  world.Ticks(4050, 4000 + demo::kDemoTradeAgainMs + 1000);
  const std::vector<Bytes> taken = world.Answer(kAccept);
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(taken.front(), packet::Exchange(4, 1, 1));
  EXPECT_EQ(taken.back(), packet::Exchange(5, 1, 0));
  EXPECT_NE(std::find(taken.begin(), taken.end(), packet::PointChange(demo::kMainVID, 11, 250000, 12345 + 250000)),
            taken.end());
  // Taken: the keeper asks no more.
  EXPECT_TRUE(world.Answer(kLeave).empty());
  EXPECT_EQ(Find(world.Ticks(4000 + demo::kDemoTradeAgainMs + 1050, 60000), packet::Exchange(0, 1, demo::kNpcVID)),
            std::string::npos);
}

TEST(DemoDialogueTest, TheRequestReaderFramesTheTradesRequests) {
  struct Case {
    Bytes request;
    const char* text;
  };
  const Case kCases[] = {
      {TradeRequest(0, demo::kNpcVID), "27 trade start vid=3001"},
      {Writer().U8(27).U8(1).U64(0).U8(3).U8(1).U16(12).bytes, "27 trade item window=1 cell=12 slot=3"},
      {TradeRequest(3, 5000000000ULL), "27 trade gold=5000000000"},
      {kAccept, "27 trade accept"},
      {kLeave, "27 trade leave"},
      {TradeRequest(6, 7), "27 trade cheque=7"},
  };
  Bytes stream;
  for (const Case& c : kCases) stream.insert(stream.end(), c.request.begin(), c.request.end());
  // A request cut short waits for its rest.
  stream.insert(stream.end(), kAccept.begin(), kAccept.end() - 1);
  for (const Case& c : kCases) {
    ClientRequest request;
    ASSERT_TRUE(nerim::test::net::TakeClientRequest(&stream, &request));
    EXPECT_TRUE(request.known);
    EXPECT_EQ(request.text, c.text);
  }
  ClientRequest rest;
  EXPECT_FALSE(nerim::test::net::TakeClientRequest(&stream, &rest));
  EXPECT_EQ(stream.size(), kAccept.size() - 1);
}

// ---- the session's pictures ----

// The keeper's name in its orange, antialiased over the dialogue's dark board.
bool IsKeeperOrange(const Rgb& c) {
  return c.r >= 200 && c.g >= 150 && c.g <= 225 && c.b <= 130;
}
// White text (the dialogue's lines, the answers, the trade window's lines).
bool IsInk(const Rgb& c) {
  return std::min({c.r, c.g, c.b}) >= 180;
}
// The trade window's title, in the demo's pale gold.
bool IsTitleGold(const Rgb& c) {
  return c.r >= 200 && c.g >= 170 && c.b <= 170 && c.r - c.b >= 60;
}
// A side's "accepted", in green.
bool IsAcceptedGreen(const Rgb& c) {
  return c.g >= 200 && c.r <= 190 && c.b <= 190 && c.g - c.r >= 50;
}
// The trade window's buttons: their own slate blue, opaque.
bool IsButton(const Rgb& c) {
  return std::abs(c.r - 52) <= 6 && std::abs(c.g - 67) <= 6 && std::abs(c.b - 95) <= 6;
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

// The window's place as its opening line in the log gives it ("... at (x, y), w x h").
bool ReadPlace(const DemoSession& run, const std::string& opens, Rect* place) {
  const int line = LineOf(run, opens);
  if (line < 0) return false;
  const std::string& text = run.log[static_cast<size_t>(line)];
  const size_t at = text.rfind(" at (");
  return at != std::string::npos && std::sscanf(text.c_str() + at, " at (%d, %d), %d x %d", &place->x, &place->y,
                                                &place->width, &place->height) == 4;
}

// The picture asked for by the line that holds asked, saved as file after it.
void ExpectSavedAfter(const DemoSession& run, const std::string& asked, const std::string& file, int* at) {
  *at = LineOf(run, asked);
  ASSERT_GE(*at, 0) << run.logText;
  const int saved = LineOf(run, "Picture of frame", *at);
  ASSERT_GT(saved, *at) << run.logText;
  EXPECT_NE(run.log[static_cast<size_t>(saved)].find(run.data.file(file)), std::string::npos)
      << run.log[static_cast<size_t>(saved)];
}

// The dialogue in the frame its last line is typed: the text area at (12, 10) inside it, lines 16
// apart: the keeper's name alone in its colour, then its two lines in white, nothing under them; the
// three answers' bars (18 apart, 8 above the bottom) top down in their order: "1. I will", the
// shortest, ends well left of "2. I want to buy" and "3. Not now".
TEST(DemoDialogueTest, TheDialoguesPictureShowsItsTypedLinesAndItsAnswersInOrder) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  int asked = -1;
  ExpectSavedAfter(run, "Nerim demo: the picture of the quest dialogue with its 3 rows is asked for", "dialogue.png",
                   &asked);
  EXPECT_GT(asked, LineOf(run, "Nerim demo: the quest dialogue offers 3. Not now")) << run.logText;
  EXPECT_LT(asked, LineOf(run, "Nerim demo: the input script answers I want to buy")) << run.logText;
  Rect dialog;
  ASSERT_TRUE(ReadPlace(run, "Nerim demo: the quest dialogue opens", &dialog)) << run.logText;
  Picture picture;
  ASSERT_TRUE(picture.Read(run.data.file("dialogue.png"))) << run.logText;

  const int left = dialog.x + 8, right = dialog.x + dialog.width - 8;
  const auto line = [&](int i, bool (*is)(const Rgb&)) {
    const int top = dialog.y + 10 + 16 * i;
    return picture.Count(left, right, top, top + 16, is);
  };
  EXPECT_GE(line(0, IsKeeperOrange), 20) << "the keeper's name";
  EXPECT_EQ(line(0, IsInk), 0) << "the name's line is its colour alone";
  for (int i : {1, 2}) {
    SCOPED_TRACE(i);
    EXPECT_GE(line(i, IsInk), 100) << "a typed line";
    EXPECT_EQ(line(i, IsKeeperOrange), 0);
  }
  EXPECT_EQ(line(3, IsInk), 0) << "nothing under the typed lines";

  // Each answer's bar: the right end of its text.
  int ends[3] = {0, 0, 0};
  for (int row = 0; row < 3; ++row) {
    const int top = dialog.y + dialog.height - 8 - 18 * (3 - row);
    for (int y = top; y < top + 16; ++y)
      for (int x = dialog.x + 12; x < dialog.x + dialog.width - 12; ++x)
        if (IsInk(picture.At(x, y))) ends[row] = std::max(ends[row], x);
    EXPECT_GT(ends[row], 0) << "answer " << row + 1;
  }
  EXPECT_GE(ends[1] - ends[0], 15) << "\"I will\" above \"I want to buy\"";
  EXPECT_GE(ends[2] - ends[0], 15) << "\"I will\" above \"Not now\"";
}

// The trade window in the frame it first shows the keeper's offer accepted: its title, both sides
// (the player's empty, not accepted; the keeper's two items, its gold and its accept in green) and
// the Accept and Cancel buttons with their labels. It stands over the skill bar, and the keeper, the
// merchant and Elif's shop (where the input script sees them project) stand outside it.
TEST(DemoDialogueTest, TheTradeWindowsPictureShowsBothSidesAndItsButtonsClearOfTheWorldsClicks) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  int asked = -1;
  ExpectSavedAfter(run, "Nerim demo: the picture of the trade window is asked for", "trade.png", &asked);
  EXPECT_GT(
      asked,
      LineOf(run, "Nerim demo: the trade window shows theirs: Uzun kilic, Demir zirh, 250000 yang, accepted"))
      << run.logText;
  Rect trade;
  ASSERT_TRUE(ReadPlace(run, "Nerim demo: the trade window opens with Bekci", &trade)) << run.logText;
  Picture picture;
  ASSERT_TRUE(picture.Read(run.data.file("trade.png"))) << run.logText;

  const int column = trade.width / 2;
  const auto side = [&](bool theirs, int line, bool (*is)(const Rgb&)) {
    const int x0 = trade.x + (theirs ? column + 4 : 4), x1 = trade.x + (theirs ? trade.width - 4 : column - 4);
    const int top = trade.y + 4 + 17 * line;
    return picture.Count(x0, x1, top, top + 17, is);
  };
  EXPECT_GE(picture.Count(trade.x + 4, trade.x + trade.width - 4, trade.y + 4, trade.y + 21, IsTitleGold), 60);
  for (bool theirs : {false, true}) {
    SCOPED_TRACE(theirs ? "theirs" : "yours");
    EXPECT_GE(side(theirs, 1, IsInk), 10) << "the heading";
    EXPECT_GE(side(theirs, 2, IsInk), 10) << "the first item, or none";
    EXPECT_GE(side(theirs, 4, IsInk), 20) << "the gold";
  }
  EXPECT_GE(side(true, 3, IsInk), 20) << "the keeper's second item";
  EXPECT_EQ(side(false, 3, IsInk), 0) << "no second item of the player's";
  EXPECT_GE(side(true, 5, IsAcceptedGreen), 40) << "the keeper accepted";
  EXPECT_EQ(side(false, 5, IsAcceptedGreen), 0);
  EXPECT_GE(side(false, 5, IsInk), 60) << "the player not yet";

  // The two buttons side by side at the bottom, each with its label.
  const int top = trade.y + trade.height - 17 - 6;
  for (int x : {trade.x + column - 80 - 6, trade.x + column + 6}) {
    SCOPED_TRACE(x);
    EXPECT_GE(picture.Count(x, x + 80, top, top + 17, IsButton), 80 * 17 * 8 / 10);
    EXPECT_GE(picture.Count(x, x + 80, top, top + 17, IsInk), 20) << "its label";
  }

  // Over the skill bar, and clear of the world's clickable characters and shop.
  const int hudLine = LineOf(run, "Nerim demo: the HUD is built for ");
  ASSERT_GE(hudLine, 0) << run.logText;
  int width = 0, height = 0, barX = 0, barY = 0;
  const std::string& hud = run.log[static_cast<size_t>(hudLine)];
  ASSERT_EQ(std::sscanf(hud.c_str() + hud.find("built for "), "built for %dx%d (skill bar at %d, %d)", &width,
                        &height, &barX, &barY),
            4);
  EXPECT_LE(trade.y + trade.height, barY - 8);
  const int seen = LineOf(run, "Nerim demo: the input script sees the trade window offer");
  ASSERT_GT(seen, asked) << run.logText;
  const std::string& where = run.log[static_cast<size_t>(seen)];
  for (const char* vid : {"3001 at (", "3002 at (", "5001 at ("}) {
    SCOPED_TRACE(vid);
    const size_t at = where.find(vid);
    ASSERT_NE(at, std::string::npos) << where;
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(where.c_str() + at + std::string(vid).size(), "%d, %d)", &x, &y), 2) << where;
    EXPECT_FALSE(trade.Holds(x, y)) << where;
  }
}

// The input script clicks Accept: the trade request goes out once, after the story's last step, and
// no leave; the servers complete the trade, which closes the window and brings the keeper's items and
// gold.
TEST(DemoDialogueTest, AcceptSendsTheTradeRequestAndTheTradeEndsWithTheOffer) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  const std::string all = ::testing::PrintToString(run.requests);
  const int clicked = RequestOf(run, "game 84 offlineshop sub=30 click-entity vid=5001");
  ASSERT_GE(clicked, 0) << all;
  const int accept = RequestOf(run, "game 27 trade accept", clicked);
  ASSERT_GT(accept, clicked) << all;
  EXPECT_EQ(RequestOf(run, "game 27 trade accept", accept + 1), -1) << all;
  EXPECT_EQ(RequestOf(run, "game 27 trade leave"), -1) << all;
  int at = -1;
  for (const char* line : {
           "Nerim demo: the trade window opens with Bekci",
           "Nerim demo: the input script sees the trade window offer Uzun kilic, Demir zirh and 250000 yang",
           "Nerim demo: the trade window's Accept sends the player's accept",
           "Nerim demo: the trade window closes: the trade ended",
           "Nerim demo: the input script sees the trade end, the items window show Kirmizi iksir, "
           "Uzun kilic, Uzun kilic, Kirmizi iksir, Uzun kilic, Demir zirh and the yang go from 6845 to 256845",
           "Nerim demo: the input script is played, leaving",
       }) {
    const int next = LineOf(run, line, at + 1);
    ASSERT_GT(next, at) << line << "\n" << run.logText;
    at = next;
  }
}

}  // namespace demo_dialogue_test
