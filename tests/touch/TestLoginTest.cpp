// The development auto-login on phase windows of the test's own (the network stream is not
// there yet), with the test's clock: what the file must hold and how it must be kept, the calls
// on the login and character windows and their timing, and what the log shows.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "NerimTestLogin.h"
#include "TempDir.h"
#include "TouchWorld.h"

namespace nerim::test::touch {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Steps the auto-login by hand against recording Python windows and checks its state, the calls
// the windows received and its stderr output. The windows sit in this array, with the login window
// at index 1 and the character window at 2, and the auto-login fetches them through PhaseWindow. A
// run reads the file once, waits armed for a login window, connects, and with a slot goes on to
// the character window. State outlives a run, so NerimTestLogin_Reset has to come before another
// file is tried.
PyObject* g_windows[7] = {};

// An index out of range and an unfilled entry both give null, which stands for a phase window that
// is not there.
PyObject* PhaseWindow(int index) {
  return index >= 0 && index < 7 ? g_windows[index] : nullptr;
}

class TestLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NerimTestLogin_Reset();
    NerimTestLogin_SetPhaseWindowSource(PhaseWindow);
    // The clock is read through this pointer, so adding to now_ moves time for the auto-login.
    SetMonotonic(&now_);
    // Both login windows record under the name 'login', so the expected lines look alike whichever
    // one is used.
    ASSERT_TRUE(RunScript("login, character = LoginWindow('login'), CharacterWindow('character')\n"
                    "failing_login, plain = FailingLoginWindow('login'), Recorder('plain')\n"));
    // TakeLog also empties the record, so each test starts with no calls from this setup.
    TakeLog();
  }
  // The source and the clock point into the test, so both are detached before the fixture goes
  // away. The window entries are only nulled, not released.
  void TearDown() override {
    for (PyObject*& window : g_windows) window = nullptr;
    NerimTestLogin_SetPhaseWindowSource(nullptr);
    NerimTestLogin_Reset();
    SetMonotonic(nullptr);
  }

  void WriteLogin(const std::string& text, mode_t mode = 0600) {
    // The mode is set after writing, since the permissions of a newly created file depend on the
    // process umask.
    dir_.write("nerim-test-login.cfg", text);
    ASSERT_EQ(chmod(dir_.file("nerim-test-login.cfg").c_str(), mode), 0);
  }
  // One step with the log it wrote (the auto-login's lines and the interpreter's).
  std::string Step() {
    // Flushed before the capture so that older buffered output is not taken for this step's, and
    // again after the step so that nothing of it is missed.
    std::fflush(stderr);
    ::testing::internal::CaptureStderr();
    NerimMobileTestLogin_Process();
    std::fflush(stderr);
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Kept over all steps, so that a test can search its whole run for the password at the end.
    log_ += log;
    return log;
  }

  TempDir dir_;
  // Declared after dir_, whose path it needs, and therefore destroyed before it. The auto-login
  // finds its file by a relative name in this directory.
  ScopedCwd cwd_{dir_.path()};
  // Milliseconds; only the differences between steps matter to the tests.
  unsigned now_ = 5000000;
  std::string log_;
};

TEST_F(TestLoginTest, WhatTheFileHoldsDecidesHowFarTheLoginGoes) {
  struct Case {
    const char* name;
    const char* text;
    mode_t mode;
    int state;       // after one step with the login window registered
    Lines calls;     // on the windows
    const char* log;  // a line the step logged ("" for none)
  };
  // A missing or empty third line gives slot -1, which ends the login after connecting. Otherwise
  // leading blanks are skipped and digits read up to the first other character: "  7th" is 7, and
  // "first" has none and is 0. The modes 0640, 0644 and 0602 each grant something to someone
  // besides the owner, and one such bit is enough for a refusal.
  const Case kCases[] = {
      {"account and password: connect, then done", "tester\nsecret", 0600, NERIM_TEST_LOGIN_DONE,
       {"login.Connect(tester,secret)"}, "MOBILE_TEST_LOGIN connect_called=1"},
      {"a slot: connect, then wait for the character window", "tester\nsecret\n0\n", 0600,
       NERIM_TEST_LOGIN_CONNECTED, {"login.Connect(tester,secret)"}, "MOBILE_TEST_LOGIN armed slot=0"},
      {"slot minus one is no slot", "tester\nsecret\n-1\n", 0600, NERIM_TEST_LOGIN_DONE,
       {"login.Connect(tester,secret)"}, "MOBILE_TEST_LOGIN armed slot=-1"},
      {"an empty third line is no slot", "tester\nsecret\n\n", 0600, NERIM_TEST_LOGIN_DONE,
       {"login.Connect(tester,secret)"}, "armed slot=-1"},
      {"a slot line read as a decimal number", "tester\nsecret\n  7th\n", 0600, NERIM_TEST_LOGIN_CONNECTED,
       {"login.Connect(tester,secret)"}, "armed slot=7"},
      {"a slot line without digits is slot 0", "tester\nsecret\nfirst\n", 0600, NERIM_TEST_LOGIN_CONNECTED,
       {"login.Connect(tester,secret)"}, "armed slot=0"},
      {"carriage returns stay part of their lines", "tester\r\nsecret\r\n", 0600, NERIM_TEST_LOGIN_DONE,
       {"login.Connect(tester\r,secret\r)"}, "connect_called=1"},
      {"an empty password is still a password", "tester\n\n", 0600, NERIM_TEST_LOGIN_DONE,
       {"login.Connect(tester,)"}, "connect_called=1"},
      {"an empty account switches it off", "\nsecret\n1\n", 0600, NERIM_TEST_LOGIN_OFF, {}, ""},
      {"one line only switches it off", "tester\n", 0600, NERIM_TEST_LOGIN_OFF, {}, ""},
      {"readable by the group: refused", "tester\nsecret\n", 0640, NERIM_TEST_LOGIN_OFF, {},
       "must be readable by its owner alone"},
      {"readable by anyone: refused", "tester\nsecret\n", 0644, NERIM_TEST_LOGIN_OFF, {},
       "must be readable by its owner alone"},
      {"writable by others: refused", "tester\nsecret\n", 0602, NERIM_TEST_LOGIN_OFF, {},
       "must be readable by its owner alone"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    NerimTestLogin_Reset();
    log_.clear();
    WriteLogin(c.text, c.mode);
    // Registered before the step, so that one step both reads the file and connects.
    g_windows[1] = Main("login");
    const std::string log = Step();
    EXPECT_EQ(NerimTestLogin_GetState(), c.state);
    EXPECT_EQ(TakeLog(), c.calls);
    if (*c.log) {
      EXPECT_THAT(log, HasSubstr(c.log));
    } else {
      // Without an expected line the step must be entirely silent, not just free of one message.
      EXPECT_EQ(log, "");
    }
    EXPECT_THAT(log, Not(HasSubstr("secret"))) << "the password is never logged";
    // Final states stay.
    if (c.state != NERIM_TEST_LOGIN_CONNECTED) {
      // The connected state is left out because it is not final: it still waits for a character
      // window.
      Step();
      EXPECT_EQ(TakeLog(), Lines{});
    }
  }
}

TEST_F(TestLoginTest, NoFileALinkOrADirectorySwitchItOffSilently) {
  // A usable login window is present throughout, so only the file can be what stops the login.
  g_windows[1] = Main("login");
  EXPECT_EQ(Step(), "");
  EXPECT_EQ(NerimTestLogin_GetState(), NERIM_TEST_LOGIN_OFF);

  NerimTestLogin_Reset();
  dir_.write("real.cfg", "tester\nsecret\n");
  // The target would be accepted by itself, with valid lines and mode 0600, which leaves the link
  // as the only ground for refusal.
  ASSERT_EQ(chmod(dir_.file("real.cfg").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir_.file("real.cfg"), dir_.file("nerim-test-login.cfg"));
  Step();
  EXPECT_EQ(NerimTestLogin_GetState(), NERIM_TEST_LOGIN_OFF) << "a link is not followed";

  NerimTestLogin_Reset();
  // Removes the link, not its target, to free the name for the directory.
  std::filesystem::remove(dir_.file("nerim-test-login.cfg"));
  std::filesystem::create_directory(dir_.file("nerim-test-login.cfg"));
  Step();
  EXPECT_EQ(NerimTestLogin_GetState(), NERIM_TEST_LOGIN_OFF);
  // Nothing has emptied the record since the start, so this covers all three cases at once.
  EXPECT_EQ(TakeLog(), Lines{});
}

TEST_F(TestLoginTest, TheLoginWaitsForAWindowThatCanConnect) {
  WriteLogin("tester\nsecret\n1\n");
  // With no window registered the file is still read and the login armed; connecting is left to a
  // later step.
  EXPECT_THAT(Step(), HasSubstr("MOBILE_TEST_LOGIN armed slot=1"));
  EXPECT_EQ(NerimTestLogin_GetState(), NERIM_TEST_LOGIN_ARMED);
  g_windows[1] = Main("plain");  // no "idEditLine"
  Step();
  EXPECT_EQ(NerimTestLogin_GetState(), NERIM_TEST_LOGIN_ARMED);
  g_windows[1] = Main("login");
  // Rewritten between arming and connecting: the old account and password must be the ones used.
  dir_.write("nerim-test-login.cfg", "changed\nother\n");
  Step();
  EXPECT_EQ(TakeLog(), Lines{"login.Connect(tester,secret)"}) << "the file was read once";
  EXPECT_EQ(NerimTestLogin_GetState(), NERIM_TEST_LOGIN_CONNECTED);
}

TEST_F(TestLoginTest, AConnectThatRaisesEndsTheLogin) {
  WriteLogin("tester\nsecret\n1\n");
  g_windows[1] = Main("failing_login");
  const std::string log = Step();
  // This window records 6, matching the length of "secret", in place of the password.
  EXPECT_EQ(TakeLog(), Lines{"login.Connect(tester,6)"});
  EXPECT_THAT(log, HasSubstr("RuntimeError: no server"));
  EXPECT_THAT(log, HasSubstr("MOBILE_TEST_LOGIN connect_called=0"));
  EXPECT_THAT(log, Not(HasSubstr("secret")));
  // The slot in the file changes nothing here: after a failed connect there is no retry and no
  // character is chosen.
  EXPECT_EQ(NerimTestLogin_GetState(), NERIM_TEST_LOGIN_DONE);
}

TEST_F(TestLoginTest, TheCharacterIsTriedThreeSecondsAfterConnectingThenEveryTwo) {
  WriteLogin("tester\nsecret\n2\n");
  g_windows[1] = Main("login");
  Step();
  TakeLog();
  // Makes the first start fail and the second succeed, so that both the retry and its end can be
  // seen.
  ASSERT_TRUE(RunScript("character.start_fails = 1\n"));
  g_windows[2] = Main("character");

  // One millisecond short of three seconds; the next one makes it 3000 and sets off the first try.
  now_ += 2999;
  Step();
  EXPECT_EQ(TakeLog(), Lines{});
  now_ += 1;
  std::string log = Step();
  EXPECT_EQ(TakeLog(), (Lines{"character.SelectButton(2)", "character.StartGameButton()"}));
  EXPECT_THAT(log, HasSubstr("MOBILE_TEST_LOGIN select slot=2 started=0"));
  EXPECT_EQ(NerimTestLogin_GetState(), NERIM_TEST_LOGIN_CONNECTED);

  // The two seconds count from the failed try, not from connecting: with the connect at 5000000,
  // the tries come at 5003000 and 5005000.
  now_ += 1999;
  Step();
  EXPECT_EQ(TakeLog(), Lines{});
  now_ += 1;
  log = Step();
  EXPECT_EQ(TakeLog(), (Lines{"character.SelectButton(2)", "character.StartGameButton()"}));
  EXPECT_THAT(log, HasSubstr("MOBILE_TEST_LOGIN select slot=2 started=1"));
  EXPECT_EQ(NerimTestLogin_GetState(), NERIM_TEST_LOGIN_DONE);

  now_ += 10000;
  Step();
  EXPECT_EQ(TakeLog(), Lines{});
  EXPECT_THAT(log_, Not(HasSubstr("secret")));
}

TEST_F(TestLoginTest, ACharacterWindowWithoutItsListIsNotTried) {
  WriteLogin("tester\nsecret\n0\n");
  g_windows[1] = Main("login");
  Step();
  TakeLog();
  g_windows[2] = Main("plain");
  now_ += 10000;
  Step();
  EXPECT_EQ(TakeLog(), Lines{});
  g_windows[2] = Main("character");
  // The clock has not moved since the plain window was passed over. A step that finds no usable
  // window does not start the two-second wait, so the try comes at once.
  Step();
  EXPECT_EQ(TakeLog(), (Lines{"character.SelectButton(0)", "character.StartGameButton()"}));
}

TEST(TestLoginFileTest, ParsingKeepsNoCopyAndWipingEmpties) {
  SNerimTestLogin login;
  // Lines after the third are ignored.
  const std::string text = "tester\nsecret\n3\nextra\n";
  ASSERT_TRUE(NerimTestLogin_Parse(text.data(), text.size(), &login));
  EXPECT_EQ(login.account, "tester");
  EXPECT_EQ(login.password, "secret");
  EXPECT_EQ(login.slot, 3);
  NerimTestLogin_Wipe(&login.password);
  EXPECT_EQ(login.password, "");
  std::string huge = "a\nb\n99999999999999999999\n";
  ASSERT_TRUE(NerimTestLogin_Parse(huge.data(), huge.size(), &login));
  // Twenty digits do not fit an int, and the slot stops at the largest one instead of wrapping to
  // a negative number, which would read as no slot.
  EXPECT_EQ(login.slot, 2147483647);
}

}  // namespace
}  // namespace nerim::test::touch
