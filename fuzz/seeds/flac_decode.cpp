// FLAC streams as the voice engine's decode meets them: good ones of one and several frames, a whole
// second, and the damaged kinds (another rate, 24 bits, two channels, cut short, two joined).
#include "FuzzSeeds.h"
#include "writers/FlacWriters.h"

namespace flac = nerim::test::flac;

NERIM_FUZZ_SEEDS(flac_decode_fuzz) {
  const std::vector<int16_t> tone = flac::Tone(3200, 440.0, -20.0);
  const flac::Bytes good = flac::Stream(tone);
  flac::Format small;
  small.blockSize = 1000;
  flac::Format stereo;
  stereo.channels = 2;
  seeds.Add("one frame", good);
  seeds.Add("frames of 1000", flac::Stream(tone, small));
  seeds.Add("a second of noise", flac::Stream(flac::Noise(32000, -30.0), small));
  seeds.Add("44100 Hz", flac::StreamAt44100(tone));
  seeds.Add("24 bits", flac::Stream24Bit(tone));
  seeds.Add("two channels", flac::Stream(flac::Tone(1600, 440.0, -20.0, 32000, 2), stereo));
  seeds.Add("cut short", flac::Truncated(good, 50));
  seeds.Add("two joined", flac::Joined(good, good));
}
