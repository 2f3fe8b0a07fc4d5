// The haskshop module from Python 2.7: every request's bytes against the sender's own, the
// TypeError before anything is sent or changed, the shop grid's cases, the item hash against the
// item dict's, the price cache, the boards, the histories through the module, and the entity
// questions without entities or a main character.
#include <Python.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HaskShopPython.h"
#include "ItemManager.h"
#include "NetDemoPackets.h"
#include "NetDoubles.h"
#include "NetScripts.h"
#include "PythonOskeltShop.h"
#include "PythonOskeltShopModule.h"
#include "ShopFaults.h"
#include "TempDir.h"
#include "Timer.h"

namespace nerim::test::shop {
namespace {

using net::Bytes;
using net::FedGameStream;

// A size item's vnum less 100 is its height in cells. The scripts below spell these vnums as plain
// numbers, such as (103, 0), so both have to change together.
enum : uint32_t { kSize1 = 101, kSize2 = 102, kSize3 = 103, kWeapon = 11, kNone = 99999 };

// SetUp does not reset this, so a test that moves the clock has to put it back itself.
int64_t g_moduleNow = 1700000000;

// Gives each test the module over a live shop, a few known items and a stream in the game phase
// whose sent bytes can be taken. The interpreter and its __main__ are shared by all tests of the
// binary, while the folder, items, stream and shop are new each time.
class ShopModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    CPythonOskeltShop::SetClock([] { return g_moduleNow; });
    for (uint32_t vnum : {kSize1, kSize2, kSize3, kWeapon}) {
      CItemData::SItemTable_r156 table{};
      table.dwVnum = vnum;
      // Heights 1, 2 and 3 come from vnums 101, 102 and 103; the weapon takes one cell.
      table.bSize = static_cast<BYTE>(vnum == kWeapon ? 1 : vnum - 100);
      table.bType = vnum == kWeapon ? CItemData::ITEM_TYPE_WEAPON : CItemData::ITEM_TYPE_NONE;
      std::snprintf(table.szLocaleName, sizeof table.szLocaleName, "item%u", vnum);
      items_.MakeItemData(vnum)->SetItemTableData(&table);
    }
    stream_.SetGamePhase();
    // Throws away what is already in the stream, so a test sees its own requests alone.
    stream_.TakeSent();
    shop_ = std::make_unique<CPythonOskeltShop>();
    // Registers the built-in module with the interpreter, which lets the import below find it
    // without a file. The import puts the name into __main__, where Eval looks it up.
    inithaskshop();
    ASSERT_TRUE(net::RunScript("import haskshop\n"));
  }
  void TearDown() override {
    // As in the history tests, the shop goes before its clock and its working directory.
    shop_.reset();
    CPythonOskeltShop::SetClock(nullptr);
    cwd_.reset();
  }

  // repr() of the expression in __main__, or the name of the exception it raised.
  static std::string Eval(const std::string& expression) {
    // Both calls return borrowed references, so nothing here is released.
    PyObject* globals = PyModule_GetDict(PyImport_AddModule("__main__"));
    // Py_eval_input accepts a single expression; statements have to go through net::RunScript.
    PyObject* result = PyRun_String(expression.c_str(), Py_eval_input, globals, globals);
    if (!result) {
      PyObject *type = nullptr, *value = nullptr, *trace = nullptr;
      // Fetching also clears the error, which would otherwise still be pending at the next call
      // into the interpreter. The three references now belong to this function, and any of them
      // may be null.
      PyErr_Fetch(&type, &value, &trace);
      std::string name = type ? reinterpret_cast<PyTypeObject*>(type)->tp_name : "?";
      // Without a dot rfind gives npos, npos + 1 wraps to 0, and the name stays whole.
      name.erase(0, name.rfind('.') + 1);  // "exceptions.TypeError"
      Py_XDECREF(type);
      Py_XDECREF(value);
      Py_XDECREF(trace);
      return name;
    }
    PyObject* text = PyObject_Repr(result);
    // The characters belong to text, so they are copied before it is released.
    std::string out = text ? PyString_AsString(text) : "?";
    Py_XDECREF(text);
    Py_DECREF(result);
    return out;
  }

  CTimer timer_;
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  CItemManager items_;
  FedGameStream stream_;
  net::RecordingPlayer player_;
  // Made in SetUp after the items and the stream are ready, and the first member to be destroyed.
  std::unique_ptr<CPythonOskeltShop> shop_;
};

haskshop::TPriceInfo ModulePrice(int64_t price, int32_t cheque) {
  haskshop::TPriceInfo info{};
  info.price = price;
  info.cheque = cheque;
  return info;
}

// Each case pairs a module call with the C++ sender it should reach, given the same values. The
// two sets of bytes must be equal, which checks the order, width and sign of the arguments without
// spelling out a packet.
TEST_F(ShopModuleTest, EveryRequestSendsWhatItsSenderSends) {
  haskshop::TFilterInfo filter{};
  filter.type = 1;
  filter.subtype = 2;
  // The script passes all 26 letters; the module has to cut them to these 24, which fill the field
  // to its end.
  std::memcpy(filter.name, "abcdefghijklmnopqrstuvwxyz", 24);  // 24 and more: no terminator
  filter.price_min = ModulePrice(10, 0);
  filter.price_max = ModulePrice(-1000, 0);
  filter.level_min = 5;
  filter.level_max = 75;
  // Gives (1, 0), (2, -1) up to (5, -4), the pairs written in the call below.
  for (int i = 0; i < 5; ++i) filter.attrs[i] = {static_cast<uint8_t>(i + 1), static_cast<int16_t>(-i)};
  // The call's last pair is sash and then alchemy, (3, 4); different values show a swap.
  filter.sash = 3;
  filter.alchemy = 4;
  haskshop::TShopItemInfo add{};
  add.pos = SItemPos(1, 515);
  add.destcell = -2;
  add.price = ModulePrice(-5, 7);
  haskshop::TOfferInfo offer{};
  offer.ownerid = 0x11223344;
  offer.itemid = 9;
  // Does not fit 32 bits, so a price narrowed on its way from Python would change the bytes.
  offer.price = ModulePrice(123456789012LL, 3);

  // The lambda gets the stream as its argument; those that need filter, add or offer refer to the
  // objects above, which outlive the loop.
  struct Case {
    std::string call;
    std::function<void(FedGameStream&)> send;
  } cases[] = {
      {"SendShopCreate()", [](auto& s) { s.SendOskeltShopCreateShop(); }},
      {"SendForceCloseShop()", [](auto& s) { s.SendOskeltShopForceCloseShop(); }},
      {"SendOpenShop(4294967295)", [](auto& s) { s.SendOskeltShopOpenShop(0xFFFFFFFF); }},
      {"SendOpenShopOwner()", [](auto& s) { s.SendOskeltShopOpenShopOwner(); }},
      {"SendBuyItem(7, 8, 1500)", [](auto& s) { s.SendOskeltShopBuyItem(7, 8, false, 1500); }},
      {"SendAddItem(1, 515, -2, -5, 7)", [&](auto& s) { s.SendOskeltShopAddItem(add); }},
      {"SendRemoveItem(77)", [](auto& s) { s.SendOskeltShopRemoveItem(77); }},
      {"SendEditItem(77, 500, 1)", [](auto& s) { s.SendOfflineShopEditItem(77, ModulePrice(500, 1)); }},
      {"SendFilterRequest('abcdefghijklmnopqrstuvwxyz', 1, 2, (10, -1000), (5, 75), "
       "((1, 0), (2, -1), (3, -2), (4, -3), (5, -4)), (3, 4))",
       [&](auto& s) { s.SendOskeltShopFilterRequest(filter); }},
      {"SendRandomSearchFillRequest()", [](auto& s) { s.SendOskeltShopSearchFillRequest(); }},
      {"SendOfferCreate(0x11223344, 9, 123456789012, 3)",
       [&](auto& s) { s.SendOskeltShopOfferCreate(offer); }},
      {"SendOfferAccept(12)", [](auto& s) { s.SendOskeltShopOfferAccept(12); }},
      {"SendOfferCancel(1, 2)", [](auto& s) { s.SendOskeltShopOfferCancel(1, 2); }},
      {"SendOfferListRequest()", [](auto& s) { s.SendOskeltShopOfferListRequest(); }},
      {"SendSafeboxOpen()", [](auto& s) { s.SendOskeltShopSafeboxOpen(); }},
      {"SendSafeboxGetItem(16)", [](auto& s) { s.SendOskeltShopSafeboxGetItem(16); }},
      {"SendSafeboxGetValutes()", [](auto& s) { s.SendOskeltShopSafeboxGetValutes(); }},
      {"SendSafeboxClose()", [](auto& s) { s.SendOskeltShopSafeboxClose(); }},
      {"SendOffersListClose()", [](auto& s) { s.SendOskeltOffersListClose(); }},
      {"SendCloseMyShopBoard()", [](auto& s) { s.SendOskeltMyShopCloseBoard(); }},
      {"SendCloseShopGuestBoard()", [](auto& s) { s.SendOskeltCloseShopGuestBoard(); }},
      {"SendAuctionListRequest()", [](auto& s) { s.SendOskeltShopAuctionListRequest(); }},
      {"SendAuctionOpenAuction(20)", [](auto& s) { s.SendOskeltShopAuctionOpen(20); }},
      {"SendAuctionAddOffer(25, 1, 2)",
       [](auto& s) { s.SendOskeltShopAuctionAddOffer(25, ModulePrice(1, 2)); }},
      {"SendAuctionExitFrom(26)", [](auto& s) { s.SendOskeltShopAuctionExitFrom(26); }},
      {"SendAuctionCreate(2, 300, 99)",
       [](auto& s) { s.SendOskeltShopAuctionCreate(SItemPos(2, 300), ModulePrice(99, 0)); }},
      {"SendMyAuctionOpen()", [](auto& s) { s.SendOskeltShopMyAuctionOpen(); }},
      {"SendMyAuctionClose()", [](auto& s) { s.SendOskeltShopMyAuctionClose(); }},
      {"SendMyAuctionCancel()", [](auto& s) { s.SendOskeltShopMyAuctionCancel(); }},
      {"SendMoveShopEntity()", [](auto& s) { s.SendOskeltShopMoveShopEntity(); }},
      {"SendNotificationListRequest()", [](auto& s) { s.SendOskeltNotificationListRequest(); }},
      {"SendNotificationListClose()", [](auto& s) { s.SendOskeltNotificationListClose(); }},
      {"SendPriceAverageRequest(4294967295, 3)", [](auto& s) { s.SendPriceAverageRequest(0xFFFFFFFF, 3); }},
      {"SendShopDecorationUse(-1)", [](auto& s) { s.SendShopDecorationUsage(-1); }},
      {"SendShopMoveItem(-3, 4)", [](auto& s) { s.SendShopMoveItem(-3, 4); }},
      {"SendTitleChange('Elif')", [](auto& s) { s.SendOskeltShopTitleChange("Elif"); }},
  };
  size_t methods = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_EQ(Eval("haskshop." + c.call), "None");
    // Taking the bytes also empties the stream, so the second take below holds the direct sender's
    // bytes alone.
    Bytes sent = stream_.TakeSent();
    // The sender's own bytes, on the same connection.
    c.send(stream_);
    EXPECT_EQ(sent, stream_.TakeSent());
    net::ClientRequest request;
    // Equal bytes could still be equally wrong, so they are also parsed as a client request, which
    // must be a known one.
    ASSERT_TRUE(net::TakeClientRequest(&sent, &request));
    EXPECT_TRUE(request.known) << request.text;
    ++methods;
  }
  // Guards the table's length: a case added or removed has to change this number too.
  EXPECT_EQ(methods, 36u);
  Bytes sent;
  ASSERT_EQ(Eval("haskshop.SendBuyItem(7, 8, 1500)"), "None");
  sent = stream_.TakeSent();
  net::ClientRequest request;
  ASSERT_TRUE(net::TakeClientRequest(&sent, &request));
  // One request is checked in full as well. The flag is not an argument in Python; the module
  // sends it as false.
  EXPECT_EQ(request.text, "84 offlineshop sub=5 buy-item shop=7 item=8 flag=0 price=1500");
}

// Arguments are checked in full before anything happens, so a call that is wrong in its last part
// must leave the stream and the three histories as they were.
TEST_F(ShopModuleTest, BadArgumentsRaiseBeforeAnythingIsSentOrChanged) {
  // Covers missing arguments, wrong types, and nested tuples that are too short: four attributes
  // for a filter instead of five, five sockets for a hash instead of six, six attributes there
  // instead of seven. A list in place of a price tuple is refused too.
  const char* calls[] = {
      "haskshop.SendOpenShop()",
      "haskshop.SendOpenShop('7')",
      "haskshop.SendBuyItem(7, 8)",
      "haskshop.SendAddItem(1, 2, 3, 4)",
      "haskshop.SendFilterRequest('a', 1, 2, (1, 2), (1, 2), ((1, 0), (2, 0), (3, 0), (4, 0)), (1, 2))",
      "haskshop.SendFilterRequest('a', 1, 2, (1,), (1, 2), ((1, 0),) * 5, (1, 2))",
      "haskshop.SendFilterRequest('a', 1, 2, (1, 2), (1, 2), ((1, 0),) * 5, (1,))",
      "haskshop.SendFilterRequest('a', 1, 2, (1, 2), (1, 2), ((1,),) * 5, (1, 2))",
      "haskshop.SendFilterRequest('a', 1, 2, [1, 2], (1, 2), ((1, 0),) * 5, (1, 2))",
      "haskshop.SendTitleChange(5)",
      "haskshop.RegisterFilterHistory(1, 'a', 1, 2, (1, 2), (1, 2), ((1, 0),) * 4, (1, 2))",
      "haskshop.RegisterItemPriceCache(19, 0, 1, 5)",
      "haskshop.RegisterNotification(1, 'who', 2, 'f', 100)",
      "haskshop.GetItemHash(11, 1, (0,) * 5, ((0, 0),) * 7)",
      "haskshop.GetItemHash(11, 1, (0,) * 6, ((0, 0),) * 6)",
      "haskshop.SetBusinessBoard()",
      "haskshop.IsShopVisited('x')",
      "haskshop.AddItemOnShop(1)",
  };
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    EXPECT_EQ(Eval(call), "TypeError");
    // Checked inside the loop, so a request that slipped out is pinned to its call.
    EXPECT_TRUE(stream_.TakeSent().empty());
  }
  // Looks at the shop itself, since a history changed by a bad call would send nothing.
  EXPECT_TRUE(shop_->GetFilterHistoryElements().empty());
  EXPECT_TRUE(shop_->GetPriceHistoryByVnum().empty());
  EXPECT_TRUE(shop_->GetNotifications().empty());
  // The entity questions answer None instead.
  EXPECT_EQ(Eval("haskshop.GetProjectPosition(1)"), "None");
  EXPECT_EQ(Eval("haskshop.GetMainCharacterDistance('a')"), "None");
}

// The grid is 15 cells wide and has three pages of 10 rows, so cells run from 0 to 449 and a page
// begins at 0, 150 and 300. An item takes its own cell and the ones straight below it: a 103 at
// cell 0 covers 0, 15 and 30. No item may cross from one page into the next.
TEST_F(ShopModuleTest, TheShopGrid) {
  // Rows 0 to 7 of page 0 full (size-1 items), as a Python list.
  std::string full = "[";
  // 120 cells are eight rows of 15, which leaves two on page 0. A height of 2 still fits at 120,
  // while a height of 3 has to go to 150, the first cell of page 1.
  for (int cell = 0; cell < 120; ++cell) full += "(101, " + std::to_string(cell) + "),";
  full += "]";
  // GetFirstEmptyCell takes a height and a list of (vnum, cell); CheckShopSpace takes the list, a
  // vnum, a cell and the number of cells open. With 150 open, cell 149 is allowed and 150 is not.
  // A 103 fits at 105, in rows 7 to 9, but not at 120, where it would need row 10. A listed item
  // outside the grid makes the answer None, and a malformed entry raises TypeError; whichever
  // comes first in the list decides.
  struct Case {
    std::string call, result;
  } cases[] = {
      {"GetFirstEmptyCell(2, [])", "0"},
      {"GetFirstEmptyCell(2, [(103, 0)])", "1"},
      {"GetFirstEmptyCell(2, [(103L, 0)])", "1"},  // not plain ints: read as any argument
      {"GetFirstEmptyCell(2, [(103, 0.0)])", "1"},
      {"GetFirstEmptyCell(2, [(103, 0)] + [(101, 'x')])", "TypeError"},
      {"GetFirstEmptyCell(3, " + full + ")", "150"},
      {"GetFirstEmptyCell(2, " + full + ")", "120"},
      {"GetFirstEmptyCell(0, [(101, 0)])", "0"},
      {"GetFirstEmptyCell(1, [(101, 450)])", "None"},
      {"GetFirstEmptyCell(1, [(101, -151)])", "None"},
      {"GetFirstEmptyCell(1, [(101, 0), (101, 450), 'bad'])", "None"},  // None at once, before the bad one
      {"GetFirstEmptyCell(1, [(101, 0), 'bad'])", "TypeError"},
      {"GetFirstEmptyCell(1, [(101, 0, 1)])", "TypeError"},
      {"GetFirstEmptyCell(1, [(99999, 0)])", "TypeError"},
      {"GetFirstEmptyCell(1, ((101, 0),))", "TypeError"},
      {"GetFirstEmptyCell(1, [(102, 140)])", "0"},  // the part below the page is skipped
      {"GetFirstEmptyCell(1, [(101, c) for c in range(450)])", "None"},
      {"GetFirstEmptyCell(1, [(101, c) for c in range(450) if c != 449])", "449"},
      {"CheckShopSpace([], 101, 0, 150)", "True"},
      {"CheckShopSpace([], 101, 150, 150)", "False"},
      {"CheckShopSpace([], 101, 149, 150)", "True"},
      {"CheckShopSpace([], 101, 0, -5)", "False"},
      {"CheckShopSpace([], 101, 449, 500)", "True"},
      {"CheckShopSpace([], 101, 450, 500)", "False"},
      {"CheckShopSpace([], 101, -1, 500)", "False"},
      {"CheckShopSpace([], 103, 120, 450)", "False"},  // past the page's last row
      {"CheckShopSpace([], 103, 105, 450)", "True"},
      {"CheckShopSpace([(103, 0)], 101, 30, 450)", "False"},
      {"CheckShopSpace([(103, 0)], 101, 45, 450)", "True"},
      {"CheckShopSpace(['bad'], 99999, 0, 450)", "False"},  // an unknown vnum first
      {"CheckShopSpace(['bad'], 101, 0, 450)", "TypeError"},
      {"CheckShopSpace([(101, 900)], 101, 0, 450)", "None"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Results are compared as repr text, so None, False and 0 stay distinct.
    EXPECT_EQ(Eval("haskshop." + c.call), c.result);
  }
}

// The hash a script computes from an item's parts must equal the one in the item dict the module
// builds, or a price stored under one would not be found under the other.
TEST_F(ShopModuleTest, ItemHashesAndPrices) {
  haskshop::TShopPlayerItem item{};
  item.vnum = kWeapon;
  item.count = 2;
  // Gives -1, 99, 199 up to 499, the sockets in the call below; -1 brings in a negative value.
  for (int i = 0; i < 6; ++i) item.sockets[i] = i * 100 - 1;
  // Gives (1, 0), (2, -50) up to (7, -300), again matching the call.
  for (int i = 0; i < 7; ++i) item.attrs[i] = {static_cast<uint8_t>(i + 1), static_cast<int16_t>(-50 * i)};
  const haskshop::python::PythonSafeDict dict = haskshop::python::ExtractPythonDictPlayerItem(item);
  ASSERT_TRUE(dict);
  // A borrowed reference that lives as long as dict. A missing key gives null without raising,
  // hence the check before it is read.
  PyObject* hash = PyDict_GetItemString(dict.get(), "hash");
  ASSERT_NE(hash, nullptr);
  const std::string call =
      "haskshop.GetItemHash(11, 2, (-1, 99, 199, 299, 399, 499), ((1, 0), (2, -50), (3, -100), (4, -150), "
      "(5, -200), (6, -250), (7, -300)))";
  // to_string has no trailing L, so this also requires the module to answer a plain int and not a
  // long.
  EXPECT_EQ(Eval(call), std::to_string(PyInt_AsLong(hash)));
  // Hash 0 means no hash to the price cache, so a real item should not get it here.
  EXPECT_NE(Eval(call), "0");

  EXPECT_EQ(Eval("haskshop.GetItemPriceCache(19, 0, 1)"), "None");
  // The module takes vnum, hash, count, and then the price and cheques; the C++
  // RegisterPriceHistory has count before hash.
  EXPECT_EQ(Eval("haskshop.RegisterItemPriceCache(19, 0, 1, 60000000, 0)"), "None");
  // Compared inside Python, since the order in a dict's repr is no part of the contract. Two
  // pieces cost 120000000, which is 1 cheque and 20000000.
  EXPECT_EQ(Eval("haskshop.GetItemPriceCache(19, 0, 2) == {'value': 20000000L, 'cheque': 1}"), "True");
  EXPECT_EQ(Eval("haskshop.GetItemPriceCache(19, 0, 1) == {'value': 60000000L, 'cheque': 0}"), "True");
  // In Python 2 an int equals a long of the same value, so the type needs a check of its own.
  EXPECT_EQ(Eval("type(haskshop.GetItemPriceCache(19, 0, 1)['value'])"), "<type 'long'>");
  // One registration writes both price files at once, even though no hash was given.
  EXPECT_TRUE(dir_.exists("shop/price_history_vnum.json"));
  EXPECT_TRUE(dir_.exists("shop/price_history_hash.json"));
  // The names come by ascending vnum, so the weapon, 11, is first although SetUp made it last.
  EXPECT_EQ(Eval("haskshop.GetItemNames()"), "['item11', 'item101', 'item102', 'item103']");
}

TEST_F(ShopModuleTest, BoardsHistoriesAndVisitedShops) {
  ASSERT_TRUE(
      net::RunScript("class Board(object):\n"
                     "    def __init__(self): self.calls = []\n"
                     "    def InsertItemInSlot(self, a, b): self.calls.append(('shop', a, b))\n"
                     "    def AuctionInsertItemInSlot(self, a, b): self.calls.append(('auction', a, b))\n"
                     "board = Board()\n"));
  // The three boards follow one rule: None until set, then the very object that was given, and
  // None again once cleared.
  for (const char* kind : {"Business", "SearchShop", "ShopSkin"}) {
    SCOPED_TRACE(kind);
    const std::string set = std::string("haskshop.Set") + kind + "Board",
                      get = std::string("haskshop.Get") + kind + "Board()";
    EXPECT_EQ(Eval(get), "None");
    EXPECT_EQ(Eval(set + "(board)"), "None");
    EXPECT_EQ(Eval(get + " is board"), "True");
    EXPECT_EQ(Eval(set + "(None)"), "None");
    EXPECT_EQ(Eval(get), "None");
  }
  EXPECT_EQ(Eval("haskshop.AddItemOnShop(1, 2)"), "None");  // no board: nothing
  EXPECT_EQ(Eval("haskshop.SetBusinessBoard(board)"), "None");
  EXPECT_EQ(Eval("haskshop.AddItemOnShop(1, 2)"), "None");
  // Shop and auction items both go to the business board, through different methods.
  EXPECT_EQ(Eval("haskshop.AddItemOnAuction(-3, 4)"), "None");
  EXPECT_EQ(Eval("board.calls"), "[('shop', 1, 2), ('auction', -3, 4)]");
  // Leaves the module without a board, the state in which this test expects to find it.
  EXPECT_EQ(Eval("haskshop.SetBusinessBoard(None)"), "None");

  // The count is the largest uint32_t. The last attribute value does not fit int16_t and wraps:
  // 40000 - 65536 = -25536, as the answer below shows.
  EXPECT_EQ(Eval("haskshop.RegisterFilterHistory(4294967295, 'sword', 1, 2, (10, 20), (5, 75), "
                 "((1, -2), (2, 0), (3, 0), (4, 0), (5, 40000)), (7, 8))"),
            "None");
  // The script passes no time; the entry gets the clock's 1700000000.
  EXPECT_EQ(Eval("haskshop.GetFilterHistory() == [{'count': 4294967295, 'level_max': 75, 'name': 'sword', "
                 "'sash': 7, "
                 "'attrs': [(1, -2), (2, 0), (3, 0), (4, 0), (5, -25536)], 'subtype': 2, 'price_min': 10L, "
                 "'datetime': 1700000000L, 'alchemy': 8, 'level_min': 5, 'price_max': 20L, 'type': 1}]"),
            "True");
  // Equality does not tell int from long, so the types are asked for separately.
  EXPECT_EQ(
      Eval("[type(haskshop.GetFilterHistory()[0][k]).__name__ for k in ('datetime', 'price_min', 'count')]"),
      "['long', 'long', 'int']");
  EXPECT_TRUE(dir_.exists("shop/search_history.json"));

  player_.name = "Ann";
  // The last argument decides whether the queue is saved: False leaves no file, and the True below
  // writes one holding both entries.
  EXPECT_EQ(Eval("haskshop.RegisterNotification(3, 'Bob', 7, 'fmt', 100, False)"), "None");
  EXPECT_FALSE(dir_.exists("shop/notifications_Ann.json"));
  EXPECT_EQ(Eval("haskshop.RegisterNotification(4, 'Cem', 8, 'fmt', 300, True)"), "None");
  EXPECT_TRUE(dir_.exists("shop/notifications_Ann.json"));
  // Time 300 comes before 100 although it was registered later, because the newest is first.
  EXPECT_EQ(Eval("[(n['type'], n['who'], n['datetime'], n['seen']) for n in haskshop.GetNotifications()]"),
            "[(4, 'Cem', 300L, True), (3, 'Bob', 100L, True)]");
  // Dated 100 and 300, both entries would be far more than ten days old at the usual time and be
  // dropped by the load. At 400 they are recent, and both come back from the file.
  g_moduleNow = 400;
  EXPECT_EQ(Eval("haskshop.LoadNotifications()"), "None");
  EXPECT_EQ(Eval("len(haskshop.GetNotifications())"), "2");
  // Reached even if a check above failed, since EXPECT does not leave the test; the tests after
  // this one rely on the usual time.
  g_moduleNow = 1700000000;

  // Opening a shop is what marks its id as visited; 56 was not opened.
  shop_->OpenShop(haskshop::TShopInfo{.id = 55}, {});
  EXPECT_EQ(Eval("(haskshop.IsShopVisited(55), haskshop.IsShopVisited(56))"), "(1, 0)");
  EXPECT_EQ(Eval("haskshop.ClearVisitedShops()"), "None");
  EXPECT_EQ(Eval("haskshop.IsShopVisited(55)"), "0");
  EXPECT_EQ(Eval("haskshop.ShowShopNames()"), "None");
  EXPECT_TRUE(shop_->IsShowShopNames());
  EXPECT_EQ(Eval("haskshop.HideShopNames()"), "None");
  EXPECT_FALSE(shop_->IsShowShopNames());

  // With no entity and no main character, these fixed values stand for no answer. A bad argument
  // gives None instead.
  EXPECT_EQ(Eval("haskshop.GetProjectPosition(5, 10)"), "(-100, -100)");
  EXPECT_EQ(Eval("haskshop.GetMainCharacterDistance(5)"), "-1.0");
}

// call_collecting(action, after, function, arguments): function(*arguments), with a finalizer that
// the cycle collector runs once the call has made after script containers (the garbage: a cycle
// with a weak reference whose callback runs action). The interpreter's free lists of dicts, lists
// and pairs are emptied first, so that every container the call makes counts for the collector.
// Answers the call's result and whether the finalizer ran during the call.
constexpr const char* kCollectorTrap =
    "import gc, _weakref\n"
    "class Node(object): pass\n"
    "fired, held, thresholds = [], [], gc.get_threshold()\n"
    "def call_collecting(action, after, function, arguments):\n"
    "    held[:] = [{} for i in range(100)] + [[] for i in range(100)] + [(i, -i) for i in range(2100)]\n"
    "    node = Node()\n"
    "    node.cycle = node\n"
    "    trap = _weakref.ref(node, lambda ref: (fired.append(action.__name__), action()))\n"
    "    del node, fired[:]\n"
    "    gc.set_threshold(gc.get_count()[0] + after)\n"
    "    result = apply(function, arguments)\n"
    "    during = len(fired)\n"
    "    gc.set_threshold(*thresholds)\n"
    "    del held[:]\n"
    "    gc.collect()\n"
    "    assert fired == [action.__name__], fired\n"
    "    return result, during == 1\n";

// Building the answer allocates containers, which can start the cycle collector in the middle of a
// conversion. A finalizer may then call back into the module and replace or move the very history
// being converted. The answer must be the state at the time of the call, and the change must still
// take effect afterwards.
TEST_F(ShopModuleTest, AFinalizerThatChangesAHistoryDuringItsConversionChangesNotTheAnswer) {
  player_.name = "Ann";
  // call_collecting takes its second result before the final gc.collect(), which fires the trap if
  // the call did not. So the action runs once in either case, and inside tells whether it ran
  // during the call; without that check a trap that fired late would prove nothing.
  ASSERT_TRUE(net::RunScript(kCollectorTrap));
  // Twelve notifications (several blocks of the queue); the file the reload reads holds one other.
  ASSERT_TRUE(net::RunScript(
      "def notifications(answer):\n"
      "    return [(n['type'], n['who'], n['what'], n['format'], n['datetime']) for n in answer]\n"
      "for i in range(12):\n"
      "    haskshop.RegisterNotification(i % 14, 'who%d' % i, i, 'format%d' % i, 1699999000 + i, False)\n"
      "before = notifications(haskshop.GetNotifications())\n"
      "assert len(before) == 12 and before[0][1] == 'who11'\n"));
  // The twelve were registered with False, so the file holds this entry alone. Its time is a
  // second before the clock's, recent enough for the reload to keep it.
  dir_.write("shop/notifications_Ann.json",
             "[{\"type\":1,\"who\":\"other\",\"what\":99,\"format\":\"f\",\"datetime\":1699999999}]");
  // With 4, the collector runs after a few containers, while most of the twelve entries are still
  // to be converted. The answer must hold all twelve, and the next call shows the reload's single
  // entry.
  ASSERT_TRUE(net::RunScript(
      "during, inside = call_collecting(haskshop.LoadNotifications, 4, haskshop.GetNotifications, ())\n"
      "assert inside\n"
      "assert notifications(during) == before, notifications(during)\n"
      "assert [n['who'] for n in haskshop.GetNotifications()] == ['other']\n"));

  // Four searches fill the history's storage; a fifth, registered by the finalizer, moves it.
  ASSERT_TRUE(net::RunScript(
      "def register_search():\n"
      "    haskshop.RegisterFilterHistory(99, 'late', 9, 9, (1, 2), (3, 4), ((1, 1),) * 5, (5, 6))\n"
      "for i in range(4):\n"
      "    haskshop.RegisterFilterHistory(i, 'search%d' % i, i, i, (i, i + 1), (i, i + 2), ((i, -i),) * 5, "
      "(i, i))\n"
      "before = haskshop.GetFilterHistory()\n"
      "assert [h['name'] for h in before] == ['search0', 'search1', 'search2', 'search3']\n"
      "during, inside = call_collecting(register_search, 3, haskshop.GetFilterHistory, ())\n"
      "assert inside\n"
      "assert during == before, during\n"
      "assert len(haskshop.GetFilterHistory()) == 5\n"));

  // The grid's list of items (of longs: not read in place) emptied while the call takes it; its
  // length has no free list, so that a script copy of it would count for the collector.
  ASSERT_TRUE(net::RunScript(
      "items = [(101L, cell) for cell in range(25)]\n"
      "def empty_items():\n"
      "    del items[:]\n"
      "cell, inside = call_collecting(empty_items, 1, haskshop.GetFirstEmptyCell, (1, items))\n"
      "assert cell == 25 and items == [], (cell, items)\n"));
  // The interpreter is the whole binary's: nothing of this stays in __main__.
  ASSERT_TRUE(
      net::RunScript("del Node, fired, held, thresholds, call_collecting, notifications\n"
                     "del register_search, empty_items, items, before, during, inside, cell\n"));
}

// PyLong_FromLongLong is made to return null with MemoryError set. Each getter has to pass that on
// instead of giving a partly filled answer.
TEST_F(ShopModuleTest, AValueThatCannotBeMadeRaisesMemoryError) {
  player_.name = "Ann";
  // One entry for each getter; an empty history would make no 64-bit value and so could not fail.
  ASSERT_EQ(Eval("haskshop.RegisterNotification(3, 'Bob', 7, 'fmt', 100, False)"), "None");
  ASSERT_EQ(
      Eval("haskshop.RegisterFilterHistory(1, 'sword', 1, 2, (10, 20), (5, 75), ((1, -2),) * 5, (7, 8))"),
      "None");
  ASSERT_EQ(Eval("haskshop.RegisterItemPriceCache(19, 0, 1, 60000000, 0)"), "None");
  // Each makes 64-bit values; the first of them fails.
  for (const char* call : {"haskshop.GetNotifications()", "haskshop.GetFilterHistory()",
                           "haskshop.GetItemPriceCache(19, 0, 1)"}) {
    SCOPED_TRACE(call);
    // Arming resets the count too, so the first value made inside the call is the one that fails.
    FailLongValueAt(1);
    EXPECT_EQ(Eval(call), "MemoryError");
    FailLongValueAt(0);
    // The same call answers normally once disarmed, so the failure left no error pending and the
    // stored data usable.
    EXPECT_NE(Eval(call), "MemoryError");
  }
}

TEST_F(ShopModuleTest, TheModulesMethodsAndConstants) {
  // Totals for the whole module: a method or an int constant that is added or removed has to
  // change these numbers.
  EXPECT_EQ(Eval("len([n for n in dir(haskshop) if callable(getattr(haskshop, n))])"), "61");
  EXPECT_EQ(Eval("len([n for n in dir(haskshop) if isinstance(getattr(haskshop, n), int)])"), "27");
  // These values tie in with the other tests: 24 bytes for a filter's name, 15 cells to a row,
  // 100000000 to a cheque, and 150 cells to a page.
  EXPECT_EQ(
      Eval("(haskshop.FILTER_NAME_MAX_LEN, haskshop.SHOP_GRID_WIDTH, haskshop.YANG_PER_CHEQUE, "
           "haskshop.OFFSHOP_LOCK_INDEX_INIT, haskshop.MAX_VIEW_DISTANCE, "
           "haskshop.NOTIFICATION_BUYER_AUCTION_LOST, haskshop.NOTIFICATION_SELLER_DECORATION_EXPIRED)"),
      "(24, 15, 100000000, 150, 5000, 13, 14)");
}

// Called on the shop object and not through the module. 258 is 0x0102, whose two low bytes differ,
// so a wrong byte order would show in the text.
TEST_F(ShopModuleTest, AClickSendsSubheaderThirty) {
  shop_->SendOnClickShopEntity(258);
  Bytes sent = stream_.TakeSent();
  net::ClientRequest request;
  ASSERT_TRUE(net::TakeClientRequest(&sent, &request));
  EXPECT_EQ(request.text, "84 offlineshop sub=30 click-entity vid=258 zero=0");
}

}  // namespace
}  // namespace nerim::test::shop
