// What the app module's calls leave in the application: the reload switch the locale loaders read,
// and the camera setting built from app.SetCameraSetting's six numbers. Each test runs its script
// steps in a child with its own interpreter, on the application of the fixture, and hands back
// what the native side saw after each step.
#include <Python.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ApplicationFixture.h"
#include "Camera.h"
#include "CameraManager.h"
#include "ChildProcess.h"
#include "PythonApplicationModule.h"
#include "PythonLauncher.h"

namespace nerim::test::app {
namespace {

struct Step {
  std::string script;
  std::function<std::string()> observe;  // what the native side sees after the script ran
};

class AppModuleStateTest : public ApplicationTest {
 protected:
  // The observations of the steps, one a line, or why the child did not finish.
  std::vector<std::string> Run(const std::vector<Step>& steps) {
    const ChildResult r = RunInChild([&] {
      Py_NoSiteFlag = 1;
      Py_IgnoreEnvironmentFlag = 1;
      CPythonLauncher host;
      if (!host.Create("app-module-state")) return 10;
      initapp();
      std::string seen;
      for (const Step& step : steps) {
        const std::string code = "import app\n" + step.script + "\n";
        if (!host.RunMemoryTextFile("step.py", code.size(), code.data())) return 11;
        seen += step.observe() + "\n";
      }
      dir_.write("seen.txt", seen);
      return 0;
    });
    if (!r.exited || r.exitCode != 0) return {"the child stopped (" + std::to_string(r.exitCode) + ")"};
    std::vector<std::string> lines;
    std::string text = dir_.read("seen.txt");
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  }
};

TEST_F(AppModuleStateTest, TheScriptsReloadSwitchIsWhatTheLocaleLoadersRead) {
  const auto reloadAndFormat = [this](const char* message) {
    return [this, message] {
      dir_.write("locale_string.txt", std::string("k\t") + message + "\n");
      CPythonLocale& locale = CPythonLocale::Instance();
      std::string text = "[LS;k]";
      ::testing::internal::CaptureStderr();
      locale.LoadLocaleString("locale_string.txt");
      locale.FormatString(text);
      ::testing::internal::GetCapturedStderr();
      return std::to_string(locale.IsReloadLocale()) + " " + text;
    };
  };
  EXPECT_EQ(Run({{"", reloadAndFormat("first")},
                 {"", reloadAndFormat("second")},
                 {"app.SetReloadLocale(True)", reloadAndFormat("third")},
                 {"assert app.GetReloadLocale() == 1", reloadAndFormat("fourth")},
                 {"app.SetReloadLocale(False)", reloadAndFormat("fifth")}}),
            (std::vector<std::string>{"0 first", "0 first", "1 third", "1 fourth", "0 fourth"}));
}

TEST_F(AppModuleStateTest, SetCameraSettingTakesTheCentreThenDistanceRotationAndPitch) {
  const auto camera = [] {
    const CCameraManager& cameras = CCameraManager::Instance();
    const CCamera& c = *cameras.GetCurrentCamera();
    char text[160];
    std::snprintf(text, sizeof text, "camera %d target %.0f %.0f %.0f distance %.0f pitch %.0f",
                  cameras.GetCurrentCameraNum(), c.GetTarget().x, c.GetTarget().y, c.GetTarget().z,
                  c.GetDistance(), c.GetPitch());
    return std::string(text);
  };
  const auto rotation = [] {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", CCameraManager::Instance().GetCurrentCamera()->GetRoll());
    return std::string(text);
  };
  const auto restored = [] { return std::to_string(CCameraManager::Instance().GetCurrentCameraNum()); };
  // The rotation of a placed camera, as a reference for the one the module's call gives.
  IAbstractApplication::SCameraSetting reference;
  reference.distance = 1500.0f;
  reference.pitch = 20.0f;
  reference.rot = 30.0f;
  app_->SetEventCamera(reference);
  const std::string referenceRotation = rotation();
  app_->SetDefaultCamera();

  EXPECT_EQ(Run({{"app.SetCameraSetting(100, 200, 300, 1500, 30, 20)", camera},
                 {"", rotation},
                 {"app.SetDefaultCamera()", restored}}),
            (std::vector<std::string>{"camera 101 target 100 200 300 distance 1500 pitch 20",
                                      referenceRotation, "1"}));
}

}  // namespace
}  // namespace nerim::test::app
