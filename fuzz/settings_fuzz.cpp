// The client settings' readers over arbitrary files. The first byte chooses the file: even, the
// settings file "ravok2.cfg"; odd, a character's option file. Whatever is read, what is saved
// reads back to the same settings: a second save writes the same bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "NerimHost.h"
#include "PythonSystem.h"

namespace {

std::string g_dir;
CPythonSystem* g_system = nullptr;
CPythonSystem::SConfig g_defaults;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);
}

std::string ReadFile(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) abort();
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return out;
}

void RemoveDirectory() {
  delete g_system;
  std::error_code ec;
  std::filesystem::remove_all(g_dir, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Each input writes and renames files: in memory when the system has a memory file system.
  char inMemory[] = "/dev/shm/nerim-settings-fuzz-XXXXXX";
  char onDisk[] = "/tmp/nerim-settings-fuzz-XXXXXX";
  const char* dir = mkdtemp(inMemory);
  if (!dir) dir = mkdtemp(onDisk);
  if (!dir || chdir(dir) != 0) abort();
  g_dir = dir;
  nerim::host::SetSystemLogSink([](bool, const char*, const char*) {});
  g_system = new CPythonSystem;
  g_defaults = g_system->GetConfig();
  atexit(RemoveDirectory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool characterFile = data[0] & 1;
  ++data;
  --size;
  CPythonSystem& system = *g_system;
  system.SetConfig(g_defaults);

  if (characterFile) {
    CPythonSystem::CreateCharConfigPath();
    WriteFile("UserData/config/Fuzz", data, size);
    system.LoadCharConfig("Fuzz");
    const bool attacked = system.IsShowOtherCharAttacked();
    const bool shining = system.IsShowOtherCharShining();
    system.SaveCharConfig("Fuzz");
    system.SetShowOtherCharAttacked(!attacked);
    system.SetShowOtherCharShining(!shining);
    system.LoadCharConfig("Fuzz");
    if (system.IsShowOtherCharAttacked() != attacked || system.IsShowOtherCharShining() != shining) abort();
    return 0;
  }

  WriteFile("ravok2.cfg", data, size);
  if (!system.LoadConfig() || !system.SaveConfig()) abort();
  const std::string first = ReadFile("ravok2.cfg");
  system.SetConfig(g_defaults);
  if (!system.LoadConfig() || !system.SaveConfig()) abort();
  if (ReadFile("ravok2.cfg") != first) abort();
  return 0;
}
