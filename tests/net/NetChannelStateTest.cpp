// The channel-state checker against a fake channel-status service on 127.0.0.1: the notifications
// in the answer's order, whole or split answers, ports named twice, counts out of bounds, the
// failures that tell state 0 and those that tell nothing, and the ServerStateChecker module.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeChannelServer.h"
#include "NetSession.h"
#include "PythonMain.h"
#include "PythonServerStateCheckerModule.h"
#include "ServerStateChecker.h"

namespace nerim::test::net {
namespace {

using nerim::test::PyEval;
using Strings = std::vector<std::string>;

// Builds the text the recording handler logs for one call, so expectations are compared as
// strings: Notify(2, 3) gives "handler.NotifyChannelState(2, 3)". The spacing after the comma has
// to match the recorder's.
std::string Notify(int key, int state) {
  return "handler.NotifyChannelState(" + std::to_string(key) + ", " + std::to_string(state) + ")";
}

// The checker is made after the base fixture is up and given its handler at once. A test therefore
// only adds channels, calls Request, and then drives Update while the fake server plays its side.
class NetChannelStateTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    checker_ = std::make_unique<CServerStateChecker>();
    checker_->Create(handler_);
  }
  void TearDown() override {
    // The checker holds its handler, so it goes first, while the base fixture is still up.
    checker_.reset();
    NetTest::TearDown();
  }

  void Update() { checker_->Update(); }
  // Two channels: key 1 on the fake's port (the one connected to), key 2 on 13002.
  void AddTwo() {
    checker_->AddChannel(1, FakePeer::host(), static_cast<unsigned>(server_.port()));
    checker_->AddChannel(2, FakePeer::host(), 13002);
  }
  uint16_t Port() const { return static_cast<uint16_t>(server_.port()); }

  FakeChannelServer server_;
  std::unique_ptr<CServerStateChecker> checker_;
};

TEST_F(NetChannelStateTest, ChannelsAreToldInTheAnswersOrderWholeOrSplit) {
  struct Case {
    const char* name;
    std::vector<size_t> splits;
  };
  // The cuts are byte offsets into the answer. Offset 3 falls within the count (bytes 1 to 4) and
  // offset 7 within the first record (bytes 5 to 7), between its port and its state. The last byte
  // is held back, so 1 to 9 are all the inner cuts of the ten bytes served.
  const Case kCases[] = {
      {"one segment", {}},
      {"cut inside the count and inside a record", {3, 7}},
      {"every byte on its own", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own server, and adds its channels again, because a completed request
    // empties the list and closes the connection.
    FakeChannelServer server;
    checker_->AddChannel(1, FakePeer::host(), static_cast<unsigned>(server.port()));
    checker_->AddChannel(2, FakePeer::host(), 13002);
    checker_->Request();
    const Bytes answer = ChannelStatusAnswer({{13002, 3}, {static_cast<uint16_t>(server.port()), 1}});
    // One header byte, a four-byte count and two records of three bytes (port, then state): 1 + 4
    // + 2 * 3 = 11.
    ASSERT_EQ(answer.size(), 11u);
    // Nothing is told before the whole answer is there.
    std::vector<Strings> seen;
    ASSERT_TRUE(server.Serve(
        [&] {
          Update();
          seen.push_back(TakeCalls());
        },
        Bytes(answer.begin(), answer.end() - 1), c.splits));
    for (const Strings& calls : seen) EXPECT_TRUE(calls.empty());
    ASSERT_TRUE(server.peer().Send(Bytes(answer.end() - 1, answer.end())));
    Strings calls;
    // The wait ends as soon as any call has come, so both notifications have to come out of the
    // same Update.
    ASSERT_TRUE(Pump(
        [&] {
          Update();
          const Strings more = TakeCalls();
          calls.insert(calls.end(), more.begin(), more.end());
        },
        [&] { return !calls.empty(); }));
    // Key 2 comes first because port 13002 leads the answer, although key 1 was added first.
    EXPECT_EQ(calls, (Strings{Notify(2, 3), Notify(1, 1)}));
    EXPECT_TRUE(checker_->GetChannels().empty());
    EXPECT_FALSE(checker_->IsOnline());
    EXPECT_TRUE(server.peer().WaitClosed());
  }
}

TEST_F(NetChannelStateTest, APortNamedTwiceTellsTheFirstChannelOfThatPortTwice) {
  AddTwo();
  checker_->AddChannel(3, FakePeer::host(), 13002);  // a second channel on 13002 is never told
  checker_->Request();
  // Port 9 belongs to no channel, so its record is passed over without ending the answer; both
  // 13002 records go to key 2.
  ASSERT_TRUE(
      server_.Serve([&] { Update(); }, ChannelStatusAnswer({{13002, 2}, {9, 4}, {13002, 0}, {Port(), 1}})));
  EXPECT_EQ(TakeCalls(), (Strings{Notify(2, 2), Notify(2, 0), Notify(1, 1)}));
}

TEST_F(NetChannelStateTest, ACountOutOfBoundsEndsTheRequestUntold) {
  struct Case {
    const char* name;
    int32_t count;
  };
  // The declared count is written independently of the single record that follows. That record
  // names a known port, so a checker that read on despite the bad count would be caught by a
  // notification.
  const Case kCases[] = {
      {"negative", -1},
      {"more than the buffer holds", CServerStateChecker::kMaxAnswerCount + 1},
      {"the largest", 0x7FFFFFFF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeChannelServer server;
    checker_->AddChannel(1, FakePeer::host(), static_cast<unsigned>(server.port()));
    checker_->Request();
    ASSERT_TRUE(server.Serve([&] { Update(); }, ChannelStatusAnswer(c.count, {{Port(), 1}})));
    // Further updates give a late notification the chance to show before silence is asserted.
    for (int i = 0; i < 3; ++i) Update();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(checker_->GetChannels().empty());
    EXPECT_FALSE(checker_->IsOnline());
  }
}

TEST_F(NetChannelStateTest, TheLargestCountTheBufferHoldsIsRead) {
  checker_->AddChannel(1, FakePeer::host(), static_cast<unsigned>(server_.port()));
  // Every record but the last names port 7, which no channel uses. The one expected call therefore
  // proves that the checker read through to the final record.
  std::vector<ChannelState> states(CServerStateChecker::kMaxAnswerCount, ChannelState{7, 0});
  states.back() = ChannelState{Port(), 3};
  checker_->Request();
  ASSERT_TRUE(server_.Serve([&] { Update(); }, ChannelStatusAnswer(states)));
  EXPECT_EQ(TakeCalls(), (Strings{Notify(1, 3)}));
}

TEST_F(NetChannelStateTest, AForeignByteIsDroppedBeforeTheAnswer) {
  AddTwo();
  checker_->Request();
  // 0x55 is not the header byte 210 that opens an answer. The checker has to skip it and still
  // find the header in the next byte.
  Bytes answer = {0x55};
  const Bytes real = ChannelStatusAnswer({{Port(), 1}});
  answer.insert(answer.end(), real.begin(), real.end());
  ASSERT_TRUE(server_.Serve([&] { Update(); }, answer));
  EXPECT_EQ(TakeCalls(), (Strings{Notify(1, 1)}));
}

TEST_F(NetChannelStateTest, NoChannelsNoConnectionAndUpdateBeforeARequestDoesNothing) {
  checker_->Update();
  checker_->Request();
  EXPECT_FALSE(checker_->IsConnecting());
  EXPECT_FALSE(checker_->IsOnline());
  for (int i = 0; i < 5; ++i) Update();
  // The fake server is listening all along, so a connection made without channels would be waiting
  // here.
  EXPECT_FALSE(server_.peer().TryAccept());
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(NetChannelStateTest, AConnectThatFailsAtOnceTellsStateZeroForEveryChannelAndKeepsTheList) {
  checker_->AddChannel(4, "255.255.255.255", 80);
  checker_->AddChannel(5, "255.255.255.255", 81);
  // A TCP connect to the broadcast address fails immediately, so the notifications come from
  // Request itself, without an Update. Unlike after an answer, the channels stay listed.
  checker_->Request();
  EXPECT_EQ(TakeCalls(), (Strings{Notify(4, 0), Notify(5, 0)}));
  EXPECT_EQ(checker_->GetChannels().size(), 2u);
}

TEST_F(NetChannelStateTest, ARefusedOrTimedOutConnectOrAClosedConnectionTellsNothing) {
  {
    SCOPED_TRACE("refused");
    const RefusingPort refusing;
    checker_->AddChannel(1, FakePeer::host(), static_cast<unsigned>(refusing.port()));
    checker_->Request();
    ASSERT_TRUE(Pump([&] { Update(); }, [&] { return !checker_->IsConnecting(); }));
    EXPECT_TRUE(TakeCalls().empty());
    // The blocks share one checker, so it is reset before the next adds key 1 again.
    checker_->Initialize();
  }
  {
    SCOPED_TRACE("timed out");
    const UnansweredPort unanswered;
    checker_->AddChannel(1, FakePeer::host(), static_cast<unsigned>(unanswered.port()));
    checker_->Request();
    // Moves the test's clock instead of waiting; the single Update that follows must give up the
    // attempt.
    g_wallSeconds += 4;
    Update();
    EXPECT_FALSE(checker_->IsConnecting());
    EXPECT_TRUE(TakeCalls().empty());
    checker_->Initialize();
  }
  {
    SCOPED_TRACE("closed after half an answer");
    AddTwo();
    checker_->Request();
    // The header and two of the count's four bytes: the checker is still short of a count when the
    // peer closes.
    ASSERT_TRUE(server_.Serve([&] { Update(); }, Bytes{210, 1, 0}));
    server_.peer().Close();
    for (int i = 0; i < 5; ++i) Update();
    EXPECT_TRUE(TakeCalls().empty());
  }
}

TEST_F(NetChannelStateTest, TheModuleHoldsItsHandlerAndRefusesBadCalls) {
  initServerStateChecker();
  // Takes the fixture's handler out before the baseline is counted, so the one extra recorder
  // later is the script's own.
  checker_->Create(nullptr);
  const int liveBefore = LiveRecorders();
  const std::string port = std::to_string(server_.port());
  // The malformed AddChannel calls must not raise, or the script would stop before r is set.
  // Initialize comes after Create and must keep the handler, since the later notification still
  // reaches temp.
  ASSERT_TRUE(
      RunScript("import ServerStateChecker as ssc\n"
                "ssc.Create(Recorder('temp'))\n"  // only the checker holds it
                "ssc.Initialize()\n"
                "ssc.AddChannel(7, '127.0.0.1', " +
                port +
                ")\n"
                "ssc.AddChannel(8, 9, 10)\n"        // not added
                "ssc.AddChannel(8, '127.0.0.1')\n"  // not added
                "r = ssc.Request()\n"));
  EXPECT_EQ(LiveRecorders(), liveBefore + 1);
  // The module works on the same checker as the fixture's pointer, so its list can be read here:
  // key 7 alone was accepted.
  EXPECT_EQ(checker_->GetChannels().size(), 1u);
  EXPECT_EQ(PyEval("repr(r)"), "None");
  ASSERT_TRUE(server_.Serve([] { RunScript("ssc.Update()"); }, ChannelStatusAnswer({{Port(), 2}})));
  EXPECT_EQ(TakeCalls(), (Strings{"temp.NotifyChannelState(7, 2)"}));

  // Create without an argument raises, whereas AddChannel ignores bad arguments quietly.
  ASSERT_TRUE(
      RunScript("try:\n    ssc.Create()\n    r = 'no error'\nexcept TypeError:\n    r = 'TypeError'\n"));
  EXPECT_EQ(PyEval("r"), "TypeError");
  ASSERT_TRUE(RunScript("ssc.Create(None)"));
  // Passing None releases the last reference to the recorder, which brings the number back to the
  // baseline.
  EXPECT_EQ(LiveRecorders(), liveBefore);
}

}  // namespace
}  // namespace nerim::test::net
