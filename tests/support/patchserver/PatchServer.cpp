/*
 * Runs a small HTTP server on the loopback address that hands out files from memory and can spoil
 * its answers on request. The constructor opens the socket and starts one thread, which accepts
 * connections in turn, reads the request head, logs it, picks a rule and a file, and sends the
 * reply. Tests change files and rules and read the log from their own threads, so these maps and
 * the log share one mutex. A pipe wakes the thread out of its waits when the server is destroyed.
 */
#include "PatchServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace nerim::test {

namespace {

// No connection and no server lives longer than this, whatever a test does.
constexpr int kIoTimeoutMs = 5000;
constexpr auto kLifetime = std::chrono::seconds(90);

// Undoes percent escapes: "%4A" gives 4 * 16 + 10 = 74, the letter J. A '%' without two hex digits
// after it is kept as it stands.
std::string Decode(const std::string& s) {
  auto hex = [](char h) -> int {
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The timeout covers each wait for buffer space, not the whole transfer. count grows after every
// send, so a caller learns how much went out even when the result is false.
bool SendAll(int fd, const std::string& bytes, size_t* count = nullptr) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, kIoTimeoutMs) <= 0) return false;
    // MSG_NOSIGNAL makes a client that hung up show as an error here; otherwise SIGPIPE could end
    // the test process.
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
    if (count) *count += static_cast<size_t>(n);
  }
  return true;
}

// A head without Content-Length: the body ends when the connection closes.
std::string OpenEndedHeader(int status, const char* reason, const std::string& extra) {
  char head[128];
  std::snprintf(head, sizeof head, "HTTP/1.1 %d %s\r\nConnection: close\r\n", status, reason);
  return head + extra + "\r\n";
}

// Waits until the client closes the connection (or the server stops), reading what it sends.
void WaitForClose(int fd, int wakeFd) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIoTimeoutMs * 2);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(p, 2, 100) < 0) return;
    if (p[1].revents) return;
    if (p[0].revents) {
      char scratch[512];
      if (recv(fd, scratch, sizeof scratch, 0) <= 0) return;
    }
  }
}

std::string Header(int status, const char* reason, size_t length, const std::string& extra) {
  char head[256];
  std::snprintf(head, sizeof head, "HTTP/1.1 %d %s\r\nContent-Length: %zu\r\nConnection: close\r\n", status, reason,
                length);
  return head + extra + "\r\n";
}

// The client under test follows the proxy variables; the test server is always reached directly.
[[maybe_unused]] const bool kDirect = [] {
  // Initialising the constant is what clears the variables, and it does so for the whole process.
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    unsetenv(name);
  return true;
}();

}  // namespace

PatchServer::PatchServer() {
  listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0 || pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("patch server: socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back after bind.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_, 16) != 0 ||
      getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("patch server: bind");
  port_ = ntohs(addr.sin_port);
  // The thread starts last because loop uses the listening socket and the pipe at once.
  thread_ = std::thread([this] { loop(); });
}

PatchServer::~PatchServer() {
  // The order matters: set the flag, wake the thread, join it, and close the descriptors only when
  // nothing polls them any more. The byte is never read from the pipe, so every later poll on it
  // returns at once too.
  stop_ = true;
  if (write(wake_[1], "x", 1) < 0) {
  }
  thread_.join();
  close(listen_);
  close(wake_[0]);
  close(wake_[1]);
}

std::string PatchServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void PatchServer::put(const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(lock_);
  files_[path] = bytes;
}

void PatchServer::remove(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  files_.erase(path);
}

void PatchServer::rule(const std::string& path, Rule rule) {
  std::lock_guard<std::mutex> hold(lock_);
  rules_[path] = rule;
}

void PatchServer::clearRules() {
  std::lock_guard<std::mutex> hold(lock_);
  rules_.clear();
}

std::vector<PatchRequest> PatchServer::requests() const {
  std::lock_guard<std::mutex> hold(lock_);
  return log_;
}

std::vector<PatchRequest> PatchServer::requestsOf(const std::string& path) const {
  std::vector<PatchRequest> out;
  // Works on the copy from requests(), which takes the lock itself; holding lock_ here as well
  // would deadlock.
  for (const PatchRequest& r : requests())
    if (r.path == path) out.push_back(r);
  return out;
}

bool PatchServer::waitForRequest(const std::string& path, int timeoutMs) const {
  std::unique_lock<std::mutex> hold(lock_);
  // The log is checked before waiting, so a request that already came in counts until
  // clearRequests. The lock is released during the wait, which lets serve add entries.
  return logged_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
    for (const PatchRequest& r : log_)
      if (r.path == path) return true;
    return false;
  });
}

void PatchServer::clearRequests() {
  std::lock_guard<std::mutex> hold(lock_);
  log_.clear();
}

void PatchServer::loop() {
  const auto until = std::chrono::steady_clock::now() + kLifetime;
  while (!stop_ && std::chrono::steady_clock::now() < until) {
    pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // The one-second limit brings the loop back to check its lifetime when nobody connects.
    if (poll(p, 2, 1000) <= 0) continue;
    if (p[1].revents) break;
    const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections are served one after another, so a stalled reply holds up the next client. serve
    // leaves fd open, and each of its early returns ends the connection through the close below.
    serve(fd);
    close(fd);
  }
}

void PatchServer::serve(int fd) {
  // Request head.
  std::string head;
  // The head may arrive in several pieces, so they are gathered up to the blank line. A timeout, a
  // hang-up, a stop or more than 64 KiB drops the connection without a log entry.
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(p, 2, kIoTimeoutMs) <= 0 || p[1].revents) return;
    char chunk[1024];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    head.append(chunk, static_cast<size_t>(n));
    if (head.size() > 65536) return;
  }
  PatchRequest request;
  const size_t sp1 = head.find(' ');
  const size_t sp2 = head.find(' ', sp1 + 1);
  if (sp1 == std::string::npos || sp2 == std::string::npos) return;
  std::string target = head.substr(sp1 + 1, sp2 - sp1 - 1);
  // The query is cut before decoding, so an escaped "%3F" stays part of the path. The leading
  // slash goes too, to match keys such as "Builds/builds_index.json".
  target = target.substr(0, target.find('?'));
  request.path = Decode(target.substr(target.empty() || target[0] != '/' ? 0 : 1));
  // Starts at the end of the request line and steps from one line break to the next. "Range:
  // bytes=40-" is stored as "bytes=40-", whatever the case of the header name.
  for (size_t at = head.find("\r\n"); at != std::string::npos && at + 2 < head.size();) {
    const size_t end = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, end - at - 2);
    if (line.size() > 6 && strncasecmp(line.c_str(), "range:", 6) == 0) {
      size_t v = 6;
      while (v < line.size() && line[v] == ' ') ++v;
      request.range = line.substr(v);
    }
    at = end;
  }

  Rule rule;
  bool found = false;
  std::string body;
  size_t entry = 0;  // this request's place in the log
  {
    // Logging, rule and file lookup happen under one lock, and rule and body are copied, so the
    // slow sending runs without it. The entry is logged before the reply, so waitForRequest can
    // return while the body is still on its way.
    std::lock_guard<std::mutex> hold(lock_);
    entry = log_.size();
    log_.push_back(request);
    logged_.notify_all();
    auto r = rules_.find(request.path);
    // A positive times counts down per request and the rule is ignored once it reaches 0; a
    // negative one never runs out.
    if (r != rules_.end() && r->second.times != 0) {
      rule = r->second;
      if (r->second.times > 0) --r->second.times;
    }
    auto f = files_.find(request.path);
    if (f != files_.end()) {
      found = true;
      body = f->second;
    }
  }

  // These two faults come before the file check, so they also work for paths that were never
  // published.
  switch (rule.fault) {
    case Fault::Status: {
      const std::string text = "erro de teste";
      SendAll(fd, Header(rule.status, "Test", text.size(), "") + text);
      return;
    }
    case Fault::StallEarly:
      WaitForClose(fd, wake_[0]);
      return;
    default:
      break;
  }
  if (!found) {
    const std::string text = "nao encontrado";
    SendAll(fd, Header(404, "Not Found", text.size(), "") + text);
    return;
  }

  size_t from = 0;
  bool partial = false;
  if (!request.range.empty() && rule.fault != Fault::IgnoreRange) {
    unsigned long long start = 0;
    if (std::sscanf(request.range.c_str(), "bytes=%llu-", &start) == 1) {
      // With a body of 100 bytes, "bytes=40-" sends 60 bytes marked 40-99/100, while "bytes=100-"
      // gets a 416. An empty body refuses every start.
      if (start >= body.size()) {
        SendAll(fd, Header(416, "Range Not Satisfiable", 0, "Content-Range: bytes */" + std::to_string(body.size()) + "\r\n"));
        return;
      }
      from = static_cast<size_t>(start);
      partial = true;
    }
  }
  std::string payload = body.substr(from);
  // Flips bits in the middle byte only, so the length still matches but the digest doesn't.
  if (rule.fault == Fault::Corrupt && !payload.empty()) payload[payload.size() / 2] ^= 0x5A;
  std::string extra;
  if (partial)
    extra = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) + "/" +
            std::to_string(body.size()) + "\r\n";
  // Content-Length states the full payload even for Stall and Break, which is how the client can
  // tell that their shortened bodies are incomplete.
  const std::string response = Header(partial ? 206 : 200, partial ? "Partial Content" : "OK", payload.size(), extra);

  size_t sent = 0;
  size_t headSize = response.size();
  switch (rule.fault) {
    case Fault::Stall:
      if (SendAll(fd, response + payload.substr(0, std::min(rule.after, payload.size())), &sent))
        WaitForClose(fd, wake_[0]);
      break;
    case Fault::Break:
      SendAll(fd, response + payload.substr(0, std::min(rule.after, payload.size())), &sent);
      break;
    case Fault::NoLength:
    case Fault::Endless: {
      const std::string open =
          OpenEndedHeader(partial ? 206 : 200, partial ? "Partial Content" : "OK", extra);
      // The open-ended head has a different length, and the body count at the end subtracts it.
      headSize = open.size();
      bool ok = SendAll(fd, open + payload, &sent);
      if (rule.fault == Fault::NoLength) break;
      // Endless follows the real payload with filler until about 64 MiB of body is out, a send
      // fails or the server stops.
      const std::string filler(65536, 'x');
      while (ok && sent < headSize + (size_t{64} << 20) && !stop_) ok = SendAll(fd, filler, &sent);
      break;
    }
    default:
      SendAll(fd, response + payload, &sent);
      break;
  }
  std::lock_guard<std::mutex> hold(lock_);
  // clearRequests may have emptied the log meanwhile, hence the index check. A reply cut off
  // inside its head counts as 0 body bytes instead of wrapping around.
  if (entry < log_.size()) log_[entry].bodySent = sent > headSize ? sent - headSize : 0;
}

}  // namespace nerim::test
