// Arbitrary texts through the text cipher of app.EncryptText and app.DecryptText: any text
// deciphers to some bytes, and every text enciphered comes back whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "TextCipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string key = text.substr(0, text.size() % 7);
  const std::string plain = decrypt(text, key);
  if (plain.size() > text.size()) abort();
  const std::string sealed = encrypt(text, key);
  if (sealed.size() % 4 != 0 || decrypt(sealed, key) != text) abort();
  return 0;
}
