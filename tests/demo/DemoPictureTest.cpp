// The pictures of the input-script session, each taken on what it shows, never after a guessed time.
// The first: a fixed frame of the world, counted from the main character's arrival (the characters
// fade in by frames) and taken before the script's first click. The meadow's grass fills the lower
// half, the main character stands in the middle (the camera follows it), and the wolf the servers keep
// standing beside it shows where its announced position projects through the camera the demo's world
// window sets; the main character's name tag stands over its head; Elif's shop stands beyond the
// keeper. The second: the frame in which the servers' chat lines arrive on the chat board (its lines
// fade by the game's clock, which a loaded machine runs through in a few frames). The third, of the
// fight: the frame in which the player's first blow's damage shows on the wolf, under its name tag.
// Each colour of the demo data is told by its hue, whatever the light does to its value. The demo's
// HUD lies over the first (its own test below); the world's checks read the regions it leaves free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "DemoFeatures.h"
#include "DemoItemsSight.h"
#include "DemoSession.h"
#include "Picture.h"
#include "writers/UiArtwork.h"

// Named after the file: the room's sources may be built as one.
namespace demo_picture_test {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using nerim::test::Picture;
using nerim::test::Rgb;

// The main character's start and the wolf standing beside it, as the demo servers announce them.
constexpr double kStartX = 25600, kStartY = 25600;
constexpr double kWolfX = 25870, kWolfY = 25500;

bool IsGrass(const Rgb& c) {
  return c.g > c.r + 30 && c.g > c.b + 40;
}
// The player races' deep blue, not the pale cyan of the effects around a character.
bool IsBodyBlue(const Rgb& c) {
  return c.b > 80 && c.b > c.r + 60 && c.g * 10 < c.b * 6;
}
// The damage numbers on the player's target: the demo draws them in magenta, which nothing else shows.
bool IsTargetDamage(const Rgb& c) {
  return c.r >= 230 && c.b >= 230 && c.g + 40 <= c.r;
}
// The same numbers over the wolf in the fight: the demo adds their magenta to what stands behind them,
// so their red and blue are full and their green is what is behind and a little more: the wolf's grey,
// or the light grey of the main character's sword swung across it, short of white.
bool IsTargetDamageOverTheWolf(const Rgb& c) {
  return c.r >= 250 && c.b >= 250 && c.g <= 245;
}
// The damage numbers on the main character: the player's own red, added to the blue of its body.
bool IsOwnDamageOnTheBody(const Rgb& c) {
  return c.r >= 230 && c.g + 60 <= c.r && c.b + 40 <= c.r && c.b > c.g + 20;
}
// The players' names on their tags: white, and the black outline around each letter.
bool IsPlayerName(const Rgb& c) {
  return std::min({c.r, c.g, c.b}) >= 225;
}
bool IsOutline(const Rgb& c) {
  return std::max({c.r, c.g, c.b}) < 40;
}
// The wolf's grey: no hue, neither dark nor bright.
bool IsWolfGrey(const Rgb& c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 16 && c.b >= c.r && c.r >= 40 && c.r <= 170;
}
// The main character's sword: the light grey of its blade, the wolf's hue but brighter, up to white
// where the light catches it.
bool IsSwordGrey(const Rgb& c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 16 && c.b >= c.r && c.r > 170;
}
// The HUD's boards: their slate over the world, dark and a little blue.
bool IsBoardSlate(const Rgb& c) {
  return c.b >= c.g && c.g >= c.r && c.b - c.r >= 10 && c.b - c.r <= 45 && std::max({c.r, c.g, c.b}) < 120;
}
// The chat board's text: light lines (the notice's cream, the talk's light green) over the grass.
bool IsChatInk(const Rgb& c) {
  return c.r + c.g + c.b >= 600;
}
// Elif's stall (the shop add-on's skin 1): its texture's red, lit. The monsters' names (below) are
// red too, but they stand far from it.
bool IsStallRed(const Rgb& c) {
  return c.r >= 100 && c.r > c.g + 60 && c.r > c.b + 60;
}
// The monsters' names on their tags: red.
bool IsMonsterName(const Rgb& c) {
  return c.r >= 180 && c.g < 130 && c.b < 110;
}
// The minimap's marks: white (the main character's tinted by the players' white).
bool IsMarkWhite(const Rgb& c) {
  return std::min({c.r, c.g, c.b}) >= 190;
}

// The HUD's places, as demohud.py lays them out on the screen (the session's 640x360, less the rows
// the windowed frame takes), which the log names with the skill bar's corner: the status board
// (8, 8, 220 x 64); the minimap's 128 x 128 at the top right, 8 from the edges; the chat board's lines
// from x 12 up to 4 above the skill bar (158 x 44, at the bottom centre), whose quick slots' 32 x 32
// icons stand 38 apart from 6 inside its corner.
constexpr int kStatusX = 8, kStatusY = 8, kStatusWidth = 220, kStatusHeight = 64;
constexpr int kMiniMapFromRight = 8 + 64, kMiniMapCentreY = 8 + 64;
constexpr int kChatHeight = 120, kSlotInset = 6, kSlotStep = 38, kSlot = 32;
struct HudPlaces {
  int width = 0, height = 0, barX = 0, barY = 0;
};
bool ReadHudPlaces(const DemoSession& run, HudPlaces* places) {
  const int line = LineOf(run, "Nerim demo: the HUD is built for ");
  if (line < 0) return false;
  const std::string& text = run.log[static_cast<size_t>(line)];
  return std::sscanf(text.c_str() + text.find("built for "), "built for %dx%d (skill bar at %d, %d)",
                     &places->width, &places->height, &places->barX, &places->barY) == 4;
}

struct ScreenPoint {
  double x, y;
};

// Where a point of the map (x, y as the servers give them, z its height) shows in the picture, seen by
// the demo world's camera: 2600 units from its target (the main character's feet raised by 100),
// pitched 14 degrees above it and turned 170 degrees from the world's +y, with a vertical field of
// view of 30 degrees, on a picture of width x height. The world's y runs the other way from the map's;
// the view is right-handed.
ScreenPoint ProjectOnPicture(double x, double y, double z, double ground, int width, int height) {
  constexpr double kDistance = 2600, kPitch = 14, kRotation = 170, kTargetHeight = 100, kFov = 30;
  constexpr double kRadians = 3.14159265358979323846 / 180.0;
  struct V {
    double x, y, z;
  };
  const auto sub = [](V a, V b) { return V{a.x - b.x, a.y - b.y, a.z - b.z}; };
  const auto dot = [](V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const auto cross = [](V a, V b) {
    return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  const auto unit = [&](V a) {
    const double length = std::sqrt(dot(a, a));
    return V{a.x / length, a.y / length, a.z / length};
  };
  const V target{kStartX, -kStartY, ground + kTargetHeight};
  // Behind the target along the world's -y, raised by the pitch, then turned about the vertical.
  const double level = kDistance * std::cos(kPitch * kRadians);
  const double turn = -kRotation * kRadians;
  const V eye{target.x + level * std::sin(turn), target.y - level * std::cos(turn),
              target.z + kDistance * std::sin(kPitch * kRadians)};
  const V back = unit(sub(eye, target));
  const V right = unit(cross(V{0, 0, 1}, back));
  const V up = cross(back, right);
  const V p = sub(V{x, -y, z}, eye);
  const double depth = -dot(back, p);
  const double scaleY = 1.0 / std::tan(kFov * kRadians / 2);
  const double scaleX = scaleY * height / width;
  return {(1 + scaleX * dot(right, p) / depth) * width / 2, (1 - scaleY * dot(up, p) / depth) * height / 2};
}

class DemoPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const DemoSession& run = nerim::test::InputScriptSession();
    ASSERT_TRUE(run.serversStarted);
    ASSERT_TRUE(picture_.Read(run.data.file("picture.png"))) << run.logText;
    // The session's 640x360 screen; the windowed frame may take a few rows of it.
    ASSERT_EQ(picture_.width(), 640);
    ASSERT_GE(picture_.height(), 340);
    ASSERT_LE(picture_.height(), 360);
  }

  ScreenPoint Project(double x, double y, double z, double ground) const {
    return ProjectOnPicture(x, y, z, ground, picture_.width(), picture_.height());
  }

  // The ground under the start, as the world window found it; false when the log has no such line.
  static bool GroundAtTheStart(const DemoSession& run, double* ground) {
    const int line = LineOf(run, "the ground at the start");
    if (line < 0) return false;
    const std::string& text = run.log[static_cast<size_t>(line)];
    return std::sscanf(text.c_str() + text.find("the ground at the start"), "the ground at the start %lf",
                       ground) == 1;
  }

  Picture picture_;
};

TEST_F(DemoPictureTest, TheWorldsFrameIsTakenBeforeTheFirstClick) {
  const DemoSession& run = nerim::test::InputScriptSession();
  const std::string asked =
      "Nerim demo: the picture of the world's frame " + std::to_string(nerim::test::kInputScriptPictureFrame);
  const int picture = LineOf(run, asked);
  const int saved = LineOf(run, "Picture of frame", picture);
  ASSERT_GE(picture, 0) << run.logText;
  // The standing wolf was in the world by then.
  const int wolf = LineOf(run, "CNetworkActorManager::__AppendCharacterManagerActor(2001, Kurt)");
  EXPECT_GE(wolf, 0) << run.logText;
  EXPECT_LT(wolf, picture) << run.logText;
  ASSERT_GT(saved, picture) << run.logText;
  EXPECT_NE(run.log[static_cast<size_t>(saved)].find(run.data.file("picture.png")), std::string::npos)
      << run.log[static_cast<size_t>(saved)];
  const int click = LineOf(run, "Nerim demo: the input script clicks");
  ASSERT_GE(click, 0) << run.logText;
  EXPECT_LT(saved, click) << "the picture comes before the script's first click\n" << run.logText;
}

TEST_F(DemoPictureTest, GrassBelowTheMainCharacterInTheMiddleAndTheWolfWhereItStands) {
  const DemoSession& run = nerim::test::InputScriptSession();
  double ground = 0;
  ASSERT_TRUE(GroundAtTheStart(run, &ground)) << run.logText;

  // The lower half is grass down to the HUD's skill bar and edit line, left of the whisper box's board
  // and right of the chat board's: the characters stand near the middle.
  HudPlaces hud;
  ASSERT_TRUE(ReadHudPlaces(run, &hud)) << run.logText;
  int chatX = 0, chatY = 0, chatWidth = 0, chatHeight = 0, boxX = 0, boxY = 0, boxWidth = 0, boxHeight = 0;
  ASSERT_TRUE(nerim::test::ReadPlace(run, "Nerim demo: the chat board stands at", &chatX, &chatY, &chatWidth,
                                     &chatHeight))
      << run.logText;
  ASSERT_TRUE(nerim::test::ReadPlace(run, "Nerim demo: the whisper box stands at", &boxX, &boxY, &boxWidth,
                                     &boxHeight))
      << run.logText;
  const int width = picture_.width(), height = picture_.height();
  const int top = height / 2, foot = hud.barY;
  // The part of a board in the lower half: its grass count and its area, left out of both sums.
  const auto inside = [&](int x, int y, int w, int h, bool count) {
    const int x0 = std::max(0, x), x1 = std::min(width, x + w), y0 = std::max(top, y),
              y1 = std::min(foot, y + h);
    if (x1 <= x0 || y1 <= y0) return 0;
    return count ? picture_.Count(x0, x1, y0, y1, IsGrass) : (x1 - x0) * (y1 - y0);
  };
  const int area = width * (foot - top) - inside(chatX, chatY, chatWidth, chatHeight, false) -
                   inside(boxX, boxY, boxWidth, boxHeight, false);
  const int grass = picture_.Count(0, width, top, foot, IsGrass) -
                    inside(chatX, chatY, chatWidth, chatHeight, true) -
                    inside(boxX, boxY, boxWidth, boxHeight, true);
  EXPECT_GT(grass, area * 9 / 10);

  // The main character: the camera's target is above its feet, so its body covers the middle.
  const ScreenPoint feet = Project(kStartX, kStartY, ground, ground);
  const ScreenPoint chest = Project(kStartX, kStartY, ground + 100, ground);
  EXPECT_NEAR(chest.x, width / 2.0, 0.5);
  EXPECT_NEAR(chest.y, height / 2.0, 0.5);
  const int bodyTop = static_cast<int>(Project(kStartX, kStartY, ground + 130, ground).y);
  const int bodyBottom = static_cast<int>(Project(kStartX, kStartY, ground + 20, ground).y);
  const int middle = static_cast<int>(feet.x);
  const int box = 13 * (bodyBottom - bodyTop);
  ASSERT_GT(box, 13 * 20);
  EXPECT_GT(picture_.Count(middle - 6, middle + 7, bodyTop, bodyBottom, IsBodyBlue), box / 2);
  EXPECT_LT(picture_.Count(middle - 6, middle + 7, bodyTop, bodyBottom, IsGrass), box / 4);

  // The wolf: grey over its announced position, and none on the other side of the main character at
  // the same distance, where only grass is.
  const ScreenPoint wolf = Project(kWolfX, kWolfY, ground, ground);
  const int wolfTop = static_cast<int>(Project(kWolfX, kWolfY, ground + 130, ground).y);
  const int wolfBottom = static_cast<int>(Project(kWolfX, kWolfY, ground + 20, ground).y);
  const int wolfX = static_cast<int>(wolf.x);
  ASSERT_GT(std::abs(wolfX - middle), 30) << "the wolf stands apart from the main character";
  const int wolfBox = 13 * (wolfBottom - wolfTop);
  EXPECT_GT(picture_.Count(wolfX - 6, wolfX + 7, wolfTop, wolfBottom, IsWolfGrey), wolfBox / 2)
      << "the wolf at (" << wolf.x << ", " << wolf.y << ")";
  const int mirrorX = 2 * middle - wolfX;
  EXPECT_LT(picture_.Count(mirrorX - 6, mirrorX + 7, wolfTop, wolfBottom, IsWolfGrey), wolfBox / 20);
  EXPECT_GT(picture_.Count(mirrorX - 6, mirrorX + 7, wolfTop, wolfBottom, IsGrass), wolfBox / 2);
  // Nothing in the middle is grey: the classes do not overlap on the demo's colours.
  EXPECT_LT(picture_.Count(middle - 6, middle + 7, bodyTop, bodyBottom, IsWolfGrey), box / 20);
}

// Elif's shop stands beyond the keeper from the game's start: its red stall where its position
// projects, and none on the other side of the main character at the same distance, where only grass
// is.
TEST_F(DemoPictureTest, ElifsShopStandsWhereItsPositionProjects) {
  const DemoSession& run = nerim::test::InputScriptSession();
  double ground = 0;
  ASSERT_TRUE(GroundAtTheStart(run, &ground)) << run.logText;
  const nerim::test::net::offlineshop::Entity shop = nerim::demo_servers::DemoMarketEntities().front();
  ASSERT_EQ(shop.vid, nerim::demo_servers::kDemoShopVID);
  const int x = static_cast<int>(Project(shop.x, shop.y, ground, ground).x);
  const int top = static_cast<int>(Project(shop.x, shop.y, ground + 120, ground).y);
  const int bottom = static_cast<int>(Project(shop.x, shop.y, ground + 20, ground).y);
  // The stall is a body as wide as a character's; its model stands a few pixels off its point (the
  // ground under it is not the start's): looked for a little to either side.
  ASSERT_GE(x - 16, 0);
  ASSERT_LE(x + 17, picture_.width());
  const int column = 13 * (bottom - top);
  ASSERT_GT(column, 13 * 15);
  EXPECT_GT(picture_.Count(x - 16, x + 17, top, bottom, IsStallRed), column / 2)
      << "the stall at (" << x << ", " << top << " to " << bottom << ")";
  const int mirror = picture_.width() - x;
  EXPECT_EQ(picture_.Count(mirror - 16, mirror + 17, top, bottom, IsStallRed), 0);
}

// The name tags in the world's frame: the main character's name (white, each letter outlined in
// black) over its head, where the tags' rule puts it: over the main character at its height (180
// units) and 10 more (the player has said nothing, so no bubble lifts it), its five letters about 30
// white pixels (fewer where the character's aura passes behind their foot). Below that point no text
// is drawn.
TEST_F(DemoPictureTest, TheMainCharactersNameTagStandsOverItsHead) {
  const DemoSession& run = nerim::test::InputScriptSession();
  double ground = 0;
  ASSERT_TRUE(GroundAtTheStart(run, &ground)) << run.logText;
  const ScreenPoint anchor = Project(kStartX, kStartY, ground + 190, ground);
  const int x = static_cast<int>(anchor.x), y = static_cast<int>(anchor.y);
  // From the anchor up over a line and a bubble's lift; the name's width on either side.
  const int x0 = x - 30, x1 = x + 40, y0 = y - 50, y1 = y + 2;
  EXPECT_GE(picture_.Count(x0, x1, y0, y1, IsPlayerName), 20) << "the tag over (" << x << ", " << y << ")";
  EXPECT_GE(picture_.Count(x0, x1, y0, y1, IsOutline), 60) << "the tag over (" << x << ", " << y << ")";
  // Below the anchor only the main character and the grass: no outlined text.
  EXPECT_EQ(picture_.Count(x0, x1, y + 4, y + 40, IsOutline), 0) << "below (" << x << ", " << y << ")";
}

// The HUD over the world's frame: the status board's slate top left; inside the minimap's circle top
// right the meadow's green and the main character's white mark at its centre; the skill bar's icons
// bottom centre, the first skill's in quick slot 0 and the second's (at grade 1) in slot 1, slots 2
// and 3 empty; the red name on the standing wolf's tag over it.
TEST_F(DemoPictureTest, TheHudStandsInItsPlacesOverTheWorld) {
  const DemoSession& run = nerim::test::InputScriptSession();
  HudPlaces hud;
  ASSERT_TRUE(ReadHudPlaces(run, &hud)) << run.logText;
  ASSERT_EQ(hud.width, picture_.width());
  ASSERT_EQ(hud.height, picture_.height());
  EXPECT_EQ(hud.barX, (hud.width - 158) / 2);
  EXPECT_EQ(hud.barY, hud.height - 44 - 8);
  const int miniMapX = hud.width - kMiniMapFromRight;
  const int slotX = hud.barX + kSlotInset, slotY = hud.barY + kSlotInset;
  // The board, but for its three lines of text.
  const int board = kStatusWidth * kStatusHeight;
  EXPECT_GT(
      picture_.Count(kStatusX, kStatusX + kStatusWidth, kStatusY, kStatusY + kStatusHeight, IsBoardSlate),
      board * 8 / 10);

  int green = 0, inside = 0;
  for (int y = kMiniMapCentreY - 50; y <= kMiniMapCentreY + 50; ++y)
    for (int x = miniMapX - 50; x <= miniMapX + 50; ++x) {
      if ((x - miniMapX) * (x - miniMapX) + (y - kMiniMapCentreY) * (y - kMiniMapCentreY) > 2500) continue;
      ++inside;
      green += IsGrass(picture_.At(x, y)) ? 1 : 0;
    }
  EXPECT_GT(green, inside * 6 / 10) << "the meadow in the minimap";
  EXPECT_GE(picture_.Count(miniMapX - 3, miniMapX + 4, kMiniMapCentreY - 3, kMiniMapCentreY + 4, IsMarkWhite),
            10)
      << "the main character's mark at the minimap's centre";

  // The icons: the demo data's skill icons are single colours, the first skill's grade 0 and the
  // second's grade 1 (its fifth icon); each slot's key number covers a little of it.
  const uint32_t colours[] = {nerim::test::DistinctColour(0), nerim::test::DistinctColour(4)};
  const auto near = [](const Rgb& c, uint32_t argb) {
    return std::abs(c.r - int((argb >> 16) & 0xFF)) <= 12 && std::abs(c.g - int((argb >> 8) & 0xFF)) <= 12 &&
           std::abs(c.b - int(argb & 0xFF)) <= 12;
  };
  for (int slot = 0; slot < 4; ++slot) {
    SCOPED_TRACE(slot);
    int counts[2] = {0, 0};
    const int x0 = slotX + slot * kSlotStep;
    for (int y = slotY + 2; y < slotY + kSlot - 2; ++y)
      for (int x = x0 + 2; x < x0 + kSlot - 2; ++x)
        for (int i = 0; i < 2; ++i) counts[i] += near(picture_.At(x, y), colours[i]) ? 1 : 0;
    const int area = (kSlot - 4) * (kSlot - 4);
    for (int skill = 0; skill < 2; ++skill) {
      if (skill == slot)
        EXPECT_GT(counts[skill], area * 3 / 4) << "skill " << skill + 1;
      else
        EXPECT_EQ(counts[skill], 0) << "skill " << skill + 1;
    }
  }

  // The standing wolf's tag: its name in red over the point 190 units above its feet.
  double ground = 0;
  ASSERT_TRUE(GroundAtTheStart(run, &ground)) << run.logText;
  const ScreenPoint tag = Project(kWolfX, kWolfY, ground + 190, ground);
  const int x = static_cast<int>(tag.x), y = static_cast<int>(tag.y);
  EXPECT_GE(picture_.Count(x - 40, x + 45, y - 30, y + 2, IsMonsterName), 40)
      << "the tag over (" << x << ", " << y << ")";
}

// The chat board as the servers' lines arrive (their notice and shout, in the frame the
// board comes to hold them): their letters lower left, up from the skill bar's top, and none at the
// same height right of the middle.
TEST_F(DemoPictureTest, TheChatBoardsLinesStandLowerLeftAsTheyArrive) {
  const DemoSession& run = nerim::test::InputScriptSession();
  const int asked = LineOf(run, "Nerim demo: the picture of the chat board's " +
                                    std::to_string(nerim::test::kChatPictureLines) + " lines is asked for");
  ASSERT_GE(asked, 0) << run.logText;
  const int saved = LineOf(run, "Picture of frame", asked);
  ASSERT_GT(saved, asked) << run.logText;
  EXPECT_NE(run.log[static_cast<size_t>(saved)].find(run.data.file("chat.png")), std::string::npos)
      << run.log[static_cast<size_t>(saved)];
  HudPlaces hud;
  ASSERT_TRUE(ReadHudPlaces(run, &hud)) << run.logText;
  Picture chat;
  ASSERT_TRUE(chat.Read(run.data.file("chat.png"))) << run.logText;
  ASSERT_EQ(chat.width(), hud.width);
  ASSERT_EQ(chat.height(), hud.height);
  const int chatBottom = hud.barY - 4, chatTop = chatBottom - kChatHeight;
  EXPECT_GT(chat.Count(8, 320, chatTop, chatBottom, IsChatInk), 500) << "the chat board's lines";
  EXPECT_LT(chat.Count(340, 632, chatTop + 6, chatBottom - 4, IsChatInk), 20) << "only grass there";
}

// A hit: the frame in which the wolf's first blow takes from the main character's HP (the servers'
// damage record comes with the change; the input script waits for this picture, so no blow of the
// player's has come yet). Its numbers stand on the main character's upper body in the player's own
// red, and next to nothing in the picture has the magenta of the target's numbers.
TEST_F(DemoPictureTest, TheWolfsBlowShowsItsNumbersOnTheMainCharacterInItsOwnRed) {
  const DemoSession& run = nerim::test::InputScriptSession();
  const int asked = LineOf(run, "Nerim demo: the picture of the main character hit (HP ");
  ASSERT_GE(asked, 0) << run.logText;
  const int saved = LineOf(run, "Picture of frame", asked);
  ASSERT_GT(saved, asked) << run.logText;
  EXPECT_NE(run.log[static_cast<size_t>(saved)].find(run.data.file("hit.png")), std::string::npos)
      << run.log[static_cast<size_t>(saved)];
  EXPECT_LT(saved, LineOf(run, "Nerim demo: the input script clicks")) << run.logText;
  double ground = 0;
  ASSERT_TRUE(GroundAtTheStart(run, &ground)) << run.logText;
  Picture hit;
  ASSERT_TRUE(hit.Read(run.data.file("hit.png"))) << run.logText;
  ASSERT_EQ(hit.width(), picture_.width());
  ASSERT_EQ(hit.height(), picture_.height());
  // As on the wolf in the fight: the units over the main character, the tens 30 units to their left,
  // from 160 down to 60 units above its feet.
  const int middle = static_cast<int>(Project(kStartX, kStartY, ground, ground).x);
  const int y0 = static_cast<int>(Project(kStartX, kStartY, ground + 160, ground).y);
  const int y1 = static_cast<int>(Project(kStartX, kStartY, ground + 60, ground).y);
  EXPECT_GE(hit.Count(middle - 30, middle + 15, y0, y1, IsOwnDamageOnTheBody), 12)
      << "the numbers on the main character at (" << middle << ", " << y0 << " to " << y1 << ")";
  // The numbers are added to what is behind them: red over the body's brightest blue may come out
  // magenta in a few pixels, where the target's own set gives some seventy.
  EXPECT_LE(hit.Count(0, hit.width(), 0, hit.height(), IsTargetDamage), 5);
}

// The fight: the frame in which the first blow's damage (the servers' damage record, with the target
// board that falls to 67 %) shows. The input script logs where the wolf projects in that frame and
// where its name tag stands, read in the frame's own world pass. The tag stands over the wolf's head,
// anchored where the client projects the wolf's position 190 units up (its height and 10 more), its
// text above that point. The numbers stand on the wolf's upper body below the tag, where the demo's
// data puts them (60 units in front of the wolf, from 95 to 135 units above its feet), in front of the
// wolf's grey; they are nowhere outside the wolf's column, nor anywhere in the picture taken before any
// click. The main character is striking: its sword may be swung across the wolf and the numbers, the
// numbers' magenta added to its light grey (the numbers are counted with that; elsewhere the pure
// magenta over the dark is what no other thing shows).
TEST_F(DemoPictureTest, TheFightsFrameShowsTheDamageOnTheWolfUnderItsTag) {
  const DemoSession& run = nerim::test::InputScriptSession();
  const int asked =
      LineOf(run, "Nerim demo: the input script asks for the picture of the fight: 2001 at 67%");
  ASSERT_GE(asked, 0) << run.logText;
  const int saved = LineOf(run, "Picture of frame", asked);
  ASSERT_GT(saved, asked) << run.logText;
  EXPECT_NE(run.log[static_cast<size_t>(saved)].find(run.data.file("fight.png")), std::string::npos)
      << run.log[static_cast<size_t>(saved)];
  // Where the wolf projects in that frame, from its feet to 250 units above them, and its tag's point.
  const std::string& line = run.log[static_cast<size_t>(asked)];
  int feetX = 0, feetY = 0, topX = 0, topY = 0, top = 0, tagX = 0, tagY = 0;
  ASSERT_EQ(std::sscanf(line.c_str() + line.find("from ("),
                        "from (%d, %d) at its feet to (%d, %d) %d high, its tag at (%d, %d)", &feetX, &feetY,
                        &topX, &topY, &top, &tagX, &tagY),
            7)
      << line;
  ASSERT_EQ(top, 250) << line;
  ASSERT_GT(feetY, topY) << line;
  const auto heightY = [&](double units) { return static_cast<int>(feetY + (topY - feetY) * units / top); };

  Picture fight;
  ASSERT_TRUE(fight.Read(run.data.file("fight.png"))) << run.logText;
  ASSERT_EQ(fight.width(), picture_.width());
  ASSERT_EQ(fight.height(), picture_.height());
  // The tag over the wolf's head: its text stands on that point, above it.
  EXPECT_NEAR(tagX, feetX, 2) << line;
  EXPECT_NEAR(tagY, heightY(190), 2) << line;
  // The numbers: the units over the wolf, the tens 30 units to their left (hidden where the main
  // character stands in front), from 160 down to 60 units above its feet (nearer the camera than the
  // wolf, they show a little lower than its own heights): all below the tag's point, under which no
  // tag draws.
  const int x0 = feetX - 30, x1 = feetX + 15, y0 = heightY(160), y1 = heightY(60);
  ASSERT_GT(y0, tagY) << line;
  const int numbers = fight.Count(x0, x1, y0, y1, IsTargetDamageOverTheWolf);
  EXPECT_GE(numbers, 12) << "the damage numbers on the wolf at (" << feetX << ", " << heightY(115) << ")";
  // Nowhere else: only in the wolf's column, above its feet.
  EXPECT_EQ(fight.Count(0, fight.width(), 0, fight.height(), IsTargetDamage),
            fight.Count(feetX - 45, feetX + 45, 0, feetY, IsTargetDamage))
      << "nowhere else";
  EXPECT_EQ(picture_.Count(0, picture_.width(), 0, picture_.height(), IsTargetDamage), 0)
      << "none before the fight";
  // The wolf behind them: its grey over its body below the numbers, wherever the sword does not pass
  // in front of it; the blade is narrower than the column, so a good part of it is the wolf's own. The
  // blow pushes the wolf away from the striker, and in this frame its body (12 pixels wide here) may
  // stand a few pixels off the point its position projects to, by as much of the push as the frame
  // the damage record arrives in shows: its column is the one of nine within 6 pixels of that point
  // that holds the most of its grey and the sword's.
  const int bodyTop = heightY(70), bodyBottom = heightY(20);
  const int body = 9 * (bodyBottom - bodyTop);
  ASSERT_GT(body, 9 * 10);
  int wolf = 0, sword = 0, column = feetX;
  for (int x = feetX - 6; x <= feetX + 6; ++x) {
    const int w = fight.Count(x - 4, x + 5, bodyTop, bodyBottom, IsWolfGrey);
    const int s = fight.Count(x - 4, x + 5, bodyTop, bodyBottom, IsSwordGrey);
    if (w + s <= wolf + sword) continue;
    wolf = w;
    sword = s;
    column = x;
  }
  EXPECT_GE(wolf + sword, body * 9 / 10) << "the wolf at (" << column << ", " << feetY << "), its feet at ("
                                         << feetX << ", " << feetY << "), " << sword
                                         << " pixels of it behind the sword";
  EXPECT_GT(wolf, body / 4) << "the wolf at (" << column << ", " << feetY << ")";
}

}  // namespace demo_picture_test
