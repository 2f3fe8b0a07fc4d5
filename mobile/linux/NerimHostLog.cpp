#include <syslog.h>

#include <atomic>

#include "NerimHost.h"

namespace nerim::host {
namespace {

std::atomic<SystemLogSink> g_sink{nullptr};

void SyslogWrite(bool error, const char* tag, const char* text) {
  // The identity carries the subsystem and the category "game".
  static const bool opened = [] {
    openlog("org.nerim.client.game", LOG_PID, LOG_USER);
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

}  // namespace nerim::host
