// The whole game (input script 3) at the client's own 1024x768, where Elif's shop stands off the screen
// when the merchant's shop is left: the character walks toward it with key 1's skill still holding it
// a moment. The walk clicks bare ground only, waits for the character to start, and reaches both
// stalls; the merchant, whose shop opens through the keeper's answer, is never clicked. The name tags
// stand clear where they must, and the items window stands whole on the screen, off the chat board and
// clear of the trade window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DemoItemsSight.h"
#include "DemoSession.h"
#include "Picture.h"

namespace demo_walk_test {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::RequestOf;

TEST(DemoWalkTest, TheWalkTowardTheStallsClicksOnlyBareGround) {
  // The steps' pictures in the data directory (the client's own, where its pictures must stand), of
  // which the chat board's echo's shows the items window.
  const std::unique_ptr<DemoSession> run = nerim::test::RunDemoSession(
      {}, 0, {{"NERIM_DEMO_INPUT_SCRIPT", "3"}, {"NERIM_DEMO_STEP_PICTURES", "."}}, 1024, 768);
  ASSERT_TRUE(run->serversStarted);
  ASSERT_TRUE(run->client.exited) << run->logText;
  EXPECT_EQ(run->client.exitCode, 0) << run->logText;
  const std::string all = ::testing::PrintToString(run->requests);

  // Each click the one it means: the merchant never, each stall once.
  EXPECT_EQ(RequestOf(*run, "game 26 on-click vid=3002"), -1) << all;
  for (const char* stall : {"game 84 offlineshop sub=30 click-entity vid=5001",
                            "game 84 offlineshop sub=30 click-entity vid=5002"}) {
    const int first = RequestOf(*run, stall);
    EXPECT_GE(first, 0) << stall << "\n" << all;
    EXPECT_EQ(RequestOf(*run, stall, first + 1), -1) << stall << "\n" << all;
  }

  // The walk is taken: Elif's shop is clicked after it, then Baran's auction, the story played.
  const int left = LineOf(*run, "Nerim demo: the input script sees the shop closed");
  const int walked = LineOf(*run, "Nerim demo: the input script walks toward Elif's shop", left);
  ASSERT_GT(walked, left) << run->logText;
  const int elif = LineOf(*run, "Nerim demo: the input script clicks Elif's shop (5001)", walked);
  ASSERT_GT(elif, walked) << run->logText;
  const int baran = LineOf(*run, "Nerim demo: the input script clicks Baran's auction (5002)", elif);
  ASSERT_GT(baran, elif) << run->logText;
  EXPECT_GT(LineOf(*run, "Nerim demo: the input script is played, leaving", baran), baran) << run->logText;
  EXPECT_EQ(LineOf(*run, "Nerim demo: the input script gives up"), -1) << run->logText;
  EXPECT_EQ(run->serversExit, 0) << run->serversOutput;

  // At this size too the keeper's bubble stands clear of the merchant's tag and of the main character's
  // while they talk, and the main character's tag of the wolf's and the stray dog's in the view from
  // the start (the tags' script names their overlaps).
  for (const char* pair :
       {"the keeper's bubble and the merchant's tag", "the main character's tag and the wolf's",
        "the stray dog's tag and the main character's", "the keeper's bubble and the main character's tag"}) {
    EXPECT_GE(LineOf(*run, std::string("Nerim demo: ") + pair + " both show"), 0) << pair << "\n"
                                                                                  << run->logText;
    EXPECT_EQ(LineOf(*run, std::string("Nerim demo: ") + pair + " overlap"), -1) << pair << "\n"
                                                                                 << run->logText;
  }

  // The items window stands whole on the screen, clear of the chat board, here as at 640x360.
  nerim::test::Picture talk;
  ASSERT_TRUE(talk.Read(run->data.file("talk.png"))) << run->logText;
  nerim::test::ExpectItemsWindowClearOfTheChatBoard(*run, talk);
  // Where the keeper stands in the middle as the trade opens, the trade window keeps off the items
  // window's title.
  nerim::test::ExpectTradeClearOfTheItemsWindow(*run);
}

}  // namespace demo_walk_test
