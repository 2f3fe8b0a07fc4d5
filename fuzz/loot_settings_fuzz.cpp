// The net module's loot settings dictionary, built from arbitrary bytes: categories present,
// absent or of the wrong type, keys of every kind (numbers huge and negative, floats, NaN, texts,
// None, lists and tuples of any length and content, and script objects whose conversion to a number
// drops a category, empties the settings, or empties, replaces or clears a category while it is
// read). Whatever the dictionary, the reader fills the 92-byte block or refuses, and leaves no
// script error pending.
#include <Python.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "PythonLauncher.h"
#include "PythonNetworkStreamModule.h"
#include "ScriptCallInput.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

using nerim::fuzz::ScriptCallInput;

constexpr const char* kCategories[] = {"weapon",    "armor",      "head",   "common", "costume",
                                       "ds",        "unique",     "refine", "potion", "fish_mining",
                                       "mount_pet", "skill_book", "etc",    "event"};
constexpr const char* kKeys[] = {
    "onoff", "refine_min", "refine_max", "wearing_level_min", "wearing_level_max", "select_data"};

// A value whose __int__ changes the settings being read (Meddler.settings) before it answers 1.
constexpr const char* kMeddler = R"(
class Meddler(object):
    settings = None
    def __init__(self, action, name):
        self.action = action
        self.name = name
    def __int__(self):
        settings = Meddler.settings
        category = settings.get(self.name)
        if self.action == 0:
            settings.pop(self.name, None)
        elif self.action == 1:
            settings.clear()
        elif isinstance(category, dict):
            data = category.get('select_data')
            if self.action == 2 and isinstance(data, list):
                del data[:]
            elif self.action == 3:
                category['select_data'] = [0]
            else:
                category.clear()
        return 1
)";

PyObject* g_meddler = nullptr;

// A new reference to one value of the language; nesting only one list deep.
PyObject* Value(ScriptCallInput& in, bool allowList) {
  switch (in.Byte() % 9) {
    case 0:
      return PyInt_FromLong(in.Byte());
    case 1:
      return PyLong_FromLongLong(in.Raw<int64_t>());
    case 2: {
      const double value = in.Raw<double>();
      return PyFloat_FromDouble(value);
    }
    case 3: {
      const std::string text = in.Text();
      return PyString_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    }
    case 4:
      Py_INCREF(Py_None);
      return Py_None;
    case 5:
      return PyBool_FromLong(in.Byte() & 1);
    case 8: {
      const int action = in.Byte() % 5;
      const char* name = kCategories[in.Byte() % std::size(kCategories)];
      return PyObject_CallFunction(g_meddler, const_cast<char*>("is"), action, name);
    }
    default: {
      if (!allowList) return PyInt_FromLong(1);
      const int count = in.Byte() % 12;
      PyObject* list = (in.Byte() & 1) ? PyList_New(count) : PyTuple_New(count);
      if (!list) return nullptr;
      for (int i = 0; i < count; ++i) {
        PyObject* item = Value(in, false);
        if (!item) {
          Py_DECREF(list);
          return nullptr;
        }
        if (PyList_Check(list)) {
          PyList_SET_ITEM(list, i, item);
        } else {
          PyTuple_SET_ITEM(list, i, item);
        }
      }
      return list;
    }
  }
}

PyObject* Settings(ScriptCallInput& in) {
  PyObject* settings = PyDict_New();
  for (const char* name : kCategories) {
    const uint8_t mode = in.Byte() % 8;
    if (mode == 0) continue;  // absent
    PyObject* category = nullptr;
    if (mode == 1) {
      category = Value(in, true);  // not a dictionary, most often
    } else {
      category = PyDict_New();
      for (const char* key : kKeys) {
        if (in.Byte() % 3 == 0) continue;
        PyObject* value = Value(in, true);
        if (value) PyDict_SetItemString(category, key, value);
        Py_XDECREF(value);
      }
    }
    if (category) PyDict_SetItemString(settings, name, category);
    Py_XDECREF(category);
  }
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CPythonLauncher* host = [] {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    auto* launcher = new CPythonLauncher;
    if (!launcher->Create("loot-settings-fuzz")) std::abort();
    if (PyRun_SimpleString(kMeddler) != 0) std::abort();
    g_meddler = PyObject_GetAttrString(PyImport_AddModule("__main__"), "Meddler");
    if (!g_meddler) std::abort();
    return launcher;
  }();
  (void)host;
  ScriptCallInput in(data, size);
  PyObject* settings = Settings(in);
  if (!settings) std::abort();
  if (PyObject_SetAttrString(g_meddler, "settings", settings) != 0) std::abort();
  uint8_t block[LOOT_FILTER_SETTINGS_SIZE];
  if (NetReadLootSettings(settings, block)) {
    // Every switch and selection is 0 or 1; the event switch is the last byte.
    if (block[0] > 1 || block[91] > 1) std::abort();
  }
  if (PyErr_Occurred()) std::abort();
  if (PyObject_SetAttrString(g_meddler, "settings", Py_None) != 0) std::abort();
  Py_DECREF(settings);
  return 0;
}
