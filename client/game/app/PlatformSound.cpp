// The platform's pause and resume of the sound while the app is in the background: a fade of the
// sound engine's master volume (to silence, and back to the set volume). There is no sound engine
// yet, and without one a pause changes nothing; the fades join with it.
#include "NerimUpcalls.h"

extern "C" void ZibarMss_Suspend(void) {}

extern "C" void ZibarMss_Resume(void) {}
