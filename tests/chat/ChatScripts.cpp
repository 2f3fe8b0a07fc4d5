// The chat room's data and interpreter: the fonts, the archive of flags, empire pictures, the item
// table and the session's insult list, the insult lists of the override folder, and the modules chat,
// wndMgr, ime and messenger with a recording game window.
#include "ChatScripts.h"

#include "ChatWorld.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "PythonChatModule.h"
#include "PythonIMEModule.h"
#include "PythonMessengerModule.h"
#include "PythonMain.h"
#include "PythonWindowManagerModule.h"
#include "ScriptWorld.h"
#include "TableKeys.h"
#include "TempDir.h"
#include "VornPackManager.h"
#include "writers/ChatWriters.h"
#include "writers/GameTableWriters.h"
#include "writers/HudArtwork.h"
#include "writers/PlovArchiveWriter.h"

namespace nerim::test::chat {

namespace {

// Sets up what the chat tests run on: one hook fills a temporary folder with a font, an archive
// and loose insult lists, the other defines this script class and loads the modules. Both are
// handed to ScriptWorld during static initialisation, and the remaining functions give tests the
// same word lists and the recorded calls. Python asks __getattr__ only for attributes it does not
// find, so a method defined in a subclass replaces the recording one. Names starting with two
// underscores raise AttributeError, which keeps Python's own lookups out of the log.
constexpr const char* kGameWindowClass = R"(
window_calls = []

class GameWindow(object):
    def __getattr__(self, method):
        if method.startswith('__'):
            raise AttributeError(method)
        def call(*args):
            window_calls.append('game.%s(%s)' % (method, ', '.join(repr(a) for a in args)))
        return call
)";

std::vector<uint8_t> ListBytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The archive has to be on disk before it is registered. A failed assertion leaves the function at
// once, so the steps after it do not run.
void Prepare(TempDir& data, CVornPackManager& packs) {
  std::filesystem::create_directories(data.file("fonts"));
  // With an error code, a missing font becomes a test failure naming the Debian package to install
  // instead of an exception.
  std::error_code error;
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", data.file("fonts/dejavusans.ttf"),
                             std::filesystem::copy_options::overwrite_existing, error);
  ASSERT_FALSE(error) << "fonts-dejavu-core";

  // Hyperlinks write item numbers in hexadecimal, so this sword is item a there and the ring, 20,
  // is item 14.
  ItemTableRecord sword;
  sword.vnum = 10;
  sword.name = "Kilic";
  sword.localeName = "Kilic";
  sword.type = 1;
  ItemTableRecord ring;
  ring.vnum = 20;
  ring.name = "Yuzuk";
  ring.localeName = "Yuzuk";
  const std::vector<uint8_t> items = WriteItemTable({sword, ring}, TableKeys_GetItemProtoKey());

  PlovArchiveWriter archive;
  for (const ArtFile& file : CountryFlagArt()) archive.Add(file.first, file.second);
  for (const ArtFile& file : ChatEmpireArt()) archive.Add(file.first, file.second);
  archive.Add(kItemTable, items);
  archive.Add(kSessionInsultList, ListBytes(InsultListText(SessionInsultWords())));
  std::filesystem::create_directories(data.file("pack"));
  ASSERT_TRUE(archive.WriteTo(data.file("pack/chat.ipk")));
  ASSERT_TRUE(packs.RegisterPack(data.file("pack/chat.ipk").c_str(), ""));

  for (const OverrideInsultList& list : OverrideInsultLists()) data.write(std::string("mobile/") + list.path, list.bytes);
}

void Modules() {
  PyObject* main = PyImport_AddModule("__main__");
  ASSERT_NE(main, nullptr);
  PyObject* dict = PyModule_GetDict(main);
  // One dictionary serves as globals and locals, so window_calls becomes a global that the
  // recording function can find when it is called later.
  PyObject* result = PyRun_String(kGameWindowClass, Py_file_input, dict, dict);
  // Printed before the assertion, which would return with the Python error still pending and its
  // traceback unseen.
  if (!result) PyErr_Print();
  ASSERT_NE(result, nullptr);
  Py_DECREF(result);
  initwndMgr();
  initChat();
  initime();
  initMessenger();
}

// Only the call to Install matters; nothing reads the constant.
[[maybe_unused]] const bool kChatRoomInstalled = ScriptWorld::Install({.prepare = Prepare, .modules = Modules});

}  // namespace

std::vector<std::string> SessionInsultWords() {
  return {"bad", kEucKrWordA};
}

const std::vector<OverrideInsultList>& OverrideInsultLists() {
  static const std::vector<OverrideInsultList> lists = {
      {"locale/lf/insult.txt", InsultListText({"one", "two", "three"}, "\n")},
      {"locale/cr/insult.txt", InsultListText({"one", "two", "three"}, "\r")},
      {"locale/crlf/insult.txt", InsultListText({"one", "two", "three"}, "\r\n", false)},
      // A blank-tailed word, an empty line between two CRLF breaks, and an EUC-KR word.
      {"locale/blank/insult.txt", InsultListText({"one ", "", "two", kEucKrWordB}, "\r\n")},
      {"locale/other/insult.txt", InsultListText({"other"}, "\r\n")},
  };
  return lists;
}

PyObject* NewGameWindow() {
  PyObject* cls = PyMain("GameWindow");
  // The caller owns the new object. The cast is there because Python 2.7 declares the format as a
  // plain char pointer.
  return cls ? PyObject_CallFunction(cls, const_cast<char*>("()")) : nullptr;
}

std::vector<std::string> TakeWindowCalls() {
  std::vector<std::string> out;
  PyObject* calls = PyMain("window_calls");
  if (!calls || !PyList_Check(calls)) return out;
  for (Py_ssize_t i = 0; i < PyList_Size(calls); ++i) out.push_back(PyString_AsString(PyList_GetItem(calls, i)));
  // Assigning a null slice empties the list in place, so the next take returns only calls logged
  // after this one.
  PyList_SetSlice(calls, 0, PyList_Size(calls), nullptr);
  return out;
}

}  // namespace nerim::test::chat
