#pragma once

// Hands the outdoor world's pool teardown to the resource owner's shutdown sequence: the areas with
// their objects, attribute instances, ambience sounds and dungeon blocks. Call it at start-up with
// the other subsystems' registrations, before CPythonResource is made.
void RegisterWorldResourceKinds();
