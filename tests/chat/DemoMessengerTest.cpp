// The demo's messenger window (apps/demo-data/scripts/demomessenger.py) over the application's text
// input and messenger: the lists drawn from the handler's calls, the edit line opened by Return,
// filled by typed characters and moved in by keys, and Return sending the line as talk (the net
// module stands in as a recorder, with the log's) and closing it; while open it takes the keyboard's
// keys.
#include <gtest/gtest.h>

#include <string>

#include "PythonMessenger.h"
#include "TextInputWorld.h"
#include "ZibarPlatformIOS.h"

namespace nerim::test::chat {
namespace {

constexpr const char* kLoad = R"(
import imp
import sys

sys.dont_write_bytecode = True  # no compiled file beside the demo's script
sent = []
whispered = []
for name in ('net', 'dbg', 'player'):
    sys.modules[name] = imp.new_module(name)
sys.modules['net'].SendChatPacket = lambda text, type=0: sent.append((text, type))
sys.modules['net'].SendWhisperPacket = lambda name, text: whispered.append((name, text))
sys.modules['player'].GetName = lambda: 'Aylin'
sys.modules['dbg'].Tracen = lambda text: None
demomessenger = imp.load_source('demomessenger', NERIM_DEMO_SCRIPT)
wndMgr.Hide(edit.h)
board = demomessenger.DemoMessenger()
)";

class DemoMessengerTest : public TextInputTest {
 protected:
  void SetUp() override {
    TextInputTest::SetUp();
    Run(std::string("NERIM_DEMO_SCRIPT = '") + NERIM_TEST_DEMO_SCRIPTS + "/demomessenger.py'\n" + kLoad);
  }
  void TearDown() override {
    Run("board.close()\ndel board\n"
        "for name in ('net', 'dbg', 'player', 'demomessenger'):\n    sys.modules.pop(name, None)\n");
    TextInputTest::TearDown();
  }
  void Type(const std::string& text) {
    for (unsigned char c : text) Message(WM_CHAR, c, 1);
  }
  // The texts of a column's rows: its title and its names.
  static std::string Column(int group) {
    return Eval("[wndMgr.GetText(row) for row in board.rows[" + std::to_string(group) + "]]");
  }
};

TEST_F(DemoMessengerTest, TheListsFollowTheHandlersCalls) {
  CPythonMessenger& messenger = CSingleton<CPythonMessenger>::Instance();
  messenger.OnFriendLogin("Elif");
  messenger.OnFriendLogout("Baran");
  messenger.AppendGuildMember("Derya");
  messenger.LoginGuildMember("Cem");
  EXPECT_EQ(Column(0), "['Friends', 'Baran', 'Elif', '']");
  EXPECT_EQ(Column(1), "['Guild', 'Cem', 'Derya', '']");
  EXPECT_EQ(Eval("board.lists"), "({'Elif': True, 'Baran': False}, {'Derya': False, 'Cem': True})");
  messenger.RemoveFriend("Baran");
  messenger.RemoveAllGuildMember();
  EXPECT_EQ(Column(0), "['Friends', 'Elif', '', '']");
  EXPECT_EQ(Column(1), "['Guild', '', '', '']");
}

TEST_F(DemoMessengerTest, ReturnOpensTheEditLineAndSendsWhatWasTyped) {
  Type("x");  // not captured: nothing
  EXPECT_EQ(Message(WM_CHAR, 13, 1), 0);
  ASSERT_EQ(Eval("board.opened"), "True");
  Type("helo");
  Message(WM_KEYDOWN, 0x25, 1);  // Left
  Type("l");
  EXPECT_EQ(Eval("wndMgr.GetText(board.line)"), "hello");
  Message(WM_KEYDOWN, 0x24, 1);  // Home
  Message(WM_KEYDOWN, 0x2E, 1);  // Delete
  EXPECT_EQ(Eval("wndMgr.GetText(board.line)"), "ello");
  Message(WM_CHAR, 13, 1);
  EXPECT_EQ(Eval("sent"), "[('ello', 0)]");
  EXPECT_EQ(Eval("(board.opened, wndMgr.GetText(board.line), ime.GetText())"), "(False, '', '')");

  // Opened and sent empty: nothing goes out.
  Message(WM_CHAR, 13, 1);
  Message(WM_CHAR, 13, 1);
  EXPECT_EQ(Eval("sent"), "[('ello', 0)]");
}

TEST_F(DemoMessengerTest, SlashWSendsTheRestAsAWhisperToTheNamedPlayer) {
  struct Case {
    const char* typed;
    const char* whispered;
    const char* sent;
  };
  const Case kCases[] = {
      {"/w Elif Hello! how are you", "[('Elif', 'Hello! how are you')]", "[]"},
      {"/w Elif", "[]", "[('/w Elif', 0)]"},  // no text: said as it stands
      {"/wElif Ola", "[]", "[('/wElif Ola', 0)]"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    Run("del sent[:]\ndel whispered[:]\n");
    Message(WM_CHAR, 13, 1);
    Type(c.typed);
    Message(WM_CHAR, 13, 1);
    EXPECT_EQ(Eval("whispered"), c.whispered);
    EXPECT_EQ(Eval("sent"), c.sent);
  }
}

// The keyboard's keys, through the key table the application reads once a frame: while the line is
// open a letter typed into it must not reach the world's window below it (which would walk, attack or
// pick up); closed, the keys are the world's again.
TEST_F(DemoMessengerTest, TheOpenEditLineTakesTheKeyboardsKeys) {
  Run("world_keys = []\n"
      "class _World(object):\n"
      "    def OnKeyDown(self, key):\n"
      "        world_keys.append(key)\n"
      "        return 1\n"
      "    def OnKeyUp(self, key):\n"
      "        return 1\n"
      "world_events = _World()\n"
      "world = wndMgr.Register(world_events, 'GAME')\n"
      "wndMgr.SetWindowSize(world, 640, 480)\n"
      "wndMgr.Show(world)\n");
  // One key pressed and let go between two frames.
  const auto tap = [this](int virtualKey, int scanCode) {
    NerimIOS_PostHardwareKey(virtualKey, scanCode, 1, 0);
    NerimIOS_PostHardwareKey(virtualKey, scanCode, 0, 0);
    for (int frame = 0; frame < 2; ++frame) {
      ZibarPlatform_PumpEvents(0);
      while (app_->IsMessage()) app_->MessageProcess();
      app_->UpdateKeyboard();
    }
  };
  tap('Z', 0x2C);
  EXPECT_EQ(Eval("world_keys.count(44)"), "1");
  tap(13, 0x1C);  // Return opens the line
  ASSERT_EQ(Eval("board.opened"), "True");
  tap('Z', 0x2C);
  tap('1', 0x02);
  EXPECT_EQ(Eval("(world_keys.count(44), world_keys.count(2))"), "(1, 0)");
  tap(13, 0x1C);  // Return sends and closes it
  ASSERT_EQ(Eval("board.opened"), "False");
  tap('Z', 0x2C);
  EXPECT_EQ(Eval("world_keys.count(44)"), "2");
  Run("wndMgr.Destroy(world)\ndel world_events\n");
}

}  // namespace
}  // namespace nerim::test::chat
