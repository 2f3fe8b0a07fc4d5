// The fixture the Game phase's record tests start from: the connection fed from memory in the Game
// phase, a recorder as the game window, and an engine clock the test moves (one per fixture class).
#pragma once

#include <Python.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "NetDoubles.h"
#include "NetScripts.h"
#include "Timer.h"

namespace nerim::test::net {

template <typename Fixture>
class GameStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ELTimer_SetTimeSource(EngineClock);
    timer_ = std::make_unique<CTimer>();
    stream_ = std::make_unique<FedGameStream>();
    window_ = NewRecorder("game");
    stream_->SetPhaseWindow(CPythonNetworkStream::PHASE_WINDOW_GAME, window_);
    stream_->SetGamePhase();
  }
  void TearDown() override {
    stream_.reset();
    Py_XDECREF(window_);
    timer_.reset();
    TakeCalls();
    ELTimer_SetTimeSource(nullptr);
  }

  static uint32_t EngineClock() { return s_engineMs; }
  static inline uint32_t s_engineMs = 100000;

  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<FedGameStream> stream_;
  PyObject* window_ = nullptr;
};

}  // namespace nerim::test::net
