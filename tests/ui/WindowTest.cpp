// The window base: type ids, the rectangle with its alignments, the render box, picking with
// per-window scales, the answers of script handlers, the update and render passes while handlers
// change the tree, and the keyboard walks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Layer.h"
#include "Utils.h"
#include "Window.h"
#include "WindowScene.h"

namespace nerim::test {
namespace {

using UI::CWindow;

// A window of the test's own that records the order of its position changes.
class RecordingWindow : public CWindow {
 public:
  RecordingWindow(const char* name, std::vector<std::string>* trace) : CWindow(nullptr), trace_(trace) {
    SetName(name);
  }
  void OnChangePosition() override { trace_->push_back(GetName()); }

 private:
  std::vector<std::string>* trace_;
};

TEST(WindowBaseTest, TypeIdsAndTheLayerStop) {
  EXPECT_EQ(CWindow::Type(), GetCRC32("CWindow", 7));
  CWindow window(nullptr);
  EXPECT_TRUE(window.IsType(CWindow::Type()));
  EXPECT_FALSE(window.IsType(GetCRC32("CSlotWindow", 11)));

  // GetRoot climbs to the window just below a layer.
  CWindow root(nullptr);
  UI::CLayer layer(nullptr);
  CWindow top(nullptr), middle(nullptr), leaf(nullptr);
  root.AddChild(&layer);
  layer.AddChild(&top);
  top.AddChild(&middle);
  middle.AddChild(&leaf);
  EXPECT_FALSE(layer.IsWindow());
  EXPECT_EQ(leaf.GetRoot(), &top);
  EXPECT_EQ(top.GetRoot(), &top);
  EXPECT_EQ(root.GetRoot(), &root);
  EXPECT_TRUE(top.IsChild(&leaf, true));
  EXPECT_FALSE(top.IsChild(&leaf, false));
}

TEST(WindowBaseTest, RectangleFollowsAlignmentAndParent) {
  struct Case {
    const char* name;
    uint32_t horizontal, vertical;
    int64_t x, y, width, height;
    RECT expected;
  };
  // The parent lies at (50, 30), 200 x 100.
  const Case kCases[] = {
      {"left top", 0, 0, 10, 5, 20, 10, {60, 35, 80, 45}},
      {"right", 2, 0, 10, 5, 20, 10, {240, 35, 260, 45}},
      {"centre: each half truncated", 1, 0, 3, 0, 21, 10, {143, 30, 164, 40}},
      {"vertical centre", 0, 1, 0, 2, 20, 15, {50, 74, 70, 89}},
      {"vertical centre, taller than the parent: toward zero", 0, 1, 0, 2, 20, 115, {50, 25, 70, 140}},
      {"bottom", 0, 2, 0, 10, 20, 10, {50, 120, 70, 130}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> trace;
    RecordingWindow parent("parent", &trace), child("child", &trace), grandchild("grandchild", &trace);
    parent.AddChild(&child);
    child.AddChild(&grandchild);
    parent.SetSize(200, 100);
    grandchild.SetPosition(1, 2);
    child.SetHorizontalAlign(c.horizontal);
    child.SetVerticalAlign(c.vertical);
    child.SetSize(c.width, c.height);
    child.SetPosition(c.x, c.y);
    trace.clear();
    parent.SetPosition(50, 30);
    const RECT& r = child.GetRect();
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    // Descendants follow, each window after its children.
    EXPECT_EQ(grandchild.GetRect().left, c.expected.left + 1);
    EXPECT_EQ(grandchild.GetRect().top, c.expected.top + 2);
    EXPECT_EQ(trace, (std::vector<std::string>{"grandchild", "child", "parent"}));
  }
}

TEST(WindowBaseTest, RenderBoxCutsAWindowInsideRender) {
  struct Case {
    const char* name;
    int64_t parentX;  // the parent's place in the grandparent (100 x 50)
    int64_t x, y;     // the child's place in the parent (100 x 50); the child is 20 x 10
    RECT box;
    bool shown;
  };
  const Case kCases[] = {
      {"inside", 0, 10, 10, {0, 0, 0, 0}, true},
      {"half out on the right", 0, 90, 10, {0, 0, 10, 0}, true},
      {"all out on the right", 0, 100, 10, {0, 0, 20, 0}, false},
      {"out on the left", 0, -15, 10, {15, 0, 0, 0}, true},
      {"out at the bottom", 0, 10, 45, {0, 0, 0, 5}, true},
      {"cut by the parent's own cut", -30, 10, 10, {20, 0, 0, 0}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CWindow grandparent(nullptr), parent(nullptr), child(nullptr);
    grandparent.SetSize(100, 50);
    grandparent.AddChild(&parent);
    parent.SetSize(100, 50);
    parent.SetInsideRender(TRUE);
    parent.SetPosition(c.parentX, 0);
    child.SetSize(20, 10);
    parent.AddChild(&child);  // inside render by inheritance
    EXPECT_TRUE(child.IsInsideRender());
    child.Show();
    child.SetPosition(c.x, c.y);
    RECT box;
    child.GetRenderBox(&box);
    EXPECT_EQ(box.left, c.box.left);
    EXPECT_EQ(box.top, c.box.top);
    EXPECT_EQ(box.right, c.box.right);
    EXPECT_EQ(box.bottom, c.box.bottom);
    EXPECT_EQ(child.IsShow(), c.shown);
  }

  // A tooltip keeps its box whatever happens; an inside-render parent holds its children inside.
  CWindow grandparent(nullptr), parent(nullptr), tooltip(nullptr);
  grandparent.SetSize(100, 50);
  grandparent.AddChild(&parent);
  parent.SetSize(100, 50);
  parent.SetInsideRender(TRUE);
  tooltip.SetSize(20, 10);
  parent.AddChild(&tooltip);
  tooltip.SetPosition(95, 0);
  tooltip.SetName("not_render_tooltip");
  tooltip.SetPosition(0, 0);
  RECT box;
  tooltip.GetRenderBox(&box);
  EXPECT_EQ(box.right, 15);
  tooltip.SetInsideRender(FALSE);
  EXPECT_TRUE(tooltip.IsInsideRender());
}

// A parent scaled by 2 about its corner (100, 100); the child is 20 x 20 at local (10, 10).
class ScaledPickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layer_.SetSize(800, 450);
    layer_.AddChild(&parent_);
    parent_.SetPosition(100, 100);
    parent_.SetSize(100, 50);
    parent_.SetScale(2.0f);
    parent_.AddChild(&child_);
    child_.SetPosition(10, 10);
    child_.SetSize(20, 20);
    for (CWindow* w : std::initializer_list<CWindow*>{&layer_, &parent_, &child_}) w->Show();
  }
  UI::CLayer layer_{nullptr};
  CWindow parent_{nullptr}, child_{nullptr};
};

TEST_F(ScaledPickTest, PointsMapIntoTheScaledSpaceWithBothEdgesIn) {
  int64_t x = 300, y = 150;
  child_.NerimToLocal(&x, &y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 125);

  struct Case {
    int64_t x, y;
    CWindow* expected;
  };
  const Case kCases[] = {
      {140, 140, &child_},   // 120, 120 unscaled
      {120, 120, &child_},   // the child's left and top edges
      {161, 161, &child_},   // 130.5 truncates to its right edge
      {162, 140, &parent_},  // 131
      {300, 200, &parent_},  // the parent's scaled corner is inside
      {301, 150, &layer_},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(layer_.PickWindow(c.x, c.y), c.expected);
  }
  EXPECT_EQ(layer_.PickTopWindow(140, 140), &parent_);  // it does not descend

  child_.AddFlag(CWindow::FLAG_NOT_PICK);
  EXPECT_EQ(layer_.PickWindow(140, 140), &parent_);
  parent_.AddFlag(CWindow::FLAG_NOT_PICK);
  EXPECT_EQ(layer_.PickWindow(140, 140), &layer_);
  EXPECT_EQ(layer_.PickTopWindow(140, 140), nullptr);
}

TEST_F(ScaledPickTest, HiddenIgnoreSizeAndNegativeWidth) {
  // A child outside its parent is reached only through "ignore_size" or a negative width.
  child_.SetPosition(150, 10);  // 250..270 unscaled, drawn over 400..440
  EXPECT_EQ(layer_.PickWindow(410, 130), &layer_);
  parent_.AddFlag(CWindow::FLAG_IGNORE_SIZE);
  EXPECT_EQ(layer_.PickWindow(410, 130), &child_);
  parent_.RemoveFlag(CWindow::FLAG_IGNORE_SIZE);
  parent_.SetSize(-100, 50);
  EXPECT_EQ(layer_.PickWindow(410, 130), &child_);
  parent_.SetSize(100, 50);
  child_.SetPosition(10, 10);
  child_.Hide();
  EXPECT_EQ(layer_.PickWindow(140, 140), &parent_);
}

// Nested scales: what picking finds under a point is what NerimToLocal and IsIn say is under it.
TEST(WindowBaseTest, NestedScalesAgreeBetweenPickingAndLocalPoints) {
  UI::CLayer layer(nullptr);
  CWindow outer(nullptr), inner(nullptr), leaf(nullptr);
  layer.SetSize(800, 450);
  layer.AddChild(&outer);
  outer.AddChild(&inner);
  inner.AddChild(&leaf);
  outer.SetPosition(100, 100);
  outer.SetSize(200, 200);
  outer.SetScale(2.0f);
  inner.SetPosition(20, 20);
  inner.SetSize(50, 50);
  inner.SetScale(3.0f);
  leaf.SetPosition(5, 5);
  leaf.SetSize(10, 10);
  for (CWindow* w : std::initializer_list<CWindow*>{&layer, &outer, &inner, &leaf}) w->Show();

  // The leaf is drawn over 170..230 on both axes.
  int hits = 0;
  for (int64_t x = 150; x <= 250; x += 3) {
    int64_t localX = x, localY = 200;
    leaf.NerimToLocal(&localX, &localY);
    const bool picked = layer.PickWindow(x, 200) == &leaf;
    EXPECT_EQ(picked, leaf.IsIn(localX, localY)) << "x " << x;
    hits += picked;
  }
  EXPECT_GT(hits, 15);
  EXPECT_EQ(layer.PickWindow(200, 200), &leaf);
}

TEST(WindowBaseTest, SetTopRaisesOnlyFloatingChildren) {
  CWindow parent(nullptr), a(nullptr), b(nullptr), stranger(nullptr);
  parent.AddChild(&a);
  parent.AddChild(&b);
  parent.SetTop(&a);
  EXPECT_EQ(parent.GetChildren(), (std::vector<CWindow*>{&a, &b}));
  a.AddFlag(CWindow::FLAG_FLOAT);
  parent.SetTop(&a);
  EXPECT_EQ(parent.GetChildren(), (std::vector<CWindow*>{&b, &a}));

  stranger.AddFlag(CWindow::FLAG_FLOAT);
  StderrCapture err;
  parent.SetTop(&stranger);
  EXPECT_NE(err.Take().find(" CWindow::SetTop - Failed to find child window"), std::string::npos);
  EXPECT_EQ(parent.GetChildren(), (std::vector<CWindow*>{&b, &a}));
}

TEST(WindowBaseTest, RenderingRectAndClippingMask) {
  CWindow parent(nullptr), child(nullptr), mask(nullptr);
  parent.AddChild(&child);
  parent.SetSize(100, 40);
  parent.SetRenderingRect(-0.5f, 0.0f, 0.25f, -0.3f);
  EXPECT_EQ(parent.GetRenderingRect().left, -50);
  EXPECT_EQ(parent.GetRenderingRect().right, 25);
  EXPECT_EQ(parent.GetRenderingRect().bottom, -12);
  EXPECT_EQ(parent.GetRenderingWidth(), 75);
  EXPECT_EQ(parent.GetRenderingHeight(), 28);
  parent.iSetRenderingRect(-200, 0, 0, 0);
  EXPECT_EQ(parent.GetRenderingWidth(), 0);

  parent.SetClippingMaskWindow(nullptr);
  EXPECT_FALSE(child.IsClippingMaskEnabled());
  parent.SetClippingMaskRect({1, 2, 3, 4});
  EXPECT_TRUE(child.IsClippingMaskEnabled());
  EXPECT_EQ(child.GetClippingMaskRect().right, 3);
  parent.SetClippingMaskWindow(&mask);
  EXPECT_EQ(child.GetClippingMaskWindow(), &mask);
}

class WindowScriptTest : public WindowScene {};

// What each answer of a script method makes of the event: the number rule, the truth rule of the
// wheel buttons, and the left-button release that is always taken.
TEST_F(WindowScriptTest, AnswersOfTheHandler) {
  Run("class Answers(object):\n"
      "    def __init__(self, value): self.value = value\n"
      "    def reply(self):\n"
      "        if self.value == 'raise': raise ValueError('no')\n"
      "        return self.value\n"
      "    OnMouseLeftButtonDown = OnMouseWheelButtonUp = OnMouseLeftButtonUp = reply\n"
      "class Silent(object): pass\n");
  struct Case {
    const char* handler;
    bool number, truth;
  };
  const Case kCases[] = {
      {"Answers(None)", false, true},     {"Answers(0)", false, false},   {"Answers(1)", true, true},
      {"Answers(2.5)", true, true},       {"Answers(0.5)", false, false}, {"Answers('yes')", false, true},
      {"Answers('raise')", false, false}, {"Silent()", false, false},
  };
  StderrCapture err;  // the raising handler's traceback
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.handler);
    Run(std::string("h = ") + c.handler + "\nscene.append(h)\nhandle = wndprobe.Register(h, 'UI')\n");
    auto* window = reinterpret_cast<CWindow*>(static_cast<intptr_t>(std::stoll(world().Eval("handle"))));
    ASSERT_TRUE(manager().IsRegisteredWindow(window));
    EXPECT_EQ(window->OnMouseLeftButtonDown(), c.number);
    EXPECT_EQ(window->OnMouseWheelButtonUp(), c.truth);
    EXPECT_TRUE(window->OnMouseLeftButtonUp());
    EXPECT_FALSE(PyErr_Occurred());
  }
  err.Take();
  CWindow bare(nullptr);
  EXPECT_FALSE(bare.OnMouseLeftButtonDown());
  EXPECT_FALSE(bare.OnMouseWheelButtonUp());
  EXPECT_TRUE(bare.OnMouseLeftButtonUp());
  EXPECT_FALSE(bare.OnKeyDown(1));
}

TEST_F(WindowScriptTest, UpdatePassSurvivesHandlersThatDestroyWindows) {
  Run("P = Win('P', size=(100, 100), logs=())\n"
      "A = Ticking('A', parent=P, logs=('update',))\n"
      "B = Ticking('B', parent=P, logs=('update',))\n"
      "C = Ticking('C', parent=P, logs=('update',))\n"
      "E = Ticking('E', parent=P, logs=('update',))\n"
      "E1 = Ticking('E1', parent=E, logs=('update',))\n"
      "E2 = Ticking('E2', parent=E, logs=('update',))\n"
      "A.on('update', B.destroy)\n"   // a later sibling
      "C.on('update', C.destroy)\n"   // itself
      "E1.on('update', E.destroy)\n"  // its own parent, in the middle of the parent's walk
      "late = []\n"
      "A.on('update', lambda: (B.destroy(), late.append(Ticking('N', parent=P, logs=('update',)))))\n");
  UI::CWindow* p = W("P");
  manager().Update();
  EXPECT_EQ(Log(), (Lines{"A update", "C update", "E update", "E1 update"}));
  // Removed while the parent walked its children: still listed until its next update.
  EXPECT_EQ(p->GetChildCount(), 5u);
  EXPECT_FALSE(W("B")->IsShow());
  EXPECT_EQ(W("E1")->GetParent(), nullptr);
  EXPECT_EQ(W("E")->GetChildCount(), 0u);

  Run("A.on('update', None)\n");
  manager().Update();
  EXPECT_EQ(Log(), (Lines{"A update", "N update"}));
  EXPECT_EQ(p->GetChildCount(), 2u);
}

// A child that an update handler moves to another window stays listed in its old parent until
// that parent's next update; picking there finds the old parent, not the child that left.
TEST_F(WindowScriptTest, PickingSkipsAChildThatMovedAwayWhileItsRemovalIsPending) {
  Run("P = Win('P', pos=(0, 0), size=(200, 200), logs=())\n"
      "Q = Win('Q', pos=(400, 0), size=(200, 200), logs=())\n"
      "C = Ticking('C', parent=P, pos=(10, 10), size=(50, 50), logs=())\n"
      "T = Ticking('T', pos=(0, 300), size=(50, 50), flags=256, logs=())\n"  // floating, in the UI layer
      "C.on('update', lambda: wndprobe.SetParent(C.h, Q.h))\n"
      "T.on('update', lambda: wndprobe.SetParent(T.h, Q.h))\n");
  manager().Update();
  ASSERT_EQ(W("C")->GetParent(), W("Q"));
  EXPECT_EQ(manager().__PickWindow(30, 30), W("P"));
  EXPECT_FALSE(W("P")->IsChild(W("C")));
  // The top-level pick of a press: T left the layer, so nothing there is raised or takes the wheel.
  EXPECT_EQ(manager().__PickWindow(20, 320), nullptr);
  manager().RunMouseMove(20, 320);
  manager().RunMouseLeftButtonDown(20, 320);
  EXPECT_EQ(manager().GetWheelTopWindow(), nullptr);
  manager().RunMouseLeftButtonUp(20, 320);
}

// A child taken back by its parent before its pending removal ran is listed once, on top, and the
// removal does not take it away afterwards.
TEST_F(WindowScriptTest, AChildTakenBackWhileItsRemovalIsPendingBecomesTopmost) {
  Run("P = Win('P', size=(200, 200), logs=())\n"
      "A = Ticking('A', parent=P, size=(50, 50), logs=())\n"
      "B = Win('B', parent=P, size=(50, 50), logs=())\n"
      "Q = Win('Q', logs=())\n"
      "def hop():\n"
      "    wndprobe.SetParent(A.h, Q.h)\n"
      "    wndprobe.SetParent(A.h, P.h)\n"
      "    A.on('update', None)\n"
      "A.on('update', hop)\n");
  UI::CWindow* p = W("P");
  manager().Update();
  EXPECT_EQ(p->GetChildren(), (std::vector<UI::CWindow*>{W("B"), W("A")}));
  EXPECT_EQ(W("Q")->GetChildCount(), 0u);
  manager().Update();
  EXPECT_EQ(p->GetChildren(), (std::vector<UI::CWindow*>{W("B"), W("A")}));
  EXPECT_EQ(W("A")->GetParent(), p);
  EXPECT_EQ(manager().__PickWindow(10, 10), W("A"));
}

// Clearing a window's children runs focus handlers; a child that one of them moved to another
// window meanwhile belongs there and is left whole.
TEST_F(WindowScriptTest, ClearLeavesAChildThatAHandlerMovedAway) {
  Run("F = Win('F', logs=('focus',))\n"
      "P = Win('P', size=(100, 100), logs=())\n"
      "A = Win('A', parent=P, logs=())\n"
      "B = Win('B', parent=P, logs=())\n"
      "Q = Win('Q', logs=())\n"
      "wndprobe.SetFocus(F.h)\n"
      "wndprobe.SetFocus(A.h)\n"
      "F.on('focus', lambda: wndprobe.SetParent(B.h, Q.h))\n"
      "take_log()\n");
  ASSERT_EQ(W("B")->GetParent(), W("P"));
  UI::CWindow* b = W("B");
  manager().DestroyWindow(W("P"));  // A gives the focus back to F, whose handler takes B away
  EXPECT_EQ(Log(), Lines{"F focus"});
  EXPECT_EQ(b->GetParent(), W("Q"));
  EXPECT_EQ(W("Q")->GetChildren(), std::vector<UI::CWindow*>{b});
  EXPECT_TRUE(b->IsShow());
  EXPECT_NE(b->GetHandler(), nullptr);
  EXPECT_EQ(W("A")->GetParent(), nullptr);
}

TEST_F(WindowScriptTest, RenderPassSurvivesHandlersThatDestroyWindows) {
  Run("P = Win('P', size=(100, 100), logs=())\n"
      "A = Ticking('A', parent=P, logs=('render', 'after-render'))\n"
      "B = Ticking('B', parent=P, logs=('render',))\n"
      "C = Ticking('C', parent=P, logs=('render',))\n"
      "A.on('render', lambda: (B.destroy(), A.destroy()))\n");
  manager().Render();
  // A's own after-render finds no handler any more.
  EXPECT_EQ(Log(), (Lines{"A render", "C render"}));
  EXPECT_EQ(W("P")->GetChildCount(), 1u);
}

TEST_F(WindowScriptTest, KeyboardWalksAskInTheirOrder) {
  Run("P = Win('P', layer='GAME', size=(10, 10))\n"
      "X = Win('X', parent=P)\n"
      "Y = Win('Y', parent=P)\n"
      "H = Win('H', parent=P, show=False)\n"
      "K = Win('K', parent=H)\n");
  UI::CWindow* p = W("P");
  EXPECT_EQ(p->RunKeyDownEvent(30), nullptr);
  EXPECT_EQ(Log(), (Lines{"P key-down 30", "Y key-down 30", "X key-down 30"}));
  Run("X.answer('key-down', 1)\n");
  EXPECT_EQ(p->RunKeyDownEvent(30), W("X"));
  Log();

  EXPECT_FALSE(p->RunPressEscapeKeyEvent());
  EXPECT_EQ(Log(), (Lines{"Y escape", "X escape", "P escape"}));

  // Exit reaches the descendants of a hidden child, and not the window itself.
  EXPECT_FALSE(p->RunPressExitKeyEvent());
  EXPECT_EQ(Log(), (Lines{"K exit", "Y exit", "X exit"}));

  EXPECT_FALSE(p->RunIMETabEvent());
  EXPECT_EQ(Log(), (Lines{"P tab", "Y tab", "X tab"}));
  Run("wndprobe.Hide(P.h)\n");
  EXPECT_FALSE(p->RunIMEReturnEvent());
  EXPECT_EQ(Log(), Lines{});
}

TEST_F(WindowScriptTest, ClearDetachesEverything) {
  Run("P = Win('P', size=(10, 10))\nA = Win('A', parent=P)\nB = Win('B', parent=A)\n");
  UI::CWindow* p = W("P");
  UI::CWindow* a = W("A");
  UI::CWindow* b = W("B");
  p->Clear();
  EXPECT_EQ(p->GetChildCount(), 0u);
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(a->GetChildCount(), 0u);
  EXPECT_EQ(b->GetParent(), nullptr);
  for (UI::CWindow* w : {p, a, b}) {
    EXPECT_EQ(w->GetHandler(), nullptr);
    EXPECT_FALSE(w->IsShow());
  }
  // A cleared window asks nothing of its former script object.
  EXPECT_FALSE(a->OnKeyDown(1));
  EXPECT_EQ(Log(), Lines{});
}

}  // namespace
}  // namespace nerim::test
