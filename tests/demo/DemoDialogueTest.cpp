// The keeper's dialogue, its quest and its trade. On the servers' side: the dialogues' lines end
// between words before the client's own letter limit, and a colour holds a whole line; Elif's whispers
// fit a line of the whisper box; the quest ends when its clock runs out; the trade waits for the
// player, whose accept completes it and whose leave ends it, and the request reader frames the trade's
// requests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "NetDemoPackets.h"
#include "NetFeaturePackets.h"
#include "NetGamePackets.h"
#include "NetPackets.h"

// Named after the file: the room's sources may be built as one.
namespace demo_dialogue_test {

using nerim::test::net::Bytes;
using nerim::test::net::ClientRequest;
using nerim::test::net::Writer;
namespace demo = nerim::demo_servers;
namespace packet = nerim::test::net::packet;

// ---- the servers ----

// A world entered now with the story's clock off; its ticks from fromMs to toMs (every 50 ms) into the
// game and its answer to a request, each as one stream.
class World {
 public:
  World() : world_(demo::kDemoCharacters[0], 1) {
    world_.SetStoryClock(0);
    entered_ = demo::NowMs();
    world_.EnterGamePackets();
    world_.FeaturePackets();
  }

  Bytes Ticks(uint32_t fromMs, uint32_t toMs) {
    Bytes all;
    for (uint32_t ms = fromMs; ms <= toMs; ms += 50) {
      std::vector<Bytes> out;
      world_.Tick(entered_ + ms, &out);
      for (const Bytes& b : out) all.insert(all.end(), b.begin(), b.end());
    }
    return all;
  }

  std::vector<Bytes> Answer(Bytes bytes) {
    ClientRequest request;
    EXPECT_TRUE(nerim::test::net::TakeClientRequest(&bytes, &request));
    EXPECT_TRUE(request.known) << request.text;
    std::vector<Bytes> out;
    world_.OnRequest(request, &out);
    return out;
  }

 private:
  demo::DemoWorld world_;
  uint32_t entered_ = 0;
};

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
  World world;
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

// The room's 640x360 screen gives Elif's whisper box 217 pixels, which the chat font fills with about
// 24 letters: her name and her text stay on one line of it.
TEST(DemoDialogueTest, ElifsWhispersFitOneLineOfTheWhisperBox) {
  constexpr size_t kWhisperBoxLetters = 22;
  for (const char* text : {demo::kDemoChatWhisper, demo::kDemoChatWhisperAnswer}) {
    const std::string line = std::string(demo::kDemoChatWhisperer) + " : " + text;
    EXPECT_LE(line.size(), kWhisperBoxLetters) << line;
  }
}

TEST(DemoDialogueTest, TheQuestEndsWhenItsClockRunsOut) {
  World world;
  const Bytes end = demo::DemoQuestEnd();
  ASSERT_EQ(end, packet::QuestInfo(demo::kDemoQuestIndex, 0x01, Bytes{0}));
  const uint32_t clockMs = demo::kDemoQuestSeconds * 1000;
  EXPECT_EQ(Find(world.Ticks(0, clockMs - 100), end), std::string::npos);
  // The world counts from its entry, a little after the ticks' start: the end within a second.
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

// The keeper's offer, three seconds after the story's last step (the click on Elif's shop).
Bytes OfferedTrade(World* world) {
  world->Answer(Writer().U8(84).U16(9).U8(30).U32(demo::kDemoShopVID).U8(0).bytes);
  return world->Ticks(50, 4000);
}

TEST(DemoDialogueTest, TheTradeWaitsForThePlayerWhoseAcceptCompletesIt) {
  World world;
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

TEST(DemoDialogueTest, ThePlayersLeaveEndsTheTradeWithNothingMoved) {
  World world;
  OfferedTrade(&world);
  EXPECT_EQ(world.Answer(kLeave), std::vector<Bytes>{packet::Exchange(5, 1, 0)});
  EXPECT_TRUE(world.Answer(kAccept).empty());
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

}  // namespace demo_dialogue_test
