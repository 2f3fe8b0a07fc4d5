// The wndMgr module seen from scripts: what it refuses (missing arguments, 0, numbers that name
// no live window, objects that are no window, windows of another kind, tuples of the wrong size,
// unknown flag words) and that a refused call changes nothing; handles that go with their window;
// the window kinds each register method makes; and the methods whose work is the module's own.
#include <algorithm>
#include <cstdio>
#include <limits>

#include "AniImageBox.h"
#include "Bar.h"
#include "Bar3D.h"
#include "Box.h"
#include "Button.h"
#include "DragButton.h"
#include "ExpandedImageBox.h"
#include "GridSlotWindow.h"
#include "ImageBox.h"
#include "Line.h"
#include "MarkBox.h"
#include "NumberLine.h"
#include "RadioButton.h"
#include "TextLine.h"
#include "ToggleButton.h"
#include "UiRenderTarget.h"
#include "WndMgrScene.h"

namespace nerim::test {
namespace {

using UI::CSlotWindow;
using UI::CWindow;

// Handlers that remember their name, a helper that registers a named window of a kind, and one
// that answers a call's result as repr() or the name of the exception it raised.
constexpr const char* kWndMgrModuleHelpers = R"(
class H(object):
    def __init__(self, name):
        self.name = name
        self.events = []
    def OnSetFocus(self):
        self.events.append('focus')
    def OnKillFocus(self):
        self.events.append('kill-focus')

keep = []

def reg(method, name, layer='UI'):
    h = H(name)
    keep.append(h)
    w = getattr(wndMgr, method)(h, layer)
    if w:
        wndMgr.SetName(w, name)
        wndMgr.Show(w)
    return w

def attempt(code):
    try:
        result = eval(code)
    except Exception, e:
        return type(e).__name__
    return repr(result)
)";

// Each test runs Python source that registers windows through the module, then checks the outcome
// from two sides: what scripts get back, through Eval or Attempt, and the C++ object behind a
// handle, through H or HAs. HAs casts without checking the type, so the type it is given must
// match the register method used in the script.
class WndMgrModuleTest : public WndMgrScene {
 protected:
  // The base goes first because it prepares the scene and imports wndMgr, which the helpers look
  // up when they are called. Running the helpers for each test also rebinds keep to an empty list,
  // so keep[0] is the handler of the first window that this test registered.
  void SetUp() override {
    WndMgrScene::SetUp();
    Run(kWndMgrModuleHelpers);
  }
  // The code travels as a string literal to the Python helper, whose eval takes expressions only;
  // statements have to go through Run. A raised exception comes back as its bare type name, so a
  // refusal that raises can be told from one that answers None without failing the test.
  std::string Attempt(const std::string& code) { return world().Eval("attempt(" + Quote(code) + ")"); }
  // Builds a single-quoted Python literal. Quotes and backslashes get a backslash in front, so
  // SetText(w, 'x') becomes 'SetText(w, \'x\')'. Line breaks are not escaped and would end the
  // literal early, so the code must stay on one line.
  static std::string Quote(const std::string& code) {
    std::string out = "'";
    for (char c : code) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out + "'";
  }
};

// All cases share one set of windows, and the whole recorded state is compared after each of them.
// A call that wrongly takes effect is therefore reported under its own trace, although the later
// cases then differ from the baseline as well.
TEST_F(WndMgrModuleTest, RefusedCallsAnswerNoneOrRaiseAndChangeNothing) {
  // The starting values differ from what the refused calls pass, so a call that went through would
  // show: position 3,4 against 5,5, the text 'kept' against 'x', and a 5 by 9 grid of 45 empty
  // slots against item 7 or other cell counts.
  Run("w = reg('Register', 'w')\n"
      "wndMgr.SetWindowPosition(w, 3, 4)\n"
      "wndMgr.SetWindowSize(w, 50, 60)\n"
      "t = reg('RegisterTextLine', 't')\n"
      "wndMgr.SetText(t, 'kept')\n"
      "g = reg('RegisterGridSlotWindow', 'g')\n"
      "wndMgr.ArrangeSlot(g, 0, 5, 9, 32, 32, 0, 0)\n"
      "b3 = reg('RegisterBar3D', 'b3')\n"
      "ib = reg('RegisterImageBox', 'ib')\n"
      "ex = reg('RegisterExpandedImageBox', 'ex')\n");
  // The image handle lives in the same registry as the windows. It lets the cases tell a number
  // that names nothing, which raises ValueError, from a live handle of the wrong kind, which
  // raises TypeError.
  Run("img = " + std::to_string(ImageHandle("d:/tolv work/ui/test/icon.png")) + "\n");
  CWindow* w = H("w");
  auto* t = HAs<UI::CTextLine>("t");
  auto* g = HAs<UI::CGridSlotWindow>("g");
  auto* b3 = HAs<UI::CBar3D>("b3");
  auto* ib = HAs<UI::CImageBox>("ib");
  ASSERT_TRUE(w && t && g && b3 && ib);
  // Taken after the setup has registered everything, so a refused Register that still left a
  // handle behind would raise the count.
  const size_t windows = CScriptHandleRegistry::Instance().GetCount();

  // Everything a refused call could have touched.
  auto state = [&] {
    // Starts as null so that a grid which lost its slots prints -1 for the item instead of reading
    // through a pointer that was never set.
    CSlotWindow::SSlot* slot = nullptr;
    g->GetSlotPointer(0, &slot);
    char text[512];
    // One string holds every watched value, so a single comparison covers them all and a failure
    // prints both versions side by side. The casts make the arguments fit the format letters,
    // which snprintf cannot check for itself.
    std::snprintf(text, sizeof text,
                  "w %ld,%ld %ldx%ld flags %x parent %p | t '%s' %08X | g %zu %d:%u | b3 %08X %08X %08X | ib "
                  "%d | windows %zu",
                  long(w->GetPositionX()), long(w->GetPositionY()), long(w->GetWidth()), long(w->GetHeight()),
                  w->GetFlags(), static_cast<void*>(w->GetParent()), t->GetText().c_str(),
                  unsigned(t->GetTextInstance().GetColor()), g->GetSlotCount(), slot ? int(slot->isItem) : -1,
                  slot ? slot->dwItemIndex : 0, unsigned(b3->GetLightColor()), unsigned(b3->GetDarkColor()),
                  unsigned(b3->GetFillColor()), ib->GetImageInstance() && !ib->GetImageInstance()->IsEmpty(),
                  CScriptHandleRegistry::Instance().GetCount());
    return std::string(text);
  };
  // The baseline is taken once and not refreshed between cases, because no case may move the state
  // at all.
  const std::string before = state();

  // A null in logged means that the output is not looked at, not that the call has to be silent.
  // Silence is checked in the next test.
  struct Case {
    const char* code;
    const char* answer;  // repr() of the result, or the exception raised
    const char* logged;  // a line the call writes, or null
  };
  // Some cases sit close to a border. float(w) has the right value but is no integer, so it
  // answers None, while 2 ** 70 is an integer too large for 64 bits and still raises ValueError.
  // The grid of 257 x 256 has 65,792 cells, 256 more than allowed. 'movable ' shows that flag
  // words are not trimmed. The answer 0L is how Python 2 prints a long zero, the handle that
  // stands for no window.
  const Case cases[] = {
      // The handle: missing, 0 or no integer at all answer None; an integer that names no live
      // window raises, and so does a handle of something else.
      {"wndMgr.SetWindowPosition()", "None", nullptr},
      {"wndMgr.SetWindowPosition(0, 5, 5)", "None", nullptr},
      {"wndMgr.SetWindowPosition('w', 5, 5)", "None", nullptr},
      {"wndMgr.SetWindowPosition(float(w), 5, 5)", "None", nullptr},
      {"wndMgr.SetWindowPosition(None, 5, 5)", "None", nullptr},
      {"wndMgr.SetWindowPosition(987654321, 5, 5)", "ValueError", nullptr},
      {"wndMgr.SetWindowPosition(-1, 5, 5)", "ValueError", nullptr},
      {"wndMgr.SetWindowPosition(2 ** 70, 5, 5)", "ValueError", nullptr},
      {"wndMgr.SetWindowPosition(img, 5, 5)", "TypeError", nullptr},
      {"wndMgr.Show(img)", "TypeError", nullptr},
      // Further arguments missing.
      {"wndMgr.SetWindowPosition(w)", "None", nullptr},
      {"wndMgr.SetWindowPosition(w, 5)", "None", nullptr},
      {"wndMgr.SetWindowSize(w, 1)", "None", nullptr},
      {"wndMgr.SetName(w)", "None", nullptr},
      {"wndMgr.SetLimitBias(w, 1, 2, 3)", "None", nullptr},
      {"wndMgr.Register(H('x'))", "None", nullptr},
      {"wndMgr.Register()", "None", nullptr},
      // A layer that does not exist makes no window.
      {"wndMgr.Register(H('x'), 'NOPE')", "0L", "no layer named \"NOPE\""},
      // The second window of a call.
      {"wndMgr.SetParent(w, 0)", "None", nullptr},
      {"wndMgr.SetParent(w, 987654321)", "ValueError", nullptr},
      {"wndMgr.SetParent(w, w)", "None", nullptr},
      {"wndMgr.SetClippingMaskWindow(w, img)", "TypeError", nullptr},
      {"wndMgr.KillFocus(987654321)", "ValueError", nullptr},
      {"wndMgr.KillFocus('w')", "None", nullptr},
      // Windows of another kind.
      {"wndMgr.SetText(w, 'x')", "None", nullptr},
      {"wndMgr.SetText(g, 'x')", "None", nullptr},
      {"wndMgr.SetFontColor(w, 0xFF00FF00)", "None", nullptr},
      {"wndMgr.SetSlot(t, 0, 7, 1, 1, img)", "None", nullptr},
      {"wndMgr.ClearAllSlot(t)", "None", nullptr},
      {"wndMgr.HasSlot(w, 0)", "None", nullptr},
      {"wndMgr.ArrangeSlot(t, 0, 2, 2, 32, 32, 0, 0)", "None", "wndMgr.ArrangeSlot : not a grid window"},
      {"wndMgr.LoadImage(w, 'd:/tolv work/ui/test/icon.png')", "None", nullptr},
      {"wndMgr.SetScale(ib, 2.0, 2.0)", "None", nullptr},
      {"wndMgr.LoadImageCaptcha(ib, 'AAAA')", "None", nullptr},
      {"wndMgr.SetUpVisual(ib, 'd:/tolv work/ui/test/up.png')", "None", nullptr},
      {"wndMgr.MarkBox_SetIndex(ib, 3)", "None", nullptr},
      {"wndMgr.SetDelay(ib, 3.0)", "None", nullptr},
      {"wndMgr.SetNumber(t, '12')", "None", nullptr},
      {"wndMgr.SetRestrictMovementArea(w, 0, 0, 9, 9)", "None", nullptr},
      // Slot contents: the colour is a tuple of exactly four floats, the image an image handle.
      {"wndMgr.SetSlot(g, 0, 7, 1, 1, img, (1.0, 1.0, 1.0))", "None", nullptr},
      {"wndMgr.SetSlot(g, 0, 7, 1, 1, img, (1.0, 1.0, 1.0, 1.0, 1.0))", "None", nullptr},
      {"wndMgr.SetSlot(g, 0, 7, 1, 1, img, [1.0, 1.0, 1.0, 1.0])", "None", nullptr},
      {"wndMgr.SetSlot(g, 0, 7, 1, 1, img, 'white')", "None", nullptr},
      {"wndMgr.SetSlot(g, 0, 7, 1, 1)", "None", nullptr},
      {"wndMgr.SetSlot(g, 0, 7, 1, 1, 'icon')", "None", nullptr},
      {"wndMgr.SetSlot(g, 0, 7, 1, 1, w)", "TypeError", nullptr},
      {"wndMgr.SetSlot(g, 0, 7, 1, 1, 987654321)", "ValueError", nullptr},
      {"wndMgr.ArrangeSlot(g, 0, 2)", "None", nullptr},
      // A grid is a slot per cell: negative counts and grids past 65,536 cells are refused.
      {"wndMgr.ArrangeSlot(g, 0, -1, 9, 32, 32, 0, 0)", "None", "wndMgr.ArrangeSlot : -1 x 9 cells refused"},
      {"wndMgr.ArrangeSlot(g, 0, 5, -9, 32, 32, 0, 0)", "None", "wndMgr.ArrangeSlot : 5 x -9 cells refused"},
      {"wndMgr.ArrangeSlot(g, 0, 257, 256, 32, 32, 0, 0)", "None",
       "wndMgr.ArrangeSlot : 257 x 256 cells refused"},
      {"wndMgr.SetSlotLevelImage(g, 0, 'nothing.xyz')", "None", nullptr},
      {"wndMgr.SetSlotLevelImage(g, 0)", "None", nullptr},
      // Colours: a 3D bar needs all three; the font colour one ARGB or three floats.
      {"wndMgr.SetColor(b3, 0xFFFF0000)", "None", nullptr},
      {"wndMgr.SetColor(b3, 0xFFFF0000, 0xFF00FF00)", "None", nullptr},
      {"wndMgr.SetFontColor(t)", "None", nullptr},
      {"wndMgr.SetFontColor(t, 1.0, 0.5)", "None", nullptr},
      {"wndMgr.SetFontColor(t, 1.0, 0.5, 0.0, 1.0)", "None", nullptr},
      // Flag words: unknown ones are logged and change nothing.
      {"wndMgr.AddFlag(w, 'sticky')", "None", "Unknown window flag sticky"},
      {"wndMgr.AddFlag(w, 'movable ')", "None", "Unknown window flag movable "},
      {"wndMgr.AddFlag(w)", "None", nullptr},
      // Loads that fail leave the picture as it was.
      {"wndMgr.LoadImage(ib, 'd:/tolv work/ui/test/missing.png')", "None",
       "Failed to load image (filename: d:/tolv work/ui/test/missing.png)"},
      {"wndMgr.LoadImage(ib, 'd:/tolv work/ui/test/broken.png')", "None",
       "Failed to load image (filename: d:/tolv work/ui/test/broken.png)"},
      {"wndMgr.LoadImageCaptcha(ex, '*** not base64 ***')", "None", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // A new capture for each case keeps a line logged by one call from satisfying the next case's
    // expectation.
    StderrCapture err;
    EXPECT_EQ(Attempt(c.code), c.answer);
    const std::string logged = err.Take();
    // Only a part of the output has to match, so prefixes and further lines around the expected
    // text do not matter.
    if (c.logged) {
      EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    }
    EXPECT_EQ(state(), before);
  }
  EXPECT_EQ(CScriptHandleRegistry::Instance().GetCount(), windows);
}

TEST_F(WndMgrModuleTest, HandleZeroAndWrongKindAreQuietWhileUnknownHandlesSayWhy) {
  Run("w = reg('Register', 'w')\nimg = " + std::to_string(ImageHandle("d:/tolv work/ui/test/icon.png")) +
      "\n");
  // One capture spans both calls: a text method on a plain window and the handle 0 must each
  // answer None without writing a line.
  StderrCapture err;
  EXPECT_EQ(Attempt("wndMgr.SetText(w, 'x')"), "None");
  EXPECT_EQ(Attempt("wndMgr.Show(0)"), "None");
  EXPECT_EQ(err.Take(), "");
  EXPECT_EQ(world().Eval("wndMgr.Show(img) if False else 0"), "0");
  // Attempt would return only the name of the exception type, so the message is stored in a global
  // that the following checks can read. The except form with a comma is Python 2 syntax.
  Run("try:\n  wndMgr.Show(img)\nexcept TypeError, e:\n  why = str(e)\n");
  EXPECT_NE(world().Eval("why").find("image given where a window is wanted"), std::string::npos)
      << world().Eval("why");
  Run("try:\n  wndMgr.Show(987654321)\nexcept ValueError, e:\n  why = str(e)\n");
  // The full message is compared here because the number in it is known in advance. For the image
  // above only a part is searched for.
  EXPECT_EQ(world().Eval("why"),
            "handle 987654321: no live window (never registered, or gone with the window manager)");
}

TEST_F(WndMgrModuleTest, EachRegisterMethodMakesItsKindOfWindow) {
  struct Case {
    const char* method;
    // The lambdas in the table capture nothing, which is what lets them convert to this plain
    // function pointer.
    bool (*is)(CWindow*);
  };
  // typeid on the dereferenced pointer gives the type the object really has, and the comparison is
  // exact. A register method that made a class derived from the expected one would fail here,
  // where a dynamic_cast would let it pass.
  const Case cases[] = {
      {"Register", [](CWindow* w) { return typeid(*w) == typeid(CWindow); }},
      {"RegisterSlotWindow", [](CWindow* w) { return typeid(*w) == typeid(UI::CSlotWindow); }},
      {"RegisterGridSlotWindow", [](CWindow* w) { return typeid(*w) == typeid(UI::CGridSlotWindow); }},
      {"RegisterTextLine", [](CWindow* w) { return typeid(*w) == typeid(UI::CTextLine); }},
      {"RegisterMarkBox", [](CWindow* w) { return typeid(*w) == typeid(UI::CMarkBox); }},
      {"RegisterImageBox", [](CWindow* w) { return typeid(*w) == typeid(UI::CImageBox); }},
      {"RegisterExpandedImageBox", [](CWindow* w) { return typeid(*w) == typeid(UI::CExpandedImageBox); }},
      {"RegisterAniImageBox", [](CWindow* w) { return typeid(*w) == typeid(UI::CAniImageBox); }},
      {"RegisterButton", [](CWindow* w) { return typeid(*w) == typeid(UI::CButton); }},
      {"RegisterRadioButton", [](CWindow* w) { return typeid(*w) == typeid(UI::CRadioButton); }},
      {"RegisterToggleButton", [](CWindow* w) { return typeid(*w) == typeid(UI::CToggleButton); }},
      {"RegisterDragButton", [](CWindow* w) { return typeid(*w) == typeid(UI::CDragButton); }},
      {"RegisterBox", [](CWindow* w) { return typeid(*w) == typeid(UI::CBox); }},
      {"RegisterBar", [](CWindow* w) { return typeid(*w) == typeid(UI::CBar); }},
      {"RegisterLine", [](CWindow* w) { return typeid(*w) == typeid(UI::CLine); }},
      {"RegisterBar3D", [](CWindow* w) { return typeid(*w) == typeid(UI::CBar3D); }},
      {"RegisterNumberLine", [](CWindow* w) { return typeid(*w) == typeid(UI::CNumberLine); }},
      {"RegisterRenderTarget", [](CWindow* w) { return typeid(*w) == typeid(UI::CUiRenderTarget); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // The layer is TOP_MOST and not the helper's default 'UI', so the parent check below proves
    // that the layer argument is used. Rebinding h in each round does not release the earlier
    // handlers, since keep still holds them.
    Run(std::string("h = reg('") + c.method + "', 'made', 'TOP_MOST')\n");
    CWindow* window = H("h");
    // Has to stop the test, because typeid on a dereferenced null pointer throws std::bad_typeid.
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(c.is(window));
    EXPECT_EQ(window->GetParent(), manager().GetLayer("TOP_MOST"));
    // reg appends the handler to keep before it registers the window, so the last entry belongs to
    // the window just made. PyList_GetItem returns a borrowed reference; only the pointers are
    // compared and nothing has to be released.
    EXPECT_EQ(window->GetHandler(),
              PyList_GetItem(world().Main("keep"), PyList_Size(world().Main("keep")) - 1));
    // The handle is the registry's number, not the window's address.
    EXPECT_NE(Number(world().Eval("h")), reinterpret_cast<intptr_t>(window));
    // The way back from the window to its number must give the same handle that the script
    // received.
    EXPECT_EQ(GetWindowHandle(window), Number(world().Eval("h")));
  }
}

TEST_F(WndMgrModuleTest, DestroyedWindowsAreClearedButKeepTheirHandleForTheRun) {
  // The child is attached to the window that will be destroyed, and that window holds the focus,
  // so one Destroy call has to undo both ties.
  Run("p = reg('Register', 'parent')\n"
      "c = reg('RegisterTextLine', 'child')\n"
      "wndMgr.SetParent(c, p)\n"
      "wndMgr.SetFocus(p)\n");
  // Both pointers are fetched before the destruction, so the later lookups can be compared with
  // them. Reading parent after Destroy is valid only because the window object stays in place
  // until the manager goes.
  CWindow* parent = H("p");
  CWindow* child = H("c");
  ASSERT_EQ(manager().GetActivateWindow(), parent);
  Run("wndMgr.Destroy(p)\n");
  EXPECT_EQ(manager().GetActivateWindow(), nullptr);
  // The window is cleared, not freed: scripts may still ask a handle they kept after Destroy.
  EXPECT_EQ(H("p"), parent);
  EXPECT_EQ(parent->GetParent(), nullptr);
  EXPECT_EQ(parent->GetHandler(), nullptr);
  // The name survives the clearing, while the parent and the handler are gone. A script that kept
  // the handle can still ask for it.
  EXPECT_EQ(world().Eval("wndMgr.GetName(p)"), "parent");
  EXPECT_EQ(Attempt("wndMgr.Show(p)"), "None");
  // Destroying again is quiet.
  EXPECT_EQ(Attempt("wndMgr.Destroy(p)"), "None");
  // The child was detached, not destroyed.
  EXPECT_EQ(H("c"), child);
  EXPECT_EQ(child->GetParent(), nullptr);
  EXPECT_EQ(world().Eval("wndMgr.GetName(c)"), "child");

  // A window manager that goes takes every handle with it, and a new one does not revive them.
  manager_.reset();
  // The old manager is released by the reset before this one is built. Assigning the new one
  // directly would construct it while the old one was still alive. The parent and child pointers
  // are not used from here on.
  manager_ = std::make_unique<UI::CWindowManager>();
  Run("n = reg('Register', 'new')\n");
  // The window registered after the change must not make old numbers valid again. Both the
  // destroyed parent and the merely detached child now count as unknown handles.
  EXPECT_EQ(Attempt("wndMgr.GetName(c)"), "ValueError");
  EXPECT_EQ(Attempt("wndMgr.GetName(p)"), "ValueError");
  // The new window gets another number than the child had, so a stale handle in a script cannot
  // reach it by accident.
  EXPECT_NE(world().Eval("n"), world().Eval("c"));
  EXPECT_EQ(world().Eval("wndMgr.GetName(n)"), "new");
}

TEST_F(WndMgrModuleTest, FlagWordsSetTheirBitsWhateverTheirCase) {
  Run("w = reg('Register', 'w')\n");
  CWindow* w = H("w");
  struct Case {
    const char* word;
    uint32_t flags;
  };
  // The words are written in mixed case on purpose. Each is expected to set exactly one bit. The
  // order matters at the end: rtl comes last, and the check after the loop relies on its bit still
  // being set.
  const Case cases[] = {
      {"MOVABLE", 1},     {"limit", 2},   {"Dragable", 8},   {"attach", 16},        {"restrict_x", 32},
      {"RESTRICT_Y", 64}, {"float", 256}, {"not_pick", 512}, {"ignore_size", 1024}, {"rtl", 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // AddFlag adds to what is there, so all bits are removed first. Without this the exact
    // comparison would also see the flags left by the previous word.
    w->RemoveFlag(0xFFFFFFFF);
    Run(std::string("wndMgr.AddFlag(w, '") + c.word + "')\n");
    EXPECT_EQ(w->GetFlags(), c.flags);
  }
  EXPECT_EQ(world().Eval("wndMgr.IsRTL(w)"), "1");
  // LTR has no bit of its own but takes the RTL bit away. The flags go from 2048 to 2049 with
  // movable and then to 1, which shows that the other bits are left alone.
  Run("wndMgr.AddFlag(w, 'movable')\nwndMgr.AddFlag(w, 'LTR')\n");
  EXPECT_EQ(w->GetFlags(), 1u);
  EXPECT_EQ(world().Eval("wndMgr.IsRTL(w)"), "0");
  // An empty word is accepted silently and changes nothing, unlike an unknown word, which is
  // logged.
  StderrCapture err;
  Run("wndMgr.AddFlag(w, '')\n");
  EXPECT_EQ(err.Take(), "");
  EXPECT_EQ(w->GetFlags(), 1u);
}

TEST_F(WndMgrModuleTest, KillFocusLeavesAnotherWindowsFocusAlone) {
  Run("a = reg('Register', 'a')\nb = reg('Register', 'b')\nwndMgr.SetFocus(a)\n");
  EXPECT_EQ(world().Eval("(wndMgr.IsFocus(a), wndMgr.IsFocus(b))"), "(1, 0)");
  // With a handle, KillFocus acts only if that window has the focus. Window a has it here, so
  // naming b leaves it in place.
  Run("wndMgr.KillFocus(b)\n");
  EXPECT_EQ(manager().GetActivateWindow(), H("a"));
  Run("wndMgr.KillFocus(a)\n");
  EXPECT_EQ(manager().GetActivateWindow(), nullptr);
  // Without an argument the focus is taken from whichever window has it. The handle 0 below does
  // the same, although 0 makes other methods return without doing anything.
  Run("wndMgr.SetFocus(b)\nwndMgr.KillFocus()\n");
  EXPECT_EQ(manager().GetActivateWindow(), nullptr);
  Run("wndMgr.SetFocus(b)\nwndMgr.KillFocus(0)\n");
  EXPECT_EQ(manager().GetActivateWindow(), nullptr);
  // Each handler hears only of its own changes. Window a gained and lost the focus once; the
  // KillFocus call on b while a had the focus left no event with either of them.
  EXPECT_EQ(world().Eval("keep[0].events"), "['focus', 'kill-focus']");
  EXPECT_EQ(world().Eval("keep[1].events"), "['focus', 'kill-focus', 'focus', 'kill-focus']");
}

TEST_F(WndMgrModuleTest, GeometryComesBackAsTheScriptsAskForIt) {
  Run("p = reg('Register', 'p')\n"
      "wndMgr.SetWindowPosition(p, 4, 5)\n"
      "wndMgr.SetWindowSize(p, 200, 100)\n"
      "c = reg('Register', 'c')\n"
      "wndMgr.SetParent(c, p)\n"
      "wndMgr.SetWindowPosition(c, 6, 15)\n"
      "wndMgr.SetWindowSize(c, 30, 40)\n");
  // The rectangle is the global corner followed by the size: the parent's (4, 5) plus the local
  // (6, 15) gives (10, 20).
  EXPECT_EQ(world().Eval("wndMgr.GetWindowRect(c)"), "(10, 20, 30, 40)");
  EXPECT_EQ(world().Eval("wndMgr.GetWindowLocalPosition(c)"), "(6, 15)");
  EXPECT_EQ(world().Eval("wndMgr.GetWindowGlobalPosition(c)"), "(10, 20)");
  EXPECT_EQ(world().Eval("(wndMgr.GetWindowWidth(c), wndMgr.GetWindowHeight(c), wndMgr.GetChildCount(p))"),
            "(30, 40, 1)");
  // Aligned to the parent's right and bottom edges the position counts back from them.
  Run("wndMgr.SetWindowHorizontalAlign(c, wndMgr.HORIZONTAL_ALIGN_RIGHT)\n"
      "wndMgr.SetWindowVerticalAlign(c, wndMgr.VERTICAL_ALIGN_BOTTOM)\n"
      "wndMgr.SetWindowPosition(c, 6, 15)\n");
  // The left edge is 4 + 200 - 6 = 198 and the top edge is 5 + 100 - 15 = 90. The child's own size
  // is not subtracted, so an offset smaller than that size lets the child reach past its parent.
  EXPECT_EQ(world().Eval("wndMgr.GetWindowRect(c)"), "(198, 90, 30, 40)");
  // The mouse, in the window's own corner's terms.
  manager().RunMouseMove(200, 100);
  EXPECT_EQ(world().Eval("wndMgr.GetMousePosition()"), "(200, 100)");
  // The global mouse position minus the window's corner: 200 - 198 = 2 and 100 - 90 = 10.
  EXPECT_EQ(world().Eval("wndMgr.GetMouseLocalPosition(c)"), "(2, 10)");
  EXPECT_EQ(world().Eval("(wndMgr.GetScreenWidth(), wndMgr.GetScreenHeight())"), "(800, 450)");
  Run("wndMgr.SetLimitBias(c, 1, 2, 3, 4)\n");
  const RECT& bias = H("c")->GetLimitBias();
  // The arguments arrive in the order left, right, top, bottom, whereas RECT stores left, top,
  // right, bottom. Four different values make a swapped pair visible.
  EXPECT_EQ((std::vector<long>{bias.left, bias.right, bias.top, bias.bottom}),
            (std::vector<long>{1, 2, 3, 4}));
}

TEST_F(WndMgrModuleTest, IsInCountsChildrenOnlyWhenAsked) {
  Run("p = reg('Register', 'p')\n"
      "wndMgr.SetWindowSize(p, 100, 100)\n"
      "c = reg('Register', 'c')\n"
      "wndMgr.SetParent(c, p)\n"
      "wndMgr.SetWindowPosition(c, 10, 10)\n"
      "wndMgr.SetWindowSize(c, 20, 20)\n");
  // The point (15, 15) lies in the parent and also in the child, which covers 10 to 30 in both
  // directions. The child is picked, so the parent counts as hit only when its children are
  // included.
  manager().RunMouseMove(15, 15);
  EXPECT_EQ(world().Eval("(wndMgr.IsIn(p), wndMgr.IsIn(p, True), wndMgr.IsIn(c), wndMgr.IsPickedWindow(c))"),
            "(0, 1, 1, 1)");
  // The point (80, 80) is inside the parent but outside the child, so the parent itself is hit and
  // both forms of the call agree.
  manager().RunMouseMove(80, 80);
  EXPECT_EQ(world().Eval("(wndMgr.IsIn(p), wndMgr.IsIn(p, True), wndMgr.IsIn(c))"), "(1, 1, 0)");
}

TEST_F(WndMgrModuleTest, ColoursTakeTheFormsOfTheirWindow) {
  Run("t = reg('RegisterTextLine', 't')\nb = reg('RegisterBox', 'b')\nb3 = reg('RegisterBar3D', 'b3')\n");
  struct Case {
    const char* call;
    DWORD colour;
  };
  // Three floats are scaled by 255 and cut, not rounded, and the alpha becomes FF: 0.5 gives 127.5
  // and so 7F, and 0.2 gives 51, which is 33. A single number is taken as it stands, its alpha 80
  // included.
  const Case cases[] = {
      {"wndMgr.SetFontColor(t, 1.0, 0.5, 0.0)", 0xFFFF7F00},
      {"wndMgr.SetFontColor(t, 0x80112233)", 0x80112233},
      {"wndMgr.SetFontColor(t, 0.0, 0.0, 0.2)", 0xFF000033},
      // Products beyond int, and NaN, have no truncation: 0.
      {"wndMgr.SetFontColor(t, 1e30, float('nan'), 1.0)", 0xFF0000FF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    Run(std::string(c.call) + "\n");
    EXPECT_EQ(HAs<UI::CTextLine>("t")->GetTextInstance().GetColor(), c.colour);
  }
  // A box takes one colour, while a 3D bar takes three in the order light, dark, fill. Using
  // different values for them catches a mix-up.
  Run("wndMgr.SetColor(b, 0xFF102030)\nwndMgr.SetColor(b3, 0xFF000001, 0xFF000002, 0xFF000003)\n");
  EXPECT_EQ(HAs<UI::CBox>("b")->GetColor(), 0xFF102030u);
  auto* bar3d = HAs<UI::CBar3D>("b3");
  EXPECT_EQ((std::vector<DWORD>{bar3d->GetLightColor(), bar3d->GetDarkColor(), bar3d->GetFillColor()}),
            (std::vector<DWORD>{0xFF000001, 0xFF000002, 0xFF000003}));
}

TEST_F(WndMgrModuleTest, TextLinesAreDrivenAndReadBack) {
  Run("t = reg('RegisterTextLine', 't')\n"
      "wndMgr.SetFontName(t, 'arial:12')\n"
      "wndMgr.SetText(t, 'abc')\n"
      "wndMgr.SetFixedRenderPos(t, 70000, 7)\n");
  EXPECT_EQ(world().Eval("wndMgr.GetText(t)"), "abc");
  // 70000 - 65536 = 4464, while 7 fits and comes back unchanged.
  EXPECT_EQ(world().Eval("wndMgr.GetRenderPos(t)"), "(4464, 7)");  // 16 bits kept
  // The exact width depends on the font, so the test asks only for some width. The font and the
  // text have to be set before this.
  EXPECT_EQ(world().Eval("wndMgr.GetTextSize(t)[0] > 0"), "True");
  Run("wndMgr.SetSecret(t, 1)\nwndMgr.ShowCursor(t)\n");
  EXPECT_EQ(world().Eval("wndMgr.IsShowCursor(t)"), "1");
  Run("wndMgr.HideCursor(t)\n");
  EXPECT_EQ(world().Eval("wndMgr.IsShowCursor(t)"), "0");
}

TEST_F(WndMgrModuleTest, SlotWindowsAreFilledAndAskedThroughTheModule) {
  // The three slots lie side by side at x 0, 32 and 64. Slot 0 gets an image and a tint, slot 1
  // gets an item without an image, and slot 2 stays empty to serve as the counterexample in the
  // queries.
  Run("s = reg('RegisterSlotWindow', 's')\n"
      "for i in range(3):\n"
      "  wndMgr.AppendSlot(s, i, 32 * i, 0, 32, 32)\n"
      "img = " +
      std::to_string(ImageHandle("d:/tolv work/ui/test/icon.png")) +
      "\n"
      "wndMgr.SetSlot(s, 0, 7, 1, 1, img, (1.0, 0.0, 0.0, 0.5))\n"
      "wndMgr.SetSlot(s, 1, 8, 258, 3, 0)\n"
      "wndMgr.SetSlotCoolTime(s, 0, 10.0)\n"
      "wndMgr.ActivateSlot(s, 1, 0.25)\n");
  auto* slots = HAs<UI::CSlotWindow>("s");
  CSlotWindow::SSlot* slot = nullptr;
  ASSERT_TRUE(slots->GetSlotPointer(0, &slot));
  ASSERT_NE(slot->pInstance, nullptr);
  EXPECT_EQ(slot->pInstance->GetGraphicImagePointer(), Image("d:/tolv work/ui/test/icon.png"));
  const Lines drawn = Describe(RenderWindow(H("s")));
  // The slot's tint reaches the drawing as #80FF0000: alpha 0.5 is rounded up to 80 here, unlike
  // the cut to 7F in SetFontColor. The line is searched for among all drawn lines, since other
  // parts of the slot may draw too.
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "image(0,0,32,32 #80FF0000)"), drawn.end()) << drawn.size();
  ASSERT_TRUE(slots->GetSlotPointer(1, &slot));
  // The image handle 0 is allowed and means an item without a picture. It is not refused as a
  // missing or wrong argument would be.
  EXPECT_EQ(slot->pInstance, nullptr);
  // 258 is 0x102, and the low byte of that is 2.
  EXPECT_EQ(slot->byxPlacedItemSize, 2);  // low 8 bits of the width
  // Only the first colour part was passed to ActivateSlot; the three left out become 1.0.
  EXPECT_EQ(slot->sActiveColor, D3DXCOLOR(0.25f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(world().Eval("(wndMgr.GetSlotCount(s), wndMgr.HasSlot(s, 2), wndMgr.HasSlot(s, 3))"),
            "(3, 1, 0)");
  EXPECT_EQ(world().Eval("wndMgr.GetSlotCoolTime(s, 0)"), "(10.0, 0.0)");
  EXPECT_EQ(world().Eval("(wndMgr.IsActivatedSlot(s, 1), wndMgr.IsActivatedSlot(s, 0))"), "(1, 0)");
  Run("wndMgr.SelectSlot(s, 1)\nwndMgr.SelectSlot(s, 0)\n");
  // Selected slots are numbered in the order they were chosen. Slot 1 came first and slot 0
  // second, so index 1 answers 0; a list sorted by slot would answer 1.
  EXPECT_EQ(world().Eval("(wndMgr.GetSelectedSlotCount(s), wndMgr.GetSelectedSlotNumber(s, 1), "
                         "wndMgr.IsSelectedSlot(s, 0), wndMgr.IsSelectedSlot(s, 2))"),
            "(2, 0, 1, 0)");
  Run("wndMgr.SetSlotLevelImage(s, 0, 'd:/tolv work/ui/test/level.png')\n");
  ASSERT_TRUE(slots->GetSlotPointer(0, &slot));
  EXPECT_NE(slot->pInstanceLevel, nullptr);
  Run("wndMgr.ClearSlot(s, 0)\n");
  // This reads through the pointer fetched before ClearSlot: the slot's record stays and only its
  // contents are emptied. ClearAllSlot below removes the slots themselves, so the pointer is not
  // used after it.
  EXPECT_EQ(slot->isItem, FALSE);
  Run("wndMgr.ClearAllSlot(s)\n");
  EXPECT_EQ(world().Eval("wndMgr.GetSlotCount(s)"), "0");
}

TEST_F(WndMgrModuleTest, ImageAndButtonMethodsReachTheirWindows) {
  Run("ib = reg('RegisterImageBox', 'ib')\n"
      "wndMgr.LoadImage(ib, 'd:/tolv work/ui/test/tall.png')\n"
      "ani = reg('RegisterAniImageBox', 'ani')\n"
      "wndMgr.SetDelay(ani, 6.9)\n"
      "btn = reg('RegisterButton', 'btn')\n"
      "wndMgr.SetUpVisual(btn, 'd:/tolv work/ui/test/up.png')\n"
      "wndMgr.SetDownVisual(btn, 'd:/tolv work/ui/test/down.png')\n");
  // The image measures 30 x 50, and loading it gives the window the same size. Unloading below
  // takes both back to 0.
  EXPECT_EQ(world().Eval("(wndMgr.GetWidth(ib), wndMgr.GetHeight(ib), wndMgr.GetWindowWidth(ib))"),
            "(30, 50, 30)");
  Run("wndMgr.UnloadImage(ib)\n");
  EXPECT_EQ(world().Eval("(wndMgr.GetWidth(ib), wndMgr.GetWindowWidth(ib), wndMgr.GetWindowHeight(ib))"),
            "(0, 0, 0)");
  // The delay is a whole number, and the fraction of 6.9 is dropped rather than rounded.
  EXPECT_EQ(HAs<UI::CAniImageBox>("ani")->GetDelay(), 6);
  // Left alone on windows of other kinds, without complaint.
  EXPECT_EQ(Attempt("wndMgr.SetRenderingMode(ib, 3)"), "None");
  EXPECT_EQ(Attempt("wndMgr.ResetFrame(ib)"), "None");
  // The names of the resources, as the resource manager folds them.
  EXPECT_EQ(world().Eval("wndMgr.GetUpVisualFileName(btn)"), "d:\\tolv work\\ui\\test\\up.png");
  // No picture was set for this state, and the answer is an empty string rather than an error.
  EXPECT_EQ(world().Eval("wndMgr.GetOverVisualFileName(btn)"), "");
  Run("wndMgr.Down(btn)\n");
  EXPECT_EQ(world().Eval("wndMgr.IsDown(btn)"), "1");
  Run("wndMgr.SetUp(btn)\nwndMgr.Disable(btn)\n");
  EXPECT_EQ(world().Eval("wndMgr.IsDown(btn)"), "0");
  EXPECT_FALSE(HAs<UI::CButton>("btn")->IsEnable());
}

// Numbers beyond the sizes' range, and NaN, from scripts: held at the range's ends and 0.
TEST_F(WndMgrModuleTest, ScalesAndFractionsBeyondRangeBecomeDefinedSizes) {
  Run("ex = reg('RegisterExpandedImageBox', 'ex')\n"
      "wndMgr.LoadImage(ex, 'd:/tolv work/ui/test/tall.png')\n"
      "wndMgr.SetScale(ex, 1e30, float('nan'))\n"
      "w = reg('Register', 'w')\n"
      "wndMgr.SetWindowSize(w, 100, 100)\n"
      "wndMgr.SetRenderingRect(w, float('nan'), -1e30, 1e30, 0.5)\n");
  // The image is 30 x 50, so the width of 30 x 1e30 is held at the largest 32-bit value, while the
  // height scaled by NaN becomes 0.
  EXPECT_EQ(H("ex")->GetWidth(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(H("ex")->GetHeight(), 0);
  // The fractions apply to a window of 100 x 100 in the order left, top, right, bottom. NaN gives
  // 0, the two huge values stop at the ends of int, and 0.5 gives 50.
  const RECT& rect = H("w")->GetRenderingRect();
  EXPECT_EQ((std::vector<long>{rect.left, rect.top, rect.right, rect.bottom}),
            (std::vector<long>{0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 50}));
}

// The reader the mobile additions to the module use: a window, or false with the refusal logged.
TEST_F(WndMgrModuleTest, WindowReaderOfTheMobileMethods) {
  Run("w = reg('Register', 'w')\nimg = " + std::to_string(ImageHandle("d:/tolv work/ui/test/icon.png")) +
      "\n");
  struct Case {
    const char* item;
    bool read;
    const char* logged;
  };
  // Missing, 0 and non-integer handles need no log line, while an unknown number and an image
  // handle have to give their reason there.
  const Case cases[] = {
      {"(w,)", true, nullptr},
      {"()", false, nullptr},
      {"(0,)", false, nullptr},
      {"('w',)", false, nullptr},
      {"(987654321,)", false, "no live window"},
      {"(img,)", false, "image given where a window is wanted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Run(std::string("probe = ") + c.item + "\n");
    // Starts as null, so the later check also shows that a refused read leaves the caller's
    // pointer alone.
    UI::CWindow* window = nullptr;
    StderrCapture err;
    EXPECT_EQ(PyTuple_GetWindow(world().Main("probe"), 0, &window), c.read);
    const std::string logged = err.Take();
    // The reader reports through its result and the log. An exception left pending would surface
    // later in some unrelated Python call.
    EXPECT_FALSE(PyErr_Occurred());
    EXPECT_EQ(window, c.read ? H("w") : nullptr);
    if (c.logged) {
      EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    }
  }
}

TEST_F(WndMgrModuleTest, ConstantsAndSwitches) {
  EXPECT_EQ(world().Eval("(wndMgr.SLOT_STYLE_NONE, wndMgr.SLOT_STYLE_PICK_UP, wndMgr.SLOT_STYLE_SELECT)"),
            "(0, 1, 2)");
  // The vertical values are multiples of 16 and the horizontal ones stay below 16, so the two
  // groups share no bits. The window alignments checked below are a different set that counts from
  // 0, and the two must not be mixed.
  EXPECT_EQ(world().Eval("(wndMgr.TEXT_HORIZONTAL_ALIGN_LEFT, wndMgr.TEXT_HORIZONTAL_ALIGN_CENTER, "
                         "wndMgr.TEXT_HORIZONTAL_ALIGN_RIGHT, wndMgr.TEXT_VERTICAL_ALIGN_TOP, "
                         "wndMgr.TEXT_VERTICAL_ALIGN_CENTER, wndMgr.TEXT_VERTICAL_ALIGN_BOTTOM)"),
            "(1, 2, 3, 16, 32, 48)");
  EXPECT_EQ(
      world().Eval("(wndMgr.HORIZONTAL_ALIGN_LEFT, wndMgr.HORIZONTAL_ALIGN_CENTER, "
                   "wndMgr.HORIZONTAL_ALIGN_RIGHT, wndMgr.VERTICAL_ALIGN_TOP, wndMgr.VERTICAL_ALIGN_CENTER, "
                   "wndMgr.VERTICAL_ALIGN_BOTTOM, wndMgr.RENDERING_MODE_MODULATE)"),
      "(0, 1, 2, 0, 1, 2, 3)");
  // Over and ShowOverInWindowName write the same global: the first turns it on here and the second
  // turns it off below. Both switches end at 0 because globals outlive the test.
  Run("wndMgr.SetOutlineFlag(1)\nwndMgr.Over(1)\n");
  EXPECT_EQ(g_bOutlineBoxEnable, 1);
  EXPECT_EQ(g_bShowOverInWindowName, 1);
  Run("wndMgr.SetOutlineFlag(0)\nwndMgr.ShowOverInWindowName(0)\n");
  EXPECT_EQ(g_bOutlineBoxEnable, 0);
  EXPECT_EQ(g_bShowOverInWindowName, 0);
}

}  // namespace
}  // namespace nerim::test
