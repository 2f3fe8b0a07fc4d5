// The haskshop module's history and grid work against the same work written plainly, timed in pairs
// in the same run (support/FramePairs.h):
// - BM_RegisterItemPriceCache: a price remembered by vnum and by hash over two maps of 1,000 entries
//   each, both files written (RegisterPriceHistory) vs RapidJSON building and writing the same two
//   documents. Goal: <= 1.2x.
// - BM_GetFirstEmptyCell: haskshop.GetFirstEmptyCell(1, items) from Python over a full first page
//   (150 items) vs a minimal extension function doing the same marking and search. Goal: <= 1.3x.
// - BM_AddSearchToLoadedHistory/N: one search added to a history file of N entries loaded (the file
//   has no limit; the add brings it down to 25 and writes it). Goal: grows linearly with N.
#include <Python.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FramePairs.h"
#include "ItemManager.h"
#include "JsonHelper.h"
#include "PythonLauncher.h"
#include "PythonOskeltShop.h"
#include "PythonOskeltShopModule.h"
#include "Timer.h"

namespace {

constexpr uint32_t kItemVnum = 101;
constexpr int kEntries = 1000;

// The minimal extension: the list's items marked on three pages of 150, the first free cell.
PyObject* PlainFirstEmptyCell(PyObject*, PyObject* args) {
  int size = 0;
  PyObject* list = nullptr;
  if (!PyArg_ParseTuple(args, "iO!", &size, &PyList_Type, &list)) return nullptr;
  bool grid[3][150] = {};
  const Py_ssize_t count = PyList_GET_SIZE(list);
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* element = PyList_GET_ITEM(list, i);
    if (!PyTuple_Check(element) || PyTuple_GET_SIZE(element) != 2) return nullptr;
    const long vnum = PyInt_AsLong(PyTuple_GET_ITEM(element, 0));
    const long cell = PyInt_AsLong(PyTuple_GET_ITEM(element, 1));
    CItemData* data = nullptr;
    if (!CItemManager::Instance().GetItemDataPointer(static_cast<DWORD>(vnum), &data)) return nullptr;
    const long page = cell / 150;
    if (page < 0 || page > 2) Py_RETURN_NONE;
    for (int k = 0; k < data->GetSize(); ++k) {
      const long index = cell - page * 150 + 15 * k;
      if (index >= 0 && index < 150) grid[page][index] = true;
    }
  }
  for (int page = 0; page < 3; ++page)
    for (int j = 0; j < 150; ++j) {
      bool fits = true;
      for (int k = 0; k < size && fits; ++k) fits = j + 15 * k < 150 && !grid[page][j + 15 * k];
      if (fits) return PyInt_FromLong(page * 150 + j);
    }
  Py_RETURN_NONE;
}

PyMethodDef kPlainMethods[] = {{"GetFirstEmptyCell", PlainFirstEmptyCell, METH_VARARGS, nullptr},
                               {nullptr, nullptr, 0, nullptr}};

struct World {
  CTimer timer;
  CItemManager items;
  CPythonLauncher* host = nullptr;
  CPythonOskeltShop* shop = nullptr;
  PyObject* shopCall = nullptr;
  PyObject* plainCall = nullptr;
  PyObject* args = nullptr;

  World() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "nerim-shop-module-bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    std::filesystem::remove_all(dir / "shop");
    CItemData::SItemTable_r156 table{};
    table.dwVnum = kItemVnum;
    table.bSize = 1;
    items.MakeItemData(kItemVnum)->SetItemTableData(&table);
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = new CPythonLauncher;
    if (!host->Create("shop-module-bench")) std::abort();
    shop = new CPythonOskeltShop;
    inithaskshop();
    PyObject* module = PyImport_ImportModule("haskshop");
    shopCall = PyObject_GetAttrString(module, "GetFirstEmptyCell");
    Py_XDECREF(module);
    PyObject* plain = Py_InitModule("plaingrid", kPlainMethods);
    plainCall = PyObject_GetAttrString(plain, "GetFirstEmptyCell");
    PyObject* list = PyList_New(150);
    for (int cell = 0; cell < 150; ++cell)
      PyList_SET_ITEM(list, cell, Py_BuildValue("(ii)", kItemVnum, cell));
    args = Py_BuildValue("(iN)", 1, list);
    if (!shopCall || !plainCall || !args) std::abort();
    for (uint32_t i = 0; i < kEntries; ++i)
      shop->RegisterPriceHistory(1000 + i, 1 + i % 5, 0x80000000u + i * 7919u,
                                 {int64_t{1000} * i, int32_t(i % 3)});
  }
};

World& Get() {
  static World* world = new World;
  return *world;
}

// The two files as the plain side writes them: the same members in the same order.
void PlainSave(const CPythonOskeltShop::PriceHistoryMap& map, const char* path) {
  rapidjson::Document document(rapidjson::kArrayType);
  rapidjson::Document::AllocatorType& allocator = document.GetAllocator();
  for (const auto& [key, element] : map) {
    rapidjson::Value entry(rapidjson::kObjectType);
    entry.AddMember("key", static_cast<int32_t>(key), allocator);
    entry.AddMember("expiration", element.expiration, allocator);
    entry.AddMember("price", element.price, allocator);
    entry.AddMember("count", static_cast<int32_t>(element.count), allocator);
    entry.AddMember("cheque", element.cheque, allocator);
    document.PushBack(entry, allocator);
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  std::FILE* file = std::fopen(path, "wb");
  if (!file) std::abort();
  std::fwrite(buffer.GetString(), 1, buffer.GetSize(), file);
  std::fclose(file);
}

void BM_RegisterItemPriceCache(benchmark::State& state) {
  World& world = Get();
  uint32_t i = 0;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        ++i;
        world.shop->RegisterPriceHistory(1000 + i % kEntries, 2, 0x80000000u + (i % kEntries) * 7919u,
                                         {int64_t{5} * i, 0});
      },
      [&] {
        PlainSave(world.shop->GetPriceHistoryByVnum(), "shop/plain_vnum.json");
        PlainSave(world.shop->GetPriceHistoryByHash(), "shop/plain_hash.json");
      });
  nerim::bench::ReportFramePairs(state, times, "register_ms", "rapidjson_ms");
  state.counters["entries"] = static_cast<double>(world.shop->GetPriceHistoryByVnum().size());
}
BENCHMARK(BM_RegisterItemPriceCache)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_GetFirstEmptyCell(benchmark::State& state) {
  World& world = Get();
  long shopCell = 0, plainCell = 0;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        PyObject* result = PyObject_Call(world.shopCall, world.args, nullptr);
        shopCell = result ? PyInt_AsLong(result) : -1;
        Py_XDECREF(result);
      },
      [&] {
        PyObject* result = PyObject_Call(world.plainCall, world.args, nullptr);
        plainCell = result ? PyInt_AsLong(result) : -1;
        Py_XDECREF(result);
      });
  if (shopCell != 150 || plainCell != 150) state.SkipWithError("the first empty cell is not 150");
  nerim::bench::ReportFramePairs(state, times, "haskshop_ms", "plain_ms");
}
BENCHMARK(BM_GetFirstEmptyCell)->Iterations(20000);

// A search history file of count entries, their times repeating so that ties are many.
void WriteSearchHistory(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    text += i ? "," : "";
    text += "{\"count\":" + std::to_string(i) + ",\"datetime\":" + std::to_string((i * 7919) % 1000) +
            ",\"item_name\":\"sword\",\"type\":1,\"subtype\":2,\"level_start\":1,\"level_end\":99,"
            "\"price_start\":0,\"price_end\":0,\"alchemy\":0,\"sash\":0";
    for (int a = 0; a < 5; ++a)
      text += ",\"attrtype" + std::to_string(a) + "\":0,\"attrvalue" + std::to_string(a) + "\":0";
    text += "}";
  }
  text += "]";
  std::FILE* file = std::fopen("shop/search_history.json", "wb");
  if (!file) std::abort();
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

void BM_AddSearchToLoadedHistory(benchmark::State& state) {
  World& world = Get();
  const int loaded = static_cast<int>(state.range(0));
  WriteSearchHistory(loaded);
  world.shop->LoadFilterHistory();
  if (world.shop->GetFilterHistoryElements().size() != static_cast<size_t>(loaded)) {
    state.SkipWithError("the history did not load");
    return;
  }
  CPythonOskeltShop::TFilterHistoryElement element{};
  element.datetime = 5000;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteSearchHistory(loaded);  // the add replaced the file: the whole history again
    world.shop->LoadFilterHistory();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    world.shop->AddNewFilterToHistory(element);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (world.shop->GetFilterHistoryElements().size() != CPythonOskeltShop::kFilterHistoryMax)
    state.SkipWithError("the history was not brought down to 25");
  state.counters["add_ms"] = 1e3 * seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AddSearchToLoadedHistory)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
