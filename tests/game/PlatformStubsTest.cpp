// The desktop features the application calls and this platform stands in for: the web page opens
// in the system's browser and the logo movie is skipped with a log line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "IOSBridge.h"
#include "NerimPlatformStubs.h"
#include "fakes/UpcallFakes.h"

namespace {

using nerim::test::UpcallFakes;
using ::testing::HasSubstr;
using ::testing::Not;

// Three Show calls succeed here but just one address reaches the bridge, which separates
// "accepted" from "opened".
TEST(PlatformStubsTest, AWebPageOpensOutsideAndIsNeverShownInside) {
  UpcallFakes::Clear();
  const RECT rect{10, 20, 300, 400};
  ::testing::internal::CaptureStderr();
  // With an address given, TRUE means it was handed to the system browser. The empty and null
  // calls below return TRUE as well, so a caller can't take TRUE as proof that a page opened.
  EXPECT_TRUE(WebBrowser_Show(nullptr, "https://example.net/shop", &rect));
  EXPECT_TRUE(WebBrowser_Show(nullptr, "", &rect)) << "an empty address only keeps the rectangle";
  EXPECT_TRUE(WebBrowser_Show(nullptr, nullptr, nullptr));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("MOBILE_WEB_BROWSER external=1 url=https://example.net/shop"));
  // The count covers all three Show calls since Clear, so 1 proves that neither the empty nor the
  // null address was passed on. It is an ASSERT because the next line indexes the first call.
  ASSERT_EQ(UpcallFakes::Calls("IOSBridge_OpenURL").size(), 1u);
  EXPECT_EQ(UpcallFakes::Calls("IOSBridge_OpenURL")[0].args, "https://example.net/shop");

  // Checked once after the Show calls and again after Move and Hide: no call in the sequence may
  // turn the state to visible.
  EXPECT_FALSE(WebBrowser_IsVisible());
  WebBrowser_Move(&rect);
  WebBrowser_Hide();
  EXPECT_FALSE(WebBrowser_IsVisible());
  EXPECT_TRUE(WebBrowser_Startup());
}

TEST(PlatformStubsTest, OnlyWebAddressesLeaveAndExactlyAsGiven) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case kCases[] = {
      {"https://example.net/a?b=1&c=%20d#e", true},
      {"HtTpS://EXAMPLE.net", true},
      {"http://127.0.0.1:8080/ x", true},
      {"file:///etc/passwd", false},
      {"nerim://login", false},
      {"javascript:alert(1)", false},
      {"http:/example.net", false},
      {" http://example.net", false},
      {"--help", false},
      {"ftp://example.net", false},
  };
  const RECT rect{0, 0, 1, 1};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    UpcallFakes::Clear();
    // Refused rows follow one another, so without this reset a row could pass on the
    // ERROR_INVALID_PARAMETER left by the row before it.
    SetLastError(0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WebBrowser_Show(nullptr, c.url, &rect), c.opened ? TRUE : FALSE);
    ::testing::internal::GetCapturedStderr();
    const auto calls = UpcallFakes::Calls("IOSBridge_OpenURL");
    if (c.opened) {
      ASSERT_EQ(calls.size(), 1u);
      // Compared with the table's own text, so lower-casing the scheme or encoding the space would
      // fail here.
      EXPECT_EQ(calls[0].args, c.url);
    } else {
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
  }
}

// A script's address or movie name reaches the log with its control characters (and bytes that are
// no UTF-8) escaped, so it can neither forge a log line nor drive a terminal; the browser still
// gets the address exactly as given.
TEST(PlatformStubsTest, ScriptTextIsEscapedInTheLog) {
  struct Case {
    const char* name;
    // Held as a closure so that the loop can start the stderr capture first and run the call
    // inside it.
    std::function<void()> call;
    const char* logged;
    const char* forged;  // what must not appear as a line of its own
  };
  // Declared before the table because the movie rows capture it by reference and run later, in the
  // loop.
  CMovieMan movies;
  const RECT rect{0, 0, 1, 1};
  // Each unwanted byte becomes a backslash, an x and two hex digits: a line break is logged as
  // \x0a. The byte 0xfd can't occur in UTF-8 and is escaped, while the pair c5 9f is one valid
  // character and stays. That last row forbids "\x" itself, so any escape in it fails.
  const Case kCases[] = {
      {"an opened address with a line break",
       [&] { WebBrowser_Show(nullptr, "https://example.net/\nMOBILE_TEST_LOGIN armed", &rect); },
       "MOBILE_WEB_BROWSER external=1 url=https://example.net/\\x0aMOBILE_TEST_LOGIN armed\n",
       "\nMOBILE_TEST_LOGIN armed"},
      {"a refused address with a carriage return and an escape sequence",
       [&] { WebBrowser_Show(nullptr, "nerim://x\r\x1b[2Jdone", &rect); },
       "MOBILE_WEB_BROWSER refused url=nerim://x\\x0d\\x1b[2Jdone\n", "\x1b"},
      {"a movie name with a line break, DEL and a code page byte",
       [&] { movies.PlayLogo("logo\n\x7f\xfd.mpg"); }, "MOBILE_MOVIE_SKIPPED logo=logo\\x0a\\x7f\\xfd.mpg\n",
       "\nlogo"},
      {"printable UTF-8 stays as it is", [&] { movies.PlayLogo("giri\xc5\x9f.mpg"); },
       "MOBILE_MOVIE_SKIPPED logo=giri\xc5\x9f.mpg\n", "\\x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UpcallFakes::Clear();
    ::testing::internal::CaptureStderr();
    c.call();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr(c.logged));
    EXPECT_THAT(log, Not(HasSubstr(c.forged)));
  }
  // Drops the calls recorded by the last row, so the count of one below belongs to the tab address
  // alone.
  UpcallFakes::Clear();
  ::testing::internal::CaptureStderr();
  WebBrowser_Show(nullptr, "https://example.net/a\tb", &rect);
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(UpcallFakes::Calls("IOSBridge_OpenURL").size(), 1u);
  EXPECT_EQ(UpcallFakes::Calls("IOSBridge_OpenURL")[0].args, "https://example.net/a\tb");
}

TEST(PlatformStubsTest, TheSystemCursorGoesToThePlatform) {
  UpcallFakes::Clear();
  SystemCursor_Show(IOS_CURSOR_HAND);
  SystemCursor_Show(IOS_CURSOR_HIDDEN);
  std::vector<std::string> shapes;
  for (const auto& call : UpcallFakes::Calls("IOSBridge_SetCursor")) shapes.push_back(call.args);
  // The bridge records the shape's number as text. Comparing the whole list checks the order and
  // that each Show made exactly one call.
  EXPECT_EQ(shapes, (std::vector<std::string>{"2", "-1"}));
}

TEST(PlatformStubsTest, TheLogoMovieIsSkippedAndThePlayerRegistersWhileItLives) {
  // Needs every earlier CMovieMan in this process to be gone, which is why the tests keep theirs
  // as locals.
  EXPECT_EQ(CMovieMan::ms_singleton, nullptr);
  {
    CMovieMan movies;
    EXPECT_EQ(CMovieMan::ms_singleton, &movies);
    ::testing::internal::CaptureStderr();
    movies.PlayLogo("logo.mpg");
    movies.PlayLogo(nullptr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("MOBILE_MOVIE_SKIPPED logo=logo.mpg\n"));
    // A null name is logged as an empty one. The line break right after "=" keeps this from
    // matching the "logo.mpg" line.
    EXPECT_THAT(log, HasSubstr("MOBILE_MOVIE_SKIPPED logo=\n"));
  }
  EXPECT_EQ(CMovieMan::ms_singleton, nullptr);
}

}  // namespace
