// The haskshop module called from the interpreter with arbitrary argument tuples (the language of
// seeds/haskshop_calls.h over its 61 methods): missing arguments, wrong types, unicode, huge and
// negative numbers, NaN, and lists whose numbers change them while the grid reads them. The requests
// go to a game connection in the Game phase (what it queued is dropped after each call), the
// histories to a scratch "shop" folder, emptied before each input; an error is raised exactly when a
// call answers nothing.
//
// Script code that changes the histories while a call reads them: numbers whose conversion
// (__int__, __float__) reloads the notifications, registers a search or registers a notification
// (the killers' destroyers), and the cycle collector armed for the next call (the helper module's
// ArmCollector): the call's containers are then fresh allocations, and after the given count of them
// the collector runs a finalizer (a weak reference's callback) that does one of those or empties the
// call's lists and dicts.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "ActorFuzzWorld.h"
#include "ItemManager.h"
#include "NetDoubles.h"
#include "PythonLauncher.h"
#include "PythonOskeltShop.h"
#include "PythonOskeltShopModule.h"
#include "ScriptCallInput.h"
#include "Timer.h"
#include "seeds/haskshop_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

namespace calls = nerim::fuzz::haskshop;

// The target's helper module, "haskshop_fuzz": what the killers and the armed collector run.
constexpr const char* kHelperSource = R"(
import gc, _weakref, haskshop

class _Node(object):
    pass

# Rebound, not refilled: a list's storage left at exit would read as leaked.
_armed, _traps, _held = None, [], None
_thresholds = gc.get_threshold()

def ReloadNotifications(*ignored):
    haskshop.LoadNotifications()

def RegisterSearch(*ignored):
    haskshop.RegisterFilterHistory(1, 'search', 1, 2, (10, 20), (1, 99), ((1, -1),) * 5, (0, 0))

def RegisterNotification(*ignored):
    haskshop.RegisterNotification(1, 'who', 2, 'format', 1700000000, False)

def _clearer(arguments):
    def clear():
        for argument in arguments:
            if isinstance(argument, list):
                del argument[:]
            elif isinstance(argument, dict):
                argument.clear()
    return clear

def ArmCollector(action, after):
    # For the next call: 0 reloads the notifications, 1 registers a search, 2 a notification, 3 empties
    # the call's lists and dicts, once the call has made after containers.
    global _armed
    _armed = (int(action) % 4, int(after) % 32)
    return True

def Spring(arguments):
    global _armed, _held
    if _armed is None:
        return
    action, after = _armed
    _armed = None
    run = [ReloadNotifications, RegisterSearch, RegisterNotification, _clearer(arguments)][action]
    # The free lists of dicts, lists and pairs emptied: what the call makes counts for the collector.
    _held = [{} for i in range(100)], [[] for i in range(100)], [(i, -i) for i in range(2100)]
    node = _Node()
    node.cycle = node
    _traps.append(_weakref.ref(node, lambda ref: run()))
    del node
    gc.set_threshold(gc.get_count()[0] + after)

def Settle():
    # A trap that did not fire goes without running.
    global _held
    gc.set_threshold(*_thresholds)
    _held = None
    del _traps[:]
    gc.collect()
)";

constexpr const char* kHelperDestroyers[] = {"haskshop_fuzz.ReloadNotifications",
                                             "haskshop_fuzz.RegisterSearch",
                                             "haskshop_fuzz.RegisterNotification"};

struct HaskshopModuleWorld {
  nerim::fuzz::ActorFuzzWorld* files = nullptr;
  CTimer* timer = nullptr;
  CItemManager* items = nullptr;
  nerim::test::net::RecordingPlayer* player = nullptr;
  nerim::test::net::FedGameStream* stream = nullptr;
  CPythonOskeltShop* shop = nullptr;
  CPythonLauncher* host = nullptr;
  std::vector<PyObject*> functions;  // kHaskshopCalls' functions, in order
  size_t armIndex = 0;               // ArmCollector's place among them
  PyObject* spring = nullptr;
  PyObject* settle = nullptr;
};

// Calls a helper function; one that fails stops the target (the helper is the target's own).
void CallHelper(PyObject* function, PyObject* argument = nullptr) {
  PyObject* result = PyObject_CallFunctionObjArgs(function, argument, nullptr);
  if (!result) {
    PyErr_Print();
    std::abort();
  }
  Py_DECREF(result);
}

// The histories' files gone and the add-on's state made again, so that an input runs alone.
void ResetShop(CPythonOskeltShop*& shop) {
  delete shop;
  std::filesystem::remove_all("shop");
  shop = new CPythonOskeltShop;
}

HaskshopModuleWorld& GetHaskshopModuleWorld() {
  static HaskshopModuleWorld fixture;
  static const bool made = [] {
    fixture.files = new nerim::fuzz::ActorFuzzWorld("haskshop-module-fuzz");
    fixture.timer = new CTimer;
    fixture.items = new CItemManager;
    // Items of one, two and three cells, and a weapon (whose hash is not 0).
    for (const uint32_t vnum : {1u, 2u, 3u, 11u}) {
      CItemData::SItemTable_r156 table{};
      table.dwVnum = vnum;
      table.bSize = static_cast<BYTE>(vnum == 11 ? 2 : vnum);
      table.bType = vnum == 11 ? CItemData::ITEM_TYPE_WEAPON : CItemData::ITEM_TYPE_NONE;
      fixture.items->MakeItemData(vnum)->SetItemTableData(&table);
    }
    fixture.player = new nerim::test::net::RecordingPlayer;
    fixture.stream = new nerim::test::net::FedGameStream;
    fixture.stream->SetGamePhase();
    CPythonOskeltShop::SetClock([] { return int64_t{1700000000}; });
    fixture.shop = new CPythonOskeltShop;
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("haskshop-module-fuzz")) std::abort();
    inithaskshop();
    PyObject* code = Py_CompileString(kHelperSource, "haskshop_fuzz", Py_file_input);
    PyObject* helper = code ? PyImport_ExecCodeModule(const_cast<char*>("haskshop_fuzz"), code) : nullptr;
    if (!helper) {
      PyErr_Print();
      std::abort();
    }
    fixture.spring = PyObject_GetAttrString(helper, "Spring");
    fixture.settle = PyObject_GetAttrString(helper, "Settle");
    if (!fixture.spring || !fixture.settle) std::abort();
    Py_DECREF(helper);
    Py_DECREF(code);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kHaskshopCalls);
    for (size_t i = 0; i < calls::kHaskshopCallCount; ++i)
      if (std::strcmp(calls::kHaskshopCalls[i], "haskshop_fuzz.ArmCollector") == 0) fixture.armIndex = i;
    return true;
  }();
  (void)made;
  return fixture;
}

constexpr nerim::fuzz::ScriptCallStyle kHaskshopFuzzStyle{"", nerim::fuzz::NumberPairTuple,
                                                          kHelperDestroyers};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  HaskshopModuleWorld& fixture = GetHaskshopModuleWorld();
  ResetShop(fixture.shop);
  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  bool armed = false;
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kHaskshopCallCount;
    PyObject* args =
        nerim::fuzz::ScriptCallArguments(in, handles, calls::kHaskshopCalls[index], kHaskshopFuzzStyle);
    // The collector armed by the call before: set for this call's containers, undone after it (once
    // the call's error, if any, is taken).
    const bool collecting = armed;
    if (collecting) CallHelper(fixture.spring, args);
    PyObject* result = PyObject_Call(fixture.functions[index], args, nullptr);
    armed = index == fixture.armIndex && result == Py_True;
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
    if (collecting) CallHelper(fixture.settle);
    fixture.stream->DropSent();
  }
  // The boards the input registered go (the state holds them counted).
  fixture.shop->ReleaseBoards();
  return 0;
}
