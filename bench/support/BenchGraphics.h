// The start the drawing benchmarks share: a headless window posted to the game thread with a Win32
// window for its handle, the device made through CGraphicDevice::Create, and as a benchmark needs
// them a data directory with Liberation Sans as "arial", the pack manager with the graphics
// resource kinds, and the interpreter. Compiled into each benchmark, so NERIM_NULL_GL follows it.
#pragma once

#include <memory>
#include <string>

#include "GraphicDevice.h"
#include "NerimHost.h"
#include "PythonGraphic.h"
#include "PythonLauncher.h"
#include "PythonResource.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "windows.h"

namespace nerim::bench {

#if NERIM_NULL_GL
inline constexpr const char* kDriverLabel = "null GL";
#else
inline constexpr const char* kDriverLabel = "Mesa";
#endif

class BenchGraphics {
 public:
  // The resources go before the device, in the shutdown order; the benchmark's own objects
  // (declared after this one) go before both.
  ~BenchGraphics();

  // On the null GL driver, refuses a run that loaded a system GL library.
  bool CheckDriver();
  // A temporary data directory as the current directory.
  void EnterDirectory();
  // "fonts/arial.ttf" in the data directory (Liberation Sans) and code page 1252.
  bool InstallFonts();
  bool CreateDevice(int width, int height, const char* window_class);
  CVornPackManager& CreatePacks();
  // The resource kinds registered and the resource manager made.
  CPythonResource& CreateResources();
  // The script graphics object and the interpreter, started with no site and no environment.
  bool StartInterpreter(const char* name);

  bool Fail(const char* why) {
    error_ = why;
    return false;
  }
  const char* error() const { return error_; }
  // The data directory; EnterDirectory makes it.
  test::TempDir& dir() { return *dir_; }
  CPythonResource& resources() { return *resources_; }
  CPythonGraphic& graphic() { return *graphic_; }

 private:
  std::unique_ptr<test::TempDir> dir_;
  std::unique_ptr<test::ScopedCwd> cwd_;
  host::NativeWindow* window_ = nullptr;
  HWND hwnd_ = nullptr;
  CGraphicDevice device_;
  std::unique_ptr<CVornPackManager> packs_;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<CPythonGraphic> graphic_;
  std::unique_ptr<CPythonLauncher> host_;
  bool fonts_ = false;
  std::string loaded_;
  const char* error_ = nullptr;
};

}  // namespace nerim::bench
