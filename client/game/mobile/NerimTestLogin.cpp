#include "NerimTestLogin.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "NerimTrace.h"
#include "ScriptObjectRef.h"

namespace {

constexpr char kLoginFile[] = "nerim-test-login.cfg";
constexpr int kLoginWindow = 1;      // the net module's PHASE_WINDOW_LOGIN
constexpr int kCharacterWindow = 2;  // PHASE_WINDOW_SELECT
constexpr int64_t kFirstSelectDelayMs = 3000;
constexpr int64_t kSelectRetryMs = 2000;
constexpr size_t kMaxFileSize = 64 * 1024;  // a few short lines; anything bigger is not ours

// Game thread only.
int g_state = NERIM_TEST_LOGIN_UNLOADED;
SNerimTestLogin g_login;
int64_t g_nextSelectTry = 0;
TNerimPhaseWindowSource g_phaseWindows = nullptr;

int64_t SteadyMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

PyObject* PhaseWindow(int index) {
  return g_phaseWindows ? g_phaseWindows(index) : nullptr;
}

bool LoginWindowHasAttr(PyObject* object, const char* name) {
  const bool has = PyObject_HasAttrString(object, name) != 0;
  PyErr_Clear();
  return has;
}

// Calls object.name(*args), consuming args: false when there is no such method (the error
// cleared) or when it raises (the error printed).
bool Call(PyObject* object, const char* name, PyObject* args) {
  if (!args) {
    PyErr_Clear();
    return false;
  }
  PyObject* method = PyObject_GetAttrString(object, name);
  if (!method) {
    PyErr_Clear();
    Py_DECREF(args);
    return false;
  }
  PyObject* result = PyObject_CallObject(method, args);
  Py_DECREF(method);
  Py_DECREF(args);
  if (!result) {
    PyErr_Print();
    return false;
  }
  Py_DECREF(result);
  return true;
}

// A decimal number as the slot line holds it: blanks skipped, a sign, the digits; text after them
// ignored, 0 without digits; kept within 32 bits.
int SlotFromLine(const std::string& line) {
  errno = 0;
  const long long value = std::strtoll(line.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The file's text, only when it is a regular file of ours that no one else may read or change.
bool ReadLoginFile(std::string* text) {
  const int fd = open(kLoginFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && (st.st_uid != geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)) {
    TraceError("MOBILE_TEST_LOGIN ignored: %s must be readable by its owner alone (chmod 600)", kLoginFile);
    ok = false;
  }
  if (ok && st.st_size > static_cast<off_t>(kMaxFileSize)) ok = false;
  if (ok) {
    text->resize(kMaxFileSize);
    size_t got = 0;
    while (got < text->size()) {
      const ssize_t n = read(fd, text->data() + got, text->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // What lies past the buffer is not ours either; what was read is wiped by the caller.
    text->resize(got);
  }
  close(fd);
  return ok;
}

void Load() {
  std::string text;
  const bool read = ReadLoginFile(&text);
  const bool usable = read && NerimTestLogin_Parse(text.data(), text.size(), &g_login);
  NerimTestLogin_Wipe(&text);
  if (!usable) {
    NerimTestLogin_Wipe(&g_login.password);
    NerimTestLogin_Wipe(&g_login.account);
    g_state = NERIM_TEST_LOGIN_OFF;
    return;
  }
  TraceError("MOBILE_TEST_LOGIN armed slot=%d", g_login.slot);
  g_state = NERIM_TEST_LOGIN_ARMED;
}

void TryConnect() {
  // Held for the calls: the look-ups and the arguments may run script code that lets it go.
  const CScriptObjectRef held(PhaseWindow(kLoginWindow));
  PyObject* window = held.Get();
  if (!window || !LoginWindowHasAttr(window, "idEditLine")) return;
  PyObject* account = PyString_FromStringAndSize(g_login.account.data(), static_cast<Py_ssize_t>(g_login.account.size()));
  PyObject* password =
      PyString_FromStringAndSize(g_login.password.data(), static_cast<Py_ssize_t>(g_login.password.size()));
  PyObject* args = account && password ? PyTuple_Pack(2, account, password) : nullptr;
  Py_XDECREF(account);
  Py_XDECREF(password);
  const bool called = Call(window, "Connect", args);
  NerimTestLogin_Wipe(&g_login.password);
  TraceError("MOBILE_TEST_LOGIN connect_called=%d", called ? 1 : 0);
  g_state = called && g_login.slot >= 0 ? NERIM_TEST_LOGIN_CONNECTED : NERIM_TEST_LOGIN_DONE;
  g_nextSelectTry = SteadyMs() + kFirstSelectDelayMs;
}

void TrySelect() {
  const CScriptObjectRef held(PhaseWindow(kCharacterWindow));
  PyObject* window = held.Get();
  if (!window || SteadyMs() < g_nextSelectTry || !LoginWindowHasAttr(window, "mycharacters")) return;
  g_nextSelectTry = SteadyMs() + kSelectRetryMs;
  bool started = false;
  if (Call(window, "SelectButton", Py_BuildValue("(i)", g_login.slot)))
    started = Call(window, "StartGameButton", PyTuple_New(0));
  TraceError("MOBILE_TEST_LOGIN select slot=%d started=%d", g_login.slot, started ? 1 : 0);
  if (started) g_state = NERIM_TEST_LOGIN_DONE;
}

}  // namespace

bool NerimTestLogin_Parse(const char* text, size_t size, SNerimTestLogin* out) {
  if (!text || !out) return false;
  std::string lines[3];
  int count = 0;
  size_t start = 0;
  while (count < 3 && start < size) {
    const char* feed = static_cast<const char*>(memchr(text + start, '\n', size - start));
    const size_t end = feed ? static_cast<size_t>(feed - text) : size;
    lines[count++].assign(text + start, end - start);
    start = end + 1;
  }
  const bool ok = count >= 2 && !lines[0].empty();
  if (ok) {
    out->account = lines[0];
    out->password = lines[1];
    out->slot = count == 3 && !lines[2].empty() ? SlotFromLine(lines[2]) : -1;
  }
  for (std::string& line : lines) NerimTestLogin_Wipe(&line);
  return ok;
}

void NerimTestLogin_Wipe(std::string* secret) {
  if (!secret) return;
  // Over the whole capacity: a shorter value may have followed a longer one.
  secret->resize(secret->capacity());
  explicit_bzero(secret->data(), secret->size());
  secret->clear();
}

void NerimMobileTestLogin_Process() {
  switch (g_state) {
    case NERIM_TEST_LOGIN_OFF:
    case NERIM_TEST_LOGIN_DONE:
      return;
    case NERIM_TEST_LOGIN_UNLOADED:
      Load();
      if (g_state != NERIM_TEST_LOGIN_ARMED) return;
      [[fallthrough]];
    case NERIM_TEST_LOGIN_ARMED:
      TryConnect();
      return;
    case NERIM_TEST_LOGIN_CONNECTED:
      TrySelect();
      return;
    default:
      return;
  }
}

void NerimTestLogin_SetPhaseWindowSource(TNerimPhaseWindowSource source) {
  g_phaseWindows = source;
}

int NerimTestLogin_GetState() {
  return g_state;
}

void NerimTestLogin_Reset() {
  NerimTestLogin_Wipe(&g_login.account);
  NerimTestLogin_Wipe(&g_login.password);
  g_login.slot = -1;
  g_state = NERIM_TEST_LOGIN_UNLOADED;
  g_nextSelectTry = 0;
}
