// Arbitrary camera files through the reader of app.LoadCameraSetting: three numbers a line or a
// refusal, never a fault.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "NerimHost.h"
#include "PythonApplication.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"

namespace {

std::string g_dir;
CVornPackManager* g_packs = nullptr;

void RemoveDirectory() {
  delete g_packs;
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char inMemory[] = "/dev/shm/nerim-camera-fuzz-XXXXXX";
  char onDisk[] = "/tmp/nerim-camera-fuzz-XXXXXX";
  const char* dir = mkdtemp(inMemory);
  if (!dir) dir = mkdtemp(onDisk);
  if (!dir || chdir(dir) != 0) abort();
  g_dir = dir;
  nerim::host::SetSystemLogSink([](bool, const char*, const char*) {});
  g_packs = new CVornPackManager;
  atexit(RemoveDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen("camera.txt", "wb");
  if (!file) abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
  std::fclose(file);

  IAbstractApplication::SCameraSetting setting;
  ReadCameraSettingFile("camera.txt", &setting);
  CTextFileLoader::DestroySystem();
  return 0;
}
