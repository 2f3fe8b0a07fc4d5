#pragma once

// The keys the client was built with for texts it only obscures: the text cipher's prefix and
// default key (app.EncryptText, app.DecryptText) and the XTEA key of the locale-address file
// (app.LoadLocaleAddr). They are settings, not secrets: anyone with the client can read them,
// and nothing secret is stored under them. Texts written under one value read back only under
// the same value, so a deployment that changes one must rewrite what was stored with it.
// Game thread only.

#include <string>

// The text joined before every caller's key (19 characters by default).
const std::string& TextCipher_GetPrefix();
void TextCipher_SetPrefix(const std::string& prefix);
// The key of app.EncryptText and app.DecryptText when the script gives none (3 characters by
// default).
const std::string& TextCipher_GetDefaultKey();
void TextCipher_SetDefaultKey(const std::string& key);

// The 128-bit XTEA key of the locale-address file, four 32-bit words.
const unsigned int* LocaleAddr_GetKey();
void LocaleAddr_SetKey(const unsigned int key[4]);

// Every key back to its default.
void ObfuscationKeys_Reset();
