#pragma once

// Module "quest": the player's quest list (CPythonQuest) by list position, for the quest window:
// titles, icons, counters and the seconds left on the quests' clocks. A missing or non-integer
// position raises a TypeError; a position beyond the list answers None. Game thread only.
void initquest();
