/*
 * Builds a whole WAV file in memory: a 44-byte header, then one 16-bit sample per frame. The sizes
 * in the header are worked out from the frame count before any sample is written, so the count and
 * the sample loop must agree.
 */
#include "writers/SoundWriters.h"

#include <cmath>
#include <string>

namespace nerim::test {
namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void SoundWritersPut32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Byte by byte: gcc 12 takes a range insert after the reserve for an overflow.
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<uint8_t> WriteWavTone(const WavTone& tone) {
  // The fraction of a frame is dropped. The defaults give 800 frames, 1600 data bytes and a file
  // of 1644 bytes.
  const uint32_t frames = static_cast<uint32_t>(tone.seconds * tone.sampleRate);
  const uint32_t dataBytes = frames * 2;
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and size: 44 - 8 = 36.
  SoundWritersPut32(out, 36 + dataBytes);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  SoundWritersPut32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  SoundWritersPut32(out, tone.sampleRate);
  SoundWritersPut32(out, tone.sampleRate * 2);
  Put16(out, 2);
  Put16(out, 16);
  PutTag(out, "data");
  SoundWritersPut32(out, dataBytes);
  const double pi = std::acos(-1.0);
  for (uint32_t i = 0; i < frames; ++i) {
    const double s = tone.amplitude * std::sin(2.0 * pi * tone.frequency * i / tone.sampleRate);
    // An amplitude up to 1 keeps the sample within 16 bits.
    Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s * 32767.0))));
  }
  return out;
}

}  // namespace nerim::test
