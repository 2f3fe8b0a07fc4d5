// The application's Create on the recording Direct3D 9 fake: where a windowed main window is
// placed, and what each result of the graphics device's creation becomes (success, or the trace
// and the RuntimeError key a script catches from app.Create). The failures run in a child process
// each, with an interpreter of its own, as the start-up script would meet them.
#include <Python.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "ApplicationFixture.h"
#include "ChildProcess.h"
#include "PythonApplicationModule.h"
#include "PythonLauncher.h"

namespace {

using nerim::test::TempDir;
namespace app = nerim::test::app;
namespace fake = nerim::test::d3d9fake;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1050;

class DeviceCreationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZibarPlatform_Reset();
    ZibarInput_Reset();
    cwd_ = std::make_unique<nerim::test::ScopedCwd>(dir_.path());
    app::g_now = 1000000;
    ELTimer_SetTimeSource(app::Now);
    CPythonApplication::SetSleepFunction(app::FakeSleep);
    CPythonLoading::SetSleepFunction(app::FakeLoaderSleep);
    packs_ = std::make_unique<CVornPackManager>();
    RegisterGraphicResourceKinds();
    NerimIOS_PostWindow(reinterpret_cast<void*>(0x1), kScreenWidth, kScreenHeight);
    ZibarPlatform_PumpEvents(0);
  }

  void TearDown() override {
    if (app_) {
      app_->Clear();
      app_->Destroy();
      app_.reset();
    }
    packs_.reset();
    CPythonApplication::SetSleepFunction(nullptr);
    CPythonLoading::SetSleepFunction(nullptr);
    ELTimer_SetTimeSource(nullptr);
    cwd_.reset();
    ZibarPlatform_Reset();
  }

  // The settings file, then the application object (its settings are read as it is built).
  void MakeApplication(const std::string& settings) {
    dir_.write("ravok2.cfg", settings);
    app_ = std::make_unique<CPythonApplication>();
  }

  // Declared first: the factory comes from the fake while it lives.
  fake::Fake fake_;
  TempDir dir_;
  std::unique_ptr<nerim::test::ScopedCwd> cwd_;
  std::unique_ptr<CVornPackManager> packs_;
  std::unique_ptr<CPythonApplication> app_;
};

// A windowed client area of the settings' size at the top left; 10 pixels above the screen's top
// for a height of 1000 or more; in the lower right corner, 73 pixels above the bottom edge, when
// a window of the same title is already open. Full screen covers the screen from (0, 0) with the
// size Create was given.
TEST_F(DeviceCreationTest, TheMainWindowIsPlacedAsTheSettingsAndOtherWindowsSay) {
  struct Case {
    const char* name;
    const char* settings;
    bool otherWindow;
    RECT expected;
  };
  const Case kCases[] = {
      {"windowed", "WINDOWED 1\nWIDTH 800\nHEIGHT 600\n", false, {0, 0, 800, 600}},
      {"windowed, 999 high", "WINDOWED 1\nWIDTH 800\nHEIGHT 999\n", false, {0, 0, 800, 999}},
      {"windowed, 1000 high", "WINDOWED 1\nWIDTH 1280\nHEIGHT 1000\n", false, {0, -10, 1280, 990}},
      {"windowed beside another client",
       "WINDOWED 1\nWIDTH 800\nHEIGHT 600\n",
       true,
       {kScreenWidth - 800, kScreenHeight - 600 - 73, kScreenWidth, kScreenHeight - 73}},
      {"full screen", "WIDTH 1024\nHEIGHT 768\n", false, {0, 0, 640, 480}},
  };
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "NerimOtherClient";
  RegisterClassA(&wc);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HWND other = nullptr;
    if (c.otherWindow)
      other = CreateWindowExA(0, "NerimOtherClient", "nerim-test", 0, 0, 0, 100, 100, nullptr, nullptr,
                              nullptr, nullptr);
    MakeApplication(c.settings);
    ASSERT_TRUE(app_->Create(nullptr, "nerim-test", 640, 480, 1));
    RECT window{};
    ::GetWindowRect(app_->GetWindowHandle(), &window);
    EXPECT_EQ(window.left, c.expected.left);
    EXPECT_EQ(window.top, c.expected.top);
    EXPECT_EQ(window.right, c.expected.right);
    EXPECT_EQ(window.bottom, c.expected.bottom);
    app_->Clear();
    app_->Destroy();
    app_.reset();
    if (other) DestroyWindow(other);
  }
}

// What a script sees of each result of the device's creation: app.Create returns, or raises a
// RuntimeError whose text is the key, after the trace line. A failed creation leaves no device,
// and the window's later resize finds none.
TEST_F(DeviceCreationTest, EachDeviceResultBecomesSuccessOrItsScriptError) {
  struct Case {
    const char* name;
    std::function<void(fake::Fake&)> arrange;
    const char* answer;  // what the script wrote
    const char* trace;   // nullptr: none
  };
  const Case kCases[] = {
      {"created", [](fake::Fake&) {}, "ok", nullptr},
      {"created on the second attempt (32)", [](fake::Fake& f) { f.Fail("CreateDeviceEx", E_FAIL); }, "ok",
       nullptr},
      {"created with software vertex processing (257)",
       [](fake::Fake& f) { f.factoryCaps().DevCaps &= ~DWORD(D3DDEVCAPS_HWTRANSFORMANDLIGHT); }, "ok",
       nullptr},
      {"no factory (2)", [](fake::Fake& f) { f.Fail("Direct3DCreate9Ex", E_OUTOFMEMORY); },
       "RuntimeError: CREATE_NO_DIRECTX", "CreateDevice: DirectX 8.1 or greater required to run game"},
      {"the device's caps (8)",
       [](fake::Fake& f) { f.Fail("GetDeviceCaps", D3DERR_INVALIDCALL, fake::Times::Once, 1); },
       "RuntimeError: GetDevCaps2 failed", "CreateDevice: GetDevCaps2 failed"},
      {"both attempts (16)", [](fake::Fake& f) { f.Fail("CreateDeviceEx", E_FAIL, fake::Times::Always); },
       "RuntimeError: CREATE_DEVICE", "CreateDevice: GraphicDevice create failed"},
      {"3dfx on a 32-bit desktop (1024)",
       [](fake::Fake& f) {
         std::snprintf(f.identifier().Driver, sizeof f.identifier().Driver, "3Dfx Voodoo");
       },
       "RuntimeError: CREATE_FORMAT", "CreateDevice: Change the screen format"},
      {"the default index buffers (0)",
       [](fake::Fake& f) { f.Fail("CreateIndexBuffer", E_OUTOFMEMORY, fake::Times::Once, 2); },
       "RuntimeError: UNKNOWN_ERROR", "CreateDevice: Unknown Error!"},
  };
  const std::string script =
      "import app\n"
      "try:\n"
      "    app.Create('nerim-test', 640, 480, 1)\n"
      "    answer = 'ok'\n"
      "except RuntimeError, e:\n"
      "    answer = 'RuntimeError: ' + str(e)\n"
      "open('answer.txt', 'w').write(answer)\n";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    fake_.ClearFailures();
    fake_.factoryCaps().DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    std::snprintf(fake_.identifier().Driver, sizeof fake_.identifier().Driver, "fake_d3d9");
    c.arrange(fake_);
    dir_.write("answer.txt", "");
    dir_.write("ravok2.cfg", "WINDOWED 1\nWIDTH 640\nHEIGHT 480\n");
    const nerim::test::ChildResult r = nerim::test::RunInChild([&] {
      const int log = open(dir_.file("stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (log < 0 || dup2(log, 2) < 0) return 10;
      app_ = std::make_unique<CPythonApplication>();
      Py_NoSiteFlag = 1;
      Py_IgnoreEnvironmentFlag = 1;
      CPythonLauncher host;
      if (!host.Create("device-test")) return 11;
      initapp();
      if (!host.RunMemoryTextFile("create.py", script.size(), script.data())) return 12;
      const bool made = CGraphicBase::ms_lpd3dDevice != nullptr;
      // The window procedure's resize, as WM_SIZE brings it after a failed creation too.
      app_->WindowProcedure(app_->GetWindowHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 200));
      std::fflush(stderr);
      return made ? 0 : 1;
    });
    ASSERT_TRUE(r.exited) << "the child did not finish";
    const bool succeeded = std::string(c.answer) == "ok";
    EXPECT_EQ(r.exitCode, succeeded ? 0 : 1) << "0: a device exists, 1: none";
    EXPECT_EQ(dir_.read("answer.txt"), c.answer);
    const std::string log = dir_.read("stderr.txt");
    if (c.trace) {
      EXPECT_THAT(log, HasSubstr(c.trace));
    } else {
      EXPECT_THAT(log, Not(HasSubstr("CreateDevice:")));
    }
  }
}

}  // namespace
