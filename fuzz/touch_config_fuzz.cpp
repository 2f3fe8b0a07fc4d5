// "touch.cfg" read from arbitrary bytes. Whatever is read, what is written reads back to the same
// settings: writing them again gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ZibarTouch_mobile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SZibarTouchConfig read;
  ZibarTouch_ParseConfig(reinterpret_cast<const char*>(data), size, &read);
  const std::string written = ZibarTouch_FormatConfig(read);
  SZibarTouchConfig again;
  ZibarTouch_ParseConfig(written.data(), written.size(), &again);
  if (ZibarTouch_FormatConfig(again) != written) abort();
  return 0;
}
