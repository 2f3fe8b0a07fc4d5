// Scenes written against the wndMgr module alone: the control scene (recording Direct3D fake,
// generated artwork, test clock) with the module registered in the test interpreter, the windows
// behind script handles, and image handles as the modules that own images hand them to scripts.
#pragma once

#include <cstdlib>
#include <string>

#include "ControlScene.h"
#include "PythonWindowManagerModule.h"
#include "ScriptHandle.h"

namespace nerim::test {

class WndMgrScene : public ControlScene {
 protected:
  void SetUp() override {
    ControlScene::SetUp();
    static bool registered = false;
    if (!registered) initwndMgr();
    registered = true;
    Run("import wndMgr\n");
  }

  void TearDown() override {
    // The images go with the resources.
    CScriptHandleRegistry::Instance().UnregisterKinds(SCRIPT_HANDLE_IMAGE);
    ControlScene::TearDown();
  }

  static long long Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

  // The live window of the handle a script expression gives, or null.
  UI::CWindow* H(const std::string& expression) {
    return static_cast<UI::CWindow*>(
        CScriptHandleRegistry::Instance().Find(Number(world().Eval(expression)), WINDOW_HANDLES_ANY));
  }
  template <typename T>
  T* HAs(const std::string& expression) {
    return static_cast<T*>(H(expression));
  }

  // The handle of an image of the artwork.
  long long ImageHandle(const std::string& path) {
    return CScriptHandleRegistry::Instance().Register(Image(path), SCRIPT_HANDLE_IMAGE);
  }
};

}  // namespace nerim::test
