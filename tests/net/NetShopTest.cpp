// The shop, private-shop sign, trade, quest list, quest dialogue and quest question records of the
// Game phase, each followed by a ping.
#include "NetRecordTable.h"

namespace nerim::test::net {
namespace {

using NetShopTest = NetRecordTableTest;

// Each row holds a name, the record's bytes, whether the record is accepted, the script calls
// expected in order and, in the last column where given, the message that goes with it. An unknown
// sub-header is still an accepted record: it calls nothing and leaves a message, while a body too
// short for its content is refused.
TEST_F(NetShopTest, ShopRecords) {
  // A missing body is accepted for the two opening sub-headers, 0 and 10, but sub-headers 2 and 3
  // need theirs. Tab counts 0 to 3 open the shop and 4 is refused. The price 5000000000 does not
  // fit in 32 bits: cut to them it would arrive as 705032704, so the row shows that the full width
  // is kept.
  std::vector<RecordCase> cases = {
      {"a shop of 40 items opens", packet::ShopStart(7), true, {"game.StartShop(7)"}},
      {"a shop without a body calls nothing", packet::Shop(0), true, {}},
      {"a shop of 39 items is refused", packet::ShopStart(7, 39), false, {}, {}, "shorter than its items"},
      {"a shop of three tabs opens", packet::ShopStartTabs(8, 3, 3), true, {"game.StartShop(8)"}},
      {"a shop of no tab opens", packet::ShopStartTabs(8, 0, 0), true, {"game.StartShop(8)"}},
      {"four tabs are refused", packet::ShopStartTabs(8, 4, 4), false, {}, {}, "4 shop tabs, at most 3"},
      {"two tabs declared and one sent are refused",
       packet::ShopStartTabs(8, 2, 1),
       false,
       {},
       {},
       "shorter than its 2 tabs"},
      {"a tab shop without a body calls nothing", packet::Shop(10), true, {}},
      {"the shop closes", packet::Shop(1), true, {"game.EndShop()"}},
      {"an item changes",
       packet::Shop(2, Writer().U8(3).Raw(packet::ShopItem(19, 5)).bytes),
       true,
       {"game.RefreshShop()"}},
      {"an item change without its item is refused", packet::Shop(2, {3}), false, {}},
      {"the selling price keeps 64 bits",
       packet::Shop(3, Writer().U64(5000000000ull).bytes),
       true,
       {"game.SetShopSellingPrice(5000000000L)"}},
      {"a selling price without its price is refused", packet::Shop(3, {1, 2, 3}), false, {}},
      {"sub-header 9 is unknown", packet::Shop(9), true, {}, {}, "RecvShopPacket: Unknown subheader"},
      {"sub-header 16 is unknown",
       packet::Shop(16, {1, 2}),
       true,
       {},
       {},
       "RecvShopPacket: Unknown subheader"},
      {"a shop record below its head", packet::Dynamic16WithTotal(38, 3, {}), false, {}},
  };
  // Error sub-headers carry no body. The numbers jump from 8 to 11 because 9 is unknown and 10
  // opens the tab shop, both covered by the rows above.
  const std::vector<std::pair<uint8_t, const char*>> kErrors = {
      {5, "NOT_ENOUGH_MONEY"},         {6, "SOLDOUT"},
      {7, "INVENTORY_FULL"},           {8, "INVALID_POS"},
      {11, "NOT_ENOUGH_MONEY_EX"},     {12, "NOT_ENOUGH_CHEQUE"},
      {13, "NOT_ENOUGH_MONEY_CHEQUE"}, {14, "NOT_ENOUGH_ITEM"},
      {15, "NOT_ENOUGH_EXP"},
  };
  // The error text serves as both the row's name and the expected argument, so sub-header 5 must
  // give game.OnShopError('NOT_ENOUGH_MONEY').
  for (const auto& [sub, text] : kErrors)
    cases.push_back({text, packet::Shop(sub), true, {std::string("game.OnShopError('") + text + "')"}});
  RunAll(cases);
}

// The second argument of Exchange tells the sides apart: 1 for the player, 0 for the partner. Only
// the player's own added item reports its slot, the 17 in the last argument, to the script; both
// sides cause the same two refreshes.
TEST_F(NetShopTest, ShopSignAndTradeRecords) {
  // An empty sign text is what takes a sign down, so it gives the disappear call instead of an
  // appear call with ''. Amounts of gold and cheques are not passed to the script, which is only
  // told to refresh.
  RunAll({
      {"a sign appears",
       packet::ShopSign(5, "Bargains"),
       true,
       {"game.BINARY_PrivateShop_Appear(5, 'Bargains')"}},
      {"a sign of 33 characters keeps 32",
       packet::ShopSign(5, std::string(33, 's')),
       true,
       {"game.BINARY_PrivateShop_Appear(5, '" + std::string(32, 's') + "')"}},
      {"an empty sign disappears", packet::ShopSign(6, ""), true, {"game.BINARY_PrivateShop_Disappear(6)"}},
      {"a trade starts", packet::Exchange(0, 0, 200), true, {"game.StartExchange()"}},
      {"the player's item added",
       packet::Exchange(1, 1, 19, 2, 17),
       true,
       {"game.AddExchangeItemSlotIndex(17)", "game.RefreshInventory()", "game.RefreshExchange()"}},
      {"the partner's item added calls no script method but refreshes",
       packet::Exchange(1, 0, 19, 2, 17),
       true,
       {"game.RefreshInventory()", "game.RefreshExchange()"}},
      {"an item removed",
       packet::Exchange(2, 0, 3),
       true,
       {"game.RefreshInventory()", "game.RefreshExchange()"}},
      {"gold", packet::Exchange(3, 1, 5000000000ull), true, {"game.RefreshExchange()"}},
      {"accepted", packet::Exchange(4, 0, 1), true, {"game.RefreshExchange()"}},
      {"cheques", packet::Exchange(8, 1, 7), true, {"game.RefreshExchange()"}},
      {"the trade ends", packet::Exchange(5, 0, 0), true, {"game.EndExchange()", "game.RefreshInventory()"}},
      {"already trading changes nothing", packet::Exchange(6, 0, 0), true, {}},
      {"too little gold", packet::Exchange(7, 0, 0), true, {}},
      {"too few cheques", packet::Exchange(9, 0, 0), true, {}},
      {"an unknown trade sub-header", packet::Exchange(10, 0, 0), true, {}},
  });
}

// The second argument of QuestInfo is a set of bits, each announcing one field of the body: 1 the
// begin or end byte, 2 the title, 4 the clock name, 8 the clock value, 0x10 the counter name, 0x20
// the counter value and 0x40 the picture file.
TEST_F(NetShopTest, QuestRecords) {
  // The fields follow one another in bit order at fixed widths, 99 bytes for flags 0x7F. A field
  // whose bit is clear takes no room, so the order here must match the bits.
  const Bytes allFields = Writer()
                              .U8(1)
                              .Text("The lost ring", 31)
                              .Text("clock", 17)
                              .U32(60)
                              .Text("wolves", 17)
                              .U32(3)
                              .Text("ring.tga", 25)
                              .bytes;
  // With bit 1 set, a byte of 0 ends the quest, and the clear call comes before the refresh. A
  // field announced but missing or cut short refuses the record: 0x20 needs four bytes and gets
  // two. Without a dialogue engine a script is accepted and calls nothing.
  RunAll({
      {"flags 0 update the quest", packet::QuestInfo(12, 0), true, {"game.RefreshQuest()"}},
      {"a quest begins with every field",
       packet::QuestInfo(12, 0x7F, allFields),
       true,
       {"game.RefreshQuest()"}},
      {"a quest ends",
       packet::QuestInfo(12, 1, {0}),
       true,
       {"game.BINARY_ClearQuest(12)", "game.RefreshQuest()"}},
      {"a title announced and missing", packet::QuestInfo(12, 2), false, {}},
      {"a counter value cut short", packet::QuestInfo(12, 0x20, {1, 2}), false, {}},
      {"quest information below its head", packet::Dynamic16WithTotal(81, 5, {1, 0}), false, {}},
      {"a dialogue script", packet::Script(1, "say(\"hi\")"), true, {}},
      {"an empty dialogue script", packet::Script(1, ""), true, {}},
      {"a dialogue script below its head",
       packet::Dynamic16WithTotal(45, 5, {1, 0}),
       false,
       {},
       {},
       "RecvScriptPacket_RecvError"},
      {"a quest question",
       packet::QuestConfirm("Join the hunt?", 30, 9),
       true,
       {"game.BINARY_OnQuestConfirm('Join the hunt?', 30, 9)"}},
      {"a quest question of 65 characters keeps 64",
       packet::QuestConfirm(std::string(65, 'q'), 1, 2),
       true,
       {"game.BINARY_OnQuestConfirm('" + std::string(64, 'q') + "', 1, 2)"}},
  });
}

// With the quest list and the dialogue engine registered: what each record asks of them.
TEST_F(NetShopTest, QuestRecordsReachTheQuestListAndScriptsTheEngine) {
  RecordingQuest quests;
  RecordingEventManager events;
  // The title and the counter name fill their fields with no zero byte. The last byte of each is
  // given up to the terminator, so 31 characters become 30 and 17 become 16.
  const Bytes allFields = Writer()
                              .U8(1)
                              .Text(std::string(31, 'T'), 31)
                              .Text("clock", 17)
                              .U32(60)
                              .Text(std::string(17, 'w'), 17)
                              .U32(3)
                              .Text("ring.tga", 25)
                              .bytes;
  // Flags 0x0E are 2 + 4 + 8: title, clock name and clock value. Without the begin bit the quest
  // is looked up first and made if unknown, then each field is set on its own.
  RunAll({
      {"a quest begins with every field, the title of 31 bytes and no zero byte (it keeps 30)",
       packet::QuestInfo(12, 0x7F, allFields),
       true,
       {"game.RefreshQuest()"}},
      {"a quest ends",
       packet::QuestInfo(12, 1, {0}),
       true,
       {"game.BINARY_ClearQuest(12)", "game.RefreshQuest()"}},
      {"an update of an unknown quest",
       packet::QuestInfo(7, 0x0E, Writer().Text("", 31).Text("left", 17).U32(30).bytes),
       true,
       {"game.RefreshQuest()"}},
  });
  // The calls of all three rows are gathered in one list, so their order across records counts
  // too. Quest 7 gets no title call because its title is empty.
  EXPECT_EQ(quests.TakeCalls(),
            (Strings{"Register(12, 'ring.tga', '" + std::string(30, 'T') + "', 'clock', '" +
                         std::string(16, 'w') + "', 60, 3)",
                     "Delete(12)", "IsQuest(7)", "Make(7)", "ClockName(7, 'left')", "Clock(7, 30)"}))
      << "empty strings are not set";

  // The slot is the engine's answer to Register; 4 must come back both in the line count call and
  // as the second argument of OpenQuestWindow.
  events.slot = 4;
  // The explicit length 5 keeps the zero byte inside the string; built from the literal alone it
  // would stop at "ab" and the row would not test the cut.
  RunAll({
      {"a dialogue script", packet::Script(2, "Hi[ENTER]"), true, {"game.OpenQuestWindow(2, 4)"}},
      {"a dialogue script ends at its zero byte",
       packet::Script(3, std::string("ab\0cd", 5)),
       true,
       {"game.OpenQuestWindow(3, 4)"}},
  });
  EXPECT_EQ(events.TakeCalls(), (Strings{"Register('Hi[ENTER]')", "SetVisibleLineCount(4, 30)",
                                         "Register('ab')", "SetVisibleLineCount(4, 30)"}));
  // A negative slot means the engine refused the script. The record itself is still accepted, but
  // neither the line count nor the window call may follow Register.
  events.slot = -1;
  RunAll({{"a script the engine refuses opens no window", packet::Script(2, "[ENTER"), true, {}}});
  EXPECT_EQ(events.TakeCalls(), (Strings{"Register('[ENTER')"}));
}

}  // namespace
}  // namespace nerim::test::net
