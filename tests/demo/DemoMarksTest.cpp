// The guild marks in the demo: with the servers' mark server named before the login, the select phase
// downloads image 0 of the guild marks, so that after the session "mark/demo_0.tga" in the data
// directory holds the atlas the servers hold (the demo guild's mark in its cell, the rest empty); the
// land packets of the guild bring its symbol, written whole as "mark/demo/010.jpg"; and the marks
// window shows both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "DemoFeatures.h"
#include "DemoSession.h"
#include "DemoWorld.h"
#include "d3dx_image.h"
#include "writers/GuildMarkWriters.h"

namespace {

using nerim::test::DemoSession;
using nerim::test::LineOf;
using ::testing::HasSubstr;
namespace demo = nerim::demo_servers;

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(DemoMarksTest, TheSelectPhaseDownloadsTheGuildsMarkAndTheLandItsSymbol) {
  const DemoSession& run = nerim::test::InputScriptSession();
  ASSERT_TRUE(run.serversStarted);
  ASSERT_TRUE(run.client.exited) << run.logText;

  // The select phase's download of image 0, then the land packets' symbol requests.
  EXPECT_THAT(run.serversOutput, HasSubstr("mark server: connect, login, index, crc 0, blocks 0 "));
  EXPECT_THAT(run.serversOutput, HasSubstr("symbol 10, closed"));
  const std::string saved = run.data.read("mark/demo_0.tga");
  ASSERT_FALSE(saved.empty()) << run.logText;
  zd3d::D3DXImagePixels image;
  ASSERT_TRUE(zd3d::D3DXDecodeImage(reinterpret_cast<const uint8_t*>(saved.data()),
                                    static_cast<unsigned>(saved.size()), &image));
  const nerim::test::RgbaImage expected = demo::DemoMarkAtlas();
  ASSERT_EQ(image.width, static_cast<unsigned>(expected.width));
  ASSERT_EQ(image.height, static_cast<unsigned>(expected.height));
  const std::vector<uint8_t> pixels(image.rgba.get(), image.rgba.get() + expected.rgba.size());
  EXPECT_EQ(pixels, expected.rgba);
  // The mark itself, not only an empty image that matches an empty atlas.
  const int cell = static_cast<int>(demo::kDemoMarkID % nerim::test::marks::kMarksPerImage);
  const nerim::test::marks::Rgba colour = nerim::test::marks::MarkColour(cell);
  const uint8_t* corner = &pixels[(static_cast<size_t>(nerim::test::marks::CellY(cell)) * expected.width +
                                   static_cast<size_t>(nerim::test::marks::CellX(cell))) *
                                  4];
  EXPECT_EQ((nerim::test::marks::Rgba{corner[0], corner[1], corner[2], corner[3]}), colour);

  EXPECT_EQ(Bytes(run.data.read("mark/demo/010.jpg")), demo::DemoGuildSymbol());
  EXPECT_GE(LineOf(run, "Nerim demo: the guild's mark shows (mark 5 of mark/demo_0.tga)"), 0) << run.logText;
  EXPECT_GE(LineOf(run, "Nerim demo: the guild's symbol shows (mark/demo/010.jpg)"), 0) << run.logText;
}

}  // namespace
