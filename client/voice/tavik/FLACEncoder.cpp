/*
 * Feeds one chunk of 16-bit samples to libFLAC's stream encoder and gathers the resulting bytes in
 * memory. execute widens the samples and hands them over block by block, while write_callback
 * appends whatever the encoder emits to output. The caller initialises the encoder before execute
 * and finishes it after a success.
 */
#include "tavik/FLACEncoder.h"

#include <algorithm>

#include "tavik/VoiceChat.h"

namespace tavik {

uint8_t FLACEncoder::execute(const int16_t* samples, uint32_t count, uint32_t blockSize, uint32_t channels) {
  if (!samples || count == 0 || blockSize == 0 || channels == 0) return VoiceChat::ERROR_ENCODE;
  wide.assign(samples, samples + count);
  const uint32_t piece = blockSize * channels;
  // The last piece may be shorter: 2500 mono samples with a block size of 1024 go in as 1024, 1024
  // and 452.
  for (uint32_t at = 0; at < count; at += piece) {
    const uint32_t n = std::min(piece, count - at);
    if (!process_interleaved(wide.data() + at, n / channels)) {
      finish();
      return VoiceChat::ERROR_ENCODE;
    }
  }
  return 0;
}

void FLACEncoder::release() {
  std::vector<uint8_t>().swap(output);
  std::vector<int32_t>().swap(wide);
}

::FLAC__StreamEncoderWriteStatus FLACEncoder::write_callback(const FLAC__byte buffer[], size_t bytes,
                                                             uint32_t /*samples*/,
                                                             uint32_t /*currentFrame*/) {
  output.insert(output.end(), buffer, buffer + bytes);
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

::FLAC__StreamEncoderSeekStatus FLACEncoder::seek_callback(FLAC__uint64 /*absoluteByteOffset*/) {
  return FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
}

::FLAC__StreamEncoderTellStatus FLACEncoder::tell_callback(FLAC__uint64* /*absoluteByteOffset*/) {
  return FLAC__STREAM_ENCODER_TELL_STATUS_UNSUPPORTED;
}

}  // namespace tavik
