/*
 * Gives tests loopback TCP endpoints: a peer that serves one connection at a time, a port that
 * refuses connects and one that leaves them unanswered. In the peer, ReadSome does the socket
 * reads and appends to received_, while Take moves taken_ along that record without erasing it.
 * Poll drives this without waiting, Expect and WaitClosed wait up to a deadline, and Start runs
 * the same calls as a script on a thread. The mutex covers the record and the script's results but
 * not the descriptors, so leave the connection to the script's thread until Join.
 */
#include "FakePeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "NetActorPackets.h"
#include "NetPackets.h"

namespace nerim::test::net {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as an endless wait. Less than a whole
// millisecond rounds down to 0, which callers treat as expired.
int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Binding to port 0 lets the system choose, and getsockname reads the choice back. The socket is
// not listening yet, and the caller owns the descriptor; on failure the result is -1 and port is
// left unset.
int BoundSocket(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

// Also true on a hang-up or error, which poll reports unasked; the read or write that follows then
// finds out which it was.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  while (true) {
    const int r = poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

}  // namespace

FakePeer::FakePeer() {
  listener_ = BoundSocket(&port_);
  if (listener_ >= 0) listen(listener_, 4);
}

FakePeer::~FakePeer() {
  // The script uses the descriptors, so it must finish before they are closed.
  if (thread_.joinable()) thread_.join();
  Close();
  if (listener_ >= 0) close(listener_);
}

bool FakePeer::TryAccept() {
  if (conn_ >= 0) return true;
  // The listener is a blocking socket, so the zero-timeout check comes first to keep accept4 from
  // waiting.
  if (listener_ < 0 || !WaitFor(listener_, POLLIN, 0)) return false;
  conn_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (conn_ < 0) return false;
  const int one = 1;
  // Without this, small parts could be held back and merged, and a test that sends an answer in
  // pieces would lose its cuts.
  setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  clientClosed_ = false;
  return true;
}

bool FakePeer::Accept(int timeoutMs) {
  if (conn_ >= 0) return true;
  if (listener_ < 0 || !WaitFor(listener_, POLLIN, timeoutMs)) return false;
  return TryAccept();
}

// True means the connection is still open, not that bytes came: a timeout returns true as well.
// Callers look at the byte count to see progress.
bool FakePeer::ReadSome(int timeoutMs) {
  if (conn_ < 0 || clientClosed_) return false;
  if (!WaitFor(conn_, POLLIN, timeoutMs)) return true;
  uint8_t buffer[65536];
  const ssize_t n = recv(conn_, buffer, sizeof(buffer), MSG_DONTWAIT);
  if (n > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.insert(received_.end(), buffer, buffer + n);
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  // Reached on an orderly close (0) and on errors such as a reset; both count as closed by the
  // client. conn_ itself stays open until Close.
  clientClosed_ = true;
  return false;
}

bool FakePeer::Poll() {
  if (!TryAccept()) return false;
  bool open = true;
  // Everything that waits now.
  while (open && WaitFor(conn_, POLLIN, 0)) {
    const size_t before = received().size();
    open = ReadSome(0);
    // ReadSome can return true without adding bytes, for example after an interrupted call;
    // stopping here keeps Poll from spinning.
    if (received().size() == before) break;
  }
  return open && !clientClosed_;
}

size_t FakePeer::Available() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_.size() - taken_;
}

// With taken_ at 3, taking 2 copies bytes 3 and 4 and leaves taken_ at 5. A null out skips the
// bytes.
bool FakePeer::Take(size_t n, Bytes* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (received_.size() - taken_ < n) return false;
  if (out)
    out->assign(received_.begin() + static_cast<std::ptrdiff_t>(taken_),
                received_.begin() + static_cast<std::ptrdiff_t>(taken_ + n));
  taken_ += n;
  return true;
}

bool FakePeer::Expect(size_t n, Bytes* out, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Available() < n) {
    const int left = Remaining(deadline);
    if (left == 0 || !ReadSome(left)) break;
  }
  // Take decides the result, so a close or timeout after enough bytes arrived still succeeds, and
  // a short wait takes nothing.
  return Take(n, out);
}

bool FakePeer::Send(const Bytes& bytes) {
  if (conn_ < 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a send to a closed client into an error instead of a SIGPIPE that would
    // end the test process. MSG_DONTWAIT makes a full buffer return at once, so the wait below
    // stays within the deadline.
    const ssize_t n = send(conn_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      const int left = Remaining(deadline);
      if (left == 0 || !WaitFor(conn_, POLLOUT, left)) return false;
      continue;
    }
    return false;
  }
  return true;
}

void FakePeer::Close() {
  if (conn_ >= 0) {
    close(conn_);
    conn_ = -1;
  }
}

bool FakePeer::IsClientClosed() const {
  return clientClosed_;
}

bool FakePeer::WaitClosed(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!clientClosed_) {
    const int left = Remaining(deadline);
    if (left == 0) return false;
    ReadSome(left);
  }
  return true;
}

void FakePeer::Start(std::vector<Step> steps) {
  thread_ = std::thread([this, steps = std::move(steps)] {
    std::string failed;
    for (const Step& step : steps) {
      bool ok = true;
      switch (step.kind) {
        case Step::kAccept:
          ok = Accept();
          break;
        case Step::kSend:
          ok = Send(step.bytes);
          break;
        case Step::kExpect: {
          Bytes block;
          ok = Expect(step.count, &block);
          // Locked only after Expect returns, since Expect takes the same non-recursive mutex. A
          // failed step stores an empty block.
          std::lock_guard<std::mutex> lock(mutex_);
          expected_.push_back(std::move(block));
          break;
        }
        case Step::kClose:
          Close();
          break;
        case Step::kWaitClosed:
          ok = WaitClosed();
          break;
      }
      if (!ok) {
        failed = step.note;
        break;
      }
    }
    // The outcome and done_ change under one lock, so whoever sees done_ also sees the right
    // failure. done_ is set after a failed step too.
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = failed;
    done_ = true;
  });
}

bool FakePeer::Join() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  return done_ && failure_.empty();
}

bool FakePeer::IsScriptDone() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

std::string FakePeer::failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

std::vector<Bytes> FakePeer::expected() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return expected_;
}

Bytes FakePeer::received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

RefusingPort::RefusingPort() {
  // Keeping the descriptor bound reserves the port, so no other listener is given it while the
  // test expects refusals.
  fd_ = BoundSocket(&port_);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) close(fd_);
}

UnansweredPort::UnansweredPort() {
  listener_ = BoundSocket(&port_);
  if (listener_ < 0) return;
  listen(listener_, 0);
  // One connection fills the queue of a listener with no backlog; later connects get no answer.
  filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  // The kernel completes this connect although nothing calls accept, so the constructor does not
  // hang on it.
  if (filler_ >= 0) connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
}

UnansweredPort::~UnansweredPort() {
  if (filler_ >= 0) close(filler_);
  if (listener_ >= 0) close(listener_);
}

// done is tested first, so a condition that already holds runs no poll. The deadline is checked
// between rounds and does not interrupt a poll in progress.
bool Pump(const std::function<void()>& poll, const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    poll();
    std::this_thread::yield();
  }
  return true;
}

bool DeliverBeforePing(FakePeer& server, const Bytes& records, const std::function<void()>& poll) {
  server.Poll();
  // The Poll above brings waiting bytes into this count, so an earlier 254 among them is not taken
  // for the new answer. With 12 bytes before, a 13th equal to 254 ends the wait.
  const size_t before = server.received().size();
  if (!server.Send(packet::Joined({records, packet::Ping()}))) return false;
  // The answer to this ping: a 254 after what had come before.
  return Pump(
      [&] {
        poll();
        server.Poll();
      },
      [&] {
        const Bytes received = server.received();
        return received.size() > before && received.back() == 254;
      });
}

}  // namespace nerim::test::net
