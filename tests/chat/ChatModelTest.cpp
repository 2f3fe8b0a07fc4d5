// The chat model: the 300-line history, the colours of types and highlights, the chat font, the
// flags and their placement, the arrangement of a board, the three layouts with the fading of view
// and edit boards, the delayed lines, and what survives Destroy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "ChatWorld.h"
#include "DefaultFont.h"
#include "GraphicText.h"
#include "GraphicResourceKinds.h"
#include "Whisper.h"
#include "writers/ChatWriters.h"
#include "writers/HudArtwork.h"

namespace nerim::test::chat {
namespace {

using Texts = std::vector<std::string>;

// With the default step the newest line stands one step above the board's y, at 500 - 24 = 476,
// the value many expectations below rest on.
constexpr DWORD kBoard = 0;
constexpr int kBoardX = 10;
constexpr int kBoardY = 500;

// A board at (10, 500) with the default step 24 in the given state.
void MakeBoard(CPythonChat& chat, int state, DWORD set = kBoard) {
  // The set has to exist first: placing or switching a set that was not created does nothing.
  chat.CreateChatSet(set);
  chat.SetPosition(set, kBoardX, kBoardY);
  chat.SetBoardState(set, state);
}

// Each text is its own number, so an expected list can be written as a range. The end is
// exclusive: a count of 300 from 0 gives "0" to "299".
void AppendNumbered(CPythonChat& chat, int count, int type = CPythonChat::CHAT_TYPE_TALKING, int first = 0) {
  for (int i = first; i < first + count; ++i) chat.AppendChat(type, std::to_string(i).c_str(), 0, 0, "");
}

// Both ends are included, unlike in AppendNumbered: Numbers(1, 300) has 300 entries.
Texts Numbers(int first, int last) {
  Texts texts;
  for (int i = first; i <= last; ++i) texts.push_back(std::to_string(i));
  return texts;
}

// Packed as 0xAARRGGBB, so a shift right by 24 leaves the alpha. The layout writes the colour, so
// a test calls Update before reading it.
DWORD ColourOf(const CPythonChat::SChatLine& line) {
  return line.Instance.GetColor();
}

float TextX(const CPythonChat::SChatLine& line) {
  return line.Instance.GetPosition().x;
}

float TextY(const CPythonChat::SChatLine& line) {
  return line.Instance.GetPosition().y;
}

TEST_F(ChatTest, TheHistoryKeepsThe300NewestLinesAndDropsEveryEbvsLine) {
  MakeBoard(chat(), CPythonChat::BOARD_STATE_LOG);
  for (const char* text : {"#ebvs", "a#ebvsb", "line #ebvs", "#EBVS"}) chat().AppendChat(0, text, 0, 0, "");
  EXPECT_EQ(History(), Texts{"#EBVS"}) << "the mark is matched exactly";
  chat().Destroy();

  MakeBoard(chat(), CPythonChat::BOARD_STATE_LOG);
  AppendNumbered(chat(), 300);
  EXPECT_EQ(chat().GetLineCount(kBoard), 300);
  // The 301st line pushes out "0", which leaves "1" to "300".
  chat().AppendChat(0, "300", 0, 0, "");
  EXPECT_EQ(chat().GetLineCount(kBoard), 300);
  EXPECT_EQ(History(), Numbers(1, 300));
  // The pool grows in blocks of 64 and takes the oldest line's slot back.
  EXPECT_EQ(CPythonChat::SChatLine::ms_kPool.GetInitCapacity(), 64u);
  // Slots made less slots free are the slots in use. A dropped line that kept its slot would make
  // this 301.
  EXPECT_EQ(CPythonChat::SChatLine::ms_kPool.GetSlotCount() - CPythonChat::SChatLine::ms_kPool.GetFreeCount(), 300u);
}

TEST_F(ChatTest, ColoursFollowTheTypeTheHighlightAndSetChatColor) {
  struct Case {
    const char* name;
    int type;
    BYTE mode;
    std::vector<unsigned> setColour;  // type, r, g, b before the line
    DWORD colour;                     // the text's, packed 0xAARRGGBB
  };
  // The three components are shifted into place without a clamp: a green of 256 is 0x100, shifted
  // by 8 it is 0x10000, the lowest bit of red. A highlight wins over the type's colour, even for a
  // type that has no entry in the table.
  const Case kCases[] = {
      {"talking is white", 0, 0, {}, 0xFFFFFFFF},
      {"info in 8 bits", 1, 0, {}, 0xFFFFC8C8},
      {"party in 8 bits", 3, 0, {}, 0xFF8AFFF2},
      {"whisper", 7, 0, {}, 0xFF4AE14A},
      {"dice information", 10, 0, {}, 0xFFCC00CC},
      {"mission", 11, 0, {}, 0xFFFFC8C8},
      {"type 12 is opaque blue", 12, 0, {}, 0xFF0000FF},
      {"type -1 is opaque blue", -1, 0, {}, 0xFF0000FF},
      {"highlight 1", 0, 1, {}, 0xFFFFF99E},
      {"highlight 2 over a type outside the table", 12, 2, {}, 0xFFFF1BBC},
      {"SetChatColor(3, 255, 0, 128)", 3, 0, {3, 255, 0, 128}, 0xFFFF0080},
      {"a green of 256 spills into red", 4, 0, {4, 0, 256, 0}, 0xFF010000},
      {"a blue of 256 spills into green", 4, 0, {4, 0, 0, 256}, 0xFF000100},
      {"type 12 takes no colour", 12, 0, {12, 255, 0, 0}, 0xFF0000FF},
      {"type -1 takes no colour", 0, 0, {static_cast<unsigned>(-1), 255, 0, 0}, 0xFFFFFFFF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Also puts the default colours back, so a SetChatColor of one row does not reach the next.
    chat().Destroy();
    MakeBoard(chat(), CPythonChat::BOARD_STATE_LOG);
    if (!c.setColour.empty()) chat().SetChatColor(c.setColour[0], c.setColour[1], c.setColour[2], c.setColour[3]);
    chat().AppendChat(c.type, "text", c.mode, 0, "");
    chat().Update(kBoard);
    ASSERT_EQ(chat().GetHistory().size(), 1u);
    EXPECT_EQ(ColourOf(Line(0)), c.colour);
  }
  chat().SetChatColor(0, 1, 2, 3);
  chat().Destroy();
  EXPECT_EQ(chat().GetChatColor(0), D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f)) << "Destroy restores the defaults";
}

TEST_F(ChatTest, TheChatFontIsTheDefaultFaceAtSize19) {
  struct Case {
    const char* defaultName;
    const char* chatFont;
  };
  // Only the number after the first colon is replaced: "12i" keeps its i, "7:9" becomes "19:9",
  // and an empty size is filled in. A name without a colon has no size to replace and stays as it
  // is.
  const Case kCases[] = {
      {"DejaVuSans:12", "dejavusans:19.fnt"},
      {"DejaVuSans:12i", "dejavusans:19i.fnt"},
      {"DejaVuSans:", "dejavusans:19.fnt"},
      {"DejaVuSans:7:9", "dejavusans:19:9.fnt"},
      {"DejaVuSans", "dejavusans.fnt"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.defaultName);
    DefaultFont_SetName(c.defaultName);
    chat().AppendChat(0, c.defaultName, 0, 0, "");
    // No board was created here: a line enters the history and gets its font without one. The
    // history grows from row to row, so the row's own line is the last.
    const CGraphicText* font = chat().GetHistory().back()->Instance.GetTextPointer();
    ASSERT_NE(font, nullptr);
    std::string name = font->GetFileNameString();
    // File names are compared in lower case, so the expectation does not depend on how the
    // resource layer spells them.
    std::transform(name.begin(), name.end(), name.begin(), [](char ch) { return char(std::tolower(ch)); });
    EXPECT_EQ(name, c.chatFont);
  }
}

// A plain TEST and not the fixture, because the text factory has to be missing before the
// resources and the default font start up.
TEST(ChatWithoutFontTest, NoLineIsAppendedWithoutAFontAndTheTraceSaysWhy) {
  CTimer timer;
  CPythonResource::SetFactory(CPythonResource::FACTORY_TEXT, nullptr);
  {
    CPythonResource resources;
    DefaultFont_Startup();
    CPythonChat chat;
    chat.CreateChatSet(0);
    testing::internal::CaptureStderr();
    chat.AppendChat(0, "lost", 0, 0, "");
    chat.AppendWhisper(0, "Elif", "lost too", 0, "");
    // Ends the capture before the first expectation, so that what follows goes to the real stderr
    // again.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(chat.GetHistory().empty());
    EXPECT_EQ(chat.GetVisibleLineCount(0), 0);
    CWhisper* whisper = nullptr;
    ASSERT_TRUE(chat.GetWhisper("Elif", &whisper)) << "the window is made, its line is not";
    EXPECT_TRUE(whisper->GetLines().empty());
    EXPECT_NE(log.find("CPythonChat::AppendChat - CANNOT_FIND_DEFAULT_FONT"), std::string::npos) << log;
    EXPECT_NE(log.find("CWhisper::AppendChat - CANNOT_FIND_DEFAULT_FONT"), std::string::npos) << log;
    // The chat lets go of its lines and whispers first, then the font goes, and the resources
    // last.
    chat.Destroy();
    DefaultFont_Cleanup();
    resources.Destroy();
  }
  // The factory set to null above outlives this scope; without registering the kinds again, later
  // tests in the same process would get no fonts either.
  RegisterGraphicResourceKinds();
}

TEST_F(ChatTest, FlagsComeFromSafeCodesAndPicturesThatExistAndArePlacedBeforeTheText) {
  struct Case {
    const char* name;
    UINT codePage;
    const char* country;
    BYTE empire;
    bool showCountry, showEmpire;
    float textX;
    std::vector<float> pictureLefts;  // in drawing order: country, then empire
  };
  // The line stands at y 476 of a board at x 10; flags are drawn 19.8 x 13.6.
  const Case kCases[] = {
      {"country and empire", 1252, "tr", 1, true, true, 52.0f, {10.0f, 31.0f}},
      {"country only", 1252, "tr", 0, true, true, 31.0f, {10.0f}},
      {"empire only: the offset is truncated", 1252, "", 2, true, true, 31.0f, {10.0f}},
      {"both mirrored under 1256", 1256, "tr", 1, true, true, -32.0f, {-9.8f, -30.8f}},
      {"empire only under 1256", 1256, "", 3, true, true, -11.0f, {-9.8f}},
      {"country option off", 1252, "tr", 1, false, true, 31.0f, {10.0f}},
      {"both options off", 1252, "tr", 1, false, false, 10.0f, {}},
      {"a path as code", 1252, "../x", 0, true, true, 10.0f, {}},
      {"nine letters", 1252, "abcdefghi", 0, true, true, 10.0f, {}},
      {"a code without a picture", 1252, "fr", 0, true, true, 10.0f, {}},
      {"an empire without a picture", 1252, "", 4, true, true, 10.0f, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Holds for one row; the code page is put back at the end of the iteration.
    ScopedCodePage codePage(c.codePage);
    system().SetShowCountryFlag(c.showCountry);
    system().SetShowEmpireFlag(c.showEmpire);
    chat().Destroy();
    MakeBoard(chat(), CPythonChat::BOARD_STATE_LOG);
    chat().AppendChat(0, "hello", 0, c.empire, c.country);
    const CPythonChat::SChatLine& line = Line(0);
    // Whether a flag is made depends on the code and the picture alone. The two options are left
    // out here on purpose: they decide only what is placed and drawn, so a line can hold a flag
    // that is not shown.
    const bool madeCountry = std::string(c.country) == "tr";
    const bool madeEmpire = c.empire >= 1 && c.empire <= 3;
    EXPECT_EQ(line.pCountryFlag != nullptr, madeCountry);
    // A refused code is not kept on the line either: the country stays empty and the empire 0.
    EXPECT_EQ(line.strCountry, madeCountry ? "tr" : "");
    EXPECT_EQ(line.pEmpireFlag != nullptr, madeEmpire);
    EXPECT_EQ(line.bEmpire, madeEmpire ? c.empire : 0);

    // Update places the text and Render draws the flags, so the layout has to run before the
    // pictures are collected.
    chat().Update(kBoard);
    EXPECT_FLOAT_EQ(TextX(line), c.textX);
    EXPECT_FLOAT_EQ(TextY(line), 476.0f);
    const std::vector<DrawnPicture> pictures = PicturesDrawnBy([&] { chat().Render(kBoard); });
    // An assertion that stops the test, since the loop below indexes the expected list by the
    // number of pictures drawn.
    ASSERT_EQ(pictures.size(), c.pictureLefts.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_NEAR(pictures[i].left, c.pictureLefts[i], 1e-3);
      EXPECT_NEAR(pictures[i].right - pictures[i].left, 19.8f, 1e-3);
      EXPECT_NEAR(pictures[i].top, 476.0f, 1e-3);
      EXPECT_NEAR(pictures[i].bottom - pictures[i].top, 13.6f, 1e-3);
    }
  }
}

TEST_F(ChatTest, TheMouseOverAFlagNamesItsCountryOrEmpireUntilTheNextMousePosition) {
  MakeBoard(chat(), CPythonChat::BOARD_STATE_LOG);
  chat().AppendChat(0, "hello", 0, 2, "de");
  struct Case {
    int x, y;
    const char* country;
    BYTE empire;
  };
  // The country flag covers x 10..30 and the empire flag x 31..51, both y 476..490.
  const Case kCases[] = {
      {15, 480, "de", 0}, {10, 476, "de", 0}, {40, 489, "", 2}, {60, 480, "", 0}, {15, 470, "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    // Setting the position clears the last answer and Update looks for the flag again, so the two
    // have to come in this order.
    chat().UpdateMousePos(c.x, c.y);
    chat().Update(kBoard);
    EXPECT_EQ(CPythonChat::GetCountry(), c.country);
    EXPECT_EQ(CPythonChat::GetEmpire(), c.empire);
  }
  chat().UpdateMousePos(15, 480);
  chat().Update(kBoard);
  // The same coordinates as before: even a mouse that has not moved clears the answer until a
  // layout runs.
  chat().UpdateMousePos(15, 480);
  EXPECT_EQ(CPythonChat::GetCountry(), "") << "a new mouse position forgets the flag until the next layout";
  system().SetShowCountryFlag(false);
  chat().Update(kBoard);
  EXPECT_EQ(CPythonChat::GetCountry(), "") << "a flag not shown is not under the mouse";
}

TEST_F(ChatTest, ArrangeShowingChatShowsTheLinesThatEndAtTheEndPosition) {
  struct Case {
    const char* name;
    int height, step;
    float endPosition;
    int lines;               // appended, numbered from 0; odd ones are of type 3 (party)
    bool disableParty;
    std::vector<int> shown;  // the numbers shown, oldest first
  };
  // Lines are taken while 12 + i x step is below height + step. For 120 and 24 that is 12 + 5 x 24
  // = 132 < 144, so six lines; for a height of 0 it is 12 < 24, so one. With step 0 the left side
  // stays 12: below 120 it takes every line, below 12 none. The end position slides the last of
  // the ten lines shown from 6 at 0 over 7 at 0.5 to 9 at 1.
  const Case kCases[] = {
      {"the newest window", 120, 24, 1.0f, 10, false, {4, 5, 6, 7, 8, 9}},
      {"end 0 ends one past the oldest window", 120, 24, 0.0f, 10, false, {1, 2, 3, 4, 5, 6}},
      {"end 0.5", 120, 24, 0.5f, 10, false, {2, 3, 4, 5, 6, 7}},
      {"fewer lines than fit", 120, 24, 1.0f, 3, false, {0, 1, 2}},
      {"no line", 120, 24, 1.0f, 0, false, {}},
      {"step 0 takes every line up to the end", 120, 0, 1.0f, 5, false, {0, 1, 2, 3, 4}},
      {"step 0 on a board of 12 or less shows nothing", 12, 0, 1.0f, 5, false, {}},
      {"a disabled type is left out", 48, 24, 1.0f, 10, true, {4, 6, 8}},
      {"a height of 0 shows one line", 0, 24, 1.0f, 4, false, {3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    chat().Destroy();
    chat().CreateChatSet(kBoard);
    chat().SetHeight(kBoard, c.height);
    chat().SetStep(kBoard, c.step);
    if (c.disableParty) chat().DisableChatMode(kBoard, CPythonChat::CHAT_TYPE_PARTY);
    for (int i = 0; i < c.lines; ++i) chat().AppendChat(i % 2 ? 3 : 0, std::to_string(i).c_str(), 0, 0, "");
    if (c.endPosition != 1.0f) chat().SetEndPos(kBoard, c.endPosition);
    // The appends alone put every line on the board; this call cuts the list down to the window.
    chat().ArrangeShowingChat(kBoard);
    Texts expected;
    for (int number : c.shown) expected.push_back(std::to_string(number));
    EXPECT_EQ(Shown(kBoard), expected);
    EXPECT_EQ(chat().GetVisibleLineCount(kBoard), int(expected.size()));
    // The line count leaves out disabled types whether or not they would fit. Half is right
    // because the row that disables party appends an even number of lines: ten, of which five are
    // even-numbered.
    EXPECT_EQ(chat().GetLineCount(kBoard), c.disableParty ? c.lines / 2 : c.lines);
  }
}

TEST_F(ChatTest, HugeHeightsAndStepsArrangeWithoutOverflow) {
  chat().CreateChatSet(kBoard);
  AppendNumbered(chat(), 5);
  // The sum of two INT_MAX does not fit an int, nor does the quotient INT_MIN / -1; the other
  // pairs bring in a negative step and a negative height. The first pair is spelled out because
  // the bare braces after it take their type from it.
  for (const auto& [height, step] : {std::pair{INT_MAX, INT_MAX}, {INT_MIN, -1}, {INT_MAX, -24}, {-100, 24}}) {
    SCOPED_TRACE(std::to_string(height) + ", " + std::to_string(step));
    chat().SetHeight(kBoard, height);
    chat().SetStep(kBoard, step);
    chat().ArrangeShowingChat(kBoard);
    for (int state : {0, 1, 2}) {
      chat().SetBoardState(kBoard, state);
      chat().Update(kBoard);
    }
    // Only an upper bound: the board can show no more than the five lines there are, whatever the
    // sizes.
    EXPECT_LE(chat().GetVisibleLineCount(kBoard), 5);
  }
}

TEST_F(ChatTest, SetEndPosClampsAndReArrangesOnlyOnAChange) {
  chat().CreateChatSet(kBoard);
  chat().SetHeight(kBoard, 48);
  // At this height an arrangement leaves three lines, so a count of ten shows below that none has
  // run.
  AppendNumbered(chat(), 10);
  // Appends put every line on a view board; an arrangement would keep three.
  ASSERT_EQ(chat().GetVisibleLineCount(kBoard), 10);
  chat().SetEndPos(kBoard, 1.0f);
  EXPECT_EQ(chat().GetVisibleLineCount(kBoard), 10) << "the same position does not re-arrange";
  chat().SetEndPos(kBoard, 7.0f);
  EXPECT_EQ(chat().GetVisibleLineCount(kBoard), 10) << "7 is clamped to 1, no change";
  chat().SetEndPos(kBoard, -3.0f);
  EXPECT_EQ(chat().GetChatSet(kBoard)->m_fEndPos, 0.0f);
  EXPECT_EQ(Shown(kBoard), (Texts{"1", "2", "3"}));
  // Back to 1 first; the position is already 0, and NaN read as 0 would otherwise be no change and
  // prove nothing.
  chat().SetEndPos(kBoard, 1.0f);
  chat().SetEndPos(kBoard, std::nanf(""));
  EXPECT_EQ(chat().GetChatSet(kBoard)->m_fEndPos, 0.0f) << "NaN is 0";
  EXPECT_EQ(Shown(kBoard), (Texts{"1", "2", "3"}));
}

TEST_F(ChatTest, ModeFlagsRebuildTheBoardButLaterAppendsShowWhateverTheirType) {
  chat().CreateChatSet(kBoard);
  // Tall enough for every line of this test, so a missing line is missing because of its type.
  chat().SetHeight(kBoard, 240);
  chat().AppendChat(0, "talk", 0, 0, "");
  chat().AppendChat(3, "party", 0, 0, "");
  // Turns party off, since a new set shows every type, and rebuilds the board from the history.
  chat().ToggleChatMode(kBoard, CPythonChat::CHAT_TYPE_PARTY);
  EXPECT_EQ(Shown(kBoard), Texts{"talk"});
  chat().AppendChat(3, "party again", 0, 0, "");
  EXPECT_EQ(Shown(kBoard), (Texts{"talk", "party again"})) << "a view board takes every new line";
  // The count goes by the enabled types, so it says 1 while the board shows two lines.
  EXPECT_EQ(chat().GetLineCount(kBoard), 1);
  // Types outside the table change nothing, not even the shown lines.
  for (int type : {12, -1, 1000}) {
    chat().ToggleChatMode(kBoard, type);
    chat().EnableChatMode(kBoard, type);
    chat().DisableChatMode(kBoard, type);
  }
  EXPECT_EQ(Shown(kBoard), (Texts{"talk", "party again"}));
  // The rebuild reads the history, so "party" comes back in its old place and not at the end.
  chat().EnableChatMode(kBoard, CPythonChat::CHAT_TYPE_PARTY);
  EXPECT_EQ(Shown(kBoard), (Texts{"talk", "party", "party again"}));
  chat().AppendChat(12, "blue", 0, 0, "");
  // The view board took "blue" on append; arranging removes it, as no mode flag can enable its
  // type.
  chat().ArrangeShowingChat(kBoard);
  EXPECT_EQ(chat().GetLineCount(kBoard), 3) << "a type outside the table is never counted";
  EXPECT_EQ(Shown(kBoard), (Texts{"talk", "party", "party again"}));
}

TEST_F(ChatTest, SixFreshLinesOnAViewBoardFadeTheOldestTwoAndKeepTheNewestFourFor5Seconds) {
  MakeBoard(chat(), CPythonChat::BOARD_STATE_VIEW);
  // A line's age counts from its append, so the clock is set before the lines are made.
  SetGlobalTime(100.0f);
  AppendNumbered(chat(), 6);
  chat().Update(kBoard);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // One fade multiplies the alpha by 0.9: 0.9 x 255 = 229.5, rounded to 230, which is 0xE6.
    EXPECT_EQ(ColourOf(Line(i)), i < 2 ? 0xE6FFFFFFu : 0xFFFFFFFFu);
    // The oldest of six stands at 500 - 6 x 24 = 356 and the newest at 476.
    EXPECT_EQ(TextY(Line(i)), 356.0f + 24.0f * i);
    EXPECT_EQ(TextX(Line(i)), 10.0f);
  }
  // 0.9 to the 21st is still above 0.1; the 22nd fade takes the two off the board.
  for (int frame = 2; frame <= 21; ++frame) chat().Update(kBoard);
  EXPECT_EQ(chat().GetVisibleLineCount(kBoard), 6);
  chat().Update(kBoard);
  EXPECT_EQ(Shown(kBoard), Numbers(2, 5));
  EXPECT_EQ(chat().GetHistory().size(), 6u) << "faded lines stay in the history";
  // The frame that removes lines has already placed the others, so the gap closes one update
  // later.
  chat().Update(kBoard);
  EXPECT_EQ(TextY(Line(2)), 404.0f) << "four lines from y - 4 x step";

  // An age of 4.99 seconds: ten updates leave the four opaque. At exactly 5 seconds the first fade
  // sets in.
  SetGlobalTime(104.99f);
  for (int frame = 0; frame < 10; ++frame) chat().Update(kBoard);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(ColourOf(Line(i)), 0xFFFFFFFFu) << i;
  SetGlobalTime(105.0f);
  chat().Update(kBoard);
  for (int i = 2; i < 6; ++i) EXPECT_EQ(ColourOf(Line(i)), 0xE6FFFFFFu) << i;
}

TEST_F(ChatTest, CloseLetsAViewBoardFadeEveryLine) {
  MakeBoard(chat(), CPythonChat::BOARD_STATE_VIEW);
  SetGlobalTime(10.0f);
  AppendNumbered(chat(), 2);
  chat().Update(kBoard);
  EXPECT_EQ(ColourOf(Line(0)), 0xFFFFFFFFu);
  // Both lines are among the newest four and younger than 5 seconds, so nothing but Close can
  // start their fade.
  chat().Close();
  chat().Update(kBoard);
  EXPECT_EQ(ColourOf(Line(0)), 0xE6FFFFFFu);
  EXPECT_EQ(ColourOf(Line(1)), 0xE6FFFFFFu);
}

TEST_F(ChatTest, AnEditBoardDrivesTheLinesThatDoNotFitTowardTransparency) {
  MakeBoard(chat(), CPythonChat::BOARD_STATE_EDIT);
  // Set before the lines come, because every append arranges an edit board by its current height.
  chat().SetHeight(kBoard, 48);
  AppendNumbered(chat(), 4);
  // Each append to an edit board arranges it: three lines fit 12 + 2 x 24 below 72.
  ASSERT_EQ(Shown(kBoard), Numbers(1, 3));
  chat().Update(kBoard);
  // Two lines do not fit 48 / 24: targets 0 and 0.5 for the oldest two, 1 for the newest.
  EXPECT_EQ(ColourOf(Line(1)) >> 24, 0xE6u);
  EXPECT_EQ(ColourOf(Line(2)) >> 24, 0xF2u);
  EXPECT_EQ(ColourOf(Line(3)) >> 24, 0xFFu);
  EXPECT_EQ(TextY(Line(1)), 428.0f);
  EXPECT_EQ(TextY(Line(3)), 476.0f);
  // After 200 steps the distance left is too small to show in 8 bits: alpha 0 for the oldest and
  // 0.5 x 255, rounded to 0x80, for the next.
  for (int frame = 0; frame < 200; ++frame) chat().Update(kBoard);
  EXPECT_EQ(ColourOf(Line(1)) >> 24, 0x00u);
  EXPECT_EQ(ColourOf(Line(2)) >> 24, 0x80u);
  EXPECT_EQ(ColourOf(Line(3)) >> 24, 0xFFu);

  // A board that holds every line brings them back by 0.05 a frame.
  chat().SetHeight(kBoard, 240);
  chat().ArrangeShowingChat(kBoard);
  chat().Update(kBoard);
  EXPECT_EQ(ColourOf(Line(1)) >> 24, 0x0Du) << "0.05 x 255, rounded";
  // With the update above this makes 21 steps of 0.05, one more than the way from 0 to 1 takes, so
  // the alpha must also stop at 1.
  for (int frame = 0; frame < 20; ++frame) chat().Update(kBoard);
  EXPECT_EQ(ColourOf(Line(1)) >> 24, 0xFFu);
}

TEST_F(ChatTest, ALogBoardAtTheStartKeepsNoLineThatLeftTheHistory) {
  MakeBoard(chat(), CPythonChat::BOARD_STATE_LOG);
  MakeBoard(chat(), CPythonChat::BOARD_STATE_VIEW, 1);
  chat().SetHeight(kBoard, 120);
  chat().SetHeight(1, 120);
  AppendNumbered(chat(), 300);
  // The oldest window of a full history: these lines are the next to leave it.
  chat().SetEndPos(kBoard, 0.0f);
  chat().SetEndPos(1, 0.0f);
  ASSERT_EQ(Shown(kBoard), Numbers(1, 6));
  // Each append drops one line from the full history, and both boards are laid out right after it.
  // A pointer to a dropped line would be used here at once.
  for (int i = 300; i < 700; ++i) {
    chat().AppendChat(0, std::to_string(i).c_str(), 0, 0, "");
    for (DWORD set : {DWORD(0), DWORD(1)}) {
      chat().Update(set);
      if (i % 25 == 0) chat().Render(set);
    }
  }
  EXPECT_EQ(Shown(kBoard), Numbers(400, 699)) << "no line that left, no line twice";
  // The view board fades its older lines off; what it still shows is in the history, once.
  const std::set<const CPythonChat::SChatLine*> history(chat().GetHistory().begin(), chat().GetHistory().end());
  const std::deque<CPythonChat::SChatLine*>& view = chat().GetChatSet(1)->m_ShowingChatLineList;
  // Compared by address. The pool reuses slots, so a pointer kept too long may equal that of a
  // newer line and still be found in the history; it would then appear twice, which the sizes
  // reveal.
  const std::set<const CPythonChat::SChatLine*> viewed(view.begin(), view.end());
  EXPECT_EQ(viewed.size(), view.size());
  ASSERT_FALSE(view.empty());
  EXPECT_EQ(view.back()->Instance.GetValueStringReference(), "699");
  for (const CPythonChat::SChatLine* line : view) EXPECT_EQ(history.count(line), 1u);
}

TEST_F(ChatTest, DelayedLinesComeWithTheFirstUpdateAfterTheirTime) {
  struct Case {
    const char* name;
    uint32_t appendMs;
    int delay;
    std::vector<uint32_t> updates;
    int releasedBy;  // the update that appends the line; -1 for none
  };
  // A line is released when append time plus delay is below the current time: 1000 + 250 = 1250 is
  // not below 1250, but it is below 1251. In the last row 0xFFFFFF00 + 0x200 wraps to 0x100, which
  // is below the current time at once.
  const Case kCases[] = {
      {"delay 0 waits for a later millisecond", 1000, 0, {1000, 1001}, 1},
      {"delay 250", 1000, 250, {1249, 1250, 1251}, 2},
      {"a negative delay is due at once", 1000, -5, {1000}, 0},
      {"due just before the wrap", 0xFFFFFF00u, 0xF0, {0xFFFFFFEFu, 0xFFFFFFF0u, 0xFFFFFFF1u}, 2},
      // Time is compared unsigned: a line due past the wrap is below every time before it.
      {"due past the wrap comes at once", 0xFFFFFF00u, 0x200, {0xFFFFFF00u}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new chat for each row, because Destroy would keep the delayed lines. Resetting first means
    // the old and the new one do not exist at the same time, as they would with the assignment
    // alone.
    chat_.reset();
    chat_ = std::make_unique<CPythonChat>();
    MakeBoard(chat(), CPythonChat::BOARD_STATE_VIEW);
    SetMs(c.appendMs);
    chat().AppendChatWithDelay(CPythonChat::CHAT_TYPE_NOTICE, "later", c.delay);
    int releasedBy = -1;
    for (size_t i = 0; i < c.updates.size() && releasedBy < 0; ++i) {
      SetMs(c.updates[i]);
      // Comes before the real board, so a line released by it would show up in the history one
      // step too early only if the missing set were not ignored.
      chat().Update(7);  // a set that does not exist releases nothing
      chat().Update(kBoard);
      if (!chat().GetHistory().empty()) releasedBy = int(i);
    }
    EXPECT_EQ(releasedBy, c.releasedBy);
    if (releasedBy < 0) continue;
    EXPECT_EQ(chat().GetDelayedLineCount(), 0u);
    EXPECT_EQ(Line(0).iType, CPythonChat::CHAT_TYPE_NOTICE);
    EXPECT_EQ(Shown(kBoard), Texts{"later"});
    // After the layout: the line waits for the next pass to be placed and coloured.
    EXPECT_EQ(TextY(Line(0)), 0.0f);
    chat().Update(kBoard);
    EXPECT_EQ(TextY(Line(0)), 476.0f);
    EXPECT_EQ(ColourOf(Line(0)), 0xFFFFE6BAu);
  }
}

TEST_F(ChatTest, DestroyKeepsTheIgnoredNamesAndTheDelayedLines) {
  chat().IgnoreCharacter("Aylin");
  chat().IgnoreCharacter("Mert");
  // The call toggles: the first adds "Mert", the second removes him. Names are compared with their
  // case, so "aylin" is not "Aylin".
  chat().IgnoreCharacter("Mert");
  EXPECT_TRUE(chat().IsIgnoreCharacter("Aylin"));
  EXPECT_FALSE(chat().IsIgnoreCharacter("Mert")) << "a second call takes the name out again";
  EXPECT_FALSE(chat().IsIgnoreCharacter("aylin"));
  MakeBoard(chat(), CPythonChat::BOARD_STATE_LOG);
  chat().AppendChat(0, "line", 0, 1, "tr");
  chat().AppendWhisper(0, "Elif", "hi", 0, "");
  SetMs(100);
  // Due at 100 + 50 = 150, hence the clock of 151 further down.
  chat().AppendChatWithDelay(0, "later", 50);

  chat().Destroy();
  EXPECT_TRUE(chat().GetHistory().empty());
  EXPECT_EQ(chat().GetChatSet(kBoard), nullptr);
  EXPECT_EQ(chat().GetWhisperCount(), 0u);
  EXPECT_EQ(CPythonChat::SChatLine::ms_kPool.GetSlotCount(), 0u) << "the pools are freed";
  EXPECT_EQ(CWhisper::ms_kPool.GetSlotCount(), 0u);
  EXPECT_EQ(CWhisper::SChatLine::ms_kPool.GetSlotCount(), 0u);
  EXPECT_TRUE(chat().IsIgnoreCharacter("Aylin"));
  EXPECT_EQ(chat().GetDelayedLineCount(), 1u);
  // Destroy removed the board, and updating a missing set releases no delayed line, so it has to
  // be made again first.
  MakeBoard(chat(), CPythonChat::BOARD_STATE_LOG);
  SetMs(151);
  chat().Update(kBoard);
  EXPECT_EQ(History(), Texts{"later"});
}

TEST_F(ChatTest, CallsNamingNoBoardDoNothing) {
  // Gives the history a line, so the zeros below come from the missing board and not from an empty
  // chat.
  chat().AppendChat(0, "line", 0, 0, "");
  for (DWORD set : {DWORD(0), DWORD(3)}) {
    chat().Update(set);
    chat().Render(set);
    chat().SetBoardState(set, 2);
    chat().SetPosition(set, 1, 2);
    chat().SetHeight(set, 3);
    chat().SetStep(set, 4);
    chat().ToggleChatMode(set, 0);
    chat().SetEndPos(set, 0.5f);
    chat().ArrangeShowingChat(set);
    EXPECT_EQ(chat().GetLineCount(set), 0);
    EXPECT_EQ(chat().GetVisibleLineCount(set), 0);
    EXPECT_EQ(chat().GetLineStep(set), 0);
    EXPECT_EQ(chat().GetChatSet(set), nullptr);
  }
  EXPECT_EQ(chat().CreateChatSet(3), 3);
  // A step other than the default 24, so a second creation that reset the set would be noticed.
  chat().SetStep(3, 30);
  EXPECT_EQ(chat().CreateChatSet(3), 3);
  EXPECT_EQ(chat().GetLineStep(3), 30) << "creating an existing set changes nothing";
}

TEST_F(ChatTest, TheBadgeStaysDisabledAndOnlyCreateAnswers) {
  // Cleared so that the 50 read below can only come from a call made in this test.
  SetLastError(0);
  CBadgeNotificationManager* badge = CSingleton<CBadgeNotificationManager>::ms_singleton;
  ASSERT_NE(badge, nullptr);
  EXPECT_FALSE(badge->IsEnabled());
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // Asks whether the major version is at least 0, which would hold on any Windows. The answer is
  // still no, with error 50, so the version check cannot switch the badge on.
  EXPECT_FALSE(VerifyVersionInfoW(&version, VER_MAJORVERSION, VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL)));
  EXPECT_EQ(GetLastError(), 50u) << "not supported";
  EXPECT_TRUE(badge->Create());
  EXPECT_EQ(IAbstractBadgeNotification::ms_singleton, badge);
  // Gives SeenWhisper a real window to act on; the check at the end that it is still unseen shows
  // the call left it alone.
  chat().CreateWhisper("Elif");
  badge->ReceiveWhisper("Elif");
  badge->SeenWhisper("Elif");
  badge->ActivateApp();
  badge->Update(3);
  badge->Reset();
  badge->Destroy();
  CWhisper* whisper = nullptr;
  ASSERT_TRUE(chat().GetWhisper("Elif", &whisper));
  EXPECT_FALSE(whisper->IsSeen());
  EXPECT_FALSE(badge->IsEnabled());
}

}  // namespace
}  // namespace nerim::test::chat
