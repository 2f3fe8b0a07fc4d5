#pragma once

// The start-up script: the native modules registered in their fixed order, the built-in constants
// the scripts read, and "system.py" run from the archives. Game thread only.

class CPythonLauncher;

// One native module's registration.
typedef void (*TScriptModuleInit)();
struct SScriptModule {
  const char* name;
  TScriptModuleInit init;
};

// The modules this client registers, in the order start-up registers them; null-terminated.
const SScriptModule* RunMainScript_Modules();

// True when "system.py" ran (its "app.Loop" returns only when the game ends).
bool RunMainScript(CPythonLauncher& host, const char* commandLine);
