#pragma once

// Registers the game's archives from the pack folder: every listed archive in its order, then the
// root archive, and checks that the required monster models are in them. Archives in the folder
// that are not listed are reported and never registered. Game thread, once, at start-up.

// True when every listed archive and the root archive are registered and the three required models
// exist in them. A failed listed archive does not stop the others (each is reported); the root
// archive is then left out.
bool PackInitialize(const char* folder);
