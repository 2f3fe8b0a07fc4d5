// The switchbot through the fake game server: the server's table and attribute maps into the model,
// then the switchbot module as a table over the items of the player's switchbot window (an arrow, a
// body armour, a costume of sub-type 7, a sword, a helmet costume), and its start and stop requests.
#include <string>
#include <vector>

#include "FeatureWindowTest.h"

namespace nerim::test::items {
namespace {

using net::packet::Switchbot;
using net::packet::SwitchbotAttribute;

class SwitchbotSessionTest : public FeatureWindowTest {
 protected:
  void PutInSwitchbotWindow(uint16_t cell, uint32_t vnum) { player_->items[{11, cell}] = vnum; }
};

net::packet::SwitchbotTable Table() {
  net::packet::SwitchbotTable table;
  table.id = 4242;
  for (uint8_t slot = 0; slot < 5; ++slot) {
    table.active[slot] = slot % 2 == 0;
    table.finished[slot] = slot >= 2;
    table.items[slot] = 1000u + slot;
    for (uint8_t alternative = 0; alternative < 2; ++alternative)
      for (uint8_t i = 0; i < 7; ++i)
        table.alternatives[slot][alternative][i] = {
            static_cast<uint8_t>(slot * 20 + alternative * 10 + i + 1),
            static_cast<int16_t>(-(slot * 100 + alternative * 10 + i))};
  }
  return table;
}

Bytes Attributes(const std::vector<Bytes>& entries) {
  Bytes payload;
  for (const Bytes& entry : entries) payload.insert(payload.end(), entry.begin(), entry.end());
  return Switchbot(2, payload);
}

TEST_F(SwitchbotSessionTest, TheServersTableAndMapsThroughTheModule) {
  EnterGame();
  PutInSwitchbotWindow(0, kArrowVnum);
  PutInSwitchbotWindow(1, kBodyArmourVnum);
  PutInSwitchbotWindow(2, kOddCostumeVnum);
  PutInSwitchbotWindow(3, kSwordVnum);
  PutInSwitchbotWindow(4, kHelmetCostumeVnum);

  ASSERT_TRUE(Send(Switchbot(0, net::packet::SwitchbotTableRecord(Table()))));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"game.RefreshSwitchbotWindow()"});
  // An earlier map is replaced whole by the next.
  ASSERT_TRUE(Send(Attributes({SwitchbotAttribute(0, 1, 2, 99), SwitchbotAttribute(0, 5, 2, 99)})));
  ASSERT_TRUE(Send(Attributes({
      SwitchbotAttribute(0, 1, 0x105, 70000),  // stored under type 5
      SwitchbotAttribute(0, 1, 7, 40),
      SwitchbotAttribute(0, 1, 7, 50),  // the later value stays
      SwitchbotAttribute(0, 1, 3, 8),
      SwitchbotAttribute(2, 1, 9, 3),  // no map 2
      SwitchbotAttribute(1, 1, 3, -5),
      SwitchbotAttribute(0, 0, 1, 12),
      SwitchbotAttribute(0, 5, 4, 22),
  })));

  struct Case {
    const char* call;
    const char* answer;
  };
  const Case kCases[] = {
      // The table's fields.
      {"switchbot.IsActive(2), switchbot.IsFinished(2), switchbot.IsActive(1), switchbot.IsFinished(1)",
       "(1, 1, 0, 0)"},
      {"switchbot.IsActive(5), switchbot.IsFinished(5)", "(0, 0)"},
      {"switchbot.GetAttribute(2, 0, 0), switchbot.GetAttribute(4, 1, 6)", "((41, -200), (97, -416))"},
      {"switchbot.GetAttribute(5, 0, 0), switchbot.GetAttribute(2, 2, 0), switchbot.GetAttribute(2, 0, 7)",
       "((0, 0), (0, 0), (0, 0))"},
      {"switchbot.GetAttribute(2, 0)", "None"},
      // The attribute sets of the window's items.
      {"switchbot.GetAttributesForSet(0, 0)", "[]"},                            // an arrow
      {"switchbot.GetAttributesForSet(1, 0)", "[(3, 8), (5, 4464), (7, 50)]"},  // body armour: set 1
      {"switchbot.GetAttributesForSet(1, 1)", "[(3, -5)]"},
      {"switchbot.GetAttributesForSet(1, 2)", "[]"},
      {"switchbot.GetAttributesForSet(2, 0)", "[]"},         // a costume of sub-type 7
      {"switchbot.GetAttributesForSet(3, 0)", "[(1, 12)]"},  // a sword: set 0
      {"switchbot.GetAttributesForSet(4, 0)", "[(4, 22)]"},  // a helmet costume: set 5
      {"switchbot.GetAttributesForSet(5, 0)", "[]"},
      {"switchbot.GetAttributeMaxValue(1, 5, 0), switchbot.GetAttributeMaxValue(1, 9, 0)", "(70000L, 0L)"},
      {"switchbot.GetAttributeMaxValue(1, 3, 1), switchbot.GetAttributeMaxValue(2, 5, 0)", "(-5L, 0L)"},
      {"switchbot.GetAttributeMaxValue(0, 1, 0)", "0L"},
      {"switchbot.GetAttributeMaxValue(1, 5)", "None"},
      {"switchbot.GetAttributesForSet('1', 0)", "None"},
      // Edits of the local copy.
      {"switchbot.SetAttribute(2, 1, 6, 9, 70000)", "None"},
      {"switchbot.GetAttribute(2, 1, 6)", "(9, 4464)"},
      {"switchbot.SetAttribute(5, 0, 0, 1, 1), switchbot.SetAttribute(2, 2, 0, 1, 1), "
       "switchbot.SetAttribute(2, 0, 7, 1, 1)",
       "(None, None, None)"},
      {"switchbot.SetAttribute(2, 0, 0, 1)", "None"},
      {"switchbot.GetAttribute(2, 0, 0), switchbot.GetAttribute(2, 1, 0)", "((41, -200), (51, -210))"},
      {"switchbot.SLOT_COUNT, switchbot.ALTERNATIVE_COUNT, switchbot.SWITCHBOT_MAP_ITEM_RARE, "
       "switchbot.SWITCHBOT_MAP_MAX_NUM",
       "(5, 2, 1, 2)"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;

  // Start(2) sends the stored alternatives, the edit included.
  ASSERT_TRUE(Script("switchbot.Start(2)"));
  const Bytes start = Request(49);
  const net::SwitchbotRequest request = net::ReadSwitchbotRequest(start);
  ASSERT_TRUE(request.valid);
  EXPECT_EQ(request.size, 49u);
  EXPECT_EQ(request.subheader, 0);
  EXPECT_EQ(request.slot, 2);
  ASSERT_EQ(request.attributes.size(), 14u);
  EXPECT_EQ(request.attributes[0], (std::pair<uint8_t, int16_t>{41, -200}));
  EXPECT_EQ(request.attributes[7], (std::pair<uint8_t, int16_t>{51, -210}));
  EXPECT_EQ(request.attributes[13], (std::pair<uint8_t, int16_t>{9, 4464}));

  // Start(5) and Stop(5) send nothing: the next request is Stop(4)'s.
  ASSERT_TRUE(Script("switchbot.Start(5)\nswitchbot.Stop(5)\nswitchbot.Stop(4)"));
  const net::SwitchbotRequest stop = net::ReadSwitchbotRequest(Request(7));
  ASSERT_TRUE(stop.valid);
  EXPECT_EQ(stop.subheader, 1);
  EXPECT_EQ(stop.slot, 4);

  // ClearSlot keeps the finished flag.
  ASSERT_TRUE(Script("switchbot.ClearSlot(2)\nswitchbot.ClearSlot(9)"));
  EXPECT_EQ(Call("switchbot.IsActive(2), switchbot.IsFinished(2), switchbot.GetAttribute(2, 1, 6)"),
            "(0, 1, (0, 0))");
  EXPECT_EQ(switchbot_->GetItemId(2), 0u);
  EXPECT_EQ(switchbot_->GetItemId(3), 1003u);
  EXPECT_EQ(Call("switchbot.GetAttribute(3, 0, 0)"), "(61, -300)");
}

}  // namespace
}  // namespace nerim::test::items
