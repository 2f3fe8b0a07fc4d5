// The trade state as tables: each setter of either side against slots, sockets and attributes in
// and out of range (negative ones too), deletion keeping sockets and attributes, clearing keeping
// the trade's state, gold beyond 32 bits, accept flags and names that fill their field.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "PythonExchange.h"

namespace nerim::test::items {
namespace exchange_state_test {

// One party of the trade as pointers to the member functions that write and read it, so each test
// body runs unchanged for self and target. The rows of kSides fill it by position. All the pointer
// types differ, so two entries swapped within a row fail to compile, but a Self function put in
// the target row would compile and make the checks look at the wrong party.
struct Side {
  const char* name;
  void (CPythonExchange::*setItem)(int, DWORD, BYTE);
  void (CPythonExchange::*setSocket)(int, int, DWORD);
  void (CPythonExchange::*setAttribute)(int, int, BYTE, short);
  void (CPythonExchange::*delItem)(int);
  DWORD (CPythonExchange::*vnum)(int) const;
  BYTE (CPythonExchange::*count)(int) const;
  DWORD (CPythonExchange::*socket)(int, int) const;
  void (CPythonExchange::*attribute)(int, int, BYTE*, short*) const;
};

// The first test finds the opposite party by comparing an address with kSides[0], so this must
// stay a table of exactly two rows.
const Side kSides[] = {
    {"self", &CPythonExchange::SetItemToSelf, &CPythonExchange::SetItemRavokSocketToSelf,
     &CPythonExchange::SetItemAttributeToSelf, &CPythonExchange::DelItemOfSelf,
     &CPythonExchange::GetItemVnumFromSelf, &CPythonExchange::GetItemCountFromSelf,
     &CPythonExchange::GetItemRavokSocketFromSelf, &CPythonExchange::GetItemAttributeFromSelf},
    {"target", &CPythonExchange::SetItemToTarget, &CPythonExchange::SetItemRavokSocketToTarget,
     &CPythonExchange::SetItemAttributeToTarget, &CPythonExchange::DelItemOfTarget,
     &CPythonExchange::GetItemVnumFromTarget, &CPythonExchange::GetItemCountFromTarget,
     &CPythonExchange::GetItemRavokSocketFromTarget, &CPythonExchange::GetItemAttributeFromTarget},
};

// What a side reads at (slot, socket or attribute index) after every setter was called there.
// Sockets are 0..5, attributes 0..6.
struct Place {
  int slot, index;
  bool socketKept, attributeKept;
};
// Index 6 is the last attribute but one past the last socket, so {0, 6} keeps only the attribute,
// while 7 is past both. Slot 256 would land in slot 0 if the number were cut to a byte. The last
// row is the smallest int, written as a subtraction because 2147483648 does not fit an int
// literal.
const Place kPlaces[] = {
    {0, 0, true, true},    {23, 5, true, true},    {0, 6, false, true},
    {0, 7, false, false},  {23, -1, false, false}, {24, 0, false, false},
    {-1, 0, false, false}, {256, 0, false, false}, {-2147483647 - 1, 0, false, false},
};

TEST(ExchangeStateTest, SettersAndGettersKeepToTheirRanges) {
  for (const Side& side : kSides) {
    for (const Place& place : kPlaces) {
      SCOPED_TRACE(std::string(side.name) + " slot " + std::to_string(place.slot) + " index " +
                   std::to_string(place.index));
      // A fresh trade for each place keeps values written for an earlier row out of the zero
      // checks below.
      CPythonExchange exchange;
      (exchange.*side.setItem)(place.slot, 11210, 3);
      (exchange.*side.setSocket)(place.slot, place.index, 0xFFFFFFF0u);
      (exchange.*side.setAttribute)(place.slot, place.index, 7, -300);
      // The vnum and count depend on the slot alone: at {23, -1} the item is stored although its
      // socket and attribute are refused.
      const bool slotIn = place.slot >= 0 && place.slot < 24;
      EXPECT_EQ((exchange.*side.vnum)(place.slot), slotIn ? 11210u : 0u);
      EXPECT_EQ((exchange.*side.count)(place.slot), slotIn ? 3 : 0);
      // The value needs all 32 bits unsigned, so a narrower store would show here. A refused
      // socket reads as 0 and raises no error.
      EXPECT_EQ((exchange.*side.socket)(place.slot, place.index), place.socketKept ? 0xFFFFFFF0u : 0u);
      // 99 is neither the value written nor the zero of an unset attribute, so it tells an
      // untouched output from one set to 0.
      BYTE type = 99;
      short value = 99;
      (exchange.*side.attribute)(place.slot, place.index, &type, &value);
      if (!slotIn) {
        EXPECT_EQ(type, 99) << "a slot out of range leaves the outputs";
        EXPECT_EQ(value, 99);
      } else {
        // With a valid slot the getter does write its outputs: a bad index such as 7 or -1 gives
        // type 0 and value 0, not the 99 from before.
        EXPECT_EQ(type, place.attributeKept ? 7 : 0);
        EXPECT_EQ(value, place.attributeKept ? -300 : 0);
      }
      // Nothing spilled into the other side or the neighbouring slots.
      const Side& other = kSides[&side == &kSides[0] ? 1 : 0];
      // For a refused slot such as 24 or -1 the inequality below holds on every pass, so the side
      // that was written to must be empty in all 24 slots too.
      for (int slot = 0; slot < 24; ++slot) {
        EXPECT_EQ((exchange.*other.vnum)(slot), 0u);
        if (slot != place.slot) {
          EXPECT_EQ((exchange.*side.vnum)(slot), 0u);
        }
      }
    }
  }
}

// Deleting an item resets only its vnum and count. Code that puts a new item in the slot must
// therefore write the sockets and attributes as well, even when they are zero, or the old item's
// values show through.
TEST(ExchangeStateTest, DeletionKeepsSocketsAndAttributesUntilTheSlotIsSetAgain) {
  for (const Side& side : kSides) {
    SCOPED_TRACE(side.name);
    CPythonExchange exchange;
    (exchange.*side.setItem)(5, 149, 1);
    (exchange.*side.setSocket)(5, 2, 28030);
    (exchange.*side.setAttribute)(5, 1, 9, 12);
    (exchange.*side.delItem)(5);
    (exchange.*side.delItem)(24);
    (exchange.*side.delItem)(-1);
    // The deletions of slots 24 and -1 just before must have no effect; only slot 5 held anything.
    EXPECT_EQ((exchange.*side.vnum)(5), 0u);
    EXPECT_EQ((exchange.*side.count)(5), 0);
    EXPECT_EQ((exchange.*side.socket)(5, 2), 28030u);
    BYTE type = 0;
    short value = 0;
    (exchange.*side.attribute)(5, 1, &type, &value);
    EXPECT_EQ(type, 9);
    EXPECT_EQ(value, 12);
    // The next item in the slot brings its own.
    (exchange.*side.setItem)(5, 150, 2);
    (exchange.*side.setSocket)(5, 2, 0);
    (exchange.*side.setAttribute)(5, 1, 0, 0);
    EXPECT_EQ((exchange.*side.vnum)(5), 150u);
    EXPECT_EQ((exchange.*side.socket)(5, 2), 0u);
    (exchange.*side.attribute)(5, 1, &type, &value);
    // The type still holds 9 from the earlier read, so 0 here proves the getter wrote it.
    EXPECT_EQ(type, 0);
  }
}

// Clear resets what the two parties put in, that is names, levels, money, accept flags and items,
// but leaves the trading flag and the elk mode. Ending the trade takes a separate call to End.
TEST(ExchangeStateTest, ClearZeroesBothSidesAndKeepsTheTradesState) {
  CPythonExchange exchange;
  exchange.Start();
  exchange.SetElkMode(true);
  exchange.SetSelfName("hero");
  exchange.SetTargetName("partner");
  exchange.SetSelfLevel(42);
  // 2 to the power 40 has no bits in its low 32, so an amount cut to 32 bits would read back as 0.
  exchange.SetElkToSelf(int64_t{1} << 40);
  exchange.SetElkToTarget(-5);
  exchange.SetChequeToTarget(0xFFFFFFFF);
  exchange.SetAcceptToSelf(1);
  exchange.SetAcceptToTarget(2);
  exchange.SetItemToTarget(23, 7, 200);
  // Reading the values back first shows that the zeros after Clear come from clearing and not from
  // setters that stored nothing.
  EXPECT_EQ(exchange.GetElkFromSelf(), int64_t{1} << 40);
  EXPECT_EQ(exchange.GetElkFromTarget(), -5);
  EXPECT_EQ(exchange.GetChequeFromTarget(), 0xFFFFFFFFu);
  EXPECT_TRUE(exchange.GetAcceptFromTarget()) << "any non-zero flag accepts";

  exchange.Clear();
  EXPECT_TRUE(exchange.isTrading());
  EXPECT_TRUE(exchange.GetElkMode());
  EXPECT_EQ(exchange.GetNameFromSelf(), "");
  EXPECT_EQ(exchange.GetNameFromTarget(), "");
  EXPECT_EQ(exchange.GetLevelFromSelf(), 0u);
  EXPECT_EQ(exchange.GetElkFromSelf(), 0);
  EXPECT_EQ(exchange.GetElkFromTarget(), 0);
  EXPECT_EQ(exchange.GetChequeFromTarget(), 0u);
  EXPECT_FALSE(exchange.GetAcceptFromSelf());
  EXPECT_FALSE(exchange.GetAcceptFromTarget());
  EXPECT_EQ(exchange.GetItemVnumFromTarget(23), 0u);
  exchange.End();
  EXPECT_FALSE(exchange.isTrading());
}

TEST(ExchangeStateTest, ANameIsReadBackNoFurtherThanItsField) {
  // 24 characters leave no room for a terminating zero, so the getter has to stop at the field's
  // length.
  const std::string name24(24, 'n');
  struct Case {
    const char* name;
    std::string given, kept;
  } const cases[] = {
      {"short", "Aylin", "Aylin"},
      {"24 bytes fill the field", name24, name24},
      {"30 bytes keep 24", std::string(30, 'm'), std::string(24, 'm')},
      {"empty", "", ""},
  };
  // One trade serves all the cases, so each name overwrites the one before: the empty name comes
  // after 24 letters and must leave none of them readable.
  CPythonExchange exchange;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exchange.SetSelfName(c.given.c_str());
    exchange.SetTargetName(c.given.c_str());
    // The level after the name is not read as part of it.
    exchange.SetSelfLevel(0x41414141);
    // None of the four bytes of this level is zero, so a read running on from a full name would
    // return extra characters.
    exchange.SetTargetLevel(0x41414141);
    EXPECT_EQ(exchange.GetNameFromSelf(), c.kept);
    EXPECT_EQ(exchange.GetNameFromTarget(), c.kept);
  }
  exchange.SetSelfName(nullptr);
  EXPECT_EQ(exchange.GetNameFromSelf(), "");
}

}  // namespace exchange_state_test
}  // namespace nerim::test::items
