/* miniaudio's implementation, compiled once for the whole client, with its own decoders (WAV,
   FLAC, MP3). */
#define MINIAUDIO_IMPLEMENTATION
#include <miniaudio.h>
