// A session through a fake game server of our own on 127.0.0.1: the main character, a player, an
// NPC and a monster announced; chat of every type with and without a speaker, a locale-formatted
// notice, highlighted texts, a server command, the locale's EUC-KR insult list with the filter on,
// and a whisper the game window's script appends. A script makes board 0 a view board and board 1 a
// log board (an edit board later) and draws them for 400 frames of a set clock; each shown line's
// text, place and colour are read from its text instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ActorInstance.h"
#include "ChatScripts.h"
#include "ChatWorld.h"
#include "FakePeer.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetPackets.h"
#include "PythonLocale.h"
#include "PythonNetworkStream.h"
#include "ScriptWorld.h"
#include "Whisper.h"
#include "writers/ChatWriters.h"

namespace nerim::test::chat {
namespace {

using Texts = std::vector<std::string>;
using net::Bytes;
namespace packet = net::packet;

constexpr DWORD kMainVID = 100;
constexpr DWORD kNpcVID = 200;
constexpr DWORD kPlayerVID = 300;
constexpr DWORD kMonsterVID = 400;
constexpr DWORD kAbsentVID = 999;
constexpr float kStartSeconds = 1.0f;

constexpr const char* kSessionScript = R"(
import chat

class ChatGameWindow(GameWindow):
    def OnRecvWhisper(self, type, name, line, empire, country):
        window_calls.append('game.OnRecvWhisper(%r, %r, %r, %r, %r)' % (type, name, line, empire, country))
        chat.AppendWhisper(type, name, line, empire, country)

def make_boards():
    chat.CreateChatSet(chat.CHAT_SET_CHAT_WINDOW)
    chat.SetPosition(0, 10, 560)
    chat.SetHeight(0, 120)
    chat.SetBoardState(0, chat.BOARD_STATE_VIEW)
    chat.CreateChatSet(chat.CHAT_SET_LOG_WINDOW)
    chat.SetPosition(1, 400, 560)
    chat.SetHeight(1, 240)
    chat.SetBoardState(1, chat.BOARD_STATE_LOG)

def chat_frame():
    for board in (1, 0):
        chat.Update(board)
        chat.Render(board)
    chat.RenderWhisper('Elif', 500, 300)
)";

// The registry of announced actors tells the character manager double who is there and what it is.
class AnnouncedActors : public net::RecordingNetworkActorManager {
 public:
  explicit AnnouncedActors(net::RecordingCharacterManager& characters) : characters_(characters) {}
  void AppendActor(const SNetworkActorData& data) override {
    RecordingNetworkActorManager::AppendActor(data);
    characters_.live.insert(data.m_dwVID);
    if (data.m_bType == CActorInstance::TYPE_PC) characters_.players.insert(data.m_dwVID);
    if (data.m_bType == CActorInstance::TYPE_NPC) characters_.npcs.insert(data.m_dwVID);
    if (data.m_bType == CActorInstance::TYPE_ENEMY) characters_.enemies.insert(data.m_dwVID);
  }

 private:
  net::RecordingCharacterManager& characters_;
};

net::ActorRecord Actor(DWORD vid, uint8_t type, const std::string& name) {
  net::ActorRecord actor;
  actor.vid = vid;
  actor.type = type;
  actor.name = name;
  actor.movingSpeed = 100;
  actor.attackSpeed = 100;
  actor.empire = 1;
  actor.level = 10;
  return actor;
}

class ChatSessionTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    ASSERT_TRUE(ScriptWorld::Get().Run(kSessionScript));
    locale_ = std::make_unique<CPythonLocale>();
    stream_ = std::make_unique<CPythonNetworkStream>();
    stream_->SetNetworkActorManager(&actors_);
    window_ = PyObject_CallFunction(ScriptWorld::Get().Main("ChatGameWindow"), const_cast<char*>("()"));
    ASSERT_NE(window_, nullptr);
    stream_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window_);
    stream_->ConnectLoginServer(net::FakePeer::host(), static_cast<unsigned>(server_.port()));
    ASSERT_TRUE(net::Pump([&] { stream_->Process(); }, [&] { return stream_->IsOnline() && server_.TryAccept(); }));
    ASSERT_TRUE(server_.Send(packet::Phase(5)));
    ASSERT_TRUE(net::Pump([&] { stream_->Process(); }, [&] { return stream_->GetPhase() == "Game"; }));
    SetGlobalTime(kStartSeconds);
    TakeWindowCalls();
  }
  void TearDown() override {
    if (stream_) stream_->SetNetworkActorManager(nullptr);
    stream_.reset();
    Py_XDECREF(window_);
    locale_.reset();
    ChatTest::TearDown();
    TakeWindowCalls();
  }

  // The records and a ping behind them, handled; no frame passes.
  bool Deliver(const std::vector<Bytes>& records) {
    Bytes bytes;
    for (const Bytes& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
    return net::DeliverBeforePing(server_, bytes, [&] { stream_->Process(); });
  }

  // One frame of the set clock: 1/60 s of global time, the connection, the script's boards.
  void Frame() {
    ++frame_;
    SetGlobalTime(kStartSeconds + float(frame_) / 60.0f);
    SetMs(g_chatMs + (frame_ % 2 ? 17 : 16));
    stream_->Process();
    ASSERT_TRUE(ScriptWorld::Get().Run("chat_frame()"));
  }
  void FramesTo(int frame) {
    while (frame_ < frame) Frame();
  }

  // The shown lines of a board as "text@x,y#colour". A line shown on both boards holds the place
  // and colour of the board laid out last: the frame lays board 0 out last, so board 1 is laid out
  // again first.
  Texts Board(DWORD set) {
    if (set == 1) chat().Update(1);
    Texts out;
    for (const CPythonChat::SChatLine* line : chat().GetChatSet(set)->m_ShowingChatLineList) {
      char place[64];
      std::snprintf(place, sizeof place, "@%g,%g#%08X", line->Instance.GetPosition().x,
                    line->Instance.GetPosition().y, static_cast<unsigned>(line->Instance.GetColor()));
      out.push_back(line->Instance.GetValueStringReference() + place);
    }
    return out;
  }

  net::FakePeer server_;
  net::RecordingCharacterManager characters_;
  AnnouncedActors actors_{characters_};
  std::unique_ptr<CPythonLocale> locale_;
  std::unique_ptr<CPythonNetworkStream> stream_;
  PyObject* window_ = nullptr;
  int frame_ = 0;
};

TEST_F(ChatSessionTest, TheServersLinesOnAViewAndALogBoardForFourHundredFrames) {
  ASSERT_TRUE(stream_->LoadInsultList(kSessionInsultList));
  stream_->EnableChatInsultFilter(true);
  ASSERT_TRUE(ScriptWorld::Get().Run("make_boards()"));
  // Players and NPCs come with their additional information.
  const net::ActorRecord hero = Actor(kMainVID, CActorInstance::TYPE_PC, "hero");
  const net::ActorRecord guard = Actor(kNpcVID, CActorInstance::TYPE_NPC, "Guard");
  const net::ActorRecord aylin = Actor(kPlayerVID, CActorInstance::TYPE_PC, "Aylin");
  ASSERT_TRUE(Deliver({packet::CharacterAdd(hero), packet::CharacterAdditionalInfo(hero),
                       packet::CharacterAdd(guard), packet::CharacterAdditionalInfo(guard),
                       packet::CharacterAdd(aylin), packet::CharacterAdditionalInfo(aylin),
                       packet::CharacterAdd(Actor(kMonsterVID, CActorInstance::TYPE_ENEMY, "Wolf"))}));
  ASSERT_EQ(characters_.players, (std::set<DWORD>{kMainVID, kPlayerVID}));
  ASSERT_EQ(characters_.npcs, std::set<DWORD>{kNpcVID});
  ASSERT_EQ(characters_.enemies, std::set<DWORD>{kMonsterVID});

  std::vector<Bytes> records = {packet::Chat(2, 0, "first[ENTER]second", 0, 1)};
  for (uint8_t type = 0; type <= 11; ++type) {
    const std::string n = std::to_string(type);
    records.push_back(packet::Chat(type, 0, "n" + n));
    records.push_back(packet::Chat(type, kPlayerVID, "Aylin: p" + n, 1, 0, "tr"));
    records.push_back(packet::Chat(type, kNpcVID, "Guard: g" + n));
    records.push_back(packet::Chat(type, kMonsterVID, "Wolf: w" + n));
    records.push_back(packet::Chat(type, kAbsentVID, "Ghost: a" + n));
  }
  records.push_back(packet::Chat(1, 0, "$gold"));
  records.push_back(packet::Chat(1, 0, "@mark"));
  records.push_back(packet::Chat(0, kPlayerVID, "Aylin: so bad " + kEucKrWordA, 1, 0, "tr"));
  records.push_back(packet::Chat(6, 0, "Elif: bad news"));
  records.push_back(packet::Chat(0, kNpcVID, "Guard: bad"));
  records.push_back(packet::Chat(0, kMainVID, "hero: hello"));
  records.push_back(packet::Whisper(0, "Elif", "hi there", 2, 0, "tr"));
  ASSERT_TRUE(Deliver(records));

  // The history: the notice's two lines, the speakerless lines and the player's (no command, no
  // NPC, monster or absent speaker), the highlights, the masked lines and the main character's.
  Texts history = {"first", "second"};
  for (int type = 0; type <= 11; ++type) {
    if (type == 5) continue;
    history.push_back("n" + std::to_string(type));
    history.push_back("Aylin: p" + std::to_string(type));
  }
  for (const char* text : {"gold", "mark", "Aylin: so *** ****", "Elif: *** news", "hero: hello"})
    history.push_back(text);
  ASSERT_EQ(History(), history);
  const size_t lines = history.size();  // 29

  std::vector<std::string> calls;
  for (const std::string& call : TakeWindowCalls())
    if (call.rfind("game.Refresh", 0) != 0) calls.push_back(call);
  for (const char* call : {"game.BINARY_SetTipMessage('first')", "game.BINARY_SetTipMessage('second')",
                           "game.BINARY_SetTipMessage('n2')", "game.BINARY_SetBigMessage('n8')",
                           "game.BINARY_SetMissionMessage('n11')",
                           "game.OnRecvWhisper(0, 'Elif', 'Elif : hi there', 2, 'tr')"})
    EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;

  // Colours by type and highlight, flags of the player's lines.
  EXPECT_EQ(chat().GetHistory()[2]->aColor[0], D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(chat().GetHistory()[lines - 5]->aColor[1], D3DXCOLOR(1.0f, 27.0f / 255, 188.0f / 255, 1.0f));
  EXPECT_EQ(chat().GetHistory()[lines - 4]->aColor[1], D3DXCOLOR(1.0f, 249.0f / 255, 158.0f / 255, 1.0f));
  EXPECT_EQ(chat().GetHistory()[3]->strCountry, "tr");
  EXPECT_EQ(chat().GetHistory()[3]->bEmpire, 1);
  EXPECT_EQ(chat().GetHistory()[2]->pCountryFlag, nullptr);

  // Frame 1: the view board fades all but the newest four at once.
  Frame();
  Texts board = Board(0);
  ASSERT_EQ(board.size(), lines);
  for (size_t i = 0; i < lines; ++i) {
    SCOPED_TRACE(i);
    const CPythonChat::SChatLine& line = *chat().GetHistory()[i];
    EXPECT_EQ(line.Instance.GetPosition().y, 560.0f - 24.0f * float(lines - i));
    EXPECT_EQ(line.Instance.GetColor() >> 24, i + 4 < lines ? 0xE6u : 0xFFu);
  }
  FramesTo(22);
  EXPECT_EQ(Board(0), (Texts{"mark@10,464#FFFFF99E", "Aylin: so *** ****@52,488#FFFFFFFF",
                             "Elif: *** news@10,512#FFA8FFD5", "hero: hello@10,536#FFFFFFFF"}));
  // The log board keeps everything, unfaded, newest at y - step.
  EXPECT_EQ(Board(1).size(), lines);
  EXPECT_EQ(Board(1).back(), "hero: hello@400,536#FFFFFFFF");
  EXPECT_EQ(Board(1).front(), "first@400,-136#FFFFE6BA");

  // The newest four stay opaque for 5 seconds, then fade off.
  FramesTo(299);
  EXPECT_EQ(Board(0).back(), "hero: hello@10,536#FFFFFFFF");
  Frame();
  EXPECT_EQ(Board(0).back(), "hero: hello@10,536#E6FFFFFF");
  FramesTo(330);
  EXPECT_TRUE(Board(0).empty());
  EXPECT_EQ(chat().GetHistory().size(), lines);

  // Board 1 becomes an edit board: the window of the newest eleven lines, the two that do not fit
  // driven toward transparency.
  ASSERT_TRUE(ScriptWorld::Get().Run("chat.SetBoardState(1, chat.BOARD_STATE_EDIT)"));
  EXPECT_EQ(chat().GetVisibleLineCount(1), 11);

  // Six fresh lines: the oldest two fade at once, the newest four stay opaque.
  std::vector<Bytes> fresh;
  for (int i = 0; i < 6; ++i)
    fresh.push_back(packet::Chat(0, kPlayerVID, "Aylin: f" + std::to_string(i), 1, 0, "tr"));
  FramesTo(340);
  ASSERT_TRUE(Deliver(fresh));
  Frame();
  EXPECT_EQ(Board(0), (Texts{"Aylin: f0@52,416#E6FFFFFF", "Aylin: f1@52,440#E6FFFFFF",
                             "Aylin: f2@52,464#FFFFFFFF", "Aylin: f3@52,488#FFFFFFFF",
                             "Aylin: f4@52,512#FFFFFFFF", "Aylin: f5@52,536#FFFFFFFF"}));
  FramesTo(400);
  EXPECT_EQ(Board(0), (Texts{"Aylin: f2@52,464#FFFFFFFF", "Aylin: f3@52,488#FFFFFFFF",
                             "Aylin: f4@52,512#FFFFFFFF", "Aylin: f5@52,536#FFFFFFFF"}));
  const Texts edit = Board(1);
  ASSERT_EQ(edit.size(), 11u);
  EXPECT_EQ(edit.back(), "Aylin: f5@442,536#FFFFFFFF");
  EXPECT_EQ(edit[2], "Aylin: so *** ****@442,344#FFFFFFFF");
  EXPECT_EQ(edit[1].substr(edit[1].size() - 8, 2), "80") << edit[1] << ": toward half";
  EXPECT_EQ(edit[0].substr(edit[0].size() - 8, 1), "0") << edit[0] << ": toward transparent";

  // The whisper the script appended, drawn in its box.
  CWhisper* whisper = nullptr;
  ASSERT_TRUE(chat().GetWhisper("Elif", &whisper));
  ASSERT_EQ(whisper->GetLines().size(), 1u);
  const CWhisper::SChatLine& line = *whisper->GetLines()[0];
  EXPECT_EQ(line.Instance.GetValueStringReference(), "Elif : hi there");
  EXPECT_EQ(line.strCountry, "tr");
  EXPECT_EQ(line.bEmpire, 2);
  EXPECT_NEAR(line.Instance.GetPosition().x, 543.6f, 1e-3);
  EXPECT_EQ(line.Instance.GetPosition().y, 396.0f);
}

}  // namespace
}  // namespace nerim::test::chat
