// The start shared by the actor layer's fuzz targets: a scratch directory as the data directory, the
// pack manager looking for loose files, the resource owner with the actor layer's kinds, and the
// effect, flying and race managers without a device. The text reader's cache re-reads its files on
// every call and owns its readers until exit.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ActorResourceKinds.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "FlyingManager.h"
#include "FuzzScratch.h"
#include "GraphicResourceKinds.h"
#include "ModelResourceKinds.h"
#include "PythonResource.h"
#include "RaceManager.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"

namespace nerim::fuzz {

struct ActorFuzzWorld {
  CVornPackManager packs;
  CPythonResource* resources = nullptr;
  CEffectManager effects;
  CFlyingManager flying;
  CRaceManager races;

  explicit ActorFuzzWorld(const char* name) {
    if (chdir(ScratchDirectory(name).c_str()) != 0) std::abort();
    packs.SetSearchMode(false);
    std::atexit(CTextFileLoader::DestroySystem);
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterActorResourceKinds();
    resources = new CPythonResource;  // images and models are created, never read
  }
};

// Writes a file (and its folders) below the data directory.
inline bool WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
  return true;
}

inline bool WriteFuzzFile(const std::string& path, const std::string& text) {
  return WriteFuzzFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace nerim::fuzz
