// The demo's chat: a notice once the game is entered and a shout holding the locale's listed word
// ("grommok": the client masks it while its filter is on), and a whisper from "Elif" three seconds
// in; a whisper to Elif is answered by her, and the player's first talk line by a whisper from Baran,
// who heard it. A whisper to a name not in the game (kDemoPlayersOnline) is answered with the
// whisper error that says so. The servers never speak in the main character's name:
// its lines are only the echoes of what the player types (DemoMessenger.cpp).
#include <algorithm>
#include <cstring>
#include <iterator>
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
    else if (!InTheGame(to))
      out->push_back(packet::Whisper(kDemoWhisperNotExist, to, ""));
  }

  // Said once: her box holds it with the rest of the conversation.
  void Tick(uint32_t sinceEnterMs, std::vector<test::net::Bytes>* out) override {
    if (whispered_ || sinceEnterMs < kWhisperMs) return;
    whispered_ = true;
    out->push_back(
        packet::Whisper(kWhisperChat, kDemoChatWhisperer, kDemoChatWhisper, kEmpireChunjo, 0, "tr"));
  }

 private:
  // The main character and the other players the world holds (names are exact, as the servers keep
  // them).
  bool InTheGame(const std::string& name) const {
    return name == mainName_ || std::any_of(std::begin(kDemoPlayersOnline), std::end(kDemoPlayersOnline),
                                            [&](const char* online) { return name == online; });
  }

  bool whispered_ = false;
  bool heardTalk_ = false;
};

}  // namespace

std::unique_ptr<DemoFeature> MakeDemoChat() {
  return std::make_unique<DemoChat>();
}

}  // namespace nerim::demo_servers
