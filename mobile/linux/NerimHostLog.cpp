#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "NerimHost.h"

namespace nerim::host {
namespace {

std::atomic<SystemLogSink> g_sink{nullptr};

// The identity carries the subsystem and the category "game".
constexpr char kIdentity[] = "org.nerim.client.game";
// Written outside signals only (tests, before any crash); read by the signal path.
char g_socketPath[sizeof(sockaddr_un::sun_path)] = "/dev/log";

void SyslogWrite(bool error, const char* tag, const char* text) {
  static const bool opened = [] {
    openlog(kIdentity, LOG_PID, LOG_USER);
    return true;
  }();
  (void)opened;
  syslog(error ? LOG_ERR : LOG_NOTICE, "%s: %s", tag ? tag : "", text ? text : "");
}

}  // namespace

void SystemLog(bool error, const char* tag, const char* text) {
  SystemLogSink sink = g_sink.load(std::memory_order_acquire);
  if (sink) {
    sink(error, tag, text);
    return;
  }
  SyslogWrite(error, tag, text);
}

void SetSystemLogSink(SystemLogSink sink) { g_sink.store(sink, std::memory_order_release); }

void SystemLogFromSignal(const char* tag, const char* text) {
  // "<priority>identity[pid]: tag: text", the form the system log's socket takes; the
  // priority is an error of a user program, as syslog() would send it.
  char line[512];
  size_t n = 0;
  const auto add = [&](const char* s) {
    while (s && *s && n + 1 < sizeof line) line[n++] = *s++;
  };
  char digits[24];
  int d = 0;
  for (unsigned long pid = static_cast<unsigned long>(getpid()); d == 0 || pid != 0; pid /= 10)
    digits[d++] = static_cast<char>('0' + pid % 10);
  char pidText[24];
  for (int i = 0; i < d; ++i) pidText[i] = digits[d - 1 - i];
  pidText[d] = 0;
  char priority[8] = {'<', 0, 0, 0, 0};
  const int value = LOG_USER | LOG_ERR;
  int p = 1;
  if (value >= 10) priority[p++] = static_cast<char>('0' + value / 10);
  priority[p++] = static_cast<char>('0' + value % 10);
  priority[p++] = '>';
  add(priority);
  add(kIdentity);
  add("[");
  add(pidText);
  add("]: ");
  add(tag);
  add(": ");
  add(text);

  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  for (size_t i = 0; i + 1 < sizeof address.sun_path && g_socketPath[i]; ++i)
    address.sun_path[i] = g_socketPath[i];
  sendto(fd, line, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  close(fd);
}

void PrepareSystemLogFromSignal() {
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd >= 0) close(fd);
  sendto(-1, "", 0, MSG_NOSIGNAL, nullptr, 0);  // fails at once; only the binding counts
  (void)getpid();
}

void SetSystemLogSocket(const char* path) {
  std::strncpy(g_socketPath, path ? path : "/dev/log", sizeof g_socketPath - 1);
  g_socketPath[sizeof g_socketPath - 1] = 0;
}

}  // namespace nerim::host
