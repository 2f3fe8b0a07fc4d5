/*
 * Brings the data directory in line with the file lists of two server channels, desktop and
 * mobile. A worker thread reads the settings, merges both manifests into one table by path key,
 * clears stale files under "mobile", compares local files by size and hash, and downloads what
 * differs through ".part" files that are renamed into place. A tab-separated state file remembers
 * digests between runs, so unchanged files need no rehash. Failures travel as exceptions to the
 * thread's top, which reports them; destruction sets an abort flag, wakes the waits and joins the
 * thread.
 */
#include "NerimUpdater.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/sha.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "NerimJson.h"
#include "NerimMainIOS.h"
#include "NerimUpdaterManifest.h"

const char* const kNerimDefaultPatchServer = "https://patch.korrindal.net/";

namespace nerim::updater {

namespace {

const char* const kTag = "NerimIOS";
const char* const kStateFile = ".nerim-update-state";
const char* const kConfigFile = "nerim-update.cfg";
const char* const kMobileMissing = " (canal mobile indisponível)";

// Counts the first try too, so one file waits for a retry at most three times.
constexpr int kAttempts = 4;
constexpr int kStateEvery = 50;
// 64 MiB that must stay free on top of the bytes to download.
constexpr int64_t kFreeMargin = 67108864;
constexpr double kCheckReportEvery = 0.1;
constexpr double kDownloadReportEvery = 0.2;
constexpr size_t kHashBlock = 65536;

// An item ending in "/" covers everything below that directory; the others must match the whole
// key. A protected file is fetched when it is missing but not replaced once it exists.
const char* const kProtected[] = {"ravok2.cfg", "config.ini", "mouse.cfg", "quickslot_1.cfg", "loca.cfg", "userdata/", "mark/"};
// Compared with lower-cased top-level names, so directories stand here without a slash.
const char* const kKeptInBackup[] = {"userdata",   "mark",      "screenshot",      "ravok2.cfg",
                                     "config.ini", "mouse.cfg", "quickslot_1.cfg", "loca.cfg"};

// Every line may carry server text (paths, URLs, reasons).
void Log(int level, const std::string& text) {
  NerimIOS_LogWrite(level, kTag, Printable(text).c_str());
}

std::string Lld(int64_t value) { return std::to_string(static_cast<long long>(value)); }

// Divides by 1024 * 1024: 1572864 bytes give "1.5 MB".
std::string Mb(int64_t bytes) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

// Sizes come from the server's lists, and their sum could pass the signed range. Clamping at the
// maximum keeps totals from turning negative, which would let a huge download pass the free space
// check.
int64_t AddSaturated(int64_t a, int64_t b) {
  int64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<int64_t>::max() : sum;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool EndsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool ReadWhole(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  *out = bytes.str();
  return true;
}

std::string Trim(const std::string& s) {
  size_t from = 0, to = s.size();
  while (from < to && (s[from] == ' ' || s[from] == '\t')) ++from;
  while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t')) --to;
  return s.substr(from, to - from);
}

// Lines split at any newline character (CR, LF, VT, FF, NEL, LS, PS).
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t skip = 0;
    if (c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      skip = 1;
    } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
      skip = 2;
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      skip = 3;
    }
    if (skip) {
      lines.push_back(line);
      line.clear();
      // The loop's own increment covers the last byte: a three-byte separator adds 2 here and 1
      // there.
      i += skip - 1;
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  // The last line is added even when empty, and CR LF yields an empty line between the two. The
  // settings reader passes over such lines because they hold no "=".
  lines.push_back(line);
  return lines;
}

std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The names in a directory but "." and ".."; none when it cannot be opened.
std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* item = readdir(d)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return names;
}

// Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". A slash is encoded as well, which is why
// the caller splits the path first.
std::string PercentEncode(const std::string& part) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : part) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Counts the blocks open to unprivileged processes, not all free ones. No value means the query
// failed, and the caller then goes on without a space check.
std::optional<int64_t> StatvfsFreeSpace(const std::string& dir) {
  struct statvfs fs;
  if (statvfs(dir.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

}  // namespace

// Succeeds for regular files only, following links; on failure both outputs keep their old values,
// so callers set them beforehand. The time is in milliseconds: 5 s and 7000000 ns give 5007.
bool FileInfo(const std::string& path, int64_t* size, int64_t* timeMs) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *size = static_cast<int64_t>(st.st_size);
  *timeMs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return true;
}

// Returns the digest as Base64 without padding, the form the manifest hashes are compared in: 20
// bytes encode to 28 characters, the last one "=", which leaves 27. Throws when the file cannot be
// opened or read.
std::string Sha1(const std::string& path) {
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path serves as the
  // name.
  const std::string name = path.substr(path.rfind('/') + 1);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) NerimUpdateFail("não foi possível ler " + name);
  CryptoPP::SHA1 sha;
  std::vector<unsigned char> block(kHashBlock);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    // A signal interrupted the read before any byte arrived; the same block is asked for again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      NerimUpdateFail("não foi possível ler " + name);
    }
    if (n == 0) break;
    sha.Update(block.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  unsigned char digest[CryptoPP::SHA1::DIGESTSIZE];
  sha.Final(digest);
  std::string text;
  CryptoPP::StringSource(digest, sizeof digest, true,
                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

std::string Slash(const std::string& text) { return EndsWith(text, "/") ? text : text + "/"; }

// Encodes each path segment on its own and keeps the slashes between them: version "12" and path
// "a b/c.txt" give "Builds/12/a%20b/c.txt" after the base.
std::string FileUrl(const NerimEntry& entry) {
  std::string url = entry.base + "Builds/" + entry.version + "/";
  size_t start = 0;
  for (;;) {
    const size_t end = entry.path.find('/', start);
    url += PercentEncode(entry.path.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    url += "/";
    start = end + 1;
  }
  return url;
}

bool IsDevelopmentLoginFile(const std::string& key) {
  return key == "nerim-test-login.cfg" || EndsWith(key, "/nerim-test-login.cfg");
}

// Expects a path key, not a raw path. "userdata/x" matches by prefix, while a plain file called
// "userdata" does not.
bool IsProtected(const std::string& key) {
  for (const char* item : kProtected) {
    if (EndsWith(item, "/") ? key.starts_with(item) : key == item) return true;
  }
  return false;
}

std::string Printable(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = p[i];
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F)
        escape(static_cast<unsigned char>(c));
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    // One UTF-8 sequence: its length and code point, or a byte that starts none.
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    // The lead byte gives its low bits and each following byte six more: C3 A9 starts with 3 and
    // ends as (3 << 6) | 0x29 = 0xE9.
    unsigned cp = len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    bool valid = len != 0 && n - i >= len;
    for (size_t k = 1; valid && k < len; ++k) {
      valid = (p[i + k] & 0xC0) == 0x80;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Smallest code point for each length. It rejects overlong forms such as C0 80, which decodes
    // to 0 although two bytes must hold at least 0x80.
    static const unsigned kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    valid = valid && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!valid) {
      // Only the lead byte is escaped and the scan resumes at the next one, so readable text right
      // after a broken sequence survives.
      escape(static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    // Well-formed but still a control: C2 85 decodes to 0x85 and comes out as "\xc2\x85", with
    // every byte of the sequence escaped.
    const bool control = (cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
    for (size_t k = 0; k < len; ++k) {
      if (control)
        escape(p[i + k]);
      else
        out += static_cast<char>(p[i + k]);
    }
    i += len;
  }
  return out;
}

}  // namespace nerim::updater

using namespace nerim::updater;

NerimUpdater::NerimUpdater(NerimUpdaterOptions options, NerimUpdaterReporter& reporter)
    : _options(std::move(options)), _reporter(reporter), _http(_options.timeouts) {
  // Paths are built as directory + "/" + name, so the directory must be non-empty and carry no
  // trailing slash. A lone "/" is kept, since stripping it would turn the root into an empty path.
  if (_options.dataDir.empty()) _options.dataDir = ".";
  while (_options.dataDir.size() > 1 && _options.dataDir.back() == '/') _options.dataDir.pop_back();
  resetProgress();
}

NerimUpdater::~NerimUpdater() {
  {
    // The flag changes under the lock the retry wait uses; otherwise the wake-up could fall
    // between that wait's test and its sleep, and be lost until the delay ran out.
    std::lock_guard<std::mutex> hold(_retryLock);
    _aborted = true;
  }
  _retryWake.notify_all();
  // Comes before the join, which lasts until the worker has left its current request.
  _http.abort();
  std::lock_guard<std::mutex> hold(_startLock);
  if (_thread.joinable()) _thread.join();
}

// Returns true only when a new run was started. After a failure it may be called again; after
// success or an abort it refuses. The lock keeps two callers from both creating a thread.
bool NerimUpdater::start() {
  std::lock_guard<std::mutex> hold(_startLock);
  if (_running || _finished || _aborted) return false;
  // A previous run has cleared its flag and is leaving: its thread ends at once.
  if (_thread.joinable()) _thread.join();
  _running = true;
  _thread = std::thread([this] { run(); });
  return true;
}

// Top of the worker thread. A successful update clears the running flag and reports the finish
// itself, so only failures come past the try block; one without a reason gets a generic text.
void NerimUpdater::run() {
  std::string reason;
  try {
    update();
    return;
  } catch (const NerimUpdateError& e) {
    reason = e.reason();
  } catch (const std::exception&) {
  }
  if (reason.empty()) reason = "erro desconhecido";
  // Cleared before the failure is reported, so a retry prompted by that report is not refused as
  // still running.
  _running = false;
  // The updater is being destroyed: the run ends without a log line or a report.
  if (_aborted) return;
  // Reasons quote the server (paths, URLs): the view shows them, the log keeps them.
  reason = Printable(reason);
  Log(6, "atualizador: falhou: " + reason);
  _reporter.failed(reason);
}

void NerimUpdater::checkAborted() const {
  if (_aborted) NerimUpdateFail("atualização interrompida");
}

void NerimUpdater::resetProgress() {
  _http.setProgress([this](int64_t length) { _reporter.received(length); });
}

// Notes a bad manifest entry without stopping the run; the update fails at its end if there was
// one. The key is also remembered so the stale-file cleanup leaves the local file alone, but only
// for a path that passes the safety test.
void NerimUpdater::reject(const std::string& path, const std::string& problem) {
  Log(5, "atualizador: entrada recusada (" + problem + "): " + path);
  _rejected.push_back(path);
  if (NerimSafeRelativePath(path)) _rejectedKeys.insert(NerimPathKey(path));
}

// A missing file gives an empty map, hence all defaults. Lines split at the first "=", so values
// may contain more of them; with a repeated key the last line wins. "skip = 1" gives key "skip",
// value "1".
NerimUpdater::Config NerimUpdater::readConfig() const {
  Config config;
  std::string text;
  if (!ReadWhole(_options.dataDir + "/" + kConfigFile, &text)) return config;
  for (const std::string& line : SplitLines(text)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    config[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  return config;
}

// The settings file comes first, then the bundled address, then the built-in one; empty values
// count as unset. With only server=S set, the desktop base is "S/" and the mobile base
// "S/mobile/"; "pc" and "mobile" each override their own base.
NerimUpdater::Bases NerimUpdater::bases(const Config& config) const {
  auto value = [&config](const char* key) -> std::string {
    const auto it = config.find(key);
    return it == config.end() ? std::string() : it->second;
  };
  Bases b;
  b.server = value("server");
  if (b.server.empty()) b.server = _options.bundlePatchServer;
  if (b.server.empty()) b.server = kNerimDefaultPatchServer;
  b.server = Slash(b.server);
  b.pc = value("pc").empty() ? b.server : Slash(value("pc"));
  b.mobile = value("mobile").empty() ? b.server + "mobile/" : Slash(value("mobile"));
  return b;
}

NerimUpdater::State NerimUpdater::readState() const {
  State state;
  std::string text;
  if (!ReadWhole(_options.dataDir + "/" + kStateFile, &text)) return state;
  size_t start = 0;
  // Start passes the size after the last line and ends the loop. A final newline produces one
  // empty line, which has a single field and is dropped below.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
      const size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) break;
      from = tab + 1;
    }
    // Path, size, time and digest, as writeState lays them out. A damaged line is skipped, which
    // costs no more than hashing that file again.
    if (fields.size() != 4) continue;
    // A line naming a path outside the data directory is no file of ours.
    if (!NerimSafeRelativePath(fields[0])) continue;
    state[fields[0]] = StateLine{fields[1], fields[2], fields[3]};
  }
  return state;
}

// Writes a temporary file and renames it over the old one, so a reader finds either the old state
// or the new one. Failure is only logged: the state saves rehashing, and an update is correct
// without it.
void NerimUpdater::writeState(const State& state) const {
  std::string text;
  for (const auto& [path, line] : state) text += path + "\t" + line.size + "\t" + line.time + "\t" + line.digest + "\n";
  const std::string path = _options.dataDir + "/" + kStateFile;
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  bool ok = fd >= 0;
  size_t written = 0;
  // A write may take only part of the data; the loop goes on from the bytes already written.
  while (ok && written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else written += static_cast<size_t>(n);
  }
  if (fd >= 0) {
    // Flushed before the rename, so the final name does not come to stand for data that has not
    // reached the disk.
    if (fsync(fd) != 0) ok = false;
    ::close(fd);
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(temporary.c_str());
    Log(5, "atualizador: não foi possível gravar " + std::string(kStateFile));
  }
}

// Returns the remembered digest when size and modification time both match as text; otherwise
// hashes the file and updates the state in memory, which the caller must write out. No value means
// there is no regular file there.
std::optional<std::string> NerimUpdater::localHash(const std::string& local, const std::string& relative, State& state) {
  int64_t size = 0, time = 0;
  if (!FileInfo(local, &size, &time)) return std::nullopt;
  const std::string sizeText = Lld(size), timeText = Lld(time);
  const auto known = state.find(relative);
  if (known != state.end() && known->second.size == sizeText && known->second.time == timeText) return known->second.digest;
  std::string digest = Sha1(local);
  state[relative] = StateLine{sizeText, timeText, digest};
  return digest;
}

// Turns a manifest path into a local one, or returns an empty string when it must not be used.
std::string NerimUpdater::localPath(const std::string& relative) const {
  if (!NerimSafeRelativePath(relative)) return std::string();
  std::string path = _options.dataDir;
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('/', start);
    if (slash == std::string::npos) break;
    path += "/" + relative.substr(start, slash - start);
    struct stat st;
    // An existing parent must be a real directory. Because of lstat a link counts as none, so a
    // path cannot lead out through it. Missing parents pass, as createParents makes them before a
    // download.
    if (lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return std::string();
    start = slash + 1;
  }
  return _options.dataDir + "/" + relative;
}

// Creates each directory above the file, but not the last component, which is the file itself.
bool NerimUpdater::createParents(const std::string& relative) const {
  std::string path = _options.dataDir;
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('/', start);
    if (slash == std::string::npos) return true;
    path += "/" + relative.substr(start, slash - start);
    // An existing name is accepted here and tested by the lstat below, which turns down files and
    // links.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    start = slash + 1;
  }
}

// Adds one channel's files to the shared table. It must run for the desktop channel first, because
// mobile entries are checked against the desktop ones and replace them under the same key.
NerimUpdater::Channel NerimUpdater::readChannel(const std::string& base, bool pc, Entries& entries,
                                                std::vector<std::string>& order) {
  const auto index = _http.json(base + "Builds/builds_index.json");
  const std::optional<std::string> version = NerimBuildVersion(*index);
  if (!version) {
    // Without builds the desktop files cannot be checked at all: never a success.
    if (pc) NerimUpdateFail("lista inválida em " + base);
    return Channel::NoBuilds;
  }
  const auto manifest = _http.json(base + "Builds/build_" + *version + ".json");
  const std::vector<NerimManifestItem> items = NerimManifestItems(*manifest, base);
  if (items.empty()) {
    // An empty desktop list ends the run, while an empty mobile one is told apart from a read one
    // so that the cleanup under "mobile" does not run on it.
    if (pc) NerimUpdateFail("lista inválida em " + base);
    return Channel::Empty;
  }
  for (const NerimManifestItem& item : items) {
    if (!item.problem.empty()) {
      reject(item.path, item.problem);
      continue;
    }
    const std::string key = NerimPathKey(item.path);
    if (pc && (EndsWith(key, ".exe") || EndsWith(key, ".dll"))) continue;
    // The development login file holds a password; it comes only from the developer's own hands.
    if (IsDevelopmentLoginFile(key)) {
      Log(5, "atualizador: entrada ignorada (arquivo de login de desenvolvimento): " + Printable(item.path));
      continue;
    }
    // A mobile file that names the desktop hash it was made from counts only while the desktop
    // list still has that hash. If the desktop file moved from A to B and the mobile one names A,
    // the desktop entry stays.
    if (!pc && item.hasSourceHash) {
      const auto source = entries.find(key);
      if (source == entries.end() || source->second.hash_ != item.sourceHash) continue;
    }
    // A key enters the order once, so a replaced entry keeps its first position and is neither
    // checked nor counted twice.
    if (entries.find(key) == entries.end()) order.push_back(key);
    entries[key] = NerimEntry{item.path, item.hash, base, *version, item.size};
  }
  return Channel::Read;
}

void NerimUpdater::removeUnlisted(const std::string& dir, const std::string& relative, const Entries& entries,
                                  State& state) {
  for (const std::string& name : DirectoryNames(dir)) {
    const std::string path = dir + "/" + name;
    const std::string rel = relative + name;
    struct stat st;
    // lstat: a link is removed as itself and never followed out of the data directory.
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // The contents go first, then rmdir removes the directory only if nothing is left in it; one
      // that still holds listed files stays.
      removeUnlisted(path, rel + "/", entries, state);
      rmdir(path.c_str());
      continue;
    }
    // Unfinished downloads are left for the next attempt at their file.
    if (EndsWith(rel, ".part")) continue;
    const std::string key = NerimPathKey(rel);
    // A file whose entry was rejected is still named by the server, so it is not treated as stale.
    if (entries.count(key) || _rejectedKeys.count(key)) continue;
    if (unlink(path.c_str()) == 0) Log(4, "atualizador: removido " + rel);
    state.erase(rel);
  }
}

// Sleeps for the retry delay but returns early on an abort; the caller tests the flag again before
// its next attempt.
void NerimUpdater::waitBeforeRetry() {
  std::unique_lock<std::mutex> hold(_retryLock);
  _retryWake.wait_for(hold, _options.retryDelay, [this] { return _aborted.load(); });
}

// Fetches one file into its ".part" neighbour, verifies it and renames it into place. Takes the
// bytes finished by earlier files and returns that count plus this file's listed size, which the
// caller passes to the next call.
int64_t NerimUpdater::download(const NerimEntry& entry, const std::string& label, int64_t done, int64_t total,
                               State& state) {
  const std::string local = localPath(entry.path);
  if (local.empty() || !createParents(entry.path)) NerimUpdateFail("não foi possível gravar " + entry.path);
  const std::string partial = local + ".part";
  const std::string url = FileUrl(entry);

  int64_t size = 0, time = 0;
  // A partial longer than the listed size cannot become this file, so the download begins anew.
  if (FileInfo(partial, &size, &time) && size > entry.size) unlink(partial.c_str());

  // Progress is read from the partial's size on disk, so bytes kept from an earlier attempt count
  // too. The received length goes to the reporter every time, while the display is refreshed at
  // most every 0.2 s.
  _http.setProgress([&, this](int64_t length) {
    _reporter.received(length);
    const double now = Now();
    if (now - _lastUi < kDownloadReportEvery) return;
    _lastUi = now;
    int64_t written = 0, modified = 0;
    FileInfo(partial, &written, &modified);
    const int64_t current = AddSaturated(done, written);
    _reporter.ui(label, entry.path, Mb(current) + " de " + Mb(total), _reporter.speed(total - current, now), current,
                 total);
  });
  // The callback refers to this function's locals, so it has to be replaced on every way out,
  // exceptions included.
  struct Restore {
    NerimUpdater* self;
    ~Restore() { self->resetProgress(); }
  } restore{this};

  for (int attempt = 1;; ++attempt) {
    checkAborted();
    const bool have = FileInfo(partial, &size, &time);
    // A partial that already has its full size needs no request; the hash test below decides
    // whether it is the right file.
    if (have && size >= entry.size) break;
    try {
      _http.download(url, partial, entry.size);
      break;
    } catch (const NerimUpdateError& e) {
      // More bytes than the manifest lists: not the file it names.
      if (e.tooLarge()) {
        unlink(partial.c_str());
        NerimUpdateFail("arquivo corrompido no download: " + entry.path);
      }
      const std::string reason = e.reason();
      // The server holds no bytes past ours: those bytes belong to another file, start over.
      if (reason.starts_with("HTTP 416")) unlink(partial.c_str());
      // Client errors would most likely repeat, so they end the file at once. Other failures are
      // thrown on from the fourth attempt or after an abort.
      if (attempt >= kAttempts || reason.starts_with("HTTP 4") || _aborted) throw;
      Log(5, "atualizador: " + entry.path + ": " + reason + " (tentativa " + std::to_string(attempt) + ")");
      waitBeforeRetry();
    }
  }

  std::string digest;
  // The order matters: the size is compared first, so the hash is computed only for a file of the
  // right length, and digest is then filled for the state line below.
  if (!FileInfo(partial, &size, &time) || size != entry.size || (digest = Sha1(partial)) != entry.hash_) {
    unlink(partial.c_str());
    NerimUpdateFail("arquivo corrompido no download: " + entry.path);
  }
  // One rename replaces the old file, so a failure leaves it as it was.
  struct stat st;
  const bool existed = lstat(local.c_str(), &st) == 0;
  if (rename(partial.c_str(), local.c_str()) != 0)
    NerimUpdateFail((existed ? "não foi possível substituir " : "não foi possível gravar ") + entry.path);
  // Recorded after the rename from the installed file itself, so the next run finds matching size
  // and time and skips the hash.
  if (FileInfo(local, &size, &time)) state[entry.path] = StateLine{Lld(size), Lld(time), digest};
  return AddSaturated(done, entry.size);
}

// Passes each top-level name outside the kept list to the platform's callback; subdirectories are
// not walked. Without a callback it does nothing.
void NerimUpdater::excludeFromBackup() {
  if (!_options.excludeFromBackup) return;
  for (const std::string& name : DirectoryNames(_options.dataDir)) {
    const std::string lower = LowerAscii(name);
    bool kept = false;
    for (const char* k : kKeptInBackup) kept = kept || lower == k;
    if (!kept) _options.excludeFromBackup(_options.dataDir + "/" + name);
  }
}

// Runs the whole update on the worker thread, and either reports the finish or throws. Cleanup
// comes after both manifests are read, and the space check before the first download.
void NerimUpdater::update() {
  // A retry uses the same object, so the rejections of a failed run must not carry over.
  _rejected.clear();
  _rejectedKeys.clear();
  _lastUi = 0;

  const Config config = readConfig();
  const auto skip = config.find("skip");
  // Only the exact value "1" switches the update off; the run then counts as finished without
  // asking the server.
  if (skip != config.end() && skip->second == "1") {
    Log(4, "atualizador: desligado por nerim-update.cfg");
    _running = false;
    _finished = true;
    _reporter.finish();
    return;
  }

  const Bases b = bases(config);
  for (const std::string* base : {&b.pc, &b.mobile}) {
    if (LowerAscii(base->substr(0, 7)) == "http://")
      Log(5, "atualizador: aviso: servidor sem HTTPS, arquivos sem proteção no caminho: " + *base);
  }
  ui("Procurando atualizações...");

  Entries entries;
  std::vector<std::string> order;
  readChannel(b.pc, true, entries, order);
  std::string note;
  Channel mobile = Channel::NoBuilds;
  try {
    mobile = readChannel(b.mobile, false, entries, order);
  } catch (const NerimUpdateError& e) {
    // Only a missing channel is tolerated. Any other failure ends the run, since going on would
    // install desktop files where mobile replacements may exist.
    if (!e.notFound()) throw;
    Log(4, "atualizador: canal mobile indisponível: " + e.reason());
  }
  // A mobile channel without builds is as good as none: nothing under "mobile" is touched.
  if (mobile == Channel::NoBuilds) note = kMobileMissing;
  checkAborted();

  State state = readState();

  // Only a mobile manifest that lists files may decide what is stale under "mobile".
  if (mobile == Channel::Read) {
    ui("Limpando arquivos antigos...");
    struct stat st;
    const std::string dir = _options.dataDir + "/mobile";
    if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) removeUnlisted(dir, "mobile/", entries, state);
  }

  int64_t total = 0;
  for (const auto& key : order) total = AddSaturated(total, entries[key].size);
  int64_t checked = 0, downloadTotal = 0;
  // Pointers into the table, which gains no element from here on: each key in the order is already
  // in it.
  std::vector<const NerimEntry*> wanted;
  // Below zero means nothing was shown yet, so the first file is reported at once.
  double lastReport = -1;
  for (const auto& key : order) {
    checkAborted();
    const NerimEntry& entry = entries[key];
    const double now = Now();
    if (lastReport < 0 || now - lastReport >= kCheckReportEvery) {
      lastReport = now;
      _reporter.ui("Verificando arquivos" + note, entry.path, Mb(checked) + " de " + Mb(total), "", checked, total);
    }
    checked = AddSaturated(checked, entry.size);
    const std::string local = localPath(entry.path);
    if (local.empty()) {
      // The other files are still checked and downloaded; the rejection fails the run only at the
      // end.
      reject(entry.path, "caminho fora da pasta de dados");
      continue;
    }
    int64_t size = 0, time = 0;
    // A missing file is fetched even if protected, and a present protected one is kept. For the
    // rest the size is compared first, so a file of another length is fetched without being
    // hashed.
    bool get;
    if (!FileInfo(local, &size, &time))
      get = true;
    else if (IsProtected(key))
      get = false;
    else
      get = !(size == entry.size && localHash(local, entry.path, state) == entry.hash_);
    if (get) {
      wanted.push_back(&entry);
      downloadTotal = AddSaturated(downloadTotal, entry.size);
    }
  }
  // Saved before the downloads, so the hashes just computed are kept even if a download fails.
  writeState(state);

  if (!wanted.empty()) {
    const auto query = _options.freeSpace ? _options.freeSpace : StatvfsFreeSpace;
    const std::optional<int64_t> available = query(_options.dataDir);
    // The margin comes on top: 100 MB to fetch needs 164 MB free. When the free space is unknown
    // the downloads go ahead.
    if (available && *available < AddSaturated(downloadTotal, kFreeMargin))
      NerimUpdateFail("espaço insuficiente (precisa de " + Mb(downloadTotal) + ", livre " + Mb(*available) +
                      ")");
    int64_t done = 0;
    for (size_t i = 0; i < wanted.size(); ++i) {
      char label[96];
      std::snprintf(label, sizeof label, "Baixando atualização  (%lu de %lu)", static_cast<unsigned long>(i + 1),
                    static_cast<unsigned long>(wanted.size()));
      done = download(*wanted[i], label + note, done, downloadTotal, state);
      // Saved after every 50 files, so an interrupted run has at most 49 installed files to hash
      // again.
      if ((i + 1) % kStateEvery == 0) writeState(state);
    }
    writeState(state);
  }

  // Placed after the downloads so that names they created are covered too.
  excludeFromBackup();

  // Valid files are installed by now, yet the run does not count as a success. The text names the
  // first rejected entry and counts the others: three rejections give "(e mais 2)".
  if (!_rejected.empty()) {
    std::string reason = "entrada inválida na lista: " + (_rejected.front().empty() ? "?" : _rejected.front());
    if (_rejected.size() > 1) reason += " (e mais " + std::to_string(_rejected.size() - 1) + ")";
    NerimUpdateFail(reason);
  }

  Log(4, "atualizador: pronto, " + std::to_string(wanted.size()) + " arquivo(s) baixado(s)");
  // One of one shows a full bar, even when nothing had to be downloaded.
  _reporter.ui("Pronto" + note + ".", "", "", "", 1, 1);
  _running = false;
  // Stays set, so a later start() returns false.
  _finished = true;
  _reporter.finish();
}
