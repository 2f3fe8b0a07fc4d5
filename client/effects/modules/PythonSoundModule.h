#pragma once

// The script module snd: interface sounds, positional sounds, music and volumes, on the sound
// engine. Without a sound engine every method does nothing.
void initsnd();
