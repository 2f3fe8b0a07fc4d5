// The demo's voice chat: another player, "Elif", stands near the main character (in front of the
// keeper, to the right of the start, in view from there) and speaks once, a second after the whole
// game's story has ended (what happens for her to speak of; a voice on a loop would hold its board over
// the rest of the game): a one-second 440 Hz tone as ten FLAC chunks in relayed voice packets (182,
// local chat, 800 units away), one every 100 ms, as a server relays a player's speech.
// The client's own voice packets (207) are read by the request reader like every request, and logged.
#include <algorithm>
#include <memory>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"
#include "NetFeaturePackets.h"
#include "writers/FlacWriters.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;
namespace flac = test::flac;
using test::net::Bytes;

constexpr uint32_t kElifVID = 1100;
constexpr uint8_t kTypePc = 6;
constexpr uint32_t kSpeaksAfterMs = 1000, kChunkEveryMs = 100;
constexpr int kChunks = 10;
constexpr uint8_t kLocalChat = 1;
constexpr uint16_t kDistance = 800;

class DemoVoice : public DemoFeature {
 public:
  DemoVoice() {
    elif_.vid = kElifVID;
    elif_.name = "Elif";
    elif_.type = kTypePc;
    elif_.race = 2;
    elif_.x = kStartX - 600;
    elif_.y = kStartY - 300;
    elif_.movingSpeed = 100;
    elif_.attackSpeed = 100;
    elif_.parts[0] = kArmourVnum;
    elif_.empire = 1;
    elif_.level = 30;
    // Her country, as her whispers carry it: the flag beside her name on her tag.
    elif_.countryFlag = "tr";
    // The tone, cut into the chunks a client captures (100 ms at 32000 Hz mono), each one stream.
    for (int c = 0; c < kChunks; ++c) {
      const std::vector<int16_t> chunk =
          flac::Tone(3200, 440.0, -20.0, 32000, 1, 3200 * static_cast<size_t>(c));
      chunks_.push_back(
          packet::Voice(kLocalChat, 1, "Elif", kElifVID, flac::Stream(chunk), -1, -1, kDistance));
    }
  }

  void OnEnterGame(std::vector<Bytes>* out) override {
    out->push_back(packet::CharacterAdd(elif_));
    out->push_back(packet::CharacterAdditionalInfo(elif_));
  }

  void Tick(uint32_t sinceEnterMs, std::vector<Bytes>* out) override {
    uint32_t sinceEndMs = 0;
    if (sent_ == kChunks) return;
    if (!story_ || !story_->SinceEnd(sinceEnterMs, &sinceEndMs) || sinceEndMs < kSpeaksAfterMs) return;
    // The chunks that are due by now and not sent yet.
    const uint32_t into = sinceEndMs - kSpeaksAfterMs;
    const int due = static_cast<int>(std::min<uint32_t>(kChunks, into / kChunkEveryMs + 1));
    for (; sent_ < due; ++sent_) out->push_back(chunks_[static_cast<size_t>(sent_)]);
  }

 private:
  test::net::ActorRecord elif_;
  std::vector<Bytes> chunks_;
  int sent_ = 0;
};

}  // namespace

std::unique_ptr<DemoFeature> MakeDemoVoice() {
  return std::make_unique<DemoVoice>();
}

}  // namespace nerim::demo_servers
