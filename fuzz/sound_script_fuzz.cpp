// Arbitrary bytes as a sound script read through the text reader's cache (re-read on every call,
// as with the cache mode off), then converted to frames.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzScratch.h"
#include "SoundScript.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"

namespace {

bool SetUp() {
  if (chdir(nerim::fuzz::ScratchDirectory("sound-script-fuzz").c_str()) != 0) std::abort();
  static CVornPackManager manager;
  // The text reader's cache re-reads its one file on every call and owns the reader until the
  // application's shutdown frees it, as this does at exit.
  std::atexit(CTextFileLoader::DestroySystem);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  if (size > (1u << 16)) return 0;
  FILE* file = std::fopen("script.mss", "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  std::vector<NSound::SSoundData> sounds;
  NSound::LoadSoundInformationPiece("script.mss", sounds, size % 2 ? "sound/" : nullptr);
  std::vector<NSound::SSoundInstance> instances;
  NSound::DataToInstance(sounds, &instances);
  if (!sounds.empty() && instances.size() != sounds.size()) __builtin_trap();
  return 0;
}
