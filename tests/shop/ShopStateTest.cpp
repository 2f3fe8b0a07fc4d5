// The add-on's client state: which board a call goes to, the visited shops, the boards held while
// registered (and let go on None), what a board keeps of its arguments, a value that cannot be made,
// and a thousand packets of every list kind through the Game phase leaving nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetDoubles.h"
#include "PythonMain.h"
#include "ShopFaults.h"
#include "ShopTestBase.h"
#include "Timer.h"

namespace nerim::test::shop {
namespace {

namespace packet = net::packet;

template <typename T>
T Record(const Bytes& bytes) {
  EXPECT_EQ(bytes.size(), sizeof(T));
  T record;
  std::memcpy(&record, bytes.data(), sizeof(T));
  return record;
}

using ShopStateTest = ShopTest;

TEST_F(ShopStateTest, RemovalsReachOnlyTheirBoardEvenWhenOneObjectIsBoth) {
  PyObject* both = NewBoard("both");
  shop_->SetBusinessBoard(both);
  shop_->SetSearchShopBoard(both);
  Py_DECREF(both);
  shop_->ShopRemoveItem(true, 4);
  EXPECT_TRUE(CallsAre("[('both', 'ShopOwnerRemoveItem', 4)]"));
  shop_->ShopRemoveItem(false, 5);
  EXPECT_TRUE(CallsAre("[('both', 'ShopGuestRemoveItem', 5)]"));
}

TEST_F(ShopStateTest, AShopOpenedAsAGuestIsRemembered) {
  RegisterBoards();
  haskshop::TShopInfo shop{};
  shop.id = 4000000000u;
  shop_->OpenShop(shop, {});
  shop_->OpenShop(shop, {});
  EXPECT_TRUE(shop_->IsShopVisited(4000000000u));
  EXPECT_FALSE(shop_->IsShopVisited(1));
  EXPECT_TRUE(
      CallsAre("[('search', 'OpenShopGuest', {'id': 4000000000, 'duration': 0, 'name': '', 'lock': 0, "
               "'items': []})] * 2"));
  // The owner's view is no visit.
  shop.id = 8;
  shop_->OpenShopOwner(shop, {});
  EXPECT_FALSE(shop_->IsShopVisited(8));
  shop_->ClearVisitedShops();
  EXPECT_FALSE(shop_->IsShopVisited(4000000000u));
  // Without a board the visit still counts.
  shop_->SetSearchShopBoard(nullptr);
  shop.id = 9;
  shop_->OpenShop(shop, {});
  EXPECT_TRUE(shop_->IsShopVisited(9));
}

TEST_F(ShopStateTest, WithoutABoardNothingIsCalledOrConverted) {
  haskshop::TShopPlayerItem unknown{};
  unknown.vnum = kUnknownVnum;
  testing::internal::CaptureStderr();
  shop_->SafeboxAddItem(unknown);
  shop_->RefreshBoardCounters(1, 2, 3, 4);
  shop_->ShopGuestEditItem(1, {});
  shop_->SetShopTitle(1, 2, "t", 3);
  EXPECT_TRUE(CallsAre("[('uihaskshop', 'CreateHaskShopTitleBoard', 1, 2, 't')]"));
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("FIND ERROR"), std::string::npos)
      << "the item was not even looked up";
}

// Boards are held while registered: a script that lets its board go leaves it called; None (or
// another board) lets it go.
TEST_F(ShopStateTest, ABoardIsHeldWhileRegistered) {
  ASSERT_TRUE(
      net::RunScript("import _weakref as weakref\n"
                     "board = Board('business')\n"
                     "alive = weakref.ref(board)\n"));
  shop_->SetBusinessBoard(PyMain("board"));
  ASSERT_TRUE(net::RunScript("del board\ngc.collect()\n"));
  EXPECT_EQ(PyEval("alive() is not None"), "True");
  shop_->PopupMessage("still here");
  EXPECT_TRUE(CallsAre("[('business', 'ServerPopupMessage', 'still here')]"));
  shop_->SetBusinessBoard(Py_None);
  ASSERT_TRUE(net::RunScript("gc.collect()\n"));
  EXPECT_EQ(PyEval("alive() is None"), "True");
  EXPECT_EQ(shop_->GetBusinessBoard(), nullptr);
  shop_->PopupMessage("gone");
  EXPECT_TRUE(CallsAre("[]"));

  // Replaced, the old board goes; the state's end lets go of the new one.
  ASSERT_TRUE(
      net::RunScript("first = Board('first')\nsecond = Board('second')\n"
                     "first_alive = weakref.ref(first)\nsecond_alive = weakref.ref(second)\n"));
  shop_->SetSearchShopBoard(PyMain("first"));
  shop_->SetSearchShopBoard(PyMain("second"));
  shop_->SetShopSkinBoard(PyMain("first"));
  EXPECT_EQ(shop_->GetShopSkinBoard(), PyMain("first"));
  shop_->SetShopSkinBoard(nullptr);
  ASSERT_TRUE(net::RunScript("del first\ndel second\ngc.collect()\n"));
  EXPECT_EQ(PyEval("(first_alive() is None, second_alive() is None)"), "(True, False)");
  shop_->DeleteSearchResult(3);
  EXPECT_TRUE(CallsAre("[('second', 'DeleteSearchResultItem', 3)]"));
  shop_.reset();
  ASSERT_TRUE(net::RunScript("gc.collect()\n"));
  EXPECT_EQ(PyEval("second_alive() is None"), "True");
}

// A board whose method lets itself go mid-packet: the packet's calls end on the board it came to
// (held for them), which goes afterwards; the next packet finds none.
TEST_F(ShopStateTest, ABoardThatLetsItselfGoDuringAPacket) {
  struct Setter {
    static PyObject* Set(PyObject*, PyObject* args) {
      CPythonOskeltShop::Instance().SetBusinessBoard(PyTuple_GetItem(args, 0));
      Py_RETURN_NONE;
    }
  };
  static PyMethodDef kSetter = {"state_set_board", Setter::Set, METH_VARARGS, nullptr};
  PyObject* function = PyCFunction_New(&kSetter, nullptr);
  PyObject_SetAttrString(PyImport_AddModule("__main__"), "state_set_board", function);
  Py_DECREF(function);
  ASSERT_TRUE(
      net::RunScript("import _weakref as weakref\n"
                     "class Leaving(Board):\n"
                     "    def SetSafeboxCounter(self, n):\n"
                     "        state_set_board(None)\n"
                     "        shop_calls.append(('leaving', 'SetSafeboxCounter', n))\n"
                     "leaving = Leaving('leaving')\n"
                     "leaving_alive = weakref.ref(leaving)\n"));
  shop_->SetBusinessBoard(PyMain("leaving"));
  ASSERT_TRUE(net::RunScript("del leaving\n"));
  shop_->RefreshBoardCounters(1, 2, 3, 4);
  EXPECT_TRUE(
      CallsAre("[('leaving', 'SetSafeboxCounter', 1), ('leaving', 'SetAuctionCounter', 2), "
               "('leaving', 'SetOffersCounter', 3), ('leaving', 'SetNotificationCounter', 4)]"));
  ASSERT_TRUE(net::RunScript("gc.collect()\n"));
  EXPECT_EQ(PyEval("leaving_alive() is None"), "True");
  shop_->RefreshBoardCounters(1, 2, 3, 4);
  EXPECT_TRUE(CallsAre("[]"));
}

TEST_F(ShopStateTest, ABoardKeepsItsArgumentsWholeAndOnlyItsOwnReferencesRemain) {
  RegisterBoards();
  offlineshop::ShopItemView view;
  view.item.item = Sword(1);
  view.item.price = {100, 1};
  haskshop::TShopInfo shop{};
  shop.id = 77;
  std::strcpy(shop.name, "Elif");
  shop_->OpenShop(shop, {Record<haskshop::TShopItemView>(view.Build())});
  ASSERT_TRUE(net::RunScript("kept = shop_calls[0][2]\ndel shop_calls[:]\n"));
  // kept and getrefcount's argument: nothing of the conversion holds it any more.
  EXPECT_EQ(
      PyEval("(sys.getrefcount(kept), sys.getrefcount(kept['items']), sys.getrefcount(kept['items'][0]))"),
      "(2, 2, 2)");
  EXPECT_EQ(PyEval("(kept['name'], kept['items'][0]['attrs'][6], kept['items'][0]['sockets'], "
                   "kept['items'][0]['price'])"),
            "('Elif', (7, 70), [100, 101, 102, 103, 104, 105], 100L)");
  ASSERT_TRUE(net::RunScript("del kept\n"));
}

TEST_F(ShopStateTest, AValueThatCannotBeMadeCallsNoBoard) {
  RegisterBoards();
  offlineshop::OfferListElement offer;
  offer.item.item = Sword(1);
  const auto record = Record<haskshop::TOfferListElement>(offer.Build());
  // An offer makes four longs (the item's price, its average, the offer's price, its time).
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    testing::internal::CaptureStderr();
    FailLongValueAt(failing);
    shop_->OfferListReceived({record, record});
    FailLongValueAt(0);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(CallsAre("[]"));
    EXPECT_EQ(PyErr_Occurred(), nullptr);
  }
  shop_->OfferListReceived({record});
  EXPECT_EQ(LongValuesMade(), 4);
  EXPECT_EQ(PyEval("len(shop_calls)"), "1");
  TakeShopCalls();
}

// A thousand packets of every list kind through the Game phase, to boards that look at everything
// and keep nothing: the interpreter's containers and the references to its shared small ints and
// bools come back to where they were.
TEST_F(ShopStateTest, AThousandPacketsOfEveryListKindLeaveNothingBehind) {
  ASSERT_TRUE(
      net::RunScript("class Sink(object):\n"
                     "    def __getattr__(self, name):\n"
                     "        if name.startswith('__'):\n"
                     "            raise AttributeError(name)\n"
                     "        return lambda *args: repr(args)\n"
                     "sink = Sink()\n"));
  shop_->SetBusinessBoard(PyMain("sink"));
  shop_->SetSearchShopBoard(PyMain("sink"));
  game_.reset();  // one game connection at a time: the one fed from memory
  net::FedGameStream stream;
  stream.SetGamePhase();

  offlineshop::ShopInfo info;
  info.id = 5;
  info.name = "Elif";
  offlineshop::ShopItemView view;
  view.item.item = Sword(1);
  offlineshop::OfferListElement offer;
  offer.item = view.item;
  offlineshop::SearchResult result;
  result.item = view.item;
  offlineshop::AuctionListElement listed;
  listed.auction.item = view.item;
  offlineshop::Auction auction;
  auction.item = view.item;
  offlineshop::Bid bid;
  offlineshop::Notification notification;
  notification.who = "Can";
  Bytes lists;
  for (const Bytes& p :
       {packet::OfflineshopShopOpen(false, info, {view, view}),
        packet::OfflineshopShopOpen(true, info, {view}), packet::OfflineshopOfferList({offer, offer}),
        packet::OfflineshopSearchResults({result}), packet::OfflineshopSafebox(5, {Sword(2)}),
        packet::OfflineshopAuctionList({listed}), packet::OfflineshopAuctionOpen(true, auction, 1, {bid}),
        packet::OfflineshopAuctionOpen(false, auction, 1, {bid, bid}),
        packet::OfflineshopNotifications({notification}), packet::OfflineshopEditItem(6, 1, {1, 1}),
        packet::OfflineshopSafeboxAddItem(Sword(3)), packet::OfflineshopOfferList({})})
    lists.insert(lists.end(), p.begin(), p.end());
  const auto run = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      ASSERT_EQ(stream.Feed(lists), lists.size());
      while (stream.GetRecvBufferSize() > 0) stream.GamePhase();
    }
  };
  run(10);  // the interpreter's caches warmed
  ASSERT_TRUE(net::RunScript("before = measure()\n"));
  run(1000);
  ASSERT_TRUE(net::RunScript("after = measure()\n"));
  EXPECT_EQ(PyEval("leaks(before, after)"), "(0, [], 0, 0)");
  shop_->ReleaseBoards();
}

// The add-on's files go to "shop" in the working directory: made when missing, left as it is when
// there (a file of that name included: nothing of the player's is replaced).
TEST_F(ShopStateTest, TheStateMakesItsFolder) {
  struct stat info {};
  ASSERT_EQ(stat("shop", &info), 0) << "made by the fixture's state";
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  dir_->write("shop/search_history.json", "[]");
  shop_.reset();
  shop_ = std::make_unique<CPythonOskeltShop>();
  EXPECT_EQ(dir_->read("shop/search_history.json"), "[]");

  shop_.reset();
  TempDir other;
  ScopedCwd cwd(other.path());
  other.write("shop", "a file");
  shop_ = std::make_unique<CPythonOskeltShop>();
  EXPECT_EQ(other.read("shop"), "a file");
  shop_.reset();
}

}  // namespace
}  // namespace nerim::test::shop
