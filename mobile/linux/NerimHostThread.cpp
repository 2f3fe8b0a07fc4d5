#include <pthread.h>

#include <cstring>

#include "NerimHost.h"

namespace nerim::host {

void SetCurrentThreadName(const char* name) {
  if (!name) return;
  // Linux limits thread names to 15 characters plus the terminator.
  char shortName[16];
  std::strncpy(shortName, name, sizeof shortName - 1);
  shortName[sizeof shortName - 1] = 0;
  pthread_setname_np(pthread_self(), shortName);
}

}  // namespace nerim::host
