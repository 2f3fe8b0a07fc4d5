#pragma once

// Module "championsleague": the champions league window's requests (player search, ranking,
// history, queue, battle acceptance) and a character's five battle figures. It keeps no state: the
// server's answers reach the scripts through the game connection's handlers. Bad arguments answer
// None (no error stays raised). Game thread only.
void initchampionsleague();
