#pragma once

// Module "app": the scripts create the window and run the main loop through it, read the frame
// statistics and the clocks, steer the camera and choose the cursor; with its constants (info
// kinds, directions, keys, cursors, camera directions, voice chat types and the game's feature
// switches). Game thread only.
void initapp();
