#pragma once

// Module "app": the scripts create the window and run the main loop through it, read the frame
// statistics and the clocks, steer the camera, choose the cursor, open web pages, read the locale
// and the locale-address file, open text files, write files safely, measure and encipher texts and
// set the game layer's switches; with its constants (info kinds, directions, keys, cursors, camera
// directions, voice chat types and the game's feature switches). A key code outside 0..255 raises
// IndexError. Game thread only.
void initapp();
