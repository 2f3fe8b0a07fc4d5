// A data directory of the test's own, entered, with the pack manager looking for loose files first,
// the text reader's cache on as the client runs it, the resource owner with the graphics, model, effect
// and actor kinds (images and models are created, read only when referenced), and the real effect,
// flying and race managers without a device. Game names ("d:/tolv work/...") are written as the loose
// files the pack manager finds under them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ActorResourceKinds.h"
#include "EffectManager.h"
#include "EffectResourceKinds.h"
#include "FlyingManager.h"
#include "GraphicResourceKinds.h"
#include "ModelResourceKinds.h"
#include "PythonResource.h"
#include "RaceManager.h"
#include "TempDir.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"
#include "writers/RaceFileWriters.h"

namespace nerim::test {

class ActorWorld {
 public:
  ActorWorld() {
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    if (!CVornPackManager::ms_singleton) packs_ = std::make_unique<CVornPackManager>();
    packFirst_ = CVornPackManager::Instance().GetSearchMode() == 1;
    CVornPackManager::Instance().SetSearchMode(false);
    RegisterGraphicResourceKinds();
    RegisterModelResourceKinds();
    RegisterEffectResourceKinds();
    RegisterActorResourceKinds();
    CTextFileLoader::SetCacheMode();
    resources_ = std::make_unique<CPythonResource>();
    effects_ = std::make_unique<CEffectManager>();
    flying_ = std::make_unique<CFlyingManager>();
    races_ = std::make_unique<CRaceManager>();
  }
  ~ActorWorld() {
    // The application's order: the races, the projectiles and the effects, then the pools and the
    // resources.
    EmptyManagers();
    resources_->Destroy();
    races_.reset();
    flying_.reset();
    effects_.reset();
    resources_.reset();
    CTextFileLoader::DestroySystem();
    CVornPackManager::Instance().SetSearchMode(packFirst_);
    packs_.reset();
    cwd_.reset();
  }

  // Empties the race, flying and effect managers, as the application does before the resources go (the
  // data loader's end tears them down).
  void EmptyManagers() {
    races_->Destroy();
    flying_->Destroy();
    effects_->Destroy();
  }

  // Writes a file under the name the game reads it by.
  void Write(const std::string& gameName, const std::string& bytes) const {
    dir_.write(LooseDataName(gameName), bytes);
  }
  // Every file of the player race tree but those skip names.
  void WritePlayerRaceTree(const std::function<bool(const std::string&)>& skip = {}) const {
    for (const auto& [name, bytes] : GetPlayerRaceTree().files)
      if (!skip || !skip(name)) Write(name, bytes);
  }

  const TempDir& dir() const { return dir_; }
  CResourceManager& resources() { return resources_->GetResourceManager(); }
  CEffectManager& effects() { return *effects_; }
  CFlyingManager& flying() { return *flying_; }
  CRaceManager& races() { return *races_; }

 private:
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CVornPackManager> packs_;
  bool packFirst_ = false;
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<CEffectManager> effects_;
  std::unique_ptr<CFlyingManager> flying_;
  std::unique_ptr<CRaceManager> races_;
};

}  // namespace nerim::test
