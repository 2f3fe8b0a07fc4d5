// A window manager of its own for each test and the scene helpers of scripts/windows.py: windows
// registered from scripts through the test binding wndprobe, whose handlers log every event they
// are asked in order. The interface is 800 x 450; the input resolution is set per test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptWorld.h"
#include "TempDir.h"
#include "UiScripts.h"
#include "WindowManager.h"

namespace nerim::test {

class WindowScene : public ::testing::Test {
 protected:
  static constexpr int kScreenWidth = 800;
  static constexpr int kScreenHeight = 450;

  void SetUp() override {
    manager_ = std::make_unique<UI::CWindowManager>();
    manager_->SetScreenSize(kScreenWidth, kScreenHeight);
    manager_->SetResolution(kScreenWidth, kScreenHeight);
    const std::string scene = UiScript("windows.py");
    ASSERT_TRUE(world().Run(scene, "windows.py"));
  }

  void TearDown() override {
    manager_.reset();
    world().Run("del scene[:]\ndel log[:]\n");
  }

  static ScriptWorld& world() { return ScriptWorld::Get(); }
  // Runs script lines of the scene; a failure fails the test.
  void Run(const std::string& code) { ASSERT_TRUE(world().Run(code, "<scene>")) << code; }

  // The window of a scene object (a name of "__main__").
  UI::CWindow* W(const std::string& name) {
    const std::string handle = world().Eval(name + ".h");
    auto* window =
        reinterpret_cast<UI::CWindow*>(static_cast<intptr_t>(std::strtoll(handle.c_str(), nullptr, 10)));
    EXPECT_TRUE(manager_->IsRegisteredWindow(window)) << name << " = " << handle;
    return window;
  }

  // The lines logged since the last call.
  std::vector<std::string> Log() {
    const std::string text = world().Eval("take_log()");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  UI::CWindowManager& manager() { return *manager_; }

  std::unique_ptr<UI::CWindowManager> manager_;
};

using Lines = std::vector<std::string>;

}  // namespace nerim::test
