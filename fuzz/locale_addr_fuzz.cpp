// Arbitrary locale-address files through the decoder of app.LoadLocaleAddr: a payload inside the
// deciphered bytes or a refusal, never a read past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "LocaleAddr.h"
#include "ObfuscationKeys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string payload;
  if (DecodeLocaleAddr(data, size, LocaleAddr_GetKey(), &payload) && payload.size() + 4 > (size + 7) / 8 * 8)
    abort();
  return 0;
}
