#include "writers/FlacWriters.h"

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace nerim::test::flac {

namespace {

FLAC__StreamEncoderWriteStatus WriteBytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                          uint32_t, uint32_t, void* out) {
  Bytes& stream = *static_cast<Bytes*>(out);
  stream.insert(stream.end(), buffer, buffer + bytes);
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

struct ReadState {
  const Bytes* stream;
  size_t at = 0;
  Contents* contents;
};

FLAC__StreamDecoderReadStatus ReadBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                        void* data) {
  ReadState& state = *static_cast<ReadState*>(data);
  const size_t left = state.stream->size() - state.at;
  if (left == 0) {
    *bytes = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  const size_t n = std::min(left, *bytes);
  std::memcpy(buffer, state.stream->data() + state.at, n);
  state.at += n;
  *bytes = n;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus WriteFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* data) {
  Contents& contents = *static_cast<ReadState*>(data)->contents;
  const FLAC__FrameHeader& h = frame->header;
  contents.frames.push_back({h.blocksize, h.sample_rate, h.channels, h.bits_per_sample});
  for (uint32_t i = 0; i < h.blocksize; ++i)
    for (uint32_t c = 0; c < h.channels; ++c) contents.samples.push_back(buffer[c][i]);
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* data) {
  Contents& contents = *static_cast<ReadState*>(data)->contents;
  if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO && contents.frames.empty()) {
    contents.hasStreamInfo = true;
    contents.streamInfoBlockSize = metadata->data.stream_info.max_blocksize;
  }
}

void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* data) {
  Contents& contents = *static_cast<ReadState*>(data)->contents;
  if (contents.error.empty()) contents.error = FLAC__StreamDecoderErrorStatusString[status];
}

// A small generator of our own, so that the noise is the same on every machine.
uint32_t NextRandom(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

int16_t Clamp16(double value) {
  if (value > 32767.0) return 32767;
  if (value < -32768.0) return -32768;
  return static_cast<int16_t>(std::lround(value));
}

double RmsOf(double dbfs) {
  return 32768.0 * std::pow(10.0, dbfs / 20.0);
}

}  // namespace

Bytes Stream(const std::vector<int32_t>& samples, const Format& format) {
  Bytes out;
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_sample_rate(encoder, format.sampleRate);
  FLAC__stream_encoder_set_channels(encoder, format.channels);
  FLAC__stream_encoder_set_bits_per_sample(encoder, format.bitsPerSample);
  FLAC__stream_encoder_set_blocksize(encoder, format.blockSize);
  // Rates such as 44100 with a block of 3200 leave the subset; the tests want exactly these.
  FLAC__stream_encoder_set_streamable_subset(encoder, false);
  if (FLAC__stream_encoder_init_stream(encoder, WriteBytes, nullptr, nullptr, nullptr, &out) ==
      FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    const uint32_t frames = static_cast<uint32_t>(samples.size() / format.channels);
    if (frames > 0) FLAC__stream_encoder_process_interleaved(encoder, samples.data(), frames);
    FLAC__stream_encoder_finish(encoder);
  }
  FLAC__stream_encoder_delete(encoder);
  return out;
}

Bytes Stream(const std::vector<int16_t>& samples, const Format& format) {
  return Stream(Widen(samples), format);
}

Bytes StreamAt44100(const std::vector<int16_t>& samples) {
  Format format;
  format.sampleRate = 44100;
  return Stream(samples, format);
}

Bytes Stream24Bit(const std::vector<int16_t>& samples) {
  Format format;
  format.bitsPerSample = 24;
  std::vector<int32_t> wide = Widen(samples);
  for (int32_t& value : wide) value *= 256;
  return Stream(wide, format);
}

Bytes Truncated(const Bytes& stream, size_t bytes) {
  return Bytes(stream.begin(), stream.end() - static_cast<std::ptrdiff_t>(std::min(bytes, stream.size())));
}

Bytes Joined(const Bytes& first, const Bytes& second) {
  Bytes out = first;
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

Contents Read(const Bytes& stream) {
  Contents contents;
  ReadState state{&stream, 0, &contents};
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (FLAC__stream_decoder_init_stream(decoder, ReadBytes, nullptr, nullptr, nullptr, nullptr, WriteFrame,
                                       Metadata, Error, &state) == FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    contents.ok = FLAC__stream_decoder_process_until_end_of_stream(decoder) && contents.error.empty();
    FLAC__stream_decoder_finish(decoder);
  } else {
    contents.error = "the decoder did not start";
  }
  FLAC__stream_decoder_delete(decoder);
  return contents;
}

std::vector<int16_t> Silence(size_t count) {
  return std::vector<int16_t>(count, 0);
}

std::vector<int16_t> Noise(size_t count, double dbfs, uint32_t seed) {
  // Uniform noise in [-a, a] has a root mean square of a / sqrt(3).
  const double amplitude = RmsOf(dbfs) * std::sqrt(3.0);
  uint32_t state = seed;
  std::vector<int16_t> out(count);
  for (int16_t& sample : out) {
    const double unit = (NextRandom(&state) & 0xFFFF) / 32767.5 - 1.0;
    sample = Clamp16(unit * amplitude);
  }
  return out;
}

std::vector<int16_t> Tone(size_t frames, double hertz, double dbfs, uint32_t sampleRate, uint32_t channels,
                          size_t firstFrame) {
  const double peak = RmsOf(dbfs) * std::sqrt(2.0);
  std::vector<int16_t> out;
  out.reserve(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(firstFrame + i) / sampleRate;
    const int16_t value = Clamp16(peak * std::sin(2.0 * 3.14159265358979323846 * hertz * t));
    for (uint32_t c = 0; c < channels; ++c) out.push_back(value);
  }
  return out;
}

std::vector<int16_t> FullScaleSquare(size_t count, size_t period) {
  std::vector<int16_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = (i % period) < period / 2 ? 32767 : -32767;
  return out;
}

std::vector<int32_t> Widen(const std::vector<int16_t>& samples) {
  return std::vector<int32_t>(samples.begin(), samples.end());
}

}  // namespace nerim::test::flac
