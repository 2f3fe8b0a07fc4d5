// The game's voice chat: the gate over captured chunks (the floor it learns, the threshold, the three
// quiet chunks after the last loud one, the normalisation), the packet queue and its sending, the
// capture modes with push-to-talk and the window's state, opening and closing, and the error texts.
#include <limits>

#include "GameVoiceFixture.h"
#include "writers/FlacWriters.h"

namespace nerim::test::voice {
namespace {

using K = FakeAudioBackend;

// Hands voice chat one chunk, as the engine does; what it logged.
std::string Capture(VoiceChat& voice, const Samples& chunk) {
  testing::internal::CaptureStderr();
  voice.onCaptureSamples(chunk.empty() ? nullptr : chunk.data(), static_cast<uint32_t>(chunk.size()));
  return testing::internal::GetCapturedStderr();
}

TEST_F(GameVoiceTest, TheGateLearnsTheFloorAndSendsThreeQuietChunksAfterTheLastLoudOne) {
  voice_->Initialize();
  struct Step {
    const char* name;
    Samples chunk;
    bool queued;
    int hangover;
    double floor;          // the noise floor after it
    std::string log = {};  // a piece of the log (empty: nothing logged)
  } steps[] = {
      {"15 dB sets the floor and stays behind the gate", ChunkAt(15.0), false, -1, 15.0},
      {"40 dB opens the gate", ChunkAt(40.0), true, 4, 15.0},
      {"9.9 dB is dropped before the gate, the hang-over untouched", ChunkAt(9.9), false, 4, 15.0},
      {"10 dB is gated: a quiet chunk that still goes", ChunkAt(10.0), true, 3, 10.0},
      {"the second quiet chunk goes", ChunkAt(12.0), true, 2, 10.0},
      {"the third goes", ChunkAt(12.0), true, 1, 10.0},
      {"the fourth stays", ChunkAt(12.0), false, 0, 10.0},
      {"and the next", ChunkAt(19.9), false, -1, 10.0},
      {"3201 samples are more than a tenth of a second", ChunkAt(40.0, 3201), false, -1, 10.0,
       "Invalid samples. Count 3201"},
      {"no samples", {}, false, -1, 10.0, "Invalid samples. Count 0"},
      {"3200 samples are a tenth of a second", ChunkAt(40.0, 3200), true, 4, 10.0},
  };
  size_t queued = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const std::string log = Capture(*voice_, s.chunk);
    if (s.queued) ++queued;
    EXPECT_EQ(voice_->GetPendingCount(), queued);
    EXPECT_EQ(voice_->GetVoiceHangover(), s.hangover);
    EXPECT_NEAR(voice_->GetNoiseFloor(), s.floor, 0.01);
    if (s.log.empty()) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find(s.log), std::string::npos) << log;
    }
  }
}

// The threshold is 1.5 times the floor, and at least 20 dB.
TEST_F(GameVoiceTest, TheThresholdFollowsTheFloor) {
  struct Case {
    double floor, below, above;
  } cases[] = {{10.0, 19.9, 20.1}, {30.0, 44.9, 45.1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floor);
    voice_->Destroy();
    voice_->Initialize();
    Capture(*voice_, ChunkAt(c.floor));
    Capture(*voice_, ChunkAt(c.below));
    EXPECT_EQ(voice_->GetPendingCount(), 0u);
    Capture(*voice_, ChunkAt(c.above));
    EXPECT_EQ(voice_->GetPendingCount(), 1u);
  }
}

// Above 65 dB a chunk is scaled by 65 / its level before it is encoded; the gate judged it by its
// level before scaling (76 dB against a threshold of 75, which the scaled 74.6 dB would not pass).
TEST_F(GameVoiceTest, LoudChunksAreScaledDownAfterTheGateJudgedThem) {
  voice_->Initialize();
  Capture(*voice_, ChunkAt(50.0));
  struct Case {
    double db;
    double gain;
  } cases[] = {{76.0, 65.0 / 76.0}, {80.0, 65.0 / 80.0}, {60.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    const Samples chunk = flac::Tone(3200, 440.0, flac::DbfsOfSpl(c.db));
    Capture(*voice_, chunk);
    voice_->FlushPendingPackets();
    const std::vector<SentPacket> sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << "through the gate";
    const flac::Contents read = flac::Read(sent[0].data);
    ASSERT_EQ(read.samples.size(), chunk.size());
    for (size_t i = 0; i < chunk.size(); ++i) {
      ASSERT_NEAR(read.samples[i], chunk[i] * c.gain, 1.0) << i;
    }
  }
}

// A chunk the codec cannot make smaller than itself (noise over the whole range) is dropped with a log
// line, as is any chunk beyond the eighth waiting.
TEST_F(GameVoiceTest, TheQueueTakesEightChunksThatShrink) {
  voice_->Initialize();
  Capture(*voice_, ChunkAt(15.0));
  const std::string log = Capture(*voice_, flac::Noise(3200, -1.0));
  EXPECT_NE(log.find("Invalid data size "), std::string::npos) << log;
  EXPECT_NE(log.find(", sampleCount 3200"), std::string::npos) << log;
  EXPECT_EQ(voice_->GetPendingCount(), 0u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Capture(*voice_, ChunkAt(40.0)), "") << "the ninth goes silently";
  EXPECT_EQ(voice_->GetPendingCount(), 8u);
  voice_->FlushPendingPackets();
  EXPECT_EQ(Sent().size(), 8u);
}

// Each frame's flush empties the queue: a packet goes when the send buffer has room for it and one
// byte more, else it is dropped, never kept for a later frame.
TEST_F(GameVoiceTest, PacketsWithoutRoomToSendAreDropped) {
  voice_->Initialize();
  voice_->SetChatType(3);
  Capture(*voice_, ChunkAt(15.0));
  const Samples tone = flac::Tone(3200, 440.0, -40.0);
  Capture(*voice_, tone);
  voice_->FlushPendingPackets();
  const std::vector<SentPacket> one = Sent();
  ASSERT_EQ(one.size(), 1u);
  const SVoiceChatPacket& head = one[0].head;
  const int data = head.dataSize;
  EXPECT_EQ(Describe(head), "207 size=" + std::to_string(38 + data) + " data=" + std::to_string(data) +
                                " distance=0 type=3 encoded=1 name='' vid=0");
  EXPECT_EQ(std::string(head.name, 25), std::string(25, '\0'));
  EXPECT_EQ(one[0].data.size(), static_cast<size_t>(data));
  EXPECT_EQ(flac::Read(one[0].data).samples, flac::Widen(tone));
  // The size of the tone's next packets (libFLAC's first stream after it starts can differ).
  const int size = static_cast<int>(sizeof(SVoiceChatPacket) + voice_->encode(tone).size());

  struct Case {
    const char* name;
    int room;
    size_t sent;
  } cases[] = {
      {"room for the packet only", size, 0},
      {"room for the packet and one byte", size + 1, 1},
      {"room for two packets and one byte", 2 * size + 1, 2},
      {"room enough", 4096 * 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) Capture(*voice_, tone);
    stream_->LeaveSendRoom(c.room);
    voice_->FlushPendingPackets();
    EXPECT_EQ(voice_->GetPendingCount(), 0u);
    const net::Bytes bytes = stream_->TakeSent();
    const size_t filler = static_cast<size_t>(stream_->GetSendBufferCapacity() - c.room);
    std::vector<SentPacket> sent;
    ASSERT_TRUE(
        ParseSent(net::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(filler), bytes.end()), &sent));
    EXPECT_EQ(sent.size(), c.sent);
  }
}

TEST_F(GameVoiceTest, CaptureFollowsTheModeThePushToTalkAndTheWindow) {
  voice_->Initialize();
  enum Action {
    kFrame,
    kOff,
    kPushToTalk,
    kAlwaysOn,
    kStart,
    kStop,
    kBackground,
    kForeground,
    kDisable,
    kEnable
  };
  struct Step {
    const char* name;
    Action action;
    bool talking;
    std::string log = {};
  } steps[] = {
      {"opened with capture off", kFrame, false},
      {"push-to-talk pressed while off", kStart, false,
       "VoiceChat::StartTalking desligado=0 ativo=1 modo=0 (1=apertar, 2=sempre)"},
      {"always on", kAlwaysOn, false},
      {"the next frame starts capture", kFrame, true},
      {"from 2 to 1 stops it", kPushToTalk, false},
      {"and frames do not start it", kFrame, false},
      {"pressed", kStart, true, "VoiceChat::StartTalking desligado=0 ativo=1 modo=1"},
      {"a frame keeps it", kFrame, true},
      {"released", kStop, false},
      {"pressed again", kStart, true},
      {"from 1 to 2 keeps it", kAlwaysOn, true},
      {"a frame keeps it", kFrame, true},
      {"in the background a frame stops it", kBackground, false},
      {"pressed in the background", kStart, false, "desligado=0 ativo=0 modo=2"},
      {"back in the foreground, the next frame starts it", kForeground, true},
      {"disabled", kDisable, false},
      {"a frame while disabled", kFrame, false},
      {"pressed while disabled", kStart, false, "desligado=1 ativo=1 modo=2"},
      {"enabled, the next frame starts it", kEnable, true},
      {"off", kOff, false},
      {"and stays off", kFrame, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    testing::internal::CaptureStderr();
    switch (s.action) {
      case kFrame:
        voice_->Process();
        break;
      case kOff:
        voice_->SetRecorderState(VoiceChat::RECORDER_OFF);
        break;
      case kPushToTalk:
        voice_->SetRecorderState(VoiceChat::RECORDER_PUSH_TO_TALK);
        break;
      case kAlwaysOn:
        voice_->SetRecorderState(VoiceChat::RECORDER_ALWAYS_ON);
        break;
      case kStart:
        voice_->StartTalking();
        break;
      case kStop:
        voice_->StopTalking();
        break;
      case kBackground:
        app_.active = false;
        voice_->Process();
        break;
      case kForeground:
        app_.active = true;
        voice_->Process();
        break;
      case kDisable:
        voice_->SetDisabled(true);
        break;
      case kEnable:
        voice_->SetDisabled(false);
        voice_->Process();
        break;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(voice_->IsTalking(), s.talking);
    EXPECT_EQ(backend_.IsStarted(K::kCapture), s.talking) << "the microphone runs exactly while talking";
    if (!s.log.empty()) {
      EXPECT_NE(log.find(s.log), std::string::npos) << log;
    }
  }
}

// Relayed voice is ignored while voice chat is disabled, closed or in the background.
TEST_F(GameVoiceTest, ReceivedVoiceIsIgnoredWhileDisabledClosedOrInTheBackground) {
  SVoiceChatPacket head;
  std::memset(&head, 0, sizeof(head));
  head.header = 182;
  head.chatType = 2;
  head.encoded = 0;
  std::strcpy(head.name, "ann");
  const Samples raw = {100, -100, 200, -200};
  head.dataSize = static_cast<WORD>(raw.size() * 2);
  head.size = static_cast<WORD>(38 + head.dataSize);
  const char* data = reinterpret_cast<const char*>(raw.data());

  voice_->OnRecvVoiceChatPacket(head, data);
  EXPECT_EQ(SpeakerGain("ann"), -1.0f) << "closed";
  voice_->Initialize();
  app_.active = false;
  voice_->OnRecvVoiceChatPacket(head, data);
  EXPECT_EQ(SpeakerGain("ann"), -1.0f) << "in the background";
  app_.active = true;
  voice_->SetDisabled(true);
  voice_->OnRecvVoiceChatPacket(head, data);
  EXPECT_EQ(SpeakerGain("ann"), -1.0f) << "disabled";
  voice_->SetDisabled(false);
  voice_->OnRecvVoiceChatPacket(head, data);
  EXPECT_EQ(SpeakerGain("ann"), 1.0f);
}

// Opened once however often the game phase begins; closing forgets the speakers' volumes, which
// survive opening.
TEST_F(GameVoiceTest, OpenedOnceAndClosedOnlyWhenOpen) {
  voice_->Destroy();
  EXPECT_EQ(backend_.Opens(K::kPlayback), 0) << "closing what is not open does nothing";
  voice_->SetSpeakerVolume("ann", 40.0f);
  voice_->Initialize();
  EXPECT_TRUE(voice_->IsInitialized());
  EXPECT_TRUE(voice_->IsReady());
  voice_->SetVolume(70.0f);
  voice_->SetRecorderState(VoiceChat::RECORDER_ALWAYS_ON);
  voice_->Initialize();
  EXPECT_EQ(backend_.Opens(K::kPlayback), 1);
  EXPECT_EQ(backend_.Opens(K::kCapture), 1);
  EXPECT_EQ(voice_->GetVolume(), 70.0f) << "the second opening changed nothing";
  EXPECT_EQ(voice_->GetRecorderState(), VoiceChat::RECORDER_ALWAYS_ON);
  EXPECT_EQ(voice_->GetSpeakerVolume("ann"), 40.0f);
  EXPECT_EQ(backend_.SampleRate(K::kCapture), 32000u);
  EXPECT_EQ(backend_.Channels(K::kPlayback), 1u);

  voice_->Process();
  EXPECT_TRUE(backend_.IsStarted(K::kCapture));
  voice_->Destroy();
  EXPECT_FALSE(voice_->IsInitialized());
  EXPECT_FALSE(voice_->IsReady());
  EXPECT_FALSE(backend_.IsOpen(K::kCapture));
  EXPECT_FALSE(backend_.IsOpen(K::kPlayback));
  EXPECT_EQ(voice_->GetSpeakerVolume("ann"), -1.0f);
  voice_->Process();
  EXPECT_FALSE(backend_.IsOpen(K::kPlayback)) << "a closed voice chat does nothing";

  voice_->Initialize();
  EXPECT_EQ(voice_->GetVolume(), 100.0f);
  EXPECT_EQ(voice_->GetRecorderState(), VoiceChat::RECORDER_OFF);
  EXPECT_EQ(voice_->GetChatType(), 1);
}

// Without an audio output (a headless run) and no context of the caller's, the devices open on the null
// back end, as the sound engine's do, and the context goes with voice chat; the caller's is kept.
TEST_F(GameVoiceTest, WithoutAnAudioOutputTheDevicesOpenOnTheNullBackEnd) {
  tavik::SetDeviceContext(nullptr);
  voice_->Initialize();
  ma_context* context = tavik::GetDeviceContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->backend, ma_backend_null);
  voice_->Process();
  EXPECT_TRUE(voice_->IsReady());
  EXPECT_EQ(backend_.Opens(K::kPlayback), 0);
  voice_->Destroy();
  EXPECT_EQ(tavik::GetDeviceContext(), nullptr);

  tavik::SetDeviceContext(backend_.context());
  voice_->Initialize();
  EXPECT_EQ(tavik::GetDeviceContext(), backend_.context());
  EXPECT_EQ(backend_.Opens(K::kPlayback), 1);
  voice_->Destroy();
  EXPECT_EQ(tavik::GetDeviceContext(), backend_.context());
}

// An engine that cannot open its devices leaves voice chat open and not ready, retrying; its errors
// are logged with their texts.
TEST_F(GameVoiceTest, EngineErrorsAreLoggedWithTheirTexts) {
  backend_.FailOpens(K::kCapture, 1);
  testing::internal::CaptureStderr();
  voice_->Initialize();
  voice_->onError(9);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("VOICE CHAT ERROR: Failed to initialize capture device."), std::string::npos) << log;
  EXPECT_NE(log.find("VOICE CHAT ERROR: Unknown error 9"), std::string::npos) << log;
  EXPECT_TRUE(voice_->IsInitialized());
  EXPECT_FALSE(voice_->IsReady());
  g_nowMs += 1000;
  voice_->Process();
  EXPECT_TRUE(voice_->IsReady()) << "the engine reopened its device";
}

}  // namespace
}  // namespace nerim::test::voice
