/*
 * Decodes one FLAC stream held in memory into interleaved 16-bit samples. execute points the input
 * fields at the caller's bytes, then libFLAC pulls them through read_callback and passes each
 * decoded frame to write_callback, which appends to samples. Trouble met inside the callbacks
 * reaches execute through the failed flag.
 */
#include "tavik/FLACDecoder.h"

#include <algorithm>
#include <cstring>

#include "tavik/VoiceChat.h"

namespace tavik {

// init is accepted only on an uninitialized decoder, so finish has to come first.
bool FLACDecoder::restart() {
  finish();
  return init() == FLAC__STREAM_DECODER_INIT_STATUS_OK;
}

uint8_t FLACDecoder::execute(const char* data, uint64_t size) {
  samples.clear();
  failed = false;
  if (!data || size == 0 || size > 65535) return VoiceChat::ERROR_DECODE;
  input = data;
  inputSize = size;
  readPos = 0;
  // A decoder left at the end of a stream or in an error state starts afresh.
  const FLAC__StreamDecoderState state = get_state();
  // A successful run ends in END_OF_STREAM, so the next call restarts here; a failed run has
  // already restarted below.
  if (state >= FLAC__STREAM_DECODER_END_OF_STREAM && state != FLAC__STREAM_DECODER_UNINITIALIZED &&
      !restart())
    return VoiceChat::ERROR_DECODER_INIT;
  const bool decoded = process_until_end_of_stream();
  uint8_t code = 0;
  // libFLAC can report an error through error_callback and still return true, hence the separate
  // flag. After a failure samples may hold part of the audio.
  if (!decoded || failed || samples.empty()) {
    code = restart() ? VoiceChat::ERROR_DECODE : VoiceChat::ERROR_DECODER_INIT;
  }
  input = nullptr;
  inputSize = readPos = 0;
  return code;
}

::FLAC__StreamDecoderReadStatus FLACDecoder::read_callback(FLAC__byte buffer[], size_t* bytes) {
  if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  const uint64_t remaining = inputSize - readPos;
  if (remaining == 0) {
    *bytes = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining, *bytes));
  std::memcpy(buffer, input + readPos, n);
  readPos += n;
  *bytes = n;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

::FLAC__StreamDecoderWriteStatus FLACDecoder::write_callback(const ::FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[]) {
  const FLAC__FrameHeader& header = frame->header;
  // Caps the whole stream at one second: with 48000 Hz and 2 channels expected, 94000 values held
  // plus a block of 1152 make 96304, above 96000, so decoding aborts.
  const size_t total = samples.size() + static_cast<size_t>(header.blocksize) * header.channels;
  if (header.channels != expectedChannels || header.sample_rate != expectedSampleRate ||
      header.bits_per_sample != 16 || header.blocksize > expectedSampleRate ||
      total > static_cast<size_t>(expectedSampleRate) * expectedChannels) {
    failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  // libFLAC gives one array per channel; stereo comes out as L0 R0 L1 R1.
  for (uint32_t i = 0; i < header.blocksize; ++i)
    for (uint32_t c = 0; c < header.channels; ++c) samples.push_back(static_cast<int16_t>(buffer[c][i]));
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void FLACDecoder::error_callback(::FLAC__StreamDecoderErrorStatus /*status*/) {
  failed = true;
}

::FLAC__StreamDecoderSeekStatus FLACDecoder::seek_callback(FLAC__uint64 /*absoluteByteOffset*/) {
  return FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED;
}

::FLAC__StreamDecoderTellStatus FLACDecoder::tell_callback(FLAC__uint64* /*absoluteByteOffset*/) {
  return FLAC__STREAM_DECODER_TELL_STATUS_UNSUPPORTED;
}

}  // namespace tavik
