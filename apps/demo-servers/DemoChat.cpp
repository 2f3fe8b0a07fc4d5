// The demo's chat: a notice and the main character's greeting (its name before it, as the server
// relays a player's talk) once the game is entered, a shout holding the locale's listed word
// ("grommok": the client masks it while its filter is on), and a whisper from "Elif" three seconds
// in; a whisper to Elif is answered by her, and the player's first talk line by a whisper from Baran,
// who heard it.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DemoFeatures.h"
#include "DemoWorld.h"

namespace nerim::demo_servers {

namespace {

namespace packet = test::net::packet;

constexpr uint8_t kChatTalking = 0, kChatNotice = 2, kChatShout = 6;
constexpr uint8_t kHeaderChat = 3, kHeaderWhisper = 19;
constexpr uint8_t kWhisperChat = 0;
constexpr uint8_t kEmpireShinsoo = 1, kEmpireChunjo = 2;
constexpr uint32_t kWhisperMs = 3000;

class DemoChat : public DemoFeature {
 public:
  void OnEnterGame(std::vector<test::net::Bytes>* out) override {
    out->push_back(packet::Chat(kChatNotice, 0, kDemoChatNotice));
    out->push_back(packet::Chat(kChatTalking, kMainVID, DemoTalkLine(mainName_, kDemoChatGreeting),
                                kEmpireShinsoo, 0, "tr"));
    out->push_back(packet::Chat(kChatShout, 0, kDemoChatShout, kEmpireChunjo, 0, "de"));
  }

  // The whisper request: 19, u16 size, the target's name in 25 bytes, the text. The talk request: 3,
  // u16 size, the chat type, the text.
  void OnRequest(const test::net::ClientRequest& request, std::vector<test::net::Bytes>* out) override {
    const test::net::Bytes& b = request.bytes;
    if (request.header == kHeaderChat && b.size() > 4 && b[3] == kChatTalking && b[4] != 0 && !heardTalk_) {
      heardTalk_ = true;
      out->push_back(packet::Whisper(kWhisperChat, kDemoChatSecondWhisperer, kDemoChatSecondWhisper,
                                     kEmpireShinsoo, 0, kDemoChatSecondWhispererCountry));
    }
    if (request.header != kHeaderWhisper || b.size() < 28) return;
    const std::string to(reinterpret_cast<const char*>(b.data() + 3),
                         strnlen(reinterpret_cast<const char*>(b.data() + 3), 25));
    if (to == kDemoChatWhisperer)
      out->push_back(
          packet::Whisper(kWhisperChat, kDemoChatWhisperer, kDemoChatWhisperAnswer, kEmpireChunjo, 0, "tr"));
  }

  // Said once: her box holds it with the rest of the conversation.
  void Tick(uint32_t sinceEnterMs, std::vector<test::net::Bytes>* out) override {
    if (whispered_ || sinceEnterMs < kWhisperMs) return;
    whispered_ = true;
    out->push_back(
        packet::Whisper(kWhisperChat, kDemoChatWhisperer, kDemoChatWhisper, kEmpireChunjo, 0, "tr"));
  }

 private:
  bool whispered_ = false;
  bool heardTalk_ = false;
};

}  // namespace

std::unique_ptr<DemoFeature> MakeDemoChat() {
  return std::make_unique<DemoChat>();
}

}  // namespace nerim::demo_servers
