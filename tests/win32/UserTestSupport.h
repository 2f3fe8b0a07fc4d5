// What the window and message tests share: a window procedure that records what it is sent,
// a fixture that returns the platform and the window table to their start, and a scoped
// working directory. The test thread plays the game thread.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "ZibarInput.h"
#include "ZibarPlatformIOS.h"
#include "fakes/UpcallFakes.h"

namespace nerim::test {

// One call of a recording window procedure. For WM_CREATE the creation record is copied, since
// it lives only during the call.
struct ProcCall {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  CREATESTRUCTA create;
};

// Calls of the recording procedures, in order (game thread only).
inline std::vector<ProcCall>& ProcCalls() {
  static std::vector<ProcCall> calls;
  return calls;
}

// Runs inside the recording procedure after the call is recorded, when set; its result is the
// procedure's result.
inline std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>& ProcHook() {
  static std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> hook;
  return hook;
}

inline LRESULT CALLBACK RecordingProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
  ProcCall call{h, message, wParam, lParam, {}};
  if (message == WM_CREATE && lParam) call.create = *reinterpret_cast<const CREATESTRUCTA*>(lParam);
  ProcCalls().push_back(call);
  if (ProcHook()) return ProcHook()(h, message, wParam, lParam);
  return 0;
}

// The messages recorded for one window (all windows when h is null).
inline std::vector<UINT> MessagesOf(HWND h = nullptr) {
  std::vector<UINT> out;
  for (const ProcCall& c : ProcCalls())
    if (!h || c.hwnd == h) out.push_back(c.message);
  return out;
}

inline std::vector<std::string> CallArgs(const std::string& name) {
  std::vector<std::string> out;
  for (const UpcallRecord& r : UpcallFakes::Calls(name)) out.push_back(r.args);
  return out;
}

constexpr int kNeverMs = 3600 * 1000;  // hold-back time-out no test run reaches
inline void* const kLayer = reinterpret_cast<void*>(0x1a7e5);

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZibarUser_Reset();
    ZibarPlatform_Reset();
    ZibarInput_Reset();
    UpcallFakes::Clear();
    ProcCalls().clear();
    ProcHook() = nullptr;
    ZibarPlatform_SetHeldMessageTimeout(kNeverMs);
  }
  void TearDown() override {
    ProcHook() = nullptr;
    ZibarUser_Reset();
    ZibarPlatform_Reset();
  }

  // Registers a class with the recording procedure; the class name must stay alive.
  static ATOM RegisterRecordingClass(const char* name) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = name;
    return RegisterClassA(&wc);
  }

  static HWND CreateRecordingWindow(const char* title, int x, int y, int width, int height) {
    RegisterRecordingClass("NerimTestWindow");
    return CreateWindowExA(0, "NerimTestWindow", title, WS_POPUP, x, y, width, height, nullptr, nullptr,
                           nullptr, nullptr);
  }

  // The game view posts its window and the game thread takes it; the message queue is emptied.
  static void AttachView(int screenW, int screenH) {
    NerimIOS_PostWindow(kLayer, screenW, screenH);
    ZibarPlatform_PumpEvents(0);
    uint32_t m;
    uint64_t w;
    int64_t l;
    while (ZibarPlatform_PeekMessage(&m, &w, &l, true)) {
    }
  }
};


}  // namespace nerim::test
