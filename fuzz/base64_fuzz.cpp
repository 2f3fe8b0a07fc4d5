// Arbitrary bytes as the Base64 value of the command line, decoded into a buffer of the documented size;
// and the same bytes as a value the producer scrambled and encoded, which must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Util.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string Encode(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (unsigned char b : bytes) {
    value = (value << 8) | b;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out += kAlphabet[(value >> bits) & 63];
    }
  }
  if (bits > 0) out += kAlphabet[(value << (6 - bits)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<char> out(size / 4 * 3 + 1);
  const int n = base64_decode(text.c_str(), out.data());
  Check(n >= 0 && static_cast<size_t>(n) == std::strlen(out.data()) && static_cast<size_t>(n) < out.size());

  // Bytes the producer can send: no zero before or after scrambling.
  std::string plain = text.substr(0, text.find('\0'));
  std::string scrambled = plain;
  for (size_t i = 0; i < scrambled.size(); ++i)
    scrambled[i] = static_cast<char>(static_cast<unsigned char>(scrambled[i]) ^ ((i + kBase64ScrambleOffset) & 0xFF));
  if (scrambled.find('\0') != std::string::npos) return 0;
  const std::string encoded = Encode(scrambled);
  std::vector<char> back(encoded.size() / 4 * 3 + 1);
  Check(base64_decode(encoded.c_str(), back.data()) == static_cast<int>(plain.size()));
  Check(plain == back.data());
  return 0;
}
