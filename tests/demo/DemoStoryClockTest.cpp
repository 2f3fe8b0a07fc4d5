// The servers' story clock, which the room's sessions turn off. For a player who never clicks Elif's
// shop the story ends two minutes into the game, and the keeper's trade offer comes three seconds
// later; the room's input script plays the story to that click, which a loaded machine may reach
// later than two minutes in, so the room runs the servers with the clock at 0: only the story's last
// step ends it, and the trade never opens over the story's windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "EnteredDemoWorld.h"
#include "NetDemoPackets.h"
#include "NetFeaturePackets.h"
#include "NetPackets.h"

// Named after the file: the room's sources may be built as one.
namespace demo_story_clock_test {

using nerim::test::EnteredDemoWorld;
using nerim::test::net::Bytes;
using nerim::test::net::Writer;
namespace demo = nerim::demo_servers;
namespace packet = nerim::test::net::packet;

bool HasTrade(const Bytes& all) {
  const Bytes trade = packet::Exchange(0, 1, demo::kNpcVID);
  return std::search(all.begin(), all.end(), trade.begin(), trade.end()) != all.end();
}

TEST(DemoStoryClockTest, TheTradeWaitsForTheStorysClockUnlessItIsOff) {
  const uint32_t clockEnd = demo::kDemoStoryEndsByMs;
  // The clock on: nothing before its end, the trade three seconds after it (a little later, as the
  // world counts).
  EnteredDemoWorld timed(true);
  // A tick stamped before the entry counts as at the entry (the time into the game never wraps).
  EXPECT_FALSE(HasTrade(timed.TickBefore(1000)));
  EXPECT_FALSE(HasTrade(timed.Ticks(0, clockEnd + 2900)));
  EXPECT_TRUE(HasTrade(timed.Ticks(clockEnd + 2950, clockEnd + 60000)));

  // The clock off: no trade however long the story takes (a click on Elif's shop is not its end);
  // once its last step (Baran's auction left) has come, the trade three seconds later.
  EnteredDemoWorld untimed;
  const uint32_t late = clockEnd + 60000;
  untimed.Answer(Writer().U8(84).U16(9).U8(30).U32(demo::kDemoShopVID).U8(0).bytes);
  EXPECT_FALSE(HasTrade(untimed.Ticks(0, late)));
  untimed.Answer(Writer().U8(84).U16(8).U8(26).U32(demo::kDemoAuctionID).bytes);
  EXPECT_FALSE(HasTrade(untimed.Ticks(late + 50, late + 2900)));
  EXPECT_TRUE(HasTrade(untimed.Ticks(late + 2950, late + 4000)));
}

}  // namespace demo_story_clock_test
