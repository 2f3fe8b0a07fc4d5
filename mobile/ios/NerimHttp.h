// The updater's blocking HTTP client: text and JSON documents, and downloads that resume into a
// partial file with a range request. One transfer at a time; every call blocks until it ends.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "NerimUpdateError.h"

// One file of an updater manifest.
struct NerimEntry {
  std::string path;     // relative to the data directory, "/" separators
  std::string hash_;    // expected digest (unpadded Base64 of the SHA-1)
  std::string base;     // channel base URL, ending in "/"
  std::string version;  // build version of the channel
  int64_t size = 0;     // expected size in bytes
};

// A parsed JSON object (the body of json()); its members are read by the manifest readers.
struct NerimJson;

class NerimHttp {
 public:
  struct Timeouts {
    // No byte for this long (connecting or receiving) ends a transfer with a time-out.
    std::chrono::milliseconds request{30000};
    // A whole transfer never takes longer than this.
    std::chrono::milliseconds resource{86400000};
  };
  // Called with the length of every chunk any transfer receives, on the calling thread.
  using Progress = std::function<void(int64_t length)>;
  // Text and JSON bodies (manifests, indexes) are small: a longer body is refused unread.
  static constexpr int64_t kMaxTextBytes = int64_t{8} << 20;  // 8 MiB

  NerimHttp();
  // maxTextBytes: the longest text body taken (tests use a small one).
  explicit NerimHttp(Timeouts timeouts, int64_t maxTextBytes = kMaxTextBytes);
  ~NerimHttp();
  NerimHttp(const NerimHttp&) = delete;
  NerimHttp& operator=(const NerimHttp&) = delete;

  // One GET (with "Range: bytes=<offset>-" when offset > 0) into the destination the caller set
  // up; returns the HTTP status, throws kNerimFailed when no status arrived.
  long get(const std::string& url, int64_t offset);
  // The body of a 200 answer as UTF-8 text (without a leading byte-order mark). A body longer
  // than the client's maximum (kMaxTextBytes unless it was made with another) fails with
  // "resposta grande demais em <url>".
  std::string text(const std::string& url);
  // text() parsed as a JSON object.
  std::shared_ptr<const NerimJson> json(const std::string& url);
  // Resumes the file at path from its current length (a 200 answer rewrites it from byte 0).
  // limit >= 0: the file never grows past limit bytes; a server that sends (or announces) more
  // ends the transfer with kNerimTooLarge, the bytes already there left as they are.
  void download(const std::string& url, const std::string& path, int64_t limit = -1);

  const Progress& progress() const { return _progress; }
  void setProgress(Progress progress) { _progress = std::move(progress); }

  // From any thread: ends the transfer in progress and every later one with a failure.
  // Used when the updater is torn down in the middle of a run.
  void abort();

 private:
  static size_t onData(char* data, size_t size, size_t count, void* self);
  bool onResponse();
  long perform(const std::string& url, int64_t offset);

  Timeouts _timeouts;
  int64_t _maxTextBytes;
  void* _session = nullptr;  // CURL easy handle, reused for every transfer
  void* _multi = nullptr;    // CURLM handle that drives it, so a transfer can be woken and ended
  std::atomic<bool> _aborted{false};

  // Per-transfer fields: written by the transfer callbacks, which run on the calling thread
  // inside get(); nothing else touches them.
  long _status = 0;
  bool _responded = false;  // the response rule has run for this transfer
  bool _refused = false;    // the body was refused (a status other than 200/206 without _data)
  bool _tooLarge = false;   // the body passed its limit and was stopped
  int64_t _limit = -1;      // a download's largest file size; -1: none
  int64_t _fileEnd = 0;     // where a download's next byte lands in its file
  std::string _error;       // first failure of the transfer; empty when none
  int _file = -1;           // destination of a download
  std::string* _data = nullptr;  // destination of a text request
  std::chrono::steady_clock::time_point _lastActivity;
  Progress _progress;
};

// "endereço inválido" unless url is an absolute http or https URL with a host.
bool NerimHttpValidUrl(const std::string& url);
