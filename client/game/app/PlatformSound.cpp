// The platform's pause and resume of the sound while the app is in the background: a fade of the
// sound engine's master volume to silence, and back to the set volume. Called on the game thread
// by the platform's event pump; without a sound engine they do nothing.
#include "NerimUpcalls.h"
#include "SoundEngine.h"

extern "C" void ZibarMss_Suspend(void) {
  if (SoundEngine::ms_singleton) SoundEngine::ms_singleton->SaveVolume(true);
}

extern "C" void ZibarMss_Resume(void) {
  if (SoundEngine::ms_singleton) SoundEngine::ms_singleton->RestoreVolume();
}
