// The ime module from Python 2.7 over the application's text input, with the focused edit line of
// TextInputWorld.h recording what reaches it: the text and the cursor, the limits, the modes and the
// refused keys (typed through the application's window procedure), the pastes, the answers of a
// device without an input method, bad arguments, and the other text-input messages of the window
// procedure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PythonIME.h"
#include "TextInputWorld.h"
#include "fakes/UpcallFakes.h"

namespace nerim::test::chat {
namespace {

using Lines = std::vector<std::string>;

// Steps of one table run on the same edit line, so the text, cursor and limits left by one step
// are where the next one starts; a step can't be moved or dropped alone.
struct Step {
  const char* code;  // run first
  // The repr keeps Python's quotes, so an empty text reads as '' in the table.
  const char* text;  // ime.GetText() afterwards (its repr)
  Lines calls;       // what the edit line heard
};

class ImeModuleTest : public TextInputTest {
 protected:
  // Each character as a typed one: a character message to the application's window.
  void Type(const std::string& text) {
    // Going through unsigned char keeps a byte of 0x80 or above from being sign-extended on its
    // way into the message's wParam.
    for (unsigned char c : text) Message(WM_CHAR, c, 1);
  }
  // Taking the calls also empties the record, so each step is compared with only what it caused
  // itself. An empty list therefore asserts that the edit line heard nothing.
  void RunSteps(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      // The checks below don't stop the loop, so the trace is what tells which step failed.
      SCOPED_TRACE(step.code);
      Run(step.code);
      EXPECT_EQ(Eval("repr(ime.GetText())"), step.text);
      EXPECT_EQ(TakeCalls(), step.calls);
    }
  }
};

TEST_F(ImeModuleTest, TheModuleHas33MethodsAndNoConstants) {
  // The whole sorted list is compared, so an added, renamed or missing method fails here, whatever
  // order the module registers them in.
  EXPECT_EQ(Eval("sorted(n for n in dir(ime) if callable(getattr(ime, n)))"),
            "['AddExceptKey', 'ClearExceptKey', 'Delete', 'Disable', 'DisableCaptureInput', 'DisableIME', "
            "'Enable', 'EnableCaptureInput', 'EnableIME', 'EnablePaste', 'GetCandidate', 'GetCandidateCount', "
            "'GetCandidateSelection', 'GetCodePage', 'GetInputMode', 'GetReading', 'GetReadingError', 'GetText', "
            "'MoveEnd', 'MoveHome', 'MoveLeft', 'MoveRight', 'PasteBackspace', 'PasteReturn', 'PasteString', "
            "'PasteTextFromClipBoard', 'SetCursorPosition', 'SetInputMode', 'SetMax', 'SetNumberMode', "
            "'SetStringMode', 'SetText', 'SetUserMax']");
  // Names such as __name__ and __doc__ belong to any Python module and are left out; whatever else
  // isn't callable would be a constant.
  EXPECT_EQ(Eval("len([n for n in dir(ime) if not n.startswith('__') and not callable(getattr(ime, n))])"), "0");
}

TEST_F(ImeModuleTest, TextCursorAndLimits) {
  // The cursor shows only through where the next paste or deletion lands. After '_' goes in at 2
  // the cursor is at 3, two moves left bring it to 1, and Delete takes the 'a' that follows it.
  // Positions count what is shown: position 1 in '|cFFFF0000b|r!c' lies behind the closing |r. For
  // the limits, '|cFFFF0000abc|r' is 15 bytes but shows 3 characters, so it fits a user limit of
  // 3, a further 'd' doesn't, and a user limit of 0 lifts that limit.
  const std::vector<Step> kSteps = {
      // SetText replaces the text and tells nobody; the cursor stays within it.
      {"ime.SetText('abc')", "'abc'", {}},
      {"x = (ime.GetText(), ime.GetText(0), ime.GetText(5))", "'abc'", {}},
      {"ime.MoveHome(); ime.MoveEnd(); ime.PasteString('!')", "'abc!'", {"OnIMEUpdate abc!"}},
      {"ime.MoveHome(); ime.PasteString('>')", "'>abc!'", {"OnIMEUpdate >abc!"}},
      {"ime.SetCursorPosition(99); ime.PasteString('?')", "'>abc!?'", {"OnIMEUpdate >abc!?"}},
      {"ime.SetCursorPosition(2); ime.PasteString('_')", "'>a_bc!?'", {"OnIMEUpdate >a_bc!?"}},
      {"ime.MoveLeft(); ime.MoveLeft(); ime.Delete()", "'>_bc!?'", {}},
      // A colour tag is one step and one deletion.
      {"ime.SetText('a|cFFFF0000b|rc'); ime.MoveHome(); ime.MoveRight(); ime.Delete()", "'ac'", {}},
      {"ime.SetText('|cFFFF0000b|rc'); ime.MoveHome(); ime.MoveRight(); ime.PasteString('!')",
       "'|cFFFF0000b|r!c'",
       {"OnIMEUpdate |cFFFF0000b|r!c"}},
      {"ime.SetCursorPosition(1); ime.PasteString('=')", "'|cFFFF0000b|r=!c'", {"OnIMEUpdate |cFFFF0000b|r=!c"}},
      // The whole limit counts the tags' bytes: a paste beyond it is refused whole (and still heard).
      {"ime.SetText(''); ime.SetMax(4); ime.PasteString('abcde')", "''", {"OnIMEUpdate "}},
      {"ime.PasteString('abcd')", "'abcd'", {"OnIMEUpdate abcd"}},
      // The user's limit counts only what is shown.
      {"ime.SetText(''); ime.SetMax(64); ime.SetUserMax(3); ime.PasteString('|cFFFF0000abc|r')",
       "'|cFFFF0000abc|r'",
       {"OnIMEUpdate |cFFFF0000abc|r"}},
      {"ime.PasteString('d')", "'|cFFFF0000abc|r'", {"OnIMEUpdate |cFFFF0000abc|r"}},
      {"ime.SetUserMax(0); ime.PasteString('d')", "'|cFFFF0000abc|rd'", {"OnIMEUpdate |cFFFF0000abc|rd"}},
  };
  RunSteps(kSteps);
  // The steps compare only the text, so the tuple stored by the second one is checked here:
  // GetText answers the same with no argument, 0 or 5.
  EXPECT_EQ(Eval("x"), "('abc', 'abc', 'abc')");
}

TEST_F(ImeModuleTest, ModesAndRefusedKeysOfTypedCharacters) {
  struct Case {
    const char* code;
    const char* typed;
    const char* text;
  };
  // The mode and the refused keys carry over from case to case. The third case needs the string
  // mode set by the second, or its 'y' would be refused as a letter, and the fourth clears the
  // keys the third added.
  const Case kCases[] = {
      {"ime.SetNumberMode()", "a5b6", "'56'"},
      {"ime.SetStringMode()", "a5", "'a5'"},
      {"ime.AddExceptKey(ord('x')); ime.AddExceptKey(ord(' '))", "x y", "'y'"},
      {"ime.ClearExceptKey()", "x y", "'x y'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    // This empties the text only; the mode and the refused keys stay as the last case left them.
    Run(std::string("ime.SetText('')\n") + c.code + "\n");
    Type(c.typed);
    EXPECT_EQ(Eval("repr(ime.GetText())"), c.text);
    // A refused character still causes a call: "a5b6" in number mode keeps two characters but is
    // heard four times.
    EXPECT_EQ(TakeCalls().size(), std::string(c.typed).size()) << "every typed character is heard";
  }
}

TEST_F(ImeModuleTest, PastesOfKeysAndOfTheClipboard) {
  UpcallFakes::SetClipboard("|cFFFF0000x|r");
  // After the first PasteReturn the edit line no longer captures, so the backspace that follows
  // neither erases nor is heard, while a second Return still gets through. EnablePaste takes 2 as
  // on, and 0 blocks the clipboard without a call.
  const std::vector<Step> kSteps = {
      {"ime.SetText('abc'); ime.MoveEnd(); ime.PasteBackspace()", "'ab'", {"OnIMEUpdate ab"}},
      {"ime.PasteTextFromClipBoard()", "'ab|cFFFF0000x|r'", {"OnIMEUpdate ab|cFFFF0000x|r"}},
      {"ime.EnablePaste(0); ime.PasteTextFromClipBoard()", "'ab|cFFFF0000x|r'", {}},
      {"ime.EnablePaste(2); ime.MoveHome(); ime.PasteTextFromClipBoard()",
       "'|cFFFF0000x|rab|cFFFF0000x|r'",
       {"OnIMEUpdate |cFFFF0000x|rab|cFFFF0000x|r"}},
      // Return as a typed one: the edit line hears it and stops capturing.
      {"ime.PasteReturn()", "'|cFFFF0000x|rab|cFFFF0000x|r'", {"OnIMEReturn"}},
      {"ime.PasteBackspace()", "'|cFFFF0000x|rab|cFFFF0000x|r'", {}},
      {"ime.PasteReturn()", "'|cFFFF0000x|rab|cFFFF0000x|r'", {"OnIMEReturn"}},
  };
  RunSteps(kSteps);
}

TEST_F(ImeModuleTest, ADeviceWithoutAnInputMethodAnswersEmpty) {
  struct Case {
    const char* expression;
    // A std::string, unlike the other tables' literals, because the code page row is built at run
    // time.
    std::string result;
  };
  // The order matters for the input mode: it is set to 1 first and still reads 0 afterwards. The
  // code page is compared with the application's own answer instead of a fixed number.
  const Case kCases[] = {
      {"ime.GetCandidate(0)", "('', 0)"},
      {"ime.GetCandidate(10)", "('', 0)"},
      {"ime.GetCandidate(-1)", "('', 0)"},
      {"ime.GetCandidateCount()", "0"},
      {"ime.GetCandidateSelection()", "0"},
      {"repr(ime.GetReading())", "''"},
      {"ime.GetReadingError()", "0"},
      {"ime.SetInputMode(1)", "None"},
      {"ime.GetInputMode()", "0"},
      {"ime.EnableIME()", "None"},
      {"ime.DisableIME()", "None"},
      {"ime.Disable()", "None"},
      {"ime.Enable()", "None"},
      {"ime.GetCodePage()", std::to_string(CSingleton<CPythonIME>::Instance().GetCodePage())},
  };
  for (const Case& c : kCases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(ImeModuleTest, BadArgumentsAnswerNoneAndChangeNothing) {
  // The limit of 5 leaves room for just two more characters, which the checks at the end rely on.
  Run("ime.SetText('abc')\nime.MoveEnd()\nime.SetMax(5)\n");
  const char* kCalls[] = {
      "ime.SetMax('a')",         "ime.SetUserMax(None)",     "ime.SetText(5)",         "ime.SetText(u'wide')",
      "ime.SetText()",           "ime.GetText('x')",         "ime.GetCandidate()",     "ime.GetCandidate('0')",
      "ime.SetInputMode([])",    "ime.AddExceptKey('a')",    "ime.SetCursorPosition()", "ime.PasteString(None)",
      "ime.PasteString()",       "ime.EnablePaste()",        "ime.EnablePaste('yes')",
  };
  // An exception would not evaluate to None, so this also shows that bad arguments raise nothing.
  for (const char* call : kCalls) EXPECT_EQ(Eval(call), "None") << call;
  EXPECT_EQ(Eval("ime.GetText()"), "abc");
  EXPECT_TRUE(TakeCalls().empty());
  // Had AddExceptKey('a') taken effect, this letter would be refused; its landing at the end also
  // shows that the cursor didn't move.
  Type("a");
  EXPECT_EQ(Eval("ime.GetText()"), "abca") << "no key was refused";
  // Four characters and two more make 6, one over the limit, so the paste is refused whole.
  Run("ime.PasteString('xy')\n");
  EXPECT_EQ(Eval("ime.GetText()"), "abca") << "the limit of 5 stands";
  TakeCalls();
}

TEST_F(ImeModuleTest, TheOtherTextMessagesOfTheWindowProcedure) {
  Run("ime.SetText('ab')\n");
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    LRESULT result;
    Lines calls;
  };
  // Only the start of a composition is answered with 1. Closing the candidates is heard twice,
  // first as its own call and then as the update that other notices cause too.
  const Case kCases[] = {
      {"the input language", WM_INPUTLANGCHANGE, 0, 0, {"OnIMEChangeCodePage"}},
      {"a composition begins", WM_IME_STARTCOMPOSITION, 0, 1, {}},
      {"a composition", WM_IME_COMPOSITION, 0, 0, {}},
      {"a composition ends", WM_IME_ENDCOMPOSITION, 0, 0, {"OnIMEUpdate ab"}},
      {"the candidates close", WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 0, {"OnIMECloseCandidateList", "OnIMEUpdate ab"}},
      {"another notice", WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0, {"OnIMEUpdate ab"}},
      {"a tab", WM_CHAR, 9, 0, {"OnIMETab"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Message(c.message, c.wParam), c.result);
    EXPECT_EQ(TakeCalls(), c.calls);
  }
  // The same notice that gave two calls in the table now gives none.
  Run("ime.DisableCaptureInput()\n");
  EXPECT_EQ(Message(WM_IME_NOTIFY, IMN_CLOSECANDIDATE), 0);
  EXPECT_TRUE(TakeCalls().empty()) << "notices only while capturing";
}

class DefaultImeTest : public ImeModuleTest {
 protected:
  // Set in the constructor because gtest runs it before SetUp, so the setting is in place when the
  // fixture is built up.
  DefaultImeTest() { config_ = "USE_DEFAULT_IME 1\n"; }
};

TEST_F(DefaultImeTest, TheSettingsHandTheCandidateNoticeToTheSystem) {
  // Without the setting this message gives OnIMECloseCandidateList and OnIMEUpdate, as the test
  // above shows; here the edit line is capturing as well but hears neither.
  EXPECT_EQ(Message(WM_IME_NOTIFY, IMN_CLOSECANDIDATE), 0);
  EXPECT_TRUE(TakeCalls().empty());
}

}  // namespace
}  // namespace nerim::test::chat
