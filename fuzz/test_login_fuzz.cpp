// The development login file read from arbitrary bytes: a usable file has a non-empty account,
// and no field holds a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "NerimTestLogin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SNerimTestLogin login;
  if (!NerimTestLogin_Parse(reinterpret_cast<const char*>(data), size, &login)) {
    if (!login.account.empty() || !login.password.empty() || login.slot != -1) abort();
    return 0;
  }
  if (login.account.empty() || login.account.find('\n') != std::string::npos ||
      login.password.find('\n') != std::string::npos)
    abort();
  NerimTestLogin_Wipe(&login.password);
  if (!login.password.empty()) abort();
  return 0;
}
