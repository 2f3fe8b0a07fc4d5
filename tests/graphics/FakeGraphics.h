// The graphics device created on the recording Direct3D 9Ex fake, with the engine clock driven by
// the test so that the texture-memory query is never answered from an earlier test's cache.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FakeD3D9.h"
#include "GraphicDevice.h"
#include "StateManager.h"
#include "Timer.h"
#include "windows.h"

namespace nerim::test::graphics {

namespace fake = nerim::test::d3d9fake;

inline uint32_t g_fakeNow = 0;
inline uint32_t FakeNow() {
  return g_fakeNow;
}

// Moves the engine clock well past every time a query was cached at, real or fake.
inline void AdvanceEngineClock(uint32_t by = 1000000) {
  ELTimer_SetTimeSource(nullptr);
  g_fakeNow = std::max(g_fakeNow, timeGetTime()) + by;
  ELTimer_SetTimeSource(FakeNow);
}

// What the code under test writes to standard error while it lives (one at a time).
class StderrCapture {
 public:
  StderrCapture() { ::testing::internal::CaptureStderr(); }
  ~StderrCapture() { Text(); }
  const std::string& Text() {
    if (!done_) text_ = ::testing::internal::GetCapturedStderr();
    done_ = true;
    return text_;
  }

 private:
  bool done_ = false;
  std::string text_;
};

// A game clock whose base is 0, so that the engine clock keeps reading the raw time source and
// the texture-memory cache of earlier tests stays in the past.
inline uint32_t ZeroTime() {
  return 0;
}
inline std::unique_ptr<CTimer> MakeTimer() {
  ELTimer_SetTimeSource(ZeroTime);
  auto timer = std::make_unique<CTimer>();
  ELTimer_SetTimeSource(FakeNow);
  return timer;
}

inline const HWND kWindow = reinterpret_cast<HWND>(0x5A5A0);

class FakeGraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { AdvanceEngineClock(); }
  void TearDown() override {
    device_.Destroy();
    ELTimer_SetTimeSource(nullptr);
  }

  int Create(bool windowed = true, int refreshRate = 60, int width = 64, int height = 48) {
    return device_.Create(kWindow, width, height, windowed, 32, refreshRate);
  }
  CStateManager& State() { return CStateManager::Instance(); }
  const fake::DeviceState& DeviceState() { return fake_.device()->state(); }

  fake::Fake fake_;
  CGraphicDevice device_;
};

}  // namespace nerim::test::graphics
