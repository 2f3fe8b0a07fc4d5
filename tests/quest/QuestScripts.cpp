/*
 * Supplies the quest tests' shared script world with its files and its Python side. Prepare copies
 * a font and writes one archive, holding both tables and a cinematic text, which it registers with
 * the pack manager. Modules then puts the recording class into __main__ and brings in the event
 * and quest modules. A static initializer hands both functions to ScriptWorld::Install.
 */
#include "QuestScripts.h"

#include <Python.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PythonEventModule.h"
#include "PythonQuestModule.h"
#include "ScriptWorld.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/GameTableWriters.h"
#include "writers/PlovArchiveWriter.h"
#include "writers/QuestScriptWriters.h"

namespace nerim::test::quest {
namespace {

// Every object of Recorder logs each method called on it as "name.Method(args)" in calls.
constexpr const char* kRecorderClasses = R"(
calls = []

class Recorder(object):
    def __init__(self, name):
        self._name = name
    def __getattr__(self, method):
        if method.startswith('__'):
            raise AttributeError(method)
        def call(*args):
            calls.append('%s.%s(%s)' % (self._name, method, ', '.join(repr(a) for a in args)))
        return call

def take_calls():
    global calls
    taken, calls = calls, []
    return taken
)";

void Prepare(TempDir& data, CVornPackManager& packs) {
  std::filesystem::create_directories(data.file("fonts"));
  // The error_code overload reports a missing font without throwing, so the assertion below can
  // name the package to install.
  std::error_code error;
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             data.file("fonts/dejavusans.ttf"),
                             std::filesystem::copy_options::overwrite_existing, error);
  ASSERT_FALSE(error) << "fonts-dejavu-core";

  ItemTableRecord sword;
  sword.vnum = kSwordVnum;
  sword.name = sword.localeName = "Kilic";
  sword.type = 1;
  MobTableRecord wolf;
  wolf.vnum = kWolfVnum;
  wolf.name = wolf.localeName = "Kurt";
  PlovArchiveWriter archive;
  archive.Add(kItemTable, WriteItemTable({sword}, TableKeys_GetItemProtoKey()));
  archive.Add(kMobTable, WriteMobTable({MakeMobImage(wolf)}, TableKeys_GetMobProtoKey()));
  AddCinematics(archive,
                {{kCinemaFile, QuestText({"Scene", QuestCommand("SET_KEYBOARD_MOUSE_LOCK", {{"value", "1"}}),
                                          QuestCommand("CLOSE_CINEMA")})}});
  std::filesystem::create_directories(data.file("pack"));
  ASSERT_TRUE(archive.WriteTo(data.file("pack/quest.ipk")));
  ASSERT_TRUE(packs.RegisterPack(data.file("pack/quest.ipk").c_str(), ""));
}

void Modules() {
  // The module and its dictionary are borrowed references; only the results of PyRun_String are
  // owned and released here.
  PyObject* main = PyImport_AddModule("__main__");
  ASSERT_NE(main, nullptr);
  PyObject* dict = PyModule_GetDict(main);
  PyObject* result = PyRun_String(kRecorderClasses, Py_file_input, dict, dict);
  // The traceback has to be printed before the assertion, which leaves the function at once.
  if (!result) PyErr_Print();
  ASSERT_NE(result, nullptr);
  Py_DECREF(result);
  // Both init functions come before the import statement, which finds the modules by name.
  initEvent();
  initquest();
  result = PyRun_String("import event, quest\n", Py_file_input, dict, dict);
  if (!result) PyErr_Print();
  ASSERT_NE(result, nullptr);
  Py_DECREF(result);
}

// The initializer runs before main; nothing reads the flag, only its side effect counts.
[[maybe_unused]] const bool kQuestRoomInstalled =
    ScriptWorld::Install({.prepare = Prepare, .modules = Modules});

}  // namespace
}  // namespace nerim::test::quest
