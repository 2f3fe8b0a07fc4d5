#pragma once

// The script module eventMgr: the game window gives the main character's position (server axes) each
// frame, from which screen-waving motion events are measured. A missing or non-number argument makes
// the call answer None and change nothing; without a game event manager the call does nothing.
void initeventmgr();
