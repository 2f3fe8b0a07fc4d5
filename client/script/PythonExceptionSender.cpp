#include "PythonExceptionSender.h"

namespace {

// Game thread only, like the interpreter it serves.
IPythonExceptionSender* g_pkExceptionSender = nullptr;

}  // namespace

void SetExceptionSender(IPythonExceptionSender* sender) {
  g_pkExceptionSender = sender;
}

IPythonExceptionSender* GetExceptionSender() {
  return g_pkExceptionSender;
}
