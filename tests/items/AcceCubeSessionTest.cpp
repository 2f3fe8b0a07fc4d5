// The accessory combination and the crafting list through the fake game server: each server packet
// to the models' state (as the acce and cube_renewal modules read it) and to the game window's and
// the handler's calls, the modules' requests byte by byte, and what they refuse.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FeatureWindowTest.h"
#include "NetScripts.h"
#include "TraceCount.h"

namespace nerim::test::items {
namespace {

using net::packet::Acce;
using net::packet::CubeRecipe;
using net::packet::CubeRenewal;

class AcceCubeSessionTest : public FeatureWindowTest {
 protected:
  // The accessory window as the scripts see it: price, both materials, the result.
  static std::string AcceState() {
    return Call("(acce.GetPrice(), acce.GetAttachedItem(0), acce.GetAttachedItem(1), acce.GetResultItem())");
  }
  // The next accessory request.
  net::AcceRequest NextAcceRequest() { return net::ReadAcceRequest(Request(27)); }
};

TEST_F(AcceCubeSessionTest, AccessoryPacketsFillTheMaterialsPriceAndResult) {
  EnterGame();
  struct Case {
    const char* name;
    Bytes packet;
    std::vector<std::string> calls;
    std::string state;
  };
  const Case kCases[] = {
      {"the window opens empty", Acce(0, 1, 0, 0), {"game.ActAcce(1, 1)"}, "(0L, (0, 0), (0, 0), (0, 0, 0))"},
      {"material 0 at 500 sets the price",
       Acce(2, 1, 500, 0, 1, 9),
       {"game.ActAcce(3, 1)"},
       "(500L, (1, 9), (0, 0), (0, 0, 0))"},
      {"material 1 at 900 keeps it and shows the result",
       Acce(2, 1, 900, 1, 1, 12, 85, 7, 3),
       {"game.AlertAcce(1)", "game.ActAcce(3, 1)"},
       "(500L, (1, 9), (1, 12), (85, 7, 3))"},
      {"removing material 1 at 0 sets the price",
       Acce(3, 0, 0, 1),
       {"game.ActAcce(4, 0)"},
       "(0L, (1, 9), (0, 0), (85, 7, 3))"},
      {"an unknown sub-header changes nothing",
       Acce(9, 1, 777, 0, 1, 30),
       {},
       "(0L, (1, 9), (0, 0), (85, 7, 3))"},
      {"material 1 again",
       Acce(2, 1, 900, 1, 1, 12, 86, 0, 0),
       {"game.AlertAcce(1)", "game.ActAcce(3, 1)"},
       "(0L, (1, 9), (1, 12), (86, 0, 0))"},
      {"combined with the third value 0 keeps material 0",
       Acce(4, 1, 300, 0, 1, 0, 86, 5, 0),
       {"game.ActAcce(4, 1)"},
       "(300L, (1, 9), (0, 0), (86, 0, 0))"},
      {"material 1 once more",
       Acce(2, 1, 900, 1, 1, 12),
       {"game.AlertAcce(1)", "game.ActAcce(3, 1)"},
       "(300L, (1, 9), (1, 12), (0, 0, 0))"},
      {"combined with the third value set empties both",
       Acce(4, 1, 200, 0, 1, 0, 0, 0, 1),
       {"game.ActAcce(4, 1)"},
       "(200L, (0, 0), (0, 0), (0, 0, 0))"},
      {"materials 0 and 1 again",
       Acce(2, 1, 400, 0, 1, 3),
       {"game.ActAcce(3, 1)"},
       "(400L, (1, 3), (0, 0), (0, 0, 0))"},
      {"and material 1",
       Acce(2, 1, 900, 1, 1, 4, 90, 1, 1),
       {"game.AlertAcce(1)", "game.ActAcce(3, 1)"},
       "(400L, (1, 3), (1, 4), (90, 1, 1))"},
      {"removing material 0 takes material 1 with it",
       Acce(3, 1, 50, 0),
       {"game.ActAcce(4, 1)"},
       "(50L, (0, 0), (0, 0), (90, 1, 1))"},
      {"a material slot above 1 is ignored but told",
       Acce(2, 1, 999, 2, 1, 5),
       {"game.ActAcce(3, 1)"},
       "(50L, (0, 0), (0, 0), (90, 1, 1))"},
      {"the window closes empty",
       Acce(1, 0, 0, 0),
       {"game.ActAcce(2, 0)"},
       "(0L, (0, 0), (0, 0), (0, 0, 0))"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Send(c.packet));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TakeCalls(), c.calls);
    EXPECT_EQ(AcceState(), c.state);
    if (c.packet[1] == 9)
      EXPECT_NE(log.find("RecvAccePacket: unknown subheader 9"), std::string::npos) << log;
  }
}

TEST_F(AcceCubeSessionTest, AccessoryModuleRequestsAndRefusals) {
  EnterGame();
  // The requests' bytes.
  ASSERT_TRUE(Script("acce.Add(1, 45, 0)"));
  net::AcceRequest add = NextAcceRequest();
  ASSERT_TRUE(add.valid);
  EXPECT_EQ(add.subheader, 1);
  EXPECT_EQ(add.slot, 0);
  EXPECT_EQ(add.windowType, 1);
  EXPECT_EQ(add.cell, 45);
  EXPECT_EQ(add.price, 0);
  ASSERT_TRUE(Script("acce.Remove(1)"));
  net::AcceRequest remove = NextAcceRequest();
  EXPECT_EQ(remove.subheader, 2);
  EXPECT_EQ(remove.slot, 1);
  ASSERT_TRUE(Script("acce.SendCloseRequest()"));
  EXPECT_EQ(NextAcceRequest().subheader, 0);

  // Refining with only material 0 in sends nothing: the next request the server sees is the one sent
  // after it.
  ASSERT_TRUE(Send(Acce(2, 1, 500, 0, 1, 9)));
  ASSERT_TRUE(Script("acce.SendRefineRequest()\nacce.Remove(0)"));
  EXPECT_EQ(NextAcceRequest().subheader, 2) << "a refine request went out with one material";
  ASSERT_TRUE(Send(Acce(2, 1, 900, 1, 1, 12)));
  ASSERT_TRUE(Script("acce.SendRefineRequest()"));
  EXPECT_EQ(NextAcceRequest().subheader, 3);
  TakeCalls();

  struct Case {
    const char* call;
    const char* answer;
  };
  const Case kCases[] = {
      {"acce.GetAttachedItem(2)", "(0, 0)"},
      {"acce.GetAttachedItem(255)", "(0, 0)"},
      {"acce.GetAttachedItem('0')", "None"},
      {"acce.GetAttachedItem()", "None"},
      {"acce.Add(1, 45)", "None"},
      {"acce.Remove(None)", "None"},
      {"acce.Clear()", "None"},
      {"acce.GetPrice()", "0L"},
      {"acce.ABSORBED_SOCKET, acce.CLEAN_ATTR_VALUE0, acce.LIMIT_RANGE, acce.ACCE_REVERSAL_VNUM_2",
       "(1, 7, 1000, 90000)"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;
  EXPECT_FALSE(PyErr_Occurred());
  // The refused calls sent nothing: the next request is this one.
  ASSERT_TRUE(Script("acce.Remove(1)"));
  net::AcceRequest next = NextAcceRequest();
  EXPECT_EQ(next.subheader, 2);
  EXPECT_EQ(next.slot, 1);
}

// A recipe whose every field differs, with a text of the given length.
CubeRecipe Recipe(uint32_t base, const std::string& text) {
  CubeRecipe recipe;
  recipe.reserved[0] = base + 90;
  recipe.reserved[1] = base + 91;
  recipe.value1 = base + 1;
  recipe.value2 = -static_cast<int32_t>(base + 2);
  recipe.value3 = static_cast<uint8_t>(base + 3);
  for (uint32_t i = 0; i < 5; ++i)
    recipe.pairs[i] = {base + 10 + 2 * i, static_cast<int32_t>(base + 11 + 2 * i)};
  recipe.price = 5000000000LL + base;
  recipe.value15 = static_cast<int32_t>(base + 30);
  recipe.text = text;
  return recipe;
}

std::string RecipeTuple(uint32_t base, const std::string& text) {
  std::string tuple =
      "(" + std::to_string(base + 1) + ", -" + std::to_string(base + 2) + ", " + std::to_string(base + 3);
  for (uint32_t i = 0; i < 5; ++i)
    tuple += ", " + std::to_string(base + 10 + 2 * i) + ", " + std::to_string(base + 11 + 2 * i);
  return tuple + ", " + std::to_string(5000000000LL + base) + "L, " + std::to_string(base + 30) + ", '" +
         text + "')";
}

TEST_F(AcceCubeSessionTest, CraftingRecordsArriveInOrderAndTheHandlerHearsTheEnd) {
  EnterGame();
  const std::string full(100, 'x');  // fills the field: no NUL follows it
  ASSERT_TRUE(Send(CubeRenewal(0)));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"game.BINARY_CUBE_RENEWAL_OPEN()"});
  ASSERT_TRUE(Send(CubeRenewal(2, Recipe(100, "old"))));
  ASSERT_TRUE(Send(CubeRenewal(1)));
  EXPECT_EQ(Call("cube_renewal.CountDates()"), "0") << "the clear empties the list";
  for (const auto& [base, text] :
       std::vector<std::pair<uint32_t, std::string>>{{0, "Silah"}, {40, ""}, {80, full}})
    ASSERT_TRUE(Send(CubeRenewal(2, Recipe(base, text))));
  // The loading notice without a handler calls nothing.
  ASSERT_TRUE(Send(CubeRenewal(3)));
  ASSERT_TRUE(Send(CubeRenewal(7, Recipe(200, "ignored"))));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{});

  const std::string zeros = "(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0L, 0, 'None')";
  struct Case {
    const char* call;
    std::string answer;
  };
  const Case kCases[] = {
      {"cube_renewal.CountDates()", "3"},
      {"cube_renewal.GetDates(-1)", zeros},
      {"cube_renewal.GetDates(0)", RecipeTuple(0, "Silah")},
      {"cube_renewal.GetDates(1)", RecipeTuple(40, "")},
      {"cube_renewal.GetDates(2)", RecipeTuple(80, full)},
      {"cube_renewal.GetDates(3)", zeros},
      {"cube_renewal.GetDates(2 ** 32)", zeros},
      {"cube_renewal.GetDates('0')", "None"},
      {"cube_renewal.GetDates()", "None"},
      {"cube_renewal.SetCubeRenewalHandler()", "None"},
      {"cube_renewal.CubeRenewalMakeItem(1, 2)", "None"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Call(c.call), c.answer) << c.call;

  // The handler the script set and then dropped is still told.
  const int live = net::LiveRecorders();
  ASSERT_TRUE(Script("_h = Recorder('cube')\ncube_renewal.SetCubeRenewalHandler(_h)\ndel _h\n"));
  EXPECT_EQ(net::LiveRecorders(), live + 1) << "the list holds its handler";
  ASSERT_TRUE(Send(CubeRenewal(3)));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"cube.BINARY_CUBE_RENEWAL_LOADING()"});
  // Replaced, the old one is let go; at teardown, the new one.
  ASSERT_TRUE(Script("cube_renewal.SetCubeRenewalHandler(Recorder('next'))\n"));
  EXPECT_EQ(net::LiveRecorders(), live + 1);
  ASSERT_TRUE(Send(CubeRenewal(3)));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"next.BINARY_CUBE_RENEWAL_LOADING()"});
  cube_.reset();
  EXPECT_EQ(net::LiveRecorders(), live);
}

// The list holds its bound of recipes from the server: the records past it are refused, traced once
// until the server's clear, and the scripts read the list as it stands.
TEST_F(AcceCubeSessionTest, TheCraftingListIsBoundedUntilTheServersClear) {
  EnterGame();
  constexpr size_t kMax = CPythonCubeRenewal::kMaxRecipes;
  const auto refusals = nerim::test::TracedRefusals;
  // The records of [first, last), sent in packets of 512.
  const auto send = [&](uint32_t first, uint32_t last) {
    for (uint32_t at = first; at < last;) {
      net::Bytes records;
      for (const uint32_t end = std::min(last, at + 512); at < end; ++at) {
        const net::Bytes one = CubeRenewal(2, Recipe(at, "r" + std::to_string(at)));
        records.insert(records.end(), one.begin(), one.end());
      }
      ASSERT_TRUE(Send(records));
    }
  };
  const auto fill = [&] {
    ASSERT_TRUE(Send(CubeRenewal(1)));
    send(0, kMax);
  };
  EXPECT_EQ(refusals(fill).first, 0u);
  ASSERT_EQ(Call("cube_renewal.CountDates()"), std::to_string(kMax));

  const auto [count, log] = refusals([&] { send(kMax, kMax + 20); });
  EXPECT_EQ(count, 1u) << log;
  EXPECT_NE(log.find("ReceiveList - 8192 recipes held, new ones are refused until cleared"),
            std::string::npos)
      << log;
  EXPECT_EQ(Call("cube_renewal.CountDates()"), std::to_string(kMax));
  EXPECT_EQ(Call("cube_renewal.GetDates(8191)[0::15]"), "(8192, 'r8191')") << "the last one taken";
  EXPECT_EQ(Call("cube_renewal.GetDates(8192)"), "(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0L, 0, 'None')");
  // The end of the list is still heard.
  ASSERT_TRUE(Script("cube_renewal.SetCubeRenewalHandler(Recorder('cube'))\n"));
  ASSERT_TRUE(Send(CubeRenewal(3)));
  EXPECT_EQ(TakeCalls(), std::vector<std::string>{"cube.BINARY_CUBE_RENEWAL_LOADING()"});

  // The server's clear: room for all, the first refusal past them traced again.
  EXPECT_EQ(refusals(fill).first, 0u);
  EXPECT_EQ(Call("cube_renewal.GetDates(0)"), RecipeTuple(0, "r0"));
  EXPECT_EQ(refusals([&] { send(kMax, kMax + 1); }).first, 1u);
}

TEST_F(AcceCubeSessionTest, CraftingRequests) {
  EnterGame();
  ASSERT_TRUE(Script("cube_renewal.CubeRenewalMakeItem(7, -2, 300)"));
  const net::CubeRequest make = net::ReadCubeRequest(Request(14));
  ASSERT_TRUE(make.valid);
  EXPECT_EQ(make.subheader, 4);
  EXPECT_EQ(make.values[0], 7);
  EXPECT_EQ(make.values[1], -2);
  EXPECT_EQ(make.values[2], 300);
  ASSERT_TRUE(Script("cube_renewal.CubeRenewalClose()"));
  const net::CubeRequest close = net::ReadCubeRequest(Request(14));
  EXPECT_EQ(close.subheader, 5);
  EXPECT_EQ(close.values[0], 0);
}

}  // namespace
}  // namespace nerim::test::items
