// Sound scripts: entries of every shape the reader takes or refuses.
#include "FuzzSeeds.h"

// Adds six texts in which a count line announces numbered entries with a time and a file name; the
// first is well formed and has a quoted name with a blank in it.
NERIM_FUZZ_SEEDS(sound_script_fuzz) {
  seeds.Add("two entries", "SoundDataCount 2\nSoundData00 0.5 \"sound/a b.wav\"\nSoundData01 1.0 b.wav\n");
  seeds.Add("count 0", "SoundDataCount 0\n");
  seeds.Add("a missing entry", "SoundDataCount 3\nSoundData00 0 a.wav\nSoundData02 2 c.wav\n");
  seeds.Add("three tokens", "SoundDataCount 1\nSoundData00 0 a.wav more\n");
  seeds.Add("times out of range",
            "SoundDataCount 3\nSoundData00 -5 a\nSoundData01 1e30 b\nSoundData02 nan c\n");
  seeds.Add("a count over the limit", "SoundDataCount 100001\nSoundData00 0 a\n");
}
