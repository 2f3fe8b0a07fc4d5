// The market in the input-script session: Elif's guest shop and Baran's auction in the market's
// windows, each pictured on the frame in which its window shows what it checks (demomarket.py): the
// guest shop's window as it opens with her three items, the same window once the servers' pop-up
// shows in it after the script's click on the potion, and the auction's window as it opens. The
// packets log holds the purchase of the item the script clicked and no other; the title board of
// Elif's shop stands over her stall in the picture of her window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "DemoSession.h"
#include "Picture.h"

// Named after the file: the room's sources may be built as one.
namespace demo_shop_window_test {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::Picture;
using nerim::test::RequestOf;
using nerim::test::Rgb;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  int area() const { return width * height; }
};

// The market's windows: their slate, their lines' darker blue, both over the world.
bool IsWindowSlate(const Rgb& c) {
  return c.b >= c.g && c.g >= c.r && c.b - c.r >= 10 && c.b - c.r <= 60 && c.b < 130;
}
// The lines' text: light.
bool IsInk(const Rgb& c) {
  return std::min({c.r, c.g, c.b}) >= 150 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 24;
}
// The items' icons: a disc of the item's colour. The potion's red, the sword's pale grey, the
// armour's darker grey, the bow's brown.
bool IsPotionRed(const Rgb& c) {
  return c.r >= 120 && c.r > c.g + 80 && c.r > c.b + 60;
}
bool IsSwordGrey(const Rgb& c) {
  return std::min({c.r, c.g, c.b}) >= 170 && std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 40;
}
bool IsArmourGrey(const Rgb& c) {
  return c.r >= 90 && c.b <= 175 && c.b >= c.r && c.b - c.r <= 40 && c.g >= c.r;
}
bool IsBowBrown(const Rgb& c) {
  return c.r >= 100 && c.r > c.g + 12 && c.g > c.b + 15 && c.r - c.b >= 45;
}
// The servers' pop-up in the window: its green.
bool IsPopupGreen(const Rgb& c) {
  return c.g >= 200 && c.r <= 190 && c.b <= 190 && c.g > c.r + 40 && c.g > c.b + 40;
}
// Elif's stall (the shop add-on's skin 1): its texture's red, lit.
bool IsStallRed(const Rgb& c) {
  return c.r >= 100 && c.r > c.g + 60 && c.r > c.b + 60;
}
// The shops' title boards (uihaskshop.py): gold.
bool IsTitleGold(const Rgb& c) {
  return c.r >= 200 && c.g >= 150 && c.g <= 235 && c.b <= 130;
}

// The text after the first occurrence of the log line holding what, read with format; false when no
// line holds it or the line does not read so.
template <typename... T>
bool ReadLine(const DemoSession& run, const std::string& what, const char* format, T*... values) {
  const int line = LineOf(run, what);
  if (line < 0) return false;
  const std::string& text = run.log[static_cast<size_t>(line)];
  return std::sscanf(text.c_str() + text.find(what) + what.size(), format, values...) ==
         static_cast<int>(sizeof...(T));
}

// The market window's line as the log names it where the window opened (Elif's first, then Baran's).
bool ReadRow(const DemoSession& run, int from, int row, Rect* rect) {
  const std::string what = "Nerim demo: the market window's line " + std::to_string(row) + " at ";
  const int line = LineOf(run, what, from);
  if (line < 0) return false;
  const std::string& text = run.log[static_cast<size_t>(line)];
  return std::sscanf(text.c_str() + text.find(what) + what.size(), "(%d, %d) %dx%d", &rect->x, &rect->y,
                     &rect->width, &rect->height) == 4;
}

int Count(const Picture& picture, const Rect& r, bool (*is)(const Rgb&)) {
  return picture.Count(r.x, r.right(), r.y, r.bottom(), is);
}

// A line's icon: the 32 x 32 square one pixel inside it.
Rect IconOf(const Rect& row) {
  return {row.x + 1, row.y + 1, 32, 32};
}
Rect TextOf(const Rect& row) {
  return {row.x + 36, row.y, row.width - 36, row.height};
}

class DemoShopWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const DemoSession& run = nerim::test::InputScriptSession();
    ASSERT_TRUE(run.serversStarted);
    ASSERT_TRUE(ReadLine(run, "Nerim demo: Elif's guest shop window shows 3 items at ", "(%d, %d) %dx%d",
                         &window_.x, &window_.y, &window_.width, &window_.height))
        << run.logText;
    const int opened = LineOf(run, "Nerim demo: Elif's guest shop window shows");
    for (int row = 0; row < 3; ++row) ASSERT_TRUE(ReadRow(run, opened, row, &rows_[row])) << run.logText;
  }

  static void ReadPicture(const DemoSession& run, const char* name, Picture* picture) {
    ASSERT_TRUE(picture->Read(run.data.file(name))) << name << "\n" << run.logText;
    // The session's 640x360 screen; the windowed frame may take a few rows of it.
    ASSERT_EQ(picture->width(), 640);
    ASSERT_GE(picture->height(), 340);
  }

  Rect window_;
  Rect rows_[3];
};

// Each picture is asked for on its window's event and saved, before the script's next click.
TEST_F(DemoShopWindowTest, EachWindowsPictureIsTakenOnItsEventBeforeTheNextClick) {
  const DemoSession& run = nerim::test::InputScriptSession();
  struct Case {
    const char* event;
    const char* asked;
    const char* file;
    const char* next;
  } cases[] = {
      {"Nerim demo: Elif's guest shop window shows 3 items", "the picture of Elif's guest shop is asked for",
       "shop.png", "Nerim demo: the input script clicks Kirmizi iksir"},
      {"Nerim demo: the market window shows the pop-up", "the picture of the pop-up in Elif's guest shop",
       "sale.png", "Nerim demo: the input script leaves Elif's window"},
      {"Nerim demo: Baran's auction window at", "the picture of Baran's auction is asked for", "auction.png",
       "Nerim demo: the input script leaves Baran's window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const int event = LineOf(run, c.event);
    ASSERT_GE(event, 0) << run.logText;
    const int asked = LineOf(run, c.asked, event);
    ASSERT_GT(asked, event) << run.logText;
    const int saved = LineOf(run, "Picture of frame", asked);
    ASSERT_GT(saved, asked) << run.logText;
    EXPECT_NE(run.log[static_cast<size_t>(saved)].find(run.data.file(c.file)), std::string::npos)
        << run.log[static_cast<size_t>(saved)];
    EXPECT_LT(saved, LineOf(run, c.next, asked)) << run.logText;
  }
}

// The window as it opens: its slate in its place, her three items one a line, each with its icon's
// colour and its text; nothing of the pop-up yet.
TEST_F(DemoShopWindowTest, ElifsWindowOpensWithHerItemsIconsNamesAndPrices) {
  const DemoSession& run = nerim::test::InputScriptSession();
  Picture shop;
  ReadPicture(run, "shop.png", &shop);
  ASSERT_LE(window_.bottom(), shop.height());
  EXPECT_GT(Count(shop, window_, IsWindowSlate), window_.area() * 6 / 10)
      << "the window at (" << window_.x << ", " << window_.y << ")";
  bool (*const icons[3])(const Rgb&) = {IsSwordGrey, IsArmourGrey, IsPotionRed};
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_GT(Count(shop, IconOf(rows_[row]), icons[row]), 150) << "the icon";
    EXPECT_GT(Count(shop, TextOf(rows_[row]), IsInk), 60) << "the item's name and price";
  }
  // The potion's red shows only on its own line.
  EXPECT_EQ(Count(shop, window_, IsPotionRed), Count(shop, rows_[2], IsPotionRed));
  EXPECT_EQ(Count(shop, window_, IsPopupGreen), 0);
}

// The script clicked the potion's line: the packets log holds the purchase of that item, after the
// click on her shop, and no other purchase from her (none before the click, none by itself).
TEST_F(DemoShopWindowTest, TheItemTheScriptClickedIsTheItemBought) {
  const DemoSession& run = nerim::test::InputScriptSession();
  const int click = RequestOf(run, "game 84 offlineshop sub=30 click-entity vid=5001");
  ASSERT_GE(click, 0);
  const int bought = RequestOf(run, "game 84 offlineshop sub=5 buy-item");
  ASSERT_GT(bought, click);
  EXPECT_EQ(run.requests[static_cast<size_t>(bought)],
            "game 84 offlineshop sub=5 buy-item shop=41 item=902 flag=0 price=4500");
  EXPECT_EQ(RequestOf(run, "game 84 offlineshop sub=5 ", bought + 1), -1);
  // The window's purchase follows the script's click on its line.
  const int clicked = LineOf(run, "Nerim demo: the input script clicks Kirmizi iksir (item 902) on line 2");
  ASSERT_GE(clicked, 0) << run.logText;
  EXPECT_EQ(LineOf(run, "Nerim demo: buying item"), LineOf(run, "Nerim demo: buying item 902", clicked));
}

// After the servers' answer: the potion's line has left the window (the other two stay, with their
// icons), and the pop-up's text shows at the window's foot.
TEST_F(DemoShopWindowTest, TheSaleTakesTheItemOutOfTheWindowAndShowsThePopUp) {
  const DemoSession& run = nerim::test::InputScriptSession();
  Picture sale;
  ReadPicture(run, "sale.png", &sale);
  Rect popup;
  ASSERT_TRUE(ReadLine(run, "Nerim demo: the market window shows the pop-up at ", "(%d, %d) %dx%d", &popup.x,
                       &popup.y, &popup.width, &popup.height))
      << run.logText;
  EXPECT_EQ(Count(sale, window_, IsPotionRed), 0) << "the potion's line is gone";
  EXPECT_GT(Count(sale, IconOf(rows_[0]), IsSwordGrey), 150);
  EXPECT_GT(Count(sale, IconOf(rows_[1]), IsArmourGrey), 150);
  EXPECT_LT(Count(sale, rows_[2], IsInk), 10) << "its line is empty";
  EXPECT_GT(Count(sale, popup, IsPopupGreen), 60) << "the pop-up at (" << popup.x << ", " << popup.y << ")";
}

// The title board "Elif's Wares" stands over her stall in the window's picture: its gold over the
// stall's red, centred on it, just above its top; not off to a side or high above it.
TEST_F(DemoShopWindowTest, TheShopsTitleBoardStandsOverItsStall) {
  const DemoSession& run = nerim::test::InputScriptSession();
  Picture shop;
  ReadPicture(run, "shop.png", &shop);
  int footX = 0, footY = 0, boardX = 0, boardY = 0;
  ASSERT_TRUE(ReadLine(run, "the shop stands at ", "(%d, %d), its title board at (%d, %d)", &footX, &footY,
                       &boardX, &boardY))
      << run.logText;
  // The stall, found in the picture around where its foot projects: its red's middle and its top (the
  // first row across its body).
  long stallX = 0, stallPixels = 0;
  int stallTop = shop.height();
  for (int y = std::max(0, footY - 120); y < std::min(shop.height(), footY + 4); ++y) {
    int across = 0;
    for (int x = std::max(0, footX - 30); x < std::min(shop.width(), footX + 30); ++x) {
      if (!IsStallRed(shop.At(x, y))) continue;
      stallX += x;
      ++stallPixels;
      ++across;
    }
    if (across >= 5) stallTop = std::min(stallTop, y);
  }
  ASSERT_GT(stallPixels, 100) << "the stall by (" << footX << ", " << footY << ")";
  stallX /= stallPixels;
  // The board's gold: over the stall, no more than 60 pixels above its top.
  long goldX = 0, goldPixels = 0;
  for (int y = std::max(0, stallTop - 60); y < stallTop + 4; ++y) {
    for (int x = std::max(0, static_cast<int>(stallX) - 70); x < std::min(shop.width(), static_cast<int>(stallX) + 70);
         ++x) {
      if (!IsTitleGold(shop.At(x, y))) continue;
      goldX += x;
      ++goldPixels;
    }
  }
  ASSERT_GT(goldPixels, 40) << "the title board over the stall at (" << stallX << ", " << stallTop << ")";
  EXPECT_NEAR(goldX / goldPixels, stallX, 20) << "centred over the stall";
  // Nowhere else in the world (the window's title is of a paler gold, which its edges may reach; a
  // tag's letter may have a pixel or two of it).
  const int elsewhere = shop.Count(0, shop.width(), 0, shop.height(), IsTitleGold) -
                        Count(shop, window_, IsTitleGold) - static_cast<int>(goldPixels);
  EXPECT_LE(elsewhere, goldPixels / 10) << "and nowhere else";
}

// Baran's auction answers the click with its window: the bow's icon and text on its line, the bid
// and the average price under it.
TEST_F(DemoShopWindowTest, BaransAuctionOpensItsWindowWithTheItemAndTheBids) {
  const DemoSession& run = nerim::test::InputScriptSession();
  Picture auction;
  ReadPicture(run, "auction.png", &auction);
  Rect window;
  ASSERT_TRUE(ReadLine(run, "Nerim demo: Baran's auction window at ", "(%d, %d) %dx%d", &window.x, &window.y,
                       &window.width, &window.height))
      << run.logText;
  EXPECT_GE(LineOf(run, "Avci yayi from 2500 yang; Ceren bids 2800 yang; Average 2700 yang"), 0) << run.logText;
  Rect row;
  ASSERT_TRUE(ReadRow(run, LineOf(run, "Nerim demo: Baran's auction window at "), 0, &row)) << run.logText;
  EXPECT_GT(Count(auction, window, IsWindowSlate), window.area() * 6 / 10);
  EXPECT_GT(Count(auction, IconOf(row), IsBowBrown), 150) << "the bow's icon";
  EXPECT_GT(Count(auction, TextOf(row), IsInk), 60);
  // The bid's and the average's lines under the item's.
  EXPECT_GT(auction.Count(window.x, window.right(), row.bottom(), window.bottom() - 18, IsInk), 100);
}

}  // namespace demo_shop_window_test
