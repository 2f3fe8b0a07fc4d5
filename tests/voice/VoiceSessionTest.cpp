// Voice chat in a session through the fake game server: the microphone's speech goes out as voice
// packets (207), the server relays them from another player (182) and they play; the receipt rules
// of relayed packets; and the app module's voice methods from a script.
#include <climits>
#include <limits>

#include "GameVoiceFixture.h"
#include "NetFeaturePackets.h"
#include "NetGamePackets.h"
#include "NetSession.h"
#include "PythonApplicationModule.h"
#include "PythonMain.h"
#include "writers/FlacWriters.h"

namespace nerim::test::voice {
namespace {

using K = FakeAudioBackend;
using net::Bytes;
using net::TakeCalls;
using Strings = std::vector<std::string>;
namespace packet = net::packet;

constexpr uint32_t kElif = 777;
constexpr uint8_t kTypePc = 6;

class VoiceSessionTest : public net::NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    g_nowMs = 100000;
    tavik::SetClock(&TestNow);
    tavik::SetDeviceContext(backend_.context());
    characters_.live = {kElif};
    game_->SetNetworkActorManager(&actors_);
    voice_ = std::make_unique<VoiceChat>();
  }
  void TearDown() override {
    voice_.reset();
    NetTest::TearDown();
    tavik::SetDeviceContext(nullptr);
    tavik::SetClock(nullptr);
  }

  // The application's frame: the connections, then voice chat.
  void Frame() {
    Poll();
    voice_->Process();
  }
  // The next voice packet the server received (bounded wait).
  bool ReceiveVoice(net::FakePeer& server, SentPacket* packet) {
    Bytes head, data;
    if (!Receive(server, sizeof(SVoiceChatPacket), &head)) return false;
    std::memcpy(&packet->head, head.data(), sizeof(packet->head));
    if (!Receive(server, packet->head.dataSize, &data)) return false;
    packet->data = data;
    return true;
  }
  // Delivers bytes from the server; what the client logged meanwhile.
  std::string DeliverLogged(net::FakePeer& server, const Bytes& bytes) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Deliver(server, bytes));
    return testing::internal::GetCapturedStderr();
  }
  tavik::Playback::Buffer Buffer(const std::string& speaker, bool* found) {
    tavik::Playback::Buffer buffer;
    *found = voice_->impl().getPlayback().getBuffer(speaker, &buffer);
    return buffer;
  }

  FakeAudioBackend backend_;
  net::ForegroundApplication app_;
  net::RecordingCharacterManager characters_;
  net::RecordingNetworkActorManager actors_;
  std::unique_ptr<VoiceChat> voice_;
};

// Always on: noise of about 15 dB sets the floor and stays behind the gate; a 440 Hz tone of about
// 55 dB for 300 ms, then the noise again. The server gets exactly the three tone chunks and the three
// noise chunks after them, relays them from Elif (announced, 1000 units away) and the client plays
// them after 50 ms of silence at 81 %.
TEST_F(VoiceSessionTest, SpeechGoesOutAndComesBackFromAnotherPlayer) {
  net::FakePeer server;
  ASSERT_TRUE(EnterGame(server));
  EXPECT_TRUE(voice_->IsInitialized());
  EXPECT_TRUE(voice_->IsReady());
  net::ActorRecord elif;
  elif.vid = kElif;
  elif.name = "Elif";
  elif.type = kTypePc;
  elif.x = 1000;
  elif.y = 1000;
  ASSERT_TRUE(Deliver(server, packet::CharacterAdd(elif)));
  ASSERT_TRUE(Deliver(server, packet::CharacterAdditionalInfo(elif)));
  TakeCalls();

  voice_->SetRecorderState(VoiceChat::RECORDER_ALWAYS_ON);
  Frame();
  ASSERT_TRUE(voice_->IsTalking());
  // The microphone: 290 ms of noise (miniaudio's first 10 ms of silence come before), the tone from
  // 300 ms to 600 ms of what the engine hears, then noise to 1000 ms.
  Samples mic = flac::Noise(9280, flac::DbfsOfSpl(15.0), 1);
  const Samples tone = flac::Tone(9600, 440.0, flac::DbfsOfSpl(55.0));
  mic.insert(mic.end(), tone.begin(), tone.end());
  const Samples after = flac::Noise(12800, flac::DbfsOfSpl(15.0), 2);
  mic.insert(mic.end(), after.begin(), after.end());
  ASSERT_TRUE(backend_.Deliver(mic));
  const Samples heard = AfterOpening(mic, 320);
  for (int frame = 0; frame < 4; ++frame) Frame();

  std::vector<SentPacket> sent(6);
  for (SentPacket& packet : sent) ASSERT_TRUE(ReceiveVoice(server, &packet));
  for (int frame = 0; frame < 3; ++frame) Frame();
  server.Poll();
  EXPECT_EQ(server.Available(), 0u) << "six packets, no more";
  Bytes relays;
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    const SVoiceChatPacket& head = sent[i].head;
    const size_t data = sent[i].data.size();
    EXPECT_EQ(Describe(head), "207 size=" + std::to_string(38 + data) + " data=" + std::to_string(data) +
                                  " distance=0 type=1 encoded=1 name='' vid=0");
    EXPECT_EQ(std::string(head.name, 25), std::string(25, '\0'));
    const size_t chunk = 3 + i;  // the three tone chunks, then three of noise
    const Samples expected(heard.begin() + 3200 * chunk, heard.begin() + 3200 * (chunk + 1));
    EXPECT_EQ(flac::Read(sent[i].data).samples, flac::Widen(expected));
    const Bytes relay = packet::Voice(1, 1, "Elif", kElif, sent[i].data, -1, -1, 1000);
    relays.insert(relays.end(), relay.begin(), relay.end());
  }

  ASSERT_TRUE(Deliver(server, relays));
  EXPECT_EQ(TakeCalls(), Strings(6, "game.BINARY_OnVoice('Elif', 1)"));
  EXPECT_EQ(characters_.TakeCalls(), Strings(6, "AttachSpecialEffect(777, 291)"));
  Samples played;
  ASSERT_TRUE(backend_.Pull(1600 + 6 * 3200 + 320, &played));
  ASSERT_EQ(played.size(), 1600u + 6 * 3200 + 320);
  for (size_t i = 0; i < 1600; ++i) ASSERT_EQ(played[i], 0) << "the lead-in, at " << i;
  for (size_t i = 0; i < 6 * 3200; ++i) {
    const int16_t source = heard[3 * 3200 + i];
    ASSERT_NEAR(played[1600 + i], source * 0.81, 1.0) << "sample " << i;
  }
  for (size_t i = 1600 + 6 * 3200; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "then silence";
}

// The handler's checks hold; a relayed packet plays as its type and distance say.
TEST_F(VoiceSessionTest, RelayedPacketsFollowTheReceiptRules) {
  net::FakePeer server;
  ASSERT_TRUE(EnterGame(server));
  TakeCalls();
  const Samples tone = flac::Tone(3200, 440.0, -30.0);
  const Bytes stream = flac::Stream(tone);
  struct Case {
    const char* name;
    Bytes packet;
    std::string log;  // a piece the log must hold (empty: none asked)
    bool called;      // the game window heard of it
    float gain;       // the speaker's gain afterwards (-1: no queue)
    size_t queued;    // its queue afterwards (the lead-in of 1600 included)
  } cases[] = {
      {"a total other than the head and data", packet::Voice(1, 1, "s1", kElif, stream, 10),
       "INVALID VOICE CHAT PACKET", false, -1.0f, 0},
      {"a record below the head", packet::Dynamic16WithTotal(182, 20, Bytes(17, 0)),
       "FAILED TO RECEIVE VOICE CHAT PACKET", false, -1.0f, 0},
      {"type 0", packet::Voice(0, 1, "s2", kElif, stream), "INVALID VOICE CHAT PACKET", false, -1.0f, 0},
      {"type 4", packet::Voice(4, 1, "s3", kElif, stream), "INVALID VOICE CHAT PACKET", false, -1.0f, 0},
      {"encoded 2", packet::Voice(1, 2, "s4", kElif, stream), "INVALID VOICE CHAT PACKET", false, -1.0f, 0},
      {"a name without its NUL", packet::Voice(1, 1, std::string(25, 'n'), kElif, stream),
       "INVALID VOICE CHAT PACKET", false, -1.0f, 0},
      {"raw data of odd length", packet::Voice(2, 0, "s5", kElif, {1, 2, 3}), "", false, -1.0f, 0},
      {"raw data of even length", packet::Voice(2, 0, "s6", kElif, {1, 0, 2, 0}), "", true, 1.0f, 1602},
      {"no data", packet::Voice(1, 0, "s7", kElif, {}), "", false, -1.0f, 0},
      {"a FLAC stream of another rate", packet::Voice(2, 1, "s8", kElif, flac::StreamAt44100(tone)),
       "VOICE CHAT ERROR: Failed to decode samples.", true, -1.0f, 0},
      {"local at 1000", packet::Voice(1, 1, "l1", kElif, stream, -1, -1, 1000), "", true, 0.81f, 4800},
      {"local at 6000", packet::Voice(1, 1, "l6", kElif, stream, -1, -1, 6000), "", true, 0.0f, 4800},
      {"party at 1000", packet::Voice(2, 1, "p1", kElif, stream, -1, -1, 1000), "", true, 1.0f, 4800},
      {"party at 6000", packet::Voice(2, 1, "p6", kElif, stream, -1, -1, 6000), "", true, 1.0f, 4800},
      {"guild at 1000", packet::Voice(3, 1, "g1", kElif, stream, -1, -1, 1000), "", true, 1.0f, 4800},
      {"guild at 6000", packet::Voice(3, 1, "g6", kElif, stream, -1, -1, 6000), "", true, 1.0f, 4800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = DeliverLogged(server, c.packet);
    if (!c.log.empty()) {
      EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    EXPECT_EQ(TakeCalls().size(), c.called ? 1u : 0u);
    std::string speaker;
    if (c.packet.size() >= 38) speaker.assign(reinterpret_cast<const char*>(&c.packet[9]), 25);
    speaker = speaker.c_str();
    bool found = false;
    const tavik::Playback::Buffer buffer = Buffer(speaker, &found);
    EXPECT_EQ(found, c.gain >= 0.0f);
    if (found) {
      EXPECT_NEAR(buffer.volume, c.gain, 1e-5);
      EXPECT_EQ(buffer.samples.size(), c.queued);
    }
  }

  // Speaker and master volumes multiply: 50 % of 80 %, 81 % of that at 1000 units.
  voice_->SetSpeakerVolume("v", 50.0f);
  voice_->SetVolume(80.0f);
  Deliver(server, packet::Voice(1, 1, "v", kElif, stream, -1, -1, 1000));
  bool found = false;
  EXPECT_NEAR(Buffer("v", &found).volume, 0.5f * 0.8f * 0.81f, 1e-5);

  // A packet whose data comes in two parts plays once it is whole.
  TakeCalls();
  const Bytes whole = packet::Voice(2, 1, "cut", kElif, stream);
  const Bytes first(whole.begin(), whole.begin() + 60), rest(whole.begin() + 60, whole.end());
  ASSERT_TRUE(server.Send(first));
  ASSERT_TRUE(PollUntil([&] { return game_->GetRecvBufferSize() == static_cast<int>(first.size()); }));
  for (int frame = 0; frame < 3; ++frame) Poll();
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_FALSE((Buffer("cut", &found), found));
  ASSERT_TRUE(Deliver(server, rest));
  EXPECT_EQ(TakeCalls(), Strings{"game.BINARY_OnVoice('cut', 2)"});
  EXPECT_EQ(Buffer("cut", &found).samples.size(), 4800u);

  // Leaving the game closes voice chat.
  ASSERT_TRUE(EnterPhase(server, 3, "Select"));
  EXPECT_FALSE(voice_->IsInitialized());
  EXPECT_FALSE(backend_.IsOpen(K::kPlayback));
}

// The app module's voice methods: the volumes times 100 truncated to whole percents (NaN, the
// infinities and values beyond the integer range clamped first), the chat type answering 0.
TEST_F(VoiceSessionTest, TheAppModuleDrivesVoiceChat) {
  static const bool kModule = [] {
    initapp();
    return true;
  }();
  (void)kModule;
  net::FakePeer server;
  ASSERT_TRUE(EnterGame(server));
  struct Case {
    std::string script;
    std::function<bool()> holds;
  } cases[] = {
      {"app.VoiceChatSetVolume(0.555)", [&] { return voice_->GetVolume() == 55.0f; }},
      {"app.VoiceChatSetVolume(1)", [&] { return voice_->GetVolume() == 100.0f; }},
      {"app.VoiceChatSetVolume(-0.019)", [&] { return voice_->GetVolume() == -1.0f; }},
      {"app.VoiceChatSetVolume(float('nan'))", [&] { return voice_->GetVolume() == 0.0f; }},
      {"app.VoiceChatSetVolume(float('inf'))",
       [&] { return voice_->GetVolume() == static_cast<float>(INT_MAX); }},
      {"app.VoiceChatSetVolume(-1e30)", [&] { return voice_->GetVolume() == static_cast<float>(INT_MIN); }},
      {"app.VoiceChatSetVolumeForSpeaker('Elif', 0.81)",
       [&] { return voice_->GetSpeakerVolume("Elif") == 81.0f; }},
      {"app.VoiceChatSetVolumeForSpeaker('Elif', 3e9)",
       [&] { return voice_->GetSpeakerVolume("Elif") == static_cast<float>(INT_MAX); }},
      {"r = app.VoiceChatSetChatType(3)",
       [&] { return voice_->GetChatType() == 3 && nerim::test::PyEval("r") == "0"; }},
      {"app.VoiceChatSetRecorderState(1)", [&] { return voice_->GetRecorderState() == 1; }},
      {"app.VoiceChatStartTalking()", [&] { return voice_->IsTalking(); }},
      {"app.VoiceChatStopTalking()", [&] { return !voice_->IsTalking(); }},
      {"app.VoiceChatSetDisabled(1)", [&] { return voice_->IsDisabled(); }},
      {"app.VoiceChatSetDisabled(0)", [&] { return !voice_->IsDisabled(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(net::RunScript("import app\n" + c.script + "\n"));
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(c.holds());
  }
}

}  // namespace
}  // namespace nerim::test::voice
