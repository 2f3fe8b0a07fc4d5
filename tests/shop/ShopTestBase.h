// The shop add-on's test world: the network client of the network tests (NetTest: the game
// connection against a fake game server on 127.0.0.1, stepped from the test's thread), the add-on's
// client state with two recording boards, a small item table written by our own writer (a weapon,
// an armour, a costume, a belt, a usable item and a range of weapons), and the scripts' side:
// boards that keep every call with its arguments in shop_calls, a title module "uihaskshop" loaded
// into sys.modules the way the demo loads its scripts, and same(a, b), which compares values and
// their types all the way down (1 is not 1L, True is not 1).
#pragma once

#include <Python.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ItemManager.h"
#include "NetOfflineshopPackets.h"
#include "NetSession.h"
#include "PythonOskeltShop.h"
#include "lzo.h"

namespace nerim::test::shop {

namespace offlineshop = net::offlineshop;
using net::Bytes;
using net::Writer;

// The item table's items.
enum : uint32_t {
  kSwordVnum = 11,
  kArmourVnum = 12,
  kCostumeVnum = 13,
  kBeltVnum = 14,
  kPotionVnum = 27001,
  kRangeVnum = 5000,  // a weapon whose range covers 5001 to 5009
  kUnknownVnum = 99999,
};

class ShopTest : public net::NetTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A board of the scripts' class, named as its calls are logged; a new reference.
  PyObject* NewBoard(const char* name);
  // Registers new boards as the business and search boards (the state holds them; the test lets
  // its references go).
  void RegisterBoards();
  // Whether same(shop_calls, expected) holds; the log is emptied either way. On a mismatch the
  // calls are printed.
  ::testing::AssertionResult CallsAre(const std::string& expected);
  // The calls' repr, emptied.
  std::string TakeShopCalls();

  // uihaskshop in sys.modules (or not).
  void InstallTitleModule(bool installed);

  // The packets through a fake server in the game phase.
  void EnterGame();
  bool Send(const Bytes& packet);

  // A weapon of the table, every field set.
  static offlineshop::Item Sword(uint32_t id);

  // ---- the values the scripts should get, as Python literals, from the builders' records ----
  // The item hash by zlib's CRC-32 (0 for the items that have none in this table).
  static uint32_t ExpectedHash(const offlineshop::Item& item);
  // "'id': 1, 'owner': 7, ..." (no braces), so that callers can add keys.
  static std::string ItemFields(const offlineshop::Item& item);
  static std::string ShopItemFields(const offlineshop::ShopItem& item);
  static std::string ItemLiteral(const offlineshop::Item& item) { return "{" + ItemFields(item) + "}"; }
  static std::string ShopItemViewLiteral(const offlineshop::ShopItemView& view);
  static std::string NotificationLiteral(const offlineshop::Notification& n);
  // A text as a Python literal.
  static std::string Str(const std::string& text);
  static std::string Long(int64_t value) { return std::to_string(value) + "L"; }

  std::unique_ptr<CLZO> lzo_;
  std::unique_ptr<CItemManager> items_;
  std::unique_ptr<CPythonOskeltShop> shop_;
  std::unique_ptr<net::FakePeer> server_;
};

}  // namespace nerim::test::shop
