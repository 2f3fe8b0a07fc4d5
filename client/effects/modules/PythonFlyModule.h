#pragma once

// The script module fly: the interface scripts step and draw the live projectiles each frame. It
// reads no arguments; without a flying manager both methods do nothing.
void initfly();
