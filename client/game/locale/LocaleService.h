#pragma once

// Which locale the client runs in: its name, its data directory ("locale/" and the name) and the
// code page of its texts, read at start-up from "locale.cfg" and "loca.cfg" in the working
// directory; and the two game tables that differ between locales. Game thread only.

#include <windows.h>

#include <cstddef>

constexpr size_t kLocaleTextSize = 256;

extern char MULTI_LOCALE_NAME[kLocaleTextSize];  // "tolv"
extern char MULTI_LOCALE_PATH[kLocaleTextSize];  // "locale/tolv"
extern int MULTI_LOCALE_CODE;                    // 949
extern int MULTI_LOCALE_REPORT_PORT;             // 10000; read from "locale.cfg", used by nothing
extern const char* LSS_EUROPE;                   // the service name
extern const char* LSS_TOLV;                     // the name the locale tables compare with

extern const unsigned int SELMARA_GUILDEXP_LIST[21];
extern const unsigned int INTERNATIONAL_GUILDEXP_LIST[21];
extern const unsigned int SELMARA_SKILL_POWERS[50];
extern const unsigned int INTERNATIONAL_SKILL_POWERS[50];

// "locale.cfg": "<report port> <code page> <name>" on its first line. "loca.cfg": "<code page>
// <name>". Either sets the name, the path "locale/<name>" and the numbers; a missing or empty file
// changes nothing. A line without all of its fields, or a name too long for the path, is logged and
// changes nothing.
void LocaleService_LoadConfig(const char* fileName);
void LocaleService_LoadLocaConfig();
// Name and path as given (the path without the "locale/" prefix); refused, with a log line, when
// either does not fit its 256-byte buffer.
void LocaleService_ForceSetLocale(const char* name, const char* localePath);

const char* LocaleService_GetName();
const char* LocaleService_GetLocaleName();
const char* LocaleService_GetLocalePath();
unsigned int LocaleService_GetCodePage();
bool LocaleService_IsSELMARA();
void LocaleService_SetSELMARA(bool enable);

// Guild experience of a level 0..20 (0 outside the table), skill power of a level 0..49 (0 above).
unsigned int LocaleService_GetLastExp(int level);
unsigned int LocaleService_GetSkillPower(unsigned int level);

bool LocaleService_IsLeadByte(char byte);
int LocaleService_StringCompareCI(const char* left, const char* right, size_t length);
// Nothing to load on this platform: false.
bool LocaleService_LoadGlobal(HINSTANCE instance);
