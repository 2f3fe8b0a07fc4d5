// The messenger module called from the interpreter with arbitrary argument tuples, between the
// changes the game connection makes (the language of seeds/messenger_calls.h): names of any bytes,
// handlers of every kind (the tuple tag: one that records, one without methods, one that raises, one
// that empties the lists or replays the members from its calls, one that replaces itself), set and
// dropped by the script. The argument readers meet missing arguments, wrong types, unicode and huge
// numbers. Each input starts with a new messenger and ends with its lists checked.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "PythonLauncher.h"
#include "PythonMessenger.h"
#include "PythonMessengerModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "ScriptFuzzWorld.h"
#include "seeds/messenger_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace messenger_module_fuzz {

namespace calls = nerim::fuzz::messenger;

constexpr const char* kHandlers = R"(
import messenger
heard = []
class Recording(object):
    def OnLogin(self, group, name):
        heard.append((group, name, messenger.IsFriendByName(name)))
    def OnLogout(self, group, name):
        heard.append((group, name))
    def OnRemoveList(self, group, name):
        heard.append((group, name))
    def OnRemoveAllList(self, group):
        heard.append(group)
class Empty(object):
    pass
class Raising(Recording):
    def OnLogout(self, group, name):
        raise ValueError(name)
class Destroying(Recording):
    def OnLogin(self, group, name):
        messenger.Destroy()
class Replaying(Recording):
    depth = 0
    def OnLogout(self, group, name):
        if Replaying.depth < 2:
            Replaying.depth += 1
            messenger.RefreshGuildMember()
            Replaying.depth -= 1
class Leaving(Recording):
    def OnLogin(self, group, name):
        messenger.SetMessengerHandler(None)
        heard.append(name)
kinds = (Recording, Empty, Raising, Destroying, Replaying, Leaving)
)";

struct Fixture {
  CPythonLauncher* host = nullptr;
  PyObject* kinds = nullptr;
  PyObject* heard = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // the module rows of kMessengerCalls, in order
};

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    nerim::fuzz::EnterScriptFuzzDirectory("nerim-messenger-module-fuzz");
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("messenger-module-fuzz")) std::abort();
    initMessenger();
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = main ? PyModule_GetDict(main) : nullptr;
    PyObject* result = dict ? PyRun_String(kHandlers, Py_file_input, dict, dict) : nullptr;
    if (!result) std::abort();
    Py_DECREF(result);
    fixture.kinds = PyDict_GetItemString(dict, "kinds");
    fixture.heard = PyDict_GetItemString(dict, "heard");
    if (!fixture.kinds || !fixture.heard) std::abort();
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kMessengerDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(
        std::span<const char* const>(calls::kMessengerCalls, calls::kFirstChange));
    return true;
  }();
  (void)made;
  return fixture;
}

// The tuple tag: a new handler, of the next kind in turn (the script keeps no reference to it).
PyObject* NextHandler() {
  static Py_ssize_t turn = 0;
  PyObject* kind = PyTuple_GetItem(Get().kinds, turn++ % PyTuple_Size(Get().kinds));
  return PyObject_CallFunction(kind, const_cast<char*>("()"));
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", NextHandler, calls::kMessengerDestroyers};

// A change of the game connection with the name its first argument's bytes give ("" otherwise).
void Change(CPythonMessenger& messenger, size_t row, PyObject* args) {
  PyObject* first = PyTuple_Size(args) > 0 ? PyTuple_GetItem(args, 0) : nullptr;
  const std::string name =
      first && PyString_Check(first) ? std::string(PyString_AsString(first)) : std::string();
  const char* c = name.c_str();
  switch (row - calls::kFirstChange) {
    case 0:
      messenger.OnFriendLogin(c);
      break;
    case 1:
      messenger.OnFriendLogout(c);
      break;
    case 2:
      messenger.RemoveFriend(c);
      break;
    case 3:
      messenger.AppendGuildMember(c);
      break;
    case 4:
      messenger.LoginGuildMember(c);
      break;
    case 5:
      messenger.LogoutGuildMember(c);
      break;
    case 6:
      messenger.RemoveGuildMember(c);
      break;
    default:
      messenger.RemoveAllGuildMember();
      break;
  }
}

}  // namespace messenger_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace messenger_module_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  auto messenger = std::make_unique<CPythonMessenger>();

  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kMessengerCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kMessengerCalls[index], kStyle);
    if (index >= calls::kFirstChange) {
      Change(*messenger, index, args);
      Py_DECREF(args);
      PyErr_Clear();
      continue;
    }
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
  }

  // The lists hold only what was named: no name is longer than a script string could make.
  for (const std::string& name : messenger->GetFriends())
    if (name.size() > 255) std::abort();
  for (const auto& [name, state] : messenger->GetGuildMembers())
    if (state > 1) std::abort();
  messenger.reset();
  PyList_SetSlice(fixture.heard, 0, PyList_Size(fixture.heard), nullptr);
  return 0;
}
