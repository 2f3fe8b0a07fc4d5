// The TCP stream against peers of our own on 127.0.0.1: connect outcomes (success, refused,
// unanswered, failing at once), the bounds of its buffers, one send and one recv per poll, and a
// descriptor beyond the old descriptor-set limit. The wall clock and the retry wait are the
// stream's seams: nothing here sleeps. Its heap is one too: the buffers a full heap cannot make,
// and what a buffer still holds when it goes back.
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FakePeer.h"
#include "MainPacketHeaderMap.h"
#include "NetPackets.h"
#include "NetStream.h"

namespace {

using nerim::test::RunInChild;
using nerim::test::net::Bytes;
using nerim::test::net::DottedAddress;
using nerim::test::net::FakePeer;
using nerim::test::net::Pump;
using nerim::test::net::RefusingPort;
using nerim::test::net::UnansweredPort;

// Moves only when a test moves it, so a deadline can be hit to the second.
time_t g_wall = 1000000;
time_t TestWall() {
  return g_wall;
}
// Each wait the stream asks for, in milliseconds, noted instead of slept.
std::vector<DWORD> g_sleeps;
void TestSleep(DWORD ms) {
  g_sleeps.push_back(ms);
}

// The stream's heap while a test watches it: the sizes asked for, what every buffer held when it
// came back, and a refusal on demand.
struct WatchedHeap {
  // The hooks are static functions with no object to reach, so what they share is static as well.
  // One refusal is used up by the next Alloc.
  static inline bool refuseNext = false;
  // Refused requests are listed too, since the size is noted before the refusal.
  static inline std::vector<size_t> asked;
  // Free is handed only a pointer; this is where it finds how many bytes to copy.
  static inline std::map<BYTE*, size_t> live;
  static inline std::vector<std::string> returned;

  static BYTE* Alloc(size_t size) {
    asked.push_back(size);
    if (refuseNext) {
      refuseNext = false;
      return nullptr;
    }
    BYTE* buffer = new BYTE[size];
    live[buffer] = size;
    return buffer;
  }
  static void Free(BYTE* buffer) {
    if (!buffer) return;
    // The copy must come before delete[], and it takes the length from live, so zero bytes inside
    // the buffer are kept.
    returned.emplace_back(reinterpret_cast<const char*>(buffer), live[buffer]);
    live.erase(buffer);
    delete[] buffer;
  }

  // Declare it before the stream it watches: the stream is then destroyed first and its buffers
  // still come back through Free. A buffer made elsewhere would have no size in live.
  WatchedHeap() {
    refuseNext = false;
    asked.clear();
    returned.clear();
    CNetworkStream::SetBufferHeap(Alloc, Free);
  }
  ~WatchedHeap() { CNetworkStream::SetBufferHeap(nullptr, nullptr); }
};

// Writes callbacks down in the order they come, and opens the buffer positions to the tests.
class RecordingStream : public CNetworkStream {
 public:
  std::vector<std::string> events;
  // What OnProcess answers; false makes the stream treat the connection as lost.
  bool processResult = true;

  using CNetworkStream::m_recvBufInputPos;
  using CNetworkStream::m_recvBufOutputPos;
  using CNetworkStream::m_sendBufInputPos;

  // Puts bytes where a recv would have, with no socket. Nothing checks the room, so the receive
  // buffer must already be made and large enough.
  void Fill(const Bytes& bytes) {
    for (uint8_t b : bytes) m_recvBuf[m_recvBufInputPos++] = b;
  }

 protected:
  void OnConnectSuccess() override { events.push_back("success"); }
  void OnConnectFailure() override { events.push_back("failure"); }
  void OnRemoteDisconnect() override { events.push_back("lost"); }
  bool OnProcess() override {
    // The number is what was waiting when the callback ran, so "process 16" also shows how much
    // the poll had read by then.
    events.push_back("process " + std::to_string(GetRecvBufferSize()));
    return processResult;
  }
};

class NetStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both globals outlive a test, and ConnectOutcomes moves the clock, so each test starts them
    // afresh.
    g_wall = 1000000;
    g_sleeps.clear();
    CNetworkStream::SetWallClock(TestWall);
    CNetworkStream::SetRetrySleep(TestSleep);
  }
  void TearDown() override {
    // The hooks are static in the stream class and would otherwise reach into later tests.
    CNetworkStream::SetWallClock(nullptr);
    CNetworkStream::SetRetrySleep(nullptr);
  }

  // Connects to the peer and polls until the stream is online.
  bool Online(RecordingStream& stream, FakePeer& peer) {
    if (!stream.Connect(FakePeer::host(), peer.port(), 3)) return false;
    // The kernel completes the handshake for a listening socket before anyone accepts, so the
    // stream can be online first and Accept can follow.
    return Pump([&] { stream.Process(); }, [&] { return stream.IsOnline(); }) && peer.Accept();
  }
};

TEST_F(NetStreamTest, HeaderTableHoldsItsRowsByKind) {
  CMainPacketHeaderMap map;
  int kinds[3] = {0, 0, 0};
  // The kind is used as an index, so a row of a kind outside 0 to 2 would write past the array.
  // The three counts add up to the table's size: 107 + 21 + 1 = 129.
  for (const auto& [header, type] : map.Rows()) ++kinds[type.iKind];
  EXPECT_EQ(map.Size(), 129u);
  EXPECT_EQ(kinds[0], 107);
  EXPECT_EQ(kinds[1], 21);
  EXPECT_EQ(kinds[2], 1);
  struct Case {
    int header;
    bool known;
    int size;
    int kind;
  };
  const Case kCases[] = {{139, true, 6, 2}, {237, true, 4097, 0}, {152, true, 15, 1}, {34, true, 34, 1},
                         {10, true, 2, 0},  {255, true, 13, 0},   {12, false, 0, 0},  {0, false, 0, 0},
                         {96, true, 9, 0},  {98, true, 9, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.header);
    CNetworkPacketHeaderMap::SPacketType type;
    ASSERT_EQ(map.Get(c.header, &type), c.known);
    // For an unknown header there is no size or kind to compare.
    if (!c.known) continue;
    EXPECT_EQ(type.iPacketSize, c.size);
    EXPECT_EQ(type.iKind, c.kind);
  }
}

TEST_F(NetStreamTest, AddressFormsAndTheirResolution) {
  CNetworkAddress address;
  EXPECT_EQ(address.GetSize(), 16);
  EXPECT_EQ(address.GetIP(), 0u);
  // A leading digit is a dotted address, never a name: this one is not valid and is kept as the
  // dotted reader gives it (all bits set), with no lookup.
  EXPECT_TRUE(address.Set("1host.invalid", 7));
  EXPECT_EQ(address.GetIP(), 0xFFFFFFFFu);
  // A name goes to the system's resolver: "localhost" resolves where the machine lists it (a
  // minimal root may have no hosts file), and then to what the resolver gives.
  addrinfo hints{};
  // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const bool resolves = getaddrinfo("localhost", nullptr, &hints, &found) == 0 && found;
  const uint32_t expected = resolves ? reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr : 0;
  if (found) freeaddrinfo(found);
  // Gives the address a known port first: if localhost does not resolve, the port stays 7.
  EXPECT_TRUE(address.Set("127.0.0.1", 7));
  EXPECT_EQ(address.Set("localhost", 8080), resolves);
  if (resolves) {
    EXPECT_EQ(address.GetIP(), expected);
    EXPECT_EQ(address.GetPort(), 8080);
  }
  // Either 8080 or 7, depending on the lookup above; both differ from the 9 that the failing name
  // brings.
  const int port = address.GetPort();
  // A name that does not resolve changes nothing.
  EXPECT_FALSE(address.Set("no-such-host.invalid", 9));
  EXPECT_EQ(address.GetPort(), port);

  // The number form reads the lowest byte first, as the server sends addresses.
  RecordingStream stream;
  stream.SetRecvBufferSize(64);
  stream.SetSendBufferSize(64);
  const RefusingPort refusing;
  // The result is not looked at: the address is set whatever becomes of the connection, and a
  // refusing port needs no peer.
  stream.Connect(DottedAddress(127, 0, 0, 1), refusing.port(), 3);
  EXPECT_EQ(stream.GetAddress().GetIP(), DottedAddress(127, 0, 0, 1));
  EXPECT_EQ(stream.GetAddress().GetPort(), refusing.port());
}

TEST_F(NetStreamTest, ConnectOutcomes) {
  {
    SCOPED_TRACE("accepted");
    FakePeer peer;
    RecordingStream stream;
    stream.SetRecvBufferSize(64);
    stream.SetSendBufferSize(64);
    ASSERT_TRUE(Online(stream, peer));
    // Success alone: the poll that completes the connect does not go on to OnProcess.
    EXPECT_EQ(stream.events, (std::vector<std::string>{"success"}));
  }
  {
    SCOPED_TRACE("refused: no success, a loss");
    const RefusingPort refusing;
    RecordingStream stream;
    // Connect only starts the attempt and returns true; the refusal comes to light in a later
    // poll.
    ASSERT_TRUE(stream.Connect(FakePeer::host(), refusing.port(), 3));
    ASSERT_TRUE(Pump([&] { stream.Process(); }, [&] { return !stream.events.empty(); }));
    EXPECT_EQ(stream.events, (std::vector<std::string>{"lost"}));
    EXPECT_FALSE(stream.IsOnline());
    EXPECT_FALSE(stream.IsConnecting());
  }
  {
    SCOPED_TRACE("unanswered: failure once the deadline has passed, not at it");
    const UnansweredPort unanswered;
    RecordingStream stream;
    ASSERT_TRUE(stream.Connect(FakePeer::host(), unanswered.port(), 3));
    // Started at 1000000 with 3 seconds allowed, the attempt is still alive at 1000003 and fails
    // at 1000004.
    g_wall += 3;
    stream.Process();
    EXPECT_TRUE(stream.events.empty());
    EXPECT_TRUE(stream.IsConnecting());
    g_wall += 1;
    stream.Process();
    EXPECT_EQ(stream.events, (std::vector<std::string>{"failure"}));
    EXPECT_FALSE(stream.IsConnecting());
  }
  {
    SCOPED_TRACE("failing at once: one retry after 1000 ms, then failure");
    RecordingStream stream;
    testing::internal::CaptureStderr();
    // TCP cannot connect to the broadcast address, so the call itself fails instead of leaving the
    // attempt pending.
    EXPECT_FALSE(stream.Connect("255.255.255.255", 80, 3));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("error != WSAEWOULDBLOCK"), std::string::npos);
    // A single entry: the second attempt fails without another wait, and the failure is reported
    // once, not per attempt.
    EXPECT_EQ(g_sleeps, (std::vector<DWORD>{1000}));
    EXPECT_EQ(stream.events, (std::vector<std::string>{"failure"}));
  }
}

TEST_F(NetStreamTest, SendAndReceiveBounds) {
  RecordingStream stream;
  stream.SetSendBufferSize(10);
  stream.SetRecvBufferSize(10);
  char bytes[16] = "0123456789abcde";
  // Free space 10: Send needs one byte to spare, HasSpaceToSend does not.
  EXPECT_TRUE(stream.HasSpaceToSend(10));
  EXPECT_FALSE(stream.HasSpaceToSend(11));
  // A refused Send queues nothing, not even the part that would fit.
  EXPECT_FALSE(stream.Send(10, bytes));
  EXPECT_EQ(stream.GetSendWaiting(), 0);
  EXPECT_TRUE(stream.Send(9, bytes));
  EXPECT_EQ(stream.GetSendWaiting(), 9);
  // After 9 of 10 bytes one is free: HasSpaceToSend(1) says yes, yet Send(1) is refused, as it
  // must leave a byte over. Send(0) still passes.
  EXPECT_TRUE(stream.HasSpaceToSend(1));
  EXPECT_FALSE(stream.Send(1, bytes));
  EXPECT_TRUE(stream.Send(0, bytes));
  EXPECT_FALSE(stream.Send(-1, bytes));

  stream.Fill({1, 2, 3, 4, 5});
  char out[8] = {};
  // Asking for 6 of 5 bytes takes none of them.
  EXPECT_FALSE(stream.Recv(6, out));
  EXPECT_EQ(stream.GetRecvBufferSize(), 5);
  EXPECT_TRUE(stream.Peek(2, out));
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(stream.GetRecvBufferSize(), 5);
  // Without a destination the bytes are skipped, so the next read begins at the third byte, 3.
  EXPECT_TRUE(stream.Recv(2, static_cast<void*>(nullptr)));
  EXPECT_TRUE(stream.Recv(3, out));
  EXPECT_EQ(out[0], 3);
  EXPECT_EQ(stream.GetRecvBufferSize(), 0);
  EXPECT_EQ(stream.m_recvBufInputPos, 5);  // compacted only by the next readable poll
  EXPECT_FALSE(stream.Peek(-1, out));
}

TEST_F(NetStreamTest, EnlargingKeepsWhatWaitsAndSmallerSizesChangeNothing) {
  RecordingStream stream;
  stream.SetRecvBufferSize(8);
  stream.SetSendBufferSize(8);
  stream.Fill({1, 2, 3, 4, 5, 6});
  char skip[2];
  // Leaves 3, 4, 5, 6 waiting behind two read bytes, so the enlarging has to cope with a read
  // position that is not 0.
  stream.Recv(2, skip);
  stream.Send(3, "abc");
  // A smaller size is ignored; shrinking to 4 here would leave no room to spare for the 4 bytes
  // waiting.
  stream.SetRecvBufferSize(4);
  EXPECT_EQ(stream.GetRecvBufferCapacity(), 8);
  stream.SetRecvBufferSize(1024);
  stream.SetSendBufferSize(1024);
  EXPECT_EQ(stream.GetRecvBufferCapacity(), 1024);
  char rest[4] = {};
  ASSERT_TRUE(stream.Recv(4, rest));
  // The length is given because the bytes are raw numbers, not text.
  EXPECT_EQ(std::string(rest, 4), std::string("\x03\x04\x05\x06", 4));
  EXPECT_EQ(stream.GetSendWaiting(), 3);
}

TEST_F(NetStreamTest, OnePollMakesOneSendAndOneRecv) {
  FakePeer peer;
  RecordingStream stream;
  // Smaller than the 40 bytes the peer sends, so one poll cannot take them all.
  stream.SetRecvBufferSize(16);
  stream.SetSendBufferSize(256);
  ASSERT_TRUE(Online(stream, peer));
  stream.events.clear();

  ASSERT_TRUE(stream.Send(100, std::string(100, 'x').c_str()));
  ASSERT_TRUE(peer.Send(Bytes(40, 7)));
  // Stops after the first poll that has read something; a second recv in that poll would need room
  // the buffer no longer has.
  ASSERT_TRUE(Pump([&] { stream.Process(); }, [&] { return stream.GetRecvBufferSize() > 0; }));
  // The 40 bytes came at most 16 a poll; what the stream holds is all it has read.
  EXPECT_EQ(stream.GetRecvBufferSize(), 16);
  EXPECT_EQ(stream.GetSendWaiting(), 0);
  Bytes sent;
  EXPECT_TRUE(peer.Expect(100, &sent));
  // A full buffer is not read; OnProcess still runs.
  stream.events.clear();
  stream.Process();
  EXPECT_EQ(stream.events, (std::vector<std::string>{"process 16"}));
  // Reading makes room: the next poll compacts and reads once more.
  char sink[16];
  // Leaves 6 bytes, so 10 of the 24 still with the kernel fit: 6 + 10 = 16. A read position of 0
  // shows the 6 were moved to the front first.
  stream.Recv(10, sink);
  ASSERT_TRUE(Pump([&] { stream.Process(); }, [&] { return stream.GetRecvBufferSize() == 16; }));
  EXPECT_EQ(stream.m_recvBufOutputPos, 0);
}

TEST_F(NetStreamTest, LossesAndDisconnects) {
  {
    SCOPED_TRACE("the peer closes: a loss, everything dropped");
    FakePeer peer;
    RecordingStream stream;
    stream.SetRecvBufferSize(64);
    stream.SetSendBufferSize(64);
    ASSERT_TRUE(Online(stream, peer));
    // May be sent or still queued when the peer closes; the loss must leave the queue empty either
    // way.
    stream.Send(4, "abcd");
    peer.Close();
    ASSERT_TRUE(Pump([&] { stream.Process(); }, [&] { return !stream.IsOnline(); }));
    // Only the last event is fixed, as the number of polls before the close is noticed varies.
    EXPECT_EQ(stream.events.back(), "lost");
    EXPECT_EQ(stream.GetSendWaiting(), 0);
  }
  {
    SCOPED_TRACE("OnProcess false: a loss");
    FakePeer peer;
    RecordingStream stream;
    stream.SetRecvBufferSize(64);
    stream.SetSendBufferSize(64);
    ASSERT_TRUE(Online(stream, peer));
    stream.processResult = false;
    stream.Process();
    // OnProcess runs on an online stream even with nothing received, hence "process 0" before the
    // loss.
    EXPECT_EQ(stream.events, (std::vector<std::string>{"success", "process 0", "lost"}));
    EXPECT_TRUE(peer.WaitClosed());
  }
  {
    SCOPED_TRACE("Disconnect: no callback; a closed stream's poll does nothing");
    FakePeer peer;
    RecordingStream stream;
    stream.SetRecvBufferSize(64);
    stream.SetSendBufferSize(64);
    ASSERT_TRUE(Online(stream, peer));
    // Unread bytes on hand, so the size of 0 below shows that Disconnect drops them.
    stream.Fill({1, 2, 3});
    stream.Disconnect();
    stream.Process();
    EXPECT_EQ(stream.events, (std::vector<std::string>{"success"}));
    EXPECT_EQ(stream.GetRecvBufferSize(), 0);
    EXPECT_FALSE(stream.IsOnline());
  }
}

TEST_F(NetStreamTest, ADescriptorBeyondTheOldSetLimitIsPolled) {
  // Runs in a child process, so the changed limit and the held descriptors end with it. Each exit
  // code names the step that failed.
  const auto result = RunInChild([] {
    rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
    // Push the stream's socket past 1024.
    std::vector<int> held;
    // dup gives the lowest free number, so after 1100 of them the sockets made next lie above
    // 1024, the size of select's descriptor set.
    for (int i = 0; i < 1100; ++i) held.push_back(dup(0));
    FakePeer peer;
    RecordingStream stream;
    stream.SetRecvBufferSize(64);
    stream.SetSendBufferSize(64);
    if (!stream.Connect(FakePeer::host(), peer.port(), 3)) return 11;
    if (!Pump([&] { stream.Process(); }, [&] { return stream.IsOnline(); }) || !peer.Accept()) return 12;
    if (!peer.Send({1, 2, 3})) return 13;
    if (!Pump([&] { stream.Process(); }, [&] { return stream.GetRecvBufferSize() == 3; })) return 14;
    return 0;
  });
  // Checked first because the exit code means something only if the child ended by itself.
  ASSERT_TRUE(result.exited);
  EXPECT_EQ(result.exitCode, 0);
}

TEST_F(NetStreamTest, ABufferTheHeapCannotMakeLeavesTheOneInPlace) {
  WatchedHeap heap;
  RecordingStream stream;
  stream.SetRecvBufferSize(8);
  stream.SetSendBufferSize(8);
  stream.Fill({1, 2, 3});
  ASSERT_TRUE(stream.Send(2, "ab"));
  struct Case {
    const char* name;
    // Member pointers let one loop run the same refusal on both buffers.
    bool (CNetworkStream::*grow)(int);
    int (CNetworkStream::*capacity)() const;
  };
  const Case kCases[] = {
      {"receive", &CNetworkStream::SetRecvBufferSize, &CNetworkStream::GetRecvBufferCapacity},
      {"send", &CNetworkStream::SetSendBufferSize, &CNetworkStream::GetSendBufferCapacity},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set just before the call that should meet it, as the next Alloc uses it up.
    WatchedHeap::refuseNext = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE((stream.*c.grow)(4096));
    // The case's name is part of the expected message, so "receive" and "send" must match the
    // stream's wording.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no memory for a " + std::string(c.name)),
              std::string::npos);
    EXPECT_EQ((stream.*c.capacity)(), 8);
  }
  // Both kept what they held and still work.
  char out[3] = {};
  ASSERT_TRUE(stream.Recv(3, out));
  EXPECT_EQ(std::string(out, 3), std::string("\x01\x02\x03", 3));
  EXPECT_EQ(stream.GetSendWaiting(), 2);
  // With 2 bytes queued 6 of the 8 are free, so 5 fit with one to spare: the old buffer is really
  // in use.
  EXPECT_TRUE(stream.Send(5, "cdefg"));
  // The next try finds room.
  EXPECT_TRUE(stream.SetRecvBufferSize(4096));
  EXPECT_EQ(stream.GetRecvBufferCapacity(), 4096);
}

TEST_F(NetStreamTest, NoBufferIsLargerThan16MiB) {
  WatchedHeap heap;
  RecordingStream stream;
  // Too large a size is cut down to the limit, not refused, so the call still succeeds.
  EXPECT_TRUE(stream.SetRecvBufferSize(INT_MAX));
  EXPECT_TRUE(stream.SetSendBufferSize(CNetworkStream::kBufferSizeLimit + 1));
  EXPECT_EQ(stream.GetRecvBufferCapacity(), 16 * 1024 * 1024);
  EXPECT_EQ(stream.GetSendBufferCapacity(), 16 * 1024 * 1024);
  // 16 << 20 is 16777216. One request for each buffer, already cut down: the heap never sees
  // INT_MAX.
  EXPECT_EQ(WatchedHeap::asked, (std::vector<size_t>{16u << 20, 16u << 20}));
}

TEST_F(NetStreamTest, ASendBufferGoesBackToTheHeapWiped) {
  const std::string secret = "hunter2-password";
  // Looks through the whole block, so a copy of the text at any offset is found.
  const auto holdsSecret = [&](const std::string& block) { return block.find(secret) != std::string::npos; };
  WatchedHeap heap;
  {
    // The inner block ends the stream while the heap still watches, which gives the second
    // returned buffer.
    RecordingStream stream;
    stream.SetSendBufferSize(64);
    ASSERT_TRUE(stream.Send(static_cast<int>(secret.size()), secret.c_str()));
    SCOPED_TRACE("replaced by a larger one");
    ASSERT_TRUE(stream.SetSendBufferSize(128));
    // Only a send buffer was made, so the one block back is the old 64 bytes; the wipe must cover
    // all of it, not just the 16 that were used.
    ASSERT_EQ(WatchedHeap::returned.size(), 1u);
    EXPECT_FALSE(holdsSecret(WatchedHeap::returned[0]));
    EXPECT_EQ(WatchedHeap::returned[0], std::string(64, '\0'));
    EXPECT_EQ(stream.GetSendWaiting(), static_cast<int>(secret.size())) << "the queue moved across";
  }
  SCOPED_TRACE("the stream's end, the request still queued");
  // The second block is the 128-byte buffer. Its text was never sent, so the wipe cannot depend on
  // the queue having been emptied.
  ASSERT_EQ(WatchedHeap::returned.size(), 2u);
  EXPECT_FALSE(holdsSecret(WatchedHeap::returned[1]));
}

}  // namespace
