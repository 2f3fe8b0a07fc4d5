/*
 * Holds the current keys as process-wide values that start at the built-in defaults. The getters
 * hand out the live storage, not copies, so a reference or pointer kept by a caller shows what a
 * later setter or reset writes.
 */
#include "ObfuscationKeys.h"

#include <cstring>

namespace {

const char kDefaultPrefix[] = "nerim/text-cipher/1";  // 19 characters
const char kDefaultKey[] = "nrm";
constexpr unsigned int kDefaultLocaleAddrKey[4] = {0x6D69726Eu, 0x61636F6Cu, 0x64612D65u, 0x31726464u};

std::string g_prefix = kDefaultPrefix;
std::string g_defaultKey = kDefaultKey;
unsigned int g_localeAddrKey[4] = {kDefaultLocaleAddrKey[0], kDefaultLocaleAddrKey[1],
                                   kDefaultLocaleAddrKey[2], kDefaultLocaleAddrKey[3]};

static_assert(sizeof kDefaultPrefix - 1 == 19);
static_assert(sizeof kDefaultKey - 1 == 3);

}  // namespace

const std::string& TextCipher_GetPrefix() {
  return g_prefix;
}

void TextCipher_SetPrefix(const std::string& prefix) {
  g_prefix = prefix;
}

const std::string& TextCipher_GetDefaultKey() {
  return g_defaultKey;
}

void TextCipher_SetDefaultKey(const std::string& key) {
  g_defaultKey = key;
}

const unsigned int* LocaleAddr_GetKey() {
  return g_localeAddrKey;
}

void LocaleAddr_SetKey(const unsigned int key[4]) {
  // The array parameter is really a pointer, so the size is taken from the destination; key must
  // point to four readable words.
  std::memcpy(g_localeAddrKey, key, sizeof g_localeAddrKey);
}

void ObfuscationKeys_Reset() {
  g_prefix = kDefaultPrefix;
  g_defaultKey = kDefaultKey;
  std::memcpy(g_localeAddrKey, kDefaultLocaleAddrKey, sizeof g_localeAddrKey);
}
