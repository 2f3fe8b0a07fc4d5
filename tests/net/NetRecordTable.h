// The receive families of the Game phase as tables of cases: each case's packet is fed to the
// connection from memory with a ping behind it; the dispatcher runs until both are consumed. A case
// names whether its handler took the record, the game window's calls (the deferred refreshes
// included, served in the same frame), the player's calls, a piece of the log and what the
// characters were told. The ping must be
// answered: the stream is still in step after the record, whatever became of it.
#pragma once

#include <Python.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "NetDoubles.h"
#include "NetFeaturePackets.h"
#include "NetGameStreamTest.h"
#include "NetScripts.h"
#include "Timer.h"

namespace nerim::test::net {

using Strings = std::vector<std::string>;

struct RecordCase {
  const char* name;
  Bytes packet;
  bool handled;
  Strings windowCalls;
  Strings playerCalls = {};
  // A piece the log must hold (empty: none asked).
  std::string log = {};
  // What the characters were told (the recording manager's calls).
  Strings characterCalls = {};
};

class NetRecordTableTest : public GameStreamTest<NetRecordTableTest> {
 protected:
  void SetUp() override {
    GameStreamTest::SetUp();
    player_.mainVID = 100;
    player_.name = "hero";
    characters_.live = {100, 200};
    characters_.names[200] = "leader";
    // Entering the game asks for one status refresh: serve it before the cases.
    s_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
    stream_->GamePhase();
    TakeCalls();
    player_.TakeCalls();
  }
  // Feeds the packet and a ping, and runs frames (300 ms apart, so refreshes are served) until
  // nothing waits; the ping must be answered. The log of those frames.
  std::string Handle(const Bytes& packet) {
    stream_->DropSent();
    stream_->Feed(packet);
    stream_->Feed(packet::Ping());
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3 && stream_->GetRecvBufferSize() > 0; ++frame) {
      s_engineMs += CPythonNetworkStream::kRefreshIntervalMs;
      stream_->GamePhase();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(stream_->GetRecvBufferSize(), 0);
    EXPECT_EQ(stream_->TakeSent(), Bytes{254}) << "the ping behind the record is answered";
    return log;
  }

  void Run(const RecordCase& c) {
    SCOPED_TRACE(c.name);
    const std::string log = Handle(c.packet);
    EXPECT_EQ(log.find("does not handle this header") == std::string::npos, c.handled) << log;
    EXPECT_EQ(TakeCalls(), c.windowCalls);
    EXPECT_EQ(player_.TakeCalls(), c.playerCalls);
    EXPECT_EQ(characters_.TakeCalls(), c.characterCalls);
    if (!c.log.empty()) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
  }

  void RunAll(const std::vector<RecordCase>& cases) {
    for (const RecordCase& c : cases) Run(c);
  }

  RecordingPlayer player_;
  RecordingCharacterManager characters_;
};

}  // namespace nerim::test::net
