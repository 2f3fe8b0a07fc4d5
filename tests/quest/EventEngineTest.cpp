// The quest dialogue engine as tables: registration and slots, cinematic files and their paths, the
// bounds of texts and open sets, the frame's timing, lines and their places, the commands' effects on
// the set, the left-time format, and operations on slots that hold no set.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CameraManager.h"
#include "DefaultFont.h"
#include "GraphicText.h"
#include "QuestScripts.h"
#include "QuestWorld.h"
#include "Util.h"
#include "writers/QuestScriptWriters.h"

namespace nerim::test::quest {
namespace {

using Texts = std::vector<std::string>;

// Helpers for driving one dialogue of the shared engine by slot index. RunAll skips the typing
// clock entirely, so tests of layout and commands use it; Frame keeps the clock, so timing tests
// register the text themselves and then step frame by frame.
class EventEngineTest : public QuestTest {
 protected:
  // Registers a text and runs it at once to its first stop.
  int RunAll(const std::string& text) {
    // The index is checked with a non-fatal expectation, so a refused text is reported with its
    // wording and the test runs on with -1.
    const int index = events().RegisterEventSetFromString(text);
    EXPECT_NE(index, -1) << text;
    events().AllProcessEventSet(index);
    return index;
  }
  // A frame: the clock's step and the set's update at the origin.
  void Frame(int index, uint32_t ms = 17) {
    // The clock has to move before the update, because the update types by the time that has
    // passed since the last one. The default of 17 ms is about one frame at 60 frames a second.
    Step(ms);
    events().UpdateEventSet(index, 0, 0);
  }
  // Dereferences without a check: the slot must hold a set, since GetEventSet gives null for a
  // cleared one.
  CPythonEventManager::SEventSet& Set(int index) { return *events().GetEventSet(index); }
};

// Slot numbers are handles that scripts keep, so clearing slot 1 must not shift slot 2. With 0 to
// 2 taken and 1 cleared, the next text gets 1, and the one after it gets 3 because no gap is left.
TEST_F(EventEngineTest, SetsTakeTheLowestEmptySlotAndARefusedTextLeavesNone) {
  EXPECT_EQ(events().RegisterEventSetFromString("one"), 0);
  EXPECT_EQ(events().RegisterEventSetFromString("two"), 1);
  EXPECT_EQ(events().RegisterEventSetFromString("three"), 2);
  events().ClearEventSeti(1);
  EXPECT_EQ(events().GetEventSet(1), nullptr);
  EXPECT_EQ(events().RegisterEventSetFromString("four"), 1) << "the lowest empty slot";
  EXPECT_EQ(events().RegisterEventSetFromString("five"), 3) << "appended";

  // Both pools are measured before the refusals, so a set or line that a failed registration took
  // and did not return shows up as a lower count.
  const size_t freeSets = events().GetFreeEventSetCount();
  const size_t freeLines = events().GetFreeTextLineCount();
  // An empty text, a command with no closing bracket, and one cut off in the middle of its
  // arguments after some letters. The last shows that a valid beginning does not save the text.
  for (const char* refused : {"", "[ENTER", "ab[COLOR r;1"}) {
    SCOPED_TRACE(refused);
    // gtest holds one stderr capture at a time, so each CaptureStderr needs its GetCapturedStderr
    // before the next pass, even where the log itself is not looked at.
    testing::internal::CaptureStderr();
    EXPECT_EQ(events().RegisterEventSetFromString(refused), -1);
    testing::internal::GetCapturedStderr();
    // Still the four slots from above: a refused text neither takes a slot nor appends an empty
    // one.
    EXPECT_EQ(events().GetSlotCount(), 4u);
    EXPECT_EQ(events().GetFreeEventSetCount(), freeSets) << "the set went back to the pool";
    EXPECT_EQ(events().GetFreeTextLineCount(), freeLines);
  }
}

TEST_F(EventEngineTest, ACinemaFirstRegistersThePackFileAndNothingLeavesThePacks) {
  // From the archive by name, and through a server text that starts with RUN_CINEMA in either form.
  for (const std::string& text : {std::string("@file"), QuestCommand("RUN_CINEMA", {{"value", kCinemaFile}}),
                                  QuestCommand("/RUN_CINEMA", {{"value", kCinemaFile}}) + "ignored"}) {
    SCOPED_TRACE(text);
    // "@file" is a marker for this loop and is never parsed as a script; it selects registration
    // by file name, while the other two entries go through the server text.
    const int index =
        text == "@file" ? events().RegisterEventSet(kCinemaFile) : events().RegisterEventSetFromString(text);
    ASSERT_NE(index, -1);
    events().AllProcessEventSet(index);
    EXPECT_EQ(Lines(index), (Texts{"Scene"})) << "the file's text, not the server's";
    EXPECT_FALSE(windows_->IsInputBlocked()) << "the scene's lock and its end ran";
    // Clearing the slot in each pass also returns the set, so the free count taken after the loop
    // is that of an engine with nothing open.
    events().ClearEventSeti(index);
  }
  const size_t freeSets = events().GetFreeEventSetCount();
  struct Case {
    const char* path;
    bool refused;
  };
  const Case kCases[] = {
      {"cinema/missing.txt", false},
      {"../x", true},
      {"cinema/../../etc/passwd", true},
      {"/etc/passwd", true},
      {"\\windows\\x", true},
      {"cinema\\..\\x", true},
      {"d:/tolv work/missing.txt", false},
      {"c:cinema/missing.txt", false},
      // The file layer drops a drive and one separator: what is left must not start at the root.
      {"c://etc/hostname", true},
      {"c:\\\\etc\\hostname", true},
      {"C:/\\etc/hostname", true},
      {"c:/../etc/hostname", true},
      {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    testing::internal::CaptureStderr();
    // The trailing "text" would make a valid dialogue by itself. Getting -1 shows that a failed
    // cinematic is not replaced by the rest of the server's text.
    EXPECT_EQ(events().RegisterEventSetFromString(QuestCommand("RUN_CINEMA", {{"value", c.path}}) + "text"),
              -1);
    const std::string log = testing::internal::GetCapturedStderr();
    // Compares the presence of the message with the flag in both directions, so a missing file
    // that is reported as a refused path fails as well.
    EXPECT_EQ(log.find("RUN_CINEMA refused") != std::string::npos, c.refused) << log;
    EXPECT_EQ(events().GetFreeEventSetCount(), freeSets) << "the text's own set is gone";
  }
  // Anywhere else it does nothing.
  const int index = RunAll("a" + QuestCommand("RUN_CINEMA", {{"value", kCinemaFile}}) + "b");
  EXPECT_EQ(Lines(index), (Texts{"ab"}));
}

// Three separate bounds are tested: the bytes of one text, the bytes of the open sets together,
// and the number of open sets. Each is first reached and then passed by one, and clearing a set
// must make room again.
TEST_F(EventEngineTest, TextsCinematicFilesAndOpenDialoguesAreBounded) {
  constexpr size_t kMaxText = CPythonEventManager::MAX_SCRIPT_BYTES;
  // A loose cinematic file a byte longer than a set takes, beside the packs.
  std::filesystem::create_directories("cinema");
  // Written under the working directory by the same relative path that the engine is given below,
  // so that it is found as a loose file.
  std::ofstream("cinema/long.txt", std::ios::binary) << std::string(kMaxText + 1, 'a');
  const std::string tooLong(kMaxText + 1, 'a');
  struct Case {
    const char* name;
    std::function<int()> registers;
  };
  const Case kRefused[] = {
      {"the file", [&] { return events().RegisterEventSet("cinema/long.txt"); }},
      {"the file through a server text",
       [&] {
         return events().RegisterEventSetFromString(
             QuestCommand("RUN_CINEMA", {{"value", "cinema/long.txt"}}));
       }},
      {"a server text", [&] { return events().RegisterEventSetFromString(tooLong); }},
      // Each over a set's cap on its own: refused one after another, none left open (the bounds on the
      // open sets and their bytes are reached below).
      {"a hundred texts, each over a set's cap",
       [&] {
         int last = -1;
         // Starting from -1 and keeping the maximum means a single accepted text among the hundred
         // leaves an index of 0 or more, which fails the check for -1.
         for (int i = 0; i < 100; ++i)
           last = std::max(last, events().RegisterEventSetFromString(std::string(65536, 'a')));
         return last;
       }},
  };
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.registers(), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
    // Free sets equal to all the pool's sets means none is in use. This holds because nothing has
    // been opened yet in this test.
    EXPECT_EQ(events().GetFreeEventSetCount(), events().GetEventSetSlotCount()) << "no set left behind";
    EXPECT_EQ(events().GetSlotCount(), 0u);
  }

  // Texts of the most a set takes, while the open sets' bytes allow.
  const size_t fit = CPythonEventManager::MAX_LIVE_SCRIPT_BYTES / kMaxText;
  // The texts fill the byte bound exactly. The single letter refused afterwards relies on
  // MAX_LIVE_SCRIPT_BYTES being a multiple of kMaxText; with a remainder, one more letter would
  // still fit.
  for (size_t i = 0; i < fit; ++i)
    ASSERT_EQ(events().RegisterEventSetFromString(std::string(kMaxText, 'a')), int(i));
  testing::internal::CaptureStderr();
  EXPECT_EQ(events().RegisterEventSetFromString("a"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
  // Clearing one full-sized set frees its bytes as well as its slot, which is why the next text is
  // both accepted and given index 1.
  events().ClearEventSeti(1);
  EXPECT_EQ(events().RegisterEventSetFromString("a"), 1) << "a cleared set's bytes are free again";
  // Empties the engine so that the next loop counts from slot 0 and meets the bound on the number
  // of sets, not the one on bytes.
  events().Destroy();

  // Small texts, while the open sets' number allows.
  for (size_t i = 0; i < CPythonEventManager::MAX_EVENT_SETS; ++i)
    ASSERT_EQ(events().RegisterEventSetFromString("a"), int(i));
  testing::internal::CaptureStderr();
  EXPECT_EQ(events().RegisterEventSetFromString("a"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
  // One cleared set brings the number back below the bound, and the new text reuses exactly that
  // slot.
  events().ClearEventSeti(3);
  EXPECT_EQ(events().RegisterEventSetFromString("a"), 3);
}

// Typing is paid for in milliseconds: the elapsed time is taken off lLastDelay, each letter adds
// the set's delay, and typing goes on in the same frame until the countdown is above zero. These
// numbers pin that arithmetic for 17 ms frames, so a change to the frame step or the default delay
// changes them.
TEST_F(EventEngineTest, LettersTypeSixAFrameAndASleepOfASecondRunsOutAfterTwentyNineFrames) {
  const int letters = events().RegisterEventSetFromString("abcdefghij");
  Frame(letters);
  EXPECT_EQ(Lines(letters), (Texts{"abcdef"}));
  // Six letters at the default 3 ms cost 18 against a step of 17, so 1 ms is left over and the
  // seventh letter waits for the next frame.
  EXPECT_EQ(Set(letters).lLastDelay, 1) << "the elapsed time is taken off twice on the first pass";
  Frame(letters);
  EXPECT_EQ(Lines(letters), (Texts{"abcdefghij"}));
  EXPECT_TRUE(events().IsWait(letters)) << "the script is exhausted";

  const int sleep = events().RegisterEventSetFromString(QuestCommand("SLEEP", {{"value", "1000"}}) + "x");
  // Taken off once a frame, 1000 ms would last about 59 frames of 17 ms. Taken off twice, 34 ms go
  // each frame, so the line is still empty after frame 29 and the letter comes in frame 30.
  for (int frame = 1; frame <= 29; ++frame) {
    Frame(sleep);
    ASSERT_EQ(Lines(sleep), (Texts{""})) << "frame " << frame;
  }
  Frame(sleep);
  EXPECT_EQ(Lines(sleep), (Texts{"x"}));

  // A command that sets no countdown ends the frame's loop.
  const int colour = events().RegisterEventSetFromString(QuestCommand("COLOR", {{"r", "1"}}) + "abc");
  Frame(colour);
  EXPECT_EQ(Lines(colour), (Texts{""}));
  Frame(colour);
  EXPECT_EQ(Lines(colour), (Texts{"abc"}));
}

// Three ways to hold a dialogue, each with its own release: WAIT is lifted by Skip, a running
// countdown is cut short by Skip, and a fade is lifted by EndEventProcess when the fade is over.
TEST_F(EventEngineTest, WaitLocksSkipResumesAndAFadeHoldsTheClock) {
  const int index = RunAll("ab" + QuestCommand("ENTER") + "cd" + QuestCommand("WAIT") + "ef");
  EXPECT_TRUE(events().IsWait(index));
  // The local y returns to 0 although two lines are on display. Text typed after the wait still
  // continues the current line, so "ef" joins "cd" below instead of starting a line of its own.
  EXPECT_EQ(Set(index).iyLocal, 0) << "the next line goes to the top";
  EXPECT_EQ(Lines(index), (Texts{"ab", "cd"}));
  events().Skip(index);
  EXPECT_FALSE(events().IsWait(index));
  // On a waiting set Skip leaves the countdown at 0, while on a running one it sets -1000, as
  // checked below.
  EXPECT_EQ(Set(index).lLastDelay, 0);
  Frame(index);
  EXPECT_EQ(Lines(index), (Texts{"ab", "cdef"}));

  // Skip on a running set: -1000, clamped by the next update, which types as usual.
  const int running = events().RegisterEventSetFromString("abcdefghijkl");
  Frame(running);
  events().Skip(running);
  EXPECT_EQ(Set(running).lLastDelay, -1000);
  Frame(running);
  EXPECT_EQ(Lines(running), (Texts{"abcdefghijkl"}));

  const int fade = events().RegisterEventSetFromString(QuestCommand("FADE_OUT", {{"speed", "0.5"}}) + "abc");
  Frame(fade);
  // Five more frames, 85 ms in all, would type the three letters many times over if the lock did
  // not stop them.
  for (int frame = 0; frame < 5; ++frame) Frame(fade);
  EXPECT_EQ(Lines(fade), (Texts{""})) << "the fade lock holds the clock";
  // Stands in for the end of the fade: without this call the set would stay locked however many
  // frames pass.
  events().EndEventProcess(fade);
  Frame(fade);
  EXPECT_EQ(Lines(fade), (Texts{"abc"}));
}

// The count is compared after a letter or a whole name has been added, so a name is never split
// but may overrun: 26 letters and "Kilic" make 31 bytes on one line, and the break comes only
// before the "b". "Kurt" ends at exactly 30.
TEST_F(EventEngineTest, LinesBreakAtTheRestrictedCountWithDoubleByteCharactersCountingTwo) {
  SetDefaultCodePage(949);
  const std::string pair = "\xB0\xA1";  // one EUC-KR character
  struct Case {
    const char* name;
    std::string text;
    Texts lines;
  };
  const Case kCases[] = {
      {"30 single letters", std::string(30, 'a') + "b", {std::string(30, 'a'), "b"}},
      {"28 letters and a pair reach 30",
       std::string(28, 'a') + pair + "b",
       {std::string(28, 'a') + pair, "b"}},
      // The parser of this platform steps byte by byte, so a pair is two letters of one byte each and
      // the line breaks between them.
      {"29 letters and a pair's first byte make 30",
       std::string(29, 'a') + pair + "b",
       {std::string(29, 'a') + pair.substr(0, 1), pair.substr(1) + "b"}},
      {"the item's name counts its bytes",
       std::string(26, 'a') + QuestCommand("ITEM", {{"value", std::to_string(kSwordVnum)}}) + "b",
       {std::string(26, 'a') + "Kilic", "b"}},
      {"the monster's name too",
       std::string(26, 'a') + QuestCommand("MOB", {{"value", std::to_string(kWolfVnum)}}) + "b",
       {std::string(26, 'a') + "Kurt", "b"}},
      {"an unknown item types nothing", "a" + QuestCommand("ITEM", {{"value", "999"}}) + "b", {"ab"}},
      {"ENTER and its closing form break",
       "a" + QuestCommand("ENTER") + "b" + QuestCommand("/ENTER") + "c",
       {"a", "b", "c"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int index = RunAll(c.text);
    EXPECT_EQ(Lines(index), c.lines);
    events().ClearEventSeti(index);
  }
  // The count belongs to the set and must be changed before the text is processed, which is why
  // this case does not use RunAll.
  const int restricted = events().RegisterEventSetFromString("abcdef");
  events().SetRestrictedCount(restricted, 4);
  events().AllProcessEventSet(restricted);
  EXPECT_EQ(Lines(restricted), (Texts{"abcd", "ef"}));
}

// Each closing form must bring back the default, white for colours and 3 ms for the delay, and not
// merely the value before it.
TEST_F(EventEngineTest, ColoursAndDelaysWithTheirClosingForms) {
  const int index =
      RunAll(QuestCommand("COLOR", {{"r", "0"}, {"g", "1"}, {"b", "0"}}) + "a" + QuestCommand("ENTER") +
             QuestCommand("/COLOR") + "b" + QuestCommand("ENTER") +
             QuestCommand("COLOR256", {{"r", "255"}, {"g", "0"}, {"b", "255"}}) + "c" +
             QuestCommand("ENTER") + QuestCommand("/COLOR256") + "d" + QuestCommand("ENTER") +
             QuestCommand("ITEM", {{"value", std::to_string(kSwordVnum)}}) + QuestCommand("ENTER") +
             QuestCommand("MOB", {{"value", std::to_string(kWolfVnum)}}));
  // Finished lines sit in the list, but the last one, with the monster's name, has no ENTER after
  // it and is still the current line, so its colour is added separately. It is white again
  // although the item's red was never closed.
  std::vector<DWORD> colours;
  for (const CPythonEventManager::STextLine& line : Set(index).ScriptTextLineList)
    colours.push_back(line.pInstance->GetColor());
  colours.push_back(Set(index).pCurrentTextLine->GetColor());
  EXPECT_EQ(colours,
            (std::vector<DWORD>{0xFF00FF00, 0xFFFFFFFF, 0xFFFF00FF, 0xFFFFFFFF, 0xFFFF3333, 0xFFFFFFFF}))
      << "items red; monsters keep the line's colour";

  EXPECT_EQ(Set(RunAll(QuestCommand("DELAY", {{"value", "50"}}))).lDelay, 50);
  EXPECT_EQ(Set(RunAll(QuestCommand("DELAY", {{"value", "50"}}) + QuestCommand("/DELAY"))).lDelay, 3);
  const int typed = RunAll(QuestCommand("DELAY", {{"value", "50"}}) + "a");
  // After the single letter, the countdown holds the script's 50 instead of the default 3.
  EXPECT_EQ(Set(typed).lLastDelay, 50) << "each letter waits the delay";
}

// Places are stored relative to the set, and the position given to UpdateEventSet is added on
// update. Code page 1256 is right-to-left, so the same calls are run under 1252 and 1256 and
// compared with mirrored places.
TEST_F(EventEngineTest, LinePlacesCentredRightToLeftAndInline) {
  const auto finishedX = [this](int index) {
    std::vector<int> xs;
    for (const CPythonEventManager::STextLine& line : Set(index).ScriptTextLineList)
      xs.push_back(line.ixLocal);
    return xs;
  };
  for (UINT codePage : {1252u, 1256u}) {
    SCOPED_TRACE(codePage);
    SetDefaultCodePage(codePage);
    const int index = events().RegisterEventSetFromString("x");
    events().SetEventSetWidth(index, 300);
    events().InsertText(index, "centred");
    events().InsertText(index, "inline", 40);
    events().AllProcessEventSet(index);
    events().InsertText(index, "", 0);  // breaks the typed line off, centred
    // The inline place depends on the text's width in the default font, so the test measures the
    // same word itself instead of fixing a number that would change with the font.
    int width = 0, height = 0;
    CGraphicTextInstance measure;
    measure.SetTextPointer(static_cast<CGraphicText*>(DefaultFont_GetResource()));
    measure.SetValue("inline");
    measure.Update();
    measure.GetTextSize(&width, &height);
    ASSERT_GT(width, 0);
    // The two results mirror each other in the width of 300. For a measured width of 30,
    // left-to-right gives 40 - 15 - 20 = 5 and right-to-left gives 300 - 40 + 15 + 20 = 295. The
    // division is an integer one, so an odd width is rounded down in both.
    const int inlineX = codePage == 1256 ? 300 - 40 + width / 2 + 20 : 40 - width / 2 - 20;
    EXPECT_EQ(finishedX(index), (std::vector<int>{150, inlineX, 150}));
    std::vector<int> ys;
    for (const CPythonEventManager::STextLine& line : Set(index).ScriptTextLineList)
      ys.push_back(line.iyLocal);
    EXPECT_EQ(ys, (std::vector<int>{0, 16, 32}));
    // A typed line broken by ENTER: at the left edge, or the right one under 1256.
    const int typed = RunAll("abc" + QuestCommand("ENTER"));
    // The width arrives after ENTER has finished the line, and the stored x is 0 under both code
    // pages. The right edge comes in only at the update: 10 + 300 = 310 under 1256, against 10
    // under 1252.
    events().SetEventSetWidth(typed, 300);
    EXPECT_EQ(finishedX(typed), (std::vector<int>{0}));
    events().UpdateEventSet(typed, 10, 20);
    EXPECT_EQ(Set(typed).pCurrentTextLine->GetPosition().x, codePage == 1256 ? 310.0f : 10.0f);
    // The given y of 20 plus one finished line of 16.
    EXPECT_EQ(Set(typed).pCurrentTextLine->GetPosition().y, 36.0f);
  }
}

TEST_F(EventEngineTest, LineCountsVisibleLinesAndClearingGiveEveryInstanceBack) {
  const int index = RunAll("a" + QuestCommand("ENTER") + "b" + QuestCommand("ENTER") + "c" +
                           QuestCommand("ENTER") + QuestCommand("NEXT"));
  // Only finished lines count here: the empty line begun by the third ENTER is left out, and so is
  // the button.
  EXPECT_EQ(events().GetProcessedLineCount(index), 3);
  events().RenderEventSet(index);
  EXPECT_EQ(events().GetLineCount(index), 5) << "three lines and a button's two";
  EXPECT_GT(events().GetLineHeight(index), 0);
  EXPECT_EQ(events().GetEventSetLocalYPosition(index), 48 + 21) << "three lines and a button";

  // Only three lines are finished, so 4 is out of range and the earlier start line stays instead
  // of being cut down to the last one.
  events().SetVisibleStartLine(index, 4);
  EXPECT_EQ(events().GetVisibleStartLine(index), 0) << "beyond the finished lines";
  events().SetVisibleStartLine(index, -1);
  EXPECT_EQ(events().GetVisibleStartLine(index), 0) << "unsigned: -1 is beyond";
  events().SetVisibleStartLine(index, 1);
  events().SetVisibleLineCount(index, 1);
  events().UpdateEventSet(index, 0, 100);
  std::vector<float> ys;
  for (const CPythonEventManager::STextLine& line : Set(index).ScriptTextLineList)
    ys.push_back(line.pInstance->GetPosition().y);
  EXPECT_EQ(ys, (std::vector<float>{100.0f, 100.0f, 132.0f})) << "the visible line moves to the top";
  // Down from 69: the height now covers just the one visible line.
  EXPECT_EQ(events().GetEventSetLocalYPosition(index), 16);

  const int cleared = events().RegisterEventSetFromString(
      "a" + QuestCommand("ENTER") + "b" + QuestCommand("ENTER") + "c" + QuestCommand("CLEAR") + "d");
  // Taken after registering, when the set already holds its current line. Processing borrows more
  // lines for the two ENTERs, and CLEAR must return as many for the count to match again.
  const size_t freeLines = events().GetFreeTextLineCount();
  events().AllProcessEventSet(cleared);
  EXPECT_EQ(events().GetFreeTextLineCount(), freeLines) << "the cleared lines went back";
  EXPECT_EQ(Lines(cleared), (Texts{"d"}));
  // Two ENTERs of 16 each. CLEAR drops the lines but not the place, so "d" is typed where "c"
  // stood and not at the top.
  EXPECT_EQ(Set(cleared).iyLocal, 32) << "the local y stays";
  events().ClearEventSeti(cleared);
  // The one extra line is the current line, which the set held until it was cleared.
  EXPECT_EQ(events().GetFreeTextLineCount(), freeLines + 1);
}

// The time left is worked out again at each update, so the sets count down together with the
// clock, and one END_CONFIRM_WAIT, run from any dialogue, stops them all.
TEST_F(EventEngineTest, TheConfirmCountDownGoesNegativeAndEndsForEveryWaitingSet) {
  events().SetLeftTimeString("%d s");
  const int first = RunAll("Go?" + QuestCommand("CONFIRM_WAIT", {{"timeout", "5"}}));
  const int second = RunAll(QuestCommand("CONFIRM_WAIT", {{"timeout", "2147483647"}}));
  events().UpdateEventSet(first, 0, 0);
  events().UpdateEventSet(second, 0, 0);
  EXPECT_EQ(Lines(first).front(), "5 s");
  // A timeout of 5 comes out whole, but the largest int loses 1000: adding the current time to it
  // would overflow, so the sum is held at INT_MAX.
  EXPECT_EQ(Lines(second).front(), std::to_string(INT_MAX - 1000) + " s") << "held to the int range";
  EXPECT_EQ(events().GetEventSetLocalYPosition(first), 16 + 21);
  // Seven seconds against a timeout of five give 5 - 7 = -2. Running out does not end the wait;
  // that takes the command below.
  clock_.Advance(7000);
  events().UpdateEventSet(first, 0, 0);
  EXPECT_EQ(Lines(first).front(), "-2 s") << "not clamped";

  // The command runs in a third set that is not waiting itself, so any change in the first two
  // comes from its reach across all sets.
  const int ending = RunAll(QuestCommand("END_CONFIRM_WAIT"));
  for (int index : {first, second}) {
    EXPECT_FALSE(Set(index).isConfirmWait);
    EXPECT_EQ(Set(index).pConfirmTimeTextLine, nullptr);
  }
  clock_.Advance(1000);
  events().UpdateEventSet(first, 0, 0);
  // The line stays on display with its last text after the set has let go of it; a further second
  // would otherwise have made it -3.
  EXPECT_EQ(Lines(first).front(), "-2 s") << "no longer counted";
  events().ClearEventSeti(ending);

  // A cleared dialogue lets go of its count-down line.
  const int clearing = RunAll(QuestCommand("CONFIRM_WAIT", {{"timeout", "5"}}) + QuestCommand("CLEAR"));
  // CLEAR gives lines back to the pool, where another dialogue may take them. A pointer kept here
  // would let the next update write the time into someone else's line.
  EXPECT_EQ(Set(clearing).pConfirmTimeTextLine, nullptr);
  events().UpdateEventSet(clearing, 0, 0);
}

// The string becomes a printf format with a single int argument, so anything that reads another
// argument, reads a different type or writes through one has to be refused: "%*d" takes two ints,
// "%ld" a long, "%n" a pointer. "%%" takes none and is allowed.
TEST_F(EventEngineTest, TheLeftTimeFormatPrintsExactlyOneIntegerOfATwoDigitWidth) {
  struct Case {
    std::string format;
    bool kept;
  };
  EXPECT_EQ(events().GetLeftTimeString(), "\xB3\xB2\xC0\xBA \xBD\xC3\xB0\xA3 : %d\xC3\xCA") << "the default";
  // 253 letters and the two of "%d" are the longest format kept; the same with one more letter,
  // 256 bytes, is refused.
  const std::string filler(253, 'x');  // with "%d", 255 bytes
  const Case kCases[] = {
      {"%d", true},
      {"%s", false},
      {"%d %d", false},
      {"%5i%%", true},
      {"%-3d left", true},
      {"100%%", false},
      {"%ld", false},
      {"%*d", false},
      {"%.*d", false},
      {"%n%d", false},
      {"%", false},
      {"%d%", false},
      // Widths and precisions of two digits at most: a frame prints the format.
      {"%99d", true},
      {"%.2d", true},
      {"%-+05.99i", true},
      {"%5.d", true},
      {"%100d", false},
      {"%.100d", false},
      {"%99999999d", false},
      {"%0099d", true},  // flags, then the width
      // The printing buffer's length.
      {filler + "%d", true},
      {filler + "x%d", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.format);
    // A known format goes in first, so a refusal can be seen to leave the previous one in place
    // instead of an empty string or the default.
    events().SetLeftTimeString("keep %d");
    testing::internal::CaptureStderr();
    events().SetLeftTimeString(c.format.c_str());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(events().GetLeftTimeString(), c.kept ? c.format : "keep %d");
    // A refusal must be logged, and an accepted format must log nothing.
    EXPECT_EQ(log.empty(), c.kept) << log;
  }
}

// Scripts may hold on to an index after its dialogue is gone, so each operation has to bear one
// that no longer means anything.
TEST_F(EventEngineTest, OperationsOnEmptyNegativeAndFarSlotsDoNothing) {
  const int index = events().RegisterEventSetFromString("a");
  events().ClearEventSeti(index);
  // Four different ways to miss: negative, in range but cleared, just past a vector of one slot,
  // and so far out that index arithmetic could overflow.
  for (int slot : {-1, index, 7, INT_MAX}) {
    SCOPED_TRACE(slot);
    testing::internal::CaptureStderr();
    events().SetRestrictedCount(slot, 3);
    events().SetEventHandler(slot, nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    // These two setters name the slot in the log, which is how a script's stale index can be
    // traced.
    EXPECT_NE(log.find("CPythonEventManager::SetRestrictedCount m_EventSetVector[iIndex=" +
                       std::to_string(slot) + "]==NULL"),
              std::string::npos);
    EXPECT_NE(log.find("CPythonEventManager::SetEventHandler m_EventSetVector[iIndex=" +
                       std::to_string(slot) + "]==NULL"),
              std::string::npos);
    events().AddEventSetLocalYPosition(slot, 5);
    events().InsertText(slot, "x", 0);
    events().UpdateEventSet(slot, 1, 2);
    events().RenderEventSet(slot);
    events().SetEventSetWidth(slot, 10);
    events().Skip(slot);
    events().EndEventProcess(slot);
    events().SetVisibleStartLine(slot, 0);
    events().SetVisibleLineCount(slot, 3);
    events().SetYPosition(slot, 4);
    events().AllProcessEventSet(slot);
    events().SetFontColor(slot, 0xFF00FF00);
    events().ClearEventSeti(slot);
    for (int value :
         {events().GetEventSetLocalYPosition(slot), events().GetLineHeight(slot),
          events().GetProcessedLineCount(slot), events().GetTotalLineCount(slot),
          events().GetVisibleStartLine(slot), events().GetLineCount(slot), int(events().IsWait(slot))})
      EXPECT_EQ(value, 0);
  }
  // The cleared slot itself remains, and none of the far indices made the vector grow.
  EXPECT_EQ(events().GetSlotCount(), 1u);
}

// Destroy drops the pools as well as the open sets, so the engine must be able to build both up
// again, numbering from 0.
TEST_F(EventEngineTest, DestroyDiscardsEverySetAndLineAndTheEngineGoesOn) {
  RunAll("a" + QuestCommand("ENTER") + "b");
  RunAll("c");
  events().Destroy();
  EXPECT_EQ(events().GetSlotCount(), 0u);
  EXPECT_EQ(events().GetTextLineSlotCount(), 0u);
  EXPECT_EQ(RunAll("again"), 0);
  EXPECT_EQ(Lines(0), (Texts{"again"}));
}

TEST_F(EventEngineTest, TheCutScenesLockAndCameras) {
  // The world's camera manager (the process's, or one of the test's own), its current camera's eye
  // put where the restore must find it.
  std::unique_ptr<CCameraManager> ownCameras;
  // The manager is a singleton: a second one must not be created beside an existing one, and one
  // made here lives until the test ends.
  if (!CCameraManager::ms_singleton) ownCameras = std::make_unique<CCameraManager>();
  CCamera* camera = CCameraManager::Instance().GetCurrentCamera();
  ASSERT_NE(camera, nullptr);
  // The camera may be shared with tests that run later in the process, so its view is saved here
  // and put back on the last line.
  const D3DXVECTOR3 eye = camera->GetEye(), target = camera->GetTarget(), up = camera->GetUp();
  camera->SetViewParams(D3DXVECTOR3(100.0f, -200.0f, 300.0f), D3DXVECTOR3(100.0f, -200.0f, 0.0f),
                        D3DXVECTOR3(0.0f, 1.0f, 0.0f));

  // The lock records the time at which it was set, so the clock gets a value that differs from the
  // 0 expected after unlocking.
  g_questMs = 5000;
  RunAll(QuestCommand("SET_KEYBOARD_MOUSE_LOCK", {{"value", "1"}}));
  EXPECT_TRUE(windows_->IsInputBlocked());
  EXPECT_EQ(windows_->GetInputBlockTime(), 5000u);
  RunAll(QuestCommand("SET_KEYBOARD_MOUSE_LOCK", {{"value", "0"}}));
  EXPECT_FALSE(windows_->IsInputBlocked());
  EXPECT_EQ(windows_->GetInputBlockTime(), 0u);
  // A lock value of 2 blocks input just as 1 does. Camera arguments are read as whole numbers, so
  // the distance of 9.9 reaches the application as 9, and those left out, as in BLEND_CAMERA,
  // arrive as 0.
  RunAll(QuestCommand("SET_KEYBOARD_MOUSE_LOCK", {{"value", "2"}}) +
         QuestCommand("SET_CAMERA", {{"x", "1"},
                                     {"y", "2"},
                                     {"z", "3"},
                                     {"up", "4"},
                                     {"view", "5"},
                                     {"cross", "6"},
                                     {"rot", "7"},
                                     {"pitch", "8"},
                                     {"distance", "9.9"}}) +
         QuestCommand("BLEND_CAMERA", {{"x", "1"}, {"blendtime", "2"}}) + QuestCommand("RESTORE_CAMERA") +
         QuestCommand("RESTORE_CAMERA_EXCEPT_POSITION", {{"x", "1"}, {"pitch", "30"}}));
  EXPECT_TRUE(windows_->IsInputBlocked());
  // Closing the scene both unlocks the input and restores the default camera, which is the last
  // call in the list below.
  RunAll(QuestCommand("CLOSE_CINEMA"));
  EXPECT_FALSE(windows_->IsInputBlocked());
  // The current camera's eye replaces the position the command gave.
  EXPECT_EQ(application_.camera,
            (Texts{"SetEventCamera(1, 2, 3, 4, 5, 6, 7, 8, 9)",
                   "BlendEventCamera(1, 0, 0, 0, 0, 0, 0, 0, 0, 2)", "SetDefaultCamera()",
                   "SetEventCamera(100, -200, 300, 0, 0, 0, 0, 30, 0)", "SetDefaultCamera()"}));
  camera->SetViewParams(eye, target, up);
}

}  // namespace
}  // namespace nerim::test::quest
