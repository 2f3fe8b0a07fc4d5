// Sound files of our own for the sound engine's tests, benchmarks and fuzz seeds: PCM WAV files of
// sine tones (16-bit, mono), and damaged ones.
#pragma once

#include <cstdint>
#include <vector>

namespace nerim::test {

struct WavTone {
  double seconds = 0.1;
  double frequency = 440.0;
  uint32_t sampleRate = 8000;
  double amplitude = 0.5;  // of full scale
};

// A RIFF/WAVE file: "fmt " (PCM, 1 channel, 16 bits) and "data" chunks.
std::vector<uint8_t> WriteWavTone(const WavTone& tone);

}  // namespace nerim::test
