/*
 * Builds the script module haskshop: a method table and named constants, through which Python
 * scripts drive the shop windows. A call reads its arguments from the script's tuple into locals
 * and then goes one of three ways: to the network stream as a request, to the shop singleton that
 * keeps histories, boards, notifications and entities, or to a calculation done here, such as the
 * search for room in the shop grid. Both singletons may be absent, so their pointers are tested at
 * the point of use, and a call without them still answers with None, an empty list or a neutral
 * value. Arguments are checked before anything is sent or stored, so a rejected call has no
 * effect. The grid functions work on a local array and share no state between calls.
 */
#include "PythonOskeltShopModule.h"

#include <Python.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <new>
#include <vector>

#include "HaskShopPython.h"
#include "InstanceBase.h"
#include "ItemData.h"
#include "ItemManager.h"
#include "PythonCharacterManager.h"
#include "PythonNetworkStream.h"
#include "PythonOskeltShop.h"
#include "PythonUtils.h"
#include "Screen.h"

namespace haskshop_module {

namespace hsp = haskshop::python;

// ReadFilter demands this many (type, value) pairs, and scripts see the same number as
// FILTER_ATTRIBUTE_NUM, so both sides change together.
constexpr int kFilterAttributeCount = 5;
constexpr int kGridWidth = 15;
constexpr int kGridHeight = 10;
// A cell number runs through all pages: 15 * 10 = 150 cells a page and 450 in total. Cell 163 is
// page 163 / 150 = 1, index 13, which is row 0, column 13.
constexpr int kPageCells = kGridWidth * kGridHeight;
constexpr int kPageCount = 3;
constexpr int kGridCells = kPageCells * kPageCount;

// Null while no shop object exists. Callers test it before they use it.
CPythonOskeltShop* Shop() {
  return CSingleton<CPythonOskeltShop>::ms_singleton;
}

// Null while no network stream exists; a request is then dropped without an error to the script.
CPythonNetworkStream* Network() {
  return CSingleton<CPythonNetworkStream>::ms_singleton;
}

// ---- argument readers: false on a missing or mistyped argument ----

bool GetU8(PyObject* args, int i, uint8_t* out) {
  // The type of out decides which PyTuple_GetInteger is called, here the one for 8 bits.
  return PyTuple_GetInteger(args, i, out);
}
bool GetU16(PyObject* args, int i, uint16_t* out) {
  return PyTuple_GetInteger(args, i, out);
}
// Reads into a local first, so *out keeps its old value when the argument is refused.
bool GetU32(PyObject* args, int i, uint32_t* out) {
  unsigned int value = 0;
  if (!PyTuple_GetUnsignedInteger(args, i, &value)) return false;
  *out = value;
  return true;
}
bool GetInt(PyObject* args, int i, int32_t* out) {
  int value = 0;
  if (!PyTuple_GetInteger(args, i, &value)) return false;
  *out = value;
  return true;
}
// The detour through long long is needed because int64_t is plain long on some platforms, and a
// pointer to one does not convert to a pointer to the other.
bool GetInt64(PyObject* args, int i, int64_t* out) {
  long long value = 0;
  if (!PyTuple_GetLongLong(args, i, &value)) return false;
  *out = value;
  return true;
}

// A tuple argument (borrowed).
bool GetTuple(PyObject* args, int i, PyObject** out) {
  // The type check runs only after the fetch has succeeded, so *out is not inspected when the
  // argument is missing.
  return PyTuple_GetObject(args, i, out) && PyTuple_Check(*out);
}

// The standard bounded copy: padded with NULs, no terminator when the text fills the field.
template <size_t N>
void CopyField(char (&field)[N], const char* text) {
  // strnlen stops at N, so neither the read nor the write goes past the field: with N = 4, "ab"
  // becomes a, b, NUL, NUL and "abcdef" becomes a, b, c, d.
  std::memset(field, 0, N);
  std::memcpy(field, text, strnlen(text, N));
}

// The filter of SendFilterRequest and RegisterFilterHistory from argument first on: name, type,
// subtype, (price min, price max), (level min, level max), five (type, value), (sash, alchemy).
// The records are packed: values are read into locals, then stored.
bool ReadFilter(PyObject* args, int first, haskshop::TFilterInfo* filter) {
  *filter = {};
  // Takes seven argument slots, first to first + 6. On false the filter may already hold some
  // attributes, so callers drop it and report a bad argument.
  char* name = nullptr;
  uint8_t type = 0, subtype = 0;
  PyObject *prices = nullptr, *levels = nullptr, *attrs = nullptr, *last = nullptr;
  if (!PyTuple_GetString(args, first, &name) || !GetU8(args, first + 1, &type) ||
      !GetU8(args, first + 2, &subtype) || !GetTuple(args, first + 3, &prices) ||
      !GetTuple(args, first + 4, &levels) || !GetTuple(args, first + 5, &attrs) ||
      !GetTuple(args, first + 6, &last))
    return false;
  // The inner tuples are read by index: one that is too short fails the whole filter, while
  // elements after the second are not looked at.
  int64_t priceMin = 0, priceMax = 0;
  int32_t levelMin = 0, levelMax = 0, sash = 0, alchemy = 0;
  if (!GetInt64(prices, 0, &priceMin) || !GetInt64(prices, 1, &priceMax) || !GetInt(levels, 0, &levelMin) ||
      !GetInt(levels, 1, &levelMax) || !GetInt(last, 0, &sash) || !GetInt(last, 1, &alchemy))
    return false;
  // All five pairs must be present; an unused one still has to be passed as a pair of numbers.
  for (int i = 0; i < kFilterAttributeCount; ++i) {
    PyObject* pair = nullptr;
    uint8_t attrType = 0;
    int32_t value = 0;
    if (!GetTuple(attrs, i, &pair) || !GetU8(pair, 0, &attrType) || !GetInt(pair, 1, &value)) return false;
    filter->attrs[i].type = attrType;
    // Keeps the low 16 bits: 40000 is stored as 40000 - 65536 = -25536.
    filter->attrs[i].value = static_cast<int16_t>(value);
  }
  filter->type = type;
  filter->subtype = subtype;
  CopyField(filter->name, name);
  // Only the price member of the two bounds is filled; whatever else they hold stays as the
  // clearing at the top left it.
  filter->price_min.price = priceMin;
  filter->price_max.price = priceMax;
  filter->level_min = levelMin;
  filter->level_max = levelMax;
  filter->sash = sash;
  filter->alchemy = alchemy;
  return true;
}

// A price (money, then cheque unless without it) of the arguments from first.
bool ReadPrice(PyObject* args, int first, haskshop::TPriceInfo* price, bool withCheque = true) {
  // Uses two argument slots, or one without cheque. In that case the cheque is still written, as
  // 0, so the caller's record is complete either way.
  int64_t money = 0;
  int32_t cheque = 0;
  if (!GetInt64(args, first, &money) || (withCheque && !GetInt(args, first + 1, &cheque))) return false;
  price->price = money;
  price->cheque = cheque;
  return true;
}

// ---- requests ----

// A request without arguments.
template <bool (CPythonNetworkStream::*Send)()>
PyObject* Request(PyObject*, PyObject*) {
  // The send method is a template parameter, so each request gets a plain function that fits the
  // method table. The bool it returns is dropped: the script gets None whether or not the packet
  // went out.
  if (CPythonNetworkStream* network = Network()) (network->*Send)();
  return Py_BuildNone();
}

// A request of one u32.
template <bool (CPythonNetworkStream::*Send)(DWORD)>
PyObject* RequestU32(PyObject*, PyObject* args) {
  // The argument is checked before the network is looked up, so a script error shows up even when
  // there is no stream to send on.
  uint32_t value = 0;
  if (!GetU32(args, 0, &value)) return Py_BadArgument();
  if (CPythonNetworkStream* network = Network()) (network->*Send)(value);
  return Py_BuildNone();
}

// A request of two u32.
template <bool (CPythonNetworkStream::*Send)(DWORD, DWORD)>
PyObject* RequestU32Pair(PyObject*, PyObject* args) {
  // The two values are passed on in the order the script gave them; as they have the same type, a
  // swap would go unnoticed by the compiler.
  uint32_t first = 0, second = 0;
  if (!GetU32(args, 0, &first) || !GetU32(args, 1, &second)) return Py_BadArgument();
  if (CPythonNetworkStream* network = Network()) (network->*Send)(first, second);
  return Py_BuildNone();
}

// Script arguments: shop, item, price. The third parameter of the send is fixed to false here and
// cannot be chosen by the script.
PyObject* haskshopSendBuyItem(PyObject*, PyObject* args) {
  uint32_t shop = 0, item = 0;
  int64_t price = 0;
  if (!GetU32(args, 0, &shop) || !GetU32(args, 1, &item) || !GetInt64(args, 2, &price))
    return Py_BadArgument();
  if (CPythonNetworkStream* network = Network()) network->SendOskeltShopBuyItem(shop, item, false, price);
  return Py_BuildNone();
}

// Script arguments: window, cell, destination cell, money, cheque. ReadPrice starts at index 3 and
// so takes indexes 3 and 4.
PyObject* haskshopSendAddItem(PyObject*, PyObject* args) {
  uint8_t window = 0;
  uint16_t cell = 0;
  int32_t destination = 0;
  haskshop::TPriceInfo price{};
  if (!GetU8(args, 0, &window) || !GetU16(args, 1, &cell) || !GetInt(args, 2, &destination) ||
      !ReadPrice(args, 3, &price))
    return Py_BadArgument();
  // Cleared first, so the fields not set below go out as zero and not as leftover stack bytes.
  haskshop::TShopItemInfo item{};
  item.pos = SItemPos(window, cell);
  item.destcell = destination;
  item.price = price;
  if (CPythonNetworkStream* network = Network()) network->SendOskeltShopAddItem(item);
  return Py_BuildNone();
}

// Script arguments: item, money, cheque.
PyObject* haskshopSendEditItem(PyObject*, PyObject* args) {
  uint32_t item = 0;
  haskshop::TPriceInfo price{};
  if (!GetU32(args, 0, &item) || !ReadPrice(args, 1, &price)) return Py_BadArgument();
  if (CPythonNetworkStream* network = Network()) network->SendOfflineShopEditItem(item, price);
  return Py_BuildNone();
}

PyObject* haskshopSendFilterRequest(PyObject*, PyObject* args) {
  // Left uninitialised on purpose of no reader: ReadFilter clears it before it reads anything, and
  // it is sent only if that succeeded.
  haskshop::TFilterInfo filter;
  if (!ReadFilter(args, 0, &filter)) return Py_BadArgument();
  if (CPythonNetworkStream* network = Network()) network->SendOskeltShopFilterRequest(filter);
  return Py_BuildNone();
}

// Script arguments: owner, item, money, cheque. The offer starts zeroed, so the fields that the
// script does not supply are sent as 0.
PyObject* haskshopSendOfferCreate(PyObject*, PyObject* args) {
  uint32_t owner = 0, item = 0;
  haskshop::TPriceInfo price{};
  if (!GetU32(args, 0, &owner) || !GetU32(args, 1, &item) || !ReadPrice(args, 2, &price))
    return Py_BadArgument();
  haskshop::TOfferInfo offer{};
  offer.ownerid = owner;
  offer.itemid = item;
  offer.price = price;
  if (CPythonNetworkStream* network = Network()) network->SendOskeltShopOfferCreate(offer);
  return Py_BuildNone();
}

// Script arguments: auction, money, cheque.
PyObject* haskshopSendAuctionAddOffer(PyObject*, PyObject* args) {
  uint32_t auction = 0;
  haskshop::TPriceInfo price{};
  if (!GetU32(args, 0, &auction) || !ReadPrice(args, 1, &price)) return Py_BadArgument();
  if (CPythonNetworkStream* network = Network()) network->SendOskeltShopAuctionAddOffer(auction, price);
  return Py_BuildNone();
}

// Script arguments: window, cell, money. The false given to ReadPrice means that no cheque
// argument is expected, and the price goes out with cheque 0.
PyObject* haskshopSendAuctionCreate(PyObject*, PyObject* args) {
  uint8_t window = 0;
  uint16_t cell = 0;
  haskshop::TPriceInfo price{};
  if (!GetU8(args, 0, &window) || !GetU16(args, 1, &cell) || !ReadPrice(args, 2, &price, false))
    return Py_BadArgument();
  if (CPythonNetworkStream* network = Network())
    network->SendOskeltShopAuctionCreate(SItemPos(window, cell), price);
  return Py_BuildNone();
}

PyObject* haskshopSendShopDecorationUse(PyObject*, PyObject* args) {
  int32_t decoration = 0;
  if (!GetInt(args, 0, &decoration)) return Py_BadArgument();
  if (CPythonNetworkStream* network = Network()) network->SendShopDecorationUsage(decoration);
  return Py_BuildNone();
}

PyObject* haskshopSendShopMoveItem(PyObject*, PyObject* args) {
  int32_t first = 0, second = 0;
  if (!GetInt(args, 0, &first) || !GetInt(args, 1, &second)) return Py_BadArgument();
  if (CPythonNetworkStream* network = Network()) network->SendShopMoveItem(first, second);
  return Py_BuildNone();
}

PyObject* haskshopSendTitleChange(PyObject*, PyObject* args) {
  char* title = nullptr;
  if (!PyTuple_GetString(args, 0, &title)) return Py_BadArgument();
  if (CPythonNetworkStream* network = Network()) network->SendOskeltShopTitleChange(title);
  return Py_BuildNone();
}

// ---- histories ----

PyObject* haskshopGetFilterHistory(PyObject*, PyObject*) {
  // Without a shop the script gets an empty list, so it can loop over the result without testing
  // for None.
  if (!Shop()) return PyList_New(0);
  try {
    return Shop()->GetFilterHistory();
  } catch (const std::bad_alloc&) {
    // A C++ exception must not unwind through the interpreter's C frames, so it is turned into
    // Python's MemoryError here.
    return PyErr_NoMemory();
  }
}

// Script arguments: the count at index 0, then the filter at indexes 1 to 7 in the order
// ReadFilter describes.
PyObject* haskshopRegisterFilterHistory(PyObject*, PyObject* args) {
  CPythonOskeltShop::TFilterHistoryElement element{};
  uint32_t count = 0;
  if (!GetU32(args, 0, &count) || !ReadFilter(args, 1, &element.filter)) return Py_BadArgument();
  element.count = count;
  // The time is taken here, at registration; the script does not supply one.
  element.datetime = CPythonOskeltShop::Now();
  try {
    // Trimming a history loaded with many entries takes room for their keys.
    if (Shop()) Shop()->AddNewFilterToHistory(element);
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
  return Py_BuildNone();
}

PyObject* haskshopGetItemNames(PyObject*, PyObject*) {
  PyObject* list = PyList_New(0);
  // If the list could not be made, the null is returned as it is, with the interpreter's error
  // already set.
  if (!list || !Shop()) return list;
  for (const std::string& name : Shop()->GetItemNames()) {
    PyObject* text = PyString_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size()));
    // A failure halfway gives up the partial list and returns null, which makes the interpreter
    // raise the pending error. XDECREF is needed because text itself may be the null.
    if (!text || PyList_Append(list, text) != 0) {
      Py_XDECREF(text);
      Py_DECREF(list);
      return nullptr;
    }
    // PyList_Append takes its own reference, so the one from creating the string is released here;
    // otherwise each name would leak.
    Py_DECREF(text);
  }
  return list;
}

// ---- boards ----

template <void (CPythonOskeltShop::*Set)(PyObject*)>
PyObject* SetBoard(PyObject*, PyObject* args) {
  // The board is borrowed from the argument tuple; no reference is added here before it is handed
  // to the setter.
  PyObject* board = nullptr;
  if (!PyTuple_GetObject(args, 0, &board)) return Py_BadArgument();
  if (Shop()) (Shop()->*Set)(board);
  return Py_BuildNone();
}

template <PyObject* (CPythonOskeltShop::*Get)() const>
PyObject* GetBoard(PyObject*, PyObject*) {
  // A missing shop and a board that was not set look the same to the script: both give None.
  PyObject* board = Shop() ? (Shop()->*Get)() : nullptr;
  if (!board) return Py_BuildNone();
  // The interpreter releases the object that a method returns, so a reference is added for it.
  // Without this, each call would take one away from the board's owner.
  Py_INCREF(board);
  return board;
}

template <void (CPythonOskeltShop::*Add)(int, int)>
PyObject* AddItem(PyObject*, PyObject* args) {
  // Serves both the shop and the auction building; the template parameter picks the method that
  // receives the two ints.
  int32_t a = 0, b = 0;
  if (!GetInt(args, 0, &a) || !GetInt(args, 1, &b)) return Py_BadArgument();
  if (Shop()) (Shop()->*Add)(a, b);
  return Py_BuildNone();
}

template <bool Show>
PyObject* ShowShopNames(PyObject*, PyObject*) {
  if (Shop()) Shop()->SetShowShopNames(Show);
  return Py_BuildNone();
}

// ---- the shop grid ----

using Grid = bool[kPageCount][kPageCells];

// Null when the item manager is absent or does not know the vnum. MarkItem turns that into a bad
// argument, haskshopCheckShopSpace into False.
CItemData* ItemData(uint32_t vnum) {
  CItemManager* items = CItemManager::ms_singleton;
  CItemData* data = nullptr;
  return items && items->GetItemDataPointer(vnum, &data) ? data : nullptr;
}

// How marking ended. The two grid functions map kBadArgument to the bad argument answer, kOffPages
// to None and kNoMemory to MemoryError; the grid is used only after kDone.
enum class Marked { kDone, kBadArgument, kOffPages, kNoMemory };

// Marks the cells an item covers; its page must be 0, 1 or 2.
Marked MarkItem(uint32_t vnum, int32_t cell, Grid& grid) {
  const CItemData* data = ItemData(vnum);
  if (!data) return Marked::kBadArgument;
  // Division truncates toward zero, so cells -149 to -1 also land on page 0. They pass the page
  // check and are caught by the index check in the loop.
  const int page = cell / kPageCells;
  if (page < 0 || page >= kPageCount) return Marked::kOffPages;
  const int r = cell - page * kPageCells;
  // An item is one column wide and GetSize() rows high, a row being 15 cells further on. Size 3 at
  // cell 163 marks indexes 13, 28 and 43 of page 1. Rows below the page are skipped: size 2 at
  // cell 140 marks 140, but not 155.
  for (int k = 0; k < data->GetSize(); ++k) {
    const int index = r + kGridWidth * k;
    if (index >= 0 && index < kPageCells) grid[page][index] = true;
  }
  return Marked::kDone;
}

// Whether every element is a pair of plain ints: reading those runs no script code.
bool PlainPairs(PyObject* list) {
  // The exact checks matter: a subclass of int or tuple could bring its own script code. A bool is
  // such a subclass, so a list holding one takes the slower path in MarkItems. An empty list
  // counts as plain.
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
    PyObject* element = PyList_GET_ITEM(list, i);
    if (!PyTuple_CheckExact(element) || PyTuple_GET_SIZE(element) != 2 ||
        !PyInt_CheckExact(PyTuple_GET_ITEM(element, 0)) || !PyInt_CheckExact(PyTuple_GET_ITEM(element, 1)))
      return false;
  }
  return true;
}

// Marks the cells the listed items (vnum, cell) cover.
Marked MarkItems(PyObject* list, Grid& grid) {
  if (!PyList_Check(list)) return Marked::kBadArgument;
  // On this path no script code can run, so the list cannot change during the loop and its
  // borrowed elements need no extra references.
  if (PlainPairs(list)) {
    // The values cut to their widths, as the argument readers cut them.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
      PyObject* element = PyList_GET_ITEM(list, i);
      // The casts keep the low 32 bits: a vnum of -1 becomes 4294967295, which is then looked up
      // like another vnum.
      const Marked marked = MarkItem(static_cast<uint32_t>(PyInt_AS_LONG(PyTuple_GET_ITEM(element, 0))),
                                     static_cast<int32_t>(PyInt_AS_LONG(PyTuple_GET_ITEM(element, 1))), grid);
      if (marked != Marked::kDone) return marked;
    }
    return Marked::kDone;
  }
  // Reading an element may run script code (its __int__), which may change the list: it is taken as
  // it stands now. Not into a script tuple: making one may run the collector, and a finalizer may
  // empty the list while it is copied; holding the elements runs nothing.
  std::vector<CScriptObjectRef> items;
  try {
    // Reserving is the step that can run out of memory, so it alone stands in the try; the filling
    // loop below stays within the reserved room.
    items.reserve(static_cast<size_t>(PyList_GET_SIZE(list)));
  } catch (const std::bad_alloc&) {
    return Marked::kNoMemory;
  }
  for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) items.emplace_back(PyList_GET_ITEM(list, i));
  for (const CScriptObjectRef& item : items) {
    // The reference held in items keeps the element alive even if an __int__ called by the readers
    // removes it from the script's list.
    PyObject* element = item.Get();
    uint32_t vnum = 0;
    int32_t cell = 0;
    // The size is tested before the reads, so a tuple of three is refused as well, as it is on the
    // plain path.
    if (!PyTuple_Check(element) || PyTuple_GET_SIZE(element) != 2 || !GetU32(element, 0, &vnum) ||
        !GetInt(element, 1, &cell))
      return Marked::kBadArgument;
    const Marked marked = MarkItem(vnum, cell, grid);
    if (marked != Marked::kDone) return marked;
  }
  return Marked::kDone;
}

// Whether an item of size fits at index j of a page.
bool Fits(const bool (&page)[kPageCells], int j, int size) {
  // Checks the same column of cells that MarkItem marks. On a free page, size 2 at index 130 needs
  // 130 and 145 and fits; size 3 would also need 160, past the last index 149, so an item does not
  // run over into the next page. A size of 0 or less tests no cell and fits.
  for (int k = 0; k < size; ++k) {
    const int index = j + kGridWidth * k;
    if (index < 0 || index >= kPageCells || page[index]) return false;
  }
  return true;
}

// Script arguments: the size of the new item and the list of (vnum, cell) already placed. Answers
// the lowest cell number with room, or None when no page has any.
PyObject* haskshopGetFirstEmptyCell(PyObject*, PyObject* args) {
  int32_t size = 0;
  PyObject* list = nullptr;
  if (!GetInt(args, 0, &size) || !PyTuple_GetObject(args, 1, &list)) return Py_BadArgument();
  // A local array that starts all free, so nothing is left over from an earlier call.
  Grid grid = {};
  const Marked marked = MarkItems(list, grid);
  if (marked == Marked::kBadArgument) return Py_BadArgument();
  if (marked == Marked::kNoMemory) return PyErr_NoMemory();
  if (marked == Marked::kOffPages) return Py_BuildNone();
  // Size 0 needs no room, so the answer is cell 0 even when that cell is taken. The list has been
  // checked by then, and a bad one is still reported.
  if (size == 0) return ZibarPy_BuildValue("i", 0);
  // Goes page by page and, within a page, row by row from the left. With page 0 full and indexes 0
  // to 3 of page 1 taken, size 1 gives 1 * 150 + 4 = 154.
  for (int page = 0; page < kPageCount; ++page)
    for (int j = 0; j < kPageCells; ++j)
      if (Fits(grid[page], j, size)) return ZibarPy_BuildValue("i", page * kPageCells + j);
  return Py_BuildNone();
}

// Script arguments: the list of placed (vnum, cell), the vnum to place, its cell, and the first
// locked cell. Answers whether the item can go there.
PyObject* haskshopCheckShopSpace(PyObject*, PyObject* args) {
  PyObject* list = nullptr;
  uint32_t vnum = 0;
  int32_t cell = 0, lock = 0;
  if (!PyTuple_GetObject(args, 0, &list) || !GetU32(args, 1, &vnum) || !GetInt(args, 2, &cell) ||
      !GetInt(args, 3, &lock))
    return Py_BadArgument();
  const CItemData* target = ItemData(vnum);
  // An unknown vnum answers False before the list is looked at, so a malformed list goes
  // unreported in that case.
  if (!target) return PyBool_FromLong(0);
  // Read before MarkItems, which may run script code, so the item data is not touched after that.
  const int size = target->GetSize();
  Grid grid = {};
  const Marked marked = MarkItems(list, grid);
  if (marked == Marked::kBadArgument) return Py_BadArgument();
  if (marked == Marked::kNoMemory) return PyErr_NoMemory();
  if (marked == Marked::kOffPages) return Py_BuildNone();
  // Locked cells count as taken, from lock up to the last cell, 449. A lock of 150 leaves only
  // page 0 open, 450 or more locks nothing, and a negative value locks the whole grid.
  for (int locked = lock < 0 ? 0 : lock; locked < kGridCells; ++locked)
    grid[locked / kPageCells][locked % kPageCells] = true;
  // This check must come before the division: cell 450 would give page 3, outside the array.
  if (cell < 0 || cell >= kGridCells) return PyBool_FromLong(0);
  const int page = cell / kPageCells;
  return PyBool_FromLong(Fits(grid[page], cell - page * kPageCells, size));
}

// ---- items and prices ----

PyObject* haskshopGetItemHash(PyObject*, PyObject* args) {
  // Starts zeroed, so members not filled from the arguments are the same on each call and cannot
  // make the hash vary for equal items.
  haskshop::TShopPlayerItem item{};
  uint32_t vnum = 0, count = 0;
  PyObject *sockets = nullptr, *attrs = nullptr;
  if (!GetU32(args, 0, &vnum) || !GetU32(args, 1, &count) || !GetTuple(args, 2, &sockets) ||
      !GetTuple(args, 3, &attrs))
    return Py_BadArgument();
  item.vnum = vnum;
  item.count = count;
  // The script must pass a value for each socket and a pair for each attribute, empty ones
  // included; a shorter tuple is a bad argument.
  for (int i = 0; i < haskshop::kItemSocketCount; ++i) {
    int32_t socket = 0;
    if (!GetInt(sockets, i, &socket)) return Py_BadArgument();
    item.sockets[i] = socket;
  }
  for (int i = 0; i < haskshop::kItemAttributeCount; ++i) {
    PyObject* pair = nullptr;
    uint8_t type = 0;
    int32_t value = 0;
    if (!GetTuple(attrs, i, &pair) || !GetU8(pair, 0, &type) || !GetInt(pair, 1, &value))
      return Py_BadArgument();
    item.attrs[i].type = type;
    // Cut to 16 bits as in ReadFilter, so 40000 goes into the hash as -25536.
    item.attrs[i].value = static_cast<int16_t>(value);
  }
  // The format "I" hands the hash over as unsigned; "i" would show large values as negative
  // numbers.
  return ZibarPy_BuildValue("I", haskshop::GetItemHash(item));
}

PyObject* haskshopGetItemPriceCache(PyObject*, PyObject* args) {
  uint32_t vnum = 0, hash = 0, count = 0;
  if (!GetU32(args, 0, &vnum) || !GetU32(args, 1, &hash) || !GetU32(args, 2, &count)) return Py_BadArgument();
  // Empty both when there is no shop and when no price is known for this vnum, hash and count; the
  // script sees None for either.
  const std::optional<haskshop::TPriceInfo> price =
      Shop() ? Shop()->GetPriceHistory(vnum, hash, count) : std::nullopt;
  if (!price) return Py_BuildNone();
  hsp::PythonSafeDict dict = hsp::PythonSafeDict::New();
  dict.Set("value", hsp::NewLong(price->price));
  dict.Set("cheque", hsp::NewInt(price->cheque));
  // Tested once, after both values have been set, instead of after each step.
  if (!dict) return PyErr_NoMemory();
  // dict keeps its own reference until the function ends; the added one belongs to the caller.
  Py_INCREF(dict.get());
  return dict.get();
}

PyObject* haskshopRegisterItemPriceCache(PyObject*, PyObject* args) {
  uint32_t vnum = 0, hash = 0, count = 0;
  haskshop::TPriceInfo price{};
  if (!GetU32(args, 0, &vnum) || !GetU32(args, 1, &hash) || !GetU32(args, 2, &count) ||
      !ReadPrice(args, 3, &price))
    return Py_BadArgument();
  // The script passes the hash before the count, but this call takes the count first. Both are
  // uint32_t, so the compiler would accept a swap.
  if (Shop()) Shop()->RegisterPriceHistory(vnum, count, hash, price);
  return Py_BuildNone();
}

// ---- notifications ----

PyObject* haskshopLoadNotifications(PyObject*, PyObject*) {
  if (Shop()) Shop()->LoadNotifications();
  return Py_BuildNone();
}

PyObject* haskshopRegisterNotification(PyObject*, PyObject* args) {
  int32_t type = 0;
  char *who = nullptr, *format = nullptr;
  uint32_t what = 0;
  int64_t datetime = 0;
  bool save = false;
  // Script arguments: type, who, what, format, datetime, and whether to save.
  if (!GetInt(args, 0, &type) || !PyTuple_GetString(args, 1, &who) || !GetU32(args, 2, &what) ||
      !PyTuple_GetString(args, 3, &format) || !GetInt64(args, 4, &datetime) ||
      !PyTuple_GetBoolean(args, 5, &save))
    return Py_BadArgument();
  haskshop::TNotificationInfo info{};
  // Only the low 8 bits are kept: a type of 260 is stored as 4.
  info.type = static_cast<uint8_t>(type);
  info.what = what;
  info.datetime = datetime;
  CopyField(info.who, who);
  CopyField(info.format, format);
  // Notifications registered through this call are stored as seen; the script has no argument for
  // it.
  info.seen = 1;
  if (!Shop()) return Py_BuildNone();
  Shop()->RegisterNotification(info);
  // Saving comes after registering, so that the new entry is part of what is saved.
  if (save) Shop()->SaveNotifications();
  return Py_BuildNone();
}

PyObject* haskshopGetNotifications(PyObject*, PyObject*) {
  if (!Shop()) return PyList_New(0);
  try {
    // A copy: making the values may run the collector, and a finalizer may reload or add to the queue.
    const std::deque<haskshop::TNotificationInfo>& queue = Shop()->GetNotifications();
    // From here on only the copy is read; the reference to the queue is not used again.
    const std::vector<haskshop::TNotificationInfo> notifications(queue.begin(), queue.end());
    const hsp::PythonSafeList list =
        hsp::ExtractPythonListFromContainer(notifications, hsp::ExtractPythonDictNotification);
    if (!list) return PyErr_NoMemory();
    // As with the price dictionary, list holds its own reference and the returned object needs
    // another.
    Py_INCREF(list.get());
    return list.get();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

// ---- visited shops and entities ----

PyObject* haskshopIsShopVisited(PyObject*, PyObject* args) {
  int32_t id = 0;
  if (!GetInt(args, 0, &id)) return Py_BadArgument();
  // The && binds tighter than the ?:, so a missing shop gives 0, the same as a shop not visited.
  return ZibarPy_BuildValue("i", Shop() && Shop()->IsShopVisited(static_cast<DWORD>(id)) ? 1 : 0);
}

PyObject* haskshopClearVisitedShops(PyObject*, PyObject*) {
  if (Shop()) Shop()->ClearVisitedShops();
  return Py_BuildNone();
}

// Whether a float truncates to an int (false for NaN).
bool FitsInt(float value) {
  // The upper bound is strict because the largest int, 2147483647, has no exact float and would
  // round up to 2147483648, which no longer fits. The lower bound is exactly -2147483648 and may
  // be included. Comparisons with NaN are false, so NaN is refused.
  return value >= static_cast<float>(std::numeric_limits<int>::min()) && value < 2147483648.0f;
}

// Script arguments: the vid of a shop entity and a height added to its z before projecting, to aim
// at a point above it. The pair (-100, -100) means there is nothing to show.
PyObject* haskshopGetProjectPosition(PyObject*, PyObject* args) {
  int32_t vid = 0, height = 0;
  if (!GetInt(args, 0, &vid) || !GetInt(args, 1, &height)) return Py_BuildException();
  const haskshop::ShopInstance* entity = Shop() ? Shop()->FindEntity(static_cast<DWORD>(vid)) : nullptr;
  if (!entity) return ZibarPy_BuildValue("(ii)", -100, -100);
  const D3DXVECTOR3& position = entity->GetPosition();
  float x = 0.0f, y = 0.0f, z = 0.0f;
  CScreen::ProjectPosition(position.x, position.y, position.z + static_cast<float>(height), &x, &y, &z);
  // Behind the eye, or beyond what an int holds (a point near the eye's plane projects to any size,
  // or to NaN): off the screen.
  if (std::trunc(z) == 1.0f || !FitsInt(x) || !FitsInt(y)) return ZibarPy_BuildValue("(ii)", -100, -100);
  // The casts drop the fraction, 12.9 becoming 12. Converting a float outside the range of int is
  // undefined in C++, so the FitsInt checks must stay ahead of them.
  return ZibarPy_BuildValue("(ii)", static_cast<int>(x), static_cast<int>(y));
}

PyObject* haskshopGetMainCharacterDistance(PyObject*, PyObject* args) {
  int32_t vid = 0;
  if (!GetInt(args, 0, &vid)) return Py_BuildException();
  const haskshop::ShopInstance* entity = Shop() ? Shop()->FindEntity(static_cast<DWORD>(vid)) : nullptr;
  CPythonCharacterManager* characters = CSingleton<CPythonCharacterManager>::ms_singleton;
  CInstanceBase* main = characters ? characters->GetMainInstancePtr() : nullptr;
  // A real distance is not negative, so -1 tells the script that the entity or the main character
  // is missing.
  if (!entity || !main) return ZibarPy_BuildValue("f", -1.0f);
  D3DXVECTOR3 pixel;
  main->NEW_GetPixelPosition(&pixel);
  const D3DXVECTOR3& position = entity->GetPosition();
  // The y values are added because the two positions use opposite signs for y. Entity (400, -300)
  // and character (100, 700) give dx = 300 and dy = 400, so the distance is 500. Height is left
  // out.
  const float dx = position.x - pixel.x, dy = position.y + pixel.y;
  return ZibarPy_BuildValue("f", std::sqrt(dx * dx + dy * dy));
}

using N = CPythonNetworkStream;

// The names on the left are what scripts call, and some differ from the method behind them. The
// interpreter's function objects point into this table, so it must outlive the module, and the
// null entry marks its end. With METH_VARARGS even the requests without arguments receive a tuple,
// which they ignore.
PyMethodDef s_methods[] = {
    {"SendShopCreate", Request<&N::SendOskeltShopCreateShop>, METH_VARARGS, nullptr},
    {"SendForceCloseShop", Request<&N::SendOskeltShopForceCloseShop>, METH_VARARGS, nullptr},
    {"SendOpenShop", RequestU32<&N::SendOskeltShopOpenShop>, METH_VARARGS, nullptr},
    {"SendOpenShopOwner", Request<&N::SendOskeltShopOpenShopOwner>, METH_VARARGS, nullptr},
    {"SendBuyItem", haskshopSendBuyItem, METH_VARARGS, nullptr},
    {"SendAddItem", haskshopSendAddItem, METH_VARARGS, nullptr},
    {"SendRemoveItem", RequestU32<&N::SendOskeltShopRemoveItem>, METH_VARARGS, nullptr},
    {"SendEditItem", haskshopSendEditItem, METH_VARARGS, nullptr},
    {"SendFilterRequest", haskshopSendFilterRequest, METH_VARARGS, nullptr},
    {"SendRandomSearchFillRequest", Request<&N::SendOskeltShopSearchFillRequest>, METH_VARARGS, nullptr},
    {"SendOfferCreate", haskshopSendOfferCreate, METH_VARARGS, nullptr},
    {"SendOfferAccept", RequestU32<&N::SendOskeltShopOfferAccept>, METH_VARARGS, nullptr},
    {"SendOfferCancel", RequestU32Pair<&N::SendOskeltShopOfferCancel>, METH_VARARGS, nullptr},
    {"SendOfferListRequest", Request<&N::SendOskeltShopOfferListRequest>, METH_VARARGS, nullptr},
    {"SendSafeboxOpen", Request<&N::SendOskeltShopSafeboxOpen>, METH_VARARGS, nullptr},
    {"SendSafeboxGetItem", RequestU32<&N::SendOskeltShopSafeboxGetItem>, METH_VARARGS, nullptr},
    {"SendSafeboxGetValutes", Request<&N::SendOskeltShopSafeboxGetValutes>, METH_VARARGS, nullptr},
    {"SendSafeboxClose", Request<&N::SendOskeltShopSafeboxClose>, METH_VARARGS, nullptr},
    {"SendOffersListClose", Request<&N::SendOskeltOffersListClose>, METH_VARARGS, nullptr},
    {"SendCloseMyShopBoard", Request<&N::SendOskeltMyShopCloseBoard>, METH_VARARGS, nullptr},
    {"SendCloseShopGuestBoard", Request<&N::SendOskeltCloseShopGuestBoard>, METH_VARARGS, nullptr},
    {"SendAuctionListRequest", Request<&N::SendOskeltShopAuctionListRequest>, METH_VARARGS, nullptr},
    {"SendAuctionOpenAuction", RequestU32<&N::SendOskeltShopAuctionOpen>, METH_VARARGS, nullptr},
    {"SendAuctionAddOffer", haskshopSendAuctionAddOffer, METH_VARARGS, nullptr},
    {"SendAuctionExitFrom", RequestU32<&N::SendOskeltShopAuctionExitFrom>, METH_VARARGS, nullptr},
    {"SendAuctionCreate", haskshopSendAuctionCreate, METH_VARARGS, nullptr},
    {"SendMyAuctionOpen", Request<&N::SendOskeltShopMyAuctionOpen>, METH_VARARGS, nullptr},
    {"SendMyAuctionClose", Request<&N::SendOskeltShopMyAuctionClose>, METH_VARARGS, nullptr},
    {"SendMyAuctionCancel", Request<&N::SendOskeltShopMyAuctionCancel>, METH_VARARGS, nullptr},
    {"GetFilterHistory", haskshopGetFilterHistory, METH_VARARGS, nullptr},
    {"RegisterFilterHistory", haskshopRegisterFilterHistory, METH_VARARGS, nullptr},
    {"GetItemNames", haskshopGetItemNames, METH_VARARGS, nullptr},
    {"SetSearchShopBoard", SetBoard<&CPythonOskeltShop::SetSearchShopBoard>, METH_VARARGS, nullptr},
    {"GetSearchShopBoard", GetBoard<&CPythonOskeltShop::GetSearchShopBoard>, METH_VARARGS, nullptr},
    {"SetBusinessBoard", SetBoard<&CPythonOskeltShop::SetBusinessBoard>, METH_VARARGS, nullptr},
    {"GetBusinessBoard", GetBoard<&CPythonOskeltShop::GetBusinessBoard>, METH_VARARGS, nullptr},
    {"SetShopSkinBoard", SetBoard<&CPythonOskeltShop::SetShopSkinBoard>, METH_VARARGS, nullptr},
    {"GetShopSkinBoard", GetBoard<&CPythonOskeltShop::GetShopSkinBoard>, METH_VARARGS, nullptr},
    {"AddItemOnShop", AddItem<&CPythonOskeltShop::ShopBuilding_AddItem>, METH_VARARGS, nullptr},
    {"AddItemOnAuction", AddItem<&CPythonOskeltShop::AuctionBuilding_AddItem>, METH_VARARGS, nullptr},
    {"HideShopNames", ShowShopNames<false>, METH_VARARGS, nullptr},
    {"ShowShopNames", ShowShopNames<true>, METH_VARARGS, nullptr},
    {"SendMoveShopEntity", Request<&N::SendOskeltShopMoveShopEntity>, METH_VARARGS, nullptr},
    {"GetFirstEmptyCell", haskshopGetFirstEmptyCell, METH_VARARGS, nullptr},
    {"CheckShopSpace", haskshopCheckShopSpace, METH_VARARGS, nullptr},
    {"GetItemHash", haskshopGetItemHash, METH_VARARGS, nullptr},
    {"GetItemPriceCache", haskshopGetItemPriceCache, METH_VARARGS, nullptr},
    {"RegisterItemPriceCache", haskshopRegisterItemPriceCache, METH_VARARGS, nullptr},
    {"LoadNotifications", haskshopLoadNotifications, METH_VARARGS, nullptr},
    {"SendNotificationListRequest", Request<&N::SendOskeltNotificationListRequest>, METH_VARARGS, nullptr},
    {"SendNotificationListClose", Request<&N::SendOskeltNotificationListClose>, METH_VARARGS, nullptr},
    {"RegisterNotification", haskshopRegisterNotification, METH_VARARGS, nullptr},
    {"GetNotifications", haskshopGetNotifications, METH_VARARGS, nullptr},
    {"SendPriceAverageRequest", RequestU32Pair<&N::SendPriceAverageRequest>, METH_VARARGS, nullptr},
    {"SendShopDecorationUse", haskshopSendShopDecorationUse, METH_VARARGS, nullptr},
    {"SendShopMoveItem", haskshopSendShopMoveItem, METH_VARARGS, nullptr},
    {"SendTitleChange", haskshopSendTitleChange, METH_VARARGS, nullptr},
    {"IsShopVisited", haskshopIsShopVisited, METH_VARARGS, nullptr},
    {"ClearVisitedShops", haskshopClearVisitedShops, METH_VARARGS, nullptr},
    {"GetProjectPosition", haskshopGetProjectPosition, METH_VARARGS, nullptr},
    {"GetMainCharacterDistance", haskshopGetMainCharacterDistance, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The value is a long because that is what PyModule_AddIntConstant takes.
struct SConstant {
  const char* name;
  long value;
};
// Entries written with a k constant follow the code above when it changes; the plain numbers have
// to be kept in step by hand.
const SConstant kConstants[] = {
    {"FILTER_ATTRIBUTE_NUM", kFilterAttributeCount},
    {"FILTER_NAME_MAX_LEN", 24},
    {"SHOP_GRID_WIDTH", kGridWidth},
    {"SHOP_GRID_HEIGHT", kGridHeight},
    {"SAFEBOX_GRID_WIDTH", 9},
    {"SAFEBOX_GRID_HEIGHT", 11},
    {"SAFEBOX_PAGE_COUNT", 3},
    {"YANG_PER_CHEQUE", CPythonOskeltShop::kYangPerCheque},
    {"OFFSHOP_LOCK_INDEX_INIT", 150},
    {"TITLE_MAX_LEN", 32},
    {"TITLE_MIN_LEN", 3},
    {"MAX_VIEW_DISTANCE", 5000},
    {"NOTIFICATION_SELLER_SELLER_SOLD_ITEM", 0},
    {"NOTIFICATION_SELLER_NEW_OFFER_ON_ITEM", 1},
    {"NOTIFICATION_SELLER_SHOP_EXPIRED", 2},
    {"NOTIFICATION_SELLER_ITEM_EXPIRED", 3},
    {"NOTIFICATION_SELLER_AUCTION_NEW_OFFER", 4},
    {"NOTIFICATION_SELLER_AUCTION_EXPIRED", 5},
    {"NOTIFICATION_SELLER_AUCTION_SOLD", 6},
    {"NOTIFICATION_SELLER_OFFER_CANCELLED", 7},
    {"NOTIFICATION_BUYER_OFFER_DENIED", 8},
    {"NOTIFICATION_BUYER_OFFER_ACCEPTED", 9},
    {"NOTIFICATION_BUYER_OFFER_EXPIRED", 10},
    {"NOTIFICATION_BUYER_AUCTION_BUY", 11},
    {"NOTIFICATION_BUYER_AUCTION_RAISE", 12},
    {"NOTIFICATION_BUYER_AUCTION_LOST", 13},
    {"NOTIFICATION_SELLER_DECORATION_EXPIRED", 14},
};

}  // namespace haskshop_module

// The methods are registered first because the constants are added to the module object which that
// call returns.
void inithaskshop() {
  PyObject* module =
      ZibarPy_InitModule("haskshop", haskshop_module::s_methods);
  if (!module) return;
  for (const haskshop_module::SConstant& constant : haskshop_module::kConstants)
    PyModule_AddIntConstant(module, constant.name, constant.value);
}
