// A data directory of the test's own with the resource owner, the graphics and effect resource
// kinds registered (images are created without being read), and the text reader's cache on as the
// client runs it. The pack manager is the process's one where the room's script world made it,
// else one of the test's own; either way it looks for loose files first while the test runs (its
// data is never packed, and drive-qualified script names are read as loose files).
#pragma once

#include <memory>
#include <string>

#include "EffectResourceKinds.h"
#include "GraphicResourceKinds.h"
#include "PythonResource.h"
#include "TempDir.h"
#include "TextFileLoader.h"
#include "VornPackManager.h"

namespace nerim::test {

class EffectWorld {
 public:
  EffectWorld() {
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    if (!CVornPackManager::ms_singleton) packs_ = std::make_unique<CVornPackManager>();
    packFirst_ = CVornPackManager::Instance().GetSearchMode() == 1;
    CVornPackManager::Instance().SetSearchMode(false);
    RegisterGraphicResourceKinds();
    RegisterEffectResourceKinds();
    CTextFileLoader::SetCacheMode();
    resources_ = std::make_unique<CPythonResource>();
  }
  ~EffectWorld() {
    resources_->Destroy();
    resources_.reset();
    CTextFileLoader::DestroySystem();
    CVornPackManager::Instance().SetSearchMode(packFirst_);
    packs_.reset();
    cwd_.reset();
  }

  const TempDir& dir() const { return dir_; }
  CResourceManager& resources() { return resources_->GetResourceManager(); }

 private:
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CVornPackManager> packs_;
  bool packFirst_ = false;
  std::unique_ptr<CPythonResource> resources_;
};

// The last "Original effect reader rejected ..." line of a log, without the prefix; empty for none.
inline std::string LastRejection(const std::string& log) {
  const std::string prefix = "Original effect reader rejected ";
  const size_t at = log.rfind(prefix);
  if (at == std::string::npos) return "";
  const size_t end = log.find('\n', at);
  return log.substr(at + prefix.size(),
                    end == std::string::npos ? std::string::npos : end - at - prefix.size());
}

}  // namespace nerim::test
