// FLAC streams for the voice tests, fuzz seeds, benchmarks and the demo, made from PCM by libFLAC's own
// encoder (rate, channels, block size, bits per sample), their damaged variants, a reader that tells
// what a stream holds frame by frame (libFLAC's own decoder), and PCM generators: silence, noise at a
// level, tones and a full-scale square.
//
// Levels are in dB below full scale (dBFS: a root mean square of 32768 is 0). The voice engine's
// sound pressure level of a block is its dBFS plus kSplOfFullScale (about 94).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nerim::test::flac {

using Bytes = std::vector<uint8_t>;

constexpr double kSplOfFullScale = 93.97940008672037;  // 20 log10(1 / 0.00002)
inline double DbfsOfSpl(double spl) {
  return spl - kSplOfFullScale;
}

struct Format {
  uint32_t sampleRate = 32000;
  uint32_t channels = 1;
  uint32_t blockSize = 3200;
  uint32_t bitsPerSample = 16;
};

// One complete stream (marker, stream information, frames) of interleaved samples; the values must
// fit the bits per sample. The output does not seek, as the voice engine's does not.
Bytes Stream(const std::vector<int32_t>& samples, const Format& format = {});
Bytes Stream(const std::vector<int16_t>& samples, const Format& format = {});

// ---- damaged variants of a 16-bit mono stream of the samples
Bytes StreamAt44100(const std::vector<int16_t>& samples);
Bytes Stream24Bit(const std::vector<int16_t>& samples);
// The stream without its last bytes.
Bytes Truncated(const Bytes& stream, size_t bytes);
Bytes Joined(const Bytes& first, const Bytes& second);

// What libFLAC's decoder reads from a stream.
struct Frame {
  uint32_t blockSize = 0;
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
  uint32_t bitsPerSample = 0;
};
struct Contents {
  bool ok = false;             // decoded to its end without an error
  bool hasStreamInfo = false;  // the stream information block came first
  uint32_t streamInfoBlockSize = 0;
  std::vector<Frame> frames;
  std::vector<int32_t> samples;  // interleaved
  std::string error;
};
Contents Read(const Bytes& stream);

// ---- PCM, interleaved 16-bit
std::vector<int16_t> Silence(size_t count);
// White noise whose root mean square is the level's (seeded, so the same every run).
std::vector<int16_t> Noise(size_t count, double dbfs, uint32_t seed = 1);
// A sine of the frequency at the sample rate, its root mean square at the level, the same on every
// channel; frames counted from phase 0.
std::vector<int16_t> Tone(size_t frames, double hertz, double dbfs, uint32_t sampleRate = 32000,
                          uint32_t channels = 1, size_t firstFrame = 0);
// +32767 and -32767 alternating every half period of samples.
std::vector<int16_t> FullScaleSquare(size_t count, size_t period = 64);

// The samples widened, for comparing with Read.
std::vector<int32_t> Widen(const std::vector<int16_t>& samples);

}  // namespace nerim::test::flac
