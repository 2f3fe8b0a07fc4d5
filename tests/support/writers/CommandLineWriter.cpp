/*
 * Turns a text into a command-line token by XORing each byte with its position plus a fixed
 * offset, then encoding the result as Base64.
 */
#include "writers/CommandLineWriter.h"

#include "Util.h"

namespace nerim::test {

std::string Base64(const std::string& bytes) {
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
  // The single byte 'M' (77) leaves two bits, padded to index 16, which gives "TQ==".
  if (bits > 0) out += kAlphabet[(value << (6 - bits)) & 63];
  while (out.size() % 4) out += '=';
  return out;
}

std::string EncodeCommandLineToken(const std::string& text) {
  std::string scrambled = text;
  for (size_t i = 0; i < scrambled.size(); ++i)
    scrambled[i] = static_cast<char>(scrambled[i] ^ ((i + kBase64ScrambleOffset) & 0xFF));
  return Base64(scrambled);
}

}  // namespace nerim::test
