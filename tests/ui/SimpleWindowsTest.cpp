// Boxes, bars, lines, 3D bars, text lines and number lines: what each draws (on the recording
// fake), the render box they follow or ignore, the digits a number line loads and where it puts
// them, and what a text line measures and never asks its script.
#include <limits>

#include "Bar.h"
#include "Bar3D.h"
#include "Box.h"
#include "ControlScene.h"
#include "Line.h"
#include "NumberLine.h"
#include "TextLine.h"

namespace nerim::test {
namespace {

class SimpleWindowsTest : public ControlScene {};

TEST_F(SimpleWindowsTest, BoxesBarsAndLinesDrawTheirColourOverTheirRectangle) {
  Run("P = Win('P', pos=(100, 50), size=(60, 40))\n"
      "B = Win('B', parent=P, pos=(-5, 0), size=(30, 20), kind='Box')\n"
      "R = Win('R', parent=P, pos=(-5, 0), size=(30, 20), kind='Bar')\n"
      "L = Win('L', pos=(10, 20), size=(30, 0), kind='Line')\n"
      "D = Win('D', pos=(200, 100), size=(20, 10), kind='Bar3D')\n");
  EXPECT_EQ(As<UI::CBox>("B")->GetColor(), 0xff000000u);
  W("B")->SetColor(0xff112233);
  W("R")->SetColor(0xff445566);
  W("L")->SetColor(0xff778899);
  // A 3D bar takes its colours together; the one-colour form changes nothing.
  W("D")->SetColor(0xffffffff);
  EXPECT_EQ(As<UI::CBar3D>("D")->GetFillColor(), 0xff000000u);
  EXPECT_EQ(As<UI::CBar3D>("D")->GetLightColor(), 0xff333333u);
  As<UI::CBar3D>("D")->SetColor(0xff010101, 0xff020202, 0xff030303);

  // Inside render, the parent cuts 5 pixels off the left: the box's outline moves in, the bar
  // still fills the whole rectangle.
  W("B")->SetInsideRender(TRUE);
  W("R")->SetInsideRender(TRUE);
  RECT box{};
  W("B")->GetRenderBox(&box);
  EXPECT_EQ(box.left, 5);

  EXPECT_EQ(Describe(RenderWindow(W("B"))), (Lines{"lines(100,50,126,70 #FF112233)"}));
  EXPECT_EQ(Describe(RenderWindow(W("R"))), (Lines{"bar(95,50,125,70 #FF445566)"}));
  EXPECT_EQ(Describe(RenderWindow(W("L"))), (Lines{"lines(10,20,40,20 #FF778899)"}));
  EXPECT_EQ(Describe(RenderWindow(W("D"))), (Lines{"bar(200,100,220,110 #FF030303)",
                                                  "lines(200,100,220,100 #FF010101)",
                                                  "lines(200,100,200,110 #FF010101)",
                                                  "lines(200,110,220,110 #FF020202)",
                                                  "lines(220,100,220,110 #FF020202)"}));
  // The handlers still get "OnUpdate" and "OnAfterRender" (the base's), never "OnRender".
  Run("T = Ticking('T', size=(10, 10), kind='Bar')\n");
  W("T")->Update();
  RenderWindow(W("T"));
  EXPECT_EQ(Log(), (Lines{"T update", "T after-render"}));
}

TEST_F(SimpleWindowsTest, ThreeDBarIsItsOwnKindOnly) {
  Run("D = Win('D', kind='Bar3D')\nB = Win('B', kind='Bar')\n");
  EXPECT_TRUE(W("D")->IsType(UI::CBar3D::Type()));
  EXPECT_FALSE(W("D")->IsType(UI::CWindow::Type()));
  EXPECT_TRUE(W("B")->IsType(UI::CWindow::Type()));
  EXPECT_FALSE(W("B")->IsType(UI::CBar3D::Type()));
}

// The glyph widths of the generated artwork, for the text's characters.
int Width(const std::string& text) {
  int width = 0;
  for (char c : text)
    if (const NumberGlyph* glyph = FindNumberGlyph(c)) width += glyph->width;
  return width;
}

TEST_F(SimpleWindowsTest, NumberLineLoadsTheImagesOfItsCharacters) {
  Run("N = Win('N', pos=(300, 40), kind='NumberLine')\n");
  auto* number = As<UI::CNumberLine>("N");
  struct Case {
    const char* text;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"12%", {"1.sub", "2.sub", "percent.sub"}},
      {"1a2", {"1.sub", "2.sub"}},
      {"+/:?gmp", {"plus.sub", "slash.sub", "colon.sub", "questionmark.sub", "g.sub", "m.sub", "p.sub"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    number->SetNumber(c.text);
    std::vector<std::string> files;
    for (CGraphicImageInstance* image : number->GetImages())
      files.push_back(std::filesystem::path(image->GetGraphicImagePointer()->GetFileName()).filename().string());
    // Resource names are folded: "d:\tolv work\ui\game\taskbar\1.sub".
    for (std::string& file : files) file = file.substr(file.rfind('\\') + 1);
    EXPECT_EQ(files, c.files);
    EXPECT_EQ(number->GetWidthSummary(), Width(c.text));
  }

  // The same text again keeps the images it has.
  number->SetNumber("57");
  const std::vector<CGraphicImageInstance*> before = number->GetImages();
  number->SetNumber("57");
  EXPECT_EQ(number->GetImages(), before);

  // A path without the files draws nothing.
  number->SetPath("d:/tolv work/ui/nowhere/");
  number->SetNumber("99");
  EXPECT_TRUE(number->GetImages().empty());
  EXPECT_EQ(number->GetWidthSummary(), 0);
}

TEST_F(SimpleWindowsTest, NumberLinePlacesItsDigitsByItsAlignment) {
  Run("P = Win('P', pos=(100, 10), size=(200, 100))\n"
      "N = Win('N', parent=P, pos=(50, 20), kind='NumberLine')\n"
      "F = Win('F', pos=(30, 5), kind='NumberLine')\n");
  auto* number = As<UI::CNumberLine>("N");
  const int five = FindNumberGlyph('5')->width, seven = FindNumberGlyph('7')->width;
  ASSERT_EQ(five + seven, 22);  // the artwork's widths: 10 and 12
  number->SetNumber("57");
  struct Case {
    int align;
    float left;
  };
  for (const Case& c : {Case{UI::CNumberLine::ALIGN_LEFT, 150}, Case{UI::CNumberLine::ALIGN_CENTER, 139},
                        Case{UI::CNumberLine::ALIGN_RIGHT, 128}}) {
    SCOPED_TRACE(c.align);
    number->SetHorizontalAlign(c.align);
    number->UpdateRect();
    const std::vector<Drawn> draws = RenderWindow(W("N"));
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].Left(), c.left);
    EXPECT_EQ(draws[0].Top(), 30);
    EXPECT_EQ(draws[0].Right(), c.left + five);
    EXPECT_EQ(draws[1].Left(), c.left + five);
    EXPECT_EQ(draws[1].Right(), c.left + 22);
    EXPECT_EQ(draws[1].Bottom(), 30 + kNumberGlyphHeight);
  }
  // Digits loaded after the line was placed stand where it stands; without a parent the line
  // starts at its local position.
  auto* free = As<UI::CNumberLine>("F");
  free->SetNumber("7");
  const std::vector<Drawn> draws = RenderWindow(W("F"));
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Left(), 30);
  EXPECT_EQ(draws[0].Top(), 5);
}

TEST_F(SimpleWindowsTest, SlotCountNumberLineIsDrawnByItsOwnerOnly) {
  Run("P = Win('P', pos=(40, 60), size=(100, 100))\n");
  UI::CNumberLine count(W("P"));
  EXPECT_EQ(count.GetParent(), W("P"));
  EXPECT_EQ(W("P")->GetChildCount(), 0u);
  count.Show();
  count.SetNumber("3");
  count.SetPosition(10, 10);
  const std::vector<Drawn> draws = RenderWindow(&count);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].Left(), 50);
  EXPECT_EQ(draws[0].Top(), 70);
  // The owner's own pass does not reach it.
  EXPECT_TRUE(RenderWindow(W("P")).empty());
}

class TextLineTest : public ControlScene {
 protected:
  UI::CTextLine* Text(const std::string& name) {
    auto* text = As<UI::CTextLine>(name);
    text->SetFontName(kFont);
    return text;
  }
};

TEST_F(TextLineTest, TextIsLaidOutAtOnceAndMeasured) {
  Run("T = Ticking('T', pos=(20, 30), size=(5, 5), kind='TextLine')\n");
  UI::CTextLine* text = Text("T");
  text->SetText("Selam");
  EXPECT_EQ(text->GetText(), "Selam");
  int width = 0, height = 0;
  text->GetTextSize(&width, &height);
  EXPECT_GT(width, 5);
  EXPECT_GT(height, 0);
  EXPECT_EQ(text->GetRenderingWidth(), width);
  text->iSetRenderingRect(1, 2, 3, 4);
  EXPECT_EQ(text->GetRenderingWidth(), width + 4);
  EXPECT_EQ(text->GetRenderingHeight(), height + 6);

  // The text's default colour and alignment.
  EXPECT_EQ(text->GetTextInstance().GetColor(), DWORD(D3DXCOLOR(0.78f, 0.78f, 0.78f, 1.0f)));
  EXPECT_EQ(text->GetTextInstance().GetHorizontalAlign(), CGraphicTextInstance::HORIZONTAL_ALIGN_LEFT);
  EXPECT_EQ(text->GetTextInstance().GetVerticalAlign(), CGraphicTextInstance::VERTICAL_ALIGN_TOP);

  // Drawn at its rectangle's top-left; the update and render passes never ask the script's
  // "OnUpdate" or "OnRender" (only the base's "OnAfterRender").
  W("T")->Update();
  const std::vector<Drawn> draws = RenderWindow(W("T"));
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(text->GetTextInstance().GetPosition(), D3DXVECTOR3(20, 30, 0));
  EXPECT_GE(draws[0].Left(), 20);
  EXPECT_GE(draws[0].Top(), 30);
  EXPECT_EQ(Log(), (Lines{"T after-render"}));
}

TEST_F(TextLineTest, ArabicCodePageAnchorsTheTextAtTheRightEdge) {
  Run("T = Win('T', pos=(20, 30), size=(100, 15), kind='TextLine')\n");
  UI::CTextLine* text = Text("T");
  SetDefaultCodePage(1256);
  text->UpdateRect();
  EXPECT_EQ(text->GetTextInstance().GetPosition(), D3DXVECTOR3(120, 30, 0));
  SetDefaultCodePage(1252);
  text->UpdateRect();
  EXPECT_EQ(text->GetTextInstance().GetPosition(), D3DXVECTOR3(20, 30, 0));
}

TEST_F(TextLineTest, InsideAClippingParentTheTextWidthDecides) {
  // A parent 40 wide; the text line at x = 30 is 500 wide as a window, its text less.
  Run("P = Win('P', pos=(0, 0), size=(40, 100))\n"
      "T = Win('T', parent=P, pos=(30, 0), size=(500, 20), kind='TextLine')\n");
  UI::CTextLine* text = Text("T");
  text->SetText("ab");
  int width = 0;
  text->GetTextSize(&width, nullptr);
  ASSERT_GT(width, 0);
  ASSERT_LT(width, 40);
  text->SetInsideRender(TRUE);
  RECT box{};
  text->GetRenderBox(&box);
  EXPECT_EQ(box.right, std::max(0, 30 + width - 40));
  EXPECT_TRUE(text->IsShow());

  // Moved so that the parent cuts away the whole text: hidden, whatever the window's width.
  text->SetPosition(40, 0);
  text->GetRenderBox(&box);
  EXPECT_EQ(box.right, width);
  EXPECT_FALSE(text->IsShow());
  EXPECT_TRUE(RenderWindow(W("T")).empty());

  // A clipping mask window cuts the drawing to its rectangle, read on each update.
  text->SetInsideRender(FALSE);
  Run("M = Win('M', pos=(0, 0), size=(5, 5))\n");
  text->SetPosition(0, 0);
  text->SetClippingMaskWindow(W("M"));
  text->Update();
  EXPECT_EQ(text->GetClippingMaskRect().right, 5);
  W("M")->SetSize(7, 5);
  text->Update();
  EXPECT_EQ(text->GetClippingMaskRect().right, 7);
}

TEST_F(TextLineTest, CursorPositionIsTheCharacterUnderTheMouse) {
  Run("T = Win('T', pos=(100, 30), size=(200, 20), kind='TextLine')\n");
  UI::CTextLine* text = Text("T");
  text->SetText("abcd");
  int width = 0;
  text->GetTextSize(&width, nullptr);
  const int cell = width / 4;
  ASSERT_GT(cell, 0);
  manager().RunMouseMove(100 + cell * 2 + cell / 2, 35);
  EXPECT_EQ(text->GetCursorPosition(), 2);
  manager().RunMouseMove(100 + width + 5, 35);
  EXPECT_EQ(text->GetCursorPosition(), -1);

  // The edit cursor's switch and the text's settings reach the instance.
  text->ShowCursor();
  EXPECT_TRUE(text->IsShowCursor());
  text->HideCursor();
  EXPECT_FALSE(text->IsShowCursor());
  text->SetSecret(true);
  text->SetMax(12);
  text->SetFontColor(0xff102030);
  EXPECT_TRUE(text->GetTextInstance().IsSecret());
  EXPECT_EQ(text->GetTextInstance().GetMax(), 12);
  EXPECT_EQ(text->GetTextInstance().GetColor(), 0xff102030u);
  // The script's float form: each channel times 255, truncated, or-ed in unmasked (a channel out of
  // 0..1 runs into its neighbours); NaN and products beyond int count as 0.
  struct Floats {
    float r, g, b;
    DWORD colour;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Floats& c : {Floats{1.0f, 0.5f, 0.0f, 0xFFFF7F00u}, Floats{0.999f, 0.0f, 0.2f, 0xFFFE0033u},
                          Floats{2.0f, 0.0f, 0.0f, 0xFFFE0000u}, Floats{0.0f, -1.0f, 0.0f, 0xFFFF0100u},
                          Floats{0.0f, 0.0f, 300.0f, 0xFF012AD4u}, Floats{1e30f, 1.0f, nan, 0xFF00FF00u}}) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
    text->SetFontColor(c.r, c.g, c.b);
    EXPECT_EQ(text->GetTextInstance().GetColor(), c.colour);
  }
  text->SetFixedRenderPos(7, 9);
  uint16_t x = 0, y = 0;
  text->GetRenderPos(&x, &y);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 9);
}

}  // namespace
}  // namespace nerim::test
