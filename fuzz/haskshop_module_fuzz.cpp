// The haskshop module called from the interpreter with arbitrary argument tuples (the language of
// seeds/haskshop_calls.h over its 61 methods): missing arguments, wrong types, unicode, huge and
// negative numbers, NaN, and lists whose numbers change them while the grid reads them. The requests
// go to a game connection in the Game phase (what it queued is dropped after each call), the
// histories to a scratch "shop" folder, emptied before each input; an error is raised exactly when a
// call answers nothing.
//
// Script code that changes the histories while a call reads them: numbers whose conversion
// (__int__, __float__) reloads the notifications, registers a search or registers a notification
// (the killers' destroyers), and the cycle collector armed for the next call (ScriptCollector.h):
// after the count of containers the input gives, the collector runs a finalizer that does one of
// those or empties the call's lists and dicts.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "ActorFuzzWorld.h"
#include "ItemManager.h"
#include "NetDoubles.h"
#include "PythonLauncher.h"
#include "PythonOskeltShop.h"
#include "PythonOskeltShopModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "Timer.h"
#include "seeds/haskshop_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace {

namespace calls = nerim::fuzz::haskshop;

// The target's helper module, "haskshop_fuzz": what the killers and the armed collector run.
constexpr const char* kHelperSource = R"(
import haskshop

def ReloadNotifications(*ignored):
    haskshop.LoadNotifications()

def RegisterSearch(*ignored):
    haskshop.RegisterFilterHistory(1, 'search', 1, 2, (10, 20), (1, 99), ((1, -1),) * 5, (0, 0))

def RegisterNotification(*ignored):
    haskshop.RegisterNotification(1, 'who', 2, 'format', 1700000000, False)
)";

struct HaskshopModuleWorld {
  nerim::fuzz::ActorFuzzWorld* files = nullptr;
  CTimer* timer = nullptr;
  CItemManager* items = nullptr;
  nerim::test::net::RecordingPlayer* player = nullptr;
  nerim::test::net::FedGameStream* stream = nullptr;
  CPythonOskeltShop* shop = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // kHaskshopCalls' functions, in order
};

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
    Py_DECREF(helper);
    Py_DECREF(code);
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kHaskshopDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kHaskshopCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

constexpr nerim::fuzz::ScriptCallStyle kHaskshopFuzzStyle{"", nerim::fuzz::NumberPairTuple,
                                                          calls::kHaskshopDestroyers};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  HaskshopModuleWorld& fixture = GetHaskshopModuleWorld();
  ResetShop(fixture.shop);
  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kHaskshopCallCount;
    PyObject* args =
        nerim::fuzz::ScriptCallArguments(in, handles, calls::kHaskshopCalls[index], kHaskshopFuzzStyle);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
    fixture.stream->DropSent();
  }
  // The boards the input registered go (the state holds them counted).
  fixture.shop->ReleaseBoards();
  return 0;
}
