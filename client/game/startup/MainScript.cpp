/*
 * Prepares the script environment and runs the start-up script in it. A fixed table lists the
 * native modules; RunMainScript calls each init function in table order, adds the constants to
 * Python's built-in module and then runs "system.py". The host passed in must already have been
 * created, since the init functions and the constants need a running interpreter. The same table
 * is available to other code through RunMainScript_Modules.
 */
#include "MainScript.h"

#include <Python.h>

#include <string>

#include "NerimTrace.h"
#include "PythonAcceModule.h"
#include "PythonApplicationModule.h"
#include "PythonBackgroundModule.h"
#include "PythonChampionsLeagueModule.h"
#include "PythonCharacterManagerModule.h"
#include "PythonCharacterModule.h"
#include "PythonChatModule.h"
#include "PythonCubeRenewalModule.h"
#include "PythonDbgModule.h"
#include "PythonEffectModule.h"
#include "PythonEventManagerModule.h"
#include "PythonEventModule.h"
#include "PythonExchangeModule.h"
#include "PythonFlyModule.h"
#include "PythonGraphicImageModule.h"
#include "PythonGraphicModule.h"
#include "PythonGraphicTextModule.h"
#include "PythonGuildModule.h"
#include "PythonIMEModule.h"
#include "PythonItemModule.h"
#include "PythonLauncher.h"
#include "PythonLoadingModule.h"
#include "PythonMessengerModule.h"
#include "PythonMiniMapModule.h"
#include "PythonNetworkStreamModule.h"
#include "PythonNonPlayerModule.h"
#include "PythonOskeltShopModule.h"
#include "PythonPackModule.h"
#include "PythonPlayerModule.h"
#include "PythonProfilerModule.h"
#include "PythonQuestModule.h"
#include "PythonRenderTargetModule.h"
#include "PythonSafeBoxModule.h"
#include "PythonServerStateCheckerModule.h"
#include "PythonShopModule.h"
#include "PythonSkillModule.h"
#include "PythonSoundModule.h"
#include "PythonSwitchbotModule.h"
#include "PythonSystemModule.h"
#include "PythonTextTailModule.h"
#include "PythonWikiModule.h"
#include "PythonWindowManagerModule.h"
#include "StartupSwitches.h"
#include "ZibarMobileModules.h"

namespace {

// The native modules in their fixed registration order. The mobile additions to app, player,
// systemSetting and wndMgr come right after systemSetting.
const SScriptModule kModules[] = {
    {"pack", initpack},
    {"dbg", initdbg},
    {"ime", initime},
    {"grp", initgrp},
    {"grpImage", initgrpImage},
    {"grpText", initgrpText},
    {"wndMgr", initwndMgr},
    {"app", initapp},
    {"systemSetting", initsystemSetting},
    {"mobile", ZibarMobile_InitPythonModules},
    {"chr", initchr},
    {"chrmgr", initchrmgr},
    {"player", initPlayer},
    {"item", initItem},
    {"nonplayer", initNonPlayer},
    {"exchange", initTrade},
    {"haskshop", inithaskshop},
    {"chat", initChat},
    {"textTail", initTextTail},
    {"net", initnet},
    {"miniMap", initMiniMap},
    {"profiler", initProfiler},
    {"event", initEvent},
    {"effect", initeffect},
    {"fly", initfly},
    {"snd", initsnd},
    {"eventMgr", initeventmgr},
    {"shop", initshop},
    {"skill", initskill},
    {"quest", initquest},
    {"background", initBackground},
    {"wiki", initWiki},
    {"messenger", initMessenger},
    {"acce", initAcce},
    {"cube_renewal", intCubeRenewal},
    {"safebox", initsafebox},
    {"guild", initguild},
    {"ServerStateChecker", initServerStateChecker},
    {"championsleague", initchampionsleague},
    {"renderTarget", initRenderTarget},
    {"loading", initLoading},
    {"switchbot", initSwitchbot},
    {nullptr, nullptr},
};

// PyInt_FromLong returns a new reference and PyObject_SetAttrString takes its own, so the local
// one is dropped here. Py_XDECREF accepts null, which covers a failed allocation; the constant is
// then simply not set.
void AddBuiltinInteger(PyObject* builtins, const char* name, long value) {
  PyObject* number = PyInt_FromLong(value);
  if (number) PyObject_SetAttrString(builtins, name, number);
  Py_XDECREF(number);
}

// Names set on "__builtin__" resolve in any Python module without an import, which is how the
// scripts see these constants.
void AddBuiltins(const char* commandLine) {
  PyObject* builtins = PyImport_ImportModule("__builtin__");
  if (!builtins) {
    // A failed import leaves a Python exception pending. It is cleared so that it does not surface
    // in a later, unrelated call; the script then runs without the constants.
    PyErr_Clear();
    return;
  }
  AddBuiltinInteger(builtins, "__DEBUG__", 0);
  AddBuiltinInteger(builtins, "__USE_CYTHON__", 0);
  AddBuiltinInteger(builtins, "__USE_EXTRA_CYTHON__", 0);
  // The constant holds the rewritten command line, not the raw one: "-ncs a b" reaches the scripts
  // as "-cs a b".
  const std::string line = BuildCommandLineConstant(commandLine);
  PyObject* text = PyString_FromStringAndSize(line.data(), static_cast<Py_ssize_t>(line.size()));
  if (text) PyObject_SetAttrString(builtins, "__COMMAND_LINE__", text);
  Py_XDECREF(text);
  Py_DECREF(builtins);
}

}  // namespace

// The array is static and ends with an entry whose two fields are null, so a caller walks it until
// it meets null and must not free it.
const SScriptModule* RunMainScript_Modules() {
  return kModules;
}

bool RunMainScript(CPythonLauncher& host, const char* commandLine) {
  // The walk stops at the first null init, so a null function in the middle of the table would
  // silently drop the modules after it. The name field is not used here. Modules and constants
  // both come before RunFile, because the script may use them from its first line.
  for (const SScriptModule* module = kModules; module->init; ++module) module->init();
  AddBuiltins(commandLine);
  if (!host.RunFile("system.py")) {
    // The false returned after this trace makes Main return 0 instead of 1.
    TraceError("RunMain Error");
    return false;
  }
  return true;
}
