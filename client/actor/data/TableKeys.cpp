/*
 * Holds two writable four-word keys that start as copies of the build's constants. The setters
 * overwrite a key in place, and TableKeys_Reset copies the constants back. The getters hand out
 * the address of the live array, so a pointer taken earlier sees a later change.
 */
#include "TableKeys.h"

#include <cstring>

#if !defined(NERIM_ITEM_PROTO_KEY_WORDS) || !defined(NERIM_MOB_PROTO_KEY_WORDS)
#error "the table keys come from the build settings NERIM_ITEM_PROTO_KEY and NERIM_MOB_PROTO_KEY"
#endif

namespace table_keys {

constexpr unsigned int kBuildItemProtoKey[4] = {NERIM_ITEM_PROTO_KEY_WORDS};
constexpr unsigned int kBuildMobProtoKey[4] = {NERIM_MOB_PROTO_KEY_WORDS};

unsigned int g_itemProtoKey[4] = {kBuildItemProtoKey[0], kBuildItemProtoKey[1], kBuildItemProtoKey[2],
                                  kBuildItemProtoKey[3]};
unsigned int g_mobProtoKey[4] = {kBuildMobProtoKey[0], kBuildMobProtoKey[1], kBuildMobProtoKey[2],
                                 kBuildMobProtoKey[3]};

}  // namespace table_keys

const unsigned int* TableKeys_GetItemProtoKey() {
  return table_keys::g_itemProtoKey;
}

void TableKeys_SetItemProtoKey(const unsigned int key[4]) {
  // The size is taken from the global array because the parameter key is really a pointer, and its
  // sizeof would not be the size of four words.
  std::memcpy(table_keys::g_itemProtoKey, key, sizeof table_keys::g_itemProtoKey);
}

const unsigned int* TableKeys_GetMobProtoKey() {
  return table_keys::g_mobProtoKey;
}

void TableKeys_SetMobProtoKey(const unsigned int key[4]) {
  std::memcpy(table_keys::g_mobProtoKey, key, sizeof table_keys::g_mobProtoKey);
}

void TableKeys_Reset() {
  std::memcpy(table_keys::g_itemProtoKey, table_keys::kBuildItemProtoKey, sizeof table_keys::g_itemProtoKey);
  std::memcpy(table_keys::g_mobProtoKey, table_keys::kBuildMobProtoKey, sizeof table_keys::g_mobProtoKey);
}
