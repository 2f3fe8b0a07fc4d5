// The game's voice chat on the fake audio back end and the test clock, with the game connection fed
// from memory (what voice chat sends is read back from its send buffer) and an application whose
// window is in the foreground or not. Chunks at an exact loudness, and the voice packets read back.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NetDoubles.h"
#include "Timer.h"
#include "VoiceChat.h"
#include "VoiceEngineFixture.h"

namespace nerim::test::voice {

// A chunk whose loudness is db or just above it: samples of a and a + 1, alternating in sign, in the
// proportion that gives the root mean square.
inline Samples ChunkAt(double db, size_t count = 3200) {
  const double rms = std::pow(10.0, db / 20.0) * 0.00002 * 32768.0;
  const double a = std::floor(rms);
  const double share = (rms * rms - a * a) / ((a + 1) * (a + 1) - a * a);
  const size_t louder = static_cast<size_t>(std::ceil(share * static_cast<double>(count)));
  Samples out(count);
  for (size_t i = 0; i < count; ++i) {
    const int value = static_cast<int>(a) + (i < louder ? 1 : 0);
    out[i] = static_cast<int16_t>(i % 2 ? -value : value);
  }
  return out;
}

// One voice packet as sent: its head and its data.
struct SentPacket {
  SVoiceChatPacket head;
  net::Bytes data;
};

// A packet's head in one line ("207 size=1169 data=1131 distance=0 type=1 encoded=1 name='' vid=0"):
// the fields are copied out of the packed record.
inline std::string Describe(const SVoiceChatPacket& head) {
  const size_t nameLength = strnlen(head.name, sizeof(head.name));
  return std::to_string(int{head.header}) + " size=" + std::to_string(int{head.size}) +
         " data=" + std::to_string(int{head.dataSize}) + " distance=" + std::to_string(int{head.distance}) +
         " type=" + std::to_string(int{head.chatType}) + " encoded=" + std::to_string(int{head.encoded}) +
         " name='" + std::string(head.name, nameLength) + "' vid=" + std::to_string(uint32_t{head.vid});
}

// The voice packets in bytes a connection sent (false when they do not parse whole).
inline bool ParseSent(const net::Bytes& bytes, std::vector<SentPacket>* out) {
  size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < sizeof(SVoiceChatPacket)) return false;
    SentPacket packet;
    std::memcpy(&packet.head, bytes.data() + at, sizeof(packet.head));
    at += sizeof(packet.head);
    if (bytes.size() - at < packet.head.dataSize) return false;
    packet.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + packet.head.dataSize));
    at += packet.head.dataSize;
    out->push_back(packet);
  }
  return true;
}

class GameVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_nowMs = 100000;
    tavik::SetClock(&TestNow);
    tavik::SetDeviceContext(backend_.context());
    timer_ = std::make_unique<CTimer>();
    stream_ = std::make_unique<net::FedGameStream>();
    voice_ = std::make_unique<VoiceChat>();
  }
  void TearDown() override {
    voice_.reset();
    stream_.reset();
    timer_.reset();
    tavik::SetDeviceContext(nullptr);
    tavik::SetClock(nullptr);
  }

  // The packets sent since the last take.
  std::vector<SentPacket> Sent() {
    std::vector<SentPacket> packets;
    EXPECT_TRUE(ParseSent(stream_->TakeSent(), &packets));
    return packets;
  }
  // The speaker's gain in the engine (-1 without a queue).
  float SpeakerGain(const std::string& speaker) {
    tavik::Playback::Buffer buffer;
    return voice_->impl().getPlayback().getBuffer(speaker, &buffer) ? buffer.volume : -1.0f;
  }

  FakeAudioBackend backend_;
  net::ForegroundApplication app_;
  std::unique_ptr<CTimer> timer_;
  std::unique_ptr<net::FedGameStream> stream_;
  std::unique_ptr<VoiceChat> voice_;
};

}  // namespace nerim::test::voice
