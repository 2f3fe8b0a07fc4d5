#include "NerimMainIOS.h"

#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "NerimHost.h"

namespace {

// Guards g_logFile and every write to it. Plain, not recursive.
pthread_mutex_t g_logLock = PTHREAD_MUTEX_INITIALIZER;
FILE* g_logFile = nullptr;  // guarded by g_logLock; never closed

char LevelLetter(int level) {
  static const char kLetters[] = "VDIWEF";
  return level >= 2 && level <= 7 ? kLetters[level - 2] : '?';
}

}  // namespace

extern "C" {

void NerimIOS_OpenLogFile(const char* path) {
  if (!path) return;
  pthread_mutex_lock(&g_logLock);
  if (!g_logFile) {
    std::string previous = std::string(path) + ".anterior";
    std::rename(path, previous.c_str());
    g_logFile = std::fopen(path, "w");
  }
  pthread_mutex_unlock(&g_logLock);
}

int NerimIOS_LogWrite(int level, const char* tag, const char* text) {
  if (!tag) tag = "";
  if (!text) text = "";
  if (std::strncmp(text, "importing from ", 15) == 0) return 1;

  nerim::host::SystemLog(level > 5, tag, text);

  pthread_mutex_lock(&g_logLock);
  if (g_logFile) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    localtime_r(&now.tv_sec, &local);
    std::fprintf(g_logFile, "%02d:%02d:%02d.%03d %c/%s: %s\n", local.tm_hour, local.tm_min,
                 local.tm_sec, static_cast<int>(now.tv_nsec / 1000000), LevelLetter(level), tag,
                 text);
    std::fflush(g_logFile);
  }
  pthread_mutex_unlock(&g_logLock);
  return 1;
}

int NerimIOS_LogVPrint(int level, const char* tag, const char* format, va_list args) {
  char buffer[2048];
  std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
  return NerimIOS_LogWrite(level, tag, buffer);
}

int __android_log_print_ios(int level, const char*, const char* format, ...) {
  va_list args;
  va_start(args, format);
  NerimIOS_LogVPrint(level, "NerimClient", format, args);
  va_end(args);
  return 1;
}

}  // extern "C"
