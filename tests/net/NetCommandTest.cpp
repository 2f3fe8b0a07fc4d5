// Server commands: the tokeniser, the scripts' first say, the built-in commands with their argument
// counts, and chat of the command type reaching them through the Game phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetChecks.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetScripts.h"
#include "Timer.h"
#include "ZibarPlatformIOS.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

// A quote opens a quoted token only where a token starts; inside a token it is an ordinary
// character, so a"b" c gives a"b" and c. Runs of delimiters collapse, yet an empty quoted token is
// kept. A line that yields no token at all is refused just like an unclosed quote.
TEST(NetSplitTokenTest, Cases) {
  struct Case {
    const char* name;
    const char* line;
    bool ok;
    Strings tokens;
  };
  const Case kCases[] = {
      {"a quoted token keeps its spaces", "say \"hello world\" now", true, {"say", "hello world", "now"}},
      {"runs of spaces before, between and after", "   a    b   ", true, {"a", "b"}},
      {"an unclosed quote", "say \"hello world", false, {}},
      {"an empty line", "", false, {}},
      {"only delimiters", "    ", false, {}},
      {"a quote inside a token is a character", "a\"b c", true, {"a\"b", "c"}},
      {"an empty quoted token", "\"\" x", true, {"", "x"}},
      {"a tab is no delimiter here", "a\tb c", true, {"a\tb", "c"}},
      {"a quoted token right after a word", "a\"b\" c", true, {"a\"b\"", "c"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts non-empty so that a successful split must replace the vector's content: if it
    // appended, "left over" would come first and the comparison would fail.
    Strings tokens = {"left over"};
    EXPECT_EQ(SplitToken(c.line, &tokens, " "), c.ok);
    // The tokens are compared only after a success. What a refused line leaves in the vector is
    // not pinned down here.
    if (c.ok) {
      EXPECT_EQ(tokens, c.tokens);
    }
  }
  Strings tokens;
  EXPECT_FALSE(SplitToken(nullptr, &tokens, " "));
}

class NetCommandTest : public ::testing::Test {
 protected:
  // The platform is reset first so that no state of an earlier test shows, and the timer exists
  // before the stream that runs under it. The closing TakeCalls drops what the set-up itself
  // recorded, so a test starts with an empty list.
  void SetUp() override {
    ZibarPlatform_Reset();
    timer_ = std::make_unique<CTimer>();
    stream_ = std::make_unique<FedGameStream>();
    window_ = NewRecorder("game");
    stream_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window_);
    TakeCalls();
  }
  // Undoes SetUp in reverse: the stream goes before the window registered with it and before the
  // timer. Py_XDECREF accepts the null that window_ still holds if SetUp stopped early.
  void TearDown() override {
    stream_.reset();
    Py_XDECREF(window_);
    timer_.reset();
    TakeCalls();
    ZibarPlatform_Reset();
  }

  // Runs one line: the window's calls other than the scripts' first say, and the log.
  Strings Run(const std::string& line, std::string* log) {
    testing::internal::CaptureStderr();
    stream_->ServerCommand(line.c_str());
    *log = testing::internal::GetCapturedStderr();
    Strings calls;
    for (const std::string& call : TakeCalls()) {
      // With a start position of 0, rfind can match only at index 0, so this is a prefix test. It
      // drops the call that offers the line to the game window, which would otherwise appear in
      // the expectations of nearly every row.
      if (call.rfind("game.BINARY_ServerCommand_Run(", 0) != 0) calls.push_back(call);
    }
    return calls;
  }

  // The doubles are declared before the stream, so they are constructed before it exists and
  // destroyed after it.
  RecordingPlayer player_;
  RecordingCharacterManager characters_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<FedGameStream> stream_;
  PyObject* window_ = nullptr;
};

// One fixture serves the whole table, so rows must not leak into each other: "gift" expects no
// quit straight after three rows that post one, and the recorded calls are taken anew for each
// row.
TEST_F(NetCommandTest, BuiltInCommands) {
  struct Case {
    const char* line;
    Strings calls;        // the game window's
    Strings playerCalls;  // the player's
    const char* log;      // a line of the log; "" for a command that logs no complaint
    bool quits = false;
  };
  const char* kCount = "Strange Parameter Count : ";
  // The logged count normally includes the command word: "ObserverCount 7 8" gives 3. The cube
  // r_list and m_info rows log 5, the count they need, though they hold 4 and 6 tokens.
  // RefineFailedType keeps one byte, so 258 arrives as 2. "QUIT" and "observermode" match in any
  // case, while "Dance3" is unknown and "cube Open" does nothing. Control characters are logged as
  // escapes such as \x0a, so a line cannot start a log line of its own; as only spaces delimit,
  // "\r\n[forged]" counts as one token.
  const Case kCases[] = {
      {"quit", {}, {}, "", true},
      {"quit with arguments", {}, {}, "", true},
      {"QUIT", {}, {}, "", true},
      {"gift", {"game.Gift_Show()"}, {}, ""},
      {"BettingMoney 500", {}, {}, ""},
      {"BettingMoney", {}, {}, "BettingMoney) - Strange Parameter Count : 1"},
      {"ObserverCount 7", {"game.BINARY_BettingGuildWar_UpdateObserverCount(7)"}, {}, ""},
      {"ObserverCount 7 8", {}, {}, "ObserverCount 7 8) - Strange Parameter Count : 3"},
      {"ObserverMode 1", {"game.BINARY_BettingGuildWar_SetObserverMode(1)"}, {"SetObserverMode(true)"}, ""},
      {"observermode 0", {"game.BINARY_BettingGuildWar_SetObserverMode(0)"}, {"SetObserverMode(false)"}, ""},
      {"ObserverTeamInfo a b c", {}, {}, ""},
      {"RefineFailedType 258", {"game.BINARY_RefineFailedTypeMessage(2)"}, {}, ""},
      {"language_change", {"game.LanguageChange()"}, {}, ""},
      // The whole line goes to the player, which reads its tokens.
      {"auto_hunt 1 2 3", {}, {"AutoHuntSettings(auto_hunt 1 2 3)"}, ""},
      {"AUTO_HUNT end", {}, {"AutoHuntSettings(AUTO_HUNT end)"}, ""},
      {"StartStaminaConsume 5 100", {}, {"StartStaminaConsume(5, 100)"}, ""},
      {"StartStaminaConsume 5", {}, {}, "StartStaminaConsume 5) - Strange Parameter Count : 2"},
      {"StopStaminaConsume 50", {}, {"StopStaminaConsume(50)"}, ""},
      {"StopStaminaConsume", {}, {}, "StopStaminaConsume) - Strange Parameter Count : 1"},
      {"messenger_auth Ana", {"game.OnMessengerAddFriendQuestion('Ana')"}, {}, ""},
      {"messenger_auth", {}, {}, "messenger_auth) - Strange Parameter Count : 1"},
      {"combo 1", {}, {"SetComboSkillFlag(1)"}, ""},
      {"combo", {}, {}, "combo) - Strange Parameter Count : 1"},
      {"setblockmode 3", {"game.OnBlockMode(3)"}, {}, ""},
      {"setblockmode", {}, {}, "setblockmode) - Strange Parameter Count : 1"},
      {"ZididoroEffectAdd 1 2", {}, {}, ""},
      {"kiss 1 2", {}, {}, ""},
      {"kiss 1", {}, {}, "kiss 1) - Strange Parameter Count : 2"},
      {"clap", {}, {}, "clap) - Strange Parameter Count : 1"},
      {"dance3 5", {}, {}, ""},
      {"dance3", {}, {}, "dance3) - Strange Parameter Count : 1"},
      {"Dance3 5", {}, {}, "Unknown Server Command Dance3 5 | Dance3"},
      {"nothing_known here", {}, {}, "Unknown Server Command nothing_known here | nothing_known"},
      {"forged\n[forged] \x1b[2J",
       {},
       {},
       "Unknown Server Command forged\\x0a[forged] \\x1b[2J | forged\\x0a[forged]"},
      {"combo 1 \r\n[forged]", {}, {}, "combo 1 \\x0d\\x0a[forged]) - Strange Parameter Count : 3"},
      {"cube", {}, {}, "cube) - Strange Parameter Count : 1"},
      {"cube open 3", {"game.BINARY_Cube_Open(3)"}, {}, ""},
      {"cube open 3 4", {"game.BINARY_Cube_Open(3)"}, {}, ""},
      {"cube open", {}, {}, "cube open) - Strange Parameter Count : 2"},
      {"cube close now", {"game.BINARY_Cube_Close()"}, {}, ""},
      {"cube info 1 2 3", {"game.BINARY_Cube_UpdateInfo(1, 2, 3)"}, {}, ""},
      {"cube info 1 2", {}, {}, "cube info 1 2) - Strange Parameter Count : 4"},
      {"cube success 4 5", {"game.BINARY_Cube_Succeed(4, 5)"}, {}, ""},
      {"cube success 4", {}, {}, "cube success 4) - Strange Parameter Count : 3"},
      {"cube fail", {"game.BINARY_Cube_Failed()"}, {}, ""},
      {"cube r_list 7 x abc", {"game.BINARY_Cube_ResultList(7, 'abc')"}, {}, ""},
      {"cube r_list 7 x", {}, {}, "cube r_list 7 x) - Strange Parameter Count : 5"},
      {"cube m_info 1 2 xyz", {"game.BINARY_Cube_MaterialInfo(1, 2, 'xyz')"}, {}, ""},
      {"cube m_info 1 2 xyz w", {}, {}, "cube m_info 1 2 xyz w) - Strange Parameter Count : 5"},
      {"cube Open 3", {}, {}, ""},
      {"STONEDETECT 5 1 90", {}, {}, "ServerCommand(c_szCommand=STONEDETECT 5 1 90) - Not Exist Instance"},
      {"StoneDetect 5 1", {}, {}, "StoneDetect 5 1) - Strange Parameter Count : 3"},
      {"say \"hello world", {}, {}, ""},
      {"ConsoleEnable", {}, {}, ""},
      {"   ", {}, {}, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string log;
    EXPECT_EQ(Run(c.line, &log), c.calls);
    EXPECT_EQ(player_.TakeCalls(), c.playerCalls);
    // An empty log text asks for the absence of both complaints; other log output is allowed. The
    // unclosed quote and the blank line are such rows: they are dropped without either message.
    if (*c.log) {
      EXPECT_TRUE(Contains(log, c.log)) << log;
    } else {
      EXPECT_FALSE(Contains(log, kCount)) << log;
      EXPECT_FALSE(Contains(log, "Unknown Server Command")) << log;
    }
    EXPECT_EQ(QuitPosted(), c.quits);
  }
}

// The handler answers true only for lines starting with "quit", so one class shows both outcomes:
// a line it takes and a line it passes on.
TEST_F(NetCommandTest, TheScriptsSeeEachLineFirst) {
  // The override records itself as "Run", not under its full method name, so its calls get past
  // the prefix filter in Run() and can be compared.
  ASSERT_TRUE(RunScript(R"(
class CommandTaker(Recorder):
    __slots__ = ()
    def BINARY_ServerCommand_Run(self, line):
        calls.append('%s.Run(%r)' % (self.name, line))
        return line.startswith('quit')
)"));
  std::string log;
  // The game window's handler takes "quit": the built-in command does not run.
  PyObject* taker = NewRecorderOf("CommandTaker", "game");
  // This takes the place of the fixture's window in the game slot; window_ stays owned by the
  // fixture, which releases it in TearDown.
  stream_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, taker);
  EXPECT_EQ(Run("quit", &log), (Strings{"game.Run('quit')"}));
  EXPECT_FALSE(QuitPosted());
  // What it leaves goes on to the built-in commands.
  EXPECT_EQ(Run("gift", &log), (Strings{"game.Run('gift')", "game.Gift_Show()"}));

  // Without a game window the parser window has the first say.
  stream_->ClearPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, taker);
  PyObject* parser = NewRecorderOf("CommandTaker", "parser");
  stream_->SetServerCommandParserWindow(parser);
  EXPECT_EQ(Run("quit", &log), (Strings{"parser.Run('quit')"}));
  EXPECT_FALSE(QuitPosted());
  // The parser declines this line and the built-in command runs, but there is no game window to
  // receive LanguageChange. Hence the single call, and no complaint about an unknown command.
  EXPECT_EQ(Run("language_change", &log), (Strings{"parser.Run('language_change')"}));
  EXPECT_FALSE(Contains(log, "Unknown Server Command")) << log;
  stream_->SetServerCommandParserWindow(nullptr);
  // Both windows are detached from the stream before the test gives up its references to them.
  Py_DECREF(parser);
  Py_DECREF(taker);

  // A handler that answers nothing (None) leaves the line to the built-in commands.
  EXPECT_EQ(Run("quit", &log), Strings{});
  // The game slot and the parser slot are both empty by now, so the built-in quit runs with no
  // script call recorded.
  EXPECT_TRUE(QuitPosted());
}

// Only character 5 is live. Distances 0 and 3 pass and 4 is refused; 260 is cut to one byte, 260 -
// 256 = 4, and is refused as well. The logged angles fit 180 minus the given one: 180 gives 0 and
// -90 gives 270.
TEST_F(NetCommandTest, StoneDetectWithItsCharacter) {
  characters_.live = {5};
  struct Case {
    const char* line;
    const char* log;
    bool refused;
  };
  const Case kCases[] = {
      {"StoneDetect 5 0 180", "[Angle:180->0.0", false},
      {"StoneDetect 5 3 -90", "[Angle:-90->270.0", false},
      {"StoneDetect 5 4 90", "Strange Distance", true},
      {"StoneDetect 5 260 90", "[Distance:4]", true},
      {"StoneDetect 6 1 90", "Not Exist Instance", true},
      {"StoneDetect 6\n[forged] 1 90", "StoneDetect 6\\x0a[forged] 1 90) - Not Exist Instance", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::string log;
    // Cleared for each row so that the count below covers this line alone.
    characters_.lookups.clear();
    EXPECT_EQ(Run(c.line, &log), Strings{});
    EXPECT_TRUE(Contains(log, c.log)) << log;
    // Compared as an equality, so an accepted line must log neither refusal and a refused one must
    // log at least one.
    EXPECT_EQ(Contains(log, "Strange Distance") || Contains(log, "Not Exist Instance"), c.refused) << log;
    // The character is looked up exactly once in every row, including those refused for their
    // distance.
    EXPECT_EQ(characters_.lookups.size(), 1u);
  }
}

TEST_F(NetCommandTest, ChatOfTheCommandTypeRunsTheCommandAndShowsNothing) {
  RecordingChat chat;
  stream_->SetGamePhase();
  TakeCalls();
  // All three records are queued before the single GamePhase call. The ping comes last, so its
  // answer shows that the frame went on past the quit command.
  stream_->Feed(packet::Chat(5, 0, "cube open 9"));
  stream_->Feed(packet::Chat(5, 0, "quit"));
  stream_->Feed(packet::Ping());
  stream_->GamePhase();
  Strings calls;
  for (const std::string& call : TakeCalls()) {
    // The Game phase also serves its own refreshes in this frame; they are dropped along with the
    // scripts' first say.
    if (call.rfind("game.BINARY_ServerCommand_Run(", 0) != 0 && call.rfind("game.Refresh", 0) != 0)
      calls.push_back(call);
  }
  EXPECT_EQ(calls, (Strings{"game.BINARY_Cube_Open(9)"}));
  EXPECT_TRUE(chat.TakeLines().empty());
  EXPECT_TRUE(QuitPosted());
  const Bytes sent = stream_->TakeSent();
  // Stops the test here if nothing was sent, as the next check reads the first byte.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], 254);  // the ping answered
}

}  // namespace
}  // namespace nerim::test::net
