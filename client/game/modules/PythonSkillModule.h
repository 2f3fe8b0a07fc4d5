#pragma once

// The script module skill: the skill registry read by number (names, descriptions, condition and
// affect lines with their numbers, SP, cool times, levels, flags, icons and grades), per-skill files
// registered, and the registry's dump. A number without a record logs the method's message and
// answers None (the icon getters answer "" or 0); a missing or wrongly typed argument raises the
// bad-argument TypeError. Every argument is read before a record is looked up (a script's __int__
// or __float__ may reload the locale, which frees the records); running out of memory raises
// MemoryError. Images and image instances are handles of the script handle registry.
void initskill();
