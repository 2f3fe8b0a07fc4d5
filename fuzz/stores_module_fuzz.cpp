// The shop and safebox modules called from the interpreter with arbitrary argument tuples (the
// language of seeds/stores_calls.h): missing arguments, wrong types, unicode, huge and negative
// numbers, containers that change as they are read. Behind them: a shop of three tabs, a safebox of
// 3 rows and a mall of 2 that a fed connection's records filled, and the fed connection taking the
// private shop's requests (dropped after every input). After every input the shop's positions read
// back within its three tabs and the private shop's stock is emptied.
#include <Python.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "NetDoubles.h"
#include "NetFeaturePackets.h"
#include "NetGamePackets.h"
#include "PythonLauncher.h"
#include "PythonSafeBox.h"
#include "PythonSafeBoxModule.h"
#include "PythonShop.h"
#include "PythonShopModule.h"
#include "ScriptCallInput.h"
#include "ScriptCollector.h"
#include "Timer.h"
#include "seeds/stores_calls.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace stores_module_fuzz {

namespace calls = nerim::fuzz::stores_module;
using nerim::test::net::Bytes;

struct Fixture {
  CTimer* timer = nullptr;
  nerim::test::net::RecordingPlayer* player = nullptr;
  nerim::test::net::RecordingCharacterManager* characters = nullptr;
  nerim::test::net::FedGameStream* stream = nullptr;
  CPythonShop* shop = nullptr;
  CPythonSafeBox* safebox = nullptr;
  CPythonLauncher* host = nullptr;
  nerim::fuzz::ScriptCollector* collector = nullptr;
  std::vector<PyObject*> functions;  // kStoresCalls' functions, in order
};

// The stores as a session fills them.
void FillStores(Fixture& fixture) {
  namespace packet = nerim::test::net::packet;
  std::vector<Bytes> records = {packet::ShopStartTabs(7, 3, 3), packet::SafeboxSize(88, 3),
                                packet::SafeboxSize(122, 2), packet::SafeboxMoney(0x80000005)};
  for (uint16_t slot : {0, 14}) {
    nerim::test::net::ItemRecord item;
    item.cell = slot;
    item.vnum = 100 + slot;
    item.sockets[5] = -1;
    item.attributeTypes[6] = 255;
    records.push_back(packet::ItemSet2(item, 85));
    if (slot < 10) records.push_back(packet::ItemSet2(item, 128));
  }
  for (const Bytes& bytes : records) fixture.stream->Feed(bytes);
  for (int frame = 0; frame < 4 && fixture.stream->GetRecvBufferSize() > 0; ++frame)
    fixture.stream->GamePhase();
  if (fixture.stream->GetRecvBufferSize() != 0) std::abort();
}

Fixture& Get() {
  static Fixture fixture;
  static const bool made = [] {
    static char buffer[1 << 16];
    std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
    fixture.timer = new CTimer;
    fixture.player = new nerim::test::net::RecordingPlayer;
    fixture.player->record = false;
    fixture.player->mainVID = 100;
    fixture.player->hasMainActor = true;
    fixture.characters = new nerim::test::net::RecordingCharacterManager;
    fixture.characters->recordLookups = false;
    fixture.characters->live = {100};
    fixture.stream = new nerim::test::net::FedGameStream;
    fixture.stream->SetGamePhase();
    fixture.shop = new CPythonShop;
    fixture.safebox = new CPythonSafeBox;
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    fixture.host = new CPythonLauncher();
    if (!fixture.host->Create("stores-module-fuzz")) std::abort();
    initshop();
    initsafebox();
    fixture.collector = new nerim::fuzz::ScriptCollector(calls::kStoresDestroyers);
    fixture.functions = nerim::fuzz::ScriptCallFunctions(calls::kStoresCalls);
    return true;
  }();
  (void)made;
  return fixture;
}

constexpr nerim::fuzz::ScriptCallStyle kStyle{"", nerim::fuzz::NumberPairTuple, calls::kStoresDestroyers};

}  // namespace stores_module_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stores_module_fuzz;
  if (size > 4096) return 0;
  Fixture& fixture = Get();
  FillStores(fixture);

  nerim::fuzz::ScriptCallInput in(data, size);
  std::vector<long long> handles;
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const size_t index = in.Byte() % calls::kStoresCallCount;
    PyObject* args = nerim::fuzz::ScriptCallArguments(in, handles, calls::kStoresCalls[index], kStyle);
    PyObject* result = fixture.collector->Call(fixture.functions[index], args);
    Py_DECREF(args);
    nerim::fuzz::KeepScriptCallResult(result, handles);
    Py_XDECREF(result);
  }
  // Only the modules' own calls changed the stores: the tab count stays within the three tabs.
  if (fixture.shop->GetTabCount() > CPythonShop::SHOP_TAB_COUNT_MAX) std::abort();
  fixture.shop->Close();
  fixture.shop->ClearPrivateShopStock();
  fixture.stream->DropSent();
  return 0;
}
