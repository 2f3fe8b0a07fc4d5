#include "Packet.h"

#include <cstring>

void NetCopyText(char* field, size_t size, const char* text, size_t max) {
  if (max >= size) max = size - 1;
  size_t n = 0;
  if (text) {
    while (n < max && text[n]) ++n;
    std::memcpy(field, text, n);
  }
  std::memset(field + n, 0, size - n);
}
