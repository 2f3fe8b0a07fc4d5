// Typing from the UI thread into a script edit line: the scripted UI-thread driver posts text, keys
// and a paste key through the platform's event queue while this thread runs the application's frames;
// the application's window procedure hands the characters to its text input, whose events reach the
// focused script window through the application and the window manager. The edit line's recorded
// calls, the buffer's text and the drawn cursor are checked whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PythonIME.h"
#include "TextInputWorld.h"
#include "fakes/UpcallFakes.h"

namespace nerim::test::chat {
namespace {

using Lines = std::vector<std::string>;

constexpr int kLeft = 0x25;
constexpr int kPasteKey = 'V';
constexpr const char* kColouredPaste = "|cFFFF0000x|r";

std::vector<UiDriver::Step> Press(int key) {
  return {UiDriver::Key(key, true), UiDriver::Key(key, false)};
}

std::vector<UiDriver::Step> Steps(std::initializer_list<std::vector<UiDriver::Step>> groups) {
  std::vector<UiDriver::Step> steps;
  for (const auto& group : groups) steps.insert(steps.end(), group.begin(), group.end());
  return steps;
}

using TypingTest = TextInputTest;

TEST_F(TypingTest, TypedAndPastedTextReachesTheFocusedEditLine) {
  UpcallFakes::SetClipboard(kColouredPaste);
  Play(Steps({
      {UiDriver::Text(u"ab")},
      Press(kPasteKey),  // the coloured text pasted at the cursor
      Press(VK_BACK),    // takes the coloured text back as one
      Press(kLeft),
      Press(VK_TAB),
      Press(VK_ESCAPE),  // consumed while capturing, and nothing more
      Press(VK_RETURN),  // the edit line stops capturing here
  }));
  EXPECT_EQ(TakeCalls(), (Lines{
                             "OnIMEUpdate a",
                             "OnIMEUpdate ab",
                             std::string("OnIMEUpdate ab") + kColouredPaste,
                             "OnIMEUpdate ab",
                             "OnIMETab",
                             "OnIMEReturn",
                         }));
  EXPECT_EQ(Eval("ime.GetText()"), "ab");
  EXPECT_EQ(CPythonIME::GetInputCursorPosition(), 1);

  // The edit line draws its cursor where the buffer's stands: after "a", not at the end.
  const CGraphicTextInstance& text = LineText();
  ASSERT_EQ(text.GetValueStringReference(), "ab");
  ASSERT_EQ(text.GetCharacterInfomations().size(), 2u);
  const float afterA = text.GetPosition().x + text.GetCharacterInfomations()[0]->advance;
  EXPECT_EQ(CursorBarLeft(), afterA);
  Run("ime.MoveEnd()\n");
  EXPECT_EQ(CursorBarLeft(), afterA + text.GetCharacterInfomations()[1]->advance);
}

TEST_F(TypingTest, WithoutCaptureOnlyReturnIsHeardAndNothingIsInserted) {
  Run("ime.SetText('ab')\nime.MoveEnd()\nime.DisableCaptureInput()\n");
  Play(Steps({
      Press(VK_TAB),
      Press(VK_ESCAPE),
      {UiDriver::Text(u"z")},
      Press(VK_BACK),
      Press(VK_RETURN),
      Press(kLeft),  // the script still moves the cursor
  }));
  EXPECT_EQ(TakeCalls(), (Lines{"OnIMEReturn"}));
  EXPECT_EQ(Eval("ime.GetText()"), "ab");
  EXPECT_EQ(CPythonIME::GetInputCursorPosition(), 1);
}

}  // namespace
}  // namespace nerim::test::chat
