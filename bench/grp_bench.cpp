// Cost of drawing through the script modules grp and grpText, on a 256x256 headless window with the
// device made through CGraphicDevice::Create and Debian's Liberation Sans (fonts-liberation2) under
// the face name "arial":
//
// BM_ScriptFrameVsCpp: a frame of 500 module calls from a script function: for each of 100 rows,
// grp.SetColor, grp.RenderBar, grp.RenderLine, grpText.SetPosition and grpText.Render of a text
// instance of 24 characters made by grpText (laid out once). Against it, the same 500 calls made
// from C++ on the same text instances (CScreen and CGraphicTextInstance). Both frames end with
// glFinish. Goal: "vs_cpp" (the script's frame over the C++ frame, the median over the iterations,
// the interpreter's loop and call cost included) at most 2; "vs_cpp_total" is the ratio of the
// summed times.
//
// Built on the null GL driver (NERIM_NULL_GL) the figures are the code's own; on Mesa the
// rasteriser's time is in both sides.
#include <GLES3/gl3.h>
#include <Python.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "GraphicTextInstance.h"
#include "PythonGraphic.h"
#include "PythonGraphicModule.h"
#include "PythonGraphicTextModule.h"
#include "Screen.h"
#include "ScriptHandle.h"
#include "StateManager.h"
#include "support/BenchGraphics.h"
#include "support/FramePairs.h"

namespace nerim::bench {
namespace {

constexpr int kSize = 256;
constexpr int kRows = 100;  // five calls each

// The rows, the text instances and the frame function, in the script's own terms.
constexpr const char* kScript = R"(
import grp
import grpText

rows = []
for i in xrange(100):
    text = grpText.Generate()
    grpText.SetFontName(text, 'arial:12')
    grpText.SetFontColor(text, 1.0, 1.0, 1.0)
    grpText.SetText(text, 'Row %03d of the frame abc' % i)
    grpText.Update(text)
    rows.append(((i % 4) * 64, (i / 4) * 10, 0xFF000000 | (i * 0x020408), text))

def Frame():
    for x, y, color, text in rows:
        grp.SetColor(color)
        grp.RenderBar(x, y, 60, 9)
        grp.RenderLine(x, y + 9, 60, 0)
        grpText.SetPosition(text, x + 2, y)
        grpText.Render(text)
)";

struct SRow {
  int x, y;
  DWORD color;
  CGraphicTextInstance* text;
};

// The device, the interpreter and the rows, made once for the run.
class GrpBench {
 public:
  ~GrpBench() { Py_XDECREF(frame_); }

  bool Open() {
    if (!gfx_.CheckDriver()) return false;
    gfx_.EnterDirectory();
    if (!gfx_.InstallFonts() || !gfx_.CreateDevice(kSize, kSize, "NerimGrpBench")) return false;
    gfx_.CreatePacks();
    gfx_.CreateResources();
    if (!gfx_.StartInterpreter("grp-bench")) return false;
    initgrp();
    initgrpText();
    PyObject* main = PyModule_GetDict(PyImport_AddModule("__main__"));
    PyObject* done = PyRun_String(kScript, Py_file_input, main, main);
    if (!done) {
      PyErr_Print();
      return gfx_.Fail("the script failed");
    }
    Py_DECREF(done);
    frame_ = PyDict_GetItemString(main, "Frame");
    Py_XINCREF(frame_);
    PyObject* rows = PyDict_GetItemString(main, "rows");
    if (!frame_ || !rows || PyList_Size(rows) != kRows) return gfx_.Fail("no frame function");
    for (Py_ssize_t i = 0; i < kRows; ++i) {
      PyObject* row = PyList_GET_ITEM(rows, i);
      SRow out{int(PyInt_AsLong(PyTuple_GET_ITEM(row, 0))), int(PyInt_AsLong(PyTuple_GET_ITEM(row, 1))),
               DWORD(PyInt_AsUnsignedLongMask(PyTuple_GET_ITEM(row, 2))), nullptr};
      void* text = CScriptHandleRegistry::Instance().Find(PyLong_AsLongLong(PyTuple_GET_ITEM(row, 3)),
                                                          SCRIPT_HANDLE_TEXT_INSTANCE);
      out.text = static_cast<CGraphicTextInstance*>(text);
      if (!out.text || out.text->GetCharacterInfomations().size() != 24)
        return gfx_.Fail("texts not laid out");
      rows_.push_back(out);
    }
    return !PyErr_Occurred() || gfx_.Fail("bad rows");
  }

  static GrpBench* Get() {
    static GrpBench bench;
    static const bool ready = bench.Open();
    return ready ? &bench : nullptr;
  }

  // A frame drawn by the script; false when it raised.
  bool ScriptFrame() {
    CScreen::Begin();
    Interface();
    PyObject* done = PyObject_CallObject(frame_, nullptr);
    CScreen::End();
    glFinish();
    if (!done) {
      PyErr_Print();
      return false;
    }
    Py_DECREF(done);
    return true;
  }

  // The same calls from C++.
  void CppFrame() {
    CScreen::Begin();
    Interface();
    for (const SRow& row : rows_) {
      const float x = float(row.x), y = float(row.y);
      CScreen::SetDiffuseColor(row.color);
      CScreen::RenderBar2d(x, y, x + 60.0f, y + 9.0f, 0.0f);
      CScreen::RenderLine2d(x, y + 9.0f, x + 60.0f, y + 9.0f, 0.0f);
      row.text->SetPosition(float(row.x + 2), y, 0.0f);
      row.text->Render();
    }
    CScreen::End();
    glFinish();
  }

 private:
  // The interface pass's states, set once per frame on both sides.
  static void Interface() {
    CGraphicBase::SetOrtho2D(kSize, kSize, 1000);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    CStateManager::Instance().SetTransform(D3DTS_VIEW, &identity);
    CScreen::Identity();
    CStateManager& state = CStateManager::Instance();
    state.SetRenderState(D3DRS_ZENABLE, FALSE);
    state.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  }

  BenchGraphics gfx_;
  PyObject* frame_ = nullptr;
  std::vector<SRow> rows_;
};

void BM_ScriptFrameVsCpp(benchmark::State& state) {
  GrpBench* bench = GrpBench::Get();
  if (!bench) {
    state.SkipWithError("no graphics device, font or interpreter");
    return;
  }
  // The first frames build the programs.
  if (!bench->ScriptFrame()) {
    state.SkipWithError("the frame raised");
    return;
  }
  bench->CppFrame();
  const FramePairTimes times = TimeFramePairs(
      state, [&] { bench->ScriptFrame(); }, [&] { bench->CppFrame(); });
  const double frames = double(state.iterations());
  state.counters["vs_cpp"] = times.median;
  state.counters["vs_cpp_total"] = times.Total();
  state.counters["script_us_per_frame"] = 1e6 * times.first / frames;
  state.counters["cpp_us_per_frame"] = 1e6 * times.second / frames;
  state.counters["calls_per_frame"] = 5.0 * kRows;
  state.SetLabel(std::string(kDriverLabel) + "; goal: vs_cpp <= 2");
}
BENCHMARK(BM_ScriptFrameVsCpp)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace nerim::bench
