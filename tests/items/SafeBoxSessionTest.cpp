// The safebox and the item mall through the fake game server into the real store: a safebox of 3
// rows with items at its first and last slot and one past its end, a delete, money past 31 bits, a
// wrong password and a mall of 2 rows beside it; then the safebox module read from Python as a
// table, out-of-range slots with their traces, and the check-out and move requests byte by byte with
// the held item's drop sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ItemsScripts.h"
#include "NetDoubles.h"
#include "NetFeaturePackets.h"
#include "NetGamePackets.h"
#include "NetSession.h"
#include "PythonMain.h"
#include "PythonSafeBox.h"

namespace nerim::test::items {
namespace safebox_session_test {

using net::Bytes;
using net::ItemRecord;
namespace packet = net::packet;

class SafeBoxSessionTest : public net::NetTest {
 protected:
  void SetUp() override {
    InstallItemsScripts();
    NetTest::SetUp();
    player_ = std::make_unique<net::RecordingPlayer>();
    player_->hasMainActor = true;
    player_->mainVID = 100;
    ASSERT_TRUE(EnterGame(server_));
    Calls();
  }
  void TearDown() override {
    player_.reset();
    NetTest::TearDown();
  }

  // The game window's calls since the last look, without the deferred page refreshes.
  std::vector<std::string> WindowCalls() {
    std::vector<std::string> calls = Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const std::string& c) {
                                 return c.rfind("game.Refresh", 0) == 0 && c != "game.RefreshSafeboxMoney()";
                               }),
                calls.end());
    return calls;
  }

  // Delivers the records; the window's calls and what was logged meanwhile.
  std::vector<std::string> Send(const std::vector<Bytes>& packets, std::string* log = nullptr) {
    testing::internal::CaptureStderr();
    for (const Bytes& p : packets) EXPECT_TRUE(Deliver(server_, p));
    const std::string captured = testing::internal::GetCapturedStderr();
    if (log) *log = captured;
    return WindowCalls();
  }

  net::FakePeer server_;
  CPythonSafeBox safebox_;
  net::RecordingGroundItems groundItems_;
  std::unique_ptr<net::RecordingPlayer> player_;
};

ItemRecord Item(uint8_t header, uint16_t slot, uint32_t vnum) {
  ItemRecord item;
  item.window = header == 85 ? 3 : 4;
  item.cell = slot;
  item.vnum = vnum;
  item.count = static_cast<uint8_t>(vnum % 200);
  item.flags = 0x80000001;
  item.antiFlags = 7;
  for (int i = 0; i < 6; ++i) item.sockets[i] = static_cast<int32_t>(vnum) * 10 + i;
  for (int i = 0; i < 7; ++i) {
    item.attributeTypes[i] = static_cast<uint8_t>(i + 1);
    item.attributeValues[i] = static_cast<int16_t>(-(i + 1) * 100);
  }
  return item;
}

TEST_F(SafeBoxSessionTest, TheStoresFollowTheServerAndTheModuleReadsThem) {
  std::string log;
  EXPECT_EQ(Send({packet::SafeboxSize(88, 3)}), std::vector<std::string>{"game.OpenSafeboxWindow(3)"});
  EXPECT_EQ(safebox_.GetCurrentSafeBoxSize(), 15);
  EXPECT_EQ(safebox_.GetMoney(), 0u);

  EXPECT_EQ(Send({packet::ItemSet2(Item(85, 0, 101), 85), packet::ItemSet2(Item(85, 14, 114), 85),
                  packet::ItemSet2(Item(85, 15, 115), 85)},
                 &log),
            std::vector<std::string>{});
  EXPECT_NE(log.find("CPythonSafeBox::SetItemData(dwSlotIndex=15) - Strange slot index"), std::string::npos)
      << log;
  DWORD vnum = 0;
  ASSERT_TRUE(safebox_.GetSlotItemID(14, &vnum));
  EXPECT_EQ(vnum, 114u);
  const DWORD antiFlags = safebox_.GetItemData(0)->anti_flags;
  EXPECT_EQ(antiFlags, 7u) << "the record's flags are kept whole";

  Send({packet::ItemSet2(Item(85, 3, 103), 85), packet::SafeboxDel(86, 3)});
  ASSERT_TRUE(safebox_.GetSlotItemID(3, &vnum));
  EXPECT_EQ(vnum, 0u);
  EXPECT_EQ(Send({packet::SafeboxMoney(0x80000005)}), std::vector<std::string>{"game.RefreshSafeboxMoney()"});
  EXPECT_EQ(Send({Bytes{87}}), std::vector<std::string>{"game.OnSafeBoxError()"});

  EXPECT_EQ(Send({packet::SafeboxSize(122, 2), packet::ItemSet2(Item(128, 0, 201), 128),
                  packet::ItemSet2(Item(128, 9, 209), 128), packet::ItemSet2(Item(128, 4, 204), 128),
                  packet::SafeboxDel(129, 4)},
                 &log),
            std::vector<std::string>{"game.OpenMallWindow(2)"});
  EXPECT_NE(log.find(" >> CPythonNetworkStream::RecvMallItemDelPacket"), std::string::npos) << log;
  EXPECT_EQ(safebox_.GetMoney(), 0x80000005u) << "the mall leaves the money";
  EXPECT_EQ(safebox_.GetCurrentSafeBoxSize(), 15) << "and the safebox";

  struct Read {
    const char* expression;
    const char* answer;
    const char* trace;  // the trace it makes; null: no slot trace at all
  };
  const char* kStrange15 = "CPythonSafeBox::GetItemData(dwSlotIndex=15) - Strange slot index";
  const char* kStrangeMinus = "CPythonSafeBox::GetItemData(dwSlotIndex=-1) - Strange slot index";
  const char* kMall10 = "CPythonSafeBox::GetMallSlotItemID(dwSlotIndex=10) - Strange slot index";
  const Read reads[] = {
      {"(safebox.SAFEBOX_SLOT_X_COUNT, safebox.SAFEBOX_SLOT_Y_COUNT, safebox.SAFEBOX_PAGE_SIZE)",
       "(5, 9, 45)", nullptr},
      {"safebox.GetCurrentSafeboxSize()", "15", nullptr},
      {"(safebox.GetItemID(0), safebox.GetItemCount(0), safebox.GetItemFlags(0))", "(101, 101, 2147483649)",
       nullptr},
      {"safebox.GetItemID(14)", "114", nullptr},
      {"safebox.GetItemID(3)", "0", nullptr},
      {"safebox.GetItemID(15)", "None", kStrange15},
      {"safebox.GetItemCount(-1)", "None", kStrangeMinus},
      {"safebox.GetItemAttribute(0, 6)", "(7, -700)", nullptr},
      {"safebox.GetItemAttribute(0, 7)", "(0, 0)", nullptr},
      {"safebox.GetItemAttribute(0, -1)", "(0, 0)", nullptr},
      {"safebox.GetItemAttribute(15, 0)", "(0, 0)", kStrange15},
      {"safebox.GetItemRavokSocket(14, 5)", "1145", nullptr},
      {"safebox.GetItemRavokSocket(0, 6)", "None", nullptr},
      {"safebox.GetItemRavokSocket(0, -1)", "None", nullptr},
      {"safebox.GetMoney()", "2147483653", nullptr},
      {"safebox.GetMallSize()", "10", nullptr},
      {"(safebox.GetMallItemID(9), safebox.GetMallItemCount(9))", "(209, 9)", nullptr},
      {"safebox.GetMallItemID(4)", "0", nullptr},
      {"safebox.GetMallItemID(10)", "None", kMall10},
      {"safebox.GetMallItemRavokSocket(0, 0)", "2010", nullptr},
      {"safebox.GetMallItemAttribute(9, 0)", "(1, -100)", nullptr},
      {"safebox.GetMallItemAttribute(10, 0)", "(0, 0)", kMall10},
      // A missing argument: the bad-argument error, but None from the attribute getters.
      {"safebox.GetItemID()", "<error>", nullptr},
      {"safebox.GetMallItemCount()", "<error>", nullptr},
      {"safebox.GetItemRavokSocket(0)", "<error>", nullptr},
      {"safebox.GetItemAttribute(0)", "None", nullptr},
      {"safebox.GetMallItemAttribute()", "None", nullptr},
  };
  for (const Read& read : reads) {
    SCOPED_TRACE(read.expression);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PyEval(read.expression), read.answer);
    log = testing::internal::GetCapturedStderr();
    if (read.trace)
      EXPECT_NE(log.find(read.trace), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("Strange slot index"), std::string::npos) << log;
  }

  // A new safebox empties its slots and its money.
  Send({packet::SafeboxSize(88, 1)});
  EXPECT_EQ(PyEval("(safebox.GetCurrentSafeboxSize(), safebox.GetItemID(0), safebox.GetMoney())"),
            "(5, 0, 0)");
}

// The check-out and move requests go out whatever the slot holds (their drop sounds are the ground
// items' to play).
TEST_F(SafeBoxSessionTest, CheckOutAndMoveRequests) {
  Send({packet::SafeboxSize(88, 1), packet::ItemSet2(Item(85, 0, 101), 85), packet::SafeboxSize(122, 1),
        packet::ItemSet2(Item(128, 0, 201), 128)});
  struct Request {
    const char* name;
    std::function<bool()> send;
    Bytes bytes;
    std::vector<std::string> sounds;  // the held item's drop sound, before the request goes
  };
  const Request requests[] = {
      {"check-out of a held slot",
       [&] { return game_->SendSafeBoxCheckoutPacket(0, SItemPos(1, 20)); },
       {71, 0, 1, 20, 0},
       {"PlayDropSound(101)"}},
      {"check-out of an empty slot",
       [&] { return game_->SendSafeBoxCheckoutPacket(4, SItemPos(1, 21)); },
       {71, 4, 1, 21, 0},
       {}},
      {"check-out of a slot past the end",
       [&] { return game_->SendSafeBoxCheckoutPacket(9, SItemPos(1, 22)); },
       {71, 9, 1, 22, 0},
       {}},
      {"a move inside the safebox",
       [&] { return game_->SendSafeBoxItemMovePacket(0, 3, 2); },
       {77, 1, 0, 0, 1, 3, 0, 2},
       {"PlayDropSound(101)"}},
      {"a mall check-out",
       [&] { return game_->SendMallCheckoutPacket(0, SItemPos(1, 23)); },
       {69, 0, 1, 23, 0},
       {"PlayDropSound(201)"}},
      {"a mall check-out of an empty slot",
       [&] { return game_->SendMallCheckoutPacket(3, SItemPos(1, 24)); },
       {69, 3, 1, 24, 0},
       {}},
  };
  for (const Request& request : requests) {
    SCOPED_TRACE(request.name);
    groundItems_.calls.clear();
    ASSERT_TRUE(request.send());
    EXPECT_EQ(groundItems_.calls, request.sounds);
    Bytes received;
    ASSERT_TRUE(Receive(server_, request.bytes.size(), &received));
    EXPECT_EQ(received, request.bytes);
  }
}

}  // namespace safebox_session_test
}  // namespace nerim::test::items
