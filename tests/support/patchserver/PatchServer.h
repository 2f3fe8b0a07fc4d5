// A patch server for the updater's tests: plain HTTP/1.1 on 127.0.0.1 (port 0), one connection
// at a time on its own thread, every wait bounded. Serves in-memory files with "Range: bytes=N-"
// support, and can be told to misbehave per path: another status, a 200 for a range request,
// a body that stalls or breaks off, a corrupted body.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nerim::test {

struct PatchRequest {
  std::string path;   // decoded, without the leading "/"
  std::string range;  // the "Range" header's value, empty when none
  size_t bodySent = 0;  // body bytes the server got out before it ended the answer
};

class PatchServer {
 public:
  enum class Fault {
    None,
    Status,       // answer `status` with a short body
    IgnoreRange,  // answer 200 with the whole file even to a range request
    Stall,        // send the headers and `after` body bytes, then nothing until the client leaves
    StallEarly,   // accept the request and send nothing at all until the client leaves
    Break,        // announce the whole length, send `after` body bytes, then close
    Corrupt,      // the right length, one byte changed
    NoLength,     // no Content-Length: the body is the file and ends when the server closes
    Endless,      // no Content-Length: the file, then filler bytes until the client leaves
                  // (or 64 MiB)
  };
  struct Rule {
    Rule(Fault fault = Fault::None, int status = 0, size_t after = 0, int times = -1)
        : fault(fault), status(status), after(after), times(times) {}
    Fault fault;
    int status;    // for Status
    size_t after;  // body bytes sent before a Stall or Break
    int times;     // for this many requests of the path, then normal again; -1: always
  };

  PatchServer();
  ~PatchServer();
  PatchServer(const PatchServer&) = delete;
  PatchServer& operator=(const PatchServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>/"
  std::string base() const;

  void put(const std::string& path, const std::string& bytes);
  void remove(const std::string& path);
  void rule(const std::string& path, Rule rule);
  void clearRules();

  std::vector<PatchRequest> requests() const;
  // Requests of one path.
  std::vector<PatchRequest> requestsOf(const std::string& path) const;
  void clearRequests();
  // Waits until a request of the path has arrived; false when none did within the time.
  bool waitForRequest(const std::string& path, int timeoutMs = 20000) const;

 private:
  void loop();
  void serve(int fd);

  int listen_ = -1;
  int wake_[2] = {-1, -1};  // written to stop the thread
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;  // guards files_, rules_ and log_
  mutable std::condition_variable logged_;
  std::map<std::string, std::string> files_;
  std::map<std::string, Rule> rules_;
  std::vector<PatchRequest> log_;
  std::thread thread_;
};

}  // namespace nerim::test
