// The HUD room's data and interpreter: the fonts, the archive of the HUD artwork (the country flags,
// the phone marker and the rank icons), and the module textTail.
#include <gtest/gtest.h>

#include <filesystem>

#include "PythonTextTailModule.h"
#include "ScriptWorld.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/HudArtwork.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::test::hud {

namespace hud_scripts {

void Prepare(TempDir& data, CVornPackManager& packs) {
  std::filesystem::create_directories(data.file("fonts"));
  std::error_code error;
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", data.file("fonts/dejavusans.ttf"),
                             std::filesystem::copy_options::overwrite_existing, error);
  ASSERT_FALSE(error) << "fonts-dejavu-core";

  PlovArchiveWriter archive;
  for (const ArtFile& file : CountryFlagArt()) archive.Add(file.first, file.second);
  for (const ArtFile& file : NameTagArt()) archive.Add(file.first, file.second);
  std::filesystem::create_directories(data.file("pack"));
  ASSERT_TRUE(archive.WriteTo(data.file("pack/hud.ipk")));
  ASSERT_TRUE(packs.RegisterPack(data.file("pack/hud.ipk").c_str(), ""));
}

void Modules() {
  initTextTail();
}

const bool kInstalled = ScriptWorld::Install({.prepare = Prepare, .modules = Modules});

}  // namespace hud_scripts

}  // namespace nerim::test::hud
