// Arbitrary bytes as the guild building list: its lines, fields, numbers and materials read into script
// dictionaries by the interpreter, and each listed building's model registered as a race. Every list is
// checked and dropped at once.
#include <Python.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "PythonLauncher.h"
#include "PythonLoading.h"
#include "RaceManager.h"
#include "FuzzScratch.h"
#include "VornPackManager.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

struct World {
  CVornPackManager packs;
  CRaceManager races;
  std::unique_ptr<CPythonLauncher> host;

  World() {
    // The list is written for every input: kept on a RAM-backed file system where there is one.
    if (chdir(nerim::fuzz::ScratchDirectory("guild-list-fuzz").c_str()) != 0) std::abort();
    packs.SetSearchMode(false);
    // What the game thread does before the interpreter starts.
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = std::make_unique<CPythonLauncher>();
    if (!host->Create("guild-list-fuzz")) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World;
  (void)world;
  if (size > (1u << 16)) return 0;
  FILE* file = std::fopen("guild.txt", "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  PyObject* list = nullptr;
  // An empty file is no file to the pack manager; any other is read whole.
  if (!CPythonLoading::LoadGuildBuilding("guild.txt", &list)) {
    if (size != 0) __builtin_trap();
    return 0;
  }
  if (!list || !PyList_Check(list) || PyErr_Occurred()) __builtin_trap();
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    PyObject* building = PyList_GET_ITEM(list, i);
    PyObject* materials = PyDict_GetItemString(building, "MATERIAL");
    if (!PyDict_Check(building) || PyDict_Size(building) != 10 || !materials ||
        PyList_GET_SIZE(materials) != 3)
      __builtin_trap();
  }
  Py_DECREF(list);
  return 0;
}
