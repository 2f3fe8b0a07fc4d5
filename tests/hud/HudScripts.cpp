// The HUD room's data and interpreter: the fonts, the archive of the HUD artwork (the country flags,
// the phone marker and the rank icons), the modules miniMap and textTail, and the logged windows.
#include "HudScripts.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "PythonMain.h"
#include "PythonMiniMapModule.h"
#include "PythonTextTailModule.h"
#include "ScriptWorld.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/HudArtwork.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::test::hud {

namespace {

// A method called on a window is not an attribute of its class, so the lookup falls to
// __getattr__, which returns a closure that logs the call and gives None: Foo(1, 'a') on a
// GameWindow is logged as game.Foo(1, 'a'). The prefix is found on the class and so is not logged;
// names with a leading double underscore raise AttributeError, so Python's own probing sees them
// as absent.
constexpr const char* kWindowClasses = R"(
window_calls = []

class LoggedWindow(object):
    prefix = 'window'
    def __getattr__(self, method):
        if method.startswith('__'):
            raise AttributeError(method)
        def call(*args):
            window_calls.append('%s.%s(%s)' % (self.prefix, method, ', '.join(repr(a) for a in args)))
        return call

class GameWindow(LoggedWindow):
    prefix = 'game'

class AtlasWindow(LoggedWindow):
    prefix = 'atlas'
)";

void Prepare(TempDir& data, CVornPackManager& packs) {
  std::filesystem::create_directories(data.file("fonts"));
  // With an error code the copy reports a missing font as a failed assertion instead of throwing.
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
  // The module and its dictionary are borrowed references; only the result of the run is owned and
  // released.
  PyObject* main = PyImport_AddModule("__main__");
  ASSERT_NE(main, nullptr);
  PyObject* dict = PyModule_GetDict(main);
  PyObject* result = PyRun_String(kWindowClasses, Py_file_input, dict, dict);
  if (!result) PyErr_Print();
  ASSERT_NE(result, nullptr);
  Py_DECREF(result);
  initMiniMap();
  initTextTail();
}

// The initialiser registers both callbacks during static initialisation; nothing reads the value.
[[maybe_unused]] const bool kHudRoomInstalled = ScriptWorld::Install({.prepare = Prepare, .modules = Modules});

PyObject* NewObject(const char* className) {
  PyObject* cls = PyMain(className);
  return cls ? PyObject_CallFunction(cls, const_cast<char*>("()")) : nullptr;
}

}  // namespace

PyObject* NewGameWindow() {
  return NewObject("GameWindow");
}

PyObject* NewAtlasWindow() {
  return NewObject("AtlasWindow");
}

std::vector<std::string> TakeWindowCalls() {
  std::vector<std::string> out;
  PyObject* calls = PyMain("window_calls");
  // A missing log gives the same empty vector as a log without calls.
  if (!calls || !PyList_Check(calls)) return out;
  for (Py_ssize_t i = 0; i < PyList_Size(calls); ++i)
    out.push_back(PyString_AsString(PyList_GetItem(calls, i)));
  // A null replacement deletes the slice, emptying the list in place, so the scripts go on
  // appending to the same object.
  PyList_SetSlice(calls, 0, PyList_Size(calls), nullptr);
  return out;
}

}  // namespace nerim::test::hud
