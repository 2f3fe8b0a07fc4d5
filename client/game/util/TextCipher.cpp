/*
 * Both directions share ApplyKey, since a second XOR with the same key text restores the bytes.
 * encrypt applies it before the Base64 step and decrypt after undoing that step. Each converter
 * keeps its unconsumed bits in the low count bits of an accumulator.
 */
#include "TextCipher.h"

#include "ObfuscationKeys.h"

const std::string base64_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// XOR with the key text repeated; an empty key text (an empty prefix setting and no key) leaves the
// bytes as they are rather than dividing by zero.
void ApplyKey(std::string& bytes, const std::string& key) {
  const std::string k = TextCipher_GetPrefix() + key;
  if (k.empty()) return;
  // The key index restarts with every text, so equal texts under one key give equal results.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ k[i % k.size()]);
}

int AlphabetIndex(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string encrypt(const std::string& text, const std::string& key) {
  std::string bytes = text;
  ApplyKey(bytes, key);

  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  unsigned bits = 0;
  int count = 0;
  for (unsigned char byte : bytes) {
    bits = (bits << 8) | byte;
    count += 8;
    while (count >= 6) {
      count -= 6;
      out.push_back(base64_chars[(bits >> count) & 0x3F]);
    }
    // Drops the bits already written; zero, two or four wait for the next byte.
    bits &= (1u << count) - 1;
  }
  // The last bits are filled up with zeros on the right: a single byte 0x41 gives 16 (Q), then its
  // remaining 01 becomes 010000, again Q, and padding makes it "QQ==".
  if (count > 0) out.push_back(base64_chars[(bits << (6 - count)) & 0x3F]);
  while (out.size() % 4 != 0) out.push_back('=');
  return out;
}

std::string decrypt(const std::string& text, const std::string& key) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 3);
  unsigned bits = 0;
  int count = 0;
  for (unsigned char c : text) {
    const int value = AlphabetIndex(c);
    if (value < 0) continue;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
    // At most six bits stay behind, so one more character completes at most one byte.
    bits &= (1u << count) - 1;
  }
  ApplyKey(bytes, key);
  return bytes;
}
