#pragma once

// The script module guild: the player's guild as the guild model holds it (its record, members in
// grade order, grades, board, skills, wars, other guilds' names, the building list), the guild skill
// slots the scripts map, and the guild mark lookups. Not-found answers are values ("Noname", "?",
// "", -1, 0), never errors; a missing or wrongly typed argument answers None unless a method says
// otherwise.
void initguild();
