// The desktop features the application calls and this platform stands in for: the web page opens
// in the system's browser and the logo movie is skipped with a log line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "NerimPlatformStubs.h"
#include "fakes/UpcallFakes.h"

namespace {

using nerim::test::UpcallFakes;
using ::testing::HasSubstr;

TEST(PlatformStubsTest, AWebPageOpensOutsideAndIsNeverShownInside) {
  UpcallFakes::Clear();
  const RECT rect{10, 20, 300, 400};
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(WebBrowser_Show(nullptr, "https://example.net/shop", &rect));
  EXPECT_TRUE(WebBrowser_Show(nullptr, "", &rect)) << "an empty address only keeps the rectangle";
  EXPECT_TRUE(WebBrowser_Show(nullptr, nullptr, nullptr));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("MOBILE_WEB_BROWSER external=1 url=https://example.net/shop"));
  ASSERT_EQ(UpcallFakes::Calls("IOSBridge_OpenURL").size(), 1u);
  EXPECT_EQ(UpcallFakes::Calls("IOSBridge_OpenURL")[0].args, "https://example.net/shop");

  EXPECT_FALSE(WebBrowser_IsVisible());
  WebBrowser_Move(&rect);
  WebBrowser_Hide();
  EXPECT_FALSE(WebBrowser_IsVisible());
  EXPECT_TRUE(WebBrowser_Startup());
}

TEST(PlatformStubsTest, TheLogoMovieIsSkippedAndThePlayerRegistersWhileItLives) {
  EXPECT_EQ(CMovieMan::ms_singleton, nullptr);
  {
    CMovieMan movies;
    EXPECT_EQ(CMovieMan::ms_singleton, &movies);
    ::testing::internal::CaptureStderr();
    movies.PlayLogo("logo.mpg");
    movies.PlayLogo(nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("MOBILE_MOVIE_SKIPPED logo=logo.mpg\n"));
    EXPECT_THAT(log, HasSubstr("MOBILE_MOVIE_SKIPPED logo=\n"));
  }
  EXPECT_EQ(CMovieMan::ms_singleton, nullptr);
}

}  // namespace
