// Locale-address files: one enciphered as the client writes them, one whose stored length runs past
// its bytes, and the short shapes.
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSeeds.h"
#include "ObfuscationKeys.h"
#include "lzo.h"

namespace {

std::string Sealed(uint32_t length, const std::string& payload) {
  std::vector<unsigned char> plain(4 + payload.size() + 8, 0);
  for (int i = 0; i < 4; ++i) plain[i] = static_cast<unsigned char>(length >> (8 * i));
  std::memcpy(plain.data() + 4, payload.data(), payload.size());
  std::vector<unsigned char> sealed(plain.size(), 0);
  const int size =
      tea_encrypt(sealed.data(), plain.data(), LocaleAddr_GetKey(), static_cast<int>(4 + payload.size()));
  return std::string(reinterpret_cast<const char*>(sealed.data()), static_cast<size_t>(size));
}

}  // namespace

NERIM_FUZZ_SEEDS(locale_addr_fuzz) {
  const std::string addresses = "1 203.0.113.5 13000\n2 203.0.113.6 13001\n";
  seeds.Add("sealed", Sealed(static_cast<uint32_t>(addresses.size()), addresses));
  seeds.Add("too_long", Sealed(4096, addresses));
  seeds.Add("short", std::string("\x01\x02\x03", 3));
}
