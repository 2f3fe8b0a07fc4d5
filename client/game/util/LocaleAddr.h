#pragma once

// The locale-address file read by app.LoadLocaleAddr: enciphered as a whole with XTEA (8-byte
// blocks, 32-bit little-endian words) under the locale-address key (ObfuscationKeys.h); the
// deciphered bytes are a 32-bit little-endian payload length L, the L payload bytes, and padding.

#include <cstddef>
#include <string>

// The largest file read: far more than any address list, and a bound on what a stray path can
// make the client read whole.
constexpr size_t kLocaleAddrMaxFileSize = 1 << 20;

// The payload of a file's bytes; false when the stored length runs past the deciphered bytes.
bool DecodeLocaleAddr(const void* data, size_t size, const unsigned int* key, std::string* payload);
// Reads the file from disk (not through the packs) and decodes it under the current key. False
// with the reason in *error when it cannot be opened, is larger than kLocaleAddrMaxFileSize, or
// does not decode.
bool LoadLocaleAddrFile(const char* path, std::string* payload, std::string* error);
