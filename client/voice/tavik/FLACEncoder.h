#pragma once

// One chunk of 16-bit samples as one complete FLAC stream in memory (marker, stream information,
// frames). The output cannot seek, so the stream information written first is never rewritten.

#include <FLAC++/encoder.h>

#include <cstdint>
#include <vector>

namespace tavik {

class FLACEncoder : public FLAC::Encoder::Stream {
 public:
  // Empties the stream written so far (before the encoder is initialised, which writes the marker
  // and the stream information).
  void clearOutput() { output.clear(); }
  // Feeds the chunk in pieces of the block size: 0 when every piece was taken, 7 otherwise (a
  // rejected piece finishes the encoder).
  uint8_t execute(const int16_t* samples, uint32_t count, uint32_t blockSize, uint32_t channels);
  const std::vector<uint8_t>& getOutput() const { return output; }
  // Empties both vectors and gives their memory back.
  void release();

 protected:
  ::FLAC__StreamEncoderWriteStatus write_callback(const FLAC__byte buffer[], size_t bytes, uint32_t samples,
                                                  uint32_t currentFrame) override;
  ::FLAC__StreamEncoderSeekStatus seek_callback(FLAC__uint64 absoluteByteOffset) override;
  ::FLAC__StreamEncoderTellStatus tell_callback(FLAC__uint64* absoluteByteOffset) override;

 private:
  std::vector<uint8_t> output;  // the stream written so far
  std::vector<int32_t> wide;    // the chunk widened for the encoder
};

}  // namespace tavik
