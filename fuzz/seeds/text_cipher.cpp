// Texts as the scripts encipher them, their Base64 forms with blanks and line breaks, and stray bytes.
#include <string>

#include "FuzzSeeds.h"
#include "TextCipher.h"

NERIM_FUZZ_SEEDS(text_cipher_fuzz) {
  seeds.Add("plain", "account=player1");
  seeds.Add("sealed", encrypt("account=player1", ""));
  seeds.Add("wrapped", "YWJj\nZGVm ==\r\n");
  seeds.Add("bytes", std::string("\0\xff=\x80", 4));
}
