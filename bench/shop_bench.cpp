// The shop add-on's traffic against the same work written plainly:
// - a guest shop of 40 items through the connection (framing, the records read, the dict built by the
//   client state, the board's method called) vs a function that reads the same bytes at their offsets,
//   builds the same dict with the interpreter's calls and calls the same method. Goal: <= 1.3x; budget:
//   0.3 ms a packet.
// - an auction list of 500 entries the same way. Goal: <= 1.3x.
// - GetItemHash vs the item table's lookup and zlib's crc32 over a copied record. Goal: <= 1.2x.
#include <Python.h>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "FramePairs.h"
#include "HaskShopPython.h"
#include "ItemManager.h"
#include "NetDoubles.h"
#include "NetOfflineshopPackets.h"
#include "PythonLauncher.h"
#include "PythonOskeltShop.h"
#include "Timer.h"

namespace {

using nerim::test::net::Bytes;
namespace offlineshop = nerim::test::net::offlineshop;
namespace packet = nerim::test::net::packet;

// World registers this vnum and Sword puts it in each item. If the two differed, PlainHash would
// return 0 after the table lookup and never reach the CRC.
constexpr uint32_t kSwordVnum = 11;

// Both methods do nothing, so the Python cost left in the timings is building the arguments and
// making the call. The script runs in `__main__`, where World then looks up BOARD.
constexpr const char* kBoard =
    "class Board(object):\n"
    "    def OpenShopGuest(self, shop): pass\n"
    "    def SetAuctionList(self, auctions): pass\n"
    "BOARD = Board()\n";

// What every benchmark shares: the interpreter with the board, the item table with one weapon, the
// add-on's state and a game connection fed from memory.
struct World {
  CTimer timer;
  CItemManager items;
  CPythonLauncher* host = nullptr;
  PyObject* board = nullptr;
  CPythonOskeltShop* shop = nullptr;
  nerim::test::net::FedGameStream* stream = nullptr;

  // The order matters: the item table is filled first, then the interpreter starts and runs the
  // board script, and only then can the add-on's state be given the board. A setup step that fails
  // aborts, since no benchmark could run without it.
  World() {
    CItemData::SItemTable_r156 sword{};
    sword.dwVnum = kSwordVnum;
    sword.bType = CItemData::ITEM_TYPE_WEAPON;
    items.MakeItemData(kSwordVnum)->SetItemTableData(&sword);
    Py_NoSiteFlag = 1;
    Py_IgnoreEnvironmentFlag = 1;
    host = new CPythonLauncher;  // after the flags: the interpreter starts with it
    if (!host->Create("shop-bench")) std::abort();
    if (!host->RunMemoryTextFile("board.py", std::char_traits<char>::length(kBoard), kBoard)) std::abort();
    // PyImport_AddModule, PyModule_GetDict and PyDict_GetItemString all return borrowed
    // references. The board stays alive because `__main__` still holds BOARD.
    board = PyDict_GetItemString(PyModule_GetDict(PyImport_AddModule("__main__")), "BOARD");
    if (!board) std::abort();
    shop = new CPythonOskeltShop;
    shop->SetBusinessBoard(board);
    shop->SetSearchShopBoard(board);
    stream = new nerim::test::net::FedGameStream;
    // By the offsets PlainAuctionList reads, 500 entries take 6 + 4 + 500 * 145 = 72,510 bytes,
    // which fit in these 262,144.
    stream->SetRecvBufferSize(256 * 1024);  // the auction list is longer than the default buffer
    stream->SetGamePhase();
  }
};

World& Get() {
  // Made on the first call and never deleted, so neither the interpreter nor the board is torn
  // down at exit.
  static World* world = new World;
  return *world;
}

// Most values derive from the id, so items differ in content as well as in id: id 3 gives cell 3,
// sockets 30 to 35 and attributes (1, 3) to (7, 9).
offlineshop::Item Sword(uint32_t id) {
  offlineshop::Item item;
  item.id = id;
  item.window = 1;
  item.cell = static_cast<uint16_t>(id);
  item.count = 1;
  item.vnum = kSwordVnum;
  for (int i = 0; i < 6; ++i) item.sockets[i] = static_cast<int32_t>(id * 10 + i);
  for (int i = 0; i < 7; ++i) item.attrs[i] = {static_cast<uint8_t>(i + 1), static_cast<int16_t>(id + i)};
  item.owner = 7;
  return item;
}

// ---- the plain side: fields read at their offsets, values made and stored directly ----

template <typename T>
T At(const uint8_t* bytes, size_t offset) {
  // Copied rather than cast, because fields sit at unaligned offsets such as 5 and 11. The value
  // is taken in the machine's own byte order, and the caller must make sure that the bytes are
  // there.
  T value;
  std::memcpy(&value, bytes + offset, sizeof(T));
  return value;
}

// Takes over the caller's reference: the dict adds its own, then the caller's is dropped. A
// borrowed object needs a Py_INCREF before it is passed in.
void Put(PyObject* dict, const char* key, PyObject* value) {
  PyDict_SetItemString(dict, key, value);
  Py_DECREF(value);
}

// Needs 68 readable bytes. Gives 0 for a vnum missing from the table and for an item type outside
// the four listed.
uint32_t PlainHash(const uint8_t* item) {
  CItemData* data = nullptr;
  if (!CItemManager::Instance().GetItemDataPointer(At<uint32_t>(item, 11), &data)) return 0;
  const BYTE type = data->GetType();
  if (type != 1 && type != 2 && type != 28 && type != 34) return 0;
  // The fields are cleared in a copy because the same packet bytes are read again in every timed
  // frame.
  uint8_t copy[68];
  std::memcpy(copy, item, sizeof(copy));
  // Clears id (4 bytes), window (1) and cell (2), so moving an item to another slot leaves its
  // hash unchanged.
  std::memset(copy, 0, 7);
  // Clears the owner at 60 and the four bytes after it. What still counts is bytes 7 to 59: count,
  // vnum, sockets and attributes.
  std::memset(copy + 60, 0, 8);
  return static_cast<uint32_t>(crc32(0, copy, sizeof(copy)));
}

// The shop item dict of the 80 bytes of a priced item.
PyObject* PlainShopItem(const uint8_t* item) {
  // Returns a new reference, so callers can add keys of their own before handing the dict on.
  PyObject* dict = PyDict_New();
  Put(dict, "id", PyInt_FromLong(At<uint32_t>(item, 0)));
  Put(dict, "owner", PyInt_FromLong(At<uint32_t>(item, 60)));
  Put(dict, "vnum", PyInt_FromLong(At<uint32_t>(item, 11)));
  Put(dict, "count", PyInt_FromLong(At<uint32_t>(item, 7)));
  PyObject* attrs = PyList_New(0);
  for (int i = 0; i < 7; ++i) {
    // Each attribute takes 3 bytes, a type byte and a 16-bit value: for i = 2 the type is at 45
    // and the value at 46.
    PyObject* pair = Py_BuildValue("(ii)", item[39 + 3 * i], At<int16_t>(item, 40 + 3 * i));
    PyList_Append(attrs, pair);
    // PyList_Append takes its own reference, unlike PyList_SetItem, so the local one has to be
    // dropped here.
    Py_DECREF(pair);
  }
  Put(dict, "attrs", attrs);
  PyObject* sockets = PyList_New(0);
  for (int i = 0; i < 6; ++i) {
    PyObject* socket = PyInt_FromLong(At<int32_t>(item, 15 + 4 * i));
    PyList_Append(sockets, socket);
    Py_DECREF(socket);
  }
  Put(dict, "sockets", sockets);
  Put(dict, "window", PyInt_FromLong(item[4]));
  Put(dict, "cell", PyInt_FromLong(At<uint16_t>(item, 5)));
  Put(dict, "hash", PyInt_FromLong(PlainHash(item)));
  Put(dict, "price", PyLong_FromLongLong(At<int64_t>(item, 68)));
  Put(dict, "cheque", PyInt_FromLong(At<int32_t>(item, 76)));
  return dict;
}

// Consumes the reference to value. The board keeps nothing, so the last Py_DECREF frees the whole
// tree of dicts and lists, and that cost falls inside the timed call.
void CallBoard(PyObject* board, const char* method, PyObject* value) {
  PyObject* function = PyObject_GetAttrString(board, method);
  PyObject* args = PyTuple_Pack(1, value);
  PyObject* result = PyObject_Call(function, args, nullptr);
  if (!result) std::abort();
  Py_DECREF(result);
  Py_DECREF(args);
  Py_DECREF(function);
  Py_DECREF(value);
}

void PlainGuestShop(PyObject* board, const Bytes& packet) {
  const uint8_t* shop = packet.data() + 6;
  const uint32_t count = At<uint32_t>(shop, 48);
  PyObject* dict = PyDict_New();
  Put(dict, "id", PyInt_FromLong(At<uint32_t>(shop, 0)));
  Put(dict, "duration", PyInt_FromLong(At<uint32_t>(shop, 4)));
  // The name field is 40 bytes wide and may fill it with no terminator, so the length is bounded
  // by strnlen.
  Put(dict, "name",
      PyString_FromStringAndSize(
          reinterpret_cast<const char*>(shop + 8),
          static_cast<Py_ssize_t>(strnlen(reinterpret_cast<const char*>(shop + 8), 40))));
  Put(dict, "lock", PyInt_FromLong(At<int32_t>(shop, 72)));
  PyObject* items = PyList_New(0);
  for (uint32_t i = 0; i < count; ++i) {
    // Views start at 110 and are 88 bytes apart, the 80 of the priced item plus an 8-byte average
    // price: view 1 starts at 198.
    const uint8_t* view = shop + 110 + 88 * i;
    PyObject* item = PlainShopItem(view);
    Put(item, "priceavg", PyLong_FromLongLong(At<int64_t>(view, 80)));
    PyList_Append(items, item);
    Py_DECREF(item);
  }
  Put(dict, "items", items);
  CallBoard(board, "OpenShopGuest", dict);
}

void PlainAuctionList(PyObject* board, const Bytes& packet) {
  const uint8_t* list = packet.data() + 6;
  const uint32_t count = At<uint32_t>(list, 0);
  PyObject* auctions = PyList_New(0);
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are 145 bytes apart: the priced item, then the seller name at 80, duration at 105,
    // price at 121 and average price at 137.
    const uint8_t* entry = list + 4 + 145 * i;
    PyObject* dict = PlainShopItem(entry);
    Put(dict, "priceavg", PyLong_FromLongLong(At<int64_t>(entry, 137)));
    Put(dict, "seller_name",
        PyString_FromStringAndSize(
            reinterpret_cast<const char*>(entry + 80),
            static_cast<Py_ssize_t>(strnlen(reinterpret_cast<const char*>(entry + 80), 25))));
    Put(dict, "duration", PyInt_FromLong(At<uint32_t>(entry, 105)));
    // Replaces the "price" that PlainShopItem stored from the item itself.
    Put(dict, "price", PyLong_FromLongLong(At<int64_t>(entry, 121)));
    // Put drops a reference, and Py_True is a shared object this function doesn't own, so one is
    // added first.
    Py_INCREF(Py_True);
    Put(dict, "is_auction", Py_True);
    PyList_Append(auctions, dict);
    Py_DECREF(dict);
  }
  CallBoard(board, "SetAuctionList", auctions);
}

// The connection's side: the packet framed, read and handed to the state.
void ThroughTheConnection(const Bytes& packet) {
  auto& stream = *Get().stream;
  // The whole packet must be accepted at once. The loop below then runs the game phase until the
  // buffer is empty, so each call starts from an empty buffer.
  if (stream.Feed(packet) != packet.size()) std::abort();
  while (stream.GetRecvBufferSize() > 0) stream.GamePhase();
}

void BM_GuestShopOf40(benchmark::State& state) {
  World& world = Get();
  offlineshop::ShopInfo info;
  info.id = 77;
  info.name = "Elif";
  std::vector<offlineshop::ShopItemView> views;
  for (uint32_t i = 0; i < 40; ++i) {
    offlineshop::ShopItemView view;
    view.item.item = Sword(i + 1);
    view.item.price = {100000 + i, 0};
    view.priceavg = 90000;
    views.push_back(view);
  }
  // Built once, outside the timing; both sides read these same bytes.
  const Bytes shop = packet::OfflineshopShopOpen(false, info, views);
  const auto times = nerim::bench::TimeFramePairs(
      state, [&] { ThroughTheConnection(shop); }, [&] { PlainGuestShop(world.board, shop); });
  nerim::bench::ReportFramePairs(state, times, "connection_ms", "plain_ms");
  state.counters["goal"] = 1.3;
  state.counters["budget_ms"] = 0.3;
}
BENCHMARK(BM_GuestShopOf40)->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_AuctionListOf500(benchmark::State& state) {
  World& world = Get();
  std::vector<offlineshop::AuctionListElement> auctions;
  for (uint32_t i = 0; i < 500; ++i) {
    offlineshop::AuctionListElement entry;
    entry.auction.item.item = Sword(i + 1);
    entry.auction.item.price = {100, 0};
    entry.auction.ownerName = "Elif";
    entry.auction.duration = 3600;
    // Differs from the item's own price of 100, so the two price fields can be told apart in the
    // resulting dict.
    entry.price = 250 + i;
    entry.priceavg = 260;
    auctions.push_back(entry);
  }
  const Bytes list = packet::OfflineshopAuctionList(auctions);
  const auto times = nerim::bench::TimeFramePairs(
      state, [&] { ThroughTheConnection(list); }, [&] { PlainAuctionList(world.board, list); });
  nerim::bench::ReportFramePairs(state, times, "connection_ms", "plain_ms");
  state.counters["goal"] = 1.3;
}
BENCHMARK(BM_AuctionListOf500)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_ItemHash(benchmark::State& state) {
  // Called only for its effect: the item table has to be filled before either hash looks up a
  // vnum.
  Get();
  std::vector<haskshop::TShopPlayerItem> items(1000);
  std::vector<Bytes> bytes;
  for (uint32_t i = 0; i < items.size(); ++i) {
    bytes.push_back(Sword(i + 1).Build());
    // Both sides hash the same data, one as a struct and one as raw bytes. This relies on the
    // struct having the packet's layout and on Build giving at least sizeof(items[i]) bytes.
    std::memcpy(&items[i], bytes.back().data(), sizeof(items[i]));
  }
  // Collects every hash so that the loops can't be optimized away; unsigned wraparound does no
  // harm, as the sum itself is not used.
  uint32_t sink = 0;
  const auto times = nerim::bench::TimeFramePairs(
      state,
      [&] {
        for (const auto& item : items) sink += haskshop::GetItemHash(item);
      },
      [&] {
        for (const Bytes& item : bytes) sink += PlainHash(item.data());
      });
  benchmark::DoNotOptimize(sink);
  nerim::bench::ReportFramePairs(state, times, "hash_ms", "plain_ms");
  state.counters["goal"] = 1.2;
}
BENCHMARK(BM_ItemHash)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
