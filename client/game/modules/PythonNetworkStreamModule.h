#pragma once

// Module "net": the scripts' door to both server connections: connecting and logging in, the
// character choice, the phase windows and handlers, and every request of the game. Almost every
// function reads its arguments, calls one member of the game connection (or of the login
// connection) and returns None; a call whose arguments cannot be read (one missing, a count that
// matches no form, a text that is not a string, a number that does not convert) sends nothing and
// answers the bad-call result. The module also keeps the server-information text and the queue of
// preserved server commands. Game thread only.

#include <Python.h>

#include <cstdint>

#include "Packet.h"

void initnet();

// Fills the loot filter's 92-byte block from the scripts' settings dictionary: one dictionary per
// category, every category required. False (the block then means nothing) when a category is
// missing or not a dictionary, or a value or a "select_data" list cannot be read. Leaves no script
// error pending.
bool NetReadLootSettings(PyObject* settings, uint8_t (&block)[LOOT_FILTER_SETTINGS_SIZE]);
