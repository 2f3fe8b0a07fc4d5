/*
 * Turns a locale-address file into its payload text. LoadLocaleAddrFile gathers the bytes in
 * chunks and passes them with the current key to DecodeLocaleAddr, which deciphers them into a
 * scratch buffer and cuts the payload out by its stored length. On failure payload keeps its old
 * value.
 */
#include "LocaleAddr.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "ObfuscationKeys.h"
#include "lzo.h"

bool DecodeLocaleAddr(const void* data, size_t size, const unsigned int* key, std::string* payload) {
  if (size == 0 || size > kLocaleAddrMaxFileSize) return false;
  // The cipher works on whole 8-byte blocks, so both buffers are rounded up and zero-filled: 13
  // bytes give 16.
  const size_t rounded = (size + 7) / 8 * 8;
  std::vector<unsigned char> plain(rounded, 0);
  std::vector<unsigned char> cipher(rounded, 0);
  std::copy_n(static_cast<const unsigned char*>(data), size, cipher.begin());
  tea_decrypt(plain.data(), cipher.data(), key, static_cast<int>(size));

  // size is at least 1 here, so rounded is at least 8: the four length bytes exist and rounded - 4
  // below cannot wrap.
  const uint32_t length = static_cast<uint32_t>(plain[0]) | static_cast<uint32_t>(plain[1]) << 8 |
                          static_cast<uint32_t>(plain[2]) << 16 | static_cast<uint32_t>(plain[3]) << 24;
  // The stored length is the file's word: it may not reach past what was deciphered.
  if (length > rounded - 4) return false;
  payload->assign(reinterpret_cast<const char*>(plain.data()) + 4, length);
  return true;
}

bool LoadLocaleAddrFile(const char* path, std::string* payload, std::string* error) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (!file) {
    *error = std::string("cannot open ") + path;
    return false;
  }
  std::vector<unsigned char> bytes;
  unsigned char chunk[4096];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    // Tested before the append, so bytes never grows past the limit.
    if (bytes.size() + got > kLocaleAddrMaxFileSize) {
      *error = std::string(path) + " is larger than " + std::to_string(kLocaleAddrMaxFileSize) + " bytes";
      return false;
    }
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  if (!DecodeLocaleAddr(bytes.data(), bytes.size(), LocaleAddr_GetKey(), payload)) {
    *error = std::string(path) + ": the stored length runs past the file";
    return false;
  }
  return true;
}
