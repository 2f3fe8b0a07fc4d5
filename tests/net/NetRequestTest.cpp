// The requests of the game phase byte for byte as the game fake receives them, with their
// boundaries; the guards (a main character that may act, the phase); the filters of the state
// request and the comment refresh on the emulation's clock; and requests that find room for part
// of their record only.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "FileNameHelper.h"
#include "NetClock.h"
#include "NetDoubles.h"
#include "NetSession.h"
#include "Utils.h"

namespace nerim::test::net {
namespace {

using Strings = std::vector<std::string>;
using Request = std::function<bool(CPythonNetworkStream&)>;

// Every request is followed by this one, so that a request that queued nothing, or too much, shows.
const Bytes kNetRequestMarker = {89, 0xCD, 0xAB, 0, 0};

// Filling every byte, padding included, makes the raw bytes predictable. Different seeds make
// items that are swapped or repeated show in the comparison.
SShopItemTable ShopItem(uint8_t seed) {
  SShopItemTable item;
  std::memset(&item, seed, sizeof(item));
  return item;
}

// Built like ShopItem, by seed, so that the order of two alternatives can be told from their
// bytes.
TSwitchbotAttributeAlternativeTable Alternative(uint8_t seed) {
  TSwitchbotAttributeAlternativeTable alternative;
  std::memset(&alternative, seed, sizeof(alternative));
  return alternative;
}

// Copies an object's memory as it lies. It can serve as the expected record only because the
// request sends the struct in that same layout.
Bytes Raw(const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  return Bytes(bytes, bytes + size);
}

// Each test runs against a fake server with the game already entered and a player whose main
// character may act. Tests change the player double to close a guard and hand tables of requests
// to Check, which compares what arrives at the server.
class NetRequestTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // Held by pointer so that a test can destroy the player halfway and go on without one.
    player_ = std::make_unique<RecordingPlayer>();
    player_->hasMainActor = true;
    // Cells 8 and 10 of window 1 count as equipment. The item cases use them to tell a held
    // request from one that is sent.
    player_->equipment = {{1, 8}, {1, 10}};
    // A failure here ends the setup and the test body does not run, so no test works on a
    // connection that never reached the game.
    ASSERT_TRUE(EnterGame(server_));
    // Drops the window calls made while entering, so that tests which compare TakeCalls later see
    // only their own.
    TakeCalls();
  }
  void TearDown() override {
    // The player goes before the base fixture is taken down. A test may have reset it already, and
    // a second reset does nothing.
    player_.reset();
    NetTest::TearDown();
  }

  // The name is a std::string because some tables number their cases in a loop.
  struct Case {
    std::string name;
    Request request;
    // The return value says nothing about sending: many cases return true with nothing expected,
    // when a guard or filter held the request.
    bool result;
    Bytes expected;  // what the server receives (nothing for a request not sent)
  };

  // The cases share one connection and run in order, so what one leaves behind, such as the last
  // slash command or a filter's time, is there for the next. Some tables rely on that.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.request(*game_), c.result);
      // The marker has to pass in each state the tests create, with no main character and outside
      // the Game phase too. Its 0xABCD travels low byte first, as CD AB 00 00 behind header 89.
      ASSERT_TRUE(game_->SendTargetInfoLoadPacket(0xABCD));
      Bytes expected = c.expected;
      expected.insert(expected.end(), kNetRequestMarker.begin(), kNetRequestMarker.end());
      Bytes received;
      // If the request sent too little, the marker's bytes arrive early or the read falls short;
      // if it sent too much, the marker is pushed out of the expected length. A failed read leaves
      // Check at once, since later cases would start in the middle of a record.
      ASSERT_TRUE(Receive(server_, expected.size(), &received));
      EXPECT_EQ(received, expected);
    }
  }

  FakePeer server_;
  std::unique_ptr<RecordingPlayer> player_;
  // The main character the player reports may act.
  RecordingCharacterManager characters_;
};

// A position takes three bytes: the window, then the cell with its low byte first, so SItemPos(1,
// 7) is 1, 7, 0.
TEST_F(NetRequestTest, ItemRequests) {
  // Held equipment requests return true, but a count that does not fit returns false. The width
  // differs by request: the chest's 300 has two bytes and goes out as 2C 01, while the drop's
  // count has one byte and 300 is refused instead of being cut to 44. Moving equipment from cell
  // 10 to cell 11 is sent; to cell 229 it is held.
  Check({
      {"use", [](auto& s) { return s.SendItemUsePacket(SItemPos(1, 7)); }, true, {11, 1, 7, 0}},
      {"use of equipment while the main character counts as attacking",
       [](auto& s) { return s.SendItemUsePacket(SItemPos(1, 8)); }, true, {}},
      {"open a chest", [](auto& s) { return s.SendOpenChestPacket(SItemPos(1, 9), 300); }, true,
       {22, 1, 9, 0, 0x2C, 0x01}},
      {"use on an item", [](auto& s) { return s.SendItemUseToItemPacket(SItemPos(1, 1), SItemPos(2, 3)); }, true,
       {60, 1, 1, 0, 2, 3, 0}},
      {"drop", [](auto& s) { return s.SendItemDropPacket(SItemPos(1, 2), 1000); }, true,
       {12, 1, 2, 0, 0xE8, 0x03, 0, 0}},
      {"drop a count", [](auto& s) { return s.SendItemDropPacketNew(SItemPos(1, 2), 5, 255); }, true,
       {20, 1, 2, 0, 5, 0, 0, 0, 255}},
      {"drop a count of 300, which its byte cannot hold",
       [](auto& s) { return s.SendItemDropPacketNew(SItemPos(1, 2), 5, 300); }, false, {}},
      {"destroy", [](auto& s) { return s.SendItemDestroyPacket(SItemPos(1, 4)); }, true, {21, 1, 4, 0}},
      {"move", [](auto& s) { return s.SendItemMovePacket(SItemPos(1, 12), SItemPos(1, 13), 2); }, true,
       {13, 1, 12, 0, 1, 13, 0, 2}},
      {"move equipment between inventory cells",
       [](auto& s) { return s.SendItemMovePacket(SItemPos(1, 10), SItemPos(1, 11), 1); }, true,
       {13, 1, 10, 0, 1, 11, 0, 1}},
      {"move equipment into cell 229 while the main character counts as attacking",
       [](auto& s) { return s.SendItemMovePacket(SItemPos(1, 10), SItemPos(1, 229), 1); }, true, {}},
      {"pick up", [](auto& s) { return s.SendItemPickUpPacket(0x01020304); }, true, {15, 4, 3, 2, 1}},
      {"quick slot set", [](auto& s) { return s.SendQuickSlotAddPacket(1, 2, 3); }, true, {16, 1, 2, 3}},
      {"quick slot removed", [](auto& s) { return s.SendQuickSlotDelPacket(4); }, true, {17, 4}},
      {"quick slots swapped", [](auto& s) { return s.SendQuickSlotMovePacket(5, 6); }, true, {18, 5, 6}},
      {"leave the shop", [](auto& s) { return s.SendShopEndPacket(); }, true, {50, 0}},
      {"buy", [](auto& s) { return s.SendShopBuyPacket(7); }, true, {50, 1, 1, 7}},
      {"sell", [](auto& s) { return s.SendShopSellPacket(8); }, true, {50, 2, 8}},
      {"sell a count", [](auto& s) { return s.SendShopSellPacketNew(300, 2); }, true, {50, 3, 0x2C, 0x01, 2}},
      {"safebox check-in", [](auto& s) { return s.SendSafeBoxCheckinPacket(SItemPos(1, 5), 6); }, true,
       {70, 1, 5, 0, 6}},
      {"safebox check-out", [](auto& s) { return s.SendSafeBoxCheckoutPacket(6, SItemPos(1, 5)); }, true,
       {71, 6, 1, 5, 0}},
      {"safebox move: window 1 in both places", [](auto& s) { return s.SendSafeBoxItemMovePacket(1, 2, 3); },
       true, {77, 1, 1, 0, 1, 2, 0, 3}},
      {"mall check-out", [](auto& s) { return s.SendMallCheckoutPacket(4, SItemPos(1, 9)); }, true,
       {69, 4, 1, 9, 0}},
      {"safebox money sends nothing", [](auto& s) { return s.SendSafeBoxMoneyPacket(1, 100); }, false, {}},
  });
}

TEST_F(NetRequestTest, CombatRequests) {
  // Positions lose their fraction toward zero: -20.9 becomes -20, the bytes EC FF FF FF, where
  // rounding down would give EB first. Only X and Y are sent. The sync element starts directly
  // with the VID, so it means nothing to a receiver without a header queued before it. The last
  // case is the marker's own request and stays distinct by its VID, 8.
  Check({
      {"attack", [](auto& s) { return s.SendAttackPacket(3, 0x11223344); }, true, {2, 3, 0x44, 0x33, 0x22, 0x11, 0, 0}},
      {"shoot", [](auto& s) { return s.SendShootPacket(5); }, true, {54, 5}},
      {"fly targeting: the position truncated",
       [](auto& s) { return s.SendFlyTargetingPacket(9, D3DXVECTOR3(10.9f, -20.9f, 3.0f)); }, true,
       {51, 9, 0, 0, 0, 10, 0, 0, 0, 0xEC, 0xFF, 0xFF, 0xFF}},
      {"add fly targeting", [](auto& s) { return s.SendAddFlyTargetingPacket(1, D3DXVECTOR3(1, 2, 3)); }, true,
       {53, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
      {"target", [](auto& s) { return s.SendTargetPacket(77); }, true, {61, 77, 0, 0, 0}},
      {"a sync element has no header", [](auto& s) { return s.SendSyncPositionElementPacket(1, -2, 3); }, true,
       {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}},
      {"use a skill", [](auto& s) { return s.SendUseSkillPacket(4, 5); }, true, {52, 4, 0, 0, 0, 5, 0, 0, 0}},
      {"click", [](auto& s) { return s.SendOnClickPacket(6); }, true, {26, 6, 0, 0, 0}},
      {"position", [](auto& s) { return s.SendCharacterPositionPacket(1); }, true, {28, 1}},
      {"target information", [](auto& s) { return s.SendTargetInfoLoadPacket(8); }, true, {89, 8, 0, 0, 0}},
  });
}

TEST_F(NetRequestTest, ChatAndWhisper) {
  // The longest text that is sent: 511 characters and the NUL fill 512 bytes. One character more
  // and nothing goes out, though the request still returns true.
  const std::string chat511(511, 'c');
  // The length covers the whole record: 1 for the header, 2 for the length itself, 1 for the type
  // and 512 of text make 516.
  Bytes chat = Writer().U8(3).U16(516).U8(2).Text(chat511, 512).bytes;
  const std::string whisper254(254, 'w');
  // Here 1 + 2 + 25 for the name + 255 of text make 283.
  Bytes whisper = Writer().U8(19).U16(283).Text("friend", 25).Text(whisper254, 255).bytes;
  // The name field holds 24 characters and a NUL, so the record for "hi" is 1 + 2 + 25 + 3 = 31
  // bytes.
  Bytes cutName = Writer().U8(19).U16(31).Text(std::string(24, 'n'), 25).Text("hi", 3).bytes;
  // The order of the slash cases matters. The first lone slash has nothing to repeat and goes out
  // as itself, 4 + 2 = 6 bytes. After "/phase_select" a lone slash sends that command again, 4 +
  // 14 = 18 bytes, but with the type of the new call, 1 instead of 0.
  Check({
      {"chat of 511 characters", [&](auto& s) { return s.SendChatPacket(chat511.c_str(), 2); }, true, chat},
      {"chat of 512 characters is not sent", [](auto& s) { return s.SendChatPacket(std::string(512, 'c').c_str()); },
       true, {}},
      {"empty chat is not sent", [](auto& s) { return s.SendChatPacket(""); }, true, {}},
      {"a lone slash with no command before", [](auto& s) { return s.SendChatPacket("/"); }, true,
       Writer().U8(3).U16(6).U8(0).Text("/", 2).bytes},
      {"a slash command", [](auto& s) { return s.SendChatPacket("/phase_select"); }, true,
       Writer().U8(3).U16(18).U8(0).Text("/phase_select", 14).bytes},
      {"a lone slash repeats it", [](auto& s) { return s.SendChatPacket("/", 1); }, true,
       Writer().U8(3).U16(18).U8(1).Text("/phase_select", 14).bytes},
      {"whisper of 254 characters", [&](auto& s) { return s.SendWhisperPacket("friend", whisper254.c_str()); },
       true, whisper},
      {"whisper of 255 characters is not sent",
       [](auto& s) { return s.SendWhisperPacket("friend", std::string(255, 'w').c_str()); }, true, {}},
      {"an addressee of 30 characters keeps 24",
       [](auto& s) { return s.SendWhisperPacket(std::string(30, 'n').c_str(), "hi"); }, true, cutName},
  });
  // Repeating a command by a lone slash must leave the remembered one in place, or a second repeat
  // would send only the slash.
  EXPECT_EQ(game_->GetLastSlashCommand(), "/phase_select");
}

TEST_F(NetRequestTest, MessengerPartyAndGuild) {
  // Names are cut to their field less the NUL: the friend field of 24 bytes keeps 23, the grade
  // field of 9 keeps 8. A guild comment is refused instead of cut: 50 characters give a length
  // byte of 51, NUL included, while 51 characters or a null pointer return false.
  Check({
      {"friend by VID", [](auto& s) { return s.SendMessengerAddByVIDPacket(5); }, true, {67, 0, 5, 0, 0, 0}},
      {"friend by a name of 30 characters",
       [](auto& s) { return s.SendMessengerAddByNamePacket(std::string(30, 'f').c_str()); }, true,
       Writer().U8(67).U8(1).Text(std::string(23, 'f'), 24).bytes},
      {"friend removed", [](auto& s) { return s.SendMessengerRemovePacket("key", "shown"); }, true,
       Writer().U8(67).U8(2).Text("key", 24).bytes},
      {"party invite", [](auto& s) { return s.SendPartyInvitePacket(7); }, true, {72, 7, 0, 0, 0}},
      {"party answer", [](auto& s) { return s.SendPartyInviteAnswerPacket(8, 1); }, true, {73, 8, 0, 0, 0, 1}},
      {"party removal", [](auto& s) { return s.SendPartyRemovePacket(9); }, true, {74, 9, 0, 0, 0}},
      {"party state", [](auto& s) { return s.SendPartySetStatePacket(10, 2, 1); }, true, {75, 10, 0, 0, 0, 2, 1}},
      {"party skill", [](auto& s) { return s.SendPartyUseSkillPacket(3, 11); }, true, {76, 3, 11, 0, 0, 0}},
      {"party parameter", [](auto& s) { return s.SendPartyParameterPacket(2); }, true, {78, 2}},
      {"guild member added", [](auto& s) { return s.SendGuildAddMemberPacket(12); }, true, {80, 0, 12, 0, 0, 0}},
      {"guild member removed", [](auto& s) { return s.SendGuildRemoveMemberPacket(13); }, true, {80, 1, 13, 0, 0, 0}},
      {"grade name of 12 characters keeps 8",
       [](auto& s) { return s.SendGuildChangeGradeNamePacket(2, "abcdefghijkl"); }, true,
       Writer().U8(80).U8(2).U8(2).Text("abcdefgh", 9).bytes},
      {"grade authority", [](auto& s) { return s.SendGuildChangeGradeAuthorityPacket(3, 0x0F); }, true,
       {80, 3, 3, 0x0F}},
      {"offer", [](auto& s) { return s.SendGuildOfferPacket(1000); }, true, {80, 4, 0xE8, 0x03, 0, 0}},
      {"comment of 50 characters",
       [](auto& s) { return s.SendGuildPostCommentPacket(std::string(50, 'm').c_str()); }, true,
       Writer().U8(80).U8(5).U8(51).Text(std::string(50, 'm'), 51).bytes},
      {"comment of 51 characters is refused",
       [](auto& s) { return s.SendGuildPostCommentPacket(std::string(51, 'm').c_str()); }, false, {}},
      {"no comment", [](auto& s) { return s.SendGuildPostCommentPacket(nullptr); }, false, {}},
      {"comment deleted", [](auto& s) { return s.SendGuildDeleteCommentPacket(14); }, true, {80, 6, 14, 0, 0, 0}},
      {"member grade", [](auto& s) { return s.SendGuildChangeMemberGradePacket(15, 4); }, true,
       {80, 8, 15, 0, 0, 0, 4}},
      {"guild skill", [](auto& s) { return s.SendGuildUseSkillPacket(151, 16); }, true,
       {80, 9, 151, 0, 0, 0, 16, 0, 0, 0}},
      {"general flag", [](auto& s) { return s.SendGuildChangeMemberGeneralPacket(17, 1); }, true,
       {80, 10, 17, 0, 0, 0, 1}},
      {"invitation answer", [](auto& s) { return s.SendGuildInviteAnswerPacket(18, 0); }, true,
       {80, 11, 18, 0, 0, 0, 0}},
      {"GSP", [](auto& s) { return s.SendGuildChargeGSPPacket(19); }, true, {80, 12, 19, 0, 0, 0}},
      {"deposit", [](auto& s) { return s.SendGuildDepositMoneyPacket(20); }, true, {80, 13, 20, 0, 0, 0}},
      {"withdrawal", [](auto& s) { return s.SendGuildWithdrawMoneyPacket(21); }, true, {80, 14, 21, 0, 0, 0}},
  });
  // Removing a friend uses its two names differently: "key" goes to the server and "shown" to the
  // target board. This is the only window call the whole table makes.
  EXPECT_EQ(TakeCalls(), (Strings{"game.RefreshTargetBoardByName('shown')"}));
}

TEST_F(NetRequestTest, TradeAndDialogues) {
  // Trade records are 14 bytes for each sub-header: two for header and sub-header, eight for a VID
  // or an amount, one for a slot and three for a position. Without an item the position is window
  // 1, cell 0xFFFF. The amount needs its eight bytes: 5,000,000,000 is 0x12A05F200, sent as 00 F2
  // 05 2A 01 and three zeros. Taking an item out returns true although nothing is sent.
  Check({
      {"trade start", [](auto& s) { return s.SendExchangeStartPacket(0x01020304); }, true,
       {27, 0, 4, 3, 2, 1, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF}},
      {"trade item", [](auto& s) { return s.SendExchangeItemAddPacket(SItemPos(2, 5), 3); }, true,
       {27, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 2, 5, 0}},
      {"trade money of 5,000,000,000", [](auto& s) { return s.SendExchangeElkAddPacket(5000000000LL); }, true,
       {27, 3, 0x00, 0xF2, 0x05, 0x2A, 0x01, 0, 0, 0, 0, 1, 0xFF, 0xFF}},
      {"trade cheques", [](auto& s) { return s.SendExchangeChequeAddPacket(7); }, true,
       {27, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF}},
      {"trade accepted", [](auto& s) { return s.SendExchangeAcceptPacket(); }, true,
       {27, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF}},
      {"trade left", [](auto& s) { return s.SendExchangeExitPacket(); }, true,
       {27, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF}},
      {"an item taken out of a trade has no request", [](auto& s) { return s.SendExchangeItemDelPacket(3); }, true,
       {}},
      {"script answer", [](auto& s) { return s.SendScriptAnswerPacket(2); }, true, {29, 2}},
      {"quest button", [](auto& s) { return s.SendScriptButtonPacket(0x0A0B); }, true, {66, 0x0B, 0x0A, 0, 0}},
      {"guild name of 20 characters keeps 13",
       [](auto& s) { return s.SendAnswerMakeGuildPacket(std::string(20, 'g').c_str()); }, true,
       Writer().U8(81).Text(std::string(13, 'g'), 14).bytes},
      {"quest input of 100 characters keeps 64",
       [](auto& s) { return s.SendQuestInputStringPacket(std::string(100, 'q').c_str()); }, true,
       Writer().U8(30).Text(std::string(64, 'q'), 65).bytes},
      {"confirmation", [](auto& s) { return s.SendQuestConfirmPacket(1, 99); }, true, {31, 1, 99, 0, 0, 0}},
      {"cancel", [](auto& s) { return s.SendQuestCancelPacket(); }, true, {32}},
  });
  game_->ToggleGameDebugInfo();
  game_->__TEST_SetSkillGroupFake(2);
  // The comparison also covers the table above: none of the trade and dialogue requests may have
  // called the window.
  EXPECT_EQ(TakeCalls(), (Strings{"game.ToggleDebugInfo()", "game.RefreshCharacter()"}));
  EXPECT_EQ(game_->GetMainActorSkillGroup(), 2u);
}

TEST_F(NetRequestTest, FeatureRequests) {
  // Different seeds, so that the items' order in the record is checked as well.
  const std::vector<SShopItemTable> three = {ShopItem(1), ShopItem(2), ShopItem(3)};
  // The head is 1 + 33 + 1 = 35 bytes, with the number of items in the last one. One byte cannot
  // hold 256, and a shop of that size is refused.
  Bytes shop = Writer().U8(55).Text("my shop", 33).U8(3).bytes;
  for (const SShopItemTable& item : three) {
    const Bytes raw = Raw(&item, sizeof(item));
    shop.insert(shop.end(), raw.begin(), raw.end());
  }
  // Pins the item's size: 248 - 35 leaves 213 bytes, 71 for each of the three. The expected bytes
  // are built with sizeof, so without this a struct that grew would change both sides alike and go
  // unnoticed.
  ASSERT_EQ(shop.size(), 248u);
  const std::vector<TSwitchbotAttributeAlternativeTable> two = {Alternative(4), Alternative(5)};
  // The four bytes after the header hold the total length. With no alternatives it is 7, the head
  // alone; with two it is 49, which gives each alternative 21 bytes.
  Bytes switchbot = {171, 49, 0, 0, 0, 0, 3};
  for (const auto& alternative : two) {
    const Bytes raw = Raw(&alternative, sizeof(alternative));
    switchbot.insert(switchbot.end(), raw.begin(), raw.end());
  }
  // Each cell gets its own index, so a position written out of order would show.
  SItemPos grid[DRAGON_SOUL_REFINE_GRID_SIZE];
  Bytes dragonSoul = {205, 2};
  for (int i = 0; i < DRAGON_SOUL_REFINE_GRID_SIZE; ++i) {
    grid[i] = SItemPos(5, static_cast<WORD>(i));
    // The expected high byte of the cell is fixed at 0, which is right only while the grid has no
    // more than 256 cells.
    dragonSoul.insert(dragonSoul.end(), {5, static_cast<uint8_t>(i), 0});
  }
  BYTE loot[LOOT_FILTER_SETTINGS_SIZE];
  Bytes lootBytes = {230};
  for (int i = 0; i < LOOT_FILTER_SETTINGS_SIZE; ++i) {
    // Every setting holds its own index, so a shifted or swapped byte breaks the comparison.
    loot[i] = static_cast<BYTE>(i);
    lootBytes.push_back(static_cast<uint8_t>(i));
  }
  // The record is 27 bytes for each sub-header, with unused fields set to zero. Without an item
  // its position is window 1, cell 0, unlike a trade's cell 0xFFFF.
  const auto acce = [](uint8_t subheader, uint8_t slot, uint8_t window, uint8_t cell) {
    return Writer().U8(211).U8(subheader).U8(0).Fill(8, 0).U8(slot).U8(window).U16(cell).Fill(12, 0).bytes;
  };
  std::string path;
  // The report names the running executable, here the test program, so the expected name has to be
  // found at run time.
  GetExcutedFileName(path);
  const Bytes version =
      Writer().U8(241).Text(CFileNameHelper::NoPath(path), 33).Text(NERIM_CLIENT_VERSION_CODE, 33).bytes;

  // Numbers are narrowed in different ways. A combination's 0x10002 keeps its low 16 bits, 2; a
  // given count of 300 keeps its low byte, 44, where a drop would be refused. Negative values keep
  // their sign, so -2 fills eight bytes in the history request and two in the captcha. Fishing
  // divides by five and drops the fraction: 359 gives 71, and -7 gives -1, sent as 255. A buff NPC
  // without a name sends 25 zeros.
  Check({
      {"combination", [](auto& s) { return s.SendItemCombinationPacket(1, 0x10002, 3); }, true,
       {225, 1, 0, 2, 0, 3, 0}},
      {"combination cancelled", [](auto& s) { return s.SendItemCombinationPacketCancel(); }, true, {226}},
      {"soul roulette", [](auto& s) { return s.SoulRoulette(3); }, true, {136, 3}},
      {"cube", [](auto& s) { return s.CubeRenewalMakeItem(1, 2, -1); }, true,
       {172, 4, 1, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"cube closed", [](auto& s) { return s.CubeRenewalClose(); }, true, {172, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"league search, a name of 30 characters keeps 24",
       [](auto& s) { return s.SendChampionLeagueSearch(std::string(30, 's').c_str()); }, true,
       Writer().U8(150).Text(std::string(24, 's'), 25).bytes},
      {"league top", [](auto& s) { return s.GetTopClassification(); }, true, {151, 20, 0, 0, 0}},
      {"league history", [](auto& s) { return s.LoadHistory("who"); }, true, Writer().U8(152).Text("who", 25).bytes},
      {"league details", [](auto& s) { return s.GetHistoryDetailsInfo(-2); }, true,
       {153, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"queue joined", [](auto& s) { return s.StartQueue(); }, true, {154, 0, 0, 0, 0, 0}},
      {"queue left", [](auto& s) { return s.StopQueue(); }, true, {154, 1, 0, 0, 0, 0}},
      {"battle answered", [](auto& s) { return s.AcceptBattle(7); }, true, {154, 2, 7, 0, 0, 0}},
      {"fishing at 359 degrees", [](auto& s) { return s.SendFishingPacket(359); }, true, {82, 71}},
      {"fishing at -7 degrees", [](auto& s) { return s.SendFishingPacket(-7); }, true, {82, 255}},
      {"item given", [](auto& s) { return s.SendGiveItemPacket(9, SItemPos(1, 4), 300); }, true,
       {83, 9, 0, 0, 0, 1, 4, 0, 44}},
      {"private shop of 3 items", [&](auto& s) { return s.SendBuildPrivateShopPacket("my shop", three); }, true, shop},
      {"private shop of 256 items is refused",
       [](auto& s) { return s.SendBuildPrivateShopPacket("big", std::vector<SShopItemTable>(256, ShopItem(1))); },
       false, {}},
      {"refine", [](auto& s) { return s.SendRefinePacket(200, 1); }, true, {96, 200, 0, 1}},
      {"item chosen", [](auto& s) { return s.SendSelectItemPacket(5); }, true, {114, 5, 0, 0, 0}},
      {"loot filter", [&](auto& s) { return s.SendLootFilterPacket(loot); }, true, lootBytes},
      {"switchbot without alternatives", [](auto& s) { return s.SendSwitchbotStartPacket(3, {}); }, true,
       {171, 7, 0, 0, 0, 0, 3}},
      {"switchbot with two alternatives", [&](auto& s) { return s.SendSwitchbotStartPacket(3, two); }, true,
       switchbot},
      {"switchbot stopped", [](auto& s) { return s.SendSwitchbotStopPacket(4); }, true, {171, 7, 0, 0, 0, 1, 4}},
      {"dragon soul", [&](auto& s) { return s.SendDragonSoulRefinePacket(2, grid); }, true, dragonSoul},
      {"acce closed", [](auto& s) { return s.SendAcceClosePacket(); }, true, acce(0, 0, 1, 0)},
      {"acce item", [](auto& s) { return s.SendAcceAddPacket(SItemPos(2, 7), 1); }, true, acce(1, 1, 2, 7)},
      {"acce item removed", [](auto& s) { return s.SendAcceRemovePacket(1); }, true, acce(2, 1, 1, 0)},
      {"acce combined", [](auto& s) { return s.SendAcceRefinePacket(); }, true, acce(3, 0, 1, 0)},
      {"chest drops", [](auto& s) { return s.SendChestDropInfo(0x1234); }, true, {215, 0x34, 0x12}},
      {"captcha", [](auto& s) { return s.SendCaptchaPacket(-2); }, true, {237, 0xFE, 0xFF}},
      {"buff NPC without a name", [](auto& s) { return s.SendBuffNPCCreate(1, nullptr, 2); }, true,
       Writer().U8(86).U8(1).Fill(25, 0).U8(2).bytes},
      {"buff NPC named", [](auto& s) { return s.SendBuffNPCCreate(1, "buffy", 2); }, true,
       Writer().U8(86).U8(1).Text("buffy", 25).U8(2).bytes},
      {"buff NPC action", [](auto& s) { return s.SendBuffNPCAction(3, 1, 2, 3, 4); }, true,
       {87, 3, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}},
      {"version report", [](auto& s) { return s.SendClientVersionPacket(); }, true, version},
  });
}

// The version report's expected bytes are built with this same helper, so that case cannot show an
// error in it. Here its results are compared with fixed names.
TEST_F(NetRequestTest, TheExecutablesNameWithoutItsDirectory) {
  struct Case {
    const char* path;
    const char* name;
  };
  // The helper the packs use too: a separator in the first place also splits (the executable's path
  // always has a directory).
  const Case kCases[] = {
      {"/data/app/nerim", "nerim"}, {"C:\\game\\nerim.exe", "nerim.exe"}, {"dir/sub\\client", "client"},
      {"ends/in/slash/", ""},       {"bare", "bare"},                     {"", ""},
      {"/lead", "lead"},
  };
  // Both separators count and the last one of either kind wins: "dir/sub\client" gives "client". A
  // path that ends in a separator gives an empty name, and one without a separator comes back
  // whole.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(CFileNameHelper::NoPath(c.path), c.name);
  }
}

TEST_F(NetRequestTest, WithoutAMainCharacterThatMayActTheGuardedRequestsSendNothing) {
  // The player still exists but reports no main character that may act. The player's complete
  // absence is tried at the end.
  player_->hasMainActor = false;
  // Each of these returns true while sending nothing. The drop with a count of 300 shows that the
  // guard comes first: with a main character it returns false for the count, here it returns true
  // before the count matters. A newly guarded request belongs in this list.
  const Request kGuarded[] = {
      [](auto& s) { return s.SendItemUsePacket(SItemPos(1, 1)); },
      [](auto& s) { return s.SendOpenChestPacket(SItemPos(1, 1), 1); },
      [](auto& s) { return s.SendItemUseToItemPacket(SItemPos(1, 1), SItemPos(1, 2)); },
      [](auto& s) { return s.SendItemDropPacket(SItemPos(1, 1), 0); },
      [](auto& s) { return s.SendItemDropPacketNew(SItemPos(1, 1), 0, 300); },
      [](auto& s) { return s.SendItemDestroyPacket(SItemPos(1, 1)); },
      [](auto& s) { return s.SendItemMovePacket(SItemPos(1, 1), SItemPos(1, 2), 1); },
      [](auto& s) { return s.SendItemPickUpPacket(1); },
      [](auto& s) { return s.SendQuickSlotAddPacket(1, 1, 1); },
      [](auto& s) { return s.SendQuickSlotDelPacket(1); },
      [](auto& s) { return s.SendQuickSlotMovePacket(1, 2); },
      [](auto& s) { return s.SendShopEndPacket(); },
      [](auto& s) { return s.SendShopBuyPacket(1); },
      [](auto& s) { return s.SendShopSellPacket(1); },
      [](auto& s) { return s.SendShopSellPacketNew(1, 1); },
      [](auto& s) { return s.SendCharacterStatePacket(D3DXVECTOR3(1, 2, 0), 0, 1, 0); },
      [](auto& s) { return s.SendAttackPacket(1, 2); },
      [](auto& s) { return s.SendExchangeStartPacket(1); },
      [](auto& s) { return s.SendExchangeItemAddPacket(SItemPos(1, 1), 1); },
      [](auto& s) { return s.SendExchangeElkAddPacket(1); },
      [](auto& s) { return s.SendExchangeChequeAddPacket(1); },
      [](auto& s) { return s.SendExchangeAcceptPacket(); },
      [](auto& s) { return s.SendExchangeExitPacket(); },
      [](auto& s) { return s.SoulRoulette(1); },
      [](auto& s) { return s.CubeRenewalMakeItem(1, 1, 1); },
      [](auto& s) { return s.CubeRenewalClose(); },
      [](auto& s) { return s.SendAcceClosePacket(); },
      [](auto& s) { return s.SendAcceAddPacket(SItemPos(1, 1), 1); },
      [](auto& s) { return s.SendAcceRemovePacket(1); },
      [](auto& s) { return s.SendAcceRefinePacket(); },
      [](auto& s) { return s.SendBuffNPCCreate(1, "x", 1); },
      [](auto& s) { return s.SendBuffNPCAction(1, 1, 1, 1, 1); },
  };
  std::vector<Case> cases;
  // The number in a case's name is its place in kGuarded, counted from 0, and finds the request
  // when one fails.
  for (size_t i = 0; i < std::size(kGuarded); ++i) cases.push_back({"guarded " + std::to_string(i), kGuarded[i], true, {}});
  // The safebox's requests ask nothing of the main character.
  cases.push_back({"safebox check-in", [](auto& s) { return s.SendSafeBoxCheckinPacket(SItemPos(1, 5), 6); }, true,
                   {70, 1, 5, 0, 6}});
  Check(cases);
  // Without a player at all, the same.
  player_.reset();
  // A missing player must end at the same guard as one without a main character, not in a call
  // through a null pointer.
  Check({{"no player", [](auto& s) { return s.SendItemPickUpPacket(1); }, true, {}}});
}

TEST_F(NetRequestTest, RequestsOutsideTheGamePhase) {
  // The connection stays open and only the phase changes, so a request that went out regardless
  // would still reach the server and be seen.
  ASSERT_TRUE(EnterPhase(server_, 3, "Select"));
  // Nothing is sent in any case, but the answers differ: chat and party removal return false,
  // whisper and click return true. Callers can therefore not take true as a sign that the record
  // went out.
  Check({
      {"chat", [](auto& s) { return s.SendChatPacket("hello"); }, false, {}},
      {"whisper", [](auto& s) { return s.SendWhisperPacket("a", "hello"); }, true, {}},
      {"party removal", [](auto& s) { return s.SendPartyRemovePacket(1); }, false, {}},
      {"click", [](auto& s) { return s.SendOnClickPacket(1); }, true, {}},
  });
}

TEST_F(NetRequestTest, TheStateRequestsFilters) {
  // The requests below keep references to this clock and run only in Check, so the clock must live
  // until then.
  NetClock clock(100000);
  // The time stamp is read while the table is built, before any request runs. The comparison
  // therefore relies on the server time being the same at both moments, however far the requests
  // move the clock.
  const auto state = [](uint8_t func, uint8_t arg, uint8_t rot, int32_t x, int32_t y) {
    return Writer().U8(7).U8(func).U8(arg).U8(rot).U32(x).U32(y).U32(ELTimer_GetServerMSec()).bytes;
  };
  // The fractions are dropped, giving 1500 and 2500, and the height of 9 does not appear in the
  // record.
  const D3DXVECTOR3 destination(1500.7f, 2500.2f, 9.0f);
  std::vector<Case> cases;
  // Nine attacks in 500 ms: eight go (attacks are never duplicates), the ninth counts and is held.
  for (int i = 0; i < 9; ++i) {
    // The loop's number is captured by value: by reference, each request would read a variable
    // that is gone by the time Check runs.
    cases.push_back({"attack " + std::to_string(i),
                     [&, i](auto& s) {
                       // The clock moves inside the request, since a Set in the loop would have
                       // run to its end before the first request. The eighth attack falls at
                       // 100350 and the ninth at 100400, all in the window opened at 100000.
                       clock.Set(100000 + 50 * i);
                       return s.SendCharacterStatePacket(destination, 0, 3, 1);
                     },
                     true, i < 8 ? state(3, 1, 0, 1500, 2500) : Bytes{}});
  }
  // 501 ms after the window opened a new one starts. An attack index of 22 is neither sent nor
  // counted.
  cases.push_back({"a new window", [&](auto& s) {
                     // This is 501 ms after 100000. The rotation of -90 is brought to 270 and sent
                     // in steps of five degrees, as 54. The attack index of 21 is still accepted.
                     clock.Set(100501);
                     return s.SendCharacterStatePacket(destination, -90, 3, 21);
                   },
                   true, state(3, 21, 54, 1500, 2500)});
  // The clock stays at 100501, in the window that already holds one attack. If these eight
  // counted, they would fill it and the attack that follows would be held.
  for (int i = 0; i < 8; ++i) {
    cases.push_back({"attack index 22, " + std::to_string(i),
                     [&](auto& s) { return s.SendCharacterStatePacket(destination, 0, 3, 22); }, true, {}});
  }
  // Shows that the window still had room. The rotation wraps more than once: 725 - 720 = 5
  // degrees, sent as 1.
  cases.push_back({"rotation 725", [&](auto& s) { return s.SendCharacterStatePacket(destination, 725, 3, 0); }, true,
                   state(3, 0, 1, 1500, 2500)});
  // A moving request from the same place within 999 ms goes once.
  cases.push_back({"moving", [&](auto& s) {
                     clock.Set(200000);
                     return s.SendCharacterStatePacket(destination, 0, 1, 0);
                   },
                   true, state(1, 0, 0, 1500, 2500)});
  cases.push_back({"moving again after 999 ms", [&](auto& s) {
                     // One millisecond short of a second after the request that went out, with the
                     // same destination and state, so it is a duplicate. It returns true all the
                     // same.
                     clock.Set(200999);
                     return s.SendCharacterStatePacket(destination, 0, 1, 0);
                   },
                   true, {}});
  cases.push_back({"moving again after 1000 ms", [&](auto& s) {
                     // 1000 ms after the held request and 1999 ms after the one that was sent, so
                     // the pause is long enough whichever of the two it is measured from.
                     clock.Set(201999);
                     return s.SendCharacterStatePacket(destination, 0, 1, 0);
                   },
                   true, state(1, 0, 0, 1500, 2500)});
  // Standing: another one within 10 ms is held, whatever its destination.
  cases.push_back({"standing", [&](auto& s) {
                     clock.Set(300000);
                     return s.SendCharacterStatePacket(destination, 0, 0, 0);
                   },
                   true, state(0, 0, 0, 1500, 2500)});
  cases.push_back({"standing again within 10 ms", [&](auto& s) {
                     // The destination differs from the last one on purpose: a filter that
                     // compared places only would let this through.
                     clock.Set(300009);
                     return s.SendCharacterStatePacket(D3DXVECTOR3(7, 8, 0), 0, 0, 0);
                   },
                   true, {}});
  // The main character stands at the scene's origin until the character instances exist: the
  // destination goes out.
  cases.push_back({"standing after 10 ms", [&](auto& s) {
                     // 1010 ms after the standing request that went out and 1001 ms after the held
                     // one. The destination loses its fractions toward zero, 7.9 to 7 and -8.9 to
                     // -8.
                     clock.Set(301010);
                     return s.SendCharacterStatePacket(D3DXVECTOR3(7.9f, -8.9f, 0), 0, 0, 0);
                   },
                   true, state(0, 0, 0, 7, -8)});
  // The whole sequence goes through one Check, because each filter judges a request by those sent
  // before it.
  Check(cases);
}

TEST_F(NetRequestTest, CommentRefreshesAtMostOnceASecond) {
  // The clock stands still unless a case advances it, so the limit can be tested to the
  // millisecond without waiting.
  NetClock clock(500000);
  // The argument does not travel: the calls pass 5, 6 and 7, and the record is 80, 7 each time. A
  // held refresh returns true like one that is sent.
  std::vector<Case> cases = {
      {"the first refresh of the run", [](auto& s) { return s.SendGuildRefreshCommentsPacket(5); }, true, {80, 7}},
      {"999 ms later", [&](auto& s) {
         clock.Advance(999);
         return s.SendGuildRefreshCommentsPacket(6);
       },
       true, {}},
      {"1000 ms after the first", [&](auto& s) {
         // Now 501000, 1000 ms after the first refresh but only 1 ms after the held one. It must
         // go out, so a held refresh may not restart the second; otherwise steady asking would
         // block refreshes for good.
         clock.Advance(1);
         return s.SendGuildRefreshCommentsPacket(7);
       },
       true, {80, 7}},
  };
  Check(cases);
}

// Requests of several parts that find room for their head only queue nothing.
TEST(NetRequestRoomTest, ARecordWithRoomForItsHeadOnlyQueuesNothing) {
  // This test has no fixture and builds what the stream needs itself. The timer is declared first
  // and so is destroyed last, after the stream.
  CTimer timer;
  FedGameStream stream;
  // Needed for the result to mean something: outside the Game phase chat returns false anyway, and
  // the case would pass without the lack of room being tried.
  stream.SetGamePhase();
  RecordingPlayer player;
  // Opens the main-character guard, so that it cannot be what stops a request here.
  player.hasMainActor = true;
  RecordingCharacterManager characters;
  struct Case {
    const char* name;
    // Each value is one byte more than the head. Chat has a head of 4 and a whole of 10 with
    // "hello" and its NUL, so 5 lies between them; a whisper's head is 28 and its whole 34, so 29
    // does.
    int room;  // free bytes: the head fits, the whole does not
    Request request;
  };
  const Case kCases[] = {
      {"chat", 5, [](auto& s) { return s.SendChatPacket("hello"); }},
      {"whisper", 29, [](auto& s) { return s.SendWhisperPacket("a", "hello"); }},
      {"guild comment", 4, [](auto& s) { return s.SendGuildPostCommentPacket("a comment"); }},
      {"private shop", 36,
       [](auto& s) { return s.SendBuildPrivateShopPacket("sign", std::vector<SShopItemTable>(2, ShopItem(1))); }},
      {"switchbot", 8,
       [](auto& s) { return s.SendSwitchbotStartPacket(1, std::vector<TSwitchbotAttributeAlternativeTable>(2)); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set anew for each case, because each record has a head of its own size.
    stream.LeaveSendRoom(c.room);
    // Taken after the room was set, so that the bytes already waiting in the buffer are part of
    // the comparison.
    const int before = stream.GetSendWaiting();
    EXPECT_FALSE(c.request(stream));
    // The false result alone is not enough. A head left in the buffer would announce a length
    // whose bytes never follow, and the receiver would take the next requests for the rest of this
    // record.
    EXPECT_EQ(stream.GetSendWaiting(), before);
    // Empties the buffer, so the next case can set its own room.
    stream.DropSent();
  }
}

}  // namespace
}  // namespace nerim::test::net
