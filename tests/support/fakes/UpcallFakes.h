// Test doubles for what the platform logic calls in higher floors: the entry point, the Win32
// conversion, the font directory, the sound fades and the app shell's bridge. They record every
// call so that tests can compare them.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace nerim::test {

struct UpcallRecord {
  std::string name;  // e.g. "IOSBridge_SetRenderSize"
  std::string args;  // e.g. "1558,720"
};

class UpcallFakes {
 public:
  // The test's WinMain; without one WinMain returns 0 at once.
  static void SetWinMain(std::function<int()> body);
  // What IOSBridge_GetClipboard returns as its text (a negative result when failing is set).
  static void SetClipboard(const std::string& text, bool failing = false);
  // Called by IOSBridge_GameExited after recording it (the real shell ends the process there).
  static void SetGameExited(std::function<void(int code)> handler);

  static void Record(const std::string& name, const std::string& args);
  static std::vector<UpcallRecord> Calls();
  static std::vector<UpcallRecord> Calls(const std::string& name);
  static void Clear();
};

}  // namespace nerim::test
