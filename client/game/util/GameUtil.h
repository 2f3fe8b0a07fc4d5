#pragma once

// Small helpers the game layer shares: the ground-plane distance and the argument splitter (the
// characters' victim search and the automatic hunting), the item table's record of an item number
// (characters and the player), and the minimap's dungeon-NPC and boss tests.

#include <d3dx9math.h>
#include <windows.h>

#include <string>
#include <vector>

// The distance of a and b in the x-y plane; z is ignored.
float GetDistanceNew(const D3DXVECTOR3& a, const D3DXVECTOR3& b);

// Replaces pieces by the pieces of text: every character of delimiters ends a piece, so adjacent
// delimiters give empty pieces, an empty text gives one empty piece and a text ending in a
// delimiter an empty last piece.
void split_argument(const std::string& text, std::vector<std::string>& pieces, const char* delimiters);

class CItemData;

// The item table's record of an item number; null without the item manager, for 0 (silently) and
// for numbers it does not know (which it traces).
CItemData* FindItemData(DWORD vnum);

// The NPCs that stand in dungeons: 9257, 9860 to 9871, 20348, 20367, 20394 and 20395.
bool GetDungeonNPC(unsigned int number);

// A race the monster table ranks above 3 (the atlas' boss marks); false for a race it does not know.
bool IsBoss(unsigned int race);
