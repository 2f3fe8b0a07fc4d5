// The voice engine on the fake audio back end and the test clock: its format checks, the devices'
// supervision (failures, stalls, notifications and the reopen schedule), capture's hand-off in
// chunks, and the speakers' queues with their lead-in, mix, volumes and clean-up.
#include <cmath>
#include <limits>

#include "VoiceEngineFixture.h"

namespace nerim::test::voice {
namespace {

using K = FakeAudioBackend;

TEST_F(VoiceEngineTest, InitChecksTheFormatAndOpensBothDevicesWithCaptureIdle) {
  // The rows sit on both sides of the limits, 8000 to 48000 Hz and one or two channels. Their
  // order matters: 7999 and 48001 each follow an accepted format with no destroy between, which
  // shows that a refused init still closes the devices that were running.
  struct Case {
    uint32_t rate;
    uint8_t channels;
    bool ok;
  } cases[] = {
      {8000, 1, true},   {7999, 1, false}, {48000, 2, true},  {48001, 1, false},
      {32000, 0, false}, {32000, 1, true}, {32000, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    EXPECT_EQ(engine_->init(c.rate, c.channels), c.ok);
    EXPECT_EQ(impl().isActive(), c.ok)
        << "a refused format leaves the engine inactive (init closed it first)";
    EXPECT_EQ(backend_.IsStarted(K::kPlayback), c.ok);
    EXPECT_EQ(backend_.IsOpen(K::kCapture), c.ok);
    EXPECT_FALSE(backend_.IsStarted(K::kCapture)) << "capture runs only when asked for";
    if (c.ok) {
      EXPECT_EQ(backend_.SampleRate(K::kPlayback), c.rate);
      EXPECT_EQ(backend_.Channels(K::kCapture), c.channels);
      EXPECT_EQ(engine_->getSampleRate(), c.rate);
      // Ready does not mean recording: the capture device is open but not started here, and that
      // is enough.
      EXPECT_TRUE(engine_->isReady());
    }
    EXPECT_FALSE(engine_->isRecording());
    EXPECT_TRUE(engine_->TakeErrors().empty());
  }
  // The last row was refused, so this destroys an engine that is already inactive, which must be
  // harmless.
  engine_->destroy();
  EXPECT_FALSE(backend_.IsOpen(K::kPlayback));
  EXPECT_FALSE(backend_.IsOpen(K::kCapture));
  EXPECT_FALSE(engine_->startRecording()) << "nothing starts while inactive";
}

// A device that will not open is reported once per attempt and tried again after 1, 2, 4 ... 30 s;
// one that opens resets the wait to 1 s.
TEST_F(VoiceEngineTest, FailedOpensAreRetriedWithADoublingBackOff) {
  // The error codes differ by device for a failed open: 1 for capture and 3 for playback. The
  // codes 2 and 4 belong to devices that opened and then failed.
  struct Case {
    K::Kind kind;
    int error;
  } cases[] = {{K::kCapture, 1}, {K::kPlayback, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind == K::kCapture ? "capture" : "playback");
    // Far more failures than the eight attempts made below, so the device stays shut until the
    // count is set back to 0.
    backend_.FailOpens(c.kind, 1000);
    // False here does not mean the same as for a refused format: the engine stays active, keeps
    // the device that did open and schedules another attempt for the one that did not.
    EXPECT_FALSE(engine_->init(32000, 1));
    EXPECT_TRUE(impl().isActive()) << "the engine goes on retrying";
    EXPECT_EQ(engine_->TakeErrors(), (std::vector<int>{c.error}));
    const K::Kind other = c.kind == K::kCapture ? K::kPlayback : K::kCapture;
    EXPECT_TRUE(backend_.IsOpen(other));
    // Doubling 16000 would give 32000, which the cap cuts to 30000; the second 30000 shows that
    // the wait then stays there.
    for (uint64_t wait : {1000, 2000, 4000, 8000, 16000, 30000, 30000}) {
      SCOPED_TRACE(wait);
      const int opens = backend_.Opens(c.kind);
      // Advance processes the engine at least once a second, so for a 30000 ms wait this makes 30
      // process calls, none of which may try the device. The single millisecond that follows
      // reaches the retry time exactly.
      Advance(wait - 1);
      EXPECT_EQ(backend_.Opens(c.kind), opens) << "not before the retry time";
      EXPECT_TRUE(engine_->TakeErrors().empty());
      Advance(1);
      EXPECT_EQ(backend_.Opens(c.kind), opens + 1);
      EXPECT_EQ(engine_->TakeErrors(), (std::vector<int>{c.error})) << "reported once";
    }
    backend_.FailOpens(c.kind, 0);
    // The last failure left a wait of 30000 ms, so the whole of it has to pass before the device
    // is tried again.
    Advance(30000);
    EXPECT_TRUE(backend_.IsOpen(c.kind));
    EXPECT_TRUE(engine_->TakeErrors().empty());
    if (c.kind == K::kCapture) {
      // A successful open puts the wait back to its first value and clears the retry time, 0
      // meaning that no attempt is pending.
      EXPECT_EQ(impl().getRecorderBackoff(), 1000u);
      EXPECT_EQ(impl().getRecorderRetryAt(), 0u);
    } else {
      EXPECT_EQ(impl().getPlaybackBackoff(), 1000u);
      EXPECT_EQ(impl().getPlaybackRetryAt(), 0u);
      EXPECT_TRUE(backend_.IsStarted(K::kPlayback));
    }
    engine_->destroy();
  }
}

// A running device that fails, stops, is interrupted or stalls is closed by the next process,
// reported (2 for capture, 4 for playback) and reopened 1 s later; a reroute refreshes its heartbeat.
TEST_F(VoiceEngineTest, RunningDevicesThatFailAreClosedReportedAndReopened) {
  enum Fault { kStall, kStopped, kInterrupted, kRerouteThenStall, kStartFails };
  struct Case {
    const char* name;
    K::Kind kind;
    Fault fault;
    std::vector<int> errors;  // from the fault to the reopening
  } cases[] = {
      {"playback stalls", K::kPlayback, kStall, {4}},
      {"capture stalls", K::kCapture, kStall, {2}},
      {"playback stops", K::kPlayback, kStopped, {4}},
      {"capture stops", K::kCapture, kStopped, {2}},
      {"playback is interrupted", K::kPlayback, kInterrupted, {4}},
      {"capture is interrupted", K::kCapture, kInterrupted, {2}},
      {"playback rerouted, then stalls", K::kPlayback, kRerouteThenStall, {4}},
      {"capture rerouted, then stalls", K::kCapture, kRerouteThenStall, {2}},
      {"playback will not start", K::kPlayback, kStartFails, {4}},
      // The failed start is reported, and again by the process that closes the failed device.
      {"capture will not start", K::kCapture, kStartFails, {2, 2}},
  };
  // The other device is kept fed while the clock moves.
  auto feedOther = [this](K::Kind kind) {
    Samples period(320, 0);
    // kind is the device under test, so each branch serves the other one: playback is pulled when
    // capture is being tested, and capture gets samples otherwise. Without this the clock jumps
    // would make both devices stall, and the second one's code would appear among the errors.
    if (kind == K::kCapture)
      backend_.Pull(320, &period);
    else
      backend_.Deliver(period);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Armed before init, because init itself starts playback. Capture is only opened there, so its
    // failed start leaves init successful and shows in startRecording instead.
    if (c.fault == kStartFails) backend_.FailStarts(c.kind, 1);
    const bool initOk = engine_->init(32000, 1);
    EXPECT_EQ(initOk, !(c.fault == kStartFails && c.kind == K::kPlayback));
    const bool recording = engine_->startRecording();
    EXPECT_EQ(recording, !(c.fault == kStartFails && c.kind == K::kCapture));
    // Counted after the first opening, so that the reopening at the end is exactly one more.
    const int opens = backend_.Opens(c.kind);
    switch (c.fault) {
      case kStall:
        backend_.Stall(c.kind, true);
        // The clock is moved by hand instead of with Advance, which processes every second and
        // feeds playback only; a recording capture device would then stall as well. The limit is
        // exclusive: 3000 ms since the last sign of life passes and 3001 does not.
        g_nowMs += 3000;
        feedOther(c.kind);
        engine_->process();
        EXPECT_TRUE(engine_->TakeErrors().empty()) << "3000 ms of silence is not a stall yet";
        g_nowMs += 1;
        feedOther(c.kind);
        engine_->process();
        break;
      case kStopped:
      case kInterrupted:
        ASSERT_TRUE(backend_.Notify(c.kind, c.fault == kStopped
                                                ? ma_device_notification_type_stopped
                                                : ma_device_notification_type_interruption_began));
        engine_->process();
        break;
      case kRerouteThenStall:
        // The reroute comes at 2000 ms, so at the first check the device has been silent for 5000
        // ms but only 3000 have passed since the reroute. Were the notification not counted, that
        // check would already report a stall.
        backend_.Stall(c.kind, true);
        g_nowMs += 2000;
        ASSERT_TRUE(backend_.Notify(c.kind, ma_device_notification_type_rerouted));
        g_nowMs += 3000;
        feedOther(c.kind);
        engine_->process();
        EXPECT_TRUE(engine_->TakeErrors().empty()) << "the reroute counts as the device's heartbeat";
        g_nowMs += 1;
        feedOther(c.kind);
        engine_->process();
        break;
      // The fault has already happened in init or startRecording, so a single process is enough to
      // find the failed device and close it.
      case kStartFails:
        engine_->process();
        break;
    }
    EXPECT_EQ(engine_->TakeErrors(), c.errors);
    EXPECT_FALSE(backend_.IsOpen(c.kind)) << "closed";
    if (c.kind == K::kCapture) {
      EXPECT_FALSE(engine_->isReady());
    }
    // The wait counts from the process that closed the device. A recording capture device gets no
    // samples during this second, which is still well within its 3000 ms limit.
    Advance(999);
    EXPECT_FALSE(backend_.IsOpen(c.kind));
    Advance(1);
    EXPECT_TRUE(backend_.IsOpen(c.kind)) << "reopened after a second";
    EXPECT_EQ(backend_.Opens(c.kind), opens + 1);
    // Capture runs again without another startRecording: the engine remembers that it is wanted
    // while its device is closed and starts it on reopening.
    EXPECT_TRUE(backend_.IsStarted(c.kind)) << "playback always runs, capture while it is wanted";
    EXPECT_TRUE(engine_->TakeErrors().empty());
    EXPECT_TRUE(engine_->isReady());
    engine_->destroy();
  }
}

// A stop asked for is no failure, though the device tells it stopped.
TEST_F(VoiceEngineTest, StoppingCaptureIsNoFailure) {
  ASSERT_TRUE(engine_->init(32000, 1));
  ASSERT_TRUE(engine_->startRecording());
  EXPECT_TRUE(engine_->isRecording());
  engine_->stopRecording();
  EXPECT_FALSE(backend_.IsStarted(K::kCapture));
  // The device's own stopped notification has arrived by now. Taken for a fault, it would show
  // here as error 2 and a closed device.
  engine_->process();
  EXPECT_TRUE(engine_->TakeErrors().empty());
  EXPECT_TRUE(backend_.IsOpen(K::kCapture));
  EXPECT_FALSE(backend_.IsStarted(K::kCapture)) << "process does not start what is not wanted";
  EXPECT_TRUE(engine_->startRecording());
  EXPECT_TRUE(backend_.IsStarted(K::kCapture));
}

// Capture asked for while its device cannot open starts once the device opens.
TEST_F(VoiceEngineTest, WantedCaptureStartsWhenItsDeviceReopens) {
  backend_.FailOpens(K::kCapture, 1);
  EXPECT_FALSE(engine_->init(32000, 1));
  // False reports that nothing runs yet, but the request is kept; the start checked below comes
  // from the retry and not from another call.
  EXPECT_FALSE(engine_->startRecording());
  // Discards the error of the failed open, which this test does not examine.
  engine_->TakeErrors();
  Advance(1000);
  EXPECT_TRUE(backend_.IsStarted(K::kCapture));
  EXPECT_TRUE(engine_->isRecording());
}

TEST_F(VoiceEngineTest, CaptureIsHandedOffInChunksFourAProcess) {
  ASSERT_TRUE(engine_->init(32000, 1));
  ASSERT_TRUE(engine_->startRecording());
  const Samples spoken = Ramp(19200);  // 600 ms, and miniaudio's 10 ms of silence before
  ASSERT_TRUE(backend_.Deliver(spoken));
  // 320 samples of silence and 19200 of speech make 19520, that is six chunks of 3200 and 320 left
  // over. One process hands off four at most, so they come as four, then two, then none.
  const Samples heard = AfterOpening(spoken, 320);
  engine_->process();
  ASSERT_EQ(engine_->chunks.size(), 4u);
  engine_->process();
  ASSERT_EQ(engine_->chunks.size(), 6u);
  engine_->process();
  EXPECT_EQ(engine_->chunks.size(), 6u) << "the rest waits for a whole chunk";
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(engine_->chunks[i], Samples(heard.begin() + 3200 * i, heard.begin() + 3200 * (i + 1)));
  }

  // Stopping drops what waits.
  ASSERT_TRUE(backend_.Deliver(Ramp(9600)));
  // The 9600 samples waiting would make three chunks. The count stays at six after the restart, so
  // neither they nor the earlier remainder survived the stop.
  engine_->stopRecording();
  ASSERT_TRUE(engine_->startRecording());
  engine_->process();
  EXPECT_EQ(engine_->chunks.size(), 6u);

  // Stereo chunks hold 100 ms of both channels.
  ASSERT_TRUE(engine_->init(16000, 2));
  ASSERT_TRUE(engine_->startRecording());
  // At 16000 Hz and two channels 100 ms is 1600 frames, again 3200 samples. With the 320 of
  // silence in front 3520 are waiting, enough for one chunk, whose last 320 speech samples stay
  // behind.
  ASSERT_TRUE(backend_.Deliver(Ramp(3200)));
  engine_->chunks.clear();
  engine_->process();
  ASSERT_EQ(engine_->chunks.size(), 1u);
  const Samples stereo = AfterOpening(Ramp(3200), 320);  // 160 frames of two channels
  EXPECT_EQ(engine_->chunks[0], Samples(stereo.begin(), stereo.begin() + 3200));
}

// The owner may stop capture from its callback: the engine holds no lock while calling it, and
// hands off nothing more.
TEST_F(VoiceEngineTest, TheOwnerMayStopCaptureFromItsCallback) {
  class StoppingOwner : public RecordingEngine {
   public:
    void onCaptureSamples(const int16_t* samples, uint32_t count) override {
      // Records the chunk before stopping, so that the test can count how many were handed off.
      RecordingEngine::onCaptureSamples(samples, count);
      stopRecording();
    }
  };
  engine_ = std::make_unique<StoppingOwner>();
  ASSERT_TRUE(engine_->init(32000, 1));
  ASSERT_TRUE(engine_->startRecording());
  // With the opening silence this is 13120 samples, four whole chunks and so as many as one
  // process may hand off. That only one arrives is therefore due to the stop and not to a lack of
  // samples.
  ASSERT_TRUE(backend_.Deliver(Ramp(12800)));
  engine_->process();
  EXPECT_EQ(engine_->chunks.size(), 1u);
  EXPECT_FALSE(engine_->isRecording());
}

// Capture keeps the last second: of one callback longer than that, or of many.
TEST_F(VoiceEngineTest, CaptureKeepsTheLastSecond) {
  struct Case {
    const char* name;
    uint32_t periodMs;
    std::vector<size_t> deliveries;
  } cases[] = {
      {"one callback of 1.5 s", 1500, {48000}},
      {"callbacks of 10 ms adding up to 1.3 s", 10, {25600, 16000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before init, which opens the device with this period. 1500 ms lets 48000 samples arrive
    // in one callback; with 10 ms the same limit is reached by many small ones.
    backend_.SetPeriodMs(K::kCapture, c.periodMs);
    ASSERT_TRUE(engine_->init(32000, 1));
    ASSERT_TRUE(engine_->startRecording());
    Samples all;
    for (size_t n : c.deliveries) {
      // The ramp goes on counting where the previous part ended, so that a gap or a wrong starting
      // point in what was handed off would be noticed.
      const Samples part = Ramp(n, static_cast<int>(all.size()) + 1);
      ASSERT_TRUE(backend_.Deliver(part));
      all.insert(all.end(), part.begin(), part.end());
    }
    engine_->chunks.clear();
    // A second is ten chunks, which four per process hand off in three calls; the fourth would
    // bring out anything kept beyond that second.
    for (int i = 0; i < 4; ++i) engine_->process();
    Samples handed;
    for (const Samples& chunk : engine_->chunks) handed.insert(handed.end(), chunk.begin(), chunk.end());
    EXPECT_EQ(handed, Samples(all.end() - 32000, all.end()));
    engine_->destroy();
  }
}

TEST_F(VoiceEngineTest, ASpeakersBurstStartsAfterTheLeadIn) {
  // The lead-in is the delay times the rate: 50 ms x 32 samples = 1600. It is limited to one
  // second, so 5000 ms gives 32000 zeros and not 160000.
  struct Case {
    uint32_t delayMs;
    size_t zeros;
  } cases[] = {{50, 1600}, {250, 8000}, {5000, 32000}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delayMs);
    engine_->setPlaybackDelay(c.delayMs);
    // Opening again also drops ann's queue from the previous row. Were it kept, her block would
    // join a queue still playing and get no lead-in.
    ASSERT_TRUE(engine_->init(32000, 1));
    const Samples block = Ramp(3200);
    engine_->addSamples("ann", block);
    Samples expected(c.zeros, 0);
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(Queue("ann"), expected);
  }
  // Set while running, it applies to the next burst.
  engine_->setPlaybackDelay(100);
  // A new speaker, because ann's queue is still playing and would take no lead-in. 100 ms is 3200
  // zeros, and with the 10 samples that makes 3210.
  engine_->addSamples("bob", Ramp(10));
  EXPECT_EQ(Queue("bob").size(), 3210u);
}

// The lead-in goes before a burst only: a block that finds the queue still playing follows it; one
// that comes after the queue ran dry starts with the lead-in again.
TEST_F(VoiceEngineTest, TheLeadInComesOncePerBurstAndAgainAfterRunningDry) {
  engine_->setPlaybackDelay(50);
  ASSERT_TRUE(engine_->init(32000, 1));
  // The ramps start at different values, so that blocks played out of order or cut short can be
  // told apart.
  const Samples a = Ramp(3200, 1), b = Ramp(3200, 5000), c = Ramp(640, 9000), d = Ramp(320, 12000);
  engine_->addSamples("ann", a);
  engine_->addSamples("ann", b);
  Samples played;
  ASSERT_TRUE(backend_.Pull(320, &played));
  engine_->addSamples("ann", c);  // the queue still plays: no lead-in
  // Pull appends to played, so the two calls together take 8640 samples: 1600 of lead-in, two
  // blocks of 3200 and one of 640. The queue is then exactly empty.
  ASSERT_TRUE(backend_.Pull(8640 - 320, &played));
  Samples expected(1600, 0);
  for (const Samples* part : {&a, &b, &c}) expected.insert(expected.end(), part->begin(), part->end());
  EXPECT_EQ(played, expected) << "the lead-in, then the blocks whole, at full volume";

  // Ran dry during a period: the next block waits behind a new lead-in.
  played.clear();
  // This is the first pull that finds too few samples, which is what ends the burst; it yields
  // silence.
  ASSERT_TRUE(backend_.Pull(320, &played));
  EXPECT_EQ(played, Samples(320, 0));
  engine_->addSamples("ann", d);
  Samples again(1600, 0);
  again.insert(again.end(), d.begin(), d.end());
  EXPECT_EQ(Queue("ann"), again);
}

TEST_F(VoiceEngineTest, SpeakersAreMixedAtTheirVolumesAndClamped) {
  // Without a lead-in the speakers' samples begin at the first sample pulled, so the columns of
  // the table line up in the mix.
  engine_->setPlaybackDelay(0);
  ASSERT_TRUE(engine_->init(32000, 1));
  struct Speaker {
    const char* name;
    Samples samples;
    float percent;
  } speakers[] = {
      {"a", {30000, -30000, 3, -3, 1000, 0}, 100.0f},
      {"b", {30000, -30000, 0, 0, 0, 0}, 100.0f},
      {"c", {0, 0, 3, -3, 20001, 7}, 50.0f},
  };
  for (const Speaker& s : speakers) {
    engine_->addSamples(s.name, s.samples);
    // Set after addSamples, since a volume is taken only for a speaker who has a queue.
    engine_->setVolume(s.name, s.percent);
  }
  Samples played;
  ASSERT_TRUE(backend_.Pull(320, &played));
  // 30000 + 30000 clamps; 3 + trunc(1.5) = 4; -3 + trunc(-1.5) = -4; 1000 + trunc(10000.5); trunc(3.5).
  EXPECT_EQ(Samples(played.begin(), played.begin() + 7), (Samples{32767, -32768, 4, -4, 11000, 3, 0}));
  EXPECT_EQ(playback().speakerCount(), 3u) << "emptied speakers stay until they are idle long enough";
}

TEST_F(VoiceEngineTest, QueuesHoldTwoSecondsAndSixtyFourSpeakers) {
  engine_->setPlaybackDelay(50);
  ASSERT_TRUE(engine_->init(32000, 1));
  // Two seconds are 64000 samples at this rate, so this block is one sample too long. It is not
  // cut to fit, and no speaker is created for it.
  engine_->addSamples("long", Ramp(64001));
  EXPECT_EQ(playback().speakerCount(), 0u) << "a block over two seconds is ignored whole";
  const Samples full = Ramp(64000);
  // With the 1600 zeros of lead-in the queue would hold 65600, so its oldest 1600 go. The next 100
  // samples push out as many again, which leaves full[100] in front.
  engine_->addSamples("long", full);
  EXPECT_EQ(Queue("long"), full) << "the oldest surplus (the lead-in) went";
  engine_->addSamples("long", Ramp(100, 20000));
  const Samples queue = Queue("long");
  ASSERT_EQ(queue.size(), 64000u);
  EXPECT_EQ(queue.front(), full[100]);
  EXPECT_EQ(queue.back(), Ramp(100, 20000).back());

  // Together with "long" these make 64 speakers, the most that are kept.
  for (int i = 1; i < 64; ++i) engine_->addSamples("s" + std::to_string(i), Ramp(10));
  EXPECT_EQ(playback().speakerCount(), 64u);
  engine_->addSamples("s64", Ramp(10));
  EXPECT_EQ(playback().speakerCount(), 64u) << "a 65th speaker is ignored";
  EXPECT_TRUE(Queue("s64").empty());
  engine_->addSamples("s1", Ramp(10));
  // 1600 of lead-in and twice 10 samples: the second block joins the burst without another
  // lead-in, and the limit on speakers does not keep out one already known.
  EXPECT_EQ(Queue("s1").size(), 1620u) << "the 64 go on";
}

TEST_F(VoiceEngineTest, VolumesAreClampedAndOnlyForSpeakersWithAQueue) {
  ASSERT_TRUE(engine_->init(32000, 1));
  engine_->addSamples("ann", Ramp(10));
  // The volume is percent / 100 held within 0 and 1. Values that are not finite become 0, so plus
  // infinity mutes the speaker instead of being cut to full volume as 150 is.
  struct Case {
    float percent;
    float volume;
  } cases[] = {
      {50.0f, 0.5f},
      {150.0f, 1.0f},
      {-5.0f, 0.0f},
      {81.0f, 0.81f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f},
      {std::numeric_limits<float>::infinity(), 0.0f},
      {-std::numeric_limits<float>::infinity(), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    engine_->setVolume("ann", c.percent);
    tavik::Playback::Buffer buffer;
    ASSERT_TRUE(playback().getBuffer("ann", &buffer));
    EXPECT_FLOAT_EQ(buffer.volume, c.volume);
  }
  engine_->setVolume("bob", 50.0f);
  EXPECT_EQ(playback().speakerCount(), 1u) << "no queue is made for a volume";
}

TEST_F(VoiceEngineTest, EmptySpeakersGoAfter30001MsOfSilence) {
  engine_->setPlaybackDelay(0);
  ASSERT_TRUE(engine_->init(32000, 1));
  engine_->addSamples("ann", Ramp(320));
  engine_->addSamples("bob", Ramp(320));
  Samples played;
  ASSERT_TRUE(backend_.Pull(320, &played));
  // 62400 samples. Advance pulls 320 at each step of a second, 9600 over the 30 steps, so bob's
  // queue is far from empty when ann's time is up.
  engine_->addSamples("bob", Ramp(64000 - 1600));  // bob keeps a queue
  // The pulls inside Advance also keep playback from stalling. A stall would close the device and
  // forget both speakers, which would hide the clean-up being tested.
  Advance(30000);
  EXPECT_EQ(playback().speakerCount(), 2u) << "30000 ms is not long enough";
  Advance(1);
  EXPECT_EQ(playback().speakerCount(), 1u);
  EXPECT_FALSE(Queue("bob").empty()) << "a speaker with a queue stays";
}

// Received audio is ignored while the playback device is not healthy; its closing forgets every
// speaker.
TEST_F(VoiceEngineTest, AnUnhealthyPlaybackTakesNoAudio) {
  engine_->setPlaybackDelay(0);
  ASSERT_TRUE(engine_->init(32000, 1));
  engine_->addSamples("ann", Ramp(100));
  backend_.Stall(K::kPlayback, true);
  g_nowMs += 3001;
  // No process has run since the stall, so the device is still open and ann still has her queue.
  // addSamples checks the device's health itself and turns bob away.
  engine_->addSamples("bob", Ramp(100));
  EXPECT_EQ(playback().speakerCount(), 1u) << "stalled";
  engine_->process();
  EXPECT_EQ(playback().speakerCount(), 0u) << "closed";
  // The device is closed now and its retry is still a second off, so there is nothing to take the
  // samples.
  engine_->addSamples("bob", Ramp(100));
  EXPECT_EQ(playback().speakerCount(), 0u);
}

}  // namespace
}  // namespace nerim::test::voice
