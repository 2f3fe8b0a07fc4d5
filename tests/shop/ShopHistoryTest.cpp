// The shop add-on's files, from text on disk to memory and back to the written text: the searches
// (25 kept, the oldest going first), the prices by vnum and by item hash (seven days, signed keys on
// disk, the recall for another count), the character's notifications (ten days, newest first), and
// the faults: a recall past 64 bits, names that would leave the folder, texts filling their fields.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "JsonHelper.h"
#include "NetDoubles.h"
#include "PythonOskeltShop.h"
#include "TempDir.h"

namespace nerim::test::shop {
namespace {

// The clock given to the shop is a lambda without captures, so the time it returns has to live
// outside the fixture.
int64_t g_now = 0;

// Runs each test in a temporary folder of its own as the working directory, with a clock that the
// test sets. SetUp puts the clock back to 1700000000, so a test may move g_now without touching
// the next one. SetUp makes no shop: a test writes its files first and then calls Start, which
// loads them.
class ShopHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(dir_.path());
    g_now = 1700000000;
    CPythonOskeltShop::SetClock([] { return g_now; });
  }
  void TearDown() override {
    // The shop goes first, while the clock and the working directory it was made under still hold.
    shop_.reset();
    CPythonOskeltShop::SetClock(nullptr);
    cwd_.reset();
  }
  // The state as the application makes it: the folder, then the searches and prices loaded.
  CPythonOskeltShop& Start() {
    // Without this reset the new shop would be built while the old one still lives, since
    // make_unique runs before the assignment. A reference from an earlier Start dangles from here
    // on.
    shop_.reset();
    shop_ = std::make_unique<CPythonOskeltShop>();
    return *shop_;
  }
  void Write(const std::string& name, const std::string& text) { dir_.write(name, text); }
  std::string Read(const std::string& name) const { return ReadFile(dir_.file(name)); }
  // Runs the call and returns what it wrote to stderr. Googletest allows one stderr capture at a
  // time, so these calls must not be nested.
  static std::string Traced(const std::function<void()>& call) {
    testing::internal::CaptureStderr();
    call();
    return testing::internal::GetCapturedStderr();
  }
  static bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
  }

  // Makes an entry with five members only; levels, prices and attributes are left out, so loading
  // it also traces the missing ones. The name goes in unescaped and must hold no quote or
  // backslash.
  static std::string Search(int64_t datetime, uint32_t count, const std::string& name = "x") {
    return "{\"count\":" + std::to_string(count) + ",\"datetime\":" + std::to_string(datetime) +
           ",\"item_name\":\"" + name + "\",\"type\":1,\"subtype\":2}";
  }
  // The braces zero the whole element, so unset filter members are 0 and the name is followed by
  // zeros, which the byte comparison after a reload depends on.
  static CPythonOskeltShop::TFilterHistoryElement Element(int64_t datetime, uint32_t count) {
    CPythonOskeltShop::TFilterHistoryElement element{};
    element.datetime = datetime;
    element.count = count;
    std::strcpy(element.filter.name, "sword");
    return element;
  }

  // Declared before cwd_ and so destroyed after it: the working directory is given back before the
  // folder object goes.
  TempDir dir_;
  std::unique_ptr<ScopedCwd> cwd_;
  net::RecordingPlayer player_;
  std::unique_ptr<CPythonOskeltShop> shop_;
};

// The second argument is a set of characters taken off both ends: "\tab\tc\t" loses its outer tabs
// and keeps the inner one. An empty set takes nothing.
TEST_F(ShopHistoryTest, TrimKeepsTheGivenCharacters) {
  struct Case {
    std::string text, characters, trimmed;
  } cases[] = {{"  ab \t", " \t", "ab"},
               {"   ", " ", ""},
               {"  ab ", "", "  ab "},
               {"\tab\tc\t", "\t", "ab\tc"},
               {"", " ", ""}};
  // Copied on purpose, because the trim changes the text in place.
  for (Case c : cases) {
    msl::trim_in_place(c.text, c.characters);
    EXPECT_EQ(c.text, c.trimmed);
  }
}

TEST_F(ShopHistoryTest, SearchesAreWrittenCompactInTheirMembersOrder) {
  CPythonOskeltShop& shop = Start();
  CPythonOskeltShop::TFilterHistoryElement element = Element(1234, 3);
  element.filter.type = 7;
  element.filter.subtype = 250;
  element.filter.level_min = 10;
  element.filter.level_max = 99;
  element.filter.price_min.price = 5;
  // Past 32 bits, whose largest unsigned value is 4294967295, so a narrowed read or write would
  // show in the file.
  element.filter.price_max.price = 5000000000LL;
  element.filter.alchemy = 1;
  element.filter.sash = 2;
  // The first and the last of the five attributes are set, the last to the largest values of its
  // two types; the three between must still be written, as zeros.
  element.filter.attrs[0] = {9, -300};
  element.filter.attrs[4] = {255, 32767};
  shop.AddNewFilterToHistory(element);
  EXPECT_EQ(Read("shop/search_history.json"),
            "[{\"count\":3,\"datetime\":1234,\"item_name\":\"sword\",\"type\":7,\"subtype\":250,"
            "\"level_start\":10,\"level_end\":99,\"price_start\":5,\"price_end\":5000000000,\"alchemy\":1,"
            "\"sash\":2,\"attrtype0\":9,\"attrvalue0\":-300,\"attrtype1\":0,\"attrvalue1\":0,\"attrtype2\":0,"
            "\"attrvalue2\":0,\"attrtype3\":0,\"attrvalue3\":0,\"attrtype4\":255,\"attrvalue4\":32767}]");

  // And read back as written.
  CPythonOskeltShop& again = Start();
  ASSERT_EQ(again.GetFilterHistoryElements().size(), 1u);
  // Compares raw bytes, so the part of the name after "sword" has to come back as zeros too.
  EXPECT_EQ(std::memcmp(&again.GetFilterHistoryElements()[0], &element, sizeof element), 0);
}

TEST_F(ShopHistoryTest, TheTwentySixthSearchDropsTheOldestNearestTheFront) {
  std::string text = "[";
  // Entries 3 and 7 share the oldest time, 50, while the others run from 100 to 124. The tie
  // decides which one goes: the one nearer the front.
  for (int i = 0; i < 25; ++i) text += (i ? "," : "") + Search(i == 3 || i == 7 ? 50 : 100 + i, i);
  Write("shop/search_history.json", text + "]");
  CPythonOskeltShop& shop = Start();
  shop.AddNewFilterToHistory(Element(1000, 99));
  const auto& history = shop.GetFilterHistoryElements();
  ASSERT_EQ(history.size(), 25u);
  for (const auto& element : history) EXPECT_NE(element.count, 3u);
  // The entry with count 7 was at index 7 and moved down by one when entry 3 was erased, so the
  // order of the rest is kept.
  EXPECT_EQ(history[6].count, 7u);
  EXPECT_EQ(history.back().count, 99u);

  // The add also rewrites the file, already cut down to 25.
  rapidjson::Document written;
  written.Parse(Read("shop/search_history.json").c_str());
  ASSERT_TRUE(written.IsArray());
  EXPECT_EQ(written.Size(), 25u);
}

TEST_F(ShopHistoryTest, ThirtyLoadedComeDownToTwentyFiveInOneAdd) {
  std::string text = "[";
  for (int i = 0; i < 30; ++i) text += (i ? "," : "") + Search(100 + i, i);
  Write("shop/search_history.json", text + "]");
  CPythonOskeltShop& shop = Start();
  // Loading does not cut the list; the limit is applied on an add.
  EXPECT_EQ(shop.GetFilterHistoryElements().size(), 30u);
  // Makes 31, so six have to go at once: those with times 100 to 105.
  shop.AddNewFilterToHistory(Element(1000, 99));
  const auto& history = shop.GetFilterHistoryElements();
  ASSERT_EQ(history.size(), 25u);
  EXPECT_EQ(history.front().count, 6u);  // 0 to 5, the oldest, went
}

// A file that does not parse, or is no array, leaves the history as it was, while an array
// replaces it even when members are missing or of the wrong type. Error 1 is RapidJSON's code for
// an empty document; the truncated text is matched without its code.
TEST_F(ShopHistoryTest, BadSearchFilesAndMembers) {
  struct Case {
    const char* text;
    const char* trace;
    size_t loaded;  // 1: the one entry of the file; 2: the preloaded history stays
  } cases[] = {
      {"{\"count\":1}", "INVALID SEARCH HISTORY FILE: document.IsArray() == false", 2},
      {"", "PARSER ERROR PARSING SEARCH HISTORY FILE: 1", 2},
      {"[{\"count\":", "PARSER ERROR PARSING SEARCH HISTORY FILE:", 2},
      {"[{\"count\":\"7\",\"datetime\":5,\"item_name\":\"a\"}]",
       "JSON HELPER: FAILED TO OBTAIN VALUE BY KEY count", 1},
      {"[{\"datetime\":5}]", "JSON HELPER: FAILED TO OBTAIN VALUE BY KEY item_name", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Two good entries are loaded first, so that the size afterwards tells an untouched history
    // (2) from a replaced one (1). The bad text is written after Start, which would otherwise load
    // it already.
    Write("shop/search_history.json", "[" + Search(1, 1) + "," + Search(2, 2) + "]");
    CPythonOskeltShop& shop = Start();
    Write("shop/search_history.json", c.text);
    EXPECT_TRUE(Has(Traced([&] { shop.LoadFilterHistory(); }), c.trace));
    ASSERT_EQ(shop.GetFilterHistoryElements().size(), c.loaded);
    // Both a count given as a string and a missing count end as 0, and the entry stays.
    if (c.loaded == 1) EXPECT_EQ(shop.GetFilterHistoryElements()[0].count, 0u);
  }
}

// The name field holds 24 bytes, so 23 of the 30 letters fit before the terminator.
TEST_F(ShopHistoryTest, ALongNameIsCutToTwentyThreeBytes) {
  Write("shop/search_history.json", "[" + Search(1, 1, std::string(30, 'n')) + "]");
  CPythonOskeltShop& shop = Start();
  ASSERT_EQ(shop.GetFilterHistoryElements().size(), 1u);
  EXPECT_EQ(std::string(shop.GetFilterHistoryElements()[0].filter.name), std::string(23, 'n'));
}

TEST_F(ShopHistoryTest, PricesExpireSignTheirKeysAndKeepTheLaterEntry) {
  const std::string now = std::to_string(g_now);
  const std::string past = std::to_string(g_now - 1);
  // One entry for each rule: 19 expired a second ago, 20 expires right now and is still kept, 21
  // has no expiration, -1294967296 is an unsigned key in signed form, and 22 comes twice.
  Write("shop/price_history_vnum.json", "[{\"key\":19,\"expiration\":" + past +
                                            ",\"price\":1,\"count\":1,\"cheque\":0},"
                                            "{\"key\":20,\"expiration\":" +
                                            now +
                                            ",\"price\":2,\"count\":0,\"cheque\":3},"
                                            "{\"key\":21,\"price\":4},"
                                            "{\"key\":-1294967296,\"expiration\":" +
                                            now +
                                            ",\"price\":5,\"count\":4},"
                                            "{\"key\":22,\"expiration\":" +
                                            now +
                                            ",\"price\":6},"
                                            "{\"key\":22,\"expiration\":" +
                                            now + ",\"price\":7,\"count\":\"2\"}]");
  std::string traced;
  CPythonOskeltShop* shop = nullptr;
  // Started inside the capture because the constructor does the loading; the pointer carries the
  // shop out of the lambda.
  traced = Traced([&] { shop = &Start(); });
  const auto& prices = shop->GetPriceHistoryByVnum();
  EXPECT_EQ(prices.count(19), 0u);  // a second past
  EXPECT_EQ(prices.count(21), 0u);  // no expiration: 0
  ASSERT_EQ(prices.count(20), 1u);
  // The file says 0; a loaded count of 0 becomes 1.
  EXPECT_EQ(prices.at(20).count, 1u);
  EXPECT_EQ(prices.at(20).cheque, 3);
  // The signed key on disk is the same 32 bits: 4294967296 - 1294967296 = 3000000000.
  ASSERT_EQ(prices.count(3000000000u), 1u);
  EXPECT_EQ(prices.at(3000000000u).count, 4u);
  ASSERT_EQ(prices.count(22), 1u);
  // The second entry for 22 replaced the first, and its count, being a string, fell back to 1.
  EXPECT_EQ(prices.at(22).price, 7);
  EXPECT_EQ(prices.at(22).count, 1u);
  EXPECT_TRUE(Has(traced, "JSON HELPER: FAILED TO OBTAIN VALUE BY KEY expiration"));
  EXPECT_TRUE(Has(traced, "JSON HELPER: FAILED TO OBTAIN VALUE BY KEY count"));

  shop->SavePriceHistory();
  // Entries are written by ascending unsigned key, so 3000000000 comes last although it is spelled
  // as a negative number and stood before 22 in the file loaded.
  EXPECT_EQ(Read("shop/price_history_vnum.json"), "[{\"key\":20,\"expiration\":" + now +
                                                      ",\"price\":2,\"count\":1,\"cheque\":3},"
                                                      "{\"key\":22,\"expiration\":" +
                                                      now +
                                                      ",\"price\":7,\"count\":1,\"cheque\":0},"
                                                      "{\"key\":-1294967296,\"expiration\":" +
                                                      now + ",\"price\":5,\"count\":4,\"cheque\":0}]");
  EXPECT_EQ(Read("shop/price_history_hash.json"), "[]");
}

TEST_F(ShopHistoryTest, RecallsForAnotherCount) {
  CPythonOskeltShop& shop = Start();
  // Recalled for 2 this makes 120000000, which is 1 cheque of 100000000 and 20000000 left over.
  shop.RegisterPriceHistory(19, 1, 0, {60000000, 0});
  // A price of 10 for 2 pieces is 5 for one, hence 20 when 4 are asked for.
  shop.RegisterPriceHistory(30, 2, 777, {10, 0});  // by hash too
  shop.RegisterPriceHistory(30, 1, 0, {500, 0});   // the vnum's own, later
  shop.RegisterPriceHistory(40, 1, 0, {40, 0});
  shop.RegisterPriceHistory(0, 1, 0, {1, 0});
  shop.RegisterPriceHistory(50, 0, 0, {99, 1});  // a count of 0 recalls 0
  // The largest total, 9223372036854775807, leaves 54775807 after whole cheques are taken out. The
  // cheques, 92233720368, pass 32 bits as well and are held to the largest int32_t.
  const int64_t max = std::numeric_limits<int64_t>::max();
  shop.RegisterPriceHistory(60, 1, 0, {max, 0});
  struct Case {
    uint32_t vnum, hash, count;
    bool found;
    int64_t money;
    int32_t cheque;
  } cases[] = {
      {19, 0, 2, true, 20000000, 1},
      {19, 0, 1, true, 60000000, 0},
      {30, 777, 2, true, 10, 0},
      {30, 777, 4, true, 20, 0},
      {30, 0, 1, true, 500, 0},
      {30, 555, 1, true, 500, 0},  // an unknown hash: the vnum's
      {41, 0, 1, false, 0, 0},
      {50, 0, 5, true, 0, 0},
      // (price) x count passes 64 bits: held to the largest total.
      {60, 0, 4, true, max % 100000000, std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vnum << " " << c.hash << " " << c.count);
    // The recall takes vnum, hash, count, while RegisterPriceHistory takes vnum, count, hash.
    const std::optional<haskshop::TPriceInfo> price = shop.GetPriceHistory(c.vnum, c.hash, c.count);
    ASSERT_EQ(price.has_value(), c.found);
    // An empty optional must not be dereferenced below.
    if (!c.found) continue;
    EXPECT_EQ(price->price, c.money);
    EXPECT_EQ(price->cheque, c.cheque);
  }
  // Saved at once, both files; seven days from now.
  CPythonOskeltShop& again = Start();
  ASSERT_EQ(again.GetPriceHistoryByHash().count(777), 1u);
  // 604800 is seven days of 86400 seconds, counted from the faked time.
  EXPECT_EQ(again.GetPriceHistoryByHash().at(777).expiration, g_now + 604800);
  // The vnums 0, 19, 30, 40, 50 and 60: vnum 0 is stored like the others.
  EXPECT_EQ(again.GetPriceHistoryByVnum().size(), 6u);
}

// Hash 0 means that no hash is given, so an entry stored under key 0 must not answer for it: the
// result is 2, from the vnum, and not 1.
TEST_F(ShopHistoryTest, HashZeroTakesTheVnumsEntryEvenWithAKeyZero) {
  Write("shop/price_history_hash.json",
        "[{\"key\":0,\"expiration\":" + std::to_string(g_now) + ",\"price\":1,\"count\":1,\"cheque\":0}]");
  CPythonOskeltShop& shop = Start();
  shop.RegisterPriceHistory(19, 1, 0, {2, 0});
  EXPECT_EQ(shop.GetPriceHistory(19, 0, 1)->price, 2);
}

TEST_F(ShopHistoryTest, NotificationsKeepTenDaysNewestFirst) {
  player_.name = "Ann";
  const std::string who(45, 'w');
  // Ten days are 864000 seconds: the first entry is exactly that old and stays, the second is one
  // second older and goes, and the third lies 50 seconds ahead and stays.
  Write("shop/notifications_Ann.json",
        "[{\"type\":3,\"who\":\"" + who + "\",\"what\":-1,\"format\":\"f\",\"datetime\":" +
            std::to_string(g_now - 864000) + "},{\"type\":1,\"datetime\":" + std::to_string(g_now - 864001) +
            "},{\"type\":2,\"who\":\"b\",\"what\":5,\"format\":\"g\",\"datetime\":" +
            std::to_string(g_now + 50) + "}]");
  CPythonOskeltShop& shop = Start();
  // Start does not load the notifications; their file carries the character's name and is read on
  // request.
  EXPECT_TRUE(shop.GetNotifications().empty());
  shop.LoadNotifications();
  const auto& queue = shop.GetNotifications();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].type, 3);
  EXPECT_EQ(static_cast<uint32_t>(queue[0].what), 0xFFFFFFFFu);
  EXPECT_EQ(std::string(queue[0].who, sizeof queue[0].who), std::string(40, 'w'));  // no terminator
  // Neither seen nor id is in the file: a loaded entry counts as seen and has id 0.
  EXPECT_EQ(queue[0].seen, 1);
  EXPECT_EQ(static_cast<uint32_t>(queue[0].id), 0u);
  EXPECT_EQ(queue[1].type, 2);  // file order, future ones too

  // The full field is written up to its end, never past it.
  shop.SaveNotifications();
  EXPECT_TRUE(
      Has(Read("shop/notifications_Ann.json"), "\"who\":\"" + std::string(40, 'w') + "\",\"what\":-1"));

  haskshop::TNotificationInfo info{};
  // Registered out of order, each goes to its place by time; what repeats the time so that the
  // final order can be read from it.
  for (int64_t datetime : {100, 300, 200}) {
    info.datetime = datetime;
    info.what = static_cast<uint32_t>(datetime);
    shop.RegisterNotification(info);
  }
  // A second entry with time 300 goes behind the one already there, as 301 after 300 shows.
  info.datetime = 300;
  info.what = 301;
  shop.RegisterNotification(info);
  std::vector<uint32_t> order;
  for (const auto& n : shop.GetNotifications()) order.push_back(uint32_t{n.what});
  EXPECT_EQ(order, (std::vector<uint32_t>{0xFFFFFFFFu, 5, 300, 301, 200, 100}));
}

// Times at both ends of int64_t, where plain arithmetic overflows: now - datetime does for the
// lowest datetime, and now - 864000 does for the lowest now. An age too large for 64 bits still
// counts as too old, and a time in the future is kept however far away it is.
TEST_F(ShopHistoryTest, NotificationsAtTheEndsOfTimeKeepOrGoByTheirAge) {
  player_.name = "Ann";
  constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
  constexpr int64_t kHighest = std::numeric_limits<int64_t>::max();
  struct Case {
    int64_t now, datetime;
    bool kept;
  } cases[] = {
      {g_now, kLowest, false},
      {g_now, kLowest + 1, false},
      {g_now, -1, false},
      {g_now, kHighest, true},
      {kHighest, kLowest, false},
      {kLowest, kHighest, true},
      {kHighest, kHighest - 864000, true},
      {kLowest, kLowest, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.now) + " " + std::to_string(c.datetime));
    Write("shop/notifications_Ann.json", "[{\"type\":1,\"datetime\":" + std::to_string(c.datetime) + "}]");
    // The clock reads g_now when it is called, so setting it before Start and the load is enough.
    g_now = c.now;
    CPythonOskeltShop& shop = Start();
    shop.LoadNotifications();
    EXPECT_EQ(shop.GetNotifications().size(), c.kept ? 1u : 0u);
  }
}

TEST_F(ShopHistoryTest, ThousandsLoadedKeepTheNewestTwentyFiveInTheirOrder) {
  // Few distinct times, so that many ties fall on the border of the kept.
  constexpr int kLoaded = 1000;
  std::string text = "[";
  std::vector<CPythonOskeltShop::TFilterHistoryElement> expected;
  for (int i = 0; i < kLoaded; ++i) {
    // 97 is prime, so the times 0 to 96 come up 10 or 11 times each. The 25 newest take all of 96
    // and 95 and a few of 94, so the cut falls inside a tie.
    const int64_t datetime = (i * 7919) % 97;
    text += (i ? "," : "") + Search(datetime, static_cast<uint32_t>(i));
    expected.push_back(Element(datetime, static_cast<uint32_t>(i)));
  }
  Write("shop/search_history.json", text + "]");
  // The capture keeps the many traces out of the test's output; shop_ is used afterwards because
  // the lambda drops the reference.
  Traced([&] { Start(); });  // the members the entries lack
  CPythonOskeltShop& shop = *shop_;
  ASSERT_EQ(shop.GetFilterHistoryElements().size(), static_cast<size_t>(kLoaded));
  // Time 50 is older than the 25 that stay, so even the search just added is dropped.
  shop.AddNewFilterToHistory(Element(50, 99999));
  expected.push_back(Element(50, 99999));
  // One at a time, as the history's rule says: the oldest, the first of equals.
  while (expected.size() > 25) {
    // Strictly less keeps the first of equal times. This slow model removes one element per pass
    // and sets the order that the shop's own cut must match.
    auto oldest = expected.begin();
    for (auto it = expected.begin(); it != expected.end(); ++it)
      if (it->datetime < oldest->datetime) oldest = it;
    expected.erase(oldest);
  }
  // Time and count are enough to tell entries apart; names cannot be compared, since loaded ones
  // are "x" and the expected ones "sword".
  std::vector<std::pair<int64_t, uint32_t>> kept, wanted;
  for (const auto& element : shop.GetFilterHistoryElements())
    kept.emplace_back(element.datetime, element.count);
  for (const auto& element : expected) wanted.emplace_back(element.datetime, element.count);
  EXPECT_EQ(kept, wanted);
}

TEST_F(ShopHistoryTest, AnEmptyNotificationFileLeavesTheQueueEmpty) {
  player_.name = "Ann";
  CPythonOskeltShop& shop = Start();
  haskshop::TNotificationInfo info{};
  // One entry is put in first, so an empty queue afterwards proves that the load cleared it. This
  // differs from the searches, which survive a file that does not parse.
  shop.RegisterNotification(info);
  Write("shop/notifications_Ann.json", "");
  EXPECT_TRUE(Has(Traced([&] { shop.LoadNotifications(); }), "PARSER ERROR PARSING NOTIFICATION FILE: 1"));
  EXPECT_TRUE(shop.GetNotifications().empty());
}

// Both separators are refused on every platform, so neither loading nor saving may touch a file at
// the place where such a name would lead.
TEST_F(ShopHistoryTest, NamesWithSeparatorsHaveNoFile) {
  const std::string text =
      "[{\"type\":1,\"who\":\"x\",\"what\":1,\"format\":\"f\",\"datetime\":" + std::to_string(g_now) + "}]";
  for (const char* name : {"a/b", "a\\b"}) {
    SCOPED_TRACE(name);
    player_.name = name;
    const std::string file = std::string("shop/notifications_") + name + ".json";
    Write(file, text);
    CPythonOskeltShop& shop = Start();
    shop.LoadNotifications();
    EXPECT_TRUE(shop.GetNotifications().empty());
    haskshop::TNotificationInfo info{};
    // Makes the queue differ from the file, so a save that went through would change the text
    // compared below.
    shop.RegisterNotification(info);
    shop.SaveNotifications();
    EXPECT_EQ(Read(file), text);
  }
}

TEST_F(ShopHistoryTest, AnUnwritableFolderIsTracedAndKeepsTheState) {
  // A plain file named shop stands in the way of the folder, so none of the three saves can
  // succeed. It has to be there before Start.
  Write("shop", "a file where the folder should be");
  CPythonOskeltShop& shop = Start();
  player_.name = "Ann";
  std::string traced = Traced([&] {
    shop.AddNewFilterToHistory(Element(5, 1));
    shop.RegisterPriceHistory(19, 1, 0, {1, 0});
    shop.SaveNotifications();
  });
  EXPECT_TRUE(Has(traced, "CANNOT SAVE SEARCH HISTORY FILE!"));
  EXPECT_TRUE(Has(traced, "CANNOT SAVE PRICE HISTORY FILE!"));
  EXPECT_TRUE(Has(traced, "CANNOT SAVE NOTIFICATION FILE!"));
  // The failed writes are traced, and the new entries still stay in memory.
  EXPECT_EQ(shop.GetFilterHistoryElements().size(), 1u);
  EXPECT_EQ(shop.GetPriceHistoryByVnum().size(), 1u);
}

}  // namespace
}  // namespace nerim::test::shop
