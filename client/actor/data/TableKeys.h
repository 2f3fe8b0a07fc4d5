#pragma once

// The 128-bit XTEA keys (four 32-bit words) the item table and the monster table are read with. They
// are build settings (NERIM_ITEM_PROTO_KEY, NERIM_MOB_PROTO_KEY) and protect nothing: every client
// carries them, and they only have to match the tool that writes the tables. Never traced.
// Game thread only.

// The key of "item_proto".
const unsigned int* TableKeys_GetItemProtoKey();
void TableKeys_SetItemProtoKey(const unsigned int key[4]);
// The key of "mob_proto".
const unsigned int* TableKeys_GetMobProtoKey();
void TableKeys_SetMobProtoKey(const unsigned int key[4]);

// Both keys back to the build's values.
void TableKeys_Reset();
