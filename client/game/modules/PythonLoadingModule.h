#pragma once

// Module "loading": RegisterSkill(race, skillGroup, empire) binds the skills of the race's job (race
// & 3), group and empire to the main character's slots; the job, race, horse-skill and loading-type
// numbers. Arguments are read as unsigned bytes (their low bits); a missing or unreadable one makes
// the call return None without raising. Game thread only.
void initLoading();
