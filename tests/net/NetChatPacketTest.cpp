// Chat and whispers from the server through the Game phase, without speakers: notices for the game
// window, lines for the chat with their colour modes, locale lines, texts cut to their buffers and
// records below their heads; each packet followed by a ping that must be answered.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "NetChecks.h"
#include "NetDoubles.h"
#include "NetGamePackets.h"
#include "NetScripts.h"
#include "PythonLocale.h"
#include "Timer.h"
#include "Util.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;

// The fixture builds the timer and the locale before the stream and destroys them after it. chat_
// is handed to nobody: being constructed is enough for it to receive the stream's chat lines.
class NetChatPacketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    timer_ = std::make_unique<CTimer>();
    locale_ = std::make_unique<CPythonLocale>();
    stream_ = std::make_unique<FedGameStream>();
    // The fixture owns this reference and gives it up in TearDown.
    window_ = NewRecorder("game");
    stream_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window_);
    stream_->SetGamePhase();
    // Entering the phase calls the window and may send, so both records are emptied before a test
    // begins.
    TakeCalls();
    stream_->DropSent();
  }
  void TearDown() override {
    // The stream goes first, since it was given the window's pointer and works with the locale and
    // the timer; releasing any of them earlier would leave it with something already gone.
    stream_.reset();
    Py_XDECREF(window_);
    locale_.reset();
    timer_.reset();
    // The recorded calls are shared by the tests, so those made during the teardown are taken out
    // before the next test starts.
    TakeCalls();
  }

  // Feeds the packet and a ping, and runs the Game phase for two frames (a refused record ends the
  // first): the game window's calls but the deferred refreshes. The ping must be answered once and
  // nothing may be left.
  Strings Handle(const Bytes& packet, std::string* log) {
    stream_->Feed(packet);
    stream_->Feed(packet::Ping());
    testing::internal::CaptureStderr();
    stream_->GamePhase();
    stream_->GamePhase();
    *log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stream_->GetRecvBufferSize(), 0);
    // One byte 254 means one ping answered. Had the packet been read to a wrong length, the ping
    // behind it would not have been recognised.
    EXPECT_EQ(stream_->TakeSent(), (Bytes{254}));
    Strings calls;
    for (const std::string& call : TakeCalls()) {
      // Deferred refreshes depend on the clock and not on the packet, so calls that start with
      // "game.Refresh" are left out of the comparison.
      if (call.rfind("game.Refresh", 0) != 0) calls.push_back(call);
    }
    return calls;
  }

  RecordingChat chat_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<CPythonLocale> locale_;
  std::unique_ptr<FedGameStream> stream_;
  PyObject* window_ = nullptr;
};

// A recorded line reads type|text|colour mode|empire|locale. The shout of type 6 from empire 3
// with "br", for example, gives "6|shout: hey|0|3|br".
TEST_F(NetChatPacketTest, ChatWithoutSpeaker) {
  // Exactly as long as the limit: this text must pass whole, while the one of 1,100 bytes loses
  // its last 76.
  const std::string k1024(1024, 'a');
  struct Case {
    const char* name;
    Bytes packet;
    Strings calls;
    Strings lines;
    bool refused = false;
  };
  // With the locale flag, [ENTER] splits a text, and each part gets its own window call and its
  // own chat line, without empire or locale. Without the flag the marker stays in the text. A
  // leading '$' or '@' is taken off and sets the mode, and the empire and locale are dropped with
  // it. The refused record is complete at its stated size, one byte of header, two of size and
  // nine of body making 12, so it can be skipped and the ping still found.
  const Case kCases[] = {
      {"a notice with the locale flag and two line markers",
       packet::Chat(2, 0, "one[ENTER]two[ENTER]three", 1, 1, "tr"),
       {"game.BINARY_SetTipMessage('one')", "game.BINARY_SetTipMessage('two')",
        "game.BINARY_SetTipMessage('three')"},
       {"2|one|0|0|", "2|two|0|0|", "2|three|0|0|"}},
      {"a big notice with line markers",
       packet::Chat(8, 0, "one[ENTER]two[ENTER]three", 0, 1),
       {"game.BINARY_SetBigMessage('one')", "game.BINARY_SetBigMessage('two')",
        "game.BINARY_SetBigMessage('three')"},
       {"8|one|0|0|", "8|two|0|0|", "8|three|0|0|"}},
      {"a mission message with line markers",
       packet::Chat(11, 0, "one[ENTER]two[ENTER]three", 0, 1),
       {"game.BINARY_SetMissionMessage('one')", "game.BINARY_SetMissionMessage('two')",
        "game.BINARY_SetMissionMessage('three')"},
       {"11|one|0|0|", "11|two|0|0|", "11|three|0|0|"}},
      {"markers without the locale flag stay in one line",
       packet::Chat(2, 0, "a[ENTER]b", 1, 0, "tr"),
       {"game.BINARY_SetTipMessage('a[ENTER]b')"},
       {"2|a[ENTER]b|0|1|tr"}},
      {"the locale flag on a line without markers",
       packet::Chat(0, 0, "plain", 3, 1, "br"),
       {},
       {"0|plain|0|3|br"}},
      {"'$' is colour mode 2", packet::Chat(1, 0, "$gold", 2, 0, "de"), {}, {"1|gold|2|0|"}},
      {"'@' is colour mode 1", packet::Chat(1, 0, "@mark", 2, 0, "de"), {}, {"1|mark|1|0|"}},
      {"a plain line keeps its empire and flag",
       packet::Chat(6, 0, "shout: hey", 3, 0, "br"),
       {},
       {"6|shout: hey|0|3|br"}},
      {"a type above 11 is ignored", packet::Chat(12, 0, "ignored"), {}, {}},
      {"a speaker who is not present drops the line", packet::Chat(0, 7, "hero: hi", 1), {}, {}},
      {"a text of 1,100 bytes is cut to 1,024",
       packet::Chat(0, 0, std::string(1100, 'a')),
       {},
       {"0|" + k1024 + "|0|0|"}},
      {"a text of exactly 1,024 bytes", packet::Chat(0, 0, k1024), {}, {"0|" + k1024 + "|0|0|"}},
      {"an empty text", packet::Chat(0, 0, ""), {}, {"0||0|0|"}},
      {"size 12 is below the head", packet::Dynamic16WithTotal(4, 12, Bytes(9, 0)), {}, {}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string log;
    EXPECT_EQ(Handle(c.packet, &log), c.calls);
    EXPECT_EQ(chat_.TakeLines(), c.lines);
    // The comparison works both ways: the refusal must be logged for the refused case and must be
    // absent for the others.
    EXPECT_EQ(Contains(log, "Phase Game does not handle this header (header: 4(0x4))"), c.refused) << log;
  }
}

// A handler that throws (memory running out while it builds what a record asks for) loses its
// record, as a refused one does: nothing leaves the connection's poll, and the next records are served.
TEST(NetHandlerFailureTest, AHandlerThatThrowsLosesItsRecordAndTheConnectionGoesOn) {
  // One text makes the chat throw and any other is kept, so the same object shows both the failure
  // and the recovery after it.
  struct ThrowingChat : IAbstractChat {
    Strings lines;
    void AppendChat(int, const char* text, BYTE, BYTE, const char*) override {
      if (std::string(text) == "boom") throw std::bad_alloc();
      lines.push_back(text);
    }
  };
  CTimer timer;
  CPythonLocale locale;
  FedGameStream stream;
  ThrowingChat chat;
  stream.SetGamePhase();
  stream.DropSent();
  // All three records are queued before the first poll, so the failing one has others waiting
  // behind it in the same buffer.
  stream.Feed(packet::Chat(0, 0, "boom"));
  stream.Feed(packet::Chat(0, 0, "after"));
  stream.Feed(packet::Ping());
  testing::internal::CaptureStderr();
  // The poll is called here instead of GamePhase, because it is the poll that must let no
  // exception out. The second frame serves what is left if the failure ended the first.
  for (int frame = 0; frame < 2; ++frame) EXPECT_NO_THROW(stream.OnProcess());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Contains(log, "Phase Game: the handler of a packet failed (std::bad_alloc); the packet is dropped"))
      << log;
  EXPECT_EQ(chat.lines, (Strings{"after"}));
  EXPECT_EQ(stream.TakeSent(), (Bytes{254}));
  EXPECT_EQ(stream.GetRecvBufferSize(), 0);
}

// "name: hi: there" loses just its first blank, "name:hi" has none to replace, and with the former
// code page back "name: hi" stays as it is.
TEST_F(NetChatPacketTest, CodePage1256TurnsTheBlankAfterTheFirstColonIntoByte8) {
  // The code page is a global setting. It is put back before the last packet, which needs it, and
  // before the check, so a failure leaves nothing changed for other tests.
  const UINT previous = GetDefaultCodePage();
  std::string log;
  SetDefaultCodePage(1256);
  Handle(packet::Chat(0, 0, "name: hi: there"), &log);
  Handle(packet::Chat(0, 0, "name:hi"), &log);
  SetDefaultCodePage(previous);
  Handle(packet::Chat(0, 0, "name: hi"), &log);
  EXPECT_EQ(chat_.TakeLines(), (Strings{"0|name:\b"
                                        "hi: there|0|0|",
                                        "0|name:hi|0|0|", "0|name: hi|0|0|"}));
}

// Ordinary whispers reach the script as "name : text", while errors and system messages pass the
// text alone.
TEST_F(NetChatPacketTest, Whispers) {
  const std::string k600(600, 'w');
  // This length is below the 512 of the packet's text, so that only the limit on the script's line
  // can cut it.
  const std::string k300(300, 'w');
  const std::string name25(25, 'n');
  struct Case {
    const char* name;
    Bytes packet;
    Strings calls;
    bool refused = false;
  };
  // The line of 255 is counted with its front: "Ana : " takes 6 characters and leaves 249 of the
  // 300. The name of 25 loses one, since its field keeps 24. The refused record again has its full
  // size, 1 + 2 + 30 = 33.
  const Case kCases[] = {
      {"type 0",
       packet::Whisper(0, "Ana", "hi", 1, 0, "pt"),
       {"game.OnRecvWhisper(0, 'Ana', 'Ana : hi', 1, 'pt')"}},
      {"type 5 from a game master",
       packet::Whisper(5, "GM", "hello", 2),
       {"game.OnRecvWhisper(5, 'GM', 'GM : hello', 2, '')"}},
      {"type 3 is an error report",
       packet::Whisper(3, "Ana", "not online"),
       {"game.OnRecvWhisperError(3, 'Ana', 'not online')"}},
      {"type 4 is a system message",
       packet::Whisper(4, "Switchbot", "done"),
       {"game.OnRecvWhisperSystemMessage(4, 'Switchbot', 'done')"}},
      {"type 255 is a system message",
       packet::Whisper(255, "system", "note"),
       {"game.OnRecvWhisperSystemMessage(255, 'system', 'note')"}},
      {"a text of 600 bytes is cut to 512",
       packet::Whisper(3, "Ana", k600),
       {"game.OnRecvWhisperError(3, 'Ana', '" + std::string(512, 'w') + "')"}},
      {"the script's line is cut to 255",
       packet::Whisper(0, "Ana", k300),
       {"game.OnRecvWhisper(0, 'Ana', 'Ana : " + std::string(249, 'w') + "', 0, '')"}},
      {"a name that fills its field keeps 24 characters",
       packet::Whisper(3, name25, "x"),
       {"game.OnRecvWhisperError(3, '" + name25.substr(0, 24) + "', 'x')"}},
      {"size 33 is below the head", packet::Dynamic16WithTotal(34, 33, Bytes(30, 0)), {}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string log;
    EXPECT_EQ(Handle(c.packet, &log), c.calls);
    EXPECT_EQ(Contains(log, "Phase Game does not handle this header (header: 34(0x22))"), c.refused) << log;
  }
  // No whisper may have left a line in the chat, whichever of the script's functions it went to.
  EXPECT_TRUE(chat_.TakeLines().empty());
}

}  // namespace
}  // namespace nerim::test::net
