#pragma once

// The script module effect: registration, creation, placement and removal of effects through the
// effect manager, the indexed projectile registry of the flying manager, and the projectile type
// numbers as constants. Without the manager a method needs, it does nothing.
void initeffect();
