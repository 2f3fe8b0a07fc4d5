// Whisper windows: one per exact name, their lines wrapped at the box width and drawn bottom up by
// their wrapped line counts, the scroll position read clamped, the flags before the text (mirrored
// inside the box under 1256) and clipped to the box, the colours of the whisper types, the 300-line
// cap and the cap on open windows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ChatWorld.h"
#include "Whisper.h"

namespace nerim::test::chat {
namespace {

constexpr float kBoxX = 100.0f;
constexpr float kBoxY = 200.0f;

CWhisper* Window(CPythonChat& chat, const char* name) {
  CWhisper* whisper = nullptr;
  return chat.GetWhisper(name, &whisper) ? whisper : nullptr;
}

// The y of each line's text as the last Render left it, oldest first (0 for a line never drawn).
std::vector<float> LineYs(const CWhisper& whisper) {
  std::vector<float> ys;
  for (const CWhisper::SChatLine* line : whisper.GetLines()) ys.push_back(line->Instance.GetPosition().y);
  return ys;
}

// A text of words "whisper" apart by blanks.
std::string Wrapping(int words) {
  std::string text;
  for (int i = 0; i < words; ++i) text += (i ? " " : "") + std::string("whisper");
  return text;
}

TEST_F(ChatTest, WindowsAreKeptByTheExactName) {
  chat().CreateWhisper("Elif");
  chat().AppendWhisper(0, "elif", "hi", 0, "");
  chat().AppendWhisper(0, "Elif", "hello", 0, "");
  ASSERT_NE(Window(chat(), "Elif"), nullptr);
  ASSERT_NE(Window(chat(), "elif"), nullptr);
  EXPECT_NE(Window(chat(), "Elif"), Window(chat(), "elif"));
  EXPECT_EQ(Window(chat(), "Elif")->GetLines().size(), 1u);
  EXPECT_EQ(chat().CreateWhisper("Elif"), Window(chat(), "Elif")) << "an existing window is kept";
  const CWhisper& window = *Window(chat(), "Elif");
  EXPECT_EQ(window.GetLineHeight(), 24.0f);
  EXPECT_EQ(window.GetWidth(), 300.0f);
  EXPECT_EQ(window.GetHeight(), 120.0f);
  EXPECT_EQ(window.GetPosition(), 1.0f);
  EXPECT_EQ(window.GetLines()[0]->Instance.GetLimitWidth(), 300.0f);
  EXPECT_TRUE(window.GetLines()[0]->Instance.IsMultiLine());

  chat().ClearWhisper("elif");
  chat().ClearWhisper("nobody");
  EXPECT_EQ(Window(chat(), "elif"), nullptr);
  EXPECT_EQ(chat().GetWhisperCount(), 1u);
}

TEST_F(ChatTest, TheBoxFillsFromTheBottomByEachLinesWrappedRows) {
  struct Case {
    const char* name;
    int lines;            // short lines, numbered
    float position;
    std::vector<float> ys;  // oldest first; 0 for a line not drawn
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The box is 120 high (five rows of 24) at y 200: its bottom is 320.
  const Case kCases[] = {
      {"three lines in a five-line box, position 1", 3, 1.0f, {248, 272, 296}},
      {"three lines, position 0", 3, 0.0f, {248, 272, 296}},
      {"three lines, position 2", 3, 2.0f, {248, 272, 296}},
      {"three lines, position NaN", 3, nan, {248, 272, 296}},
      {"ten lines at the newest: the sixth from the bottom crosses the top", 10, 1.0f,
       {0, 0, 0, 0, 176, 200, 224, 248, 272, 296}},
      {"ten lines at the oldest: the fourth is lowest", 10, 0.0f, {224, 248, 272, 296, 0, 0, 0, 0, 0, 0}},
      {"ten lines, position 2 reads as 1", 10, 2.0f, {0, 0, 0, 0, 176, 200, 224, 248, 272, 296}},
      {"ten lines, position NaN reads as 0", 10, nan, {224, 248, 272, 296, 0, 0, 0, 0, 0, 0}},
      {"ten lines, position 0.5", 10, 0.5f, {0, 176, 200, 224, 248, 272, 296, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    chat().ClearWhisper("Elif");
    for (int i = 0; i < c.lines; ++i) chat().AppendWhisper(0, "Elif", std::to_string(i).c_str(), 0, "");
    CWhisper& window = *Window(chat(), "Elif");
    window.SetPosition(c.position);
    EXPECT_TRUE(window.GetPosition() == c.position || (std::isnan(c.position) && std::isnan(window.GetPosition())))
        << "stored as given";
    window.Render(kBoxX, kBoxY);
    EXPECT_EQ(LineYs(window), c.ys);
  }
}

TEST_F(ChatTest, AWrappedLineMovesTheCursorByItsRowsAndANewBoxWidthWrapsEveryLine) {
  chat().AppendWhisper(0, "Elif", Wrapping(27).c_str(), 0, "");
  chat().AppendWhisper(0, "Elif", "short", 0, "");
  CWhisper& window = *Window(chat(), "Elif");
  const CGraphicTextInstance& wrapped = window.GetLines()[0]->Instance;
  ASSERT_EQ(wrapped.GetTextLineCount(), 3) << "the fixture's text wraps to three rows at 300 pixels";
  window.Render(kBoxX, kBoxY);
  EXPECT_EQ(LineYs(window), (std::vector<float>{296 - 72, 296}));
  EXPECT_EQ(window.GetLines()[0]->Instance.GetPosition().x, kBoxX);

  window.SetBoxSize(150.0f, 240.0f);
  EXPECT_EQ(wrapped.GetLimitWidth(), 150.0f);
  const int rows = wrapped.GetTextLineCount();
  EXPECT_GT(rows, 3);
  window.Render(kBoxX, kBoxY);
  EXPECT_EQ(LineYs(window), (std::vector<float>{416.0f - 24.0f * rows, 416}));
}

// A flagged line starts right of its flags: it wraps that much shorter, so every row ends inside the
// box's clip (wrapped at the box's width it ran under the clip's right edge and was cut there).
TEST_F(ChatTest, AFlaggedLineWrapsInsideTheBoxRightOfItsFlags) {
  struct Case {
    const char* name;
    const char* country;
    BYTE empire;
    int flags;
  };
  std::vector<int> rows;
  for (const Case& c : {Case{"no flag", "", 0, 0}, Case{"empire", "", 1, 1}, Case{"both", "tr", 2, 2}}) {
    SCOPED_TRACE(c.name);
    chat().ClearWhisper("Elif");
    chat().AppendWhisper(0, "Elif", Wrapping(27).c_str(), c.empire, c.country);
    CWhisper& window = *Window(chat(), "Elif");
    window.Render(kBoxX, kBoxY);
    const CGraphicTextInstance& text = window.GetLines()[0]->Instance;
    EXPECT_NEAR(text.GetLimitWidth(), 300.0f - 21.8f * c.flags, 1e-3);
    // Its rows are those of the same text without flags in a box as much narrower.
    chat().ClearWhisper("Baran");
    chat().AppendWhisper(0, "Baran", Wrapping(27).c_str(), 0, "");
    CWhisper& plain = *Window(chat(), "Baran");
    plain.SetBoxSize(300.0f - 21.8f * c.flags, 120.0f);
    plain.Render(kBoxX, kBoxY);
    EXPECT_EQ(text.GetTextLineCount(), plain.GetLines()[0]->Instance.GetTextLineCount());
    rows.push_back(text.GetTextLineCount());
    // Drawn again, the layout holds.
    window.Render(kBoxX, kBoxY);
    EXPECT_NEAR(text.GetLimitWidth(), 300.0f - 21.8f * c.flags, 1e-3);
  }
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_LT(rows[0], rows[2]) << "two flags' room costs the fixture's text a row";
}

// Every glyph of a line lies inside the box whatever its flags: left to right the text follows the
// flags from the box's left edge, under 1256 it ends before them at the box's right edge (where
// right-to-left text ends); either way it wraps the flags' room shorter.
TEST_F(ChatTest, AFlaggedLineDrawsAllOfItsTextInsideTheBoxUnderBothCodePages) {
  float whole = 0.0f;
  {
    ScopedCodePage codePage(1252);
    chat().AppendWhisper(0, "Baran", Wrapping(27).c_str(), 0, "");
    whole = GlyphWidthDrawnBy([&] { Window(chat(), "Baran")->Render(kBoxX, kBoxY); });
    ASSERT_GT(whole, 0.0f);
  }
  struct Case {
    UINT codePage;
    const char* country;
    BYTE empire;
  };
  const Case kCases[] = {{1252, "", 0}, {1252, "", 1}, {1252, "tr", 2},
                         {1256, "", 0}, {1256, "", 1}, {1256, "tr", 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.codePage) + " country '" + c.country + "' empire " + std::to_string(c.empire));
    ScopedCodePage codePage(c.codePage);
    chat().ClearWhisper("Elif");
    chat().AppendWhisper(0, "Elif", Wrapping(27).c_str(), c.empire, c.country);
    CWhisper& window = *Window(chat(), "Elif");
    // Glyph quads sit half a pixel left of their pen: a row's first glyph at the box's edge may lose
    // that half pixel, and the text wraps to at most four rows.
    EXPECT_NEAR(GlyphWidthDrawnBy([&] { window.Render(kBoxX, kBoxY); }), whole, 2.0f) << "nothing cut";
  }
}

TEST_F(ChatTest, AWindowKeepsItsNewest300Lines) {
  for (int i = 0; i < 305; ++i) chat().AppendWhisper(0, "Elif", std::to_string(i).c_str(), 0, "");
  const CWhisper& window = *Window(chat(), "Elif");
  ASSERT_EQ(window.GetLines().size(), 300u);
  EXPECT_EQ(window.GetLines().front()->Instance.GetValueStringReference(), "5");
  EXPECT_EQ(window.GetLines().back()->Instance.GetValueStringReference(), "304");
  EXPECT_EQ(CWhisper::SChatLine::ms_kPool.GetSlotCount() - CWhisper::SChatLine::ms_kPool.GetFreeCount(), 300u);
  chat().ClearWhisper("Elif");
  EXPECT_EQ(CWhisper::SChatLine::ms_kPool.GetFreeCount(), CWhisper::SChatLine::ms_kPool.GetSlotCount())
      << "the lines go back to their pool";
}

// Every sender's name makes a window of up to 300 lines: at most 100 are open. A new partner beyond
// them is refused (traced), and the open conversations the scripts show stay whole until one is
// cleared.
TEST_F(ChatTest, AtMost100WhisperWindowsAreOpen) {
  for (int i = 0; i < 100; ++i) chat().AppendWhisper(0, ("p" + std::to_string(i)).c_str(), "hi", 0, "");
  ASSERT_EQ(chat().GetWhisperCount(), 100u);

  testing::internal::CaptureStderr();
  chat().AppendWhisper(0, "late", "hi", 0, "");
  EXPECT_EQ(chat().CreateWhisper("later"), nullptr);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("CPythonChat::CreateWhisper - window for \"late\" refused: 100 windows are open"),
            std::string::npos)
      << log;
  EXPECT_EQ(chat().GetWhisperCount(), 100u);
  EXPECT_EQ(Window(chat(), "late"), nullptr);

  chat().AppendWhisper(0, "p0", "again", 0, "");
  EXPECT_EQ(Window(chat(), "p0")->GetLines().size(), 2u) << "an open window still takes lines";
  chat().ClearWhisper("p1");
  chat().AppendWhisper(0, "late", "hi", 0, "");
  ASSERT_NE(Window(chat(), "late"), nullptr);
  EXPECT_EQ(Window(chat(), "late")->GetLines().size(), 1u);
  EXPECT_EQ(chat().GetWhisperCount(), 100u);
}

TEST_F(ChatTest, WhisperTypesHaveTheirColours) {
  struct Case {
    int type;
    DWORD colour;
  };
  for (const Case& c : {Case{0, 0xFFFFFFFF}, Case{5, 0xFFFFA100}, Case{255, 0xFFFFC8C8}, Case{4, 0xFFFFFFFF}}) {
    SCOPED_TRACE(c.type);
    chat().AppendWhisper(c.type, "Elif", "text", 0, "");
    EXPECT_EQ(Window(chat(), "Elif")->GetLines().back()->Instance.GetColor(), c.colour);
  }
}

TEST_F(ChatTest, WhisperFlagsStandBeforeTheTextUntruncatedAndAreClippedToTheBox) {
  struct Case {
    const char* name;
    UINT codePage;
    const char* country;
    BYTE empire;
    float textX;
    std::vector<float> pictureLefts;
  };
  // Under 1256 a line starts at the box's right edge (300 wide): the flags stand left of it and the
  // text, which ends at its place, left of them.
  const float kBoxRight = kBoxX + 300.0f;
  const Case kCases[] = {
      {"country and empire", 1252, "tr", 1, kBoxX + 43.6f, {kBoxX, kBoxX + 21.8f}},
      {"empire only", 1252, "", 3, kBoxX + 21.8f, {kBoxX}},
      {"an empire of no letter's picture", 1252, "", 9, kBoxX, {}},
      {"a code that names no picture", 1252, "tr/../de", 0, kBoxX, {}},
      {"country and empire under 1256", 1256, "tr", 1, kBoxRight - 43.6f, {kBoxRight - 19.8f, kBoxRight - 41.6f}},
      {"empire only under 1256", 1256, "", 3, kBoxRight - 21.8f, {kBoxRight - 19.8f}},
      {"no flag under 1256", 1256, "", 0, kBoxRight, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedCodePage codePage(c.codePage);
    chat().ClearWhisper("Elif");
    chat().AppendWhisper(0, "Elif", "hi", c.empire, c.country);
    CWhisper& window = *Window(chat(), "Elif");
    const std::vector<DrawnPicture> pictures = PicturesDrawnBy([&] { window.Render(kBoxX, kBoxY); });
    EXPECT_NEAR(window.GetLines()[0]->Instance.GetPosition().x, c.textX, 1e-3);
    ASSERT_EQ(pictures.size(), c.pictureLefts.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      EXPECT_NEAR(pictures[i].left, c.pictureLefts[i], 1e-3);
      EXPECT_NEAR(pictures[i].top, 296.0f, 1e-3);
      EXPECT_NEAR(pictures[i].bottom - pictures[i].top, 13.6f, 1e-3);
    }
  }

  // Under 1256 the mouse finds both flags at the box's right edge.
  {
    ScopedCodePage codePage(1256);
    chat().ClearWhisper("Elif");
    chat().AppendWhisper(0, "Elif", "hi", 2, "br");
    CWhisper& window = *Window(chat(), "Elif");
    chat().UpdateMousePos(int(kBoxRight - 19.8f) + 1, 300);  // x 380.2 to 400
    window.Render(kBoxX, kBoxY);
    EXPECT_EQ(CPythonChat::GetCountry(), "br");
    chat().UpdateMousePos(int(kBoxRight - 41.6f) + 1, 300);  // x 358.4 to 378.2
    window.Render(kBoxX, kBoxY);
    EXPECT_EQ(CPythonChat::GetEmpire(), 2);
    EXPECT_EQ(CPythonChat::GetCountry(), "");
  }

  // Six flagged lines in a box of 134: the sixth from the bottom starts at 190, above the box.
  chat().ClearWhisper("Elif");
  for (int i = 0; i < 6; ++i) chat().AppendWhisper(0, "Elif", "flagged", 0, "tr");
  Window(chat(), "Elif")->SetBoxSize(300.0f, 134.0f);
  const std::vector<DrawnPicture> pictures =
      PicturesDrawnBy([&] { Window(chat(), "Elif")->Render(kBoxX, kBoxY); });
  ASSERT_EQ(pictures.size(), 6u);
  EXPECT_NEAR(pictures.front().top, 310.0f, 1e-3);
  EXPECT_NEAR(pictures.back().top, kBoxY, 1e-3) << "cut at the box's top";
  EXPECT_NEAR(pictures.back().bottom, 190.0f + 13.6f, 1e-3);
}

TEST_F(ChatTest, TheMouseOverAWhisperFlagNamesIt) {
  chat().AppendWhisper(0, "Elif", "hi", 2, "pt");
  CWhisper& window = *Window(chat(), "Elif");
  chat().UpdateMousePos(int(kBoxX) + 5, 300);
  window.Render(kBoxX, kBoxY);
  EXPECT_EQ(CPythonChat::GetCountry(), "pt");
  chat().UpdateMousePos(int(kBoxX) + 30, 300);
  window.Render(kBoxX, kBoxY);
  EXPECT_EQ(CPythonChat::GetEmpire(), 2);
  EXPECT_EQ(CPythonChat::GetCountry(), "");
}

TEST_F(ChatTest, HugeOrNaNPlacesDrawNothingWrongAndCrashNothing) {
  for (int i = 0; i < 4; ++i) chat().AppendWhisper(0, "Elif", "line", 1, "tr");
  CWhisper& window = *Window(chat(), "Elif");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float huge = 3e38f;
  EXPECT_EQ(GlyphsDrawnBy([&] { window.Render(nan, kBoxY); }), 0u) << "no place to draw at";
  EXPECT_EQ(GlyphsDrawnBy([&] { window.Render(kBoxX, std::numeric_limits<float>::infinity()); }), 0u);
  window.Render(huge, -huge);
  window.Render(-huge, huge);
  for (const auto& [width, height] : {std::pair{nan, nan}, {huge, huge}, {-huge, -huge}, {0.0f, 0.0f}}) {
    window.SetBoxSize(width, height);
    window.Render(kBoxX, kBoxY);
  }
  window.SetBoxSize(300.0f, 120.0f);
  EXPECT_GT(GlyphsDrawnBy([&] { window.Render(kBoxX, kBoxY); }), 0u);
}

}  // namespace
}  // namespace nerim::test::chat
