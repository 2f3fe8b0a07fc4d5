#pragma once

// The script module chrmgr: the start-up and loading scripts describe the races (models, skins,
// bones, motion modes and files, attacks and combos) on the race the module selected, register the
// characters' effect files, point effects, name and title colours and titles, and poke at single
// characters by VID (affects, emoticons, point effects). A missing or wrongly typed argument raises
// the interpreter's TypeError; a race method without a selected race raises "RaceData has not
// selected!". Registrations join the start-up loading thread first, which writes the same tables.
void initchrmgr();
