/*
 * Builds the drawing environment in separate steps, so a benchmark calls just those it needs and
 * the members keep what each step made. EnterDirectory has to come before InstallFonts, which
 * writes into the directory it makes. A step that can fail stores its reason through Fail and
 * returns false, and error() then gives that reason.
 */
#include "BenchGraphics.h"

#include <Python.h>

#include <filesystem>

#include "GraphicResourceKinds.h"
#include "Util.h"
#include "ZibarPlatformIOS.h"
#if NERIM_NULL_GL
#include "NullGl.h"
#endif

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace nerim::bench {
namespace {
constexpr const char* kFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
}

// Destroy runs while device_ still exists, since members are destroyed after this body. The font
// directory is cleared only when InstallFonts set it.
BenchGraphics::~BenchGraphics() {
  if (resources_) resources_->Destroy();
  if (fonts_) ZibarGdi_SetFontDirectory(nullptr);
}

bool BenchGraphics::CheckDriver() {
#if NERIM_NULL_GL
  // Fail keeps just the pointer, so the text has to live in a member.
  loaded_ = nerim::nullgl::SystemGlLibrary();
  if (!loaded_.empty()) return Fail(loaded_.c_str());
#endif
  return true;
}

void BenchGraphics::EnterDirectory() {
  dir_ = std::make_unique<test::TempDir>();
  cwd_ = std::make_unique<test::ScopedCwd>(dir_->path());
}

bool BenchGraphics::InstallFonts() {
  std::error_code error;
  std::filesystem::create_directories(dir_->file("fonts"), error);
  // This overwrites error, but a directory that could not be made fails the copy too.
  std::filesystem::copy_file(kFontFile, dir_->file("fonts/arial.ttf"), error);
  if (error) return Fail("no Liberation Sans (fonts-liberation2)");
  ZibarGdi_SetFontDirectory(dir_->file("fonts").c_str());
  fonts_ = true;
  SetDefaultCodePage(1252);
  return true;
}

bool BenchGraphics::CreateDevice(int width, int height, const char* window_class) {
  window_ = host::NativeWindow_CreateHeadless(width, height);
  if (!window_) return Fail("no window");
  NerimIOS_PostWindow(window_, width, height);
  ZibarPlatform_PumpEvents(5000);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = window_class;
  RegisterClassA(&wc);
  hwnd_ = CreateWindowExA(0, wc.lpszClassName, "bench", 0, 0, 0, width, height, nullptr, nullptr, nullptr,
                          nullptr);
  if (device_.Create(hwnd_, width, height, true, 32, 60) != CGraphicDevice::CREATE_OK)
    return Fail("no device");
  return true;
}

CVornPackManager& BenchGraphics::CreatePacks() {
  packs_ = std::make_unique<CVornPackManager>();
  return *packs_;
}

CPythonResource& BenchGraphics::CreateResources() {
  RegisterGraphicResourceKinds();
  resources_ = std::make_unique<CPythonResource>();
  return *resources_;
}

bool BenchGraphics::StartInterpreter(const char* name) {
  graphic_ = std::make_unique<CPythonGraphic>();
  // Python reads both flags as it initialises, so they are set before the launcher is made.
  Py_NoSiteFlag = 1;
  Py_IgnoreEnvironmentFlag = 1;
  host_ = std::make_unique<CPythonLauncher>();  // it starts the interpreter
  if (!host_->Create(name)) return Fail("no interpreter");
  return true;
}

}  // namespace nerim::bench
