#pragma once

// What the player module's sources share: the objects the rows act on, the readers of item
// positions, and the row tables each source contributes to initPlayer.

#include <Python.h>
#include <windows.h>

#include "Packet.h"

class CPythonPlayer;
class CInstanceBase;
class IAbstractCharacterManager;

namespace player_module {

// The local player; null before the application made it (the rows then answer None).
CPythonPlayer* Player();
// The player's own character, or null.
CInstanceBase* MainCharacter();
// The character manager, or null.
IAbstractCharacterManager* Characters();
// The live character of a VID, or null.
CInstanceBase* Character(int vid);

// What reading an item position found.
enum EPosRead {
  POS_READ_OK,
  POS_READ_COUNT,  // the call has neither form's number of arguments
  POS_READ_BAD,    // the window or cell is not a number
};

// Reads the item position starting at item first of args, followed by extra further arguments: one
// integer (an inventory cell) when the tuple holds first + 1 + extra items, two (window as 8 bits,
// cell as 16 bits) when it holds first + 2 + extra. *next is the index of the first further argument.
EPosRead ReadItemPos(PyObject* args, int first, int extra, SItemPos* pos, int* next);
// The answer of a row to a position it could not read: None, or for the rows that raise, the
// TypeError for a bad window or cell (None still for a wrong number of arguments).
PyObject* BadPos(EPosRead read, bool raises);

// The rows of each source, ended by a null entry.
extern PyMethodDef g_playerCharacterMethods[];
extern PyMethodDef g_playerItemMethods[];
extern PyMethodDef g_playerInputMethods[];
// Adds the module's integer constants.
void AddPlayerConstants(PyObject* module);

}  // namespace player_module
