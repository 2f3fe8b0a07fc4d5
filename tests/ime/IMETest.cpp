// The text-input buffer as the application's window procedure and the scripts drive it: typed
// WM_CHAR bytes, backspace, the cursor over colour tags, the limits, paste and the sink's calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "PythonIMEDouble.h"
#include "fakes/UpcallFakes.h"

namespace {

using nerim::test::CPythonIME;
using nerim::test::UpcallFakes;

constexpr UINT kWmChar = 0x0102;
// The opening tag takes 10 elements (the bar, the c and eight hex digits), the letters 3 and the
// closing tag 2. Behind one leading letter the run therefore covers indices 1 to 15, which is
// where the 16 and 17 in the cases below come from.
const std::wstring kRun = L"|cFFFF0000abc|r";  // a colour run of three visible letters, 15 elements

// Text, cursor and capture state are read through the class and not through an object, so SetUp
// puts them into a known state instead of counting on a fresh ime. The record of sink calls is
// cleared last, so that nothing done while preparing is counted in a test.
class IMETest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No Initialize here: the locale check does its work once per process, in the child of
    // FirstInitializeReadsTheTurkishLocale. Until then the input code page is CP_ACP (1254).
    UpcallFakes::Clear();
    ime.SetText("", 0);
    ime.SetMax(1024);
    ime.EnableCaptureInput();
    ime.calls.clear();
  }
  void TearDown() override { ime.DisableCaptureInput(); }

  void Type(const std::string& bytes) {
    // The loop variable is unsigned because a plain char may be signed: the byte 0xFD would then
    // reach WMChar as a huge sign-extended value instead of 253.
    for (unsigned char b : bytes) ime.WMChar(nullptr, kWmChar, b, 1);
  }
  // Puts wide text into the buffer the way the scripts do (UTF-8 behind a token) with the cursor at
  // the given index (the end when negative).
  void Load(const std::wstring& text, int cursor = -1) {
    std::string utf8;
    // WideCharToMultiByte fails on a length of 0, so empty text skips the conversion. The first
    // call just measures; as the length is given explicitly, no terminating null is counted or
    // written.
    if (!text.empty()) {
      int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
      utf8.resize(static_cast<size_t>(n));
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), n, nullptr, nullptr);
    }
    // Empty text goes in without the token, because a token with no byte after it is not taken as
    // one and would be stored as the five characters \"@9999\".
    std::string tagged = utf8.empty() ? "" : "@9999" + utf8;
    ime.SetText(tagged.c_str(), static_cast<int>(tagged.size()));
    ASSERT_EQ(CPythonIME::Text(), text);
    ime.SetCurPos(-1);  // end
    // DecCurPos crosses a colour run in one step, so the cursor can land before the index asked
    // for: in x, run, y a request for 5 goes 17, 16, 1. The assertion stops the loop if a step
    // makes no progress.
    if (cursor >= 0)
      while (CPythonIME::Cursor() > cursor) {
        int before = CPythonIME::Cursor();
        ime.DecCurPos();
        ASSERT_LT(CPythonIME::Cursor(), before);
      }
    ime.calls.clear();
  }

  CPythonIME ime;
};

// ---- Typing ---------------------------------------------------------------------------------

struct TypeCase {
  const char* name;
  // Limit on everything stored, colour tags and doubled bars included. At 0 nothing can be typed.
  int max;
  // Limit on the visible part alone; 0 sets no such limit.
  int userMax;
  bool numberMode;
  std::wstring exceptKeys;
  std::wstring before;  // cursor at its end
  std::string typed;    // WM_CHAR bytes (code page 1254)
  std::wstring after;
  int cursor;
};

// In the colour-tag rows the buffer starts with 15 elements, 3 of them visible. A user max of 5
// leaves room for d and e, and so does a max of 17, which is why both end at 17. The bar row stops
// at \"ab\" because a bar is stored as two characters and 2 + 2 exceeds 3.
TEST_F(IMETest, TypedBytesFollowModesLimitsAndRefusedKeys) {
  const std::wstring longText(1023, L'a');
  const TypeCase kCases[] = {
      {"max never set: nothing fits", 0, 0, false, L"", L"", "abc", L"", 0},
      {"plain letters", 64, 0, false, L"", L"", "abc", L"abc", 3},
      {"code page 1254 bytes", 64, 0, false, L"", L"", "\xFD\xF0\xDE", L"\u0131\u011f\u015e", 3},
      {"number mode keeps digits", 64, 0, true, L"", L"", "1a2", L"12", 2},
      {"number mode refuses a bar", 64, 0, true, L"", L"", "|", L"", 0},
      {"a bar is stored escaped", 64, 0, false, L"", L"", "a|", L"a||", 3},
      {"a bar needs room for the pair", 3, 0, false, L"", L"", "ab|", L"ab", 2},
      {"a refused bar stores nothing", 64, 0, false, L"|", L"", "|x", L"x", 1},
      {"control bytes and DEL refused", 64, 0, false, L"", L"", "\x01\x1f\x7f" "a", L"a", 1},
      {"refused keys", 64, 0, false, L"x", L"", "xyx", L"y", 1},
      {"max in bytes", 3, 0, false, L"", L"", "abcd", L"abc", 3},
      {"user max counts visible bytes", 20, 5, false, L"", L"", "abcdef", L"abcde", 5},
      {"colour tags do not count toward user max", 40, 5, false, L"", kRun, "defg",
       kRun + L"de", 17},
      {"tags count toward max", 17, 0, false, L"", kRun, "defg", kRun + L"de", 17},
      {"user max equal to max: only max applies", 17, 17, false, L"", kRun, "defg", kRun + L"de", 17},
      {"1024 characters at most", 4096, 0, false, L"", longText, "bc", longText + L"b", 1024},
  };
  for (const TypeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Loading is not held to the max: the row with 1023 letters is loaded while the limit of 17
    // from the row before it is still set. The row's own limits therefore come after Load and
    // govern the typing alone.
    Load(c.before);
    ime.SetMax(c.max);
    ime.SetUserMax(c.userMax);
    if (c.numberMode) ime.SetNumberMode();
    for (wchar_t k : c.exceptKeys) ime.AddExceptKey(k);

    Type(c.typed);
    EXPECT_EQ(CPythonIME::Text(), c.after);
    EXPECT_EQ(CPythonIME::Cursor(), c.cursor);
    // Every byte that reaches the buffer is announced, taken or not.
    EXPECT_EQ(ime.calls, std::vector<std::string>(c.typed.size(), "OnUpdate"));

    // Number mode and refused keys stay on until they are switched off. Left in place, the number
    // mode of one row would refuse the letters of the next.
    ime.SetStringMode();
    ime.ClearExceptKey();
    ime.SetUserMax(0);
  }
}

// The cursor moves on behind each letter, from 1 to 3 here, so b and c land in the order typed.
TEST_F(IMETest, TypingInsertsAtTheCursor) {
  Load(L"ad", 1);
  Type("bc");
  EXPECT_EQ(CPythonIME::Text(), L"abcd");
  EXPECT_EQ(CPythonIME::Cursor(), 3);
}

// ---- What reaches the sink --------------------------------------------------------------------

struct SinkCase {
  const char* name;
  bool capturing;
  unsigned byte;
  std::vector<std::string> calls;
  std::wstring after;  // from "ab"
};

// Return is passed on whether or not input is captured, while escape and tab need capture. Those
// three never reach the buffer, so no OnUpdate follows them. Byte 10 does reach it, and is
// announced although it is refused.
TEST_F(IMETest, ControlBytesGoToTheSinkFirst) {
  const SinkCase kCases[] = {
      {"return while capturing", true, 13, {"OnReturn"}, L"ab"},
      {"return while not capturing", false, 13, {"OnReturn"}, L"ab"},
      {"escape while capturing", true, 27, {"OnEscape"}, L"ab"},
      {"escape while not capturing", false, 27, {}, L"ab"},
      {"tab while capturing", true, 9, {"OnTab"}, L"ab"},
      {"tab while not capturing", false, 9, {}, L"ab"},
      {"a letter while not capturing", false, 'c', {}, L"ab"},
      {"backspace while not capturing", false, 8, {}, L"ab"},
      {"backspace while capturing", true, 8, {"OnUpdate"}, L"a"},
      {"another control byte is refused", true, 10, {"OnUpdate"}, L"ab"},
  };
  for (const SinkCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Load(L"ab");
    if (!c.capturing) ime.DisableCaptureInput();
    EXPECT_EQ(ime.WMChar(nullptr, kWmChar, c.byte, 1), 0);
    EXPECT_EQ(ime.calls, c.calls);
    EXPECT_EQ(CPythonIME::Text(), c.after);
    // Capture is switched back on for the next row, since a row that wants it on does not ask for
    // it.
    ime.EnableCaptureInput();
  }
}

TEST_F(IMETest, NoSinkStillTypes) {
  // The sink pointer is static, so it is put back before the test ends; later tests would
  // otherwise run without a sink. The carriage return is typed because it would call the sink
  // directly, not by way of a text change.
  IIMEEventSink* sink = CIME::ms_pEvent;
  CIME::ms_pEvent = nullptr;
  Type("a\r");
  CIME::ms_pEvent = sink;
  EXPECT_EQ(CPythonIME::Text(), L"a");
  EXPECT_TRUE(ime.calls.empty());
}

TEST_F(IMETest, CaptureShowsAndHidesTheKeyboard) {
  // SetUp has already switched capture on, so it is switched off first to make the next enable a
  // real change. The record is cleared after that, leaving one \"1\" for showing and one \"0\" for
  // hiding.
  ime.DisableCaptureInput();
  UpcallFakes::Clear();
  ime.EnableCaptureInput();
  EXPECT_TRUE(CPythonIME::Capturing());
  ime.DisableCaptureInput();
  EXPECT_FALSE(CPythonIME::Capturing());
  std::vector<std::string> shown;
  for (const auto& call : UpcallFakes::Calls("IOSBridge_ShowKeyboard")) shown.push_back(call.args);
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "0"}));
}

// ---- Backspace and the cursor over colour tags ----------------------------------------------

struct EditCase {
  const char* name;
  std::wstring before;
  int cursor;  // index into the text
  std::wstring after;
  int cursorAfter;
};

// With x before the run the cursor stands at 16, and one backspace takes all 15 elements, leaving
// it at 1. Where there is nothing to remove, the sink still gets its OnUpdate.
TEST_F(IMETest, BackspaceRemovesWholeTagsBeforeTheCursor) {
  const EditCase kCases[] = {
      {"a letter", L"abc", 3, L"ab", 2},
      {"in the middle", L"abc", 2, L"ac", 1},
      {"an escaped bar goes as a pair", L"a||", 3, L"a", 1},
      {"the whole colour run before the cursor", L"x" + kRun, 16, L"x", 1},
      {"the run goes, the text after it stays", L"x" + kRun + L"y", 16, L"xy", 1},
      {"empty text", L"", 0, L"", 0},
      {"at the start nothing is removed", L"abc", 0, L"abc", 0},
  };
  for (const EditCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Load(c.before, c.cursor);
    // Load may stop short of the index asked for when tags are in the way, so the starting point
    // is confirmed before the key is sent.
    ASSERT_EQ(CPythonIME::Cursor(), c.cursor);
    ime.WMChar(nullptr, kWmChar, 8, 0x000E0001);
    EXPECT_EQ(CPythonIME::Text(), c.after);
    EXPECT_EQ(CPythonIME::Cursor(), c.cursorAfter);
    EXPECT_EQ(ime.calls, std::vector<std::string>{"OnUpdate"});
  }
}

TEST_F(IMETest, CursorStepsOverColourRunsAsOneUnit) {
  const std::wstring text = L"x" + kRun + L"y";  // x at 0, run at 1..15, y at 16, end 17
  Load(text);

  struct Step {
    int from;
    int inc;
    int dec;
    // What GetCurPos answers: the visible letters before the cursor. At index 16 these are x, a, b
    // and c, so 4; the tags around them are not counted.
    int visible;
  };
  const Step kSteps[] = {
      {0, 1, 0, 0},     // before x
      {1, 16, 0, 1},    // before the run: right jumps over it
      {16, 17, 1, 4},   // after the run: left jumps before it
      {17, 17, 16, 5},  // the end
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.from);
    Load(text, s.from);
    ASSERT_EQ(CPythonIME::Cursor(), s.from);
    EXPECT_EQ(ime.GetCurPos(), s.visible);
    ime.IncCurPos();
    EXPECT_EQ(CPythonIME::Cursor(), s.inc);
    // The step to the right has moved the cursor, so the text is loaded again to start the step to
    // the left from the same place.
    Load(text, s.from);
    ime.DecCurPos();
    EXPECT_EQ(CPythonIME::Cursor(), s.dec);
  }
  EXPECT_TRUE(ime.calls.empty()) << "moving the cursor does not notify";

  // Deleting works to the right of the cursor and takes the whole run as one unit, so the cursor
  // stays at 1 and y moves up behind x.
  Load(text, 1);
  ime.DelCurPos();
  EXPECT_EQ(CPythonIME::Text(), L"xy");
  EXPECT_EQ(CPythonIME::Cursor(), 1);
  Load(L"ab", 2);
  ime.DelCurPos();
  EXPECT_EQ(CPythonIME::Text(), L"ab") << "nothing to delete at the end";
}

TEST_F(IMETest, SetCurPosMapsVisiblePositions) {
  const std::wstring text = L"x" + kRun + L"y";
  Load(text, 0);
  // There are five visible letters: x, a, b, c and y. Positions 2 and 3 would fall between the
  // letters of the run, so they drop back to its start at 1, while 4 is just behind the run at 16.
  const std::pair<int, int> kCases[] = {
      {0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 16},  // inside the run: its colour tag
      {5, 17}, {99, 17}, {-1, 17},              // at or past the visible length, or negative: the end
  };
  for (auto [visible, index] : kCases) {
    SCOPED_TRACE(visible);
    ime.SetCurPos(visible);
    EXPECT_EQ(CPythonIME::Cursor(), index);
  }
}

// ---- SetText and GetText ---------------------------------------------------------------------

struct SetTextCase {
  const char* name;
  std::string bytes;
  std::wstring text;
};

TEST_F(IMETest, SetTextConvertsAroundTheCodePageToken) {
  const SetTextCase kCases[] = {
      {"input code page", "ab\xFD", L"ab\u0131"},
      {"token for 949", "ab\xFD@0949\xFD", L"ab\u0131\u00FD"},
      {"token for UTF-8", "abc@9999\xC4\x9F", L"abc\u011F"},
      {"only the first token switches", "a@1252b@9999c", L"ab@9999c"},
      {"a token that ends the text is text", "abc@1254", L"abc@1254"},
      {"empty", "", L""},
  };
  for (const SetTextCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The returned count is in stored characters without the token: the ten bytes of the UTF-8
    // row, three letters, five for the token and two for one character, come back as 4.
    EXPECT_EQ(ime.SetText(c.bytes.data(), static_cast<int>(c.bytes.size())), static_cast<int>(c.text.size()));
    EXPECT_EQ(CPythonIME::Text(), c.text);
  }
  EXPECT_TRUE(ime.calls.empty()) << "SetText does not notify";
}

// A cursor beyond the new text is pulled back to its end, from 5 to 3; one that still fits stays
// where it was.
TEST_F(IMETest, SetTextKeepsTheCursorWithinTheText) {
  Load(L"abcdef", 5);
  ime.SetText("xyz", 3);
  EXPECT_EQ(CPythonIME::Cursor(), 3);
  Load(L"abcdef", 1);
  ime.SetText("xyz", 3);
  EXPECT_EQ(CPythonIME::Cursor(), 1);
  EXPECT_EQ(ime.GetCompLen(), 0);
}

// The tail after a token gets only the room the head left; a tail that does not fit is dropped as a
// whole and nothing is written past the buffer.
TEST_F(IMETest, SetTextTailIsBoundedByTheRoomLeft) {
  struct Case {
    const char* name;
    int head;
    std::string token;
    std::string tail;
    int length;
  };
  // Ten characters in twenty bytes. The row with a head of 1014 fits because room is counted in
  // converted characters: 1014 + 10 is exactly 1024, while the bytes would have overrun it.
  std::string utf8Tail;
  for (int i = 0; i < 10; ++i) utf8Tail += "\xC4\x9F";
  // A tail that is too long is not shortened: 1000 + 100 passes 1024, so just the 1000 letters of
  // the head remain. The head is treated the same way on its own, so with 1025 letters it is
  // dropped and the single b of the tail is the whole text.
  const Case kCases[] = {
      {"tail fits exactly", 1000, "@1252", std::string(24, 'b'), 1024},
      {"tail too long", 1000, "@1252", std::string(100, 'b'), 1000},
      {"no room left", 1024, "@1252", "bbbb", 1024},
      {"UTF-8 tail too long", 1020, "@9999", utf8Tail, 1020},
      {"UTF-8 tail fits", 1014, "@9999", utf8Tail, 1024},
      {"head too long is dropped whole", 1025, "@1252", "b", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string bytes = std::string(static_cast<size_t>(c.head), 'a') + c.token + c.tail;
    EXPECT_EQ(ime.SetText(bytes.data(), static_cast<int>(bytes.size())), c.length);
    const std::wstring text = CPythonIME::Text();
    ASSERT_EQ(static_cast<int>(text.size()), c.length);
    const int head = c.head <= 1024 ? c.head : 0;
    EXPECT_EQ(text.substr(0, static_cast<size_t>(head)), std::wstring(static_cast<size_t>(head), L'a'));
  }
}

TEST_F(IMETest, GetTextAppendsTheWholeTextInTheOutputCodePage) {
  // The cursor is left at 1 to show that it does not cut the result. The x already in out is kept,
  // and the three letters follow it as one byte each.
  Load(L"a\u0131\u011F", 1);
  std::string out = "x";
  EXPECT_EQ(ime.GetText(out), 4);
  EXPECT_EQ(out, "xa\xFD\xF0");
}

// ---- Paste -----------------------------------------------------------------------------------

TEST_F(IMETest, PasteStringInsertsAtTheCursorWithoutFiltering) {
  Load(L"ad", 1);
  // Typing would refuse both letters here, c for the number mode and b for the refused key as
  // well. Pasting looks at neither, and announces the two letters with a single OnUpdate.
  ime.SetNumberMode();
  ime.AddExceptKey(L'b');
  ime.PasteString("bc");
  ime.SetStringMode();
  ime.ClearExceptKey();
  EXPECT_EQ(CPythonIME::Text(), L"abcd");
  EXPECT_EQ(CPythonIME::Cursor(), 3);
  EXPECT_EQ(ime.calls, std::vector<std::string>{"OnUpdate"});

  ime.calls.clear();
  // Four characters are stored, so two more would make 6 against a limit of 5. The paste is
  // refused as a whole, not cut to one letter, and is still announced.
  ime.SetMax(5);
  ime.PasteString("xy");
  EXPECT_EQ(CPythonIME::Text(), L"abcd") << "does not fit: nothing inserted";
  EXPECT_EQ(ime.calls, std::vector<std::string>{"OnUpdate"});

  ime.SetMax(0);
  ime.calls.clear();
  Load(L"");
  ime.PasteString("a");
  EXPECT_EQ(CPythonIME::Text(), L"");
}

TEST_F(IMETest, PasteFromClipboard) {
  struct Case {
    const char* name;
    bool allowed;
    std::string clipboard;  // UTF-8 pasteboard text
    int max;
    std::wstring after;     // from "ab", cursor 1
    // Whether the sink hears of the paste, which is not the same as the text changing: the row
    // over its limit, 2 + 3 against 4, leaves the text alone but still notifies. An empty
    // pasteboard and the 1500 letters bring no call.
    bool updated;
  };
  const Case kCases[] = {
      {"not allowed", false, "xy", 64, L"ab", false},
      {"inserted at the cursor", true, "x\xC4\x9F", 64, L"ax\u011Fb", true},
      {"a character outside the code page", true, "\xE4\xB8\x80", 64, L"a?b", true},
      {"empty pasteboard", true, "", 64, L"ab", false},
      {"does not fit the limit", true, "xyz", 4, L"ab", true},
      {"more than the buffer holds", true, std::string(1500, 'x'), 4096, L"ab", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Load(L"ab", 1);
    ime.SetMax(c.max);
    ime.EnablePaste(c.allowed);
    UpcallFakes::SetClipboard(c.clipboard);
    UpcallFakes::Clear();
    // Set again after Clear, so that the row does not depend on whether Clear keeps the clipboard
    // along with the recorded calls.
    UpcallFakes::SetClipboard(c.clipboard);
    ime.PasteTextFromClipBoard();
    EXPECT_EQ(CPythonIME::Text(), c.after);
    EXPECT_EQ(ime.calls, c.updated ? std::vector<std::string>{"OnUpdate"} : std::vector<std::string>{});
    EXPECT_EQ(UpcallFakes::Calls("IOSBridge_GetClipboard").empty(), !c.allowed) << "read only when allowed";
  }
}

// ---- The input-method entry points: an input method that is never there ----------------------

TEST_F(IMETest, InputMethodEntryPointsAnswerAsAbsent) {
  // The string starts with content so that a call which emptied it or wrote to it would show, even
  // though it returned 0.
  std::string out = "keep";
  EXPECT_EQ(ime.GetReading(out), 0);
  for (DWORD i = 0; i <= 10; ++i) EXPECT_EQ(ime.GetCandidate(i, out), 0);
  EXPECT_EQ(out, "keep");
  EXPECT_EQ(ime.GetReadingError(), 0);
  EXPECT_EQ(ime.GetCandidatePageCount(), 0);
  EXPECT_EQ(ime.GetCandidateSelection(), 0);
  EXPECT_EQ(ime.GetInputMode(), 0u);
  EXPECT_EQ(ime.GetCompLen(), 0);
  EXPECT_EQ(ime.GetULBegin(), 0);
  EXPECT_EQ(ime.GetULEnd(), 0);

  // Loading clears the recorded calls, so the one OnUpdate expected below is all that the three
  // composition messages bring together.
  Load(L"ab");
  EXPECT_EQ(ime.WMStartComposition(nullptr, 0x010D, 0, 0), 1);
  EXPECT_EQ(ime.WMComposition(nullptr, 0x010F, 0, 0), 0);
  EXPECT_EQ(ime.WMEndComposition(nullptr, 0x010E, 0, 0), 0);
  EXPECT_EQ(ime.calls, std::vector<std::string>{"OnUpdate"});
  EXPECT_EQ(CPythonIME::Text(), L"ab");
}

TEST_F(IMETest, NotifyMessages) {
  struct Case {
    const char* name;
    bool capturing;
    bool useDefault;
    WPARAM code;
    std::vector<std::string> calls;
  };
  // The order in the second row matters: the sink hears that the list closed before the general
  // OnUpdate.
  const Case kCases[] = {
      {"not capturing", false, false, IMN_CLOSECANDIDATE, {}},
      {"candidate list closed", true, false, IMN_CLOSECANDIDATE, {"OnCloseCandidateList", "OnUpdate"}},
      {"another code", true, false, 1, {"OnUpdate"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ime.calls.clear();
    if (!c.capturing) ime.DisableCaptureInput();
    EXPECT_EQ(ime.WMNotify(nullptr, 0x0282, c.code, 0), 0);
    EXPECT_EQ(ime.calls, c.calls);
    ime.EnableCaptureInput();
  }

  // With the default input method the close notification goes to DefWindowProcA instead.
  CPythonIME other;
  // The loop above ends with capture switched on, so the silence expected here comes from the
  // default input method and not from input being off.
  other.UseDefaultIME();
  other.calls.clear();
  EXPECT_EQ(other.WMNotify(nullptr, 0x0282, IMN_CLOSECANDIDATE, 0), 0);
  EXPECT_TRUE(other.calls.empty());
}

// The locale check does its work once per process (the keyboard layout never changes on the
// device), so everything that depends on its first run happens in a fresh child. No test of this
// binary runs it in the test process itself.
TEST(IMEInitializeTest, FirstInitializeReadsTheTurkishLocale) {
  // Each check returns a number of its own, from 10 to 20, so the exit code the parent sees tells
  // which one failed; 0 means that all of them held.
  nerim::test::ChildResult child = nerim::test::RunInChild([] {
    CPythonIME ime;
    ime.SetText("abc", 3);
    ime.SetCurPos(-1);
    if (CPythonIME::Text() != L"abc" || ime.GetCodePage() != CP_ACP) return 10;
    if (!ime.Initialize(reinterpret_cast<HWND>(0x10))) return 11;
    // The code page became known: the text of the old one is emptied.
    if (!CPythonIME::Text().empty() || CPythonIME::Cursor() != 0) return 12;
    if (CPythonIME::InputCodePage() != 1254 || ime.GetCodePage() != 1254) return 13;
    if (std::string(CPythonIME::KeyboardLayout()) != "0000041F") return 14;
    if (CPythonIME::Indicator() != L"Tr") return 15;
    if (!CPythonIME::InputMethodDisabled()) return 16;

    // Later checks see the same layout and leave the text alone.
    ime.SetText("xy", 2);
    ime.Initialize(nullptr);
    if (CPythonIME::Text() != L"xy") return 17;
    ime.calls.clear();
    // The language message is announced to the sink even though the code page stays the same, and
    // unlike the first Initialize it does not empty the text.
    ime.WMInputLanguage(nullptr, 0x0051, 0, 0);
    if (CPythonIME::Text() != L"xy" || ime.calls != std::vector<std::string>{"OnChangeCodePage"}) return 18;
    // Notifications are ignored while input is not captured, so without this the two codes below
    // would bring no OnUpdate.
    ime.EnableCaptureInput();
    for (WPARAM code : {IMN_SETCONVERSIONMODE, IMN_SETOPENSTATUS}) {
      ime.calls.clear();
      ime.WMNotify(nullptr, 0x0282, code, 0);
      if (CPythonIME::Text() != L"xy" || ime.calls != std::vector<std::string>{"OnUpdate"}) return 19;
    }
    // Typing now converts with the code page read from the locale.
    ime.SetMax(64);
    // The first Initialize left the cursor at 0 and SetText does not move it, so without this step
    // the letter would be inserted before \"xy\".
    ime.SetCurPos(-1);
    ime.WMChar(nullptr, kWmChar, 0xFD, 1);
    if (CPythonIME::Text() != L"xy\u0131") return 20;
    ime.EnableIME(true);
    ime.Uninitialize();
    return 0;
  });
  // A child killed by a signal has no exit code to judge, so this is asserted first and reports
  // the signal.
  ASSERT_TRUE(child.exited) << "signal " << child.signal;
  EXPECT_EQ(child.exitCode, 0);
}

}  // namespace
