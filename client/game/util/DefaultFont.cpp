#include "DefaultFont.h"

#include <cstring>
#include <string>

#include "ResourceManager.h"

namespace {

// The Korean face the interface was drawn with ("Gulimche", code page 949), size 12.
const std::string kDefaultFace = "\xB1\xBC\xB8\xB2\xC3\xBC";

std::string gs_strDefaultFontName = kDefaultFace + ":12.fnt";
std::string gs_strDefaultItalicFontName = kDefaultFace + ":12i.fnt";
CResource* gs_pkDefaultFont = nullptr;
CResource* gs_pkDefaultItalicFont = nullptr;
bool gs_isReloadDefaultFont = false;

// Takes a reference to the named resource and drops the one held before.
void Retake(CResource** held, const std::string& name) {
  CResource* taken = CResourceManager::Instance().GetResourcePointer(name.c_str());
  if (taken) taken->AddReference();
  if (*held) (*held)->Release();
  *held = taken;
}

}  // namespace

void DefaultFont_Startup() {
  gs_pkDefaultFont = nullptr;
}

void DefaultFont_Cleanup() {
  // Both go: the resource manager deletes every resource right after, and a pointer kept past it
  // would be released again by the next start.
  for (CResource** held : {&gs_pkDefaultFont, &gs_pkDefaultItalicFont}) {
    if (*held) (*held)->Release();
    *held = nullptr;
  }
}

void DefaultFont_SetName(const char* name) {
  const std::string face = name ? name : "";
  gs_strDefaultFontName = face + ".fnt";
  gs_strDefaultItalicFontName = face + (face.find(':') != std::string::npos ? "i" : "") + ".fnt";
  gs_isReloadDefaultFont = true;
}

CResource* DefaultFont_GetResource() {
  if (!gs_pkDefaultFont || gs_isReloadDefaultFont) {
    gs_isReloadDefaultFont = false;
    Retake(&gs_pkDefaultFont, gs_strDefaultFontName);
    Retake(&gs_pkDefaultItalicFont, gs_strDefaultItalicFontName);
  }
  return gs_pkDefaultFont;
}
