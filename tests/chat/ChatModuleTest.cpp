// The chat module from Python 2.7: its methods and constants, bad arguments answering None and
// changing nothing, the boards and whispers through it, a whisper window's partner set on a window
// by its handle, the button maker walking a copy of the names, and the links of item hyperlinks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChatWorld.h"
#include "PythonChatModule.h"
#include "PythonWindowManagerModule.h"
#include "ScriptWorld.h"
#include "Whisper.h"
#include "WindowManager.h"

namespace nerim::test::chat {
namespace {

// Evaluates Python expressions on the chat module in the embedded interpreter, compares the text
// of each answer, then reads the chat object from C++ through chat() to see what the calls really
// changed. Run executes statements and Eval returns the value of one expression; both work on the
// same script globals, so names bound by Run stay visible to later Eval calls. The window manager
// is made after the base fixture's setup and destroyed before its teardown, and the script objects
// that may hold its windows go before it.
class ChatModuleTest : public ChatTest {
 protected:
  void SetUp() override {
    ChatTest::SetUp();
    windows_ = std::make_unique<UI::CWindowManager>();
  }
  void TearDown() override {
    // The interpreter outlives a single test, so objects left in its globals would too. They are
    // dropped while the window manager still exists; the None default lets the loop pass over
    // names that a test never bound.
    Run("for name in ('board', 'maker', 'line'):\n    globals().pop(name, None)\n");
    windows_.reset();
    ChatTest::TearDown();
  }

  // A failed ASSERT_TRUE returns from Run only, not from the calling test, which goes on with its
  // next statement.
  static void Run(const std::string& code) { ASSERT_TRUE(ScriptWorld::Get().Run(code)) << code; }
  // The text is that of str(), not repr(): an empty Python string arrives as "", while the same
  // string inside a tuple keeps its quotes, as in "('', 0)".
  static std::string Eval(const std::string& expression) { return ScriptWorld::Get().Eval(expression); }

  std::unique_ptr<UI::CWindowManager> windows_;
};

TEST_F(ChatModuleTest, TheModuleHas34MethodsAnd20Constants) {
  Run("import chat\n");
  // Counts the callable names only, which leaves out the constants and entries such as __name__
  // and __doc__.
  EXPECT_EQ(Eval("len([n for n in dir(chat) if callable(getattr(chat, n))])"), "34");
  struct Constant {
    const char* name;
    const char* value;
  };
  // Twelve chat types, three whisper types, three board states and two board numbers make the 20.
  // CHAT_TYPE_DICE_INFO and CHAT_TYPE_MISSION share the value 10, so the count below goes by
  // names, not by distinct values.
  const Constant kConstants[] = {
      {"CHAT_TYPE_TALKING", "0"},      {"CHAT_TYPE_INFO", "1"},        {"CHAT_TYPE_NOTICE", "2"},
      {"CHAT_TYPE_PARTY", "3"},        {"CHAT_TYPE_GUILD", "4"},       {"CHAT_TYPE_COMMAND", "5"},
      {"CHAT_TYPE_SHOUT", "6"},        {"CHAT_TYPE_WHISPER", "7"},     {"CHAT_TYPE_BIG_NOTICE", "8"},
      {"CHAT_TYPE_MONARCH_NOTICE", "9"}, {"CHAT_TYPE_DICE_INFO", "10"}, {"CHAT_TYPE_MISSION", "10"},
      {"WHISPER_TYPE_CHAT", "0"},      {"WHISPER_TYPE_SYSTEM", "255"}, {"WHISPER_TYPE_GM", "5"},
      {"BOARD_STATE_VIEW", "0"},       {"BOARD_STATE_EDIT", "1"},      {"BOARD_STATE_LOG", "2"},
      {"CHAT_SET_CHAT_WINDOW", "0"},   {"CHAT_SET_LOG_WINDOW", "1"},
  };
  EXPECT_EQ(Eval("len([n for n in dir(chat) if isinstance(getattr(chat, n), int)])"), "20");
  for (const Constant& c : kConstants) EXPECT_EQ(Eval(std::string("chat.") + c.name), c.value) << c.name;
}

TEST_F(ChatModuleTest, BadArgumentsAnswerNoneAndChangeNothing) {
  // One board and one whisper with a single line exist first, so that a call which wrongly took
  // effect would have something to change.
  Run("import chat\nchat.CreateChatSet(0)\nchat.AppendWhisper(0, 'Elif', 'hi')\n");
  // Each call has too few arguments or one of the wrong type: a string for a number, a number for
  // a string, None, a list, or a unicode string where a byte string is wanted. The module answers
  // None and raises nothing.
  const char* kCalls[] = {
      "chat.SetChatColor(0, 1, 2)",
      "chat.SetChatColor('0', 1, 2, 3)",
      "chat.CreateChatSet('a')",
      "chat.Update()",
      "chat.Render(None)",
      "chat.SetBoardState(0)",
      "chat.SetPosition(0, 1)",
      "chat.SetHeight(0, 'tall')",
      "chat.SetStep(0, None)",
      "chat.ToggleChatMode(0)",
      "chat.EnableChatMode('0', 1)",
      "chat.DisableChatMode(0, [])",
      "chat.SetEndPos(0, 'x')",
      "chat.GetLineCount()",
      "chat.GetVisibleLineCount('0')",
      "chat.GetLineStep(None)",
      "chat.AppendChat(0)",
      "chat.AppendChat(0, 5)",
      "chat.AppendChat(0, u'text')",
      "chat.AppendChatWithDelay(0, 'later')",
      "chat.ArrangeShowingChat()",
      "chat.IgnoreCharacter(1)",
      "chat.IsIgnoreCharacter()",
      "chat.CreateWhisper(5)",
      "chat.AppendWhisper(0, 'Elif')",
      "chat.AppendWhisper('0', 'Elif', 'hi')",
      "chat.RenderWhisper('Elif', 1)",
      "chat.SetWhisperBoxSize('Elif', 10)",
      "chat.SetWhisperPosition('Elif')",
      "chat.ClearWhisper(0)",
      "chat.InitWhisper()",
      "chat.SeenWhisper(None)",
      "chat.GetLinkFromHyperlink(3)",
  };
  for (const char* call : kCalls) EXPECT_EQ(Eval(call), "None") << call;
  // These are the values of a freshly made board: step 24, view state, end position 1.0. They
  // would differ had SetStep, SetBoardState or SetEndPos stored a part of its arguments before
  // refusing the rest.
  EXPECT_EQ(chat().GetHistory().size(), 0u);
  EXPECT_EQ(chat().GetLineStep(0), 24);
  EXPECT_EQ(chat().GetChatSet(0)->m_iBoardState, 0);
  EXPECT_EQ(chat().GetChatSet(0)->m_fEndPos, 1.0f);
  EXPECT_EQ(chat().GetChatColor(0), D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f));
  // Still one whisper: CreateWhisper(5) made none and ClearWhisper(0) removed none.
  EXPECT_EQ(chat().GetWhisperCount(), 1u);
  EXPECT_EQ(chat().GetDelayedLineCount(), 0u);
  CWhisper* whisper = nullptr;
  ASSERT_TRUE(chat().GetWhisper("Elif", &whisper));
  EXPECT_EQ(whisper->GetLines().size(), 1u);
  EXPECT_EQ(whisper->GetWidth(), 300.0f);
  EXPECT_EQ(whisper->GetPosition(), 1.0f);
}

TEST_F(ChatModuleTest, BoardsAndHistoryThroughTheModule) {
  struct Step {
    const char* expression;
    const char* result;
  };
  // The steps run in order and build on each other. Disabling the party type takes the line count
  // from 2 to 1 without deleting the line, since toggling the type brings it back to 2. Board 4
  // was never made and counts 0 lines, and ignored names are compared with their case, so 'mert'
  // is not 'Mert'.
  const Step kSteps[] = {
      {"chat.CreateChatSet(3)", "3"},
      {"chat.GetLineStep(3)", "24"},
      {"chat.SetStep(3, 20)", "None"},
      {"chat.GetLineStep(3)", "20"},
      {"chat.SetHeight(3, 200)", "None"},
      {"chat.SetPosition(3, 5, 300)", "None"},
      {"chat.SetBoardState(3, chat.BOARD_STATE_LOG)", "None"},
      {"chat.AppendChat(chat.CHAT_TYPE_INFO, 'info')", "None"},
      {"chat.AppendChat(chat.CHAT_TYPE_PARTY, 'party')", "None"},
      {"chat.GetLineCount(3)", "2"},
      {"chat.DisableChatMode(3, chat.CHAT_TYPE_PARTY)", "None"},
      {"(chat.GetLineCount(3), chat.GetVisibleLineCount(3))", "(1, 1)"},
      {"chat.ToggleChatMode(3, chat.CHAT_TYPE_PARTY)", "None"},
      {"chat.SetEndPos(3, 0.0)", "None"},
      {"chat.ArrangeShowingChat(3)", "None"},
      {"chat.Update(3)", "None"},
      {"chat.Render(3)", "None"},
      {"chat.GetVisibleLineCount(3)", "2"},
      {"chat.GetLineCount(4)", "0"},
      {"chat.IgnoreCharacter('Mert')", "None"},
      {"chat.IsIgnoreCharacter('Mert')", "1"},
      {"chat.IsIgnoreCharacter('mert')", "0"},
      {"chat.SetChatColor(chat.CHAT_TYPE_INFO, 10, 20, 30)", "None"},
      {"chat.AppendChatWithDelay(chat.CHAT_TYPE_INFO, 'later', 0)", "None"},
      {"(chat.GetCountry(), chat.GetEmpire())", "('', 0)"},
      {"chat.Close()", "None"},
  };
  Run("import chat\n");
  for (const Step& step : kSteps) EXPECT_EQ(Eval(step.expression), step.result) << step.expression;
  // Closing the chat, the last step, keeps the history, the boards and the colours; the checks up
  // to Clear depend on that.
  EXPECT_EQ(History(), (std::vector<std::string>{"info", "party"}));
  EXPECT_EQ(chat().GetChatSet(3)->m_iy, 300);
  // The module takes channels of 0 to 255 and stores them divided by 255, with an alpha of 1.
  EXPECT_EQ(chat().GetChatColor(1), D3DXCOLOR(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1.0f));
  // Even with a delay of 0 the line waits in the delayed list, which is why the history above
  // holds two lines and not three.
  EXPECT_EQ(chat().GetDelayedLineCount(), 1u);
  // Clear goes further than Close: the history and the boards are gone, and the colour set for
  // type 1 is back at its default.
  EXPECT_EQ(Eval("chat.Clear()"), "None");
  EXPECT_TRUE(chat().GetHistory().empty());
  EXPECT_EQ(chat().GetChatSet(3), nullptr);
  EXPECT_EQ(chat().GetChatColor(1), D3DXCOLOR(1.0f, 0.785f, 0.785f, 1.0f));
}

TEST_F(ChatModuleTest, WhispersThroughTheModuleAndTheirPartnerOnAWindowByItsHandle) {
  Run("import chat, wndMgr\n"
      "class Line(object):\n"
      "    pass\n"
      "line = Line()\n"
      "line.h = wndMgr.Register(line, 'UI')\n");
  EXPECT_EQ(Eval("chat.CreateWhisper('Elif', line.h)"), "None");
  UI::CWindow* window = nullptr;
  // Packs the handle into an argument tuple, the form PyTuple_GetWindow reads, to get from the
  // script's handle to the C++ window that CreateWhisper should have named.
  PyObject* args = Py_BuildValue("(O)", PyObject_GetAttrString(ScriptWorld::Get().Main("line"), "h"));
  Py_DECREF(PyTuple_GetItem(args, 0));  // the attribute's new reference; the tuple holds its own
  ASSERT_TRUE(PyTuple_GetWindow(args, 0, &window));
  Py_DECREF(args);
  EXPECT_EQ(window->GetSecondName(), "Elif");

  // A handle the registry does not know names no window; the whisper window is still made.
  EXPECT_EQ(Eval("chat.CreateWhisper('Mert', 123456789)"), "None");
  EXPECT_EQ(Eval("chat.CreateWhisper('Ayse', 'line')"), "None");
  EXPECT_EQ(Eval("chat.CreateWhisper('Elif')"), "None");
  // Elif, Mert and Ayse. The second CreateWhisper for Elif found the whisper in place, and without
  // a handle it left the partner's name on the window alone.
  EXPECT_EQ(chat().GetWhisperCount(), 3u);
  EXPECT_EQ(window->GetSecondName(), "Elif");

  // Three arguments: no flags; five: the flags of the empire byte and the country code.
  EXPECT_EQ(Eval("chat.AppendWhisper(chat.WHISPER_TYPE_CHAT, 'Elif', 'Elif : hi')"), "None");
  EXPECT_EQ(Eval("chat.AppendWhisper(chat.WHISPER_TYPE_GM, 'Elif', 'Elif : hey', 1, 'tr')"), "None");
  EXPECT_EQ(Eval("chat.AppendWhisper(chat.WHISPER_TYPE_SYSTEM, 'Elif', 'notice', 300, 7)"), "None");
  CWhisper* elif = nullptr;
  ASSERT_TRUE(chat().GetWhisper("Elif", &elif));
  ASSERT_EQ(elif->GetLines().size(), 3u);
  // An empire that is no byte is left out, not taken by its low byte (each of these would be
  // empire 1, whose picture exists).
  for (const char* empire : {"257", "-255", "2 ** 32 + 1"}) {
    // 257 is 256 + 1 and -255 + 256 is 1, so both have the low byte 1. 2 ** 32 + 1 becomes 1 as
    // soon as it is cut to 32 bits, so the range has to be checked before any narrowing.
    SCOPED_TRACE(empire);
    EXPECT_EQ(Eval(std::string("chat.AppendWhisper(chat.WHISPER_TYPE_CHAT, 'Mert', 'hi', ") + empire + ", 'tr')"),
              "None");
    CWhisper* mert = nullptr;
    ASSERT_TRUE(chat().GetWhisper("Mert", &mert));
    EXPECT_EQ(mert->GetLines().back()->pEmpireFlag, nullptr);
    EXPECT_EQ(mert->GetLines().back()->bEmpire, 0);
    EXPECT_EQ(mert->GetLines().back()->strCountry, "tr") << "the country is still used";
  }
  // Lines stand in the order they were appended: 0 is the plain chat line, 1 the GM line and 2 the
  // system line. The appends to Mert in between went to another whisper.
  EXPECT_EQ(elif->GetLines()[0]->pCountryFlag, nullptr);
  EXPECT_EQ(elif->GetLines()[0]->pEmpireFlag, nullptr);
  EXPECT_EQ(elif->GetLines()[1]->strCountry, "tr");
  EXPECT_EQ(elif->GetLines()[1]->bEmpire, 1);
  EXPECT_EQ(elif->GetLines()[1]->Instance.GetColor(), 0xFFFFA100u);
  EXPECT_EQ(elif->GetLines()[2]->Instance.GetColor(), 0xFFFFC8C8u);
  EXPECT_EQ(elif->GetLines()[2]->pEmpireFlag, nullptr) << "300 is no byte and 7 no code: left out";

  // A name without a whisper answers None just as a known one does, and none is created for it, as
  // the count at the end shows.
  const char* kCalls[] = {
      "chat.SetWhisperBoxSize('Elif', 200.0, 96)", "chat.SetWhisperPosition('Elif', 0.25)",
      "chat.RenderWhisper('Elif', 10, 20.5)",      "chat.SetWhisperBoxSize('nobody', 1, 1)",
      "chat.SetWhisperPosition('nobody', 0)",      "chat.RenderWhisper('nobody', 0, 0)",
      "chat.SeenWhisper('Elif')",                  "chat.SeenWhisper('nobody')",
  };
  for (const char* call : kCalls) EXPECT_EQ(Eval(call), "None") << call;
  EXPECT_EQ(elif->GetWidth(), 200.0f);
  EXPECT_EQ(elif->GetHeight(), 96.0f);
  EXPECT_EQ(elif->GetPosition(), 0.25f);
  // This line has no flags in front of it, so its text starts at the very x given to
  // RenderWhisper.
  EXPECT_EQ(elif->GetLines()[0]->Instance.GetPosition().x, 10.0f);
  EXPECT_EQ(Eval("chat.ClearWhisper('Mert')"), "None");
  // Elif and Ayse are left; 'nobody' was never added.
  EXPECT_EQ(chat().GetWhisperCount(), 2u);
}

TEST_F(ChatModuleTest, TheButtonMakerMayClearAndCreateWhispersWhileTheNamesAreWalked) {
  // On the first name the callback removes two whispers that are still to be visited and adds a
  // new one. A walk over the live container would then step onto removed entries, so InitWhisper
  // has to collect the names before its first call into the script.
  Run("import chat\n"
      "class Maker(object):\n"
      "    def __init__(self):\n"
      "        self.names = []\n"
      "    def MakeWhisperButton(self, name):\n"
      "        self.names.append(name)\n"
      "        if name == 'A':\n"
      "            chat.ClearWhisper('B')\n"
      "            chat.ClearWhisper('C')\n"
      "            chat.CreateWhisper('Z')\n"
      "maker = Maker()\n"
      "for name in ('C', 'A', 'B', 'D'):\n"
      "    chat.CreateWhisper(name)\n");
  EXPECT_EQ(Eval("chat.InitWhisper(maker)"), "None");
  // B and C are still reported although their whispers are already gone, and Z, created during the
  // walk, is not.
  EXPECT_EQ(Eval("maker.names"), "['A', 'B', 'C', 'D']") << "name order, over the names as they were";
  CWhisper* whisper = nullptr;
  EXPECT_FALSE(chat().GetWhisper("B", &whisper));
  EXPECT_TRUE(chat().GetWhisper("Z", &whisper));
  // Four whispers less B and C, plus Z: A, D and Z.
  EXPECT_EQ(chat().GetWhisperCount(), 3u);
  EXPECT_EQ(Eval("chat.InitWhisper(object())"), "None") << "an object without the method is skipped";
}

TEST_F(ChatModuleTest, ItemHyperlinksBecomeColouredLinks) {
  struct Case {
    const char* name;
    std::string hyperlink;
    std::string link;  // empty: no link
  };
  // The name in brackets comes from the item table, not from the hyperlink. The linked cases below
  // all use item a, which is hexadecimal for 10, the table's Kilic.
  const std::string kTail = "|h[Kilic]|h|r";
  // A link needs nine fields, counting the word "item"; what follows is taken in pairs. The first
  // nine and the first value of a pair are hexadecimal, the second is a signed decimal: 1F:+7
  // becomes 1f:7, 12ab is read as 12, and 99999999999 stops at 2147483647. Item 63 is 99 in
  // decimal, which the table lacks.
  const Case kCases[] = {
      {"nine fields", "item:a:1:0:0:0:0:0:0", "item:a:1:0:0:0:0:0:0"},
      {"ten fields: the lone last one is left out", "item:a:1:0:0:0:0:0:0:5", "item:a:1:0:0:0:0:0:0"},
      {"eleven fields: one pair", "item:a:1:0:0:0:0:0:0:5:-30", "item:a:1:0:0:0:0:0:0:5:-30"},
      {"capitals in canonical form", "item:A:FF:0:0:0:0:0:0:1F:+7", "item:a:ff:0:0:0:0:0:0:1f:7"},
      {"a letter beyond f", "item:a:g:0:0:0:0:0:0", "item:a:ffffffff:0:0:0:0:0:0"},
      {"ten hex digits: the last eight count", "item:a:123456789a:0:0:0:0:0:0", "item:a:3456789a:0:0:0:0:0:0"},
      {"an empty value is 0", "item:a::0:0:0:0:0:0", "item:a:0:0:0:0:0:0:0"},
      {"values read as atoi reads them", "item:a:0:0:0:0:0:0:0:1:12ab:2:x:3: 42:4:99999999999",
       "item:a:0:0:0:0:0:0:0:1:12:2:0:3:42:4:2147483647"},
      {"an unknown item", "item:63:0:0:0:0:0:0:0", ""},
      {"item 0", "item:0:0:0:0:0:0:0:0", ""},
      {"eight fields", "item:a:0:0:0:0:0:0", ""},
      {"not an item link", "Item:a:0:0:0:0:0:0:0", ""},
      {"no colon", "item", ""},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetLinkFromHyperlink(c.hyperlink), c.link.empty() ? "" : "|cffffc700|H" + c.link + kTail);
  }

  // Pairs past 255 characters: the one that crosses is cut there and nothing follows.
  std::string hyperlink = "item:14";
  std::string link = "item:14";
  // Seven zeros bring "item" and "14" up to the nine fields a link needs, so the pairs start right
  // after them.
  for (int i = 0; i < 7; ++i) {
    hyperlink += ":0";
    link += ":0";
  }
  // The nine fields take 21 characters and each pair 14. Sixteen pairs reach 21 + 224 = 245, so
  // the seventeenth is cut after ten characters, as ":1:-100000". The limit covers only the part
  // from "item" on, not the colour prefix or the name.
  for (int i = 0; i < 30; ++i) {
    hyperlink += ":1:-1000000000";
    link += ":1:-1000000000";
  }
  const std::string result = GetLinkFromHyperlink(hyperlink);
  EXPECT_EQ(result, "|cffffc700|H" + link.substr(0, 255) + "|h[Yuzuk]|h|r");

  Run("import chat\n");
  EXPECT_EQ(Eval("chat.GetLinkFromHyperlink('item:14:0:0:0:0:0:0:0')"), "|cffffc700|Hitem:14:0:0:0:0:0:0:0|h[Yuzuk]|h|r");
  // Text that is no item link answers an empty string; None is kept for bad arguments.
  EXPECT_EQ(Eval("chat.GetLinkFromHyperlink('text')"), "");
}

}  // namespace
}  // namespace nerim::test::chat
