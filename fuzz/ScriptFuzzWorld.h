// The start shared by the targets that call script modules (grp_fuzz, wndmgr_fuzz): a data
// directory with DejaVu Sans as the current directory, and the fonts the inputs name kept loaded.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PythonResource.h"
#include "ScriptCallInput.h"
#include "Util.h"
#include "ZibarPlatformIOS.h"
#include "windows.h"

namespace nerim::fuzz {

// Makes <temp>/<name> with "fonts/dejavusans.ttf", enters it and makes it the data directory.
inline std::filesystem::path EnterScriptFuzzDirectory(const char* name) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(dir / "fonts");
  std::error_code error;
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             dir / "fonts" / "dejavusans.ttf",
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) std::abort();  // fonts-dejavu-core is missing
  if (chdir(dir.c_str()) != 0) std::abort();
  NerimIOS_SetDataPath(dir.c_str());
  ZibarGdi_SetFontDirectory((dir / "fonts").c_str());
  SetDefaultCodePage(1252);
  return dir;
}

// The fonts of kScriptFontNames stay loaded for the run.
inline void HoldScriptFonts(CPythonResource& resources) {
  for (const char* name : kScriptFontNames) {
    if (!*name) continue;
    CResource* font = resources.GetResourceManager().GetResourcePointer((std::string(name) + ".fnt").c_str());
    if (!font) std::abort();
    font->AddReference();
  }
}

}  // namespace nerim::fuzz
