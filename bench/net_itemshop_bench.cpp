// The item shop's list of 500 items handed to the game window's script: the connection's
// RecvItemShop (framing, reading each record, its tuples and the window calls) vs building the same
// tuples with Py_BuildValue from records decoded beforehand and making the same window calls through
// the interpreter directly. Goal: <= 1.5x.
#include <Python.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FramePairs.h"
#include "NetDoubles.h"
#include "NetFeaturePackets.h"
#include "PythonLauncher.h"
#include "Timer.h"

namespace {

using nerim::test::net::Bytes;
using nerim::test::net::ItemShopCategory;
using nerim::test::net::ItemShopItem;
namespace packet = nerim::test::net::packet;

constexpr int kCategories = 5, kSubCategories = 2, kItemsPerSub = 50;  // 500 items

// The game window: every method the item list calls, each taking its arguments and doing nothing.
constexpr const char* kWindow =
    "class Window(object):\n"
    "    def ItemShopSetDragonCoin(self, coins): pass\n"
    "    def ItemShopHideLoading(self): pass\n"
    "    def ItemShopClear(self, value): pass\n"
    "    def ItemShopAppendItem(self, *args): pass\n"
    "    def ItemShopOpenMainPage(self): pass\n"
    "WINDOW = Window()\n";

// Carries its parents' ids beside the item, so the baseline walks one flat list and its timed part
// holds no decoding and no nested loops.
struct PreparedItem {
  int category, sub;
  ItemShopItem item;
};

// Ids count from 1, and the item fields depend only on the index within a subcategory, so the same
// 50 items repeat in all ten. For i = 49 that gives a = 1049, b = 27050, sockets from 0 to 245 in
// steps of 49 and attribute values 49 to 55.
std::vector<ItemShopCategory> Categories() {
  std::vector<ItemShopCategory> categories;
  for (int c = 0; c < kCategories; ++c) {
    ItemShopCategory category;
    category.id = static_cast<uint8_t>(c + 1);
    for (int s = 0; s < kSubCategories; ++s) {
      nerim::test::net::ItemShopSubCategory sub;
      sub.id = static_cast<uint8_t>(s + 1);
      for (int i = 0; i < kItemsPerSub; ++i) {
        ItemShopItem item;
        item.a = static_cast<uint32_t>(1000 + i);
        item.b = 27001 + i;
        // Does not fit in 32 bits, which is why the baseline's tuple carries c as a long long.
        item.c = 5000000000 + i;
        item.d = 3;
        item.e = 1;
        item.f = 200;
        item.g = 10;
        item.h = -1;
        item.i = 7;
        for (int n = 0; n < 6; ++n) item.sockets[n] = n * i;
        for (int n = 0; n < 7; ++n) {
          item.attributeTypes[n] = static_cast<uint8_t>(n + 1);
          item.attributeValues[n] = static_cast<int16_t>(i + n);
        }
        sub.items.push_back(item);
      }
      category.subCategories.push_back(sub);
    }
    categories.push_back(category);
  }
  return categories;
}

// The baseline's window call: the method looked up and called with the tuple.
void CallWindow(PyObject* window, const char* method, PyObject* args) {
  // A new reference, released below together with args, so callers pass a freshly built tuple and
  // must not use it afterwards. A failed lookup or call ends the program instead of leaving a
  // shortened run in the timings.
  PyObject* function = PyObject_GetAttrString(window, method);
  if (!function) std::abort();
  PyObject* result = PyObject_Call(function, args, nullptr);
  if (!result) std::abort();
  Py_DECREF(result);
  Py_DECREF(function);
  Py_DECREF(args);
}

void BM_ItemShopList(benchmark::State& state) {
  // Set before Create because the interpreter reads both while it starts: no site module, no
  // Python environment variables.
  Py_NoSiteFlag = 1;
  Py_IgnoreEnvironmentFlag = 1;
  CPythonLauncher host;
  if (!host.Create("net-itemshop-bench")) std::abort();
  if (!host.RunMemoryTextFile("window.py", std::char_traits<char>::length(kWindow), kWindow)) std::abort();
  // A borrowed reference: the dictionary of __main__ keeps the window alive, so it is not released
  // here.
  PyObject* window = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "WINDOW");
  if (!window) std::abort();

  CTimer timer;
  nerim::test::net::FedGameStream stream;
  stream.SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window);
  stream.SetGamePhase();

  const std::vector<ItemShopCategory> categories = Categories();
  // The 1000 and the 3 come back in the baseline as the arguments of ItemShopSetDragonCoin and
  // ItemShopClear; change them in both places.
  const Bytes list = packet::ItemShopList(1000, 3, categories);
  std::vector<PreparedItem> prepared;
  // Keeps the items of a category next to each other, which the baseline's check for a category
  // change relies on.
  for (const ItemShopCategory& category : categories)
    for (const auto& sub : category.subCategories)
      for (const ItemShopItem& item : sub.items) prepared.push_back({category.id, sub.id, item});

  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        stream.Feed(list);
        while (stream.GetRecvBufferSize() > 0) stream.GamePhase();
      },
      [&] {
        CallWindow(window, "ItemShopSetDragonCoin", Py_BuildValue("(L)", 1000LL));
        CallWindow(window, "ItemShopHideLoading", Py_BuildValue("()"));
        CallWindow(window, "ItemShopClear", Py_BuildValue("(i)", 3));
        // Starting from the first item's category avoids a page call before any item. With five
        // categories the check fires four times and the call after the loop makes the fifth, so a
        // run is 3 + 500 + 5 = 508 window calls.
        int lastCategory = prepared.front().category;
        for (const PreparedItem& p : prepared) {
          if (p.category != lastCategory) {
            CallWindow(window, "ItemShopOpenMainPage", Py_BuildValue("()"));
            lastCategory = p.category;
          }
          const ItemShopItem& i = p.item;
          PyObject* sockets = Py_BuildValue("(iiiiii)", i.sockets[0], i.sockets[1], i.sockets[2],
                                            i.sockets[3], i.sockets[4], i.sockets[5]);
          PyObject* attributes = Py_BuildValue(
              "((ii)(ii)(ii)(ii)(ii)(ii)(ii))", i.attributeTypes[0], i.attributeValues[0],
              i.attributeTypes[1], i.attributeValues[1], i.attributeTypes[2], i.attributeValues[2],
              i.attributeTypes[3], i.attributeValues[3], i.attributeTypes[4], i.attributeValues[4],
              i.attributeTypes[5], i.attributeValues[5], i.attributeTypes[6], i.attributeValues[6]);
          // N hands sockets and attributes over to the tuple, so neither is released here. The
          // casts matter because variable arguments are read by the width the format states. Note
          // the order: e and f go before d.
          CallWindow(window, "ItemShopAppendItem",
                     Py_BuildValue("(iiiiLiiiiLiNN)", p.category, p.sub, i.a, i.b,
                                   static_cast<long long>(i.c), static_cast<int>(i.e), i.f, i.d, i.g,
                                   static_cast<long long>(i.h), i.i, sockets, attributes));
        }
        CallWindow(window, "ItemShopOpenMainPage", Py_BuildValue("()"));
      });
  // Detaches the window while the interpreter still runs; host, declared first, is destroyed after
  // the stream.
  stream.ClearPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window);
  state.counters["ratio"] = times.median;
  state.counters["ratio_total"] = times.Total();
  state.counters["items"] = static_cast<double>(prepared.size());
  state.counters["goal"] = 1.5;
}
BENCHMARK(BM_ItemShopList)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
