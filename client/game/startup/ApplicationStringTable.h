#pragma once

// The application's texts: looked up by key in "ravok2client.dat" (an INI file in the working
// directory with one section per locale and a section "en"), then in the program's string
// resources (none on this platform). Every returned text lives in the table until the same id
// is asked for again. Game thread only.

#include <windows.h>

#include <map>
#include <string>

struct ApplicationStringTable {
  HINSTANCE m_hInstance = nullptr;
  std::map<DWORD, std::string> m_kMap_dwID_stName;
};

extern ApplicationStringTable gs_kAppStrTable;

void ApplicationStringTable_Initialize(HINSTANCE instance);
// The locale's section first, then the string resource, then the section "en", else the key name
// itself.
const std::string& ApplicationStringTable_GetString(DWORD id, const char* keyName);
// The string resource alone.
const std::string& ApplicationStringTable_GetString(DWORD id);
