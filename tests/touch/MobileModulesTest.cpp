// The mobile additions to the app and systemSetting modules, called from scripts: registration
// beside the desktop methods, the touch settings with their clamping and the file each setter
// rewrites, the touches and the gamepad as scripts read them, the platform calls, and bad calls.
#include <gmock/gmock.h>

#include <filesystem>

#include "TouchScene.h"
#include "fakes/UpcallFakes.h"

namespace nerim::test::touch {
namespace {

using ::testing::HasSubstr;

// Drives the mobile calls of app and systemSetting the way game scripts do: RunScript runs
// statements, and Eval returns the text of a result for comparison. Input enters through
// NerimIOS_PostTouch and reaches scripts only after ZibarPlatform_PumpEvents or a frame. Settings
// go from a script setter into the shared touch configuration and on into touch.cfg in the test's
// own directory. Outgoing platform calls end in UpcallFakes, whose record is shared, so the tests
// that count calls clear it first.
class MobileModulesTest : public TouchScene {
 protected:
  void SetUp() override {
    // The base scene has to exist first. The imports stay in the interpreter's main namespace,
    // where the later Eval expressions find the modules.
    TouchScene::SetUp();
    ASSERT_TRUE(RunScript("import app, systemSetting, sys\n"));
  }
  std::string Touch() const { return dir_.read("touch.cfg"); }
};

TEST_F(MobileModulesTest, TheAdditionsJoinTheDesktopMethodsOfTheirModules) {
  EXPECT_EQ(Eval("(app.IS_MOBILE, app.TOUCH_API_VERSION, app.IsMobile())"), "(1, 2, 1)");
  EXPECT_EQ(Eval("all(hasattr(app, n) for n in ('Create', 'Loop', 'GetTime'))"), "True");
  EXPECT_EQ(Eval("all(hasattr(systemSetting, n) for n in ('GetWidth', 'SaveWindowStatus'))"), "True");
  // Counts the listed names that exist, so 12 means none is missing; a lost registration would
  // show as a smaller number.
  EXPECT_EQ(Eval("len([n for n in ('IsMobile', 'GetTouchCount', 'NerimScene3D', 'GetTouchPoint', "
                 "'GetTouchPointEx', 'SetIkiDokunusKapisi', 'Vibrate', 'OpenURL', 'ShowKeyboard', "
                 "'ShowNotification', 'CancelNotification', 'GetGamepad') if hasattr(app, n)])"),
            "12");
  EXPECT_EQ(Eval("len([n for n in dir(systemSetting) if n in ('IsMobileHud', 'SetMobileHud', "
                 "'GetJoystickDeadZone', 'SetJoystickDeadZone', 'GetJoystickSize', 'SetJoystickSize', "
                 "'GetAttackButtonSize', 'SetAttackButtonSize', 'GetTouchSizeLimits', 'GetCameraReturnPitch', "
                 "'SetCameraReturnPitch', 'IsCameraReturn', 'SetCameraReturn', 'GetCameraDragSens', "
                 "'SetCameraDragSens', 'GetPinchZoomSens', 'SetPinchZoomSens')])"),
            "17");
}

TEST_F(MobileModulesTest, SettersClampStoreAndRewriteTheFile) {
  // The value is the expected text after rounding; flags are written without a decimal point.
  struct Case {
    const char* call;
    const char* getter;
    const char* value;
  };
  // Sizes have two ranges: zero or less is stored as 0, anything above is held between 80 and 560,
  // so 40 becomes 80 but -5 becomes 0. NaN ends at the lower bound, 0.1. Order matters, because
  // settings carry over from row to row and the last row of each one decides the file text checked
  // after the loop.
  const Case kCases[] = {
      {"SetJoystickSize(40)", "GetJoystickSize()", "80.0"},
      {"SetJoystickSize(-5)", "GetJoystickSize()", "0.0"},
      {"SetJoystickSize(1000)", "GetJoystickSize()", "560.0"},
      {"SetJoystickSize(123.5)", "GetJoystickSize()", "123.5"},
      {"SetAttackButtonSize(79.9)", "GetAttackButtonSize()", "80.0"},
      {"SetAttackButtonSize(0)", "GetAttackButtonSize()", "0.0"},
      {"SetJoystickDeadZone(-1)", "GetJoystickDeadZone()", "0.0"},
      {"SetJoystickDeadZone(2)", "GetJoystickDeadZone()", "0.9"},
      {"SetJoystickDeadZone(0.25)", "GetJoystickDeadZone()", "0.25"},
      {"SetCameraDragSens(0)", "GetCameraDragSens()", "0.1"},
      {"SetCameraDragSens(7)", "GetCameraDragSens()", "5.0"},
      {"SetCameraDragSens(float('nan'))", "GetCameraDragSens()", "0.1"},
      {"SetPinchZoomSens(2)", "GetPinchZoomSens()", "2.0"},
      {"SetPinchZoomSens(0.01)", "GetPinchZoomSens()", "0.1"},
      {"SetCameraReturnPitch(100)", "GetCameraReturnPitch()", "80.0"},
      {"SetCameraReturnPitch(-30)", "GetCameraReturnPitch()", "-10.0"},
      {"SetMobileHud(5)", "IsMobileHud()", "1"},
      {"SetMobileHud(0)", "IsMobileHud()", "0"},
      {"SetCameraReturn(-2)", "IsCameraReturn()", "1"},
      {"SetCameraReturn(0)", "IsCameraReturn()", "0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.call);
    // With the old file gone, a file found after the call can only have been written by that call.
    std::filesystem::remove(dir_.file("touch.cfg"));
    EXPECT_EQ(Eval(std::string("systemSetting.") + c.call), "None");
    // Rounding to four places hides single-precision noise, such as 0.9 stored as 0.89999998. It
    // also turns the integer flags into floats, so an expected "1" is compared as "1.0".
    EXPECT_EQ(Eval(std::string("round(systemSetting.") + c.getter + ", 4)"),
              std::string(c.value).find('.') == std::string::npos ? std::string(c.value) + ".0" : c.value);
    EXPECT_EQ(Touch(), ZibarTouch_FormatConfig(ZibarTouch_Config())) << "each setter rewrites the file";
  }
  // Pins the literal format, which the comparison in the loop cannot do because it uses the
  // formatter itself. The number of decimals differs by key: three for the dead zone and
  // sensitivities, one for sizes, two for the pitch.
  EXPECT_EQ(Touch(),
            "MOBILE_HUD 0\nDEAD_ZONE 0.250\nJOYSTICK_SIZE 123.5\nATTACK_SIZE 0.0\nRETURN_PITCH -10.00\n"
            "CAMERA_RETURN 0\nDRAG_SENS 0.100\nPINCH_SENS 0.100\n");
  EXPECT_EQ(Eval("systemSetting.GetTouchSizeLimits()"), "(80.0, 560.0)");
}

TEST_F(MobileModulesTest, SettingTheReturnPitchStartsACameraReturn) {
  // The height of 500 over a distance of 866 gives the 30 degrees, which leaves 10 to go to the
  // new return pitch of 20.
  Camera().SetViewParams(D3DXVECTOR3(0.0f, -866.0f, 500.0f), D3DXVECTOR3(0.0f, 0.0f, 0.0f),
                         D3DXVECTOR3(0.0f, 0.0f, 1.0f));  // 30 degrees
  EXPECT_EQ(Eval("systemSetting.SetCameraReturnPitch(20)"), "None");
  Frames(1);
  // One update covers 12% of the remaining 10 degrees, hence 1.20 downwards. The leading 1 is the
  // frame number.
  EXPECT_THAT(camera_, ::testing::ElementsAre("1 Rotate(-1.20)"));
}

TEST_F(MobileModulesTest, BadCallsAnswerNoneRaiseNothingAndChangeNothing) {
  UpcallFakes::Clear();
  // Vibrate, ShowKeyboard and SetIkiDokunusKapisi may be called without an argument, so for them
  // only a wrong type counts as a bad call.
  const char* const kCalls[] = {
      "systemSetting.SetJoystickSize()",
      "systemSetting.SetMobileHud()",
      "systemSetting.SetCameraReturnPitch()",
      "systemSetting.SetPinchZoomSens()",
      "systemSetting.SetCameraReturn()",
      "app.GetTouchPoint()",
      "app.GetTouchPointEx()",
      "app.NerimScene3D()",
      "app.OpenURL()",
      "app.OpenURL(5)",
      // Numbers of the wrong type, required or optional, are refused like missing ones.
      "systemSetting.SetJoystickSize('big')",
      "systemSetting.SetMobileHud(None)",
      "systemSetting.SetCameraReturnPitch('20')",
      "systemSetting.SetJoystickDeadZone([0.5])",
      "app.GetTouchPoint('0')",
      "app.NerimScene3D('on')",
      "app.Vibrate('long')",
      "app.ShowKeyboard(None)",
      "app.SetIkiDokunusKapisi('on')",
  };
  for (const char* call : kCalls) {
    SCOPED_TRACE(call);
    // Run as a statement first, so that a raised exception fails here, apart from the check of the
    // answer.
    ASSERT_TRUE(RunScript(std::string("answer = ") + call + "\n"));
    EXPECT_EQ(Eval("answer"), "None");
    // An error left pending would surface later in some unrelated Python call, so returning None
    // is not enough.
    EXPECT_EQ(PyErr_Occurred(), nullptr);
  }
  // A refused setter must stop before the write as well: no file appears, and the configuration
  // still equals a default-constructed one.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("touch.cfg")));
  EXPECT_EQ(ZibarTouch_FormatConfig(ZibarTouch_Config()), ZibarTouch_FormatConfig(SZibarTouchConfig{}));
  EXPECT_TRUE(UpcallFakes::Calls("IOSBridge_OpenURL").empty());
  EXPECT_TRUE(UpcallFakes::Calls("IOSBridge_Vibrate").empty());
  EXPECT_TRUE(UpcallFakes::Calls("IOSBridge_ShowKeyboard").empty());
}

TEST_F(MobileModulesTest, ScriptsReadTheTouchesThatAreDown) {
  EXPECT_EQ(Eval("(app.GetTouchCount(), app.GetTouchPoint(0), app.GetTouchPointEx(0))"), "(0, None, None)");
  // The arguments are phase, touch id, x and y; phase 0 starts a touch, 1 moves it and 2 ends it.
  NerimIOS_PostTouch(0, 7, 160, 180);  // game area
  NerimIOS_PostTouch(0, 8, 20, 20);    // plain window
  NerimIOS_PostTouch(0, 9, 20, 110);   // touch-native window
  NerimIOS_PostTouch(1, 8, 30, 25);
  ZibarPlatform_PumpEvents(0);
  EXPECT_EQ(Eval("app.GetTouchCount()"), "3");
  EXPECT_EQ(Eval("app.GetTouchPoint(1)"), "(8, 30, 25)");
  // The index follows the order in which the touches started, not their ids. The fourth value is
  // where the touch began: 0 game area, 1 plain window, 2 touch-native window. Index 3 is past the
  // end and gives None.
  EXPECT_EQ(Eval("[app.GetTouchPointEx(i) for i in range(4)]"),
            "[(7, 160, 180, 0), (8, 30, 25, 1), (9, 20, 110, 2), None]");

  // Interface coordinates are scaled from the input resolution; the target stays the start's.
  UI::CWindowManager::Instance().SetResolution(160, 120);
  // Halving the resolution from 320x240 doubles the reading of touch 8 from (30, 25) to (60, 50),
  // with no pump in between.
  EXPECT_EQ(Eval("app.GetTouchPointEx(1)"), "(8, 60, 50, 1)");
  // The window manager is a singleton, so the resolution is put back for whatever runs next.
  UI::CWindowManager::Instance().SetResolution(320, 240);

  NerimIOS_PostTouch(2, 7, 160, 180);
  ZibarPlatform_PumpEvents(0);
  // Once touch 7 has ended, the later touches move down one index and touch 8 is found at 0.
  EXPECT_EQ(Eval("(app.GetTouchCount(), app.GetTouchPoint(0)[0])"), "(2, 8)") << "an ended touch is not down";
}

TEST_F(MobileModulesTest, TheDoubleTapGateIsSwitchedFromScripts) {
  ASSERT_TRUE(RunScript("app.SetIkiDokunusKapisi(1)\n"));
  NerimIOS_PostTouch(0, 1, 160, 180);
  Frames(2);
  NerimIOS_PostTouch(2, 1, 160, 180);
  Frames(4);
  // With the gate on, a single tap is held back from the game, even four frames after the lift.
  EXPECT_EQ(events_, Lines{}) << "a first tap only";
  ASSERT_TRUE(RunScript("app.SetIkiDokunusKapisi()\n"));  // off by default
  NerimIOS_PostTouch(0, 1, 160, 180);
  Frames(2);
  NerimIOS_PostTouch(2, 1, 160, 180);
  Frames(4);
  // The same tap now gets through. Eight frames have passed before the second lift, so both events
  // fall in the third frame after it, number 11.
  EXPECT_EQ(events_, (Lines{"11 game.OnMouseLeftButtonDown()", "11 game.OnMouseLeftButtonUp()"}));
}

TEST_F(MobileModulesTest, PlatformCallsAndTheGamepad) {
  UpcallFakes::Clear();
  ASSERT_TRUE(RunScript("app.Vibrate()\napp.Vibrate(0)\napp.Vibrate(-3)\napp.Vibrate(120)\n"
                        "app.OpenURL('https://example.org/shop')\n"
                        "app.ShowKeyboard()\napp.ShowKeyboard(0)\n"
                        "a = app.ShowNotification('title', 'text', 60)\nb = app.CancelNotification(3)\n"));
  // Two of the four calls arrive, which fits lengths of zero or less being dropped while the
  // default and 120 pass.
  EXPECT_EQ(UpcallFakes::Calls("IOSBridge_Vibrate").size(), 2u);
  ASSERT_EQ(UpcallFakes::Calls("IOSBridge_OpenURL").size(), 1u);
  EXPECT_EQ(UpcallFakes::Calls("IOSBridge_OpenURL")[0].args, "https://example.org/shop");
  const auto keyboard = UpcallFakes::Calls("IOSBridge_ShowKeyboard");
  ASSERT_EQ(keyboard.size(), 2u);
  // Joined in call order: 1 for the default, which shows the keyboard, then 0, which hides it.
  EXPECT_EQ(keyboard[0].args + keyboard[1].args, "10");
  EXPECT_EQ(Eval("(a, b)"), "(None, None)");

  EXPECT_EQ(Eval("app.GetGamepad()"), "(0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0)");
  ZibarInput_SetPadButtons(ZIBAR_PAD_A | ZIBAR_PAD_DPAD_LEFT);
  ZibarInput_SetPadAxis(0, -0.5f);
  ZibarInput_SetPadAxis(5, 1.0f);
  // The tuple holds a presence flag, the button mask and axes 0 to 5. The two buttons are separate
  // bits, 16384 + 1 = 16385. Both axis values are exact in binary, so their text needs no
  // rounding.
  EXPECT_EQ(Eval("app.GetGamepad()"), "(1, 16385, -0.5, 0.0, 0.0, 0.0, 0.0, 1.0)");
}

}  // namespace
}  // namespace nerim::test::touch
