#pragma once

// One FLAC stream in memory decoded to 16-bit samples, accepted only as the engine plays them: the
// expected rate and channel count, 16 bits, blocks of at most a second and at most a second in all.
// Anything else (another format, garbage, a lost sync) fails the whole stream.

#include <FLAC++/decoder.h>

#include <cstdint>
#include <vector>

namespace tavik {

class FLACDecoder : public FLAC::Decoder::Stream {
 public:
  void setExpected(uint32_t rate, uint8_t channels) {
    expectedSampleRate = rate;
    expectedChannels = channels;
  }
  // Decodes the stream to the end: 0 with the samples in getSamples(), 6 when the decoder cannot be
  // initialised again, 8 when the stream fails (the decoder is then ready for the next stream).
  uint8_t execute(const char* data, uint64_t size);
  const std::vector<int16_t>& getSamples() const { return samples; }
  void clearSamples() { samples.clear(); }

 protected:
  ::FLAC__StreamDecoderReadStatus read_callback(FLAC__byte buffer[], size_t* bytes) override;
  ::FLAC__StreamDecoderWriteStatus write_callback(const ::FLAC__Frame* frame,
                                                  const FLAC__int32* const buffer[]) override;
  void error_callback(::FLAC__StreamDecoderErrorStatus status) override;
  ::FLAC__StreamDecoderSeekStatus seek_callback(FLAC__uint64 absoluteByteOffset) override;
  ::FLAC__StreamDecoderTellStatus tell_callback(FLAC__uint64* absoluteByteOffset) override;

 private:
  // Finishes the decoder and initialises it again: false when it cannot be.
  bool restart();

  uint32_t expectedSampleRate = 32000;
  uint8_t expectedChannels = 1;
  bool failed = false;
  std::vector<int16_t> samples;  // decoded, interleaved
  const char* input = nullptr;   // the stream being decoded
  uint64_t inputSize = 0;
  uint64_t readPos = 0;
};

}  // namespace tavik
