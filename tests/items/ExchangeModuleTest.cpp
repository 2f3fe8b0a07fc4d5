// The exchange module from Python 2.7 over the real trade state: its 22 methods in their order and
// its constant, slot arguments by their low byte, the answers of attributes and slots out of range,
// "InitTrading" closing the trade and nothing else, the gold-entry mode, and the None of a bad
// argument.
#include <gtest/gtest.h>

#include <string>

#include "ItemsScripts.h"
#include "PythonExchange.h"
#include "PythonMain.h"

namespace nerim::test::items {
namespace exchange_module_test {

class ExchangeModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallItemsScripts(); }
};

TEST_F(ExchangeModuleTest, TheMethodsAndTheConstant) {
  CPythonExchange exchange;
  EXPECT_EQ(PyEval("[name for name in dir(exchange) if not name.startswith('_')]"),
            "['EXCHANGE_ITEM_MAX_NUM', 'GetAcceptFromSelf', 'GetAcceptFromTarget', 'GetChequeFromSelf', "
            "'GetChequeFromTarget', 'GetElkFromSelf', 'GetElkFromTarget', 'GetElkMode', "
            "'GetItemAttributeFromSelf', "
            "'GetItemAttributeFromTarget', 'GetItemCountFromSelf', 'GetItemCountFromTarget', "
            "'GetItemRavokSocketFromSelf', 'GetItemRavokSocketFromTarget', 'GetItemVnumFromSelf', "
            "'GetItemVnumFromTarget', 'GetLevelFromSelf', 'GetLevelFromTarget', 'GetNameFromSelf', "
            "'GetNameFromTarget', 'InitTrading', 'SetElkMode', 'isTrading']");
  EXPECT_EQ(PyEval("exchange.EXCHANGE_ITEM_MAX_NUM"), "24");
}

TEST_F(ExchangeModuleTest, AnswersForSlotsAndIndicesAndBadArguments) {
  CPythonExchange exchange;
  exchange.SetItemToSelf(0, 19, 4);
  exchange.SetItemToTarget(23, 27, 9);
  exchange.SetItemAttributeToSelf(0, 6, 5, -7);
  exchange.SetItemRavokSocketToTarget(23, 5, 0xFFFFFFFF);
  struct Case {
    const char* call;
    const char* answer;
  } const cases[] = {
      {"exchange.GetItemVnumFromSelf(256)", "19"},
      {"exchange.GetItemVnumFromSelf(-256)", "19"},
      {"exchange.GetItemCountFromSelf(512)", "4"},
      {"exchange.GetItemVnumFromSelf(24)", "0"},
      {"exchange.GetItemVnumFromSelf(-1)", "0"},
      {"exchange.GetItemVnumFromTarget(279)", "27"},
      {"exchange.GetItemAttributeFromSelf(0, 6)", "(5, -7)"},
      {"exchange.GetItemAttributeFromSelf(256, 6)", "(5, -7)"},
      {"exchange.GetItemAttributeFromSelf(0, 7)", "(0, 0)"},
      {"exchange.GetItemAttributeFromSelf(0, -1)", "(0, 0)"},
      {"exchange.GetItemAttributeFromSelf(24, 0)", "(0, 0)"},
      {"exchange.GetItemRavokSocketFromTarget(23, 5)", "-1"},
      {"exchange.GetItemRavokSocketFromTarget(23, 6)", "0"},
      {"exchange.GetItemVnumFromSelf('0')", "None"},
      {"exchange.GetItemVnumFromSelf()", "None"},
      {"exchange.GetItemAttributeFromSelf(0)", "None"},
      {"exchange.SetElkMode()", "None"},
      {"exchange.GetNameFromTarget()", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(PyEval(c.call), c.answer);
  }
}

TEST_F(ExchangeModuleTest, InitTradingOnlyClosesTheTrade) {
  CPythonExchange exchange;
  exchange.Start();
  exchange.SetElkToTarget(5000000000);
  exchange.SetAcceptToTarget(1);
  EXPECT_EQ(PyEval("exchange.isTrading()"), "1");
  EXPECT_EQ(PyEval("exchange.InitTrading()"), "None");
  EXPECT_EQ(PyEval("exchange.isTrading()"), "0");
  EXPECT_EQ(PyEval("exchange.GetElkFromTarget()"), "5000000000");
  EXPECT_EQ(PyEval("exchange.GetAcceptFromTarget()"), "1");

  EXPECT_EQ(PyEval("exchange.GetElkMode()"), "0");
  EXPECT_EQ(PyEval("exchange.SetElkMode(2)"), "None");
  EXPECT_EQ(PyEval("exchange.GetElkMode()"), "1");
  EXPECT_EQ(PyEval("exchange.SetElkMode(0)"), "None");
  EXPECT_EQ(PyEval("exchange.GetElkMode()"), "0");
}

TEST_F(ExchangeModuleTest, WithoutATradeStateEveryAnswerIsEmpty) {
  EXPECT_EQ(PyEval("(exchange.isTrading(), exchange.GetElkFromSelf(), exchange.GetNameFromTarget(), "
                   "exchange.GetItemAttributeFromTarget(0, 0), exchange.InitTrading())"),
            "(0, 0L, '', (0, 0), None)");
}

}  // namespace exchange_module_test
}  // namespace nerim::test::items
