// System services of the shell: the desktop's opener for web addresses, and the keychain
// stand-in (one file per item, readable by the user only, outside the data directory).
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "NerimHost.h"

extern char** environ;

namespace nerim::host {

bool OpenWithSystem(const std::string& url) {
  // An argument vector, never a shell: the address cannot become a command.
  char program[] = "xdg-open";
  std::string argument = url;
  char* argv[] = {program, argument.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int err = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  // Not awaited by the caller; reaped in the background so it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

namespace {

std::mutex g_keychainLock;
std::string g_keychainDir;  // guarded by g_keychainLock; empty: the default

// Empty when there is none: a secret never falls back to a directory other users share.
std::string KeychainDir() {
  std::lock_guard<std::mutex> hold(g_keychainLock);
  if (!g_keychainDir.empty()) return g_keychainDir;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return std::string(data) + "/nerim-keychain";
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return std::string(home) + "/.local/share/nerim-keychain";
  return std::string();
}

const char* const kNoKeychain = "chaveiro: sem pasta (HOME e XDG_DATA_HOME ausentes); use --keychain DIR";

// Item file names keep only plain characters of the service and account.
std::string ItemName(const std::string& service, const std::string& account) {
  std::string name = service + "." + account;
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!plain) c = '_';
  }
  return name;
}

bool MakeDirs(const std::string& dir) {
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat info{};
  return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void Keychain_SetDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> hold(g_keychainLock);
  g_keychainDir = dir;
}

std::string Keychain_Directory() {
  return KeychainDir();
}

bool Keychain_Find(const std::string& service, const std::string& account, std::string* data) {
  const std::string dir = KeychainDir();
  if (dir.empty()) {
    SystemLog(true, "NerimIOS", kNoKeychain);
    return false;
  }
  const std::string path = dir + "/" + ItemName(service, account);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string bytes;
  char buffer[512];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > 65536) break;  // an item is a short secret
  }
  close(fd);
  if (data) *data = std::move(bytes);
  return true;
}

bool Keychain_Add(const std::string& service, const std::string& account, const std::string& data) {
  const std::string dir = KeychainDir();
  if (dir.empty()) {
    SystemLog(true, "NerimIOS", kNoKeychain);
    return false;
  }
  if (!MakeDirs(dir)) return false;
  const std::string path = dir + "/" + ItemName(service, account);
  // Written whole under a temporary name, then linked in place: a reader never sees half an
  // item, and an item that already exists stays.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  fchmod(fd, 0600);
  size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ok = fsync(fd) == 0 && ok;
  close(fd);
  ok = ok && link(temp.c_str(), path.c_str()) == 0;
  unlink(temp.c_str());
  return ok;
}

}  // namespace nerim::host
