// The game connection's side of the chat, record by record (the connection fed from memory): the
// insult filter over what speaking players say and over speakerless shouts, the speech bubble of
// what a character says, and the unread-whisper badge told of whispers and reset by the select
// phase and a remote disconnect.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChatScripts.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "PythonLocale.h"
#include "Timer.h"
#include "writers/ChatWriters.h"

namespace nerim::test::chat {
namespace {

using Lines = std::vector<std::string>;
namespace packet = net::packet;

// SetUp puts this id among the live characters and the players. The bubble test spells it out as
// 300 in its expected strings, so a new value has to be changed there too.
constexpr DWORD kSpeaker = 300;

class ChatHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timer_ = std::make_unique<CTimer>();
    locale_ = std::make_unique<CPythonLocale>();
    stream_ = std::make_unique<net::FedGameStream>();
    window_ = NewGameWindow();
    stream_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window_);
    stream_->SetGamePhase();
    stream_->DropSent();
    characters_.live = {kSpeaker};
    characters_.players = {kSpeaker};
    stream_->LoadInsultList("locale/tr/insult.txt");  // "bad" and an EUC-KR word
    // Drops what the set-up itself made the window record, so a test reads only the calls its own
    // packets cause.
    TakeWindowCalls();
  }
  // The stream goes first, while the window it was given, the locale and the timer still exist.
  // The window calls are recorded outside the fixture, so they are emptied here or the next test
  // would find them.
  void TearDown() override {
    stream_.reset();
    Py_XDECREF(window_);
    locale_.reset();
    timer_.reset();
    TakeWindowCalls();
  }

  // The packet handled by the Game phase; the lines it appended.
  Lines Handle(const net::Bytes& bytes) {
    stream_->Feed(bytes);
    stream_->GamePhase();
    // The phase must consume the packet whole; bytes left over would be read as the start of the
    // next one.
    EXPECT_EQ(stream_->GetRecvBufferSize(), 0);
    return chat_.TakeLines();
  }

  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CPythonLocale> locale_;
  std::unique_ptr<net::FedGameStream> stream_;
  net::RecordingCharacterManager characters_;
  net::RecordingChat chat_;
  net::RecordingBadge badge_;
  PyObject* window_ = nullptr;
};

TEST_F(ChatHandlerTest, TheFilterMasksWhatPlayersSayFromTwoBytesPastTheColon) {
  struct Case {
    const char* name;
    bool filter;
    uint8_t type;
    DWORD vid;
    bool npc, enemy;  // the double answers each question on its own
    std::string text;
    std::string appended;  // empty: nothing appended
  };
  // The mask starts two bytes past the colon. In "Aylin: so bad" the colon is byte 5, so the
  // search starts at byte 7 with "so bad". In "bad:bad" the colon is byte 3 and the search starts
  // at byte 5, where only "ad" is left, so nothing matches. Without a colon a speaker's whole text
  // is searched, while a speakerless shout is left alone.
  const Case kCases[] = {
      {"talk", true, 0, kSpeaker, false, false, "Aylin: so bad", "Aylin: so ***"},
      {"the switch off", false, 0, kSpeaker, false, false, "Aylin: so bad", "Aylin: so bad"},
      {"party", true, 3, kSpeaker, false, false, "Aylin: bad", "Aylin: ***"},
      {"guild", true, 4, kSpeaker, false, false, "Aylin: bad", "Aylin: ***"},
      {"shout", true, 6, kSpeaker, false, false, "Aylin: bad", "Aylin: ***"},
      {"whisper type", true, 7, kSpeaker, false, false, "Aylin: bad", "Aylin: ***"},
      {"info is not filtered", true, 1, kSpeaker, false, false, "Aylin: bad", "Aylin: bad"},
      {"the speaker's name stays", true, 0, kSpeaker, false, false, "bad: bad", "bad: ***"},
      {"the byte after the colon is skipped", true, 0, kSpeaker, false, false, "bad:bad", "bad:bad"},
      {"without a colon the whole text", true, 0, kSpeaker, false, false, "bad news", "*** news"},
      {"an EUC-KR word", true, 0, kSpeaker, false, false, "Aylin: " + kEucKrWordA, "Aylin: ****"},
      {"an NPC's words stay", true, 0, kSpeaker, true, false, "Guard: bad", "Guard: bad"},
      {"an enemy's words stay", true, 0, kSpeaker, false, true, "Wolf: bad", "Wolf: bad"},
      {"a speakerless shout from its colon", true, 6, 0, false, false, "bad: bad", "bad: ***"},
      {"a speakerless shout without a colon", true, 6, 0, false, false, "bad", "bad"},
      {"a speakerless talk", true, 0, 0, false, false, "bad: bad", "bad: bad"},
      {"a speakerless shout, the switch off", false, 6, 0, false, false, "x: bad", "x: bad"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    stream_->EnableChatInsultFilter(c.filter);
    // Players still holds the speaker from SetUp, so in the NPC and enemy rows it answers yes to
    // two questions at once, and its words must stay unmasked all the same.
    characters_.npcs.clear();
    characters_.enemies.clear();
    if (c.npc) characters_.npcs.insert(kSpeaker);
    if (c.enemy) characters_.enemies.insert(kSpeaker);
    const Lines lines = Handle(packet::Chat(c.type, c.vid, c.text));
    ASSERT_EQ(lines.size(), 1u);
    // The type is promoted to int and printed as digits. The two zeros and the empty last field
    // are the same in every row: the filter may change the text and nothing else.
    EXPECT_EQ(lines[0], std::to_string(c.type) + "|" + c.appended + "|0|0|");
  }
}

TEST_F(ChatHandlerTest, ASpeakersBubbleShowsItsMessageAsMaskedForEveryTypeButTheShout) {
  struct Case {
    const char* name;
    uint8_t type;
    DWORD vid;
    bool player;
    std::string text;
    Lines bubble;     // the name tags' calls
    size_t appended;  // chat lines
  };
  // Types 0, 3, 4 and 7 lose the name in the bubble: "Aylin: so bad" is masked to "Aylin: so ***"
  // and shown as "so ***". Types 1, 2, 8 and 11 show the text whole. The NPC row has a live
  // speaker that is not a player, which costs it the chat line but not the bubble; id 999 is not
  // live and gets neither.
  const Case kCases[] = {
      {"talk: the message after the name, masked", 0, kSpeaker, true, "Aylin: so bad", {"Chat(300, 'so ***')"}, 1},
      {"info: the whole text", 1, kSpeaker, true, "Aylin: bad", {"Chat(300, 'Aylin: bad')"}, 1},
      {"notice with a speaker", 2, kSpeaker, true, "hear", {"Chat(300, 'hear')"}, 1},
      {"party", 3, kSpeaker, true, "Aylin: bad", {"Chat(300, '***')"}, 1},
      {"guild", 4, kSpeaker, true, "Aylin: hi", {"Chat(300, 'hi')"}, 1},
      {"a shout has no bubble", 6, kSpeaker, true, "Aylin: hi", {}, 1},
      {"whisper type", 7, kSpeaker, true, "Aylin: hi", {"Chat(300, 'hi')"}, 1},
      {"big notice", 8, kSpeaker, true, "big", {"Chat(300, 'big')"}, 1},
      {"mission", 11, kSpeaker, true, "go", {"Chat(300, 'go')"}, 1},
      {"an NPC speaks in its bubble only", 0, kSpeaker, false, "Guard: halt", {"Chat(300, 'halt')"}, 0},
      {"a command is no line", 5, kSpeaker, true, "nothing", {}, 0},
      {"a speaker not present", 0, 999, true, "Ghost: boo", {}, 0},
      {"without a speaker", 0, 0, true, "boo", {}, 1},
      {"beyond the types", 12, kSpeaker, true, "boo", {}, 0},
  };
  // One recorder serves the whole table, so the calls are taken after every packet, even where
  // none is expected.
  net::RecordingTextTail tails;
  stream_->EnableChatInsultFilter(true);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    characters_.players.clear();
    if (c.player) characters_.players.insert(kSpeaker);
    const Lines lines = Handle(packet::Chat(c.type, c.vid, c.text));
    EXPECT_EQ(tails.TakeCalls(), c.bubble);
    EXPECT_EQ(lines.size(), c.appended);
  }
}

TEST_F(ChatHandlerTest, WhispersTellTheBadgeAndTheSelectPhaseAndADisconnectResetIt) {
  struct Case {
    uint8_t type;
    const char* sender;
    Lines badge;
  };
  // Types 0 and 5 reach the badge unless the sender's name contains "svside", in either case of
  // the letter. Types 4 and 255 reach it only in the rows whose sender contains "switchbot".
  const Case kCases[] = {
      {0, "Elif", {"ReceiveWhisper(Elif)"}},
      {5, "GameMaster", {"ReceiveWhisper(GameMaster)"}},
      {0, "svside_bot", {}},
      {5, "theSvside", {}},
      {4, "Switchbot", {"ReceiveWhisper(Switchbot)"}},
      {255, "my switchbot", {"ReceiveWhisper(my switchbot)"}},
      {255, "System", {}},
      {4, "Elif", {}},
      {3, "Elif", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.sender);
    Handle(packet::Whisper(c.type, c.sender, "hello"));
    EXPECT_EQ(badge_.TakeCalls(), c.badge);
  }
  // The script hears of every whisper before the badge does.
  Lines calls;
  for (const std::string& call : TakeWindowCalls())
    if (call.find("Whisper") != std::string::npos) calls.push_back(call);
  // Nine rows, nine calls: the five whispers kept from the badge still reach the script. The index
  // of a call is therefore the index of its row.
  ASSERT_EQ(calls.size(), 9u);
  // Type 0 gets sender and text joined into one line, while the system and error handlers below
  // get the two apart.
  EXPECT_EQ(calls[0], "game.OnRecvWhisper(0, 'Elif', 'Elif : hello', 0, '')");
  EXPECT_EQ(calls[4], "game.OnRecvWhisperSystemMessage(4, 'Switchbot', 'hello')");
  EXPECT_EQ(calls[8], "game.OnRecvWhisperError(3, 'Elif', 'hello')");

  stream_->SetSelectPhase();
  EXPECT_EQ(badge_.TakeCalls(), Lines{"Reset()"});
  stream_->OnRemoteDisconnect();
  EXPECT_EQ(badge_.TakeCalls(), Lines{"Reset()"});
}

}  // namespace
}  // namespace nerim::test::chat
