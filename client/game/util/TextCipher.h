#pragma once

// The reversible text cipher of the scripts (app.EncryptText, app.DecryptText): the bytes XORed
// with a key text, then Base64. It only keeps stored texts from being read at a glance; the key
// text is the cipher prefix (a setting, see ObfuscationKeys.h) followed by the caller's key.

#include <string>

// The standard Base64 alphabet (capital letters, small letters, digits, "+" and "/").
extern const std::string base64_chars;

// The Base64 text of text XORed with the prefix and key; padded with "=" to a multiple of 4.
std::string encrypt(const std::string& text, const std::string& key);
// The inverse: characters outside the alphabet ("=", blanks, line breaks...) are skipped and bits
// left over at the end are dropped, so any input deciphers to some bytes.
std::string decrypt(const std::string& text, const std::string& key);
