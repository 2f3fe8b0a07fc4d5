// The skill room's common ground: a data directory of the test's own (the process's pack manager
// reads its loose files), the resource owner with the picture kinds (icons are named, never loaded:
// there is no device), a registry, and the recording player whose points the formulas read.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "GraphicImage.h"
#include "GraphicResourceKinds.h"
#include "LocaleService.h"
#include "NetDoubles.h"
#include "PythonResource.h"
#include "PythonSkill.h"
#include "TempDir.h"
#include "Util.h"
#include "VornPackManager.h"
#include "writers/RaceFileWriters.h"
#include "writers/SkillFileWriters.h"

namespace nerim::test::skill {

using SSkillData = CPythonSkill::SSkillData;

inline constexpr const char* kSkillDescFile = "locale/tr/SkillDesc.txt";
inline constexpr const char* kSkillTableFile = "locale/common/SkillTable.txt";

// Sets the locale's and the process's code pages for one scope.
class ScopedCodePages {
 public:
  ScopedCodePages(int localeCodePage, UINT defaultCodePage)
      : locale_(MULTI_LOCALE_CODE), default_(GetDefaultCodePage()) {
    MULTI_LOCALE_CODE = localeCodePage;
    SetDefaultCodePage(defaultCodePage);
  }
  ~ScopedCodePages() {
    MULTI_LOCALE_CODE = locale_;
    SetDefaultCodePage(default_);
  }

 private:
  int locale_;
  UINT default_;
};

class SkillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<TempDir>();
    cwd_ = std::make_unique<ScopedCwd>(dir_->path());
    if (!CVornPackManager::ms_singleton) packs_ = std::make_unique<CVornPackManager>();
    RegisterGraphicResourceKinds();
    resources_ = std::make_unique<CPythonResource>();
    player_ = std::make_unique<net::RecordingPlayer>();
    skills_ = std::make_unique<CPythonSkill>();
  }
  void TearDown() override {
    skills_.reset();
    player_.reset();
    resources_->Destroy();
    resources_.reset();
    packs_.reset();
    cwd_.reset();
    dir_.reset();
  }

  // A file under its game name ("d:/tolv work/..." below the data directory).
  void Write(const std::string& name, const std::string& bytes) { dir_->write(LooseDataName(name), bytes); }

  // What fn wrote to the log.
  static std::string Log(const std::function<void()>& fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
  }

  // The description file of the lines read into the registry; its result.
  bool LoadDesc(const std::vector<SkillDescLine>& lines, std::string* log = nullptr) {
    Write(kSkillDescFile, SkillDescText(lines));
    bool loaded = false;
    const std::string text = Log([&] { loaded = skills_->RegisterSkillDesc(kSkillDescFile); });
    if (log) *log = text;
    return loaded;
  }
  bool LoadTable(const std::vector<SkillTableLine>& lines, std::string* log = nullptr) {
    Write(kSkillTableFile, SkillTableText(lines));
    bool loaded = false;
    const std::string text = Log([&] { loaded = skills_->RegisterSkillTable(kSkillTableFile); });
    if (log) *log = text;
    return loaded;
  }

  SSkillData* Record(DWORD vnum) {
    SSkillData* data = nullptr;
    return skills_->GetSkillData(vnum, &data) ? data : nullptr;
  }

  // The folded name of a picture resource, "" for none; and a game name folded the same way.
  static std::string ImageName(const CGraphicImage* image) { return image ? image->GetFileName() : ""; }
  static std::string Folded(const std::string& name) { return CResourceManager::NormalizePath(name.c_str()); }

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  std::unique_ptr<CVornPackManager> packs_;  // none when the process has one
  std::unique_ptr<CPythonResource> resources_;
  std::unique_ptr<net::RecordingPlayer> player_;
  std::unique_ptr<CPythonSkill> skills_;
};

}  // namespace nerim::test::skill
