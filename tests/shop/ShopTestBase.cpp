/*
 * Sets up and clears away what a shop test needs, and writes out the Python values a test expects.
 * SetUp runs the helper script, loads a freshly written item table and creates the client state,
 * in that order. Calls to boards and to the title module land in the script's one shop_calls list,
 * which CallsAre compares and then empties, so a test checks its calls step by step. The literal
 * builders nest, the item's fields inside the shop item's and those inside the view's, and their
 * output is meant for same(), which tells an int from a long.
 */
#include "ShopTestBase.h"

#include <zlib.h>

#include <algorithm>

#include "NetScripts.h"
#include "PythonMain.h"
#include "TableKeys.h"
#include "writers/GameTableWriters.h"

namespace nerim::test::shop {

namespace {

// The log is emptied in place with del shop_calls[:], never rebound: the title module holds a
// reference to this same list, and a new list under the name would leave it appending to the old
// one. In leaks, index n stands for the small int n - 5, as measure counts from -5, so index 0 is
// -5 and index 261 is 256.
constexpr const char* kShopScripts = R"(
import gc
import imp
import sys

shop_calls = []

class Board(object):
    # Keeps every call with its arguments (so the values a board keeps stay alive in shop_calls).
    def __init__(self, name):
        self.name = name
    def __getattr__(self, method):
        if method.startswith('__'):
            raise AttributeError(method)
        name = self.name
        def call(*args):
            shop_calls.append((name, method) + args)
        return call

def same(a, b):
    if type(a) is not type(b):
        return False
    if isinstance(a, dict):
        return sorted(a.keys()) == sorted(b.keys()) and all(same(a[k], b[k]) for k in a)
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b

def measure():
    # The interpreter's containers, and the references to the shared small ints and bools (after two
    # collections the measurement's own tuples of ints are untracked: they count in no measurement).
    gc.collect()
    gc.collect()
    count = len(gc.get_objects())
    # Kept as big numbers: a count that is itself a small int would hold a reference to it.
    refs = tuple([sys.getrefcount(n) + 100000 for n in range(-5, 257)])
    return (count, refs, sys.getrefcount(True) + 100000, sys.getrefcount(False) + 100000)

def leaks(before, after):
    # (containers gained, the small ints whose references changed, by how much, True's, False's)
    changed = [(n - 5, a - b) for n, (b, a) in enumerate(zip(before[1], after[1])) if a != b]
    return (after[0] - before[0], changed, after[2] - before[2], after[3] - before[3])

def take_shop_calls():
    taken = list(shop_calls)
    del shop_calls[:]
    return taken

def install_title_module(installed):
    sys.modules.pop('uihaskshop', None)
    if not installed:
        return
    module = imp.new_module('uihaskshop')
    module.shop_calls = shop_calls
    exec ("def CreateHaskShopTitleBoard(vid, id, title):\n"
          "    shop_calls.append(('uihaskshop', 'CreateHaskShopTitleBoard', vid, id, title))\n") in module.__dict__
    sys.modules['uihaskshop'] = module
)";

}  // namespace

void ShopTest::SetUp() {
  NetTest::SetUp();
  ASSERT_TRUE(net::RunScript(kShopScripts));
  // Made only when no singleton exists yet, so lzo_ may stay null; resetting it in TearDown is
  // then a no-op.
  if (!CLZO::ms_singleton) lzo_ = std::make_unique<CLZO>();
  items_ = std::make_unique<CItemManager>();
  std::vector<ItemTableRecord> records;
  // A range of 0 gives a row for one vnum; the row for 5000 has 10 and stands for the vnums after
  // it too.
  auto add = [&](uint32_t vnum, uint8_t type, uint32_t range) {
    ItemTableRecord record;
    record.vnum = vnum;
    record.vnumRange = range;
    record.type = type;
    record.name = "item" + std::to_string(vnum);
    record.localeName = record.name;
    records.push_back(record);
  };
  add(kSwordVnum, 1, 0);
  add(kArmourVnum, 2, 0);
  add(kCostumeVnum, 28, 0);
  add(kBeltVnum, 34, 0);
  add(kRangeVnum, 1, 10);
  add(kPotionVnum, 3, 0);
  // The table is written with the same key source the client is given, then loaded back by its
  // bare file name.
  const std::vector<uint8_t> table = WriteItemTable(records, TableKeys_GetItemProtoKey());
  dir_->write("item_proto", std::string(table.begin(), table.end()));
  ASSERT_TRUE(items_->LoadItemTable("item_proto"));
  shop_ = std::make_unique<CPythonOskeltShop>();
  InstallTitleModule(true);
  // Empties the log, so that a test's first CallsAre sees the test's own calls and nothing from
  // the set-up.
  TakeShopCalls();
}

// The state goes before the item manager it was created after, and the script clean-up runs before
// the base class ends its part. A test may already have reset shop_ itself; a second reset does
// nothing. Clearing shop_calls frees the arguments the boards kept.
void ShopTest::TearDown() {
  server_.reset();
  shop_.reset();
  items_.reset();
  lzo_.reset();
  TableKeys_Reset();
  ASSERT_TRUE(net::RunScript("install_title_module(False)\ndel shop_calls[:]\n"));
  NetTest::TearDown();
}

PyObject* ShopTest::NewBoard(const char* name) {
  // Python 2 declares the format as a plain char*, hence the cast. A failed call gives null, which
  // is reported here and still returned.
  PyObject* board = PyObject_CallFunction(PyMain("Board"), const_cast<char*>("s"), name);
  EXPECT_NE(board, nullptr);
  return board;
}

void ShopTest::RegisterBoards() {
  PyObject* business = NewBoard("business");
  PyObject* search = NewBoard("search");
  shop_->SetBusinessBoard(business);
  shop_->SetSearchShopBoard(search);
  // The X form accepts the null that NewBoard returns on failure.
  Py_XDECREF(business);
  Py_XDECREF(search);
}

::testing::AssertionResult ShopTest::CallsAre(const std::string& expected) {
  // The comparison has to come before TakeShopCalls, which empties the list. The expected text is
  // pasted in as an expression, so a form such as "[...] * 2" works as well as a plain list.
  const std::string verdict = PyEval("same(shop_calls, " + expected + ")");
  const std::string calls = TakeShopCalls();
  if (verdict == "True") return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "calls:    " << calls << "\nexpected: " << expected << " (" << verdict << ")";
}

std::string ShopTest::TakeShopCalls() {
  return PyEval("repr(take_shop_calls())");
}

void ShopTest::InstallTitleModule(bool installed) {
  ASSERT_TRUE(net::RunScript(std::string("install_title_module(") + (installed ? "True" : "False") + ")\n"));
}

void ShopTest::EnterGame() {
  server_ = std::make_unique<net::FakePeer>();
  ASSERT_TRUE(NetTest::EnterGame(*server_));
  net::TakeCalls();
}

// Needs EnterGame first, since server_ is null until then.
bool ShopTest::Send(const Bytes& packet) {
  return Deliver(*server_, packet);
}

offlineshop::Item ShopTest::Sword(uint32_t id) {
  offlineshop::Item item;
  item.id = id;
  item.window = 1;
  item.cell = 45;
  item.count = 1;
  item.vnum = kSwordVnum;
  // The values differ from slot to slot, sockets 100 to 105 and attributes (1, 10) to (7, 70), so
  // a shifted or swapped slot shows up.
  for (int i = 0; i < 6; ++i) item.sockets[i] = 100 + i;
  for (int i = 0; i < 7; ++i)
    item.attrs[i] = {static_cast<uint8_t>(i + 1), static_cast<int16_t>(10 * (i + 1))};
  item.owner = 7;
  return item;
}

uint32_t ShopTest::ExpectedHash(const offlineshop::Item& item) {
  // The bounds are strict: 5001 to 5009 are hashed by this rule, 5000 itself is not.
  const bool hashed = item.vnum == kSwordVnum || item.vnum == kArmourVnum || item.vnum == kCostumeVnum ||
                      item.vnum == kBeltVnum || (item.vnum > kRangeVnum && item.vnum < kRangeVnum + 10);
  if (!hashed) return 0;
  Bytes bytes = item.Build();
  // The first 7 bytes are the id (4), window (1) and cell (2). Count and vnum (4 each), six
  // sockets (24) and seven attributes of 3 bytes (21) follow, which ends at 7 + 8 + 24 + 21 = 60,
  // where the owner begins. The zeroed bytes stay in the CRC, so the record's length still counts.
  std::fill(bytes.begin(), bytes.begin() + 7, 0);
  std::fill(bytes.begin() + 60, bytes.end(), 0);
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// The comma left after the last element is valid in a Python list. Numbers are written without an
// L, so 4000000000 reads as an int only where a C long has 64 bits, and same() would reject a long
// in its place.
std::string ShopTest::ItemFields(const offlineshop::Item& item) {
  std::string attrs, sockets;
  for (const auto& [type, value] : item.attrs)
    attrs += "(" + std::to_string(type) + ", " + std::to_string(value) + "), ";
  for (int32_t socket : item.sockets) sockets += std::to_string(socket) + ", ";
  return "'id': " + std::to_string(item.id) + ", 'owner': " + std::to_string(item.owner) +
         ", 'vnum': " + std::to_string(item.vnum) + ", 'count': " + std::to_string(item.count) +
         ", 'attrs': [" + attrs + "], 'sockets': [" + sockets +
         "], 'window': " + std::to_string(item.window) + ", 'cell': " + std::to_string(item.cell) +
         ", 'hash': " + std::to_string(ExpectedHash(item));
}

std::string ShopTest::ShopItemFields(const offlineshop::ShopItem& item) {
  return ItemFields(item.item) + ", 'price': " + Long(item.price.price) +
         ", 'cheque': " + std::to_string(item.price.cheque);
}

std::string ShopTest::ShopItemViewLiteral(const offlineshop::ShopItemView& view) {
  return "{" + ShopItemFields(view.item) + ", 'priceavg': " + Long(view.priceavg) + "}";
}

std::string ShopTest::NotificationLiteral(const offlineshop::Notification& n) {
  // Any nonzero seen becomes True, so a record with seen at 2 is expected as a bool and not as the
  // number.
  return "{'id': " + std::to_string(n.id) + ", 'type': " + std::to_string(n.type) + ", 'who': " + Str(n.who) +
         ", 'what': " + std::to_string(n.what) + ", 'format': " + Str(n.format) +
         ", 'datetime': " + Long(n.datetime) + ", 'seen': " + (n.seen ? "True" : "False") + "}";
}

// Escapes quotes and backslashes and nothing else: it's becomes 'it\'s'. A text with a line break
// would not make a valid literal.
std::string ShopTest::Str(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

}  // namespace nerim::test::shop
