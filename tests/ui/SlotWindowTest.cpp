// The slot window driven through the window manager's routing and drawn on the recording fake:
// picking by item size, what each press, release, double click and hover tells the script, the
// drop of an attached icon onto another slot window, cool times with their finish animation on
// the test's clock, state overlays, counts and level marks, activation glows, cover and slot
// buttons, selection, and slots cleared from inside their own handlers.
#include "ControlScene.h"
#include "SlotWindow.h"

namespace nerim::test {
namespace {

using UI::CSlotWindow;

constexpr const char* kIcon = "d:/tolv work/ui/test/icon.png";
constexpr const char* kTallIcon = "d:/tolv work/ui/test/icon_tall.png";
const D3DXCOLOR kSlotWindowWhite(1, 1, 1, 1);

class SlotWindowTest : public ControlScene {
 protected:
  // Slot window S at (100, 50), 200 x 100, with slots 0 at (0, 0) and 1 at (40, 0), 32 x 32.
  CSlotWindow* Make() {
    Run("S = Win('S', pos=(100, 50), size=(200, 100), kind='SlotWindow')\n");
    CSlotWindow* slots = As<CSlotWindow>("S");
    slots->AppendSlot(0, 0, 0, 32, 32);
    slots->AppendSlot(1, 40, 0, 32, 32);
    return slots;
  }
  void Move(int x, int y) {
    x_ = x;
    y_ = y;
    manager().RunMouseMove(x, y);
  }
  void Click() {
    manager().RunMouseLeftButtonDown(x_, y_);
    manager().RunMouseLeftButtonUp(x_, y_);
  }
  // The number of the slot under the mouse, or -1.
  int Picked(CSlotWindow* slots) {
    CSlotWindow::SSlot* slot = nullptr;
    return slots->GetPickedSlotPointer(&slot) ? int(slot->dwSlotNumber) : -1;
  }

  int x_ = 0;
  int y_ = 0;
};

TEST_F(SlotWindowTest, AnItemIsPickedOverItsWholeArea) {
  CSlotWindow* slots = Make();
  EXPECT_TRUE(W("S")->IsType(CSlotWindow::Type()));
  EXPECT_TRUE(W("S")->IsType(UI::CWindow::Type()));
  slots->SetSlot(0, 7, 1, 3, Image(kTallIcon), kSlotWindowWhite);
  struct Case {
    int x, y;
    int slot;
  };
  for (const Case& c : {Case{100, 50, 0}, Case{132, 146, 0}, Case{120, 120, 0}, Case{133, 60, -1},
                        Case{120, 147, -1}, Case{140, 82, 1}, Case{172, 82, 1}, Case{150, 83, -1}}) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    Move(c.x, c.y);
    EXPECT_EQ(Picked(slots), c.slot);
  }
  // Emptied, the cell alone counts again.
  slots->ClearSlot(0);
  Move(120, 120);
  EXPECT_EQ(Picked(slots), -1);
  // Unknown numbers: nothing happens, the answers are "no".
  slots->SetSlot(9, 1, 1, 1, nullptr, kSlotWindowWhite);
  EXPECT_FALSE(slots->HasSlot(9));
  EXPECT_FALSE(slots->IsActivatedSlot(9));
  EXPECT_FALSE(slots->SetCoverButton(9, kIcon, kIcon, kIcon, kIcon, true, true));
  float elapsed = -1;
  EXPECT_EQ(slots->GetSlotCoolTime(9, &elapsed), 0.0f);
  EXPECT_EQ(elapsed, -1);
}

TEST_F(SlotWindowTest, IconCountAndLevelMarkOfATallItem) {
  CSlotWindow* slots = Make();
  slots->SetSlot(0, 7, 1, 3, Image(kTallIcon), D3DXCOLOR(1, 0, 0, 1));
  slots->SetSlotCount(0, 5);
  slots->SetSlotLevelImage(0, Image("d:/tolv work/ui/test/level.png"));
  slots->SetSlotStyle(CSlotWindow::SLOT_STYLE_NONE);
  const int five = FindNumberGlyph('5')->width;
  EXPECT_EQ(Describe(RenderWindow(W("S"))),
            (Lines{"image(100,50,132,146 #FFFF0000)",
                   // the count ends at (x + 32 - 4, y + 96 - 10)
                   "image(" + std::to_string(128 - five) + ",136,128,144 #FFFFFFFF)",
                   // the level mark's top 64 below the cell's
                   "image(100,114,110,122 #FFFFFFFF)"}));

  // The same item again keeps the icon's colour and size; a new image is taken.
  slots->SetSlot(0, 7, 1, 1, Image(kIcon), kSlotWindowWhite);
  CSlotWindow::SSlot* slot = nullptr;
  ASSERT_TRUE(slots->GetSlotPointer(0, &slot));
  EXPECT_EQ(slot->byyPlacedItemSize, 3);
  const std::vector<Drawn> draws = RenderWindow(W("S"));
  EXPECT_EQ(Describe(draws[0]), "image(100,50,132,82 #FFFF0000)");
  // Another item clears the slot first: no count drawn until one is set... the count line stays.
  slots->SetSlot(0, 8, 1, 1, Image(kIcon), kSlotWindowWhite);
  EXPECT_EQ(slot->pInstanceLevel, nullptr);
  EXPECT_NE(slot->pNumberLine, nullptr);
  slots->SetSlotCount(0, 0);
  EXPECT_EQ(slot->pNumberLine, nullptr);

  struct Case {
    int type;
    int count;
    const char* text;
  };
  for (const Case& c : {Case{0, 12, "12"}, Case{1, 3, "m3"}, Case{2, 4, "g4"}, Case{3, 9, "p"}, Case{7, 9, ""}}) {
    slots->SetSlotCountNew(0, c.type, c.count);
    ASSERT_NE(slot->pNumberLine, nullptr);
    EXPECT_EQ(slot->pNumberLine->GetNumber(), c.text);
  }
}

TEST_F(SlotWindowTest, PressesDoubleClicksAndRightPressesTellTheScript) {
  CSlotWindow* slots = Make();
  slots->SetSlot(0, 7, 1, 1, Image(kIcon), kSlotWindowWhite);
  Log();
  // The slot window's release never reaches its script: without an attached icon it is not
  // taken, and the manager's second offer goes to the same window.
  struct Case {
    const char* name;
    std::function<void()> setUp;
    std::function<void()> act;
    Lines log;
  };
  const Case cases[] = {
      {"press on an item", [] {}, [&] { Move(110, 60), Click(); }, {"S over-in", "S over-in-item 0", "S select-item 0"}},
      {"press on an empty slot", [] {}, [&] { Move(150, 60), Click(); }, {"S over-out-item", "S select-empty 1"}},
      {"press on a locked item", [&] { slots->LockSlot(0); }, [&] { Move(110, 60), Click(); },
       {"S over-in-item 0", "S select-empty 0"}},
      {"no mouse events", [&] { slots->SetCantMouseEventSlot(0); }, [&] { Click(); }, {}},
      {"between the slots", [] {}, [&] { Move(136, 60), Click(); }, {"S over-out-item"}},
      {"double click", [] {}, [&] { Move(110, 60), manager().RunMouseLeftButtonDoubleClick(110, 60); },
       {"S over-in-item 0", "S use 0"}},
      {"double click on an empty slot", [] {}, [&] { Move(150, 60), manager().RunMouseLeftButtonDoubleClick(150, 60); },
       {"S over-out-item"}},
      {"right press on an item", [] {}, [&] { Move(110, 60), manager().RunMouseRightButtonDown(110, 60); },
       {"S over-in-item 0", "S unselect-item 0"}},
      {"right press on an empty slot", [] {}, [&] { Move(150, 60), manager().RunMouseRightButtonDown(150, 60); },
       {"S over-out-item", "S unselect-empty 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setUp();
    c.act();
    EXPECT_EQ(Log(), c.log);
    slots->UnlockSlot(0);
    slots->SetCanMouseEventSlot(0);
  }
}

TEST_F(SlotWindowTest, UnlockLeavesAnUnlockedSlotUnlocked) {
  CSlotWindow* slots = Make();
  CSlotWindow::SSlot* slot = nullptr;
  ASSERT_TRUE(slots->GetSlotPointer(0, &slot));
  slots->UnlockSlot(0);
  EXPECT_EQ(slot->dwState & CSlotWindow::SLOT_STATE_LOCK, 0u);
  slots->LockSlot(0);
  slots->LockSlot(0);
  EXPECT_EQ(slot->dwState & CSlotWindow::SLOT_STATE_LOCK, CSlotWindow::SLOT_STATE_LOCK);
  slots->UnlockSlot(0);
  EXPECT_EQ(slot->dwState & CSlotWindow::SLOT_STATE_LOCK, 0u);
  // The other state bits.
  slots->DisableSlot(0);
  slots->SetUnusableSlotOnTopWnd(0);
  slots->SetAlwaysRenderCoverButton(0, true);
  EXPECT_EQ(slot->dwState, 4u | 32u | 8u);
  slots->EnableSlot(0);
  slots->SetUsableSlotOnTopWnd(0);
  slots->SetAlwaysRenderCoverButton(0, false);
  EXPECT_EQ(slot->dwState, 0u);
}

TEST_F(SlotWindowTest, StateOverlaysLockBarsAndSelectionFrames) {
  CSlotWindow* slots = Make();
  slots->SetSlot(0, 7, 1, 1, nullptr, kSlotWindowWhite);
  slots->SetSlot(1, 8, 1, 1, nullptr, kSlotWindowWhite);
  slots->SetCantMouseEventSlot(0);
  slots->DisableSlot(0);
  slots->LockSlot(1);
  slots->SetUnusableSlotOnTopWnd(1);
  slots->SelectSlot(1);
  EXPECT_EQ(Describe(RenderWindow(W("S"))),
            (Lines{"bar(100,50,132,82 #4CFF0000)", "bar(100,50,132,82 #4CFF0000)",  // 16 and 4: two red bars
                   "bar(140,50,172,82 #4CFFFFFF)",                                  // 32
                   "bar(140,50,172,82 #7F000000)",                                  // locked
                   // two frames, (L, T, L + w - 1, T + h - 1) and one in; a box's bottom edge ends one beyond
                   "lines(140,50,172,81 #FFFFD859)", "lines(141,51,171,80 #FFFFD859)"}));

  // The selected style draws a light bar over each selected cell and no frames.
  slots->SetSlotStyle(CSlotWindow::SLOT_STYLE_SELECT);
  slots->SetCanMouseEventSlot(0);
  slots->EnableSlot(0);
  slots->UnlockSlot(1);
  slots->SetUsableSlotOnTopWnd(1);
  EXPECT_EQ(Describe(RenderWindow(W("S"))), (Lines{"bar(140,50,172,82 #7FFFFFFF)"}));
}

TEST_F(SlotWindowTest, SelectionTogglesItemSlotsOnly) {
  CSlotWindow* slots = Make();
  slots->AppendSlot(2, 80, 0, 32, 32);
  slots->SetSlot(0, 7, 1, 1, nullptr, kSlotWindowWhite);
  slots->SetSlot(2, 9, 1, 1, nullptr, kSlotWindowWhite);
  slots->SelectSlot(1);  // no item
  slots->SelectSlot(2);
  slots->SelectSlot(0);
  EXPECT_EQ(slots->GetSelectedSlotCount(), 2u);
  EXPECT_EQ(slots->GetSelectedSlotNumber(0), 2u);
  EXPECT_EQ(slots->GetSelectedSlotNumber(1), 0u);
  EXPECT_EQ(slots->GetSelectedSlotNumber(5), 0xFFFFFFFFu);
  EXPECT_TRUE(slots->isSelectedSlot(0));
  slots->SelectSlot(2);
  EXPECT_FALSE(slots->isSelectedSlot(2));
  slots->ClearSelected();
  EXPECT_EQ(slots->GetSelectedSlotCount(), 0u);
}

TEST_F(SlotWindowTest, CoolTimeShadesThenPlaysTheFinishOnce) {
  CSlotWindow* slots = Make();
  slots->SetSlotStyle(CSlotWindow::SLOT_STYLE_NONE);
  slots->SetSlot(0, 7, 1, 1, nullptr, kSlotWindowWhite);
  slots->SetSlotCoolTime(0, 10.0f, 9.5f);
  float elapsed = 0;
  EXPECT_EQ(slots->GetSlotCoolTime(0, &elapsed), 10.0f);
  EXPECT_FLOAT_EQ(elapsed, 9.5f);
  // The shade of the last twentieth, about the cell's centre with radius 16.
  std::vector<Drawn> shade = RenderWindow(W("S"));
  ASSERT_EQ(shade.size(), 1u);
  EXPECT_EQ(shade[0].type, D3DPT_TRIANGLEFAN);
  EXPECT_EQ(shade[0].Colour(), 0x80000000u);
  EXPECT_EQ(shade[0].vertices[0].x, 116);
  EXPECT_EQ(shade[0].vertices[0].y, 66);
  EXPECT_EQ(shade[0].Top(), 50);

  // Half a second later it ends: the finish animation starts at once, in the cell.
  SetMs(600);
  std::vector<Drawn> draws = RenderWindow(W("S"));
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(Describe(draws[0]), "image(100,50,132,82 #FFFFFFFF)");
  EXPECT_EQ(slots->GetSlotCoolTime(0, &elapsed), 0.0f);
  // Eleven frames, each for two drawings, then its wrap asks for its removal.
  const float sheet = 32.0f * SlotEffectFrames(SlotEffect::kFinish);
  std::vector<int> frames{int(draws[0].vertices[0].u * sheet / 32 + 0.5f)};
  for (int i = 0; i < 22; ++i) {
    draws = RenderWindow(W("S"));
    ASSERT_EQ(draws.size(), 1u);
    frames.push_back(int(draws[0].vertices[0].u * sheet / 32 + 0.5f));
  }
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 0, 0}));
  W("S")->Update();
  EXPECT_TRUE(RenderWindow(W("S")).empty());
}

TEST_F(SlotWindowTest, CoolTimeEndedWhileHiddenEndsSilently) {
  CSlotWindow* slots = Make();
  slots->SetSlotStyle(CSlotWindow::SLOT_STYLE_NONE);
  slots->SetSlot(0, 7, 1, 1, nullptr, kSlotWindowWhite);
  slots->SetSlotCoolTime(0, 10.0f, 0.0f);
  W("S")->Hide();
  SetMs(12000);
  EXPECT_TRUE(RenderWindow(W("S")).empty());
  W("S")->Show();
  EXPECT_TRUE(RenderWindow(W("S")).empty());
  float elapsed = 0;
  EXPECT_EQ(slots->GetSlotCoolTime(0, &elapsed), 0.0f);
  CSlotWindow::SSlot* slot = nullptr;
  ASSERT_TRUE(slots->GetSlotPointer(0, &slot));
  EXPECT_EQ(slot->pFinishCoolTimeEffect, nullptr);
}

TEST_F(SlotWindowTest, ActivationGlowFollowsTheItemHeight) {
  CSlotWindow* slots = Make();
  slots->SetSlotStyle(CSlotWindow::SLOT_STYLE_NONE);
  slots->SetSlot(0, 7, 1, 2, nullptr, kSlotWindowWhite);
  slots->ActivateSlot(0, D3DXCOLOR(0, 1, 0, 1));
  EXPECT_TRUE(slots->IsActivatedSlot(0));
  std::vector<Drawn> draws = RenderWindow(W("S"));
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(Describe(draws[0]), "image(100,50,132,114 #FF00FF00)");  // the two-cell glow
  // The glows animate with the window's update, not with its drawing.
  const float u = draws[0].vertices[0].u;
  for (int i = 0; i < 4; ++i) W("S")->Update();
  EXPECT_NE(RenderWindow(W("S"))[0].vertices[0].u, u);
  // Items of other heights have no glow.
  slots->SetSlot(1, 8, 1, 4, nullptr, kSlotWindowWhite);
  slots->ActivateSlot(1, kSlotWindowWhite);
  EXPECT_EQ(RenderWindow(W("S")).size(), 1u);
  slots->DeactivateSlot(0);
  EXPECT_TRUE(RenderWindow(W("S")).empty());
}

TEST_F(SlotWindowTest, HoverAnnouncesTheItemUnderTheMouse) {
  CSlotWindow* slots = Make();
  slots->SetSlot(0, 7, 1, 1, nullptr, kSlotWindowWhite);
  slots->SetSlot(1, 8, 1, 1, nullptr, kSlotWindowWhite);
  Move(110, 60);
  Move(115, 65);
  Move(150, 60);  // straight onto the next item: no "OnOverOutItem" in between
  Move(136, 60);
  Move(110, 60);
  Move(400, 300);
  // Leaving the window withdraws the item (the script's "OnMouseOverOut" is not called).
  EXPECT_EQ(Log(), (Lines{"S over-in", "S over-in-item 0", "S over-in-item 1", "S over-out-item",
                          "S over-in-item 0", "S over-out-item"}));
  EXPECT_EQ(slots->GetToolTipSlot(), CSlotWindow::kNoSlot);

  // A refresh announces the item under the mouse again.
  Move(110, 60);
  Log();
  slots->RefreshSlot();
  EXPECT_EQ(Log(), (Lines{"S over-out-item", "S over-in-item 0"}));
  slots->ClearSlot(0);
  slots->RefreshSlot();
  EXPECT_EQ(Log(), (Lines{"S over-out-item"}));
}

TEST_F(SlotWindowTest, DropOntoAnotherSlotWindow) {
  CSlotWindow* from = Make();
  from->SetSlot(0, 7, 1, 1, nullptr, kSlotWindowWhite);
  Run("T = Win('T', pos=(400, 50), size=(100, 100), kind='SlotWindow')\n"
      "Plain = Win('Plain', pos=(400, 300), size=(100, 100))\n"
      "Mouse = Mouse()\nscene.append(Mouse)\nwndprobe.SetMouseHandler(Mouse)\n");
  auto* to = As<CSlotWindow>("T");
  to->AppendSlot(5, 0, 0, 32, 32);
  to->AppendSlot(6, 40, 0, 32, 32);
  to->SetSlot(6, 9, 1, 1, nullptr, kSlotWindowWhite);
  to->SetCantMouseEventSlot(6);

  struct Case {
    const char* name;
    int x, y;
    Lines log;
  };
  const Case cases[] = {
      {"onto an empty slot", 410, 60, {"T select-empty 5"}},
      {"onto a slot without mouse events", 450, 60, {}},
      {"onto no slot", 480, 120, {"mouse deattach"}},
      {"onto a plain window", 410, 310, {"Plain left-up"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Move(110, 60);
    manager().AttachIcon(1, 7, 0, 1, 1);
    manager().RunMouseLeftButtonDown(110, 60);
    Move(c.x, c.y);
    Log();
    manager().RunMouseLeftButtonUp(c.x, c.y);
    EXPECT_EQ(Log(), c.log);
  }
  // Onto an item: "OnSelectItemSlot", and an announced item is withdrawn while the icon is held.
  to->SetCanMouseEventSlot(6);
  Move(110, 60);
  manager().AttachIcon(1, 7, 0, 1, 1);
  manager().RunMouseLeftButtonDown(110, 60);
  Move(450, 60);
  Log();
  manager().RunMouseLeftButtonUp(450, 60);
  EXPECT_EQ(Log(), (Lines{"T select-item 6", "T over-out-item"}));
  // Without a drag (the mouse moved 9 or less) nothing is dropped.
  Move(110, 60);
  manager().RunMouseLeftButtonDown(110, 60);
  Move(115, 64);
  Log();
  manager().RunMouseLeftButtonUp(115, 64);
  EXPECT_EQ(Log(), Lines{});
  EXPECT_TRUE(manager().IsAttaching());
  // A press outside every slot drops the icon.
  Move(190, 120);
  Log();
  manager().RunMouseLeftButtonDown(190, 120);
  EXPECT_EQ(Log(), (Lines{"mouse deattach"}));
  EXPECT_FALSE(manager().IsAttaching());
}

TEST_F(SlotWindowTest, PickingPreviewWhileAnIconIsAttached) {
  CSlotWindow* slots = Make();
  Move(150, 60);
  EXPECT_TRUE(RenderWindow(W("S")).empty());
  manager().AttachIcon(1, 2, 3, 1, 1);
  EXPECT_EQ(Describe(RenderWindow(W("S"))), (Lines{"bar(140,50,172,82 #7FFFFFFF)"}));
  Move(136, 60);
  EXPECT_TRUE(RenderWindow(W("S")).empty());
  (void)slots;
}

TEST_F(SlotWindowTest, CoverButtonsPressLikeButtonsOrHandTheEventOn) {
  CSlotWindow* slots = Make();
  slots->SetSlotStyle(CSlotWindow::SLOT_STYLE_NONE);
  slots->SetSlot(0, 7, 1, 1, nullptr, kSlotWindowWhite);
  constexpr const char* kUp = "d:/tolv work/ui/test/up.png";
  ASSERT_TRUE(slots->SetCoverButton(0, kUp, kUp, kUp, kUp, true, true));
  CSlotWindow::SSlot* slot = nullptr;
  ASSERT_TRUE(slots->GetSlotPointer(0, &slot));
  CSlotWindow::CCoverButton* cover = slot->pCoverButton;
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(cover->GetParent(), W("S"));
  EXPECT_TRUE(cover->IsShow());
  // Drawn only by its slot window, once, at the cell.
  EXPECT_EQ(Describe(RenderWindow(W("S"))), (Lines{"image(100,50,140,70 #FFFFFFFF)"}));
  EXPECT_TRUE(slots->IsDisableCoverButton(0));  // the enabled flag, as the scripts read it

  // Left as a button: the release selects the slot.
  Move(110, 60);
  Log();
  manager().RunMouseLeftButtonDown(110, 60);
  EXPECT_TRUE(cover->IsPressed());
  EXPECT_EQ(Log(), Lines{});
  manager().RunMouseLeftButtonUp(110, 60);
  EXPECT_EQ(Log(), (Lines{"S select-item 0"}));
  // Right: the slot window's right press on the release.
  manager().RunMouseRightButtonDown(110, 60);
  manager().RunMouseRightButtonUp(110, 60);
  EXPECT_EQ(Log(), (Lines{"S unselect-item 0"}));
  // Not as a button: the events go straight on.
  ASSERT_TRUE(slots->SetCoverButton(0, kUp, kUp, kUp, kUp, false, false));
  EXPECT_EQ(slot->pCoverButton, cover);
  manager().RunMouseLeftButtonDown(110, 60);
  EXPECT_EQ(Log(), (Lines{"S select-item 0"}));
  manager().RunMouseLeftButtonUp(110, 60);
  EXPECT_EQ(Log(), Lines{});
  // Disabled, it ignores the mouse.
  slots->DisableCoverButton(0);
  EXPECT_FALSE(slots->IsDisableCoverButton(0));
  manager().RunMouseLeftButtonDown(110, 60);
  manager().RunMouseLeftButtonUp(110, 60);
  EXPECT_EQ(Log(), Lines{});
  slots->EnableCoverButton(0);

  // Emptied, the cover is hidden; with state 8 an empty slot shows and draws it.
  slots->ClearSlot(0);
  EXPECT_FALSE(cover->IsShow());
  EXPECT_TRUE(RenderWindow(W("S")).empty());
  slots->SetAlwaysRenderCoverButton(0, true);
  EXPECT_EQ(Describe(RenderWindow(W("S"))), (Lines{"image(100,50,140,70 #FFFFFFFF)"}));
}

TEST_F(SlotWindowTest, SlotButtonsAndRequirementSigns) {
  CSlotWindow* slots = Make();
  slots->SetSlotStyle(CSlotWindow::SLOT_STYLE_NONE);
  slots->SetSlot(0, 7, 1, 1, nullptr, kSlotWindowWhite);
  constexpr const char* kUp = "d:/tolv work/ui/test/up.png";
  slots->AppendSlotButton(kUp, "d:/tolv work/ui/test/over.png", "d:/tolv work/ui/test/down.png");
  slots->AppendRequirementSignImage("d:/tolv work/ui/test/sign.png");
  EXPECT_EQ(W("S")->GetChildCount(), 4u);
  EXPECT_TRUE(RenderWindow(W("S")).empty());
  slots->ShowSlotButton(0);
  slots->ShowRequirementSign(1);
  // Placed at (x + 1, y + 19) and (x - 7, y + 10); the slot window draws its children's own
  // pictures first and the pass draws them again.
  const Lines once{"image(101,69,141,89 #FFFFFFFF)", "image(133,60,145,72 #FFFFFFFF)"};
  Lines twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  RenderWindow(W("S"));
  EXPECT_EQ(Describe(RenderWindow(W("S"))), twice);

  // A slot button press and release: "OnPressedSlotButton"; its hover announces the item.
  Move(110, 75);
  manager().RunMouseLeftButtonDown(110, 75);
  manager().RunMouseLeftButtonUp(110, 75);
  Move(400, 300);
  EXPECT_EQ(Log(), (Lines{"S over-in-item 0", "S slot-button 0", "S over-out-item"}));
  slots->HideAllSlotButton();
  slots->HideRequirementSign(1);
  EXPECT_TRUE(RenderWindow(W("S")).empty());
}

TEST_F(SlotWindowTest, BaseImageUnderEverySlotThatShowsIt) {
  CSlotWindow* slots = Make();
  slots->SetSlotStyle(CSlotWindow::SLOT_STYLE_NONE);
  slots->SetSlotBaseImage("d:/tolv work/ui/test/base.png", 1, 1, 1, 0.5f);
  slots->HideSlotBaseImage(1);
  EXPECT_EQ(Describe(RenderWindow(W("S"))), (Lines{"image(100,50,132,82 #80FFFFFF)"}));
  slots->ShowSlotBaseImage(1);
  EXPECT_EQ(RenderWindow(W("S")).size(), 2u);
  slots->SetSlotBaseImage("d:/tolv work/ui/test/missing.png", 1, 1, 1, 1);
  EXPECT_TRUE(RenderWindow(W("S")).empty());
}

TEST_F(SlotWindowTest, SlotsClearedFromInsideTheirOwnHandlers) {
  CSlotWindow* slots = Make();
  slots->SetSlotStyle(CSlotWindow::SLOT_STYLE_NONE);
  slots->SetSlot(0, 7, 1, 1, nullptr, kSlotWindowWhite);
  constexpr const char* kUp = "d:/tolv work/ui/test/up.png";
  ASSERT_TRUE(slots->SetCoverButton(0, kUp, kUp, kUp, kUp, true, true));
  slots->AppendSlotButton(kUp, kUp, kUp);
  slots->ShowSlotButton(0);
  slots->SetSlotCount(0, 3);
  slots->SetSlotCoolTime(0, 1.0f, 0.5f);
  SetMs(600);
  RenderWindow(W("S"));  // the finish animation runs
  // The cover button's release selects the slot, whose handler clears every slot: the cover
  // button is still running and must outlive it.
  Run("S.on('select-item', lambda: wndprobe.ClearAllSlot(S.h))\n");
  Move(110, 60);
  manager().RunMouseLeftButtonDown(110, 60);
  manager().RunMouseLeftButtonUp(110, 60);
  EXPECT_EQ(slots->GetSlotCount(), 0u);
  EXPECT_EQ(W("S")->GetChildCount(), 0u);
  EXPECT_EQ(manager().GetPointWindow(), nullptr);  // the cover was forgotten by the manager
  manager().Update();
  EXPECT_TRUE(RenderWindow(W("S")).empty());
  // The slot button's release, the same.
  slots->AppendSlot(0, 0, 0, 32, 32);
  slots->SetSlot(0, 7, 1, 1, nullptr, kSlotWindowWhite);
  slots->AppendSlotButton(kUp, kUp, kUp);
  slots->ShowSlotButton(0);
  Run("S.on('slot-button', lambda: wndprobe.ClearAllSlot(S.h))\n");
  Move(110, 75);
  manager().RunMouseLeftButtonDown(110, 75);
  manager().RunMouseLeftButtonUp(110, 75);
  EXPECT_EQ(slots->GetSlotCount(), 0u);
  // Destroyed by its script with its slots in place, then cleared: nothing is left behind.
  slots->AppendSlot(0, 0, 0, 32, 32);
  slots->SetCoverButton(0, kUp, kUp, kUp, kUp, true, true);
  Run("S.destroy()\n");
  slots->ClearAllSlot();
  manager().Update();
}

}  // namespace
}  // namespace nerim::test
