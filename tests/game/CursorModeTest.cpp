// The cursor mode: the settings' software-cursor option applied while the game runs, and every
// switch back to the hardware cursor leaving the system cursor as the scripts last asked for it
// (the current cursor set, the display count matching the cursor's visibility).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "IOSBridge.h"

namespace nerim::test::app {
namespace {

using A = CPythonApplication;

// The system cursor as Windows keeps it, read without changing it.
int DisplayCount() {
  const int count = ShowCursor(TRUE) - 1;
  ShowCursor(FALSE);
  return count;
}
HCURSOR CursorModeSystemCursor() {
  HCURSOR current = SetCursor(nullptr);
  SetCursor(current);
  return current;
}
std::string LastPointer() {
  const auto calls = UpcallFakes::Calls("IOSBridge_SetCursor");
  return calls.empty() ? "none" : calls.back().args;
}

class CursorModeTest : public ApplicationTest {
 protected:
  void ExpectHardwareCursorShown() {
    EXPECT_EQ(app_->GetCursorMode(), A::CURSOR_MODE_HARDWARE);
    EXPECT_GE(DisplayCount(), 0) << "the display count shows the cursor";
    EXPECT_NE(CursorModeSystemCursor(), nullptr) << "a system cursor is set";
    EXPECT_NE(LastPointer(), std::to_string(IOS_CURSOR_HIDDEN));
  }
};

TEST_F(CursorModeTest, EverySwitchBackToHardwareShowsTheCursorAsTheScriptsLeftIt) {
  struct Case {
    const char* name;
    std::function<void(A&)> steps;
    bool visible;
  };
  const Case kCases[] = {
      {"one software switch", [](A& a) { a.SetCursorMode(A::CURSOR_MODE_SOFTWARE); }, true},
      {"three software switches in a row",
       [](A& a) {
         for (int i = 0; i < 3; ++i) a.SetCursorMode(A::CURSOR_MODE_SOFTWARE);
       },
       true},
      {"hidden and shown again while software",
       [](A& a) {
         a.SetCursorMode(A::CURSOR_MODE_SOFTWARE);
         a.SetCursorVisible(0);
         a.SetCursorVisible(1);
       },
       true},
      {"a number only the scripts draw",
       [](A& a) {
         a.SetCursorMode(A::CURSOR_MODE_SOFTWARE);
         EXPECT_TRUE(a.SetCursorNum(99));
       },
       true},
      {"hidden while software stays hidden",
       [](A& a) {
         a.SetCursorMode(A::CURSOR_MODE_SOFTWARE);
         a.SetCursorVisible(0);
       },
       false},
      {"hidden before the switch stays hidden",
       [](A& a) {
         a.SetCursorVisible(0);
         a.SetCursorMode(A::CURSOR_MODE_SOFTWARE);
       },
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    app_->SetCursorMode(A::CURSOR_MODE_HARDWARE);
    app_->SetCursorVisible(1);
    app_->SetCursorNum(A::CURSOR_SHAPE_NORMAL);
    c.steps(*app_);
    EXPECT_LT(DisplayCount(), 0) << "software drawing hides the system cursor";
    EXPECT_EQ(CursorModeSystemCursor(), nullptr);

    app_->SetCursorMode(A::CURSOR_MODE_HARDWARE);
    if (c.visible) {
      ExpectHardwareCursorShown();
    } else {
      EXPECT_LT(DisplayCount(), 0);
      EXPECT_EQ(LastPointer(), std::to_string(IOS_CURSOR_HIDDEN));
      app_->SetCursorVisible(1);
      ExpectHardwareCursorShown();
    }
  }
}

TEST_F(CursorModeTest, ApplyingTheSettingsSwitchesTheCursorModeOnlyWhenTheOptionChanged) {
  CPythonSystem& settings = CPythonSystem::Instance();
  ASSERT_FALSE(settings.IsSoftwareCursor());
  ASSERT_EQ(app_->GetCursorMode(), A::CURSOR_MODE_HARDWARE);

  settings.GetConfig().is_software_cursor = true;
  settings.ApplyConfig();
  EXPECT_EQ(app_->GetCursorMode(), A::CURSOR_MODE_SOFTWARE);
  EXPECT_EQ(LastPointer(), std::to_string(IOS_CURSOR_HIDDEN));

  // An apply that leaves the option as it was leaves a mode the scripts chose.
  app_->SetCursorMode(A::CURSOR_MODE_HARDWARE);
  settings.ApplyConfig();
  EXPECT_EQ(app_->GetCursorMode(), A::CURSOR_MODE_HARDWARE);

  app_->SetCursorMode(A::CURSOR_MODE_SOFTWARE);
  settings.GetConfig().is_software_cursor = false;
  settings.ApplyConfig();
  ExpectHardwareCursorShown();
}

TEST_F(CursorModeTest, WithoutAnApplicationTheCursorOptionWaitsForTheNextApply) {
  // The application is out of reach for one apply, as before it exists.
  CPythonSystem& settings = CPythonSystem::Instance();
  settings.GetConfig().is_software_cursor = true;
  CPythonApplication* const app = CPythonApplication::ms_pInstance;
  CPythonApplication::ms_pInstance = nullptr;
  settings.ApplyConfig();
  CPythonApplication::ms_pInstance = app;
  EXPECT_EQ(app_->GetCursorMode(), A::CURSOR_MODE_HARDWARE);
  settings.ApplyConfig();
  EXPECT_EQ(app_->GetCursorMode(), A::CURSOR_MODE_SOFTWARE) << "still pending, applied now";
}

}  // namespace
}  // namespace nerim::test::app
