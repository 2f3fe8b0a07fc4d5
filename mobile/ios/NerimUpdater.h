// The updater's logic: brings the data directory up to date from the patch server (a PC and a
// mobile channel), on its own thread, and reports to its view through NerimUpdaterReporter.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "NerimHttp.h"
#include "NerimPrintable.h"

// The patch server used when neither "nerim-update.cfg" nor the shell names one (HTTPS).
extern const char* const kNerimDefaultPatchServer;

// What the updater needs of its view (the updater screen). Every call comes from the updater
// thread; the view hands the values over to its main thread and must never wait for that thread
// inside these calls (the main thread may be joining the updater thread).
class NerimUpdaterReporter {
 public:
  virtual ~NerimUpdaterReporter() = default;
  // Header, file, left and right texts, bytes done and total (total < 1: no bar, no percent).
  virtual void ui(const std::string& header, const std::string& file, const std::string& left,
                  const std::string& right, int64_t done, int64_t total) = 0;
  // The length of every chunk received (the view's byte counter behind its speed estimate).
  virtual void received(int64_t length) = 0;
  // The view's speed text for `remaining` bytes at absolute time `now` in seconds.
  virtual std::string speed(int64_t remaining, double now) = 0;
  // The run failed with this reason; the updater no longer runs (a new start() may retry).
  virtual void failed(const std::string& reason) = 0;
  // The run is done (skipped or up to date): the view finishes on its main thread.
  virtual void finish() = 0;
};

struct NerimUpdaterOptions {
  std::string dataDir;  // every file below is relative to it
  // The shell's "NerimPatchServer" information key; empty when it has none.
  std::string bundlePatchServer;
  NerimHttp::Timeouts timeouts;
  std::chrono::milliseconds retryDelay{1500};  // between the attempts of one download
  // Bytes available at a directory, none when unknown. Null: the file system's answer.
  std::function<std::optional<int64_t>(const std::string& dir)> freeSpace;
  // Marks one top-level item as excluded from the device backup. Null: this host keeps no
  // device backup, so nothing is marked.
  std::function<void(const std::string& path)> excludeFromBackup;
};

class NerimUpdater {
 public:
  using Config = std::map<std::string, std::string>;
  struct StateLine {
    std::string size, time, digest;  // size and modification time (ms) as "%lld" texts
  };
  using State = std::map<std::string, StateLine>;   // by relative path, in its own letter case
  using Entries = std::map<std::string, NerimEntry>;  // by lower-cased relative path
  struct Bases {
    std::string server, pc, mobile;  // each ends in "/"
  };
  enum class Channel { Read, Empty, NoBuilds };

  NerimUpdater(NerimUpdaterOptions options, NerimUpdaterReporter& reporter);
  // Ends a run in progress (its transfer is cut short) and waits for its thread; nothing more
  // is reported.
  ~NerimUpdater();
  NerimUpdater(const NerimUpdater&) = delete;
  NerimUpdater& operator=(const NerimUpdater&) = delete;

  // Starts a run on a new thread unless one runs or the updater has finished; true when it did.
  bool start();
  // The view finished (success, or the player chose to play): later starts do nothing.
  void markFinished() { _finished = true; }
  bool running() const { return _running; }
  bool finished() const { return _finished; }

  // The whole run on the calling thread; failures are thrown as NerimUpdateError.
  void update();

  Config readConfig() const;
  Bases bases(const Config& config) const;
  State readState() const;
  void writeState(const State& state) const;
  // The file's digest (from the state when its size and time are unchanged), none when it is
  // no regular file.
  std::optional<std::string> localHash(const std::string& localPath, const std::string& relative, State& state);
  // Adds the channel's files. The PC channel without builds or files throws.
  Channel readChannel(const std::string& base, bool pc, Entries& entries, std::vector<std::string>& order);
  void removeUnlisted(const std::string& dir, const std::string& relative, const Entries& entries, State& state);
  // Downloads, verifies and installs one file; returns done + its size.
  int64_t download(const NerimEntry& entry, const std::string& label, int64_t done, int64_t total, State& state);
  void excludeFromBackup();

  // The local path of a relative path, or empty when it would lead outside the data directory
  // (an unsafe path, or an existing directory on the way that is a link or no directory).
  std::string localPath(const std::string& relative) const;

 private:
  void run();
  void ui(const std::string& header) { _reporter.ui(header, "", "", "", 0, 0); }
  void checkAborted() const;
  void reject(const std::string& path, const std::string& problem);
  bool createParents(const std::string& relative) const;
  void waitBeforeRetry();
  void resetProgress();

  NerimUpdaterOptions _options;
  NerimUpdaterReporter& _reporter;
  NerimHttp _http;  // used by the updater thread only

  std::mutex _startLock;  // start() against itself
  std::thread _thread;
  std::atomic<bool> _running{false};
  std::atomic<bool> _finished{false};
  std::atomic<bool> _aborted{false};
  std::mutex _retryLock;  // with _retryWake: an interruptible wait between attempts
  std::condition_variable _retryWake;

  // Per run, on the updater thread only.
  std::vector<std::string> _rejected;  // paths of manifest entries that could not be used
  std::set<std::string> _rejectedKeys;  // their keys, so that a local copy is never removed
  double _lastUi = 0;                   // time of the last download progress report
};

namespace nerim::updater {

// Size and modification time (ms since 1970) of a regular file; false for anything else.
bool FileInfo(const std::string& path, int64_t* size, int64_t* timeMs);
// Unpadded Base64 of the file's SHA-1; throws kNerimFailed "não foi possível ler <name>".
std::string Sha1(const std::string& path);
// The text ending in "/".
std::string Slash(const std::string& text);
// The URL of an entry's file: base + "Builds/" + version + "/" + the percent-encoded path.
std::string FileUrl(const NerimEntry& entry);
// Whether a lower-cased relative path is one of the player's own files.
bool IsProtected(const std::string& key);
// Whether a lower-cased relative path names the development login file, which the updater never
// writes (in any directory).
bool IsDevelopmentLoginFile(const std::string& key);
// Printable (NerimPrintable.h): text from the server or a manifest as it may be shown or logged.

}  // namespace nerim::updater
