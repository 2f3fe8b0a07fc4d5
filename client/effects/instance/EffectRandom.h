#pragma once

// The random generator of particles and projectiles: the minimal-standard multiplicative generator,
// seeded with 1 at start. Its own state, so that other users of a random source do not move the
// sequence effects see. Game thread only.

// The next value, 1 .. 2^31 - 2.
int NerimEffect_random();
// a + (b - a) x a value in [0, 1).
float NerimEffect_frandom(float a, float b);
// a value in a .. b (a + the next value when the range wraps to 0).
int NerimEffect_random_range(int a, int b);
// Back to seed 1 (tests and tools that replay a sequence).
void NerimEffect_srandom(int seed);
