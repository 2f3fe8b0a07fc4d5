// The stores. An extended shop start (three tabs of 40 items) fed to the game connection and
// dispatched into the shop, against a plain loop copying the same records out of the same bytes
// into three arrays (goal: at most 1.2 times; budget: 0.1 ms a packet). The shop module's reads
// (GetItemID, GetItemPrice, GetItemAttribute) from a Python loop over the 120 positions, against the
// same loop over a minimal extension function reading the same fields of a plain array (goal: at
// most 1.3 times).
#include <Python.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "NetDoubles.h"
#include "NetFeaturePackets.h"
#include "PythonLauncher.h"
#include "PythonShop.h"
#include "PythonShopModule.h"
#include "Timer.h"
#include "support/FramePairs.h"

extern "C" int Py_NoSiteFlag;
extern "C" int Py_IgnoreEnvironmentFlag;

namespace stores_bench {

using nerim::test::net::Bytes;
namespace packet = nerim::test::net::packet;

constexpr size_t kTabs = 3, kSlots = 40, kItemSize = 68, kTabSize = 32 + 1 + kSlots * kItemSize;

// A start of three tabs whose items differ in every field the reads look at.
Bytes ThreeTabStart() {
  nerim::test::net::Writer w;
  w.U32(3002).U8(kTabs);
  for (size_t t = 0; t < kTabs; ++t) {
    w.Text(std::string(32, static_cast<char>('a' + t)), 32).U8(static_cast<uint8_t>(t % 2));
    for (size_t i = 0; i < kSlots; ++i) {
      const uint32_t n = static_cast<uint32_t>(t * kSlots + i + 1);
      w.U32(n).U64(n * 1000ull).U32(n).U8(1).U8(0);
      for (int s = 0; s < 6; ++s) w.U32(n + s);
      for (int a = 0; a < 7; ++a) w.U8(static_cast<uint8_t>(a + 1)).U16(static_cast<uint16_t>(n + a));
      w.U8(1).U32(0);
    }
  }
  return packet::Shop(10, w.bytes);
}

struct PlainTab {
  uint8_t coinType;
  char name[32];
  packet_shop_item items[kSlots];
};

void BM_ShopStartIntoTheShop(benchmark::State& state) {
  CTimer timer;
  nerim::test::net::RecordingPlayer player;
  player.record = false;
  nerim::test::net::FedGameStream stream;
  stream.SetGamePhase();
  CPythonShop shop;
  const Bytes start = ThreeTabStart();
  static PlainTab plain[kTabs];
  const nerim::bench::FramePairTimes times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        stream.Feed(start);
        stream.GamePhase();
      },
      [&] {
        // The same bytes taken as they arrive: past the 4-byte head, the owner and the count.
        const uint8_t* at = start.data() + 4 + 4 + 1;
        for (size_t t = 0; t < kTabs; ++t, at += kTabSize) {
          std::memcpy(plain[t].name, at, 32);
          plain[t].coinType = at[32];
          std::memcpy(plain[t].items, at + 33, sizeof(plain[t].items));
        }
        benchmark::DoNotOptimize(plain);
      });
  nerim::bench::ReportFramePairs(state, times, "connection_ms", "plain_ms");
  if (stream.GetRecvBufferSize() != 0 || shop.GetTabCount() != kTabs || shop.GetItemData(119)->vnum != 120)
    state.SkipWithError("the start did not reach the shop");
}
BENCHMARK(BM_ShopStartIntoTheShop)->Unit(benchmark::kMicrosecond);

// The plain side of the reads: one array, one function per field, the arguments taken as they come.
packet_shop_item s_plainItems[kTabs * kSlots];

PyObject* PlainItemID(PyObject*, PyObject* args) {
  const long position = PyInt_AsLong(PyTuple_GET_ITEM(args, 0));
  return PyInt_FromLong(s_plainItems[position].vnum);
}

PyObject* PlainItemPrice(PyObject*, PyObject* args) {
  const long position = PyInt_AsLong(PyTuple_GET_ITEM(args, 0));
  return PyLong_FromLongLong(s_plainItems[position].price);
}

PyObject* PlainItemAttribute(PyObject*, PyObject* args) {
  const long position = PyInt_AsLong(PyTuple_GET_ITEM(args, 0));
  const long attribute = PyInt_AsLong(PyTuple_GET_ITEM(args, 1));
  const TPlayerItemAttribute& a = s_plainItems[position].aAttr[attribute];
  return Py_BuildValue("(ii)", a.bType, a.sValue);
}

PyMethodDef s_plainMethods[] = {
    {"GetItemID", PlainItemID, METH_VARARGS, nullptr},
    {"GetItemPrice", PlainItemPrice, METH_VARARGS, nullptr},
    {"GetItemAttribute", PlainItemAttribute, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

constexpr const char* kReads = R"(
import shop, plainshop

def read_all(module):
    total = 0
    for position in xrange(120):
        total += module.GetItemID(position)
        total += module.GetItemPrice(position)
        total += module.GetItemAttribute(position, 3)[1]
    return total
)";

void BM_ShopModuleReads(benchmark::State& state) {
  static CPythonLauncher* host = [] {
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    auto* launcher = new CPythonLauncher;
    if (!launcher->Create("stores-bench")) std::abort();
    initshop();
    Py_InitModule4_64("plainshop", s_plainMethods, nullptr, nullptr, PYTHON_API_VERSION);
    PyObject* main = PyImport_AddModule("__main__");
    PyObject* dict = PyModule_GetDict(main);
    PyObject* done = PyRun_String(kReads, Py_file_input, dict, dict);
    if (!done) std::abort();
    Py_DECREF(done);
    return launcher;
  }();
  (void)host;
  CPythonShop shop;
  {
    CTimer timer;
    nerim::test::net::RecordingPlayer player;
    player.record = false;
    nerim::test::net::FedGameStream stream;
    stream.SetGamePhase();
    stream.Feed(ThreeTabStart());
    stream.GamePhase();
  }
  for (DWORD position = 0; position < kTabs * kSlots; ++position)
    s_plainItems[position] = *shop.GetItemData(position);
  PyObject* readAll = PyObject_GetAttrString(PyImport_AddModule("__main__"), "read_all");
  PyObject* shopArgs = Py_BuildValue("(O)", PyImport_AddModule("shop"));
  PyObject* plainArgs = Py_BuildValue("(O)", PyImport_AddModule("plainshop"));
  if (!readAll || !shopArgs || !plainArgs) std::abort();
  long long totals[2] = {0, 0};
  const nerim::bench::FramePairTimes times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        PyObject* total = PyObject_Call(readAll, shopArgs, nullptr);
        totals[0] = total ? PyLong_AsLongLong(total) : -1;
        Py_XDECREF(total);
      },
      [&] {
        PyObject* total = PyObject_Call(readAll, plainArgs, nullptr);
        totals[1] = total ? PyLong_AsLongLong(total) : -1;
        Py_XDECREF(total);
      });
  nerim::bench::ReportFramePairs(state, times, "module_ms", "plain_ms");
  if (totals[0] != totals[1] || totals[0] <= 0)
    state.SkipWithError("the module and the plain reads disagree");
  Py_DECREF(readAll);
  Py_DECREF(shopArgs);
  Py_DECREF(plainArgs);
}
BENCHMARK(BM_ShopModuleReads)->Unit(benchmark::kMicrosecond);

}  // namespace stores_bench
