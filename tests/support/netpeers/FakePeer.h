// Fake servers of our own for the network client: a TCP peer on 127.0.0.1 that records every byte
// it receives, stepped from the test's thread (where the order against the client's polls matters)
// or running a script of steps on a thread of its own. Every wait is bounded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nerim::test::net {

using Bytes = std::vector<uint8_t>;

// The bound of every wait of the peers and of the pumps, in milliseconds.
constexpr int kWaitMs = 5000;

class FakePeer {
 public:
  // Listens on 127.0.0.1 at a port of the system's choice.
  FakePeer();
  ~FakePeer();
  FakePeer(const FakePeer&) = delete;
  FakePeer& operator=(const FakePeer&) = delete;

  int port() const { return port_; }
  static const char* host() { return "127.0.0.1"; }

  // ---- stepped from the test's thread ----
  // Takes a waiting connection without waiting; true once connected.
  bool TryAccept();
  // Reads what waits without waiting; false once the client has closed (or was never accepted).
  bool Poll();
  // Bytes received and not taken yet.
  size_t Available() const;
  // Takes the next n received bytes (false, nothing taken, when fewer wait).
  bool Take(size_t n, Bytes* out);
  // Sends all of bytes (bounded); false when the connection is gone.
  bool Send(const Bytes& bytes);
  void Close();
  bool IsClientClosed() const;

  // ---- blocking, bounded (for a script's thread, or a client that needs no polls) ----
  bool Accept(int timeoutMs = kWaitMs);
  bool Expect(size_t n, Bytes* out, int timeoutMs = kWaitMs);
  // Waits until the client closes; true when it did.
  bool WaitClosed(int timeoutMs = kWaitMs);

  // ---- scripts on a thread of the peer ----
  struct Step {
    enum Kind { kAccept, kSend, kExpect, kClose, kWaitClosed };
    Kind kind;
    Bytes bytes;       // kSend
    size_t count = 0;  // kExpect
    std::string note;  // what the step is, for failures
  };
  static Step AcceptStep() { return {Step::kAccept, {}, 0, "accept"}; }
  static Step SendStep(Bytes bytes, std::string note = "send") {
    return {Step::kSend, std::move(bytes), 0, std::move(note)};
  }
  static Step ExpectStep(size_t count, std::string note = "expect") {
    return {Step::kExpect, {}, count, std::move(note)};
  }
  static Step CloseStep() { return {Step::kClose, {}, 0, "close"}; }
  static Step WaitClosedStep() { return {Step::kWaitClosed, {}, 0, "wait for the client's close"}; }
  // Runs the steps in order on a thread; an expected block's bytes are kept in expected().
  void Start(std::vector<Step> steps);
  // Joins the script; true when every step succeeded (else failure() says which did not).
  bool Join();
  bool IsScriptDone() const;
  std::string failure() const;
  std::vector<Bytes> expected() const;

  // Every byte received so far, in order.
  Bytes received() const;
  // The accepted connection's descriptor (-1 before), for a benchmark that sends by itself.
  int ConnectionFd() const { return conn_; }

 private:
  bool ReadSome(int timeoutMs);

  int listener_ = -1;
  int conn_ = -1;
  int port_ = 0;
  std::atomic<bool> clientClosed_{false};
  mutable std::mutex mutex_;  // guards received_, taken_, expected_, failure_, done_ with a script
  Bytes received_;
  size_t taken_ = 0;
  std::vector<Bytes> expected_;
  std::string failure_;
  bool done_ = false;
  std::thread thread_;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 whose connects never complete: a listener with a full backlog.
class UnansweredPort {
 public:
  UnansweredPort();
  ~UnansweredPort();
  int port() const { return port_; }

 private:
  int listener_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

// Runs poll (one poll of the client) until done() holds or timeoutMs pass; true when it held.
// Rounds do not sleep: loopback delivers at once, and a peer's thread gets the processor between.
bool Pump(const std::function<void()>& poll, const std::function<bool()>& done, int timeoutMs = kWaitMs);

// The server sends records with a ping behind them; poll (a poll of the client, or a frame) runs
// with the server's until the client's answer to that ping is back, so every record before it has
// been handled.
bool DeliverBeforePing(FakePeer& server, const Bytes& records, const std::function<void()>& poll);

}  // namespace nerim::test::net
