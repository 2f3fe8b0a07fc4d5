// The haskshop module called from the interpreter with arbitrary argument tuples (the language of
// seeds/haskshop_calls.h over its 61 methods): missing arguments, wrong types, unicode, huge and
// negative numbers, NaN, and lists whose numbers change them while the grid reads them. The requests
// go to a game connection in the Game phase (what it queued is dropped after each call), the
// histories to a scratch "shop" folder; an error is raised exactly when a call answers nothing.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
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

struct HaskshopModuleWorld {
  nerim::fuzz::ActorFuzzWorld* files = nullptr;
  CTimer* timer = nullptr;
  CItemManager* items = nullptr;
  nerim::test::net::RecordingPlayer* player = nullptr;
  nerim::test::net::FedGameStream* stream = nullptr;
  CPythonOskeltShop* shop = nullptr;
  CPythonLauncher* host = nullptr;
  std::vector<PyObject*> functions;  // kHaskshopCalls' functions, in order
};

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
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kHaskshopCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

constexpr nerim::fuzz::ScriptCallStyle kHaskshopFuzzStyle{"", nerim::fuzz::NumberPairTuple};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  HaskshopModuleWorld& fixture = GetHaskshopModuleWorld();
  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kHaskshopCallCount;
    PyObject* args =
        nerim::fuzz::ScriptCallArguments(in, handles, calls::kHaskshopCalls[index], kHaskshopFuzzStyle);
    PyObject* result = PyObject_Call(fixture.functions[index], args, nullptr);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
    fixture.stream->DropSent();
  }
  // The boards the input registered go (the state holds them counted).
  fixture.shop->ReleaseBoards();
  return 0;
}
