// The item shop and event calendar records of the Game phase: the script tuples they hand over,
// and their nested counts checked against the packet before each level; each followed by a ping.
#include "NetRecordTable.h"
#include "PythonNetworkStreamModule.h"

namespace nerim::test::net {
namespace {

using NetItemShopTest = NetRecordTableTest;

// Each field gets its own value, so two fields swapped on the way to the script change the
// expected text. The script's order is not the record's: d (4) comes after e and f, which is why
// kItemArgs reads 5, 6, 4.
ItemShopItem Item() {
  ItemShopItem item;
  item.a = 1;
  item.b = 2;
  // 5000000000 is above 4294967295, the most 32 bits hold, so a value cut to 32 bits would fail
  // the comparison.
  item.c = 5000000000;
  item.d = 4;
  item.e = 5;
  item.f = 6;
  item.g = 7;
  item.h = -8;
  item.i = 9;
  for (int n = 0; n < 6; ++n) item.sockets[n] = 10 + n;
  // Types run 1 to 7 and values -1 to -7: the opposite signs show a swapped pair, and a value read
  // as unsigned would not come out negative.
  for (int n = 0; n < 7; ++n) {
    item.attributeTypes[n] = static_cast<uint8_t>(n + 1);
    item.attributeValues[n] = static_cast<int16_t>(-(n + 1));
  }
  return item;
}
// The item's values as the script receives them after the category and sub-category (or alone).
const std::string kItemArgs =
    "1, 2, 5000000000L, 5, 6, 4, 7, -8L, 9, (10, 11, 12, 13, 14, 15), "
    "((1, -1), (2, -2), (3, -3), (4, -4), (5, -5), (6, -6), (7, -7))";

// The script call reorders this record too: text2, j and text1 come first, so kLogCall starts with
// 'sword', 3, 'ann'. Only m arrives as a Python long (6L).
ItemShopLog Log() {
  ItemShopLog log;
  log.text1 = "ann";
  log.text2 = "sword";
  log.j = 3;
  log.text3 = "2026-12-15";
  log.k = 4;
  log.l = 5;
  log.m = 6;
  return log;
}
const std::string kLogCall = "game.ItemShopAppendLog('sword', 3, 'ann', '2026-12-15', 4, 5, 6L)";

TEST_F(NetItemShopTest, ItemShopRecords) {
  const Strings opening = {"game.ItemShopSetDragonCoin(1000L)", "game.ItemShopHideLoading()",
                           "game.ItemShopClear(3)"};
  // Takes its first list by value, so opening is copied for each row and stays as it is for the
  // rows that expect it alone.
  auto after = [](Strings calls, const Strings& more) {
    calls.insert(calls.end(), more.begin(), more.end());
    return calls;
  };
  // The coins (1000) and the value handed to ItemShopClear (3), without the category count. Rows
  // add that count by hand, so it can promise more than the packet holds.
  const Bytes head = Writer().U64(1000).U32(3).bytes;
  // One whole item record. The row "items beyond the packet" announces two items and sends this
  // one: not even the complete first item reaches the script, because the count is checked before
  // the loop over the items.
  const Bytes item = packet::ItemShopItemRecord(Item());
  const Bytes logEntry = packet::ItemShopLogRecord(Log());
  // Calls made before a failing check stay made: a list with a wrong count has already set the
  // coins and cleared the shop, and a purchase log counting 3 with one entry has already cleared
  // the log. The single purchase differs: with its log entry missing, the coins are not updated
  // either.
  RunAll({
      {"two categories open the main page twice",
       packet::ItemShopList(1000, 3, {{3, {{4, {Item()}}}}, {6, {{7, {}}}}}), true,
       after(opening, {"game.ItemShopAppendItem(3, 4, " + kItemArgs + ")", "game.ItemShopOpenMainPage()",
                       "game.ItemShopOpenMainPage()"})},
      {"category count 9999 opens the main page", packet::ItemShop(0, Writer().Raw(head).U32(9999).bytes),
       true, after(opening, {"game.ItemShopOpenMainPage()"})},
      {"category count 0", packet::ItemShop(0, Writer().Raw(head).U32(0).bytes), true, opening},
      {"categories beyond the packet", packet::ItemShop(0, Writer().Raw(head).U32(5).U8(1).U8(0).bytes),
       false, opening},
      {"sub-categories beyond the packet",
       packet::ItemShop(0, Writer().Raw(head).U32(1).U8(1).U8(3).U8(1).U8(0).bytes), false, opening},
      {"items beyond the packet",
       packet::ItemShop(0, Writer().Raw(head).U32(1).U8(1).U8(1).U8(2).U8(2).Raw(item).bytes), false,
       opening},
      {"an item list without its category count", packet::ItemShop(0, head), false, opening},
      {"a purchase log of two",
       packet::ItemShop(1, Writer().U32(2).Raw(logEntry).Raw(logEntry).bytes),
       true,
       {"game.ItemShopHideLoading()", "game.ItemShopLogClear()", kLogCall, kLogCall,
        "game.ItemShopPurchasesWindow()"}},
      {"an empty purchase log",
       packet::ItemShop(1, Writer().U32(0).bytes),
       true,
       {"game.ItemShopHideLoading()", "game.ItemShopLogClear()", "game.ItemShopPurchasesWindow()"}},
      {"a purchase log counting more than it holds",
       packet::ItemShop(1, Writer().U32(3).Raw(logEntry).bytes),
       false,
       {"game.ItemShopHideLoading()", "game.ItemShopLogClear()"}},
      {"a purchase with its log entry",
       packet::ItemShop(3, Writer().U64(700).U8(1).Raw(logEntry).bytes),
       true,
       {kLogCall, "game.ItemShopSetDragonCoin(700L)"}},
      {"a purchase without a log entry only updates the coins",
       packet::ItemShop(3, Writer().U64(700).U8(0).bytes),
       true,
       {"game.ItemShopSetDragonCoin(700L)"}},
      {"a purchase whose log entry is missing",
       packet::ItemShop(3, Writer().U64(700).U8(1).bytes),
       false,
       {}},
      {"an item changed", packet::ItemShop(6, item), true, {"game.ItemShopUpdateItem(" + kItemArgs + ")"}},
      {"an item change cut short", packet::ItemShop(6, Bytes(item.begin(), item.end() - 1)), false, {}},
      {"sub-header 2 is consumed", packet::ItemShop(2, {1, 2, 3}), true, {}},
      {"an item shop record below its head", Writer().U8(93).U16(5).U16(0).bytes, false, {}},
  });
}

TEST_F(NetItemShopTest, EventCalendarRecords) {
  // The calendar packets carry the server's time 1000, and the script gets times relative to it:
  // start 900 becomes -100 and end 1600 becomes 600.
  CalendarEvent hunt;
  hunt.id = 1;
  hunt.kind = 2;
  hunt.start = 900;
  hunt.end = 1600;
  hunt.value1 = 3;
  hunt.value2 = 4;
  for (uint32_t n = 0; n < 4; ++n) hunt.values[n] = 5 + n;
  hunt.value3 = 9;
  hunt.name = "Hunt";
  hunt.text = "Bring wolves";
  CalendarEvent endless = hunt;
  // An end of 0 means no end and is handed over as 0; subtracting the server's time would give
  // -1000.
  endless.end = 0;
  CalendarEvent longNames = hunt;
  // 25 characters are one more than is kept, so the script and the calendar both see 24.
  longNames.name = std::string(25, 'n');
  longNames.text = std::string(25, 't');
  // The end comes before the name and the server's time after it. For an end of 1100 the script is
  // told 1100 - 1000 = 100, while UpdateCalendarEvent gets the absolute 1100.
  auto status = [](uint32_t end) {
    return packet::EventManager(1, Writer().U16(7).U8(1).U32(end).Text("Double drop", 25).U32(1000).bytes);
  };
  // ClearEventManager runs before the day count is checked, so the two calendars with wrong counts
  // end with it and never reach RefreshEventManager. With two events announced and one sent, the
  // complete one is not appended.
  RunAll({
      {"an event's status",
       status(1100),
       true,
       {"game.RefreshEventStatus(7, 1, 100, 'Double drop')"},
       {"UpdateCalendarEvent(7, 1, 1100, Double drop)"}},
      {"an event's status without an end",
       status(0),
       true,
       {"game.RefreshEventStatus(7, 1, 0, 'Double drop')"},
       {"UpdateCalendarEvent(7, 1, 0, Double drop)"}},
      {"a calendar of two days, one without events",
       packet::Calendar(1000, {{3, {hunt, endless}}, {4, {}}}),
       true,
       {"game.ClearEventManager()",
        "game.AppendEvent(3, 1, 2, 'Hunt', 'Bring wolves', 3, 4, 5, 6, 7, 8, -100, 600, 9)",
        "game.AppendEvent(3, 1, 2, 'Hunt', 'Bring wolves', 3, 4, 5, 6, 7, 8, -100, 0, 9)",
        "game.RefreshEventManager()"},
       {"ClearCalendar()", "SetCalendarDay(3, 1:Bring wolves 1:Bring wolves)"}},
      {"texts of 25 characters keep 24",
       packet::Calendar(1000, {{5, {longNames}}}),
       true,
       {"game.ClearEventManager()",
        "game.AppendEvent(5, 1, 2, '" + std::string(24, 'n') + "', '" + std::string(24, 't') +
            "', 3, 4, 5, 6, 7, 8, -100, 600, 9)",
        "game.RefreshEventManager()"},
       {"ClearCalendar()", "SetCalendarDay(5, 1:" + std::string(24, 't') + ")"}},
      {"days beyond the packet",
       packet::EventManager(0, Writer().U8(3).U32(1000).U8(1).U8(0).bytes),
       false,
       {"game.ClearEventManager()"},
       {"ClearCalendar()"}},
      {"events beyond the packet",
       packet::EventManager(
           0, Writer().U8(1).U32(1000).U8(1).U8(2).Raw(packet::CalendarEventRecord(hunt)).bytes),
       false,
       {"game.ClearEventManager()"},
       {"ClearCalendar()"}},
      {"a status cut short", packet::EventManager(1, {7, 0, 1}), false, {}},
      {"sub-header 2 is consumed", packet::EventManager(2, {1, 2}), true, {}},
      {"a calendar record below its head", Writer().U8(146).U16(5).U16(0).bytes, false, {}},
  });
}

TEST_F(NetItemShopTest, AWindowClearedInTheMiddleOfTheListLeavesNothingBuilt) {
  // The script below imports net, so the module has to be registered first; one that is already
  // there is left alone.
  if (!PyDict_GetItemString(PyImport_GetModuleDict(), "net")) initnet();
  // The method keeps only a formatted string of its first three arguments, so the recorder holds
  // no reference to the sockets' tuple that would upset the count at the end.
  ASSERT_TRUE(RunScript(R"(
import net
class ShopClearer(Recorder):
    __slots__ = ()
    def ItemShopAppendItem(self, *args):
        calls.append('%s.ItemShopAppendItem%r' % (self.name, args[:3]))
        net.ClearPhaseWindow(net.PHASE_WINDOW_GAME, self)
)"));
  PyObject* clearer = NewRecorderOf("ShopClearer", "shop");
  ASSERT_NE(clearer, nullptr);
  stream_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, clearer);
  // Every socket of every item holds the interpreter's one object of this number: a tuple built and
  // never handed over keeps it counted.
  ItemShopItem item = Item();
  // CPython 2 shares one object for each small integer up to 256, so every 251 built for a socket
  // raises the count of the same object.
  for (int32_t& socket : item.sockets) socket = 251;
  PyObject* socketValue = PyInt_FromLong(251);
  // Read with the test's own reference already included and before any packet is fed, so the same
  // number must come back at the end.
  const Py_ssize_t counted = Py_REFCNT(socketValue);

  stream_->Feed(packet::ItemShopList(1000, 3, {{3, {{4, {item, item, item}}}}}));
  stream_->Feed(packet::Ping());
  // Three frames at most: a packet that is never consumed fails the check below instead of looping
  // forever.
  for (int frame = 0; frame < 3 && stream_->GetRecvBufferSize() > 0; ++frame) {
    s_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
    stream_->GamePhase();
  }
  EXPECT_EQ(stream_->GetRecvBufferSize(), 0);
  // The first item's call removes the window, so the second and third items and the main page
  // reach nobody, yet the packet and the ping behind it are read to the end.
  EXPECT_EQ(TakeCalls(), (Strings{"shop.ItemShopSetDragonCoin(1000L)", "shop.ItemShopHideLoading()",
                                  "shop.ItemShopClear(3)", "shop.ItemShopAppendItem(3, 4, 1)"}));
  EXPECT_EQ(stream_->GetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME), nullptr);
  // Each item carries six sockets, so a single socket tuple left behind would leave the count 6
  // too high.
  EXPECT_EQ(Py_REFCNT(socketValue), counted);
  Py_DECREF(socketValue);
  Py_DECREF(clearer);
}

}  // namespace
}  // namespace nerim::test::net
