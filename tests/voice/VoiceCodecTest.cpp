// The voice engine's codec and levels: one FLAC stream per chunk (read back with libFLAC's own
// decoder), the streams it accepts and refuses, the sound pressure level and the normalisation.
#include <cstring>

#include "VoiceEngineFixture.h"
#include "writers/FlacWriters.h"

namespace nerim::test::voice {
namespace {

using VoiceCodecTest = VoiceEngineTest;
using flac::Bytes;

// The test streams hold uint8_t while decode takes const char*. The pointer borrows the vector's
// storage, so the vector has to outlive the call it is passed to.
const char* Chars(const Bytes& bytes) {
  return reinterpret_cast<const char*>(bytes.data());
}

// A chunk is one stream: the marker and stream information first, then frames of the chunk's block
// size (at most 4608), holding the chunk exactly.
TEST_F(VoiceCodecTest, AChunkIsEncodedAsOneCompleteStream) {
  // samples counts the values of both channels together, while blockSize and frames count per
  // channel. The block is a tenth of a second, capped at 4608: 48000 Hz would give 4800, so that
  // chunk splits into 4608 + 192, and 8000 samples at 8000 Hz make ten blocks of 800.
  struct Case {
    uint32_t rate;
    uint8_t channels;
    size_t samples;
    uint32_t blockSize;  // the stream information's
    std::vector<uint32_t> frames;
  } cases[] = {
      {32000, 1, 3200, 3200, {3200}},
      {32000, 1, 1600, 3200, {1600}},       // the block is the chunk's, the frame shorter
      {48000, 1, 4800, 4608, {4608, 192}},  // the subset's largest block
      {16000, 2, 3200, 1600, {1600}},       // frames of both channels
      {8000, 1, 8000, 800, {800, 800, 800, 800, 800, 800, 800, 800, 800, 800}},  // a whole second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.samples) + " samples");
    ASSERT_TRUE(engine_->init(c.rate, c.channels));
    // Tone takes its length per channel, so the stereo row asks for 3200 / 2 = 1600 and still gets
    // 3200 interleaved samples.
    const Samples chunk = flac::Tone(c.samples / c.channels, 440.0, -20.0, c.rate, c.channels);
    const std::vector<uint8_t>& encoded = engine_->encode(chunk);
    // Asserted rather than expected, because the memcmp that follows reads four bytes whatever the
    // size is.
    ASSERT_GE(encoded.size(), 4u);
    EXPECT_EQ(std::memcmp(encoded.data(), "fLaC", 4), 0);
    const flac::Contents read = flac::Read(encoded);
    EXPECT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.hasStreamInfo);
    EXPECT_EQ(read.streamInfoBlockSize, c.blockSize);
    std::vector<uint32_t> frames;
    for (const flac::Frame& frame : read.frames) {
      frames.push_back(frame.blockSize);
      EXPECT_EQ(frame.sampleRate, c.rate);
      EXPECT_EQ(frame.channels, c.channels);
      EXPECT_EQ(frame.bitsPerSample, 16u);
    }
    EXPECT_EQ(frames, c.frames);
    // FLAC is lossless, so the samples must match exactly. Widen brings the 16-bit chunk to the
    // sample type that Read returns.
    EXPECT_EQ(read.samples, flac::Widen(chunk));
    // And the engine's own decoder gives the chunk back.
    EXPECT_EQ(engine_->decode(Chars(encoded), static_cast<uint32_t>(encoded.size())), chunk);
    EXPECT_TRUE(engine_->TakeErrors().empty());
  }
}

TEST_F(VoiceCodecTest, EncodeRefusesWhatIsNoChunkWithoutAnError) {
  ASSERT_TRUE(engine_->init(32000, 2));
  const Samples stereo = flac::Tone(1600, 440.0, -20.0, 32000, 2);
  struct Case {
    const char* name;
    const int16_t* samples;
    uint32_t count;
  } cases[] = {
      {"no samples", stereo.data(), 0},
      {"null", nullptr, 3200},
      {"a count that is not a multiple of the channels", stereo.data(), 3199},
      {"more than a second", nullptr, 64002},
  };
  // One second of stereo at 32000 Hz is 64000 samples. 64002 is one frame more and still a
  // multiple of two channels, so the length alone is what gets it refused.
  const Samples long_ = Samples(64002, 1);
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    // The table is built before long_ exists, so its pointer is put in here, on the loop's own
    // copy of the row. Left null, the row would repeat the null case and say nothing about the
    // length limit.
    if (c.count == 64002) c.samples = long_.data();
    EXPECT_TRUE(engine_->encode(c.samples, c.count).empty());
  }
  EXPECT_FALSE(engine_->encode(stereo).empty()) << "a good chunk after them";
  engine_->destroy();
  EXPECT_TRUE(engine_->encode(stereo).empty()) << "inactive";
  EXPECT_TRUE(engine_->TakeErrors().empty());
}

// The decoder takes streams of the engine's format, at most a second long; anything else is error
// 8 and an empty result, and the next good stream decodes.
TEST_F(VoiceCodecTest, DecodeTakesOnlyTheEnginesFormat) {
  ASSERT_TRUE(engine_->init(32000, 1));
  const Samples tone = flac::Tone(3200, 440.0, -20.0);
  // Built by the test's writer, not by the engine's encoder, so decode is checked independently of
  // encode. The row that keeps 42 bytes of it has the 4-byte marker, a 4-byte block header and the
  // 34 bytes of stream information, but no audio frame.
  const Bytes good = flac::Stream(tone);
  flac::Format small;
  small.blockSize = 1000;
  flac::Format stereo;
  stereo.channels = 2;
  flac::Format bigBlock;
  bigBlock.blockSize = 32001;
  const Samples second = flac::Tone(32000, 300.0, -20.0);
  // 32010 samples serve two rows. With blocks of 32001 a single block already exceeds the rate;
  // with blocks of 1000 each frame is acceptable, and the excess shows only once the frames are
  // added up.
  const Samples overASecond = flac::Tone(32010, 300.0, -20.0);
  Bytes garbage(300);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  struct Case {
    const char* name;
    Bytes stream;
    Samples samples;  // empty: refused
    // Kept apart from samples because a refusal is not always an error: 65536 bytes, one more than
    // a 16-bit size can express, give an empty result and no code, while the other refused rows
    // give 8.
    std::vector<int> errors;
  } cases[] = {
      {"one frame", good, tone, {}},
      {"frames of 1000", flac::Stream(tone, small), tone, {}},
      {"a whole second", flac::Stream(second, small), second, {}},
      {"44100 Hz", flac::StreamAt44100(tone), {}, {8}},
      {"24 bits", flac::Stream24Bit(tone), {}, {8}},
      {"two channels", flac::Stream(flac::Tone(1600, 440.0, -20.0, 32000, 2), stereo), {}, {8}},
      {"a block above the rate", flac::Stream(overASecond, bigBlock), {}, {8}},
      {"more than a second in frames", flac::Stream(overASecond, small), {}, {8}},
      {"garbage", garbage, {}, {8}},
      {"cut inside its one frame", flac::Truncated(good, 100), {}, {8}},
      {"the marker and stream information only", Bytes(good.begin(), good.begin() + 42), {}, {8}},
      {"two streams joined", flac::Joined(good, good), {}, {8}},
      {"65536 bytes", Bytes(65536, 0xFF), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine_->decode(Chars(c.stream), static_cast<uint32_t>(c.stream.size())), c.samples);
    EXPECT_EQ(engine_->TakeErrors(), c.errors);
    // Repeated after each row, so that decoder state left behind by a cut or joined stream fails
    // in the row that caused it and not in a later one.
    EXPECT_EQ(engine_->decode(Chars(good), static_cast<uint32_t>(good.size())), tone)
        << "the next stream decodes";
    EXPECT_TRUE(engine_->TakeErrors().empty());
  }
  // An empty or null input and an inactive engine give an empty result without an error code; the
  // errors of these calls are checked together at the end.
  EXPECT_TRUE(engine_->decode(Chars(good), 0).empty());
  EXPECT_TRUE(engine_->decode(nullptr, 10).empty());
  engine_->destroy();
  EXPECT_TRUE(engine_->decode(Chars(good), static_cast<uint32_t>(good.size())).empty()) << "inactive";
  EXPECT_TRUE(engine_->TakeErrors().empty());
}

TEST_F(VoiceCodecTest, SoundPressureLevels) {
  // The levels fit 20 * log10(rms / 0.00002) with full scale as 1.0: a full-scale square gives 20
  // * log10(50000) = 93.979, and 20 dB less gives 73.98. Silence and an empty chunk are 0, where
  // the logarithm has no finite value.
  struct Case {
    const char* name;
    Samples samples;
    float db;
  } cases[] = {
      {"silence", flac::Silence(3200), 0.0f},
      {"nothing", {}, 0.0f},
      {"a full-scale square", flac::FullScaleSquare(3200), 93.979f},
      {"a 1 kHz tone at -20 dBFS", flac::Tone(3200, 1000.0, -20.0), 73.98f},
      {"noise at 15 dB", flac::Noise(3200, flac::DbfsOfSpl(15.0)), 15.0f},
      {"one sample of 1", {1}, 3.68f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The tolerance is needed for the quiet rows: noise at 15 dB has an rms of only about 3.7
    // sample steps, so rounding to whole samples shifts its level a little.
    EXPECT_NEAR(engine_->calculateSoundPressureLevel(c.samples), c.db, 0.2f);
  }
  EXPECT_EQ(engine_->calculateSoundPressureLevel(nullptr, 10), 0.0f);
}

TEST_F(VoiceCodecTest, NormalisingScalesTowardTheTargetWithinItsClamps) {
  // The gain is target / level, held within 0.01 and 4, and products are cut toward zero: -32768 x
  // 0.01 = -327.68 becomes -327. Results beyond 16 bits saturate, as 9000 x 4 = 36000 does at
  // 32767. A level of 0 leaves the samples alone instead of dividing by it.
  struct Case {
    const char* name;
    float level, target;
    Samples in, out;
  } cases[] = {
      {"80 to 65: x 0.8125", 80.0f, 65.0f, {1000, -1000, 16, 32767}, {812, -812, 13, 26623}},
      {"10 to 65: x 4 (clamped from 6.5)",
       10.0f,
       65.0f,
       {1000, -1000, 9000, -9000},
       {4000, -4000, 32767, -32768}},
      {"at most x 4 of full scale", 10.0f, 65.0f, {32767, -32768}, {32767, -32768}},
      {"no level: x 1", 0.0f, 65.0f, {7, -7}, {7, -7}},
      {"at least x 0.01", 6500.0f, 1.0f, {1000, -32768}, {10, -327}},
      {"a target that is not a number", 80.0f, std::numeric_limits<float>::quiet_NaN(), {1000}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // normalizeAmplitude works in place, so it gets a copy of the row. It trusts the level it is
    // handed and does not measure the samples.
    Samples samples = c.in;
    engine_->normalizeAmplitude(samples.data(), static_cast<uint32_t>(samples.size()), c.level, c.target);
    EXPECT_EQ(samples, c.out);
  }
  engine_->normalizeAmplitude(nullptr, 4, 80.0f, 65.0f);
}

}  // namespace
}  // namespace nerim::test::voice
