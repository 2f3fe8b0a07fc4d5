/*
 * Runs the client from the platform's entry call to the teardown. WinMain loads the locale
 * settings, carries out the command-line switches and calls Main unless one of them ends the
 * program. Main prepares logging, packs, script library check and resource kinds, then builds the
 * application and the script host and hands control to the start-up script. When the script
 * returns, the objects are taken down in a fixed order. The steps depend on each other, so their
 * order matters.
 */
#include "Main.h"

#include <Python.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ActorResourceKinds.h"
#include "ApplicationStringTable.h"
#include "EffectResourceKinds.h"
#include "GraphicResourceKinds.h"
#include "LocaleService.h"
#include "MainScript.h"
#include "ModelResourceKinds.h"
#include "NerimPlatformStubs.h"
#include "NerimTrace.h"
#include "PackInitialize.h"
#include "PyLibCheck.h"
#include "PythonApplication.h"
#include "PythonExceptionSender.h"
#include "PythonLauncher.h"
#include "StartupSwitches.h"
#include "Util.h"
#include "Utils.h"
#include "VornPackManager.h"
#include "WorldResourceKinds.h"
#include "lzo.h"

bool __IS_TEST_SERVER_MODE__ = false;

namespace {

constexpr int kPerforceRevision = 40999;
constexpr UINT kIconError = 16;

// The compressor and the pack manager live from the first start-up to the end of the process.
void CreateProcessSingletons() {
  // Function-local statics are built on the first call alone, so a second run of Main in the same
  // process reuses both objects.
  static CLZO s_lzo;
  static CVornPackManager s_packManager;
}

bool FileExists(const char* name) {
  return _access(name, 0) == 0;
}

void WriteVersionFile() {
  char program[260] = {};
  GetModuleFileNameA(nullptr, program, sizeof program);
  const std::string path = std::string(program) + ".version";
  if (FILE* file = std::fopen(path.c_str(), "wt")) {
    std::fprintf(file, "r%d\n", kPerforceRevision);
    std::fclose(file);
  }
}

void WriteLocaleFile() {
  if (FILE* file = std::fopen("locale.txt", "wt")) {
    std::fprintf(file, "service[%s] code_page[%d]", LocaleService_GetName(),
                 static_cast<int>(LocaleService_GetCodePage()));
    std::fclose(file);
  }
}

// Carries out the switches in their order; false when the program ends here.
bool RunStartupSwitches(int argc, char** argv) {
  // A quitting switch does not stop the walk: "--locale --perforce-revision" writes both files,
  // and only then does the final test end the program. INVALID_ARGUMENTS returns at once, but the
  // switches before it have already been carried out.
  const std::vector<SStartupSwitch> switches = ParseStartupSwitches(argc, argv);
  for (const SStartupSwitch& s : switches) {
    switch (s.kind) {
      case SStartupSwitch::PERFORCE_REVISION:
        WriteVersionFile();
        break;
      case SStartupSwitch::LOCALE:
        WriteLocaleFile();
        break;
      case SStartupSwitch::TIMESTAMP:
        LogBoxf("%s", StartupBanner(__IS_TEST_SERVER_MODE__).c_str());
        break;
      case SStartupSwitch::FORCE_SET_LOCALE:
        LocaleService_ForceSetLocale(s.name.c_str(), s.path.c_str());
        break;
      case SStartupSwitch::INVALID_ARGUMENTS:
        MessageBoxA(nullptr, "Invalid arguments", ApplicationStringTable_GetString(1, "APP_NAME").c_str(),
                    kIconError);
        return false;
    }
  }
  return !StartupSwitchesQuit(switches);
}

}  // namespace

extern "C" int WinMain(HINSTANCE__* instance, HINSTANCE__*, char* commandLine, int) {
  ApplicationStringTable_Initialize(instance);

  // The locale is loaded before the switches run, because "--locale" writes its name and code page
  // and the error box looks its title up by locale.
  LocaleService_LoadConfig("locale.cfg");
  SetDefaultCodePage(LocaleService_GetCodePage());
  LocaleService_LoadLocaConfig();

  char empty[1] = {0};
  char* line = commandLine ? commandLine : empty;
  int argc = 0;
  char** argv = CommandLineToArgv(line, &argc);
  // A null argv counts as no arguments, so the parser never reads through it and the game starts
  // normally.
  const bool run = RunStartupSwitches(argv ? argc : 0, argv);
  if (run) {
    WebBrowser_Startup();
    Main(instance, line);
    WebBrowser_Cleanup();
  }
  if (argv) GlobalFree(argv);
  return 0;
}

void GrannyError(granny_log_message_type, granny_log_message_origin, const char*, int32_t, const char*,
                 void*) {}

int Main(HINSTANCE instance, char* commandLine) {
  // random() is seeded from the time and the process handle value, and rand() from the first draw
  // of random(), so both sequences change with the start time.
  srandom(static_cast<unsigned>(std::time(nullptr) +
                                static_cast<long>(reinterpret_cast<intptr_t>(GetCurrentProcess()))));
  std::srand(static_cast<unsigned>(random()));

  SetLogLevel(1);
  if (FileExists("perf_game_update.txt")) DeleteFileA("perf_game_update.txt");
  // Leaves before the timer period, the log file and the singletons are set up, so there is
  // nothing to undo here.
  if (FileExists("newpatch.exe")) return 0;

  timeBeginPeriod(1);
  const granny_log_callback grannyCallback = {GrannyError, nullptr};
  GrannySetLogCallback(&grannyCallback);
  OpenLogFile(false);
  // Has to come before PackInitialize, which reaches the pack manager through its Instance().
  CreateProcessSingletons();

  if (!PackInitialize("pack")) {
    LogBox("Falha ao carregar os packs. Confira o syserr.txt e atualize o cliente.");
    return 0;
  }
  // The code page was already set from "locale.cfg" in WinMain; it is set again here because
  // loading the global locale may change it.
  if (LocaleService_LoadGlobal(instance)) SetDefaultCodePage(LocaleService_GetCodePage());
  // True means a listed library file does not match, so start-up ends before any script host
  // exists.
  if (checkPyLibDir("./lib")) return 0;

  // The resource factory table is filled when the application's resource owner is made.
  RegisterGraphicResourceKinds();
  RegisterModelResourceKinds();
  RegisterEffectResourceKinds();
  RegisterWorldResourceKinds();
  RegisterActorResourceKinds();
  CPythonApplication* app = new CPythonApplication;
  app->Initialize(instance);

  CPythonLauncher* host = new CPythonLauncher;
  CPythonExceptionSender* sender = new CPythonExceptionSender;
  SetExceptionSender(sender);

  int result = 0;
  if (host->Create("vorn.python")) result = RunMainScript(*host, commandLine) ? 1 : 0;

  // The application is cleared while the script host still exists, but destroyed only after the
  // host is deleted. Keep this order when adding a step.
  app->Clear();
  timeEndPeriod(1);
  host->Clear();
  // Unhooked before the delete, so the installed pointer never refers to a freed sender.
  SetExceptionSender(nullptr);
  delete sender;
  delete host;
  app->Destroy();
  delete app;
  return result;
}
