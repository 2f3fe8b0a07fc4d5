// Cost of an interface frame built by a script through wndMgr, on a 1024x768 headless window with
// the device made through CGraphicDevice::Create, Debian's Liberation Sans (fonts-liberation2)
// under the face name "arial" and pictures made by the test writers:
//
// BM_InventoryFrameVsDirect: an inventory (a board, a 5 x 9 grid slot window with a base picture
// in every cell and 15 items one, two and three cells tall) and 200 other windows (40 each of
// bars, boxes, text lines of 14 characters, image boxes and buttons), all made and filled by a
// script with wndMgr, every handler a script object; each frame runs the window manager's update
// and render passes. Against it, the same quads, lines and glyphs drawn directly through the
// graphics core (CScreen and image and text instances of its own, laid out once) in the same run.
// Both frames end with glFinish. Goal: "vs_direct" (the window frame over the direct frame, the
// median over the iterations) at most 1.5; "vs_direct_total" is the ratio of the summed times.
// Reported beside: each side's time per frame, the window frame's time per window, and each side's
// GL draw calls per frame (the same work when they agree; null GL only).
//
// Built on the null GL driver (NERIM_NULL_GL) the figures are the code's own; on Mesa the
// rasteriser's time is in both sides.
#include <GLES3/gl3.h>
#include <Python.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "GraphicExpandedImageInstance.h"
#include "GraphicImage.h"
#include "GraphicImageInstance.h"
#include "GraphicText.h"
#include "GraphicTextInstance.h"
#include "PythonWindowManagerModule.h"
#include "Screen.h"
#include "ScriptHandle.h"
#include "Util.h"
#include "WindowManager.h"
#include "support/BenchGraphics.h"
#include "support/FramePairs.h"
#include "windows.h"
#include "writers/UiArtwork.h"
#if NERIM_NULL_GL
#include "NullGl.h"
#endif

namespace nerim::bench {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr const char* kFont = "arial:12";
constexpr const char* kArt = "d:/bench/";
constexpr int kGridX = 20, kGridY = 40;  // the grid inside the board at (10, 10)

enum EKind { BAR, BOX, TEXT, IMAGE, BUTTON, KINDS };
constexpr int kPerKind = 40;

// One of the 200 other windows.
struct SOther {
  EKind kind;
  int x, y, width, height;
  DWORD colour;
  std::string text;
};

// The items of the grid: slot, width and height in cells.
struct SItem {
  int slot, width, height;
};
constexpr SItem kItems[] = {{0, 1, 1},  {1, 1, 2},  {2, 1, 3},  {3, 1, 1},  {4, 1, 1},
                            {10, 1, 1}, {13, 1, 2}, {14, 1, 1}, {20, 1, 3}, {22, 1, 1},
                            {24, 1, 2}, {31, 1, 1}, {36, 1, 1}, {38, 1, 1}, {40, 1, 1}};

std::vector<SOther> Layout() {
  std::vector<SOther> layout;
  for (int kind = 0; kind < KINDS; ++kind)
    for (int i = 0; i < kPerKind; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, "Window %02d of %d", i, kind);
      const int x = 220 + (i % 8) * 100, y = 20 + (kind * 5 + i / 8) * 29;
      layout.push_back(
          {EKind(kind), x, y, 90, 24, 0xFF203040u + DWORD(i * 0x030201) + DWORD(kind * 0x100000), text});
    }
  return layout;
}

// The windows, in the script's own terms: the layout comes in as a list of tuples.
constexpr const char* kScript = R"(
import wndMgr

class Handler(object):
    pass

windows = []

def make(register, x, y, width, height, parent=None):
    handler = Handler()
    handle = register(handler, "UI")
    windows.append((handle, handler))
    if parent:
        wndMgr.SetParent(handle, parent)
    wndMgr.SetWindowPosition(handle, x, y)
    if width:
        wndMgr.SetWindowSize(handle, width, height)
    wndMgr.Show(handle)
    return handle

def build(layout, items, icon, art, font):
    board = make(wndMgr.RegisterBar, 10, 10, 180, 340)
    wndMgr.SetColor(board, 0xFF262E3D)
    grid = make(wndMgr.RegisterGridSlotWindow, 10, 30, 0, 0, board)
    wndMgr.ArrangeSlot(grid, 0, 5, 9, 32, 32, 0, 0)
    wndMgr.SetSlotBaseImage(grid, art + "slot.png", 1.0, 1.0, 1.0, 1.0)
    for slot, width, height in items:
        wndMgr.SetSlot(grid, slot, 1000 + slot, width, height, icon)
    wndMgr.RefreshSlot(grid)
    for kind, x, y, width, height, colour, text in layout:
        if kind == 0:
            h = make(wndMgr.RegisterBar, x, y, width, height)
            wndMgr.SetColor(h, colour)
        elif kind == 1:
            h = make(wndMgr.RegisterBox, x, y, width, height)
            wndMgr.SetColor(h, colour)
        elif kind == 2:
            h = make(wndMgr.RegisterTextLine, x, y, 0, 0)
            wndMgr.SetFontName(h, font)
            wndMgr.SetText(h, text)
        elif kind == 3:
            h = make(wndMgr.RegisterImageBox, x, y, 0, 0)
            wndMgr.LoadImage(h, art + "picture.png")
        else:
            h = make(wndMgr.RegisterButton, x, y, 0, 0)
            wndMgr.SetUpVisual(h, art + "button.png")
    return len(windows)
)";

class WndMgrBench {
 public:
  ~WndMgrBench() {
    for (CGraphicImageInstance* image : pictures_) CGraphicImageInstance::Delete(image);
    for (CGraphicImageInstance* icon : icons_) CGraphicImageInstance::Delete(icon);
    CGraphicImageInstance::Delete(base_);
    for (CGraphicExpandedImageInstance* button : buttons_) CGraphicExpandedImageInstance::Delete(button);
    for (CGraphicTextInstance* text : texts_) CGraphicTextInstance::Delete(text);
    if (manager_) manager_->Destroy();
  }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.InstallFonts()) return false;
    const std::string art = gfx_.dir().file("art.ipk");
    const std::string folder = kArt;
    if (!test::WriteUiArtworkArchive(
            art, {test::SolidPngFile(folder + "slot.png", 32, 32, test::DistinctColour(1)),
                  test::SolidPngFile(folder + "icon.png", 32, 96, test::DistinctColour(2)),
                  test::SolidPngFile(folder + "picture.png", 64, 24, test::DistinctColour(3)),
                  test::SolidPngFile(folder + "button.png", 88, 22, test::DistinctColour(4))}))
      return gfx_.Fail("no artwork");

    if (!gfx_.CreateDevice(kWidth, kHeight, "NerimWndMgrBench")) return false;
    if (!gfx_.CreatePacks().RegisterPack(art.c_str(), "")) return gfx_.Fail("no archive");
    gfx_.CreateResources();
    if (!gfx_.StartInterpreter("wndmgr-bench")) return false;
    manager_ = std::make_unique<UI::CWindowManager>();
    manager_->SetScreenSize(kWidth, kHeight);
    manager_->SetResolution(kWidth, kHeight);
    initwndMgr();
    return BuildWindows() && BuildDirect();
  }

  static WndMgrBench* Get() {
    static WndMgrBench bench;
    static const bool ready = bench.Open();
    return ready ? &bench : nullptr;
  }

  size_t Windows() const { return windows_; }

  // A frame of the window manager's passes.
  void WindowFrame() {
    manager_->Update();
    CScreen::Begin();
    gfx_.graphic().SetInterfaceRenderState();
    manager_->Render();
    CScreen::End();
    glFinish();
  }

  // The same drawing made directly.
  void DirectFrame() {
    CScreen::Begin();
    gfx_.graphic().SetInterfaceRenderState();
    CScreen::SetDiffuseColor(0xFF262E3Du);
    CScreen::RenderBar2d(10, 10, 190, 350, 0.0f);
    for (int slot = 0; slot < 45; ++slot) {
      base_->SetPosition(float(kGridX + 32 * (slot % 5)), float(kGridY + 32 * (slot / 5)));
      base_->Render();
    }
    for (CGraphicImageInstance* icon : icons_) icon->Render();
    size_t image = 0, button = 0, text = 0;
    for (const SOther& other : layout_) {
      const float l = float(other.x), t = float(other.y), r = float(other.x + other.width),
                  b = float(other.y + other.height);
      switch (other.kind) {
        case BAR:
          CScreen::SetDiffuseColor(other.colour);
          CScreen::RenderBar2d(l, t, r, b, 0.0f);
          break;
        case BOX:
          CScreen::SetDiffuseColor(other.colour);
          CScreen::RenderBox2d(l, t, r, b, 0.0f);
          break;
        case TEXT:
          texts_[text++]->Render();
          break;
        case IMAGE:
          pictures_[image++]->Render();
          break;
        default:
          buttons_[button++]->Render();
          break;
      }
    }
    CScreen::End();
    glFinish();
  }

 private:
  bool BuildWindows() {
    CResource* icon =
        gfx_.resources().GetResourceManager().GetResourcePointer((std::string(kArt) + "icon.png").c_str());
    if (!icon || !icon->IsType(CGraphicImage::Type())) return gfx_.Fail("no icon");
    const long long iconHandle = CScriptHandleRegistry::Instance().Register(icon, SCRIPT_HANDLE_IMAGE);
    layout_ = Layout();
    PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* done = PyRun_String(kScript, Py_file_input, main, main);
    if (!done) {
      PyErr_Print();
      return gfx_.Fail("the script failed");
    }
    Py_DECREF(done);
    PyObject* layout = PyList_New(0);
    for (const SOther& o : layout_) {
      PyObject* row = Py_BuildValue("(iiiiiIs)", int(o.kind), o.x, o.y, o.width, o.height, unsigned(o.colour),
                                    o.text.c_str());
      PyList_Append(layout, row);
      Py_DECREF(row);
    }
    PyObject* items = PyList_New(0);
    for (const SItem& item : kItems) {
      PyObject* row = Py_BuildValue("(iii)", item.slot, item.width, item.height);
      PyList_Append(items, row);
      Py_DECREF(row);
    }
    PyObject* count = PyObject_CallFunction(PyDict_GetItemString(main, "build"), const_cast<char*>("(OOLss)"),
                                            layout, items, iconHandle, kArt, kFont);
    Py_DECREF(layout);
    Py_DECREF(items);
    if (!count) {
      PyErr_Print();
      return gfx_.Fail("the windows were not built");
    }
    windows_ = size_t(PyInt_AsLong(count));
    Py_DECREF(count);
    return windows_ == 2 + layout_.size() || gfx_.Fail("not every window was built");
  }

  CGraphicImage* ImageOf(const char* name) {
    CResource* resource =
        gfx_.resources().GetResourceManager().GetResourcePointer((std::string(kArt) + name).c_str());
    return resource && resource->IsType(CGraphicImage::Type()) ? static_cast<CGraphicImage*>(resource)
                                                               : nullptr;
  }

  bool BuildDirect() {
    base_ = CGraphicImageInstance::New();
    base_->SetImagePointer(ImageOf("slot.png"));
    for (const SItem& item : kItems) {
      CGraphicImageInstance* icon = CGraphicImageInstance::New();
      icon->SetImagePointer(ImageOf("icon.png"));
      icon->SetPosition(float(kGridX + 32 * (item.slot % 5)), float(kGridY + 32 * (item.slot / 5)));
      icons_.push_back(icon);
    }
    CResource* font =
        gfx_.resources().GetResourceManager().GetResourcePointer((std::string(kFont) + ".fnt").c_str());
    if (!font || !font->IsType(CGraphicText::Type())) return gfx_.Fail("no font");
    for (const SOther& other : layout_) {
      if (other.kind == TEXT) {
        CGraphicTextInstance* text = CGraphicTextInstance::New();
        text->SetTextPointer(static_cast<CGraphicText*>(font));
        text->SetColor(0.78f, 0.78f, 0.78f, 1.0f);
        text->SetValue(other.text.c_str());
        text->SetPosition(float(other.x), float(other.y), 0.0f);
        text->Update();
        texts_.push_back(text);
      } else if (other.kind == IMAGE) {
        CGraphicImageInstance* picture = CGraphicImageInstance::New();
        picture->SetImagePointer(ImageOf("picture.png"));
        picture->SetPosition(float(other.x), float(other.y));
        pictures_.push_back(picture);
      } else if (other.kind == BUTTON) {
        CGraphicExpandedImageInstance* button = CGraphicExpandedImageInstance::New();
        button->SetImagePointer(ImageOf("button.png"));
        button->SetPosition(float(other.x), float(other.y));
        buttons_.push_back(button);
      }
    }
    return true;
  }

  BenchGraphics gfx_;
  std::unique_ptr<UI::CWindowManager> manager_;
  std::vector<SOther> layout_;
  size_t windows_ = 0;
  CGraphicImageInstance* base_ = nullptr;
  std::vector<CGraphicImageInstance*> icons_;
  std::vector<CGraphicImageInstance*> pictures_;  // the image boxes'
  std::vector<CGraphicExpandedImageInstance*> buttons_;
  std::vector<CGraphicTextInstance*> texts_;
};

#if NERIM_NULL_GL
uint64_t Draws() {
  return nerim::nullgl::Calls("glDrawArrays") + nerim::nullgl::Calls("glDrawElements") +
         nerim::nullgl::Calls("glDrawRangeElements");
}
#endif

void BM_InventoryFrameVsDirect(benchmark::State& state) {
  WndMgrBench* bench = WndMgrBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device, font, artwork or interpreter");
    return;
  }
  // The first frames build the programs and the glyph pages.
  bench->WindowFrame();
  bench->DirectFrame();
#if NERIM_NULL_GL
  uint64_t mark = Draws();
  bench->WindowFrame();
  state.counters["window_draws"] = double(Draws() - mark);
  mark = Draws();
  bench->DirectFrame();
  state.counters["direct_draws"] = double(Draws() - mark);
#endif
  const FramePairTimes times = TimeFramePairs(
      state, [&] { bench->WindowFrame(); }, [&] { bench->DirectFrame(); });
  const double frames = double(state.iterations());
  state.counters["vs_direct"] = times.median;
  state.counters["vs_direct_total"] = times.Total();
  state.counters["window_us_per_frame"] = 1e6 * times.first / frames;
  state.counters["direct_us_per_frame"] = 1e6 * times.second / frames;
  state.counters["window_ns_per_window"] = 1e9 * times.first / frames / double(bench->Windows());
  state.counters["windows"] = double(bench->Windows());
  state.SetLabel(std::string(kDriverLabel) + "; goal: vs_direct <= 1.5");
}
BENCHMARK(BM_InventoryFrameVsDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace nerim::bench
