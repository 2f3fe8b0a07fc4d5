#pragma once

// The script module nonplayer: the monster table by vnum (a vnum without record answers 0 or ""), and
// by the VID of a live character (its race's record; -1 without character or record), and the search
// of monsters and stones by the start of their name. A missing or wrongly typed argument answers None,
// except GetMobsByName, which raises the interpreter's TypeError.
void initNonPlayer();
