// The event module from Python 2.7: its methods' answers to wrong arguments, the colour forms of
// SetFontColor, the negated y of UpdateEventSet, and its constants.
#include <gtest/gtest.h>

#include <string>

#include "QuestWorld.h"

namespace nerim::test::quest {
namespace {

// Adds nothing to QuestTest. The tests drive the module through Call, which gives an expression's
// result as text, and Script, which runs statements, then read the manager's own state through
// events().
class EventModuleTest : public QuestTest {};

TEST_F(EventModuleTest, WrongArgumentsAnswerNoneButTheInterfaceWindowsRaises) {
  ASSERT_EQ(Call("event.RegisterEventSetFromString('ab[ENTER]c')"), "0");
  // The answer is the result as Python writes it, or the exception's type name when the call
  // raises.
  struct Case {
    const char* call;
    const char* answer;
  };
  // The rows share set 0 and run in order: had a refused call such as ClearEventSet('0') cleared
  // it, the later line counts would no longer be 1. SetFontColor takes one packed colour or three
  // floats, so two floats are refused. Set 9 was not registered and counts 0 lines. The last row
  // counts the module's public callables, so adding or removing one changes the 30.
  const Case kCases[] = {
      {"event.RegisterEventSet(1)", "None"},
      {"event.RegisterEventSetFromString()", "None"},
      {"event.ClearEventSet('0')", "None"},
      {"event.SetRestrictedCount(0)", "None"},
      {"event.InsertText(0, 5)", "None"},
      {"event.InsertTextInline(0, 'x')", "None"},
      {"event.UpdateEventSet(0, 1)", "None"},
      {"event.SetEventHandler(0)", "None"},
      {"event.SetLeftTimeString(None)", "None"},
      {"event.QuestButtonClick('x')", "None"},
      {"event.SetFontColor(0, 1.0, 0.5)", "None"},
      {"event.SetFontColor(0)", "None"},
      {"event.SetFontColor(0, 'red')", "None"},
      {"event.SetInterfaceWindow()", "TypeError"},
      {"event.GetLineCount(0)", "1"},
      {"event.GetTotalLineCount(0)", "1"},
      {"event.GetLineCount(9)", "0"},
      {"event.IsWait(-1)", "0"},
      {"(event.BOX_VISIBLE_LINE_COUNT, event.BUTTON_TYPE_NEXT, event.BUTTON_TYPE_DONE, "
       "event.BUTTON_TYPE_CANCEL)",
       "(15, 0, 1, 2)"},
      {"len([name for name in dir(event) if not name.startswith('_') and callable(getattr(event, name))])",
       "30"},
  };
  ASSERT_TRUE(Script("event.AllProcessEventSet(0)"));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Call(c.call), c.answer);
  }
}

TEST_F(EventModuleTest, FontColoursPositionsAndTheTotalLineCount) {
  // The doubled backslash leaves the escape to Python, whose string then holds two real newlines:
  // three lines, the 3 that SetFontColor answers below.
  ASSERT_EQ(Call("event.RegisterEventSetFromString('a\\nb\\nc')"), "0");
  const auto colour = [this] { return events().GetEventSet(0)->pCurrentTextLine->GetColor(); };
  struct Case {
    const char* call;
    DWORD colour;
  };
  // Each float is held to 0..1, scaled by 255 and cut: 0.5 gives 127.5, stored as 0x7F. In the
  // third row 1e30 becomes FF, while -1e30 and NaN become 00. Alpha is FF in every row. The last
  // row leaves blue, which the refused call after the loop must not alter.
  const Case kCases[] = {
      {"event.SetFontColor(0, 1.0, 0.5, 0.0)", 0xFFFF7F00},
      {"event.SetFontColor(0, 0x8000FF00)", 0xFF00FF00},  // the alpha byte is not used
      {"event.SetFontColor(0, 1e30, -1e30, float('nan'))", 0xFFFF0000},
      {"event.SetFontColor(0, 0.0, 0.0, 1.0)", 0xFF0000FF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Call(c.call), "3") << "the text's line count";
    EXPECT_EQ(colour(), c.colour);
  }
  EXPECT_EQ(Call("event.SetFontColor(0, 1.0, 1.0)"), "None");
  EXPECT_EQ(colour(), 0xFF0000FFu) << "a failed call changes nothing";

  ASSERT_TRUE(Script("event.UpdateEventSet(0, 10, 20)"));
  EXPECT_EQ(events().GetEventSet(0)->ix, 10);
  EXPECT_EQ(events().GetEventSet(0)->iy, -20);
  // SetYPosition stores y as given, so the sign turns from -20 to 20.
  ASSERT_TRUE(Script("event.SetYPosition(0, 20)"));
  EXPECT_EQ(events().GetEventSet(0)->iy, 20);
  ASSERT_TRUE(Script("event.AddEventSetLocalYPosition(0, 7)\nevent.SetVisibleLineCount(0, 4)"));
  EXPECT_EQ(Call("event.GetEventSetLocalYPosition(0)"), "7");
  EXPECT_EQ(events().GetEventSet(0)->iVisibleLineCount, 4);
  ASSERT_TRUE(Script("event.InsertText(0, 'centred')\nevent.InsertTextInline(0, 'inline', 30)"));
  EXPECT_EQ(Call("(event.GetProcessedLineCount(0), event.GetVisibleStartLine(0))"), "(2, 0)");
  // A reference into the manager's set, so it must not be read after the Destroy further down.
  const CPythonEventManager::SEventSet& set = *events().GetEventSet(0);
  EXPECT_EQ(set.ScriptTextLineList.front().pInstance->GetHorizontalAlign(),
            CGraphicTextInstance::HORIZONTAL_ALIGN_CENTER);
  EXPECT_EQ(set.ScriptTextLineList.back().pInstance->GetHorizontalAlign(),
            CGraphicTextInstance::HORIZONTAL_ALIGN_LEFT);
  // Script numbers at the ends of the int range are held, not wrapped.
  ASSERT_TRUE(
      Script("event.UpdateEventSet(0, 0, -2147483648)\n"
             "event.AddEventSetLocalYPosition(0, 2147483647)\nevent.AddEventSetLocalYPosition(0, 9)\n"
             "event.SetVisibleStartLine(0, 1)\nevent.SetVisibleLineCount(0, 2147483647)\n"
             "event.RenderEventSet(0)\nevent.InsertTextInline(0, 'far', -2147483647)"));
  // Negating -2147483648 gives 2147483648, one more than an int holds, so y stops at 2147483647.
  EXPECT_EQ(events().GetEventSet(0)->iy, 2147483647);
  // The minimum is written as a subtraction because the literal 2147483648 does not fit an int.
  EXPECT_EQ(events().GetEventSet(0)->ScriptTextLineList.back().ixLocal, -2147483647 - 1);
  ASSERT_TRUE(Script("event.SetInterfaceWindow(Recorder('ui'))"));
  EXPECT_NE(events().GetInterfaceWindow(), nullptr) << "held: the temporary lives on";
  ASSERT_TRUE(Script("event.Destroy()"));
  EXPECT_EQ(events().GetInterfaceWindow(), nullptr);
  EXPECT_EQ(events().GetSlotCount(), 0u);
}

// A dialogue window whose class has __slots__ and no __weakref__ is held counted: letting it go runs
// its __del__, which here destroys the engine, and "DoneEvent" clears its own set.
constexpr const char* kKeptDialog = R"(
class KeptDialog(object):
    __slots__ = ('index',)
    def __init__(self, index):
        self.index = index
    def MakeNextButton(self, kind):
        pass
    def DoneEvent(self):
        event.ClearEventSet(self.index)
    def __del__(self):
        calls.append('kept.__del__(%d)' % self.index)
        event.Destroy()
)";

TEST_F(EventModuleTest, ADialogueWindowHeldCountedMayDestroyTheEngineWhenLetGo) {
  ASSERT_TRUE(Script(kKeptDialog));
  struct Case {
    const char* name;
    const char* release;  // what lets the window go, the set 0 and 1 registered and 0 given the window
  };
  // The second row lets the window go inside its own DoneEvent, reached when the text runs to
  // [DONE]. In the last row the finalizer calls Destroy while Destroy is already running.
  const Case kCases[] = {
      {"its set cleared", "event.ClearEventSet(0)"},
      {"its set cleared by its own callback", "event.AllProcessEventSet(0)"},
      {"another window in its place", "event.SetEventHandler(0, Recorder('dialog'))"},
      {"the engine destroyed", "event.Destroy()"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Call("event.RegisterEventSetFromString('a[DONE]b')"), "0");
    // No release but the last touches set 1 directly, so a slot count of 0 shows that the
    // finalizer's Destroy ran, not merely that set 0 went.
    ASSERT_EQ(Call("event.RegisterEventSetFromString('c')"), "1");
    // The script keeps no name for the window, so the set's reference is the last one and dropping
    // it runs __del__ at once.
    ASSERT_TRUE(Script("event.SetEventHandler(0, KeptDialog(0))"));
    ASSERT_TRUE(Script(c.release));
    EXPECT_EQ(TakeScriptCalls(), (std::vector<std::string>{"kept.__del__(0)"}));
    EXPECT_EQ(events().GetSlotCount(), 0u) << "its Destroy ran once the set was gone";
    EXPECT_EQ(events().GetFreeEventSetCount(), events().GetEventSetSlotCount()) << "every set freed";
    EXPECT_EQ(Call("event.RegisterEventSetFromString('again')"), "0") << "the engine goes on";
    // Removes the set just registered, so that the next round's first set gets index 0 again.
    events().Destroy();
  }
}

}  // namespace
}  // namespace nerim::test::quest
