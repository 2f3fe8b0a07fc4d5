/*
 * Brings up a whole CPythonApplication around an edit line written in Python, feeds it input and
 * reads back what reached the script and the screen. SetUp prepares the directory, settings file,
 * fonts and resource kinds before the application is created, then runs the script and finds its
 * focused line. Play lets a driver thread post events while the calling thread runs frames, and
 * Message skips the queue. Results come back through the script's edit_calls list and through the
 * draws recorded by the Direct3D fake. TearDown needs the application alive for its script part
 * and only then takes it down.
 */
#include "TextInputWorld.h"

#include <cmath>
#include <cstring>

#include "ActorResourceKinds.h"
#include "ChatWorld.h"
#include "EffectResourceKinds.h"
#include "GraphicBase.h"
#include "GraphicResourceKinds.h"
#include "ModelResourceKinds.h"
#include "PythonLoading.h"
#include "ScriptWorld.h"
#include "Util.h"
#include "PythonWindowManagerModule.h"
#include "WindowManager.h"
#include "WorldResourceKinds.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

namespace nerim::test::chat {

namespace {

constexpr int kMaxFrames = 20000;  // a hang guard only: the quit message ends the frames
// With up to 5 ms of waiting in each of 20000 frames, a run whose end key never arrives waits
// about 100 seconds before it fails.
constexpr int kFrameWaitMs = 5;
// A key pressed behind the steps: the frames end once it is reached (a quit message would stay with
// the process's window emulation).
constexpr int kEndOfSteps = 0x87;  // F24

void NoSleep(DWORD) {}

// The edit line's script: what a chat line's edit box does with the text input.
constexpr const char* kEditLine = R"(
import ime
import wndMgr

edit_calls = []

class EditLine(object):
    def __init__(self):
        self.h = wndMgr.RegisterTextLine(self, 'UI')
        wndMgr.SetFontName(self.h, 'DejaVuSans:12')
        wndMgr.SetWindowPosition(self.h, 40, 30)
        wndMgr.ShowCursor(self.h)
        wndMgr.Show(self.h)
        wndMgr.SetFocus(self.h)

    def OnIMEUpdate(self):
        text = ime.GetText()
        edit_calls.append('OnIMEUpdate ' + text)
        wndMgr.SetText(self.h, text)

    def OnIMETab(self):
        edit_calls.append('OnIMETab')
        return 1

    def OnIMEReturn(self):
        edit_calls.append('OnIMEReturn')
        ime.DisableCaptureInput()
        return 1

    def OnIMEKeyDown(self, key):
        if key == 0x25:
            ime.MoveLeft()
            return 1
        if key == 0x56:
            ime.PasteTextFromClipBoard()
            return 1
        return 0

    def OnIMEChangeCodePage(self):
        edit_calls.append('OnIMEChangeCodePage')

    def OnIMEOpenCandidateList(self):
        edit_calls.append('OnIMEOpenCandidateList')

    def OnIMECloseCandidateList(self):
        edit_calls.append('OnIMECloseCandidateList')

    def OnIMEOpenReadingWnd(self):
        edit_calls.append('OnIMEOpenReadingWnd')

    def OnIMECloseReadingWnd(self):
        edit_calls.append('OnIMECloseReadingWnd')

edit = EditLine()
ime.SetMax(64)
ime.EnablePaste(1)
ime.EnableCaptureInput()
)";

}  // namespace

void TextInputTest::SetUp() {
  codePage_ = GetDefaultCodePage();
  SetDefaultCodePage(1252);
  ZibarPlatform_Reset();
  ZibarInput_Reset();
  UpcallFakes::Clear();
  // From here relative paths lead into the test's own directory, where the settings file is
  // written before the application is constructed.
  cwd_ = std::make_unique<ScopedCwd>(dir_.path());
  dir_.write("ravok2.cfg", "WIDTH " + std::to_string(kWidth) + "\nHEIGHT " + std::to_string(kHeight) + "\n" + config_);
  ZibarGdi_SetFontDirectory(FontDirectory().c_str());
  CPythonLoading::SetSleepFunction(NoSleep);
  RegisterGraphicResourceKinds();
  RegisterModelResourceKinds();
  RegisterEffectResourceKinds();
  RegisterWorldResourceKinds();
  RegisterActorResourceKinds();

  app_ = std::make_unique<CPythonApplication>();
  ASSERT_TRUE(app_->Create(nullptr, "nerim-text-input", kWidth, kHeight, 1));
  // The loading thread is joined before the window gets its size and the script runs, so neither
  // overlaps with it.
  CPythonLoading::Instance().JoinThreadLoading();
  Message(WM_SIZE, 0, MAKELPARAM(kWidth, kHeight));
  UI::CWindowManager& manager = UI::CWindowManager::Instance();
  manager.SetScreenSize(kWidth, kHeight);
  manager.SetResolution(kWidth, kHeight);

  Run(kEditLine);
  // The script gave its line the focus, so the active window should be that line; any other window
  // type gives null and stops the set-up.
  line_ = dynamic_cast<UI::CTextLine*>(manager.GetActivateWindow());
  ASSERT_NE(line_, nullptr);
  ASSERT_EQ(std::to_string(GetWindowHandle(line_)), Eval("edit.h")) << "the edit line has the focus";
}

void TextInputTest::TearDown() {
  // The script's window is destroyed through wndMgr, so this runs before the application goes.
  Run("ime.DisableCaptureInput()\nwndMgr.Destroy(edit.h)\ndel edit\nedit_calls[:] = []\n");
  // The pointer is null when SetUp stopped before creating the application.
  if (app_) {
    app_->Clear();
    app_->Destroy();
    app_.reset();
  }
  CPythonLoading::SetSleepFunction(nullptr);
  ZibarGdi_SetFontDirectory(nullptr);
  // The working directory is put back before dir_ is destroyed along with the fixture.
  cwd_.reset();
  ZibarPlatform_Reset();
  SetDefaultCodePage(codePage_);
}

void TextInputTest::Play(std::vector<UiDriver::Step> steps) {
  ZibarPlatform_SetHeldMessageTimeout(60000);
  std::vector<UiDriver::Step> script = {
      UiDriver::Window(reinterpret_cast<void*>(0x7e47), kWidth, kHeight),
      UiDriver::Focus(true),
  };
  for (UiDriver::Step& step : steps) script.push_back(std::move(step));
  script.push_back(UiDriver::Key(kEndOfSteps, true));

  UiDriver driver;
  driver.Start(std::move(script));
  bool ended = false;
  for (int frame = 0; frame < kMaxFrames && !ended; ++frame) {
    ZibarPlatform_PumpEvents(kFrameWaitMs);
    while (!ended && app_->IsMessage()) {
      uint32_t message = 0;
      uint64_t wParam = 0;
      int64_t lParam = 0;
      // The message is only peeked at, so an ordinary one stays queued for MessageProcess. The end
      // key is removed here instead and never reaches the application or the script.
      ended = ZibarPlatform_PeekMessage(&message, &wParam, &lParam, false) && message == WM_KEYDOWN &&
              wParam == kEndOfSteps;
      if (ended)
        ZibarPlatform_PeekMessage(&message, &wParam, &lParam, true);
      else
        app_->MessageProcess();
    }
    // Keyboard state and interface are updated after the queue is drained, so each frame works on
    // the input that arrived in it.
    app_->UpdateKeyboard();
    app_->OnUIUpdate();
  }
  driver.Join();
  EXPECT_TRUE(ended) << "the steps were not all handled";
}

LRESULT TextInputTest::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  return app_->WindowProcedure(app_->GetWindowHandle(), message, wParam, lParam);
}

std::vector<std::string> TextInputTest::TakeCalls() {
  std::vector<std::string> out;
  PyObject* calls = ScriptWorld::Get().Main("edit_calls");
  if (!calls || !PyList_Check(calls)) return out;
  for (Py_ssize_t i = 0; i < PyList_Size(calls); ++i) out.push_back(PyString_AsString(PyList_GetItem(calls, i)));
  PyList_SetSlice(calls, 0, PyList_Size(calls), nullptr);
  return out;
}

// Looks only at draws made after the mark, so earlier frames don't count.
float TextInputTest::CursorBarLeft() {
  const size_t mark = fake_.DrawMark();
  app_->OnUIRender();
  float left = -1.0f;
  for (size_t i = mark; i < fake_.draws().size(); ++i) {
    const d3d9fake::Draw& d = fake_.draws()[i];
    // The bar is a single quad: exactly four vertices of the SPDTVertex layout. Other draws are
    // skipped by their stride or size.
    if (d.stride != sizeof(SPDTVertex) || d.vertices.size() != 4 * sizeof(SPDTVertex)) continue;
    float x0 = 1e30f, x1 = -1e30f;
    for (size_t at = 0; at < d.vertices.size(); at += sizeof(SPDTVertex)) {
      SPDTVertex v;
      std::memcpy(&v, d.vertices.data() + at, sizeof v);
      x0 = std::fmin(x0, v.position.x);
      x1 = std::fmax(x1, v.position.x);
    }
    // A quad from x 47 to 49 is 2 wide and gives 47. If several quads match, the one drawn last
    // wins.
    if (x1 - x0 == 2.0f) left = x0;
  }
  return left;
}

void TextInputTest::Run(const std::string& code) {
  ASSERT_TRUE(ScriptWorld::Get().Run(code)) << code;
}

std::string TextInputTest::Eval(const std::string& expression) {
  return ScriptWorld::Get().Eval(expression);
}

}  // namespace nerim::test::chat
