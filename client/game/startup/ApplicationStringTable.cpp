/*
 * Finds the application's texts and keeps each result in one global table, so callers get a
 * reference instead of a copy. The keyed lookup tries its sources in turn and stops at the first
 * text that is not empty. Both lookups end in Keep, which files the text under its id.
 */
#include "ApplicationStringTable.h"

#include <strings.h>

#include <cstring>

#include "LocaleService.h"

ApplicationStringTable gs_kAppStrTable;

namespace {

constexpr DWORD kTextSize = 512;  // 511 characters and the terminator

std::string StringResource(DWORD id) {
  char text[kTextSize] = {};
  LoadStringA(gs_kAppStrTable.m_hInstance, id, text, static_cast<int>(kTextSize - 1));
  return text;
}

std::string ReadKey(const std::string& file, const char* section, const char* key) {
  char text[kTextSize] = {};
  GetPrivateProfileStringA(section, key, nullptr, text, kTextSize - 1, file.c_str());
  return text;
}

// Overwrites the entry in place, so a reference handed out earlier for the same id shows the new
// text. References for other ids stay valid, because std::map does not move its nodes.
const std::string& Keep(DWORD id, std::string text) {
  std::string& kept = gs_kAppStrTable.m_kMap_dwID_stName[id];
  kept = std::move(text);
  return kept;
}

}  // namespace

void ApplicationStringTable_Initialize(HINSTANCE instance) {
  gs_kAppStrTable.m_hInstance = instance;
}

const std::string& ApplicationStringTable_GetString(DWORD id, const char* keyName) {
  const char* name = keyName ? keyName : "";
  char directory[256] = {};
  const DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
  // 0 means failure and 256 or more means the path did not fit; both leave the directory part
  // empty.
  std::string file = length > 0 && length < sizeof directory ? directory : "";
  if (file.empty() || file.back() != '\\') file += '\\';
  file += "ravok2client.dat";

  const char* section = LocaleService_GetLocalePath();
  // The prefix matches in any letter case: "locale/en" reads section "en".
  if (strncasecmp(section, "locale/", 7) == 0) section += 7;

  std::string text = ReadKey(file, section, name);
  if (text.empty()) text = StringResource(id);
  if (text.empty()) text = ReadKey(file, "en", name);
  if (text.empty()) text = name;
  return Keep(id, std::move(text));
}

const std::string& ApplicationStringTable_GetString(DWORD id) {
  return Keep(id, StringResource(id));
}
